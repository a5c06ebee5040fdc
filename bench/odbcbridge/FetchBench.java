import java.nio.charset.StandardCharsets;
import java.util.Arrays;

import qor.jdbc.odbc.JdbcOdbc;

/**
 * The bridge half of the fetch benchmark: reads every row of bench(i, t)
 * with fetch, getDataInteger and getDataString in PASSES passes (the first
 * ones also warm up the JIT) and prints "rows nanoseconds checksum" for the
 * fastest.
 * Usage: FetchBench <library> <database file>
 */
public class FetchBench {
    static final int PASSES = 7;

    static byte[] z(String s) {
        byte[] b = s.getBytes(StandardCharsets.UTF_8);
        return Arrays.copyOf(b, b.length + 1);
    }

    public static void main(String[] args) {
        JdbcOdbc.load(args[0]);
        JdbcOdbc odbc = new JdbcOdbc();
        byte[] e = new byte[2];
        int env = odbc.allocEnv(e);
        int dbc = odbc.allocConnect(env, e);
        odbc.driverConnect(dbc, z("DRIVER=SQLite3;Database=" + args[1]), e);
        if (e[0] != 0 && e[0] != 1) throw new IllegalStateException("connect failed: " + e[0]);
        int stmt = odbc.allocStmt(dbc, e);
        byte[] sql = z("SELECT i, t FROM bench");
        byte[] text = new byte[32];
        long rows = 0, sum = 0, best = Long.MAX_VALUE;
        for (int pass = 0; pass < PASSES; pass++) {
            rows = 0;
            sum = 0;
            long start = System.nanoTime();
            odbc.execDirect(stmt, sql, e);
            while (true) {
                odbc.fetch(stmt, e);
                if (e[0] != 0) break;
                sum += odbc.getDataInteger(stmt, 1, e);
                sum += odbc.getDataString(stmt, 2, text, e);
                rows++;
            }
            odbc.freeStmt(stmt, 0, e);
            best = Math.min(best, System.nanoTime() - start);
        }
        odbc.freeStmt(stmt, 1, e);
        odbc.disconnect(dbc, e);
        odbc.freeConnect(dbc, e);
        odbc.freeEnv(env, e);
        System.out.println(rows + " " + best + " " + sum);
    }
}
