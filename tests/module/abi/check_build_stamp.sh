#!/usr/bin/env bash
# A build made with SOURCE_DATE_EPOCH set carries that moment, in UTC, as
# its build date ("Mmm dd yyyy", the day space-padded) and time ("hh:mm:ss").
#
# usage: check_build_stamp.sh <print_build_stamp program> <SOURCE_DATE_EPOCH>
set -u
program=${1:?usage: check_build_stamp.sh <program> <epoch>}
epoch=${2:?usage: check_build_stamp.sh <program> <epoch>}

expected=$(LC_ALL=C date -u -d "@$epoch" '+%b %e %Y
%H:%M:%S') || { echo "FAIL: cannot read SOURCE_DATE_EPOCH '$epoch'"; exit 1; }
actual=$("$program") || { echo "FAIL: $program did not answer"; exit 1; }
if [[ $actual != "$expected" ]]; then
  echo "FAIL: build stamp is '$actual', SOURCE_DATE_EPOCH $epoch gives '$expected'"
  exit 1
fi
echo "build stamp follows SOURCE_DATE_EPOCH: $actual" | tr '\n' ' '
echo
