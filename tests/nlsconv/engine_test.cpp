// The conversion engine of nlsconv fed directly: the same input cut into
// pieces of every size gives the same output and the same outcome as the
// whole, invalid and cut-off input is reported at the first byte of the
// faulty character with everything before it written, a failing sink ends
// the input, and Restart leaves nothing of one input in the next.

#include <errno.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "nlsconv/conversion.h"
#include "sample_text.h"

using nlsconv_test::SameBytes;
using nlsconv_test::Visible;
using ost_nlsconv::Conversion;
using ost_nlsconv::Outcome;

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The built-in registry only, whatever the caller's environment holds.
        unsetenv("QX_NLS_DATADIRECTORY");
        ost_nlsconv::OpenLibrary(nullptr);
    }
    void TearDown() override { ost_nlsconv::CloseLibrary(); }
};

const ::testing::Environment *const kLibrary =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

const char *KindName(Outcome::Kind kind)
{
    switch (kind) {
    case Outcome::kOk:
        return "ok";
    case Outcome::kInvalidInput:
        return "invalid input";
    case Outcome::kIncompleteInput:
        return "incomplete input";
    case Outcome::kWriteFailed:
        return "write failed";
    case Outcome::kStalled:
        return "stalled";
    }
    return "?";
}

// What one input gave: the outcome of its last Feed and everything written.
struct Result {
    Outcome::Kind kind = Outcome::kOk;
    uint64_t offset = 0;
    int error = 0;
    std::string out;
};

bool operator==(const Result &a, const Result &b)
{
    return a.kind == b.kind && a.offset == b.offset && a.error == b.error && a.out == b.out;
}

void PrintTo(const Result &r, std::ostream *os)
{
    *os << KindName(r.kind);
    if (r.kind != Outcome::kOk)
        *os << " at " << r.offset;
    if (r.error)
        *os << " (errno " << r.error << ")";
    *os << ", output \"" << Visible(r.out) << "\"";
}

class StringSink : public ost_nlsconv::Sink {
public:
    int Write(const unsigned char *data, size_t length) override
    {
        text.append(reinterpret_cast<const char *>(data), length);
        return 0;
    }
    std::string text;
};

std::unique_ptr<Conversion> Open(const char *from, const char *to)
{
    std::string message;
    std::unique_ptr<Conversion> conversion = Conversion::Create(from, to, &message);
    EXPECT_TRUE(conversion) << from << " -> " << to << ": " << message;
    return conversion;
}

const unsigned char *Bytes(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// Feeds the input in pieces of the given sizes (the last piece takes what
// is left) until an outcome other than kOk; with emptyLast every piece is
// fed as not the last and an empty piece ends the input.
Result FeedPieces(Conversion &conversion, const std::string &input,
                  const std::vector<size_t> &sizes, bool emptyLast)
{
    StringSink sink;
    Outcome outcome;
    size_t at = 0;
    for (size_t next = 0; outcome.kind == Outcome::kOk; ++next) {
        size_t size = input.size() - at;
        if (next < sizes.size())
            size = std::min(size, sizes[next]);
        bool end = at + size == input.size();
        outcome = conversion.Feed(Bytes(input) + at, size, end && !emptyLast, &sink);
        at += size;
        if (end) {
            if (emptyLast && outcome.kind == Outcome::kOk)
                outcome = conversion.Feed(Bytes(input) + at, 0, true, &sink);
            break;
        }
    }
    return Result{outcome.kind, outcome.offset, outcome.error, sink.text};
}

Result Whole(const char *from, const char *to, const std::string &input)
{
    std::unique_ptr<Conversion> conversion = Open(from, to);
    if (!conversion)
        return Result{Outcome::kStalled, 0, -1, "(no conversion)"};
    return FeedPieces(*conversion, input, {input.size()}, false);
}

// The ways an input is cut for ExpectSameForEverySplit: equal pieces of
// every size up to `largest`, then uneven random cuts with empty pieces
// among them.
std::vector<std::pair<std::string, std::vector<size_t>>> Splits(size_t length, size_t largest)
{
    std::vector<std::pair<std::string, std::vector<size_t>>> splits;
    for (size_t n = 1; n <= largest; ++n)
        splits.emplace_back("pieces of " + std::to_string(n),
                            std::vector<size_t>((length + n - 1) / n + 1, n));
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        nlsconv_test::Random random(seed);
        std::vector<size_t> sizes;
        for (size_t total = 0; total < length;) {
            size_t size = random.below(8) == 0 ? 0 : 1 + random.below(64);
            sizes.push_back(size);
            total += size;
        }
        splits.emplace_back("random cut " + std::to_string(seed), sizes);
    }
    return splits;
}

