/*
 * obj_conf.h — the object configuration file of a server instance.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_OBJ_CONF_H
#define OSTRAVELLE_INSTALL_SERVER_OBJ_CONF_H

#include "../../driver/server_config.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Writes <root>/https-<id>/config/obj.conf and its cluster filter
 * obj.conf.clfilter from the record's defaults and obj_* overrides (the
 * servlet parts only when the Java component is selected or installed),
 * copies it to the instance's conf_bk directory and registers the copy
 * with tree. Null on success, else a message. */
const char *create_obj(server_config_s *cf, ADM_bkTree *tree);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
