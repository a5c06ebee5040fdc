#!/bin/sh
# scripts/fuzz.sh [--replay | SECONDS]
#   --replay   build the fuzz targets, replay each seed corpus, then run each
#              target for 5 seconds (what CI does)
#   SECONDS    run every target for that many seconds on a scratch copy of
#              its corpus and print a table of executions and findings
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
mode=${1:---replay}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DOST_BUILD_FUZZ=ON -DOST_BUILD_TESTS=OFF \
  -DOST_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" --target fuzzers -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
printf '%-28s %12s %8s\n' target executions findings
for corpus in tests/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  bin="$dir/tests/fuzz/$name"
  [ -x "$bin" ] || { echo "missing fuzz target $name"; status=1; continue; }
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  if [ "$mode" = "--replay" ]; then
    secs=5
    "$bin" -runs=0 "$corpus" >"$work.log" 2>&1 || { cat "$work.log"; status=1; }
  else
    secs=$mode
  fi
  found=0
  "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" \
    -print_final_stats=1 "$work" >"$work.log" 2>&1 || { found=1; status=1; tail -n 40 "$work.log"; }
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$' || echo 0)
  printf '%-28s %12s %8s\n' "$name" "${execs:-0}" "$found"
  [ "$found" = 1 ] && ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null || true
  rm -rf "$work" "$work.log"
done
exit $status
