package qor.jdbc.odbc;

import java.sql.Connection;
import java.sql.DatabaseMetaData;
import java.sql.ResultSet;
import java.sql.RowIdLifetime;
import java.sql.SQLException;
import java.sql.Types;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Pattern;

/**
 * What the data source says about itself: properties from SQLGetInfo, and
 * catalog results from the ODBC catalog functions, read whole and reshaped
 * into the columns JDBC names (ODBC 2.x names its columns differently,
 * codes dates 9-11 instead of 91-93 and may return fewer columns).  A
 * question ODBC cannot answer throws SQLFeatureNotSupportedException.
 *
 * Divisions: 1. SQLGetInfo helpers; 2. properties; 3. catalog results.
 */
final class JdbcOdbcDatabaseMetaData implements DatabaseMetaData {
    private final JdbcOdbcConnection conn;
    private final String url;

    JdbcOdbcDatabaseMetaData(JdbcOdbcConnection conn, String url) {
        this.conn = conn;
        this.url = url;
    }

    // ------------------------------------------------------------------
    // 1. SQLGetInfo helpers

    private String text(int info) throws SQLException {
        synchronized (conn) {
            conn.checkOpen();
            byte[] buf = new byte[4096], e = new byte[1];
            Odbc.N.getInfoString(conn.dbc, info, buf, e);
            if (!Odbc.ok(e[0])) throw conn.failure(0, e[0], "SQLGetInfo " + info);
            return Odbc.string(buf);
        }
    }

    private boolean yes(int info) throws SQLException { return text(info).equalsIgnoreCase("Y"); }

    private int small(int info) throws SQLException {
        synchronized (conn) {
            conn.checkOpen();
            byte[] e = new byte[1];
            int v = Odbc.N.getInfoShort(conn.dbc, info, e);
            if (!Odbc.ok(e[0])) throw conn.failure(0, e[0], "SQLGetInfo " + info);
            return v;
        }
    }

    private int number(int info) throws SQLException {
        synchronized (conn) {
            conn.checkOpen();
            byte[] e = new byte[1];
            int v = Odbc.N.getInfo(conn.dbc, info, e);
            if (!Odbc.ok(e[0])) throw conn.failure(0, e[0], "SQLGetInfo " + info);
            return v;
        }
    }

    private boolean bits(int info, int mask) throws SQLException { return (number(info) & mask) != 0; }

    /** The names whose bit is set in the bitmask of {@code info}, comma-separated. */
    private String names(int info, String[] byBit) throws SQLException {
        int mask = number(info);
        StringBuilder s = new StringBuilder();
        for (int b = 0; b < byBit.length; b++) {
            if ((mask & (1 << b)) == 0 || byBit[b] == null) continue;
            if (s.length() > 0) s.append(',');
            s.append(byBit[b]);
        }
        return s.toString();
    }

    private static final String[] NUMERIC_FUNCTIONS = {"ABS", "ACOS", "ASIN", "ATAN", "ATAN2", "CEILING", "COS",
        "COT", "EXP", "FLOOR", "LOG", "MOD", "SIGN", "SIN", "SQRT", "TAN", "PI", "RAND", "DEGREES", "LOG10", "POWER",
        "RADIANS", "ROUND", "TRUNCATE"};
    private static final String[] STRING_FUNCTIONS = {"CONCAT", "INSERT", "LEFT", "LTRIM", "LENGTH", "LOCATE",
        "LCASE", "REPEAT", "REPLACE", "RIGHT", "RTRIM", "SUBSTRING", "UCASE", "ASCII", "CHAR", "DIFFERENCE", null,
        "SOUNDEX", "SPACE", "BIT_LENGTH", "CHAR_LENGTH", "CHARACTER_LENGTH", "OCTET_LENGTH", "POSITION"};
    private static final String[] SYSTEM_FUNCTIONS = {"USER", "DATABASE", "IFNULL"};
    private static final String[] TIMEDATE_FUNCTIONS = {"NOW", "CURDATE", "DAYOFMONTH", "DAYOFWEEK", "DAYOFYEAR",
        "MONTH", "QUARTER", "WEEK", "YEAR", "CURTIME", "HOUR", "MINUTE", "SECOND", "TIMESTAMPADD", "TIMESTAMPDIFF",
        "DAYNAME", "MONTHNAME", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "EXTRACT"};

    // ------------------------------------------------------------------
    // 2. Properties

    @Override public String getURL() { return url; }
    @Override public String getUserName() throws SQLException { return text(47); }
    @Override public Connection getConnection() { return conn; }
    @Override public boolean isReadOnly() throws SQLException { return yes(25); }
    @Override public String getDatabaseProductName() throws SQLException { return text(17); }
    @Override public String getDatabaseProductVersion() throws SQLException { return text(18); }
    @Override public String getDriverName() throws SQLException { return "JDBC-ODBC driver over " + text(6); }
    @Override public String getDriverVersion() throws SQLException { return JdbcOdbcDriver.MAJOR + "." + JdbcOdbcDriver.MINOR + " (" + text(7) + ")"; }
    @Override public int getDriverMajorVersion() { return JdbcOdbcDriver.MAJOR; }
    @Override public int getDriverMinorVersion() { return JdbcOdbcDriver.MINOR; }
    @Override public int getJDBCMajorVersion() { return 4; }
    @Override public int getJDBCMinorVersion() { return 3; }