// Every split of the input gives what the whole input gave; reports the
// first split that does not, and names the others.
void ExpectSameForEverySplit(const char *from, const char *to, const std::string &input,
                             const Result &whole, size_t largest = 40)
{
    size_t index = 0;
    std::string first, others;
    for (const auto &split : Splits(input.size(), largest)) {
        std::unique_ptr<Conversion> conversion = Open(from, to);
        if (!conversion)
            return;
        Result r = FeedPieces(*conversion, input, split.second, index++ % 2 == 1);
        if (r == whole)
            continue;
        if (first.empty())
            first = split.first + " gives " + ::testing::PrintToString(r) + "\n  whole " +
                    ::testing::PrintToString(whole) + "\n  " +
                    SameBytes(whole.out, r.out).message();
        else
            others += (others.empty() ? "" : ", ") + split.first;
    }
    if (!first.empty())
        ADD_FAILURE() << from << " -> " << to << " of \"" << Visible(input) << "\":\n  " << first
                      << (others.empty() ? "" : "\n  also " + others);
}

const char kEucJp[] = "euc-jp";
const char kUtf8[] = "UTF-8";

// ---- round trips through each encoding, in pieces ----

// Text in an encoding's repertoire, converted from UTF-8 and back.
struct EncodingCase {
    const char *label;
    const char *name;
    std::string utf8;
};

void PrintTo(const EncodingCase &c, std::ostream *os)
{
    *os << c.label;
}

const char kJapanese[] = "日本語の文章です。ひらがな、カタカナ、漢字。\n"
                         "ＡＢＣｘｙｚ０１２ and ASCII 123!\n"
                         "東京都千代田区丸の内一丁目\n";
const char kUnicode[] = "ASCII +-& \"quoted\" a+b=c 1-2\n"
                        "Latin: àéîõü ß Ææ Greek: αβγ Cyrillic: жизнь\n"
                        "CJK: 中文 日本語 한국어 Symbols: €™\n";
const char kNonBmp[] = "Non-BMP: 😀𝄞 in a line\n";

const EncodingCase kEncodingCases[] = {
    {"EucJp", kEucJp, std::string(kJapanese) + "ｱｲｳｴｵ 丂\n"},
    {"ShiftJis", "Shift_JIS", std::string(kJapanese) + "ｱｲｳｴｵ\n"},
    {"Iso2022Jp", "ISO-2022-JP", kJapanese},
    {"Utf8", kUtf8, std::string(kUnicode) + kNonBmp},
    {"Ucs2", "ISO-10646-UCS-2", std::string(kUnicode) + kNonBmp},
    {"Ucs4", "ISO-10646-UCS-4", kUnicode},
    {"Utf7", "UTF-7", std::string(kUnicode) + kNonBmp},
    {"ImapUtf7", "IMAP-MODIFIED-UTF-7", std::string(kUnicode) + kNonBmp},
    {"EscapedUnicode", "ESCAPED_UNICODE", std::string(kUnicode) + kNonBmp},
    {"Latin1", "latin1", "Grüße, naïve café: ¡Olé! ©®±µ¶·¿ ÀÿÞþ ASCII \\~{}|\n"},
    {"Latin2", "ISO_8859-2:1987", "Zażółć gęślą jaźń. Příliš žluťoučký kůň. Őő Űű\n"},
    {"MacRoman", "x-mac-roman", "Café ñ ü ß ∑ π ‡ √\n"},
    {"Big5", "Big5", "中華民國 台灣 繁體字 ASCII text\n"},
    {"Cns11643", "cns11643_1", "中華民國 繁體字 ASCII text\n"},
    {"Gb2312", "GB2312", "中华人民共和国 简体字 ASCII text\n"},
    // Hangul left out: the table holds the syllables at their Unicode 1.1 places.
    {"KsC5601", "KS_C_5601-1987", "大韓民國 漢字 文化 ASCII text\n"},
};

