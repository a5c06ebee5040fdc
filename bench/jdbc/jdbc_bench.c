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
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define ROWS 100000
#define PASSES 11

static void fail(const char *what, SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = "", msg[256] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
  fprintf(stderr, "%s failed: %s %s\n", what, state, msg);
  exit(1);
}

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int by_value(const void *a, const void *b) {
  long long x = *(const long long *)a, y = *(const long long *)b;
  return x < y ? -1 : x > y;
}

/* One read of the whole table with the calls the bridge makes per row;
 * returns its time and sets *check to the checksum JdbcBench also forms. */
static long long direct_pass(SQLHSTMT stmt, long long *check) {
  SQLCHAR text[32];
  long long rows = 0, sum = 0;
  long long start = now_ns();
  SQLExecDirect(stmt, (SQLCHAR *)"SELECT i, t FROM bench", SQL_NTS);
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    SQLINTEGER i = 0;
    SQLLEN len = 0;
    SQLGetData(stmt, 1, SQL_C_LONG, &i, sizeof i, &len);
    sum += i;
    memset(text, 0, sizeof text);
    SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &len);
    sum += len;
    rows++;
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  *check = sum + rows;
  return now_ns() - start;
}

int main(void) {
  char dir[] = "/tmp/jdbc_bench.XXXXXX";
  if (!mkdtemp(dir)) {
    perror("mkdtemp");
    return 1;
  }
  char db[64], conn[128];
  snprintf(db, sizeof db, "%s/bench.db", dir);
  snprintf(conn, sizeof conn, "DRIVER=SQLite3;Database=%s", db);

  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  SQLSMALLINT outLen = 0;
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR *)conn, SQL_NTS, NULL, 0, &outLen,
                                      SQL_DRIVER_NOPROMPT)))
    fail("connect", SQL_HANDLE_DBC, dbc);
  SQLAllocStmt(dbc, &stmt);
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"CREATE TABLE bench (i INTEGER, t VARCHAR(20))", SQL_NTS)))
    fail("create", SQL_HANDLE_STMT, stmt);
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
  SQLINTEGER value = 0;
  SQLCHAR text[32];
  SQLLEN textLen = SQL_NTS;
  SQLPrepare(stmt, (SQLCHAR *)"INSERT INTO bench VALUES (?, ?)", SQL_NTS);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 4, 0, &value, 4, NULL);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, text, sizeof text, &textLen);
  for (value = 0; value < ROWS; value++) {
    snprintf((char *)text, sizeof text, "row %d", (int)value);
    if (!SQL_SUCCEEDED(SQLExecute(stmt))) fail("insert", SQL_HANDLE_STMT, stmt);
  }
  SQLTransact(env, dbc, SQL_COMMIT);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  SQLFreeStmt(stmt, SQL_CLOSE);

  long long c[2 * PASSES], check = 0;
  for (int p = 0; p < PASSES; p++) c[p] = direct_pass(stmt, &check);

  char cmd[4096];
  snprintf(cmd, sizeof cmd, "'%s' -cp '%s:%s' -Dqor.jdbc.odbc.library='%s' JdbcBench '%s'", JDBC_BENCH_JAVA,
           JDBC_BENCH_CLASSES, JDBC_BENCH_JAR, JDBC_BENCH_LIBRARY, db);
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
    unlink(db);
    rmdir(dir);
    return 1;
  }
  for (int p = 0; p < PASSES; p++) c[PASSES + p] = direct_pass(stmt, &check);
  qsort(c, 2 * PASSES, sizeof c[0], by_value);
  long long direct = c[PASSES];

  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  unlink(db);
  rmdir(dir);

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
