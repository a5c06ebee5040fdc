/*
 * base64.h — the install library's Base64 encoder and decoder (RFC 2045
 * alphabet and padding). Internal; the exported forms are do_uuencode and
 * InstUtil::doUUEncode.
 */
#ifndef OSTRAVELLE_INSTALL_UTIL_BASE64_H
#define OSTRAVELLE_INSTALL_UTIL_BASE64_H

#include <cstddef>

namespace ost_base64 {

// The 64 characters of the alphabet, in value order.
extern const char kAlphabet[];

// Encodes len bytes into out and writes a NUL after the text. With a
// negative column no line breaks are written; otherwise, before each
// character, a column above 76 starts a new line "\n " and the column
// becomes 2, else the column grows by one. Returns the number of
// characters written, line breaks included, the NUL not counted.
// out must hold 4*ceil(len/3) characters, the line breaks and the NUL.
int encode(const unsigned char *in, size_t len, char *out, int column);

// Decodes a NUL-terminated text four characters at a time. Returns the
// number of bytes produced, or -1 for a character outside the alphabet
// (a group cut short by the terminator counts as such). out must hold
// 3 bytes for every 4 characters of the text.
int decode(const char *text, unsigned char *out);

}  // namespace ost_base64

#endif
