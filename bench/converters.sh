#!/usr/bin/env bash
# The converters' figures with one command: builds the program, the module
# and the benchmark in their own directory (RelWithDebInfo), then runs
# wordmarc_converter_bench, which prints each figure with its target.
#
#   bench/converters.sh [--quick] [--rounds N] [--figures text,tabs,html,convert,memory]
#   WORDMARC_CONVERTER_BUILD=dir bench/converters.sh    (default: build-converters)
#
# The exit status is 3 when a target was missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${WORDMARC_CONVERTER_BUILD:-$root/build-converters}
command -v iconv >/dev/null || { echo "converters.sh: iconv is not installed" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWORDMARC_BENCH=ON -DWORDMARC_TESTS=OFF -DWORDMARC_TOOLS=ON >/dev/null
cmake --build "$build" --target wordmarc_converter_bench wordmarc_cli wordmarc

exec "$build/bin/wordmarc_converter_bench" "$@"
