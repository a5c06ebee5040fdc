package qor.jdbc.odbc;

import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Types;

/**
 * The description of a result's columns, either asked of the driver
 * (SQLColAttributes on the statement, all columns at once) or given by the
 * catalog results this driver builds itself.
 */
final class JdbcOdbcResultSetMetaData implements ResultSetMetaData {
    private final int count;
    private final String[] labels, names, typeNames, tables, schemas, catalogs;
    private final int[] types, precision, scale, displaySize, nullable, searchable, updatable;
    private final boolean[] signed, autoIncrement, caseSensitive, currency;

    private JdbcOdbcResultSetMetaData(int columns) {
        count = columns;
        labels = new String[columns + 1];
        names = new String[columns + 1];
        typeNames = new String[columns + 1];
        tables = new String[columns + 1];
        schemas = new String[columns + 1];
        catalogs = new String[columns + 1];
        types = new int[columns + 1];
        precision = new int[columns + 1];
        scale = new int[columns + 1];
        displaySize = new int[columns + 1];
        nullable = new int[columns + 1];
        searchable = new int[columns + 1];
        updatable = new int[columns + 1];
        signed = new boolean[columns + 1];
        autoIncrement = new boolean[columns + 1];
        caseSensitive = new boolean[columns + 1];
        currency = new boolean[columns + 1];
    }

    /** The columns of the result on {@code h}, described by the driver. */
    JdbcOdbcResultSetMetaData(JdbcOdbcConnection conn, int h, int columns) throws SQLException {
        this(columns);
        for (int c = 1; c <= columns; c++) {
            names[c] = text(conn, h, c, Odbc.COLUMN_NAME, true);
            labels[c] = label(conn, h, c);
            typeNames[c] = text(conn, h, c, Odbc.COLUMN_TYPE_NAME, true);
            tables[c] = text(conn, h, c, Odbc.COLUMN_TABLE_NAME, false);
            schemas[c] = text(conn, h, c, Odbc.COLUMN_OWNER_NAME, false);
            catalogs[c] = text(conn, h, c, Odbc.COLUMN_QUALIFIER_NAME, false);
            types[c] = Odbc.jdbcType(number(conn, h, c, Odbc.COLUMN_TYPE, true, 0));
            precision[c] = number(conn, h, c, Odbc.COLUMN_PRECISION, false, 0);
            scale[c] = number(conn, h, c, Odbc.COLUMN_SCALE, false, 0);
            displaySize[c] = number(conn, h, c, Odbc.COLUMN_DISPLAY_SIZE, false, 0);
            nullable[c] = number(conn, h, c, Odbc.COLUMN_NULLABLE, false, columnNullableUnknown);
            searchable[c] = number(conn, h, c, Odbc.COLUMN_SEARCHABLE, false, 3);
            updatable[c] = number(conn, h, c, Odbc.COLUMN_UPDATABLE, false, 2);
            signed[c] = number(conn, h, c, Odbc.COLUMN_UNSIGNED, false, 1) == 0;
            autoIncrement[c] = number(conn, h, c, Odbc.COLUMN_AUTO_INCREMENT, false, 0) != 0;
            caseSensitive[c] = number(conn, h, c, Odbc.COLUMN_CASE_SENSITIVE, false, 0) != 0;
            currency[c] = number(conn, h, c, Odbc.COLUMN_MONEY, false, 0) != 0;
        }
    }

    /** Columns this driver builds: label and name are {@code columnNames}, types are java.sql.Types codes. */
    JdbcOdbcResultSetMetaData(String[] columnNames, int[] jdbcTypes) {
        this(columnNames.length);
        for (int c = 1; c <= count; c++) {
            labels[c] = names[c] = columnNames[c - 1];
            tables[c] = schemas[c] = catalogs[c] = "";
            int t = types[c] = jdbcTypes[c - 1];
            typeNames[c] = t == Types.INTEGER ? "INTEGER" : t == Types.SMALLINT ? "SMALLINT"
                         : t == Types.BOOLEAN ? "BOOLEAN" : t == Types.BIGINT ? "BIGINT" : "VARCHAR";
            precision[c] = t == Types.INTEGER ? 10 : t == Types.SMALLINT ? 5 : t == Types.BOOLEAN ? 1
                         : t == Types.BIGINT ? 19 : 128;
            displaySize[c] = t == Types.VARCHAR ? 128 : precision[c] + 1;
            nullable[c] = columnNullableUnknown;
            signed[c] = t == Types.INTEGER || t == Types.SMALLINT || t == Types.BIGINT;
            caseSensitive[c] = t == Types.VARCHAR;
            // updatable stays 0: read-only.
        }
    }

