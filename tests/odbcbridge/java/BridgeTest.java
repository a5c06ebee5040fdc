import java.io.File;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import ost.test.PgCluster;
import qor.jdbc.odbc.BridgeCounts;
import qor.jdbc.odbc.JdbcOdbc;

import static ost.test.Checks.*;

/**
 * Drives the native bridge in a real JVM over unixODBC and a real driver.
 * Usage: BridgeTest <library> <scratch dir> <group> [pg <cluster state file>];
 * each group is one CTest entry and exits 1 when any check fails.  Without
 * "pg" the tests run over the SQLite3 driver, one database file per Db;
 * with it over psqlODBC against the throwaway cluster the state file names
 * (tests/support/pg_cluster.sh), one schema per Db, and exit 77 (skipped)
 * when no cluster could be started.
 */
public class BridgeTest {
    // ODBC 2.x return codes as they arrive in errorCode[0].
    static final int SUCCESS = 0, SUCCESS_WITH_INFO = 1, NEED_DATA = 99, NO_DATA = 100;
    static final int ERROR = -1, INVALID_HANDLE = -2;
    // SQL types, C types and options used below.
    static final int SQL_CHAR = 1, SQL_INTEGER = 4, SQL_DOUBLE = 8, SQL_REAL = 7, SQL_VARCHAR = 12;
    static final int SQL_LONGVARCHAR = -1, SQL_LONGVARBINARY = -4, SQL_VARBINARY = -3;
    static final int SQL_C_BINARY = -2, SQL_C_CHAR = 1;
    static final int SQL_CLOSE = 0, SQL_DROP = 1, SQL_UNBIND = 2, SQL_RESET_PARAMS = 3;
    static final int SQL_COMMIT = 0, SQL_ROLLBACK = 1;
    static final int SQL_AUTOCOMMIT = 102, SQL_OPT_TRACEFILE = 105;

    static final JdbcOdbc odbc = new JdbcOdbc();
    static File scratch;
    static String group;
    /** The connection string of the PostgreSQL cluster, or null for SQLite. */
    static String pgConnection;

    static boolean pg() { return pgConnection != null; }

    public static void main(String[] args) throws Exception {
        JdbcOdbc.load(args[0]);
        scratch = new File(args[1]);
        scratch.mkdirs();
        group = args[2];
        if (args.length > 4 && args[3].equals("pg")) pgConnection = PgCluster.connectionString(args[4], group);
        switch (group) {
            case "handles": handles(); break;
            case "diagnostics": diagnostics(); break;
            case "options": options(); break;
            case "parameters": parameters(); break;
            case "atexec": atExec(); break;
            case "data": data(); break;
            case "columns": boundColumns(); break;
            case "refusals": refusals(); break;
            case "catalog": catalog(); break;
            case "threads": threads(); break;
            case "lifetime": lifetime(); break;
            case "race": dropRace(); break;
            case "buffers": buffers(); break;
            case "values": values(); break;
            case "round": round(); break;
            case "vmlimit": vmLimit(); break;
            default: throw new IllegalArgumentException("unknown group " + group);
        }
        finish(group);
    }

    // ------------------------------------------------------------------
    // Helpers

    /** A NUL-terminated byte array, as the Java side passes texts. */
    static byte[] z(String s) {
        byte[] b = s.getBytes(StandardCharsets.UTF_8);
        return Arrays.copyOf(b, b.length + 1);
    }

    /** The text up to the first NUL. */
    static String str(byte[] b) {
        int n = 0;
        while (n < b.length && b[n] != 0) n++;
        return new String(b, 0, n, StandardCharsets.UTF_8);
    }

    static byte[] ec() { return new byte[2]; }

    /** One environment, one connection to a fresh database file, one statement. */
    static class Db {
        final int env, dbc;
        int stmt;
        final String path;

        Db(String name) {
            File f = new File(scratch, name + ".db");
            f.delete();
            path = f.getPath();
            byte[] e = ec();
            env = odbc.allocEnv(e);
            eq(0, (int) e[0], "allocEnv");
            dbc = odbc.allocConnect(env, e);
            eq(0, (int) e[0], "allocConnect");
            odbc.driverConnect(dbc, z(connectionString()), e);
            check(e[0] == SUCCESS || e[0] == SUCCESS_WITH_INFO, "driverConnect " + e[0] + " " + errors(env, dbc, 0));
            stmt = odbc.allocStmt(dbc, e);
            eq(0, (int) e[0], "allocStmt");
            if (pg()) {
                // Groups run at the same time on one cluster: each Db works in a schema of its own.
                String schema = ("s_" + group + "_" + name).toLowerCase();
                exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
                exec("CREATE SCHEMA " + schema);
                exec("SET search_path TO " + schema);
            }
        }

        String connectionString() {
            if (!pg()) return "DRIVER=SQLite3;Database=" + path;
            return pgConnection;
        }

        void exec(String sql) {
            byte[] e = ec();
            odbc.execDirect(stmt, z(sql), e);
            check(e[0] == SUCCESS || e[0] == SUCCESS_WITH_INFO || e[0] == NO_DATA, "execDirect " + sql + ": " + e[0] + " " + errors(0, 0, stmt));
            odbc.freeStmt(stmt, SQL_CLOSE, e);
        }

        int fetch() {
            byte[] e = ec();
            odbc.fetch(stmt, e);
            return e[0];
        }

        /** Column `col` of every remaining row, as text. */
        List<String> column(int col) {
            List<String> out = new ArrayList<>();
            while (fetch() == SUCCESS) {
                byte[] buf = new byte[256], e = ec();
                odbc.getDataString(stmt, col, buf, e);
                out.add(e[1] == 1 ? null : str(buf));
            }
            byte[] e = ec();
            odbc.freeStmt(stmt, SQL_CLOSE, e);
            return out;
        }

        List<String> query(String sql, int col) {
            byte[] e = ec();
            odbc.execDirect(stmt, z(sql), e);
            eq(0, (int) e[0], "query " + sql);
            return column(col);
        }

        void close() {
            byte[] e = ec();
            odbc.freeStmt(stmt, SQL_DROP, e);
            eq(0, (int) e[0], "freeStmt DROP");
            odbc.disconnect(dbc, e);
            eq(0, (int) e[0], "disconnect");
            odbc.freeConnect(dbc, e);
            eq(0, (int) e[0], "freeConnect");
            odbc.freeEnv(env, e);
            eq(0, (int) e[0], "freeEnv");
        }
    }

    /** Every pending diagnostic as "STATE message", fetched until NO_DATA. */
    static List<String> errors(int env, int dbc, int stmt) {
        List<String> out = new ArrayList<>();
        for (int i = 0; i < 20; i++) {
            byte[] state = new byte[6], msg = new byte[512], e = ec();
            int nativeError = odbc.error(env, dbc, stmt, state, msg, e);
            if (e[0] == NO_DATA) {
                eq(0, nativeError, "native error after the last diagnostic");
                return out;
            }
            if (e[0] != SUCCESS && e[0] != SUCCESS_WITH_INFO) {
                out.add("error() returned " + e[0]);
                return out;
            }
            out.add(str(state) + " " + str(msg));
        }
        out.add("error() never reported NO_DATA");
        return out;
    }

    /** Releases every stored-buffer pair a binding wrote into `buffers`. */
    static void release(int[] buffers) {
        for (int i = 0; i + 1 < buffers.length; i += 2)
            if (buffers[i] != 0) odbc.ReleaseStoredBytes(buffers[i], buffers[i + 1]);
    }

    static int nativeInt(byte[] b) { return odbc.bufferToInt(b); }

    // ------------------------------------------------------------------
    // Groups

    /** Handle life cycle, the value table and its refusals. */
    static void handles() {
        byte[] e = ec();
        Db db = new Db("handles");
        check(db.env != 0 && db.dbc != 0 && db.stmt != 0, "handles are non-zero");
        check(db.env != db.dbc && db.dbc != db.stmt, "handles are distinct values");

        // Values the table never issued, or issued for another kind of handle.
        int[][] bogus = {{12345}, {db.stmt}, {db.env}, {-7}};
        for (int[] v : bogus) {
            e[0] = 55;
            int h = odbc.allocStmt(v[0], e);
            eq(INVALID_HANDLE, (int) e[0], "allocStmt on value " + v[0]);
            eq(0, h, "no handle from a refused allocStmt");
        }
        e[0] = 55;
        odbc.fetch(db.dbc, e);
        eq(INVALID_HANDLE, (int) e[0], "fetch on a connection value");
        e[0] = 55;
        odbc.execDirect(0x7ffffff0, z("SELECT 1"), e);
        eq(INVALID_HANDLE, (int) e[0], "execDirect on an unknown value");
        // 0 is the null handle, which the driver manager itself rejects.
        odbc.allocConnect(0, e);
        eq(INVALID_HANDLE, (int) e[0], "allocConnect on the null environment");

        // A dropped statement's value is forgotten.
        int s2 = odbc.allocStmt(db.dbc, e);
        eq(0, (int) e[0], "second allocStmt");
        odbc.freeStmt(s2, SQL_DROP, e);
        eq(0, (int) e[0], "drop second statement");
        odbc.execDirect(s2, z("SELECT 1"), e);
        eq(INVALID_HANDLE, (int) e[0], "statement value after SQL_DROP");

        // freeStmt passes only the low 16 bits of its option: 65536 + SQL_CLOSE.
        db.exec("CREATE TABLE t (a INTEGER)");
        odbc.execDirect(db.stmt, z("SELECT 1"), e);
        odbc.freeStmt(db.stmt, 65536 + SQL_CLOSE, e);
        eq(0, (int) e[0], "freeStmt 65536");
        odbc.execDirect(db.stmt, z("SELECT 2"), e);
        eq(0, (int) e[0], "statement reusable after the reduced SQL_CLOSE");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // Closing the connection frees its remaining statements in the driver
        // manager; their values go with them.  (SQLite refuses to close while
        // an executed statement is merely closed, so that one is dropped.)
        odbc.freeStmt(db.stmt, SQL_DROP, e);
        int s3 = odbc.allocStmt(db.dbc, e);
        odbc.disconnect(db.dbc, e);
        eq(0, (int) e[0], "disconnect with an allocated statement");
        odbc.fetch(s3, e);
        eq(INVALID_HANDLE, (int) e[0], "statement value after disconnect");

        // Allocation on a closed connection fails with 0.
        e[0] = 55;
        int s4 = odbc.allocStmt(db.dbc, e);
        eq(ERROR, (int) e[0], "allocStmt on a closed connection");
        eq(0, s4, "failed allocStmt returns 0");
        List<String> diag = errors(db.env, db.dbc, 0);
        check(!diag.isEmpty() && diag.get(0).startsWith("08003"), "08003 for the closed connection: " + diag);

        odbc.freeConnect(db.dbc, e);
        eq(0, (int) e[0], "freeConnect");
        odbc.freeConnect(db.dbc, e);
        eq(INVALID_HANDLE, (int) e[0], "second freeConnect on the same value");
        odbc.freeEnv(db.env, e);
        eq(0, (int) e[0], "freeEnv");
        odbc.allocConnect(db.env, e);
        eq(INVALID_HANDLE, (int) e[0], "environment value after freeEnv");

        // A connection that cannot be made: unknown driver.
        int env = odbc.allocEnv(e);
        int dbc = odbc.allocConnect(env, e);
        odbc.driverConnect(dbc, z("DRIVER=NoSuchDriver;Database=x"), e);
        eq(ERROR, (int) e[0], "driverConnect to an unknown driver");
        diag = errors(env, dbc, 0);
        check(!diag.isEmpty() && diag.get(0).contains("NoSuchDriver"), "diagnostic names the driver: " + diag);
        // browseConnect writes its answer into connStrOut, within its length.
        byte[] out = new byte[64];
        odbc.browseConnect(dbc, z("DRIVER=SQLite3"), out, e);
        check(e[0] == NEED_DATA || e[0] == ERROR || e[0] == SUCCESS, "browseConnect status " + e[0]);
        errors(env, dbc, 0);
        odbc.freeConnect(dbc, e);
        odbc.freeEnv(env, e);
        eq(0, (int) e[0], "freeEnv of the second environment");
    }

