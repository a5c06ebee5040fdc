package qor.jdbc.odbc;

import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.Reader;
import java.math.BigDecimal;
import java.math.BigInteger;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.sql.Array;
import java.sql.Blob;
import java.sql.Clob;
import java.sql.Date;
import java.sql.NClob;
import java.sql.ParameterMetaData;
import java.sql.PreparedStatement;
import java.sql.Ref;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.RowId;
import java.sql.SQLException;
import java.sql.SQLXML;
import java.sql.Time;
import java.sql.Timestamp;
import java.sql.Types;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.LocalTime;
import java.time.ZoneId;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Calendar;
import java.util.List;

/**
 * A statement prepared once (SQLPrepare) and executed with the values set
 * since.  The values are bound just before each execution and unbound
 * right after it (SQL_RESET_PARAMS), and every array the bridge pinned for
 * them is released then, so nothing stays pinned between executions.
 * Streams are sent at execution time in pieces (SQLParamData/SQLPutData).
 * There is no 64-bit integer native: longs and decimals travel as text.
 */
public final class JdbcOdbcPreparedStatement extends JdbcOdbcStatement implements PreparedStatement {
    private static final int CHUNK = 8192;

    // Kinds of parameter value.
    private static final int P_INT = 1, P_DOUBLE = 2, P_FLOAT = 3, P_TEXT = 4, P_BYTES = 5, P_DATE = 6, P_TIME = 7;
    private static final int P_TIMESTAMP = 8, P_NULL = 9, P_BINARY_STREAM = 10, P_TEXT_STREAM = 11, P_READER = 12;

    /** One parameter value as set, bound at the next execution. */
    private static final class Param {
        int kind, sqlType, scale;
        int i;
        double d;
        float f;
        byte[] bytes;     // text with its NUL, or binary
        int[] fields;     // date, time, timestamp: year.. fraction
        Object stream;    // InputStream or Reader
        long length;      // of a stream, -1 unknown
    }

    private final String sql;
    private Param[] params;
    private List<Param[]> batch;
    private final List<int[]> pinned = new ArrayList<>();
    /** Per parameter of the running execution: a stream's bytes read ahead, or null. */
    private byte[][] staged;

    JdbcOdbcPreparedStatement(JdbcOdbcConnection conn, String sql) throws SQLException {
        super(conn);
        this.sql = sql;
        byte[] e = new byte[1];
        try {
            Odbc.N.prepare(h, Odbc.text(sql), e);
            if (!Odbc.ok(e[0])) throw conn.failure(h, e[0], "prepare");
            if (e[0] == Odbc.SUCCESS_WITH_INFO) addWarnings(conn.warningsOf(h));
            int n = Odbc.N.numParams(h, e);
            params = new Param[Odbc.ok(e[0]) && n > 0 ? n + 1 : 1];
        } catch (SQLException x) {
            close();
            throw x;
        }
    }

    // ------------------------------------------------------------------
    // Execution

    @Override
    public boolean execute() throws SQLException {
        synchronized (conn) {
            checkOpen();
            closeCurrent();
            return run(params);
        }
    }

    private boolean run(Param[] values) throws SQLException {
        try {
            bind(values);
            byte[] e = new byte[1];
            Odbc.N.execute(h, e);
            byte rc = e[0] == Odbc.NEED_DATA ? supplyData(values) : e[0];
            checkExecuted(rc, "execute");
        } finally {
            unbind();
        }
        return outcome();
    }

    @Override
    public ResultSet executeQuery() throws SQLException {
        synchronized (conn) {
            return query(execute());
        }
    }

    @Override
    public int executeUpdate() throws SQLException {
        synchronized (conn) {
            return update(execute());
        }
    }

    @Override public long executeLargeUpdate() throws SQLException { return executeUpdate(); }

    @Override
    public void addBatch() throws SQLException {
        checkOpen();
        if (batch == null) batch = new ArrayList<>();
        batch.add(params.clone());
    }

    @Override
    public void clearBatch() throws SQLException {
        checkOpen();
        batch = null;
    }

