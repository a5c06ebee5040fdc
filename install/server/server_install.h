/*
 * server_install.h — creating a web server instance, applying a component
 * to every instance of a server root, and the install step of components
 * without configuration of their own.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_SERVER_INSTALL_H
#define OSTRAVELLE_INSTALL_SERVER_SERVER_INSTALL_H

#include "../../driver/server_config.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the instance <root>/https-<id> described by cf: directories,
 * start/stop/restart scripts from the product's script generator, rotate
 * and mime.types, kestal.conf, obj.conf and the ACL files, the home page,
 * and conf_bk/backups.conf listing the working copies. With
 * cf->new_instance set, the installed components are then applied to the
 * new instance. Requires the server core to be installed; does nothing
 * unless the server core is selected or new_instance is set. Null on
 * success, else the first failure's message; work done before a failure
 * stays on disk. */
const char *installServer(server_config_s *cf);

/* Applies component 3 (Java) or 5 (web publishing) to every instance
 * "https-*" of the server root except the administration server, with
 * cf->server_id and cf->doc_root set to each instance's values for the
 * time of its call; both fields are restored before returning. Null, or
 * the first message. */
const char *addConfig(server_config_s *cf, int component);

/* Install step of a component with no configuration of its own: registers
 * it when selected and refreshes the index list; nothing when it is
 * installed already. Null or a message. */
const char *installDummy(server_config_s *cf, int component);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
