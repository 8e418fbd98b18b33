#!/usr/bin/env bash
# Builds the module and the command-line host, and prints the bundled sample as text.
set -euo pipefail
cd "$(dirname "$0")/.."
WORDMARC_BROWSER_TESTS=0 WORDMARC_OFFICE_TESTS=0 bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target wordmarc_cli sample_documents >/dev/null
build/bin/wordmarc text --expand-tabs build/samples/memo.wm
