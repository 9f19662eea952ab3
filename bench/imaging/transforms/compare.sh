#!/usr/bin/env bash
# Times whole `snapvane-cli apply` runs against ImageMagick and libvips in one run, on
# the same 6000 x 4000 photo-like picture (an uncompressed TIFF that all three read
# and write natively). Each figure is the best of RUNS wall-clock runs (default 3);
# the ratios are ours / theirs, so below 1.0 means we are faster.
#   bench/imaging/transforms/compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build/release}
runs=${2:-3}
cli=$build/cli/snapvane-cli
convert=/usr/bin/convert
vips=/usr/bin/vips
for tool in "$cli" "$convert" "$vips"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Smooth plasma scaled up with noise on top: many distinct colours, like a photograph.
"$convert" -seed 7 -size 600x400 plasma:fractal -resize '6000x4000!' -attenuate 0.4 \
  +noise Gaussian -depth 8 -type TrueColor -compress none "$work/photo.tif"
"$convert" "$work/photo.tif" -resize '1500x1000!' -type TrueColor -compress none "$work/small.tif"
printf '3 3 25 0\n-1 -2 -1\n-2 37 -2\n-1 -2 -1\n' > "$work/sharpen.mat"

# Best wall time of $runs runs of the command, in milliseconds.
best() {
  local best_ms=999999999 start end ms
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    [ "$ms" -lt "$best_ms" ] && best_ms=$ms
  done
  echo "$best_ms"
}

ratio() { awk "BEGIN { if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"-\" }"; }

printf '%-34s %9s %9s %9s %8s %8s\n' operation ours_ms im_ms vips_ms ours/im ours/vips
row() { # name, ours command, ImageMagick command, libvips command (or "")
  local name=$1 ours im vips_ms=0
  ours=$(best bash -c "$2")
  im=$(best bash -c "$3")
  [ -n "$4" ] && vips_ms=$(best bash -c "$4")
  printf '%-34s %9d %9d %9s %8s %8s\n' "$name" "$ours" "$im" \
    "$([ -n "$4" ] && echo "$vips_ms" || echo -)" "$(ratio "$ours" "$im")" \
    "$([ -n "$4" ] && ratio "$ours" "$vips_ms" || echo -)"
}

# Every tool writes the same file: a PackBits TIFF, which is what our TIFF writer
# makes of these pictures by default.
p=$work/photo.tif s=$work/small.tif o=$work/out.tif
row "rotate 90" \
  "$cli apply $p $o rotate 90" \
  "$convert $p -rotate 90 -compress RLE $o" \
  "$vips rot $p '$o[compression=packbits]' d90"
row "rotate 30" \
  "$cli apply $p $o rotate 30" \
  "$convert $p -background white -rotate 30 -compress RLE $o" \
  "$vips rotate $p '$o[compression=packbits]' 30 --background '255 255 255'"
row "Lanczos3 6000x4000 -> 1500x1000" \
  "$cli apply $p $o resize 1500 1000 --filter Lanczos3" \
  "$convert $p -filter Lanczos -resize 1500x1000! -compress RLE $o" \
  "$vips resize $p '$o[compression=packbits]' 0.25 --kernel lanczos3"
row "Mitchell 1500x1000 -> 3000x2000" \
  "$cli apply $s $o resize 3000 2000 --filter Mitchell" \
  "$convert $s -filter Mitchell -resize 3000x2000! -compress RLE $o" \
  "$vips resize $s '$o[compression=packbits]' 2 --kernel mitchell"
row "sharpen 3x3" \
  "$cli apply $p $o sharpen" \
  "$convert $p -define convolve:scale=0.04 -morphology Convolve '3x3: -1,-2,-1 -2,37,-2 -1,-2,-1' -compress RLE $o" \
  "$vips conv $p '$o[compression=packbits]' $work/sharpen.mat --precision integer"
row "gamma 2.2" \
  "$cli apply $p $o gamma 2.2" \
  "$convert $p -gamma 2.2 -compress RLE $o" \
  "$vips gamma $p '$o[compression=packbits]' --exponent 2.2"
row "grey" \
  "$cli apply $p $o grey" \
  "$convert $p -colorspace Gray -compress RLE $o" \
  "$vips colourspace $p '$o[compression=packbits]' b-w"
row "256 colours, quantise + dither" \
  "$cli apply $p $o format ifColor256 --quantize --dither" \
  "$convert $p -dither FloydSteinberg -colors 256 -compress RLE $o" \
  "$vips pngsave $p $work/out.png --palette"
row "256 colours, quantise, no dither" \
  "$cli apply $p $o format ifColor256 --quantize" \
  "$convert $p +dither -colors 256 -compress RLE $o" \
  "$vips pngsave $p $work/out.png --palette --dither 0"
