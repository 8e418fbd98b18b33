#!/usr/bin/env bash
# Draws the documentation's pictures with a build's program: page 1 of the
# bundled memo, A4, 800 pixels wide.  usage: scripts/render_pictures.sh [BUILD]
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
"$build/bin/wordmarc" png --paper a4 --width 800 "$build/samples/memo.wm" \
  -o "$root/docs/images/memo-page1.png"
