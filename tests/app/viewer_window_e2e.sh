#!/usr/bin/env bash
# End-to-end test of the main window as image viewer and editor under a private X
# server with a tray host (run inside with-xvfb.sh and with-tray.sh, screen
# 1280x1024). Driven with xdotool as a person would: menus by their mnemonics, the
# dialogs' fields by their labels, file names typed into the file dialogs. What the
# window shows is read from its caption, from the toolbar line the program logs
# (category snapvane.viewer) and from the files it saves, which are compared pixel
# for pixel with snapvane-cli applying the same operation to the same input.
# Usage: viewer_window_e2e.sh SNAPVANE SNAPVANE_CLI X11_PROBE ARTIFACTS
set -euo pipefail
snapvane=$1 cli=$2 probe=$3 artifacts=$4
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d /tmp/snapvane-viewer-window.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.err" ] && sed "s/^/  snapvane: /" "$work/app.err" >&2
  shot failure 2>/dev/null || true
  exit 1
}
log() { echo "-- $*"; }

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$work/out"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Keys one at a time, with the pause a person leaves: a mnemonic that enables or
# focuses a control must have been handled before the next key arrives.
keys() {
  local k
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.15
  done
}

# The id of the visible top-level window titled exactly $1, once it is there.
wait_window() {
  local w
  for _ in $(seq 1 100); do
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  fail "no window '$1'"
}

wait_gone() {
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window '$1' stayed"
}

visible() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

focus() { xdotool windowfocus --sync "$1"; sleep 0.2; }

shot() { import -window root "$artifacts/$1.png"; }
shot_window() { import -window "$2" "$artifacts/$1.png"; }

# Waits until the toolbar line last logged matches $1 (a glob).
expect_toolbar() {
  local line=
  for _ in $(seq 1 50); do
    line=$(grep 'toolbar:' "$work/app.err" | tail -n1 || true)
    # shellcheck disable=SC2053 # $1 is a pattern
    [[ $line == *"toolbar: "$1 ]] && return 0
    sleep 0.1
  done
  fail "$2: toolbar shows '${line#*toolbar: }', expected '$1'"
}

expect_caption() {
  local name
  name=$(xdotool getwindowname "$main")
  [ "$name" = "$1" ] || fail "$2: caption '$name', expected '$1'"
}

# Runs a menu command: the menu's Alt mnemonic, then the entries' letters.
menu() {
  focus "$main"
  keys "$@"
}

# Types a full file name into the open file dialog titled $1 and accepts it.
answer_file_dialog() { # TITLE NAME [SHOT]
  local dialog
  dialog=$(wait_window "$1")
  sleep 0.3
  [ -n "${3:-}" ] && shot_window "$3" "$dialog"
  focus "$dialog"
  keys ctrl+a
  xdotool type --delay 5 "$2"
  keys Return
  wait_gone "$1"
}

save_as() { # NAME [SHOT]
  menu alt+f a
  answer_file_dialog "Save As" "$1" "${2:-}"
  for _ in $(seq 1 50); do [ -f "$1" ] && break; sleep 0.1; done
  [ -f "$1" ] || fail "Save As wrote no $1"
  expect_caption "$1" "after Save As"
}

# The message box the program shows (titled "Snapvane"), answered with keys.
answer_box() { # SHOT KEY...
  local box
  box=$(wait_window Snapvane)
  sleep 0.3
  shot_window "$1" "$box"
  shift
  focus "$box"
  keys "$@"
  wait_gone Snapvane
}

same_pixels() { # FILE EXPECTED WHAT
  local ae
  ae=$(/usr/bin/compare -quiet -metric AE "$1" "$2" null: 2>&1) || true
  [ "$ae" = "0" ] || fail "$3: $(basename "$1") and $(basename "$2") differ: $ae"
}

# Expected result: snapvane-cli applying OPERATION to IN.
cli_apply() { # IN OUT OPERATION [ARGS]
  "$cli" apply "$@" || fail "snapvane-cli apply $*"
}

# ---- pictures made here: PPM and uncompressed TIFF have no gamma of their own
picture=$work/picture.ppm
/usr/bin/convert -seed 11 -size 200x120 plasma:fractal -depth 8 "$picture"
pages=$work/pages.tif
/usr/bin/convert -seed 5 -size 160x100 plasma:fractal -seed 6 -size 120x90 plasma:fractal \
  -seed 7 -size 90x70 plasma:fractal -depth 8 -compress none "$pages"

log "started with a picture: caption, zoom edit and size labels"
QT_LOGGING_RULES="snapvane.viewer.info=true" "$snapvane" "$picture" >"$work/app.out" \
  2>"$work/app.err" &
