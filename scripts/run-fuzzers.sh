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
# LUMIVAR_FUZZ_JOBS harnesses run at once (default: one per core the
# process may use), each on one core.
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
fuzz_one() {
  local name="$1"
  local program="build/fuzz/bin/${programs[$name]}"
  local work="build/fuzz/corpus/$name"
  local findings="build/fuzz/findings/$name"
  mkdir -p "$work" "$findings"
  rm -f "$findings/status"
  local options=()
  if [ -f "tests/fuzz/$name.dict" ]; then
    options+=(-dict="tests/fuzz/$name.dict")
  fi
  local lsan_options=""
  if [ -f "tests/fuzz/$name.lsan.supp" ]; then
    lsan_options="suppressions=$PWD/tests/fuzz/$name.lsan.supp"
  fi
  local status=0
  ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="$lsan_options" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    "${options[@]}" -artifact_prefix="$findings/" "$work" "tests/fuzz/corpus/$name" \
    > "$findings/log.txt" 2>&1 || status=$?
  # One block of lines per harness, whatever order they end in.
  {
    echo "== fuzzed $name for $seconds s"
    grep -E "^(#[0-9]+ +(INITED|DONE)|stat::number_of_executed_units|SUMMARY)" "$findings/log.txt" || true
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$findings/log.txt"
      echo "fuzzing $name failed (status $status); see $findings/"
    fi
  } > "$findings/summary.txt"
  echo "$status" > "$findings/status"
}

at_once="${LUMIVAR_FUZZ_JOBS:-$(nproc)}"
failed=()
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do
    wait -n || true
  done
  fuzz_one "$name" &
done
wait
for name in "${names[@]}"; do
  cat "build/fuzz/findings/$name/summary.txt" 2>/dev/null || echo "== fuzzing $name did not start"
  if [ "$(cat "build/fuzz/findings/$name/status" 2>/dev/null)" != 0 ]; then
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}; the inputs are in build/fuzz/findings/" >&2
  exit 1
fi
