#!/usr/bin/env bash
# The public header defines no macro outside its own prefixes: every macro a
# program sees after including it, less those of the C headers it includes,
# begins with WMH_ or is its include guard.
#
# usage: check_header_names.sh <cc> <include folder> <generated include folder>
set -u
cc=${1:?usage: check_header_names.sh <cc> <include> <generated include>}
include=${2:?}
generated=${3:?}
names() { "$cc" -E -dM -x c - -I"$include" -I"$generated" | awk '{ sub(/\(.*/, "", $2); print $2 }' | sort -u; }
base=$(printf '#include <stddef.h>\n#include <stdint.h>\n' | names)
with=$(printf '#include <stddef.h>\n#include <stdint.h>\n#include "wordmarc_host.h"\n' | names)
foreign=$(comm -13 <(echo "$base") <(echo "$with") | grep -v -E '^(WMH_|WORDMARC_HOST_H$|WORDMARC_HOST_VERSION_H$)')
if [[ -n $foreign ]]; then
  echo "FAIL: wordmarc_host.h defines macros outside its prefixes:" $foreign
  exit 1
fi
echo "wordmarc_host.h: $(comm -13 <(echo "$base") <(echo "$with") | wc -l) macros, all prefixed"
