#!/usr/bin/env bash
# Checks the dynamic interface of the built module:
#   - it defines exactly the 21 entry points and the two data objects of its
#     external interface (plus what the toolchain always adds), of the right
#     kinds, sizes and sections;
#   - it imports the five host-engine functions and defines none of them;
#   - it needs only the two host-engine libraries and the C library, and
#     finds them through the run path $ORIGIN.
# The expected names are written out here, not read from the linker's export
# map, so that a change to the map that leaks or drops a symbol fails.
#
# usage: check_exports.sh <libwordmarc.so> [--sanitized]
set -u

library=${1:?usage: check_exports.sh <library> [--sanitized]}
sanitized=0
[[ ${2:-} == --sanitized ]] && sanitized=1

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for tool in nm readelf objdump; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found"; exit 1; }
done
[[ -f $library ]] || { echo "FAIL: no such file: $library"; exit 1; }

expected_functions=(
  VwGetRtns VwStreamOpen VwStreamSection VwStreamRead VwStreamTell VwStreamSeek
  VwGetInfo VwGetData VwSetData VwLocalUp VwLocalDown VwAllocProc VwFreeProc
  VwSetUser VwSetSoRtn VwStreamClose VwStreamReadRecord VwDoSpecial
  VwGetSectionDataFunc VwSetSectionDataFunc SODummy
)
expected_data=(VwWmOverlayId version)
# Names a linker may add to every shared library's dynamic symbol table.
toolchain_names=(_init _fini _edata _end __bss_start)
host_engine_imports=(SYSNativeAlloc SYSNativeLock SYSNativeUnlock SYSNativeFree UTGetGlobalOption)

(( ${#expected_functions[@]} == 21 )) || fail "the expected list holds ${#expected_functions[@]} functions, not 21"

contains() {
  local needle=$1
  shift
  local item
  for item in "$@"; do [[ $item == "$needle" ]] && return 0; done
  return 1
}

# ---- defined symbols: "type name" per line --------------------------------
declare -A defined_type=()
while read -r _ type name; do
  defined_type[${name%%@*}]=$type
done < <(nm -D --defined-only "$library")

for name in "${expected_functions[@]}"; do
  case ${defined_type[$name]:-missing} in
    T) ;;
    missing) fail "entry point $name is not exported" ;;
    *) fail "entry point $name is exported as type ${defined_type[$name]}, not a function (T)" ;;
  esac
done
for name in "${expected_data[@]}"; do
  case ${defined_type[$name]:-missing} in
    D) ;;
    missing) fail "data object $name is not exported" ;;
    *) fail "data object $name is exported as type ${defined_type[$name]}, not initialised data (D)" ;;
  esac
done
for name in "${!defined_type[@]}"; do
  contains "$name" "${expected_functions[@]}" "${expected_data[@]}" "${toolchain_names[@]}" ||
    fail "symbol leaks out of the module: $name (type ${defined_type[$name]})"
done

# ---- data objects: section and size ---------------------------------------
# objdump -T: address, flags..., section, size, [version], name
check_object() {
  local name=$1 want_section=$2 want_size=$3 line section size
  line=$(objdump -T "$library" | awk -v n="$name" '$NF == n')
  [[ -n $line ]] || { fail "$name is not in the dynamic symbol table"; return; }
  read -r section size < <(awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^\./) { print $i, $(i + 1); exit } }' <<<"$line")
  [[ $section =~ $want_section ]] || fail "$name lies in section $section, not $want_section"
  size=$((16#$size))
  if (( sanitized )); then
    (( size >= want_size )) || fail "$name is $size bytes, less than $want_size"
  else
    (( size == want_size )) || fail "$name is $size bytes, not $want_size"
  fi
}
check_object VwWmOverlayId '^\.data$' 360
check_object version '^\.data' 8
# Both must lie in writable sections.
for name in "${expected_data[@]}"; do
  section=$(objdump -T "$library" | awk -v n="$name" '$NF == n { for (i = 1; i <= NF; ++i) if ($i ~ /^\./) print $i }')
  flags=$(readelf -SW "$library" | awk -v s="$section" '{ for (i = 1; i <= NF; ++i) if ($i == s) { print $(i + 6); exit } }')
  [[ $flags == *W* ]] || fail "$name lies in $section, which is not writable (flags '$flags')"
done

# ---- imports ----------------------------------------------------------------
declare -A undefined=()
while read -r type name; do
  undefined[$name]=$type
done < <(nm -D --undefined-only "$library")
for name in "${host_engine_imports[@]}"; do
  [[ ${undefined[$name]:-} == U ]] || fail "host-engine function $name is not imported"
  [[ -z ${defined_type[$name]:-} ]] || fail "host-engine function $name is defined by the module"
done
# Anything else imported comes from the C library (versioned names), is a
# weak toolchain hook, or belongs to the sanitizer runtime.
for name in "${!undefined[@]}"; do
  contains "$name" "${host_engine_imports[@]}" && continue
  [[ $name == *@GLIBC_* || ${undefined[$name]} == w ]] && continue
  (( sanitized )) && [[ $name == __asan_* || $name == __ubsan_* || $name == __sanitizer_* ]] && continue
  fail "unexpected import: $name"
done

# ---- dependencies and run path ----------------------------------------------
dynamic=$(readelf -d "$library")
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | sort | tr '\n' ' ')
[[ $needed == "libc.so.6 libhost_memory.so libhost_options.so " ]] ||
  fail "NEEDED is '$needed', not libc.so.6 libhost_memory.so libhost_options.so"
runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dynamic")
[[ $runpath == '$ORIGIN' ]] || fail "RUNPATH is '$runpath', not \$ORIGIN"
grep -q '(RPATH)' <<<"$dynamic" && fail "an RPATH entry is present besides RUNPATH"

if (( failures )); then
  echo "$failures ABI check(s) failed for $library"
  exit 1
fi
echo "ABI of $library as expected: ${#expected_functions[@]} functions, ${#expected_data[@]} data objects"
