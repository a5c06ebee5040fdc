package qor.jdbc.odbc;

import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.io.Reader;
import java.io.StringReader;
import java.math.BigDecimal;
import java.math.RoundingMode;
import java.net.MalformedURLException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.sql.Array;
import java.sql.Blob;
import java.sql.Clob;
import java.sql.Date;
import java.sql.NClob;
import java.sql.Ref;
import java.sql.ResultSet;
import java.sql.RowId;
import java.sql.SQLException;
import java.sql.SQLWarning;
import java.sql.SQLXML;
import java.sql.Statement;
import java.sql.Time;
import java.sql.Timestamp;
import java.sql.Types;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.LocalTime;
import java.util.Calendar;
import java.util.HashMap;
import java.util.Locale;
import java.util.Map;

/**
 * The forward-only, read-only result set: every getter by index and by
 * label, on top of one primitive, {@link #value}, which gives a column of
 * the current row as a Java object in the one form chosen for the column's
 * type (see kind()).  Subclasses read from an ODBC cursor or from rows
 * held in memory (catalog results).  The conversions between the Java
 * forms live here, so both read the same way.
 */
abstract class JdbcOdbcResultSet implements ResultSet {
    // The forms in which a column is read (see kind()).
    static final int K_INT = 1, K_STRING = 2, K_BYTES = 3, K_DATE = 4, K_TIME = 5, K_TIMESTAMP = 6;

    protected boolean closed;
    protected boolean wasNull;
    protected int row;              // 1-based number of the current row, 0 before the first
    protected boolean afterLast;
    private Map<String, Integer> labels, foldedLabels;

    /** Column {@code column} of the current row, read in form {@code kind}; null for SQL NULL, and sets wasNull. */
    protected abstract Object value(int column, int kind) throws SQLException;

    /** The java.sql.Types code of a column. */
    protected abstract int columnType(int column) throws SQLException;

    protected abstract int columnCount();

    protected abstract String label(int column) throws SQLException;

    protected void checkOpen() throws SQLException {
        if (closed) throw Odbc.closed("result set");
    }

    /** Checks that a row is current and {@code column} exists. */
    protected final void checkColumn(int column) throws SQLException {
        checkOpen();
        if (row == 0 || afterLast) throw new SQLException("no current row", "24000");
        if (column < 1 || column > columnCount())
            throw new SQLException("no column " + column + " (the result has " + columnCount() + ")", "07009");
    }

    /**
     * The first column whose label is {@code label}, compared without
     * regard to case.  Labels as the driver spells them are found without
     * folding the case of the argument on every call.
     */
    @Override
    public int findColumn(String label) throws SQLException {
        checkOpen();
        if (labels == null) {
            Map<String, Integer> exact = new HashMap<>(), folded = new HashMap<>();
            for (int c = columnCount(); c >= 1; c--) folded.put(label(c).toLowerCase(Locale.ROOT), c);
            // Each spelling leads to the first column matching it in any case.
            for (int c = 1; c <= columnCount(); c++) exact.put(label(c), folded.get(label(c).toLowerCase(Locale.ROOT)));
            labels = exact;
            foldedLabels = folded;
        }
        if (label == null) throw new SQLException("no column label given", "S0022");
        Integer c = labels.get(label);
        if (c == null) c = foldedLabels.get(label.toLowerCase(Locale.ROOT));
        if (c == null) throw new SQLException("no column labelled " + label, "S0022");
        return c;
    }

    @Override public boolean wasNull() throws SQLException { checkOpen(); return wasNull; }

    // ------------------------------------------------------------------
    // Conversions between the Java forms

    static SQLException mismatch(Object v, String to) {
        return new SQLException("the value " + (v instanceof byte[] ? "(bytes)" : "'" + v + "'")
                                + " cannot be read as " + to, "22018");
    }

    static BigDecimal decimal(Object v) throws SQLException {
        if (v instanceof BigDecimal) return (BigDecimal) v;
        if (v instanceof Integer || v instanceof Long || v instanceof Short) return BigDecimal.valueOf(((Number) v).longValue());
        if (v instanceof Double || v instanceof Float) {
            double d = ((Number) v).doubleValue();
            if (Double.isNaN(d) || Double.isInfinite(d)) throw mismatch(v, "a decimal");
            return new BigDecimal(Double.toString(d));
        }
        if (v instanceof Boolean) return (Boolean) v ? BigDecimal.ONE : BigDecimal.ZERO;
        if (v instanceof String) {
            try {
                return new BigDecimal(((String) v).trim());
            } catch (NumberFormatException e) {
                throw mismatch(v, "a number");
            }
        }
        throw mismatch(v, "a number");
    }

    static long toLong(Object v, long min, long max, String what) throws SQLException {
        long r;
        if (v instanceof Integer || v instanceof Long || v instanceof Short) {
            r = ((Number) v).longValue();
        } else if (v instanceof String) {
            String s = ((String) v).trim();
            try {
                r = Long.parseLong(s);
            } catch (NumberFormatException e) {
                r = integral(decimal(v), what);
            }
        } else if (v instanceof Boolean) {
            r = (Boolean) v ? 1 : 0;
        } else {
            r = integral(decimal(v), what);
        }
        if (r < min || r > max) throw new SQLException("the value " + v + " is out of range for " + what, "22003");
        return r;
    }

    // JDBC reads a fractional value as an integer by dropping the fraction.
    private static long integral(BigDecimal d, String what) throws SQLException {
        BigDecimal t = d.setScale(0, RoundingMode.DOWN);
        if (t.compareTo(BigDecimal.valueOf(Long.MIN_VALUE)) < 0 || t.compareTo(BigDecimal.valueOf(Long.MAX_VALUE)) > 0)
            throw new SQLException("the value " + d + " is out of range for " + what, "22003");
        return t.longValue();
    }

    static double toDouble(Object v) throws SQLException {
        if (v instanceof Double || v instanceof Float || v instanceof Integer || v instanceof Long || v instanceof Short)
            return ((Number) v).doubleValue();
        if (v instanceof String) {
            String s = ((String) v).trim();
            try {
                return Double.parseDouble(s);
            } catch (NumberFormatException e) {
                // The C library's spelling of the values without digits.
                if (s.equalsIgnoreCase("inf") || s.equalsIgnoreCase("+inf")) return Double.POSITIVE_INFINITY;
                if (s.equalsIgnoreCase("-inf")) return Double.NEGATIVE_INFINITY;
                if (s.equalsIgnoreCase("nan")) return Double.NaN;
                throw mismatch(v, "a number");
            }
        }
        return decimal(v).doubleValue();
    }

    static boolean toBoolean(Object v) throws SQLException {
        if (v instanceof Boolean) return (Boolean) v;
        if (v instanceof String) {
            String s = ((String) v).trim();
            if (s.equalsIgnoreCase("true") || s.equalsIgnoreCase("t")) return true;
            if (s.equalsIgnoreCase("false") || s.equalsIgnoreCase("f")) return false;
        }
        return decimal(v).signum() != 0;
    }

    static String toText(Object v) {
        if (v instanceof byte[]) {
            byte[] b = (byte[]) v;
            StringBuilder s = new StringBuilder(b.length * 2);
            for (byte x : b) s.append(Character.forDigit((x >> 4) & 15, 16)).append(Character.forDigit(x & 15, 16));
            return s.toString().toUpperCase(Locale.ROOT);
        }
        if (v instanceof BigDecimal) return ((BigDecimal) v).toPlainString();
        if (v instanceof Timestamp && ((Timestamp) v).getNanos() == 0) {
            String t = v.toString();
            return t.substring(0, t.length() - 2);  // no ".0" the data source did not write
        }
        return v.toString();
    }

    static byte[] toBytes(Object v) throws SQLException {
        if (v instanceof byte[]) return (byte[]) v;
        if (v instanceof String) return ((String) v).getBytes(StandardCharsets.UTF_8);
        throw mismatch(v, "bytes");
    }

    static Timestamp toTimestamp(Object v) throws SQLException {
        if (v instanceof Timestamp) return (Timestamp) v;
        if (v instanceof Date) return Timestamp.valueOf(((Date) v).toLocalDate().atStartOfDay());
        if (v instanceof String) {
            String s = ((String) v).trim();
            try {
                if (s.length() <= 10) return Timestamp.valueOf(parseDate(s).atStartOfDay());
                return Timestamp.valueOf(parseTimestamp(s));
            } catch (RuntimeException e) {
                throw mismatch(v, "a timestamp");
            }
        }
        throw mismatch(v, "a timestamp");
    }

    static Date toDate(Object v) throws SQLException {
        if (v instanceof Date) return (Date) v;
        if (v instanceof Timestamp) return Date.valueOf(((Timestamp) v).toLocalDateTime().toLocalDate());
        if (v instanceof String) {
            String s = ((String) v).trim();
            try {
                return Date.valueOf(s.length() <= 10 ? parseDate(s) : parseTimestamp(s).toLocalDate());
            } catch (RuntimeException e) {
                throw mismatch(v, "a date");
            }
        }
        throw mismatch(v, "a date");
    }

    static Time toTime(Object v) throws SQLException {
        if (v instanceof Time) return (Time) v;
        if (v instanceof Timestamp) return Time.valueOf(((Timestamp) v).toLocalDateTime().toLocalTime());
        if (v instanceof String) {
            String s = ((String) v).trim();
            try {
                return Time.valueOf(s.length() > 10 && s.indexOf(' ') > 0 ? parseTimestamp(s).toLocalTime() : parseTime(s));
            } catch (RuntimeException e) {
                throw mismatch(v, "a time");
            }
        }
        throw mismatch(v, "a time");
    }

    /** "[-]Y-M-D" as the bridge formats a DATE_STRUCT (years may be negative or wider than 4 digits). */
    static LocalDate parseDate(String s) {
        int start = s.startsWith("-") ? 1 : 0;
        int a = s.indexOf('-', start), b = s.indexOf('-', a + 1);
        if (a < 0 || b < 0) throw new IllegalArgumentException(s);
        return LocalDate.of(Integer.parseInt(s.substring(0, a)), Integer.parseInt(s.substring(a + 1, b)),
                            Integer.parseInt(s.substring(b + 1)));
    }

    static LocalTime parseTime(String s) {
        int dot = s.indexOf('.');
        String[] f = (dot < 0 ? s : s.substring(0, dot)).split(":");
        if (f.length != 3) throw new IllegalArgumentException(s);
        return LocalTime.of(Integer.parseInt(f[0]), Integer.parseInt(f[1]), Integer.parseInt(f[2]), nanos(s, dot));
    }

    static LocalDateTime parseTimestamp(String s) {
        int space = s.indexOf(' ') > 0 ? s.indexOf(' ') : s.indexOf('T');
        if (space < 0) throw new IllegalArgumentException(s);
        return LocalDateTime.of(parseDate(s.substring(0, space)), parseTime(s.substring(space + 1).trim()));
    }

    private static int nanos(String s, int dot) {
        if (dot < 0) return 0;
        String f = s.substring(dot + 1);
        if (f.isEmpty() || f.length() > 9) throw new IllegalArgumentException(s);
        for (int i = 0; i < f.length(); i++) if (!Character.isDigit(f.charAt(i))) throw new IllegalArgumentException(s);
        return Integer.parseInt((f + "000000000").substring(0, 9));
    }

    /** The same wall-clock value taken in the time zone of {@code cal}. */
    static long inZone(LocalDateTime t, Calendar cal) {
        Calendar c = (Calendar) cal.clone();
        c.clear();
        c.set(t.getYear(), t.getMonthValue() - 1, t.getDayOfMonth(), t.getHour(), t.getMinute(), t.getSecond());
        return c.getTimeInMillis();
    }

    // ------------------------------------------------------------------
    // Getters by index

    @Override
    public String getString(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? null : v instanceof String ? (String) v : toText(v);
    }

    /**
     * The one form in which column {@code c} is read from the driver,
     * whichever getter asks first: the form that loses nothing of the
     * column's type (integers as int, dates and times as their structures,
     * bytes as bytes, everything else as text: decimals and BIGINT, and
     * floating point too, whose text is as exact as the driver's double
     * and exact where a driver reports a column of integers as DOUBLE).  Every getter converts from it,
     * so a second getter on the same column gets the same value, and no
     * value is cut or zeroed by the driver's C conversions (text that is
     * no number is refused, a wide value is reported out of range).
     */
    protected final int kind(int c) throws SQLException {
        checkColumn(c);
        switch (columnType(c)) {
            case Types.INTEGER: case Types.SMALLINT: case Types.TINYINT: return K_INT;
            case Types.DATE: return K_DATE;
            case Types.TIME: return K_TIME;
            case Types.TIMESTAMP: return K_TIMESTAMP;
            case Types.BINARY: case Types.VARBINARY: case Types.LONGVARBINARY: return K_BYTES;
            default: return K_STRING;
        }
    }

    @Override
    public int getInt(int c) throws SQLException {
        Object v = value(c, kind(c));
        if (v == null) return 0;
        if (v instanceof Integer) return (Integer) v;
        return (int) toLong(v, Integer.MIN_VALUE, Integer.MAX_VALUE, "an int");
    }

    @Override
    public long getLong(int c) throws SQLException {
        // There is no 64-bit integer native: the text of the value is read.
        Object v = value(c, kind(c));
        return v == null ? 0 : toLong(v, Long.MIN_VALUE, Long.MAX_VALUE, "a long");
    }

    @Override
    public short getShort(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? 0 : (short) toLong(v, Short.MIN_VALUE, Short.MAX_VALUE, "a short");
    }

    @Override
    public byte getByte(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? 0 : (byte) toLong(v, Byte.MIN_VALUE, Byte.MAX_VALUE, "a byte");
    }

    @Override
    public boolean getBoolean(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v != null && toBoolean(v);
    }

    @Override
    public double getDouble(int c) throws SQLException {
        Object v = value(c, kind(c));
        if (v == null) return 0;
        return v instanceof Double ? (Double) v : toDouble(v);
    }

    @Override
    public float getFloat(int c) throws SQLException {
        Object v = value(c, kind(c));
        if (v == null) return 0;
        if (v instanceof Float) return (Float) v;
        if (v instanceof String) {
            try {
                return Float.parseFloat(((String) v).trim());
            } catch (NumberFormatException e) {
                return (float) toDouble(v);
            }
        }
        return (float) toDouble(v);
    }

    @Override
    public BigDecimal getBigDecimal(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? null : decimal(v);
    }

    @Override
    @Deprecated
    public BigDecimal getBigDecimal(int c, int scale) throws SQLException {
        BigDecimal d = getBigDecimal(c);
        return d == null ? null : d.setScale(scale, RoundingMode.HALF_UP);
    }

    @Override
    public byte[] getBytes(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? null : toBytes(v);
    }

    @Override
    public Date getDate(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? null : toDate(v);
    }

    @Override
    public Time getTime(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? null : toTime(v);
    }

    @Override
    public Timestamp getTimestamp(int c) throws SQLException {
        Object v = value(c, kind(c));
        return v == null ? null : toTimestamp(v);
    }

    @Override
    public Date getDate(int c, Calendar cal) throws SQLException {
        Date d = getDate(c);
        if (d == null || cal == null) return d;
        return new Date(inZone(d.toLocalDate().atStartOfDay(), cal));
    }

    @Override
    public Time getTime(int c, Calendar cal) throws SQLException {
        Time t = getTime(c);
        if (t == null || cal == null) return t;
        return new Time(inZone(LocalDate.of(1970, 1, 1).atTime(t.toLocalTime()), cal));
    }

    @Override
    public Timestamp getTimestamp(int c, Calendar cal) throws SQLException {
        Timestamp t = getTimestamp(c);
        if (t == null || cal == null) return t;
        Timestamp r = new Timestamp(inZone(t.toLocalDateTime(), cal));
        r.setNanos(t.getNanos());
        return r;
    }

    @Override
    public Object getObject(int c) throws SQLException {
        checkColumn(c);
        int type = columnType(c);
        switch (type) {
            case Types.TINYINT: case Types.SMALLINT: case Types.INTEGER: {
                int v = getInt(c);
                return wasNull ? null : (Object) v;
            }
            case Types.BIGINT: {
                long v = getLong(c);
                return wasNull ? null : (Object) v;
            }
            case Types.REAL: {
                float v = getFloat(c);
                return wasNull ? null : (Object) v;
            }
            case Types.FLOAT: case Types.DOUBLE: {
                double v = getDouble(c);
                return wasNull ? null : (Object) v;
            }
            case Types.BIT: case Types.BOOLEAN: {
                boolean v = getBoolean(c);
                return wasNull ? null : (Object) v;
            }
            case Types.NUMERIC: case Types.DECIMAL: return getBigDecimal(c);
            case Types.BINARY: case Types.VARBINARY: case Types.LONGVARBINARY: return getBytes(c);
            case Types.DATE: return getDate(c);
            case Types.TIME: return getTime(c);
            case Types.TIMESTAMP: return getTimestamp(c);
            default: return getString(c);
        }
    }

    @Override
    public <T> T getObject(int c, Class<T> type) throws SQLException {
        if (type == null) throw new SQLException("no class given", "HY009");
        Object v;
        if (type == String.class) v = getString(c);
        else if (type == Integer.class) { int x = getInt(c); v = wasNull ? null : x; }
        else if (type == Long.class) { long x = getLong(c); v = wasNull ? null : x; }
        else if (type == Short.class) { short x = getShort(c); v = wasNull ? null : x; }
        else if (type == Byte.class) { byte x = getByte(c); v = wasNull ? null : x; }
        else if (type == Double.class) { double x = getDouble(c); v = wasNull ? null : x; }
        else if (type == Float.class) { float x = getFloat(c); v = wasNull ? null : x; }
        else if (type == Boolean.class) { boolean x = getBoolean(c); v = wasNull ? null : x; }
        else if (type == BigDecimal.class) v = getBigDecimal(c);
        else if (type == byte[].class) v = getBytes(c);
        else if (type == Date.class) v = getDate(c);
        else if (type == Time.class) v = getTime(c);
        else if (type == Timestamp.class) v = getTimestamp(c);
        else if (type == LocalDate.class) { Date d = getDate(c); v = d == null ? null : d.toLocalDate(); }
        else if (type == LocalTime.class) { Time t = getTime(c); v = t == null ? null : t.toLocalTime(); }
        else if (type == LocalDateTime.class) { Timestamp t = getTimestamp(c); v = t == null ? null : t.toLocalDateTime(); }
        else if (type == Object.class) v = getObject(c);
        else throw Odbc.unsupported("getObject as " + type.getName());
        return type.cast(v);
    }

    @Override
    public Object getObject(int c, Map<String, Class<?>> map) throws SQLException {
        if (map == null || map.isEmpty()) return getObject(c);
        throw Odbc.unsupported("type maps");
    }

    @Override
    public InputStream getBinaryStream(int c) throws SQLException {
        byte[] b = getBytes(c);
        return b == null ? null : new ByteArrayInputStream(b);
    }

    @Override
    public InputStream getAsciiStream(int c) throws SQLException {
        String s = getString(c);
        return s == null ? null : new ByteArrayInputStream(s.getBytes(StandardCharsets.US_ASCII));
    }

    @Override
    @Deprecated
    public InputStream getUnicodeStream(int c) throws SQLException {
        String s = getString(c);
        return s == null ? null : new ByteArrayInputStream(s.getBytes(StandardCharsets.UTF_16BE));
    }

    @Override
    public Reader getCharacterStream(int c) throws SQLException {
        String s = getString(c);
        return s == null ? null : new StringReader(s);
    }

    @Override public String getNString(int c) throws SQLException { return getString(c); }
    @Override public Reader getNCharacterStream(int c) throws SQLException { return getCharacterStream(c); }

    @Override
    public URL getURL(int c) throws SQLException {
        String s = getString(c);
        try {
            return s == null ? null : new URL(s);
        } catch (MalformedURLException e) {
            throw new SQLException("the value is not a URL", "22018", e);
        }
    }

    @Override public Ref getRef(int c) throws SQLException { throw Odbc.unsupported("getRef"); }
    @Override public Blob getBlob(int c) throws SQLException { throw Odbc.unsupported("getBlob"); }
    @Override public Clob getClob(int c) throws SQLException { throw Odbc.unsupported("getClob"); }
    @Override public NClob getNClob(int c) throws SQLException { throw Odbc.unsupported("getNClob"); }
    @Override public Array getArray(int c) throws SQLException { throw Odbc.unsupported("getArray"); }
    @Override public RowId getRowId(int c) throws SQLException { throw Odbc.unsupported("getRowId"); }
    @Override public SQLXML getSQLXML(int c) throws SQLException { throw Odbc.unsupported("getSQLXML"); }

    // ------------------------------------------------------------------
    // Getters by label

