/*
 * Native methods of the Java class qor.jdbc.odbc.JdbcOdbc, the lowest layer
 * of a JDBC driver that reaches databases through an ODBC 2.x driver
 * manager.  Each function is the JNI entry point of one native method; the
 * Java class declares them as instance methods with these argument lists.
 *
 * Conventions shared by every method:
 *  - Handles (HENV, HDBC, HSTMT), pinned element addresses and global
 *    references travel as 32-bit values issued by the library; 0 is the null
 *    handle.  A value the library did not issue (or no longer knows) is
 *    refused: errorCode[0] receives SQL_INVALID_HANDLE (-2) and ODBC is not
 *    called.
 *  - errorCode[0] receives the low byte of the ODBC return code; the getData
 *    methods also set errorCode[1] to 1 for a null value, else 0.  Without
 *    an errorCode of at least 1 byte (2 for the getData methods) the call
 *    does nothing but store -1 where it can.
 *  - A missing or too short array that ODBC would read or write, or a text
 *    without its NUL, is refused with SQL_ERROR (-1) and ODBC is not called.
 *    Where ODBC takes a 16-bit buffer length, longer arrays are announced
 *    as 32767 bytes.  A number or structure that a driver writes whole,
 *    whatever buffer size it is given (getInfoString with a numeric info
 *    type, getDataBinary and bindColDefault with a fixed-size C type), is
 *    cut to an array too short for it.  A string option value of 256 or
 *    more characters is refused: read back with its NUL it would overrun
 *    the 256-byte buffer getConnectOptionString requires.
 *  - The pairs a parameter binding writes into `buffers` are released with
 *    ReleaseStoredBytes (a pair already released is ignored); arrays bound
 *    with bindColDefault are released by freeStmt with SQL_UNBIND or
 *    SQL_DROP, by rebinding or unbinding the column (a null dataBuf, which
 *    unbinds the length buffer too), or when the connection is
 *    disconnected or freed, which also forgets its statements.
 *  - Each call holds the handles it is given until it returns.  freeStmt
 *    with SQL_DROP, disconnect, freeConnect and freeEnv first mark the
 *    handle closing (new calls on it are refused with SQL_INVALID_HANDLE),
 *    wait until the calls holding it or a handle under it have returned,
 *    then call ODBC; if ODBC keeps the handle it is open again.  Only
 *    cancel still reaches a statement while its close waits, so that a
 *    long call the close waits for can be cut short.
 *  - bindColDefault binds only a column the statement has described (after
 *    prepare or execution of a statement with a result): otherwise it is
 *    refused with SQL_ERROR, and the next `error` call on the statement
 *    returns SQLSTATE HY000 and the bridge's message before the driver
 *    manager's records.
 *  - An output text array of length 0 is announced to ODBC as 1 byte and
 *    written through a buffer of the library's; nativeSql works on copies
 *    of both texts as long as the longer array.
 *  - No Java exception is ever thrown; when the VM cannot supply an array,
 *    its pending OutOfMemoryError is left to the Java side.
 *
 * This header is not a Java interface description; the Java class is.
 */
#ifndef ODBCBRIDGE_JDBCODBC_H
#define ODBCBRIDGE_JDBCODBC_H

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ODBCBRIDGE_METHOD(ret, name) JNIEXPORT ret JNICALL Java_qor_jdbc_odbc_JdbcOdbc_##name

/* Environments, connections, options, diagnostics, stored buffers. */
ODBCBRIDGE_METHOD(jint, allocEnv)(JNIEnv*, jobject, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, allocConnect)(JNIEnv*, jobject, jint henv, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, allocStmt)(JNIEnv*, jobject, jint hdbc, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, freeEnv)(JNIEnv*, jobject, jint henv, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, freeConnect)(JNIEnv*, jobject, jint hdbc, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, freeStmt)(JNIEnv*, jobject, jint hstmt, jint option, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, disconnect)(JNIEnv*, jobject, jint hdbc, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, driverConnect)(JNIEnv*, jobject, jint hdbc, jbyteArray connStr,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, browseConnect)(JNIEnv*, jobject, jint hdbc, jbyteArray connStrIn,
                                       jbyteArray connStrOut, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, error)(JNIEnv*, jobject, jint henv, jint hdbc, jint hstmt,
                               jbyteArray sqlState, jbyteArray errorMsg, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, transact)(JNIEnv*, jobject, jint henv, jint hdbc, jint type,
                                  jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, cancel)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, setConnectOption)(JNIEnv*, jobject, jint hdbc, jint option, jint value,
                                          jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, setConnectOptionString)(JNIEnv*, jobject, jint hdbc, jint option,
                                                jbyteArray value, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, getConnectOption)(JNIEnv*, jobject, jint hdbc, jint option,
                                          jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, getConnectOptionString)(JNIEnv*, jobject, jint hdbc, jint option,
                                                jbyteArray buffer, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, setStmtOption)(JNIEnv*, jobject, jint hstmt, jint option, jint value,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, getStmtOption)(JNIEnv*, jobject, jint hstmt, jint option,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, bufferToInt)(JNIEnv*, jobject, jbyteArray buffer);
