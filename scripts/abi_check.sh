#!/usr/bin/env bash
# Compares the host library's C interface with the committed baseline,
# hostlib/abi/libwordmarc-host.so.1.abi, and fails on any change but added
# functions: a changed struct, a removed or changed function.
#
#   scripts/abi_check.sh build/bin/libwordmarc-host.so.1           check
#   scripts/abi_check.sh build/bin/libwordmarc-host.so.1 --update  refresh the baseline
#
# Refresh it (and commit it) when an addition is meant: a new function, or a
# field added at the end of a sized struct.  The library must be built with
# debugging information (the default RelWithDebInfo build).
set -euo pipefail
cd "$(dirname "$0")/.."
library=${1:?usage: abi_check.sh <libwordmarc-host.so.1> [--update]}
baseline=hostlib/abi/libwordmarc-host.so.1.abi
suppressions=hostlib/abi/public.suppr
current=$(mktemp)
trap 'rm -f "$current"' EXIT
abidw --exported-interfaces-only --suppressions "$suppressions" --headers-dir hostlib/include \
  --drop-private-types --no-corpus-path --no-show-locs "$library" >"$current"
if [ "${2:-}" = --update ]; then
  cp "$current" "$baseline"
  echo "baseline refreshed: $baseline ($(grep -c '<elf-symbol' "$baseline") functions)"
  exit 0
fi
status=0
# The suppressions shaped both sides already: the comparison takes no more.
abidiff --no-added-syms "$baseline" "$current" || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: the host library's interface differs from $baseline (abidiff status $status)" >&2
  echo "If the change is meant and compatible, refresh it: $0 $library --update" >&2
  exit 1
fi
echo "interface as the baseline: $(grep -c '<elf-symbol' "$baseline") functions in it," \
  "$(grep -c '<elf-symbol' "$current") in the library"