class EncodingRoundTrip : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingRoundTrip, InEveryPieceSizeBothWays)
{
    const EncodingCase &c = GetParam();
    Result encoded = Whole(kUtf8, c.name, c.utf8);
    ASSERT_EQ(Outcome::kOk, encoded.kind) << ::testing::PrintToString(encoded);
    ASSERT_FALSE(encoded.out.empty());
    ExpectSameForEverySplit(kUtf8, c.name, c.utf8, encoded);

    Result decoded = Whole(c.name, kUtf8, encoded.out);
    ASSERT_EQ(Outcome::kOk, decoded.kind) << ::testing::PrintToString(decoded);
    EXPECT_TRUE(SameBytes(c.utf8, decoded.out)) << "encoded: " << Visible(encoded.out);
    ExpectSameForEverySplit(c.name, kUtf8, encoded.out, decoded);
}

INSTANTIATE_TEST_SUITE_P(NlsconvEngine, EncodingRoundTrip, ::testing::ValuesIn(kEncodingCases),
                         [](const ::testing::TestParamInfo<EncodingCase> &param) {
                             return std::string(param.param.label);
                         });

// ---- inputs with a known result, in pieces ----

struct ExpectCase {
    const char *label;
    const char *from;
    const char *to;
    std::string input;
    std::string expected;
};

void PrintTo(const ExpectCase &c, std::ostream *os)
{
    *os << c.label;
}

const std::string kNul(1, '\0');

// clang-format off
const ExpectCase kExpectCases[] = {
    // Every ISO-2022-JP set the decoder knows, in one text.
    {"Iso2022JpAllSets", "ISO-2022-JP", kUtf8,
     "A\x1B$@\x30\x21\x1B(Jz\x1B(I\x31\x1B$(D\x30\x21\x1B$B\x30\x21\x1B(Bq\n", "A亜zｱ丂亜q\n"},
    {"Utf7Decoding", "UTF-7", kUtf8, "Hi Mom -+Jjo--! +ZeVnLIqe- 1+-1\n",
     "Hi Mom -☺-! 日本語 1+1\n"},
    // Escapes with several u's, a short digit run ended by a byte of its
    // own, a backslash before a backslash.
    {"EscapedUnicodeDecoding", "ESCAPED_UNICODE", kUtf8,
     "a\\u3042b\\uuu00e9\\u00C9c\\u41z\\\\u\n", "aあbéÉcAz\\\\u\n"},
    {"EscapedUnicodeManyUs", "ESCAPED_UNICODE", kUtf8, "a\\" + std::string(300, 'u') + "3042b",
     "aあb"},
    // NUL bytes are characters like any other: converted, never an end.
    {"NulInEucJp", kEucJp, kUtf8, "a" + kNul + "\xA4\xA2" + kNul + kNul + "b",
     "a" + kNul + "あ" + kNul + kNul + "b"},
    {"NulAfterEucJpLeadByte", kEucJp, kUtf8, "\xA4" + kNul + "z", "\xEF\xBF\xBD" + kNul + "z"},
    {"NulInShiftJis", "Shift_JIS", kUtf8, kNul + "\x82\xA0" + kNul + "\x88\x9F" + kNul,
     kNul + "あ" + kNul + "亜" + kNul},
    {"NulInUtf8ToEucJp", kUtf8, kEucJp, "a" + kNul + "あ" + kNul + "b",
     "a" + kNul + "\xA4\xA2" + kNul + "b"},
    {"NulInUtf8ToShiftJis", kUtf8, "Shift_JIS", kNul + "あ" + kNul, kNul + "\x82\xA0" + kNul},
    {"NulInUtf8ToUcs2", kUtf8, "ISO-10646-UCS-2", "a" + kNul + "b", std::string("a\0\0\0b\0", 6)},
    {"NulInUtf8ToIso2022Jp", kUtf8, "ISO-2022-JP", "a" + kNul + "b", "a" + kNul + "b"},
    // A lead byte with a byte that cannot complete it is U+FFFD, and the
    // byte after it is read on its own; the library's EUC-JP tables read
    // any byte after a lead byte with its high bit masked off.
    {"EucJpReadsAnyByteAfterALeadByte", kEucJp, kUtf8,
     "\xA2" "c\xA4" "A\x8E" "Az\x8F\xB0" "Az",
     "\xE2\x89\xAA\xE3\x81\xA1" "Az\xE4\xBA\xAF" "z"},
    {"ShiftJisLeadByteBeforeDigit", "Shift_JIS", kUtf8, "\x88" "0z", "\xEF\xBF\xBD" "0z"},
    // A character above U+FFFF that a legacy target cannot hold: each of
    // its two UCS-2 units is substituted, however the pieces fall.
    {"AboveTheBmpToEucJp", kUtf8, kEucJp, "a😀b😀", "a??b??"},
    {"AboveTheBmpToIso2022Jp", kUtf8, "ISO-2022-JP", "亜😀亜", "\x1B$B0!\x1B(B??\x1B$B0!\x1B(B"},
    // UCS-4 is written with characters above U+FFFF as one unit.
    {"Utf8AboveTheBmpToUcs4", kUtf8, "ISO-10646-UCS-4", "a😀", std::string("a\0\0\0\x00\xF6\x01\x00", 8)},
    // A surrogate pair is one character, however the pieces fall.
    {"SurrogatePairFromUcs2", "ISO-10646-UCS-2", kUtf8,
     std::string("a\0\x3D\xD8\x00\xDE" "b\0\x34\xD8\x1E\xDD", 12), "a😀b𝄞"},
};
// clang-format on

