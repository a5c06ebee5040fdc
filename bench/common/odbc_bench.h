/*
 * The C side of the fetch benchmarks of bench/odbcbridge and bench/jdbc:
 * a SQLite database in a scratch directory of its own, its tables of an
 * integer and a short text, and one timed pass over such a table with the
 * calls the bridge makes per row (SQLFetch and two SQLGetData).
 */
#ifndef OST_BENCH_ODBC_BENCH_H
#define OST_BENCH_ODBC_BENCH_H

#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static inline void bench_fail(const char *what, SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = "", msg[256] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
  fprintf(stderr, "%s failed: %s %s\n", what, state, msg);
  exit(1);
}

static inline long long bench_now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* qsort's order of nanosecond counts. */
static inline int bench_cmp_ns(const void *a, const void *b) {
  long long x = *(const long long *)a, y = *(const long long *)b;
  return x < y ? -1 : x > y;
}

/* The benchmark's database and its one connection and statement. */
struct bench_db {
  char dir[256];
  char path[300];
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
};

/* Makes a scratch directory named after `name` (in TMPDIR or /tmp) and
 * connects to a new database file in it with autocommit off. */
static inline void bench_open(struct bench_db *db, const char *name) {
  const char *tmp = getenv("TMPDIR");
  snprintf(db->dir, sizeof db->dir, "%s/%s.XXXXXX", tmp && *tmp ? tmp : "/tmp", name);
  if (!mkdtemp(db->dir)) {
    perror("mkdtemp");
    exit(1);
  }
  snprintf(db->path, sizeof db->path, "%s/bench.db", db->dir);
  char conn[400];
  snprintf(conn, sizeof conn, "DRIVER=SQLite3;Database=%s", db->path);
  SQLAllocEnv(&db->env);
  SQLAllocConnect(db->env, &db->dbc);
  SQLSMALLINT outLen = 0;
  if (!SQL_SUCCEEDED(SQLDriverConnect(db->dbc, NULL, (SQLCHAR *)conn, SQL_NTS, NULL, 0, &outLen,
                                      SQL_DRIVER_NOPROMPT)))
    bench_fail("connect", SQL_HANDLE_DBC, db->dbc);
  SQLAllocStmt(db->dbc, &db->stmt);
  SQLSetConnectOption(db->dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
}

/* Frees the handles and removes the database and its directory. */
static inline void bench_close(struct bench_db *db) {
  SQLFreeStmt(db->stmt, SQL_DROP);
  SQLDisconnect(db->dbc);
  SQLFreeConnect(db->dbc);
  SQLFreeEnv(db->env);
  unlink(db->path);
  rmdir(db->dir);
}

/* Creates `table` (i INTEGER, t VARCHAR(20)) with `rows` rows (i, "row i")
 * and commits. */
static inline void bench_fill(struct bench_db *db, const char *table, int rows) {
  char sql[128];
  snprintf(sql, sizeof sql, "CREATE TABLE %s (i INTEGER, t VARCHAR(20))", table);
  if (!SQL_SUCCEEDED(SQLExecDirect(db->stmt, (SQLCHAR *)sql, SQL_NTS)))
    bench_fail("create", SQL_HANDLE_STMT, db->stmt);
  SQLFreeStmt(db->stmt, SQL_CLOSE);
  SQLINTEGER value = 0;
  SQLCHAR text[32];
  SQLLEN textLen = SQL_NTS;
  snprintf(sql, sizeof sql, "INSERT INTO %s VALUES (?, ?)", table);
  SQLPrepare(db->stmt, (SQLCHAR *)sql, SQL_NTS);
  SQLBindParameter(db->stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 4, 0, &value, 4, NULL);
  SQLBindParameter(db->stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, text, sizeof text, &textLen);
  for (value = 0; value < rows; value++) {
    snprintf((char *)text, sizeof text, "row %d", (int)value);
    if (!SQL_SUCCEEDED(SQLExecute(db->stmt))) bench_fail("insert", SQL_HANDLE_STMT, db->stmt);
  }
  SQLTransact(db->env, db->dbc, SQL_COMMIT);
  SQLFreeStmt(db->stmt, SQL_RESET_PARAMS);
  SQLFreeStmt(db->stmt, SQL_CLOSE);
}

/* One pass over `table` with the calls the bridge makes per row; returns
 * its time and sets *rows and *sum (each row's integer and text length). */
static inline long long bench_direct_pass(SQLHSTMT stmt, const char *table, long long *rows, long long *sum) {
  char sql[64];
  snprintf(sql, sizeof sql, "SELECT i, t FROM %s", table);
  SQLCHAR text[32];
  *rows = *sum = 0;
  long long start = bench_now_ns();
  SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS);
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
  return bench_now_ns() - start;
}

#endif
