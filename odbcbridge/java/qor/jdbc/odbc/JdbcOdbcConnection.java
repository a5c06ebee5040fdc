package qor.jdbc.odbc;

import java.sql.Array;
import java.sql.Blob;
import java.sql.CallableStatement;
import java.sql.Clob;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.NClob;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLClientInfoException;
import java.sql.SQLException;
import java.sql.SQLWarning;
import java.sql.SQLXML;
import java.sql.Savepoint;
import java.sql.Statement;
import java.sql.Struct;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.Map;
import java.util.Properties;
import java.util.concurrent.Executor;

/**
 * One ODBC environment and connection.  Every statement it creates is
 * recorded, so that close() closes them (and their result sets) before the
 * handles are freed.  Calls on one connection are serialised; different
 * connections work independently.
 */
public final class JdbcOdbcConnection implements Connection {
    final int env, dbc;
    private final String url;
    /** The password, kept only to mask it in driver messages. */
    private final String secret;
    private final Map<JdbcOdbcStatement, Boolean> statements = new IdentityHashMap<>();
    private boolean closed;
    private boolean autoCommit = true;
    private SQLWarning warnings;
    private JdbcOdbcDatabaseMetaData metaData;
    private int getDataExtensions = -1;

    JdbcOdbcConnection(String url, String connectionString, String secret) throws SQLException {
        this.url = maskedUrl(url);
        this.secret = secret;
        byte[] e = new byte[1];
        env = Odbc.N.allocEnv(e);
        if (!Odbc.ok(e[0])) {
            if (env != 0) Odbc.N.freeEnv(env, new byte[1]);
            throw new SQLException("the ODBC environment could not be allocated", "HY001");
        }
        dbc = Odbc.N.allocConnect(env, e);
        if (!Odbc.ok(e[0])) {
            SQLException x = Odbc.failure(env, 0, 0, e[0], "allocating a connection", secret);
            if (dbc != 0) Odbc.N.freeConnect(dbc, new byte[1]);
            Odbc.N.freeEnv(env, new byte[1]);
            throw x;
        }
        Odbc.N.driverConnect(dbc, Odbc.text(connectionString), e);
        if (!Odbc.ok(e[0])) {
            SQLException x = Odbc.failure(env, dbc, 0, e[0], "connecting", secret);
            Odbc.N.freeConnect(dbc, new byte[1]);
            Odbc.N.freeEnv(env, new byte[1]);
            throw x;
        }
        if (e[0] == Odbc.SUCCESS_WITH_INFO) warnings = Odbc.warnings(env, dbc, 0, secret);
    }

    /** The URL without the value of a PWD keyword, for getURL and toString. */
    static String maskedUrl(String url) {
        return url.replaceAll("(?i)(\\bPWD\\s*=\\s*)(\\{[^}]*\\}|[^;]*)", "$1********");
    }

    // ------------------------------------------------------------------
    // Shared with the statements

    void checkOpen() throws SQLException {
        if (closed) throw Odbc.closed("connection");
    }

    SQLException failure(int stmt, byte rc, String what) {
        return Odbc.failure(env, dbc, stmt, rc, what, secret);
    }

    SQLWarning warningsOf(int stmt) {
        return Odbc.warnings(env, dbc, stmt, secret);
    }

    /** A new statement handle; the caller records the statement with register(). */
    int allocStmt() throws SQLException {
        byte[] e = new byte[1];
        int h = Odbc.N.allocStmt(dbc, e);
        if (!Odbc.ok(e[0])) {
            SQLException x = failure(0, e[0], "allocating a statement");
            if (h != 0) Odbc.N.freeStmt(h, Odbc.SQL_DROP, new byte[1]);
            throw x;
        }
        return h;
    }

    void register(JdbcOdbcStatement s) { statements.put(s, Boolean.TRUE); }
    void unregister(JdbcOdbcStatement s) { statements.remove(s); }

    /** The driver's SQL_GETDATA_EXTENSIONS bits, asked once. */
    int getDataExtensions() {
        if (getDataExtensions < 0) {
            byte[] e = new byte[1];
            int v = Odbc.N.getInfo(dbc, 81, e);
            getDataExtensions = Odbc.ok(e[0]) ? v : 0;
        }
        return getDataExtensions;
    }

