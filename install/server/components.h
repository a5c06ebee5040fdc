/*
 * components.h — install steps of the optional components that configure
 * server instances: Java (component 3), web publishing (5) and WAI (7).
 *
 * installJava and installWebPub follow the common component rule: a
 * component chosen in this run is applied to every instance of the server
 * root (addConfig) and then registered; when an instance is added to a
 * server root where it is installed already, it is applied to that
 * instance only. Each ends with createIndexList. All return null on
 * success, else a message.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_COMPONENTS_H
#define OSTRAVELLE_INSTALL_SERVER_COMPONENTS_H

#include "../../driver/server_config.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* The Java component of every instance (or of the record's instance). */
const char *installJava(server_config_s *cf);

/* The web publishing and search component. */
const char *installWebPub(server_config_s *cf);

/* The Java configuration of the record's instance (cf->server_id,
 * cf->doc_root); called by addConfig once per instance. */
const char *createJavaConfig(server_config_s *cf);

/* The web publishing configuration of the record's instance. */
const char *createWebPubConfig(server_config_s *cf);

/* The writers behind createJavaConfig. Each writes one file of
 * <root>/https-<id>/config (created or truncated), copies it to the
 * instance's conf_bk directory with mode 0644 and registers the copy with
 * tree. create_jvm writes jvm12.conf, whose class path names jars below
 * server_root; create_servlets writes servlets.properties; create_rules
 * writes rules.properties below cf->server_root. Null on success, else a
 * message; a file written before a failure stays. */
const char *create_jvm(const char *server_root, server_config_s *cf, ADM_bkTree *tree);
const char *create_servlets(const char *server_root, server_config_s *cf, ADM_bkTree *tree);
const char *create_rules(server_config_s *cf, ADM_bkTree *tree);

/* Writes <root>/https-<id>/config/webpub.conf and its cluster filter
 * webpub.conf.clfilter, copies webpub.conf to the instance's conf_bk
 * directory with mode 0644 and registers the copy with tree. Null on
 * success, else a message. */
const char *create_webpub_conf(const char *server_root, server_config_s *cf, ADM_bkTree *tree);

/* The WAI component, only when selected in this run: writes
 * <root>/https-admserv/start-wai with the ORB's library path (quoted for
 * the shell when it holds anything but plain path characters), prepares
 * the ORB name-service directory of the instance (superuser runs only:
 * <root>/wai and its NameService become 01777, open to all but sticky,
 * and NameService/<id> is given to the server user, all through
 * descriptors that never follow a link), registers component 7 and
 * refreshes the index list. */
const char *installWAI(server_config_s *cf);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
