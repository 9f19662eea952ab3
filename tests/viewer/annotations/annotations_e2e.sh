#!/usr/bin/env bash
# End-to-end test of annotate mode under a private X server (run inside with-xvfb.sh):
# marks stored in a TIFF by the command line show at 100 and 200 percent, a mark is
# dragged and the saved TIFF holds its new rectangle, the property dialog changes a
# colour, and the command line's --set/--raw and --burn agree with the pixels.
# Usage: annotations_e2e.sh ANNOTATIONS_TEST_WINDOW SNAPVANE_CLI ARTIFACTS
set -euo pipefail
program=$1 cli=$2 artifacts=$3
mkdir -p "$artifacts"
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d /tmp/snapvane-annotations-e2e.XXXXXX)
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

# A grey picture with a blue, not highlighting, filled rectangle (20, 20, 80, 60).
/usr/bin/convert -size 300x200 xc:'#808080' -depth 8 "$work/picture.ppm"
marks='(1)(2)(20)(20)(80)(60)(1)(16711680)(0)(1)(4)'
QT_QPA_PLATFORM=offscreen "$cli" annotations "$work/picture.ppm" --set "$marks" "$work/marked.tif"
[ "$("$cli" annotations "$work/marked.tif" --raw 2>/dev/null)" = "$marks" ] || fail "--set then --raw"
"$cli" annotations "$work/marked.tif" 2>/dev/null | grep -q '^rectangle 20 20 80 60 color #0000ff' ||
  fail "listing"
! "$cli" annotations "$work/marked.tif" --set '(1)(2)(x)' "$work/bad.tif" 2>"$work/bad.err" ||
  fail "a bad string was accepted"
grep -q "'x' is not a valid integer value" "$work/bad.err" || fail "the reader's error"
[ ! -e "$work/bad.tif" ] || fail "a bad string wrote a file"

log "burn"
"$cli" annotations "$work/marked.tif" --burn "$work/burned.png" 2>/dev/null
pixel() { /usr/bin/convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
[ "$(pixel "$work/burned.png" 50 40)" = "0,0,255" ] || fail "burned mark"
[ "$(pixel "$work/burned.png" 79 59)" = "0,0,255" ] || fail "burned mark corner"
[ "$(pixel "$work/burned.png" 80 60)" = "128,128,128" ] || fail "burned outside"
[ -z "$("$cli" annotations "$work/burned.png" --raw 2>/dev/null)" ] || fail "burned file kept marks"

"$program" "$work/marked.tif" "$work/saved.tif" >"$work/out.log" 2>"$work/err.log" &
app_pid=$!
for _ in $(seq 1 100); do
  grep -q '^ready' "$work/out.log" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || fail "the window ended at start"
  sleep 0.1
done
win=$(xdotool search --onlyvisible --name '^Annotations Test$' | head -n1)
[ -n "$win" ] || fail "no window"
xdotool windowmove --sync "$win" 0 0
xdotool windowfocus --sync "$win"
sleep 0.5

state() { # sets m to the mark line of a new Ctrl+I, and ox oy
  local before
  before=$(grep -c '^end' "$work/out.log" || true)
  xdotool key --clearmodifiers ctrl+i
  for _ in $(seq 1 50); do
    [ "$(grep -c '^end' "$work/out.log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  read -r _ _ _ _ ox oy _ < <(grep '^state' "$work/out.log" | tail -n1)
  m=$(grep '^mark 0' "$work/out.log" | tail -n1)
}
screen_pixel() { # X Y on the screen
  import -window root "$work/shot.png"
  pixel "$work/shot.png" "$1" "$2"
}

log "shown at 100 and 200 percent"
state
[[ $m == "mark 0 20 20 80 60 color #0000ff"* ]] || fail "mark: $m"
[ "$(screen_pixel $((ox + 50)) $((oy + 40)))" = "0,0,255" ] || fail "mark not shown at 100 %"
[ "$(screen_pixel $((ox + 85)) $((oy + 40)))" = "128,128,128" ] || fail "image beside the mark"
xdotool key --clearmodifiers ctrl+2
sleep 0.5
state
[[ $m == *" 40 40 120 80" ]] || fail "mark at 200 %: $m"
[ "$(screen_pixel $((ox + 155)) $((oy + 110)))" = "0,0,255" ] || fail "mark not shown at 200 %"
cp "$work/shot.png" "$artifacts/zoom200.png"
xdotool key --clearmodifiers ctrl+1
sleep 0.5

log "drag"
state
xdotool mousemove --sync $((ox + 50)) $((oy + 40)) click 1
sleep 0.7
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove --sync $((ox + 50 + 5 * step)) $((oy + 40 + 3 * step))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.5
state
[[ $m == "mark 0 50 38 110 78 "* ]] || fail "dragged mark: $m"
xdotool key --clearmodifiers ctrl+s
sleep 0.5
grep -q '^saved' "$work/out.log" || fail "not saved"
"$cli" annotations "$work/saved.tif" 2>/dev/null | grep -q '^rectangle 50 38 110 78 ' ||
  fail "saved rectangle: $("$cli" annotations "$work/saved.tif" 2>&1)"

log "property dialog"
xdotool mousemove --sync $((ox + 80)) $((oy + 58)) click --repeat 2 --delay 80 1
dialog=
for _ in $(seq 1 50); do
  dialog=$(xdotool search --onlyvisible --name '^Annotation Properties$' | head -n1 || true)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "no property dialog"
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool key --clearmodifiers Tab Tab Tab Tab space
sleep 0.3
grep -q '^color-chosen' "$work/out.log" || fail "the colour button was not reached"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
import -window root "$artifacts/dialog.png"
xdotool mousemove --sync $((X + 245)) $((Y + 286)) click 1 # OK
sleep 0.5
import -window root "$artifacts/after-ok.png"
xdotool windowfocus --sync "$win"
state
[[ $m == *"color #ff0000"* ]] || fail "colour not changed: $m"
[ "$(screen_pixel $((ox + 80)) $((oy + 58)))" = "255,0,0" ] || fail "new colour not shown"
if grep -q '^error' "$work/out.log"; then fail "errors reported"; fi
echo "PASS"