    private void setOption(int option, int value, String what) throws SQLException {
        byte[] e = new byte[1];
        Odbc.N.setConnectOption(dbc, option, value, e);
        if (!Odbc.ok(e[0])) throw failure(0, e[0], what);
    }

    private int getOption(int option, String what) throws SQLException {
        byte[] e = new byte[1];
        int v = Odbc.N.getConnectOption(dbc, option, e);
        if (!Odbc.ok(e[0])) throw failure(0, e[0], what);
        return v;
    }

    // ------------------------------------------------------------------
    // Statements

    @Override
    public synchronized Statement createStatement() throws SQLException {
        checkOpen();
        return new JdbcOdbcStatement(this);
    }

    @Override
    public synchronized PreparedStatement prepareStatement(String sql) throws SQLException {
        checkOpen();
        return new JdbcOdbcPreparedStatement(this, sql);
    }

    private static void checkCursor(int type, int concurrency) throws SQLException {
        if (type != ResultSet.TYPE_FORWARD_ONLY) throw Odbc.unsupported("a scrollable result set");
        if (concurrency != ResultSet.CONCUR_READ_ONLY) throw Odbc.unsupported("an updatable result set");
    }

    private void checkHoldability(int holdability) throws SQLException {
        if (holdability != getHoldability()) throw Odbc.unsupported("this result set holdability");
    }

    @Override
    public Statement createStatement(int type, int concurrency) throws SQLException {
        checkCursor(type, concurrency);
        return createStatement();
    }

    @Override
    public Statement createStatement(int type, int concurrency, int holdability) throws SQLException {
        checkCursor(type, concurrency);
        checkHoldability(holdability);
        return createStatement();
    }

    @Override
    public PreparedStatement prepareStatement(String sql, int type, int concurrency) throws SQLException {
        checkCursor(type, concurrency);
        return prepareStatement(sql);
    }

    @Override
    public PreparedStatement prepareStatement(String sql, int type, int concurrency, int holdability)
            throws SQLException {
        checkCursor(type, concurrency);
        checkHoldability(holdability);
        return prepareStatement(sql);
    }

    @Override
    public PreparedStatement prepareStatement(String sql, int autoGeneratedKeys) throws SQLException {
        if (autoGeneratedKeys != Statement.NO_GENERATED_KEYS) throw Odbc.unsupported("generated keys");
        return prepareStatement(sql);
    }

    @Override
    public PreparedStatement prepareStatement(String sql, int[] columnIndexes) throws SQLException {
        throw Odbc.unsupported("generated keys");
    }

    @Override
    public PreparedStatement prepareStatement(String sql, String[] columnNames) throws SQLException {
        throw Odbc.unsupported("generated keys");
    }

    @Override public CallableStatement prepareCall(String sql) throws SQLException { throw Odbc.unsupported("prepareCall"); }
    @Override public CallableStatement prepareCall(String sql, int t, int c) throws SQLException { throw Odbc.unsupported("prepareCall"); }
    @Override public CallableStatement prepareCall(String sql, int t, int c, int h) throws SQLException { throw Odbc.unsupported("prepareCall"); }

    @Override
    public synchronized String nativeSQL(String sql) throws SQLException {
        checkOpen();
        byte[] in = Odbc.text(sql);
        byte[] out = new byte[in.length * 2 + 256];
        byte[] e = new byte[1];
        Odbc.N.nativeSql(dbc, in, out, e);
        if (!Odbc.ok(e[0])) throw failure(0, e[0], "nativeSQL");
        if (e[0] == Odbc.SUCCESS_WITH_INFO) {
            // Translated text longer than the buffer: the driver cut it.
            SQLWarning w = warningsOf(0);
            for (; w != null; w = w.getNextWarning())
                if ("01004".equals(w.getSQLState())) throw new SQLException("the translated SQL is too long", "01004");
        }
        return Odbc.string(out);
    }

    // ------------------------------------------------------------------
    // Transactions

    @Override
    public synchronized void setAutoCommit(boolean on) throws SQLException {
        checkOpen();
        if (on == autoCommit) return;
        setOption(Odbc.SQL_AUTOCOMMIT, on ? 1 : 0, "setAutoCommit");
        autoCommit = on;
    }

