// UnicodeString: a mutable string of 16-bit code units.
//
// The string owns growable storage (or, when built over a caller's buffer,
// aliases it until it has to grow), caches its hash code and has a bogus
// state marking a string whose storage could not be had or whose content
// could not be read or converted. Operations on a bogus string do nothing
// or answer their "not found" value.
//
// Positions and lengths are in code units. Every editing operation clamps
// them: a negative start or length counts as 0, a start beyond the length
// as the length, a length beyond what remains is cut.
//
// The conversions from and to named encodings (a constructor taking an
// encoding name, toCString, toCStringTruncate) belong to the conversion
// library's front end and are defined with it, in nls/.

#ifndef OST_UNICODE_UNISTRING_H
#define OST_UNICODE_UNISTRING_H

#include <stdint.h>
#include <stdio.h>

#include <iosfwd>
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class Locale;

class UnicodeString {
public:
    static constexpr int32_t kInvalidHashCode = 0;
    static constexpr int32_t kEmptyHashCode = 1;
    // Counts that mean "everything from the start on".
    static constexpr int32_t kToEnd = INT32_MAX;

    UnicodeString();
    UnicodeString(const UnicodeString& that);
    // From zero-terminated 16-bit text (null gives the empty string).
    UnicodeString(const unsigned short* text);
    UnicodeString(const unsigned short* text, int32_t length);
    // From zero-terminated 8-bit text, each byte widened to the unit of the
    // same value (null gives the empty string).
    UnicodeString(const char* text);
    // Over the caller's buffer of capacity units, of which length are in
    // use. The buffer is never freed by the string; the string leaves it
    // when it has to grow beyond the capacity.
    UnicodeString(unsigned short* buffer, int32_t length, int32_t capacity);
    ~UnicodeString();

    UnicodeString& operator=(const UnicodeString& that);

    // Storage.
    int32_t size() const { return fLength; }
    int32_t capacity() const { return fCapacity; }
    bool isBogus() const { return fBogus; }
    void setToBogus();
    // Sets the length; new units are not initialised. Grows the storage to
    // (3 * n) / 2 + 64 units when n is not below the capacity.
    void resize(int32_t newLength);
    // The units, not zero-terminated (null when there is no storage).
    const unsigned short* getBuffer() const { return fBogus ? nullptr : fBuffer; }
    // The units followed by a zero unit (growing when needed); null for a
    // bogus string or when the storage cannot be had.
    operator const unsigned short*();
    // Hands the storage to the caller (free with delete[], unless it was
    // the caller's own alias buffer) and leaves the string empty without
    // storage. Null when the string had none.
    unsigned short* orphanStorage();

    unsigned short operator[](int32_t offset) const;
    unsigned short charAt(int32_t offset) const { return (*this)[offset]; }

    // Cached hash over every unit, or every (length / 64)-th unit of
    // strings of 128 units and more; never 0.
    int32_t hashCode() const;

    static int32_t lengthOf(const unsigned short* text);
    static int32_t lengthOf(const char* text);
    // Copies count units from source to destination (correct when they
    // overlap); the 8-bit forms widen bytes or keep each unit's low byte.
    static void copy(const unsigned short* source, unsigned short* destination, int32_t count);
    static void copy(const char* source, unsigned short* destination, int32_t count);
    static void copy(const unsigned short* source, char* destination, int32_t count);

    // Comparison: -1, 0, 1 by unsigned unit values; a prefix is less.
    static int8_t doCompare(const unsigned short* text, int32_t length,
                            const unsigned short* other, int32_t otherLength);
    int8_t compare(const UnicodeString& that) const;
    int8_t compare(const unsigned short* text) const;
    int8_t compare(const unsigned short* text, int32_t length) const;
    int8_t compare(int32_t start, int32_t length, const UnicodeString& that,
                   int32_t thatStart, int32_t thatLength) const;
    int8_t compareBetween(int32_t start, int32_t limit, const UnicodeString& that,
                          int32_t thatStart, int32_t thatLimit) const;
    // Against zero-terminated 8-bit text whose bytes are read as signed
    // characters (so bytes 0x80..0xFF sort below every unit).
    int8_t compare(const char* text) const;
    int8_t compareIgnoreCase(const UnicodeString& that) const;
    int8_t compareIgnoreCase(const unsigned short* text) const;
    int8_t compareIgnoreCase(const unsigned short* text, int32_t length) const;
    int8_t compareIgnoreCase(const char* text) const;

    bool operator==(const UnicodeString& that) const;
    bool operator!=(const UnicodeString& that) const { return !(*this == that); }

    bool startsWith(const UnicodeString& that) const;
    bool endsWith(const UnicodeString& that) const;

    // Searches give a position or -1. The unit forms look at count units
    // from start (forward) or before start (backward).
    int32_t indexOf(unsigned short unit, int32_t start = 0, int32_t count = kToEnd) const;
    int32_t lastIndexOf(unsigned short unit, int32_t start = kToEnd, int32_t count = kToEnd) const;
    // The first / last complete occurrence of that lying within the units
    // start .. start + count - 1 (forward) or within the count units before
    // start (backward). An empty or bogus that is never found.
    int32_t indexOf(const UnicodeString& that, int32_t start = 0, int32_t count = kToEnd) const;
    int32_t lastIndexOf(const UnicodeString& that, int32_t start = kToEnd, int32_t count = kToEnd) const;