    private int versionPart(int index) throws SQLException {
        String[] parts = text(18).trim().split("[^0-9]+");
        int k = 0;
        for (String p : parts) {
            if (p.isEmpty()) continue;
            if (k++ == index) return Integer.parseInt(p.length() > 9 ? p.substring(0, 9) : p);
        }
        throw new SQLException("the data source's version '" + text(18) + "' has no such number", "HY000");
    }

    @Override public int getDatabaseMajorVersion() throws SQLException { return versionPart(0); }
    @Override public int getDatabaseMinorVersion() throws SQLException { return versionPart(1); }

    @Override public boolean allProceduresAreCallable() throws SQLException { return yes(20); }
    @Override public boolean allTablesAreSelectable() throws SQLException { return yes(19); }
    @Override public boolean nullsAreSortedHigh() throws SQLException { return small(85) == 0; }
    @Override public boolean nullsAreSortedLow() throws SQLException { return small(85) == 1; }
    @Override public boolean nullsAreSortedAtStart() throws SQLException { return small(85) == 2; }
    @Override public boolean nullsAreSortedAtEnd() throws SQLException { return small(85) == 4; }
    @Override public boolean usesLocalFiles() throws SQLException { return small(84) != 0; }
    @Override public boolean usesLocalFilePerTable() throws SQLException { return small(84) == 1; }
    @Override public boolean supportsMixedCaseIdentifiers() throws SQLException { return small(28) == 3; }
    @Override public boolean storesUpperCaseIdentifiers() throws SQLException { return small(28) == 1; }
    @Override public boolean storesLowerCaseIdentifiers() throws SQLException { return small(28) == 2; }
    @Override public boolean storesMixedCaseIdentifiers() throws SQLException { return small(28) == 4; }
    @Override public boolean supportsMixedCaseQuotedIdentifiers() throws SQLException { return small(93) == 3; }
    @Override public boolean storesUpperCaseQuotedIdentifiers() throws SQLException { return small(93) == 1; }
    @Override public boolean storesLowerCaseQuotedIdentifiers() throws SQLException { return small(93) == 2; }
    @Override public boolean storesMixedCaseQuotedIdentifiers() throws SQLException { return small(93) == 4; }
    @Override public String getIdentifierQuoteString() throws SQLException { return text(29); }
    @Override public String getSQLKeywords() throws SQLException { return text(89); }
    @Override public String getNumericFunctions() throws SQLException { return names(49, NUMERIC_FUNCTIONS); }
    @Override public String getStringFunctions() throws SQLException { return names(50, STRING_FUNCTIONS); }
    @Override public String getSystemFunctions() throws SQLException { return names(51, SYSTEM_FUNCTIONS); }
    @Override public String getTimeDateFunctions() throws SQLException { return names(52, TIMEDATE_FUNCTIONS); }
    @Override public String getSearchStringEscape() throws SQLException { return text(14); }
    @Override public String getExtraNameCharacters() throws SQLException { return text(94); }
    @Override public boolean supportsAlterTableWithAddColumn() throws SQLException { return bits(86, 1); }
    @Override public boolean supportsAlterTableWithDropColumn() throws SQLException { return bits(86, 2); }
    @Override public boolean supportsColumnAliasing() throws SQLException { return yes(87); }
    @Override public boolean nullPlusNonNullIsNull() throws SQLException { return small(22) == 0; }
    @Override public boolean supportsConvert() throws SQLException { return bits(48, 1); }

    @Override
    public boolean supportsConvert(int fromType, int toType) throws SQLException {
        int info = convertInfo(fromType), bit = convertBit(toType);
        return info != 0 && bit != 0 && bits(info, bit);
    }

    private static int convertInfo(int t) {
        switch (t) {
            case Types.BIGINT: return 53; case Types.BINARY: return 54; case Types.BIT: return 55;
            case Types.CHAR: return 56; case Types.DATE: return 57; case Types.DECIMAL: return 58;
            case Types.DOUBLE: return 59; case Types.FLOAT: return 60; case Types.INTEGER: return 61;
            case Types.LONGVARCHAR: return 62; case Types.NUMERIC: return 63; case Types.REAL: return 64;
            case Types.SMALLINT: return 65; case Types.TIME: return 66; case Types.TIMESTAMP: return 67;
            case Types.TINYINT: return 68; case Types.VARBINARY: return 69; case Types.VARCHAR: return 70;
            case Types.LONGVARBINARY: return 71; default: return 0;
        }
    }

    private static int convertBit(int t) {
        switch (t) {
            case Types.CHAR: return 0x1; case Types.NUMERIC: return 0x2; case Types.DECIMAL: return 0x4;
            case Types.INTEGER: return 0x8; case Types.SMALLINT: return 0x10; case Types.FLOAT: return 0x20;
            case Types.REAL: return 0x40; case Types.DOUBLE: return 0x80; case Types.VARCHAR: return 0x100;
            case Types.LONGVARCHAR: return 0x200; case Types.BINARY: return 0x400; case Types.VARBINARY: return 0x800;
            case Types.BIT: return 0x1000; case Types.TINYINT: return 0x2000; case Types.BIGINT: return 0x4000;
            case Types.DATE: return 0x8000; case Types.TIME: return 0x10000; case Types.TIMESTAMP: return 0x20000;
            case Types.LONGVARBINARY: return 0x40000; default: return 0;
        }
    }

