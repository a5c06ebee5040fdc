#!/bin/sh
# scripts/fuzz.sh [--jobs N] [--replay | SECONDS]
#   --replay   build the fuzz targets, replay each seed corpus, then run each
#              target for 5 seconds (what CI does)
#   SECONDS    run every target for that many seconds on a scratch copy of
#              its corpus and print a table of executions and findings
#   --jobs N   run up to N targets at the same time (default 1); each target
#              takes one core
# Inputs that crash, leak or time out are kept in build/fuzz/findings/<target>/.
set -e
cd "$(dirname "$0")/.."
jobs=1
if [ "${1:-}" = "--jobs" ]; then
  jobs=${2:?--jobs needs a number}
  shift 2
fi
mode=${1:---replay}
sh scripts/deps.sh
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DOST_BUILD_FUZZ=ON -DBUILD_TESTING=OFF \
  -DOST_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" --target fuzzers -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
findings=$dir/findings
results=$(mktemp -d)

# run_target NAME: replays (in --replay mode) and runs one target; writes its
# table line to $results/NAME.line and its failure output to $results/NAME.out.
run_target() {
  name=$1
  corpus=tests/fuzz/corpus/$name
  bin="$dir/tests/fuzz/$name"
  if [ ! -x "$bin" ]; then
    echo "missing fuzz target $name" >"$results/$name.out"
    printf '%-28s %12s %8s\n' "$name" - missing >"$results/$name.line"
    return
  fi
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  found=0
  if [ "$mode" = "--replay" ]; then
    secs=5
    "$bin" -runs=0 "$corpus" >"$work.log" 2>&1 || { found=1; cat "$work.log" >"$results/$name.out"; }
  else
    secs=$mode
  fi
  "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" \
    -print_final_stats=1 "$work" >"$work.log" 2>&1 || { found=1; tail -n 40 "$work.log" >>"$results/$name.out"; }
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$' || echo 0)
  if [ "$found" = 1 ]; then
    mkdir -p "$findings/$name"
    for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
      if [ -e "$f" ]; then
        cp "$f" "$findings/$name/"
        echo "kept $findings/$name/$(basename "$f")" >>"$results/$name.out"
      fi
    done
  fi
  printf '%-28s %12s %8s\n' "$name" "${execs:-0}" "$found" >"$results/$name.line"
  rm -rf "$work" "$work.log"
}

names=
for corpus in tests/fuzz/corpus/*/; do
  names="$names $(basename "$corpus")"
done
running=0
for name in $names; do
  if [ "$jobs" -le 1 ]; then
    run_target "$name"
  else
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait
      running=0
    fi
  fi
done
wait

status=0
printf '%-28s %12s %8s\n' target executions findings
for name in $names; do
  cat "$results/$name.line"
done
for name in $names; do
  if [ -s "$results/$name.out" ]; then
    status=1
    echo "---- $name"
    cat "$results/$name.out"
  fi
done
rm -rf "$results"
exit $status
