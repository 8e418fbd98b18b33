#!/usr/bin/env bash
# Fetches the C sources the WebAssembly build compiles besides our own: zlib
# and minizip, as Debian source packages from the archive this machine
# already uses (Emscripten's own ports would download them from the network).
# The versions are those of the native build's zlib1g-dev and libminizip-dev
# when they are installed, so both builds compile the same code.  The sources
# are unpacked once under build-wasm/deps/ and reused; the wasm preset
# compiles them with the rest (web/wasm/deps.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$PWD/build-wasm/deps
# source package, and the binary package whose installed version to take
packages=(zlib:zlib1g-dev minizip:libminizip-dev)

missing=()
for entry in "${packages[@]}"; do
  [ -f "$deps/${entry%%:*}.dir" ] || missing+=("$entry")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
mkdir -p "$deps/src"

# apt-get source needs deb-src entries: the same archives and suites as the
# binary entries, in a file of our own.
if ! apt-get source --print-uris -qq zlib >/dev/null 2>&1; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    src_list=/etc/apt/sources.list.d/wordmarc-deb-src.sources
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$deps/deb-src"
  elif [ -f /etc/apt/sources.list ]; then
    src_list=/etc/apt/sources.list.d/wordmarc-deb-src.list
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$deps/deb-src"
  else
    echo "fetch-deps: no Debian archive entries in /etc/apt to take deb-src entries from" >&2
    exit 1
  fi
  $sudo_cmd cp "$deps/deb-src" "$src_list"
  # Update only the new entries: the binary package lists stay as they are.
  $sudo_cmd apt-get update -qq -o Dir::Etc::sourcelist="$src_list" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0
fi
command -v dpkg-source >/dev/null ||
  $sudo_cmd apt-get install -y -qq --no-install-recommends dpkg-dev

for entry in "${missing[@]}"; do
  package=${entry%%:*}
  version=$(dpkg-query -W -f='${Version}' "${entry#*:}" 2>/dev/null || true)
  rm -rf "$deps/src/$package"
  mkdir -p "$deps/src/$package"
  (cd "$deps/src/$package" && apt-get source -qq "$package${version:+=$version}" >/dev/null)
  dir=$(find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  echo "$dir" >"$deps/$package.dir"
  echo "fetch-deps: $package from Debian source package $(basename "$dir") ${version:+($version)}" >&2
done
