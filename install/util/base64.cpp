/*
 * base64.cpp — Base64 coding (RFC 2045 alphabet, "=" padding) shared by the
 * SHA-1 password form, the directory bind password of dbswitch.conf and
 * InstUtil::doUUEncode.
 */
#include "install/util/base64.h"

namespace ost_base64 {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Value of a Base64 character, or -1 (the terminator included).
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

struct Writer {
    char *out;
    int count;
    int column;
    void put(char c) {
        if (column >= 0) {
            if (column > 76) {
                out[count++] = '\n';
                out[count++] = ' ';
                column = 2;
            } else {
                column++;
            }
        }
        out[count++] = c;
    }
};
}  // namespace

int encode(const unsigned char *in, size_t len, char *out, int column) {
    Writer w{out, 0, column};
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        w.put(kAlphabet[(v >> 18) & 63]);
        w.put(kAlphabet[(v >> 12) & 63]);
        w.put(kAlphabet[(v >> 6) & 63]);
        w.put(kAlphabet[v & 63]);
    }
    if (len - i == 1) {
        unsigned v = unsigned(in[i]) << 16;
        w.put(kAlphabet[(v >> 18) & 63]);
        w.put(kAlphabet[(v >> 12) & 63]);
        w.put('=');
        w.put('=');
    } else if (len - i == 2) {
        unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8);
        w.put(kAlphabet[(v >> 18) & 63]);
        w.put(kAlphabet[(v >> 12) & 63]);
        w.put(kAlphabet[(v >> 6) & 63]);
        w.put('=');
    }
    out[w.count] = '\0';
    return w.count;
}

int decode(const char *text, unsigned char *out) {
    int produced = 0;
    const char *p = text;
    while (*p) {
        int v[4];
        // Examine the group one character at a time so that a group cut
        // short by the terminator is refused without reading past it.
        for (int k = 0; k < 4; k++) {
            if (p[k] == '=') {
                v[k] = 0;
                continue;
            }
            v[k] = valueOf(p[k]);
            if (v[k] < 0) return -1;
        }
        out[produced] = (unsigned char)((v[0] << 2) | (v[1] >> 4));
        if (p[2] == '=') return produced + 1;
        out[produced + 1] = (unsigned char)(((v[1] & 15) << 4) | (v[2] >> 2));
        if (p[3] == '=') return produced + 2;
        out[produced + 2] = (unsigned char)(((v[2] & 3) << 6) | v[3]);
        produced += 3;
        p += 4;
    }
    return produced;
}

}  // namespace ost_base64
