#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, Clang with libFuzzer and the sanitizers)
# and runs each for a short, fixed time from its committed corpus: any
# crash, sanitizer report, broken property or hang fails the run, and the
# input is kept under build-fuzz/smoke/<target>/. fuzz/README.md says how to
# run them for hours and how to minimise what they find.
#
# usage: fuzz-smoke.sh [seconds per target, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
(cd fuzz && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz)

out=build-fuzz/smoke
rm -rf "$out"
failed=()
for program in build-fuzz/*_fuzzer build-fuzz/*/*_fuzzer; do
  name=$(basename "$program" _fuzzer)
  corpus=fuzz/corpus/$name
  mkdir -p "$out/$name/new"
  # New inputs go to the first folder, so the committed corpus stays as it is.
  if "$program" "$out/$name/new" "$corpus" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$out/$name/" >"$out/$name/log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name/log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$out/$name/log" | tail -1)
    echo "$name: $runs runs, $coverage"
  else
    echo "$name: FAILED; the end of $out/$name/log:"
    tail -n 30 "$out/$name/log"
    failed+=("$name")
  fi
done
if ((${#failed[@]} > 0)); then
  echo "fuzz targets with findings: ${failed[*]} (inputs under $out/)" >&2
  exit 1
fi