    @Override
    public synchronized boolean getAutoCommit() throws SQLException {
        checkOpen();
        return autoCommit;
    }

    private void transact(int type, String what) throws SQLException {
        checkOpen();
        if (autoCommit) throw new SQLException(what + " while auto-commit is on", "25000");
        byte[] e = new byte[1];
        Odbc.N.transact(env, dbc, type, e);
        if (!Odbc.ok(e[0])) throw failure(0, e[0], what);
    }

    @Override public synchronized void commit() throws SQLException { transact(Odbc.SQL_COMMIT, "commit"); }
    @Override public synchronized void rollback() throws SQLException { transact(Odbc.SQL_ROLLBACK, "rollback"); }

    @Override
    public synchronized void setTransactionIsolation(int level) throws SQLException {
        checkOpen();
        if (level != TRANSACTION_READ_UNCOMMITTED && level != TRANSACTION_READ_COMMITTED
                && level != TRANSACTION_REPEATABLE_READ && level != TRANSACTION_SERIALIZABLE)
            throw new SQLException("no transaction isolation level " + level, "HY024");
        // The java.sql levels are the ODBC SQL_TXN_* bits.
        setOption(Odbc.SQL_TXN_ISOLATION, level, "setTransactionIsolation");
    }

    @Override
    public synchronized int getTransactionIsolation() throws SQLException {
        checkOpen();
        return getOption(Odbc.SQL_TXN_ISOLATION, "getTransactionIsolation");
    }

    @Override
    public int getHoldability() throws SQLException {
        // SQL_CURSOR_COMMIT_BEHAVIOR: 2 is SQL_CB_PRESERVE.
        checkOpen();
        byte[] e = new byte[1];
        int v = Odbc.N.getInfoShort(dbc, 23, e);
        if (!Odbc.ok(e[0])) throw failure(0, e[0], "getHoldability");
        return v == 2 ? ResultSet.HOLD_CURSORS_OVER_COMMIT : ResultSet.CLOSE_CURSORS_AT_COMMIT;
    }

    @Override
    public void setHoldability(int holdability) throws SQLException {
        checkHoldability(holdability);
    }

    @Override public Savepoint setSavepoint() throws SQLException { throw Odbc.unsupported("savepoints"); }
    @Override public Savepoint setSavepoint(String name) throws SQLException { throw Odbc.unsupported("savepoints"); }
    @Override public void rollback(Savepoint s) throws SQLException { throw Odbc.unsupported("savepoints"); }
    @Override public void releaseSavepoint(Savepoint s) throws SQLException { throw Odbc.unsupported("savepoints"); }

    // ------------------------------------------------------------------
    // Life cycle

    @Override
    public synchronized void close() throws SQLException {
        if (closed) return;
        closed = true;
        SQLException first = null;
        for (JdbcOdbcStatement s : new ArrayList<>(statements.keySet())) {
            try {
                s.close();
            } catch (SQLException x) {
                if (first == null) first = x;
            }
        }
        statements.clear();
        byte[] e = new byte[1];
        // Work not committed is undone: a data source refuses to disconnect
        // in the middle of a transaction.
        if (!autoCommit) Odbc.N.transact(env, dbc, Odbc.SQL_ROLLBACK, e);
        Odbc.N.disconnect(dbc, e);
        if (!Odbc.ok(e[0]) && first == null) first = failure(0, e[0], "disconnect");
        Odbc.N.freeConnect(dbc, e);
        Odbc.N.freeEnv(env, e);
        if (first != null) throw first;
    }

    @Override public synchronized boolean isClosed() { return closed; }

    @Override
    public synchronized boolean isValid(int timeout) throws SQLException {
        if (timeout < 0) throw new SQLException("a negative timeout", "HY000");
        if (closed) return false;
        byte[] e = new byte[1];
        int dead = Odbc.N.getConnectOption(dbc, Odbc.SQL_ATTR_CONNECTION_DEAD, e);
        // A driver that cannot tell has a live connection as far as it knows.
        return !Odbc.ok(e[0]) || dead == 0;
    }

    @Override public void abort(Executor executor) throws SQLException { throw Odbc.unsupported("abort"); }

    // ------------------------------------------------------------------
    // Properties of the connection

