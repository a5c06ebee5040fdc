/*
 * package_registry.h — setup/installed.pkg and the index list.
 */
#ifndef OSTRAVELLE_DRIVER_PACKAGE_REGISTRY_H
#define OSTRAVELLE_DRIVER_PACKAGE_REGISTRY_H

#include "driver/server_config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records component (0..7) as installed in setup/installed.pkg. Null on
 * success, else "Cannot register package". */
const char *registerPackage(server_config_s *cf, int component);

/* Runs the product's index-list script for the server root. */
void createIndexList(server_config_s *cf);

#ifdef __cplusplus
}
#endif

#endif