    @Override public boolean supportsTableCorrelationNames() throws SQLException { return small(74) != 0; }
    @Override public boolean supportsDifferentTableCorrelationNames() throws SQLException { return small(74) == 1; }
    @Override public boolean supportsExpressionsInOrderBy() throws SQLException { return yes(27); }
    @Override public boolean supportsOrderByUnrelated() throws SQLException { return !yes(90); }
    @Override public boolean supportsGroupBy() throws SQLException { return small(88) != 0; }
    @Override public boolean supportsGroupByUnrelated() throws SQLException { return small(88) >= 3; }
    @Override public boolean supportsGroupByBeyondSelect() throws SQLException { return small(88) >= 2; }
    @Override public boolean supportsLikeEscapeClause() throws SQLException { return yes(113); }
    @Override public boolean supportsMultipleResultSets() throws SQLException { return yes(36); }
    @Override public boolean supportsMultipleTransactions() throws SQLException { return yes(37); }
    @Override public boolean supportsNonNullableColumns() throws SQLException { return small(75) == 1; }
    @Override public boolean supportsMinimumSQLGrammar() throws SQLException { return small(15) >= 0; }
    @Override public boolean supportsCoreSQLGrammar() throws SQLException { return small(15) >= 1; }
    @Override public boolean supportsExtendedSQLGrammar() throws SQLException { return small(15) >= 2; }
    // SQL_SQL_CONFORMANCE (118): 1 entry, 2 FIPS transitional, 4 intermediate, 8 full.
    @Override public boolean supportsANSI92EntryLevelSQL() throws SQLException { return number(118) >= 1; }
    @Override public boolean supportsANSI92IntermediateSQL() throws SQLException { return number(118) >= 4; }
    @Override public boolean supportsANSI92FullSQL() throws SQLException { return number(118) >= 8; }
    @Override public boolean supportsIntegrityEnhancementFacility() throws SQLException { return yes(73); }
    @Override public boolean supportsOuterJoins() throws SQLException { return text(38).equalsIgnoreCase("Y"); }

    private int outerJoins() throws SQLException {
        try {
            return number(115);
        } catch (SQLException e) {
            return number(65003);  // the ODBC 2.01 code of SQL_OJ_CAPABILITIES
        }
    }

    @Override public boolean supportsFullOuterJoins() throws SQLException { return (outerJoins() & 4) != 0; }
    @Override public boolean supportsLimitedOuterJoins() throws SQLException { return supportsOuterJoins(); }
    @Override public String getSchemaTerm() throws SQLException { return text(39); }
    @Override public String getProcedureTerm() throws SQLException { return text(40); }
    @Override public String getCatalogTerm() throws SQLException { return text(42); }
    @Override public boolean isCatalogAtStart() throws SQLException { return small(114) == 1; }
    @Override public String getCatalogSeparator() throws SQLException { return text(41); }
    @Override public boolean supportsSchemasInDataManipulation() throws SQLException { return bits(91, 1); }
    @Override public boolean supportsSchemasInProcedureCalls() throws SQLException { return bits(91, 2); }
    @Override public boolean supportsSchemasInTableDefinitions() throws SQLException { return bits(91, 4); }
    @Override public boolean supportsSchemasInIndexDefinitions() throws SQLException { return bits(91, 8); }
    @Override public boolean supportsSchemasInPrivilegeDefinitions() throws SQLException { return bits(91, 0x10); }
    @Override public boolean supportsCatalogsInDataManipulation() throws SQLException { return bits(92, 1); }
    @Override public boolean supportsCatalogsInProcedureCalls() throws SQLException { return bits(92, 2); }
    @Override public boolean supportsCatalogsInTableDefinitions() throws SQLException { return bits(92, 4); }
    @Override public boolean supportsCatalogsInIndexDefinitions() throws SQLException { return bits(92, 8); }
    @Override public boolean supportsCatalogsInPrivilegeDefinitions() throws SQLException { return bits(92, 0x10); }
    @Override public boolean supportsPositionedDelete() throws SQLException { return bits(80, 1); }
    @Override public boolean supportsPositionedUpdate() throws SQLException { return bits(80, 2); }
    @Override public boolean supportsSelectForUpdate() throws SQLException { return bits(80, 4); }
    @Override public boolean supportsStoredProcedures() throws SQLException { return yes(21); }
    @Override public boolean supportsSubqueriesInComparisons() throws SQLException { return bits(95, 1); }
    @Override public boolean supportsSubqueriesInExists() throws SQLException { return bits(95, 2); }
    @Override public boolean supportsSubqueriesInIns() throws SQLException { return bits(95, 4); }
    @Override public boolean supportsSubqueriesInQuantifieds() throws SQLException { return bits(95, 8); }
    @Override public boolean supportsCorrelatedSubqueries() throws SQLException { return bits(95, 0x10); }
    @Override public boolean supportsUnion() throws SQLException { return bits(96, 1); }
    @Override public boolean supportsUnionAll() throws SQLException { return bits(96, 2); }
    @Override public boolean supportsOpenCursorsAcrossCommit() throws SQLException { return small(23) == 2; }
    @Override public boolean supportsOpenCursorsAcrossRollback() throws SQLException { return small(24) == 2; }
    @Override public boolean supportsOpenStatementsAcrossCommit() throws SQLException { return small(23) >= 1; }
    @Override public boolean supportsOpenStatementsAcrossRollback() throws SQLException { return small(24) >= 1; }
    @Override public int getMaxBinaryLiteralLength() throws SQLException { return number(112); }
    @Override public int getMaxCharLiteralLength() throws SQLException { return number(108); }
    @Override public int getMaxColumnNameLength() throws SQLException { return small(30); }
    @Override public int getMaxColumnsInGroupBy() throws SQLException { return small(97); }
    @Override public int getMaxColumnsInIndex() throws SQLException { return small(98); }
    @Override public int getMaxColumnsInOrderBy() throws SQLException { return small(99); }
    @Override public int getMaxColumnsInSelect() throws SQLException { return small(100); }
    @Override public int getMaxColumnsInTable() throws SQLException { return small(101); }
    @Override public int getMaxConnections() throws SQLException { return small(0); }
    @Override public int getMaxCursorNameLength() throws SQLException { return small(31); }
    @Override public int getMaxIndexLength() throws SQLException { return number(102); }
    @Override public int getMaxSchemaNameLength() throws SQLException { return small(32); }
    @Override public int getMaxProcedureNameLength() throws SQLException { return small(33); }
    @Override public int getMaxCatalogNameLength() throws SQLException { return small(34); }
    @Override public int getMaxRowSize() throws SQLException { return number(104); }
    @Override public boolean doesMaxRowSizeIncludeBlobs() throws SQLException { return yes(103); }
    @Override public int getMaxStatementLength() throws SQLException { return number(105); }
    @Override public int getMaxStatements() throws SQLException { return small(1); }
    @Override public int getMaxTableNameLength() throws SQLException { return small(35); }
    @Override public int getMaxTablesInSelect() throws SQLException { return small(106); }
    @Override public int getMaxUserNameLength() throws SQLException { return small(107); }
    // The java.sql isolation levels are the SQL_TXN_* bits.
    @Override public int getDefaultTransactionIsolation() throws SQLException { return number(26); }
    @Override public boolean supportsTransactions() throws SQLException { return small(46) != 0; }