    @Override public String getString(String l) throws SQLException { return getString(findColumn(l)); }
    @Override public boolean getBoolean(String l) throws SQLException { return getBoolean(findColumn(l)); }
    @Override public byte getByte(String l) throws SQLException { return getByte(findColumn(l)); }
    @Override public short getShort(String l) throws SQLException { return getShort(findColumn(l)); }
    @Override public int getInt(String l) throws SQLException { return getInt(findColumn(l)); }
    @Override public long getLong(String l) throws SQLException { return getLong(findColumn(l)); }
    @Override public float getFloat(String l) throws SQLException { return getFloat(findColumn(l)); }
    @Override public double getDouble(String l) throws SQLException { return getDouble(findColumn(l)); }
    @Override @Deprecated public BigDecimal getBigDecimal(String l, int scale) throws SQLException { return getBigDecimal(findColumn(l), scale); }
    @Override public BigDecimal getBigDecimal(String l) throws SQLException { return getBigDecimal(findColumn(l)); }
    @Override public byte[] getBytes(String l) throws SQLException { return getBytes(findColumn(l)); }
    @Override public Date getDate(String l) throws SQLException { return getDate(findColumn(l)); }
    @Override public Time getTime(String l) throws SQLException { return getTime(findColumn(l)); }
    @Override public Timestamp getTimestamp(String l) throws SQLException { return getTimestamp(findColumn(l)); }
    @Override public Date getDate(String l, Calendar cal) throws SQLException { return getDate(findColumn(l), cal); }
    @Override public Time getTime(String l, Calendar cal) throws SQLException { return getTime(findColumn(l), cal); }
    @Override public Timestamp getTimestamp(String l, Calendar cal) throws SQLException { return getTimestamp(findColumn(l), cal); }
    @Override public InputStream getAsciiStream(String l) throws SQLException { return getAsciiStream(findColumn(l)); }
    @Override @Deprecated public InputStream getUnicodeStream(String l) throws SQLException { return getUnicodeStream(findColumn(l)); }
    @Override public InputStream getBinaryStream(String l) throws SQLException { return getBinaryStream(findColumn(l)); }
    @Override public Reader getCharacterStream(String l) throws SQLException { return getCharacterStream(findColumn(l)); }
    @Override public Reader getNCharacterStream(String l) throws SQLException { return getNCharacterStream(findColumn(l)); }
    @Override public String getNString(String l) throws SQLException { return getNString(findColumn(l)); }
    @Override public Object getObject(String l) throws SQLException { return getObject(findColumn(l)); }
    @Override public <T> T getObject(String l, Class<T> type) throws SQLException { return getObject(findColumn(l), type); }
    @Override public Object getObject(String l, Map<String, Class<?>> map) throws SQLException { return getObject(findColumn(l), map); }
    @Override public URL getURL(String l) throws SQLException { return getURL(findColumn(l)); }
    @Override public Ref getRef(String l) throws SQLException { return getRef(findColumn(l)); }
    @Override public Blob getBlob(String l) throws SQLException { return getBlob(findColumn(l)); }
    @Override public Clob getClob(String l) throws SQLException { return getClob(findColumn(l)); }
    @Override public NClob getNClob(String l) throws SQLException { return getNClob(findColumn(l)); }
    @Override public Array getArray(String l) throws SQLException { return getArray(findColumn(l)); }
    @Override public RowId getRowId(String l) throws SQLException { return getRowId(findColumn(l)); }
    @Override public SQLXML getSQLXML(String l) throws SQLException { return getSQLXML(findColumn(l)); }

    // ------------------------------------------------------------------
    // Position and properties

    @Override public boolean isBeforeFirst() throws SQLException { checkOpen(); return row == 0 && !afterLast; }
    @Override public boolean isAfterLast() throws SQLException { checkOpen(); return afterLast && row > 0; }
    @Override public boolean isFirst() throws SQLException { checkOpen(); return row == 1 && !afterLast; }
    @Override public boolean isLast() throws SQLException { throw Odbc.unsupported("isLast on a forward-only result set"); }
    @Override public int getRow() throws SQLException { checkOpen(); return afterLast ? 0 : row; }
    @Override public boolean isClosed() { return closed; }

    private static SQLException forwardOnly() { return Odbc.unsupported("moving backwards or jumping in a forward-only result set"); }
    @Override public void beforeFirst() throws SQLException { throw forwardOnly(); }
    @Override public void afterLast() throws SQLException { throw forwardOnly(); }
    @Override public boolean first() throws SQLException { throw forwardOnly(); }
    @Override public boolean last() throws SQLException { throw forwardOnly(); }
    @Override public boolean absolute(int r) throws SQLException { throw forwardOnly(); }
    @Override public boolean relative(int r) throws SQLException { throw forwardOnly(); }
    @Override public boolean previous() throws SQLException { throw forwardOnly(); }

    @Override
    public void setFetchDirection(int direction) throws SQLException {
        checkOpen();
        if (direction != FETCH_FORWARD) throw forwardOnly();
    }

