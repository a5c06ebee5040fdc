// Resource text readers: the unit stream with its byte forms, and the
// tokenizer of resource files.
//
// Lexical form read here:
//   file    := { white space | comment | "{" | "}" | "," | string }
//   comment := "//" ... new line  |  "/*" ... "*/"
//   string  := piece { white space piece }   (pieces joined by one blank)
//   piece   := '"' { unit | escape } '"'  |  unit { unit | escape }
//   escape  := "\" ( "n" | "t" | "u" hex{0,4} | "x" hex{0,2} | any unit )
// An unquoted piece ends at white space, a quote, a brace or a comma.

#include "unicode/resourcereader.h"

// Turns a stdio stream into 16-bit units and groups them into commas, braces and strings.
// TUnicodeStreamReader hides the byte form behind get(), with room for one unit put back. On top
// of it getNextChar() drops comments, and getNextToken() picks the token kind from the first unit,
// leaving strings to getStringToken(), which puts a delimiter back for the next call. One error
// argument runs through all of it: once it is set, get() reads nothing more. After the constructor
// has detected 16-bit text, reset() must run before the first get().
int TUnicodeStreamReader::fgEndian = 2;

void TUnicodeStreamReader::determineEndianism()
{
    // 2 means not yet determined, 0 big-endian and 1 little-endian. The result is shared by all
    // readers, so the test runs once: 0xFEFF has FE as its first byte in memory only on a
    // big-endian machine.
    if (fgEndian == 2) {
        const unsigned short mark = 0xFEFF;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&mark);
        fgEndian = bytes[0] == 0xFE ? 0 : 1;
    }
}

TUnicodeStreamReader::TUnicodeStreamReader(FILE* stream, CharFormat format)
    : fStream(stream), fFormat(format), fPutback(0), fEnded(stream == nullptr)
{
    // kNative is resolved to a concrete byte order here, since get() and reset() test only for the
    // concrete formats.
    if (fFormat == kNative) {
        determineEndianism();
        fFormat = fgEndian == 0 ? kBigEndian : kLittleEndian;
    } else if (fFormat == kDetect) {
        fFormat = kEightBit;
        if (fStream == nullptr)
            return;
        // Only FE FF or FF FE at the start make 16-bit text; the bytes are
        // looked at without being consumed, and reset() skips the mark.
        int first = getc(fStream);
        if (first == EOF)
            return;
        // A byte below FE cannot begin a mark, so it goes back and the text stays 8-bit.
        if (first < 0xFE) {
            ungetc(first, fStream);
            return;
        }
        int second = getc(fStream);
        // The two bytes must differ: FE FE or FF FF is no mark and leaves the format at 8-bit.
        if ((second == 0xFE || second == 0xFF) && second != first) {
            ungetc(second, fStream);
            fFormat = first == 0xFE ? kBigEndian : kLittleEndian;
            return;
        }
        if (second != EOF)
            ungetc(second, fStream);
        ungetc(first, fStream);
    } else if (fFormat != kEightBit && fFormat != kBigEndian && fFormat != kLittleEndian) {
        fFormat = kEightBit;
    }
}

// The reader owns the stream it was given and closes it, so the caller must not close it as well.
TUnicodeStreamReader::~TUnicodeStreamReader()
{
    if (fStream != nullptr)
        fclose(fStream);
}

void TUnicodeStreamReader::reset()
{
    fPutback = 0;
    if (fStream == nullptr)
        return;
    // Rewinding also clears the stream's end and error indicators, without which get() would stop
    // at once on ferror().
    rewind(fStream);
    fEnded = false;
    if (fFormat == kBigEndian || fFormat == kLittleEndian) {
        // A local error keeps an empty stream from being reported here; get() has set fEnded by
        // then, so the next read reports it.
        unsigned short error = kNoError;
        unsigned short unit = get(error);
        if (error == kNoError && unit != 0xFEFF && unit != 0xFFFE)
            putback(unit, error);
    }
}