    @Override
    public boolean supportsTransactionIsolationLevel(int level) throws SQLException {
        if (level == Connection.TRANSACTION_NONE) return !supportsTransactions();
        return bits(72, level);
    }

    @Override public boolean supportsDataDefinitionAndDataManipulationTransactions() throws SQLException { return small(46) == 2; }
    @Override public boolean supportsDataManipulationTransactionsOnly() throws SQLException { return small(46) == 1; }
    @Override public boolean dataDefinitionCausesTransactionCommit() throws SQLException { return small(46) == 3; }
    @Override public boolean dataDefinitionIgnoredInTransactions() throws SQLException { return small(46) == 4; }

    // What this driver itself offers.
    @Override public boolean supportsResultSetType(int type) { return type == ResultSet.TYPE_FORWARD_ONLY; }

    @Override
    public boolean supportsResultSetConcurrency(int type, int concurrency) {
        return type == ResultSet.TYPE_FORWARD_ONLY && concurrency == ResultSet.CONCUR_READ_ONLY;
    }

    @Override public boolean supportsResultSetHoldability(int h) throws SQLException { return h == conn.getHoldability(); }
    @Override public int getResultSetHoldability() throws SQLException { return conn.getHoldability(); }
    // A read-only result set makes no changes of its own to see or detect.
    @Override public boolean ownUpdatesAreVisible(int type) { return false; }
    @Override public boolean ownDeletesAreVisible(int type) { return false; }
    @Override public boolean ownInsertsAreVisible(int type) { return false; }
    @Override public boolean updatesAreDetected(int type) { return false; }
    @Override public boolean deletesAreDetected(int type) { return false; }
    @Override public boolean insertsAreDetected(int type) { return false; }
    @Override public boolean othersUpdatesAreVisible(int type) throws SQLException { throw Odbc.unsupported("othersUpdatesAreVisible"); }
    @Override public boolean othersDeletesAreVisible(int type) throws SQLException { throw Odbc.unsupported("othersDeletesAreVisible"); }
    @Override public boolean othersInsertsAreVisible(int type) throws SQLException { throw Odbc.unsupported("othersInsertsAreVisible"); }
    @Override public boolean supportsBatchUpdates() { return true; }
    @Override public boolean supportsSavepoints() { return false; }
    @Override public boolean supportsNamedParameters() { return false; }
    @Override public boolean supportsMultipleOpenResults() { return false; }
    @Override public boolean supportsGetGeneratedKeys() { return false; }
    @Override public boolean supportsStatementPooling() { return false; }
    @Override public boolean supportsStoredFunctionsUsingCallSyntax() { return false; }
    @Override public boolean autoCommitFailureClosesAllResultSets() { return false; }
    @Override public boolean generatedKeyAlwaysReturned() { return false; }
    @Override public boolean locatorsUpdateCopy() throws SQLException { throw Odbc.unsupported("locators"); }
    @Override public RowIdLifetime getRowIdLifetime() { return RowIdLifetime.ROWID_UNSUPPORTED; }
    // ODBC 2.x diagnostics carry X/Open SQLSTATEs.
    @Override public int getSQLStateType() { return sqlStateXOpen; }

