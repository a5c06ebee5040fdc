/*
 * admin_install.h — the administration server "https-admserv" of a server
 * root: installAdmin and the writers of its configuration files.
 *
 * installAdmin runs once per server root, when the server core is
 * installed: it makes the shared directories (alias, userdb), the
 * administration instance with its scripts, the administrator's password
 * file, the product list, kestal.conf, obj.conf and the ACL file, the
 * permission-denied page, the directory gateway and certificate mapping
 * copies, the scheduler files and the console start script, registers the
 * configuration files with the instance's backup tree and records the
 * server core in the package registry. Like every install operation it
 * returns null on success or the first failure's message; what was written
 * before a failure stays on disk.
 *
 * Setting read from the environment:
 *
 *   OSTRAVELLE_ADMIN_DNS   The host pattern (a wildcard DNS pattern of the
 *                          server's shell-expression form) naming the hosts
 *                          from which the administration server may be
 *                          used; written as admdns of obj.conf's
 *                          admin-check-admpw line. Default "localhost": only
 *                          the local host. An empty value, or one holding a
 *                          double quote, a backslash or a control character
 *                          (which would break the obj.conf line), is not
 *                          used; the default is written instead and a
 *                          warning printed.
 *
 * The two files that hold secrets, userdb/dbswitch.conf (the directory bind
 * password in Base64) and https-admserv/config/admpw (the administrator's
 * password hash), are created readable and writable by their owner only
 * (0600) and, when run as the superuser, are given to the server user so
 * the server can read them.
 */
#ifndef OSTRAVELLE_INSTALL_ADMIN_ADMIN_INSTALL_H
#define OSTRAVELLE_INSTALL_ADMIN_ADMIN_INSTALL_H

#include "../../driver/server_config.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* Name of the environment variable holding the administration host
 * pattern, and the pattern used when it is unset or unusable. */
#define ADMIN_DNS_VARIABLE "OSTRAVELLE_ADMIN_DNS"
#define ADMIN_DNS_DEFAULT "localhost"

/* Creates the administration server of cf->server_root (see above). Null
 * at once, changing nothing, when the server core is already installed. */
const char *installAdmin(server_config_s *cf);

/* Writes <root>/https-admserv/config/kestal.conf and its cluster filter,
 * the administration ACL file <root>/httpacl/generated.https-admserv.acl
 * (unless cf->acl_file names one; an existing file is kept) and its working
 * copy, and registers the working copies with tree. Message or null. */
const char *create_admin_kestal(const char *server_root, server_config_s *cf, ADM_bkTree *tree);

/* Writes <root>/https-admserv/config/obj.conf and its cluster filter,
 * copies it to conf_bk and registers the copy with tree. Message or null. */
const char *create_admin_obj(const char *server_root, server_config_s *cf, ADM_bkTree *tree);

/* Writes the administration server's permission-denied page to path; a
 * failure is only a warning on standard error. */
void create_admin_denymsg(const char *path);

/* Sets the entry "<key>:<value>" of <root>/https-admserv/config/servers.lst:
 * every line for key is replaced in place, other lines are kept in order,
 * and the entry is appended when the list had none. A list that cannot be
 * rewritten is left as it was. */
void update_servers_lst(const char *server_root, const char *key, const char *value);

/* The administration host pattern in effect: the value of
 * ADMIN_DNS_VARIABLE when it is usable, else ADMIN_DNS_DEFAULT. The text
 * is valid until the environment changes. */
const char *admin_dns_pattern(void);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
