// Resource text reader: byte forms and the byte-order mark, put-back,
// comments, escapes, joined string pieces, token types and error codes.

#include "unicode/resourcereader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Checks the character and token readers by running short byte strings through them as temporary
// streams. Each input is written to a stream and rewound, then read either as 16-bit units or,
// through tokensOf, as a list of tokens that gtest compares and prints. A reader is constructed,
// then reset, and only then read. The error code is a variable of the caller that is passed to
// each read, so the tests also check what happens when it stays set or is cleared between calls.
FILE* fileWith(const std::string& bytes)
{
    FILE* f = tmpfile();
    // A null stream is handed back as it is, so callers either test for it or pass it to a reader.
    // The rewind also makes the switch from writing to reading legal on a stream opened for both.
    if (f != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        rewind(f);
    }
    return f;
}

// The text as 16-bit units in the given byte order, optionally with a mark.
std::string sixteenBit(const std::u16string& text, bool bigEndian, bool mark)
{
    // The mark goes through the same byte split as the text, so it comes out as FE FF in
    // big-endian order and FF FE in little-endian.
    std::u16string all = mark ? u"\uFEFF" + text : text;
    std::string out;
    for (char16_t c : all) {
        char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        // U+4E00 becomes 4E 00 or 00 4E. The braces build a two-character string; parentheses
        // would select the count-and-character constructor.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

std::u16string units(const UnicodeString& s)
{
    // The copy runs by size, not to a terminator, so a zero unit inside the text would show up in
    // a comparison.
    std::u16string out;
    for (int32_t i = 0; i < s.size(); ++i)
        out += static_cast<char16_t>(s[i]);
    return out;
}

// One expected or received token. Only string tokens carry text; for the others it is empty, so
// equality then rests on the type alone.
struct Token {
    int type;
    std::u16string text;
    bool operator==(const Token& that) const { return type == that.type && text == that.text; }
};

std::ostream& operator<<(std::ostream& out, const Token& t)
{
    // Units outside printable ASCII print as "?", so two tokens that differ only in such units
    // look alike in a failure message.
    out << t.type << ":";
    for (char16_t c : t.text)
        out << (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    return out;
}

// Every token up to and including the end (or an error), and the last error.
std::vector<Token> tokensOf(const std::string& bytes, unsigned short* lastError = nullptr,
                            TUnicodeStreamReader::CharFormat format = TUnicodeStreamReader::kDetect)
{
    std::vector<Token> out;
    FILE* f = fileWith(bytes);
    // Without a stream the list is empty, lacking even an end token, and *lastError is left
    // untouched.
    if (f == nullptr)
        return out;
    ResourceFormatReader reader(f, format);
    reader.reset();
    // Declared outside the loop and never cleared, so a code set during one token is still there
    // for the next call and for the caller.
    unsigned short error = 0;
    // The cap turns a reader that never reports its end into a failed comparison instead of a
    // hang. An input of more than 100 tokens would be cut short here.
    for (int guard = 0; guard < 100; ++guard) {
        UnicodeString s;
        int type = reader.getNextToken(s, error);
        // The token is stored before the end test, so the closing END or ERR is part of the list.
        out.push_back({type, type == ResourceFormatReader::kString ? units(s) : u""});
        if (type == ResourceFormatReader::kEndOfFile || type == ResourceFormatReader::kError)
            break;
    }
    if (lastError != nullptr)
        *lastError = error;
    return out;
}

const int S = ResourceFormatReader::kString;
const int OPEN = ResourceFormatReader::kOpenBrace;
const int CLOSE = ResourceFormatReader::kCloseBrace;
const int COMMA = ResourceFormatReader::kCommaToken;
const int END = ResourceFormatReader::kEndOfFile;
const int ERR = ResourceFormatReader::kError;

TEST(UnicodeStreamReader, FormatDetection)
{
    // The bytes are a std::string because 16-bit forms of ASCII text contain zero bytes, at which
    // a C string would stop.
    struct Case { std::string bytes; int format; std::u16string firstUnits; };
    const Case cases[] = {
        {sixteenBit(u"ab", true, true), TUnicodeStreamReader::kBigEndian, u"ab"},
        {sixteenBit(u"ab", false, true), TUnicodeStreamReader::kLittleEndian, u"ab"},
        {"ab", TUnicodeStreamReader::kEightBit, u"ab"},
        {"\xFD\x41", TUnicodeStreamReader::kEightBit, u"\u00FD\u0041"},
        {"\xFE\xFE", TUnicodeStreamReader::kEightBit, u"\u00FE\u00FE"},   // no mark: both bytes kept
        {"\xFF", TUnicodeStreamReader::kEightBit, u"\u00FF"},
        {"", TUnicodeStreamReader::kEightBit, u""},
    };
    for (const Case& k : cases) {
        FILE* f = fileWith(k.bytes);
        ASSERT_NE(f, nullptr);
        TUnicodeStreamReader reader(f, TUnicodeStreamReader::kDetect);
        // Checked before reset, so detection must already be settled by the constructor.
        EXPECT_EQ(reader.getFormat(), k.format);
        reader.reset();
        unsigned short error = 0;
        std::u16string got;
        for (;;) {
            unsigned short u = reader.get(error);
            // The code is tested before the unit is kept, because a failing get also returns a
            // value, 0, which is not text.
            if (error != 0)
                break;
            got += static_cast<char16_t>(u);
        }
        EXPECT_EQ(got, k.firstUnits);
        EXPECT_EQ(error, TUnicodeStreamReader::kEndOfInput);
    }
}

TEST(UnicodeStreamReader, NativeOrderAndExplicitFormats)
{
    TUnicodeStreamReader::determineEndianism();
    const unsigned short probe = 0x0102;
    // The probe's high byte, 01, comes first in memory only on a big-endian host.
    const bool bigEndianHost = reinterpret_cast<const unsigned char*>(&probe)[0] == 0x01;
    EXPECT_EQ(TUnicodeStreamReader::fgEndian, bigEndianHost ? 0 : 1);

    // With no mark, only the native format decides the order. On a little-endian host the bytes
    // are 4E 00, which read low byte first give 0x004E.
    FILE* f = fileWith(sixteenBit(u"\u4E00x", !bigEndianHost, false));
    TUnicodeStreamReader native(f, TUnicodeStreamReader::kNative);
    EXPECT_EQ(native.getFormat(), bigEndianHost ? TUnicodeStreamReader::kBigEndian
                                                : TUnicodeStreamReader::kLittleEndian);
    native.reset();
    unsigned short error = 0;
    // The bytes were written in the other order: the reader must swap them.
    EXPECT_EQ(native.get(error), 0x004E);
    EXPECT_EQ(error, 0);
}

TEST(UnicodeStreamReader, PutbackAndStickyErrors)
{
    for (bool sixteen : {false, true}) {
        FILE* f = fileWith(sixteen ? sixteenBit(u"xy", true, false) : std::string("xy"));
        TUnicodeStreamReader reader(f, sixteen ? TUnicodeStreamReader::kBigEndian
                                               : TUnicodeStreamReader::kEightBit);
        reader.reset();
        unsigned short error = 0;
        EXPECT_EQ(reader.get(error), 'x');
        reader.putback('x', error);
        EXPECT_EQ(reader.get(error), 'x');
        EXPECT_EQ(reader.get(error), 'y');
        EXPECT_EQ(reader.get(error), 0);
        EXPECT_EQ(error, TUnicodeStreamReader::kEndOfInput);
        reader.putback('z', error);                   // ignored while the error is set
        EXPECT_EQ(reader.get(error), 0);
        // Clearing the caller's code lets the next get report on its own: neither the ignored 'z'
        // nor a repeated 'y' may appear.
        error = 0;
        EXPECT_EQ(reader.get(error), 0);              // the end stays the end
        EXPECT_EQ(error, TUnicodeStreamReader::kEndOfInput);
    }
}

TEST(UnicodeStreamReader, WithoutAStream)
{
    // A file that could not be opened gives a reader at its end; a unit put
    // back is still returned once, in every format.
    for (auto format : {TUnicodeStreamReader::kEightBit, TUnicodeStreamReader::kBigEndian,
                        TUnicodeStreamReader::kDetect, TUnicodeStreamReader::kNative}) {
        TUnicodeStreamReader reader(nullptr, format);
        reader.reset();
        unsigned short error = 0;
        reader.putback('x', error);
        EXPECT_EQ(reader.get(error), 'x') << format;
        EXPECT_EQ(reader.get(error), 0) << format;
        EXPECT_EQ(error, TUnicodeStreamReader::kEndOfInput) << format;
    }
    ResourceFormatReader tokens(nullptr, TUnicodeStreamReader::kDetect);
    tokens.reset();
    UnicodeString s;
    unsigned short error = 0;
    EXPECT_EQ(tokens.getNextToken(s, error), END);
}

TEST(UnicodeStreamReader, ZeroUnitEndsSixteenBitReading)
{
    // The explicit length 2 is needed, since a plain literal would end at its first zero and add
    // nothing.
    FILE* f = fileWith(sixteenBit(u"a", true, true) + std::string("\0\0", 2) + sixteenBit(u"b", true, false));
    ResourceFormatReader reader(f, TUnicodeStreamReader::kDetect);
    reader.reset();
    unsigned short error = 0;
    UnicodeString s;
    EXPECT_EQ(reader.getNextToken(s, error), S);
    EXPECT_EQ(units(s), u"a");
    EXPECT_EQ(reader.getNextToken(s, error), END);    // "b" after the zero unit is never read
    // A zero unit gives the same code as the real end of the data.
    EXPECT_EQ(error, TUnicodeStreamReader::kEndOfInput);
}

TEST(ResourceFormatReaderTokens, Sequences)
{
    struct Case { const char* text; std::vector<Token> tokens; };
    // Adjacent pieces, quoted or not, join with one space, while blanks at the ends of unquoted
    // text are dropped. The \x escape takes at most two hex digits: \x41b is "A" then "b", and
    // \x4z stops after the 4. An empty pair of quotes is still a string token, whereas blanks
    // alone give only the end.
    const Case cases[] = {
        {"key { \"a\" \"b\" }", {{S, u"key"}, {OPEN, u""}, {S, u"a b"}, {CLOSE, u""}, {END, u""}}},
        {"hello world,", {{S, u"hello world"}, {COMMA, u""}, {END, u""}}},
        {"a // x\n{", {{S, u"a"}, {OPEN, u""}, {END, u""}}},
        {"/* x */ a /* y */ , b", {{S, u"a"}, {COMMA, u""}, {S, u"b"}, {END, u""}}},
        {"/** x **/a", {{S, u"a"}, {END, u""}}},
        {"a/b c/", {{S, u"a/b c/"}, {END, u""}}},          // "/" before anything else is text
        {"\"A\\u0042C\"", {{S, u"ABC"}, {END, u""}}},
        {"\"\\x4z\"", {{S, u"\u0004z"}, {END, u""}}},
        {"\"\\q\\n\\t\\\"\\\\\"", {{S, u"q\n\t\"\\"}, {END, u""}}},
        {"\\x41b \\u00e9", {{S, u"Ab \u00E9"}, {END, u""}}},  // escapes in unquoted pieces
        {"a\"b\"c", {{S, u"a b c"}, {END, u""}}},           // a quote starts a new piece
        {"x{y}z", {{S, u"x"}, {OPEN, u""}, {S, u"y"}, {CLOSE, u""}, {S, u"z"}, {END, u""}}},
        {"\"\"", {{S, u""}, {END, u""}}},
        {"  \t\r\n ", {{END, u""}}},
        {"\"unclosed", {{ERR, u""}}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(tokensOf(k.text), k.tokens) << k.text;
}

TEST(ResourceFormatReaderTokens, ErrorCodes)
{
    unsigned short error = 0;
    // An unclosed comment still ends in an END token, not ERR, so the code is the only sign of it.
    EXPECT_EQ(tokensOf("a /* never closed", &error), (std::vector<Token>{{S, u"a"}, {END, u""}}));
    EXPECT_EQ(error, TUnicodeStreamReader::kEndInComment);
    // A line comment cut off by the end of input counts as unclosed too; only a newline finishes
    // it.
    EXPECT_EQ(tokensOf("{ // to the end", &error), (std::vector<Token>{{OPEN, u""}, {END, u""}}));
    EXPECT_EQ(error, TUnicodeStreamReader::kEndInComment);
    EXPECT_EQ(tokensOf("a", &error), (std::vector<Token>{{S, u"a"}, {END, u""}}));
    EXPECT_EQ(error, TUnicodeStreamReader::kEndOfInput);
}

TEST(ResourceFormatReaderTokens, SixteenBitFiles)
{
    const std::u16string text = u"k { \"\u4E00\u00E9\" }";
    const std::vector<Token> expected = {{S, u"k"}, {OPEN, u""}, {S, u"\u4E00\u00E9"}, {CLOSE, u""}, {END, u""}};
    EXPECT_EQ(tokensOf(sixteenBit(text, true, true)), expected);
    EXPECT_EQ(tokensOf(sixteenBit(text, false, true)), expected);
    // Without a mark the format must be named, since detection falls back to eight-bit.
    EXPECT_EQ(tokensOf(sixteenBit(text, true, false), nullptr, TUnicodeStreamReader::kBigEndian), expected);
    // U+2029 ends a line comment; the pieces around the comment join.
    EXPECT_EQ(tokensOf(sixteenBit(u"a //x\u2029b,", true, true)),
              (std::vector<Token>{{S, u"a b"}, {COMMA, u""}, {END, u""}}));
}

TEST(ResourceFormatReaderTokens, CharacterClasses)
{
    // U+2029 is both whitespace and a newline, a space is whitespace only, and the wide space
    // U+3000 is neither blank nor separator here.
    for (unsigned short c : {0x09, 0x0A, 0x0D, 0x20, 0x2029})
        EXPECT_TRUE(ResourceFormatReader::isWhitespace(c)) << c;
    EXPECT_FALSE(ResourceFormatReader::isWhitespace(0x3000));
    EXPECT_TRUE(ResourceFormatReader::isNewline(0x2029));
    EXPECT_FALSE(ResourceFormatReader::isNewline(0x20));
    EXPECT_TRUE(ResourceFormatReader::isHexDigit('f'));
    EXPECT_TRUE(ResourceFormatReader::isHexDigit('F'));
    EXPECT_FALSE(ResourceFormatReader::isHexDigit('g'));
}

} // namespace
