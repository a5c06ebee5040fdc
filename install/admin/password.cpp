/*
 * password.cpp — crypt and SHA-1 password forms, and the Base64 coding the
 * SHA-1 form is written in.
 */
#include "install/admin/password.h"
#include "install/admin/sha1.h"
#include "install/util/base64.h"

#include <crypt.h>
#include <cstdlib>
#include <cstring>
#include <ctime>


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
