/*
 * sha1.h — the install library's own SHA-1 (FIPS 180-1) module.
 *
 * Internal to the password forms; not exported. The context lives on the
 * caller's stack, so the functions are reentrant.
 */
#ifndef OSTRAVELLE_INSTALL_ADMIN_SHA1_H
#define OSTRAVELLE_INSTALL_ADMIN_SHA1_H

#include <cstddef>
#include <cstdint>

namespace ost_sha1 {

struct SHA1Context {
    uint32_t H[5];          // chaining words
    uint32_t W[80];         // message schedule; W[0..15] collect the block
    unsigned int blockBytes;  // bytes in the current 64-byte block
    uint32_t sizeHi, sizeLo;  // message length in bits, high and low word
};

void SHA1_Begin(SHA1Context *ctx);
void SHA1_Update(SHA1Context *ctx, const unsigned char *data, size_t len);
// Writes the digest (SHA1_LENGTH bytes) and its length, then begins the
// context again. maxDigestLen must be at least SHA1_LENGTH; with less
// nothing is written and *digestLen is 0.
void SHA1_End(SHA1Context *ctx, unsigned char *digest, unsigned int *digestLen,
              unsigned int maxDigestLen);
// Digest of a buffer: 0 on success, 1 for a null digest or data pointer.
int SHA1_HashBuf(unsigned char *digest, const unsigned char *data, size_t len);

}  // namespace ost_sha1

#endif