ODBCBRIDGE_METHOD(void, ReleaseStoredBytes)(JNIEnv*, jobject, jint address, jint globalRef);
ODBCBRIDGE_METHOD(void, ReleaseStoredChars)(JNIEnv*, jobject, jint address, jint globalRef);

/* Statements, parameters and data. */
ODBCBRIDGE_METHOD(void, prepare)(JNIEnv*, jobject, jint hstmt, jbyteArray sql, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, execDirect)(JNIEnv*, jobject, jint hstmt, jbyteArray sql,
                                    jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, execute)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, nativeSql)(JNIEnv*, jobject, jint hdbc, jbyteArray sqlIn, jbyteArray sqlOut,
                                   jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, numParams)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, numResultCols)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, describeParam)(JNIEnv*, jobject, jint hstmt, jint ipar, jint which,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, colAttributes)(JNIEnv*, jobject, jint hstmt, jint column, jint descType,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, colAttributesString)(JNIEnv*, jobject, jint hstmt, jint column,
                                             jint descType, jbyteArray buffer, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, fetch)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, moreResults)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, rowCount)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, getCursorName)(JNIEnv*, jobject, jint hstmt, jbyteArray buffer,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, setCursorName)(JNIEnv*, jobject, jint hstmt, jbyteArray name,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, getTypeInfo)(JNIEnv*, jobject, jint hstmt, jint sqlType,
                                     jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, getInfo)(JNIEnv*, jobject, jint hdbc, jint infoType, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, getInfoShort)(JNIEnv*, jobject, jint hdbc, jint infoType,
                                      jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, getInfoString)(JNIEnv*, jobject, jint hdbc, jint infoType, jbyteArray buffer,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, bindColDefault)(JNIEnv*, jobject, jint hstmt, jint column,
                                        jbyteArray dataBuf, jbyteArray lenBuf, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, bindInParameterAtExec)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                               jint sqlType, jint length, jbyteArray dataBuf,
                                               jbyteArray lenBuf, jbyteArray errorCode,
                                               jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterBinary)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                               jint sqlType, jbyteArray value, jint precision,
                                               jbyteArray dataBuf, jbyteArray lenBuf,
                                               jbyteArray errorCode, jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterDate)(JNIEnv*, jobject, jint hstmt, jint ipar, jint year,
                                             jint month, jint day, jbyteArray dataBuf,
                                             jbyteArray errorCode, jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterDouble)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                               jint sqlType, jint scale, jdouble value,
                                               jbyteArray dataBuf, jbyteArray errorCode,
                                               jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterFloat)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                              jint sqlType, jint scale, jfloat value,
                                              jbyteArray dataBuf, jbyteArray errorCode,
                                              jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterInteger)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                                jint sqlType, jint value, jbyteArray dataBuf,
                                                jbyteArray errorCode, jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterNull)(JNIEnv*, jobject, jint hstmt, jint ipar, jint sqlType,
                                             jbyteArray lenBuf, jbyteArray errorCode,
                                             jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterString)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                               jint sqlType, jbyteArray value, jint precision,
                                               jint scale, jbyteArray dataBuf, jbyteArray errorCode,
                                               jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterTime)(JNIEnv*, jobject, jint hstmt, jint ipar, jint hour,
                                             jint minute, jint second, jbyteArray dataBuf,
                                             jbyteArray errorCode, jintArray buffers);
ODBCBRIDGE_METHOD(void, bindInParameterTimestamp)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                                  jint year, jint month, jint day, jint hour,
                                                  jint minute, jint second, jint fraction,
                                                  jbyteArray dataBuf, jbyteArray errorCode,
                                                  jintArray buffers);
ODBCBRIDGE_METHOD(void, bindOutParameterString)(JNIEnv*, jobject, jint hstmt, jint ipar,
                                                jint sqlType, jint scale, jbyteArray dataBuf,
                                                jbyteArray lenBuf, jbyteArray errorCode,
                                                jintArray buffers);
