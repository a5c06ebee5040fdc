/* libostravelle is assembled from the subsystem archives; this unit only
 * gives the shared library a source of its own. */
int ostravelle_library_version(void) { return 1; }
