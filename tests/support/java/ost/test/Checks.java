package ost.test;

import java.math.BigDecimal;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The checks of the Java test programs: a failed check prints a "FAILED:"
 * line naming the test program's line and the run goes on; finish() ends
 * the group with exit status 1 when any check failed.  Checks may be made
 * from several threads.
 */
public final class Checks {
    private static final AtomicInteger failures = new AtomicInteger();

    private Checks() {}

    public static void check(boolean ok, String what) {
        if (!ok) {
            failures.incrementAndGet();
            StackTraceElement at = null;
            for (StackTraceElement f : new Throwable().getStackTrace())
                if (!f.getClassName().equals(Checks.class.getName())) { at = f; break; }
            System.out.println("FAILED: " + what + (at == null ? "" : " (line " + at.getLineNumber() + ")"));
        }
    }

    /** Equal values; arrays of bytes by their contents, decimals by their value whatever their scale. */
    public static void eq(Object expected, Object actual, String what) {
        boolean same = expected == null ? actual == null
                     : expected instanceof byte[] && actual instanceof byte[] ? Arrays.equals((byte[]) expected, (byte[]) actual)
                     : expected instanceof BigDecimal && actual instanceof BigDecimal ? ((BigDecimal) expected).compareTo((BigDecimal) actual) == 0
                     : expected.equals(actual);
        check(same, what + ": expected <" + show(expected) + "> got <" + show(actual) + ">");
    }

    /** A value as a failure shows it: arrays of bytes by their length, long texts cut. */
    public static String show(Object v) {
        if (v instanceof byte[]) return "bytes[" + ((byte[]) v).length + "]";
        String s = String.valueOf(v);
        return s.length() > 80 ? s.substring(0, 80) + "...(" + s.length() + ")" : s;
    }

    /** Prints the group's outcome and exits: 0 when every check passed, 1 otherwise. */
    public static void finish(String group) {
        int n = failures.get();
        System.out.println(group + ": " + (n == 0 ? "ok" : n + " failure(s)"));
        System.exit(n == 0 ? 0 : 1);
    }
}