app_pid=$!
pids+=("$app_pid")
main=$(wait_window "$picture")
expect_toolbar "zoom 100 page 1 size 200 x 120" "opened"
sleep 0.5
shot_window 01-main-window "$main"
# At 100 % the picture sits at the view's top-left corner, below menu bar and toolbar.
found=
for y in $(seq 36 60); do
  /usr/bin/convert "$artifacts/01-main-window.png" -crop "200x120+0+$y" +repage "$work/view.png"
  ae=$(/usr/bin/compare -metric AE "$work/view.png" "$picture" null: 2>&1 || true)
  [ "$ae" = "0" ] && { found=$y; break; }
done
[ -n "$found" ] || fail "the window does not show the picture's pixels"

log "Image > Rotate > 90 Degrees, Edit > Undo"
menu alt+i r 9
expect_toolbar "*size 120 x 200" "rotated"
menu alt+e u
expect_toolbar "*size 200 x 120" "undone"
save_as "$work/out/undone.ppm" 02-save-as-dialog
same_pixels "$work/out/undone.ppm" "$picture" "rotate then undo"

log "rotated twice, then Undo: rotated once"
menu alt+i r 9
expect_toolbar "*size 120 x 200" "rotated once"
menu alt+i r 9
expect_toolbar "*size 200 x 120" "rotated twice"
menu alt+e u
expect_toolbar "*size 120 x 200" "second rotation undone"
save_as "$work/out/rotated.ppm"
cli_apply "$picture" "$work/rotated.ppm" rotate 90
same_pixels "$work/out/rotated.ppm" "$work/rotated.ppm" "rotate twice, undo"

log "Image > Crop ... with 10 on every edge"
# "&Crop ..." shares its letter with "&Contrast": the letter selects, Return runs.
menu alt+i c Return
dialog=$(wait_window Crop)
focus "$dialog"
for k in l t r b; do
  keys "alt+$k" ctrl+a
  xdotool type 10
done
sleep 0.2
shot_window 03-crop-dialog "$dialog"
keys Return
wait_gone Crop
expect_toolbar "*size 100 x 180" "cropped"
save_as "$work/out/cropped.png"
cli_apply "$work/out/rotated.ppm" "$work/cropped.png" crop 10 10 10 10
same_pixels "$work/out/cropped.png" "$work/cropped.png" "crop"

log "Image > Resize ... 150 x 90, interpolated with Mitchell"
menu alt+i z
dialog=$(wait_window Resize)
focus "$dialog"
keys alt+w ctrl+a
xdotool type 150
keys alt+h ctrl+a
xdotool type 90
keys alt+i alt+f M
sleep 0.2
shot_window 04-resize-dialog "$dialog"
keys Return
wait_gone Resize
expect_toolbar "*size 150 x 90" "resized"
save_as "$work/out/resized.ppm"
cli_apply "$work/out/cropped.png" "$work/resized.ppm" resize 150 90 --filter Mitchell
same_pixels "$work/out/resized.ppm" "$work/resized.ppm" "resize"

log "Image > Format Conversion ... 256 colours with Floyd Steinberg dither"
menu alt+i o
dialog=$(wait_window "Format Conversion")
focus "$dialog"
keys alt+o alt+d
sleep 0.2
shot_window 05-format-conversion-dialog "$dialog"
keys Return
wait_gone "Format Conversion"
save_as "$work/out/dithered.tif"
cli_apply "$work/out/resized.ppm" "$work/dithered.tif" format ifColor256 --dither
same_pixels "$work/out/dithered.tif" "$work/dithered.tif" "format conversion"
[ "$(/usr/bin/identify -quiet -format '%[type]' "$work/out/dithered.tif")" = Palette ] ||
  fail "the converted picture was not saved with a palette"

log "Image > Gamma ... 10 applies 7.0"
menu alt+i g
dialog=$(wait_window Gamma)
focus "$dialog"
keys ctrl+a
xdotool type 10
sleep 0.2
shot_window 06-gamma-prompt "$dialog"
keys Return
wait_gone Gamma
save_as "$work/out/gamma.png"
cli_apply "$work/out/dithered.tif" "$work/gamma.png" gamma 7
same_pixels "$work/out/gamma.png" "$work/gamma.png" "gamma"

log "Image > Negative"
menu alt+i n
save_as "$work/out/negative.ppm"
cli_apply "$work/out/gamma.png" "$work/negative.ppm" negative
same_pixels "$work/out/negative.ppm" "$work/negative.ppm" "negative"
shot_window 07-main-window-edited "$main"

log "Save As without an extension: the message, and nothing written"
menu alt+f a
answer_file_dialog "Save As" "$work/out/picture"
answer_box 08-extension-message Return
[ ! -e "$work/out/picture" ] || fail "a file without extension was written"
expect_caption "$work/out/negative.ppm" "after the extension message"

