/*
 * homepage.h — the sample pages of a new instance's document root and the
 * empty key and certificate lists of a server root.
 */
#ifndef OSTRAVELLE_INSTALL_SERVER_HOMEPAGE_H
#define OSTRAVELLE_INSTALL_SERVER_HOMEPAGE_H

#include "../../driver/server_config.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Fills cf->doc_root (created with its parents when missing) with the
 * pages listed in <root>/bin/https/install/misc/docs.lst, one name a line,
 * '#' lines and empty lines skipped. Nothing is copied when the document
 * root already holds home.html or index.html. A document root created here
 * is given to cf->server_user (superuser runs only). A page that cannot be
 * copied is skipped. Null, or a message when the document root cannot be
 * created or docs.lst cannot be read. */
const char *make_homepage(const char *server_root, server_config_s *cf);

/* Copies <root>/bin/https/install/misc/<name> to <doc_root>/<name>, mode
 * 0644 (a subdirectory in name must exist in the document root already).
 * Null, or the message of the copy. */
const char *copy_homepage_file(const char *server_root, server_config_s *cf, const char *name);

/* Create or truncate <root>/Keys/keys.conf and <root>/Certs/certs.conf as
 * empty files. cf is not read. Null or "Cannot write to %s (%s)". */
const char *create_keys(const char *server_root, server_config_s *cf);
const char *create_certs(const char *server_root, server_config_s *cf);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
