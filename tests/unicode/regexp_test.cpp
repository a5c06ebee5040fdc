// Shell expressions: validation, matching, the exclusion part, unions and
// the search entry points.

#include "unicode/regexp.h"
#include "unicode/unicode.h"
#include "unicode/unistring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A zero-terminated 16-bit copy of an 8-bit text.
std::vector<unsigned short> W(const std::string& text)
{
    std::vector<unsigned short> out(text.begin(), text.end());
    for (unsigned short& u : out)
        u &= 0xFF;
    out.push_back(0);
    return out;
}

bool search(const std::string& text, const std::string& expression)
{
    std::vector<unsigned short> t = W(text), e = W(expression);
    return RegExp::search(t.data(), static_cast<unsigned>(text.size()), e.data(),
                          static_cast<unsigned>(expression.size()));
}

int match(const std::string& text, const std::string& expression)
{
    std::vector<unsigned short> t = W(text), e = W(expression);
    return RegExp::shexpressionMatch(t.data(), e.data());
}

TEST(RegExpValidation, ValidAndSimple)
{
    struct Case { const char* expression; bool valid; bool simple; };
    const Case cases[] = {
        {"[]", false, false},
        {"a]", false, false},
        {"a)", false, false},
        {"()", false, false},
        {"(a)", false, false},          // a union without "|"
        {"(a|)", false, false},         // an alternative that begins with ")"
        {"a~b~c", false, false},        // two exclusions
        {"abc\\", false, false},        // a single trailing backslash
        {"[ab", false, false},
        {"(a|b", false, false},
        {"(a|b)", true, false},
        {"(|a)", true, false},          // an empty first alternative
        {"((a|b)|c)", true, false},
        {"index.html", true, true},
        {"\\*.html", true, true},       // escaped: no special character
        {"*.html", true, false},
        {"a$", true, false},
        {"x^y", true, false},
        {"[ab]", true, false},
        {"a~b", true, false},
        {"", true, true},
    };
    for (const Case& k : cases) {
        std::vector<unsigned short> e = W(k.expression);
        EXPECT_EQ(RegExp::validRegularExpression(e.data()), k.valid) << k.expression;
        EXPECT_EQ(RegExp::simpleRegularExpression(e.data()), k.simple) << k.expression;
    }
}

TEST(RegExpValidation, StopCharacterPositions)
{
    std::vector<unsigned short> e = W("ab|cd");
    EXPECT_EQ(RegExp::validSubExpression(e.data(), '|'), 2);
    EXPECT_EQ(RegExp::validSubExpression(e.data(), ')'), -2);  // never met
    std::vector<unsigned short> f = W("a*b");
    EXPECT_EQ(RegExp::validSubExpression(f.data(), 0), 3);     // the length
}

TEST(RegExpMatch, Table)
{
    struct Case { const char* expression; const char* text; bool matches; };
    const Case cases[] = {
        {"*.html", "index.html", true},
        {"*.html", ".html", true},
        {"*.html", "index.htm", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"[a-z]x", "bx", true},
        {"[a-z]x", "Bx", false},
        {"[^a-z]x", "Bx", true},
        {"[^a-z]x", "bx", false},
        // A range holds both its ends and nothing beyond them.
        {"[a-z]", "a", true},
        {"[a-z]", "z", true},
        {"[a-z]", "`", false},
        {"[a-z]", "{", false},
        {"[A-Z]", "A", true},
        {"[A-Z]", "Z", true},
        {"[A-Z]", "@", false},
        {"[A-Z]", "[", false},
        {"[m-m]", "m", true},
        {"[^a-z]", "a", false},
        {"[^a-z]", "z", false},
        {"[^a-z]", "{", true},
        {"[^]x", "^x", true},           // "^" before "]" is a member, not a negation
        {"[^]x", "ax", false},
        {"[0-9]", "5", false},          // digits are no range: the units 0, - and 9
        {"[0-9]", "-", true},
        {"[0-9]", "9", true},
        {"a*$", "abc", true},
        {"a$", "a", true},
        {"a$", "ab", false},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        {"*", "", true},
        {"a**b", "axxb", true},
        {"\\*x", "*x", true},
        {"\\*x", "ax", false},
        {"A*", "abc", false},           // case-sensitive
        {"*.html~index*", "index.html", true},
        {"*.html~index*", "other.html", false},
        {"a*~abc", "ab", true},         // the exclusion part aborts: only the main part counts
        {"a*~abc", "ax", false},
        {"a\\~b", "a~b", true},          // an escaped "~" is ordinary
        {"~x", "~x", true},             // so is one in the first position
    };
    for (const Case& k : cases) {
        EXPECT_EQ(search(k.text, k.expression), k.matches) << k.expression << " on " << k.text;
    }
}