class ExpectedOutput : public ::testing::TestWithParam<ExpectCase> {};

TEST_P(ExpectedOutput, InEveryPieceSize)
{
    const ExpectCase &c = GetParam();
    Result whole = Whole(c.from, c.to, c.input);
    EXPECT_EQ(Outcome::kOk, whole.kind) << ::testing::PrintToString(whole);
    EXPECT_TRUE(SameBytes(c.expected, whole.out));
    ExpectSameForEverySplit(c.from, c.to, c.input, Result{Outcome::kOk, 0, 0, c.expected});
}

INSTANTIATE_TEST_SUITE_P(NlsconvEngine, ExpectedOutput, ::testing::ValuesIn(kExpectCases),
                         [](const ::testing::TestParamInfo<ExpectCase> &param) {
                             return std::string(param.param.label);
                         });

// ---- generated Japanese text in the three Japanese encodings ----

TEST(NlsconvEngineJapanese, TheThreeEncodingsDecodeAlikeAndEncodeBack)
{
    for (uint32_t seed : {1u, 2u}) {
        std::vector<nlsconv_test::JisChar> text = nlsconv_test::JapaneseText(seed, 1500);
        const std::string euc = nlsconv_test::ToEucJp(text);
        const std::string sjis = nlsconv_test::ToShiftJis(text);
        const std::string jis = nlsconv_test::ToIso2022Jp(text);
        Result fromEuc = Whole(kEucJp, kUtf8, euc);
        ASSERT_EQ(Outcome::kOk, fromEuc.kind) << ::testing::PrintToString(fromEuc);
        EXPECT_EQ(std::string::npos, fromEuc.out.find("\xEF\xBF\xBD")) << "U+FFFD in the text";
        EXPECT_EQ(fromEuc, Whole("Shift_JIS", kUtf8, sjis));
        EXPECT_EQ(fromEuc, Whole("ISO-2022-JP", kUtf8, jis));
        ExpectSameForEverySplit(kEucJp, kUtf8, euc, fromEuc, 12);
        ExpectSameForEverySplit("Shift_JIS", kUtf8, sjis, fromEuc, 12);
        ExpectSameForEverySplit("ISO-2022-JP", kUtf8, jis, fromEuc, 12);

        EXPECT_TRUE(SameBytes(euc, Whole(kUtf8, kEucJp, fromEuc.out).out));
        EXPECT_TRUE(SameBytes(sjis, Whole(kUtf8, "Shift_JIS", fromEuc.out).out));
        Result jisOut = Whole(kUtf8, "ISO-2022-JP", fromEuc.out);
        ASSERT_EQ(Outcome::kOk, jisOut.kind);
        ExpectSameForEverySplit(kUtf8, "ISO-2022-JP", fromEuc.out, jisOut, 12);
        EXPECT_EQ(fromEuc, Whole("ISO-2022-JP", kUtf8, jisOut.out));
    }
}

