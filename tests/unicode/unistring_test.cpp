// UnicodeString: storage and growth, bogus state, hashing, comparison,
// search, editing, case mapping, display cells and the stream forms.

#include "unicode/ulocale.h"
#include "unicode/unistring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives one unit per byte, widened without sign extension. Units above 0xFF have to be built from
// an array of unsigned short instead.
UnicodeString U(const char* text)
{
    return UnicodeString(text);
}

// The units as a std::u16string, for readable comparisons.
std::u16string units(const UnicodeString& s)
{
    // Goes by size() and not by a terminator, so a zero unit inside the string is kept. A bogus
    // string has size 0 and comes out empty.
    std::u16string out;
    for (int32_t i = 0; i < s.size(); ++i)
        out += static_cast<char16_t>(s[i]);
    return out;
}

std::vector<unsigned char> bytesOf(FILE* f)
{
    std::vector<unsigned char> out;
    // Besides going back to the start, rewind makes the switch from writing to reading that a
    // stdio stream requires. The position is left at the end, so a caller that reads again must
    // rewind first.
    rewind(f);
    // An int keeps the byte 0xFF distinct from EOF.
    int c;
    while ((c = getc(f)) != EOF)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// The caller checks for null and closes the file, which also deletes it. The position is at the
// first byte on return.
FILE* fileWith(const std::vector<unsigned char>& bytes)
{
    FILE* f = tmpfile();
    if (f != nullptr) {
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        rewind(f);
    }
    return f;
}

TEST(UnicodeStringStorage, NewStringAndFirstGrowth)
{
    UnicodeString s;
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.capacity(), 0);
    EXPECT_EQ(s.getBuffer(), nullptr);
    EXPECT_EQ(s.hashCode(), 1);
    s += static_cast<unsigned short>('x');
    // The growth rule is 3 * n / 2 + 64 in integer arithmetic; for one unit that is 1 + 64 = 65.
    EXPECT_EQ(s.capacity(), 65);
    EXPECT_EQ(s.size(), 1);
}

TEST(UnicodeStringStorage, GrowthRule)
{
    UnicodeString s;
    s.resize(100);
    // 3 * 100 / 2 + 64 = 214.
    EXPECT_EQ(s.capacity(), 214);
    const unsigned short* storage = s.getBuffer();
    // 213 is the longest length that keeps the storage, one less than the capacity.
    s.resize(213);
    EXPECT_EQ(s.capacity(), 214);
    EXPECT_EQ(s.getBuffer(), storage);
    s.resize(214);                       // exactly the capacity: new storage
    EXPECT_EQ(s.capacity(), 3 * 214 / 2 + 64);
    EXPECT_EQ(s.size(), 214);

    // A length whose storage size does not fit an int makes the string
    // bogus instead of wrapping to a small allocation.
    UnicodeString huge = UnicodeString("x");
    // One and a half times INT32_MAX is about 3.2 thousand million, beyond the range of an int.
    huge.resize(INT32_MAX);
    EXPECT_TRUE(huge.isBogus());
    EXPECT_EQ(huge.size(), 0);
}

TEST(UnicodeStringStorage, TerminatedBufferAndOrphan)
{
    UnicodeString s = U("abc");
    // The conversion puts a zero after the last unit, so the pointer can be passed on as
    // terminated text.
    const unsigned short* p = s;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[3], 0);
    // Ownership of the array passes to the caller, who must free it with delete[]. The string goes
    // back to the state of a new one, down to the hash of 1.
    unsigned short* owned = s.orphanStorage();
    EXPECT_EQ(owned[0], 'a');
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.capacity(), 0);
    EXPECT_EQ(s.hashCode(), 1);
    delete[] owned;
}

