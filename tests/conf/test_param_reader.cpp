// Reading parameter files: the line rules of the three format modes, headers
// and time stamps, bad input of every kind, and the lookups.
#include "conf/param_file.h"
#include "param_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using ost_test::dump;
using ost_test::read_dump;
using ost_test::ScratchFile;

namespace {

// Writes byte strings to scratch files, reads them in a given mode and checks the resulting trees.
// Two tables feed one parameterized test, which compares the dump of each row's text with the
// expected one; the first table covers entry lines, the second bracket headers. Separate tests
// cover missing files, very long lines and random bytes. The remaining tests query or convert a
// tree after it is built, and show which of several equal names wins.
struct ReadCase {
    const char *what;
    int mode;
    std::string content;
    std::string expected; // dump() of the tree
};

// Failure messages and test names show the case's description, never its
// bytes (which hold pointers).
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.what; }
// GoogleTest names may not hold the blanks and punctuation of the descriptions, so these are
// converted first. The results must be unique within one instantiation.
std::string ReadCaseName(const testing::TestParamInfo<ReadCase> &info)
{
    return ost_test::test_name_of(info.param.what);
}

class ReadLines : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadLines, GiveTheTree)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(read_dump(c.content, c.mode), c.expected) << c.what;
}

// The mode decides where a key ends. For "Some Key = v", mode 0 stops at the first blank and gives
// Some with "Key = v"; mode 1 runs to the "=" and gives "Some Key" with v; mode 2 does the same
// with the colon. Rows with a NUL byte pass a length, since the text would otherwise end there.
// The literal after "\xa0" is split because B is a hex digit and would extend the escape.
const ReadCase kEntryCases[] = {
    {"equals then blank", 0, "ServerRoot= /usr/x\n", "VServerRoot=/usr/x\n"},
    {"blanks around equals", 0, "ServerRoot = /usr/x\n", "VServerRoot=/usr/x\n"},
    {"blank only", 0, "ServerRoot /usr/x\n", "VServerRoot=/usr/x\n"},
    {"colon", 0, "ServerRoot: /usr/x\n", "VServerRoot=/usr/x\n"},
    {"key alone", 0, "Key\n", "VKey=\n"},
    {"key and colon", 0, "Key:\n", "VKey=\n"},
    {"inner blanks kept, trailing removed", 0, "Key = a b  c   \n", "VKey=a b  c\n"},
    {"boolean true", 0, "Flag? true\n", "BFlag=1\n"},
    {"boolean TRUE without blank", 0, "Flag?TRUE\n", "BFlag=1\n"},
    {"boolean yes is false", 0, "Flag? yes\n", "BFlag=0\n"},
    {"boolean empty is false", 0, "Flag?\n", "BFlag=0\n"},
    {"indented hash is a key", 0, "   # text\n", "V#=text\n"},
    {"comment in first column", 0, "# comment\nA=1\n", "VA=1\n"},
    {"second equals belongs to the value", 0, "A=B=C\n", "VA=B=C\n"},
    {"question mark inside a value", 0, "A=b?c\n", "VA=b?c\n"},
    {"at sign is ordinary", 0, "a@b c@d\n", "Va@b=c@d\n"},
    {"repeated keys all kept", 0, "K= 1\nk= 2\n", "VK=1\nVk=2\n"},
    {"last line without newline", 0, "A=1\nB=2", "VA=1\nVB=2\n"},
    {"CRLF line ends", 0, "A = b\r\n[S]\r\nC=d\r\n", "VA=b\nSS{\nVC=d\n}\n"},
    {"empty key skips the line", 0, "=value\n: x\n?\n", ""},
    {"whitespace-only lines skipped", 0, "   \t \n\r\n\n", ""},
    {"value with trailing tab trimmed", 0, "A\tb\t\n", "VA=b\n"},
    {"mode 1: key with blanks", 1, "Some Key = v\n", "VSome Key=v\n"},
    {"mode 1: question mark is part of the key", 1, "Flag? true\n", "VFlag? true=\n"},
    {"mode 1: colon is part of the key", 1, "a:b = c\n", "Va:b=c\n"},
    {"mode 2: key with equals", 2, "a=b: v\n", "Va=b=v\n"},
    {"mode 2: no colon, whole line is the key", 2, "x= y\n", "Vx= y=\n"},
    {"unknown mode behaves like 0", 7, "Some Key = v\n", "VSome=Key = v\n"},
    {"subsections take the top-level mode", 1, "[S]\nSome Key = v\n", "SS{\nVSome Key=v\n}\n"},
    // Bytes of 0x80 and above are never whitespace and pass unchanged.
    {"8-bit bytes", 0, "K\xe9y=\xff\xfe v\n", "VK\xe9y=\xff\xfe v\n"},
    {"0xA0 is not a blank", 0, "A\xa0" "B=1\n", "VA\xa0" "B=1\n"},
    // A NUL byte ends the line's text; the next line is read normally.
    {"NUL byte in a line", 0, std::string("A=b\0junk\nC=d\n", 13), "VA=b\nVC=d\n"},
    {"line starting with NUL", 0, std::string("\0x=y\nC=d\n", 9), "VC=d\n"},
};
INSTANTIATE_TEST_SUITE_P(Entries, ReadLines, testing::ValuesIn(kEntryCases), ReadCaseName);

