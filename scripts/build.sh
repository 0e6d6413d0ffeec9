#!/usr/bin/env bash
# Builds the deliverables and installs them into dist/ at the root of the
# checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --install build --prefix dist >/dev/null
echo "Built into dist/:"
ls -l dist

scripts/demo.sh