TEST(UnicodeStringStorage, StaticCopiesAndLengths)
{
    unsigned short units[6] = {'a', 'b', 'c', 'd', 0, 0};
    UnicodeString::copy(units, units + 1, 4);           // overlapping, forwards
    EXPECT_EQ(units[1], 'a');
    EXPECT_EQ(units[4], 'd');
    UnicodeString::copy(units + 1, units, 4);           // and back
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[3], 'd');
    // The two copies leave a, b, c, d, d, 0: the second one moved four units down and left the old
    // 'd' at index 4. The length is therefore 5.
    EXPECT_EQ(UnicodeString::lengthOf(units), 5);
    EXPECT_EQ(UnicodeString::lengthOf(static_cast<const unsigned short*>(nullptr)), 0);
    EXPECT_EQ(UnicodeString::lengthOf("abc"), 3);
    EXPECT_EQ(UnicodeString::lengthOf(static_cast<const char*>(nullptr)), 0);
    unsigned short wide[2];
    UnicodeString::copy("\xE9z", wide, 2);
    EXPECT_EQ(wide[0], 0x00E9);                          // bytes widened, not sign-extended
    char narrow[2];
    const unsigned short big[] = {0x0141, 0x00FF};
    // Narrowing keeps the low byte, so 0x0141 becomes 0x41 and no substitute character is written.
    UnicodeString::copy(big, narrow, 2);
    EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0x41);
    EXPECT_EQ(static_cast<unsigned char>(narrow[1]), 0xFF);
    EXPECT_EQ(UnicodeString("\xE9")[0], 0x00E9);
}

TEST(UnicodeStringStorage, AliasBufferIsLeftWhenGrowing)
{
    unsigned short buffer[4] = {'a', 'b', 0, 0};
    {
        // The string uses the caller's array directly, with length 2 and capacity 4. The inner
        // scope destroys the string before the last check, so the array is looked at after the
        // destructor has run.
        UnicodeString s(buffer, 2, 4);
        s += static_cast<unsigned short>('c');          // fits: written into the buffer
        EXPECT_EQ(buffer[2], 'c');
        s += U("de");                                   // 5 units do not fit in 4
        EXPECT_NE(s.getBuffer(), buffer);
        EXPECT_EQ(units(s), u"abcde");
    }
    EXPECT_EQ(buffer[0], 'a');                          // never freed, never overwritten
}

TEST(UnicodeStringStorage, CopyKeepsCapacityHashAndBogus)
{
    UnicodeString s = U("hello");
    // Growing to 100 gives a capacity of 214, and truncating shortens the text without giving the
    // storage back. The copy must therefore have a capacity of 214 for five units.
    s.resize(100);
    s.truncate(5);
    const int32_t hash = s.hashCode();
    UnicodeString t(s);
    EXPECT_EQ(t.capacity(), s.capacity());
    EXPECT_EQ(t.hashCode(), hash);
    EXPECT_EQ(units(t), u"hello");
    EXPECT_NE(t.getBuffer(), s.getBuffer());

    UnicodeString bogus;
    bogus.setToBogus();
    UnicodeString copy(bogus);
    EXPECT_TRUE(copy.isBogus());
    t = bogus;
    EXPECT_TRUE(t.isBogus());
    // A bogus string converts to a null pointer, so code that passes the pointer on has to allow
    // for it.
    EXPECT_EQ(static_cast<const unsigned short*>(t), nullptr);
    t += U("x");                                        // nothing happens on a bogus string
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.indexOf('x'), -1);
}

TEST(UnicodeStringHash, SamplesLongStringsAndNeverGivesZero)
{
    std::vector<unsigned short> text(200);
    for (int i = 0; i < 200; ++i)
        text[i] = static_cast<unsigned short>('a' + i % 26);
    UnicodeString s(text.data(), 200);
    // Unsigned arithmetic makes the overflow wrap modulo 2 to the power 32, which signed
    // arithmetic does not guarantee. The loop takes the 67 units at 0, 3, 6 and so on up to 198.
    uint32_t expected = 0;
    for (int i = 0; i < 200; i += 3)            // step 200 / 64 = 3
        expected = expected * 37u + text[i];
    EXPECT_EQ(s.hashCode(), static_cast<int32_t>(expected));

    // Units off the sampled positions do not change the hash.
    text[1] = 'Z';
    EXPECT_EQ(UnicodeString(text.data(), 200).hashCode(), static_cast<int32_t>(expected));
    // Index 3 is a sampled position, so this change must show, unlike the one at index 1.
    text[3] = 'Z';
    EXPECT_NE(UnicodeString(text.data(), 200).hashCode(), static_cast<int32_t>(expected));

    const unsigned short zero[] = {0};
    // 0 * 37 + 0 is 0, so this string shares the hash 1 with the empty one. Equal hashes do not
    // mean equal strings.
    EXPECT_EQ(UnicodeString(zero, 1).hashCode(), 1);    // computed 0 becomes 1

    UnicodeString t = U("ab");
    int32_t before = t.hashCode();
    // Calling hashCode() first matters, as it leaves a cached value that reverse() has to drop.
    // Over both units, "ab" gives 97 * 37 + 98 = 3687 and "ba" gives 3723.
    t.reverse();
    EXPECT_NE(t.hashCode(), before);                    // edits reset the cache
}

TEST(UnicodeStringCompare, EightBitFormsReadSignedBytes)
{
    UnicodeString ab = U("ab");
    EXPECT_EQ(ab.compare("ab"), 0);
    EXPECT_EQ(ab.compare("abc"), -1);
    EXPECT_EQ(ab.compare("a"), 1);
    EXPECT_EQ(U("AB").compareIgnoreCase("ab"), 0);
    EXPECT_EQ(U("AB").compareIgnoreCase("abc"), -1);
    EXPECT_EQ(U("ABC").compareIgnoreCase("ab"), 1);
    // U+00E9 against the byte 0xE9 read as -23: the unit is greater.
    const unsigned short e9[] = {0x00E9};
    // The constructor widens bytes without a sign while compare reads them with one. A string
    // built from "\xE9" thus compares greater than the same 8-bit text; for ASCII the two readings
    // agree.
    EXPECT_EQ(UnicodeString(e9, 1).compare("\xE9"), 1);
    EXPECT_EQ(UnicodeString(e9, 1).compareIgnoreCase("\xE9"), 1);
}

TEST(UnicodeStringCompare, WholeAndPieces)
{
    UnicodeString abc = U("abc");
    EXPECT_EQ(abc.compare(U("abcd")), -1);
    // The first unit that differs decides before the lengths are looked at, so the shorter "b" is
    // greater than "abc".
    EXPECT_EQ(U("b").compare(abc), 1);
    EXPECT_EQ(abc.compare(U("abc")), 0);
    const unsigned short high[] = {0xFF00};
    EXPECT_EQ(UnicodeString(high, 1).compare(abc), 1);
    EXPECT_EQ(abc.compare(1, 2, U("xbc"), 1, 2), 0);
    EXPECT_EQ(abc.compare(1, 100, U("xbc"), 1, 100), 0);      // lengths cut
    // A start beyond the end gives an empty piece and not an error, so two such pieces are equal.
    EXPECT_EQ(abc.compare(10, 1, U("x"), 5, 1), 0);            // both empty pieces
    // The Between form takes a start and an exclusive end: units 0 and 1 of "abc" against units 1
    // and 2 of "zab", which is "ab" on both sides.
    EXPECT_EQ(abc.compareBetween(0, 2, U("zab"), 1, 3), 0);
    EXPECT_EQ(abc.compareIgnoreCase(U("ABC")), 0);
    EXPECT_TRUE(abc.startsWith(U("ab")));
    EXPECT_FALSE(abc.startsWith(U("abcd")));
    EXPECT_TRUE(abc.endsWith(U("bc")));
    EXPECT_FALSE(abc.endsWith(U("ab")));
    EXPECT_TRUE(abc == U("abc"));
    EXPECT_TRUE(abc != U("ab"));
}

