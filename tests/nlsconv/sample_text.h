// Sample text for the nlsconv tests: generated Japanese text, written
// straight into EUC-JP, Shift_JIS and ISO-2022-JP bytes from JIS X 0208
// codes, and byte strings in failure messages.
//
// The repertoire is the part every converter maps alike: ASCII without the
// backslash and the tilde (whose single bytes are mapped differently by
// other converters), newlines, hiragana, katakana, the full-width Latin
// letters and digits, and the kanji of rows 0x30-0x4F. A fixed seed gives
// the same text on every run and machine.

#ifndef TESTS_NLSCONV_SAMPLE_TEXT_H
#define TESTS_NLSCONV_SAMPLE_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nlsconv_test {

// An ASCII byte (row 0, the byte in cell) or a JIS X 0208 code.
struct JisChar {
    unsigned char row = 0;
    unsigned char cell = 0;
    bool ascii() const { return row == 0; }
};

// A small generator with a result that does not depend on the standard
// library's distributions.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // 0 .. bound-1
    uint32_t below(uint32_t bound) { return next() % bound; }

private:
    uint32_t state_;
};

inline JisChar RandomJisChar(Random &random, bool newlines = true, bool spaces = true)
{
    for (;;) {
        switch (random.below(8)) {
        case 0:
        case 1: { // ASCII
            unsigned char c = static_cast<unsigned char>(0x20 + random.below(0x5F));
            if (c == '\\' || c == '~')
                continue;
            if (c == ' ' && !spaces)
                continue;
            return {0, c};
        }
        case 2:
            if (!newlines)
                continue;
            return {0, '\n'};
        case 3: // hiragana 0x2421-0x2473
            return {0x24, static_cast<unsigned char>(0x21 + random.below(0x53))};
        case 4: // katakana 0x2521-0x2576
            return {0x25, static_cast<unsigned char>(0x21 + random.below(0x56))};
        case 5: { // full-width digits and letters
            static const char kCells[] =
                "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
            return {0x23, static_cast<unsigned char>(kCells[random.below(sizeof kCells - 1)])};
        }
        default: { // kanji of rows 0x30-0x4F (row 0x4F ends at 0x4F53)
            unsigned char row = static_cast<unsigned char>(0x30 + random.below(0x20));
            unsigned cells = row == 0x4F ? 0x33 : 0x5E;
            return {row, static_cast<unsigned char>(0x21 + random.below(cells))};
        }
        }
    }
}

inline std::vector<JisChar> JapaneseText(uint32_t seed, size_t count, bool newlines = true,
                                         bool spaces = true)
{
    Random random(seed);
    std::vector<JisChar> text;
    for (size_t i = 0; i < count; ++i)
        text.push_back(RandomJisChar(random, newlines, spaces));
    return text;
}

inline void AppendEucJp(std::string &out, JisChar c)
{
    if (c.ascii()) {
        out += static_cast<char>(c.cell);
    } else {
        out += static_cast<char>(c.row | 0x80);
        out += static_cast<char>(c.cell | 0x80);
    }
}

inline void AppendShiftJis(std::string &out, JisChar c)
{
    if (c.ascii()) {
        out += static_cast<char>(c.cell);
        return;
    }
    unsigned lead = ((c.row - 0x21) >> 1) + 0x81;
    if (lead > 0x9F)
        lead += 0x40;
    unsigned trail;
    if (c.row & 1)
        trail = c.cell + (c.cell >= 0x60 ? 0x20 : 0x1F);
    else
        trail = c.cell + 0x7E;
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
}

// ISO-2022-JP writer: ESC $ B before a run of JIS X 0208, ESC ( B before
// ASCII after it and at the end.
class Iso2022JpWriter {
public:
    void append(std::string &out, JisChar c)
    {
        if (c.ascii() == shifted_) {
            out += c.ascii() ? "\x1B(B" : "\x1B$B";
            shifted_ = !c.ascii();
        }
        if (!c.ascii())
            out += static_cast<char>(c.row);
        out += static_cast<char>(c.cell);
    }
    void finish(std::string &out)
    {
        if (shifted_)
            out += "\x1B(B";
        shifted_ = false;
    }

private:
    bool shifted_ = false;
};

inline std::string ToEucJp(const std::vector<JisChar> &text)
{
    std::string out;
    for (JisChar c : text)
        AppendEucJp(out, c);
    return out;
}

inline std::string ToShiftJis(const std::vector<JisChar> &text)
{
    std::string out;
    for (JisChar c : text)
        AppendShiftJis(out, c);
    return out;
}

inline std::string ToIso2022Jp(const std::vector<JisChar> &text)
{
    std::string out;
    Iso2022JpWriter writer;
    for (JisChar c : text)
        writer.append(out, c);
    writer.finish(out);
    return out;
}

// The bytes with everything but printable ASCII as \xHH, for messages.
inline std::string Visible(const std::string &bytes, size_t limit = 200)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (bytes.size() > limit)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// Equal byte strings; else where they first differ, with the bytes around.
inline ::testing::AssertionResult SameBytes(const std::string &expected, const std::string &got)
{
    if (expected == got)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at])
        ++at;
    size_t from = at < 16 ? 0 : at - 16;
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " bytes, got " << got.size()
           << "; first difference at byte " << at << ":\n  expected ..."
           << Visible(expected.substr(from, 48)) << "\n  got      ..."
           << Visible(got.substr(from, 48));
}

} // namespace nlsconv_test

#endif // TESTS_NLSCONV_SAMPLE_TEXT_H
