/*
 * component_files.h — the one way the Java and web publishing steps write
 * an instance configuration file: the live file in the instance's config
 * directory, its working copy in conf_bk, and the copy's registration
 * with the instance's backup tree. Not part of the exported API.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_INTERNAL_COMPONENT_FILES_H
#define OSTRAVELLE_INSTALL_SERVER_INTERNAL_COMPONENT_FILES_H

#include "driver/server_config.h"

#include <string>

namespace ost_server {

/* What differs from one configuration file to the next. */
struct ConfigFile {
    const char *name;          // file name in config/ and conf_bk/
    bool full_stop;            // "Cannot write to %s (%s)" with a full stop when it cannot be written
    const char *no_backup;     // message when the registration fails
};

/* Writes text whole to <server_root>/https-<server_id>/config/<name>
 * (created or truncated), copies it to .../conf_bk/<name> with mode 0644
 * and registers the copy, with the live path, under no explicit name.
 * A failed open, write or close gives "Cannot write to %s (%s)", with the
 * full stop when file.full_stop is set, naming the live path; a failed copy the httpconf_copy message; a failed registration
 * file.no_backup. Null on success. */
const char *write_config_file(const std::string &server_root, const char *server_id, const ConfigFile &file,
                              const std::string &text, ADM_bkTree *tree);

/* Closes the instance's backup tree after a configuration step that
 * returned msg. The tree is closed on failure too, so that backups.conf
 * lists the working copies registered before it and the tree's stream and
 * memory are released; msg (possibly in the formatError buffer) is then
 * returned as it was. After a successful step a failed write-back of
 * backups.conf is reported as "Cannot write to %s (%s)". */
const char *finish_tree(server_config_s *cf, ADM_bkTree *tree, const char *msg);

} // namespace ost_server

#endif
