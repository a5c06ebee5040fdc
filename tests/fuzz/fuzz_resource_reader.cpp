// Resource text of arbitrary bytes in each character format: the first
// input byte picks the format (0 to 4), the rest is the file. Tokenizing
// must end, one token at a time, within one token per unit read plus the
// end; the end must stay the end; a string token ends at what it claims.
// The unit stream is then read on its own with put-backs between reads.
#include "unicode/resourcereader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto format = static_cast<TUnicodeStreamReader::CharFormat>(data[0] % 5);
    tokenize(data + 1, size - 1, format);
    readUnits(data + 1, size - 1, format);
    return 0;
}
