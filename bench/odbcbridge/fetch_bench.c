/*
 * Fetch benchmark of the JDBC-ODBC bridge against direct ODBC from C.
 * Builds a SQLite database with tables of 10,000 and 100,000 rows (an
 * integer and a short text), starts one JVM running FetchBench over the
 * bridge, and for each table reads it with SQLFetch and two SQLGetData calls
 * per row from C and with the same calls through the bridge from Java.
 *
 * Fairness: both sides read the same file through their own connection; the
 * JVM first passes over the table until its pass time is stable (the JIT
 * has settled) and C makes a few passes to warm its caches; then ROUNDS
 * rounds each make one C pass and one Java pass, in alternating order, so
 * that a change of load during the run weighs on both alike, and both
 * processes run on the one CPU the benchmark starts on (the JVM inherits
 * it), so that neither gets a faster or less shared core than the other.  Each pass
 * is timed by its own side.  Printed per table: each side's median and its
 * spread (fastest to slowest pass), the ratio of the medians, and the
 * median and spread of the per-round ratios (each round's two passes run
 * back to back, so their ratio is the least touched by the machine's load).
 */
#define _GNU_SOURCE
#include "odbc_bench.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#define ROUNDS 21
#define GOAL 1.2

static int cmp_ratio(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

static long long median(const long long *v, int n, long long *lo, long long *hi) {
  long long s[ROUNDS];
  memcpy(s, v, sizeof *v * (size_t)n);
  qsort(s, (size_t)n, sizeof *s, bench_cmp_ns);
  *lo = s[0];
  *hi = s[n - 1];
  return s[n / 2];
}

/* The JVM, spoken to through two pipes. */
static FILE *to_java, *from_java;
static pid_t java_pid;

static void start_java(const char *db) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) exit(1);
  java_pid = fork();
  if (java_pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(ODBC_BENCH_JAVA, ODBC_BENCH_JAVA, "-cp", ODBC_BENCH_CLASSPATH,
          "-Dqor.jdbc.odbc.library=" ODBC_BENCH_LIBRARY, "FetchBench", db, (char *)NULL);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_java = fdopen(in[1], "w");
  from_java = fdopen(out[0], "r");
}

static void ask_java(const char *command, const char *table) {
  fprintf(to_java, "%s %s\n", command, table);
  fflush(to_java);
}

int main(int argc, char **argv) {
  struct bench_db bench;
  bench_open(&bench, "odbcbridge_bench");
  SQLHSTMT stmt = bench.stmt;
  const char *db = bench.path;
  static const int sizes[] = {10000, 100000};
  for (int k = 0; k < 2; k++) {
    char table[32];
    snprintf(table, sizeof table, "bench%d", sizes[k]);
    bench_fill(&bench, table, sizes[k]);
  }
  SQLSetConnectOption(bench.dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);

  int cpu = sched_getcpu();
  cpu_set_t one;
  CPU_ZERO(&one);
  if (cpu >= 0) CPU_SET(cpu, &one);
  if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) cpu = -1;
  start_java(db);
  int status = 0;
  printf("odbcbridge fetch (integer + short text per row): bridge in a JVM against direct C ODBC\n");
  printf("  median of %d interleaved passes per side, spread fastest-slowest", ROUNDS);
  if (cpu >= 0) printf("; both on CPU %d", cpu);
  printf("\n");
  for (int k = 0; k < 2 && status == 0; k++) {
    char table[32];
    snprintf(table, sizeof table, "bench%d", sizes[k]);
    long long rows = 0, sum = 0, c[ROUNDS], j[ROUNDS];
    double ratio[ROUNDS];
    ask_java("warm", table);
    long long warmPasses = 0, warmNs = 0;
    if (fscanf(from_java, " warmed %lld %lld", &warmPasses, &warmNs) != 2) {
      fprintf(stderr, "the Java side did not warm up\n");
      status = 1;
      break;
    }
    for (int w = 0; w < 3; w++) bench_direct_pass(stmt, table, &rows, &sum);
    for (int r = 0; r < ROUNDS && status == 0; r++) {
      for (int side = 0; side < 2; side++) {
        if ((side == 0) == (r % 2 == 0)) {
          c[r] = bench_direct_pass(stmt, table, &rows, &sum);
          continue;
        }
        long long jrows = 0, jsum = 0;
        ask_java("pass", table);
        if (fscanf(from_java, " %lld %lld %lld", &jrows, &j[r], &jsum) != 3) {
          fprintf(stderr, "the Java side did not report\n");
          status = 1;
          break;
        }
        if (jrows != sizes[k] || jsum != sum) {
          fprintf(stderr, "the Java side read %lld rows (checksum %lld), C %lld (%lld)\n", jrows, jsum, rows, sum);
          status = 1;
          break;
        }
      }
      if (status == 0 && rows != sizes[k]) {
        fprintf(stderr, "C read %lld rows of %d\n", rows, sizes[k]);
        status = 1;
      }
      if (status == 0) ratio[r] = (double)j[r] / (double)c[r];
    }
    if (status != 0) break;
    if (getenv("FETCH_BENCH_RAW"))
      for (int r = 0; r < ROUNDS; r++) fprintf(stderr, "  round %2d: C %.2f ms, bridge %.2f ms\n", r, c[r] / 1e6, j[r] / 1e6);
    long long clo, chi, jlo, jhi;
    long long cm = median(c, ROUNDS, &clo, &chi), jm = median(j, ROUNDS, &jlo, &jhi);
    double sorted[ROUNDS];
    memcpy(sorted, ratio, sizeof sorted);
    qsort(sorted, ROUNDS, sizeof *sorted, cmp_ratio);
    double rlo = sorted[0], rmid = sorted[ROUNDS / 2], rhi = sorted[ROUNDS - 1];
    printf("%d rows (JVM warmed in %lld passes):\n", sizes[k], warmPasses);
    printf("  direct C ODBC : %8.2f ms (%.2f-%.2f)\n", cm / 1e6, clo / 1e6, chi / 1e6);
    printf("  bridge in JVM : %8.2f ms (%.2f-%.2f)\n", jm / 1e6, jlo / 1e6, jhi / 1e6);
    printf("  ratio bridge / direct C: %.2fx (per round: median %.2f, %.2f-%.2f; goal: at most %.1fx)\n",
           (double)jm / (double)cm, rmid, rlo, rhi, GOAL);
  }
  if (to_java) {
    fprintf(to_java, "quit\n");
    fclose(to_java);
  }
  if (status != 0 && java_pid > 0) kill(java_pid, SIGTERM);
  int js = 0;
  if (java_pid > 0) waitpid(java_pid, &js, 0);
  bench_close(&bench);
  return status;
}
