// Readers of resource text files.
//
// TUnicodeStreamReader delivers 16-bit units from a stdio stream that holds
// 8-bit text, 16-bit text in either byte order, or 16-bit text whose order a
// byte-order mark tells; it has a one-unit put-back. ResourceFormatReader
// splits such text into the tokens of a resource file: "{", "}", "," and
// strings, with "//" and "/* */" comments, backslash escapes and adjacent
// string pieces joined by one blank.
//
// Errors are kept in the caller's 16-bit error variable, 0 meaning none;
// once it is set the readers read nothing more.

#ifndef OST_UNICODE_RESOURCEREADER_H
#define OST_UNICODE_RESOURCEREADER_H

#include "unistring.h"

#include <stdio.h>
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class TUnicodeStreamReader {
public:
    enum CharFormat {
        kEightBit = 0,            // every byte is one unit
        kBigEndian = 1,           // 16 bits, most significant byte first
        kLittleEndian = 2,        // 16 bits, least significant byte first
        kDetect = 3,              // from a byte-order mark (else 8 bits)
        kNative = 4               // the platform's 16-bit order
    };

    // Error codes.
    enum { kNoError = 0, kEndOfInput = 1, kEndInComment = 3 };

    // Takes ownership of the stream (closed by the destructor). kDetect
    // and kNative are resolved here into one of the first three formats.
    TUnicodeStreamReader(FILE* stream, CharFormat format);
    ~TUnicodeStreamReader();

    CharFormat getFormat() const { return fFormat; }

    // Rewinds; in a 16-bit format a leading byte-order mark is skipped.
    void reset();
    // The next unit; 0 with error set to kEndOfInput at the end of the
    // stream, on a stream error, or (16-bit formats) at a zero unit.
    unsigned short get(unsigned short& error);
    // Puts one unit back (a byte back into the stream in the 8-bit format).
    // The slot uses 0 for empty, so a zero unit cannot be put back.
    void putback(unsigned short unit, unsigned short& error);

    // Sets fgEndian (0 most significant byte first, 1 least) when unknown.
    static void determineEndianism();
    static int fgEndian;

private:
    TUnicodeStreamReader(const TUnicodeStreamReader&) = delete;
    TUnicodeStreamReader& operator=(const TUnicodeStreamReader&) = delete;

    FILE* fStream;
    CharFormat fFormat;
    unsigned short fPutback;
    // Set once the end (or a zero unit, or a stream error) has been met, so
    // that nothing beyond it is read even after a caller clears its error.
    bool fEnded;
};

class ResourceFormatReader {
public:
    enum TokenType {
        kString = 0,
        kOpenBrace = 1,
        kCloseBrace = 2,
        kCommaToken = 3,
        kEndOfFile = 4,
        kError = 5                // a quoted piece without its closing quote
    };

    static constexpr unsigned short kOPENBRACE = 0x007B;
    static constexpr unsigned short kCLOSEBRACE = 0x007D;
    static constexpr unsigned short kCOMMA = 0x002C;
    static constexpr unsigned short kQUOTE = 0x0022;
    static constexpr unsigned short kESCAPE = 0x005C;
    static constexpr unsigned short kSLASH = 0x002F;
    static constexpr unsigned short kASTERISK = 0x002A;
    static constexpr unsigned short kSPACE = 0x0020;

    // Takes ownership of the stream, as TUnicodeStreamReader does.
    ResourceFormatReader(FILE* stream, TUnicodeStreamReader::CharFormat format);
    ~ResourceFormatReader();

    void reset();

    // The type of the next token; for kString the text is in token.
    int getNextToken(UnicodeString& token, unsigned short& error);
    // A string token whose first unit c has been read: 0, or 5 for an
    // unclosed quoted piece.
    int getStringToken(unsigned short c, UnicodeString& token, unsigned short& error);
    // The next unit after any comments, white space skipped when asked.
    unsigned short getNextChar(bool skipWhitespace, unsigned short& error);
    void seekUntilNewline(unsigned short& error);
    void seekUntilEndOfComment(unsigned short& error);
    // The unit a backslash escape stands for (the backslash has been read).
    unsigned short convertEscapeSequence(unsigned short& error);

    static bool isWhitespace(unsigned short c);
    static bool isNewline(unsigned short c);
    static bool isHexDigit(unsigned short c);

private:
    TUnicodeStreamReader fReader;
};

OST_EXPORT_END

#endif