    // Editing. Each returns *this.
    UnicodeString& replace(int32_t start, int32_t length, const UnicodeString& that,
                           int32_t thatStart = 0, int32_t thatLength = kToEnd);
    UnicodeString& replace(int32_t start, int32_t length, const unsigned short* text, int32_t textLength);
    UnicodeString& replace(int32_t start, int32_t length, const unsigned short* text);
    UnicodeString& replace(int32_t start, int32_t length, const char* text);
    UnicodeString& replaceBetween(int32_t start, int32_t limit, const UnicodeString& that,
                                  int32_t thatStart = 0, int32_t thatLimit = kToEnd);
    UnicodeString& operator+=(const UnicodeString& that);
    UnicodeString& operator+=(unsigned short unit);
    UnicodeString& insert(int32_t position, const UnicodeString& that);
    UnicodeString& remove();
    UnicodeString& remove(int32_t start, int32_t length = kToEnd);
    UnicodeString& removeBetween(int32_t start, int32_t limit = kToEnd);

    // Copies of a piece: into another string (replacing its content), into
    // a 16-bit array, or into an 8-bit array keeping each unit's low byte.
    // The arrays must hold the piece; nothing is terminated.
    void extract(int32_t start, int32_t length, UnicodeString& destination) const;
    void extract(int32_t start, int32_t length, unsigned short* destination) const;
    void extract(int32_t start, int32_t length, char* destination) const;
    void extractBetween(int32_t start, int32_t limit, UnicodeString& destination) const;

    // Replaces every occurrence of oldText by newText, left to right, within
    // start .. start + length - 1; the search resumes after each inserted
    // text. An empty oldText replaces nothing.
    UnicodeString& findAndReplace(const UnicodeString& oldText, const UnicodeString& newText,
                                  int32_t start = 0, int32_t length = kToEnd);

    // Removes leading and trailing blanks and space separators.
    UnicodeString& trim();
    void trim(UnicodeString& result) const;

    // Grow to targetLength with fill units in front / behind; false when
    // the string is already that long.
    bool padLeading(int32_t targetLength, unsigned short fill = 0x0020);
    bool padTrailing(int32_t targetLength, unsigned short fill = 0x0020);
    // Cut to targetLength; false when the string is not longer.
    bool truncate(int32_t targetLength);

    UnicodeString& reverse();
    UnicodeString& reverse(int32_t start, int32_t limit);

    // Case mapping in place, with the Turkish, Greek and German rules for
    // the languages "tr", "el" and "de"; the forms without a locale use the
    // default locale.
    UnicodeString& toLower();
    UnicodeString& toLower(const Locale& locale);
    UnicodeString& toUpper();
    UnicodeString& toUpper(const Locale& locale);

    // Display cells of a piece; units of display-dependent width count 2
    // when asian is true, else 1.
    int32_t numDisplayCells(int32_t start = 0, int32_t length = kToEnd, bool asian = true) const;

    // Stream form: the length as 4 bytes, then each unit as 2 bytes, most
    // significant first. streamOut writes nothing on a stream already in
    // error and stops at the first error; it returns false when the stream
    // is in error afterwards. streamIn replaces the content and makes the
    // string bogus when the stream is in error or at its end, the length is
    // negative, or the units are cut short.
    bool streamOut(FILE* stream) const;
    void streamIn(FILE* stream);

    // ---- Conversions to and from named encodings ----
    // These go through the conversion library and are defined with its
    // front end (nls/unistrconv.cpp); link ost_nls to use them.

    // The 8-bit text (null counts as empty) converted from the named
    // encoding. Without a converter to UCS-2, or when the conversion fails,
    // the string holds the bytes widened to units and is marked bogus (the
    // units stay readable to toCString and toCStringTruncate).
    UnicodeString(const char* text, const char* encoding);
    // A new zero-terminated array (delete[]) holding the units converted to
    // the named encoding; toCStringTruncate() when there is no converter or
    // the conversion does not end with NLS_SUCCESS. Null only when memory
    // runs out.
    char* toCString(const char* encoding) const;
    // A new array (delete[]) of length + 1 bytes: the low byte of each
    // unit, then 0.
    char* toCStringTruncate() const;
    // compareIgnoreCase of the 8-bit text read in the named encoding, as
    // the constructor above reads it (inline, so that only its callers
    // need the conversion library).
    int8_t compareIgnoreCase(const char* text, const char* encoding) const
    {
        return compareIgnoreCase(UnicodeString(text, encoding));
    }

private:
    // Makes room for newLength units keeping the first min(length,
    // newLength); false (and bogus) when storage cannot be had.
    bool grow(int32_t newLength);
    void clampPiece(int32_t& start, int32_t& length) const;
    void releaseStorage();
    bool assign(const unsigned short* text, int32_t length, int32_t capacity);
    UnicodeString& doReplace(int32_t start, int32_t length, const unsigned short* text, int32_t textLength);
    UnicodeString& doReplaceBytes(int32_t start, int32_t length, const char* text, int32_t textLength);
    int32_t doIndexOf(const unsigned short* text, int32_t textLength, int32_t start, int32_t count) const;

    unsigned short* fBuffer;
    int32_t fLength;
    int32_t fCapacity;
    mutable int32_t fHashCode;
    bool fAlias;
    bool fBogus;
};

// Printable ASCII and the line feed as themselves, every other unit as
// "[$" hex "]"; flushes the stream.
std::ostream& operator<<(std::ostream& stream, const UnicodeString& string);

OST_EXPORT_END

#endif
