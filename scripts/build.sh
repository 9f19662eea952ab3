#!/usr/bin/env bash
# Configures and builds one preset (default: release): scripts/build.sh [PRESET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths relative to the checkout, so the compiler cache serves any clone.
export CCACHE_BASEDIR=$PWD
preset=${1:-release}
shift || true
cmake --preset "$preset" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi
