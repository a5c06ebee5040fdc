// Hashtable: keys to untyped values, by open addressing and double hashing.
//
// Keys are objects derived from Hashkey that hash themselves and compare
// themselves with another key; UnicodeStringKey and LongKey come with the
// table. Table lengths are primes from a fixed list; the table grows when
// more than half of its slots are in use. A table can own its keys
// (destroying them when they leave it) and can be given a deleter that it
// calls on every value it drops.
//
// Not thread-safe.

#ifndef OST_UNICODE_HASHTABLE_H
#define OST_UNICODE_HASHTABLE_H

#include "unistring.h"

#include <stdint.h>
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

class Hashkey {
public:
    typedef const void* ClassID;

    virtual ~Hashkey() {}
    virtual long hashCode() const = 0;
    virtual bool operator==(const Hashkey& that) const = 0;
    // The address of a static byte of the key's class.
    virtual ClassID classIdentifier() const = 0;
};

// A key holding a copy of a string.
class UnicodeStringKey : public Hashkey {
public:
    explicit UnicodeStringKey(const UnicodeString& string) : fString(string) {}
    long hashCode() const override { return fString.hashCode(); }
    bool operator==(const Hashkey& that) const override;
    ClassID classIdentifier() const override { return &fgClassID; }
    static ClassID getStaticClassID() { return &fgClassID; }
    const UnicodeString& getString() const { return fString; }

private:
    UnicodeString fString;
    static const char fgClassID;
};

// A key holding a long; it is its own hash.
class LongKey : public Hashkey {
public:
    explicit LongKey(long value) : fValue(value) {}
    long hashCode() const override { return fValue; }
    bool operator==(const Hashkey& that) const override;
    ClassID classIdentifier() const override { return &fgClassID; }
    static ClassID getStaticClassID() { return &fgClassID; }
    long getValue() const { return fValue; }

private:
    long fValue;
    static const char fgClassID;
};

class Hashtable {
public:
    typedef void (*ValueDeleter)(void* value);

    // 131 slots, owning no keys, no deleter.
    Hashtable();
    Hashtable(bool ownsKeys, ValueDeleter valueDeleter);
    // The largest listed prime not above initialSize - 1 (17 at least).
    explicit Hashtable(int initialSize);
    // Drops every entry: owned keys are destroyed, the deleter is called on
    // every value.
    ~Hashtable();

    // Stores value under key and returns the previous value of that key
    // (null when there was none, or when the deleter has taken it). When an
    // equal key is present already it stays; a table that owns its keys then
    // destroys the key it was given. A null key stores nothing.
    void* put(Hashkey* key, void* value);
    void* get(const Hashkey& key) const;
    // Removes the entry and returns its value (null when absent, or when the
    // deleter has taken it).
    void* remove(const Hashkey& key);

    int count() const { return fCount; }
    int length() const { return fLength; }
    int highWaterMark() const { return fHighWaterMark; }
    int lowWaterMark() const { return fLowWaterMark; }

    static int leastGreaterPrimeIndex(int source);

    static constexpr int NPRIMES_LENGTH = 28;
    static const int32_t PRIMES[NPRIMES_LENGTH];

    class Enumeration {
    public:
        explicit Enumeration(Hashtable& table);
        bool hasMoreElements() const { return fRemaining > 0; }
        // The next entry; false at the end.
        bool nextElement(Hashkey*& key, void*& value);
        // Removes the entry last returned and gives its value, or null. The
        // key is neither destroyed nor the deleter called: the caller got
        // both from nextElement. The table never shrinks here.
        void* removeElement();

    private:
        Hashtable& fTable;
        int fIndex;
        int fRemaining;
    };

    // A new enumeration over the occupied slots (the caller deletes it).
    Enumeration* createEnumeration();

private:
    friend class Enumeration;

    static constexpr int32_t DELETED = static_cast<int32_t>(0x80000000);
    static constexpr int32_t EMPTY = static_cast<int32_t>(0x80000001);

    // One slot: the key's hash (31 bits), DELETED or EMPTY, and for a hash
    // the number of the entry holding its key and value, marked when the
    // key is exactly a LongKey (the entry then holds its long).
    static constexpr int32_t LONG_KEY_MARK = 0x40000000;
    struct Slot {
        int32_t hash;
        int32_t entry;
        int32_t number() const { return entry & ~LONG_KEY_MARK; }
        bool longKey() const { return (entry & LONG_KEY_MARK) != 0; }
    };
    // The key and value of one slot, and the key's long when the slot is
    // marked. An entry given back has a null key and the number of the
    // entry given back before it (-1 for none).
    struct Entry {
        Hashkey* key;
        union {
            void* value;
            int32_t nextFree;
        };
        long longValue;
    };

    Hashtable(const Hashtable&) = delete;
    Hashtable& operator=(const Hashtable&) = delete;

    void initialize(int primeIndex);
    bool makeSlots(int primeIndex);
    void rehash();
    int find(const Hashkey& key, int32_t hash) const;
    int findInProbe(const Hashkey& key, int32_t hash) const;
    void* getInProbe(const Hashkey& key) const;
    void* getLongInProbe(const Hashkey& key, int32_t hash, int slot) const;
    enum class LongSlot;
    LongSlot lookAtLongSlot(Slot s, int32_t hash, long value, void** found) const;
    template <class Same>
    int probe(int32_t hash, const Same& same) const;
    int takeEntry();
    void giveBackEntry(Slot slot);
    void* vacate(int slot);
    int startOf(int32_t hash) const;
    int jumpOf(int32_t hash) const;
    int stepOf(int slot, int jump) const;
    void dropAll();

    int fPrimeIndex;
    int fHighWaterMark;
    int fLowWaterMark;
    float fHighWaterFactor;
    float fLowWaterFactor;
    int fCount;
    Slot* fSlots;
    Entry* fEntries;
    int fLength;
    bool fOwnsKeys;
    ValueDeleter fValueDeleter;
    // Slots marked DELETED; with fCount it tells how many EMPTY slots are
    // left, which every probe needs to end.
    int fDeleted;
    // Set when the arrays could not be allocated: the table then holds
    // nothing and refuses every put.
    bool fBogus;
    // Entries: room for, numbers handed out since the table was made, the
    // last one given back (-1 for none), and of those in use how many have
    // a null value and how many a key that is not exactly a LongKey (either
    // count being 0 spares a rehash or the destructor a walk).
    int fEntryCapacity;
    int fEntriesUsed;
    int fFreeEntry;
    int fNullValues;
    int fOtherKeys;
};

OST_EXPORT_END

#endif
