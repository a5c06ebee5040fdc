package qor.jdbc.odbc;

import java.nio.charset.StandardCharsets;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.SQLWarning;
import java.sql.Statement;
import java.util.Arrays;

/**
 * A result set read from the ODBC cursor of a statement, one row per
 * fetch and one SQLGetData per column read.  A column is read from the
 * driver once per row and kept, so a getter may be called again or in
 * another form; a driver that reads columns only in increasing order
 * (no SQL_GD_ANY_ORDER) refuses a column left of the last one read.
 * Closing it closes the cursor, not the statement handle.
 */
final class JdbcOdbcCursor extends JdbcOdbcResultSet {
    private static final int GD_ANY_ORDER = 2;
    // Text and bytes start in buffers of this size; a column whose values
    // are longer gets a larger buffer for the rows after.
    private static final int FIRST_BUFFER = 64, MAX_TEXT_BUFFER = 32767, MAX_BINARY_BUFFER = 32768;

    private final JdbcOdbcStatement statement;
    private final JdbcOdbcConnection conn;
    private final int h;
    private final int columns;
    private final boolean anyOrder;
    private final int maxRows;
    private final byte[] ec = new byte[2];
    // Per column: the row it was last read in, the value then, its buffer.
    private final int[] readRow;
    private final Object[] cache;
    private final byte[][] buffers;
    private int[] types;
    private String[] labelCache;
    private int highest;  // the rightmost column read in this row
    private JdbcOdbcResultSetMetaData metaData;
    private SQLWarning warnings;

    JdbcOdbcCursor(JdbcOdbcStatement statement, JdbcOdbcConnection conn, int h, int columns, int maxRows) {
        this.statement = statement;
        this.conn = conn;
        this.h = h;
        this.columns = columns;
        this.maxRows = maxRows;
        this.anyOrder = (conn.getDataExtensions() & GD_ANY_ORDER) != 0;
        readRow = new int[columns + 1];
        cache = new Object[columns + 1];
        buffers = new byte[columns + 1][];
    }

    @Override protected int columnCount() { return columns; }

    @Override
    public boolean next() throws SQLException {
        checkOpen();
        if (afterLast) return false;
        if (maxRows > 0 && row >= maxRows) {
            afterLast = true;
            return false;
        }
        Odbc.N.fetch(h, ec);
        byte rc = ec[0];
        if (rc == Odbc.NO_DATA) {
            afterLast = true;
            return false;
        }
        if (!Odbc.ok(rc)) throw conn.failure(h, rc, "fetch");
        if (rc == Odbc.SUCCESS_WITH_INFO) addWarnings();
        row++;
        highest = 0;
        return true;
    }

    private void addWarnings() {
        SQLWarning w = conn.warningsOf(h);
        if (warnings == null) warnings = w;
        else if (w != null) warnings.setNextWarning(w);
    }

    @Override
    protected Object value(int c, int kind) throws SQLException {
        if (closed || row == 0 || afterLast || c < 1 || c > columns) checkColumn(c);
        if (readRow[c] == row) {
            Object v = cache[c];
            wasNull = v == null;
            return v;
        }
        if (c < highest && !anyOrder)
            throw new SQLException("column " + c + " is read after column " + highest
                                   + ", and the driver reads the columns of a row only from left to right", "07009");
        Object v;
        switch (kind) {
            case K_INT: {
                int i = Odbc.N.getDataInteger(h, c, ec);
                check(c);
                v = ec[1] == 1 ? null : Integer.valueOf(i);
                break;
            }
            case K_BYTES: v = readBytes(c); break;
            case K_DATE: v = readTemporal(c, 11, kind); break;
            case K_TIME: v = readTemporal(c, 9, kind); break;
            case K_TIMESTAMP: v = readTemporal(c, 30, kind); break;
            default: v = readText(c); break;
        }
        readRow[c] = row;
        cache[c] = v;
        if (c > highest) highest = c;
        wasNull = v == null;
        return v;
    }

    private void check(int c) throws SQLException {
        byte rc = ec[0];
        if (rc != Odbc.SUCCESS && rc != Odbc.SUCCESS_WITH_INFO)
            throw conn.failure(h, rc, "reading column " + c);
    }

