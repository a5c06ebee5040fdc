/*
 * admin_support.h — small writers and text helpers for the administration
 * server: the user directory switch, qx-admin.conf, the product list, the
 * logs directory, the password file copy and the local LDAP database
 * definition.
 *
 * Unlike the install operations these report success as 1 and failure as 0
 * and print their few error texts to standard error.
 */
#ifndef OSTRAVELLE_INSTALL_ADMIN_ADMIN_SUPPORT_H
#define OSTRAVELLE_INSTALL_ADMIN_ADMIN_SUPPORT_H

#include <stdio.h>
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* The Base64 alphabet of RFC 2045, in value order. */
extern const char installuuset[];

/* Writes the "directory default" line and, when given, the bind DN and the
 * Base64-encoded bind password to an open stream (neither opened nor
 * closed here). */
void CreateDbswitch(char *server_root, FILE *out, char *url, char *base_dn,
                    char *bind_dn, char *bind_password);

/* Writes <root>/https-admserv/config/qx-admin.conf. hosts, addresses and
 * backups may be null. 1 written, 0 not. */
int CreateAdminQxAdminConfFile(char *server_root, char *server_name, char *port, char *user,
                               char *hosts, char *addresses, char *backups);

/* Makes sure <root>/https-admserv/config/servers.lst holds the product
 * line "https:Vostrana Ostravelle Server". 1 or 0. */
int CreateAdminServersLstFile(char *server_root);

/* Creates <root>/https-admserv/logs and its parents. 1 or 0. */
int CreateAdminLogsDirectory(char *server_root);

/* Copies the first line of <source_dir>/admpw to
 * <root>/https-admserv/config/admpw, which is made readable by its owner
 * only (it holds the password hash) and, when run as the superuser, given
 * to the owner of the source file. 1 or 0 (also for a null argument). */
int CopyAdminAdmpwFile(char *server_root, char *source_dir);

/* Does nothing; always 1. */
int CreateAdminAdmpwFile(void);

/* Creates the userdb/ldap directories and userdb/ldap/config/lcache.conf.
 * 1 or 0. */
int CreateLdapDefaultSwitch(char *server_root);

/* Appends source to the text in dest with every byte outside '-'..'9',
 * '@'..'Z', '_' and 'a'..'z' written as %XX. dest must hold three times
 * source's length beyond its current text, plus one. */
void escape_ldap_uri(char *dest, const char *source);

/* Base64 of len bytes into out (4 characters per started group of three,
 * then a NUL); returns the characters written, 0 for len <= 0. */
int do_uuencode(const unsigned char *in, unsigned char *out, int len);

/* A comma list as a shell-expression alternation: blanks dropped, commas
 * turned into '|', parenthesised when there was a comma. New text (caller
 * frees); null for a null list. */
char *make_shexp(const char *list);

/* Copies source into dest writing '/' for every '\\'. Writes no
 * terminating zero: dest must already hold zeros beyond the copied
 * length. */
void ConvertNtSlashesToUnix(const char *source, char *dest);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