    @Override
    public synchronized DatabaseMetaData getMetaData() throws SQLException {
        checkOpen();
        if (metaData == null) metaData = new JdbcOdbcDatabaseMetaData(this, url);
        return metaData;
    }

    @Override
    public synchronized void setReadOnly(boolean readOnly) throws SQLException {
        checkOpen();
        // SQL_ACCESS_MODE: a hint the driver may not take.
        byte[] e = new byte[1];
        Odbc.N.setConnectOption(dbc, Odbc.SQL_ACCESS_MODE, readOnly ? 1 : 0, e);
    }

    @Override
    public synchronized boolean isReadOnly() throws SQLException {
        checkOpen();
        byte[] e = new byte[1];
        int v = Odbc.N.getConnectOption(dbc, Odbc.SQL_ACCESS_MODE, e);
        return Odbc.ok(e[0]) && v == 1;
    }

    @Override
    public synchronized void setCatalog(String catalog) throws SQLException {
        checkOpen();
        if (catalog == null) return;
        byte[] e = new byte[1];
        Odbc.N.setConnectOptionString(dbc, Odbc.SQL_CURRENT_QUALIFIER, Odbc.text(catalog), e);
        if (!Odbc.ok(e[0])) throw failure(0, e[0], "setCatalog");
    }

    @Override
    public synchronized String getCatalog() throws SQLException {
        checkOpen();
        byte[] buf = new byte[Odbc.MAX_OPTION_STRING], e = new byte[1];
        Odbc.N.getConnectOptionString(dbc, Odbc.SQL_CURRENT_QUALIFIER, buf, e);
        if (!Odbc.ok(e[0])) return null;
        String s = Odbc.string(buf);
        return s.isEmpty() ? null : s;
    }

    @Override public void setSchema(String schema) throws SQLException { throw Odbc.unsupported("setSchema"); }
    @Override public String getSchema() throws SQLException { throw Odbc.unsupported("getSchema"); }

    @Override
    public synchronized SQLWarning getWarnings() throws SQLException {
        checkOpen();
        return warnings;
    }

    @Override public synchronized void clearWarnings() throws SQLException { checkOpen(); warnings = null; }

    @Override
    public Map<String, Class<?>> getTypeMap() throws SQLException {
        throw Odbc.unsupported("type maps");
    }

    @Override
    public void setTypeMap(Map<String, Class<?>> map) throws SQLException {
        throw Odbc.unsupported("type maps");
    }

    @Override public Clob createClob() throws SQLException { throw Odbc.unsupported("createClob"); }
    @Override public Blob createBlob() throws SQLException { throw Odbc.unsupported("createBlob"); }
    @Override public NClob createNClob() throws SQLException { throw Odbc.unsupported("createNClob"); }
    @Override public SQLXML createSQLXML() throws SQLException { throw Odbc.unsupported("createSQLXML"); }
    @Override public Array createArrayOf(String t, Object[] e) throws SQLException { throw Odbc.unsupported("createArrayOf"); }
    @Override public Struct createStruct(String t, Object[] a) throws SQLException { throw Odbc.unsupported("createStruct"); }

    @Override
    public void setClientInfo(String name, String value) throws SQLClientInfoException {
        throw new SQLClientInfoException("client info is not supported by the JDBC-ODBC driver", "0A000", null);
    }

    @Override
    public void setClientInfo(Properties properties) throws SQLClientInfoException {
        throw new SQLClientInfoException("client info is not supported by the JDBC-ODBC driver", "0A000", null);
    }

    @Override public String getClientInfo(String name) throws SQLException { checkOpen(); return null; }
    @Override public Properties getClientInfo() throws SQLException { checkOpen(); return new Properties(); }

    @Override public void setNetworkTimeout(Executor executor, int ms) throws SQLException { throw Odbc.unsupported("network timeouts"); }
    @Override public int getNetworkTimeout() throws SQLException { throw Odbc.unsupported("network timeouts"); }
    @Override public <T> T unwrap(Class<T> iface) throws SQLException { return Odbc.unwrap(this, iface); }

    @Override public boolean isWrapperFor(Class<?> iface) { return iface.isInstance(this); }

    @Override public String toString() { return "JdbcOdbcConnection[" + url + "]"; }
}
