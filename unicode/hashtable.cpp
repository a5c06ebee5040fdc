// Hashtable and its two key classes.
//
// Slots hold a 31-bit hash, or DELETED / EMPTY markers (both negative, so
// no hash equals them). A probe starts at (hash XOR 0x4000000) mod length
// and steps by (hash mod (length - 1)) + 1; the length being prime, the
// probe visits every slot and ends at the first EMPTY one.
//
// Removals leave DELETED slots that only a rehash turns back into EMPTY
// ones. A put therefore rehashes, at the same length, once EMPTY slots fall
// to a quarter of the table; together with the high water mark of half the
// table this keeps at least a quarter of the slots EMPTY after every put,
// so a probe always ends, and the cost of the cleanups stays a constant per
// put. Probes are bounded by the length as well.

#include "unicode/hashtable.h"

#include <new>

const char UnicodeStringKey::fgClassID = 0;
const char LongKey::fgClassID = 0;

bool UnicodeStringKey::operator==(const Hashkey& that) const
{
    if (that.classIdentifier() != classIdentifier())
        return false;
    const UnicodeString& other = static_cast<const UnicodeStringKey&>(that).fString;
    return fString.size() == other.size() && fString.compare(other) == 0;
}

bool LongKey::operator==(const Hashkey& that) const
{
    return that.classIdentifier() == classIdentifier() &&
           static_cast<const LongKey&>(that).fValue == fValue;
}

const int32_t Hashtable::PRIMES[Hashtable::NPRIMES_LENGTH] = {
    17, 37, 67, 131, 257, 521, 1031, 2053, 4099, 8209, 16411, 32771, 65537, 131101,
    262147, 524309, 1048583, 2097169, 4194319, 8388617, 16777259, 33554467, 67108879,
    134217757, 268435459, 536870923, 1073741827, 2147483647,
};

namespace {
const int kDefaultPrimeIndex = 3;
const float kHighWaterFactor = 0.5F;
const float kLowWaterFactor = 0.0F;
} // namespace

#define HASHTABLE_FIELDS_INIT(ownsKeys, deleter)                                                 \
    fPrimeIndex(0), fHighWaterMark(0), fLowWaterMark(0), fHighWaterFactor(kHighWaterFactor),     \
        fLowWaterFactor(kLowWaterFactor), fCount(0), fHashes(nullptr), fValues(nullptr),         \
        fKeys(nullptr), fLength(0), fOwnsKeys(ownsKeys), fValueDeleter(deleter), fDeleted(0),    \
        fBogus(false)

Hashtable::Hashtable() : HASHTABLE_FIELDS_INIT(false, nullptr)
{
    initialize(kDefaultPrimeIndex);
}

Hashtable::Hashtable(bool ownsKeys, ValueDeleter valueDeleter) : HASHTABLE_FIELDS_INIT(ownsKeys, valueDeleter)
{
    initialize(kDefaultPrimeIndex);
}

Hashtable::Hashtable(int initialSize) : HASHTABLE_FIELDS_INIT(false, nullptr)
{
    initialize(leastGreaterPrimeIndex(initialSize > 0 ? initialSize - 1 : 0));
}

#undef HASHTABLE_FIELDS_INIT

Hashtable::~Hashtable()
{
    dropAll();
    delete[] fHashes;
    delete[] fValues;
    delete[] fKeys;
}

void Hashtable::dropAll()
{
    if (!fOwnsKeys && fValueDeleter == nullptr)
        return;
    for (int i = 0; i < fLength; ++i) {
        if (fHashes[i] < 0)
            continue;
        if (fOwnsKeys)
            delete fKeys[i];
        if (fValueDeleter != nullptr && fValues[i] != nullptr)
            fValueDeleter(fValues[i]);
        fKeys[i] = nullptr;
        fValues[i] = nullptr;
    }
}

