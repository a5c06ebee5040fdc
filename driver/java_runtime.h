/*
 * java_runtime.h — the Java Runtime Environment component.
 */
#ifndef OSTRAVELLE_DRIVER_JAVA_RUNTIME_H
#define OSTRAVELLE_DRIVER_JAVA_RUNTIME_H

#include "driver/server_config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Configures the Java runtime below the record's server root. Null on
 * success, else a message. */
const char *installJC(server_config_s *cf);

/* The runtime directory for the environment file, in a static buffer
 * overwritten by the next call. */
char *get_korbjre(server_config_s *cf);

/* The class path for the environment file, in a static buffer overwritten
 * by the next call. */
char *get_korbclasspath(server_config_s *cf);

#ifdef __cplusplus
}
#endif

#endif
