// Character properties: the listed values, the case-mapping special cases,
// the cell widths, the string helpers, and a check of every code unit
// against the Unicode 2.0 character database the tables were built from.

#include "unicode/compactarray.h"
#include "unicode/unicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(UnicodeProperties, GetType)
{
    struct Case { unsigned short c; int type; };
    // The type numbers are positions in kCategories further down, so 1 is Lu, 12 is Zs and 25 is
    // Sc. 0x20AC expects 0, the value for a code unit the 2.0 data does not assign. 0x9FA5 and
    // 0x9FA6 test the two sides of the end of a range.
    const Case cases[] = {
        {'A', 1}, {'a', 2}, {0x01C5, 3}, {'0', 9}, {' ', 12}, {0x2028, 13}, {0x2029, 14},
        {0x0000, 15}, {0xE000, 17}, {0xD800, 18}, {'$', 25}, {0x20AC, 0},
        {0x4E00, 5}, {0x9FA5, 5}, {0x9FA6, 0}, {0xAC00, 5}, {0xD7A3, 5}, {0xFA2D, 5}, {0xFFFF, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Unicode::getType(k.c), k.type) << std::hex << k.c;
}

TEST(UnicodeProperties, CharacterDirection)
{
    struct Case { unsigned short c; int direction; };
    // The direction numbers are positions in kDirections, so 0 is L, 2 is EN and 10 is ON. The
    // unassigned 0x20AC gives 10, the same default that Expected starts with.
    const Case cases[] = {
        {0x05D0, 1}, {'0', 2}, {'/', 3}, {'%', 4}, {0x0660, 5}, {',', 6}, {0x2029, 7},
        {'\t', 8}, {' ', 9}, {'\n', 10}, {'A', 0}, {0x0627, 1}, {0x202A, 10}, {0x20AC, 10},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Unicode::characterDirection(k.c), k.direction) << std::hex << k.c;
}

TEST(UnicodeProperties, CaseMappings)
{
    struct Case { unsigned short c, lower, upper, title; };
    // Mappings need not round-trip: 0x0130 lowers to 'i' and 0x0131 raises to 'I', yet 'i' and 'I'
    // pair with each other. 0x00DF maps to itself here because a single-unit result cannot hold
    // "SS"; the language-dependent expansion belongs to UnicodeString::toUpper.
    const Case cases[] = {
        {'A', 'a', 'A', 'A'},
        {'a', 'a', 'A', 'A'},
        {'0', '0', '0', '0'},
        {0x0130, 'i', 0x0130, 0x0130},
        {0x0131, 0x0131, 'I', 'I'},
        {0x00FF, 0x00FF, 0x0178, 0x0178},
        {0x00DF, 0x00DF, 0x00DF, 0x00DF},
        // The digraphs: titlecase lowers to the lowercase form.
        {0x01C4, 0x01C6, 0x01C4, 0x01C5},
        {0x01C5, 0x01C6, 0x01C5, 0x01C5},
        {0x01C6, 0x01C6, 0x01C4, 0x01C5},
        {0x01C8, 0x01C9, 0x01C8, 0x01C8},
        {0x01CB, 0x01CC, 0x01CB, 0x01CB},
        {0x01F2, 0x01F3, 0x01F2, 0x01F2},
        {0x01F3, 0x01F3, 0x01F1, 0x01F2},
        // A mapping on a unit that is not a cased letter is not used.
        {0x2160, 0x2160, 0x2160, 0x2160},
        {0xFF21, 0xFF41, 0xFF21, 0xFF21},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Unicode::toLowerCase(k.c), k.lower) << std::hex << k.c;
        EXPECT_EQ(Unicode::toUpperCase(k.c), k.upper) << std::hex << k.c;
        EXPECT_EQ(Unicode::toTitleCase(k.c), k.title) << std::hex << k.c;
    }
    unsigned short text[] = {'a', 'B', 0x00E9, '1'};
    // The array form takes a count, as text has no terminator, and rewrites the units in place.
    // The lowering call below therefore starts from 'A', 'B', 0x00C9, '1' and not from the initial
    // values.
    Unicode::toUpperCase(text, 4);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[2], 0x00C9);
    Unicode::toLowerCase(text, 4);
    EXPECT_EQ(text[1], 'b');
    EXPECT_EQ(text[3], '1');

    // The array form lowers the four titlecase digraphs as the single form does.
    unsigned short digraphs[] = {0x01C5, 0x01C8, 0x01CB, 0x01F2, 0x01C4};
    // The fifth unit is the uppercase digraph 0x01C4, which must land on the same 0x01C6 as its
    // titlecase form 0x01C5.
    Unicode::toLowerCase(digraphs, 5);
    const unsigned short lowered[] = {0x01C6, 0x01C9, 0x01CC, 0x01F3, 0x01C6};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(digraphs[i], lowered[i]) << i;
}

