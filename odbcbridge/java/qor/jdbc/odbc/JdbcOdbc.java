package qor.jdbc.odbc;

/**
 * The native methods of the JDBC-ODBC bridge, implemented by the odbcbridge
 * library, which the class loads when it is first used: from the path in the
 * system property qor.jdbc.odbc.library when that is set, otherwise by name
 * from java.library.path (Debian's JVM searches /usr/lib/<multiarch>/jni).
 * Handles and stored-buffer slots are the library's 32-bit values;
 * errorCode[0] receives the ODBC return code.
 */
public class JdbcOdbc {
    static {
        String path = System.getProperty("qor.jdbc.odbc.library");
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary("odbcbridge");
        }
    }

    /** Loads the library from an explicit path; a no-op once it is loaded from the same file. */
    public static void load(String path) { System.load(path); }

    // Environments, connections, options, diagnostics, stored buffers.
    public native int allocEnv(byte[] errorCode);
    public native int allocConnect(int henv, byte[] errorCode);
    public native int allocStmt(int hdbc, byte[] errorCode);
    public native void freeEnv(int henv, byte[] errorCode);
    public native void freeConnect(int hdbc, byte[] errorCode);
    public native void freeStmt(int hstmt, int option, byte[] errorCode);
    public native void disconnect(int hdbc, byte[] errorCode);
    public native void driverConnect(int hdbc, byte[] connStr, byte[] errorCode);
    public native void browseConnect(int hdbc, byte[] connStrIn, byte[] connStrOut, byte[] errorCode);
    public native int error(int henv, int hdbc, int hstmt, byte[] sqlState, byte[] errorMsg, byte[] errorCode);
    public native void transact(int henv, int hdbc, int type, byte[] errorCode);
    public native void cancel(int hstmt, byte[] errorCode);
    public native void setConnectOption(int hdbc, int option, int value, byte[] errorCode);
    public native void setConnectOptionString(int hdbc, int option, byte[] value, byte[] errorCode);
    public native int getConnectOption(int hdbc, int option, byte[] errorCode);
    public native void getConnectOptionString(int hdbc, int option, byte[] buffer, byte[] errorCode);
    public native void setStmtOption(int hstmt, int option, int value, byte[] errorCode);
    public native int getStmtOption(int hstmt, int option, byte[] errorCode);
    public native int bufferToInt(byte[] buffer);
    public native void ReleaseStoredBytes(int address, int globalRef);
    public native void ReleaseStoredChars(int address, int globalRef);

    // Statements, parameters and data.
    public native void prepare(int hstmt, byte[] sql, byte[] errorCode);
    public native void execDirect(int hstmt, byte[] sql, byte[] errorCode);
    public native void execute(int hstmt, byte[] errorCode);
    public native void nativeSql(int hdbc, byte[] sqlIn, byte[] sqlOut, byte[] errorCode);
    public native int numParams(int hstmt, byte[] errorCode);
    public native int numResultCols(int hstmt, byte[] errorCode);
    public native int describeParam(int hstmt, int ipar, int which, byte[] errorCode);
    public native int colAttributes(int hstmt, int column, int descType, byte[] errorCode);
    public native void colAttributesString(int hstmt, int column, int descType, byte[] buffer, byte[] errorCode);
    public native void fetch(int hstmt, byte[] errorCode);
    public native void moreResults(int hstmt, byte[] errorCode);
    public native int rowCount(int hstmt, byte[] errorCode);
    public native void getCursorName(int hstmt, byte[] buffer, byte[] errorCode);
    public native void setCursorName(int hstmt, byte[] name, byte[] errorCode);
    public native void getTypeInfo(int hstmt, int sqlType, byte[] errorCode);
    public native int getInfo(int hdbc, int infoType, byte[] errorCode);
    public native int getInfoShort(int hdbc, int infoType, byte[] errorCode);
    public native void getInfoString(int hdbc, int infoType, byte[] buffer, byte[] errorCode);
    public native void bindColDefault(int hstmt, int column, byte[] dataBuf, byte[] lenBuf, byte[] errorCode);
    public native void bindInParameterAtExec(int hstmt, int ipar, int sqlType, int length,
            byte[] dataBuf, byte[] lenBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterBinary(int hstmt, int ipar, int sqlType, byte[] value, int precision,
            byte[] dataBuf, byte[] lenBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterDate(int hstmt, int ipar, int year, int month, int day,
            byte[] dataBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterDouble(int hstmt, int ipar, int sqlType, int scale, double value,
            byte[] dataBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterFloat(int hstmt, int ipar, int sqlType, int scale, float value,
            byte[] dataBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterInteger(int hstmt, int ipar, int sqlType, int value,
            byte[] dataBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterNull(int hstmt, int ipar, int sqlType, byte[] lenBuf,
            byte[] errorCode, int[] buffers);
    public native void bindInParameterString(int hstmt, int ipar, int sqlType, byte[] value, int precision,
            int scale, byte[] dataBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterTime(int hstmt, int ipar, int hour, int minute, int second,
            byte[] dataBuf, byte[] errorCode, int[] buffers);
    public native void bindInParameterTimestamp(int hstmt, int ipar, int year, int month, int day,
            int hour, int minute, int second, int fraction, byte[] dataBuf, byte[] errorCode, int[] buffers);
    public native void bindOutParameterString(int hstmt, int ipar, int sqlType, int scale,
            byte[] dataBuf, byte[] lenBuf, byte[] errorCode, int[] buffers);
    public native int paramData(int hstmt, byte[] errorCode);
    public native void putData(int hstmt, byte[] data, int length, byte[] errorCode);
    public native int getDataBinary(int hstmt, int column, int cType, byte[] buffer, int maxLen, byte[] errorCode);
    public native double getDataDouble(int hstmt, int column, byte[] errorCode);
    public native float getDataFloat(int hstmt, int column, byte[] errorCode);
    public native int getDataInteger(int hstmt, int column, byte[] errorCode);
    public native int getDataString(int hstmt, int column, byte[] buffer, byte[] errorCode);
    public native void getDataStringDate(int hstmt, int column, byte[] buffer, byte[] errorCode);
    public native void getDataStringTime(int hstmt, int column, byte[] buffer, byte[] errorCode);
    public native void getDataStringTimestamp(int hstmt, int column, byte[] buffer, byte[] errorCode);

    // Catalog functions: each name is followed by its "absent" flag.
    public native void tables(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema, boolean schemaNull,
            byte[] table, boolean tableNull, byte[] types, boolean typesNull, byte[] errorCode);
    public native void columns(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema, boolean schemaNull,
            byte[] table, boolean tableNull, byte[] column, boolean columnNull, byte[] errorCode);
    public native void columnPrivileges(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema,
            boolean schemaNull, byte[] table, boolean tableNull, byte[] column, boolean columnNull,
            byte[] errorCode);
    public native void tablePrivileges(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema,
            boolean schemaNull, byte[] table, boolean tableNull, byte[] errorCode);
    public native void primaryKeys(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema,
            boolean schemaNull, byte[] table, boolean tableNull, byte[] errorCode);
    public native void foreignKeys(int hstmt, byte[] pkCatalog, boolean pkCatalogNull, byte[] pkSchema,
            boolean pkSchemaNull, byte[] pkTable, boolean pkTableNull, byte[] fkCatalog, boolean fkCatalogNull,
            byte[] fkSchema, boolean fkSchemaNull, byte[] fkTable, boolean fkTableNull, byte[] errorCode);
    public native void procedures(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema,
            boolean schemaNull, byte[] procedure, boolean procedureNull, byte[] errorCode);
    public native void procedureColumns(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema,
            boolean schemaNull, byte[] procedure, boolean procedureNull, byte[] column, boolean columnNull,
            byte[] errorCode);
    public native void specialColumns(int hstmt, int colType, byte[] catalog, boolean catalogNull,
            byte[] schema, boolean schemaNull, byte[] table, boolean tableNull, int scope, boolean nullable,
            byte[] errorCode);
    public native void statistics(int hstmt, byte[] catalog, boolean catalogNull, byte[] schema,
            boolean schemaNull, byte[] table, boolean tableNull, boolean unique, boolean approximate,
            byte[] errorCode);
}