    /** The label of column {@code c}: SQL_COLUMN_LABEL, or the name when the driver gives no label. */
    static String label(JdbcOdbcConnection conn, int h, int c) throws SQLException {
        String l = text(conn, h, c, Odbc.COLUMN_LABEL, false);
        return l == null || l.isEmpty() ? text(conn, h, c, Odbc.COLUMN_NAME, true) : l;
    }

    private static String text(JdbcOdbcConnection conn, int h, int c, int desc, boolean required) throws SQLException {
        byte[] buf = new byte[1024], e = new byte[1];
        Odbc.N.colAttributesString(h, c, desc, buf, e);
        if (!Odbc.ok(e[0])) {
            if (required) throw conn.failure(h, e[0], "describing column " + c);
            return "";
        }
        return Odbc.string(buf);
    }

    private static int number(JdbcOdbcConnection conn, int h, int c, int desc, boolean required, int otherwise)
            throws SQLException {
        byte[] e = new byte[1];
        int v = Odbc.N.colAttributes(h, c, desc, e);
        if (!Odbc.ok(e[0])) {
            if (required) throw conn.failure(h, e[0], "describing column " + c);
            return otherwise;
        }
        return v;
    }

    private int check(int c) throws SQLException {
        if (c < 1 || c > count) throw new SQLException("no column " + c + " (the result has " + count + ")", "07009");
        return c;
    }

    @Override public int getColumnCount() { return count; }
    @Override public String getColumnLabel(int c) throws SQLException { return labels[check(c)]; }
    @Override public String getColumnName(int c) throws SQLException { return names[check(c)]; }
    @Override public int getColumnType(int c) throws SQLException { return types[check(c)]; }
    @Override public String getColumnTypeName(int c) throws SQLException { return typeNames[check(c)]; }
    @Override public String getColumnClassName(int c) throws SQLException { return Odbc.className(types[check(c)]); }
    @Override public int getPrecision(int c) throws SQLException { return precision[check(c)]; }
    @Override public int getScale(int c) throws SQLException { return scale[check(c)]; }
    @Override public int getColumnDisplaySize(int c) throws SQLException { return displaySize[check(c)]; }
    @Override public int isNullable(int c) throws SQLException { return nullable[check(c)]; }
    @Override public boolean isSigned(int c) throws SQLException { return signed[check(c)]; }
    @Override public boolean isAutoIncrement(int c) throws SQLException { return autoIncrement[check(c)]; }
    @Override public boolean isCaseSensitive(int c) throws SQLException { return caseSensitive[check(c)]; }
    @Override public boolean isCurrency(int c) throws SQLException { return currency[check(c)]; }
    @Override public boolean isSearchable(int c) throws SQLException { return searchable[check(c)] != 0; }
    @Override public boolean isReadOnly(int c) throws SQLException { return updatable[check(c)] == 0; }
    @Override public boolean isWritable(int c) throws SQLException { return updatable[check(c)] != 0; }
    @Override public boolean isDefinitelyWritable(int c) throws SQLException { return updatable[check(c)] == 1; }
    @Override public String getTableName(int c) throws SQLException { return tables[check(c)]; }
    @Override public String getSchemaName(int c) throws SQLException { return schemas[check(c)]; }
    @Override public String getCatalogName(int c) throws SQLException { return catalogs[check(c)]; }
    @Override public <T> T unwrap(Class<T> iface) throws SQLException { return Odbc.unwrap(this, iface); }

    @Override public boolean isWrapperFor(Class<?> iface) { return iface.isInstance(this); }
}
