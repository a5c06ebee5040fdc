/*
 * sha1.cpp — SHA-1 as FIPS 180-1 defines it: 512-bit blocks, big-endian
 * words, the 80-word schedule W[t] = S^1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
 */
#include "install/admin/sha1.h"
#include "install/admin/password.h"

#include <cstring>

namespace ost_sha1 {

namespace {

// n must stay within 1 to 31: a shift of a 32-bit value by 32, as n of 0 would ask for, is
// undefined in C++.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void processBlock(SHA1Context *ctx) {
    uint32_t *W = ctx->W;
    // Words 16 to 79 are rebuilt from the 16 collected ones for each block, so nothing left from
    // the previous block is read.
    for (int t = 16; t < 80; t++) W[t] = rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
    uint32_t A = ctx->H[0], B = ctx->H[1], C = ctx->H[2], D = ctx->H[3], E = ctx->H[4];
    for (int t = 0; t < 80; t++) {
        uint32_t f, k;
        if (t < 20) {
            // Each bit of B picks the matching bit of C when set and of D when clear.
            f = (B & C) | (~B & D);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = B ^ C ^ D;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (B & C) | (B & D) | (C & D);
            k = 0x8F1BBCDCu;
        } else {
            f = B ^ C ^ D;
            k = 0xCA62C1D6u;
        }
        uint32_t temp = rotl(A, 5) + f + E + W[t] + k;
        E = D;
        D = C;
        C = rotl(B, 30);
        B = A;
        A = temp;
    }
    ctx->H[0] += A;
    ctx->H[1] += B;
    ctx->H[2] += C;
    ctx->H[3] += D;
    ctx->H[4] += E;
    ctx->blockBytes = 0;
}

// Adds one byte to the block being collected, big-endian within its word.
inline void putByte(SHA1Context *ctx, unsigned char byte) {
    unsigned int i = ctx->blockBytes;
    // W still holds the previous block and bytes are joined in with |=, so a word is cleared when
    // its first byte arrives. Byte 5 goes to W[1], shifted left by 24 - 8 * 1 = 16.
    if ((i & 3) == 0) ctx->W[i >> 2] = 0;
    ctx->W[i >> 2] |= uint32_t(byte) << (24 - 8 * (i & 3));
    if (++ctx->blockBytes == 64) processBlock(ctx);
}

}  // namespace

void SHA1_Begin(SHA1Context *ctx) {
    ctx->H[0] = 0x67452301u;
    ctx->H[1] = 0xEFCDAB89u;
    ctx->H[2] = 0x98BADCFEu;
    ctx->H[3] = 0x10325476u;
    ctx->H[4] = 0xC3D2E1F0u;
    std::memset(ctx->W, 0, sizeof ctx->W);
    ctx->blockBytes = 0;
    ctx->sizeHi = ctx->sizeLo = 0;
}

void SHA1_Update(SHA1Context *ctx, const unsigned char *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        putByte(ctx, data[i]);
        ctx->sizeLo += 8;
        // The sum is below 8 only when it wrapped, which happens every 2^32 bits, or 512 MiB; the
        // carry then goes to the high word.
        if (ctx->sizeLo < 8) ctx->sizeHi++;
    }
}

void SHA1_End(SHA1Context *ctx, unsigned char *digest, unsigned int *digestLen,
              unsigned int maxDigestLen) {
    if (maxDigestLen < SHA1_LENGTH) {
        if (digestLen) *digestLen = 0;
        return;
    }
    // putByte() does not count bits, so the padding leaves the length alone. A 3-byte message gets
    // 0x80, 52 zeros and 8 length bytes, one block; with 60 bytes the padding runs into a second
    // block.
    uint32_t hi = ctx->sizeHi, lo = ctx->sizeLo;
    // Padding: a single 1 bit, zeros up to 56 bytes into a block, then the
    // 64-bit big-endian bit count.
    putByte(ctx, 0x80);
    while (ctx->blockBytes != 56) putByte(ctx, 0);
    for (int s = 24; s >= 0; s -= 8) putByte(ctx, (unsigned char)(hi >> s));
    // The last of these bytes fills the block and runs processBlock(), so H is final before it is
    // copied out.
    for (int s = 24; s >= 0; s -= 8) putByte(ctx, (unsigned char)(lo >> s));
    for (int i = 0; i < 5; i++) {
        digest[4 * i] = (unsigned char)(ctx->H[i] >> 24);
        digest[4 * i + 1] = (unsigned char)(ctx->H[i] >> 16);
        digest[4 * i + 2] = (unsigned char)(ctx->H[i] >> 8);
        digest[4 * i + 3] = (unsigned char)ctx->H[i];
    }
    if (digestLen) *digestLen = SHA1_LENGTH;
    SHA1_Begin(ctx);
}

int SHA1_HashBuf(unsigned char *digest, const unsigned char *data, size_t len) {
    if (!digest || !data) return 1;
    SHA1Context ctx;
    unsigned int outLen = 0;
    SHA1_Begin(&ctx);
    SHA1_Update(&ctx, data, len);
    SHA1_End(&ctx, digest, &outLen, SHA1_LENGTH);
    return outLen == SHA1_LENGTH ? 0 : 1;
}

}  // namespace ost_sha1