TEST(UnicodeStringSearch, Units)
{
    UnicodeString s = U("abcabc");
    EXPECT_EQ(s.indexOf('c'), 2);
    EXPECT_EQ(s.indexOf('c', 3), 5);
    // Two units from index 3 cover 'a' and 'b'; the 'c' at 5 is just outside.
    EXPECT_EQ(s.indexOf('c', 3, 2), -1);
    EXPECT_EQ(s.indexOf('a', 100), -1);
    EXPECT_EQ(s.lastIndexOf('a'), 3);
    // The position is exclusive, so the 'a' at index 3 itself is skipped and the one at 0 is
    // found. With a count of 2 the search covers indexes 2 and 1 and finds none.
    EXPECT_EQ(s.lastIndexOf('a', 3), 0);
    EXPECT_EQ(s.lastIndexOf('a', 3, 2), -1);
    EXPECT_EQ(s.lastIndexOf('z'), -1);
}

TEST(UnicodeStringSearch, Strings)
{
    // start applies to the forward search; the backward one begins at the end. With "abcabc", "bc"
    // and a count of 2, the first two units "ab" hold no match, while the last two are "bc" at
    // index 4.
    struct Case { const char* text; const char* pattern; int start, count, first, last; };
    const Case cases[] = {
        {"aaab", "aab", 0, 100, 1, 1},     // the pattern's start repeats in a partial match
        {"abcabc", "bc", 0, 100, 1, 4},
        {"abcabc", "bc", 2, 100, 4, 4},
        {"abcabc", "bc", 0, 2, -1, 4},     // must lie within the count units searched
        {"abcabc", "bc", 0, 3, 1, 4},
        {"abcabc", "bc", 0, 1, -1, -1},
        {"abc", "abcd", 0, 100, -1, -1},
        {"abc", "", 0, 100, -1, -1},
    };
    for (const Case& k : cases) {
        UnicodeString text = U(k.text), pattern = U(k.pattern);
        EXPECT_EQ(text.indexOf(pattern, k.start, k.count), k.first) << k.text << " / " << k.pattern;
        EXPECT_EQ(text.lastIndexOf(pattern, UnicodeString::kToEnd, k.count), k.last)
            << k.text << " / " << k.pattern;
    }
    EXPECT_EQ(U("abcabc").lastIndexOf(U("bc"), 4), 1);       // must end before 4
    UnicodeString bogus;
    bogus.setToBogus();
    // A bogus pattern is not found, just like an empty one.
    EXPECT_EQ(U("abc").indexOf(bogus), -1);
}

TEST(UnicodeStringEdit, ReplaceInsertRemoveClamp)
{
    struct Case { const char* before; int start, length; const char* with; const char* after; };
    // Clamping the start does not shorten the length: for start -3 and length 2 the units 0 and 1
    // are replaced, so "hello" becomes "Jllo".
    const Case cases[] = {
        {"hello", 1, 3, "ipp", "hippo"},
        {"hello", 1, 3, "", "ho"},
        {"hello", 5, 0, "!", "hello!"},
        {"hello", 99, 5, "!", "hello!"},      // start beyond the length: appended
        {"hello", 2, 99, "y", "hey"},         // length cut to what remains
        {"hello", -3, 2, "J", "Jllo"},        // negative start counts as 0
        {"", 0, 0, "abc", "abc"},
    };
    for (const Case& k : cases) {
        UnicodeString s = U(k.before);
        s.replace(k.start, k.length, U(k.with));
        EXPECT_EQ(units(s), units(U(k.after))) << k.before << " " << k.start << " " << k.length;
        UnicodeString t = U(k.before);
        t.replace(k.start, k.length, k.with);                     // the 8-bit form
        EXPECT_EQ(units(t), units(U(k.after)));
    }

    UnicodeString s = U("abcdef");
    // The start becomes 0 and the length stays 3, so "abc" goes.
    s.remove(-5, 3);
    EXPECT_EQ(units(s), u"def");
    s = U("abcdef");
    s.remove(2, 1000);
    EXPECT_EQ(units(s), u"ab");
    s = U("abcdef");
    s.removeBetween(1, 3);
    EXPECT_EQ(units(s), u"adef");
    s.insert(1, U("XY"));
    EXPECT_EQ(units(s), u"aXYdef");
    // Both ranges have exclusive ends: "XY" at 1 and 2 is replaced by "12", units 1 and 2 of
    // "0123".
    s.replaceBetween(1, 3, U("0123"), 1, 3);
    EXPECT_EQ(units(s), u"a12def");
    s += s;                                                        // from its own storage
    EXPECT_EQ(units(s), u"a12defa12def");
    // The source piece "def" lies in the string being changed, so it must be read before an edit
    // can move or overwrite it. Three units replace three, and the length stays 12.
    s.replace(0, 3, s, 3, 3);
    EXPECT_EQ(units(s), u"defdefa12def");
}

