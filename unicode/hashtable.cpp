// Hashtable and its two key classes.
//
// Slots hold a 31-bit hash, or DELETED / EMPTY markers (both negative, so
// no hash equals them). A probe starts at (hash XOR 0x4000000) mod length
// and steps by (hash mod (length - 1)) + 1; the length being prime, the
// probe visits every slot and ends at the first EMPTY one.
//
// A slot is eight bytes: the hash and the number of its entry in a second
// array, so that probes walk a small array that stays in the processor's
// caches. An entry holds the key and the value; for a key that is exactly
// a LongKey also its long, so that finding such a key compares the hash in
// the slot and the long in the entry and never reaches the key object (a
// LongKey cannot change). Entries are numbered in the order keys arrive (a
// number given back is used again first) and keep their numbers while the
// table grows, so keys made together stay together. Which slot holds which
// key, and so the order of an enumeration, is exactly as if key and value
// sat in the slot.
//
// Removals leave DELETED slots that only a rehash turns back into EMPTY
// ones. A put therefore rehashes, at the same length, once EMPTY slots fall
// to a quarter of the table; together with the high water mark of half the
// table this keeps at least a quarter of the slots EMPTY after every put,
// so a probe always ends, and the cost of the cleanups stays a constant per
// put. Probes are bounded by the length as well.

#include "unicode/hashtable.h"

#include <new>
#include <stdlib.h>
#include <typeinfo>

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

#define HASHTABLE_PRIMES                                                                         \
    17, 37, 67, 131, 257, 521, 1031, 2053, 4099, 8209, 16411, 32771, 65537, 131101, 262147,      \
        524309, 1048583, 2097169, 4194319, 8388617, 16777259, 33554467, 67108879, 134217757,     \
        268435459, 536870923, 1073741827, 2147483647

const int32_t Hashtable::PRIMES[Hashtable::NPRIMES_LENGTH] = {HASHTABLE_PRIMES};

namespace {
const int kDefaultPrimeIndex = 3;
const int kRehashLookAhead = 16;
const float kHighWaterFactor = 0.5F;
const float kLowWaterFactor = 0.0F;

// Remainders by the table's length and by the length - 1 without a divide
// instruction, which would dominate a probe: for a divisor d below 2^32
// and M = floor((2^64 - 1) / d) + 1, the high 64 bits of
// (M * n mod 2^64) * d are n mod d for every 32-bit n. The factors are
// computed once for every length of the list.
struct Remainders {
    uint64_t byLength[Hashtable::NPRIMES_LENGTH];
    uint64_t byLengthLessOne[Hashtable::NPRIMES_LENGTH];

    constexpr Remainders() : byLength(), byLengthLessOne()
    {
        const uint32_t primes[Hashtable::NPRIMES_LENGTH] = {HASHTABLE_PRIMES};
        for (int i = 0; i < Hashtable::NPRIMES_LENGTH; ++i) {
            byLength[i] = UINT64_MAX / primes[i] + 1;
            byLengthLessOne[i] = UINT64_MAX / (primes[i] - 1) + 1;
        }
    }
};
constexpr Remainders kRemainders;

inline uint32_t remainder(uint32_t n, uint64_t factor, uint32_t divisor)
{
    const uint64_t low = factor * n;
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint32_t>((static_cast<Wide>(low) * divisor) >> 64);
#else
    const uint64_t high = (low >> 32) * divisor;
    const uint64_t rest = (low & 0xFFFFFFFFu) * divisor;
    return static_cast<uint32_t>((high + (rest >> 32)) >> 32);
#endif
}
} // namespace

#undef HASHTABLE_PRIMES

// The first slot of the probe for hash, (hash XOR 0x4000000) mod length.
inline int Hashtable::startOf(int32_t hash) const
{
    return static_cast<int>(remainder(static_cast<uint32_t>(hash ^ 0x4000000),
                                      kRemainders.byLength[fPrimeIndex],
                                      static_cast<uint32_t>(fLength)));
}