    @Override
    public int[] executeBatch() throws SQLException {
        synchronized (conn) {
            checkOpen();
            List<Param[]> todo = batch == null ? new ArrayList<>() : batch;
            batch = null;
            return runBatch(todo.size(), i -> {
                closeCurrent();
                return update(run(todo.get(i)));
            });
        }
    }

    private static SQLException notHere() {
        return new SQLException("a prepared statement executes its own SQL", "HY000");
    }

    @Override public boolean execute(String s) throws SQLException { throw notHere(); }
    @Override public ResultSet executeQuery(String s) throws SQLException { throw notHere(); }
    @Override public int executeUpdate(String s) throws SQLException { throw notHere(); }
    @Override public void addBatch(String s) throws SQLException { throw notHere(); }

    /** Binds every value; each binding's stored-buffer pairs are kept in {@code pinned}. */
    private void bind(Param[] values) throws SQLException {
        for (int i = 1; i < values.length; i++)
            if (values[i] == null) throw new SQLException("parameter " + i + " has no value", "07002");
        staged = new byte[values.length][];
        byte[] e = new byte[1];
        for (int i = 1; i < values.length; i++) {
            Param p = values[i];
            int[] slots = new int[6];
            pinned.add(slots);
            switch (p.kind) {
                case P_INT:
                    Odbc.N.bindInParameterInteger(h, i, p.sqlType, p.i, new byte[4], e, slots);
                    break;
                case P_DOUBLE:
                    Odbc.N.bindInParameterDouble(h, i, Types.DOUBLE, 0, p.d, new byte[8], e, slots);
                    break;
                case P_FLOAT:
                    Odbc.N.bindInParameterFloat(h, i, Types.REAL, 0, p.f, new byte[4], e, slots);
                    break;
                case P_TEXT: {
                    // dataBuf is one byte longer than the text, so the copy ends with a NUL.
                    int n = p.bytes.length - 1;
                    Odbc.N.bindInParameterString(h, i, p.sqlType, p.bytes, Math.max(1, n), p.scale,
                                                 new byte[n + 1], e, slots);
                    break;
                }
                case P_BYTES:
                    Odbc.N.bindInParameterBinary(h, i, p.sqlType, p.bytes, Math.max(1, p.bytes.length),
                                                 new byte[p.bytes.length], new byte[4], e, slots);
                    break;
                case P_DATE:
                    Odbc.N.bindInParameterDate(h, i, p.fields[0], p.fields[1], p.fields[2], new byte[6], e, slots);
                    break;
                case P_TIME:
                    Odbc.N.bindInParameterTime(h, i, p.fields[3], p.fields[4], p.fields[5], new byte[6], e, slots);
                    break;
                case P_TIMESTAMP:
                    Odbc.N.bindInParameterTimestamp(h, i, p.fields[0], p.fields[1], p.fields[2], p.fields[3],
                                                    p.fields[4], p.fields[5], p.fields[6], new byte[16], e, slots);
                    break;
                case P_NULL:
                    Odbc.N.bindInParameterNull(h, i, p.sqlType, new byte[4], e, slots);
                    break;
                default: {
                    // Drivers size the value from the length announced here,
                    // so a stream of unknown byte length is read whole first.
                    if (p.kind == P_READER || p.length < 0 || p.length > Integer.MAX_VALUE) staged[i] = stage(p, i);
                    int length = staged[i] != null ? staged[i].length : (int) p.length;
                    Odbc.N.bindInParameterAtExec(h, i, p.sqlType, length, new byte[4], new byte[4], e, slots);
                    break;
                }
            }
            if (!Odbc.ok(e[0])) throw conn.failure(h, e[0], "binding parameter " + i);
        }
    }

    /** Resets the bindings and releases every pinned array; ODBC holds none of them afterwards. */
    private void unbind() {
        staged = null;
        if (pinned.isEmpty()) return;
        Odbc.N.freeStmt(h, Odbc.SQL_RESET_PARAMS, new byte[1]);
        releasePinned();
    }

