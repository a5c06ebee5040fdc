#!/bin/sh
# scripts/tsan.sh: builds the multi-threaded tests with ThreadSanitizer into
# build/tsan and runs them: the conversion library's (GoogleTest) and the
# bridge's thread and drop/disconnect race groups, in a JVM with the runtime
# preloaded, over SQLite and (when installed) PostgreSQL.  The suppressions
# for the JVM and the ODBC libraries are in tests/odbcbridge/tsan.supp.
set -e
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake -S . -B build/tsan -DOST_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOST_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$(nproc)" --target nls_utf_test nls_registry_test odbcbridge odbcbridge_java_tests
ctest --test-dir build/tsan --output-on-failure -j4 \
  -R '^(odbcbridge\.(pg\.)?(threads|race)|UTF7Classes\.BuiltOnceWhenThreadsConstructAtOnce|NlsThreadsTest\..*)$'
