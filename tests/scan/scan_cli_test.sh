#!/usr/bin/env bash
# snapvane-cli scan against SANE's test backend (run under tests/fixtures/with-sane.sh):
# 10-page feeder batches in each mode with the compression of their pixel format and
# the resolution tags, lossless pages equal to scanimage's, a jam part-way that keeps
# the pages before it, and the errors for an unknown device and no scanner.
# Usage: scan_cli_test.sh SNAPVANE_CLI FAULT_BACKEND_DIR
set -euo pipefail
cli=$1
fault_dir=$2
work=$(mktemp -d /tmp/snapvane-scan-cli.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cli" scan --list >list.txt
[ "$(cat list.txt)" = "$(printf 'test:0\ntest:1')" ] || fail "--list: $(cat list.txt)"

for case in "lineart CCITT_Group_4 Gray 1" "gray PackBits Gray 8" "color JPEG Color 8"; do
  read -r mode compression sane_mode depth <<<"$case"
  "$cli" scan "$mode.tif" --feeder --mode "$mode" --resolution 100 2>"$mode.log" ||
    fail "$mode: $(cat "$mode.log")"
  [ "$(grep -c '^page ' "$mode.log")" = 10 ] || fail "$mode: progress lines"
  [ "$(tiffinfo "$mode.tif" 2>/dev/null | grep -c 'Compression Scheme: '"${compression//_/ }")" = 10 ] ||
    fail "$mode: not 10 pages of $compression"
  [ "$(tiffinfo "$mode.tif" 2>/dev/null | grep -c 'Resolution: 100, 100 pixels/inch')" = 10 ] ||
    fail "$mode: resolution tags"
  if [ "$mode" != color ]; then
    # Lossless pages: the last one equals scanimage's last feeder page.
    scanimage -d test:0 --source "Automatic Document Feeder" --mode "$sane_mode" --depth "$depth" \
      --resolution 100 --format=pnm --batch="$mode-%d.pnm" 2>/dev/null
    [ -f "$mode-10.pnm" ] || fail "$mode: scanimage batch"
    diff=$(/usr/bin/compare -quiet -metric AE "$mode.tif[9]" "$mode-10.pnm" null: 2>&1 || true)
    diff=${diff##* }
    [ "$diff" = 0 ] || fail "$mode: page 10 differs from scanimage's in $diff pixels"
  fi
done

# --pages: the flatbed scanned twice, the feeder stopped after three.
"$cli" scan flat.tif --pages 2 2>/dev/null && [ "$(tiffinfo flat.tif 2>/dev/null | grep -c '^TIFF Directory')" = 2 ] ||
  fail "--pages 2 on the flatbed"
"$cli" scan three.tif --feeder --pages 3 2>/dev/null && [ "$(tiffinfo three.tif 2>/dev/null | grep -c '^TIFF Directory')" = 3 ] ||
  fail "--pages 3 with the feeder"

# A jam on the fourth sheet: exit 1, the three pages before it kept.
mkdir fault
echo fault >fault/dll.conf
cp "$SANE_CONFIG_DIR/test.conf" fault/
if SANE_CONFIG_DIR=$PWD/fault LD_LIBRARY_PATH=$fault_dir SNAPVANE_SANE_FAULT=jam:4 \
  "$cli" scan jam.tif --feeder 2>jam.log; then fail "a jam reported success"; fi
grep -q "stopped after 3 pages (condition code 20)" jam.log || fail "jam message: $(cat jam.log)"
[ "$(tiffinfo jam.tif 2>/dev/null | grep -c '^TIFF Directory')" = 3 ] || fail "jam: pages kept"

# Errors: unknown device, no scanner at all; neither leaves a file.
if "$cli" scan none.tif --device nope 2>err.log; then fail "unknown device"; fi
grep -qx "scan: no scanner named nope" err.log || fail "unknown device: $(cat err.log)"
if SNAPVANE_TWAIN_DSM=/nonexistent/libsvdsm.so "$cli" scan none.tif 2>err.log; then fail "no scanner"; fi
grep -qx "LoadLibrary(/nonexistent/libsvdsm.so) failed" err.log || fail "no scanner: $(cat err.log)"
[ ! -e none.tif ] || fail "a failed scan left a file"
echo "scan cli: ok"