    private void releasePinned() {
        for (int[] slots : pinned)
            for (int k = 0; k + 1 < slots.length; k += 2)
                if (slots[k] != 0) Odbc.N.ReleaseStoredBytes(slots[k], slots[k + 1]);
        pinned.clear();
    }

    /** Sends the streamed values the driver asks for; the result is the execution's return code. */
    private byte supplyData(Param[] values) throws SQLException {
        byte[] e = new byte[1];
        while (true) {
            int ipar = Odbc.N.paramData(h, e);
            if (e[0] != Odbc.NEED_DATA) return e[0];
            if (ipar < 1 || ipar >= values.length || values[ipar].stream == null) {
                Odbc.N.cancel(h, new byte[1]);
                throw new SQLException("the driver asked for data of parameter " + ipar + ", which is not a stream", "HY000");
            }
            try {
                Param p = values[ipar];
                if (staged[ipar] != null) sendStaged(staged[ipar]);
                else sendBytes(p);
            } catch (IOException | SQLException x) {
                Odbc.N.cancel(h, new byte[1]);
                if (x instanceof SQLException) throw (SQLException) x;
                throw new SQLException("reading the stream of parameter " + ipar + " failed", "HY000", x);
            }
        }
    }

    private void put(byte[] data, int n) throws SQLException {
        byte[] e = new byte[1];
        Odbc.N.putData(h, data, n, e);
        if (!Odbc.ok(e[0])) throw conn.failure(h, e[0], "sending stream data");
    }

    private static SQLException shortStream(long length) {
        return new SQLException("the stream ended before the " + length + " units it was said to hold", "22023");
    }

    private void sendBytes(Param p) throws IOException, SQLException {
        InputStream in = (InputStream) p.stream;
        byte[] chunk = new byte[CHUNK];
        long left = p.length;
        boolean sent = false;
        while (left != 0) {
            int want = left < 0 ? CHUNK : (int) Math.min(CHUNK, left);
            int n = in.read(chunk, 0, want);
            if (n < 0) {
                if (left > 0) throw shortStream(p.length);
                break;
            }
            if (n == 0) continue;
            put(chunk, n);
            sent = true;
            if (left > 0) left -= n;
        }
        if (!sent) put(chunk, 0);
    }

    /** The whole of a stream of unknown byte length: a Reader's characters as UTF-8, or an InputStream's bytes. */
    private static byte[] stage(Param p, int ipar) throws SQLException {
        try {
            if (p.kind != P_READER) {
                InputStream in = (InputStream) p.stream;
                return p.length < 0 ? in.readAllBytes() : readExactly(in, p.length);
            }
            Reader in = (Reader) p.stream;
            StringBuilder text = new StringBuilder();
            char[] chunk = new char[CHUNK];
            long left = p.length;
            while (left != 0) {
                int n = in.read(chunk, 0, left < 0 ? CHUNK : (int) Math.min(CHUNK, left));
                if (n < 0) {
                    if (left > 0) throw shortStream(p.length);
                    break;
                }
                text.append(chunk, 0, n);
                if (left > 0) left -= n;
            }
            return text.toString().getBytes(StandardCharsets.UTF_8);
        } catch (IOException x) {
            throw new SQLException("reading the stream of parameter " + ipar + " failed", "HY000", x);
        } catch (OutOfMemoryError x) {
            throw new SQLException("the stream of parameter " + ipar + " does not fit in memory; give its length", "HY001");
        }
    }

    private static byte[] readExactly(InputStream in, long length) throws IOException, SQLException {
        byte[] all = in.readNBytes((int) Math.min(length, Integer.MAX_VALUE - 8));
        if (all.length < length) throw shortStream(length);
        return all;
    }

    private void sendStaged(byte[] data) throws SQLException {
        if (data.length == 0) {
            put(data, 0);
            return;
        }
        byte[] chunk = new byte[Math.min(CHUNK, data.length)];
        for (int off = 0; off < data.length; off += chunk.length) {
            int n = Math.min(chunk.length, data.length - off);
            System.arraycopy(data, off, chunk, 0, n);
            put(chunk, n);
        }
    }

