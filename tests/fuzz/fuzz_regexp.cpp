// Shell expressions and texts of arbitrary units. The first input byte
// picks the unit form (bit 0: 8-bit bytes, else 16-bit little-endian
// pairs) and the second how many units of the rest form the text; the
// remainder is the expression. The validator's answers must agree with one
// another; the matcher, which also takes expressions that were never
// validated, must stay inside both zero-terminated arrays; the entry points
// that take lengths get arrays of exactly that length without a
// terminator, so nothing may be read past the length.
#include "unicode/regexp.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// Exact-size heap copy of units [begin, end), with one terminating zero
// when asked; units after a zero unit are kept.
unsigned short* copyOf(const std::vector<unsigned short>& units, size_t begin, size_t end, bool terminated)
{
    const size_t n = end - begin + (terminated ? 1 : 0);
    unsigned short* out = static_cast<unsigned short*>(malloc(n ? n * sizeof(unsigned short) : 1));
    if (out == nullptr)
        abort();
    for (size_t i = begin; i < end; ++i)
        out[i - begin] = units[i];
    if (terminated)
        out[end - begin] = 0;
    return out;
}

size_t terminatedLength(const unsigned short* s)
{
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool eightBit = (data[0] & 1) != 0;
    std::vector<unsigned short> units;
    for (size_t i = 2; i < size; i += eightBit ? 1 : 2) {
        if (eightBit)
            units.push_back(data[i]);
        else
            units.push_back(static_cast<unsigned short>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0)));
    }
    const size_t split = units.empty() ? 0 : data[1] % (units.size() + 1);

    unsigned short* text = copyOf(units, 0, split, true);
    unsigned short* expression = copyOf(units, split, units.size(), true);
    const size_t length = terminatedLength(expression);

    const int valid = RegExp::validSubExpression(expression, 0);
    check(valid == RegExp::kInvalid || valid == RegExp::kNoSpecials ||
          (valid >= 0 && static_cast<size_t>(valid) == length));
    check(RegExp::validRegularExpression(expression) == (valid != RegExp::kInvalid));
    check(RegExp::simpleRegularExpression(expression) == (valid == RegExp::kNoSpecials));

    // With a stop unit the answer is invalid or the position of that unit.
    const unsigned short stop = units.empty() ? 0 : units[units.size() / 2];
    if (stop != 0) {
        const int at = RegExp::validSubExpression(expression, stop);
        check(at == RegExp::kInvalid || (at >= 0 && static_cast<size_t>(at) < length && expression[at] == stop));
    }

    const int matched = RegExp::shexpressionMatch(text, expression);
    check(matched == RegExp::kMatch || matched == RegExp::kNoMatch || matched == RegExp::kAborted);
    if (expression[0] == '(') {
        const int u = RegExp::handleUnion(text, expression);
        check(u == RegExp::kMatch || u == RegExp::kNoMatch || u == RegExp::kAborted);
    }

    unsigned short* rawText = copyOf(units, 0, split, false);
    unsigned short* rawExpression = copyOf(units, split, units.size(), false);
    const unsigned int textLength = static_cast<unsigned int>(split);
    const unsigned int expressionLength = static_cast<unsigned int>(units.size() - split);
    const int full = RegExp::regularExpressionMatch(rawText, textLength, rawExpression, expressionLength);
    check(full == 0 || full == 1);
    const bool found = RegExp::search(rawText, textLength, rawExpression, expressionLength);
    // An invalid expression never finds anything.
    if (valid == RegExp::kInvalid && length == expressionLength)
        check(!found);

    free(rawText);
    free(rawExpression);
    free(text);
    free(expression);
    return 0;
}
