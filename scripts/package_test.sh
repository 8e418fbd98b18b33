#!/usr/bin/env bash
# Installs into a scratch prefix, moves the installed tree, and checks that the
# program and the example work from there with the build tree out of the way;
# builds the example against the prefix with find_package and with pkg-config;
# builds the Debian packages and checks their contents and their program.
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

version=$(sed -n 's/^project(wordmarc VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sample=$scratch/memo.wm
cp "$build/samples/memo.wm" "$sample"
"$build/bin/wordmarc" text "$sample" >"$scratch/expected.txt"

echo "-- the library's manual page names every function of its header"
for f in $(grep -o 'wmh_[a-z_0-9]*(' hostlib/include/wordmarc_host.h | tr -d '(' | sort -u); do
  grep -q "$f" hostlib/man/wordmarc_host.3 || { echo "wordmarc_host(3) lacks $f" >&2; exit 1; }
done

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

echo "-- Debian packages"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
for deb in "$build"/*.deb; do
  echo "$(basename "$deb"):"
  dpkg-deb -f "$deb" Package Version Depends | sed 's/^/   /'
  dpkg-deb -c "$deb" | awk '{print "   " $6}' | grep -v '/$'
done
contents=$(for deb in "$build"/*.deb; do dpkg-deb -c "$deb"; done)
for path in ./usr/bin/wordmarc ./usr/include/wordmarc.h ./usr/include/wordmarc_host.h \
  ./usr/lib/x86_64-linux-gnu/wordmarc/libwordmarc.so ./usr/lib/x86_64-linux-gnu/wordmarc/libhost_memory.so \
  ./usr/lib/x86_64-linux-gnu/wordmarc/libhost_options.so ./usr/lib/x86_64-linux-gnu/pkgconfig/wordmarc-host.pc \
  ./usr/lib/x86_64-linux-gnu/cmake/wordmarc/wordmarcConfig.cmake ./usr/share/man/man1/wordmarc.1.gz \
  ./usr/share/man/man3/wordmarc_host.3.gz ./usr/share/doc/wordmarc/source-language.md; do
  grep -q " $path" <<<"$contents" || { echo "missing from the packages: $path" >&2; exit 1; }
done
for deb in "$build"/*.deb; do [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]; done
dpkg-deb -f "$build"/wordmarc_*.deb Depends | grep -q 'libwordmarc1 (= '
dpkg-deb -f "$build"/libwordmarc-dev_*.deb Depends | grep -q 'libwordmarc1 (= '
mkdir "$scratch/root"
for deb in "$build"/*.deb; do dpkg-deb -x "$deb" "$scratch/root"; done
"$scratch/root/usr/bin/wordmarc" text "$sample" | cmp - "$scratch/expected.txt"
echo "packages: contents and program as expected"