    // ------------------------------------------------------------------
    // 3. Catalog results

    /** One catalog function called on a fresh statement handle. */
    private interface Call {
        void run(int h, byte[] errorCode) throws SQLException;
    }

    // Kinds of JDBC catalog column: text, int, short, boolean (from an ODBC
    // smallint), SQL type code (mapped to java.sql.Types), long.
    private static final int S = 0, I = 1, SH = 2, B = 3, T = 4, L = 5;

    /** A JDBC catalog column: its name, kind and the ODBC column it comes from (0: none). */
    private static final class Col {
        final String name;
        final int kind, source;

        Col(String name, int kind, int source) {
            this.name = name;
            this.kind = kind;
            this.source = source;
        }
    }

    private static Col c(String name, int kind, int source) { return new Col(name, kind, source); }

    private static int jdbcTypeOf(int kind) {
        switch (kind) {
            case I: case T: return Types.INTEGER;
            case SH: return Types.SMALLINT;
            case B: return Types.BOOLEAN;
            case L: return Types.BIGINT;
            default: return Types.VARCHAR;
        }
    }

    /**
     * Runs {@code call} and reads its whole result, every ODBC column as
     * text from left to right, then shapes each row to {@code cols}.
     */
    private List<Object[]> read(Call call, Col[] cols) throws SQLException {
        synchronized (conn) {
            conn.checkOpen();
            JdbcOdbcStatement s = new JdbcOdbcStatement(conn);
            try {
                byte[] e = new byte[1];
                call.run(s.h, e);
                if (!s.executed(e[0], "a catalog function")) return new ArrayList<>();
                ResultSet rs = s.getResultSet();
                int n = rs.getMetaData().getColumnCount();
                List<Object[]> rows = new ArrayList<>();
                while (rs.next()) {
                    String[] values = new String[n];
                    for (int k = 1; k <= n; k++) values[k - 1] = rs.getString(k);
                    Object[] out = new Object[cols.length];
                    for (int j = 0; j < cols.length; j++) {
                        int src = cols[j].source;
                        String v = src >= 1 && src <= n ? values[src - 1] : null;
                        out[j] = v == null ? null : convert(v, cols[j].kind);
                    }
                    rows.add(out);
                }
                return rows;
            } finally {
                s.close();
            }
        }
    }

    private static Object convert(String v, int kind) throws SQLException {
        switch (kind) {
            case I: return (int) JdbcOdbcResultSet.toLong(v, Integer.MIN_VALUE, Integer.MAX_VALUE, "an int");
            case SH: return (short) JdbcOdbcResultSet.toLong(v, Short.MIN_VALUE, Short.MAX_VALUE, "a short");
            case L: return JdbcOdbcResultSet.toLong(v, Long.MIN_VALUE, Long.MAX_VALUE, "a long");
            case B: return JdbcOdbcResultSet.toBoolean(v);
            case T: return Odbc.jdbcType((int) JdbcOdbcResultSet.toLong(v, Integer.MIN_VALUE, Integer.MAX_VALUE, "a type"));
            default: return v;
        }
    }

    private static JdbcOdbcRows rows(Col[] cols, List<Object[]> rows) {
        String[] names = new String[cols.length];
        int[] types = new int[cols.length];
        for (int j = 0; j < cols.length; j++) {
            names[j] = cols[j].name;
            types[j] = jdbcTypeOf(cols[j].kind);
        }
        return new JdbcOdbcRows(names, types, rows);
    }

    private JdbcOdbcRows catalog(Call call, Col[] cols) throws SQLException {
        return rows(cols, read(call, cols));
    }

    private static byte[] name(String s) throws SQLException { return s == null ? null : Odbc.text(s); }

    private static final Col[] TABLES = {c("TABLE_CAT", S, 1), c("TABLE_SCHEM", S, 2), c("TABLE_NAME", S, 3),
        c("TABLE_TYPE", S, 4), c("REMARKS", S, 5), c("TYPE_CAT", S, 0), c("TYPE_SCHEM", S, 0), c("TYPE_NAME", S, 0),
        c("SELF_REFERENCING_COL_NAME", S, 0), c("REF_GENERATION", S, 0)};

    @Override
    public ResultSet getTables(String catalog, String schema, String table, String[] types) throws SQLException {
        String typeList = null;
        if (types != null) {
            StringBuilder b = new StringBuilder();
            for (String t : types) {
                if (t == null) continue;
                if (t.indexOf(',') >= 0 || t.indexOf('\'') >= 0)
                    throw new SQLException("a table type holds a comma or a quote", "HY090");
                if (b.length() > 0) b.append(',');
                b.append(t);
            }
            typeList = b.toString();
        }
        byte[] cat = name(catalog), sch = name(schema), tab = name(table), typ = name(typeList);
        return catalog((h, e) -> Odbc.N.tables(h, cat, cat == null, sch, sch == null, tab, tab == null,
                                               typ, typ == null, e), TABLES);
    }

    @Override
    public ResultSet getCatalogs() throws SQLException {
        Col[] cols = {c("TABLE_CAT", S, 1)};
        byte[] all = Odbc.text("%"), none = Odbc.text("");
        return distinct(cols, read((h, e) -> Odbc.N.tables(h, all, false, none, false, none, false, null, true, e),
                                   cols));
    }

    @Override
    public ResultSet getSchemas() throws SQLException { return getSchemas(null, null); }

    @Override
    public ResultSet getSchemas(String catalog, String pattern) throws SQLException {
        Col[] cols = {c("TABLE_SCHEM", S, 2), c("TABLE_CATALOG", S, 1)};
        byte[] all = Odbc.text("%"), none = Odbc.text("");
        List<Object[]> rows = read((h, e) -> Odbc.N.tables(h, none, false, all, false, none, false, null, true, e),
                                   cols);
        Pattern like = pattern == null ? null : like(pattern, getSearchStringEscape());
        rows.removeIf(r -> (catalog != null && !catalog.equals(r[1] == null ? "" : r[1]))
                           || (like != null && (r[0] == null || !like.matcher((String) r[0]).matches())));
        return distinct(cols, rows);
    }

    /** A JDBC search pattern as a regular expression: % any text, _ one character, escape as given. */
    static Pattern like(String pattern, String escape) {
        StringBuilder re = new StringBuilder();
        for (int i = 0; i < pattern.length(); i++) {
            char ch = pattern.charAt(i);
            if (escape != null && !escape.isEmpty() && pattern.startsWith(escape, i) && i + escape.length() < pattern.length()) {
                i += escape.length();
                re.append(Pattern.quote(String.valueOf(pattern.charAt(i))));
            } else if (ch == '%') {
                re.append(".*");
            } else if (ch == '_') {
                re.append('.');
            } else {
                re.append(Pattern.quote(String.valueOf(ch)));
            }
        }
        return Pattern.compile(re.toString(), Pattern.DOTALL);
    }

    @Override
    public ResultSet getTableTypes() throws SQLException {
        Col[] cols = {c("TABLE_TYPE", S, 4)};
        byte[] all = Odbc.text("%"), none = Odbc.text("");
        return distinct(cols, read((h, e) -> Odbc.N.tables(h, none, false, none, false, none, false, all, false, e),
                                   cols));
    }

    /** The rows without repeats, sorted on their first column. */
    private static JdbcOdbcRows distinct(Col[] cols, List<Object[]> rows) {
        Map<String, Object[]> seen = new HashMap<>();
        List<Object[]> out = new ArrayList<>();
        for (Object[] r : rows) {
            String key = java.util.Arrays.toString(r);
            if (seen.putIfAbsent(key, r) == null) out.add(r);
        }
        out.sort(Comparator.comparing(r -> r[0] == null ? "" : (String) r[0]));
        return rows(cols, out);
    }

    private static final Col[] COLUMNS = {c("TABLE_CAT", S, 1), c("TABLE_SCHEM", S, 2), c("TABLE_NAME", S, 3),
        c("COLUMN_NAME", S, 4), c("DATA_TYPE", T, 5), c("TYPE_NAME", S, 6), c("COLUMN_SIZE", I, 7),
        c("BUFFER_LENGTH", I, 8), c("DECIMAL_DIGITS", I, 9), c("NUM_PREC_RADIX", I, 10), c("NULLABLE", I, 11),
        c("REMARKS", S, 12), c("COLUMN_DEF", S, 13), c("SQL_DATA_TYPE", I, 14), c("SQL_DATETIME_SUB", I, 15),
        c("CHAR_OCTET_LENGTH", I, 16), c("ORDINAL_POSITION", I, 17), c("IS_NULLABLE", S, 18),
        c("SCOPE_CATALOG", S, 0), c("SCOPE_SCHEMA", S, 0), c("SCOPE_TABLE", S, 0), c("SOURCE_DATA_TYPE", SH, 0),
        c("IS_AUTOINCREMENT", S, 0), c("IS_GENERATEDCOLUMN", S, 0)};