int Hashtable::leastGreaterPrimeIndex(int source)
{
    int i = 0;
    while (i + 1 < NPRIMES_LENGTH && PRIMES[i + 1] <= source)
        ++i;
    return i;
}

// New empty arrays for PRIMES[primeIndex] slots. When they cannot be had
// the table is left without arrays and bogus.
void Hashtable::initialize(int primeIndex)
{
    if (primeIndex < 0)
        primeIndex = 0;
    if (primeIndex >= NPRIMES_LENGTH)
        primeIndex = NPRIMES_LENGTH - 1;
    const int length = PRIMES[primeIndex];
    int32_t* hashes = new (std::nothrow) int32_t[length];
    void** values = new (std::nothrow) void*[length];
    Hashkey** keys = new (std::nothrow) Hashkey*[length];
    if (hashes == nullptr || values == nullptr || keys == nullptr) {
        delete[] hashes;
        delete[] values;
        delete[] keys;
        fHashes = nullptr;
        fValues = nullptr;
        fKeys = nullptr;
        fLength = 0;
        fBogus = true;
        return;
    }
    for (int i = 0; i < length; ++i) {
        hashes[i] = EMPTY;
        values[i] = nullptr;
        keys[i] = nullptr;
    }
    fPrimeIndex = primeIndex;
    fHashes = hashes;
    fValues = values;
    fKeys = keys;
    fLength = length;
    fCount = 0;
    fDeleted = 0;
    fBogus = false;
    fLowWaterMark = static_cast<int>(static_cast<float>(length) * fLowWaterFactor);
    fHighWaterMark = static_cast<int>(static_cast<float>(length) * fHighWaterFactor);
}

void Hashtable::rehash()
{
    int32_t* oldHashes = fHashes;
    void** oldValues = fValues;
    Hashkey** oldKeys = fKeys;
    const int oldLength = fLength;
    const int oldPrimeIndex = fPrimeIndex;
    const int oldCount = fCount;
    const int oldDeleted = fDeleted;
    const int oldHigh = fHighWaterMark;
    const int oldLow = fLowWaterMark;

    int newIndex = fPrimeIndex;
    if (fCount > fHighWaterMark)
        ++newIndex;
    else if (fCount < fLowWaterMark)
        newIndex -= 2;
    initialize(newIndex);
    if (fBogus) {
        // Keep the entries where they are rather than lose them.
        fHashes = oldHashes;
        fValues = oldValues;
        fKeys = oldKeys;
        fLength = oldLength;
        fPrimeIndex = oldPrimeIndex;
        fCount = oldCount;
        fDeleted = oldDeleted;
        fHighWaterMark = oldHigh;
        fLowWaterMark = oldLow;
        fBogus = false;
        return;
    }
    for (int i = oldLength - 1; i >= 0; --i) {
        const int32_t hash = oldHashes[i];
        if (hash < 0)
            continue;
        if (oldValues[i] == nullptr) {
            // An entry without a value is not carried over; its owned key
            // would otherwise be lost with it.
            if (fOwnsKeys)
                delete oldKeys[i];
            continue;
        }
        // The keys are distinct: the first EMPTY slot of the probe will do.
        int slot = (hash ^ 0x4000000) % fLength;
        const int jump = (hash % (fLength - 1)) + 1;
        while (fHashes[slot] != EMPTY)
            slot = (slot + jump) % fLength;
        fHashes[slot] = hash;
        fKeys[slot] = oldKeys[i];
        fValues[slot] = oldValues[i];
        ++fCount;
    }
    delete[] oldHashes;
    delete[] oldValues;
    delete[] oldKeys;
}