TEST(UnicodeStringEdit, Extract)
{
    UnicodeString s = U("abcdef");
    UnicodeString piece = U("old content");
    // Extracting into a string replaces what it held; nothing of "old content" may remain.
    s.extract(1, 3, piece);
    EXPECT_EQ(units(piece), u"bcd");
    s.extractBetween(4, 100, piece);
    EXPECT_EQ(units(piece), u"ef");
    unsigned short wide[3] = {0, 0, 0};
    // Ten units are asked for and the three that exist are written, which exactly fills the array.
    // The call is not told the size of the array, so the caller must provide room.
    s.extract(3, 10, wide);
    EXPECT_EQ(wide[0], 'd');
    EXPECT_EQ(wide[2], 'f');
    const unsigned short big[] = {0x4E41, 0x0042};
    char narrow[3] = {'x', 'x', 'x'};
    UnicodeString(big, 2).extract(0, 2, narrow);
    EXPECT_EQ(narrow[0], 0x41);                                    // low byte kept
    EXPECT_EQ(narrow[1], 'B');
    EXPECT_EQ(narrow[2], 'x');                                     // nothing written past
}

TEST(UnicodeStringEdit, FindAndReplace)
{
    struct Case { const char* text; const char* from; const char* to; int start, length; const char* result; };
    // Replaced text is not searched again, or "a" to "aa" would not end. Matches do not overlap,
    // so "aaaa" holds two of "aa". In "a.b.c" the range end 4 moves to 5 after the first
    // replacement, which keeps the second dot, now at index 4, inside.
    const Case cases[] = {
        {"aXa", "a", "aa", 0, UnicodeString::kToEnd, "aaXaa"},
        {"aaaa", "aa", "b", 0, UnicodeString::kToEnd, "bb"},
        {"abab", "ab", "x", 1, UnicodeString::kToEnd, "abx"},
        {"abab", "ab", "x", 0, 3, "xab"},                          // range ends inside the second
        {"a.b.c", ".", "::", 0, 4, "a::b::c"},                     // range end moves with growth
        {"abc", "", "x", 0, UnicodeString::kToEnd, "abc"},         // nothing to find
    };
    for (const Case& k : cases) {
        UnicodeString s = U(k.text);
        s.findAndReplace(U(k.from), U(k.to), k.start, k.length);
        EXPECT_EQ(units(s), units(U(k.result))) << k.text << " " << k.from << " " << k.to;
    }
}

TEST(UnicodeStringEdit, TrimPadTruncateReverse)
{
    UnicodeString s = U("   ");
    s.trim();
    EXPECT_EQ(s.size(), 0);
    // 0x3000 is trimmed like an ordinary space, and the space between the letters stays. The form
    // with an argument writes to that string and leaves the source alone.
    const unsigned short ideographic[] = {0x3000, 'a', ' ', 'b', 0x3000, ' '};
    UnicodeString t(ideographic, 6);
    UnicodeString trimmed;
    t.trim(trimmed);
    EXPECT_EQ(units(trimmed), u"a b");
    EXPECT_EQ(t.size(), 6);

    UnicodeString n = U("42");
    // The result tells whether the string changed. Padding to a length it already has gives false
    // and leaves it as it was; truncate follows the same rule.
    EXPECT_TRUE(n.padLeading(5, '0'));
    EXPECT_EQ(units(n), u"00042");
    EXPECT_FALSE(n.padLeading(5, '0'));
    EXPECT_EQ(units(n), u"00042");
    EXPECT_TRUE(n.padTrailing(7, '.'));
    EXPECT_EQ(units(n), u"00042..");
    EXPECT_TRUE(n.truncate(3));
    EXPECT_EQ(units(n), u"000");
    EXPECT_FALSE(n.truncate(3));

    UnicodeString r = U("abcdef");
    // The second argument is an exclusive end and not a length: units 1 to 3, "bcd", turn round
    // and 'e' stays in place.
    r.reverse(1, 4);
    EXPECT_EQ(units(r), u"adcbef");
    r.reverse();
    EXPECT_EQ(units(r), u"febcda");
}

