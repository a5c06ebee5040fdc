/*
 * Fetch benchmark of the JDBC driver: 100,000 rows (an integer and a short
 * text, the table of the bridge's fetch benchmark) read through JDBC, through
 * the bridge's raw natives with the same calls, and directly from C.
 * This program builds the SQLite database, times the C loop, starts the
 * JVM half (JdbcBench), which interleaves the JDBC and raw passes after a
 * warm-up, times the C loop again, and prints medians and ratios.  C passes
 * run before and after the JVM so that a change of load during the run
 * favours neither side.
 */
#include "odbc_bench.h"

#define ROWS 100000
#define PASSES 11

/* One read of the whole table; returns its time and sets *check to the
 * checksum JdbcBench also forms. */
static long long direct_pass(SQLHSTMT stmt, long long *check) {
  long long rows = 0, sum = 0;
  long long ns = bench_direct_pass(stmt, "bench", &rows, &sum);
  *check = sum + rows;
  return ns;
}

int main(void) {
  struct bench_db bench;
  bench_open(&bench, "jdbc_bench");
  bench_fill(&bench, "bench", ROWS);
  SQLHSTMT stmt = bench.stmt;
  const char *db = bench.path;

  long long c[2 * PASSES], check = 0;
  for (int p = 0; p < PASSES; p++) c[p] = direct_pass(stmt, &check);

  char cmd[4096];
  snprintf(cmd, sizeof cmd, "'%s' -cp '%s' -Dqor.jdbc.odbc.library='%s' JdbcBench '%s'", ODBC_BENCH_JAVA,
           ODBC_BENCH_CLASSPATH, ODBC_BENCH_LIBRARY, db);
  FILE *java = popen(cmd, "r");
  char names[3][32];
  long long jrows[3], jtime[3], jcheck[3];
  int ok = java != NULL;
  for (int k = 0; ok && k < 3; k++)
    ok = fscanf(java, "%31s %lld %lld %lld", names[k], &jrows[k], &jtime[k], &jcheck[k]) == 4;
  if (java && pclose(java) != 0) ok = 0;
  for (int k = 0; ok && k < 3; k++) ok = jrows[k] == ROWS && jcheck[k] == check;
  if (!ok) {
    fprintf(stderr, "the JVM half failed or read other rows than C\n");
    bench_close(&bench);
    return 1;
  }
  for (int p = 0; p < PASSES; p++) c[PASSES + p] = direct_pass(stmt, &check);
  qsort(c, 2 * PASSES, sizeof c[0], bench_cmp_ns);
  long long direct = c[PASSES];
  bench_close(&bench);

  printf("JDBC fetch of %d rows (integer + short text), medians of %d passes after warm-up\n", ROWS, PASSES);
  printf("  direct C ODBC               : %8.1f ms\n", direct / 1e6);
  printf("  raw natives, bytes only     : %8.1f ms\n", jtime[2] / 1e6);
  printf("  raw natives, String decoded : %8.1f ms\n", jtime[1] / 1e6);
  printf("  JDBC next/getInt/getString  : %8.1f ms\n", jtime[0] / 1e6);
  printf("  ratio JDBC / raw natives with String: %.2fx (goal: at most 1.3x)\n", (double)jtime[0] / jtime[1]);
  printf("  ratio JDBC / raw natives, bytes only: %.2fx\n", (double)jtime[0] / jtime[2]);
  printf("  ratio JDBC / direct C               : %.2fx\n", (double)jtime[0] / direct);
  return 0;
}