    /** error() at each level, until NO_DATA, and its message capacity. */
    static void diagnostics() {
        byte[] e = ec();
        Db db = new Db("diagnostics");
        odbc.execDirect(db.stmt, z("SELECT * FROM no_such_table"), e);
        eq(ERROR, (int) e[0], "SQL_ERROR arrives as -1");
        byte[] state = new byte[6], msg = new byte[512];
        odbc.error(db.env, db.dbc, db.stmt, state, msg, e);
        eq(0, (int) e[0], "first diagnostic");
        check(str(state).length() == 5, "five-character SQLSTATE: " + str(state));
        check(str(msg).contains("no_such_table"), "message names the table: " + str(msg));
        for (int i = 0; i < 10 && e[0] != NO_DATA; i++)
            odbc.error(db.env, db.dbc, db.stmt, state, msg, e);
        eq(NO_DATA, (int) e[0], "SQL_NO_DATA_FOUND arrives as 100");
        // Connection and environment levels have nothing pending.
        int n = odbc.error(db.env, db.dbc, 0, state, msg, e);
        eq(NO_DATA, (int) e[0], "connection level");
        eq(0, n, "no native error at the connection level");
        odbc.error(db.env, 0, 0, state, msg, e);
        eq(NO_DATA, (int) e[0], "environment level");

        // A message array shorter than the message: ODBC truncates inside it.
        odbc.execDirect(db.stmt, z("SELECT * FROM no_such_table"), e);
        byte[] small = new byte[8];
        odbc.error(db.env, db.dbc, db.stmt, state, small, e);
        eq(SUCCESS_WITH_INFO, (int) e[0], "truncated message");
        eq(7, str(small).length(), "message cut to the array");
        // A message array longer than an SWORD can say is limited, not refused.
        odbc.execDirect(db.stmt, z("SELECT * FROM no_such_table"), e);
        byte[] huge = new byte[70000];
        odbc.error(db.env, db.dbc, db.stmt, state, huge, e);
        eq(0, (int) e[0], "70000-byte message array");
        check(str(huge).contains("no_such_table"), "message in the large array");
        // sqlState shorter than six bytes is refused and ODBC is not called:
        // the diagnostic is still there afterwards.
        odbc.execDirect(db.stmt, z("SELECT * FROM no_such_table"), e);
        odbc.error(db.env, db.dbc, db.stmt, new byte[5], msg, e);
        eq(ERROR, (int) e[0], "five-byte sqlState refused");
        odbc.error(db.env, db.dbc, db.stmt, state, msg, e);
        eq(0, (int) e[0], "diagnostic still pending after the refusal");
        db.close();
    }

    /** Connection and statement options, info, nativeSql, transactions. */
    static void options() {
        byte[] e = ec();
        Db db = new Db("options");
        odbc.setConnectOption(db.dbc, SQL_AUTOCOMMIT, 0, e);
        eq(0, (int) e[0], "autocommit off");
        eq(0, odbc.getConnectOption(db.dbc, SQL_AUTOCOMMIT, e), "autocommit reads back off");
        // Option numbers pass as their low 16 bits.
        eq(0, odbc.getConnectOption(db.dbc, 65536 + SQL_AUTOCOMMIT, e), "option 65536+102");
        eq(0, (int) e[0], "option 65536+102 status");

        // Transactions: rollback forgets, commit keeps.
        db.exec("CREATE TABLE t (a INTEGER)");
        odbc.transact(db.env, db.dbc, SQL_COMMIT, e);
        eq(0, (int) e[0], "commit create");
        db.exec("INSERT INTO t VALUES (1)");
        odbc.transact(db.env, db.dbc, SQL_ROLLBACK, e);
        eq(0, (int) e[0], "rollback");
        eq(List.of(), db.query("SELECT a FROM t", 1), "rolled back insert");
        db.exec("INSERT INTO t VALUES (2)");
        odbc.transact(0, db.dbc, SQL_COMMIT, e);
        eq(0, (int) e[0], "commit with the null environment and a connection");
        odbc.transact(db.env, 0, SQL_ROLLBACK, e);
        eq(0, (int) e[0], "rollback at environment level");
        eq(List.of("2"), db.query("SELECT a FROM t", 1), "committed insert");
        odbc.setConnectOption(db.dbc, SQL_AUTOCOMMIT, 1, e);
        eq(1, odbc.getConnectOption(db.dbc, SQL_AUTOCOMMIT, e), "autocommit back on");

        // A string option the driver manager keeps: the trace file name.
        String trace = new File(scratch, "trace.log").getPath();
        odbc.setConnectOptionString(db.dbc, SQL_OPT_TRACEFILE, z(trace), e);
        eq(0, (int) e[0], "set trace file");
        byte[] buf = new byte[256];
        odbc.getConnectOptionString(db.dbc, SQL_OPT_TRACEFILE, buf, e);
        eq(0, (int) e[0], "get trace file");
        eq(trace, str(buf), "trace file name");
        // No length reaches ODBC: an array below 256 bytes is refused.
        byte[] shortBuf = new byte[16];
        odbc.getConnectOptionString(db.dbc, SQL_OPT_TRACEFILE, shortBuf, e);
        eq(ERROR, (int) e[0], "16-byte option buffer refused");
        eq("", str(shortBuf), "refused buffer untouched");
        odbc.setConnectOptionString(db.dbc, SQL_OPT_TRACEFILE, "abc".getBytes(), e);
        eq(ERROR, (int) e[0], "option text without NUL refused");
        // The driver manager hands a string option back whole, so a value
        // longer than the 256 bytes a reader gives it is refused when set.
        StringBuilder name255 = new StringBuilder(trace);
        while (name255.length() < 255) name255.append('x');
        Object[][] lengths = {{name255.toString(), SUCCESS}, {name255 + "x", ERROR}};
        for (Object[] c : lengths) {
            String value = (String) c[0];
            odbc.setConnectOptionString(db.dbc, SQL_OPT_TRACEFILE, z(value), e);
            eq(c[1], (int) e[0], value.length() + "-character trace file name");
            Arrays.fill(buf, (byte) 0);
            odbc.getConnectOptionString(db.dbc, SQL_OPT_TRACEFILE, buf, e);
            eq(0, (int) e[0], "read back after " + value.length() + " characters");
            eq(name255.toString(), str(buf), "trace file name after " + value.length() + " characters");
        }
        // A string option asked for as a number: the text lands inside the
        // bridge, whatever the number then says.
        odbc.getConnectOption(db.dbc, SQL_OPT_TRACEFILE, e);
        eq(0, (int) e[0], "string option through getConnectOption");

        // Statement options: SQL_MAX_ROWS (1) limits a result.
        odbc.setStmtOption(db.stmt, 1, 3, e);
        eq(0, (int) e[0], "set SQL_MAX_ROWS");
        eq(3, odbc.getStmtOption(db.stmt, 1, e), "SQL_MAX_ROWS reads back");
        odbc.setStmtOption(db.stmt, 1, 0, e);

        // getInfo in its three widths.
        byte[] name = new byte[64];
        odbc.getInfoString(db.dbc, 17 /* SQL_DBMS_NAME */, name, e);
        eq(0, (int) e[0], "SQL_DBMS_NAME");
        eq("SQLite", str(name), "DBMS name");
        // A numeric info type asked for as text is written whole (2 or 4
        // bytes) whatever the array holds: a short array gets what fits.
        java.nio.ByteBuffer infoBytes = java.nio.ByteBuffer.allocate(8).order(java.nio.ByteOrder.nativeOrder());
        infoBytes.putShort(0, (short) odbc.getInfoShort(db.dbc, 46 /* SQL_TXN_CAPABLE */, e));
        infoBytes.putInt(4, odbc.getInfo(db.dbc, 72 /* SQL_TXN_ISOLATION_OPTION */, e));
        Object[][] shortInfo = {{46, 1, 0}, {72, 3, 4}};
        for (Object[] c : shortInfo) {
            int n = (Integer) c[1], at = (Integer) c[2];
            byte[] small = new byte[n];
            odbc.getInfoString(db.dbc, (Integer) c[0], small, e);
            eq(0, (int) e[0], "info type " + c[0] + " into " + n + " bytes");
            eq(Arrays.toString(Arrays.copyOfRange(infoBytes.array(), at, at + n)), Arrays.toString(small),
               "info type " + c[0] + " cut to " + n + " bytes");
        }
        byte[] bigName = new byte[40000];
        odbc.getInfoString(db.dbc, 17, bigName, e);
        eq("SQLite", str(bigName), "DBMS name in a 40000-byte array");
        int txn = odbc.getInfoShort(db.dbc, 46 /* SQL_TXN_CAPABLE */, e);
        eq(0, (int) e[0], "SQL_TXN_CAPABLE");
        check(txn >= 1 && txn <= 4, "transactions supported: " + txn);
        int maxName = odbc.getInfoShort(db.dbc, 30 /* SQL_MAX_COLUMN_NAME_LEN */, e);
        check(maxName >= 0 && maxName <= 65535, "16-bit value zero-extended: " + maxName);
        int isolation = odbc.getInfo(db.dbc, 72 /* SQL_TXN_ISOLATION_OPTION */, e);
        eq(0, (int) e[0], "SQL_TXN_ISOLATION_OPTION");
        check(isolation != 0, "isolation levels reported: " + isolation);

        // nativeSql: the driver's text, in the output array.
        byte[] sqlOut = new byte[128];
        odbc.nativeSql(db.dbc, z("SELECT a FROM t"), sqlOut, e);
        eq(0, (int) e[0], "nativeSql");
        eq("SELECT a FROM t", str(sqlOut), "nativeSql text");

        // bufferToInt reads four native-order bytes; shorter arrays give 0.
        java.nio.ByteBuffer bb = java.nio.ByteBuffer.allocate(4).order(java.nio.ByteOrder.nativeOrder());
        bb.putInt(258);
        eq(258, nativeInt(bb.array()), "bufferToInt native order");
        eq(0, nativeInt(new byte[3]), "bufferToInt on 3 bytes");
        eq(0, nativeInt(null), "bufferToInt on null");

        // cancel with nothing running succeeds.
        odbc.cancel(db.stmt, e);
        eq(0, (int) e[0], "cancel");
        db.close();
    }

    static final String TABLE = "CREATE TABLE p (i INTEGER, d DOUBLE, f REAL, s VARCHAR(40), "
            + "b BLOB, dt DATE, tm TIME, ts TIMESTAMP, n VARCHAR(10))";

