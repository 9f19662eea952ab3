#!/usr/bin/env bash
# Times our 256-colour palette build against ImageMagick's colour reduction on the
# same 6000 x 4000 photo-like picture, in one run.
#   bench/imaging/compare_palette.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/release}
bench=$build/bench/imaging/imaging_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --write-photo "$work/photo.ppm"

ours_ms=$("$bench" --benchmark_filter='^BM_BuildOptimizedPalette' --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_BuildOptimizedPalette/ {print $3}')
ref_ms=$("$bench" --benchmark_filter='BM_ReferenceOptimizedPalette' --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ReferenceOptimizedPalette/ {print $3}')

# ImageMagick: best of three runs, reading and writing the uncompressed PPM.
im_ms=999999
for _ in 1 2 3; do
  start=$(date +%s%N)
  /usr/bin/convert "$work/photo.ppm" -colors 256 +dither "$work/out.ppm"
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  [ "$ms" -lt "$im_ms" ] && im_ms=$ms
done

printf 'BuildOptimizedPalette      %10.1f ms\n' "$ours_ms"
printf 'plain reference            %10.1f ms   (speed-up %.1fx)\n' "$ref_ms" "$(awk "BEGIN{print $ref_ms / $ours_ms}")"
printf 'convert -colors 256 +dither %9d ms   (ratio ours/ImageMagick %.3f)\n' "$im_ms" "$(awk "BEGIN{print $ours_ms / $im_ms}")"
