/*
 * setupjre.h — the setupjre program's body and its reading of the
 * component list. Part of the program (ost_setupjre), not of the library:
 * not installed and not exported; the tests link it from the archive.
 */
#ifndef OSTRAVELLE_DRIVER_SETUPJRE_H
#define OSTRAVELLE_DRIVER_SETUPJRE_H

#include "driver/server_config.h"

#ifdef __cplusplus
class NVPair;
extern "C" {
#endif

/* Runs one install of the Java runtime component with setupjre's command
 * line (-f install cache, -l log file, -r). Reports on standard error and
 * in the install log; returns the exit status, 0 or 1. */
int setupjre_run(int argc, char **argv);

#ifdef __cplusplus
/* Sets selected[i] (COMPONENT_COUNT entries) to 1 when the section's
 * "Components" list holds the i-th component name (case-insensitive), else
 * to 0. The list is converted from its value on first use. */
void setupjre_select_components(NVPair *section, int *selected);
#endif

#ifdef __cplusplus
}
#endif

#endif