ODBCBRIDGE_METHOD(jint, paramData)(JNIEnv*, jobject, jint hstmt, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, putData)(JNIEnv*, jobject, jint hstmt, jbyteArray data, jint length,
                                 jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, getDataBinary)(JNIEnv*, jobject, jint hstmt, jint column, jint cType,
                                       jbyteArray buffer, jint maxLen, jbyteArray errorCode);
ODBCBRIDGE_METHOD(jdouble, getDataDouble)(JNIEnv*, jobject, jint hstmt, jint column,
                                          jbyteArray errorCode);
ODBCBRIDGE_METHOD(jfloat, getDataFloat)(JNIEnv*, jobject, jint hstmt, jint column,
                                        jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, getDataInteger)(JNIEnv*, jobject, jint hstmt, jint column,
                                        jbyteArray errorCode);
ODBCBRIDGE_METHOD(jint, getDataString)(JNIEnv*, jobject, jint hstmt, jint column, jbyteArray buffer,
                                       jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, getDataStringDate)(JNIEnv*, jobject, jint hstmt, jint column,
                                           jbyteArray buffer, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, getDataStringTime)(JNIEnv*, jobject, jint hstmt, jint column,
                                           jbyteArray buffer, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, getDataStringTimestamp)(JNIEnv*, jobject, jint hstmt, jint column,
                                                jbyteArray buffer, jbyteArray errorCode);

/* Catalog functions: each name is a (NUL-terminated bytes, isNull) pair. */
ODBCBRIDGE_METHOD(void, tables)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog, jboolean catalogNull,
                                jbyteArray schema, jboolean schemaNull, jbyteArray table,
                                jboolean tableNull, jbyteArray types, jboolean typesNull,
                                jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, columns)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog,
                                 jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                                 jbyteArray table, jboolean tableNull, jbyteArray column,
                                 jboolean columnNull, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, columnPrivileges)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog,
                                          jboolean catalogNull, jbyteArray schema,
                                          jboolean schemaNull, jbyteArray table, jboolean tableNull,
                                          jbyteArray column, jboolean columnNull,
                                          jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, tablePrivileges)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog,
                                         jboolean catalogNull, jbyteArray schema,
                                         jboolean schemaNull, jbyteArray table, jboolean tableNull,
                                         jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, primaryKeys)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog,
                                     jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                                     jbyteArray table, jboolean tableNull, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, foreignKeys)(JNIEnv*, jobject, jint hstmt, jbyteArray pkCatalog,
                                     jboolean pkCatalogNull, jbyteArray pkSchema,
                                     jboolean pkSchemaNull, jbyteArray pkTable, jboolean pkTableNull,
                                     jbyteArray fkCatalog, jboolean fkCatalogNull,
                                     jbyteArray fkSchema, jboolean fkSchemaNull, jbyteArray fkTable,
                                     jboolean fkTableNull, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, procedures)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog,
                                    jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                                    jbyteArray procedure, jboolean procedureNull,
                                    jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, procedureColumns)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog,
                                          jboolean catalogNull, jbyteArray schema,
                                          jboolean schemaNull, jbyteArray procedure,
                                          jboolean procedureNull, jbyteArray column,
                                          jboolean columnNull, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, specialColumns)(JNIEnv*, jobject, jint hstmt, jint colType,
                                        jbyteArray catalog, jboolean catalogNull, jbyteArray schema,
                                        jboolean schemaNull, jbyteArray table, jboolean tableNull,
                                        jint scope, jboolean nullable, jbyteArray errorCode);
ODBCBRIDGE_METHOD(void, statistics)(JNIEnv*, jobject, jint hstmt, jbyteArray catalog,
                                    jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                                    jbyteArray table, jboolean tableNull, jboolean unique,
                                    jboolean approximate, jbyteArray errorCode);

/* For the bridge's own tests (the static native counts(int[]) of a class
 * qor.jdbc.odbc.BridgeCounts that only the tests have): out[0] receives the
 * number of handles the library knows, out[1] the number of arrays it keeps
 * pinned for ODBC.  No effect on anything else. */
JNIEXPORT void JNICALL Java_qor_jdbc_odbc_BridgeCounts_counts(JNIEnv*, jclass, jintArray out);

#ifdef __cplusplus
}
#endif

#endif /* ODBCBRIDGE_JDBCODBC_H */
