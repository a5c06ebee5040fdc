package qor.jdbc.odbc;

import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.util.List;

/**
 * A result set over rows held in memory: the catalog results, which the
 * driver reads whole from ODBC and reshapes into the columns JDBC names.
 * Values are String, Integer, Short or Boolean objects, or null.
 */
final class JdbcOdbcRows extends JdbcOdbcResultSet {
    private final String[] names;
    private final int[] types;
    private final List<Object[]> rows;
    private Object[] current;

    JdbcOdbcRows(String[] names, int[] types, List<Object[]> rows) {
        this.names = names;
        this.types = types;
        this.rows = rows;
    }

    @Override
    public boolean next() throws SQLException {
        checkOpen();
        if (afterLast) return false;
        if (row >= rows.size()) {
            afterLast = true;
            current = null;
            return false;
        }
        current = rows.get(row++);
        return true;
    }

    @Override
    protected Object value(int c, int kind) throws SQLException {
        checkColumn(c);
        Object v = current[c - 1];
        wasNull = v == null;
        return v;
    }

    @Override protected int columnType(int c) { return types[c - 1]; }
    @Override protected int columnCount() { return names.length; }
    @Override protected String label(int c) { return names[c - 1]; }

    @Override
    public ResultSetMetaData getMetaData() throws SQLException {
        checkOpen();
        return new JdbcOdbcResultSetMetaData(names, types);
    }

    @Override public void close() { closed = true; }
}