TEST(RegExpMatch, Results)
{
    EXPECT_EQ(match("abc", "a?c"), 0);
    EXPECT_EQ(match("ac", "a?c"), -1);      // the text ran out
    EXPECT_EQ(match("abd", "a?c"), 1);
    EXPECT_EQ(match("abcd", "abc"), 1);     // text longer than the expression
    EXPECT_EQ(match("", ""), 0);
    EXPECT_EQ(match("x", ""), 1);
}

TEST(RegExpMatch, Unions)
{
    struct Case { const char* expression; const char* text; bool matches; };
    const Case cases[] = {
        {"(a|b)", "a", true},
        {"(a|b)", "b", true},
        {"(a|b)", "c", false},
        {"(a|b)", "ab", false},
        {"(a|bc)d", "bcd", true},       // the rest follows each alternative
        {"(a|bc)d", "ad", true},
        {"(a|bc)d", "abcd", false},
        {"x(|y)z", "xz", true},         // an empty alternative
        {"x(|y)z", "xyz", true},
        {"*.(htm|html)", "page.html", true},
        {"*.(htm|html)", "page.txt", false},
        {"((a|b)|c)x", "bx", true},
        {"((a|b)|c)x", "cx", true},
        {"([|]|\\))", "|", true},        // "|" inside a class and an escaped ")"
        {"([|]|\\))", ")", true},
        {"a*(|b)", "axx", true},        // the empty alternative after a star at the end
        {"(a*|b)$", "aaa", true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(search(k.text, k.expression), k.matches) << k.expression << " on " << k.text;
    }
}

TEST(RegExpMatch, StackedUnionsAndStarsAnswerAtOnce)
{
    // Every union may take the star, so the ways to split the text grow as
    // a power of its length: walked plainly, the first case runs for hours.
    // The answers are those of the plain walk.
    const std::string unions = "(a|*)(a|*)(a|*)(a|*)(a|*)(a|*)(a|*)b";
    const std::string as(300, 'a');
    EXPECT_EQ(match(as, unions), 1);
    EXPECT_FALSE(search(as, unions));
    EXPECT_EQ(match(as + "b", unions), 0);
    EXPECT_TRUE(search(as + "b", unions));
    EXPECT_EQ(match(as + "x", "*(a|b)*(a|b)*(a|b)*(a|b)*(a|b)*c"), -1);
    EXPECT_EQ(match(as + "c", "*(a|b)*(a|b)*(a|b)*(a|b)*(a|b)*c"), 0);
    // Ordinary stars on a long text are far inside the limit.
    EXPECT_EQ(match(as + ".html", "*a*a*a*.html"), 0);
    EXPECT_TRUE(search(as + "x.html", "*a*x*.html"));
}

TEST(RegExpMatch, UnvalidatedExpressionsStayInBounds)
{
    // The matcher is public: malformed expressions must not read past their end.
    EXPECT_EQ(match("a", "[abc"), 1);
    EXPECT_EQ(match("a", "\\"), 1);
    EXPECT_EQ(match("a", "(a|b"), 1);
    EXPECT_EQ(match("a", "[^"), 1);
}

TEST(RegExpSearch, PlainExpressionsCompareExactly)
{
    EXPECT_TRUE(search("abc", "abc"));
    EXPECT_FALSE(search("abcd", "abc"));
    EXPECT_FALSE(search("abc", "[]"));       // invalid: never matches
    // An escaped special character stands for itself, not for the
    // backslash and the character.
    EXPECT_TRUE(search("a*", "a\\*"));
    EXPECT_FALSE(search("a\\*", "a\\*"));
    EXPECT_TRUE(search("a.b", "a\\.b"));
}

TEST(RegExpSearch, LengthsBoundTheText)
{
    // Text from a string's storage is not zero-terminated: only its length
    // counts.
    std::vector<unsigned short> t = W("index.htmlXXXX");
    t[14] = 'Y';                                     // overwrite the terminator
    std::vector<unsigned short> e = W("*.html");
    EXPECT_TRUE(RegExp::search(t.data(), 10, e.data(), 6));
    // The expression likewise: "*.h" out of a longer array.
    EXPECT_TRUE(RegExp::search(t.data(), 7, e.data(), 3));
}

TEST(UnicodeRegularExpressionSearch, SixteenAndEightBitPatterns)
{
    UnicodeString text("caf\xE9.html");
    EXPECT_TRUE(Unicode::regularExpressionSearch(text.getBuffer(), static_cast<uint32_t>(text.size()),
                                                 "caf\xE9*"));
    EXPECT_TRUE(Unicode::regularExpressionSearch(text.getBuffer(), static_cast<uint32_t>(text.size()),
                                                 "*.html"));
    EXPECT_FALSE(Unicode::regularExpressionSearch(text.getBuffer(), static_cast<uint32_t>(text.size()),
                                                  "cafe*"));
    std::vector<unsigned short> e = W("c?f*");
    EXPECT_TRUE(Unicode::regularExpressionSearch(text.getBuffer(), static_cast<uint32_t>(text.size()),
                                                 e.data(), 4));
}

} // namespace
