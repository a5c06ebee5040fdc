#!/bin/sh
# scripts/build.sh [--sanitize]: installs what is missing, configures and
# builds into build/release (or build/sanitize).
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
if [ "${1:-}" = "--sanitize" ]; then
  dir=build/sanitize; extra="-DOST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
else
  dir=build/release; extra="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
fi
cmake -S . -B "$dir" $extra >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "$dir"
