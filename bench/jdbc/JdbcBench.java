import java.nio.charset.StandardCharsets;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.Statement;
import java.util.Arrays;

import qor.jdbc.odbc.JdbcOdbc;

/**
 * The JVM half of the JDBC benchmark: reads every row of bench(i, t)
 * through JDBC (next, getInt, getString) and through the raw natives with
 * the same calls (fetch, getDataInteger, getDataString), once keeping the
 * bytes and once decoding them to a String as getString does.  After
 * WARMUP rounds it runs PASSES rounds, each pass of the three loops in
 * turn, and prints one line per loop: "name rows median-ns checksum".
 * Usage: JdbcBench <database file>   (the bridge is found through
 * -Dqor.jdbc.odbc.library)
 */
public class JdbcBench {
    static final int WARMUP = 5, PASSES = 11;
    static final JdbcOdbc odbc = new JdbcOdbc();
    static long rows, sum;

    static byte[] z(String s) {
        byte[] b = s.getBytes(StandardCharsets.UTF_8);
        return Arrays.copyOf(b, b.length + 1);
    }

    static long jdbc(Connection c) throws Exception {
        rows = sum = 0;
        long start = System.nanoTime();
        try (Statement s = c.createStatement(); ResultSet rs = s.executeQuery("SELECT i, t FROM bench")) {
            while (rs.next()) {
                sum += rs.getInt(1);
                sum += rs.getString(2).length();
                rows++;
            }
        }
        return System.nanoTime() - start;
    }

    static long raw(int dbc, boolean decode) {
        rows = sum = 0;
        byte[] e = new byte[2];
        byte[] text = new byte[32];
        long start = System.nanoTime();
        int stmt = odbc.allocStmt(dbc, e);
        odbc.execDirect(stmt, z("SELECT i, t FROM bench"), e);
        while (true) {
            odbc.fetch(stmt, e);
            if (e[0] != 0) break;
            sum += odbc.getDataInteger(stmt, 1, e);
            int n = odbc.getDataString(stmt, 2, text, e);
            sum += decode ? new String(text, 0, n, StandardCharsets.UTF_8).length() : n;
            rows++;
        }
        odbc.freeStmt(stmt, 1, e);
        return System.nanoTime() - start;
    }

    static long median(long[] t) {
        long[] s = t.clone();
        Arrays.sort(s);
        return s[s.length / 2];
    }

    public static void main(String[] args) throws Exception {
        String url = "jdbc:odbc:DRIVER=SQLite3;Database=" + args[0];
        try (Connection c = DriverManager.getConnection(url)) {
            // The raw loops get their own connection, as a program using the natives has.
            byte[] e = new byte[2];
            int env = odbc.allocEnv(e);
            int dbc = odbc.allocConnect(env, e);
            odbc.driverConnect(dbc, z(url.substring("jdbc:odbc:".length())), e);
            if (e[0] != 0 && e[0] != 1) throw new IllegalStateException("raw connect failed: " + e[0]);
            String[] names = {"jdbc", "raw-string", "raw-bytes"};
            long[][] times = new long[3][PASSES];
            long[] checks = new long[3];
            for (int pass = -WARMUP; pass < PASSES; pass++) {
                for (int k = 0; k < 3; k++) {
                    long t = k == 0 ? jdbc(c) : raw(dbc, k == 1);
                    if (pass >= 0) times[k][pass] = t;
                    checks[k] = sum + rows;
                }
            }
            odbc.disconnect(dbc, e);
            odbc.freeConnect(dbc, e);
            odbc.freeEnv(env, e);
            for (int k = 0; k < 3; k++)
                System.out.println(names[k] + " " + rows + " " + median(times[k]) + " " + checks[k]);
        }
    }
}
