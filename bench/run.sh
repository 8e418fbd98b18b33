#!/usr/bin/env bash
# The whole benchmark with one command: builds the module, its reference
# build and the benchmark in their own directory (RelWithDebInfo), checks
# that both builds make the same output calls on the benchmark documents,
# prints the table of figures with the targets, then the callgrind figure.
#
#   bench/run.sh [--quick] [wordmarc_bench options]
#   WORDMARC_BENCH_BUILD=dir bench/run.sh    (default: build-bench)
#
# The exit status is 3 when a target was missed, by the benchmark or by the
# instruction count.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${WORDMARC_BENCH_BUILD:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWORDMARC_BENCH=ON -DWORDMARC_TESTS=ON -DWORDMARC_TOOLS=OFF >/dev/null
cmake --build "$build" --target wordmarc_bench optimised_equivalence_test

"$build/bin/optimised_equivalence_test" --gtest_brief=1

status=0
"$build/bin/wordmarc_bench" "$@" || status=$?
"$root/bench/callgrind.sh" "$build" || { counted=$?; [[ $status -ne 0 ]] || status=$counted; }
exit "$status"