// The probe's step for hash, (hash mod (length - 1)) + 1.
inline int Hashtable::jumpOf(int32_t hash) const
{
    return static_cast<int>(remainder(static_cast<uint32_t>(hash),
                                      kRemainders.byLengthLessOne[fPrimeIndex],
                                      static_cast<uint32_t>(fLength - 1))) +
           1;
}

// (slot + jump) mod length, for a slot below the length and a jump below it.
inline int Hashtable::stepOf(int slot, int jump) const
{
    const uint32_t next = static_cast<uint32_t>(slot) + static_cast<uint32_t>(jump);
    return static_cast<int>(next >= static_cast<uint32_t>(fLength) ? next - static_cast<uint32_t>(fLength)
                                                                   : next);
}

#define HASHTABLE_FIELDS_INIT(ownsKeys, deleter)                                                 \
    fPrimeIndex(0), fHighWaterMark(0), fLowWaterMark(0), fHighWaterFactor(kHighWaterFactor),     \
        fLowWaterFactor(kLowWaterFactor), fCount(0), fSlots(nullptr), fEntries(nullptr),         \
        fLength(0), fOwnsKeys(ownsKeys), fValueDeleter(deleter), fDeleted(0), fBogus(false),     \
        fEntryCapacity(0), fEntriesUsed(0), fFreeEntry(-1), fNullValues(0), fOtherKeys(0)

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
    delete[] fSlots;
    free(fEntries);
}

namespace {

// True when key is exactly a LongKey (not of a class derived from it). The
// table then hashes and compares it itself, as LongKey's own functions do,
// instead of through three or four virtual calls a probe. A type_info found
// at another address (another copy of the class's data) only takes the
// general way.
inline bool isLongKey(const Hashkey& key)
{
    return &typeid(key) == &typeid(LongKey);
}

} // namespace

// Destroys the owned keys and hands every value to the deleter, entry by
// entry in slot order. LongKeys are destroyed first in the order of their
// entries, which is the order they were made in: destroying one does
// nothing else, and freeing memory in that order is much faster.
void Hashtable::dropAll()
{
    if (fOwnsKeys) {
        for (int i = 0; i < fEntriesUsed; ++i) {
            Entry& entry = fEntries[i];
            if (entry.key != nullptr && isLongKey(*entry.key)) {
                delete entry.key;
                entry.key = nullptr;
            }
        }
    }
    if (fValueDeleter == nullptr && !(fOwnsKeys && fOtherKeys > 0))
        return;
    for (int i = 0; i < fLength; ++i) {
        if (fSlots[i].hash < 0)
            continue;
        Entry& entry = fEntries[fSlots[i].number()];
        if (fOwnsKeys)
            delete entry.key;
        if (fValueDeleter != nullptr && entry.value != nullptr)
            fValueDeleter(entry.value);
        entry.key = nullptr;
        entry.value = nullptr;
    }
}

int Hashtable::leastGreaterPrimeIndex(int source)
{
    int i = 0;
    while (i + 1 < NPRIMES_LENGTH && PRIMES[i + 1] <= source)
        ++i;
    return i;
}

// New EMPTY slots, PRIMES[primeIndex] of them, with the count, the marks
// and the water marks that go with them; false, changing nothing, when
// they cannot be had.
bool Hashtable::makeSlots(int primeIndex)
{
    if (primeIndex < 0)
        primeIndex = 0;
    if (primeIndex >= NPRIMES_LENGTH)
        primeIndex = NPRIMES_LENGTH - 1;
    const int length = PRIMES[primeIndex];
    Slot* slots = new (std::nothrow) Slot[length];
    if (slots == nullptr)
        return false;
    for (int i = 0; i < length; ++i)
        slots[i] = Slot{EMPTY, -1};
    fPrimeIndex = primeIndex;
    fSlots = slots;
    fLength = length;
    fCount = 0;
    fDeleted = 0;
    fLowWaterMark = static_cast<int>(static_cast<float>(length) * fLowWaterFactor);
    fHighWaterMark = static_cast<int>(static_cast<float>(length) * fHighWaterFactor);
    return true;
}