unsigned short TUnicodeStreamReader::get(unsigned short& error)
{
    if (error != kNoError)
        return 0;
    // The slot is looked at before fEnded, so a unit put back is still delivered after the end. 0
    // can mean an empty slot because 16-bit input never yields a zero unit.
    if (fPutback != 0) {
        unsigned short unit = fPutback;
        fPutback = 0;
        return unit;
    }
    if (fEnded) {
        error = kEndOfInput;
        return 0;
    }
    if (fFormat == kEightBit) {
        int byte = getc(fStream);
        if (byte == EOF) {
            fEnded = true;
            error = kEndOfInput;
            return 0;
        }
        return static_cast<unsigned short>(byte);
    }
    int first = getc(fStream);
    int second = first == EOF ? EOF : getc(fStream);
    // A lone last byte, a read error and a zero unit all end 16-bit text. fEnded then holds until
    // reset().
    if (first == EOF || second == EOF || ferror(fStream) || (first == 0 && second == 0)) {
        fEnded = true;
        error = kEndOfInput;
        return 0;
    }
    // The bytes 20 AC give 0x20AC here and 0xAC20 in the little-endian case below.
    if (fFormat == kBigEndian)
        return static_cast<unsigned short>((first << 8) | second);
    return static_cast<unsigned short>((second << 8) | first);
}

// There is room for one unit in the 16-bit formats: a second putback without a get() between them
// would overwrite the first.
void TUnicodeStreamReader::putback(unsigned short unit, unsigned short& error)
{
    if (error != kNoError)
        return;
    // A reader made without a stream keeps the unit in its slot, in every
    // format, rather than hand ungetc a null stream.
    if (fFormat == kEightBit && fStream != nullptr)
        ungetc(unit & 0xFF, fStream);
    else
        fPutback = unit;
}

// ---- ResourceFormatReader -----------------------------------------------

ResourceFormatReader::ResourceFormatReader(FILE* stream, TUnicodeStreamReader::CharFormat format)
    : fReader(stream, format)
{
}

ResourceFormatReader::~ResourceFormatReader()
{
}

void ResourceFormatReader::reset()
{
    fReader.reset();
}

bool ResourceFormatReader::isWhitespace(unsigned short c)
{
    return c == 0x0009 || c == 0x000A || c == 0x000D || c == kSPACE || c == 0x2029;
}

bool ResourceFormatReader::isNewline(unsigned short c)
{
    return c == 0x000A || c == 0x000D || c == 0x2029;
}

