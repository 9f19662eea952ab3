#!/usr/bin/env bash
# Printing a 6000 × 4000 picture to a cups-pdf queue: snapvane-cli print against lp of
# the same picture made into a PDF by img2pdf, each timed from the start of the command
# until the PDF has left the spooler (the queue's output file is there), with the
# command's own peak memory. Run inside tests/fixtures/with-cups.sh.
# Usage: with-cups.sh bench/print/compare_lp.sh SNAPVANE_CLI [RUNS]
set -euo pipefail
cli=$1 runs=${2:-3}
work=$(mktemp -d /tmp/snapvane-bench-print.XXXXXX)
trap 'rm -rf "$work"' EXIT
/usr/bin/convert -size 6000x4000 plasma:fractal -seed 7 -depth 8 "$work/big.png"
/usr/bin/convert "$work/big.png" "$work/big.ppm" # decoded size reference
decoded=$((6000 * 4000 * 3))
n=0
wait_out() {
  local want=$1
  until [ "$(ls "$CUPS_PDF_OUT/PDF" | wc -l)" -ge "$want" ]; do sleep 0.02; done
}
now() { date +%s.%N; }
measure() { # LABEL COMMAND...
  local label=$1
  shift
  local t0 t1 rss
  t0=$(now)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
  n=$((n + 1))
  wait_out "$n"
  t1=$(now)
  rss=$(cat "$work/rss")
  echo "$label $(echo "$t1 - $t0" | bc) $rss"
}
for _ in $(seq 1 "$runs"); do
  measure snapvane "$cli" print "$work/big.png" --title big
  measure img2pdf+lp bash -c "img2pdf '$work/big.png' -o '$work/big.pdf' && lp -t big '$work/big.pdf'"
done | awk -v decoded="$decoded" '
  { t[$1] += $2; if ($3 > m[$1]) m[$1] = $3; c[$1]++ }
  END {
    for (k in t) printf "%-11s mean %.2f s  peak RSS %d MiB (%.2f x decoded picture)\n",
      k, t[k] / c[k], m[k] / 1024, m[k] * 1024 / decoded
    printf "time ratio snapvane / img2pdf+lp: %.2f\n", (t["snapvane"] / c["snapvane"]) / (t["img2pdf+lp"] / c["img2pdf+lp"])
  }'
