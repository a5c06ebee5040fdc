/*
 * install_helpers.h — result messages, port, user and directory checks,
 * copying, ownership changes and small scripts for the install operations.
 *
 * Result convention of the functions named httpconf_*, chown* and
 * gen_script: a null pointer means success; anything else is an English
 * message, either a constant text or the static buffer of formatError,
 * which the caller passes up unchanged. The buffer is overwritten by the
 * next formatted message, so a caller that needs two copies the first.
 *
 * The InstUtil class lives beside these functions in its own header.
 */
#ifndef OSTRAVELLE_INSTALL_UTIL_INSTALL_HELPERS_H
#define OSTRAVELLE_INSTALL_UTIL_INSTALL_HELPERS_H

#include <sys/types.h>
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define OST_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define OST_PRINTF_LIKE(f, a)
#endif

/* Size of the formatError message buffer, terminating zero included. */
#define FORMAT_ERROR_BUFSIZE 8192

/* Formats into the one static message buffer (cut to FORMAT_ERROR_BUFSIZE-1
 * characters) and returns its address. */
char *formatError(const char *fmt, ...) OST_PRINTF_LIKE(1, 2);

/* Write the formatted text to standard error exactly as formatted: no
 * prefix, no newline added. */
void printWarning(const char *fmt, ...) OST_PRINTF_LIKE(1, 2);
void printError(const char *fmt, ...) OST_PRINTF_LIKE(1, 2);

/* Binds a TCP socket to host (dotted address, or null for any address)
 * and port, then releases it. 0 when the bind succeeded, else -1 with
 * errno as the failure left it. */
int trybind(const char *host, int port);

/* 0 when the user exists (and, run as root, may own files), -1 when there
 * is no such user, -2 when a file cannot be given to the user. */
int tryuser(const char *user);

/* Message or null: the user test in words. */
const char *httpconf_checkuser(const char *user);

/* Message or null: port must be the decimal text of a number in 1..65535
 * that can be bound on host (null: any address). */
const char *httpconf_checkport(const char *host, const char *port);

/* Copies a regular file to dst (a new dst gets mode less 022, an existing
 * one keeps its mode and owner; the file-creation mask is set to 022 and
 * left so). The copy is written beside dst and renamed over it once
 * complete, so a failed copy leaves dst as it was; a symbolic link at dst
 * is followed only when root or this user owns it, any other fails with
 * ELOOP. A source that is not a regular file is skipped: copy_file returns
 * 0, httpconf_copy a message. copy_file: 0 or -1; httpconf_copy: message
 * or null. */
int copy_file(const char *src, const char *dst, mode_t mode);
const char *httpconf_copy(const char *src, const char *dst, mode_t mode);

/* Group copies of the product's files; they do nothing and return 0.
 * copy_group_bins ignores its int. */
int copy_group_files_using_mode(const char *a, const char *b, const char *c, mode_t mode);
int copy_group_files(const char *a, const char *b, const char *c);
int copy_group_bins(const char *a, const char *b, const char *c, int unused);

/* Creates path with mode when it does not exist, else sets its mode
 * (exactly, through a descriptor; a link in the way that neither root nor
 * this user owns is refused). 0, or -1 when the creation failed. */
int httpconf_mkdir(const char *path, mode_t mode);

/* Creates every missing prefix of path (at most 1023 characters) with
 * mode; existing prefixes are left as they are. Message or null; the
 * message lives in a buffer of its own, not formatError's. */
const char *httpconf_mkdir_p(const char *path, mode_t mode);

/* 1 when stat can examine path, else 0. */
int httpconf_exists(const char *path);

/* 1 when every character of s is a decimal digit (the empty text too). */
int httpconf_numbers(const char *s);

/* Gives path and everything below it to uid/gid, depth first. The walk
 * holds a descriptor of each directory and names entries only relative to
 * it, so a directory swapped for a link meanwhile is never followed:
 * symbolic links are changed themselves, never their targets, and never
 * descended. -1 for a null, relative or unexaminable path, else the result
 * of the change of path itself (0 or -1). */
int chown_tree(const char *path, uid_t uid, gid_t gid);

/* As root only: chown_tree of path to the named user. Silent. */
void chown_tree_to_user(const char *user, const char *path);

/* As root only: gives <instance_dir>/logs to the user, through a
 * descriptor (a link there that neither root nor this user owns is
 * refused with ELOOP's text). Message or null. */
const char *chownlogs(const char *instance_dir, const char *user);

/* As root only: gives the instance's generated ACL files (those that
 * exist) to the user. Message or null. */
const char *chownacl(const char *server_root, const char *server_id, const char *user);

/* As root only: gives the web publishing working directories of the
 * instance and the server root to the user. Failures are ignored. */
void chownwebpub(const char *server_root, const char *user, const char *server_id);

/* Writes <dir>/<name> as "#!/bin/sh\n\n" followed by the formatted text,
 * mode 0755, replacing the file only once written whole. Message or null.
 * The caller quotes the values it formats into the script. */
const char *gen_script(const char *dir, const char *name, const char *fmt, ...) OST_PRINTF_LIKE(3, 4);

/* Rewrites every line of setup/Ostravelle/Ostravelle.inf below the server
 * root that mentions UseLdap as "UseLdap=TRUE", replacing the file only
 * once the new text is safely written (a failure leaves it whole and warns
 * "Cannot open <file> for writing."). Warnings on standard error; no
 * result. */
void force_useLdap(const char *server_root);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