// The slots, and entries for as many keys as they take before growing.
// When they cannot be had the table is left without slots and bogus.
void Hashtable::initialize(int primeIndex)
{
    if (makeSlots(primeIndex)) {
        const int capacity = fHighWaterMark + 2;
        fEntries = static_cast<Entry*>(malloc(sizeof(Entry) * static_cast<size_t>(capacity)));
        if (fEntries != nullptr) {
            fEntryCapacity = capacity;
            fBogus = false;
            return;
        }
        delete[] fSlots;
    }
    fSlots = nullptr;
    fLength = 0;
    fBogus = true;
}

// The number of an unused entry: the last one given back, else the next
// never used, the array growing when it is full; -1 when it cannot grow.
int Hashtable::takeEntry()
{
    if (fFreeEntry >= 0) {
        const int number = fFreeEntry;
        fFreeEntry = fEntries[number].nextFree;
        return number;
    }
    if (fEntriesUsed == fEntryCapacity) {
        if (fEntryCapacity >= LONG_KEY_MARK / 2)
            return -1;
        const int capacity = fEntryCapacity < 8 ? 16 : fEntryCapacity * 2;
        void* grown = realloc(fEntries, sizeof(Entry) * static_cast<size_t>(capacity));
        if (grown == nullptr)
            return -1;
        fEntries = static_cast<Entry*>(grown);
        fEntryCapacity = capacity;
    }
    return fEntriesUsed++;
}

// Gives back the entry of a key leaving the table (the key itself is the
// caller's to destroy).
void Hashtable::giveBackEntry(Slot slot)
{
    Entry& entry = fEntries[slot.number()];
    if (entry.value == nullptr)
        --fNullValues;
    if (!slot.longKey())
        --fOtherKeys;
    entry.key = nullptr;
    entry.nextFree = fFreeEntry;
    fFreeEntry = slot.number();
}

void Hashtable::rehash()
{
    Slot* oldSlots = fSlots;
    const int oldLength = fLength;

    int newIndex = fPrimeIndex;
    if (fCount > fHighWaterMark)
        ++newIndex;
    else if (fCount < fLowWaterMark)
        newIndex -= 2;
    // Without new slots the entries stay where they are rather than be lost.
    if (!makeSlots(newIndex))
        return;
    for (int i = oldLength - 1; i >= 0; --i) {
#if defined(__GNUC__)
        // The first slot a few entries on will be written soon: asking for
        // it now lets those misses overlap instead of waiting one by one.
        if (i >= kRehashLookAhead && oldSlots[i - kRehashLookAhead].hash >= 0)
            __builtin_prefetch(&fSlots[startOf(oldSlots[i - kRehashLookAhead].hash)], 1);
#endif
        const Slot old = oldSlots[i];
        if (old.hash < 0)
            continue;
        if (fNullValues > 0 && fEntries[old.number()].value == nullptr) {
            // An entry without a value is not carried over; its owned key
            // would otherwise be lost with it.
            Hashkey* key = fEntries[old.number()].key;
            giveBackEntry(old);
            if (fOwnsKeys)
                delete key;
            continue;
        }
        // The keys are distinct: the first EMPTY slot of the probe will do.
        int slot = startOf(old.hash);
        if (fSlots[slot].hash != EMPTY) {
            const int jump = jumpOf(old.hash);
            do
                slot = stepOf(slot, jump);
            while (fSlots[slot].hash != EMPTY);
        }
        fSlots[slot] = old;
        ++fCount;
    }
    delete[] oldSlots;
}

// The slot holding a key equal to key, else the first DELETED slot of its
// probe, else the EMPTY slot the probe ended at; -1 when the table has no
// slots or (never after a put) the probe met no EMPTY slot at all.
//
// Most probes end at their first slot, which is looked at here: EMPTY, or
// a LongKey of the same value. Any other case takes the whole probe from
// its first slot again.
inline int Hashtable::find(const Hashkey& key, int32_t hash) const
{
    if (fLength == 0)
        return -1;
    const int slot = startOf(hash);
    const Slot first = fSlots[slot];
    if (first.hash == EMPTY)
        return slot;
    if (first.hash == hash && isLongKey(key)) {
        if (first.longKey() &&
            fEntries[first.number()].longValue == static_cast<const LongKey&>(key).getValue())
            return slot;
    }
    return findInProbe(key, hash);
}

int Hashtable::findInProbe(const Hashkey& key, int32_t hash) const
{
    if (isLongKey(key)) {
        const long value = static_cast<const LongKey&>(key).getValue();
        return probe(hash, [this, &key, value](Slot s) {
            return s.longKey() ? fEntries[s.number()].longValue == value
                               : key == *fEntries[s.number()].key;
        });
    }
    return probe(hash, [this, &key](Slot s) { return key == *fEntries[s.number()].key; });
}

// find with same(slot) telling whether the key looked for equals the key
// of a slot of the same hash.
template <class Same>
int Hashtable::probe(int32_t hash, const Same& same) const
{
    if (fLength == 0)
        return -1;
    int slot = startOf(hash);
    int jump = 0;
    int firstDeleted = -1;
    for (int probes = 0; probes < fLength; ++probes) {
        const Slot& s = fSlots[slot];
        if (s.hash == hash && same(s))
            return slot;
        if (s.hash == EMPTY)
            return firstDeleted >= 0 ? firstDeleted : slot;
        if (s.hash == DELETED && firstDeleted < 0)
            firstDeleted = slot;
        if (jump == 0)
            jump = jumpOf(hash);
        slot = stepOf(slot, jump);
    }
    return firstDeleted;
}

static int32_t maskedHash(const Hashkey& key)
{
    const long hash =
        isLongKey(key) ? static_cast<const LongKey&>(key).getValue() : key.hashCode();
    return static_cast<int32_t>(static_cast<unsigned long>(hash) & 0x7FFFFFFFUL);
}

void* Hashtable::put(Hashkey* key, void* value)
{
    if (key == nullptr)
        return nullptr;
    if (fCount > fHighWaterMark || (fLength - fCount - fDeleted) <= fLength / 4)
        rehash();
    const int32_t hash = maskedHash(*key);
    const int found = find(*key, hash);
    const int number = found >= 0 && fSlots[found].hash < 0 ? takeEntry() : 0;
    if (found < 0 || number < 0) {
        if (fOwnsKeys)
            delete key;
        return nullptr;
    }
    Slot& slot = fSlots[found];
    if (slot.hash < 0) {
        // A free slot holds no key: removals take the key out with the entry.
        if (slot.hash == DELETED)
            --fDeleted;
        Entry& entry = fEntries[number];
        const bool longKey = isLongKey(*key);
        entry.key = key;
        entry.value = nullptr;
        entry.longValue = longKey ? static_cast<const LongKey*>(key)->getValue() : 0;
        ++fNullValues;
        if (!longKey)
            ++fOtherKeys;
        slot = Slot{hash, longKey ? number | LONG_KEY_MARK : number};
        ++fCount;
    } else if (fOwnsKeys && fEntries[slot.number()].key != key) {
        // The first key stays; the one handed over is not needed.
        delete key;
    }
    Entry& entry = fEntries[slot.number()];
    void* previous = entry.value;
    if (fValueDeleter != nullptr && previous != nullptr) {
        // Storing the same value again must not free it.
        if (previous != value)
            fValueDeleter(previous);
        previous = nullptr;
    }
    fNullValues += (value == nullptr) - (entry.value == nullptr);
    entry.value = value;
    return previous;
}

