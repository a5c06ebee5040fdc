/*
 * instance_walk.h — the instance walk behind addConfig, with the step that
 * configures one instance passed in, so that the walk itself (which
 * entries count as instances, the document root read back from obj.conf,
 * the record restored on every way out) can be exercised on its own.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_INTERNAL_INSTANCE_WALK_H
#define OSTRAVELLE_INSTALL_SERVER_INTERNAL_INSTANCE_WALK_H

#include "driver/server_config.h"

#include <functional>

namespace ost_server {

/* Called once per instance with cf->server_id and cf->doc_root set to the
 * instance's; null to go on, a message to stop the walk. */
using InstanceStep = std::function<const char *(server_config_s *cf)>;

/* Runs step for every "https-*" directory entry of the server root except
 * https-admserv. Null, "Cannot open server root!", "Couldn't read %s." or
 * the step's message; cf->server_id and cf->doc_root are restored. */
const char *for_each_instance(server_config_s *cf, const InstanceStep &step);

} // namespace ost_server

#endif
