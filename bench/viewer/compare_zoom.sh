#!/usr/bin/env bash
# Times the viewer's zoom change against what libvips pays for the same resampling,
# in one run, on the same 6000 x 4000 JPEG (written by viewer_bench --write-jpeg).
#
#   ours: viewer_bench --time-zoom, the best of five zoom changes in a shown
#         1280 x 1024 scroll box on the offscreen platform, resampling and the paint
#         of the new view included, decoding excluded (the picture is loaded once).
#   peer: vips resize --kernel nearest from an uncompressed .v file to a .v file, so
#         decoding is excluded as well; the best of five runs, wall time of the whole
#         command (process start and the write of the result included, the paint not).
#
# Prints one line per case: ours ms, peer ms, ratio (ours / peer; <= 1.0: no slower).
#   bash bench/viewer/compare_zoom.sh [build/release/bench/viewer/viewer_bench]
set -euo pipefail
bench=${1:-build/release/bench/viewer/viewer_bench}
bench=$(realpath "$bench")
work=$(mktemp -d /tmp/snapvane-zoom.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen

echo "making the 6000 x 4000 photo ..."
"$bench" --write-jpeg photo.jpg
vips copy photo.jpg photo.v
vips black tiny.v 16 16 --bands 3

# The Full Page zoom of the viewer: the smaller of the two client/image ratios.
fullpage=$(awk 'BEGIN { rx = 1280 / 6000; ry = 1024 / 4000; printf "%.9f", rx < ry ? rx : ry }')

best_ms() { # the best wall time of five runs of "$@", in milliseconds
  local best="" t0 t1 ms
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.2f", us / 1000 }'
}

read -r ours_full ours_37 ours_100 < <("$bench" --time-zoom photo.jpg 2>/dev/null)
peer_full=$(best_ms vips resize photo.v out.v "$fullpage" --kernel nearest)
peer_37=$(best_ms vips resize photo.v out.v 0.37 --kernel nearest)
peer_100=$(best_ms vips resize photo.v out.v 1.0 --kernel nearest)
# What a vips command costs whatever the picture: start-up, a 16 x 16 resize, exit.
peer_fixed=$(best_ms vips resize tiny.v out.v 0.5 --kernel nearest)

printf '%-24s %10s %10s %7s\n' case "ours ms" "vips ms" ratio
line() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%-24s %10.2f %10.2f %7.2f\n", n, a, b, a / b }'; }
line "Full Page (1280x853)" "$ours_full" "$peer_full"
line "37 % (2220x1480)" "$ours_37" "$peer_37"
line "100 % (6000x4000)" "$ours_100" "$peer_100"
echo "(vips fixed cost of one command, in every peer figure: $peer_fixed ms)"