// What one slot of a LongKey's probe tells a get: the key is there (its
// value in *found), the probe ends without it, a key of another class
// there has the same hash (the keys themselves must be asked), or the
// probe goes on.
enum class Hashtable::LongSlot { Found, Absent, AskKeys, Next };

inline Hashtable::LongSlot Hashtable::lookAtLongSlot(Slot s, int32_t hash, long value, void** found) const
{
    if (s.hash == EMPTY)
        return LongSlot::Absent;
    if (s.hash != hash)
        return LongSlot::Next;
    if (!s.longKey())
        return LongSlot::AskKeys;
    const Entry& entry = fEntries[s.number()];
    if (entry.longValue != value)
        return LongSlot::Next;
    *found = entry.value;
    return LongSlot::Found;
}

// A LongKey whose probe ends at its first slot is answered here without a
// call, so that nothing needs saving on the way; the rest of its probe is
// walked by getLongInProbe, everything else is left to getInProbe.
void* Hashtable::get(const Hashkey& key) const
{
    if (fLength == 0 || !isLongKey(key))
        return getInProbe(key);
    const long value = static_cast<const LongKey&>(key).getValue();
    const int32_t hash = static_cast<int32_t>(static_cast<unsigned long>(value) & 0x7FFFFFFFUL);
    const int slot = startOf(hash);
    void* found = nullptr;
    const LongSlot first = lookAtLongSlot(fSlots[slot], hash, value, &found);
    if (first == LongSlot::Found || first == LongSlot::Absent)
        return found;
    return first == LongSlot::AskKeys ? getInProbe(key) : getLongInProbe(key, hash, slot);
}

// The rest of the probe of a LongKey whose first slot holds another key.
void* Hashtable::getLongInProbe(const Hashkey& key, int32_t hash, int slot) const
{
    const long value = static_cast<const LongKey&>(key).getValue();
    const int jump = jumpOf(hash);
    for (int probes = 1; probes < fLength; ++probes) {
        slot = stepOf(slot, jump);
        void* found = nullptr;
        switch (lookAtLongSlot(fSlots[slot], hash, value, &found)) {
        case LongSlot::Found: return found;
        case LongSlot::Absent: return nullptr;
        case LongSlot::AskKeys: return getInProbe(key);
        case LongSlot::Next: break;
        }
    }
    return nullptr;
}

void* Hashtable::getInProbe(const Hashkey& key) const
{
    const int found = findInProbe(key, maskedHash(key));
    if (found < 0 || fSlots[found].hash < 0)
        return nullptr;
    return fEntries[fSlots[found].number()].value;
}

// Marks an occupied slot DELETED and gives its entry back; the value that
// was there.
void* Hashtable::vacate(int found)
{
    Slot& slot = fSlots[found];
    void* value = fEntries[slot.number()].value;
    giveBackEntry(slot);
    slot = Slot{DELETED, -1};
    ++fDeleted;
    --fCount;
    return value;
}

void* Hashtable::remove(const Hashkey& key)
{
    const int found = find(key, maskedHash(key));
    if (found < 0 || fSlots[found].hash < 0)
        return nullptr;
    Hashkey* stored = fEntries[fSlots[found].number()].key;
    void* value = vacate(found);
    if (fOwnsKeys)
        delete stored;
    if (fValueDeleter != nullptr) {
        if (value != nullptr)
            fValueDeleter(value);
        value = nullptr;
    }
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
    } while (fIndex < fTable.fLength && fTable.fSlots[fIndex].hash < 0);
    if (fIndex >= fTable.fLength) {
        fIndex = fTable.fLength;
        return false;
    }
    --fRemaining;
    const Entry& entry = fTable.fEntries[fTable.fSlots[fIndex].number()];
    key = entry.key;
    value = entry.value;
    return true;
}

void* Hashtable::Enumeration::removeElement()
{
    if (fIndex < 0 || fIndex >= fTable.fLength || fTable.fSlots[fIndex].hash < 0)
        return nullptr;
    return fTable.vacate(fIndex);
}
