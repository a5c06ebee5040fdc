/*
 * java_runtime.h — the Java Runtime Environment component.
 */
#ifndef OSTRAVELLE_DRIVER_JAVA_RUNTIME_H
#define OSTRAVELLE_DRIVER_JAVA_RUNTIME_H

#include "server_config.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Configures the Java runtime below the record's server root: writes the
 * environment file https-admserv/start-jre (mode 0644 when new; values
 * that hold anything but plain path characters are put in single quotes,
 * so the sourcing shell takes them literally; the file is replaced only
 * once written whole), registers the component and refreshes the index
 * list. Null on success, else a message. */
const char *installJC(server_config_s *cf);

/* The runtime directory for the environment file: "<jdk_dir>/jre" when
 * jdk_dir is set, else jre_dir. In a static buffer of 1024 bytes overwritten
 * by the next call; null when the result does not fit. */
char *get_korbjre(server_config_s *cf);

/* The class path for the environment file: the eight jars of the server
 * root's bin/https/jar directory, joined by colons. In a static buffer
 * overwritten by the next call; null when the jar directory does not fit
 * its 1024 bytes. */
char *get_korbclasspath(server_config_s *cf);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