// ---- invalid and cut-off input ----

struct FaultCase {
    const char *label;
    const char *from;
    const char *to;
    std::string input;
    Outcome::Kind kind;
    uint64_t offset;
    std::string before; // the output of what precedes the fault
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.label;
}

constexpr Outcome::Kind kInvalid = Outcome::kInvalidInput;
constexpr Outcome::Kind kCutOff = Outcome::kIncompleteInput;
const char kUcs2[] = "ISO-10646-UCS-2";
const std::string kUcs2a("a\0", 2); // "a" in UCS-2

// clang-format off
const FaultCase kFaultCases[] = {
    // Malformed UTF-8, in the middle of the text.
    {"Utf8LoneContinuation", kUtf8, kEucJp, "ab\x80" "cd", kInvalid, 2, "ab"},
    {"Utf8ContinuationAfterCharacter", kUtf8, kEucJp, "あ\xBF" "cd", kInvalid, 3, "\xA4\xA2"},
    {"Utf8MissingContinuation", kUtf8, kEucJp, "ab\xC3(cd", kInvalid, 2, "ab"},
    {"Utf8ThreeByteMissingLast", kUtf8, kEucJp, "ab\xE3\x81z", kInvalid, 2, "ab"},
    {"Utf8FourByteWrongThird", kUtf8, kUcs2, "a\xF0\x9F\x41\x80", kInvalid, 1, kUcs2a},
    {"Utf8OverlongTwoBytes", kUtf8, kEucJp, "a\xC0\xAF" "b", kInvalid, 1, "a"},
    {"Utf8OverlongC1", kUtf8, kEucJp, "a\xC1\xBF" "b", kInvalid, 1, "a"},
    {"Utf8OverlongThreeBytes", kUtf8, kEucJp, "a\xE0\x80\xAF" "b", kInvalid, 1, "a"},
    {"Utf8OverlongFourBytes", kUtf8, kUcs2, "a\xF0\x8F\xBF\xBF" "b", kInvalid, 1, kUcs2a},
    {"Utf8HighSurrogate", kUtf8, kUcs2, "a\xED\xA0\x80" "b", kInvalid, 1, kUcs2a},
    {"Utf8LowSurrogate", kUtf8, kEucJp, "ab\xED\xBF\xBF" "c", kInvalid, 2, "ab"},
    {"Utf8AboveMaximum", kUtf8, kUcs2, "a\xF4\x90\x80\x80" "b", kInvalid, 1, kUcs2a},
    {"Utf8LeadF5", kUtf8, kEucJp, "ab\xF5\x80\x80\x80", kInvalid, 2, "ab"},
    {"Utf8ByteFE", kUtf8, kEucJp, "ab\xFE" "c", kInvalid, 2, "ab"},
    {"Utf8ByteFF", kUtf8, kEucJp, "ab\xFF", kInvalid, 2, "ab"},
    {"Utf8FiveByteForm", kUtf8, kEucJp, "ab\xF8\x88\x80\x80\x80", kInvalid, 2, "ab"},
    {"Utf8FaultAfterText", kUtf8, kEucJp, "漢字 text 漢字\x80", kInvalid, 18,
     "\xB4\xC1\xBB\xFA text \xB4\xC1\xBB\xFA"},
    // An escape sequence ISO-2022-JP does not know.
    {"Iso2022JpUnknownEscape", "ISO-2022-JP", kUtf8, "ab\x1B(Zcd", kInvalid, 2, "ab"},
    {"Iso2022JpUnknownEscapeWhileShifted", "ISO-2022-JP", kUtf8, "\x1B$B\x30\x21\x1B%Gcd", kInvalid,
     5, "亜"},
    // The input ends inside a character.
    {"Utf8CutOffTwoBytes", kUtf8, kEucJp, "ab\xC3", kCutOff, 2, "ab"},
    {"Utf8CutOffThreeBytes", kUtf8, kEucJp, "ab\xE3\x81", kCutOff, 2, "ab"},
    {"Utf8CutOffFourBytes", kUtf8, kUcs2, "a\xF0\x9F\x98", kCutOff, 1, kUcs2a},
    {"EucJpCutOffPair", kEucJp, kUtf8, "ab\xA4\xA2\xA4", kCutOff, 4, "abあ"},
    {"EucJpCutOffKatakana", kEucJp, kUtf8, "ab\x8E", kCutOff, 2, "ab"},
    {"EucJpCutOffJisX0212", kEucJp, kUtf8, "ab\x8F\xB0", kCutOff, 2, "ab"},
    {"EucJpCutOffJisX0212Lead", kEucJp, kUtf8, "ab\x8F", kCutOff, 2, "ab"},
    {"ShiftJisCutOff", "Shift_JIS", kUtf8, "ab\x82\xA0\x88", kCutOff, 4, "abあ"},
    {"Big5CutOff", "Big5", kUtf8, "ab\xA4", kCutOff, 2, "ab"},
    {"Gb2312CutOff", "GB2312", kUtf8, "ab\xD6", kCutOff, 2, "ab"},
    {"KsC5601CutOff", "KS_C_5601-1987", kUtf8, "ab\xC7", kCutOff, 2, "ab"},
    {"EucTwCutOff", "cns11643_1", kUtf8, "ab\xC4", kCutOff, 2, "ab"},
    {"Iso2022JpCutOffEscape", "ISO-2022-JP", kUtf8, "ab\x1B$", kCutOff, 2, "ab"},
    {"Iso2022JpCutOffEscapeByte", "ISO-2022-JP", kUtf8, "ab\x1B", kCutOff, 2, "ab"},
    {"Iso2022JpCutOffPair", "ISO-2022-JP", kUtf8, "\x1B$B\x30\x21\x30", kCutOff, 5, "亜"},
    {"Ucs2OddLastByte", kUcs2, kUtf8, std::string("a\0b\0c", 5), kCutOff, 4, "ab"},
    // A UCS-4 character above U+FFFF is refused rather than cut to 16 bits.
    {"Ucs4AboveTheBmp", "ISO-10646-UCS-4", kUtf8, std::string("a\0\0\0\x00\xF6\x01\x00", 8), kInvalid, 4, "a"},
    {"Ucs4PartialUnit", "ISO-10646-UCS-4", kUtf8, std::string("a\0\0\0b\0\0", 7), kCutOff, 4, "a"},
};
// clang-format on

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ReportedAtTheFaultyCharacterInEveryPieceSize)
{
    const FaultCase &c = GetParam();
    Result expected{c.kind, c.offset, 0, c.before};
    Result whole = Whole(c.from, c.to, c.input);
    EXPECT_EQ(expected, whole);
    ExpectSameForEverySplit(c.from, c.to, c.input, expected, c.input.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(NlsconvEngine, Faults, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase> &param) {
                             return std::string(param.param.label);
                         });

// ---- a sink that fails ----

// Takes `allowed` bytes in whole writes, then fails the write that would
// go past them with `error`; it would take writes again afterwards, so a
// conversion that carries on after the failure shows in the bytes taken.
class FailingSink : public ost_nlsconv::Sink {
public:
    FailingSink(size_t allowed, int error) : allowed_(allowed), error_(error) {}
    int Write(const unsigned char *data, size_t length) override
    {
        if (failed_) {
            ++writesAfterFailure;
        } else if (taken.size() + length > allowed_) {
            failed_ = true;
            return error_;
        }
        taken.append(reinterpret_cast<const char *>(data), length);
        return 0;
    }
    std::string taken;
    int writesAfterFailure = 0;

private:
    size_t allowed_;
    int error_;
    bool failed_ = false;
};

TEST(NlsconvEngineSink, EndsTheInputWithItsErrno)
{
    const std::string large = nlsconv_test::ToEucJp(nlsconv_test::JapaneseText(7, 40000));
    Result full = Whole(kEucJp, kUtf8, large);
    ASSERT_EQ(Outcome::kOk, full.kind);
    struct Case {
        std::string input;
        size_t piece;
        size_t allowed;
        int error;
    } cases[] = {
        {"abc", 3, 0, ENOSPC},
        {"abc\xA4\xA2", 1, 3, EIO},
        {large, 4096, 0, ENOSPC},
        {large, 4096, 5000, EIO},
        {large, 100000, full.out.size() - 1, EFBIG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input.size() << " bytes in pieces of " << c.piece
                                          << ", " << c.allowed << " bytes allowed");
        std::unique_ptr<Conversion> conversion = Open(kEucJp, kUtf8);
        ASSERT_TRUE(conversion);
        FailingSink sink(c.allowed, c.error);
        Outcome outcome;
        for (size_t at = 0; outcome.kind == Outcome::kOk && at < c.input.size();) {
            size_t size = std::min(c.piece, c.input.size() - at);
            bool last = at + size == c.input.size();
            outcome = conversion->Feed(Bytes(c.input) + at, size, last, &sink);
            at += size;
        }
        EXPECT_EQ(Outcome::kWriteFailed, outcome.kind) << KindName(outcome.kind);
        EXPECT_EQ(c.error, outcome.error);
        EXPECT_EQ(0, sink.writesAfterFailure);
        Result reference = Whole(kEucJp, kUtf8, c.input);
        EXPECT_EQ(0u, reference.out.compare(0, sink.taken.size(), sink.taken))
            << "the bytes taken are not the start of the output";
    }
}

// ---- Restart ----

// One input of a Restart sequence: fed whole, as the last piece or not.
struct Input {
    std::string bytes;
    bool last;
};

struct RestartCase {
    const char *label;
    const char *from;
    const char *to;
    std::vector<Input> inputs;
};

void PrintTo(const RestartCase &c, std::ostream *os)
{
    *os << c.label;
}

// clang-format off
const RestartCase kRestartCases[] = {
    // Shift states of the decoder and of the encoder.
    {"Iso2022JpDecoderShift", "ISO-2022-JP", kUtf8, {{"\x1B$B\x30\x21", true}, {"AB\n", true}}},
    {"Iso2022JpDecoderShiftAbandoned",
     "ISO-2022-JP",
     kUtf8,
     {{"a\x1B$B\x30\x21\x30", false}, {"AB\n", true}}},
    {"Iso2022JpEncoderShift", kUtf8, "ISO-2022-JP", {{"亜", true}, {"AB", true}, {"亜", true}}},
    {"Iso2022JpEncoderShiftAbandoned", kUtf8, "ISO-2022-JP", {{"亜亜", false}, {"AB", true}}},
    // Bytes carried over from an abandoned input.
    {"EucJpCarriedLeadByte",
     kEucJp,
     kUtf8,
     {{"ab\xA4", false},
      {"\xA2" "cd",
       true}}},
    {"Utf8CarriedSequence",
     kUtf8,
     kEucJp,
     {{"ab\xE3\x81", false},
      {"\x82" "cd",
       true}}},
    {"Ucs2CarriedOddByte",
     kUcs2,
     kUtf8,
     {{std::string("a\0b", 3), false}, {std::string("\0c\0", 3), true}}},
    {"Utf7OpenRun", "UTF-7", kUtf8, {{"a+ZeVnLI", false}, {"qe-x", true}}},
    // Offsets count from the start of each input.
    {"OffsetsAfterAFault",
     kUtf8,
     kEucJp,
     {{"abc\x80" "def",
       true},
      {"x\x80", true},
      {"xyz", true}}},
    {"OffsetsAfterACutOff", kEucJp, kUtf8, {{"abc\xA4", true}, {"\xA4\xA2\xA4", true}}},
};
// clang-format on

class RestartBetweenInputs : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartBetweenInputs, EachInputAsOnAFreshConversion)
{
    const RestartCase &c = GetParam();
    std::unique_ptr<Conversion> reused = Open(c.from, c.to);
    ASSERT_TRUE(reused);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const Input &input = c.inputs[i];
        if (i > 0)
            reused->Restart();
        std::unique_ptr<Conversion> fresh = Open(c.from, c.to);
        ASSERT_TRUE(fresh);
        StringSink freshSink, reusedSink;
        Outcome a = fresh->Feed(Bytes(input.bytes), input.bytes.size(), input.last, &freshSink);
        Outcome b = reused->Feed(Bytes(input.bytes), input.bytes.size(), input.last, &reusedSink);
        Result expected{a.kind, a.offset, a.error, freshSink.text};
        Result got{b.kind, b.offset, b.error, reusedSink.text};
        EXPECT_EQ(expected, got) << "input " << i << " \"" << Visible(input.bytes) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(NlsconvEngine, RestartBetweenInputs, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase> &param) {
                             return std::string(param.param.label);
                         });