    @Override
    void releaseDropped() {
        // Only a binding that never reached unbind() leaves pairs behind.
        releasePinned();
    }

    // ------------------------------------------------------------------
    // Setting values

    private Param param(int i, int kind, int sqlType) throws SQLException {
        checkOpen();
        if (i < 1) throw new SQLException("no parameter " + i, "07009");
        if (i >= params.length) {
            // A driver that cannot count the markers leaves it to the caller.
            if (params.length > 1) throw new SQLException("no parameter " + i + " (the statement has " + (params.length - 1) + ")", "07009");
            params = Arrays.copyOf(params, i + 1);
        }
        Param p = new Param();
        p.kind = kind;
        p.sqlType = sqlType;
        params[i] = p;
        return p;
    }

    @Override public void setInt(int i, int x) throws SQLException { param(i, P_INT, Types.INTEGER).i = x; }
    @Override public void setShort(int i, short x) throws SQLException { param(i, P_INT, Types.SMALLINT).i = x; }
    @Override public void setByte(int i, byte x) throws SQLException { param(i, P_INT, Types.SMALLINT).i = x; }
    @Override public void setBoolean(int i, boolean x) throws SQLException { param(i, P_INT, Types.BIT).i = x ? 1 : 0; }
    @Override public void setDouble(int i, double x) throws SQLException { param(i, P_DOUBLE, Types.DOUBLE).d = x; }
    @Override public void setFloat(int i, float x) throws SQLException { param(i, P_FLOAT, Types.REAL).f = x; }

    @Override
    public void setLong(int i, long x) throws SQLException {
        param(i, P_TEXT, Types.BIGINT).bytes = Odbc.text(Long.toString(x));
    }

    @Override
    public void setBigDecimal(int i, BigDecimal x) throws SQLException {
        if (x == null) {
            setNull(i, Types.DECIMAL);
            return;
        }
        Param p = param(i, P_TEXT, Types.DECIMAL);
        p.bytes = Odbc.text(x.toPlainString());
        p.scale = Math.max(0, x.scale());
    }

    @Override
    public void setString(int i, String x) throws SQLException {
        if (x == null) {
            setNull(i, Types.VARCHAR);
            return;
        }
        byte[] b = Odbc.text(x);
        param(i, P_TEXT, Types.VARCHAR).bytes = b;
    }

    @Override public void setNString(int i, String x) throws SQLException { setString(i, x); }

    @Override
    public void setBytes(int i, byte[] x) throws SQLException {
        if (x == null) {
            setNull(i, Types.VARBINARY);
            return;
        }
        param(i, P_BYTES, Types.VARBINARY).bytes = x.clone();
    }

    private void setFields(int i, int kind, int sqlType, LocalDateTime t, int nanos) throws SQLException {
        param(i, kind, sqlType).fields = new int[] {t.getYear(), t.getMonthValue(), t.getDayOfMonth(), t.getHour(),
                                                    t.getMinute(), t.getSecond(), nanos};
    }

    private static LocalDateTime wallClock(java.util.Date d, Calendar cal) {
        ZoneId zone = cal == null ? ZoneId.systemDefault() : cal.getTimeZone().toZoneId();
        return LocalDateTime.ofInstant(java.time.Instant.ofEpochMilli(d.getTime()), zone);
    }

    @Override
    public void setDate(int i, Date x) throws SQLException {
        if (x == null) setNull(i, Types.DATE);
        else setFields(i, P_DATE, Odbc.SQL_DATE, x.toLocalDate().atStartOfDay(), 0);
    }

    @Override
    public void setTime(int i, Time x) throws SQLException {
        if (x == null) setNull(i, Types.TIME);
        else setFields(i, P_TIME, Odbc.SQL_TIME, LocalDate.of(1970, 1, 1).atTime(x.toLocalTime()), 0);
    }

    @Override
    public void setTimestamp(int i, Timestamp x) throws SQLException {
        if (x == null) setNull(i, Types.TIMESTAMP);
        else setFields(i, P_TIMESTAMP, Odbc.SQL_TIMESTAMP, x.toLocalDateTime(), x.getNanos());
    }