TEST(UnicodeStringCase, LanguageRules)
{
    struct Case { const char* language; bool upper; std::u16string before, after; };
    // The language decides the special rules. German expands U+00DF to two units, so the text
    // grows during the conversion, while English leaves it. Turkish pairs 'i' with U+0130 and
    // U+0131 with 'I'. Greek lowers a sigma to the final form U+03C2 when no letter follows, even
    // for a sigma standing alone before a space; English gives U+03C3 throughout.
    const Case cases[] = {
        {"de", true, u"stra\u00DFe", u"STRASSE"},
        {"de", true, u"\u00DF\u00DF", u"SSSS"},
        {"en", true, u"stra\u00DFe", u"STRA\u00DFE"},
        {"tr", true, u"i\u0131x", u"\u0130IX"},
        {"en", true, u"i\u0131", u"II"},
        {"en", true, u"\u01C5\u01C6", u"\u01C5\u01C4"},          // titlecase left alone
        {"en", false, u"\u01C5\u01C8\u01CB\u01F2", u"\u01C6\u01C9\u01CC\u01F3"},
        {"tr", false, u"\u01C5\u01C4", u"\u01C6\u01C6"},
        {"el", false, u"\u01F2\u01F1", u"\u01F3\u01F3"},
        {"tr", false, u"I\u0130X", u"\u0131ix"},
        {"en", false, u"I\u0130X", u"iix"},
        {"el", false, u"\u03A3\u039F\u03A3", u"\u03C3\u03BF\u03C2"},
        {"el", false, u"\u03A3 \u03A3a", u"\u03C2 \u03C3a"},
        {"en", false, u"\u03A3\u039F\u03A3", u"\u03C3\u03BF\u03C3"},
    };
    for (const Case& k : cases) {
        // char16_t and unsigned short have the same size here, so the units can be passed
        // unchanged. The length is given explicitly, with no reliance on a terminator.
        UnicodeString s(reinterpret_cast<const unsigned short*>(k.before.data()),
                        static_cast<int32_t>(k.before.size()));
        if (k.upper)
            s.toUpper(Locale(k.language));
        else
            s.toLower(Locale(k.language));
        EXPECT_EQ(units(s), k.after) << k.language;
    }
}

TEST(UnicodeStringCase, DefaultLocale)
{
    // The default locale is shared by the whole process, so it is saved and put back. The checks
    // in between are EXPECT ones, which do not leave the test early and skip the restoring call.
    const Locale saved = Locale::getDefault();
    Locale::setDefault(Locale("tr_TR.ISO8859-9"));
    EXPECT_STREQ(Locale::getDefault().getLanguage(), "tr");
    UnicodeString s = U("i");
    s.toUpper();
    EXPECT_EQ(s[0], 0x0130);
    Locale::setDefault(saved);

    // The language is the part before '_', '-' or '.', lowercased and cut to eight characters; "C"
    // stands for "en".
    EXPECT_STREQ(Locale("C").getLanguage(), "en");
    EXPECT_STREQ(Locale("C.UTF-8").getLanguage(), "en");
    EXPECT_STREQ(Locale("de-DE").getLanguage(), "de");
    EXPECT_STREQ(Locale("Averyveryverylonglanguage_XX").getLanguage(), "averyver");
}

