#!/usr/bin/env bash
# The host library's dynamic interface is its header: every function the
# header declares is exported with a version of the interface (WORDMARC_HOST_1.0),
# nothing else is but the core's C++ classes for the program (version
# WORDMARC_HOST_PRIVATE), and the SONAME carries the major version.
#
# usage: check_exports.sh <libwordmarc-host.so> <wordmarc_host.h> <major version>
set -u
library=${1:?usage: check_exports.sh <library> <header> <major>}
header=${2:?}
major=${3:?}
declared=$(grep -o 'WMH_API [^;(]*wmh_[a-z0-9_]*(' "$header" | grep -o 'wmh_[a-z0-9_]*' | sort -u)
all=$(nm -D --defined-only "$library" | awk '{ print $3 }' |
  grep -v -E '^(_init|_fini|_edata|_end|__bss_start)(@|$)|^WORDMARC_HOST_([0-9.]*|PRIVATE)$')
# The program's private C++ set holds the core's classes and nothing else.
private=$(echo "$all" | grep '@@WORDMARC_HOST_PRIVATE$' | sed 's/@.*//')
strays=$(echo "$private" | c++filt | grep -v -E '^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?wmhost::')
[[ -n $private && -z $strays ]] || { echo "FAIL: the private set is empty or holds more than wmhost::"; echo "$strays" | head; exit 1; }
symbols=$(echo "$all" | grep -v '@@WORDMARC_HOST_PRIVATE$')
exported=$(echo "$symbols" | sed 's/@.*//' | sort -u)
status=0
# Every function carries the interface's version, and the names of the
# version nodes are the ones the package's symbols file expects.
unversioned=$(echo "$symbols" | grep -v -E '@@?WORDMARC_HOST_[0-9]+\.[0-9]+$')
[[ -z $unversioned ]] || { echo "FAIL: without a WORDMARC_HOST_x.y version: $unversioned"; status=1; }
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
leaking=$(comm -13 <(echo "$declared") <(echo "$exported"))
[[ -z $missing ]] || { echo "FAIL: declared but not exported: $missing"; status=1; }
[[ -z $leaking ]] || { echo "FAIL: exported but not declared: $leaking"; status=1; }
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == "libwordmarc-host.so.$major" ]] || { echo "FAIL: SONAME is '$soname'"; status=1; }
((status == 0)) && echo "exports of $library as declared: $(echo "$declared" | wc -l) functions," \
  "and $(echo "$private" | wc -l) symbols of the program's private set"
exit $status
