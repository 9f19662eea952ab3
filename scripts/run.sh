#!/usr/bin/env bash
# Installs what is missing, builds Snapvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
if [ -x build/release/app/snapvane ]; then
  exec build/release/app/snapvane "$@"
fi
echo "Built the libraries, snapvane-cli and the tests in build/release."
echo "The tray program is not part of this build yet; nothing was started."