// Five words, as in "[a b c d e]", make a time stamp for the tree being filled; "[a b c d]" has
// four, so its first word opens section a. A second stamp for the same tree stops the reader,
// which is why B=2 is lost in the ctime row, while a stamp after "[Foo]" is that section's first.
// General leads back to the top level, so its entries are dumped ahead of Foo. The cut is at the
// last closing bracket, so "[a]b]" names "a]b".
const ReadCase kHeaderCases[] = {
    {"repeated sections both kept", 0, "[Foo]\nA=1\n[Foo]\nB=2\n", "SFoo{\nVA=1\n}\nSFoo{\nVB=2\n}\n"},
    {"General after a section is the top level", 0, "[Foo]\nA=1\n[general]\nB=2\n",
     "VB=2\nSFoo{\nVA=1\n}\n"},
    {"sections are never nested", 0, "[A]\n[B]\nX=1\n", "SA{\n}\nSB{\nVX=1\n}\n"},
    {"ctime header is a time stamp; a second one ends reading", 0,
     "[Mon Dec 21 07:46:37 2026]\nA=1\n[Tue Dec 22 07:46:37 2026]\nB=2\n",
     "TMon Dec 21 07:46:37 2026\nVA=1\n"},
    {"time stamp of a subsection", 0, "[Foo]\n[a b c d e]\nX=1\n", "SFoo{\nTa b c d e\nVX=1\n}\n"},
    {"each section has its own stamp", 0, "[a b c d e]\n[Foo]\n[f g h i j]\nX=1\n",
     "Ta b c d e\nSFoo{\nTf g h i j\nVX=1\n}\n"},
    {"four words are a section name", 0, "[a b c d]\nX=1\n", "Sa{\nVX=1\n}\n"},
    {"one-word date opens a section", 0, "[20261221074637Z]\nA=1\n", "S20261221074637Z{\nVA=1\n}\n"},
    {"latest-installation-date changes nothing", 0, "[Foo]\nA=1\n[(latest-installation-date)]\nB=2\n",
     "SFoo{\nVA=1\nVB=2\n}\n"},
    {"first word names the section", 0, "[Foo Bar]\nA=1\n", "SFoo{\nVA=1\n}\n"},
    {"General Settings is the top level", 0, "[Foo]\n[General Settings]\nA=1\n", "VA=1\nSFoo{\n}\n"},
    {"text after the last bracket dropped", 0, "[Foo] trailing\nA=1\n", "SFoo{\nVA=1\n}\n"},
    {"cut at the last bracket", 0, "[a]b]\n", "Sa]b{\n}\n"},
    {"leading brackets and blanks skipped", 0, "[[ [Foo]\n", "SFoo{\n}\n"},
    {"tab belongs to the name", 0, "[a\tb]\n", "Sa\tb{\n}\n"},
    {"header without closing bracket", 0, "[Foo\nA=1\n", "SFoo{\nVA=1\n}\n"},
    // A header with no name changes nothing, like an unknown marker.
    {"empty header", 0, "[Foo]\n[]\nA=1\n", "SFoo{\nVA=1\n}\n"},
    {"brackets and blanks only", 0, "[ [ ]\nA=1\n", "VA=1\n"},
    {"single bracket", 0, "[\nA=1\n", "VA=1\n"},
};
INSTANTIATE_TEST_SUITE_P(Headers, ReadLines, testing::ValuesIn(kHeaderCases), ReadCaseName);

