// Local character set <-> UTF-8 for configuration values: the locale
// table, the two text conversions under the C locale and under generated
// Japanese and Korean locales, and the conversion of parameter trees.

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "conf/charconv.h"
#include "conf/nvpair.h"
#include "nls/enconv.h"
#include "nls/nlsenc.h"
#include "unicode/unistring.h"
#include "param_test_util.h"

namespace {

struct FreeText {
    void operator()(char *p) const { free(p); }
};
using Text = std::unique_ptr<char, FreeText>;

std::string str(const Text &t) { return t ? std::string(t.get()) : std::string("(null)"); }

const char kLatin1Text[] = "\xe9t\xe9";
const char kLatin1AsUTF8[] = "\xc3\xa9t\xc3\xa9";
// "Nihon" in EUC-JP and in UTF-8.
const char kNihonEUC[] = "\xc6\xfc\xcb\xdc";
const char kNihonUTF8[] = "\xe6\x97\xa5\xe6\x9c\xac";

// Sets the locale environment for one test and restores it afterwards.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char *name, const std::string &locpath = "")
    {
        save("LC_ALL");
        save("LC_CTYPE");
        save("LANG");
        save("LOCPATH");
        unsetenv("LC_CTYPE");
        unsetenv("LANG");
        setenv("LC_ALL", name, 1);
        if (!locpath.empty())
            setenv("LOCPATH", locpath.c_str(), 1);
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < count_; ++i) {
            if (had_[i])
                setenv(names_[i], values_[i].c_str(), 1);
            else
                unsetenv(names_[i]);
        }
        setlocale(LC_CTYPE, "C");
    }

private:
    void save(const char *name)
    {
        const char *v = getenv(name);
        names_[count_] = name;
        had_[count_] = v != nullptr;
        values_[count_] = v ? v : "";
        ++count_;
    }
    const char *names_[4];
    bool had_[4];
    std::string values_[4];
    int count_ = 0;
};

TEST(CharconvTable, StartsWithItsCommentLines)
{
    const char head[] = "! This table maps the host's locale names to NLS charsets\n!\n";
    EXPECT_EQ(0, strncmp(CHARCONVTABLE, head, strlen(head)));
    int rows = 0;
    for (const char *p = CHARCONVTABLE + strlen(head); *p; ++p)
        rows += *p == '\n';
    EXPECT_EQ(15, rows);
}

