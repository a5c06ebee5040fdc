// UnicodeString: storage, comparison, search, editing, case mapping,
// display cells and the stream forms.
//
// Storage grows to (3 * n) / 2 + 64 units whenever n units do not fit
// strictly below the capacity; that rule is what callers that size buffers
// from a string's capacity rely on.

#include "unicode/unistring.h"

#include "unicode/ulocale.h"
#include "unicode/unicode.h"

#include <new>
#include <ostream>
#include <string.h>

namespace {

// Keeps 16-bit text in one block described by a pointer, a length and a capacity, with a lazily
// computed hash beside it. Insertions, removals and replacements funnel into doReplace, which
// clamps the piece, asks grow for room and shifts the tail; padding, reversing and case mapping
// write the units directly. Code that changes units or the length must set the hash back to
// kInvalidHashCode, or hashCode keeps answering for the old content. A failed allocation ends in
// setToBogus, which sets the length to 0, so code that goes on after grow or doReplace has to look
// at the result or at fBogus first.
const unsigned short kSpace = 0x0020;

// Tests low first, so low wins if high is below it. Callers pass a low of 0 or an already clamped
// start, which keeps the range valid.
int32_t clampTo(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

void copyUnits(unsigned short* destination, const unsigned short* source, int32_t count)
{
    // The test keeps a null pointer with a count of 0 away from memmove and stops a negative count
    // from turning into a huge size_t. memmove is needed because callers shift tails within one
    // buffer.
    if (count > 0)
        memmove(destination, source, sizeof(unsigned short) * static_cast<size_t>(count));
}

} // namespace

UnicodeString::UnicodeString()
    : fBuffer(nullptr), fLength(0), fCapacity(0), fHashCode(kEmptyHashCode), fAlias(false), fBogus(false)
{
}

// The members must be set before the assignment, because assign frees the old fBuffer and would
// otherwise delete an indeterminate pointer. Copying a bogus string gives a bogus string.
UnicodeString::UnicodeString(const UnicodeString& that)
    : fBuffer(nullptr), fLength(0), fCapacity(0), fHashCode(kEmptyHashCode), fAlias(false), fBogus(false)
{
    *this = that;
}

UnicodeString::UnicodeString(const unsigned short* text)
    : UnicodeString(text, lengthOf(text))
{
}

UnicodeString::UnicodeString(const unsigned short* text, int32_t length)
    : fBuffer(nullptr), fLength(0), fCapacity(0), fHashCode(kEmptyHashCode), fAlias(false), fBogus(false)
{
    // Null text or a length of 0 or less leaves an empty string without storage, and its hash
    // stays kEmptyHashCode.
    if (text != nullptr && length > 0)
        doReplace(0, 0, text, length);
}

UnicodeString::UnicodeString(const char* text)
    : fBuffer(nullptr), fLength(0), fCapacity(0), fHashCode(kEmptyHashCode), fAlias(false), fBogus(false)
{
    int32_t n = lengthOf(text);
    if (n > 0)
        doReplaceBytes(0, 0, text, n);
}

// Copies nothing: edits write straight into the caller's buffer as long as the new length stays
// strictly below capacity. The buffer must therefore outlive the string, or at least its use as
// storage.
UnicodeString::UnicodeString(unsigned short* buffer, int32_t length, int32_t capacity)
    : fBuffer(buffer), fLength(0), fCapacity(0), fHashCode(kInvalidHashCode), fAlias(true), fBogus(false)
{
    // An unusable buffer gives an ordinary empty string; fAlias has to be cleared so that storage
    // allocated later is freed.
    if (buffer == nullptr || capacity < 0) {
        fBuffer = nullptr;
        fAlias = false;
        fHashCode = kEmptyHashCode;
        return;
    }
    fCapacity = capacity;
    // A length beyond the capacity is cut to it, so fLength <= fCapacity holds from the start.
    fLength = clampTo(length, 0, capacity);
}

UnicodeString::~UnicodeString()
{
    releaseStorage();
}

// Leaves fLength and fHashCode as they are; callers that keep using the string must set them to
// match the new storage.
void UnicodeString::releaseStorage()
{
    // An aliased buffer belongs to the caller and is merely forgotten here.
    if (!fAlias)
        delete[] fBuffer;
    fBuffer = nullptr;
    fCapacity = 0;
    fAlias = false;
}

UnicodeString& UnicodeString::operator=(const UnicodeString& that)
{
    // Self-assignment would only reallocate and copy the same units.
    if (this == &that)
        return *this;
    if (that.fBogus) {
        setToBogus();
        return *this;
    }
    // Assigning a good string is one of the ways out of the bogus state. The flag is cleared
    // before assign, which sets it again if memory runs out.
    fBogus = false;
    // Passing the source's capacity gives the copy the same capacity, not one computed from its
    // length. The copy owns its storage even when the source is an alias.
    if (!assign(that.fBuffer, that.fLength, that.fCapacity))
        return *this;
    // Must follow assign, which invalidates the hash. Equal content has an equal hash, so a value
    // already computed for the source is reused.
    fHashCode = that.fHashCode;
    return *this;
}

// Replaces the content by a copy of length units in storage of capacity
// units (no storage when capacity is 0).
bool UnicodeString::assign(const unsigned short* text, int32_t length, int32_t capacity)
{
    unsigned short* storage = nullptr;
    if (capacity > 0) {
        storage = new (std::nothrow) unsigned short[capacity];
        if (storage == nullptr) {
            setToBogus();
            return false;
        }
        copyUnits(storage, text, length);
    }
    releaseStorage();
    fBuffer = storage;
    fCapacity = capacity;
    fLength = length;
    fHashCode = kInvalidHashCode;
    return true;
}

void UnicodeString::setToBogus()
{
    fBogus = true;
    // Owned storage is freed, while an alias keeps its buffer and capacity, so a string that later
    // leaves the bogus state through extract or streamIn can write into the caller's buffer again.
    if (!fAlias) {
        delete[] fBuffer;
        fBuffer = nullptr;
        fCapacity = 0;
    }
    fLength = 0;
    fHashCode = kInvalidHashCode;
}

// Sets fLength as well as the capacity, for shrinking as well as growing. Units beyond the old
// length hold whatever the storage contained, so the caller must fill them. Pointers into the old
// buffer may be dangling afterwards.
bool UnicodeString::grow(int32_t newLength)
{
    if (fBogus)
        return false;
    if (newLength < 0)
        newLength = 0;
    fHashCode = kInvalidHashCode;
    // The comparison is strict so that one spare unit remains for the terminator that the pointer
    // conversion writes. A length equal to the capacity therefore reallocates.
    if (newLength < fCapacity) {
        fLength = newLength;
        return true;
    }
    // For 10 units this gives 30 / 2 + 64 = 79. The product is formed in 64 bits because 3 * n
    // overflows 32 bits once n exceeds 715827882; a result above INT32_MAX leaves storage null and
    // ends as an allocation failure.
    int64_t wanted = (3 * static_cast<int64_t>(newLength)) / 2 + 64;
    unsigned short* storage = nullptr;
    if (wanted <= INT32_MAX)
        storage = new (std::nothrow) unsigned short[static_cast<size_t>(wanted)];
    if (storage == nullptr) {
        setToBogus();
        return false;
    }
    // Copies the smaller of both lengths, and must come before releaseStorage, which may free the
    // source.
    copyUnits(storage, fBuffer, fLength < newLength ? fLength : newLength);
    releaseStorage();
    fBuffer = storage;
    fCapacity = static_cast<int32_t>(wanted);
    fLength = newLength;
    return true;
}

void UnicodeString::resize(int32_t newLength)
{
    grow(newLength);
}

// Not const, because it may reallocate to make room for the terminator. The pointer is valid until
// the next change of storage, and later edits do not keep the terminator in place.
UnicodeString::operator const unsigned short*()
{
    if (fBogus)
        return nullptr;
    // Growing to the present length changes no unit but raises the capacity to at least 64 and
    // above the length, so index fLength becomes writable.
    if (fLength >= fCapacity && !grow(fLength))
        return nullptr;
    fBuffer[fLength] = 0;
    return fBuffer;
}

// The result does not tell whether the buffer was an alias, so the caller has to know that before
// deleting it.
unsigned short* UnicodeString::orphanStorage()
{
    unsigned short* storage = fBuffer;
    fBuffer = nullptr;
    fCapacity = 0;
    fLength = 0;
    fAlias = false;
    fHashCode = kEmptyHashCode;
    return storage;
}

unsigned short UnicodeString::operator[](int32_t offset) const
{
    // An offset out of range answers 0, which looks the same as a stored zero unit; callers that
    // must tell them apart compare with size().
    if (fBogus || offset < 0 || offset >= fLength)
        return 0;
    return fBuffer[offset];
}

int32_t UnicodeString::hashCode() const
{
    // kInvalidHashCode is 0 and means "not computed yet". This const method writes the mutable
    // cache, so even concurrent readers of one string need outside synchronisation.
    if (fHashCode == kInvalidHashCode) {
        // Long strings sample every (n / 64)-th unit so that hashing stays
        // cheap; the 32-bit arithmetic wraps.
        int32_t step = fLength < 128 ? 1 : fLength / 64;
        uint32_t hash = 0;
        for (int32_t i = 0; i < fLength; i += step)
            hash = hash * 37u + fBuffer[i];
        fHashCode = static_cast<int32_t>(hash);
        // A computed 0 would read as "not computed", so it is stored as 1. An empty string also
        // arrives here with 0, which agrees with the kEmptyHashCode set by the constructors.
        if (fHashCode == kInvalidHashCode)
            fHashCode = kEmptyHashCode;
    }
    return fHashCode;
}

int32_t UnicodeString::lengthOf(const unsigned short* text)
{
    return Unicode::length(text);
}

int32_t UnicodeString::lengthOf(const char* text)
{
    return text == nullptr ? 0 : static_cast<int32_t>(strlen(text));
}

void UnicodeString::copy(const unsigned short* source, unsigned short* destination, int32_t count)
{
    copyUnits(destination, source, count);
}

void UnicodeString::copy(const char* source, unsigned short* destination, int32_t count)
{
    // Going through unsigned char keeps bytes 0x80..0xFF as units 0x0080..0x00FF; a plain char
    // could be signed and give 0xFF80..0xFFFF.
    for (int32_t i = 0; i < count; ++i)
        destination[i] = static_cast<unsigned char>(source[i]);
}

void UnicodeString::copy(const unsigned short* source, char* destination, int32_t count)
{
    // The high byte is lost: 0x0141 becomes 0x41.
    for (int32_t i = 0; i < count; ++i)
        destination[i] = static_cast<char>(source[i] & 0xFF);
}

// ---- comparison ---------------------------------------------------------

int8_t UnicodeString::doCompare(const unsigned short* text, int32_t length,
                                const unsigned short* other, int32_t otherLength)
{
    return Unicode::compare(text, length, other, otherLength);
}

// A bogus string has length 0 and so takes part as an empty one; operator== is the comparison that
// tells the two apart.
int8_t UnicodeString::compare(const UnicodeString& that) const
{
    return doCompare(fBuffer, fLength, that.fBuffer, that.fLength);
}

int8_t UnicodeString::compare(const unsigned short* text) const
{
    return doCompare(fBuffer, fLength, text, lengthOf(text));
}

int8_t UnicodeString::compare(const unsigned short* text, int32_t length) const
{
    // A null text counts as empty whatever length was passed.
    if (text == nullptr)
        length = 0;
    return doCompare(fBuffer, fLength, text, length);
}

// The length is clamped against the already clamped start, so start + length never exceeds fLength
// and cannot overflow. With 5 units, (3, kToEnd) becomes (3, 2). A negative start moves to 0
// without shortening the length: (-2, 4) becomes (0, 4).
void UnicodeString::clampPiece(int32_t& start, int32_t& length) const
{
    start = clampTo(start, 0, fLength);
    length = clampTo(length, 0, fLength - start);
}

int8_t UnicodeString::compare(int32_t start, int32_t length, const UnicodeString& that,
                              int32_t thatStart, int32_t thatLength) const
{
    clampPiece(start, length);
    that.clampPiece(thatStart, thatLength);
    return doCompare(fBuffer + (fBuffer ? start : 0), length,
                     that.fBuffer + (that.fBuffer ? thatStart : 0), thatLength);
}

int8_t UnicodeString::compareBetween(int32_t start, int32_t limit, const UnicodeString& that,
                                     int32_t thatStart, int32_t thatLimit) const
{
    // The starts are clamped first because they are the lower bounds for the limits. A limit
    // before its start gives an empty piece, not a negative length.
    start = clampTo(start, 0, fLength);
    thatStart = clampTo(thatStart, 0, that.fLength);
    return compare(start, clampTo(limit, start, fLength) - start, that, thatStart,
                   clampTo(thatLimit, thatStart, that.fLength) - thatStart);
}

// The 8-bit comparisons read each byte as a signed character, as the
// stored texts they were written for were compared; bytes 0x80..0xFF thus
// sort below every unit.
int8_t UnicodeString::compare(const char* text) const
{
    if (text == nullptr)
        text = "";
    for (int32_t i = 0;; ++i) {
        // The end of this string is tested before fBuffer is read, which also covers a string with
        // no storage. If the text goes on, this string is a proper prefix and sorts first.
        if (i == fLength)
            return text[i] != '\0' ? -1 : 0;
        if (text[i] == '\0')
            return 1;
        int32_t a = fBuffer[i];
        int32_t b = static_cast<signed char>(text[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
}

int8_t UnicodeString::compareIgnoreCase(const UnicodeString& that) const
{
    return Unicode::compareIgnoreCase(fBuffer, fLength, that.fBuffer, that.fLength);
}

int8_t UnicodeString::compareIgnoreCase(const unsigned short* text) const
{
    return Unicode::compareIgnoreCase(fBuffer, fLength, text, lengthOf(text));
}

int8_t UnicodeString::compareIgnoreCase(const unsigned short* text, int32_t length) const
{
    if (text == nullptr)
        length = 0;
    return Unicode::compareIgnoreCase(fBuffer, fLength, text, length);
}

int8_t UnicodeString::compareIgnoreCase(const char* text) const
{
    if (text == nullptr)
        text = "";
    for (int32_t i = 0;; ++i) {
        if (i == fLength)
            return text[i] != '\0' ? -1 : 0;
        if (text[i] == '\0')
            return 1;
        int32_t a = Unicode::toUpperCase(fBuffer[i]);
        int32_t b = static_cast<signed char>(text[i]);
        // Negative values skip the mapping: converted to a unit, -1 would become 0xFFFF and no
        // longer sort below the stored units.
        if (b >= 0)
            b = Unicode::toUpperCase(static_cast<unsigned short>(b));
        if (a != b)
            return a < b ? -1 : 1;
    }
}

bool UnicodeString::operator==(const UnicodeString& that) const
{
    // Bogus strings equal each other and nothing else, so a bogus string differs from an empty one
    // although both have length 0.
    if (fBogus || that.fBogus)
        return fBogus && that.fBogus;
    return fLength == that.fLength && compare(that) == 0;
}

bool UnicodeString::startsWith(const UnicodeString& that) const
{
    // The length test must come first, since the comparison reads that.fLength units from this
    // buffer. An empty argument that is not bogus passes it.
    if (fBogus || that.fBogus || that.fLength > fLength)
        return false;
    return doCompare(fBuffer, that.fLength, that.fBuffer, that.fLength) == 0;
}

bool UnicodeString::endsWith(const UnicodeString& that) const
{
    if (fBogus || that.fBogus || that.fLength > fLength)
        return false;
    const unsigned short* tail = fBuffer ? fBuffer + (fLength - that.fLength) : nullptr;
    return doCompare(tail, that.fLength, that.fBuffer, that.fLength) == 0;
}

// ---- search -------------------------------------------------------------

int32_t UnicodeString::indexOf(unsigned short unit, int32_t start, int32_t count) const
{
    if (fBogus)
        return -1;
    clampPiece(start, count);
    for (int32_t i = start; i < start + count; ++i) {
        if (fBuffer[i] == unit)
            return i;
    }
    return -1;
}

int32_t UnicodeString::lastIndexOf(unsigned short unit, int32_t start, int32_t count) const
{
    // start is exclusive here: the scan begins at start - 1, so a start of 0 has nothing before
    // it. Unlike in the forward search, a negative start finds nothing.
    if (fBogus || start <= 0 || count <= 0)
        return -1;
    int32_t end = start < fLength ? start : fLength;
    // Taking the smaller of count and end keeps stop at 0 or above, even for a count of kToEnd.
    int32_t stop = end - (count < end ? count : end);
    for (int32_t i = end - 1; i >= stop; --i) {
        if (fBuffer[i] == unit)
            return i;
    }
    return -1;
}

// The first complete occurrence of text within the units start .. start +
// count - 1. After a partial match the search resumes one unit after where
// that match began, so a pattern whose beginning repeats inside a partial
// match ("aab" in "aaab") is still found.
int32_t UnicodeString::doIndexOf(const unsigned short* text, int32_t textLength,
                                 int32_t start, int32_t count) const
{
    clampPiece(start, count);
    if (textLength <= 0)
        return -1;
    // The bound makes the whole pattern fit inside the piece, so memcmp never reads past it. A
    // pattern longer than the piece skips the loop.
    for (int32_t p = start; p + textLength <= start + count; ++p) {
        if (memcmp(fBuffer + p, text, sizeof(unsigned short) * static_cast<size_t>(textLength)) == 0)
            return p;
    }
    return -1;
}

int32_t UnicodeString::indexOf(const UnicodeString& that, int32_t start, int32_t count) const
{
    if (fBogus || that.fBogus)
        return -1;
    return doIndexOf(that.fBuffer, that.fLength, start, count);
}

int32_t UnicodeString::lastIndexOf(const UnicodeString& that, int32_t start, int32_t count) const
{
    if (fBogus || that.fBogus || that.fLength == 0 || start <= 0 || count <= 0)
        return -1;
    int32_t end = start < fLength ? start : fLength;
    int32_t stop = end - (count < end ? count : end);
    // The match must end at or before end. Searching "abc" in "abcabc" with start 5 begins at p =
    // 2 and finds 0; the occurrence at 3 would need unit 5. If the pattern is longer than the
    // range, p starts below stop and nothing is read.
    for (int32_t p = end - that.fLength; p >= stop; --p) {
        if (memcmp(fBuffer + p, that.fBuffer, sizeof(unsigned short) * static_cast<size_t>(that.fLength)) == 0)
            return p;
    }
    return -1;
}

// ---- editing ------------------------------------------------------------

// Replaces the clamped piece start .. start + length - 1 by textLength
// units of text, which may lie inside this string's own storage.
UnicodeString& UnicodeString::doReplace(int32_t start, int32_t length,
                                        const unsigned short* text, int32_t textLength)
{
    if (fBogus)
        return *this;
    clampPiece(start, length);
    if (text == nullptr || textLength < 0)
        textLength = 0;
    int64_t total = static_cast<int64_t>(fLength) - length + textLength;
    // Half of INT32_MAX leaves room for the growth rule: one and a half times this limit plus 64
    // still fits an int32_t. The total is 64-bit so that the sum cannot wrap before this test.
    if (total > INT32_MAX / 2) {
        setToBogus();
        return *this;
    }
    // A piece of this very string would be moved or freed under our feet.
    unsigned short* own = nullptr;
    // Tested against the capacity, not the length, so text in the unused part of the block counts
    // as own storage too.
    if (textLength > 0 && fBuffer != nullptr && text >= fBuffer && text < fBuffer + fCapacity) {
        own = new (std::nothrow) unsigned short[textLength];
        if (own == nullptr) {
            setToBogus();
            return *this;
        }
        copyUnits(own, text, textLength);
        text = own;
    }
    const int32_t oldLength = fLength;
    const int32_t newLength = static_cast<int32_t>(total);
    // The number of units behind the replaced piece. Replacing 2 units at 1 in "abcdef" by "XYZW"
    // gives total 8 and tail 3; "def" moves from 3 to 5 and the text lands at 1, giving
    // "aXYZWdef".
    const int32_t tail = oldLength - start - length;
    if (newLength > oldLength) {
        // When lengthening, room must exist before the tail moves right. grow has kept the old
        // units, and fBuffer has to be read again after it because the block may have changed.
        if (grow(newLength))
            copyUnits(fBuffer + start + textLength, fBuffer + start + length, tail);
    } else {
        // When shortening, the tail moves left first, while the old units are still in place; grow
        // may then reallocate and would copy just the first newLength units.
        if (fBuffer != nullptr)
            copyUnits(fBuffer + start + textLength, fBuffer + start + length, tail);
        // Skipped when nothing changes, so removing an empty piece from a string without storage
        // does not allocate.
        if (newLength != oldLength || textLength > 0)
            grow(newLength);
    }
    if (!fBogus)
        copyUnits(fBuffer + start, text, textLength);
    fHashCode = kInvalidHashCode;
    delete[] own;
    return *this;
}

UnicodeString& UnicodeString::doReplaceBytes(int32_t start, int32_t length,
                                             const char* text, int32_t textLength)
{
    if (fBogus)
        return *this;
    // Without text this is a plain removal of the piece; the hand-over to doReplace still clamps
    // it.
    if (text == nullptr || textLength <= 0)
        return doReplace(start, length, nullptr, 0);
    unsigned short* units = new (std::nothrow) unsigned short[textLength];
    if (units == nullptr) {
        setToBogus();
        return *this;
    }
    copy(text, units, textLength);
    doReplace(start, length, units, textLength);
    delete[] units;
    return *this;
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const UnicodeString& that,
                                      int32_t thatStart, int32_t thatLength)
{
    // A bogus source leaves this string as it was; the bogus state is not passed on.
    if (that.fBogus)
        return *this;
    that.clampPiece(thatStart, thatLength);
    return doReplace(start, length, that.fBuffer ? that.fBuffer + thatStart : nullptr, thatLength);
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length,
                                      const unsigned short* text, int32_t textLength)
{
    return doReplace(start, length, text, textLength);
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const unsigned short* text)
{
    return doReplace(start, length, text, lengthOf(text));
}

UnicodeString& UnicodeString::replace(int32_t start, int32_t length, const char* text)
{
    return doReplaceBytes(start, length, text, lengthOf(text));
}

UnicodeString& UnicodeString::replaceBetween(int32_t start, int32_t limit, const UnicodeString& that,
                                             int32_t thatStart, int32_t thatLimit)
{
    start = clampTo(start, 0, fLength);
    thatStart = clampTo(thatStart, 0, that.fLength);
    return replace(start, clampTo(limit, start, fLength) - start, that, thatStart,
                   clampTo(thatLimit, thatStart, that.fLength) - thatStart);
}

UnicodeString& UnicodeString::operator+=(const UnicodeString& that)
{
    return replace(fLength, 0, that);
}

UnicodeString& UnicodeString::operator+=(unsigned short unit)
{
    // unit is a parameter with its own address outside the buffer, so it stays readable while
    // doReplace reallocates.
    return doReplace(fLength, 0, &unit, 1);
}

UnicodeString& UnicodeString::insert(int32_t position, const UnicodeString& that)
{
    return replace(position, 0, that);
}

// Empties the string but keeps its storage for reuse.
UnicodeString& UnicodeString::remove()
{
    return remove(0, fLength);
}

UnicodeString& UnicodeString::remove(int32_t start, int32_t length)
{
    return doReplace(start, length, nullptr, 0);
}

UnicodeString& UnicodeString::removeBetween(int32_t start, int32_t limit)
{
    start = clampTo(start, 0, fLength);
    return remove(start, clampTo(limit, start, fLength) - start);
}

void UnicodeString::extract(int32_t start, int32_t length, UnicodeString& destination) const
{
    // A bogus source makes the destination bogus, in contrast to replace, which ignores a bogus
    // argument.
    if (fBogus) {
        destination.setToBogus();
        return;
    }
    clampPiece(start, length);
    // Has to be cleared before doReplace, which returns at once on a bogus string. The destination
    // may be this very string, since doReplace copies text lying in its own storage first.
    destination.fBogus = false;
    destination.doReplace(0, destination.fLength, fBuffer ? fBuffer + start : nullptr, length);
}

void UnicodeString::extract(int32_t start, int32_t length, unsigned short* destination) const
{
    if (fBogus || destination == nullptr)
        return;
    clampPiece(start, length);
    if (length > 0)
        copyUnits(destination, fBuffer + start, length);
}

void UnicodeString::extract(int32_t start, int32_t length, char* destination) const
{
    if (fBogus || destination == nullptr)
        return;
    clampPiece(start, length);
    if (length > 0)
        copy(fBuffer + start, destination, length);
}

void UnicodeString::extractBetween(int32_t start, int32_t limit, UnicodeString& destination) const
{
    start = clampTo(start, 0, fLength);
    extract(start, clampTo(limit, start, fLength) - start, destination);
}

UnicodeString& UnicodeString::findAndReplace(const UnicodeString& oldText, const UnicodeString& newText,
                                             int32_t start, int32_t length)
{
    // An empty oldText would match without advancing, so it is turned away here.
    if (fBogus || oldText.fBogus || newText.fBogus || oldText.fLength == 0)
        return *this;
    if (&oldText == this || &newText == this) {
        // The texts must not change while this string does.
        UnicodeString oldCopy(oldText), newCopy(newText);
        // The copies are different objects from this string, so the call recurses once at most. If
        // a copy failed it is bogus, and the first test returns without a change.
        return findAndReplace(oldCopy, newCopy, start, length);
    }
    clampPiece(start, length);
    int32_t end = start + length;
    int32_t position = start;
    while (position < end) {
        int32_t found = indexOf(oldText, position, end - position);
        if (found < 0)
            break;
        replace(found, oldText.fLength, newText);
        if (fBogus)
            break;
        // Continuing behind the inserted text keeps it from being matched again, and end moves
        // with the change in length so that the same original units stay in range. Replacing "aa"
        // by "a" in "aaaa" finds 0 (position 1, end 3), then 1 (position 2, end 2), and stops with
        // "aa".
        position = found + newText.fLength;
        end += newText.fLength - oldText.fLength;
    }
    return *this;
}

static bool isTrimmable(unsigned short unit)
{
    return unit == kSpace || Unicode::getType(unit) == Unicode::SPACE_SEPARATOR;
}

UnicodeString& UnicodeString::trim()
{
    if (fBogus)
        return *this;
    int32_t end = fLength;
    while (end > 0 && isTrimmable(fBuffer[end - 1]))
        --end;
    int32_t begin = 0;
    // Stopping at end keeps a string made up of blanks from being counted twice: end is then 0 and
    // begin stays 0.
    while (begin < end && isTrimmable(fBuffer[begin]))
        ++begin;
    // The tail goes first because begin still counts from the front; cutting the front first would
    // shift the positions held in end. It also leaves fewer units to move.
    if (end < fLength)
        remove(end, fLength - end);
    if (begin > 0)
        remove(0, begin);
    return *this;
}

void UnicodeString::trim(UnicodeString& result) const
{
    result = *this;
    result.trim();
}

// Also false when storage runs out, and the string is then bogus; isBogus() separates that from a
// string that is long enough already.
bool UnicodeString::padLeading(int32_t targetLength, unsigned short fill)
{
    if (fBogus || fLength >= targetLength)
        return false;
    const int32_t oldLength = fLength;
    if (!grow(targetLength))
        return false;
    const int32_t added = targetLength - oldLength;
    // The old units move before the fill is written over their places. Padding "42" to 5 moves the
    // digits to 3 and 4 and fills 0 to 2.
    copyUnits(fBuffer + added, fBuffer, oldLength);
    for (int32_t i = 0; i < added; ++i)
        fBuffer[i] = fill;
    return true;
}

bool UnicodeString::padTrailing(int32_t targetLength, unsigned short fill)
{
    if (fBogus || fLength >= targetLength)
        return false;
    const int32_t oldLength = fLength;
    if (!grow(targetLength))
        return false;
    for (int32_t i = oldLength; i < targetLength; ++i)
        fBuffer[i] = fill;
    return true;
}

bool UnicodeString::truncate(int32_t targetLength)
{
    if (fBogus || fLength <= targetLength)
        return false;
    // Only the length changes, so the capacity stays and no allocation can fail. A negative target
    // empties the string.
    fLength = targetLength < 0 ? 0 : targetLength;
    fHashCode = kInvalidHashCode;
    return true;
}

UnicodeString& UnicodeString::reverse()
{
    return reverse(0, fLength);
}

UnicodeString& UnicodeString::reverse(int32_t start, int32_t limit)
{
    if (fBogus)
        return *this;
    start = clampTo(start, 0, fLength);
    limit = clampTo(limit, start, fLength);
    // limit is exclusive, so the last unit swapped is limit - 1. The indexes close in from both
    // ends, and a piece of 0 or 1 units is left alone.
    for (int32_t i = start, j = limit - 1; i < j; ++i, --j) {
        unsigned short t = fBuffer[i];
        fBuffer[i] = fBuffer[j];
        fBuffer[j] = t;
    }
    fHashCode = kInvalidHashCode;
    return *this;
}

// ---- case mapping -------------------------------------------------------

UnicodeString& UnicodeString::toLower()
{
    return toLower(Locale::getDefault());
}

UnicodeString& UnicodeString::toLower(const Locale& locale)
{
    if (fBogus)
        return *this;
    const char* language = locale.getLanguage();
    const bool turkish = strcmp(language, "tr") == 0;
    const bool greek = strcmp(language, "el") == 0;
    for (int32_t i = 0; i < fLength; ++i) {
        unsigned short c = fBuffer[i];
        if (turkish && c == 0x0049) {
            fBuffer[i] = 0x0131;                     // dotless small i
        } else if (turkish && c == 0x0130) {
            fBuffer[i] = 0x0069;
        } else if (greek && c == 0x03A3) {
            // Capital sigma lowers to the final form at the end of a word.
            bool letterFollows = i + 1 < fLength && Unicode::isLetter(fBuffer[i + 1]);
            fBuffer[i] = letterFollows ? 0x03C3 : 0x03C2;
        } else if (Unicode::isUpperCase(c) || Unicode::isTitleCase(c)) {
            fBuffer[i] = Unicode::toLowerCase(c);
        }
    }
    fHashCode = kInvalidHashCode;
    return *this;
}

UnicodeString& UnicodeString::toUpper()
{
    return toUpper(Locale::getDefault());
}

UnicodeString& UnicodeString::toUpper(const Locale& locale)
{
    if (fBogus)
        return *this;
    const char* language = locale.getLanguage();
    if (strcmp(language, "de") == 0) {
        // Sharp s uppercases to "SS": grow by one unit per sharp s and fill
        // from the end so that no unit is overwritten before it is read.
        int32_t sharp = 0;
        for (int32_t i = 0; i < fLength; ++i) {
            if (fBuffer[i] == 0x00DF)
                ++sharp;
        }
        const int32_t oldLength = fLength;
        // grow is skipped without a sharp s, and the loop below then maps each unit onto its own
        // place.
        if (sharp > 0 && !grow(oldLength + sharp))
            return *this;
        // j - (i + 1) is the number of sharp s still to be read, so writing never overtakes
        // reading. For "a", sharp s, "b" the length goes from 3 to 4: "B" goes to 3, "SS" to 2 and
        // 1, and "A" to 0.
        int32_t j = fLength;
        for (int32_t i = oldLength - 1; i >= 0; --i) {
            unsigned short c = fBuffer[i];
            if (c == 0x00DF) {
                fBuffer[--j] = 0x0053;
                fBuffer[--j] = 0x0053;
            } else {
                fBuffer[--j] = Unicode::isLowerCase(c) ? Unicode::toUpperCase(c) : c;
            }
        }
    } else {
        const bool turkish = strcmp(language, "tr") == 0;
        for (int32_t i = 0; i < fLength; ++i) {
            unsigned short c = fBuffer[i];
            if (turkish && c == 0x0069)
                fBuffer[i] = 0x0130;                 // capital I with dot above
            else if (turkish && c == 0x0131)
                fBuffer[i] = 0x0049;
            else if (Unicode::isLowerCase(c))
                fBuffer[i] = Unicode::toUpperCase(c);
        }
    }
    fHashCode = kInvalidHashCode;
    return *this;
}

// ---- display and streams ------------------------------------------------

int32_t UnicodeString::numDisplayCells(int32_t start, int32_t length, bool asian) const
{
    if (fBogus)
        return 0;
    clampPiece(start, length);
    int32_t cells = 0;
    for (int32_t i = start; i < start + length; ++i) {
        uint16_t width = Unicode::getCellWidth(fBuffer[i]);
        // A width of 3 is a marker for units of display-dependent width, not a cell count; other
        // values are added as they are.
        cells += width == 3 ? (asian ? 2 : 1) : width;
    }
    return cells;
}

bool UnicodeString::streamOut(FILE* stream) const
{
    if (stream == nullptr || ferror(stream))
        return false;
    // A bogus string has length 0 and is written as an empty one, so reading it back gives an
    // empty string that is not bogus.
    const uint32_t n = static_cast<uint32_t>(fLength);
    putc(static_cast<int>((n >> 24) & 0xFF), stream);
    putc(static_cast<int>((n >> 16) & 0xFF), stream);
    putc(static_cast<int>((n >> 8) & 0xFF), stream);
    putc(static_cast<int>(n & 0xFF), stream);
    for (int32_t i = 0; i < fLength && !ferror(stream); ++i) {
        putc(fBuffer[i] >> 8, stream);
        putc(fBuffer[i] & 0xFF, stream);
    }
    return !ferror(stream);
}

void UnicodeString::streamIn(FILE* stream)
{
    // Cleared first because remove, like the other edits, does nothing on a bogus string. The
    // storage, including an aliased buffer, is kept and filled again.
    fBogus = false;
    remove();
    if (fBogus)
        return;
    if (stream == nullptr || ferror(stream) || feof(stream)) {
        setToBogus();
        return;
    }
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        int byte = getc(stream);
        if (byte == EOF) {
            setToBogus();
            return;
        }
        // Builds the value from the most significant byte down, matching streamOut: bytes 00 00 01
        // 2C give 300. Unsigned arithmetic keeps the shift well defined when the top bit is set.
        n = (n << 8) | static_cast<uint32_t>(byte);
    }
    const int32_t length = static_cast<int32_t>(n);
    if (length < 0 || ferror(stream) || (feof(stream) && length > 0)) {
        setToBogus();
        return;
    }
    // The length comes from the file: the storage grows with the units
    // actually read rather than trusting it for one large allocation.
    unsigned short chunk[256];
    int32_t inChunk = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Two separate statements fix the order of the reads; within one expression the compiler
        // could call getc in either order and swap the bytes.
        int high = getc(stream);
        int low = getc(stream);
        if (high == EOF || low == EOF) {
            setToBogus();
            return;
        }
        chunk[inChunk++] = static_cast<unsigned short>((high << 8) | low);
        // Flushes a full chunk or the last partial one: a length of 300 appends 256 units, then
        // 44. When input ends early, setToBogus also drops the chunks already appended.
        if (inChunk == 256 || i + 1 == length) {
            doReplace(fLength, 0, chunk, inChunk);
            if (fBogus)
                return;
            inChunk = 0;
        }
    }
}

std::ostream& operator<<(std::ostream& stream, const UnicodeString& string)
{
    // The hex and dec manipulators below change the stream's number base, so the caller's flags
    // are put back at the end.
    const std::ios_base::fmtflags saved = stream.flags();
    const unsigned short* units = string.getBuffer();
    // getBuffer() gives null for a bogus string and for one without storage, and nothing is
    // printed then.
    for (int32_t i = 0; units != nullptr && i < string.size(); ++i) {
        unsigned short c = units[i];
        if ((c >= 0x20 && c <= 0x7E) || c == 0x0A)
            stream << static_cast<char>(c);
        else
            stream << "[$" << std::hex << c << std::dec << "]";
    }
    stream.flush();
    stream.flags(saved);
    return stream;
}
