// Character properties of 16-bit code units and helpers on 16-bit strings.
//
// The three property tables are CompactByteArray / CompactShortArray objects
// made from the generated arrays in unicode_props_data.cpp. The special
// cases of the case mappings (the four Latin digraphs with a titlecase form)
// live here, next to the lookups that need them.

#include "unicode/unicode.h"

#include "unicode/compactarray.h"
#include "unicode/regexp.h"
#include "unicode/unistring.h"

#include <new>
#include <string.h>

namespace {

// Copies a compiled table into heap arrays that the compact array can own.
// Returns a bogus array when memory runs out; lookups then answer 0.
template <typename Array, typename T, typename Source>
Array* makeTable(const unsigned short* index, const Source* data, int count)
{
    // Both allocations use the non-throwing form, so a failure shows up as a null pointer and is
    // handled below instead of as an exception.
    uint16_t* indexCopy = new (std::nothrow) uint16_t[CompactArrayLayout::kIndexCount];
    T* dataCopy = new (std::nothrow) T[count];
    if (indexCopy != nullptr && dataCopy != nullptr) {
        memcpy(indexCopy, index, sizeof(uint16_t) * CompactArrayLayout::kIndexCount);
        // The data is converted one element at a time because Source and T are separate template
        // types; the index is plain 16-bit data on both sides and can be copied as a block.
        for (int i = 0; i < count; ++i)
            dataCopy[i] = static_cast<T>(data[i]);
    } else {
        // One of the two allocations may have succeeded, so both are freed (delete[] accepts null)
        // and both pointers are cleared. The array then receives either a complete pair or no
        // storage at all.
        delete[] indexCopy;
        delete[] dataCopy;
        indexCopy = nullptr;
        dataCopy = nullptr;
    }
    return new Array(indexCopy, dataCopy, count);
}

// Display cell widths by range: each range runs from its start to the next.
struct CellWidthRange {
    // First code unit of the range; the next entry's start is its exclusive end, so no end is
    // stored.
    unsigned short start;
    uint16_t width;
};

// Entries must stay in ascending order of start, and the first must start at 0, because
// getCellWidth scans backwards and falls back on entry 0.
const CellWidthRange kCellWidths[] = {
    {0x0000, 1}, {0x1100, 2}, {0x1160, 0}, {0x1E00, 1}, {0x2000, 3}, {0x3000, 2},
    {0xD800, 3}, {0xF900, 2}, {0xFB00, 1}, {0xFE30, 2}, {0xFE70, 1}, {0xFF00, 2},
    {0xFF60, 1}, {0xFFE0, 2}, {0xFFE8, 1}, {0xFFF0, 0},
};

// Marks a unit without a case counterpart. The case table holds signed 16-bit values, so a stored
// -1 becomes 0xFFFF once cast to unsigned short.
const unsigned short kNoCase = 0xFFFF;

} // namespace

const CompactByteArray& Unicode::tables()
{
    // A function-local static is initialised once even when threads race to the first call. It
    // holds a pointer that is never deleted, so lookups made from destructors at program exit
    // still find the table.
    static const CompactByteArray* table =
        makeTable<CompactByteArray, int8_t>(indicies, values, kTypeValueCount);
    return *table;
}

const CompactShortArray& Unicode::ulTables()
{
    static const CompactShortArray* table =
        makeTable<CompactShortArray, int16_t>(caseIndex, caseValues, kCaseValueCount);
    return *table;
}

const CompactByteArray& Unicode::dirTables()
{
    static const CompactByteArray* table =
        makeTable<CompactByteArray, int8_t>(fCharDirIndices, fCharDirValues, kDirValueCount);
    return *table;
}

int8_t Unicode::getType(unsigned short ch)
{
    return tables().get(ch);
}

bool Unicode::isDefined(unsigned short ch)
{
    // Relies on UNASSIGNED being the lowest category value. An empty table answers 0, which makes
    // every unit undefined.
    return getType(ch) > UNASSIGNED;
}

bool Unicode::isLetter(unsigned short ch)
{
    int8_t t = getType(ch);
    // The five letter categories are numbered 1 to 5 without gaps, so a range test covers them;
    // renumbering the enum would break this.
    return t >= UPPERCASE_LETTER && t <= OTHER_LETTER;
}

bool Unicode::isDigit(unsigned short ch)
{
    return getType(ch) == DECIMAL_DIGIT_NUMBER;
}

bool Unicode::isLowerCase(unsigned short ch)
{
    return getType(ch) == LOWERCASE_LETTER;
}