TEST(CharconvTable, LocaleNamesMapExactly)
{
    struct Case {
        const char *locale;
        const char *charset;
    } cases[] = {
        {"C", "ISO_8859-1:1987"},
        {"en_US", "ISO_8859-1:1987"},
        {"iso_8859_1", "ISO_8859-1:1987"},
        {"ja", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ja_JP.EUC", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ja_JP.PCK", "Shift_JIS"},
        {"japanese", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ko", "EUC-KR"},
        {"sv", "ISO_8859-1:1987"},
        {"zh", "GB2312"},
        {"zh_TW", "cns11643_1"},
        {"ja_JP.eucJP", nullptr},
        {"en_US.UTF-8", nullptr},
        {"c", nullptr},
        {"", nullptr},
        {"!", nullptr},
        {"zh_TW:", nullptr},
    };
    for (const auto &c : cases) {
        Text charset(GetCharsetFromLocale(c.locale));
        if (c.charset)
            EXPECT_EQ(c.charset, str(charset)) << c.locale;
        else
            EXPECT_EQ(nullptr, charset.get()) << c.locale;
    }
    EXPECT_EQ(nullptr, GetCharsetFromLocale(nullptr));
}

TEST(LocalName, IsTheCharacterTypeLocaleOrC)
{
    LocaleEnvironment env("C");
    Text name(GetNormalizedLocaleName());
    EXPECT_EQ("C", str(name));
}

TEST(LocalConversion, CLocaleReadsLatin1AndRoundTrips)
{
    LocaleEnvironment env("C");
    Text utf8(localToUTF8(kLatin1Text));
    EXPECT_EQ(kLatin1AsUTF8, str(utf8));
    Text back(UTF8ToLocal(utf8.get()));
    EXPECT_EQ(kLatin1Text, str(back));

    struct Case {
        const char *text;
    } sevenBit[] = {{"plain text"}, {"a=b, c"}, {"~!@#$%^&*()"}, {""}};
    for (const auto &c : sevenBit) {
        Text up(localToUTF8(c.text));
        Text down(UTF8ToLocal(c.text));
        EXPECT_EQ(c.text, str(up));
        EXPECT_EQ(c.text, str(down));
        EXPECT_NE(c.text, up.get());
        EXPECT_NE(c.text, down.get());
    }
    EXPECT_EQ(nullptr, localToUTF8(nullptr));
    EXPECT_EQ(nullptr, UTF8ToLocal(nullptr));
    // Each conversion leaves the library terminated.
    EXPECT_EQ(nullptr, EncodingConverter::getEncodingRegistry());
}

// Short values are converted on the stack and longer ones through a
// string of their own: both ways give what the string class gives.
TEST(LocalConversion, TextsOfAnyLengthConvertAsTheStringClassDoes)
{
    LocaleEnvironment env("C");
    const size_t lengths[] = {1, 2, 127, 254, 255, 256, 257, 600};
    for (size_t length : lengths) {
        std::string latin1;
        for (size_t i = 0; i < length; ++i)
            latin1 += i % 3 == 0 ? '\xe9' : static_cast<char>('a' + i % 26);
        std::string expected;
        {
            UnicodeString units(latin1.c_str(), "ISO_8859-1:1987");
            std::unique_ptr<char[]> text(units.toCString("UTF-8"));
            ASSERT_NE(nullptr, text.get());
            expected = text.get();
        }
        NLS_EncTerminate();
        Text utf8(localToUTF8(latin1.c_str()));
        EXPECT_EQ(expected, str(utf8)) << length << " bytes";
        Text back(UTF8ToLocal(utf8.get()));
        EXPECT_EQ(latin1, str(back)) << length << " bytes";
    }
}

// The converters of one conversion serve the next only while the library
// would make the same ones: registry files in the data directory that
// name Latin-1 a name of Mac Roman change the result at once, and taking
// them away changes it back.
TEST(LocalConversion, EachConversionFollowsTheRegistryItFinds)
{
    LocaleEnvironment env("C");
    const char *saved = getenv("QX_NLS_DATADIRECTORY");
    const std::string before = saved ? saved : "";
    char dir[] = "/tmp/ost-charconv-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::filesystem::create_directories(std::string(dir) + "/conv30");
    {
        FILE *f = fopen((std::string(dir) + "/conv30/encreg.txt").c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs("// no converters of its own\n", f);
        fclose(f);
        f = fopen((std::string(dir) + "/conv30/aliasreg.txt").c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs("ISO_8859-1:1987 x-mac-roman\n", f);
        fclose(f);
    }
    const char kMacRomanAsUTF8[] = "\xc3\x88t\xc3\x88"; // 0xE9 is U+00C8 in Mac Roman
    for (int round = 0; round < 3; ++round) {
        unsetenv("QX_NLS_DATADIRECTORY");
        for (int i = 0; i < 2; ++i) {
            Text plain(localToUTF8(kLatin1Text));
            EXPECT_EQ(kLatin1AsUTF8, str(plain)) << round;
            Text back(UTF8ToLocal(kLatin1AsUTF8));
            EXPECT_EQ(kLatin1Text, str(back)) << round;
        }
        setenv("QX_NLS_DATADIRECTORY", dir, 1);
        for (int i = 0; i < 2; ++i) {
            Text mac(localToUTF8(kLatin1Text));
            EXPECT_EQ(kMacRomanAsUTF8, str(mac)) << round;
            Text back(UTF8ToLocal(kMacRomanAsUTF8));
            EXPECT_EQ(kLatin1Text, str(back)) << round;
        }
    }
    if (saved)
        setenv("QX_NLS_DATADIRECTORY", before.c_str(), 1);
    else
        unsetenv("QX_NLS_DATADIRECTORY");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(LocalConversion, SevenBitTextToLocalLooksAtNothing)
{
    LocaleEnvironment env("ja_JP.eucJP");
    setlocale(LC_CTYPE, "C");
    Text copy(UTF8ToLocal("abc"));
    EXPECT_EQ("abc", str(copy));
    // Had the locale been looked at, it would have been set from LC_ALL.
    EXPECT_STREQ("C", setlocale(LC_CTYPE, nullptr));
}

TEST(LocalConversion, UnconvertibleUTF8FallsBackToTheBytes)
{
    LocaleEnvironment env("C");
    // The text ends inside a UTF-8 sequence: it is read byte by byte and
    // each character cut back to its byte, so it comes back unchanged.
    Text local(UTF8ToLocal("t\xe9"));
    EXPECT_EQ("t\xe9", str(local));
}

// localedef -i INPUT -f CHARMAP OUTPUT, quietly; the locale exists when it
// produced an LC_CTYPE (warnings about the charmap are not failures).
void runLocaledef(const char *input, const char *charmap, const std::string &output)
{
    pid_t pid = fork();
    if (pid == 0) {
        FILE *null = freopen("/dev/null", "w", stdout);
        null = freopen("/dev/null", "w", stderr);
        (void)null;
        execlp("localedef", "localedef", "-c", "-i", input, "-f", charmap, output.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

// Locales generated for these tests with localedef into a private
// directory (LOCPATH), so nothing of the system is changed.
class GeneratedLocales : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char dir[] = "/tmp/ost-locales-XXXXXX";
        if (mkdtemp(dir))
            dir_ = dir;
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }
    // Generates the locale (on first use); false when it cannot be had
    // here, and the test is then skipped.
    bool have(const char *name)
    {
        struct Wanted {
            const char *name, *input, *charmap;
        } wanted[] = {{"ja", "ja_JP", "EUC-JP"},
                      {"ja_JP.eucJP", "ja_JP", "EUC-JP"},
                      {"ko", "ko_KR", "EUC-KR"}};
        if (dir_.empty())
            return false;
        std::string out = dir_ + "/" + name;
        for (const auto &w : wanted)
            if (strcmp(w.name, name) == 0 && !std::filesystem::exists(out + "/LC_CTYPE"))
                runLocaledef(w.input, w.charmap, out);
        return std::filesystem::exists(out + "/LC_CTYPE");
    }
    static std::string dir_;
};

std::string GeneratedLocales::dir_;

TEST_F(GeneratedLocales, JapaneseLocaleConvertsEUCJP)
{
    if (!have("ja"))
        GTEST_SKIP() << "the ja locale could not be generated with localedef (locales package missing?)";
    LocaleEnvironment env("ja", dir_);
    Text name(GetNormalizedLocaleName());
    ASSERT_EQ("ja", str(name));
    Text utf8(localToUTF8(kNihonEUC));
    EXPECT_EQ(kNihonUTF8, str(utf8));
    Text back(UTF8ToLocal(kNihonUTF8));
    EXPECT_EQ(kNihonEUC, str(back));
    Text ascii(localToUTF8("conf"));
    EXPECT_EQ("conf", str(ascii));
}

TEST_F(GeneratedLocales, LocaleWithoutRowLeavesTextsAlone)
{
    if (!have("ja_JP.eucJP"))
        GTEST_SKIP() << "the ja_JP.eucJP locale could not be generated with localedef";
    LocaleEnvironment env("ja_JP.eucJP", dir_);
    Text name(GetNormalizedLocaleName());
    ASSERT_EQ("ja_JP.eucJP", str(name));
    Text up(localToUTF8(kNihonEUC));
    EXPECT_EQ(kNihonEUC, str(up));
    Text down(UTF8ToLocal(kNihonUTF8));
    EXPECT_EQ(kNihonUTF8, str(down));
}

TEST_F(GeneratedLocales, EncodingWithoutConverterFallsBackToLatin1Reading)
{
    if (!have("ko"))
        GTEST_SKIP() << "the ko locale could not be generated with localedef";
    LocaleEnvironment env("ko", dir_);
    // No EUC-KR converter is registered: the bytes are read as ISO 8859-1
    // on the way in and cut to their low byte on the way out.
    Text up(localToUTF8("\xb0\xa1"));
    EXPECT_EQ("\xc2\xb0\xc2\xa1", str(up));
    Text down(UTF8ToLocal("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(kLatin1Text, str(down));
}

// ---- trees ----

const char kTreeFile[] =
    "Name \xe9t\xe9\n"
    "Name \xe9t\xe9 again\n"
    "Other caf\xe9\n"
    "Flag? true\n"
    "[Sub]\n"
    "Name \xe9t\xe9\n";

class TreeConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_.write(kTreeFile);
        tree_ = ADM_pi_init(file_.path());
        ASSERT_NE(nullptr, tree_);
        ADM_pi_setCapability(tree_, "Items", "\xe0");
        ADM_pi_setCapability(tree_, "Items", "plain");
        ADM_pi_setCapability(ADM_pi_section(tree_, "Sub"), "Items", "\xe0");
    }
    void TearDown() override { ADM_pi_done(tree_); }
    ost_test::ScratchFile file_;
    ADM_piTree *tree_ = nullptr;
    LocaleEnvironment env_{"C"};
};

TEST_F(TreeConversion, NamedConversionTouchesOnlyTheFirstEntryOfThatName)
{
    ASSERT_EQ(3, tree_->value_count);
    ADM_pi_convertEncoding(tree_, "NAME", ADM_PI_TO_UTF8);
    EXPECT_STREQ(kLatin1AsUTF8, tree_->value_texts[0]);
    EXPECT_STREQ("\xe9t\xe9 again", tree_->value_texts[1]);
    EXPECT_STREQ("caf\xe9", tree_->value_texts[2]);
    ADM_piTree *sub = ADM_pi_section(tree_, "Sub");
    EXPECT_STREQ(kLatin1Text, ADM_pi_value(sub, "Name"));

    ADM_pi_convertEncoding(tree_, "Items", ADM_PI_TO_UTF8);
    char **items = nullptr;
    ASSERT_EQ(2, ADM_pi_list(tree_, "Items", &items));
    EXPECT_STREQ("\xc3\xa0", items[0]);
    EXPECT_STREQ("plain", items[1]);

    ADM_pi_convertEncoding(tree_, "name", ADM_PI_TO_LOCAL);
    EXPECT_STREQ(kLatin1Text, tree_->value_texts[0]);
}

TEST_F(TreeConversion, WholeTreeConversionReachesEverySubsection)
{
    ADM_pi_convertEncoding(tree_, nullptr, ADM_PI_TO_UTF8);
    EXPECT_STREQ(kLatin1AsUTF8, tree_->value_texts[0]);
    EXPECT_STREQ("\xc3\xa9t\xc3\xa9 again", tree_->value_texts[1]);
    EXPECT_STREQ("caf\xc3\xa9", tree_->value_texts[2]);
    EXPECT_STREQ("Flag", tree_->bool_names[0]);
    ADM_piTree *sub = ADM_pi_section(tree_, "Sub");
    EXPECT_STREQ(kLatin1AsUTF8, ADM_pi_value(sub, "Name"));
    char **items = nullptr;
    ASSERT_EQ(1, ADM_pi_list(sub, "Items", &items));
    EXPECT_STREQ("\xc3\xa0", items[0]);

    // Values go local with any direction but 1, list items toward UTF-8
    // with any direction but 0.
    ADM_pi_convertEncoding(tree_, nullptr, 5);
    EXPECT_STREQ(kLatin1Text, tree_->value_texts[0]);
    EXPECT_STREQ(kLatin1Text, ADM_pi_value(sub, "Name"));
    ASSERT_EQ(1, ADM_pi_list(sub, "Items", &items));
    EXPECT_STREQ("\xc3\x83\xc2\xa0", items[0]);
    ADM_pi_convertEncoding(tree_, nullptr, ADM_PI_TO_LOCAL);
    ASSERT_EQ(1, ADM_pi_list(sub, "Items", &items));
    EXPECT_STREQ("\xc3\xa0", items[0]);
    ADM_pi_convertEncoding(nullptr, nullptr, 1);
}

TEST(NVPairConversion, ToUTF8AndBack)
{
    LocaleEnvironment env("C");
    NVPair pair;
    pair.set("city", "Li\xe8ge");
    pair.set("other", "\xe9");
    pair.toUTF8("CITY");
    EXPECT_STREQ("Li\xc3\xa8ge", pair.get("city"));
    EXPECT_STREQ("\xe9", pair.get("other"));
    pair.toLocal("city");
    EXPECT_STREQ("Li\xe8ge", pair.get("city"));
    pair.toUTF8(nullptr);
    EXPECT_STREQ("\xe9", pair.get("other"));
}

} // namespace