TEST(ReadFile, MissingOrNullPathGivesEmptyTreeWithTheMode)
{
    // The cast gives both elements the type const char *; a bare nullptr has a type of its own and
    // the loop would not compile.
    for (const char *path : {static_cast<const char *>(nullptr), "/nonexistent/dir/file.inf"}) {
        ADM_piTree *tree = ADM_pi_init(path, 2);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->format, 2);
        EXPECT_EQ(dump(tree), "");
        ADM_pi_done(tree);
    }
    ADM_piTree *tree = ADM_pi_init("/nonexistent");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->format, 0);
    ADM_pi_done(tree);
}

TEST(ReadFile, LongLinesAreReadWhole)
{
    // The sizes surround 1024, where a fixed buffer might split a line, and then go far beyond. A
    // split line would show as an extra entry, hence the count of two: A and the long key, as B
    // belongs to the section.
    for (size_t n : {1022u, 1023u, 1024u, 1025u, 5000u, 100000u}) {
        std::string value(n, 'v');
        std::string key(n, 'k');
        ScratchFile file("A=" + value + "\n" + key + " x\n[" + key + "]\nB=1\n");
        ADM_piTree *tree = ADM_pi_init(file.path(), 0);
        ASSERT_EQ(tree->value_count, 2) << n;
        EXPECT_EQ(std::string(ADM_pi_value(tree, "A")), value);
        // Keys and section names longer than 1023 bytes are kept whole.
        EXPECT_STREQ(ADM_pi_value(tree, key.c_str()), "x");
        ASSERT_EQ(tree->section_count, 1);
        EXPECT_EQ(std::string(ADM_pi_sectName(tree, 0)), key);
        EXPECT_STREQ(ADM_pi_value(ADM_pi_section(tree, key.c_str()), "B"), "1");
        ADM_pi_done(tree);
    }
}

// Random bytes of every value, with the separators and brackets the reader
// reacts to made common, must give a tree whose names are never empty.
TEST(ReadFile, ArbitraryBytesGiveAWellFormedTree)
{
    // The fixed seed gives the same bytes in each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    // The length keeps the final NUL in the string. Three of the 14 bytes are newlines and a
    // special byte is chosen a third of the time, so about one byte in 14 ends a line.
    const std::string special("[]#=:? ,\t\r\n\n\n\0", 14);
    for (int round = 0; round < 300; round++) {
        std::string content;
        size_t size = random() % 3000;
        for (size_t i = 0; i < size; i++)
            content += (random() % 3 == 0) ? special[random() % special.size()]
                                           : static_cast<char>(random() % 256);
        ScratchFile file(content);
        // Rounds cycle through modes 0 to 3, the last being an unknown one.
        ADM_piTree *tree = ADM_pi_init(file.path(), round % 4);
        auto check = [](const ADM_piTree *t) {
            for (int i = 0; i < t->value_count; i++)
                EXPECT_NE(t->value_names[i][0], '\0');
            for (int i = 0; i < t->bool_count; i++)
                EXPECT_NE(t->bool_names[i][0], '\0');
            // Reading creates no lists; "a,b" stays a value until ADM_pi_2List converts it.
            EXPECT_EQ(t->list_count, 0);
        };
        check(tree);
        for (int i = 0; i < tree->section_count; i++) {
            check(tree->sections[i].tree);
            EXPECT_EQ(tree->sections[i].tree->section_count, 0);
            // Sections made by the reader take its mode, unlike those from ADM_pi_addSection,
            // which start at 0.
            EXPECT_EQ(tree->sections[i].tree->format, tree->format);
        }
        ADM_pi_done(tree);
    }
}

// Gives each test a fresh tree in which Key, Flag and Foo appear twice in different case, so a
// test can tell which twin a lookup returns.
class Lookups : public testing::Test {
protected:
    void SetUp() override
    {
        file_.write("Key= first\nKEY= second\nFlag? true\nflag? false\nOff? no\n"
                    "[Foo]\nA=1\n[Bar]\n[foo]\nA=2\n");
        tree_ = ADM_pi_init(file_.path(), 0);
    }
    void TearDown() override { ADM_pi_done(tree_); }
    ScratchFile file_;
    ADM_piTree *tree_ = nullptr;
};

