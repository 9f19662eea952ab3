#!/usr/bin/env bash
# Records a busy 1920 x 1080 screen at 30 frames per second for 10 seconds with
# snapvane-cli (uncompressed and MS Video 1) and with ffmpeg's x11grab writing raw video,
# in the same run under a private Xvfb, and prints for each: the share of frame indexes
# that got a frame of their own, and CPU seconds per recorded second.
#   bash bench/recorder/compare_x11grab.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
seconds=${SECONDS_TO_RECORD:-10}

if [ -z "${COMPARE_X11GRAB_INNER:-}" ]; then
  export COMPARE_X11GRAB_INNER=1 XVFB_SCREEN=1920x1080x24
  exec "$root/tests/fixtures/with-xvfb.sh" bash "$0" "$build"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zav-bench.XXXXXX")
animator_pid=
cleanup() {
  if [ -n "$animator_pid" ]; then kill "$animator_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export TEMP="$work"

"$build/bench/recorder/screen_animator" $((seconds * 4 + 20)) &
animator_pid=$!
sleep 1

# share of indexes: packets with data / (highest index + 1)
share() {
  ffprobe -v error -select_streams v:0 -show_entries packet=pts,size -of csv=p=0 "$1" |
    awk -F, '{ if ($1 > max) max = $1; if ($2 > 0) n++ } END { printf "%.1f%% (%d of %d)", 100 * n / (max + 1), n, max + 1 }'
}
cpu_per_second() {
  awk -v s="$seconds" '{ printf "%.3f", ($1 + $2) / s }' "$work/time"
}
printf "%-28s %-26s %s\n" "recorder" "frame indexes written" "CPU s per recorded s"
for mode in --uncompressed ""; do
  name="snapvane-cli ${mode:-MS Video 1}"
  /usr/bin/time -f "%U %S" -o "$work/time" \
    "$build/cli/snapvane-cli" record "$work/ours.avi" --seconds "$seconds" --fps 30 --no-cursor $mode >/dev/null
  printf "%-28s %-26s %s\n" "$name" "$(share "$work/ours.avi")" "$(cpu_per_second)"
  rm -f "$work/ours.avi"
done
/usr/bin/time -f "%U %S" -o "$work/time" \
  ffmpeg -v error -f x11grab -framerate 30 -video_size 1920x1080 -i "$DISPLAY" -t "$seconds" \
    -c:v rawvideo -pix_fmt bgr24 -y "$work/ffmpeg.avi"
printf "%-28s %-26s %s\n" "ffmpeg x11grab rawvideo" "$(share "$work/ffmpeg.avi")" "$(cpu_per_second)"
