// UnicodeString comparisons of 8-bit text in a named encoding: the text is
// converted before it is compared, unlike the plain 8-bit forms, which read
// each byte as one signed character.

#include "nls/linker.h"
#include "nls/nlsenc.h"
#include "unicode/unistring.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// The conversion library over an empty data directory (no registry file of
// the machine is read) with the program's single-byte and Unicode tables.
class UnicodeStringEncoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/unistrenc.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDirectory = pattern;
        unsetenv("QX_NLS_DATADIRECTORY");
        NLS_EncInitialize(nullptr, fDirectory.c_str());
        ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_QXSB_), NLS_SUCCESS);
    }
    void TearDown() override
    {
        NLS_EncTerminate();
        rmdir(fDirectory.c_str());
    }
    std::string fDirectory;
};

TEST_F(UnicodeStringEncoding, CompareIgnoreCaseConvertsFirst)
{
    const unsigned short cafeUpper[] = {'C', 'A', 'F', 0x00C9};
    const unsigned short eteLower[] = {0x00E9, 't', 0x00E9};
    struct Case {
        UnicodeString string;
        const char* text;
        const char* encoding;
        int result;
    };
    const Case cases[] = {
        {UnicodeString(cafeUpper, 4), "caf\xC3\xA9", "UTF-8", 0},
        {UnicodeString(cafeUpper, 4), "caf\xC3\xA9", "utf_8", 0},              // an alias
        {UnicodeString(cafeUpper, 4), "cafe", "UTF-8", 1},
        {UnicodeString(cafeUpper, 4), "caf\xC3\xA9!", "UTF-8", -1},           // the text is longer
        {UnicodeString(eteLower, 3), "\xC9T\xC9", "ISO_8859-1:1987", 0},
        {UnicodeString("AB"), "", "UTF-8", 1},
        {UnicodeString(), nullptr, "UTF-8", 0},                                 // null reads as empty
        // Without a converter the bytes stand for the units of the same value.
        {UnicodeString(eteLower, 3), "\xC9T\xC9", "x-no-such-encoding", 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.string.compareIgnoreCase(k.text, k.encoding), k.result)
            << (k.text ? k.text : "(null)") << " in " << k.encoding;
    }
    // The plain 8-bit form compares the UTF-8 bytes one by one instead.
    EXPECT_NE(UnicodeString(cafeUpper, 4).compareIgnoreCase("caf\xC3\xA9"), 0);
}

} // namespace
