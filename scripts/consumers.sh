#!/bin/sh
# scripts/consumers.sh [BUILD_DIR]: installs a build (default build/release,
# built first when missing) into a scratch prefix and builds two consumers
# from that prefix alone: tests/consumers/convert.c through pkg-config, and
# tests/consumers/cmake (the same C program and a C++ one) through
# find_package(ostravelle CONFIG). Runs each consumer; exits non-zero when
# anything fails. The scratch directory is removed on success.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build/release}
if [ ! -f "$build/CMakeCache.txt" ]; then
  sh scripts/build.sh >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ostravelle-consumers.XXXXXX")
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(ls -d "$prefix"/lib*/pkgconfig | head -n 1 | xargs dirname)

echo "== pkg-config: $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs ostravelle)"
mkdir -p "$scratch/pc"
# Compiled in the scratch directory, so nothing of the source tree but the
# consumer's own file can be found.
cp tests/consumers/convert.c "$scratch/pc/"
(
  cd "$scratch/pc"
  PKG_CONFIG_PATH=$libdir/pkgconfig
  export PKG_CONFIG_PATH
  cc -std=c11 -Wall -Wextra -Werror -o convert convert.c \
     $(pkg-config --cflags --libs ostravelle) -Wl,-rpath,"$(pkg-config --variable=libdir ostravelle)"
  ./convert "$scratch/pc/cache.inf"
)

echo "== find_package(ostravelle CONFIG)"
cp -r tests/consumers "$scratch/cm-src"
cmake -S "$scratch/cm-src/cmake" -B "$scratch/cm" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$scratch/cm" >/dev/null
"$scratch/cm/convert_c" "$scratch/cm/cache.inf"
"$scratch/cm/text_cxx"

rm -rf "$scratch"
echo "consumers built and ran from the installed prefix"
