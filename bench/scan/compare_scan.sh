#!/usr/bin/env bash
# A 10-page 300 dpi colour feeder batch from SANE's test backend: snapvane-cli scan
# (one JPEG-compressed multi-page TIFF) against scanimage --batch --format=tiff followed
# by tiffcp into one file. Wall time, best of RUNS (default 5). Target: at most 1.2 x.
# Usage: compare_scan.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/fixtures/with-sane.sh" bash -s "$build" "$runs" <<'SCRIPT'
set -euo pipefail
build=$1
runs=$2
work=$(mktemp -d /tmp/snapvane-scan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
best() { sort -n | head -1; }
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }
ours() { "$build/cli/snapvane-cli" scan ours.tif --feeder --mode color --resolution 300; }
theirs() {
  rm -f p*.tif
  scanimage -d test:0 --source "Automatic Document Feeder" --mode Color --depth 8 \
    --resolution 300 --format=tiff --batch=p%02d.tif
  tiffcp p*.tif theirs.tif
}
a=$(for _ in $(seq "$runs"); do ms ours; done | best)
b=$(for _ in $(seq "$runs"); do ms theirs; done | best)
pages_a=$(tiffinfo ours.tif 2>/dev/null | grep -c '^TIFF Directory')
pages_b=$(tiffinfo theirs.tif 2>/dev/null | grep -c '^TIFF Directory')
echo "snapvane-cli scan:          ${a} ms  ($pages_a pages, $(stat -c %s ours.tif) bytes, JPEG)"
echo "scanimage --batch + tiffcp: ${b} ms  ($pages_b pages, $(stat -c %s theirs.tif) bytes, uncompressed)"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio: %.2f x (target <= 1.2)\n", a / b }'
SCRIPT
