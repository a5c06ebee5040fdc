#!/bin/sh
# scripts/test.sh [--sanitize]: builds everything and runs the whole test suite.
set -e
cd "$(dirname "$0")/.."
sh scripts/build.sh "$@" >/tmp/ost-build.$$ || { cat /tmp/ost-build.$$; exit 1; }
dir=$(tail -n 1 /tmp/ost-build.$$); rm -f /tmp/ost-build.$$
cd "$dir"
ctest --output-on-failure -j"$(nproc)"