    @Override
    public void setDate(int i, Date x, Calendar cal) throws SQLException {
        if (x == null) setNull(i, Types.DATE);
        else setFields(i, P_DATE, Odbc.SQL_DATE, wallClock(x, cal), 0);
    }

    @Override
    public void setTime(int i, Time x, Calendar cal) throws SQLException {
        if (x == null) setNull(i, Types.TIME);
        else setFields(i, P_TIME, Odbc.SQL_TIME, wallClock(x, cal), 0);
    }

    @Override
    public void setTimestamp(int i, Timestamp x, Calendar cal) throws SQLException {
        if (x == null) setNull(i, Types.TIMESTAMP);
        else setFields(i, P_TIMESTAMP, Odbc.SQL_TIMESTAMP, wallClock(x, cal).withNano(0), x.getNanos());
    }

    @Override
    public void setNull(int i, int sqlType) throws SQLException {
        param(i, P_NULL, Odbc.odbcType(sqlType));
    }

    @Override public void setNull(int i, int sqlType, String typeName) throws SQLException { setNull(i, sqlType); }

    private void setStream(int i, int kind, int sqlType, Object stream, long length) throws SQLException {
        if (stream == null) {
            setNull(i, sqlType == Types.LONGVARBINARY ? Types.LONGVARBINARY : Types.LONGVARCHAR);
            return;
        }
        if (length < -1) throw new SQLException("a negative stream length", "HY090");
        Param p = param(i, kind, sqlType);
        p.stream = stream;
        p.length = length;
    }

    @Override public void setBinaryStream(int i, InputStream x, int n) throws SQLException { setStream(i, P_BINARY_STREAM, Types.LONGVARBINARY, x, n); }
    @Override public void setBinaryStream(int i, InputStream x, long n) throws SQLException { setStream(i, P_BINARY_STREAM, Types.LONGVARBINARY, x, n); }
    @Override public void setBinaryStream(int i, InputStream x) throws SQLException { setStream(i, P_BINARY_STREAM, Types.LONGVARBINARY, x, -1); }
    @Override public void setAsciiStream(int i, InputStream x, int n) throws SQLException { setStream(i, P_TEXT_STREAM, Types.LONGVARCHAR, x, n); }
    @Override public void setAsciiStream(int i, InputStream x, long n) throws SQLException { setStream(i, P_TEXT_STREAM, Types.LONGVARCHAR, x, n); }
    @Override public void setAsciiStream(int i, InputStream x) throws SQLException { setStream(i, P_TEXT_STREAM, Types.LONGVARCHAR, x, -1); }
    @Override public void setCharacterStream(int i, Reader x, int n) throws SQLException { setStream(i, P_READER, Types.LONGVARCHAR, x, n); }
    @Override public void setCharacterStream(int i, Reader x, long n) throws SQLException { setStream(i, P_READER, Types.LONGVARCHAR, x, n); }
    @Override public void setCharacterStream(int i, Reader x) throws SQLException { setStream(i, P_READER, Types.LONGVARCHAR, x, -1); }
    @Override public void setNCharacterStream(int i, Reader x, long n) throws SQLException { setCharacterStream(i, x, n); }
    @Override public void setNCharacterStream(int i, Reader x) throws SQLException { setCharacterStream(i, x); }
    @Override public void setBlob(int i, InputStream x, long n) throws SQLException { setBinaryStream(i, x, n); }
    @Override public void setBlob(int i, InputStream x) throws SQLException { setBinaryStream(i, x); }
    @Override public void setClob(int i, Reader x, long n) throws SQLException { setCharacterStream(i, x, n); }
    @Override public void setClob(int i, Reader x) throws SQLException { setCharacterStream(i, x); }
    @Override public void setNClob(int i, Reader x, long n) throws SQLException { setCharacterStream(i, x, n); }
    @Override public void setNClob(int i, Reader x) throws SQLException { setCharacterStream(i, x); }

