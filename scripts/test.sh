#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build runs the
# whole suite, the AddressSanitizer + UndefinedBehaviorSanitizer build runs the unit
# tests again, and the ThreadSanitizer build runs the tests of the threaded parts.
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

# The threaded parts: their test programs and the tests that exercise the threads.
tsan_targets=(imaging_core_tests)
tsan_tests='^(QuantizeThread|BuildOptimizedPalette)\.'
bash scripts/build.sh tsan "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -R "$tsan_tests"
