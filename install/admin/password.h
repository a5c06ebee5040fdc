/*
 * password.h — the two password forms of the install library.
 *
 * Crypt form: the host's crypt(3) with a two-character salt (13 characters
 * with the traditional DES crypt). SHA-1 form: "{SHA}" followed by the
 * Base64 text of the password's SHA-1 digest, 33 characters in all; the
 * administration server's password file holds this form.
 */
#ifndef OSTRAVELLE_INSTALL_ADMIN_PASSWORD_H
#define OSTRAVELLE_INSTALL_ADMIN_PASSWORD_H

#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

#define SHA1_LENGTH 20

/* Crypt form of password with a salt drawn from rand() seeded by the time.
 * The result is crypt's own static buffer (null if crypt refuses). */
char *pw_enc(char *password);

/* 0 when password's crypt form with the salt of stored equals stored. */
int pw_cmp(char *password, char *stored);

/* New malloc'ed SHA-1 form of password (caller frees); null for a null or
 * empty password or when memory is exhausted. */
char *https_sha1_pw_enc(char *password);

/* 0 when password matches stored, the Base64 text of a SHA-1 digest
 * without its "{SHA}" tag; 1 for no match or an unusable stored text. */
int https_sha1_pw_cmp(char *password, char *stored);

/* The SHA-1 digest of text's bytes (without the terminator) into
 * digest[20]. 0 on success; 1 for a null argument or an empty text. */
int https_SHA1_Hash(unsigned char *digest, char *text);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif
