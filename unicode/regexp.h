// Shell-expression matching over 16-bit text.
//
// Expressions use "*" (any run), "?" (any one unit), "$" (end of text),
// "[...]" classes ("^" first negates, "x-y" between two letters is a
// range), "\" escapes, "(a|b)" unions and "~" (the part after the last
// unescaped "~" is matched on its own as well). Every character is one
// 16-bit code unit and comparisons are exact.

#ifndef OST_UNICODE_REGEXP_H
#define OST_UNICODE_REGEXP_H

#include <stdint.h>
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class RegExp {
public:
    // Results of shexpressionMatch.
    enum { kMatch = 0, kNoMatch = 1, kAborted = -1 };
    // Results of validSubExpression besides a stop position.
    enum { kInvalid = -2, kNoSpecials = -1 };

    // Checks the zero-terminated expression up to the stop unit (0 for the
    // whole expression): -2 invalid; -1 valid without special characters
    // (only when stop is 0); otherwise the index of the stop unit.
    static int validSubExpression(const unsigned short* expression, unsigned short stop);
    static bool validRegularExpression(const unsigned short* expression);
    static bool simpleRegularExpression(const unsigned short* expression);

    // Matches zero-terminated text against a zero-terminated expression:
    // 0 match, 1 no match, -1 aborted (the text ran out where the
    // expression still needed a unit).
    static int shexpressionMatch(const unsigned short* text, const unsigned short* expression);

    // The union at expression[0] == '(' followed by the rest of the
    // expression: 0 when some alternative followed by the rest matches the
    // text, -1 when every alternative aborted, 1 otherwise.
    static int handleUnion(const unsigned short* text, const unsigned short* expression);

    // 1 when the text (length units) matches the expression (length units)
    // and its exclusion part, else 0.
    static int regularExpressionMatch(const unsigned short* text, unsigned int textLength,
                                      const unsigned short* expression, unsigned int expressionLength);

    // Valid expressions with special characters are matched; plain ones
    // compare equal to the text unit for unit.
    static bool search(const unsigned short* text, unsigned int textLength,
                       const unsigned short* expression, unsigned int expressionLength);
};

OST_EXPORT_END

#endif