bool ResourceFormatReader::isHexDigit(unsigned short c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The caller must have checked isHexDigit(): whatever is neither a decimal digit nor A to F is
// taken as a to f. 'B' gives 66 - 65 + 10 = 11.
static unsigned short hexValue(unsigned short c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned short>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned short>(c - 'A' + 10);
    return static_cast<unsigned short>(c - 'a' + 10);
}

void ResourceFormatReader::seekUntilNewline(unsigned short& error)
{
    for (;;) {
        unsigned short c = fReader.get(error);
        if (error != TUnicodeStreamReader::kNoError) {
            error = TUnicodeStreamReader::kEndInComment;
            return;
        }
        if (isNewline(c))
            return;
    }
}

void ResourceFormatReader::seekUntilEndOfComment(unsigned short& error)
{
    unsigned short c = fReader.get(error);
    for (;;) {
        if (error != TUnicodeStreamReader::kNoError) {
            error = TUnicodeStreamReader::kEndInComment;
            return;
        }
        if (c == kASTERISK) {
            c = fReader.get(error);
            if (error == TUnicodeStreamReader::kNoError && c == kSLASH)
                return;
            // Another "*" may start the closing pair: look at it again.
            continue;
        }
        c = fReader.get(error);
    }
}

// Comments are skipped even when white space is not. When "/" is returned, the unit after it may
// already fill the putback slot, so a caller must not put that "/" back.
unsigned short ResourceFormatReader::getNextChar(bool skipWhitespace, unsigned short& error)
{
    for (;;) {
        unsigned short c = fReader.get(error);
        if (error != TUnicodeStreamReader::kNoError)
            return 0;
        if (skipWhitespace && isWhitespace(c))
            continue;
        if (c != kSLASH)
            return c;
        unsigned short next = fReader.get(error);
        if (error == TUnicodeStreamReader::kEndOfInput) {
            // A "/" at the very end is an ordinary unit; the end is met
            // again by the next read.
            error = TUnicodeStreamReader::kNoError;
            return kSLASH;
        }
        if (next == kASTERISK) {
            seekUntilEndOfComment(error);
        } else if (next == kSLASH) {
            seekUntilNewline(error);
        } else {
            fReader.putback(next, error);
            return kSLASH;
        }
        if (error != TUnicodeStreamReader::kNoError)
            return 0;
    }
}

// Called with the "\" already read. An end of input directly after it leaves the error set, and
// the callers decide what that means.
unsigned short ResourceFormatReader::convertEscapeSequence(unsigned short& error)
{
    unsigned short c = fReader.get(error);
    if (error != TUnicodeStreamReader::kNoError)
        return 0;
    int digits = 0;
    switch (c) {
    case 'n': case 'N': return 0x000A;
    case 't': case 'T': return 0x0009;
    case 'u': case 'U': digits = 4; break;
    case 'x': case 'X': digits = 2; break;
    default: return c;
    }
    unsigned short value = 0;
    for (int i = 0; i < digits; ++i) {
        unsigned short d = fReader.get(error);
        if (error == TUnicodeStreamReader::kEndOfInput) {
            // The digits end with the input; the end is met again next.
            error = TUnicodeStreamReader::kNoError;
            break;
        }
        // Fewer digits are accepted, and the unit that stops them is kept: "\x4g" gives 4 and then
        // "g". Without any digit the value is 0.
        if (!isHexDigit(d)) {
            fReader.putback(d, error);
            break;
        }
        // Each digit shifts the earlier ones up by four bits: "20AC" goes through 2, 0x20 and
        // 0x20A to 0x20AC. Four digits just fill the 16 bits.
        value = static_cast<unsigned short>((value << 4) | hexValue(d));
    }
    return value;
}

// The token text is changed only for strings. At the end, kEndOfFile comes with the error still
// set, which also tells a plain end from one inside a comment.
int ResourceFormatReader::getNextToken(UnicodeString& token, unsigned short& error)
{
    unsigned short c = getNextChar(true, error);
    if (error != TUnicodeStreamReader::kNoError)
        return kEndOfFile;
    switch (c) {
    case kCOMMA: return kCommaToken;
    case kOPENBRACE: return kOpenBrace;
    case kCLOSEBRACE: return kCloseBrace;
    default: return getStringToken(c, token, error);
    }
}

// A string whose end is the end of the input is complete: its token is
// returned without an error, and the next read meets the end again.
static int endOfStringAtEnd(unsigned short& error)
{
    // Other errors, such as kEndInComment, stay set beside the kString result, so a caller has to
    // look at both.
    if (error == TUnicodeStreamReader::kEndOfInput)
        error = TUnicodeStreamReader::kNoError;
    return ResourceFormatReader::kString;
}

int ResourceFormatReader::getStringToken(unsigned short c, UnicodeString& token, unsigned short& error)
{
    token.remove();
    error = TUnicodeStreamReader::kNoError;
    for (;;) {
        // The blank depends on the text so far, not on the number of pieces: "ab" followed by cd
        // gives "ab cd", but an empty first piece adds none.
        if (token.size() > 0)
            token += kSPACE;
        if (c == kQUOTE) {
            for (;;) {
                // Reads the stream directly rather than through getNextChar(), so slashes, braces
                // and commas within quotes are plain text.
                unsigned short u = fReader.get(error);
                if (error != TUnicodeStreamReader::kNoError)
                    return kError;
                if (u == kQUOTE)
                    break;
                if (u == kESCAPE) {
                    u = convertEscapeSequence(error);
                    if (error != TUnicodeStreamReader::kNoError)
                        return kError;
                }
                token += u;
            }
        } else {
            // The converted unit is appended without being tested again, which lets an escaped
            // quote, brace or comma begin a string.
            if (c == kESCAPE) {
                c = convertEscapeSequence(error);
                if (error != TUnicodeStreamReader::kNoError)
                    return endOfStringAtEnd(error);
            }
            token += c;
            for (;;) {
                unsigned short u = getNextChar(false, error);
                if (error != TUnicodeStreamReader::kNoError)
                    return endOfStringAtEnd(error);
                // A quote starts a new piece even without white space before it: ab"cd" gives "ab
                // cd". The unit is put back because the read after this loop must see it again.
                if (u == kQUOTE || u == kOPENBRACE || u == kCLOSEBRACE) {
                    fReader.putback(u, error);
                    break;
                }
                if (u == kCOMMA) {
                    fReader.putback(u, error);
                    return kString;
                }
                if (isWhitespace(u))
                    break;
                if (u == kESCAPE) {
                    u = convertEscapeSequence(error);
                    if (error != TUnicodeStreamReader::kNoError)
                        return endOfStringAtEnd(error);
                }
                token += u;
            }
        }
        c = getNextChar(true, error);
        if (error != TUnicodeStreamReader::kNoError)
            return endOfStringAtEnd(error);
        // The delimiter goes back so that the next getNextToken() returns it as its own token. Any
        // other unit is the first of another piece, and the loop goes on with it.
        if (c == kOPENBRACE || c == kCLOSEBRACE || c == kCOMMA) {
            fReader.putback(c, error);
            return kString;
        }
    }
}
