#!/usr/bin/env bash
# Builds the libFuzzer harnesses (preset fuzz) and runs each for SECONDS
# (default 60) on a working copy of its seed corpus, with its dictionary.
# Fails on the first crash, leak, timeout or sanitizer report; the input that
# caused it is left in build/fuzz/findings/NAME/.
#
#   scripts/run-fuzzers.sh [SECONDS] [NAME...]
#
# NAME is loader, odx, layout, layout-oracle or command-line (default: all). To reproduce a
# finding, run the harness on the file: build/fuzz/bin/fuzz_NAME FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=(loader odx layout layout-oracle command-line)
fi

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz

declare -A programs=([loader]=fuzz_loader [odx]=fuzz_odx [layout]=fuzz_layout_reader
                     [layout-oracle]=fuzz_layout_oracle [command-line]=fuzz_command_line)
for name in "${names[@]}"; do
  program="build/fuzz/bin/${programs[$name]}"
  work="build/fuzz/corpus/$name"
  findings="build/fuzz/findings/$name"
  mkdir -p "$work" "$findings"
  options=()
  if [ -f "tests/fuzz/$name.dict" ]; then
    options+=(-dict="tests/fuzz/$name.dict")
  fi
  lsan_options=""
  if [ -f "tests/fuzz/$name.lsan.supp" ]; then
    lsan_options="suppressions=$PWD/tests/fuzz/$name.lsan.supp"
  fi
  echo "== fuzzing $name for $seconds s"
  set +e
  ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="$lsan_options" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    "${options[@]}" -artifact_prefix="$findings/" "$work" "tests/fuzz/corpus/$name" \
    > "$findings/log.txt" 2>&1
  status=$?
  set -e
  grep -E "^(#[0-9]+ +(INITED|DONE)|stat::number_of_executed_units|SUMMARY)" "$findings/log.txt" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$findings/log.txt" >&2
    echo "fuzzing $name failed (status $status); see $findings/" >&2
    exit 1
  fi
done