    /**
     * The whole text of a column.  A value longer than the buffer comes in
     * pieces: each cut piece fills the buffer but for the driver's NUL and
     * reports SQL_SUCCESS_WITH_INFO, the last one SQL_SUCCESS.
     */
    private String readText(int c) throws SQLException {
        byte[] buf = buffers[c];
        if (buf == null) buffers[c] = buf = new byte[FIRST_BUFFER];
        int len = Odbc.N.getDataString(h, c, buf, ec);
        check(c);
        if (ec[1] == 1) return null;
        if (complete(len, buf.length - 1)) return new String(buf, 0, len, StandardCharsets.UTF_8);
        int have = buf.length - 1;
        byte[] all = Arrays.copyOf(buf, len > have ? len : 2 * have);
        // The next rows start with a buffer that takes this value whole.
        int want = len > have ? len - have + 1 : 2 * buf.length;
        byte[] piece = buffers[c] = new byte[Math.min(MAX_TEXT_BUFFER, Math.max(want, 2 * buf.length))];
        while (true) {
            int rest = Odbc.N.getDataString(h, c, piece, ec);
            if (ec[0] == Odbc.NO_DATA) break;
            check(c);
            boolean last = complete(rest, piece.length - 1);
            int n = last ? rest : piece.length - 1;
            if (have + n > all.length) all = Arrays.copyOf(all, Math.max(2 * all.length, have + n));
            System.arraycopy(piece, 0, all, have, n);
            have += n;
            if (last) break;
        }
        return new String(all, 0, have, StandardCharsets.UTF_8);
    }

    /** Whether a piece of {@code length} (as the driver reports it) ends the value, given {@code room} bytes. */
    private boolean complete(int length, int room) {
        return ec[0] == Odbc.SUCCESS || (length >= 0 && length <= room);
    }

    /** The whole value of a binary column, in pieces as readText (without NULs). */
    private byte[] readBytes(int c) throws SQLException {
        byte[] buf = buffers[c];
        if (buf == null) buffers[c] = buf = new byte[FIRST_BUFFER];
        int n = Odbc.N.getDataBinary(h, c, Odbc.SQL_C_BINARY, buf, buf.length, ec);
        check(c);
        if (ec[1] == 1) return null;
        if (ec[0] == Odbc.SUCCESS || n < buf.length) return Arrays.copyOf(buf, n);
        byte[] all = Arrays.copyOf(buf, 2 * buf.length);
        int have = n;
        byte[] piece = buffers[c] = new byte[Math.min(MAX_BINARY_BUFFER, 2 * buf.length)];
        while (true) {
            int got = Odbc.N.getDataBinary(h, c, Odbc.SQL_C_BINARY, piece, piece.length, ec);
            if (ec[0] == Odbc.NO_DATA) break;
            check(c);
            if (have + got > all.length) all = Arrays.copyOf(all, Math.max(2 * all.length, have + got));
            System.arraycopy(piece, 0, all, have, got);
            have += got;
            if (ec[0] == Odbc.SUCCESS || got < piece.length) break;
        }
        return Arrays.copyOf(all, have);
    }

    private Object readTemporal(int c, int size, int kind) throws SQLException {
        byte[] buf = new byte[size + 8];
        if (kind == K_DATE) Odbc.N.getDataStringDate(h, c, buf, ec);
        else if (kind == K_TIME) Odbc.N.getDataStringTime(h, c, buf, ec);
        else Odbc.N.getDataStringTimestamp(h, c, buf, ec);
        check(c);
        if (ec[1] == 1) return null;
        String s = Odbc.string(buf);
        return kind == K_DATE ? toDate(s) : kind == K_TIME ? toTime(s) : toTimestamp(s);
    }

    @Override
    protected int columnType(int c) throws SQLException {
        if (types == null) {
            types = new int[columns + 1];
            Arrays.fill(types, Integer.MIN_VALUE);
        }
        if (types[c] == Integer.MIN_VALUE) {
            byte[] e = new byte[1];
            int t = Odbc.N.colAttributes(h, c, Odbc.COLUMN_TYPE, e);
            if (!Odbc.ok(e[0])) throw conn.failure(h, e[0], "describing column " + c);
            types[c] = Odbc.jdbcType(t);
        }
        return types[c];
    }

    @Override
    protected String label(int c) throws SQLException {
        if (labelCache == null) labelCache = new String[columns + 1];
        if (labelCache[c] == null) labelCache[c] = JdbcOdbcResultSetMetaData.label(conn, h, c);
        return labelCache[c];
    }

    @Override
    public ResultSetMetaData getMetaData() throws SQLException {
        checkOpen();
        if (metaData == null) metaData = new JdbcOdbcResultSetMetaData(conn, h, columns);
        return metaData;
    }

    @Override public SQLWarning getWarnings() throws SQLException { checkOpen(); return warnings; }
    @Override public void clearWarnings() throws SQLException { checkOpen(); warnings = null; }
    @Override public Statement getStatement() throws SQLException { checkOpen(); return statement; }

    @Override
    public String getCursorName() throws SQLException {
        checkOpen();
        byte[] buf = new byte[256], e = new byte[1];
        Odbc.N.getCursorName(h, buf, e);
        if (!Odbc.ok(e[0])) throw conn.failure(h, e[0], "getCursorName");
        return Odbc.string(buf);
    }

    @Override
    public void close() throws SQLException {
        if (closed) return;
        synchronized (conn) {
            closed = true;
            Odbc.N.freeStmt(h, Odbc.SQL_CLOSE, new byte[1]);
        }
        statement.resultSetClosed(this);
    }

    /** Marks the result set closed when its statement moved on or was closed; the cursor is the statement's. */
    void detach() { closed = true; }
}
