#!/usr/bin/env bash
# End-to-end tests of printing through a private cupsd with cups-pdf queues
# (tests/fixtures/with-cups.sh): where the picture lands on the PDF page is measured
# with poppler and ImageMagick, against the PPD's printable area (A4, 18 pt left and
# right, 36 pt top, 27 pt bottom).
# Usage: print_e2e.sh SNAPVANE SNAPVANE_CLI ARTIFACTS CASE
#   cli          every mode of snapvane-cli print, inside with-cups.sh
#   printscreen  the print-screen hot key under Xvfb with a tray host and cupsd
#   noprinter    the hot key with no cupsd: the error in a message box, nothing else
set -euo pipefail
snapvane=$1 cli=$2 artifacts=$3 case=$4
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/snapvane-print.XXXXXX)
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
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
  exit 1
}
log() { echo "-- $*"; }

# Waits for the Nth PDF of queue $1 and prints its path.
wait_pdf() {
  local queue=$1 n=${2:-1} f
  for _ in $(seq 1 150); do
    f=$(ls -tr "$CUPS_PDF_OUT/$queue"/*.pdf 2>/dev/null | sed -n "${n}p" || true)
    # cups-pdf writes the file and then sets its mode: wait until it reads whole.
    if [ -n "$f" ] && pdfinfo "$f" >/dev/null 2>&1; then echo "$f"; return 0; fi
    sleep 0.2
  done
  fail "no PDF number $n from queue $queue"
}

# "W H X Y" of the non-white part of page 1, rendered at 72 dpi (1 px = 1 pt).
picture_box() {
  pdftoppm -r 72 -png -singlefile "$1" "$work/page"
  /usr/bin/convert "$work/page.png" -fuzz 10% -trim -format '%w %h %X %Y' info: |
    tr -d '+'
}

# Compares "W H X Y" with the expected values within 2 pt.
expect_box() {
  local name=$1 got=$2 want=$3
  read -r gw gh gx gy <<<"$got"
  read -r ww wh wx wy <<<"$want"
  awk -v a="$gw $gh $gx $gy" -v b="$ww $wh $wx $wy" 'BEGIN {
    split(a, g, " "); split(b, w, " ");
    for (i = 1; i <= 4; i++) if (g[i] - w[i] > 2 || w[i] - g[i] > 2) exit 1 }' ||
    fail "$name: picture at '$got' (w h x y), expected '$want'"
  log "$name: $got"
}

# Whether the rendered page is red (or blue) at X, Y.
colour_is() {
  /usr/bin/convert "$work/page.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.b)]" \
    info: | awk -v c="$3" '{ exit !((c == "red" && $1 > 200 && $2 < 60) ||
                                    (c == "blue" && $2 > 200 && $1 < 60)) }'
}

case $case in
cli)
  # 5 × 10 inches at 100 dpi, top half red, bottom half blue.
  /usr/bin/convert -size 500x500 xc:red -size 500x500 xc:blue -append \
    -density 100 -units PixelsPerInch "$work/tall.png"
  # 10 × 5 inches, left half red, right half blue.
  /usr/bin/convert -size 500x500 xc:red -size 500x500 xc:blue +append \
    -density 100 -units PixelsPerInch "$work/wide.png"
  n=0
  run() { # NAME FILE "W H X Y" ARGS...
    local name=$1 file=$2 want=$3
    shift 3
    "$cli" print "$file" --title "$name" "$@" || fail "$name: snapvane-cli print failed"
    n=$((n + 1))
    pdf=$(wait_pdf PDF "$n")
    cp "$pdf" "$artifacts/$name.pdf"
    expect_box "$name" "$(picture_box "$pdf")" "$want"
  }
  # Portrait: printable area 559 × 779 pt at (18, 36).
  run full-page "$work/tall.png" "389.5 779 18 36"
  pdfimages -list "$pdf" | grep -q ' 500  *1000 ' || fail "the picture is not in the PDF whole"
  colour_is 200 100 red || fail "full-page: top half not red"
  colour_is 200 700 blue || fail "full-page: bottom half not blue"
  run original "$work/tall.png" "360 720 18 36" --mode original
  run width "$work/tall.png" "144 288 18 36" --mode width --width 2
  run height "$work/tall.png" "108 216 18 36" --mode height --height 3
  run width-height "$work/tall.png" "144 216 18 36" --mode width-height --width 2 --height 3
  run stretch "$work/tall.png" "559 779 18 36" --mode stretch
  # Margins from the sheet's edge: 1 in and 2 in.
  run margins "$work/tall.png" "144 288 72 144" --mode width --width 2 --left-margin 1 \
    --top-margin 2
  run full-page-ignores-margins "$work/tall.png" "389.5 779 18 36" --left-margin 3
  # A wide picture prints landscape; the sheet comes out portrait with the page turned
  # a quarter to the left: the picture's left (red) edge at the bottom of the sheet.
  # Landscape printable area: 779 × 559 pt, 27 pt from the left, 18 pt from the top.
  run landscape "$work/wide.png" "389.5 779 18 36"
  colour_is 200 700 red || fail "landscape: the picture is not turned"
  colour_is 200 100 blue || fail "landscape: the picture is not turned"
  # Width and height decide the orientation in that mode: 4 × 2 in is landscape. Its
  # top-left corner (27, 18) on the landscape page is 27 pt above the sheet's bottom.
  run width-height-landscape "$work/tall.png" "144 288 18 527" --mode width-height --width 4 \
    --height 2
  # The second queue by name.
  "$cli" print "$work/tall.png" --printer Other --title other || fail "--printer Other"
  wait_pdf Other 1 >/dev/null
  # Errors: exit 1 with the message, nothing printed.
  for args in "--printer Nope" "--width abc" "--width 0" "--mode sideways" "--left-margin -1" \
    "--page x"; do
    # shellcheck disable=SC2086 # the words are the arguments
    if "$cli" print "$work/tall.png" $args 2>"$work/err"; then fail "'$args' succeeded"; fi
    [ -s "$work/err" ] || fail "'$args': no message"
    log "$args: $(cat "$work/err")"
  done
  grep -q "Printer selected is not valid" <(CUPS_SERVER=127.0.0.1:1 "$cli" print "$work/tall.png" \
    --printer PDF 2>&1) || fail "no cupsd: wrong message"
  grep -q "There is no default printer currently selected" <(CUPS_SERVER=127.0.0.1:1 "$cli" \
    print "$work/tall.png" 2>&1) || fail "no cupsd: wrong message"
  sleep 1
  [ "$(ls "$CUPS_PDF_OUT/PDF" | wc -l)" -eq "$n" ] || fail "a failed print left a page"
  ;;
printscreen | noprinter)
  export QT_QPA_PLATFORM=xcb
  # No print system at all: a port where nothing listens.
  [ "$case" = noprinter ] && export CUPS_SERVER=127.0.0.1:1
  "$snapvane" >"$work/app.out" 2>"$work/app.err" &
  pids+=($!)
  for _ in $(seq 1 100); do
    xwininfo -root -tree | grep -q '"Snapvane": ("snapvane" "Snapvane")  22x22' && break
    sleep 0.1
  done
  before=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort | tr '\n' ' ' || true)
  import -window root "$work/screen.png"
  xdotool key ctrl+alt+p
  if [ "$case" = printscreen ]; then
    pdf=$(wait_pdf PDF 1)
    cp "$pdf" "$artifacts/printscreen.pdf"
    pdfimages -list "$pdf" | grep -q ' 1280  *1024 ' || fail "the screen is not on the page"
    pdfimages -png "$pdf" "$work/img"
    diff=$(/usr/bin/compare -metric AE -fuzz 5% "$work/img-000.png" "$work/screen.png" null: 2>&1 ||
      true)
    [ "${diff%% *}" -lt 2000 ] || fail "the printed screen differs from the screen in $diff pixels"
    # Full page on portrait A4: 559 pt wide.
    expect_box printscreen "$(picture_box "$pdf")" "559 447.2 18 36"
    sleep 1
    after=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort | tr '\n' ' ' || true)
    [ "$before" = "$after" ] || fail "a window opened: '$before' -> '$after'"
    [ "$(ls "$CUPS_PDF_OUT/PDF" | wc -l)" -eq 1 ] || fail "more than one page"
  else
    for _ in $(seq 1 100); do
      id=$(xdotool search --onlyvisible --name '^Snapvane$' 2>/dev/null | head -n1 || true)
      [ -n "$id" ] && break
      sleep 0.1
    done
    [ -n "$id" ] || fail "no message box"
    # The message box's text is in the screenshot for a reviewer.
    import -window root "$artifacts/noprinter.png"
    xdotool windowfocus --sync "$id" key Return
    kill -0 "${pids[0]}" || fail "snapvane ended"
  fi
  ;;
*) fail "unknown case $case" ;;
esac
log "$case: passed"
