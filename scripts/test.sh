#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build runs the
# whole suite, the sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)
# runs the library tests again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/snapvane-runtime.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

bash scripts/build.sh release
ctest --preset release -j2

bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j2 -L unit