bool Unicode::isUpperCase(unsigned short ch)
{
    return getType(ch) == UPPERCASE_LETTER;
}

bool Unicode::isTitleCase(unsigned short ch)
{
    return getType(ch) == TITLECASE_LETTER;
}

bool Unicode::isSpaceChar(unsigned short ch)
{
    int8_t t = getType(ch);
    return t == SPACE_SEPARATOR || t == LINE_SEPARATOR || t == PARAGRAPH_SEPARATOR;
}

bool Unicode::isControl(unsigned short ch)
{
    int8_t t = getType(ch);
    // The line and paragraph separators count as control here and also as printable in
    // isPrintable, so the two tests do not exclude each other.
    return t == CONTROL || t == FORMAT || t == LINE_SEPARATOR || t == PARAGRAPH_SEPARATOR;
}

bool Unicode::isPrintable(unsigned short ch)
{
    int8_t t = getType(ch);
    // The two ranges, 1 to 14 and 19 to 27, leave out unassigned, control, format, private-use and
    // surrogate units.
    return (t >= UPPERCASE_LETTER && t <= PARAGRAPH_SEPARATOR) ||
           (t >= DASH_PUNCTUATION && t <= OTHER_SYMBOL);
}

bool Unicode::isBaseForm(unsigned short ch)
{
    int8_t t = getType(ch);
    return isLetter(ch) || t == DECIMAL_DIGIT_NUMBER || t == NON_SPACING_MARK ||
           t == ENCLOSING_MARK || t == COMBINING_SPACING_MARK;
}

bool Unicode::isJavaIdentifierStart(unsigned short ch)
{
    int8_t t = getType(ch);
    return isLetter(ch) || t == CURRENCY_SYMBOL || t == CONNECTOR_PUNCTUATION;
}

bool Unicode::isJavaIdentifierPart(unsigned short ch)
{
    int8_t t = getType(ch);
    return isLetter(ch) || t == CURRENCY_SYMBOL || t == CONNECTOR_PUNCTUATION ||
           t == DECIMAL_DIGIT_NUMBER || t == LETTER_NUMBER || t == COMBINING_SPACING_MARK ||
           t == NON_SPACING_MARK || isIdentifierIgnorable(ch);
}

bool Unicode::isUnicodeIdentifierStart(unsigned short ch)
{
    return isLetter(ch);
}

bool Unicode::isUnicodeIdentifierPart(unsigned short ch)
{
    int8_t t = getType(ch);
    return isLetter(ch) || t == CONNECTOR_PUNCTUATION || t == DECIMAL_DIGIT_NUMBER ||
           t == LETTER_NUMBER || t == COMBINING_SPACING_MARK || t == NON_SPACING_MARK ||
           isIdentifierIgnorable(ch);
}

// Decided by code value without the category table. Units 9 to 13 and 28 to 31 fall between the
// ranges and are not ignorable.
bool Unicode::isIdentifierIgnorable(unsigned short ch)
{
    // Controls other than the white-space ones, the C1 controls and the
    // invisible formatting marks.
    return ch < 9 || (ch >= 14 && ch <= 27) || (ch >= 127 && ch <= 159) ||
           (ch >= 0x200A && ch <= 0x200F) || (ch >= 0x206A && ch <= 0x206F) || ch == 0xFEFF;
}

int8_t Unicode::characterDirection(unsigned short ch)
{
    return dirTables().get(ch);
}

uint16_t Unicode::getCellWidth(unsigned short ch)
{
    // The category is tested before the ranges, so a non-spacing mark such as 0x302A gets 0
    // although it lies in a range of width 2.
    switch (getType(ch)) {
    case UNASSIGNED:
    case NON_SPACING_MARK:
    case ENCLOSING_MARK:
    case LINE_SEPARATOR:
    case PARAGRAPH_SEPARATOR:
    case CONTROL:
    case FORMAT:
        return 0;
    default:
        break;
    }
    const int n = sizeof kCellWidths / sizeof kCellWidths[0];
    // Walks down from the last range to the first whose start is not above ch. For 0xFF61 it
    // passes 0xFFF0, 0xFFE8 and 0xFFE0 and stops at 0xFF60, giving width 1.
    int i = n - 1;
    while (i > 0 && ch < kCellWidths[i].start)
        --i;
    return kCellWidths[i].width;
}