    @Override
    public ResultSet getColumns(String catalog, String schema, String table, String column) throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), tab = name(table), col = name(column);
        List<Object[]> rows = read((h, e) -> Odbc.N.columns(h, cat, cat == null, sch, sch == null, tab, tab == null,
                                                            col, col == null, e), COLUMNS);
        // An ODBC 2.x result stops after REMARKS, and some drivers leave the
        // later columns empty: the position is then counted per table,
        // IS_NULLABLE follows NULLABLE, and what cannot be known is the empty
        // text JDBC gives for "unknown".
        String lastTable = null;
        int position = 0;
        for (int r = 0; r < rows.size(); r++) {
            Object[] row = rows.get(r);
            String key = row[0] + "\u0000" + row[1] + "\u0000" + row[2];
            position = key.equals(lastTable) ? position + 1 : 1;
            lastTable = key;
            if (row[16] == null) row[16] = position;
            if (row[17] == null) {
                Object nullable = row[10];
                row[17] = nullable == null ? "" : (Integer) nullable == 0 ? "NO" : (Integer) nullable == 1 ? "YES" : "";
            }
            row[22] = "";
            row[23] = "";
        }
        return rows(COLUMNS, rows);
    }

    private static final Col[] PRIMARY_KEYS = {c("TABLE_CAT", S, 1), c("TABLE_SCHEM", S, 2), c("TABLE_NAME", S, 3),
        c("COLUMN_NAME", S, 4), c("KEY_SEQ", SH, 5), c("PK_NAME", S, 6)};

    @Override
    public ResultSet getPrimaryKeys(String catalog, String schema, String table) throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), tab = Odbc.text(table == null ? "" : table);
        List<Object[]> rows = read((h, e) -> Odbc.N.primaryKeys(h, cat, cat == null, sch, sch == null, tab, false, e),
                                   PRIMARY_KEYS);
        // JDBC orders primary key columns by name.
        rows.sort(Comparator.comparing(r -> r[3] == null ? "" : (String) r[3]));
        return rows(PRIMARY_KEYS, rows);
    }

    private static final Col[] TYPE_INFO = {c("TYPE_NAME", S, 1), c("DATA_TYPE", T, 2), c("PRECISION", I, 3),
        c("LITERAL_PREFIX", S, 4), c("LITERAL_SUFFIX", S, 5), c("CREATE_PARAMS", S, 6), c("NULLABLE", SH, 7),
        c("CASE_SENSITIVE", B, 8), c("SEARCHABLE", SH, 9), c("UNSIGNED_ATTRIBUTE", B, 10),
        c("FIXED_PREC_SCALE", B, 11), c("AUTO_INCREMENT", B, 12), c("LOCAL_TYPE_NAME", S, 13),
        c("MINIMUM_SCALE", SH, 14), c("MAXIMUM_SCALE", SH, 15), c("SQL_DATA_TYPE", I, 16),
        c("SQL_DATETIME_SUB", I, 17), c("NUM_PREC_RADIX", I, 18)};

    @Override
    public ResultSet getTypeInfo() throws SQLException {
        List<Object[]> rows = read((h, e) -> Odbc.N.getTypeInfo(h, 0, e), TYPE_INFO);
        // Sorted by the java.sql code: the ODBC order follows the ODBC codes.
        rows.sort(Comparator.comparingInt(r -> r[1] == null ? 0 : (Integer) r[1]));
        return rows(TYPE_INFO, rows);
    }

    private static final Col[] INDEX_INFO = {c("TABLE_CAT", S, 1), c("TABLE_SCHEM", S, 2), c("TABLE_NAME", S, 3),
        c("NON_UNIQUE", B, 4), c("INDEX_QUALIFIER", S, 5), c("INDEX_NAME", S, 6), c("TYPE", SH, 7),
        c("ORDINAL_POSITION", SH, 8), c("COLUMN_NAME", S, 9), c("ASC_OR_DESC", S, 10), c("CARDINALITY", L, 11),
        c("PAGES", L, 12), c("FILTER_CONDITION", S, 13)};

    @Override
    public ResultSet getIndexInfo(String catalog, String schema, String table, boolean unique, boolean approximate)
            throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), tab = Odbc.text(table == null ? "" : table);
        return catalog((h, e) -> Odbc.N.statistics(h, cat, cat == null, sch, sch == null, tab, false, unique,
                                                   approximate, e), INDEX_INFO);
    }

    private static final Col[] KEYS = {c("PKTABLE_CAT", S, 1), c("PKTABLE_SCHEM", S, 2), c("PKTABLE_NAME", S, 3),
        c("PKCOLUMN_NAME", S, 4), c("FKTABLE_CAT", S, 5), c("FKTABLE_SCHEM", S, 6), c("FKTABLE_NAME", S, 7),
        c("FKCOLUMN_NAME", S, 8), c("KEY_SEQ", SH, 9), c("UPDATE_RULE", SH, 10), c("DELETE_RULE", SH, 11),
        c("FK_NAME", S, 12), c("PK_NAME", S, 13), c("DEFERRABILITY", SH, 14)};

    private ResultSet keys(String pc, String ps, String pt, String fc, String fs, String ft) throws SQLException {
        byte[] a = name(pc), b = name(ps), t = name(pt), x = name(fc), y = name(fs), z = name(ft);
        return catalog((h, e) -> Odbc.N.foreignKeys(h, a, a == null, b, b == null, t, t == null, x, x == null,
                                                    y, y == null, z, z == null, e), KEYS);
    }

    @Override
    public ResultSet getImportedKeys(String catalog, String schema, String table) throws SQLException {
        return keys(null, null, null, catalog, schema, table == null ? "" : table);
    }

    @Override
    public ResultSet getExportedKeys(String catalog, String schema, String table) throws SQLException {
        return keys(catalog, schema, table == null ? "" : table, null, null, null);
    }

    @Override
    public ResultSet getCrossReference(String pc, String ps, String pt, String fc, String fs, String ft)
            throws SQLException {
        return keys(pc, ps, pt == null ? "" : pt, fc, fs, ft == null ? "" : ft);
    }

    private static final Col[] PROCEDURES = {c("PROCEDURE_CAT", S, 1), c("PROCEDURE_SCHEM", S, 2),
        c("PROCEDURE_NAME", S, 3), c("RESERVED1", S, 0), c("RESERVED2", S, 0), c("RESERVED3", S, 0),
        c("REMARKS", S, 7), c("PROCEDURE_TYPE", SH, 8), c("SPECIFIC_NAME", S, 3)};

    @Override
    public ResultSet getProcedures(String catalog, String schema, String procedure) throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), pro = name(procedure);
        return catalog((h, e) -> Odbc.N.procedures(h, cat, cat == null, sch, sch == null, pro, pro == null, e),
                       PROCEDURES);
    }

    private static final Col[] PROCEDURE_COLUMNS = {c("PROCEDURE_CAT", S, 1), c("PROCEDURE_SCHEM", S, 2),
        c("PROCEDURE_NAME", S, 3), c("COLUMN_NAME", S, 4), c("COLUMN_TYPE", SH, 5), c("DATA_TYPE", T, 6),
        c("TYPE_NAME", S, 7), c("PRECISION", I, 8), c("LENGTH", I, 9), c("SCALE", SH, 10), c("RADIX", SH, 11),
        c("NULLABLE", SH, 12), c("REMARKS", S, 13), c("COLUMN_DEF", S, 14), c("SQL_DATA_TYPE", I, 15),
        c("SQL_DATETIME_SUB", I, 16), c("CHAR_OCTET_LENGTH", I, 17), c("ORDINAL_POSITION", I, 18),
        c("IS_NULLABLE", S, 19), c("SPECIFIC_NAME", S, 3)};

    @Override
    public ResultSet getProcedureColumns(String catalog, String schema, String procedure, String column)
            throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), pro = name(procedure), col = name(column);
        return catalog((h, e) -> Odbc.N.procedureColumns(h, cat, cat == null, sch, sch == null, pro, pro == null,
                                                         col, col == null, e), PROCEDURE_COLUMNS);
    }

    private static final Col[] TABLE_PRIVILEGES = {c("TABLE_CAT", S, 1), c("TABLE_SCHEM", S, 2),
        c("TABLE_NAME", S, 3), c("GRANTOR", S, 4), c("GRANTEE", S, 5), c("PRIVILEGE", S, 6), c("IS_GRANTABLE", S, 7)};

    @Override
    public ResultSet getTablePrivileges(String catalog, String schema, String table) throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), tab = name(table);
        return catalog((h, e) -> Odbc.N.tablePrivileges(h, cat, cat == null, sch, sch == null, tab, tab == null, e),
                       TABLE_PRIVILEGES);
    }

    private static final Col[] COLUMN_PRIVILEGES = {c("TABLE_CAT", S, 1), c("TABLE_SCHEM", S, 2),
        c("TABLE_NAME", S, 3), c("COLUMN_NAME", S, 4), c("GRANTOR", S, 5), c("GRANTEE", S, 6), c("PRIVILEGE", S, 7),
        c("IS_GRANTABLE", S, 8)};

    @Override
    public ResultSet getColumnPrivileges(String catalog, String schema, String table, String column)
            throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), tab = Odbc.text(table == null ? "" : table), col = name(column);
        return catalog((h, e) -> Odbc.N.columnPrivileges(h, cat, cat == null, sch, sch == null, tab, false, col,
                                                         col == null, e), COLUMN_PRIVILEGES);
    }

    private static final Col[] SPECIAL_COLUMNS = {c("SCOPE", SH, 1), c("COLUMN_NAME", S, 2), c("DATA_TYPE", T, 3),
        c("TYPE_NAME", S, 4), c("COLUMN_SIZE", I, 5), c("BUFFER_LENGTH", I, 6), c("DECIMAL_DIGITS", SH, 7),
        c("PSEUDO_COLUMN", SH, 8)};

    private ResultSet special(int colType, String catalog, String schema, String table, int scope, boolean nullable)
            throws SQLException {
        byte[] cat = name(catalog), sch = name(schema), tab = Odbc.text(table == null ? "" : table);
        return catalog((h, e) -> Odbc.N.specialColumns(h, colType, cat, cat == null, sch, sch == null, tab, false,
                                                       scope, nullable, e), SPECIAL_COLUMNS);
    }

    @Override
    public ResultSet getBestRowIdentifier(String catalog, String schema, String table, int scope, boolean nullable)
            throws SQLException {
        return special(1, catalog, schema, table, scope, nullable);
    }

    @Override
    public ResultSet getVersionColumns(String catalog, String schema, String table) throws SQLException {
        return special(2, catalog, schema, table, 0, true);
    }

    // ODBC has no catalog function for these.
    @Override public ResultSet getUDTs(String c, String s, String t, int[] types) throws SQLException { throw Odbc.unsupported("getUDTs"); }
    @Override public ResultSet getSuperTypes(String c, String s, String t) throws SQLException { throw Odbc.unsupported("getSuperTypes"); }
    @Override public ResultSet getSuperTables(String c, String s, String t) throws SQLException { throw Odbc.unsupported("getSuperTables"); }
    @Override public ResultSet getAttributes(String c, String s, String t, String a) throws SQLException { throw Odbc.unsupported("getAttributes"); }
    @Override public ResultSet getClientInfoProperties() throws SQLException { throw Odbc.unsupported("getClientInfoProperties"); }
    @Override public ResultSet getFunctions(String c, String s, String f) throws SQLException { throw Odbc.unsupported("getFunctions"); }
    @Override public ResultSet getFunctionColumns(String c, String s, String f, String col) throws SQLException { throw Odbc.unsupported("getFunctionColumns"); }
    @Override public ResultSet getPseudoColumns(String c, String s, String t, String col) throws SQLException { throw Odbc.unsupported("getPseudoColumns"); }
    @Override public <T> T unwrap(Class<T> iface) throws SQLException { return Odbc.unwrap(this, iface); }

    @Override public boolean isWrapperFor(Class<?> iface) { return iface.isInstance(this); }
}
