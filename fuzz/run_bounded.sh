#!/usr/bin/env bash
# A bounded fuzz run: builds the fuzz preset, then runs every fuzz target in
# turn over a scratch copy of its seed corpus, TOTAL_SECONDS (default 180)
# split evenly among them, with a time and a memory limit per input.  Any
# finding (crash, sanitizer report, broken check, timeout, memory limit)
# fails the run; its input is kept in build-fuzz/findings/<target>/ for the
# regression corpus.
#
#   bash fuzz/run_bounded.sh [TOTAL_SECONDS]
set -euo pipefail
total="${1:-180}"
cd "$(dirname "$0")/.."

targets=(session_fuzzer hostile_file_fuzzer decode_fuzzer differential_fuzzer writer_fuzzer
  pull_fuzzer charset_fuzzer html_fuzzer export_fuzzer render_fuzzer)
seconds=$(( total / ${#targets[@]} ))
(( seconds >= 1 )) || seconds=1

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
findings="build-fuzz/findings"
status=0
for target in "${targets[@]}"; do
  corpus="$scratch/$target/corpus"
  artifacts="$scratch/$target/artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/
  echo "== fuzzing $target for ${seconds}s"
  if build-fuzz/bin/"$target" "$corpus" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" \
      >"$scratch/$target/log" 2>&1; then
    grep -E '^#[0-9]+.*(DONE|cov:)' "$scratch/$target/log" | tail -1
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/$target/log" || true
  else
    status=1
    tail -n 60 "$scratch/$target/log"
    mkdir -p "$findings/$target"
    cp "$artifacts"/* "$findings/$target"/ 2>/dev/null || true
    echo "!! $target: finding kept in $findings/$target/"
  fi
done
exit "$status"
