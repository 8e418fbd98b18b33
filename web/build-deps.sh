#!/usr/bin/env bash
# Builds the C libraries the WebAssembly build links besides our own: zlib and
# minizip, from Debian source packages of the archive this machine already
# uses (Emscripten's own ports would download them from the network).  The
# versions are those of the native build's zlib1g-dev and libminizip-dev when
# they are installed, so both builds compile the same code.  Sources and
# results are kept under build-wasm/deps/ and reused: prefix/ holds the
# headers, the static libraries and their pkg-config files, which the wasm
# toolchain (web/wasm/toolchain.cmake) makes the only ones CMake finds.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$PWD/build-wasm/deps
prefix=$deps/prefix
# source package, and the binary package whose installed version to take
packages=(zlib:zlib1g-dev minizip:libminizip-dev)

[ -f "$prefix/built" ] && exit 0
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# apt-get source needs deb-src entries: the same archives and suites as the
# binary entries, in a file of our own.
add_source_entries() {
  local list
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    list=/etc/apt/sources.list.d/wordmarc-deb-src.sources
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$deps/deb-src"
  elif [ -f /etc/apt/sources.list ]; then
    list=/etc/apt/sources.list.d/wordmarc-deb-src.list
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$deps/deb-src"
  else
    echo "build-deps: no Debian archive entries in /etc/apt to take deb-src entries from" >&2
    exit 1
  fi
  $sudo_cmd cp "$deps/deb-src" "$list"
  # Update only the new entries: the binary package lists stay as they are.
  $sudo_cmd apt-get update -qq -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0
}

fetch() { # source-package binary-package
  local package=$1 version dir
  version=$(dpkg-query -W -f='${Version}' "$2" 2>/dev/null || true)
  rm -rf "$deps/src/$package"
  mkdir -p "$deps/src/$package"
  (cd "$deps/src/$package" && apt-get source -qq "$package${version:+=$version}" >/dev/null)
  dir=$(find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  echo "$dir" >"$deps/$package.dir"
  echo "build-deps: $package from the Debian source package $(basename "$dir")" >&2
}

mkdir -p "$deps/src"
for entry in "${packages[@]}"; do
  [ -f "$deps/${entry%%:*}.dir" ] && continue
  command -v dpkg-source >/dev/null || $sudo_cmd apt-get install -y -qq --no-install-recommends dpkg-dev
  apt-get source --print-uris -qq zlib >/dev/null 2>&1 || add_source_entries
  fetch "${entry%%:*}" "${entry#*:}"
done

# Compiled as their own makefiles compile them, with their warnings left alone.
zlib=$(cat "$deps/zlib.dir")
minizip=$(cat "$deps/minizip.dir")
emcc=$PWD/web/wasm/emcc
rm -rf "$prefix" "$deps/objects"
mkdir -p "$prefix/include/minizip" "$prefix/lib/pkgconfig"
compile() { # library source-directory names...
  local library=$1 dir=$2
  shift 2
  mkdir -p "$deps/objects/$library"
  for name in "$@"; do
    "$emcc" -O2 -w -I"$zlib" -c "$dir/$name.c" -o "$deps/objects/$library/$name.o" &
  done
  wait
  emar rcs "$prefix/lib/lib$library.a" "$deps/objects/$library"/*.o
}
compile z "$zlib" adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
  inflate inftrees trees uncompr zutil
compile minizip "$minizip" ioapi zip unzip
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"
# As Debian installs them: #include <zip.h> through minizip.pc's include path.
cp "$minizip"/{ioapi,zip,unzip,crypt}.h "$prefix/include/minizip/"

version_of() { basename "$(cat "$deps/$1.dir")" | sed "s/^$1-//"; }
cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=\${pcfiledir}/../..
Name: zlib
Description: zlib from its Debian source package, built with emcc
Version: $(version_of zlib)
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
PC
cat >"$prefix/lib/pkgconfig/minizip.pc" <<PC
prefix=\${pcfiledir}/../..
Name: minizip
Description: minizip from its Debian source package, built with emcc
Version: $(version_of minizip)
Requires: zlib
Libs: -L\${prefix}/lib -lminizip
Cflags: -I\${prefix}/include/minizip
PC
touch "$prefix/built"
echo "build-deps: zlib $(version_of zlib) and minizip $(version_of minizip) in $prefix" >&2
