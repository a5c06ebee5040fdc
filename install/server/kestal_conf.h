/*
 * kestal_conf.h — the main configuration file of a server instance and
 * its default access-control file.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_KESTAL_CONF_H
#define OSTRAVELLE_INSTALL_SERVER_KESTAL_CONF_H

#include "../../driver/server_config.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Writes <root>/https-<id>/config/kestal.conf and its cluster filter
 * kestal.conf.clfilter; unless cf->acl_file names one, creates the
 * instance's generated ACL file <root>/httpacl/generated.https-<id>.acl
 * (an existing one is kept) and its working copy genwork.https-<id>.acl.
 * The language lines are taken from the administration server's
 * qx-admin.conf when it exists. kestal.conf gets a working copy in the
 * instance's conf_bk directory, registered with tree together with the
 * ACL working copy. Null on success, else a message; what was written
 * before a failure stays on disk. */
const char *create_kestal(server_config_s *cf, ADM_bkTree *tree);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