// The results above compare a reused conversion with a fresh one; these
// are the fresh results themselves, so that both cannot be wrong alike.
TEST(NlsconvEngineRestart, KnownResultsOfTheSecondInput)
{
    struct Case {
        const char *from;
        const char *to;
        Input first;
        std::string second;
        Result expected;
    } cases[] = {
        {"ISO-2022-JP", kUtf8, {"\x1B$B\x30\x21", true}, "AB\n", {Outcome::kOk, 0, 0, "AB\n"}},
        {kUtf8, "ISO-2022-JP", {"亜", true}, "AB", {Outcome::kOk, 0, 0, "AB"}},
        {kEucJp, kUtf8, {"ab\xA4", false}, "\xA4\xA2z", {Outcome::kOk, 0, 0, "あz"}},
        {kUtf8, kEucJp, {"abc\x80xyz", true}, "x\x80", {kInvalid, 1, 0, "x"}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<Conversion> conversion = Open(c.from, c.to);
        ASSERT_TRUE(conversion);
        StringSink ignored;
        conversion->Feed(Bytes(c.first.bytes), c.first.bytes.size(), c.first.last, &ignored);
        conversion->Restart();
        StringSink sink;
        Outcome o = conversion->Feed(Bytes(c.second), c.second.size(), true, &sink);
        EXPECT_EQ(c.expected, (Result{o.kind, o.offset, o.error, sink.text}))
            << c.from << " -> " << c.to << " after \"" << Visible(c.first.bytes) << "\"";
    }
}

// ---- names ----

TEST(NlsconvEngineCreate, ResolvesAliasesAndNamesWhatItDoesNotKnow)
{
    struct Known {
        const char *from;
        const char *to;
        const char *source;
        const char *target;
    } known[] = {
        {"euc-jp", "UTF_8", "Extended_UNIX_Code_Packed_Format_for_Japanese", "UTF-8"},
        {"EUC-JP", "utf-8", "Extended_UNIX_Code_Packed_Format_for_Japanese", "UTF-8"},
        {"LATIN1", "us-ascii", "ISO_8859-1:1987", "ISO_8859-1:1987"},
        {"utf-7", "Shift_JIS", "UNICODE-1-1-UTF-7", "Shift_JIS"},
    };
    for (const Known &k : known) {
        std::unique_ptr<Conversion> conversion = Open(k.from, k.to);
        ASSERT_TRUE(conversion);
        EXPECT_STREQ(k.source, conversion->SourceName());
        EXPECT_STREQ(k.target, conversion->TargetName());
    }
    struct Unknown {
        const char *from;
        const char *to;
        const char *named;
    } unknown[] = {
        {"FOO", kUtf8, "FOO"},   {kUtf8, "BAR-9", "BAR-9"}, {"utf8", kEucJp, "utf8"},
        {"sjis", kUtf8, "sjis"}, {"", kUtf8, "\"\""},
    };
    for (const Unknown &u : unknown) {
        std::string message;
        EXPECT_FALSE(Conversion::Create(u.from, u.to, &message)) << u.from << " -> " << u.to;
        EXPECT_NE(std::string::npos, message.find(u.named)) << message;
    }
}

} // namespace
