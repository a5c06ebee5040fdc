package qor.jdbc.odbc;

import java.nio.charset.StandardCharsets;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.SQLWarning;
import java.sql.Types;

/**
 * What the JDBC classes share over the natives: the ODBC 2.x codes they
 * use, texts as NUL-terminated UTF-8 bytes, SQL type codes in both
 * directions, and SQLExceptions built from the diagnostics of a handle.
 * Not part of the driver's public face.
 */
final class Odbc {
    private Odbc() {}

    /** The natives keep no state, so one instance serves every thread. */
    static final JdbcOdbc N = new JdbcOdbc();

    // Return codes as they arrive in errorCode[0].
    static final int SUCCESS = 0, SUCCESS_WITH_INFO = 1, NEED_DATA = 99, NO_DATA = 100;
    static final int ERROR = -1, INVALID_HANDLE = -2;
    static final int NULL_DATA = -1, NO_TOTAL = -4;

    // freeStmt options, transact types, options.
    static final int SQL_CLOSE = 0, SQL_DROP = 1, SQL_UNBIND = 2, SQL_RESET_PARAMS = 3;
    static final int SQL_COMMIT = 0, SQL_ROLLBACK = 1;
    static final int SQL_QUERY_TIMEOUT = 0;
    static final int SQL_ACCESS_MODE = 101, SQL_AUTOCOMMIT = 102, SQL_TXN_ISOLATION = 108;
    static final int SQL_CURRENT_QUALIFIER = 109;
    static final int SQL_ATTR_CONNECTION_DEAD = 1209;
    static final int MAX_OPTION_STRING = 256;

    // ODBC 2.x SQL and C type codes that differ from java.sql.Types or that the natives take.
    static final int SQL_DATE = 9, SQL_TIME = 10, SQL_TIMESTAMP = 11;
    static final int SQL_WCHAR = -8, SQL_WVARCHAR = -9, SQL_WLONGVARCHAR = -10, SQL_GUID = -11;
    static final int SQL_C_BINARY = -2, SQL_C_CHAR = 1;

    // SQLColAttributes descriptors.
    static final int COLUMN_NAME = 1, COLUMN_TYPE = 2, COLUMN_PRECISION = 4, COLUMN_SCALE = 5;
    static final int COLUMN_DISPLAY_SIZE = 6, COLUMN_NULLABLE = 7, COLUMN_UNSIGNED = 8, COLUMN_MONEY = 9;
    static final int COLUMN_UPDATABLE = 10, COLUMN_AUTO_INCREMENT = 11, COLUMN_CASE_SENSITIVE = 12;
    static final int COLUMN_SEARCHABLE = 13, COLUMN_TYPE_NAME = 14, COLUMN_TABLE_NAME = 15;
    static final int COLUMN_OWNER_NAME = 16, COLUMN_QUALIFIER_NAME = 17, COLUMN_LABEL = 18;

    static boolean ok(byte rc) { return rc == SUCCESS || rc == SUCCESS_WITH_INFO; }

    /** The UTF-8 bytes of {@code s} and a NUL, as the natives take texts; refuses a NUL inside. */
    static byte[] text(String s) throws SQLException {
        if (s.indexOf('\0') >= 0)
            throw new SQLException("a text passed to the data source contains a NUL character", "22019");
        byte[] b = s.getBytes(StandardCharsets.UTF_8);
        byte[] out = new byte[b.length + 1];
        System.arraycopy(b, 0, out, 0, b.length);
        return out;
    }

    /** The UTF-8 text up to the first NUL of {@code b}. */
    static String string(byte[] b) {
        int n = 0;
        while (n < b.length && b[n] != 0) n++;
        return new String(b, 0, n, StandardCharsets.UTF_8);
    }

    /** Wrapper.unwrap of an object that wraps nothing. */
    static <T> T unwrap(Object self, Class<T> iface) throws SQLException {
        if (iface.isInstance(self)) return iface.cast(self);
        throw new SQLException("not a wrapper for " + iface.getName(), "HY000");
    }

    static SQLFeatureNotSupportedException unsupported(String what) {
        return new SQLFeatureNotSupportedException(what + " is not supported by the JDBC-ODBC driver", "0A000");
    }

    /** The SQLException reported when a closed object is used. */
    static SQLException closed(String what) {
        return new SQLException(what + " is closed", what.equals("connection") ? "08003" : "HY010");
    }

