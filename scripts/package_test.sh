#!/usr/bin/env bash
# Installs into a scratch prefix, moves the installed tree, and checks that the
# program and the example work from there with the build tree out of the way;
# builds the example against the prefix with find_package and with pkg-config;
# compares the library's C interface with its ABI baseline.  Then builds the
# Debian packages with dpkg-buildpackage from a clean copy of the committed
# tree, checks them with lintian (no error, no warning) and hardening-check,
# installs them into a clean Debian 12 root made by debootstrap, runs the
# program, the manual pages and the example against -dev there, and purges
# them, leaving nothing behind.
#
# usage: package_test.sh [build folder]
#   WORDMARC_PACKAGE_ROOT=DIR  a Debian 12 root to copy instead of a debootstrap
#                              (one made with the --include list below)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
scratch=$(mktemp -d)
hidden=""
restore() {
  if [ -n "$hidden" ] && [ -d "$hidden" ]; then mv "$hidden" "$root/$build"; fi
  rm -rf "$scratch"
}
trap restore EXIT
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

version=$(sed -n 's/^project(wordmarc VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sample=$scratch/memo.wm
cp "$build/samples/memo.wm" "$sample"
"$build/bin/wordmarc" text "$sample" >"$scratch/expected.txt"

echo "-- every function of the header is in wordmarc_host(3) and has a page of its name"
for f in $(grep -o 'WMH_API [^;(]*wmh_[a-z0-9_]*(' hostlib/include/wordmarc_host.h | grep -o 'wmh_[a-z0-9_]*' | sort -u); do
  grep -q "$f" hostlib/man/wordmarc_host.3 || { echo "wordmarc_host(3) lacks $f" >&2; exit 1; }
  [ -f "$build/man/man3/$f.3.gz" ] || { echo "no manual page for $f (add it to a group page's NAME)" >&2; exit 1; }
done

echo "-- the C interface against its ABI baseline"
bash scripts/abi_check.sh "$build/bin/libwordmarc-host.so.1"

echo "-- install into a scratch prefix, then move it"
cmake --install "$build" --prefix "$scratch/first" >/dev/null
mv "$scratch/first" "$scratch/prefix"
prefix=$scratch/prefix
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

echo "-- build the example against the prefix: find_package and pkg-config"
cmake -S examples -B "$scratch/example-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/example-cmake" >/dev/null
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
cc -o "$scratch/example-pc" examples/print_paragraphs.c $(pkg-config --cflags --libs wordmarc-host) \
  -Wl,-rpath,"$prefix/$libdir"
printf '#include <stdio.h>\n#include <wordmarc_host.h>\nint main(void) { puts(wmh_version()); return 0; }\n' |
  cc -x c -o "$scratch/version" - $(pkg-config --cflags --libs wordmarc-host) -Wl,-rpath,"$prefix/$libdir"

echo "-- run them with the build tree moved away"
hidden=$root/$build.hidden-$$
mv "$root/$build" "$hidden"
"$prefix/bin/wordmarc" text "$sample" | cmp - "$scratch/expected.txt"
echo "-- one version everywhere: $version"
"$prefix/bin/wordmarc" --version | head -1 | grep -qx "wordmarc $version"
[ "$("$scratch/version")" = "$version" ]
[ "$(pkg-config --modversion wordmarc-host)" = "$version" ] && [ "$(pkg-config --modversion wordmarc)" = "$version" ]
grep -q "PACKAGE_VERSION \"$version\"" "$prefix/$libdir/cmake/wordmarc/wordmarcConfigVersion.cmake"
"$scratch/example-cmake/print_paragraphs" "$sample" | grep -q MEMORANDUM
"$scratch/example-pc" "$sample" | grep -q MEMORANDUM
mv "$hidden" "$root/$build"
hidden=""

echo "-- Debian packages, built from a clean copy of the committed tree"
git clone -q --no-local "$root" "$scratch/src/wordmarc"
# The source package first, from the tree as cloned.
(cd "$scratch/src/wordmarc" && dpkg-source -b . >/dev/null)
start=$(date +%s)
if ! (cd "$scratch/src/wordmarc" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
  >"$scratch/dpkg-buildpackage.log" 2>&1; then
  tail -40 "$scratch/dpkg-buildpackage.log" >&2
  exit 1
fi
echo "dpkg-buildpackage: $(( $(date +%s) - start )) s"
# The LibreOffice extension's package last: it is not installed into the
# root below, which would need LibreOffice.
packages=(libwordmarc-host1 libwordmarc-host-dev wordmarc wordmarc-doc libreoffice-wordmarc)
debs=()
for p in "${packages[@]}"; do
  deb=$(ls "$scratch"/src/"${p}"_"${version}"_*.deb)
  debs+=("$deb")
  echo "$(basename "$deb"):"
  dpkg-deb -f "$deb" Version Architecture Multi-Arch Depends | sed 's/^/   /'
  dpkg-deb -c "$deb" | awk '{print "   " $6}' | grep -v '/$'
done
ls "$scratch"/src/libwordmarc-host1-dbgsym_*.deb "$scratch"/src/wordmarc-dbgsym_*.deb >/dev/null
contents=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done)
for path in ./usr/bin/wordmarc ./usr/include/wordmarc.h ./usr/include/wordmarc_host.h \
  ./usr/lib/$multiarch/libwordmarc-host.so.1.0.0 ./usr/lib/$multiarch/wordmarc-1/libwordmarc.so \
  ./usr/lib/$multiarch/wordmarc-1/libhost_memory.so ./usr/lib/$multiarch/wordmarc-1/libhost_options.so \
  ./usr/lib/$multiarch/pkgconfig/wordmarc-host.pc ./usr/lib/$multiarch/cmake/wordmarc/wordmarcConfig.cmake \
  ./usr/share/man/man1/wordmarc.1.gz ./usr/share/man/man3/wordmarc_host.3.gz \
  ./usr/share/man/man3/wmh_convert.3.gz ./usr/share/doc/wordmarc/README.md.gz \
  ./usr/share/doc/wordmarc/examples/print_paragraphs.c ./usr/share/doc/wordmarc/copyright ./usr/share/doc/wordmarc/source-language.md \
  ./usr/share/mime/packages/wordmarc.xml ./usr/share/thumbnailers/wordmarc.thumbnailer \
  ./usr/share/wordmarc/wordmarc.magic ./usr/share/applications/wordmarc-libreoffice.desktop \
  ./usr/lib/libreoffice/share/extensions/wordmarc/description.xml; do
  grep -q " $path\$\| $path " <<<"$contents" || { echo "missing from the packages: $path" >&2; exit 1; }
done
! grep -q "wordmarc_host_testing.h" <<<"$contents" || { echo "the test header is packaged" >&2; exit 1; }
# The program is pinned to the library it was built with (its private C++
# set); programs built against the library need the version they use or later.
# (Outputs are taken whole before grep: grep -q would cut a pipe short.)
grep -q "libwordmarc-host1 (= $version)" <<<"$(dpkg-deb -f "${debs[2]}" Depends)"
control=$(dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./symbols ./shlibs ./triggers)
grep -q -x " wmh_convert@WORDMARC_HOST_1.0 1.0.0" <<<"$control"
grep -q -x "libwordmarc-host 1 libwordmarc-host1 (>= 1.0.0)" <<<"$control"
grep -q -x "activate-noawait ldconfig" <<<"$control"

echo "-- lintian: no error and no warning, on the packages and on the source"
changes=$(ls "$scratch"/src/wordmarc_"${version}"_*.changes)
lintian --fail-on error,warning "$changes"
lintian --fail-on error,warning "$scratch/src/wordmarc_$version.dsc"
echo "lintian --pedantic says (each listed with its reason in docs/packaging.md):"
lintian --pedantic --display-info --no-tag-display-limit "$changes" "$scratch/src/wordmarc_$version.dsc" \
  2>/dev/null | sed 's/^/   /'

echo "-- hardening-check on the program and the libraries"
mkdir "$scratch/unpacked"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$scratch/unpacked"; done
# Control-flow protection needs a toolchain whose start files carry it,
# which Debian 12's do not: not asked for.
hardening-check --nocfprotection "$scratch/unpacked/usr/bin/wordmarc" \
  "$scratch/unpacked/usr/lib/$multiarch/libwordmarc-host.so.1.0.0"
# The module is built with _FORTIFY_SOURCE=2 too, but its only string calls
# (memcpy, strnlen) write where the compiler cannot see a size, so nothing
# in it becomes a checked call, which hardening-check takes for no fortify.
hardening-check --nocfprotection --nofortify "$scratch/unpacked/usr/lib/$multiarch/wordmarc-1/libwordmarc.so"
# The host code is in the library only: the program carries none of it.
if grep -q ' T _ZN6wmhost' <<<"$(nm -D --defined-only "$scratch/unpacked/usr/bin/wordmarc")"; then
  echo "the program defines host library functions of its own" >&2
  exit 1
fi
grep -q 'NEEDED.*\[libwordmarc-host.so.1\]' <<<"$(readelf -d "$scratch/unpacked/usr/bin/wordmarc")"

echo "-- a clean Debian 12 root"
target=$scratch/root
start=$(date +%s)
if [ -n "${WORDMARC_PACKAGE_ROOT:-}" ]; then
  cp -a "$WORDMARC_PACKAGE_ROOT" "$target"
else
  debootstrap --variant=minbase --include=gcc,libc6-dev,pkgconf,libminizip1,libpangocairo-1.0-0,fonts-dejavu-core,man-db bookworm \
    "$target" http://deb.debian.org/debian >"$scratch/debootstrap.log" 2>&1 ||
    { tail -20 "$scratch/debootstrap.log" >&2; exit 1; }
fi
echo "root ready: $(( $(date +%s) - start )) s"
inside() { chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
snapshot() {
  (cd "$target" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache \
    -o -path ./tmp -o -path ./root -o -path ./proc -o -path ./dev \) -prune -o -print) | sort
}
snapshot >"$scratch/before.txt"
mkdir -p "$target/tmp/packages"
cp "${debs[@]:0:4}" "$target/tmp/packages/"
cp "$sample" "$scratch/expected.txt" examples/print_paragraphs.c "$target/tmp/"
inside sh -c 'dpkg -i /tmp/packages/*.deb' >/dev/null
inside wordmarc text /tmp/memo.wm | cmp - "$scratch/expected.txt"
# The renderer with the font the library depends on.
inside wordmarc png /tmp/memo.wm -o /tmp/memo.png
[ "$(head -c 8 "$target/tmp/memo.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]
inside sh -c 'mkdir -p /root/bin && cp /usr/bin/wordmarc /root/bin/ && /root/bin/wordmarc text /tmp/memo.wm' |
  cmp - "$scratch/expected.txt"
# A function's name leads to its group's page.
[ "$(inside man -w wmh_convert_to_buffer)" = /usr/share/man/man3/wmh_convert.3.gz ]
grep -q "wmh_file_from_memory" <<<"$(inside sh -c 'MANWIDTH=200 man 3 wmh_file_free 2>/dev/null | col -b')"
grep -q "/usr/lib/$multiarch/wordmarc-1/libwordmarc.so" <<<"$(inside sh -c 'MANWIDTH=200 man 1 wordmarc 2>/dev/null | col -b')"
[ "$(inside pkg-config --cflags wordmarc-host)" = "" ] || { echo "pkg-config names system folders" >&2; exit 1; }
grep -q MEMORANDUM <<<"$(inside sh -c 'cd /tmp && cc -Wall -Wextra -Werror -o print_paragraphs print_paragraphs.c $(pkg-config --cflags --libs wordmarc-host) && ./print_paragraphs memo.wm')"
inside dpkg --purge wordmarc-doc wordmarc libwordmarc-host-dev libwordmarc-host1 >/dev/null
rm -rf "$target/tmp/packages"
snapshot >"$scratch/after.txt"
if ! diff "$scratch/before.txt" "$scratch/after.txt"; then
  echo "the purged packages left files behind" >&2
  exit 1
fi
echo "packages: built, lintian clean, hardened, installed, working and purged on a clean Debian 12 root"
