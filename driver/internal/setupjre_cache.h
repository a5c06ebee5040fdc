/*
 * setupjre_cache.h — how the setupjre driver reads the install cache into
 * the record; shared with the driver's tests, not installed.
 */
#ifndef OSTRAVELLE_DRIVER_INTERNAL_SETUPJRE_CACHE_H
#define OSTRAVELLE_DRIVER_INTERNAL_SETUPJRE_CACHE_H

#include "conf/nvpair.h"
#include "driver/server_config.h"

extern "C" {
/* Sets selected[i] (COMPONENT_COUNT entries) to 1 when the section's
 * "Components" list holds the i-th component name (case-insensitive), else
 * to 0. The list is converted from its value on first use. */
void setupjre_select_components(NVPair *section, int *selected);
}

#endif