    @Override public int getFetchDirection() throws SQLException { checkOpen(); return FETCH_FORWARD; }
    @Override public int getType() throws SQLException { checkOpen(); return TYPE_FORWARD_ONLY; }
    @Override public int getConcurrency() throws SQLException { checkOpen(); return CONCUR_READ_ONLY; }
    @Override public int getHoldability() throws SQLException { checkOpen(); return CLOSE_CURSORS_AT_COMMIT; }
    @Override public String getCursorName() throws SQLException { throw Odbc.unsupported("getCursorName"); }
    @Override public SQLWarning getWarnings() throws SQLException { checkOpen(); return null; }
    @Override public void clearWarnings() throws SQLException { checkOpen(); }
    @Override public Statement getStatement() throws SQLException { checkOpen(); return null; }

    @Override
    public void setFetchSize(int rows) throws SQLException {
        checkOpen();
        if (rows < 0) throw new SQLException("a negative fetch size", "HY024");
    }

    @Override public int getFetchSize() throws SQLException { checkOpen(); return 1; }
    @Override public <T> T unwrap(Class<T> iface) throws SQLException { return Odbc.unwrap(this, iface); }

    @Override public boolean isWrapperFor(Class<?> iface) { return iface.isInstance(this); }

    // ------------------------------------------------------------------
    // Changes: the result set is read-only