unsigned short Unicode::toLowerCase(unsigned short ch)
{
    if (isTitleCase(ch)) {
        // The digraphs' titlecase forms lower to their lowercase forms, as
        // the character data gives them; other titlecase letters stay.
        switch (ch) {
        case 0x01C5: return 0x01C6;
        case 0x01C8: return 0x01C9;
        case 0x01CB: return 0x01CC;
        case 0x01F2: return 0x01F3;
        default: return ch;
        }
    }
    unsigned short other = static_cast<unsigned short>(ulTables().get(ch));
    // The table gives the counterpart in either direction, so the category decides whether it
    // applies: 'A' yields 'a', while 'a', whose counterpart is 'A', is returned as it is.
    if (other != kNoCase && isUpperCase(ch))
        return other;
    return ch;
}

// Mirror of toLowerCase without a digraph step: a titlecase letter such as 0x01C5 fails the
// lowercase test and comes back unchanged.
unsigned short Unicode::toUpperCase(unsigned short ch)
{
    unsigned short other = static_cast<unsigned short>(ulTables().get(ch));
    if (other != kNoCase && isLowerCase(ch))
        return other;
    return ch;
}

unsigned short Unicode::toTitleCase(unsigned short ch)
{
    // Each digraph has three consecutive codes, upper, title and lower, and all three map to the
    // middle one. For everything else the titlecase form is taken to be the uppercase form.
    switch (ch) {
    case 0x01C4: case 0x01C5: case 0x01C6: return 0x01C5;
    case 0x01C7: case 0x01C8: case 0x01C9: return 0x01C8;
    case 0x01CA: case 0x01CB: case 0x01CC: return 0x01CB;
    case 0x01F1: case 0x01F2: case 0x01F3: return 0x01F2;
    default: return toUpperCase(ch);
    }
}

// The mapping is one unit to one unit, so the length never changes. A null array or a length of 0
// or less does nothing.
void Unicode::toLowerCase(unsigned short* str, int32_t length)
{
    for (int32_t i = 0; str != nullptr && i < length; ++i)
        str[i] = toLowerCase(str[i]);
}

void Unicode::toUpperCase(unsigned short* str, int32_t length)
{
    for (int32_t i = 0; str != nullptr && i < length; ++i)
        str[i] = toUpperCase(str[i]);
}

int8_t Unicode::compare(const unsigned short* str1, int32_t length1,
                        const unsigned short* str2, int32_t length2)
{
    // A negative length counts as empty, and a string of length 0 is never read, so its pointer
    // may be null.
    if (length1 < 0) length1 = 0;
    if (length2 < 0) length2 = 0;
    int32_t n = length1 < length2 ? length1 : length2;
    for (int32_t i = 0; i < n; ++i) {
        // The order is by code unit, not code point: surrogates (0xD800 to 0xDFFF) sort before
        // units from 0xE000 up.
        if (str1[i] != str2[i])
            return str1[i] < str2[i] ? -1 : 1;
    }
    if (length1 == length2)
        return 0;
    return length1 < length2 ? -1 : 1;
}

