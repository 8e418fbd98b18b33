#!/usr/bin/env bash
# Builds the page into build-wasm/site/: installs Debian's Emscripten when it
# is missing, builds zlib and minizip from their Debian sources, and builds
# preset wasm.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v emcc >/dev/null || WORDMARC_WEB=1 bash scripts/deps.sh
bash web/build-deps.sh
cmake --preset wasm >/dev/null
cmake --build --preset wasm
echo "the page: $PWD/build-wasm/site/index.html" >&2