log "Save As onto an existing file, answered No"
cp "$work/out/cropped.png" "$work/cropped-before.png"
menu alt+f a
answer_file_dialog "Save As" "$work/out/cropped.png"
answer_box 09-overwrite-question alt+n
cmp -s "$work/out/cropped.png" "$work/cropped-before.png" || fail "the existing file changed"
expect_caption "$work/out/negative.ppm" "after No"
# Save still writes to the name it had.
cp "$work/out/negative.ppm" "$work/negative-before.ppm"
menu alt+i r 9
expect_toolbar "*size 90 x 150" "rotated"
keys ctrl+s
cli_apply "$work/negative-before.ppm" "$work/rotated-again.ppm" rotate 90
for _ in $(seq 1 30); do
  ! cmp -s "$work/out/negative.ppm" "$work/negative-before.ppm" && break
  sleep 0.1
done
same_pixels "$work/out/negative.ppm" "$work/rotated-again.ppm" "Save after a declined Save As"

log "closing after an edit asks to save; Cancel keeps the window"
menu alt+i n
"$probe" close "$main"
answer_box 10-unsaved-question Escape
sleep 0.3
visible "$main" || fail "Cancel closed the window"
expect_caption "$work/out/negative.ppm" "after Cancel"

log "File > Open a three-page TIFF: the question, No loads page 1"
menu alt+f o
answer_box 11-unsaved-before-open alt+n
answer_file_dialog Open "$pages" 12-open-dialog
answer_box 13-load-all-question alt+n
expect_caption "$pages" "opened the TIFF"
expect_toolbar "zoom 100 page 1 size 160 x 100" "page 1"

log "the page edit goes to page 3"
menu alt+p ctrl+a
xdotool type 3
expect_toolbar "*page 3 size 90 x 70" "page 3"
shot_window 14-page-3 "$main"
save_as "$work/out/page3.ppm"
/usr/bin/convert "${pages}[2]" "$work/page3.ppm"
same_pixels "$work/out/page3.ppm" "$work/page3.ppm" "page 3"

log "an edited page of a multi-page file closes without a question"
menu alt+i n
"$probe" close "$main"
for _ in $(seq 1 30); do visible "$main" || break; sleep 0.1; done
! visible "$main" || fail "the window did not close"
! xdotool search --onlyvisible --name '^Snapvane$' >/dev/null 2>&1 || fail "a question was asked"

log "tray > Capture Screen shows the whole screen"
"$probe" frame 20 600 400 300 >"$work/probe.out" &
pids+=("$!")
for _ in $(seq 1 50); do grep -q ready "$work/probe.out" && break; sleep 0.1; done
sleep 0.3
shot 15-screen-before
xdotool mousemove 1268 12 click 3
sleep 0.8
keys s
main=$(wait_window "$work/out/page3.ppm")
expect_toolbar "zoom 100 page * size 1280 x 1024" "screen captured"
sleep 0.5
shot_window 16-screen-captured "$main"
save_as "$work/out/screen.png"
# The tray panel's own corner aside, the capture is the screen as it was.
/usr/bin/convert "$work/out/screen.png" -crop 1280x990+0+34 +repage "$work/a.png"
/usr/bin/convert "$artifacts/15-screen-before.png" -crop 1280x990+0+34 +repage "$work/b.png"
same_pixels "$work/a.png" "$work/b.png" "screen capture"

log "tray > Capture Window on a button captures the button's rectangle"
xdotool mousemove 1268 12 click 3
sleep 0.8
keys w
wait_window Form3 >/dev/null
sleep 0.5
# The probe's button: frame (20, 600) + edge (2, 20) + (20, 20), 100 x 30.
xdotool mousemove 90 655 click 1
expect_toolbar "zoom 100 page * size 100 x 30" "button captured"
main=$(wait_window "$work/out/screen.png")
sleep 0.3
shot 17-button-captured
save_as "$work/out/button.png"
[ "$(/usr/bin/identify -quiet -format '%wx%h' "$work/out/button.png")" = 100x30 ] ||
  fail "the saved capture is not 100 x 30"
[ "$(/usr/bin/convert "$work/out/button.png" -format '%k %[hex:p{0,0}]' info:)" = "1 C04040" ] ||
  fail "the capture is not the button's colour alone"

log "a second start with a file hands it to the running program, which shows it"
second=$work/second.ppm
/usr/bin/convert -seed 12 -size 70x50 plasma:fractal -depth 8 "$second"
(cd "$work" && timeout 20 "$snapvane" second.ppm) || fail "the second start did not end at once"
main=$(wait_window "$second")
expect_toolbar "zoom 100 page 1 size 70 x 50" "handed-over file"
shot 18-handed-over
