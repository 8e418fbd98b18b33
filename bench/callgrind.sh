#!/usr/bin/env bash
# Instructions per input byte under callgrind: one decode of the 4 MiB prose
# document (and the floor, and the reference build), counted from the first
# host call to the end-of-document break; the document's generation is not
# counted.  Instruction counts repeat exactly where times do not.  Prints
# the module's figure against its target; the exit status is 3 when it is
# missed.
#
#   bench/callgrind.sh [BUILD_DIR]     (default: build-bench beside bench/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
bench=$build/bin/wordmarc_bench
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 1; }
[[ -x $bench ]] || { echo "callgrind.sh: $bench not built" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One decode under callgrind; prints "instructions bytes".
count() {
  local log=$out/log
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg.%p" \
    "$bench" once "$@" >"$out/stdout" 2>"$log"
  local collected bytes
  collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log")
  bytes=$(sed -n 's/^bytes \([0-9]*\) .*/\1/p' "$out/stdout")
  if [[ -z $collected || $collected -eq 0 || -z $bytes ]]; then
    echo "callgrind.sh: no instructions collected (built without valgrind/callgrind.h?)" >&2
    exit 1
  fi
  echo "$collected $bytes"
}

echo
echo "## Instructions per input byte (callgrind), prose 4 MiB"
echo
echo "| what | buffer | mode | instructions | per input byte |"
echo "|---|---|---|---:|---:|"
declare -A per_byte
while read -r what mode buf; do
  read -r collected bytes < <(count "$what" prose 4096 "$mode" "$buf")
  label=$([[ $mode == one ]] && echo "one chunk" || echo "per para")
  [[ $what == floor ]] && label="-"
  per_byte[$what-$mode-$buf]=$(awk -v c="$collected" -v n="$bytes" 'BEGIN { printf "%.4f", c / n }')
  awk -v w="$what" -v b="$buf" -v m="$label" -v c="$collected" -v n="$bytes" \
    'BEGIN { printf "| %s | %s KiB | %s | %d | %.2f |\n", w, b, m, c, c / n }'
done <<'CASES'
module one 64
module para 2
reference one 64
reference para 2
floor one 64
CASES

# The target: the module's instructions per input byte within 1.6 times the floor's.
echo
echo "### Target"
echo
awk -v m="${per_byte[module-one-64]}" -v f="${per_byte[floor-one-64]}" -v target=1.6 'BEGIN {
  ratio = m / f
  printf "- module, prose 4 MiB, one chunk, 64 KiB: instructions per input byte / the floor'"'"'s <= %.1f: %.2f (%.2f against %.2f): %s\n",
    target, ratio, m, f, ratio <= target ? "met" : "MISSED"
  exit ratio <= target ? 0 : 3
}'