TEST(UnicodeProperties, CategoryTests)
{
    EXPECT_TRUE(Unicode::isJavaIdentifierStart('_'));
    EXPECT_TRUE(Unicode::isJavaIdentifierStart('$'));
    EXPECT_FALSE(Unicode::isJavaIdentifierStart('0'));
    EXPECT_TRUE(Unicode::isJavaIdentifierPart('0'));
    EXPECT_TRUE(Unicode::isJavaIdentifierPart(0x0000));     // ignorable
    // '$' separates the two identifier rules: Java accepts it even as a first character, the
    // Unicode rule rejects it even inside a name.
    EXPECT_FALSE(Unicode::isUnicodeIdentifierPart('$'));
    EXPECT_TRUE(Unicode::isIdentifierIgnorable(0x0000));
    EXPECT_TRUE(Unicode::isIdentifierIgnorable(0xFEFF));
    EXPECT_FALSE(Unicode::isIdentifierIgnorable('\t'));
    EXPECT_TRUE(Unicode::isSpaceChar(0x3000));
    // isControl is wider than type 15: 0x2028 has type 13 in the GetType cases and still answers
    // true.
    EXPECT_TRUE(Unicode::isControl(0x2028));
    EXPECT_FALSE(Unicode::isPrintable('\n'));
    EXPECT_TRUE(Unicode::isPrintable(0x2029));
    EXPECT_TRUE(Unicode::isBaseForm(0x0300));
    // 0x20AC has type 0, so it counts as undefined.
    EXPECT_FALSE(Unicode::isDefined(0x20AC));
    EXPECT_TRUE(Unicode::isLetter(0x4E00));
    EXPECT_FALSE(Unicode::isLetter('0'));
}