TEST_F(Lookups, FirstEntryWinsLastSectionWins)
{
    EXPECT_STREQ(ADM_pi_value(tree_, "key"), "first");
    EXPECT_EQ(ADM_pi_value(tree_, "missing"), nullptr);
    EXPECT_EQ(ADM_pi_canDo(tree_, "FLAG", nullptr), 1);
    EXPECT_EQ(ADM_pi_canDo(tree_, "Off", nullptr), 0);
    // Key exists as a value, not as a boolean, so it counts as unknown; Off is a known false and
    // gives 0.
    EXPECT_EQ(ADM_pi_canDo(tree_, "Key", nullptr), -1);
    EXPECT_STREQ(ADM_pi_value(ADM_pi_section(tree_, "FOO"), "A"), "2");
    EXPECT_EQ(ADM_pi_section(tree_, "General"), nullptr);
    EXPECT_EQ(ADM_pi_section(tree_, "Baz"), nullptr);
}

// Indexes follow the file order and also reach the first Foo, which a lookup by name hides behind
// the later foo.
TEST_F(Lookups, SectionsByIndex)
{
    ASSERT_EQ(tree_->section_count, 3);
    EXPECT_STREQ(ADM_pi_value(ADM_pi_nsection(tree_, 0), "A"), "1");
    EXPECT_STREQ(ADM_pi_sectName(tree_, 1), "Bar");
    EXPECT_STREQ(ADM_pi_value(ADM_pi_nsection(tree_, 2), "A"), "2");
    // 3 equals the section count, so it is the first index past the end.
    for (int bad : {-1, 3, 1000}) {
        EXPECT_EQ(ADM_pi_nsection(tree_, bad), nullptr);
        EXPECT_EQ(ADM_pi_sectName(tree_, bad), nullptr);
    }
}

TEST_F(Lookups, TimeStampReplaced)
{
    EXPECT_EQ(ADM_pi_when(tree_), nullptr);
    ADM_pi_timeStamp(tree_, "one");
    std::string two = "two";
    ADM_pi_timeStamp(tree_, two.c_str());
    two[0] = 'X'; // the tree keeps its own copy
    EXPECT_STREQ(ADM_pi_when(tree_), "two");
}

TEST(ToList, SplitsAtCommasAndBlanksOnce)
{
    ScratchFile file("L= a, b,,c  a\nT=x\ty,z\n");
    ADM_piTree *tree = ADM_pi_init(file.path(), 0);
    char **items = nullptr;
    // L is still a value here, so no list is found and items keeps its null.
    EXPECT_EQ(ADM_pi_list(tree, "L", &items), -1);
    EXPECT_EQ(items, nullptr);

    ADM_pi_2List(tree, "l");
    EXPECT_EQ(ADM_pi_value(tree, "L"), nullptr);
    // "a, b,,c  a" breaks at commas and blanks. Empty pieces are dropped and the second a is
    // already present, which leaves three items.
    ASSERT_EQ(ADM_pi_list(tree, "L", &items), 3);
    EXPECT_STREQ(items[0], "a");
    EXPECT_STREQ(items[1], "b");
    EXPECT_STREQ(items[2], "c");
    // With an item given, the list is searched: 1 means found in either case, 0 that the list
    // lacks it, -1 that there is no such list.
    EXPECT_EQ(ADM_pi_canDo(tree, "L", "B"), 1);
    EXPECT_EQ(ADM_pi_canDo(tree, "L", "d"), 0);
    EXPECT_EQ(ADM_pi_canDo(tree, "M", "a"), -1);

    ADM_pi_2List(tree, "L"); // no value left: nothing changes
    EXPECT_EQ(ADM_pi_list(tree, "L", &items), 3);

    ADM_pi_2List(tree, "T"); // a tab does not separate
    EXPECT_EQ(dump(tree), "LL:a|b|c\nLT:x\ty|z\n");
    ADM_pi_done(tree);
}

// A value and a list can share the name L until the conversion. "A" equals the stored "a" when
// case is ignored and is dropped, then b is appended.
TEST(ToList, MergesIntoAnExistingList)
{
    ADM_piTree *tree = ADM_pi_init(nullptr, 0);
    ADM_pi_setCapability(tree, "L", "a");
    ADM_pi_setValue(tree, "L", "A,b");
    ADM_pi_2List(tree, "L");
    EXPECT_EQ(dump(tree), "LL:a|b\n");
    ADM_pi_done(tree);
}

} // namespace
