// Resource text of arbitrary bytes in each character format: the first
// input byte picks the format (0 to 4), the rest is the file. Tokenizing
// must end, one token at a time, within one token per unit read plus the
// end; the end must stay the end; a string token ends at what it claims.
// The unit stream is then read on its own with put-backs between reads.
// Finally the same text (up to its first 0 byte, which only the 8-bit form
// reads as a unit) is tokenized as 8-bit bytes and widened to 16 bits in
// both byte orders: the three must give the same tokens.
#include "unicode/resourcereader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// A read-only stream over a copy of the bytes (fmemopen refuses length 0).
FILE* streamOver(const uint8_t* data, size_t size, void** copy)
{
    *copy = nullptr;
    if (size == 0)
        return fopen("/dev/null", "rb");
    *copy = malloc(size);
    if (*copy == nullptr)
        return nullptr;
    memcpy(*copy, data, size);
    return fmemopen(*copy, size, "rb");
}

void tokenize(const uint8_t* data, size_t size, TUnicodeStreamReader::CharFormat format)
{
    void* copy;
    FILE* f = streamOver(data, size, &copy);
    if (f == nullptr) {
        free(copy);
        return;
    }
    {
        ResourceFormatReader reader(f, format);
        for (int pass = 0; pass < 2; ++pass) {
            reader.reset();
            unsigned short error = 0;
            // Every token but the end consumes at least one unit, and a
            // unit is at least one byte.
            size_t budget = size + 2;
            int type = ResourceFormatReader::kString;
            while (budget-- > 0) {
                UnicodeString token;
                type = reader.getNextToken(token, error);
                check(type >= ResourceFormatReader::kString && type <= ResourceFormatReader::kError);
                if (type == ResourceFormatReader::kString) {
                    check(!token.isBogus());
                    check(static_cast<size_t>(token.size()) <= 2 * size);
                }
                if (type == ResourceFormatReader::kEndOfFile || type == ResourceFormatReader::kError)
                    break;
                // A string cut off by an unclosed comment keeps that error;
                // the next call then meets the end.
                check(error == 0 || (type == ResourceFormatReader::kString &&
                                     error == TUnicodeStreamReader::kEndInComment));
            }
            check(type == ResourceFormatReader::kEndOfFile || type == ResourceFormatReader::kError);
            if (type == ResourceFormatReader::kEndOfFile) {
                check(error != 0);
                UnicodeString token;
                check(reader.getNextToken(token, error) == ResourceFormatReader::kEndOfFile);
            }
        }
    }
    free(copy);
}

void readUnits(const uint8_t* data, size_t size, TUnicodeStreamReader::CharFormat format)
{
    void* copy;
    FILE* f = streamOver(data, size, &copy);
    if (f == nullptr) {
        free(copy);
        return;
    }
    {
        TUnicodeStreamReader reader(f, format);
        const TUnicodeStreamReader::CharFormat resolved = reader.getFormat();
        check(resolved == TUnicodeStreamReader::kEightBit || resolved == TUnicodeStreamReader::kBigEndian ||
              resolved == TUnicodeStreamReader::kLittleEndian);
        reader.reset();
        unsigned short error = 0;
        size_t units = 0;
        for (size_t i = 0; i <= size; ++i) {
            unsigned short unit = reader.get(error);
            if (error != 0) {
                check(unit == 0);
                break;
            }
            ++units;
            // Put every third unit back once: it must come back unchanged.
            if (i % 3 == 0 && unit != 0) {
                reader.putback(unit, error);
                check(reader.get(error) == unit && error == 0);
            }
        }
        check(error != 0);
        check(units <= size);
        // Nothing is read once the error is set.
        check(reader.get(error) == 0);
    }
    free(copy);
}

struct Token {
    int type;
    std::vector<unsigned short> text;
    unsigned short error;
    bool operator==(const Token& t) const { return type == t.type && text == t.text && error == t.error; }
};

std::vector<Token> tokensOf(const std::string& bytes, TUnicodeStreamReader::CharFormat format)
{
    std::vector<Token> tokens;
    void* copy;
    FILE* f = streamOver(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &copy);
    if (f == nullptr) {
        free(copy);
        abort();
    }
    {
        ResourceFormatReader reader(f, format);
        reader.reset();
        unsigned short error = 0;
        for (size_t budget = bytes.size() + 2; budget > 0; --budget) {
            UnicodeString token;
            Token t;
            t.type = reader.getNextToken(token, error);
            t.error = error;
            if (t.type == ResourceFormatReader::kString)
                for (int32_t i = 0; i < token.size(); ++i)
                    t.text.push_back(token[i]);
            tokens.push_back(t);
            if (t.type == ResourceFormatReader::kEndOfFile || t.type == ResourceFormatReader::kError)
                break;
        }
    }
    free(copy);
    return tokens;
}

void compareForms(const uint8_t* data, size_t size)
{
    std::string eight(reinterpret_cast<const char*>(data), size);
    eight.resize(strlen(eight.c_str()));
    std::string big, little;
    for (unsigned char c : eight) {
        big += '\0';
        big += static_cast<char>(c);
        little += static_cast<char>(c);
        little += '\0';
    }
    const std::vector<Token> expected = tokensOf(eight, TUnicodeStreamReader::kEightBit);
    check(tokensOf(big, TUnicodeStreamReader::kBigEndian) == expected);
    check(tokensOf(little, TUnicodeStreamReader::kLittleEndian) == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto format = static_cast<TUnicodeStreamReader::CharFormat>(data[0] % 5);
    tokenize(data + 1, size - 1, format);
    readUnits(data + 1, size - 1, format);
    if (format == TUnicodeStreamReader::kEightBit)
        compareForms(data + 1, size - 1);
    return 0;
}
