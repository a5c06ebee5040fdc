/*
 * Fetch benchmark of the JDBC-ODBC bridge against direct ODBC from C.
 * Builds a SQLite database of 100,000 rows (an integer and a short text),
 * reads it with SQLFetch and two SQLGetData calls per row from C, then has
 * a JVM read it through the bridge with the same calls, and prints both
 * times and their ratio.  Each side reads the table PASSES times and
 * reports its fastest pass, so that neither the JIT warming up nor a busy
 * machine decides the figure; the C passes run both before and after the
 * JVM, so that a change of load during the run does not favour either.
 */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define ROWS 100000
#define PASSES 7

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

/* Reads the whole table PASSES times with the calls the bridge makes per
 * row; keeps the fastest time in *best (which starts at -1 or a time). */
static void direct_passes(SQLHSTMT stmt, long long *best, long long *rows, long long *sum) {
  SQLCHAR text[32];
  for (int pass = 0; pass < PASSES; pass++) {
    *rows = *sum = 0;
    long long start = now_ns();
    SQLExecDirect(stmt, (SQLCHAR *)"SELECT i, t FROM bench", SQL_NTS);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      SQLINTEGER i = 0;
      SQLLEN len = 0;
      SQLGetData(stmt, 1, SQL_C_LONG, &i, sizeof i, &len);
      *sum += i;
      memset(text, 0, sizeof text);
      SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &len);
      *sum += len;
      (*rows)++;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    long long t = now_ns() - start;
    if (*best < 0 || t < *best) *best = t;
  }
}

int main(int argc, char **argv) {
  char dbPath[256];
  snprintf(dbPath, sizeof dbPath, "/tmp/odbcbridge_bench.%ld.db", (long)getpid());
  const char *db = argc > 1 ? argv[1] : dbPath;
  char conn[512];
  snprintf(conn, sizeof conn, "DRIVER=SQLite3;Database=%s", db);
  unlink(db);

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

  long long elapsed = -1, sum = 0, rows = 0;
  direct_passes(stmt, &elapsed, &rows, &sum);

  char cmd[2048];
  snprintf(cmd, sizeof cmd, "'%s' -cp '%s' FetchBench '%s' '%s'", ODBCBRIDGE_JAVA, ODBCBRIDGE_CLASSES,
           ODBCBRIDGE_LIBRARY, db);
  FILE *java = popen(cmd, "r");
  long long jrows = 0, jelapsed = 0, jsum = 0;
  if (!java || fscanf(java, "%lld %lld %lld", &jrows, &jelapsed, &jsum) != 3) {
    fprintf(stderr, "the Java side did not report\n");
    unlink(db);
    return 1;
  }
  if (pclose(java) != 0 || jrows != rows || jsum != sum) {
    fprintf(stderr, "the Java side read %lld rows (checksum %lld), C read %lld (%lld)\n", jrows, jsum,
            rows, sum);
    unlink(db);
    return 1;
  }
  direct_passes(stmt, &elapsed, &rows, &sum);
  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  unlink(db);
  printf("odbcbridge fetch of %lld rows (integer + short text)\n", rows);
  printf("  direct C ODBC : %8.1f ms (fastest of %d passes)\n", elapsed / 1e6, 2 * PASSES);
  printf("  bridge in JVM : %8.1f ms (fastest of %d passes)\n", jelapsed / 1e6, PASSES);
  printf("  ratio bridge / direct C: %.2fx (goal: at most 1.5x)\n", (double)jelapsed / (double)elapsed);
  return 0;
}
