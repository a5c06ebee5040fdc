import java.io.ByteArrayInputStream;
import java.io.StringReader;
import java.lang.reflect.Field;
import java.math.BigDecimal;
import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.Date;
import java.sql.Driver;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.Statement;
import java.sql.Time;
import java.sql.Timestamp;
import java.sql.Types;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Properties;
import java.util.ServiceLoader;

import ost.test.PgCluster;
import qor.jdbc.odbc.JdbcOdbc;

import static ost.test.Checks.*;

/**
 * The JDBC driver in a real JVM over unixODBC, against whatever data source
 * the URL names (the SQLite3 driver, or PostgreSQL through psqlODBC).
 * Usage: JdbcTest <jdbc:odbc: URL | pg:<cluster state file>> <group> [user password]; each
 * group is one CTest entry and exits 1 when any check fails, 77 (skipped)
 * when the cluster of tests/support/pg_cluster.sh was not started.  Tables are named
 * after the group and dropped first, so a shared server is fine.
 */
public class JdbcTest {
    static String url, group;
    static Properties login = new Properties();

    public static void main(String[] args) throws Exception {
        group = args[1];
        // "pg:STATE": the tests' PostgreSQL cluster, or skipped without one.
        url = args[0].startsWith("pg:") ? "jdbc:odbc:" + PgCluster.connectionString(args[0].substring(3), group) : args[0];
        if (args.length >= 4) {
            login.setProperty("user", args[2]);
            login.setProperty("password", args[3]);
        }
        switch (group) {
            case "driver": driver(); break;
            case "types": types(); break;
            case "streams": streams(); break;
            case "metadata": metadata(); break;
            case "transactions": transactions(); break;
            case "errors": errors(); break;
            case "closed": closed(); break;
            case "threads": threads(); break;
            default: throw new IllegalArgumentException("unknown group " + group);
        }
        finish(group);
    }

    // ------------------------------------------------------------------
    // Helpers

    interface Body { void run() throws Exception; }

    /** Runs {@code body} and expects an SQLException of class {@code type}; returns it. */
    static SQLException fails(Class<? extends SQLException> type, String what, Body body) {
        try {
            body.run();
            check(false, what + ": no exception");
        } catch (SQLException e) {
            check(type.isInstance(e), what + ": " + e.getClass().getSimpleName() + " " + e.getMessage());
            return e;
        } catch (Exception e) {
            check(false, what + ": " + e);
        }
        return null;
    }

    static Connection connect() throws SQLException { return DriverManager.getConnection(url, login); }

    static boolean postgres(Connection c) throws SQLException {
        return c.getMetaData().getDatabaseProductName().toLowerCase().contains("postgres");
    }

    static String table(String name) { return group + "_" + name; }

    static void fresh(Connection c, String name, String columns) throws SQLException {
        try (Statement s = c.createStatement()) {
            s.executeUpdate("DROP TABLE IF EXISTS " + table(name));
            s.executeUpdate("CREATE TABLE " + table(name) + " (" + columns + ")");
        }
    }

    static int count(Connection c, String name) throws SQLException {
        try (Statement s = c.createStatement(); ResultSet rs = s.executeQuery("SELECT COUNT(*) FROM " + table(name))) {
            check(rs.next(), "a count row");
            return rs.getInt(1);
        }
    }

    static Object field(Object o, String name) throws Exception {
        for (Class<?> k = o.getClass(); k != null; k = k.getSuperclass()) {
            try {
                Field f = k.getDeclaredField(name);
                f.setAccessible(true);
                return f.get(o);
            } catch (NoSuchFieldException e) {
                // look in the superclass
            }
        }
        throw new NoSuchFieldException(name);
    }

