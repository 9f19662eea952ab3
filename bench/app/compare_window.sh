#!/usr/bin/env bash
# The viewer window against the command line on the same work, in one run:
#   open  - `snapvane BIG.jpg` from the start of the process to the first paint of
#           the picture, against `snapvane-cli info BIG.jpg` (which decodes it whole);
#   rotate - Image > Rotate > 90 Degrees from the menu to the repaint, against the
#           rotate step of `snapvane-cli apply` (apply rotate 90 minus convert, both
#           to PPM).
# Each figure is the best of RUNS runs. The window runs under a private Xvfb.
# Usage: bench/app/compare_window.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
snapvane=$build/app/snapvane
cli=$build/cli/snapvane-cli
work=$(mktemp -d /tmp/snapvane-bench-window.XXXXXX)
trap 'rm -rf "$work"' EXIT

big=$work/big.jpg
echo "making a 6000 x 4000 JPEG ..." >&2
/usr/bin/convert -seed 3 -size 1500x1000 plasma:fractal -resize 6000x4000! -quality 90 "$big"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
best() { sort -n | head -n1; }

cli_ms() { # COMMAND...
  local t0 t1
  t0=$(now_ms)
  "$@" >/dev/null
  t1=$(now_ms)
  echo $((t1 - t0))
}

# One window run: prints "OPEN_MS ROTATE_MS".
window_run() {
  local log=$work/window.log t0 open rotate id
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_CONFIG_HOME" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  t0=$(now_ms)
  QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="snapvane.timing.info=true" "$snapvane" "$big" \
    >/dev/null 2>"$log" &
  local pid=$!
  for _ in $(seq 1 300); do
    grep -q "painted open" "$log" && break
    sleep 0.02
  done
  open=$(($(grep "painted open" "$log" | head -n1 | awk '{print $NF}') - t0))
  id=$(xdotool search --onlyvisible --name "^$big\$" | head -n1)
  xdotool windowfocus --sync "$id"
  sleep 0.3
  xdotool key --clearmodifiers alt+i r 9
  for _ in $(seq 1 300); do
    grep -q "painted transform" "$log" && break
    sleep 0.02
  done
  rotate=$(grep "painted transform" "$log" | head -n1 | awk '{print $(NF-1)}')
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  echo "$open $rotate"
}

run_all() {
  local opens=() rotates=() o r
  for _ in $(seq 1 "$runs"); do
    read -r o r < <(window_run)
    opens+=("$o")
    rotates+=("$r")
  done
  local win_open win_rotate cli_open cli_convert cli_rotate
  win_open=$(printf '%s\n' "${opens[@]}" | best)
  win_rotate=$(printf '%s\n' "${rotates[@]}" | best)
  cli_open=$(for _ in $(seq 1 "$runs"); do cli_ms "$cli" info "$big"; done | best)
  cli_convert=$(for _ in $(seq 1 "$runs"); do cli_ms "$cli" convert "$big" "$work/c.ppm"; done | best)
  cli_rotate=$(for _ in $(seq 1 "$runs"); do
    cli_ms "$cli" apply "$big" "$work/r.ppm" rotate 90
  done | best)
  cli_rotate=$((cli_rotate - cli_convert))
  printf '%-8s window %6d ms   cli %6d ms   ratio %s\n' open "$win_open" "$cli_open" \
    "$(echo "scale=2; $win_open / $cli_open" | bc)"
  printf '%-8s window %6d ms   cli %6d ms   ratio %s\n' rotate "$win_rotate" "$cli_rotate" \
    "$(echo "scale=2; $win_rotate / $cli_rotate" | bc)"
}

export -f window_run cli_ms now_ms best run_all
export snapvane cli big work runs
"$root/tests/fixtures/with-xvfb.sh" bash -c run_all
