package qor.jdbc.odbc;

/**
 * What the odbcbridge library holds, for the bridge's own tests: only the
 * tests have this class, the library's jar does not.  The library must be
 * loaded (through JdbcOdbc) before the first call.
 */
public final class BridgeCounts {
    private BridgeCounts() {}

    /** out[0] receives the number of handles the library knows, out[1] the arrays it keeps pinned for ODBC. */
    public static native void counts(int[] out);
}