    @Override
    @Deprecated
    public void setUnicodeStream(int i, InputStream x, int n) throws SQLException {
        // n counts bytes of UTF-16BE, two per character.
        setCharacterStream(i, x == null ? null : new InputStreamReader(x, StandardCharsets.UTF_16BE), n < 0 ? -1 : n / 2);
    }

    @Override
    public void setBlob(int i, Blob x) throws SQLException {
        if (x == null) setNull(i, Types.BLOB);
        else setBinaryStream(i, x.getBinaryStream(), x.length());
    }

    @Override
    public void setClob(int i, Clob x) throws SQLException {
        if (x == null) setNull(i, Types.CLOB);
        else setCharacterStream(i, x.getCharacterStream(), x.length());
    }

    @Override
    public void setNClob(int i, NClob x) throws SQLException { setClob(i, x); }

    @Override
    public void setURL(int i, URL x) throws SQLException { setString(i, x == null ? null : x.toString()); }

    @Override public void setRef(int i, Ref x) throws SQLException { throw Odbc.unsupported("setRef"); }
    @Override public void setArray(int i, Array x) throws SQLException { throw Odbc.unsupported("setArray"); }
    @Override public void setRowId(int i, RowId x) throws SQLException { throw Odbc.unsupported("setRowId"); }
    @Override public void setSQLXML(int i, SQLXML x) throws SQLException { throw Odbc.unsupported("setSQLXML"); }

    @Override
    public void setObject(int i, Object x) throws SQLException {
        if (x == null) setNull(i, Types.NULL);
        else if (x instanceof String) setString(i, (String) x);
        else if (x instanceof Integer || x instanceof Short || x instanceof Byte) setInt(i, ((Number) x).intValue());
        else if (x instanceof Long) setLong(i, (Long) x);
        else if (x instanceof Double) setDouble(i, (Double) x);
        else if (x instanceof Float) setFloat(i, (Float) x);
        else if (x instanceof BigDecimal) setBigDecimal(i, (BigDecimal) x);
        else if (x instanceof BigInteger) setBigDecimal(i, new BigDecimal((BigInteger) x));
        else if (x instanceof Boolean) setBoolean(i, (Boolean) x);
        else if (x instanceof byte[]) setBytes(i, (byte[]) x);
        else if (x instanceof Date) setDate(i, (Date) x);
        else if (x instanceof Time) setTime(i, (Time) x);
        else if (x instanceof Timestamp) setTimestamp(i, (Timestamp) x);
        else if (x instanceof java.util.Date) setTimestamp(i, new Timestamp(((java.util.Date) x).getTime()));
        else if (x instanceof LocalDate) setDate(i, Date.valueOf((LocalDate) x));
        else if (x instanceof LocalTime) setTime(i, Time.valueOf((LocalTime) x));
        else if (x instanceof LocalDateTime) setTimestamp(i, Timestamp.valueOf((LocalDateTime) x));
        else if (x instanceof Character) setString(i, x.toString());
        else if (x instanceof InputStream) setBinaryStream(i, (InputStream) x);
        else if (x instanceof Reader) setCharacterStream(i, (Reader) x);
        else if (x instanceof Blob) setBlob(i, (Blob) x);
        else if (x instanceof Clob) setClob(i, (Clob) x);
        else throw Odbc.unsupported("a parameter of class " + x.getClass().getName());
    }

    @Override
    public void setObject(int i, Object x, int targetSqlType) throws SQLException {
        setObject(i, x, targetSqlType, -1);
    }

