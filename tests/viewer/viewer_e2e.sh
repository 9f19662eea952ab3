#!/usr/bin/env bash
# End-to-end test of the scroll box under a private X server (run inside
# with-xvfb.sh): a 600 x 400 picture in a 400 x 300 window is panned with the mouse,
# a rubber band is drawn, moved and resized by its handles and cropped, and the
# saved result and the screenshots are compared with the picture's own pixels.
# Usage: viewer_e2e.sh VIEWER_TEST_WINDOW ARTIFACTS
set -euo pipefail
program=$1 artifacts=$2
mkdir -p "$artifacts"
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d /tmp/snapvane-viewer-e2e.XXXXXX)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
app_pid=
cleanup() {
  local rc=$?
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  sed "s/^/  window: /" "$work/out.log" "$work/err.log" >&2 || true
  exit 1
}
log() { echo "-- $*"; }

# A picture whose every pixel differs from its neighbours (PPM: no gamma to apply).
/usr/bin/convert -seed 7 -size 600x400 plasma:fractal -depth 8 "$work/picture.ppm"

"$program" "$work/picture.ppm" "$work/cropped.png" >"$work/out.log" 2>"$work/err.log" &
app_pid=$!
for _ in $(seq 1 100); do
  grep -q '^ready' "$work/out.log" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || fail "the window ended at start"
  sleep 0.1
done
win=$(xdotool search --onlyvisible --name '^Viewer Test$' | head -n1)
[ -n "$win" ] || fail "no window"
xdotool windowmove --sync "$win" 0 0
xdotool windowfocus --sync "$win"
sleep 0.5

# The state line after Ctrl+I: "state H V zoom Z image W H rect L T R B band ... client W H".
state() {
  local before
  before=$(grep -c '^state' "$work/out.log" || true)
  xdotool key --clearmodifiers ctrl+i
  for _ in $(seq 1 50); do
    [ "$(grep -c '^state' "$work/out.log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  grep '^state' "$work/out.log" | tail -n1
}
expect_state() { # PATTERN WHAT
  local s
  s=$(state)
  [[ $s == $1 ]] || fail "$2: got '$s', expected '$1'"
}
drag() { # X1 Y1 X2 Y2 (window coordinates)
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  sleep 0.1
  local i
  for i in 1 2 3 4; do
    xdotool mousemove --window "$win" $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4))
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.3
}
shot() { import -window "$win" "$artifacts/$1.png"; }
# Compares the window's area W x H at (0, 0) with the picture's area at (X, Y).
same_pixels() { # SHOT W H X Y WHAT
  local ae
  /usr/bin/convert "$artifacts/$1.png" -crop "$2x$3+0+0" +repage "$work/a.png"
  /usr/bin/convert "$work/picture.ppm" -crop "$2x$3+$4+$5" +repage "$work/b.png"
  ae=$(/usr/bin/compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
  [ "$ae" = "0" ] || fail "$6: $ae pixels differ"
}

log "at 100 % the window shows the picture's pixels where ImageRect says"
s=$(state)
[[ $s == "state 0 0 zoom 100 image 600 400 rect 0 0 600 400 band none client "* ]] ||
  fail "first state: $s"
read -r cw ch <<<"$(sed 's/.* client //' <<<"$s")"
[ "$cw" -lt 400 ] && [ "$ch" -lt 300 ] || fail "no scroll bars: client $cw x $ch"
shot 1-opened
same_pixels 1-opened "$cw" "$ch" 0 0 "opened"

log "dragging pans: the grabbed pixel follows the pointer"
drag 200 150 100 100
expect_state "state 100 50 zoom 100 *" "after the pan"
shot 2-panned
same_pixels 2-panned "$cw" "$ch" 100 50 "panned"

log "a rubber band drawn with the mouse, then moved and resized by its handles"
xdotool key --clearmodifiers ctrl+0 ctrl+r
sleep 0.3
drag 20 20 120 100
expect_state "*band 20 20 120 100 *" "drawn band"
shot 3-band
drag 70 60 90 70 # inside: the whole band moves
expect_state "*band 40 30 140 110 *" "moved band"
drag 140 110 160 130 # bottom-right corner
expect_state "*band 40 30 160 130 *" "resized band"
drag 40 80 30 80 # left edge: only the left follows
expect_state "*band 30 30 160 130 *" "left edge"
drag 95 30 95 25 # top edge
expect_state "*band 30 25 160 130 *" "top edge"
shot 4-band-resized

log "crop to the band, then save"
xdotool key --clearmodifiers ctrl+x
sleep 0.3
expect_state "state 0 0 zoom 100 image 130 105 rect 0 0 130 105 band none *" "cropped"
shot 5-cropped
same_pixels 5-cropped 130 105 30 25 "cropped view"
xdotool key --clearmodifiers ctrl+s
for _ in $(seq 1 50); do grep -q '^saved' "$work/out.log" && break; sleep 0.1; done
[ -s "$work/cropped.png" ] || fail "nothing saved"
/usr/bin/convert "$work/picture.ppm" -crop 130x105+30+25 +repage "$work/expected.png"
ae=$(/usr/bin/compare -metric AE "$work/cropped.png" "$work/expected.png" null: 2>&1 || true)
[ "$ae" = "0" ] || fail "saved crop: $ae pixels differ"
grep -q '^error' "$work/out.log" && fail "the window reported an error"
echo "viewer e2e: all steps passed"
