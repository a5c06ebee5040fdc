/*
 * password.cpp — crypt and SHA-1 password forms, and the Base64 coding the
 * SHA-1 form is written in.
 */
#include "install/admin/password.h"
#include "install/admin/base64.h"
#include "install/admin/sha1.h"

#include <crypt.h>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ost_base64 {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

namespace {
const char kSaltAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

extern "C" char *pw_enc(char *password) {
    srand((unsigned)time(nullptr));
    int r = rand();
    char salt[3] = {kSaltAlphabet[r & 63], kSaltAlphabet[(r >> 6) & 63], '\0'};
    return crypt(password, salt);
}

extern "C" int pw_cmp(char *password, char *stored) {
    if (!password || !stored) return 1;
    const char *c = crypt(password, stored);
    // crypt refuses a salt it cannot use; that is no match, not a crash.
    if (!c) return 1;
    return strcmp(stored, c);
}

extern "C" int https_SHA1_Hash(unsigned char *digest, char *text) {
    if (!digest || !text || !*text) return 1;
    return ost_sha1::SHA1_HashBuf(digest, reinterpret_cast<const unsigned char *>(text),
                                  strlen(text));
}

extern "C" char *https_sha1_pw_enc(char *password) {
    unsigned char digest[SHA1_LENGTH];
    if (https_SHA1_Hash(digest, password) != 0) return nullptr;
    char *form = static_cast<char *>(malloc(35));
    if (!form) return nullptr;
    form[0] = '{';
    memcpy(form + 1, "SHA", 3);
    form[4] = '}';
    ost_base64::encode(digest, SHA1_LENGTH, form + 5, -1);
    return form;
}

extern "C" int https_sha1_pw_cmp(char *password, char *stored) {
    if (!stored || strlen(stored) >= 30) return 1;
    unsigned char digest[SHA1_LENGTH];
    if (https_SHA1_Hash(digest, password) != 0) return 1;
    // Under 30 characters decode to at most 7 groups of 3 bytes.
    unsigned char decoded[24];
    if (ost_base64::decode(stored, decoded) != SHA1_LENGTH) return 1;
    return memcmp(digest, decoded, SHA1_LENGTH) == 0 ? 0 : 1;
}