    /** Every bindInParameter form, its pairs and their release. */
    static void parameters() {
        byte[] e = ec();
        Db db = new Db("parameters");
        db.exec(TABLE);
        odbc.prepare(db.stmt, z("INSERT INTO p VALUES (?,?,?,?,?,?,?,?,?)"), e);
        eq(0, (int) e[0], "prepare insert");
        eq(9, odbc.numParams(db.stmt, e), "numParams");
        // describeParam: `which` outside 1..4 gives 0 after the call.
        eq(0, odbc.describeParam(db.stmt, 1, 5, e), "describeParam which 5");

        final int SENTINEL = 0x5a5a5a5a;
        int[] bi = {0, 0, SENTINEL, SENTINEL}, bd = new int[2], bf = new int[2], bs = new int[4];
        int[] bb = new int[6], bdt = new int[2], btm = new int[2], bts = new int[2], bn = new int[2];
        odbc.bindInParameterInteger(db.stmt, 1, SQL_INTEGER, -42, new byte[4], e, bi);
        eq(0, (int) e[0], "bind integer");
        check(bi[0] != 0 && bi[1] != 0, "integer binding wrote pair 0/1");
        eq(SENTINEL, bi[2], "integer binding leaves slot 2 alone");
        odbc.bindInParameterDouble(db.stmt, 2, SQL_DOUBLE, 0, 2.5, new byte[8], e, bd);
        eq(0, (int) e[0], "bind double");
        odbc.bindInParameterFloat(db.stmt, 3, SQL_REAL, 0, 0.25f, new byte[4], e, bf);
        eq(0, (int) e[0], "bind float");
        // dataBuf shorter than the text: only its 3 bytes are bound.
        odbc.bindInParameterString(db.stmt, 4, SQL_VARCHAR, z("abcdef"), 40, 0, new byte[3], e, bs);
        eq(0, (int) e[0], "bind string");
        check(bs[0] != 0 && bs[2] != 0, "string binding wrote pairs 0/1 and 2/3");
        byte[] blob = {1, 2, 0, 3, (byte) 0xff};
        byte[] blobLen = new byte[4];
        odbc.bindInParameterBinary(db.stmt, 5, SQL_VARBINARY, blob, 5, new byte[16], blobLen, e, bb);
        eq(0, (int) e[0], "bind binary");
        check(bb[0] != 0 && bb[2] != 0 && bb[4] != 0, "binary binding wrote three pairs");
        odbc.bindInParameterDate(db.stmt, 6, 1999, 12, 31, new byte[6], e, bdt);
        eq(0, (int) e[0], "bind date");
        odbc.bindInParameterTime(db.stmt, 7, 23, 59, 58, new byte[6], e, btm);
        eq(0, (int) e[0], "bind time");
        odbc.bindInParameterTimestamp(db.stmt, 8, 1999, 12, 31, 23, 59, 58, 0, new byte[16], e, bts);
        eq(0, (int) e[0], "bind timestamp");
        byte[] nullLen = new byte[4];
        odbc.bindInParameterNull(db.stmt, 9, SQL_CHAR, nullLen, e, bn);
        eq(0, (int) e[0], "bind null");
        odbc.execute(db.stmt, e);
        eq(0, (int) e[0], "execute insert: " + errors(0, 0, db.stmt));
        eq(1, odbc.rowCount(db.stmt, e), "rowCount");

        // Length buffers carry what the bridge stored, visible once released.
        // A pair given the wrong way round is not a pair and stays pinned.
        int[][] all = {bi, bd, bf, bs, bb, bdt, btm, bts, bn};
        odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);
        eq(0, (int) e[0], "reset params");
        odbc.ReleaseStoredBytes(bb[3], bb[2]);
        eq(0, nativeInt(blobLen), "swapped pair left pinned");
        for (int[] b : all) release(b);
        eq(5, nativeInt(blobLen), "binary length buffer holds n");
        eq(-1, nativeInt(nullLen), "null length buffer holds SQL_NULL_DATA");

        // A released pair is forgotten: releasing again, or a mismatched
        // pair, does nothing (and must not crash).
        odbc.ReleaseStoredBytes(bi[0], bi[1]);
        odbc.ReleaseStoredBytes(bd[0], bs[1]);
        odbc.ReleaseStoredBytes(12345, 67890);
        odbc.ReleaseStoredChars(bi[0], bi[1]);

        odbc.freeStmt(db.stmt, SQL_CLOSE, e);
        eq(List.of("-42"), db.query("SELECT i FROM p", 1), "integer stored");
        eq(List.of("2.5"), db.query("SELECT d FROM p", 1), "double stored");
        eq(List.of("0.25"), db.query("SELECT f FROM p", 1), "float stored");
        eq(List.of("abc"), db.query("SELECT s FROM p", 1), "string cut to dataBuf");
        eq(List.of("01020003ff"), db.query("SELECT lower(hex(b)) FROM p", 1), "binary stored whole");
        eq(List.of("1999-12-31"), db.query("SELECT dt FROM p", 1), "date stored");
        eq(List.of("23:59:58"), db.query("SELECT tm FROM p", 1), "time stored");
        eq(List.of("1999-12-31 23:59:58"), db.query("SELECT substr(ts,1,19) FROM p", 1), "timestamp stored");
        List<String> nulls = db.query("SELECT n IS NULL FROM p", 1);
        eq(List.of("1"), nulls, "null stored");

