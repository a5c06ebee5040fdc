package qor.jdbc.odbc;

import java.sql.Connection;
import java.sql.Driver;
import java.sql.DriverManager;
import java.sql.DriverPropertyInfo;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.util.Properties;
import java.util.logging.Logger;

/**
 * The JDBC driver over the native bridge.  URLs are
 * {@code jdbc:odbc:<data source name>} or
 * {@code jdbc:odbc:<connection string>} (anything holding a '=', for
 * example {@code jdbc:odbc:DRIVER=SQLite3;Database=/path/db}).  The
 * properties "user" and "password" become UID and PWD of the connection
 * string.  The driver logs nothing, and no exception message carries the
 * connection string or the password.
 */
public final class JdbcOdbcDriver implements Driver {
    static final String PREFIX = "jdbc:odbc:";
    static final int MAJOR = 1, MINOR = 0;

    static {
        try {
            DriverManager.registerDriver(new JdbcOdbcDriver());
        } catch (SQLException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    @Override
    public boolean acceptsURL(String url) {
        return url != null && url.regionMatches(true, 0, PREFIX, 0, PREFIX.length());
    }

    @Override
    public Connection connect(String url, Properties info) throws SQLException {
        if (!acceptsURL(url)) return null;
        String rest = url.substring(PREFIX.length());
        if (rest.trim().isEmpty()) throw new SQLException("the URL names no data source", "08001");
        String user = info == null ? null : info.getProperty("user");
        String password = info == null ? null : info.getProperty("password");
        StringBuilder conn = new StringBuilder();
        if (rest.indexOf('=') < 0) conn.append("DSN=").append(value("DSN", rest));
        else conn.append(rest);
        if (user != null) separate(conn).append("UID=").append(value("UID", user));
        if (password != null) separate(conn).append("PWD=").append(value("PWD", password));
        return new JdbcOdbcConnection(url, conn.toString(), password);
    }

    private static StringBuilder separate(StringBuilder conn) {
        if (conn.length() > 0 && conn.charAt(conn.length() - 1) != ';') conn.append(';');
        return conn;
    }

    /**
     * A value as it may stand in a connection string: braced when it holds a
     * separator, so that a user name or password can never add keywords of
     * its own.  A value that braces cannot carry safely is refused; the
     * message names the keyword, never the value.
     */
    static String value(String keyword, String v) throws SQLException {
        // A braced value ends at the first '}', so that one cannot be carried.
        if (v.indexOf('\0') >= 0 || v.indexOf('}') >= 0)
            throw new SQLException("the " + keyword + " value holds a character a connection string cannot carry",
                                   "08001");
        boolean plain = !v.isEmpty() && v.equals(v.trim());
        for (int i = 0; plain && i < v.length(); i++) {
            char c = v.charAt(i);
            plain = c != ';' && c != '=' && c != '{';
        }
        return plain ? v : "{" + v + "}";
    }

    @Override
    public DriverPropertyInfo[] getPropertyInfo(String url, Properties info) {
        DriverPropertyInfo user = new DriverPropertyInfo("user", info == null ? null : info.getProperty("user"));
        user.description = "the user name, passed as UID";
        DriverPropertyInfo password = new DriverPropertyInfo("password", null);
        password.description = "the password, passed as PWD";
        return new DriverPropertyInfo[] {user, password};
    }

    @Override public int getMajorVersion() { return MAJOR; }
    @Override public int getMinorVersion() { return MINOR; }
    /** Not a full JDBC implementation: forward-only, read-only result sets, no call statements. */
    @Override public boolean jdbcCompliant() { return false; }

    @Override
    public Logger getParentLogger() throws SQLFeatureNotSupportedException {
        throw Odbc.unsupported("logging");
    }
}
