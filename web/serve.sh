#!/usr/bin/env bash
# Builds the page and serves it on this machine only: http://127.0.0.1:8000/
# (another port: bash web/serve.sh 8080).  Ctrl-C stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
bash web/build.sh
echo "serving http://127.0.0.1:$port/ (Ctrl-C to stop)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-wasm/site
