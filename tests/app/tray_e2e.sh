#!/usr/bin/env bash
# End-to-end tests of the tray program under a private X server with a tray host
# (run inside with-xvfb.sh and with-tray.sh, screen 1280x1024).
# Usage: tray_e2e.sh SNAPVANE X11_PROBE ARTIFACTS CASE
#   CASE: tray | hotkeys | movie, or retray (run without with-tray.sh: it starts and
#   stops tray hosts of its own)
set -euo pipefail
snapvane=$1 probe=$2 artifacts=$3 case=$4
mkdir -p "$artifacts"
# The program talks to the X server, whatever platform the other tests use.
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d /tmp/snapvane-e2e.XXXXXX)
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

# A fresh user: settings, autostart folder and instance socket of its own.
new_user() {
  export XDG_CONFIG_HOME="$work/$1/config"
  export XDG_RUNTIME_DIR="$work/$1/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

start_app() {
  QT_LOGGING_RULES="snapvane.hotkeys.info=true" "$snapvane" >"$work/app.out" 2>"$work/app.err" &
  app_pid=$!
  pids+=("$app_pid")
  # In the tray: the host's panel has grown to hold the icon.
  for _ in $(seq 1 100); do
    xwininfo -root -tree | grep -q '"Snapvane": ("snapvane" "Snapvane")  22x22' && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "snapvane ended at start: $(cat "$work/app.err")"
    sleep 0.1
  done
  fail "no tray icon"
}

# Waits until a visible window titled exactly $1 is there; prints its id.
wait_window() {
  local id
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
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

focus() { xdotool windowfocus --sync "$1"; sleep 0.2; }

tray_menu() {
  xdotool mousemove 1268 12 click 3
  sleep 0.8
}

shot() { import -window root "$artifacts/$1.png"; }

wait_log() {
  for _ in $(seq 1 30); do
    grep -q "$1" "$work/app.err" && return 0
    sleep 0.1
  done
  fail "snapvane did not log '$1'"
}

case_tray() {
  new_user first
  start_app
  local settings="$XDG_CONFIG_HOME/ZAV/vnconfig.DAT"
  # The icon can be docked before the start-up has written the file (each write is
  # synced to disk): give it a moment.
  for _ in $(seq 1 50); do
    [ -f "$settings" ] && grep -q "Status=1" "$settings" && break
    sleep 0.1
  done
  [ -f "$settings" ] || fail "no settings file"
  [ -f "$XDG_CONFIG_HOME/autostart/Snapvane.desktop" ] || fail "no autostart entry"
  local before
  before=$(stat -c '%y %s' "$settings")
  sleep 1
  log "second start"
  local rc=0
  "$snapvane" some-file.tif || rc=$?
  [ "$rc" -eq 0 ] || fail "second start exited $rc"
  kill -0 "$app_pid" 2>/dev/null || fail "the first instance ended"
  [ "$(stat -c '%y %s' "$settings")" = "$before" ] || fail "second start touched the settings"
  [ "$(xwininfo -root -tree | grep -c '("snapvane" "Snapvane")  22x22')" -eq 1 ] ||
    fail "more than one tray icon"

  log "tray menu"
  tray_menu
  shot tray-menu
  xdotool key Escape
  sleep 0.3

  log "hot-key dialog"
  tray_menu
  xdotool key h
  local dialog
  dialog=$(wait_window "HotKey Setup")
  sleep 0.3
  shot hotkey-dialog
  focus "$dialog"
  xdotool key Escape
  wait_gone "HotKey Setup"

  log "about box"
  tray_menu
  xdotool key a
  dialog=$(wait_window "About")
  sleep 0.3
  shot about-box
  focus "$dialog"
  xdotool key Return
  wait_gone "About"

  log "exit"
  tray_menu
  xdotool key x
  for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then fail "Exit did not end the program"; fi
  wait "$app_pid" || fail "Exit ended with $?"
}

case_hotkeys() {
  log "a key another client holds fails silently"
  "$probe" grab p >"$work/probe.out" &
  pids+=("$!")
  for _ in $(seq 1 50); do grep -q ready "$work/probe.out" && break; sleep 0.1; done
  new_user taken
  start_app
  xdotool key ctrl+alt+p ctrl+alt+s
  wait_log "stop-capture hot key"
  sleep 0.3
  ! grep -q "print-screen hot key" "$work/app.err" || fail "a taken key reached snapvane"
  ! xdotool search --onlyvisible --name '^Snapvane$' >/dev/null 2>&1 || fail "a message was shown"
  kill "$app_pid"; wait "$app_pid" || true

  log "stored keys"
  kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true
  new_user stored
  mkdir -p "$XDG_CONFIG_HOME/ZAV"
  printf '[CaptureSettings]\nCaptureKeys=F9\nPrintScreenKeys=Ctrl+Alt+P\n' \
    >"$XDG_CONFIG_HOME/ZAV/vnconfig.DAT"
  start_app
  xdotool key F9
  wait_log "stop-capture hot key"
  xdotool key ctrl+alt+p
  wait_log "print-screen hot key"
}

case_movie() {
  "$probe" frame 100 50 400 300 >"$work/probe.out" &
  pids+=("$!")
  for _ in $(seq 1 50); do grep -q ready "$work/probe.out" && break; sleep 0.1; done
  new_user movie
  start_app

  log "pick the window from the tray's Movie menu"
  tray_menu
  xdotool key m
  sleep 0.3
  xdotool key w
  wait_window Form3 >/dev/null
  sleep 0.5
  xdotool mousemove 300 200 click 1
  local dialog
  dialog=$(wait_window "Movie Capture")
  sleep 0.5
  shot movie-capture-dialog

  log "start, uncompressed"
  # "Use compression" off, so the frames keep the rectangle's exact size.
  xdotool mousemove --window "$dialog" 20 65 click 1
  sleep 0.3
  focus "$dialog"
  xdotool key Return
  local box
  box=$(wait_window Snapvane)
  focus "$box"
  xdotool key Return
  local save
  save=$(wait_window "Save As")
  focus "$save"
  xdotool key ctrl+a
  xdotool type --delay 5 "$work/picked.avi"
  xdotool key Return
  wait_gone "Save As"
  sleep 3

  log "stop with the stop-capture hot key"
  xdotool key ctrl+alt+s
  box=$(wait_window Snapvane)
  shot play-question
  focus "$box"
  xdotool key Escape
  wait_gone Snapvane

  [ -f "$work/picked.avi" ] || fail "no movie written"
  local probe_out
  probe_out=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,codec_name \
    -of default=noprint_wrappers=1 "$work/picked.avi")
  echo "$probe_out"
  # The picked frame (100, 50)-(500, 350): left and right as they are, top and bottom
  # one less, both edges inclusive.
  grep -qx "width=401" <<<"$probe_out" || fail "movie width"
  grep -qx "height=301" <<<"$probe_out" || fail "movie height"
  ffmpeg -v error -y -i "$work/picked.avi" -frames:v 1 "$artifacts/movie-first-frame.png" ||
    fail "the movie does not decode"
  # Row 0 is the screen row above the frame; row 1 starts the title bar, and the
  # client's button sits at (2 + 20, 20 + 20) + (0, 1) inside the frame.
  pixel() { convert "$artifacts/movie-first-frame.png" -format "%[hex:p{$1,$2}]" info:; }
  [ "$(pixel 200 0)" = "000000" ] || fail "row above the frame is $(pixel 200 0)"
  [ "$(pixel 200 5)" = "203060" ] || fail "title bar is $(pixel 200 5)"
  [ "$(pixel 40 55)" = "C04040" ] || fail "button is $(pixel 40 55)"
}

start_tray_host() {
  trayer --edge top --align right --widthtype request --height 24 --SetDockType false \
    >/dev/null 2>&1 &
  tray_pid=$!
  pids+=("$tray_pid")
}

icon_count() { xwininfo -root -tree | grep -c '("snapvane" "Snapvane")  22x22' || true; }

case_retray() {
  start_tray_host
  sleep 1
  new_user retray
  start_app
  log "the tray host goes away and a new one comes"
  kill "$tray_pid"
  wait "$tray_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do [ "$(icon_count)" -eq 0 ] && break; sleep 0.1; done
  start_tray_host
  for _ in $(seq 1 100); do [ "$(icon_count)" -eq 1 ] && break; sleep 0.1; done
  [ "$(icon_count)" -eq 1 ] || fail "the icon did not come back"
  kill -0 "$app_pid" 2>/dev/null || fail "snapvane ended"
}

"case_$case"
echo "$case: passed"