TEST(UnicodeProperties, CellWidth)
{
    struct Case { unsigned short c; int width; };
    // A width of 3 is a marker and not a number of cells: UnicodeString::numDisplayCells counts
    // 0x2010 as 2 or 1 depending on its flag. The pairs 0xFF21/0xFF61 and 0xFFE0/0xFFE8 show that
    // wide and narrow forms lie close together in the same block. 0x1160 is 0 because a medial
    // vowel joins the wide leading consonant before it.
    const Case cases[] = {
        {'A', 1}, {0x4E00, 2}, {0x0300, 0}, {0xFFF5, 0}, {'\n', 0}, {0x1100, 2}, {0x1160, 0},
        {0x2010, 3}, {0xE000, 3}, {0xAC00, 2}, {0xFF21, 2}, {0xFF61, 1}, {0xFFE0, 2}, {0xFFE8, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Unicode::getCellWidth(k.c), k.width) << std::hex << k.c;
}

TEST(UnicodeStrings, CompareAndSearch)
{
    const unsigned short abc[] = {'a', 'b', 'c', 0};
    const unsigned short abcd[] = {'a', 'b', 'c', 'd', 0};
    const unsigned short ABD[] = {'A', 'B', 'D', 0};
    const unsigned short high[] = {0xFF00, 0};
    // When one text is a prefix of the other, the shorter one is less. Results are exactly -1, 0
    // or 1, not a difference of units.
    EXPECT_EQ(Unicode::compare(abc, 3, abcd, 4), -1);
    EXPECT_EQ(Unicode::compare(abcd, 4, abc, 3), 1);
    EXPECT_EQ(Unicode::compare(abc, 3, abc, 3), 0);
    EXPECT_EQ(Unicode::compare(high, 1, abc, 3), 1);                   // unsigned units
    // With two units, "ab" equals "AB"; with three, 'c' against 'D' decides, and the result is -1.
    EXPECT_EQ(Unicode::compareIgnoreCase(abc, 2, ABD, 2), 0);
    EXPECT_EQ(Unicode::compareIgnoreCase(abc, 3, ABD, 3), -1);

    const unsigned short text[] = {'a', 'b', 'a', 'b', 'c', 0};
    const unsigned short ab[] = {'a', 'b', 0};
    EXPECT_EQ(Unicode::indexOf(text, 5, ab, 2, 0), 0);
    // From index 1 the match at 0 is out of reach, so the one at 2 is found. From index 3 just
    // "bc" remains and there is no match.
    EXPECT_EQ(Unicode::indexOf(text, 5, ab, 2, 1), 2);
    EXPECT_EQ(Unicode::indexOf(text, 5, ab, 2, 3), -1);
    EXPECT_EQ(Unicode::indexOf(text, 5, abcd, 4, 2), -1);     // longer than the rest
    EXPECT_EQ(Unicode::indexOf(text, 5, ab, 2, 5), -1);
    // A position beyond the text is accepted and the search starts from the last place that fits.
    // The position limits where a match may begin, not where it ends: with 1, the match at 0
    // counts although it covers index 1 too. UnicodeString::lastIndexOf uses the other rule and
    // wants the match to end before its position.
    EXPECT_EQ(Unicode::lastIndexOf(text, 5, ab, 2, 10), 2);
    EXPECT_EQ(Unicode::lastIndexOf(text, 5, ab, 2, 1), 0);
    EXPECT_EQ(Unicode::lastIndexOf(text, 5, abcd, 4, 4), -1);

    EXPECT_EQ(Unicode::strchr(text, 5, 'b'), text + 1);
    EXPECT_EQ(Unicode::strrchr(text, 5, 'b'), text + 3);
    // The count bounds the search, so a length of 0 finds nothing even though text[0] is 'a'.
    EXPECT_EQ(Unicode::strchr(text, 0, 'a'), nullptr);
    EXPECT_EQ(Unicode::strrchr(text, 5, 'z'), nullptr);
}

TEST(UnicodeStrings, LengthCopyAppend)
{
    const unsigned short ab[] = {'a', 'b', 0};
    EXPECT_EQ(Unicode::length(nullptr), 0);
    EXPECT_EQ(Unicode::length(ab), 2);
    unsigned short* copy = Unicode::copy(ab);
    ASSERT_NE(copy, nullptr);
    // Three units are compared for a text of two, so that the copied terminator is checked as
    // well.
    EXPECT_EQ(Unicode::compare(copy, 3, ab, 3), 0);
    Unicode::release(copy);
    Unicode::release(nullptr);

    // The lengths select how much of each argument is used: two units of the first and one of the
    // second give "aba". Comparing four units includes the terminator.
    unsigned short* joined = Unicode::appendString(ab, 2, ab, 1);
    ASSERT_NE(joined, nullptr);
    const unsigned short expected[] = {'a', 'b', 'a', 0};
    EXPECT_EQ(Unicode::compare(joined, 4, expected, 4), 0);
    Unicode::release(joined);
    // A null second argument counts as empty whatever its length says, and the result is still a
    // new array to release. A null first argument gives null instead, even when the second has
    // text, as the last check shows.
    unsigned short* alone = Unicode::appendString(ab, 2, nullptr, 5);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(Unicode::compare(alone, 3, ab, 3), 0);
    Unicode::release(alone);
    EXPECT_EQ(Unicode::appendString(nullptr, 0, ab, 2), nullptr);
}

// ---- the tables against the database ------------------------------------

const char* const kCategories[] = {
    "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl",
    "Zp", "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So",
};
// The order is part of the test, since the position of a name is the number characterDirection
// must return.
const char* const kDirections[] = {"L", "R", "EN", "ES", "ET", "AN", "CS", "B", "S", "WS", "ON"};

// An unknown name gives -1, which is no position in either list, so it cannot pass for a real
// category or direction.
int indexIn(const char* const* names, int count, const std::string& name)
{
    for (int i = 0; i < count; ++i) {
        if (name == names[i])
            return i;
    }
    return -1;
}

// The initial values describe a code unit that the database does not list: type 0 (Cn), direction
// 10 (ON) and no case mapping. The -1 keeps "no mapping" apart from a mapping to U+0000.
struct Expected {
    std::vector<int> type = std::vector<int>(65536, 0);
    std::vector<int> direction = std::vector<int>(65536, 10);
    std::vector<int> upper = std::vector<int>(65536, -1);
    std::vector<int> lower = std::vector<int>(65536, -1);
};

// Reads the database straight from its text: fields 2 (category), 4
// (direction), 12 and 13 (simple upper and lower mappings); "First>" and
// "Last>" lines bound ranges.
bool readDatabase(Expected& e)
{
    std::ifstream in(OST_SOURCE_DIR "/tools/data/UnicodeData-2.0.14.txt");
    if (!in)
        return false;
    std::string line;
    // Carries the start of a range from its "First>" line to the "Last>" line that follows.
    int first = -1;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ';'))
            f.push_back(field);
        // std::getline delivers no final empty field, so a line ending in ';' comes out one field
        // short. Padding to 15 keeps f[12] and f[13] valid.
        while (f.size() < 15)
            f.push_back("");
        // The line must begin with a hexadecimal code below 0x10000, because the result indexes
        // the 65536-entry vectors directly and std::stoi throws on an empty field.
        int code = std::stoi(f[0], nullptr, 16);
        int from = code, to = code;
        if (f[1].find(", First>") != std::string::npos) {
            first = code;
        } else if (f[1].find(", Last>") != std::string::npos) {
            // The "First>" line has filled in just its own entry. The "Last>" line now writes the
            // whole range with its own fields, for example 0x4E00 to 0x9FA5, including both ends.
            from = first;
        }
        for (int c = from; c <= to; ++c) {
            e.type[c] = indexIn(kCategories, 28, f[2]);
            e.direction[c] = indexIn(kDirections, 11, f[4]);
            e.upper[c] = f[12].empty() ? -1 : std::stoi(f[12], nullptr, 16);
            e.lower[c] = f[13].empty() ? -1 : std::stoi(f[13], nullptr, 16);
        }
    }
    return true;
}