int8_t Unicode::compareIgnoreCase(const unsigned short* str1, int32_t length1,
                                  const unsigned short* str2, int32_t length2)
{
    if (length1 < 0) length1 = 0;
    if (length2 < 0) length2 = 0;
    int32_t n = length1 < length2 ? length1 : length2;
    for (int32_t i = 0; i < n; ++i) {
        // Folding to uppercase affects the order as well as equality: '_' (0x5F) sorts before 'a'
        // (0x61) in compare but after it here, where 'a' becomes 0x41.
        unsigned short a = toUpperCase(str1[i]);
        unsigned short b = toUpperCase(str2[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (length1 == length2)
        return 0;
    return length1 < length2 ? -1 : 1;
}

// Case matters here on every platform, since this is plain compare.
int8_t Unicode::fileNameCompare(const unsigned short* str1, int32_t length1,
                                const unsigned short* str2, int32_t length2)
{
    return compare(str1, length1, str2, length2);
}

// Does no bounds check: the caller must ensure that patternLength units can be read from str. An
// empty pattern matches without reading anything.
static bool matchesAt(const unsigned short* str, const unsigned short* pattern,
                      int32_t patternLength)
{
    for (int32_t j = 0; j < patternLength; ++j) {
        if (str[j] != pattern[j])
            return false;
    }
    return true;
}

int32_t Unicode::indexOf(const unsigned short* str, int32_t length,
                         const unsigned short* pattern, int32_t patternLength, int32_t start)
{
    if (start < 0)
        start = 0;
    if (str == nullptr || start >= length || patternLength < 0 || (pattern == nullptr && patternLength > 0))
        return -1;
    // The bound keeps the whole pattern inside the text: length 5 and pattern length 2 allow
    // positions 0 to 3. A pattern longer than the text makes the bound negative, so the loop never
    // runs. An empty pattern matches at start.
    for (int32_t p = start; p <= length - patternLength; ++p) {
        if (matchesAt(str + p, pattern, patternLength))
            return p;
    }
    return -1;
}

int32_t Unicode::lastIndexOf(const unsigned short* str, int32_t length,
                             const unsigned short* pattern, int32_t patternLength, int32_t start)
{
    if (str == nullptr || length <= 0 || patternLength < 0 || (pattern == nullptr && patternLength > 0))
        return -1;
    // The position is clamped twice, to the last unit and then to the last place where the pattern
    // fits: length 5, pattern length 2 and start 9 give 4, then 3. A negative start skips the loop
    // and gives -1.
    int32_t p = start < length - 1 ? start : length - 1;
    if (p > length - patternLength)
        p = length - patternLength;
    for (; p >= 0; --p) {
        if (matchesAt(str + p, pattern, patternLength))
            return p;
    }
    return -1;
}

int32_t Unicode::length(const unsigned short* str)
{
    int32_t n = 0;
    if (str != nullptr) {
        while (str[n] != 0)
            ++n;
    }
    return n;
}

unsigned short* Unicode::copy(const unsigned short* str)
{
    int32_t n = length(str);
    // The trailing () zero-fills the array, which supplies the terminator. A null str has length 0
    // and so yields a new empty string, not null.
    unsigned short* result = new (std::nothrow) unsigned short[n + 1]();
    if (result != nullptr && n > 0)
        memcpy(result, str, sizeof(unsigned short) * static_cast<size_t>(n));
    return result;
}

void Unicode::release(unsigned short* str)
{
    // Matches the new[] in copy and appendString; null is accepted.
    delete[] str;
}

const unsigned short* Unicode::strchr(const unsigned short* str, int32_t length, unsigned short ch)
{
    // The length alone bounds the search: a zero unit does not end it, and ch may itself be 0. The
    // result points into the caller's array.
    for (int32_t i = 0; str != nullptr && i < length; ++i) {
        if (str[i] == ch)
            return str + i;
    }
    return nullptr;
}

const unsigned short* Unicode::strrchr(const unsigned short* str, int32_t length, unsigned short ch)
{
    for (int32_t i = length - 1; str != nullptr && i >= 0; --i) {
        if (str[i] == ch)
            return str + i;
    }
    return nullptr;
}

unsigned short* Unicode::appendString(const unsigned short* str1, int32_t length1,
                                      const unsigned short* str2, int32_t length2)
{
    if (str1 == nullptr)
        return nullptr;
    if (length1 < 0) length1 = 0;
    if (str2 == nullptr || length2 < 0)
        length2 = 0;
    // Summed in 64 bits because two large lengths could overflow int32_t. Refusing totals above
    // INT32_MAX also keeps the 32-bit index of the terminator below in range.
    int64_t total = static_cast<int64_t>(length1) + length2 + 1;
    if (total > INT32_MAX)
        return nullptr;
    unsigned short* result = new (std::nothrow) unsigned short[static_cast<size_t>(total)];
    if (result == nullptr)
        return nullptr;
    if (length1 > 0)
        memcpy(result, str1, sizeof(unsigned short) * static_cast<size_t>(length1));
    if (length2 > 0)
        memcpy(result + length1, str2, sizeof(unsigned short) * static_cast<size_t>(length2));
    result[length1 + length2] = 0;
    return result;
}

bool Unicode::regularExpressionSearch(const unsigned short* text, uint32_t textLength,
                                      const unsigned short* expression, uint32_t expressionLength)
{
    return RegExp::search(text, textLength, expression, expressionLength);
}

bool Unicode::regularExpressionSearch(const unsigned short* text, uint32_t textLength,
                                      const char* expression)
{
    // ISO 8859-1 is the first 256 code units of Unicode, so widening each
    // byte is that conversion.
    UnicodeString pattern(expression);
    // A pattern that could not be built reports false, which the caller cannot tell from no match.
    if (pattern.isBogus())
        return false;
    // The buffer belongs to the local pattern, which lives until the search has returned.
    return RegExp::search(text, textLength, pattern.getBuffer(),
                          static_cast<uint32_t>(pattern.size()));
}
