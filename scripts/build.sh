#!/usr/bin/env bash
# Builds the deliverables and what the demonstration runs (not the test
# programs), installs the deliverables into dist/ at the root of the checkout
# and runs the demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf8-locale.sh

scripts/install-deps.sh build
cmake --preset windows >/dev/null
cmake --build --preset windows --target deliverables
cmake --install build --prefix dist >/dev/null
echo "Built into dist/:"
ls -l dist

scripts/demo.sh