    static String repeat(String s, int n) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < n; i++) b.append(s);
        return b.toString();
    }

    static byte[] bytes(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) (i * 7 + i / 251);
        return b;
    }

    // ------------------------------------------------------------------
    // Groups

    /** Registration through the service file, URL forms, login properties. */
    static void driver() throws Exception {
        boolean listed = false;
        for (Driver d : ServiceLoader.load(Driver.class))
            listed |= d.getClass().getName().equals("qor.jdbc.odbc.JdbcOdbcDriver");
        check(listed, "the driver is listed in META-INF/services/java.sql.Driver");
        Driver d = DriverManager.getDriver(url);
        check(d.acceptsURL("jdbc:odbc:SomeDsn") && d.acceptsURL("JDBC:ODBC:x=y"), "accepts jdbc:odbc: URLs");
        check(!d.acceptsURL("jdbc:postgresql://h/db") && d.connect("jdbc:other:x", new Properties()) == null,
              "leaves other URLs to other drivers");
        try (Connection c = connect()) {
            check(!c.isClosed() && c.isValid(1), "a connection string URL connects");
            eq(url, c.getMetaData().getURL(), "getURL");
        }
        // A password in the URL itself is not shown again.
        if (url.contains("SQLite3")) {
            try (Connection c = DriverManager.getConnection(url + ";PWD=hunter2", login)) {
                String shown = c.getMetaData().getURL() + " " + c;
                check(!shown.contains("hunter2") && shown.contains("PWD=********"), "the URL's password is masked: " + shown);
            }
        }
        // A data source name unixODBC does not know; the password given
        // must not appear in what is reported.
        Properties secret = new Properties();
        secret.setProperty("user", "someone");
        secret.setProperty("password", "Pa55-w0rd;DRIVER=x");
        SQLException e = fails(SQLException.class, "an unknown DSN",
                               () -> DriverManager.getConnection("jdbc:odbc:NoSuchDataSource" + group, secret));
        if (e != null) {
            eq("IM002", e.getSQLState(), "SQLSTATE of an unknown DSN");
            for (Throwable t = e; t != null; t = t instanceof SQLException ? ((SQLException) t).getNextException() : null)
                check(!String.valueOf(t.getMessage()).contains("Pa55"), "the password is not in the message: " + t.getMessage());
        }
        fails(SQLException.class, "a password a connection string cannot carry", () -> {
            Properties p = new Properties();
            p.setProperty("password", "a}b");
            DriverManager.getConnection(url, p).close();
        });
        fails(SQLException.class, "an empty URL", () -> DriverManager.getConnection("jdbc:odbc:", login));
        // The data source name form, through the odbc.ini of the test's
        // environment (ODBCINI), with the login of the properties.
        String dsn = System.getenv("JDBC_TEST_DSN");
        if (dsn != null) {
            Properties p = new Properties();
            p.setProperty("user", "me");
            p.setProperty("password", "se;cret{x");
            try (Connection c = DriverManager.getConnection("jdbc:odbc:" + dsn, p); Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT 6 * 7")) {
                check(rs.next(), "a row through the DSN");
                eq(42, rs.getInt(1), "a query through the DSN");
            }
        }
    }

    /** One row per case; every column a SQL type, written with the setters and read with the getters. */
    static void types() throws Exception {
        try (Connection c = connect()) {
            String binary = postgres(c) ? "BYTEA" : "BLOB";
            fresh(c, "t", "id INTEGER PRIMARY KEY, i INTEGER, big BIGINT, d DOUBLE PRECISION, r REAL, s VARCHAR(200),"
                          + " txt TEXT, b " + binary + ", n NUMERIC(24,6), dt DATE, tm TIME, ts TIMESTAMP");
            String unicode = "Grüße, Ørsted – 日本語テキスト – emoji 😀 end";
            String longText = repeat("αβγ-0123456789-", 7000);  // past any single piece, in two-byte characters
            Object[][] cases = {
                // id, int, long, double, float, string, text, bytes, decimal, date, time, timestamp
                {1, 42, 1234567890123L, 3.25, 1.5f, "plain", "x", new byte[] {1, 2, 3}, new BigDecimal("12345.678901"),
                 Date.valueOf("2024-02-29"), Time.valueOf("23:59:58"), Timestamp.valueOf("1999-12-31 23:59:58.123")},
                {2, Integer.MIN_VALUE, Long.MIN_VALUE, -1.0e-300, -2.5f, unicode, longText, bytes(70000),
                 new BigDecimal("-0.000001"), Date.valueOf("1900-01-01"), Time.valueOf("00:00:00"),
                 Timestamp.valueOf("1970-01-01 00:00:00")},
                {3, Integer.MAX_VALUE, Long.MAX_VALUE, 1.23456789012345e300, 3.4e38f, "", "'quoted' \"and\" \\",
                 new byte[] {0, 0, (byte) 255, 0}, new BigDecimal("999999999999999999"), Date.valueOf("9999-12-31"),
                 Time.valueOf("12:00:01"), Timestamp.valueOf("2038-01-19 03:14:08.5")},
                {4, null, null, null, null, null, null, null, null, null, null, null},
            };
            try (PreparedStatement ins = c.prepareStatement("INSERT INTO " + table("t")
                    + " (id, i, big, d, r, s, txt, b, n, dt, tm, ts) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {
                for (Object[] k : cases) {
                    ins.setInt(1, (Integer) k[0]);
                    if (k[1] == null) ins.setNull(2, Types.INTEGER); else ins.setInt(2, (Integer) k[1]);
                    if (k[2] == null) ins.setNull(3, Types.BIGINT); else ins.setLong(3, (Long) k[2]);
                    if (k[3] == null) ins.setNull(4, Types.DOUBLE); else ins.setDouble(4, (Double) k[3]);
                    if (k[4] == null) ins.setNull(5, Types.REAL); else ins.setFloat(5, (Float) k[4]);
                    ins.setString(6, (String) k[5]);
                    ins.setString(7, (String) k[6]);
                    ins.setBytes(8, (byte[]) k[7]);
                    ins.setBigDecimal(9, (BigDecimal) k[8]);
                    ins.setDate(10, (Date) k[9]);
                    ins.setTime(11, (Time) k[10]);
                    ins.setTimestamp(12, (Timestamp) k[11]);
                    eq(1, ins.executeUpdate(), "rows inserted for case " + k[0]);
                }
            }
            try (PreparedStatement q = c.prepareStatement("SELECT id, i, big, d, r, s, txt, b, n, dt, tm, ts FROM "
                    + table("t") + " WHERE id = ?")) {
                for (Object[] k : cases) {
                    q.setInt(1, (Integer) k[0]);
                    try (ResultSet rs = q.executeQuery()) {
                        check(rs.next(), "row " + k[0]);
                        String at = "case " + k[0] + " ";
                        // By index, in column order.
                        eq(k[0], rs.getInt(1), at + "getInt id");
                        Integer i = rs.getInt(2);
                        eq(k[1] == null, rs.wasNull(), at + "wasNull int");
                        eq(k[1] == null ? (Object) 0 : k[1], i, at + "getInt");
                        Long l = rs.getLong(3);
                        eq(k[2] == null, rs.wasNull(), at + "wasNull long");
                        eq(k[2] == null ? (Object) 0L : k[2], l, at + "getLong");
                        eq(k[3] == null ? (Object) 0.0 : k[3], rs.getDouble(4), at + "getDouble");
                        eq(k[4] == null ? (Object) 0.0f : k[4], rs.getFloat(5), at + "getFloat");
                        eq(k[5], rs.getString(6), at + "getString");
                        eq(k[6], rs.getString(7), at + "getString of a long text");
                        eq(k[7], rs.getBytes(8), at + "getBytes");
                        eq(k[8], rs.getBigDecimal(9), at + "getBigDecimal");
                        eq(k[9], rs.getDate(10), at + "getDate");
                        eq(k[10], rs.getTime(11), at + "getTime");
                        eq(k[11], rs.getTimestamp(12), at + "getTimestamp");
                        check(rs.wasNull() == (k[11] == null), at + "wasNull of the last column read");
                        // Again by label and in other forms: each column is read once from the driver.
                        eq(k[1] == null ? null : String.valueOf(k[1]), rs.getString("I"), at + "getString by label");
                        eq(k[2], rs.getObject("big") == null ? null : rs.getLong("big"), at + "getLong by label");
                        eq(k[5], rs.getObject("s"), at + "getObject of a VARCHAR");
                        eq(k[9], rs.getObject("dt", java.time.LocalDate.class) == null ? null
                                     : Date.valueOf(rs.getObject("dt", java.time.LocalDate.class)), at + "getObject as LocalDate");
                        eq(k[7], rs.getObject(8), at + "getObject of a binary column");
                        check(!rs.next(), at + "one row only");
                    }
                }
            }
            // Calendars: the stored wall-clock time taken in another zone, both ways.
            java.util.Calendar utc = java.util.Calendar.getInstance(java.util.TimeZone.getTimeZone("UTC"));
            Timestamp moment = Timestamp.from(java.time.Instant.parse("2020-06-01T12:30:00Z"));
            try (PreparedStatement up = c.prepareStatement("UPDATE " + table("t") + " SET ts = ? WHERE id = 4")) {
                up.setTimestamp(1, moment, utc);
                eq(1, up.executeUpdate(), "rows updated");
            }
            try (Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT ts FROM " + table("t") + " WHERE id = 4")) {
                check(rs.next(), "the calendar row");
                eq(Timestamp.valueOf("2020-06-01 12:30:00"), rs.getTimestamp(1), "stored as UTC wall-clock time");
                eq(moment, rs.getTimestamp(1, utc), "read back through the UTC calendar");
            }
            // Text and wide values read as numbers: parsed, refused, or out of range; never cut or zero.
            try (Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT 'abc', '42', '3.75', big, s, n FROM " + table("t") + " WHERE id = 3")) {
                check(rs.next(), "the conversion row");
                SQLException e = fails(SQLException.class, "getInt of 'abc'", () -> rs.getInt(1));
                eq("22018", e == null ? null : e.getSQLState(), "SQLSTATE of text that is no number");
                fails(SQLException.class, "getDouble of 'abc'", () -> rs.getDouble(1));
                eq(42, rs.getInt(2), "getInt of '42'");
                eq(3, rs.getInt(3), "getInt of '3.75' drops the fraction");
                eq(3.75, rs.getDouble(3), "getDouble of '3.75'");
                e = fails(SQLException.class, "getInt of Long.MAX_VALUE", () -> rs.getInt(4));
                eq("22003", e == null ? null : e.getSQLState(), "SQLSTATE of a value out of range");
                eq((double) Long.MAX_VALUE, rs.getDouble(4), "getDouble of a BIGINT");
                fails(SQLException.class, "getInt of an empty text", () -> rs.getInt(5));
                eq(new BigDecimal("999999999999999999"), rs.getBigDecimal(6), "getBigDecimal of a wide NUMERIC");
                fails(SQLException.class, "getInt of a NUMERIC past the int range", () -> rs.getInt(6));
            }
            try (Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT i, d FROM " + table("t") + " WHERE id = 1")) {
                check(rs.next(), "the row read twice");
                eq(42.0, rs.getDouble(1), "getDouble of an INTEGER");
                eq("42", rs.getString(1), "then getString of it");
                eq(3, rs.getInt(2), "getInt of a DOUBLE 3.25");
                eq(3.25, rs.getDouble(2), "then getDouble of it");
            }
            // setObject and the typed null of every setter, in one row.
            try (PreparedStatement ins = c.prepareStatement("INSERT INTO " + table("t") + " (id, i, big, s, n, dt, ts)"
                                                            + " VALUES (?, ?, ?, ?, ?, ?, ?)")) {
                ins.setObject(1, 5);
                ins.setObject(2, (short) -7);
                ins.setObject(3, 7L << 40);
                ins.setObject(4, 'c');
                ins.setObject(5, "2.5", Types.DECIMAL, 2);
                ins.setObject(6, java.time.LocalDate.of(2001, 2, 3));
                ins.setObject(7, java.time.LocalDateTime.of(2001, 2, 3, 4, 5, 6));
                ins.executeUpdate();
            }
            try (Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT i, big, s, n, dt, ts FROM " + table("t") + " WHERE id = 5")) {
                check(rs.next(), "the setObject row");
                eq(-7, rs.getInt(1), "setObject short");
                eq(7L << 40, rs.getLong(2), "setObject long");
                eq("c", rs.getString(3), "setObject char");
                eq(new BigDecimal("2.50"), rs.getBigDecimal(4), "setObject decimal with scale");
                eq(Date.valueOf("2001-02-03"), rs.getDate(5), "setObject LocalDate");
                eq(Timestamp.valueOf("2001-02-03 04:05:06"), rs.getTimestamp(6), "setObject LocalDateTime");
            }
            batches(c);
        }
    }

    /** Batches, and execute() reporting a result set or an update count. */
    static void batches(Connection c) throws Exception {
        fresh(c, "b", "k INTEGER, v VARCHAR(10)");
        try (PreparedStatement p = c.prepareStatement("INSERT INTO " + table("b") + " VALUES (?, ?)")) {
            for (int i = 1; i <= 3; i++) {
                p.setInt(1, i);
                p.setString(2, "v" + i);
                p.addBatch();
            }
            eq("[1, 1, 1]", Arrays.toString(p.executeBatch()), "prepared batch counts");
        }
        try (Statement s = c.createStatement()) {
            s.addBatch("UPDATE " + table("b") + " SET v = 'x' WHERE k >= 2");
            s.addBatch("DELETE FROM " + table("b") + " WHERE k = 3");
            eq("[2, 1]", Arrays.toString(s.executeBatch()), "statement batch counts");
            check(!s.execute("UPDATE " + table("b") + " SET v = 'y'"), "execute of an update reports no result set");
            eq(2, s.getUpdateCount(), "its update count");
            eq(null, s.getResultSet(), "and no result set");
            check(s.execute("SELECT v FROM " + table("b") + " ORDER BY k"), "execute of a query reports a result set");
            eq(-1, s.getUpdateCount(), "no update count for a query");
            ResultSet rs = s.getResultSet();
            check(rs.next() && "y".equals(rs.getString(1)), "the query's first row");
            check(!s.getMoreResults() && rs.isClosed(), "no more results; the result set is closed");
            eq(-1, s.getUpdateCount(), "no update count after the last result");
        }
    }

    /** Streams through data at execution, with and without a length; binary with NULs, text with surrogates. */
    static void streams() throws Exception {
        try (Connection c = connect()) {
            String binary = postgres(c) ? "BYTEA" : "BLOB";
            fresh(c, "s", "id INTEGER, b " + binary + ", t TEXT");
            byte[] big = bytes(300001);
            String text = repeat("ab😀cd€", 20000);  // surrogate pairs across every 8192-char chunk
            Object[][] cases = {{1, big, text, true}, {2, new byte[0], "", true}, {3, bytes(10), "ü", false}};
            try (PreparedStatement ins = c.prepareStatement("INSERT INTO " + table("s") + " VALUES (?, ?, ?)")) {
                for (Object[] k : cases) {
                    byte[] b = (byte[]) k[1];
                    String t = (String) k[2];
                    ins.setInt(1, (Integer) k[0]);
                    if ((Boolean) k[3]) {
                        ins.setBinaryStream(2, new ByteArrayInputStream(b), b.length);
                        ins.setCharacterStream(3, new StringReader(t), t.length());
                    } else {
                        ins.setBinaryStream(2, new ByteArrayInputStream(b));
                        ins.setCharacterStream(3, new StringReader(t));
                    }
                    eq(1, ins.executeUpdate(), "streamed insert " + k[0]);
                    check(((List<?>) field(ins, "pinned")).isEmpty(), "nothing stays pinned after an execution");
                }
                // A stream shorter than it claims is refused and nothing is stored.
                ins.setInt(1, 9);
                ins.setBinaryStream(2, new ByteArrayInputStream(new byte[10]), 20);
                ins.setString(3, "x");
                fails(SQLException.class, "a short stream", ins::executeUpdate);
            }
            eq(3, count(c, "s"), "rows after the refused stream");
            try (Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT id, b, t FROM " + table("s") + " ORDER BY id")) {
                for (Object[] k : cases) {
                    check(rs.next(), "row " + k[0]);
                    eq(k[1], rs.getBytes(2), "stream bytes " + k[0]);
                    eq(k[2], rs.getString(3), "stream text " + k[0]);
                }
            }
            try (Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT b, t FROM " + table("s") + " WHERE id = 1")) {
                check(rs.next(), "row for the stream getters");
                eq(big, rs.getBinaryStream(1).readAllBytes(), "getBinaryStream");
                char[] back = new char[text.length() + 1];
                int n = 0, r;
                java.io.Reader in = rs.getCharacterStream(2);
                while ((r = in.read(back, n, back.length - n)) > 0) n += r;
                eq(text, new String(back, 0, n), "getCharacterStream");
            }
        }
    }

    static void metadata() throws Exception {
        try (Connection c = connect()) {
            fresh(c, "m", "id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), born DATE");
            DatabaseMetaData md = c.getMetaData();
            check(!md.getDatabaseProductName().isEmpty(), "product name");
            check(!md.getDatabaseProductVersion().isEmpty(), "product version");
            check(md.getDatabaseMajorVersion() > 0, "major version from the product version");
            check(md.getDriverName().startsWith("JDBC-ODBC driver over "), "driver name " + md.getDriverName());
            if (url.contains("SQLite3")) eq("SQLite", md.getDatabaseProductName(), "product name of SQLite");
            check(md.supportsResultSetType(ResultSet.TYPE_FORWARD_ONLY)
                  && !md.supportsResultSetType(ResultSet.TYPE_SCROLL_INSENSITIVE), "result set types");
            check(md.supportsTransactions(), "supports transactions");

            String name = table("m");
            List<String> found = new ArrayList<>();
            try (ResultSet rs = md.getTables(null, null, name, new String[] {"TABLE"})) {
                eq("TABLE_CAT", rs.getMetaData().getColumnLabel(1), "JDBC column names of getTables");
                while (rs.next()) found.add(rs.getString("TABLE_NAME") + "/" + rs.getString("TABLE_TYPE"));
            }
            eq(List.of(name + "/TABLE"), found, "getTables");

            List<String> columns = new ArrayList<>();
            try (ResultSet rs = md.getColumns(null, null, name, "%")) {
                while (rs.next())
                    columns.add(rs.getInt("ORDINAL_POSITION") + ":" + rs.getString("COLUMN_NAME") + ":"
                                + rs.getInt("DATA_TYPE") + ":" + rs.getString("IS_NULLABLE"));
            }
            eq(List.of("1:id:" + Types.INTEGER + ":NO", "2:name:" + Types.VARCHAR + ":YES",
                       "3:born:" + Types.DATE + ":YES"),
               columns, "getColumns (position, name, java.sql type, nullability)");

            try (ResultSet rs = md.getPrimaryKeys(null, null, name)) {
                check(rs.next(), "a primary key column");
                eq("id", rs.getString("COLUMN_NAME"), "primary key column");
                eq((short) 1, rs.getShort("KEY_SEQ"), "KEY_SEQ");
                check(!rs.next(), "one primary key column");
            }

            List<Integer> types = new ArrayList<>();
            try (ResultSet rs = md.getTypeInfo()) {
                while (rs.next()) {
                    types.add(rs.getInt("DATA_TYPE"));
                    check(rs.getString("TYPE_NAME") != null, "TYPE_NAME");
                }
            }
            check(types.contains(Types.INTEGER) && types.contains(Types.VARCHAR), "getTypeInfo lists INTEGER and VARCHAR");
            List<Integer> sorted = new ArrayList<>(types);
            sorted.sort(null);
            eq(sorted, types, "getTypeInfo sorted by DATA_TYPE");

            try (Statement s = c.createStatement();
                 ResultSet rs = s.executeQuery("SELECT id AS \"Key\", name, born FROM " + name)) {
                ResultSetMetaData r = rs.getMetaData();
                eq(3, r.getColumnCount(), "column count");
                eq("Key", r.getColumnLabel(1), "label of an aliased column");
                eq(Types.INTEGER, r.getColumnType(1), "type of id");
                eq(Types.VARCHAR, r.getColumnType(2), "type of name");
                eq(Types.DATE, r.getColumnType(3), "type of a DATE column (ODBC 9 becomes 91)");
                eq("java.sql.Date", r.getColumnClassName(3), "class of a DATE column");
                eq(1, rs.findColumn("key"), "findColumn ignores case");
                eq(1, rs.findColumn("Key"), "findColumn with the label's own spelling");
                try (Statement t = c.createStatement();
                     ResultSet two = t.executeQuery("SELECT 1 AS \"x\", 2 AS \"X\"")) {
                    check(two.next(), "the row of two labels");
                    eq(1, two.findColumn("X"), "the first column matching in any case wins");
                    eq(1, two.getInt("X"), "getInt by a label two columns match");
                }
                fails(SQLException.class, "findColumn of an unknown label", () -> rs.findColumn("nope"));
                fails(SQLException.class, "column 0", () -> r.getColumnType(0));
            }
        }
    }

    static void transactions() throws Exception {
        try (Connection a = connect(); Connection b = connect()) {
            fresh(a, "x", "v INTEGER");
            check(a.getAutoCommit(), "auto-commit is on at first");
            fails(SQLException.class, "commit in auto-commit mode", a::commit);
            a.setAutoCommit(false);
            try (Statement s = a.createStatement()) {
                s.executeUpdate("INSERT INTO " + table("x") + " VALUES (1)");
                eq(1, count(a, "x"), "own uncommitted row is visible");
                a.rollback();
                eq(0, count(a, "x"), "rollback undoes the insert");
                s.executeUpdate("INSERT INTO " + table("x") + " VALUES (2)");
                a.commit();
            }
            eq(1, count(b, "x"), "committed row seen by another connection");
            try (Statement s = a.createStatement()) {
                s.executeUpdate("INSERT INTO " + table("x") + " VALUES (3)");
            }
            a.setAutoCommit(true);  // commits the open transaction
            eq(2, count(b, "x"), "switching auto-commit on commits");
            a.setAutoCommit(false);
            try (Statement s = a.createStatement()) {
                s.executeUpdate("INSERT INTO " + table("x") + " VALUES (4)");
            }
        }
        // Closing with work not committed undoes it.
        try (Connection c = connect()) {
            eq(2, count(c, "x"), "uncommitted work of a closed connection is gone");
        }
    }

    static void errors() throws Exception {
        try (Connection c = connect()) {
            fresh(c, "e", "id INTEGER PRIMARY KEY");
            try (Statement s = c.createStatement()) {
                for (String bad : new String[] {"SELEC 1", "SELECT * FROM " + table("missing")}) {
                    SQLException e = fails(SQLException.class, "bad SQL " + bad, () -> s.executeQuery(bad));
                    if (e != null) {
                        check(e.getSQLState() != null && e.getSQLState().length() == 5 && !e.getSQLState().startsWith("00"),
                              "an SQLSTATE for " + bad + ": " + e.getSQLState());
                        check(e.getMessage() != null && !e.getMessage().isEmpty(), "a native message for " + bad);
                    }
                }
                s.executeUpdate("INSERT INTO " + table("e") + " VALUES (1)");
                SQLException dup = fails(SQLException.class, "a duplicate key",
                                         () -> s.executeUpdate("INSERT INTO " + table("e") + " VALUES (1)"));
                if (dup != null && postgres(c)) eq("23505", dup.getSQLState(), "SQLSTATE of a duplicate key");
                check(dup == null || dup.getSQLState().length() == 5, "SQLSTATE of a duplicate key");
                // The statement stays usable after a failure.
                eq(1, count(c, "e"), "one row after the refused duplicate");
                fails(SQLException.class, "executeQuery of an update",
                      () -> s.executeQuery("UPDATE " + table("e") + " SET id = 1"));
                fails(SQLException.class, "executeUpdate of a query",
                      () -> s.executeUpdate("SELECT id FROM " + table("e")));
                fails(SQLException.class, "a NUL in SQL", () -> s.execute("SELECT 1\0; DROP TABLE x"));
            }
            try (PreparedStatement p = c.prepareStatement("SELECT id FROM " + table("e") + " WHERE id = ?")) {
                SQLException e = fails(SQLException.class, "a parameter without value", p::executeQuery);
                eq("07002", e == null ? null : e.getSQLState(), "SQLSTATE of a missing parameter");
                fails(SQLException.class, "parameter 2 of one", () -> p.setInt(2, 1));
                p.setInt(1, 1);
                try (ResultSet rs = p.executeQuery()) {
                    fails(SQLException.class, "a getter before next", () -> rs.getInt(1));
                    check(rs.next(), "one row");
                    fails(SQLException.class, "column 2 of one", () -> rs.getInt(2));
                    fails(SQLFeatureNotSupportedException.class, "previous on a forward-only result", rs::previous);
                    fails(SQLFeatureNotSupportedException.class, "updating a read-only result", () -> rs.updateInt(1, 2));
                    fails(SQLFeatureNotSupportedException.class, "getBlob", () -> rs.getBlob(1));
                }
            }
            fails(SQLFeatureNotSupportedException.class, "a scrollable statement",
                  () -> c.createStatement(ResultSet.TYPE_SCROLL_INSENSITIVE, ResultSet.CONCUR_READ_ONLY));
            fails(SQLFeatureNotSupportedException.class, "prepareCall", () -> c.prepareCall("{call x}"));
            fails(SQLFeatureNotSupportedException.class, "savepoints", c::setSavepoint);
            fails(SQLFeatureNotSupportedException.class, "getUDTs", () -> c.getMetaData().getUDTs(null, null, null, null));
        }
    }

    /** Closed objects refuse use; closing a connection closes what it made and frees the handles. */
    static void closed() throws Exception {
        Connection c = connect();
        fresh(c, "c", "v INTEGER");
        Statement s = c.createStatement();
        s.executeUpdate("INSERT INTO " + table("c") + " VALUES (1)");
        s.executeUpdate("INSERT INTO " + table("c") + " VALUES (2)");
        ResultSet rs = s.executeQuery("SELECT v FROM " + table("c"));
        check(rs.next(), "a row");
        PreparedStatement p = c.prepareStatement("SELECT v FROM " + table("c") + " WHERE v = ?");
        p.setInt(1, 2);
        ResultSet prs = p.executeQuery();
        int sh = (Integer) field(s, "h"), ph = (Integer) field(p, "h"), dbc = (Integer) field(c, "dbc");

        // A statement executed again closes its open result set.
        ResultSet second = s.executeQuery("SELECT v FROM " + table("c"));
        check(rs.isClosed(), "executing again closes the previous result set");
        fails(SQLException.class, "next on a replaced result set", rs::next);
        second.close();
        fails(SQLException.class, "getInt on a closed result set", () -> second.getInt(1));
        check(!s.isClosed(), "closing a result set leaves its statement open");

        c.close();
        check(c.isClosed() && s.isClosed() && p.isClosed() && prs.isClosed(),
              "closing the connection closes its statements and result sets");
        fails(SQLException.class, "createStatement on a closed connection", c::createStatement);
        fails(SQLException.class, "execute on a statement of a closed connection", () -> s.execute("SELECT 1"));
        fails(SQLException.class, "next on a result set of a closed connection", prs::next);
        fails(SQLException.class, "setInt on a closed prepared statement", () -> p.setInt(1, 1));
        fails(SQLException.class, "getMetaData of a closed connection", c::getMetaData);
        c.close();  // a second close does nothing
        s.close();

        // The bridge no longer knows the handles.
        JdbcOdbc raw = new JdbcOdbc();
        byte[] e = new byte[2];
        raw.fetch(sh, e);
        eq(-2, (int) e[0], "the statement handle is freed");
        raw.fetch(ph, e);
        eq(-2, (int) e[0], "the prepared statement's handle is freed");
        raw.getConnectOption(dbc, 102, e);
        eq(-2, (int) e[0], "the connection handle is freed");

        // Many objects opened and closed leave nothing behind that stops new ones.
        for (int i = 0; i < 300; i++) {
            try (Connection k = connect(); PreparedStatement q = k.prepareStatement("SELECT ? ")) {
                q.setString(1, "round " + i);
                try (ResultSet r = q.executeQuery()) {
                    check(r.next(), "round " + i);
                    if (i % 100 == 0) eq("round " + i, r.getString(1), "value of round " + i);
                }
            }
        }
    }

    /** Two connections used by two threads at once, each with its own table. */
    static void threads() throws Exception {
        final int rows = 400;
        List<Throwable> errors = new ArrayList<>();
        Thread[] threads = new Thread[2];
        long[] sums = new long[2];
        for (int t = 0; t < threads.length; t++) {
            final int me = t;
            threads[t] = new Thread(() -> {
                try (Connection c = connect()) {
                    String name = "t" + me;
                    synchronized (JdbcTest.class) {
                        fresh(c, name, "k INTEGER, v VARCHAR(40)");
                    }
                    c.setAutoCommit(false);
                    try (PreparedStatement ins = c.prepareStatement("INSERT INTO " + table(name) + " VALUES (?, ?)")) {
                        for (int i = 0; i < rows; i++) {
                            ins.setInt(1, i * (me + 1));
                            ins.setString(2, "thread " + me + " row " + i + " ü");
                            ins.executeUpdate();
                        }
                    }
                    c.commit();
                    for (int pass = 0; pass < 5; pass++) {
                        long sum = 0;
                        try (Statement s = c.createStatement();
                             ResultSet rs = s.executeQuery("SELECT k, v FROM " + table(name))) {
                            while (rs.next()) {
                                sum += rs.getInt(1);
                                if (!rs.getString(2).startsWith("thread " + me + " ")) throw new AssertionError(rs.getString(2));
                            }
                        }
                        sums[me] = sum;
                    }
                } catch (Throwable x) {
                    synchronized (errors) {
                        errors.add(x);
                    }
                }
            });
        }
        for (Thread t : threads) t.start();
        for (Thread t : threads) t.join();
        for (Throwable x : errors) check(false, "thread failed: " + x);
        long expected = (long) rows * (rows - 1) / 2;
        eq(expected, sums[0], "sum read by thread 0");
        eq(2 * expected, sums[1], "sum read by thread 1");
    }
}