TEST(UnicodeTables, EveryCodeUnitMatchesTheDatabase)
{
    Expected e;
    ASSERT_TRUE(readDatabase(e));
    int mismatches = 0;
    // Stops after ten mismatches, so that a wholly wrong table does not flood the output.
    for (int c = 0; c < 65536 && mismatches < 10; ++c) {
        const unsigned short u = static_cast<unsigned short>(c);
        const int type = e.type[c];
        int lower = c, upper = c;
        // Case mappings apply by type: upper for type 2, lower for types 1 and 3. A titlecase
        // letter thus keeps itself under toUpperCase, and a mapping on a unit of another type is
        // ignored.
        if (type == 2 && e.upper[c] >= 0)
            upper = e.upper[c];
        if (type == 1 && e.lower[c] >= 0)
            lower = e.lower[c];
        if (type == 3 && e.lower[c] >= 0)
            lower = e.lower[c];             // titlecase letters lower as the data says
        bool ok = Unicode::getType(u) == type && Unicode::characterDirection(u) == e.direction[c] &&
                  Unicode::toUpperCase(u) == upper && Unicode::toLowerCase(u) == lower;
        if (!ok) {
            ++mismatches;
            // In each pair the library's answer comes first and the database's second. std::hex
            // stays in force, so types and directions are printed in hexadecimal too.
            ADD_FAILURE() << "U+" << std::hex << c << ": type " << int(Unicode::getType(u)) << "/" << type
                          << " dir " << int(Unicode::characterDirection(u)) << "/" << e.direction[c]
                          << " upper " << Unicode::toUpperCase(u) << "/" << upper
                          << " lower " << Unicode::toLowerCase(u) << "/" << lower;
        }
    }
}

TEST(UnicodeTables, EntryCounts)
{
    // The counts pin how far the tables are compacted. Lookups could stay right while blocks are
    // shared differently, and the comparison with the database would not notice that.
    EXPECT_EQ(Unicode::tables().getCount(), 8153);
    EXPECT_EQ(Unicode::dirTables().getCount(), 6585);
    // The case table of the 2.0.14 data compacts to 2373 entries.
    EXPECT_EQ(Unicode::ulTables().getCount(), 2373);
}

TEST(UnicodeTables, CompiledTablesEqualRunTimeCompaction)
{
    // Expanding a compiled table and compacting it again with a cycle of 1
    // must give the same data: the generator and compact() agree.
    CompactByteArray types(Unicode::tables());
    CompactShortArray cases(Unicode::ulTables());
    types.expand();
    cases.expand();
    types.compact(1);
    cases.compact(1);
    ASSERT_EQ(types.getCount(), Unicode::tables().getCount());
    ASSERT_EQ(cases.getCount(), Unicode::ulTables().getCount());
    // The index selects the stored block for a lookup, so equal indexes and counts show that
    // blocks were shared in the same way. The values themselves are not compared here.
    for (int b = 0; b < 512; ++b) {
        ASSERT_EQ(types.getIndex()[b], Unicode::tables().getIndex()[b]);
        ASSERT_EQ(cases.getIndex()[b], Unicode::ulTables().getIndex()[b]);
    }
}

} // namespace