    private static SQLException readOnly() { return Odbc.unsupported("changing a read-only result set"); }
    @Override public boolean rowUpdated() throws SQLException { throw readOnly(); }
    @Override public boolean rowInserted() throws SQLException { throw readOnly(); }
    @Override public boolean rowDeleted() throws SQLException { throw readOnly(); }
    @Override public void insertRow() throws SQLException { throw readOnly(); }
    @Override public void updateRow() throws SQLException { throw readOnly(); }
    @Override public void deleteRow() throws SQLException { throw readOnly(); }
    @Override public void refreshRow() throws SQLException { throw readOnly(); }
    @Override public void cancelRowUpdates() throws SQLException { throw readOnly(); }
    @Override public void moveToInsertRow() throws SQLException { throw readOnly(); }
    @Override public void moveToCurrentRow() throws SQLException { throw readOnly(); }
    @Override public void updateNull(int c) throws SQLException { throw readOnly(); }
    @Override public void updateBoolean(int c, boolean x) throws SQLException { throw readOnly(); }
    @Override public void updateByte(int c, byte x) throws SQLException { throw readOnly(); }
    @Override public void updateShort(int c, short x) throws SQLException { throw readOnly(); }
    @Override public void updateInt(int c, int x) throws SQLException { throw readOnly(); }
    @Override public void updateLong(int c, long x) throws SQLException { throw readOnly(); }
    @Override public void updateFloat(int c, float x) throws SQLException { throw readOnly(); }
    @Override public void updateDouble(int c, double x) throws SQLException { throw readOnly(); }
    @Override public void updateBigDecimal(int c, BigDecimal x) throws SQLException { throw readOnly(); }
    @Override public void updateString(int c, String x) throws SQLException { throw readOnly(); }
    @Override public void updateBytes(int c, byte[] x) throws SQLException { throw readOnly(); }
    @Override public void updateDate(int c, Date x) throws SQLException { throw readOnly(); }
    @Override public void updateTime(int c, Time x) throws SQLException { throw readOnly(); }
    @Override public void updateTimestamp(int c, Timestamp x) throws SQLException { throw readOnly(); }
    @Override public void updateAsciiStream(int c, InputStream x, int n) throws SQLException { throw readOnly(); }
    @Override public void updateBinaryStream(int c, InputStream x, int n) throws SQLException { throw readOnly(); }
    @Override public void updateCharacterStream(int c, Reader x, int n) throws SQLException { throw readOnly(); }
    @Override public void updateObject(int c, Object x, int s) throws SQLException { throw readOnly(); }
    @Override public void updateObject(int c, Object x) throws SQLException { throw readOnly(); }
    @Override public void updateNull(String l) throws SQLException { throw readOnly(); }
    @Override public void updateBoolean(String l, boolean x) throws SQLException { throw readOnly(); }
    @Override public void updateByte(String l, byte x) throws SQLException { throw readOnly(); }
    @Override public void updateShort(String l, short x) throws SQLException { throw readOnly(); }
    @Override public void updateInt(String l, int x) throws SQLException { throw readOnly(); }
    @Override public void updateLong(String l, long x) throws SQLException { throw readOnly(); }
    @Override public void updateFloat(String l, float x) throws SQLException { throw readOnly(); }
    @Override public void updateDouble(String l, double x) throws SQLException { throw readOnly(); }
    @Override public void updateBigDecimal(String l, BigDecimal x) throws SQLException { throw readOnly(); }
    @Override public void updateString(String l, String x) throws SQLException { throw readOnly(); }
    @Override public void updateBytes(String l, byte[] x) throws SQLException { throw readOnly(); }
    @Override public void updateDate(String l, Date x) throws SQLException { throw readOnly(); }
    @Override public void updateTime(String l, Time x) throws SQLException { throw readOnly(); }
    @Override public void updateTimestamp(String l, Timestamp x) throws SQLException { throw readOnly(); }
    @Override public void updateAsciiStream(String l, InputStream x, int n) throws SQLException { throw readOnly(); }
    @Override public void updateBinaryStream(String l, InputStream x, int n) throws SQLException { throw readOnly(); }
    @Override public void updateCharacterStream(String l, Reader x, int n) throws SQLException { throw readOnly(); }
    @Override public void updateObject(String l, Object x, int s) throws SQLException { throw readOnly(); }
    @Override public void updateObject(String l, Object x) throws SQLException { throw readOnly(); }
    @Override public void updateRef(int c, Ref x) throws SQLException { throw readOnly(); }
    @Override public void updateRef(String l, Ref x) throws SQLException { throw readOnly(); }
    @Override public void updateBlob(int c, Blob x) throws SQLException { throw readOnly(); }
    @Override public void updateBlob(String l, Blob x) throws SQLException { throw readOnly(); }
    @Override public void updateClob(int c, Clob x) throws SQLException { throw readOnly(); }
    @Override public void updateClob(String l, Clob x) throws SQLException { throw readOnly(); }
    @Override public void updateArray(int c, Array x) throws SQLException { throw readOnly(); }
    @Override public void updateArray(String l, Array x) throws SQLException { throw readOnly(); }
    @Override public void updateRowId(int c, RowId x) throws SQLException { throw readOnly(); }
    @Override public void updateRowId(String l, RowId x) throws SQLException { throw readOnly(); }
    @Override public void updateNString(int c, String x) throws SQLException { throw readOnly(); }
    @Override public void updateNString(String l, String x) throws SQLException { throw readOnly(); }
    @Override public void updateNClob(int c, NClob x) throws SQLException { throw readOnly(); }
    @Override public void updateNClob(String l, NClob x) throws SQLException { throw readOnly(); }
    @Override public void updateSQLXML(int c, SQLXML x) throws SQLException { throw readOnly(); }
    @Override public void updateSQLXML(String l, SQLXML x) throws SQLException { throw readOnly(); }
    @Override public void updateNCharacterStream(int c, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateNCharacterStream(String l, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateAsciiStream(int c, InputStream x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateBinaryStream(int c, InputStream x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateCharacterStream(int c, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateAsciiStream(String l, InputStream x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateBinaryStream(String l, InputStream x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateCharacterStream(String l, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateBlob(int c, InputStream x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateBlob(String l, InputStream x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateClob(int c, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateClob(String l, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateNClob(int c, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateNClob(String l, Reader x, long n) throws SQLException { throw readOnly(); }
    @Override public void updateNCharacterStream(int c, Reader x) throws SQLException { throw readOnly(); }
    @Override public void updateNCharacterStream(String l, Reader x) throws SQLException { throw readOnly(); }
    @Override public void updateAsciiStream(int c, InputStream x) throws SQLException { throw readOnly(); }
    @Override public void updateBinaryStream(int c, InputStream x) throws SQLException { throw readOnly(); }
    @Override public void updateCharacterStream(int c, Reader x) throws SQLException { throw readOnly(); }
    @Override public void updateAsciiStream(String l, InputStream x) throws SQLException { throw readOnly(); }
    @Override public void updateBinaryStream(String l, InputStream x) throws SQLException { throw readOnly(); }
    @Override public void updateCharacterStream(String l, Reader x) throws SQLException { throw readOnly(); }
    @Override public void updateBlob(int c, InputStream x) throws SQLException { throw readOnly(); }
    @Override public void updateBlob(String l, InputStream x) throws SQLException { throw readOnly(); }
    @Override public void updateClob(int c, Reader x) throws SQLException { throw readOnly(); }
    @Override public void updateClob(String l, Reader x) throws SQLException { throw readOnly(); }
    @Override public void updateNClob(int c, Reader x) throws SQLException { throw readOnly(); }
    @Override public void updateNClob(String l, Reader x) throws SQLException { throw readOnly(); }
}
