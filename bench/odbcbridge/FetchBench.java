import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

import qor.jdbc.odbc.JdbcOdbc;

/**
 * The bridge half of the fetch benchmark, driven by fetch_bench through its
 * standard input, one command a line:
 *   warm TABLE  passes over TABLE until, after ten at least, five in a row
 *               lie within 3% of their median (at most 400); answers
 *               "warmed PASSES NANOSECONDS"
 *   pass TABLE  one pass; answers "ROWS NANOSECONDS CHECKSUM"
 *   quit
 * A pass reads every row of TABLE (i INTEGER, t VARCHAR) with fetch,
 * getDataInteger and getDataString, the calls fetch_bench's C passes make
 * with SQLFetch and two SQLGetData.
 * Usage: FetchBench <database file>
 */
public class FetchBench {
    static final JdbcOdbc odbc = new JdbcOdbc();
    static int stmt;
    static long rows, sum;

    static byte[] z(String s) {
        byte[] b = s.getBytes(StandardCharsets.UTF_8);
        return Arrays.copyOf(b, b.length + 1);
    }

    static long pass(byte[] sql) {
        byte[] e = new byte[2];
        byte[] text = new byte[32];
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
        return System.nanoTime() - start;
    }

    public static void main(String[] args) throws Exception {
        byte[] e = new byte[2];
        int env = odbc.allocEnv(e);
        int dbc = odbc.allocConnect(env, e);
        odbc.driverConnect(dbc, z("DRIVER=SQLite3;Database=" + args[0]), e);
        if (e[0] != 0 && e[0] != 1) throw new IllegalStateException("connect failed: " + e[0]);
        stmt = odbc.allocStmt(dbc, e);
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = in.readLine()) != null) {
            String[] w = line.trim().split(" ");
            if (w[0].equals("quit")) break;
            byte[] sql = z("SELECT i, t FROM " + w[1]);
            if (w[0].equals("warm")) {
                long[] last = new long[5];
                int passes = 0;
                while (passes < 400) {
                    last[passes % last.length] = pass(sql);
                    passes++;
                    if (passes < 10) continue;
                    long[] sorted = last.clone();
                    Arrays.sort(sorted);
                    long median = sorted[sorted.length / 2];
                    if (sorted[sorted.length - 1] - sorted[0] <= median * 3 / 100) break;
                }
                System.out.println("warmed " + passes + " " + last[(passes - 1) % last.length]);
            } else {
                long ns = pass(sql);
                System.out.println(rows + " " + ns + " " + sum);
            }
            System.out.flush();
        }
        odbc.freeStmt(stmt, 1, e);
        odbc.disconnect(dbc, e);
        odbc.freeConnect(dbc, e);
        odbc.freeEnv(env, e);
    }
}
