// Password forms: the SHA-1 module against the FIPS 180-1 vectors, the
// Base64 coding with its folding rule, and both password forms.
#include "install/util/base64.h"
#include "install/admin/password.h"
#include "install/admin/sha1.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The high four bits come first, so the byte 0xa9 gives "a9". The digits are lower case to match
// the vectors below.
std::string hex(const unsigned char *d, size_t n) {
    static const char *digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// https_SHA1_Hash takes no length, so the text must not hold a zero byte. It must not be empty
// either, since an empty text is refused and the EXPECT here would fail.
std::string sha1Hex(const std::string &text) {
    unsigned char d[SHA1_LENGTH];
    EXPECT_EQ(0, https_SHA1_Hash(d, const_cast<char *>(text.c_str())));
    return hex(d, sizeof d);
}

// The second message is 56 bytes long. With the padding byte and the eight-byte length it comes to
// 65 bytes, one more than a block holds, so it needs a second block. The million-letter text
// exercises many blocks in a row.
TEST(Sha1, FipsVectors) {
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", sha1Hex("abc"));
    EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1",
              sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
    EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", sha1Hex(std::string(1000000, 'a')));
}

TEST(Sha1, BlockBoundariesMatchOneShotHash) {
    // Lengths around the 55/56/64-byte padding boundaries, fed in pieces.
    for (size_t len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        std::string text(len, 'x');
        for (size_t i = 0; i < len; i++) text[i] = char('a' + i % 26);
        unsigned char whole[SHA1_LENGTH], pieces[SHA1_LENGTH];
        ASSERT_EQ(0, ost_sha1::SHA1_HashBuf(whole, (const unsigned char *)text.data(), len));
        ost_sha1::SHA1Context ctx;
        ost_sha1::SHA1_Begin(&ctx);
        // Seven does not divide 64, so for the longer texts one piece straddles the block edge:
        // the piece at offset 63 covers bytes 63 to 69. The last piece is shortened to what is
        // left, for example 6 bytes when len is 55.
        for (size_t i = 0; i < len; i += 7)
            ost_sha1::SHA1_Update(&ctx, (const unsigned char *)text.data() + i, std::min<size_t>(7, len - i));
        unsigned int n = 0;
        ost_sha1::SHA1_End(&ctx, pieces, &n, SHA1_LENGTH);
        EXPECT_EQ(20u, n);
        EXPECT_EQ(hex(whole, 20), hex(pieces, 20)) << len;
    }
}

TEST(Sha1, EndRefusesShortDigestBuffer) {
    ost_sha1::SHA1Context ctx;
    ost_sha1::SHA1_Begin(&ctx);
    unsigned char d[SHA1_LENGTH] = {0};
    // n starts at a value that no digest length gives, so the 0 seen afterwards must have been
    // stored by SHA1_End. One byte less than the 20 needed is enough for the refusal.
    unsigned int n = 99;
    ost_sha1::SHA1_End(&ctx, d, &n, 19);
    EXPECT_EQ(0u, n);
}

TEST(Sha1, RefusesNullAndEmptyText) {
    unsigned char d[SHA1_LENGTH];
    // The result is 0 for success and 1 for refusal. Because an empty text is refused here, the
    // password form built on this hash has no value for an empty password.
    EXPECT_EQ(1, https_SHA1_Hash(d, const_cast<char *>("")));
    EXPECT_EQ(1, https_SHA1_Hash(d, nullptr));
    EXPECT_EQ(1, https_SHA1_Hash(nullptr, const_cast<char *>("abc")));
}

struct Base64Case {
    const char *bytes;
    const char *text;
};

TEST(Base64, EncodeAndDecodeGroups) {
    const Base64Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &c : cases) {
        char out[64];
        int n = ost_base64::encode((const unsigned char *)c.bytes, strlen(c.bytes), out, -1);
        EXPECT_STREQ(c.text, out);
        EXPECT_EQ((int)strlen(c.text), n);
        unsigned char back[64];
        int m = ost_base64::decode(c.text, back);
        // This one is an ASSERT because m becomes the length for memcmp below; a result of -1
        // would turn into a huge size there.
        ASSERT_EQ((int)strlen(c.bytes), m) << c.text;
        EXPECT_EQ(0, memcmp(back, c.bytes, m));
    }
}

TEST(Base64, DecoderRefusals) {
    unsigned char out[64];
    // The first text holds a character outside the alphabet. The next three have lengths that are
    // not a multiple of four. The last has the right length, but holds a blank, so the decoder
    // doesn't skip white space.
    const char *bad[] = {"Zm9v!A==", "Zm9", "Z", "Zm9vY", "Zm 9"};
    for (const char *t : bad) EXPECT_EQ(-1, ost_base64::decode(t, out)) << t;
}