    @Override
    public void setObject(int i, Object x, int targetSqlType, int scale) throws SQLException {
        if (x == null) {
            setNull(i, targetSqlType);
            return;
        }
        switch (targetSqlType) {
            case Types.CHAR: case Types.VARCHAR: case Types.LONGVARCHAR:
            case Types.NCHAR: case Types.NVARCHAR: case Types.LONGNVARCHAR:
                setString(i, x instanceof BigDecimal ? ((BigDecimal) x).toPlainString() : x.toString());
                return;
            case Types.DECIMAL: case Types.NUMERIC: {
                BigDecimal d = x instanceof Boolean ? ((Boolean) x ? BigDecimal.ONE : BigDecimal.ZERO)
                                                    : JdbcOdbcResultSet.decimal(x instanceof Number && !(x instanceof BigDecimal) ? x.toString() : x);
                setBigDecimal(i, scale >= 0 ? d.setScale(scale, java.math.RoundingMode.HALF_UP) : d);
                return;
            }
            case Types.BIGINT:
                setLong(i, JdbcOdbcResultSet.toLong(x instanceof Number ? x.toString() : x, Long.MIN_VALUE, Long.MAX_VALUE, "a long"));
                return;
            case Types.INTEGER: case Types.SMALLINT: case Types.TINYINT:
                setInt(i, (int) JdbcOdbcResultSet.toLong(x instanceof Number ? x.toString() : x, Integer.MIN_VALUE, Integer.MAX_VALUE, "an int"));
                return;
            case Types.DOUBLE: case Types.FLOAT:
                setDouble(i, JdbcOdbcResultSet.toDouble(x instanceof Number ? x.toString() : x));
                return;
            case Types.REAL:
                setFloat(i, (float) JdbcOdbcResultSet.toDouble(x instanceof Number ? x.toString() : x));
                return;
            case Types.BIT: case Types.BOOLEAN:
                setBoolean(i, JdbcOdbcResultSet.toBoolean(x instanceof Number ? x.toString() : x));
                return;
            default:
                Odbc.odbcType(targetSqlType);  // refuses the types ODBC has no code for
                setObject(i, x);
        }
    }

    @Override
    public void clearParameters() throws SQLException {
        checkOpen();
        Arrays.fill(params, null);
    }

    // ------------------------------------------------------------------
    // Descriptions

    @Override
    public ResultSetMetaData getMetaData() throws SQLException {
        synchronized (conn) {
            checkOpen();
            byte[] e = new byte[1];
            int columns = Odbc.N.numResultCols(h, e);
            if (!Odbc.ok(e[0])) throw conn.failure(h, e[0], "counting the result columns");
            return columns > 0 ? new JdbcOdbcResultSetMetaData(conn, h, columns) : null;
        }
    }

    @Override
    public ParameterMetaData getParameterMetaData() throws SQLException {
        checkOpen();
        return new Parameters();
    }

    /** Parameters as the driver describes them (SQLDescribeParam). */
    private final class Parameters implements ParameterMetaData {
        private int describe(int i, int which) throws SQLException {
            synchronized (conn) {
                checkOpen();
                if (i < 1 || i >= params.length) throw new SQLException("no parameter " + i, "07009");
                byte[] e = new byte[1];
                int v = Odbc.N.describeParam(h, i, which, e);
                if (!Odbc.ok(e[0])) throw conn.failure(h, e[0], "describing parameter " + i);
                return v;
            }
        }

        @Override public int getParameterCount() { return params.length - 1; }
        @Override public int isNullable(int i) throws SQLException { return describe(i, 4); }
        @Override public boolean isSigned(int i) throws SQLException { throw Odbc.unsupported("isSigned of a parameter"); }
        @Override public int getPrecision(int i) throws SQLException { return describe(i, 2); }
        @Override public int getScale(int i) throws SQLException { return describe(i, 3); }
        @Override public int getParameterType(int i) throws SQLException { return Odbc.jdbcType(describe(i, 1)); }
        @Override public String getParameterTypeName(int i) throws SQLException { throw Odbc.unsupported("the type name of a parameter"); }
        @Override public String getParameterClassName(int i) throws SQLException { return Odbc.className(getParameterType(i)); }
        @Override public int getParameterMode(int i) throws SQLException { describe(i, 0); return parameterModeIn; }
        @Override public <T> T unwrap(Class<T> iface) throws SQLException { return Odbc.unwrap(this, iface); }

        @Override public boolean isWrapperFor(Class<?> iface) { return iface.isInstance(this); }
    }

    @Override public String toString() { return "JdbcOdbcPreparedStatement[" + sql + "]"; }
}