    /**
     * The pending diagnostics of a handle (the most specific of env, dbc,
     * stmt that is not 0) as a chain of SQLExceptions carrying SQLSTATE,
     * native message and native code.  {@code what} names the failed call
     * when the data source gave no diagnostic.  {@code secret}, when not
     * null, is masked wherever a message repeats it.
     */
    static SQLException failure(int env, int dbc, int stmt, byte rc, String what, String secret) {
        SQLException first = null;
        for (SQLException x : diagnostics(env, dbc, stmt, secret, false)) {
            if (first == null) first = x; else first.setNextException(x);
        }
        if (first == null) {
            String why = rc == INVALID_HANDLE ? "an invalid handle" : "return code " + rc;
            first = new SQLException(what + " failed with " + why + " and no diagnostic", "HY000");
        }
        return first;
    }

    /** The pending diagnostics of a call that returned SQL_SUCCESS_WITH_INFO, as warnings. */
    static SQLWarning warnings(int env, int dbc, int stmt, String secret) {
        SQLWarning first = null;
        for (SQLException x : diagnostics(env, dbc, stmt, secret, true)) {
            if (first == null) first = (SQLWarning) x; else first.setNextWarning((SQLWarning) x);
        }
        return first;
    }

    // Every pending diagnostic, fetched until the driver has no more.
    private static java.util.List<SQLException> diagnostics(int env, int dbc, int stmt, String secret, boolean asWarnings) {
        java.util.List<SQLException> out = new java.util.ArrayList<>();
        for (int i = 0; i < 16; i++) {
            byte[] state = new byte[6], msg = new byte[1024], e = new byte[1];
            int nativeCode = N.error(env, dbc, stmt, state, msg, e);
            if (!ok(e[0])) break;
            String text = mask(string(msg), secret);
            out.add(asWarnings ? new SQLWarning(text, string(state), nativeCode)
                               : new SQLException(text, string(state), nativeCode));
        }
        return out;
    }

    static String mask(String message, String secret) {
        if (secret == null || secret.isEmpty() || message == null) return message;
        return message.replace(secret, "********");
    }

    /** The java.sql.Types code of an ODBC SQL type code. */
    static int jdbcType(int odbcType) {
        switch (odbcType) {
            case SQL_DATE: return Types.DATE;
            case SQL_TIME: return Types.TIME;
            case SQL_TIMESTAMP: return Types.TIMESTAMP;
            case SQL_WCHAR: return Types.NCHAR;
            case SQL_WVARCHAR: return Types.NVARCHAR;
            case SQL_WLONGVARCHAR: return Types.LONGNVARCHAR;
            case SQL_GUID: return Types.CHAR;
            default: return odbcType;
        }
    }

    /** The ODBC 2.x SQL type code for a java.sql.Types code; refuses types ODBC has no code for. */
    static int odbcType(int jdbcType) throws SQLException {
        switch (jdbcType) {
            case Types.CHAR: case Types.NUMERIC: case Types.DECIMAL: case Types.INTEGER:
            case Types.SMALLINT: case Types.FLOAT: case Types.REAL: case Types.DOUBLE:
            case Types.VARCHAR: case Types.LONGVARCHAR: case Types.BINARY: case Types.VARBINARY:
            case Types.LONGVARBINARY: case Types.BIGINT: case Types.TINYINT: case Types.BIT:
                return jdbcType;
            case Types.BOOLEAN: return Types.BIT;
            case Types.DATE: return SQL_DATE;
            case Types.TIME: return SQL_TIME;
            case Types.TIMESTAMP: return SQL_TIMESTAMP;
            case Types.NCHAR: return Types.CHAR;
            case Types.NVARCHAR: case Types.NULL: return Types.VARCHAR;
            case Types.LONGNVARCHAR: case Types.CLOB: case Types.NCLOB: return Types.LONGVARCHAR;
            case Types.BLOB: return Types.LONGVARBINARY;
            default: throw unsupported("the SQL type " + jdbcType);
        }
    }

    /** The Java class getObject returns for a java.sql.Types code. */
    static String className(int jdbcType) {
        switch (jdbcType) {
            case Types.BIT: case Types.BOOLEAN: return "java.lang.Boolean";
            case Types.TINYINT: case Types.SMALLINT: case Types.INTEGER: return "java.lang.Integer";
            case Types.BIGINT: return "java.lang.Long";
            case Types.REAL: return "java.lang.Float";
            case Types.FLOAT: case Types.DOUBLE: return "java.lang.Double";
            case Types.NUMERIC: case Types.DECIMAL: return "java.math.BigDecimal";
            case Types.BINARY: case Types.VARBINARY: case Types.LONGVARBINARY: return "[B";
            case Types.DATE: return "java.sql.Date";
            case Types.TIME: return "java.sql.Time";
            case Types.TIMESTAMP: return "java.sql.Timestamp";
            default: return "java.lang.String";
        }
    }
}