TEST(UnicodeStringDisplay, Cells)
{
    const unsigned short text[] = {'A', 0x4E00, 0x0300, 0x2010};
    UnicodeString s(text, 4);
    // The flag sets the width of a character whose cell width is 3: 0x2010 counts 2 cells with
    // true and 1 with false. The combining 0x0300 adds nothing either way.
    EXPECT_EQ(s.numDisplayCells(0, UnicodeString::kToEnd, true), 1 + 2 + 0 + 2);
    EXPECT_EQ(s.numDisplayCells(0, UnicodeString::kToEnd, false), 1 + 2 + 0 + 1);
    EXPECT_EQ(s.numDisplayCells(1, 1, false), 2);
    EXPECT_EQ(s.numDisplayCells(3, 99, false), 1);
}

TEST(UnicodeStringStream, OutAndIn)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(U("AB").streamOut(f));
    // The format is a four-byte length followed by two bytes per unit, high byte first in both.
    // The order is fixed, so the bytes do not depend on the machine.
    EXPECT_EQ(bytesOf(f), (std::vector<unsigned char>{0, 0, 0, 2, 0, 0x41, 0, 0x42}));
    rewind(f);
    UnicodeString s = U("previous");
    s.streamIn(f);
    EXPECT_FALSE(s.isBogus());
    EXPECT_EQ(units(s), u"AB");
    fclose(f);
}

TEST(UnicodeStringStream, BadInputGivesBogus)
{
    struct Case { const char* name; std::vector<unsigned char> bytes; bool bogus; std::u16string text; };
    // A length that promises more than the stream holds, or that has its sign bit set, must give a
    // bogus string and no partial text. A length of 0 is valid and gives an ordinary empty string,
    // so the two outcomes have to be told apart with isBogus().
    const Case cases[] = {
        {"short units", {0, 0, 0, 5, 0, 0x41}, true, u""},
        {"odd byte", {0, 0, 0, 1, 0}, true, u""},
        {"short length", {0, 0}, true, u""},
        {"negative length", {0x80, 0, 0, 1, 0, 0x41}, true, u""},
        {"huge length", {0x7F, 0xFF, 0xFF, 0xFF, 0, 0x41}, true, u""},
        {"at end", {}, true, u""},
        {"empty", {0, 0, 0, 0}, false, u""},
        {"high units", {0, 0, 0, 1, 0x4E, 0x00}, false, u"\u4E00"},
    };
    for (const Case& k : cases) {
        FILE* f = fileWith(k.bytes);
        ASSERT_NE(f, nullptr);
        if (k.bytes.empty())
            getc(f);                                  // the stream is at its end
        // Starting from "x" shows that a successful read replaces the old text, even when the new
        // text is empty.
        UnicodeString s = U("x");
        s.streamIn(f);
        EXPECT_EQ(s.isBogus(), k.bogus) << k.name;
        if (!k.bogus) {
            EXPECT_EQ(units(s), k.text) << k.name;
        }
        fclose(f);
    }
}

TEST(UnicodeStringStream, FullDeviceIsReported)
{
    FILE* full = fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    // Without a buffer the write fails inside streamOut. With one, these few bytes could wait
    // until fclose, and streamOut would have no error to report. The call has to come before the
    // first output on the stream.
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(U("AB").streamOut(full));
    EXPECT_FALSE(U("AB").streamOut(full));            // already in error: nothing written
    fclose(full);
}

TEST(UnicodeStringStream, Readable)
{
    const unsigned short text[] = {'a', 0x00E9, '\n', 0x4E00, 0x0009};
    std::ostringstream out;
    // The number on both sides shows that the hexadecimal output of the units does not stay on in
    // the stream: the second 10 would otherwise appear as "a".
    out << 10 << " ";
    out << UnicodeString(text, 5);
    out << " " << 10;
    // The newline passes through as it is, while the tab and the units beyond ASCII appear as
    // [$...] in lowercase hexadecimal without leading zeros.
    EXPECT_EQ(out.str(), "10 a[$e9]\n[$4e00][$9] 10");
}

} // namespace