        // Values bound without a length buffer reach the driver with exactly
        // the bytes copied: a dataBuf whose tail is not zero, and a binary
        // value holding a zero byte.
        odbc.prepare(db.stmt, z("INSERT INTO p (i, s, b) VALUES (2, ?, ?)"), e);
        byte[] dirty = new byte[12];
        Arrays.fill(dirty, (byte) 'Z');
        int[] ps = new int[4], pb = new int[6];
        odbc.bindInParameterString(db.stmt, 1, SQL_VARCHAR, z("tail"), 40, 0, dirty, e, ps);
        eq(0, (int) e[0], "bind string into a dirty dataBuf");
        odbc.bindInParameterBinary(db.stmt, 2, SQL_VARBINARY, blob, 5, new byte[5], null, e, pb);
        eq(0, (int) e[0], "bind binary without lenBuf");
        eq(0, pb[2], "no length pair without lenBuf");
        odbc.execute(db.stmt, e);
        eq(0, (int) e[0], "execute second insert");
        odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);
        release(ps);
        release(pb);
        eq(List.of("tail"), db.query("SELECT s FROM p WHERE i = 2", 1), "string ends with the text");
        eq(List.of("01020003ff"), db.query("SELECT lower(hex(b)) FROM p WHERE i = 2", 1), "binary past its zero byte");

        // Without dataBuf nothing is pinned for it and no value buffer is bound.
        int[] none = {7, 7};
        odbc.prepare(db.stmt, z("INSERT INTO p (i) VALUES (?)"), e);
        odbc.bindInParameterInteger(db.stmt, 1, SQL_INTEGER, 9, null, e, none);
        // The driver manager rejects a NULL value with no indicator (S1009).
        eq(ERROR, (int) e[0], "bind integer without dataBuf");
        List<String> hy009 = errors(0, 0, db.stmt);
        check(!hy009.isEmpty() && hy009.get(0).startsWith("S1009"), "S1009 from the driver manager: " + hy009);
        eq(7, none[0], "no pair written without dataBuf");
        odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);
        db.close();
    }

    /** Data at execution: bindInParameterAtExec, execute, paramData, putData. */
    static void atExec() {
        byte[] e = ec();
        Db db = new Db("atexec");
        db.exec("CREATE TABLE big (id INTEGER, t TEXT, b BLOB)");
        odbc.prepare(db.stmt, z("INSERT INTO big VALUES (7, ?, ?)"), e);
        int[] b1 = new int[4], b2 = new int[4];
        byte[] d1 = new byte[4], l1 = new byte[4], d2 = new byte[4], l2 = new byte[4];
        odbc.bindInParameterAtExec(db.stmt, 1, SQL_LONGVARCHAR, 11, d1, l1, e, b1);
        eq(0, (int) e[0], "bind text at exec");
        odbc.bindInParameterAtExec(db.stmt, 2, SQL_LONGVARBINARY, 1000, d2, l2, e, b2);
        eq(0, (int) e[0], "bind binary at exec");
        odbc.execute(db.stmt, e);
        eq(NEED_DATA, (int) e[0], "execute needs data");
        byte[] bytes = new byte[1000];
        for (int i = 0; i < bytes.length; i++) bytes[i] = (byte) (i * 7);
        List<Integer> asked = new ArrayList<>();
        int ipar;
        while ((ipar = odbc.paramData(db.stmt, e)) != -1 && e[0] == NEED_DATA) {
            asked.add(ipar);
            if (ipar == 1) {
                odbc.putData(db.stmt, "hello".getBytes(), -3 /* SQL_NTS */, e);
                eq(ERROR, (int) e[0], "putData SQL_NTS without NUL");
                odbc.putData(db.stmt, z("hello world"), -3 /* SQL_NTS */, e);
                eq(0, (int) e[0], "putData text with SQL_NTS");
            } else {
                odbc.putData(db.stmt, Arrays.copyOfRange(bytes, 0, 600), 600, e);
                eq(0, (int) e[0], "putData binary chunk 1");
                // A length beyond the array is refused, ODBC is not called.
                odbc.putData(db.stmt, new byte[10], 400, e);
                eq(ERROR, (int) e[0], "putData length beyond the array");
                odbc.putData(db.stmt, Arrays.copyOfRange(bytes, 600, 1000), 400, e);
                eq(0, (int) e[0], "putData binary chunk 2");
            }
        }
        eq(List.of(1, 2), asked, "parameters asked for");
        eq(0, (int) e[0], "final status of paramData");
        eq(-1, ipar, "paramData value when done");
        odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);
        release(b1);
        release(b2);
        eq(-111, nativeInt(l1), "text at-exec length is -100 - 11");
        eq(-1100, nativeInt(l2), "binary at-exec length is -1100");
        eq(1, nativeInt(d1), "text at-exec token holds ipar 1");
        eq(2, nativeInt(d2), "binary at-exec token holds ipar 2");
        eq(List.of("hello world"), db.query("SELECT t FROM big", 1), "streamed text");
        odbc.execDirect(db.stmt, z("SELECT b FROM big"), e);
        db.fetch();
        byte[] back = new byte[1000];
        int n = odbc.getDataBinary(db.stmt, 1, SQL_C_BINARY, back, 1000, e);
        eq(1000, n, "streamed blob length");
        check(Arrays.equals(bytes, back), "streamed blob bytes");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // paramData when nothing needs data: -1 and the driver manager's verdict.
        e[0] = 55;
        int v = odbc.paramData(db.stmt, e);
        eq(-1, v, "paramData without pending data");
        eq(ERROR, (int) e[0], "paramData out of sequence");
        db.close();
    }

    /** Every getData form: values, nulls, truncation, date and time texts. */
    static void data() {
        byte[] e = ec();
        Db db = new Db("data");
        db.exec(TABLE);
        db.exec("INSERT INTO p VALUES (123, 2.5, 0.5, 'text', X'00010203040506070809', "
                + "'1999-12-31', '23:59:58', '1999-12-31 23:59:58', NULL)");
        db.exec("INSERT INTO p VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, '1999-12-31 23:59:58.000000005', NULL)");
        odbc.execDirect(db.stmt, z("SELECT i, d, f, s, b, dt, tm, ts, n FROM p ORDER BY rowid"), e);
        eq(0, (int) e[0], "select");
        eq(9, odbc.numResultCols(db.stmt, e), "numResultCols");
        byte[] colName = new byte[32];
        odbc.colAttributesString(db.stmt, 4, 1 /* SQL_COLUMN_NAME */, colName, e);
        eq(0, (int) e[0], "colAttributesString");
        eq("s", str(colName), "column name");
        int type = odbc.colAttributes(db.stmt, 1, 2 /* SQL_COLUMN_TYPE */, e);
        eq(0, (int) e[0], "colAttributes");
        eq(SQL_INTEGER, type, "column type");

        eq(SUCCESS, db.fetch(), "first row");
        e[1] = 9;
        eq(123, odbc.getDataInteger(db.stmt, 1, e), "getDataInteger");
        eq(0, (int) e[1], "not null");
        eq(2.5, odbc.getDataDouble(db.stmt, 2, e), "getDataDouble");
        eq(0.5f, odbc.getDataFloat(db.stmt, 3, e), "getDataFloat");
        byte[] s = new byte[16];
        eq(4, odbc.getDataString(db.stmt, 4, s, e), "getDataString length");
        eq("text", str(s), "getDataString text");
        // A binary value longer than maxLen: maxLen comes back.
        byte[] bin = new byte[4];
        eq(4, odbc.getDataBinary(db.stmt, 5, SQL_C_BINARY, bin, 4, e), "long binary gives maxLen");
        eq(SUCCESS_WITH_INFO, (int) e[0], "truncated binary");
        check(Arrays.equals(new byte[] {0, 1, 2, 3}, bin), "first chunk");
        byte[] rest = new byte[32];
        eq(6, odbc.getDataBinary(db.stmt, 5, SQL_C_BINARY, rest, 32, e), "rest of the binary");
        byte[] date = new byte[11], time = new byte[9], stamp = new byte[30];
        odbc.getDataStringDate(db.stmt, 6, date, e);
        eq(0, (int) e[0], "date");
        eq("1999-12-31", str(date), "date text");
        odbc.getDataStringTime(db.stmt, 7, time, e);
        eq("23:59:58", str(time), "time text");
        odbc.getDataStringTimestamp(db.stmt, 8, stamp, e);
        eq("1999-12-31 23:59:58", str(stamp), "timestamp without fraction");

        eq(SUCCESS, db.fetch(), "second row");
        e[1] = 0;
        eq(0, odbc.getDataInteger(db.stmt, 1, e), "null integer");
        eq(1, (int) e[1], "integer null indicator");
        eq(0.0, odbc.getDataDouble(db.stmt, 2, e), "null double");
        eq(1, (int) e[1], "double null indicator");
        byte[] ns = new byte[8];
        Arrays.fill(ns, (byte) 'x');
        eq(-1, odbc.getDataString(db.stmt, 4, ns, e), "null string");
        eq(1, (int) e[1], "string null indicator");
        check(Arrays.equals(new byte[8], ns), "null string leaves zero bytes");
        eq(-1, odbc.getDataBinary(db.stmt, 5, SQL_C_BINARY, new byte[8], 8, e), "null binary");
        eq(1, (int) e[1], "binary null indicator");
        Arrays.fill(date, (byte) 'x');
        odbc.getDataStringDate(db.stmt, 6, date, e);
        eq(1, (int) e[1], "date null indicator");
        eq("", str(date), "null date is empty");
        odbc.getDataStringTimestamp(db.stmt, 8, stamp, e);
        eq(0, (int) e[1], "timestamp not null");
        eq("1999-12-31 23:59:58.000000005", str(stamp), "timestamp with fraction 5");

        // A failed date read formats the zeroed structure: column 99 does not exist.
        odbc.getDataStringTime(db.stmt, 99, time, e);
        eq(ERROR, (int) e[0], "time of a missing column");
        eq("00:00:00", str(time), "zeroed time");
        eq(0, (int) e[1], "no null indicator on failure");
        e[0] = 0;
        eq(0, odbc.getDataInteger(db.stmt, 99, e), "failed getDataInteger returns 0");
        eq(ERROR, (int) e[0], "failed getDataInteger status");

        eq(NO_DATA, db.fetch(), "end of rows");
        odbc.moreResults(db.stmt, e);
        eq(NO_DATA, (int) e[0], "no more results");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // A fixed-size C type read into a short binary buffer: the driver
        // writes the whole value whatever the size, the array gets what fits.
        odbc.execDirect(db.stmt, z("SELECT d, i, ts FROM p ORDER BY rowid"), e);
        eq(SUCCESS, db.fetch(), "row for fixed-size reads");
        java.nio.ByteBuffer half = java.nio.ByteBuffer.allocate(8).order(java.nio.ByteOrder.nativeOrder());
        half.putDouble(2.5);
        byte[] d4 = new byte[4];
        eq(4, odbc.getDataBinary(db.stmt, 1, 8 /* SQL_C_DOUBLE */, d4, 4, e), "double into 4 bytes gives maxLen");
        eq(0, (int) e[0], "double into 4 bytes");
        eq(Arrays.toString(Arrays.copyOf(half.array(), 4)), Arrays.toString(d4), "first 4 bytes of the double");
        byte[] i1 = new byte[1];
        odbc.getDataBinary(db.stmt, 2, 99 /* SQL_C_DEFAULT */, i1, 1, e);
        eq(0, (int) e[0], "integer in its default C type into 1 byte");
        // maxLen 2 on a 4-byte array: the array holds year and month of the
        // 16-byte structure, the rest of it is dropped.
        byte[] ts4 = new byte[4];
        odbc.getDataBinary(db.stmt, 3, 11 /* SQL_C_TIMESTAMP */, ts4, 2, e);
        eq(0, (int) e[0], "timestamp structure into 4 bytes");
        java.nio.ByteBuffer stampStart = java.nio.ByteBuffer.wrap(ts4).order(java.nio.ByteOrder.nativeOrder());
        eq(1999, (int) stampStart.getShort(0), "year of the structure");
        eq(12, (int) stampStart.getShort(2), "month of the structure");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // Cursor names: the driver manager names the cursor; the SQLite
        // driver cannot rename it.
        byte[] cursor = new byte[32];
        odbc.getCursorName(db.stmt, cursor, e);
        eq(0, (int) e[0], "getCursorName");
        check(str(cursor).startsWith("CUR_"), "cursor name " + str(cursor));
        odbc.setCursorName(db.stmt, z("mycursor"), e);
        eq(ERROR, (int) e[0], "setCursorName");
        check(errors(0, 0, db.stmt).get(0).startsWith("IM001"), "setCursorName unsupported");

        // Type information: a result set with a type name in column 1.
        odbc.getTypeInfo(db.stmt, 0 /* SQL_ALL_TYPES */, e);
        eq(0, (int) e[0], "getTypeInfo");
        check(!db.column(1).isEmpty(), "type names listed");
        db.close();
    }

    /** bindColDefault: arrays pinned across fetches until unbound. */
    static void boundColumns() {
        byte[] e = ec();
        Db db = new Db("columns");
        db.exec("CREATE TABLE c (a INTEGER, t VARCHAR(20))");
        db.exec("INSERT INTO c VALUES (1, 'one')");
        db.exec("INSERT INTO c VALUES (2, 'second')");
        odbc.execDirect(db.stmt, z("SELECT a, t FROM c ORDER BY a"), e);
        byte[] a = new byte[4], aLen = new byte[4], t = new byte[20], tLen = new byte[4];
        odbc.bindColDefault(db.stmt, 1, a, aLen, e);
        eq(0, (int) e[0], "bind column 1");
        odbc.bindColDefault(db.stmt, 2, t, tLen, e);
        eq(0, (int) e[0], "bind column 2");
        eq(SUCCESS, db.fetch(), "row 1");
        eq(SUCCESS, db.fetch(), "row 2");
        eq(NO_DATA, db.fetch(), "end");
        // Unbinding hands the arrays back with what the last fetch wrote.
        odbc.freeStmt(db.stmt, SQL_UNBIND, e);
        eq(0, (int) e[0], "unbind");
        eq(2, nativeInt(a), "last integer");
        eq(4, nativeInt(aLen), "integer length");
        eq("second", str(t), "last text");
        eq(6, nativeInt(tLen), "text length");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // The default C type of a DOUBLE column is 8 bytes wide, written
        // whole at each fetch: a 4-byte dataBuf gets the first 4 of them.
        db.exec("CREATE TABLE dd (d DOUBLE)");
        db.exec("INSERT INTO dd VALUES (2.5)");
        odbc.execDirect(db.stmt, z("SELECT d FROM dd"), e);
        byte[] d4 = new byte[4], dLen = new byte[4];
        odbc.bindColDefault(db.stmt, 1, d4, dLen, e);
        eq(0, (int) e[0], "bind a 4-byte dataBuf to a double");
        eq(SUCCESS, db.fetch(), "fetch the double");
        odbc.freeStmt(db.stmt, SQL_UNBIND, e);
        eq(8, nativeInt(dLen), "length of the double");
        java.nio.ByteBuffer half = java.nio.ByteBuffer.allocate(8).order(java.nio.ByteOrder.nativeOrder());
        half.putDouble(2.5);
        eq(Arrays.toString(Arrays.copyOf(half.array(), 4)), Arrays.toString(d4), "first 4 bytes of the double");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // Rebinding a column lets the earlier arrays go; dropping the
        // statement releases the rest.  A lenBuf below 4 bytes is refused.
        odbc.execDirect(db.stmt, z("SELECT a FROM c ORDER BY a"), e);
        byte[] first = new byte[4], second = new byte[4];
        odbc.bindColDefault(db.stmt, 1, first, null, e);
        odbc.bindColDefault(db.stmt, 1, second, null, e);
        eq(0, (int) e[0], "rebind column 1");
        odbc.bindColDefault(db.stmt, 1, new byte[4], new byte[2], e);
        eq(ERROR, (int) e[0], "2-byte lenBuf refused");
        eq(SUCCESS, db.fetch(), "row 1 into the second array");
        odbc.freeStmt(db.stmt, SQL_DROP, e);
        eq(0, (int) e[0], "drop with bound columns");
        eq(0, nativeInt(first), "first array was not written");
        eq(1, nativeInt(second), "second array written, returned at drop");
        db.stmt = odbc.allocStmt(db.dbc, e);
        db.close();
    }

    /** Arrays ODBC would overrun, texts without NUL, short status arrays. */
    static void refusals() {
        byte[] e = ec();
        Db db = new Db("refusals");
        db.exec("CREATE TABLE r (a INTEGER, s VARCHAR(10))");
        db.exec("INSERT INTO r VALUES (1, 'x')");
        byte[] noNul = "SELECT 1".getBytes();
        odbc.execDirect(db.stmt, noNul, e);
        eq(ERROR, (int) e[0], "SQL without NUL");
        eq(List.of(), errors(0, 0, db.stmt), "refused call made no ODBC call");
        odbc.prepare(db.stmt, null, e);
        eq(ERROR, (int) e[0], "null SQL");
        odbc.driverConnect(db.dbc, "DRIVER=SQLite3".getBytes(), e);
        eq(ERROR, (int) e[0], "connection string without NUL");

        // Status arrays: without one the call does nothing; the getData
        // methods need 2 bytes.
        odbc.execDirect(db.stmt, z("INSERT INTO r VALUES (2, 'y')"), new byte[0]);
        odbc.execDirect(db.stmt, z("INSERT INTO r VALUES (3, 'z')"), null);
        eq(List.of("1"), db.query("SELECT count(*) FROM r", 1), "no insert without errorCode");
        odbc.execDirect(db.stmt, z("SELECT a, s FROM r"), e);
        db.fetch();
        byte[] one = {55};
        eq(0, odbc.getDataInteger(db.stmt, 1, one), "1-byte errorCode for getData");
        eq(ERROR, (int) one[0], "1-byte errorCode refused");
        eq(1, odbc.getDataInteger(db.stmt, 1, e), "the value is still there");
        eq(0, odbc.getDataInteger(db.stmt, 1, null), "null errorCode");

        // Text and binary buffers.
        byte[][] shortTexts = {new byte[10], new byte[8], new byte[29]};
        odbc.getDataStringDate(db.stmt, 1, shortTexts[0], e);
        eq(ERROR, (int) e[0], "10-byte date buffer");
        odbc.getDataStringTime(db.stmt, 1, shortTexts[1], e);
        eq(ERROR, (int) e[0], "8-byte time buffer");
        odbc.getDataStringTimestamp(db.stmt, 1, shortTexts[2], e);
        eq(ERROR, (int) e[0], "29-byte timestamp buffer");
        odbc.getDataBinary(db.stmt, 2, SQL_C_CHAR, new byte[4], 8, e);
        eq(ERROR, (int) e[0], "maxLen beyond the buffer");
        byte[] big = new byte[40000];
        eq(1, odbc.getDataString(db.stmt, 2, big, e), "40000-byte string buffer is limited, not refused");
        eq(0, (int) e[0], "40000-byte string buffer status");
        byte[] four = new byte[4];
        eq(1, odbc.getDataBinary(db.stmt, 1, SQL_C_CHAR, four, 65536 + 4, e), "maxLen 65540 reaches ODBC as 4");
        eq("1", str(four), "value through maxLen 65540");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // Bindings: short dataBuf, lenBuf and buffers; nothing is pinned or written.
        odbc.prepare(db.stmt, z("INSERT INTO r VALUES (?, ?)"), e);
        Object[][] cases = {
            {"integer 2-byte dataBuf", (Runnable) () -> odbc.bindInParameterInteger(db.stmt, 1, SQL_INTEGER, 5, new byte[2], e, slots())},
            {"double 4-byte dataBuf", (Runnable) () -> odbc.bindInParameterDouble(db.stmt, 1, SQL_DOUBLE, 0, 1.0, new byte[4], e, slots())},
            {"float 3-byte dataBuf", (Runnable) () -> odbc.bindInParameterFloat(db.stmt, 1, SQL_REAL, 0, 1f, new byte[3], e, slots())},
            {"date 5-byte dataBuf", (Runnable) () -> odbc.bindInParameterDate(db.stmt, 1, 2000, 1, 1, new byte[5], e, slots())},
            {"time 5-byte dataBuf", (Runnable) () -> odbc.bindInParameterTime(db.stmt, 1, 1, 1, 1, new byte[5], e, slots())},
            {"timestamp 15-byte dataBuf", (Runnable) () -> odbc.bindInParameterTimestamp(db.stmt, 1, 2000, 1, 1, 1, 1, 1, 0, new byte[15], e, slots())},
            {"at-exec 3-byte dataBuf", (Runnable) () -> odbc.bindInParameterAtExec(db.stmt, 1, SQL_LONGVARCHAR, 5, new byte[3], new byte[4], e, slots())},
            {"at-exec 3-byte lenBuf", (Runnable) () -> odbc.bindInParameterAtExec(db.stmt, 1, SQL_LONGVARCHAR, 5, new byte[4], new byte[3], e, slots())},
            {"null 2-byte lenBuf", (Runnable) () -> odbc.bindInParameterNull(db.stmt, 1, SQL_CHAR, new byte[2], e, slots())},
            {"null without lenBuf", (Runnable) () -> odbc.bindInParameterNull(db.stmt, 1, SQL_CHAR, null, e, slots())},
            {"binary 2-byte lenBuf", (Runnable) () -> odbc.bindInParameterBinary(db.stmt, 1, SQL_VARBINARY, new byte[2], 2, new byte[2], new byte[2], e, slots())},
            {"binary without value", (Runnable) () -> odbc.bindInParameterBinary(db.stmt, 1, SQL_VARBINARY, null, 2, new byte[2], new byte[4], e, slots())},
            {"string value without NUL", (Runnable) () -> odbc.bindInParameterString(db.stmt, 1, SQL_VARCHAR, "abc".getBytes(), 3, 0, new byte[8], e, slots())},
            {"out string 2-byte lenBuf", (Runnable) () -> odbc.bindOutParameterString(db.stmt, 1, SQL_VARCHAR, 0, new byte[8], new byte[2], e, slots())},
            {"out string without dataBuf", (Runnable) () -> odbc.bindOutParameterString(db.stmt, 1, SQL_VARCHAR, 0, null, new byte[4], e, slots())},
            {"integer with 1-slot buffers", (Runnable) () -> odbc.bindInParameterInteger(db.stmt, 1, SQL_INTEGER, 5, new byte[4], e, lastSlots = new int[1])},
            {"string with 2-slot buffers", (Runnable) () -> odbc.bindInParameterString(db.stmt, 1, SQL_VARCHAR, z("a"), 1, 0, new byte[4], e, lastSlots = new int[2])},
            {"binary with null buffers", (Runnable) () -> odbc.bindInParameterBinary(db.stmt, 1, SQL_VARBINARY, new byte[2], 2, new byte[2], new byte[4], e, lastSlots = null)},
        };
        for (Object[] c : cases) {
            e[0] = 55;
            ((Runnable) c[1]).run();
            eq(ERROR, (int) e[0], (String) c[0]);
            if (lastSlots != null)
                for (int v : lastSlots) eq(0, v, c[0] + ": no slot written");
        }
        odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);

        // Output string binding pins both arrays; SQLite has no output
        // parameters, but the pairs are written and released all the same.
        int[] out = new int[4];
        byte[] outLen = new byte[4];
        odbc.bindOutParameterString(db.stmt, 1, SQL_VARCHAR, 0, new byte[8], outLen, e, out);
        check(out[0] != 0 && out[2] != 0, "output binding wrote pairs 0/1 and 2/3 (status " + e[0] + ")");
        odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);
        release(out);
        db.close();
    }

    static int[] lastSlots;

    static int[] slots() { return lastSlots = new int[6]; }

    /** Every catalog function with absent and empty names. */
    static void catalog() {
        byte[] e = ec();
        Db db = new Db("catalog");
        db.exec("CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(10))");
        db.exec("CREATE TABLE child (id INTEGER, pid INTEGER REFERENCES parent(id))");
        db.exec("CREATE INDEX child_pid ON child (pid)");
        byte[] nul = null, empty = z("");

        odbc.tables(db.stmt, nul, true, nul, true, nul, true, nul, true, e);
        eq(0, (int) e[0], "tables with four absent names");
        List<String> names = db.column(3);
        check(names.contains("parent") && names.contains("child"), "tables listed: " + names);
        odbc.tables(db.stmt, nul, true, nul, true, z("child"), false, z("TABLE"), false, e);
        eq(0, (int) e[0], "tables for one name");
        eq(List.of("child"), db.column(3), "one table");

        odbc.columns(db.stmt, nul, true, nul, true, z("parent"), false, nul, true, e);
        eq(0, (int) e[0], "columns of parent");
        eq(List.of("id", "name"), db.column(4), "column names");
        // An empty table name is a pattern matching nothing, not an absent name.
        odbc.columns(db.stmt, nul, true, nul, true, empty, false, nul, true, e);
        eq(0, (int) e[0], "columns with an empty table name");
        eq(List.of(), db.column(4), "no columns for the empty name");
        odbc.columns(db.stmt, nul, true, nul, true, nul, true, nul, true, e);
        check(db.column(4).size() >= 4, "absent table name lists every column");

        odbc.primaryKeys(db.stmt, nul, true, nul, true, z("parent"), false, e);
        eq(0, (int) e[0], "primaryKeys");
        eq(List.of("id"), db.column(4), "primary key column");
        odbc.foreignKeys(db.stmt, nul, true, nul, true, nul, true, nul, true, nul, true, z("child"), false, e);
        eq(0, (int) e[0], "foreignKeys of child");
        eq(List.of("pid"), db.column(8), "foreign key column");
        odbc.foreignKeys(db.stmt, nul, true, nul, true, z("parent"), false, nul, true, nul, true, nul, true, e);
        eq(0, (int) e[0], "foreignKeys referring to parent");
        eq(List.of("child"), db.column(7), "referring table");

        odbc.statistics(db.stmt, nul, true, nul, true, z("child"), false, false, false, e);
        eq(0, (int) e[0], "statistics, all indexes, exact");
        check(db.column(6).contains("child_pid"), "non-unique index listed with SQL_INDEX_ALL");
        odbc.statistics(db.stmt, nul, true, nul, true, z("child"), false, true, true, e);
        eq(0, (int) e[0], "statistics, unique only, quick");
        check(!db.column(6).contains("child_pid"), "non-unique index left out with SQL_INDEX_UNIQUE");

        odbc.specialColumns(db.stmt, 1 /* SQL_BEST_ROWID */, nul, true, nul, true, z("parent"), false, 2, true, e);
        eq(0, (int) e[0], "specialColumns nullable");
        eq(List.of("_ROWID_"), db.column(2), "best row id of parent");

        // The rest answer with a (possibly empty) result set, absent or empty names alike.
        odbc.tablePrivileges(db.stmt, nul, true, nul, true, nul, true, e);
        check(e[0] == SUCCESS, "tablePrivileges absent: " + e[0]);
        db.column(3);
        odbc.tablePrivileges(db.stmt, empty, false, empty, false, empty, false, e);
        check(e[0] == SUCCESS, "tablePrivileges empty: " + e[0]);
        db.column(3);
        // The SQLite driver has no column privileges: the driver manager says so.
        odbc.columnPrivileges(db.stmt, nul, true, nul, true, z("parent"), false, nul, true, e);
        eq(ERROR, (int) e[0], "columnPrivileges");
        check(errors(0, 0, db.stmt).get(0).startsWith("IM001"), "columnPrivileges unsupported");
        odbc.procedures(db.stmt, nul, true, nul, true, nul, true, e);
        check(e[0] == SUCCESS, "procedures absent: " + e[0] + " " + errors(0, 0, db.stmt));
        eq(List.of(), db.column(3), "no procedures in SQLite");
        odbc.procedureColumns(db.stmt, empty, false, empty, false, empty, false, empty, false, e);
        check(e[0] == SUCCESS, "procedureColumns empty: " + e[0] + " " + errors(0, 0, db.stmt));
        db.column(3);

        // Every catalog function with all its names absent, then all empty.
        // Where a table name is required the two are told apart: an absent
        // one reaches the driver manager as NULL (S1009), an empty one
        // reaches the driver as text (its own S1000).  Column privileges are
        // not implemented by the driver (IM001), which only a call that gets
        // past the driver manager learns.  A result set from empty names has
        // no rows.
        final String OK = "";
        Object[][] expected = {
            // function, diagnostic with absent names, with empty names
            {"tables", OK, OK},
            {"columns", OK, OK},
            {"columnPrivileges", "S1009", "IM001"},
            {"tablePrivileges", OK, OK},
            {"primaryKeys", "S1009", "S1000"},
            {"foreignKeys", "S1009", "S1000"},
            {"procedures", OK, OK},
            {"procedureColumns", OK, OK},
            {"specialColumns", "S1009", "S1000"},
            {"statistics", "S1009", "S1000"},
        };
        for (int pass = 0; pass < 2; pass++) {
            final boolean f = pass == 0;
            final byte[] n = f ? null : empty;
            Runnable[] calls = {
                () -> odbc.tables(db.stmt, n, f, n, f, n, f, n, f, e),
                () -> odbc.columns(db.stmt, n, f, n, f, n, f, n, f, e),
                () -> odbc.columnPrivileges(db.stmt, n, f, n, f, n, f, n, f, e),
                () -> odbc.tablePrivileges(db.stmt, n, f, n, f, n, f, e),
                () -> odbc.primaryKeys(db.stmt, n, f, n, f, n, f, e),
                () -> odbc.foreignKeys(db.stmt, n, f, n, f, n, f, n, f, n, f, n, f, e),
                () -> odbc.procedures(db.stmt, n, f, n, f, n, f, e),
                () -> odbc.procedureColumns(db.stmt, n, f, n, f, n, f, n, f, e),
                () -> odbc.specialColumns(db.stmt, 1, n, f, n, f, n, f, 0, false, e),
                () -> odbc.statistics(db.stmt, n, f, n, f, n, f, false, false, e),
            };
            for (int i = 0; i < calls.length; i++) {
                String what = expected[i][0] + (f ? " with absent names" : " with empty names");
                String state = (String) expected[i][1 + pass];
                e[0] = 55;
                calls[i].run();
                List<String> diag = errors(0, 0, db.stmt);
                if (state.isEmpty()) {
                    eq(SUCCESS, (int) e[0], what + " " + diag);
                    List<String> rows = db.column(1);
                    if (!f) eq(List.of(), rows, what + ": no rows");
                } else {
                    eq(ERROR, (int) e[0], what);
                    check(!diag.isEmpty() && diag.get(0).startsWith(state), what + ": " + state + " expected, got " + diag);
                    odbc.freeStmt(db.stmt, SQL_CLOSE, e);
                }
            }
        }

        // A present name must end with NUL; an absent one is not looked at.
        odbc.tables(db.stmt, nul, true, nul, true, "child".getBytes(), false, nul, true, e);
        eq(ERROR, (int) e[0], "table name without NUL");
        odbc.tables(db.stmt, nul, false, nul, true, nul, true, nul, true, e);
        eq(ERROR, (int) e[0], "null array flagged present");
        odbc.tables(db.stmt, "junk".getBytes(), true, nul, true, z("child"), false, nul, true, e);
        eq(0, (int) e[0], "absent flag wins over a junk array");
        eq(List.of("child"), db.column(3), "junk catalog ignored");
        db.close();
    }

    /** Two threads, two connections, at the same time; no cross-talk. */
    static void threads() throws Exception {
        final int ROWS = 300;
        final List<String> problems = java.util.Collections.synchronizedList(new ArrayList<>());
        Thread[] workers = new Thread[2];
        for (int w = 0; w < workers.length; w++) {
            final int id = w;
            workers[w] = new Thread(() -> {
                Db db = new Db("thread" + id);
                db.exec("CREATE TABLE w (k INTEGER, v VARCHAR(20))");
                byte[] e = ec();
                for (int i = 0; i < ROWS; i++) {
                    int[] b1 = new int[2], b2 = new int[4];
                    odbc.prepare(db.stmt, z("INSERT INTO w VALUES (?, ?)"), e);
                    odbc.bindInParameterInteger(db.stmt, 1, SQL_INTEGER, id * 100000 + i, new byte[4], e, b1);
                    odbc.bindInParameterString(db.stmt, 2, SQL_VARCHAR, z("t" + id + "-" + i), 20, 0, new byte[21], e, b2);
                    odbc.execute(db.stmt, e);
                    if (e[0] != 0) problems.add("thread " + id + " insert " + i + ": " + e[0]);
                    odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);
                    release(b1);
                    release(b2);
                    // Short-lived statements churn the value table from both threads.
                    int s = odbc.allocStmt(db.dbc, e);
                    odbc.freeStmt(s, SQL_DROP, e);
                }
                odbc.execDirect(db.stmt, z("SELECT k, v FROM w ORDER BY k"), e);
                int n = 0;
                while (db.fetch() == SUCCESS) {
                    int k = odbc.getDataInteger(db.stmt, 1, e);
                    byte[] v = new byte[32];
                    odbc.getDataString(db.stmt, 2, v, e);
                    if (k != id * 100000 + n || !str(v).equals("t" + id + "-" + n))
                        problems.add("thread " + id + " row " + n + ": " + k + " " + str(v));
                    n++;
                }
                if (n != ROWS) problems.add("thread " + id + " read " + n + " rows");
                odbc.freeStmt(db.stmt, SQL_CLOSE, e);
                db.close();
            });
        }
        for (Thread t : workers) t.start();
        for (Thread t : workers) t.join();
        eq(List.of(), problems, "thread results");
    }

    // ------------------------------------------------------------------
    // Groups that run over both drivers

    static int[] counts() {
        int[] c = new int[2];
        BridgeCounts.counts(c);
        return c;
    }

    static int fetchOn(int stmt) {
        byte[] e = ec();
        odbc.fetch(stmt, e);
        return e[0];
    }

    /** Connection lifecycle: what disconnect and drop forget and let go, and closes ODBC refuses. */
    static void lifetime() {
        byte[] e = ec();
        Db db = new Db("lifetime");
        db.exec("CREATE TABLE l (a INTEGER, t VARCHAR(20))");
        db.exec("INSERT INTO l VALUES (7, 'seven')");
        int[] before = counts();

        // Two more statements with bound columns, one with a bound parameter.
        int s1 = odbc.allocStmt(db.dbc, e), s2 = odbc.allocStmt(db.dbc, e);
        byte[] a = new byte[4], aLen = new byte[4], t = new byte[20], tLen = new byte[4];
        odbc.prepare(s1, z("SELECT a FROM l"), e);
        odbc.bindColDefault(s1, 1, a, aLen, e);
        eq(0, (int) e[0], "bind a");
        odbc.execute(s1, e);
        eq(SUCCESS, fetchOn(s1), "row of s1");
        odbc.prepare(s2, z("SELECT t FROM l WHERE a = ?"), e);
        int[] pairs = new int[2];
        odbc.bindInParameterInteger(s2, 1, SQL_INTEGER, 7, new byte[4], e, pairs);
        eq(0, (int) e[0], "bind the parameter");
        odbc.bindColDefault(s2, 1, t, tLen, e);
        eq(0, (int) e[0], "bind t");
        odbc.execute(s2, e);
        eq(SUCCESS, fetchOn(s2), "row of s2");
        int[] bound = counts();
        eq(before[0] + 2, bound[0], "handles with two more statements");
        eq(before[1] + 5, bound[1], "pinned: four column arrays and one parameter array");
        for (int s : new int[] {s1, s2}) odbc.freeStmt(s, SQL_CLOSE, e);

        // Closes that ODBC refuses leave every handle open and bound.
        odbc.freeConnect(db.dbc, e);
        eq(ERROR, (int) e[0], "freeConnect while connected");
        odbc.freeEnv(db.env, e);
        eq(ERROR, (int) e[0], "freeEnv with a connection");
        if (!pg()) {
            // SQLite will not disconnect while a statement keeps its compiled query.
            odbc.disconnect(db.dbc, e);
            eq(ERROR, (int) e[0], "disconnect with unfinished statements");
        }
        eq(Arrays.toString(bound), Arrays.toString(counts()), "nothing forgotten after the refused closes");
        odbc.execute(s1, e);
        eq(SUCCESS, fetchOn(s1), "s1 works after the refused closes");
        odbc.freeStmt(s1, SQL_CLOSE, e);
        int s3 = odbc.allocStmt(db.dbc, e);
        eq(0, (int) e[0], "the connection works after the refused closes");
        odbc.freeStmt(s3, SQL_DROP, e);
        if (!pg())
            // A statement that fails to compile makes the driver let go of the query it held.
            for (int s : new int[] {db.stmt, s1, s2}) odbc.execDirect(s, z("NOT SQL"), e);

        odbc.disconnect(db.dbc, e);
        eq(0, (int) e[0], "disconnect " + errors(db.env, db.dbc, 0));
        int[] after = counts();
        eq(before[0] - 1, after[0], "the connection's statements are forgotten");
        eq(before[1], after[1], "their column arrays and parameter pair are released");
        eq(7, nativeInt(a), "a handed back as the last fetch left it");
        eq(4, nativeInt(aLen), "length of a");
        eq("seven", str(t), "t handed back");
        eq(5, nativeInt(tLen), "length of t");
        for (int s : new int[] {db.stmt, s1, s2}) {
            e[0] = 55;
            odbc.fetch(s, e);
            eq(INVALID_HANDLE, (int) e[0], "fetch on a statement of the disconnected connection");
            e[0] = 55;
            odbc.error(db.env, db.dbc, s, new byte[6], new byte[64], e);
            eq(INVALID_HANDLE, (int) e[0], "error on a statement of the disconnected connection");
        }
        // The Java side's release of a pair the bridge has let go is a harmless refusal.
        release(pairs);
        release(pairs);
        eq(Arrays.toString(after), Arrays.toString(counts()), "releasing released pairs changes nothing");
        odbc.freeConnect(db.dbc, e);
        eq(0, (int) e[0], "freeConnect");
        odbc.freeEnv(db.env, e);
        eq(0, (int) e[0], "freeEnv");
        eq(before[0] - 3, counts()[0], "no handle of the Db is left");

        // A drop lets go of the statement's bound columns and parameter pairs.
        Db d2 = new Db("lifetime2");
        d2.exec("CREATE TABLE l (a INTEGER)");
        d2.exec("INSERT INTO l VALUES (41)");
        int[] base = counts();
        int s = odbc.allocStmt(d2.dbc, e);
        odbc.prepare(s, z("SELECT a FROM l WHERE a = ?"), e);
        int[] p2 = new int[2];
        byte[] v = new byte[4], vLen = new byte[4];
        odbc.bindInParameterInteger(s, 1, SQL_INTEGER, 41, new byte[4], e, p2);
        odbc.bindColDefault(s, 1, v, vLen, e);
        odbc.execute(s, e);
        eq(SUCCESS, fetchOn(s), "row through the bound column");
        eq(base[1] + 3, counts()[1], "three arrays pinned for the statement");
        odbc.freeStmt(s, SQL_DROP, e);
        eq(0, (int) e[0], "drop");
        eq(Arrays.toString(base), Arrays.toString(counts()), "the drop let go of everything");
        eq(41, nativeInt(v), "the bound column handed back at the drop");
        release(p2);
        eq(Arrays.toString(base), Arrays.toString(counts()), "releasing the dropped pair changes nothing");
        d2.close();
    }

    static final String LONG_TEXT;
    static {
        StringBuilder b = new StringBuilder();
        while (b.length() < 1000) b.append("0123456789");
        LONG_TEXT = b.toString();
    }

    /**
     * Another thread inside getDataString while a statement is dropped, or
     * its connection disconnected: the close waits for the call, and the
     * calls after it are refused.
     */
    static void dropRace() throws Exception {
        Db db = new Db("race");
        List<String> problems = java.util.Collections.synchronizedList(new ArrayList<>());
        java.util.Random random = new java.util.Random(18);
        byte[] e = ec();
        final String select = "SELECT '" + LONG_TEXT + "'";
        for (int round = 0; round < 400; round++) {
            boolean disconnecting = round % 4 == 3;
            int dbc = db.dbc;
            if (disconnecting) {
                dbc = odbc.allocConnect(db.env, e);
                odbc.driverConnect(dbc, z(db.connectionString()), e);
            }
            int s = odbc.allocStmt(dbc, e);
            odbc.execDirect(s, z(select), e);
            odbc.fetch(s, e);
            if (e[0] != SUCCESS) problems.add("round " + round + ": fetch " + e[0]);
            java.util.concurrent.atomic.AtomicInteger calls = new java.util.concurrent.atomic.AtomicInteger();
            final int r = round;
            Thread reader = new Thread(() -> {
                byte[] buf = new byte[64], ee = ec();
                while (true) {
                    odbc.getDataString(s, 1, buf, ee);
                    if (ee[0] == INVALID_HANDLE) return;
                    if (ee[0] != SUCCESS && ee[0] != SUCCESS_WITH_INFO && ee[0] != NO_DATA) {
                        problems.add("round " + r + ": getDataString " + ee[0]);
                        return;
                    }
                    calls.incrementAndGet();
                }
            });
            reader.start();
            int wait = random.nextInt(40);
            while (calls.get() < wait && reader.isAlive()) Thread.onSpinWait();
            if (disconnecting) {
                odbc.disconnect(dbc, e);
                // SQLite keeps the connection while the statement holds its query.
                if (e[0] != SUCCESS) {
                    odbc.freeStmt(s, SQL_DROP, e);
                    odbc.disconnect(dbc, e);
                }
                if (e[0] != SUCCESS) problems.add("round " + round + ": disconnect " + e[0]);
                odbc.freeConnect(dbc, e);
            } else {
                odbc.freeStmt(s, SQL_DROP, e);
                if (e[0] != SUCCESS) problems.add("round " + round + ": drop " + e[0]);
            }
            reader.join();
        }
        eq(List.of(), problems, "race results");
        if (pg()) cancelDuringClose(db);
        db.close();
    }

    /**
     * A disconnect waiting for a long query refuses new calls on the
     * statement but lets a cancel through to end the query (PostgreSQL: a
     * query that sleeps for a minute).
     */
    static void cancelDuringClose(Db db) throws Exception {
        byte[] e = ec();
        int dbc = odbc.allocConnect(db.env, e);
        odbc.driverConnect(dbc, z(db.connectionString()), e);
        int s = odbc.allocStmt(dbc, e);
        byte[] ran = ec(), closed = ec();
        ran[0] = closed[0] = 55;
        Thread query = new Thread(() -> odbc.execDirect(s, z("SELECT pg_sleep(60)"), ran));
        Thread closer = new Thread(() -> odbc.disconnect(dbc, closed));
        long start = System.nanoTime();
        query.start();
        Thread.sleep(500);
        closer.start();
        Thread.sleep(500);
        check(closer.isAlive(), "disconnect waits for the running query");
        odbc.fetch(s, e);
        eq(INVALID_HANDLE, (int) e[0], "a new call on a statement being closed");
        odbc.cancel(s, e);
        eq(SUCCESS, (int) e[0], "cancel of the statement being closed");
        query.join(30000);
        closer.join(30000);
        check(!query.isAlive() && !closer.isAlive(), "query and disconnect end after the cancel");
        check(System.nanoTime() - start < 30_000_000_000L, "the cancel cut the query short");
        eq(ERROR, (int) ran[0], "the cancelled query");
        eq(SUCCESS, (int) closed[0], "the disconnect after the cancel");
        odbc.cancel(s, e);
        eq(INVALID_HANDLE, (int) e[0], "cancel after the disconnect");
        odbc.freeConnect(dbc, e);
        eq(SUCCESS, (int) e[0], "freeConnect");
    }

    static int lastLength;

    /** Arrays shorter than a driver writes, and bindColDefault where no result is described. */
    static void buffers() {
        byte[] e = ec();
        Db db = new Db("buffers");
        int pinned = counts()[1];
        // Empty output arrays: ODBC is told 1 byte, the driver manager and
        // the drivers write into the bridge's own buffer.
        int[] infoTypes = {2 /* SQL_DATA_SOURCE_NAME */, 10 /* SQL_ODBC_VER */, 171 /* SQL_DM_VER */,
                           17 /* SQL_DBMS_NAME */, 46 /* SQL_TXN_CAPABLE, numeric */};
        for (int type : infoTypes) {
            e[0] = 55;
            odbc.getInfoString(db.dbc, type, new byte[0], e);
            check(e[0] == SUCCESS || e[0] == SUCCESS_WITH_INFO, "info type " + type + " into an empty array: " + e[0]);
            byte[] one = {'x'};
            odbc.getInfoString(db.dbc, 171, one, e);
            eq(SUCCESS_WITH_INFO, (int) e[0], "SQL_DM_VER into one byte");
            eq("", str(one), "SQL_DM_VER into one byte: the NUL only");
        }
        db.exec("CREATE TABLE b (t VARCHAR(20))");
        db.exec("INSERT INTO b VALUES ('twelve chars')");
        odbc.execDirect(db.stmt, z("SELECT t FROM b"), e);
        eq(SUCCESS, db.fetch(), "row for the empty arrays");
        Object[][] empties = {
            {"getCursorName", (Runnable) () -> odbc.getCursorName(db.stmt, new byte[0], e)},
            {"colAttributesString", (Runnable) () -> odbc.colAttributesString(db.stmt, 1, 1 /* SQL_COLUMN_NAME */, new byte[0], e)},
            {"getDataString", (Runnable) () -> lastLength = odbc.getDataString(db.stmt, 1, new byte[0], e)},
        };
        for (Object[] c : empties) {
            e[0] = 55;
            ((Runnable) c[1]).run();
            check(e[0] == SUCCESS || e[0] == SUCCESS_WITH_INFO, c[0] + " into an empty array: " + e[0]);
        }
        eq(12, lastLength, "getDataString into an empty array gives the length");
        byte[] text = new byte[32];
        odbc.getDataString(db.stmt, 1, text, e);
        eq("twelve chars", str(text), "the value is still there after the empty read");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);
        odbc.execDirect(db.stmt, z("SELECT * FROM no_such_table"), e);
        byte[] state = new byte[6];
        odbc.error(db.env, db.dbc, db.stmt, state, new byte[0], e);
        eq(SUCCESS_WITH_INFO, (int) e[0], "error with an empty message array");
        eq(5, str(state).length(), "SQLSTATE with an empty message array");
        errors(0, 0, db.stmt);
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);
        int unconnected = odbc.allocConnect(db.env, e);
        e[0] = 55;
        odbc.browseConnect(unconnected, z(pg() ? "DRIVER=PostgreSQL ANSI" : "DRIVER=SQLite3"), new byte[0], e);
        check(e[0] != 55, "browseConnect into an empty array answers: " + e[0]);
        errors(db.env, unconnected, 0);
        odbc.freeConnect(unconnected, e);

        // nativeSql: the driver may read and write the input as far as the
        // output's length; the input array is never written.
        byte[] in = z("SELECT 1");
        // (13 bytes: a write at the output's length in the 9-byte input lands
        // where -Xcheck:jni guards the input's copy.)
        Object[][] outs = {{64, "SELECT 1", SUCCESS}, {13, "SELECT 1", SUCCESS}, {4, "SEL", SUCCESS_WITH_INFO},
                           {1, "", SUCCESS_WITH_INFO}, {0, "", SUCCESS_WITH_INFO}};
        for (Object[] c : outs) {
            byte[] out = new byte[(Integer) c[0]], copy = in.clone();
            e[0] = 55;
            odbc.nativeSql(db.dbc, copy, out, e);
            eq(c[2], (int) e[0], "nativeSql into " + c[0] + " bytes");
            eq(c[1], str(out), "nativeSql text in " + c[0] + " bytes");
            check(Arrays.equals(in, copy), "nativeSql left its input alone with " + c[0] + " output bytes");
        }
        odbc.nativeSql(db.dbc, "SELECT 1".getBytes(), new byte[64], e);
        eq(ERROR, (int) e[0], "nativeSql input without NUL");

        // bindColDefault where the statement describes no such column: the
        // bridge refuses it and reports why before the driver manager does.
        int s = odbc.allocStmt(db.dbc, e);
        Object[][] undescribed = {
            {"a fresh statement", null, 1},
            {"after DDL", "CREATE TABLE bc (a INTEGER)", 1},
            {"after an INSERT", "INSERT INTO bc VALUES (1)", 1},
            {"past the last column", "SELECT a FROM bc", 2},
            {"column 0", "SELECT a FROM bc", 0},
        };
        for (Object[] c : undescribed) {
            if (c[1] != null) {
                odbc.execDirect(s, z((String) c[1]), e);
                eq(SUCCESS, (int) e[0], (String) c[1]);
            }
            e[0] = 55;
            odbc.bindColDefault(s, (Integer) c[2], new byte[8], new byte[4], e);
            eq(ERROR, (int) e[0], "bindColDefault on " + c[0]);
            List<String> diag = errors(0, 0, s);
            check(!diag.isEmpty() && diag.get(0).startsWith("HY000 [odbcbridge]"), c[0] + ": the bridge's record first: " + diag);
            if (c[1] == null)
                check(diag.size() > 1, "the driver manager's record after the bridge's: " + diag);
            eq(pinned, counts()[1], "nothing pinned by the refusal on " + c[0]);
            odbc.freeStmt(s, SQL_CLOSE, e);
        }
        // Another call on the statement clears the bridge's record.
        odbc.bindColDefault(s, 1, new byte[8], new byte[4], e);
        odbc.numResultCols(s, e);
        List<String> later = errors(0, 0, s);
        check(later.isEmpty() || !later.get(0).contains("[odbcbridge]"), "record cleared by the next call: " + later);
        // Unbinding passes no buffer at all, which every driver takes.
        odbc.bindColDefault(s, 1, null, null, e);
        eq(SUCCESS, (int) e[0], "unbinding on a statement without a result");
        odbc.prepare(s, z("SELECT a FROM bc"), e);
        byte[] a = new byte[4], aLen = new byte[4];
        odbc.bindColDefault(s, 1, a, aLen, e);
        eq(SUCCESS, (int) e[0], "bindColDefault after prepare");
        odbc.execute(s, e);
        eq(SUCCESS, fetchOn(s), "fetch into the bound column");
        odbc.bindColDefault(s, 1, null, new byte[4], e);
        eq(SUCCESS, (int) e[0], "unbinding the column");
        eq(1, nativeInt(a), "the unbound column handed back");
        eq(4, nativeInt(aLen), "its length handed back");
        eq(pinned, counts()[1], "unbinding lets both arrays go");
        odbc.freeStmt(s, SQL_DROP, e);
        db.close();
    }

    /** describeParam's four answers, NULL dates and times, getDataString without a buffer. */
    static void values() {
        byte[] e = ec();
        Db db = new Db("values");
        db.exec("CREATE TABLE v (i INTEGER, n NUMERIC(10,3), s VARCHAR(30) NOT NULL, dt DATE, tm TIME, ts TIMESTAMP)");
        odbc.prepare(db.stmt, z("INSERT INTO v (i, n, s) VALUES (?, ?, ?)"), e);
        eq(0, (int) e[0], "prepare for describeParam");
        // {ipar, type, precision, scale, nullable} as each driver describes them.
        int[][] described = pg()
                ? new int[][] {{1, SQL_INTEGER, 10, -1, 1}, {2, 2 /* SQL_NUMERIC */, 28, 6, 1}, {3, SQL_VARCHAR, 255, -1, 1}}
                : new int[][] {{1, SQL_LONGVARCHAR, 65536, 0, 1}, {2, SQL_LONGVARCHAR, 65536, 0, 1}, {3, SQL_LONGVARCHAR, 65536, 0, 1}};
        for (int[] d : described) {
            String[] names = {"type", "precision", "scale", "nullable"};
            for (int which = 1; which <= 4; which++) {
                e[0] = 55;
                eq(d[which], odbc.describeParam(db.stmt, d[0], which, e), "describeParam " + d[0] + " " + names[which - 1]);
                eq(0, (int) e[0], "describeParam " + d[0] + " status");
            }
        }
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        db.exec("INSERT INTO v (i, s, dt, tm, ts) VALUES (1, 'set', '2001-02-03', '04:05:06', '2001-02-03 04:05:06')");
        db.exec("INSERT INTO v (i, s) VALUES (2, 'null')");
        odbc.execDirect(db.stmt, z("SELECT dt, tm, ts, s FROM v ORDER BY i"), e);
        String[][] expected = {{"2001-02-03", "04:05:06", "2001-02-03 04:05:06"}, {"", "", ""}};
        for (int row = 0; row < 2; row++) {
            eq(SUCCESS, db.fetch(), "row " + row);
            byte[] date = new byte[11], time = new byte[9], stamp = new byte[30];
            for (byte[] b : new byte[][] {date, time, stamp}) Arrays.fill(b, (byte) 'x');
            e[1] = 9;
            odbc.getDataStringDate(db.stmt, 1, date, e);
            eq(row, (int) e[1], "date null indicator, row " + row);
            eq(expected[row][0], str(date), "date text, row " + row);
            e[1] = 9;
            odbc.getDataStringTime(db.stmt, 2, time, e);
            eq(row, (int) e[1], "time null indicator, row " + row);
            eq(expected[row][1], str(time), "time text, row " + row);
            e[1] = 9;
            odbc.getDataStringTimestamp(db.stmt, 3, stamp, e);
            eq(row, (int) e[1], "timestamp null indicator, row " + row);
            eq(expected[row][2], str(stamp), "timestamp text, row " + row);
            // Without a buffer getDataString is refused; the value stays readable.
            e[0] = 55;
            eq(0, odbc.getDataString(db.stmt, 4, null, e), "getDataString without a buffer");
            eq(ERROR, (int) e[0], "getDataString without a buffer is refused");
            byte[] s = new byte[8];
            odbc.getDataString(db.stmt, 4, s, e);
            eq(row == 0 ? "set" : "null", str(s), "the value after the refusal, row " + row);
        }
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);
        db.close();
    }

    /** A round of binds, data at execution, fetches, bound columns, catalog calls, errors and transactions. */
    static void round() {
        byte[] e = ec();
        Db db = new Db("round");
        String blob = pg() ? "BYTEA" : "BLOB";
        db.exec("CREATE TABLE r (id INTEGER PRIMARY KEY, d DOUBLE PRECISION, f REAL, s VARCHAR(40), b " + blob
                + ", dt DATE, tm TIME, ts TIMESTAMP, n VARCHAR(10), x TEXT)");
        odbc.prepare(db.stmt, z("INSERT INTO r VALUES (?,?,?,?,?,?,?,?,?,?)"), e);
        eq(0, (int) e[0], "prepare insert");
        eq(10, odbc.numParams(db.stmt, e), "numParams");
        int[][] b = new int[10][6];
        byte[] bytes = {1, 2, 0, 3, (byte) 0xff};
        odbc.bindInParameterInteger(db.stmt, 1, SQL_INTEGER, 42, new byte[4], e, b[0]);
        odbc.bindInParameterDouble(db.stmt, 2, SQL_DOUBLE, 0, 2.5, new byte[8], e, b[1]);
        odbc.bindInParameterFloat(db.stmt, 3, SQL_REAL, 0, 0.25f, new byte[4], e, b[2]);
        odbc.bindInParameterString(db.stmt, 4, SQL_VARCHAR, z("text"), 40, 0, new byte[41], e, b[3]);
        odbc.bindInParameterBinary(db.stmt, 5, SQL_VARBINARY, bytes, 5, new byte[5], new byte[4], e, b[4]);
        odbc.bindInParameterDate(db.stmt, 6, 1999, 12, 31, new byte[6], e, b[5]);
        odbc.bindInParameterTime(db.stmt, 7, 23, 59, 58, new byte[6], e, b[6]);
        odbc.bindInParameterTimestamp(db.stmt, 8, 1999, 12, 31, 23, 59, 58, 0, new byte[16], e, b[7]);
        odbc.bindInParameterNull(db.stmt, 9, SQL_VARCHAR, new byte[4], e, b[8]);
        odbc.bindInParameterAtExec(db.stmt, 10, SQL_LONGVARCHAR, 11, new byte[4], new byte[4], e, b[9]);
        eq(0, (int) e[0], "bindings");
        odbc.execute(db.stmt, e);
        eq(NEED_DATA, (int) e[0], "execute needs data " + errors(0, 0, db.stmt));
        eq(10, odbc.paramData(db.stmt, e), "paramData asks for 10");
        odbc.putData(db.stmt, z("hello world"), -3 /* SQL_NTS */, e);
        eq(0, (int) e[0], "putData");
        eq(-1, odbc.paramData(db.stmt, e), "paramData done");
        eq(0, (int) e[0], "insert done " + errors(0, 0, db.stmt));
        eq(1, odbc.rowCount(db.stmt, e), "rowCount");
        odbc.freeStmt(db.stmt, SQL_RESET_PARAMS, e);
        for (int[] pairs : b) release(pairs);
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        odbc.execDirect(db.stmt, z("SELECT id, d, f, s, b, dt, tm, ts, n, x FROM r"), e);
        eq(0, (int) e[0], "select");
        eq(10, odbc.numResultCols(db.stmt, e), "numResultCols");
        eq(SUCCESS, db.fetch(), "the row");
        eq(42, odbc.getDataInteger(db.stmt, 1, e), "integer");
        eq(2.5, odbc.getDataDouble(db.stmt, 2, e), "double");
        eq(0.25f, odbc.getDataFloat(db.stmt, 3, e), "float");
        byte[] s = new byte[16];
        eq(4, odbc.getDataString(db.stmt, 4, s, e), "string length");
        eq("text", str(s), "string");
        byte[] bin = new byte[16];
        eq(5, odbc.getDataBinary(db.stmt, 5, SQL_C_BINARY, bin, 16, e), "binary length");
        check(Arrays.equals(bytes, Arrays.copyOf(bin, 5)), "binary bytes " + Arrays.toString(bin));
        byte[] date = new byte[11], time = new byte[9], stamp = new byte[30];
        odbc.getDataStringDate(db.stmt, 6, date, e);
        eq("1999-12-31", str(date), "date");
        odbc.getDataStringTime(db.stmt, 7, time, e);
        eq("23:59:58", str(time), "time");
        odbc.getDataStringTimestamp(db.stmt, 8, stamp, e);
        eq("1999-12-31 23:59:58", str(stamp), "timestamp");
        eq(-1, odbc.getDataString(db.stmt, 9, new byte[8], e), "null");
        eq(1, (int) e[1], "null indicator");
        byte[] x = new byte[32];
        odbc.getDataString(db.stmt, 10, x, e);
        eq("hello world", str(x), "streamed text");
        eq(NO_DATA, db.fetch(), "one row only");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // Bound columns across fetches.
        db.exec("INSERT INTO r (id, s) VALUES (43, 'second')");
        odbc.prepare(db.stmt, z("SELECT id, s FROM r ORDER BY id"), e);
        byte[] id = new byte[4], idLen = new byte[4], t = new byte[20], tLen = new byte[4];
        odbc.bindColDefault(db.stmt, 1, id, idLen, e);
        odbc.bindColDefault(db.stmt, 2, t, tLen, e);
        eq(0, (int) e[0], "bind columns");
        odbc.execute(db.stmt, e);
        eq(SUCCESS, db.fetch(), "bound row 1");
        eq(SUCCESS, db.fetch(), "bound row 2");
        eq(NO_DATA, db.fetch(), "bound end");
        odbc.freeStmt(db.stmt, SQL_UNBIND, e);
        eq(43, nativeInt(id), "last id");
        eq("second", str(t), "last text");
        eq(6, nativeInt(tLen), "last text length");
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // Catalog calls on the table.
        byte[] nul = null;
        odbc.tables(db.stmt, nul, true, nul, true, z("r"), false, nul, true, e);
        eq(0, (int) e[0], "tables");
        check(db.column(3).contains("r"), "table r listed");
        odbc.columns(db.stmt, nul, true, nul, true, z("r"), false, nul, true, e);
        eq(0, (int) e[0], "columns");
        eq(List.of("id", "d", "f", "s", "b", "dt", "tm", "ts", "n", "x"), db.column(4).subList(0, 10), "column names");
        odbc.primaryKeys(db.stmt, nul, true, nul, true, z("r"), false, e);
        eq(0, (int) e[0], "primaryKeys " + errors(0, 0, db.stmt));
        eq(List.of("id"), db.column(4), "primary key");

        // Errors: a five-character SQLSTATE and a message, then NO_DATA.
        odbc.execDirect(db.stmt, z("SELECT * FROM no_such_table"), e);
        eq(ERROR, (int) e[0], "select from a missing table");
        List<String> diag = errors(db.env, db.dbc, db.stmt);
        check(!diag.isEmpty() && diag.get(0).matches("(?s)[0-9A-Z]{5} .*no_such_table.*"), "diagnostic " + diag);
        odbc.freeStmt(db.stmt, SQL_CLOSE, e);

        // A transaction rolled back leaves nothing behind.
        odbc.setConnectOption(db.dbc, SQL_AUTOCOMMIT, 0, e);
        eq(0, (int) e[0], "autocommit off");
        db.exec("INSERT INTO r (id) VALUES (44)");
        odbc.transact(db.env, db.dbc, SQL_ROLLBACK, e);
        eq(0, (int) e[0], "rollback");
        eq(List.of("2"), db.query("SELECT count(*) FROM r", 1), "rolled back");
        odbc.transact(db.env, db.dbc, SQL_COMMIT, e);
        odbc.setConnectOption(db.dbc, SQL_AUTOCOMMIT, 1, e);
        db.close();
    }

    /**
     * A call whose array the JVM cannot supply (its C heap is limited by
     * the test, see CMakeLists.txt) is refused without calling ODBC, and
     * the JVM carries on.
     */
    static void vmLimit() {
        byte[] e = ec();
        int env = odbc.allocEnv(e);
        int dbc = odbc.allocConnect(env, e);
        byte[] huge = new byte[700 << 20];
        huge[0] = 'x';
        e[0] = 55;
        odbc.driverConnect(dbc, huge, e);
        eq(ERROR, (int) e[0], "driverConnect with an array the JVM cannot supply");
        eq(List.of(), errors(env, dbc, 0), "no ODBC call made");
        huge = null;
        Db db = new Db("vmlimit");
        eq(List.of("1"), db.query("SELECT 1", 1), "the bridge works on");
        db.close();
        odbc.freeConnect(dbc, e);
        odbc.freeEnv(env, e);
        eq(0, (int) e[0], "freeEnv");
    }
}
