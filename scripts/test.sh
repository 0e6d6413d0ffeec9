#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf8-locale.sh

scripts/install-deps.sh test
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

# The fuzz targets of the parsers, each briefly, built on the Linux host.
scripts/fuzz-smoke.sh
