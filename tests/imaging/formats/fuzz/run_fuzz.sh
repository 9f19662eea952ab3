#!/usr/bin/env bash
# Builds the format readers with clang, libFuzzer and the address and undefined
# behaviour sanitizers in build/fuzz, writes the seed corpus from our own writers and
# runs every fuzzer for SECONDS (default 30) each. Exits non-zero on a finding.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
seconds=${1:-30}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DSNAPVANE_BUILD_BENCH=OFF -DSNAPVANE_BUILD_APP=OFF >/dev/null
cmake --build build/fuzz --target fuzz_bmp fuzz_png fuzz_jpeg fuzz_tiff fuzz_pdf \
  fuzz_pcx fuzz_dcx fuzz_tga fuzz_pnm fuzz_ico fuzz_wmf fuzz_eps fuzz_annotations write_fuzz_seeds -j2
corpus=build/fuzz/fuzz-corpus
rm -rf "$corpus"
build/fuzz/tests/imaging/formats/fuzz/write_fuzz_seeds "$corpus"
for reader in bmp png jpeg tiff pdf pcx dcx tga pnm ico wmf eps; do
  echo "fuzzing $reader for $seconds s"
  mkdir -p "$corpus/$reader-new"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    build/fuzz/tests/imaging/formats/fuzz/fuzz_$reader "$corpus/$reader-new" "$corpus/$reader" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/$reader-" 2>&1 | tail -n 12
done

# The annotation string reader writes its own seeds (it needs an offscreen Qt).
echo "fuzzing annotations for $seconds s"
export QT_QPA_PLATFORM=offscreen
build/fuzz/tests/imaging/formats/fuzz/fuzz_annotations -seeds "$corpus/annotations"
mkdir -p "$corpus/annotations-new"
ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
  build/fuzz/tests/imaging/formats/fuzz/fuzz_annotations "$corpus/annotations-new" \
  "$corpus/annotations" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="build/fuzz/annotations-" 2>&1 | tail -n 12
