#!/usr/bin/env bash
# Times snapvane-cli convert against ImageMagick's convert and libvips's vips copy on
# the same 6000 x 4000 inputs, in one run, and prints wall time, peak memory and the
# ratio of ours to each peer (ratio <= 1.0: we are no slower).
#   bash bench/imaging/formats/compare_convert.sh [build/release/cli/snapvane-cli]
set -euo pipefail
cli=${1:-build/release/cli/snapvane-cli}
cli=$(realpath "$cli")
work=$(mktemp -d /tmp/snapvane-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1

echo "making 6000 x 4000 inputs ..."
/usr/bin/convert -size 1500x1000 -seed 7 plasma:fractal -blur 0x1 -resize 6000x4000! -depth 8 src.ppm
/usr/bin/convert src.ppm -quality 90 in.jpg
/usr/bin/convert src.ppm -define png:compression-level=6 in.png
/usr/bin/convert src.ppm -compress None in.tif
/usr/bin/convert src.ppm -colorspace Gray -threshold 50% -type bilevel -depth 1 bw.png
/usr/bin/convert bw.png -compress Group4 bw_g4.tif
decoded=$((6000 * 4000 * 3))

# name | ours | ImageMagick | vips
cases=(
  "JPEG->PNG|$cli convert in.jpg o.png|/usr/bin/convert in.jpg m.png|vips copy in.jpg v.png"
  "PNG->JPEG q80|$cli convert in.png o.jpg --quality 80|/usr/bin/convert in.png -quality 80 m.jpg|vips copy in.png v.jpg[Q=80]"
  "TIFF->TIFF PackBits|$cli convert in.tif o.tif --compression packbits|/usr/bin/convert in.tif -compress RLE m.tif|vips copy in.tif v.tif[compression=packbits]"
  "TIFF->TIFF LZW|$cli convert in.tif o.tif --compression lzw|/usr/bin/convert in.tif -compress LZW m.tif|vips copy in.tif v.tif[compression=lzw]"
  "1-bit PNG->TIFF G4|$cli convert bw.png o.tif --compression g4|/usr/bin/convert bw.png -compress Group4 m.tif|vips copy bw.png v.tif[compression=ccittfax4,bitdepth=1]"
  "1-bit TIFF G4->PNG|$cli convert bw_g4.tif o.png|/usr/bin/convert bw_g4.tif m.png|vips copy bw_g4.tif v.png[bitdepth=1]"
)

measure() { # prints "seconds kilobytes" of the best of three runs
  local best="" mem=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o t.txt bash -c "$1" >/dev/null 2>&1 || { echo "FAILED"; return; }
    read -r s m < t.txt
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; mem=$m; fi
  done
  echo "$best $mem"
}

printf "%-22s %9s %9s %9s %8s %8s %10s\n" case ours_s magick_s vips_s ratio_im ratio_vips ours_MB/img
for c in "${cases[@]}"; do
  IFS='|' read -r name ours im vips <<<"$c"
  read -r os om <<<"$(measure "$ours")"
  read -r is im_ <<<"$(measure "$im")"
  read -r vs vm <<<"$(measure "$vips")"
  ri=$(awk "BEGIN{printf \"%.2f\", $os / $is}")
  rv=$(awk "BEGIN{printf \"%.2f\", $os / $vs}")
  mem=$(awk "BEGIN{printf \"%.2f\", $om * 1024 / $decoded}")
  printf "%-22s %9s %9s %9s %8s %8s %10s\n" "$name" "$os" "$is" "$vs" "$ri" "$rv" "$mem"
done
