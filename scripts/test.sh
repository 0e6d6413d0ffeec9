#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine twice: built by
# GCC (build/), then built by Clang and lld with undefined behaviour trapped
# (build-clang-ubsan/, with a Wine prefix of its own); then runs each fuzz
# target of the parsers briefly on the Linux host (build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf8-locale.sh

scripts/install-deps.sh test
cmake --preset windows >/dev/null
cmake --preset clang-ubsan >/dev/null

# Both builds at once, each with its preset's jobs: on a small machine one
# build compiles while the other links or waits. The Clang build's output is
# kept in its folder and shown when it fails.
clang_log=build-clang-ubsan/build.log
cmake --build --preset clang-ubsan >"$clang_log" 2>&1 &
clang_build=$!
gcc_status=0
cmake --build --preset windows || gcc_status=$?
clang_status=0
wait "$clang_build" || clang_status=$?
if [[ $clang_status -ne 0 ]]; then
  cat "$clang_log"
  echo "$0: the Clang build failed (its output above, kept in $clang_log)" >&2
fi
[[ $gcc_status -eq 0 && $clang_status -eq 0 ]] || exit 1

# One suite after the other: Wine's process starts fail now and then when
# many run at once. Both run whatever the first one gives.
status=0
ctest --preset windows || status=1
echo "The suite again, built by Clang and lld, undefined behaviour trapped:"
ctest --preset clang-ubsan || status=1

# The fuzz targets of the parsers, each briefly, built on the Linux host.
scripts/fuzz-smoke.sh || status=1
exit "$status"
