#!/usr/bin/env bash
# The page renderer against the text output on one large document: wall
# time and peak memory of `wordmarc pdf` and `wordmarc text` on the memo's
# body repeated to about MB megabytes, and on a quarter of it (memory should
# stay flat as the document grows).  usage: bench/render.sh [BUILD] [MB]
set -euo pipefail
build=${1:-build}
mb=${2:-64}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
body=$(grep -v '^{#\|^{format' "$root/samples/memo.wms")
make_document() {  # megabytes, output
  local want=$(($1 * 1024 * 1024)) size=0
  { grep '^{format' "$root/samples/memo.wms"
    while [ "$size" -lt "$want" ]; do
      printf '%s\n' "$body" "$body" "$body" "$body" "$body" "$body" "$body" "$body"
      size=$((size + 8 * ${#body}))
    done; } >"$work/big.wms"
  "$build/bin/wordmarc" make "$work/big.wms" -o "$2"
}
measure() {  # label, command...
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
  read -r seconds kilobytes <"$work/time"
  printf '%-28s %8.2f s %8d KB peak\n' "$label" "$seconds" "$kilobytes"
}
for size in $((mb / 4)) "$mb"; do
  make_document "$size" "$work/doc$size.wm"
  bytes=$(stat -c %s "$work/doc$size.wm")
  echo "document: $((bytes / 1024 / 1024)) MB"
  measure "text" "$build/bin/wordmarc" text "$work/doc$size.wm" -o "$work/out.txt"
  measure "text --expand-tabs" "$build/bin/wordmarc" text --expand-tabs "$work/doc$size.wm" -o "$work/out.txt"
  measure "pdf" "$build/bin/wordmarc" pdf "$work/doc$size.wm" -o "$work/out.pdf"
  echo "pdf: $(($(stat -c %s "$work/out.pdf") / 1024 / 1024)) MB"
  measure "png --width 128 (page 1)" "$build/bin/wordmarc" png --width 128 "$work/doc$size.wm" -o "$work/out.png"
done
