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
# A test that fails is run once more before it counts: SANE's test backend can, rarely,
# hang when it starts its reader thread (a short time-out ends it; see tests/scan).
ctest --preset release -j2 --repeat until-pass:2

bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j2 -L 'unit|gui|fuzz' --repeat until-pass:2

# The file-format readers under libFuzzer (clang), briefly, from our writers' seeds.
bash tests/imaging/formats/fuzz/run_fuzz.sh 15

# The threaded parts under ThreadSanitizer: each program with the tests that run
# threads (Qt's own code is not instrumented, so its tests stay out).
tsan_runs=(
  "imaging_core_tests tests/imaging/imaging_core_tests QuantizeThread.*:BuildOptimizedPalette.*"
  "imaging_transforms_tests tests/imaging/transforms/imaging_transforms_tests *"
  "recorder_unit_tests tests/recorder/recorder_unit_tests *"
  "viewer_loading_tests tests/viewer/viewer_loading_tests ReadGraphicThread*"
)
for run in "${tsan_runs[@]}"; do
  read -r target program filter <<<"$run"
  bash scripts/build.sh tsan "$target"
  TSAN_OPTIONS=halt_on_error=1 "build/tsan/$program" --gtest_filter="$filter" --gtest_brief=1
done

# The recorder's end-to-end runs: recording, sound and merge threads under their
# own Xvfb and PulseAudio (the tests carry their suppressions for libpulse).
bash scripts/build.sh tsan recorder_e2e_tests
ctest --preset tsan -R '^recorder\.'
