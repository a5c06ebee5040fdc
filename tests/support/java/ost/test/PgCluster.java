package ost.test;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Paths;

/**
 * The throwaway PostgreSQL cluster of the tests (tests/support/pg_cluster.sh,
 * CTest fixture "postgres"), found through the state file the script writes.
 */
public final class PgCluster {
    /** The exit status CTest counts as a skipped test (SKIP_RETURN_CODE). */
    public static final int SKIPPED = 77;

    private PgCluster() {}

    /**
     * The ODBC connection string of the cluster {@code stateFile} names,
     * through psqlODBC; when there is none (PostgreSQL or psqlODBC is not
     * installed) prints that {@code group} is skipped and exits with SKIPPED.
     */
    public static String connectionString(String stateFile, String group) throws IOException {
        String dir;
        try {
            dir = new String(Files.readAllBytes(Paths.get(stateFile)), StandardCharsets.UTF_8).trim();
        } catch (NoSuchFileException e) {
            dir = "";
        }
        if (dir.isEmpty()) {
            System.out.println(group + ": skipped, no PostgreSQL cluster (PostgreSQL or psqlODBC not installed)");
            System.exit(SKIPPED);
        }
        return "DRIVER=PostgreSQL ANSI;Servername=" + dir + ";Port=5432;Database=postgres;UID=postgres";
    }
}