TEST(Base64, FoldsLinesAfterColumn76) {
    // 60 bytes make 20 groups of three and so 80 characters, enough to pass the fold column once
    // but not twice.
    unsigned char in[60];
    for (int i = 0; i < 60; i++) in[i] = (unsigned char)i;
    char out[128];
    int n = ost_base64::encode(in, sizeof in, out, 0);
    std::string s(out);
    EXPECT_EQ(82, n);  // 80 characters plus "\n "
    ASSERT_EQ(std::string::npos, s.find('\n', 78));
    // Columns count from zero and column 76 is the last one filled, so 77 characters come before
    // the line end. The blank after it marks the continuation line.
    EXPECT_EQ(77u, s.find('\n'));
    EXPECT_EQ(' ', s[78]);
    // Starting further right folds sooner.
    n = ost_base64::encode(in, 3, out, 75);
    // The bytes 0, 1, 2 encode to "AAEC". Starting at column 75, the two letters A fill columns 75
    // and 76, then the fold comes. Four characters plus the line end and the blank give 6.
    EXPECT_STREQ("AA\n EC", out);
    EXPECT_EQ(6, n);
}

TEST(ShaPasswordForm, ShapeAndKnownValue) {
    char *form = https_sha1_pw_enc(const_cast<char *>("abc"));
    ASSERT_NE(nullptr, form);
    EXPECT_STREQ("{SHA}qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", form);
    free(form);
    const char *passwords[] = {"a", "secret", "pass word with blanks", "\xe9t\xe9"};
    for (const char *pw : passwords) {
        char *f = https_sha1_pw_enc(const_cast<char *>(pw));
        ASSERT_NE(nullptr, f);
        // The tag takes 5 characters. The 20 digest bytes make six full groups (24 characters) and
        // two bytes left over (three characters and one pad), so 5 + 28 = 33, with the pad at
        // index 32.
        EXPECT_EQ(33u, strlen(f));
        EXPECT_EQ(0, strncmp(f, "{SHA}", 5));
        EXPECT_EQ('=', f[32]);
        // The comparison takes the Base64 part alone, so the caller has to step over the five
        // characters of the tag first.
        EXPECT_EQ(0, https_sha1_pw_cmp(const_cast<char *>(pw), f + 5));
        EXPECT_NE(0, https_sha1_pw_cmp(const_cast<char *>(pw), f));  // with its tag: refused
        EXPECT_NE(0, https_sha1_pw_cmp(const_cast<char *>("other"), f + 5));
        free(f);
    }
    EXPECT_EQ(nullptr, https_sha1_pw_enc(const_cast<char *>("")));
    EXPECT_EQ(nullptr, https_sha1_pw_enc(nullptr));
}

TEST(ShaPasswordForm, CompareRefusesUnusableStoredTexts) {
    const char *stored[] = {
        "qZk+NkcGgWq6PiVxeFDCbJzQ2J0",    // cut short
        "qZk+NkcGgWq6PiVxeFDCbJzQ2J!=",   // outside the alphabet
        "qZk+NkcGgWq6PiVxeFDCbA==",       // decodes to fewer than 20 bytes
        "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=AAAA", // 30 characters or more
        "",
    };
    for (const char *s : stored) EXPECT_EQ(1, https_sha1_pw_cmp(const_cast<char *>("abc"), const_cast<char *>(s))) << s;
    // The stored text is a valid one, so the refusal comes from the empty password, which has no
    // hash to compare.
    EXPECT_EQ(1, https_sha1_pw_cmp(const_cast<char *>(""), const_cast<char *>("qZk+NkcGgWq6PiVxeFDCbJzQ2J0=")));
}

TEST(CryptPasswordForm, RoundTripAndMismatch) {
    char *enc = pw_enc(const_cast<char *>("secret"));
    ASSERT_NE(nullptr, enc);
    // The text is copied into a string of its own, so the checks below do not depend on how long
    // the returned one lives. The copy also gives pw_cmp the writable pointer it asks for.
    std::string stored(enc);
    ASSERT_EQ(13u, stored.size());  // traditional two-character-salt form
    // These are the 64 characters that the traditional crypt form allows in a salt. The first two
    // characters of the result are the salt and vary, so the test checks their range and not their
    // value.
    const std::string salts = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    EXPECT_NE(std::string::npos, salts.find(stored[0]));
    EXPECT_NE(std::string::npos, salts.find(stored[1]));
    EXPECT_EQ(0, pw_cmp(const_cast<char *>("secret"), &stored[0]));
    EXPECT_NE(0, pw_cmp(const_cast<char *>("Secret"), &stored[0]));
}

}  // namespace