// The slot holding a key equal to key, else the first DELETED slot of its
// probe, else the EMPTY slot the probe ended at; -1 when the table has no
// slots or (never after a put) the probe met no EMPTY slot at all.
int Hashtable::find(const Hashkey& key, int32_t hash) const
{
    if (fLength == 0)
        return -1;
    int slot = (hash ^ 0x4000000) % fLength;
    int jump = 0;
    int firstDeleted = -1;
    for (int probes = 0; probes < fLength; ++probes) {
        const int32_t h = fHashes[slot];
        if (h == hash && key == *fKeys[slot])
            return slot;
        if (h == EMPTY)
            return firstDeleted >= 0 ? firstDeleted : slot;
        if (h == DELETED && firstDeleted < 0)
            firstDeleted = slot;
        if (jump == 0)
            jump = (hash % (fLength - 1)) + 1;
        slot = (slot + jump) % fLength;
    }
    return firstDeleted;
}

static int32_t maskedHash(const Hashkey& key)
{
    return static_cast<int32_t>(static_cast<unsigned long>(key.hashCode()) & 0x7FFFFFFFUL);
}

void* Hashtable::put(Hashkey* key, void* value)
{
    if (key == nullptr)
        return nullptr;
    if (fCount > fHighWaterMark || (fLength - fCount - fDeleted) <= fLength / 4)
        rehash();
    const int32_t hash = maskedHash(*key);
    const int slot = find(*key, hash);
    if (slot < 0) {
        if (fOwnsKeys)
            delete key;
        return nullptr;
    }
    if (fHashes[slot] < 0) {
        if (fHashes[slot] == DELETED)
            --fDeleted;
        if (fOwnsKeys && fKeys[slot] != nullptr)
            delete fKeys[slot];
        fHashes[slot] = hash;
        fKeys[slot] = key;
        ++fCount;
    } else if (fOwnsKeys && fKeys[slot] != key) {
        // The first key stays; the one handed over is not needed.
        delete key;
    }
    void* previous = fValues[slot];
    if (fValueDeleter != nullptr && previous != nullptr) {
        // Storing the same value again must not free it.
        if (previous != value)
            fValueDeleter(previous);
        previous = nullptr;
    }
    fValues[slot] = value;
    return previous;
}

void* Hashtable::get(const Hashkey& key) const
{
    const int slot = find(key, maskedHash(key));
    if (slot < 0 || fHashes[slot] < 0)
        return nullptr;
    return fValues[slot];
}

void* Hashtable::remove(const Hashkey& key)
{
    const int slot = find(key, maskedHash(key));
    if (slot < 0 || fHashes[slot] < 0)
        return nullptr;
    fHashes[slot] = DELETED;
    ++fDeleted;
    if (fOwnsKeys)
        delete fKeys[slot];
    fKeys[slot] = nullptr;
    void* value = fValues[slot];
    if (fValueDeleter != nullptr) {
        if (value != nullptr)
            fValueDeleter(value);
        value = nullptr;
    }
    fValues[slot] = nullptr;
    --fCount;
    if (fCount < fLowWaterMark)
        rehash();
    return value;
}

Hashtable::Enumeration* Hashtable::createEnumeration()
{
    return new (std::nothrow) Enumeration(*this);
}

Hashtable::Enumeration::Enumeration(Hashtable& table)
    : fTable(table), fIndex(-1), fRemaining(table.fCount)
{
}

bool Hashtable::Enumeration::nextElement(Hashkey*& key, void*& value)
{
    do {
        ++fIndex;
    } while (fIndex < fTable.fLength && fTable.fHashes[fIndex] < 0);
    if (fIndex >= fTable.fLength) {
        fIndex = fTable.fLength;
        return false;
    }
    --fRemaining;
    key = fTable.fKeys[fIndex];
    value = fTable.fValues[fIndex];
    return true;
}

void* Hashtable::Enumeration::removeElement()
{
    if (fIndex < 0 || fIndex >= fTable.fLength || fTable.fHashes[fIndex] < 0)
        return nullptr;
    void* value = fTable.fValues[fIndex];
    fTable.fHashes[fIndex] = DELETED;
    ++fTable.fDeleted;
    fTable.fKeys[fIndex] = nullptr;
    fTable.fValues[fIndex] = nullptr;
    --fTable.fCount;
    return value;
}
