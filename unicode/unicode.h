// Unicode character properties and small operations on 16-bit strings.
//
// Class Unicode answers character-property questions for single 16-bit code
// units from three compact tables compiled into the program (general
// category, other-case counterpart, bidirectional category, all from the
// Unicode 2.0 character database) and offers helpers on (array, length)
// pairs of code units. All members are static; the tables are built on
// first use (safely against concurrent first use) and never released.

#ifndef OST_UNICODE_UNICODE_H
#define OST_UNICODE_UNICODE_H

#include <stdint.h>
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class CompactByteArray;
class CompactShortArray;

class Unicode {
public:
    // General categories (the values of getType).
    enum EUnicodeGeneralTypes {
        UNASSIGNED = 0,
        UPPERCASE_LETTER = 1,
        LOWERCASE_LETTER = 2,
        TITLECASE_LETTER = 3,
        MODIFIER_LETTER = 4,
        OTHER_LETTER = 5,
        NON_SPACING_MARK = 6,
        ENCLOSING_MARK = 7,
        COMBINING_SPACING_MARK = 8,
        DECIMAL_DIGIT_NUMBER = 9,
        LETTER_NUMBER = 10,
        OTHER_NUMBER = 11,
        SPACE_SEPARATOR = 12,
        LINE_SEPARATOR = 13,
        PARAGRAPH_SEPARATOR = 14,
        CONTROL = 15,
        FORMAT = 16,
        PRIVATE_USE_CHAR = 17,
        SURROGATE = 18,
        DASH_PUNCTUATION = 19,
        START_PUNCTUATION = 20,
        END_PUNCTUATION = 21,
        CONNECTOR_PUNCTUATION = 22,
        OTHER_PUNCTUATION = 23,
        MATH_SYMBOL = 24,
        CURRENCY_SYMBOL = 25,
        MODIFIER_SYMBOL = 26,
        OTHER_SYMBOL = 27,
        GENERAL_TYPES_COUNT = 28
    };

    // Bidirectional categories (the values of characterDirection).
    enum EDirectionProperty {
        LEFT_TO_RIGHT = 0,
        RIGHT_TO_LEFT = 1,
        EUROPEAN_NUMBER = 2,
        EUROPEAN_NUMBER_SEPARATOR = 3,
        EUROPEAN_NUMBER_TERMINATOR = 4,
        ARABIC_NUMBER = 5,
        COMMON_NUMBER_SEPARATOR = 6,
        BLOCK_SEPARATOR = 7,
        SEGMENT_SEPARATOR = 8,
        WHITE_SPACE_NEUTRAL = 9,
        OTHER_NEUTRAL = 10
    };

    static constexpr unsigned short MIN_VALUE = 0;
    static constexpr unsigned short MAX_VALUE = 0xFFFF;

    // Category tests of one code unit.
    static int8_t getType(unsigned short ch);
    static bool isDefined(unsigned short ch);
    static bool isLetter(unsigned short ch);
    static bool isDigit(unsigned short ch);
    static bool isLowerCase(unsigned short ch);
    static bool isUpperCase(unsigned short ch);
    static bool isTitleCase(unsigned short ch);
    static bool isSpaceChar(unsigned short ch);
    static bool isControl(unsigned short ch);
    static bool isPrintable(unsigned short ch);
    static bool isBaseForm(unsigned short ch);
    static bool isJavaIdentifierStart(unsigned short ch);
    static bool isJavaIdentifierPart(unsigned short ch);
    static bool isUnicodeIdentifierStart(unsigned short ch);
    static bool isUnicodeIdentifierPart(unsigned short ch);
    static bool isIdentifierIgnorable(unsigned short ch);
    static int8_t characterDirection(unsigned short ch);
    // Display cells: 0, 1, 2, or 3 for units whose width depends on the
    // display (counted as 2 by East Asian displays, 1 by others).
    static uint16_t getCellWidth(unsigned short ch);

    // Simple one-to-one case mappings.
    static unsigned short toLowerCase(unsigned short ch);
    static unsigned short toUpperCase(unsigned short ch);
    static unsigned short toTitleCase(unsigned short ch);
    // In place over length units.
    static void toLowerCase(unsigned short* str, int32_t length);
    static void toUpperCase(unsigned short* str, int32_t length);

    // -1, 0 or 1, unit by unit by unsigned value; a prefix is less.
    static int8_t compare(const unsigned short* str1, int32_t length1,
                          const unsigned short* str2, int32_t length2);
    // As compare, on the uppercase forms of both units.
    static int8_t compareIgnoreCase(const unsigned short* str1, int32_t length1,
                                    const unsigned short* str2, int32_t length2);
    static int8_t fileNameCompare(const unsigned short* str1, int32_t length1,
                                  const unsigned short* str2, int32_t length2);

    // First position p >= start where the pattern occurs whole within the
    // text; -1 when none or start is not below length.
    static int32_t indexOf(const unsigned short* str, int32_t length,
                           const unsigned short* pattern, int32_t patternLength, int32_t start);
    // Last position p <= min(start, length - 1) where the pattern occurs
    // whole; -1 when none.
    static int32_t lastIndexOf(const unsigned short* str, int32_t length,
                               const unsigned short* pattern, int32_t patternLength, int32_t start);

    // Units before the first zero unit (0 for null).
    static int32_t length(const unsigned short* str);
    // A new zero-terminated copy (free with release), or null.
    static unsigned short* copy(const unsigned short* str);
    static void release(unsigned short* str);
    // First / last occurrence of ch within length units, or null.
    static const unsigned short* strchr(const unsigned short* str, int32_t length, unsigned short ch);
    static const unsigned short* strrchr(const unsigned short* str, int32_t length, unsigned short ch);
    // A new zero-terminated array holding str1 then str2 (free with
    // release); a null str2 gives a copy of str1, a null str1 gives null.
    static unsigned short* appendString(const unsigned short* str1, int32_t length1,
                                        const unsigned short* str2, int32_t length2);

    // Shell-expression search (see RegExp::search); the 8-bit form reads
    // the zero-terminated expression as ISO 8859-1.
    static bool regularExpressionSearch(const unsigned short* text, uint32_t textLength,
                                        const unsigned short* expression, uint32_t expressionLength);
    static bool regularExpressionSearch(const unsigned short* text, uint32_t textLength,
                                        const char* expression);

    // The three property tables, compacted (built on first use).
    static const CompactByteArray& tables();
    static const CompactShortArray& ulTables();
    static const CompactByteArray& dirTables();

private:
    // The compiled tables (unicode_props_data.cpp, generated).
    static const unsigned short indicies[512];
    static const signed char values[];
    static const unsigned short caseIndex[512];
    static const short caseValues[];
    static const unsigned short fCharDirIndices[512];
    static const signed char fCharDirValues[];
    static const int kTypeValueCount;
    static const int kCaseValueCount;
    static const int kDirValueCount;
};

OST_EXPORT_END

#endif
