// Hashtable: sizes and growth, put/get/remove with owned keys and value
// deleters, deleted-slot reuse, enumeration, the key classes, a long
// random sequence checked against std::map, and one checked slot by slot
// against the plain algorithm (one array each of hashes, keys and values).

#include "unicode/hashtable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Values that count their deletions.
struct Tracked {
    static int deleted;
    int id;
};
int Tracked::deleted = 0;

void deleteTracked(void* value)
{
    ++Tracked::deleted;
    delete static_cast<Tracked*>(value);
}

// A key whose hash is fixed by the test, so probes can be forced to collide.
class FixedHashKey : public Hashkey {
public:
    FixedHashKey(long hash, int id) : fHash(hash), fId(id) {}
    long hashCode() const override { return fHash; }
    bool operator==(const Hashkey& that) const override
    {
        return that.classIdentifier() == classIdentifier() &&
               static_cast<const FixedHashKey&>(that).fId == fId;
    }
    ClassID classIdentifier() const override { return &fgClassID; }

private:
    long fHash;
    int fId;
    static const char fgClassID;
};
const char FixedHashKey::fgClassID = 0;

void* V(long n)
{
    return reinterpret_cast<void*>(n);
}

TEST(HashtablePrimes, LeastGreaterPrimeIndex)
{
    struct Case { int n, index; };
    const Case cases[] = {{-1, 0}, {16, 0}, {17, 0}, {36, 0}, {37, 1}, {99, 2}, {2147483647, 27}};
    for (const Case& k : cases)
        EXPECT_EQ(Hashtable::leastGreaterPrimeIndex(k.n), k.index) << k.n;
    EXPECT_EQ(Hashtable(100).length(), 67);
    EXPECT_EQ(Hashtable(1).length(), 17);
}

TEST(HashtableGrowth, SixtySeventhPutGrows)
{
    Hashtable table(true, nullptr);
    EXPECT_EQ(table.length(), 131);
    EXPECT_EQ(table.highWaterMark(), 65);
    EXPECT_EQ(table.lowWaterMark(), 0);
    for (long i = 1; i <= 66; ++i)
        table.put(new LongKey(i), V(i));
    EXPECT_EQ(table.length(), 131);
    table.put(new LongKey(67), V(67));
    EXPECT_EQ(table.length(), 257);
    EXPECT_EQ(table.count(), 67);
    for (long i = 1; i <= 67; ++i)
        ASSERT_EQ(table.get(LongKey(i)), V(i)) << i;
}

TEST(HashtableGrowth, RemovalsNeverShrink)
{
    Hashtable table(true, nullptr);
    for (long i = 0; i < 200; ++i)
        table.put(new LongKey(i), V(i + 1));
    const int grown = table.length();
    for (long i = 0; i < 200; ++i)
        table.remove(LongKey(i));
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.length(), grown);
}

TEST(HashtableEntries, PutGetRemove)
{
    Hashtable table(true, nullptr);
    EXPECT_EQ(table.put(new LongKey(5), V(50)), nullptr);
    EXPECT_EQ(table.get(LongKey(5)), V(50));
    EXPECT_EQ(table.get(LongKey(6)), nullptr);
    EXPECT_EQ(table.remove(LongKey(6)), nullptr);
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.put(new LongKey(5), V(51)), V(50));     // the given key is destroyed
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.remove(LongKey(5)), V(51));
    EXPECT_EQ(table.get(LongKey(5)), nullptr);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.put(nullptr, V(1)), nullptr);
    EXPECT_EQ(table.count(), 0);
}

TEST(HashtableEntries, FirstKeyObjectStays)
{
    Hashtable table;                                        // owns no keys
    LongKey first(7), second(7);
    table.put(&first, V(1));
    table.put(&second, V(2));
    Hashtable::Enumeration* e = table.createEnumeration();
    ASSERT_NE(e, nullptr);
    Hashkey* key = nullptr;
    void* value = nullptr;
    ASSERT_TRUE(e->nextElement(key, value));
    EXPECT_EQ(key, &first);
    EXPECT_EQ(value, V(2));
    delete e;
}

TEST(HashtableEntries, ValueDeleter)
{
    Tracked::deleted = 0;
    {
        Hashtable table(true, deleteTracked);
        Tracked* a = new Tracked{1};
        EXPECT_EQ(table.put(new LongKey(1), a), nullptr);
        EXPECT_EQ(table.put(new LongKey(1), new Tracked{2}), nullptr);   // old value deleted
        EXPECT_EQ(Tracked::deleted, 1);
        Tracked* same = static_cast<Tracked*>(table.get(LongKey(1)));
        EXPECT_EQ(table.put(new LongKey(1), same), nullptr);             // the same value again
        EXPECT_EQ(Tracked::deleted, 1);
        EXPECT_EQ(static_cast<Tracked*>(table.get(LongKey(1)))->id, 2);
        table.put(new LongKey(2), new Tracked{3});
        EXPECT_EQ(table.remove(LongKey(2)), nullptr);                    // deleted, not returned
        EXPECT_EQ(Tracked::deleted, 2);
        table.put(new LongKey(3), new Tracked{4});
    }
    EXPECT_EQ(Tracked::deleted, 4);                                      // the destructor drops the rest
}

TEST(HashtableEntries, DeletedSlotIsReused)
{
    // All three keys start their probe at the same slot.
    Hashtable table(true, nullptr);
    table.put(new FixedHashKey(1000, 1), V(1));
    table.put(new FixedHashKey(1000, 2), V(2));
    table.remove(FixedHashKey(1000, 1));
    table.put(new FixedHashKey(1000, 3), V(3));
    // Key 2 lies behind the deleted slot: still found; key 3 took the slot.
    EXPECT_EQ(table.get(FixedHashKey(1000, 2)), V(2));
    EXPECT_EQ(table.get(FixedHashKey(1000, 3)), V(3));
    Hashtable::Enumeration* e = table.createEnumeration();
    Hashkey* key = nullptr;
    void* value = nullptr;
    ASSERT_TRUE(e->nextElement(key, value));
    EXPECT_EQ(value, V(3));       // the first slot of the probe: (1000 ^ 0x4000000) mod 131
    delete e;
}

TEST(HashtableEnumeration, WalksAndRemoves)
{
    Hashtable table(true, nullptr);
    for (long i = 0; i < 10; ++i)
        table.put(new LongKey(i), V(i + 100));
    Hashtable::Enumeration* e = table.createEnumeration();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->removeElement(), nullptr);                  // nothing returned yet
    std::map<long, long> seen;
    std::vector<Hashkey*> removedKeys;
    Hashkey* key = nullptr;
    void* value = nullptr;
    while (e->hasMoreElements()) {
        ASSERT_TRUE(e->nextElement(key, value));
        long k = static_cast<LongKey*>(key)->getValue();
        seen[k] = reinterpret_cast<long>(value);
        if (k % 2 == 0) {
            EXPECT_EQ(e->removeElement(), value);
            EXPECT_EQ(e->removeElement(), nullptr);          // already removed
            removedKeys.push_back(key);                      // the caller's now
        }
    }
    EXPECT_FALSE(e->nextElement(key, value));
    delete e;
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[3], 103);
    EXPECT_EQ(table.count(), 5);
    EXPECT_EQ(table.get(LongKey(4)), nullptr);
    EXPECT_EQ(table.get(LongKey(5)), V(105));
    for (Hashkey* k : removedKeys)
        delete k;
}

TEST(HashtableKeys, Equality)
{
    UnicodeStringKey a(UnicodeString("name")), b(UnicodeString("name")), c(UnicodeString("namf"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // Equal hashes but different classes: never equal.
    UnicodeStringKey one(UnicodeString("\x01"));
    LongKey l(one.hashCode());
    EXPECT_EQ(one.hashCode(), l.hashCode());
    EXPECT_FALSE(one == l);
    EXPECT_FALSE(l == one);
    EXPECT_TRUE(LongKey(3) == LongKey(3));

    Hashtable table(true, nullptr);
    table.put(new UnicodeStringKey(UnicodeString("\x01")), V(1));
    table.put(new LongKey(l.getValue()), V(2));
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.get(UnicodeStringKey(UnicodeString("\x01"))), V(1));
    EXPECT_EQ(table.get(l), V(2));
}

TEST(HashtableStress, RandomPutRemoveAgainstMap)
{
    // Keys come from a wide range while about as many are removed as put,
    // so the table stays small and fills with deleted slots; every probe
    // must still end and every answer agree with a std::map.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<long> wide(0, 1000000);
    std::uniform_int_distribution<int> op(0, 99);
    Hashtable table(true, nullptr);
    std::map<long, long> model;
    std::vector<long> live;
    for (int step = 0; step < 200000; ++step) {
        const int o = op(rng);
        long k;
        if (o < 50 || live.empty()) {
            // Mostly fresh keys, sometimes one already present.
            k = (o % 10 == 0 && !live.empty()) ? live[static_cast<size_t>(wide(rng)) % live.size()] : wide(rng);
            void* previous = table.put(new LongKey(k), V(step + 1));
            auto it = model.find(k);
            ASSERT_EQ(previous, it == model.end() ? nullptr : V(it->second)) << step;
            if (it == model.end())
                live.push_back(k);
            model[k] = step + 1;
        } else if (o < 95) {
            const size_t at = static_cast<size_t>(wide(rng)) % live.size();
            k = live[at];
            live[at] = live.back();
            live.pop_back();
            void* removed = table.remove(LongKey(k));
            ASSERT_EQ(removed, V(model[k])) << step;
            model.erase(k);
        } else {
            k = wide(rng);
            auto it = model.find(k);
            ASSERT_EQ(table.get(LongKey(k)), it == model.end() ? nullptr : V(it->second)) << step;
        }
        ASSERT_EQ(table.count(), static_cast<int>(model.size())) << step;
    }
    for (const auto& entry : model)
        ASSERT_EQ(table.get(LongKey(entry.first)), V(entry.second)) << entry.first;
}

TEST(HashtableStress, MissesEndWhenNoSlotIsEmpty)
{
    // Fill a 17-slot table, then cycle through fresh keys: gets of absent
    // keys must end even though every put leaves a deleted slot behind.
    Hashtable table(17);
    std::vector<LongKey*> keys;
    for (long i = 0; i < 5000; ++i) {
        keys.push_back(new LongKey(i));
        table.put(keys.back(), V(i + 1));
        if (i >= 5)
            table.remove(LongKey(i - 5));
        ASSERT_EQ(table.get(LongKey(-1 - i)), nullptr);
    }
    EXPECT_EQ(table.count(), 5);
    for (LongKey* k : keys)
        delete k;
}

// LongKeys of other classes: one that is equal as a LongKey is, one that
// is never equal to anything. The table must ask them, not compare longs.
class PlainDerivedKey : public LongKey {
public:
    using LongKey::LongKey;
};

class NeverEqualKey : public LongKey {
public:
    using LongKey::LongKey;
    bool operator==(const Hashkey&) const override { return false; }
};

// The table's algorithm in its plainest form: the three arrays, the same
// probe, the same rehash rules (grow above the high water mark, clean up
// once EMPTY slots fall to a quarter). Only what a caller can see is
// compared with it.
class ReferenceTable {
public:
    explicit ReferenceTable(bool ownsKeys) : fOwnsKeys(ownsKeys) { initialize(3); }
    ~ReferenceTable()
    {
        for (size_t i = 0; i < fHashes.size(); ++i)
            if (fHashes[i] >= 0 && fOwnsKeys)
                delete fKeys[i];
    }

    void* put(Hashkey* key, void* value)
    {
        const int length = static_cast<int>(fHashes.size());
        if (fCount > length / 2 || length - fCount - fDeleted <= length / 4)
            rehash();
        const int32_t hash = static_cast<int32_t>(key->hashCode() & 0x7FFFFFFF);
        const int slot = find(*key, hash);
        if (fHashes[static_cast<size_t>(slot)] < 0) {
            if (fHashes[static_cast<size_t>(slot)] == kDeleted)
                --fDeleted;
            fHashes[static_cast<size_t>(slot)] = hash;
            fKeys[static_cast<size_t>(slot)] = key;
            ++fCount;
        } else if (fOwnsKeys && fKeys[static_cast<size_t>(slot)] != key) {
            delete key;
        }
        void* previous = fValues[static_cast<size_t>(slot)];
        fValues[static_cast<size_t>(slot)] = value;
        return previous;
    }
    void* get(const Hashkey& key) const
    {
        const size_t slot = static_cast<size_t>(find(key, static_cast<int32_t>(key.hashCode() & 0x7FFFFFFF)));
        return fHashes[slot] < 0 ? nullptr : fValues[slot];
    }
    void* remove(const Hashkey& key)
    {
        const size_t slot = static_cast<size_t>(find(key, static_cast<int32_t>(key.hashCode() & 0x7FFFFFFF)));
        return fHashes[slot] < 0 ? nullptr : take(slot, true);
    }
    // Removes the n-th entry of an enumeration (as removeElement does: the
    // key stays the caller's); its key.
    Hashkey* removeNth(int n)
    {
        for (size_t i = 0; i < fHashes.size(); ++i) {
            if (fHashes[i] >= 0 && n-- == 0) {
                Hashkey* key = fKeys[i];
                take(i, false);
                return key;
            }
        }
        return nullptr;
    }
    std::vector<std::pair<Hashkey*, void*>> entries() const
    {
        std::vector<std::pair<Hashkey*, void*>> out;
        for (size_t i = 0; i < fHashes.size(); ++i)
            if (fHashes[i] >= 0)
                out.emplace_back(fKeys[i], fValues[i]);
        return out;
    }
    int count() const { return fCount; }
    int length() const { return static_cast<int>(fHashes.size()); }

private:
    static constexpr int32_t kDeleted = static_cast<int32_t>(0x80000000);
    static constexpr int32_t kEmpty = static_cast<int32_t>(0x80000001);

    void initialize(int index)
    {
        fIndex = index;
        const size_t length = static_cast<size_t>(Hashtable::PRIMES[index]);
        fHashes.assign(length, kEmpty);
        fKeys.assign(length, nullptr);
        fValues.assign(length, nullptr);
        fCount = 0;
        fDeleted = 0;
    }
    int find(const Hashkey& key, int32_t hash) const
    {
        const int length = static_cast<int>(fHashes.size());
        int slot = (hash ^ 0x4000000) % length;
        int firstDeleted = -1;
        for (;;) {
            const int32_t h = fHashes[static_cast<size_t>(slot)];
            if (h == hash && key == *fKeys[static_cast<size_t>(slot)])
                return slot;
            if (h == kEmpty)
                return firstDeleted >= 0 ? firstDeleted : slot;
            if (h == kDeleted && firstDeleted < 0)
                firstDeleted = slot;
            slot = (slot + (hash % (length - 1)) + 1) % length;
        }
    }
    void* take(size_t slot, bool destroyKey)
    {
        void* value = fValues[slot];
        if (destroyKey && fOwnsKeys)
            delete fKeys[slot];
        fHashes[slot] = kDeleted;
        fKeys[slot] = nullptr;
        fValues[slot] = nullptr;
        ++fDeleted;
        --fCount;
        return value;
    }
    void rehash()
    {
        const std::vector<int32_t> hashes = fHashes;
        const std::vector<Hashkey*> keys = fKeys;
        const std::vector<void*> values = fValues;
        initialize(fCount > static_cast<int>(hashes.size()) / 2 ? fIndex + 1 : fIndex);
        const int length = static_cast<int>(fHashes.size());
        for (size_t i = hashes.size(); i-- > 0;) {
            if (hashes[i] < 0)
                continue;
            if (values[i] == nullptr) {
                if (fOwnsKeys)
                    delete keys[i];
                continue;
            }
            int slot = (hashes[i] ^ 0x4000000) % length;
            while (fHashes[static_cast<size_t>(slot)] != kEmpty)
                slot = (slot + (hashes[i] % (length - 1)) + 1) % length;
            fHashes[static_cast<size_t>(slot)] = hashes[i];
            fKeys[static_cast<size_t>(slot)] = keys[i];
            fValues[static_cast<size_t>(slot)] = values[i];
            ++fCount;
        }
    }

    bool fOwnsKeys;
    int fIndex = 0;
    std::vector<int32_t> fHashes;
    std::vector<Hashkey*> fKeys;
    std::vector<void*> fValues;
    int fCount = 0;
    int fDeleted = 0;
};

std::vector<std::pair<Hashkey*, void*>> entriesOf(Hashtable& table)
{
    std::vector<std::pair<Hashkey*, void*>> out;
    std::unique_ptr<Hashtable::Enumeration> e(table.createEnumeration());
    Hashkey* key = nullptr;
    void* value = nullptr;
    while (e->nextElement(key, value))
        out.emplace_back(key, value);
    return out;
}

// One key of a kind chosen by kind, for the same small range of longs (so
// that keys of different kinds meet), or one of a handful of fixed hashes.
Hashkey* makeKey(int kind, long n)
{
    switch (kind) {
    case 0: return new PlainDerivedKey(n);
    case 1: return new NeverEqualKey(n);
    case 2: return new FixedHashKey(n % 3 * 131, static_cast<int>(n));
    case 3: return new UnicodeStringKey(UnicodeString(std::to_string(n).c_str()));
    default: return new LongKey(n);
    }
}

TEST(HashtableReference, SameSlotsAsThePlainAlgorithm)
{
    // Keys of every kind, null values (dropped by a rehash), removals by key
    // and by enumeration, keys put again after removal: after every step the
    // table answers as the plain algorithm does and enumerates the same key
    // objects and values in the same order.
    std::mt19937 rng(2027);
    Hashtable table;                 // owns no keys: both tables share them
    ReferenceTable reference(false);
    std::vector<std::unique_ptr<Hashkey>> keys;
    for (int step = 0; step < 30000; ++step) {
        const int o = static_cast<int>(rng() % 100);
        const int kind = static_cast<int>(rng() % 8);
        const long n = static_cast<long>(rng() % 400) - 200;
        if (o < 55) {
            keys.emplace_back(makeKey(kind, n));
            void* value = rng() % 10 == 0 ? nullptr : V(step + 1);
            ASSERT_EQ(table.put(keys.back().get(), value), reference.put(keys.back().get(), value)) << step;
        } else if (o < 75) {
            std::unique_ptr<Hashkey> probe(makeKey(kind, n));
            ASSERT_EQ(table.remove(*probe), reference.remove(*probe)) << step;
        } else if (o < 80 && reference.count() > 0) {
            const int nth = static_cast<int>(rng() % static_cast<unsigned>(reference.count()));
            std::unique_ptr<Hashtable::Enumeration> e(table.createEnumeration());
            Hashkey* key = nullptr;
            void* value = nullptr;
            for (int i = 0; i <= nth; ++i)
                ASSERT_TRUE(e->nextElement(key, value)) << step;
            e->removeElement();
            ASSERT_EQ(key, reference.removeNth(nth)) << step;
        } else {
            std::unique_ptr<Hashkey> probe(makeKey(kind, n));
            ASSERT_EQ(table.get(*probe), reference.get(*probe)) << step;
        }
        ASSERT_EQ(table.count(), reference.count()) << step;
        ASSERT_EQ(table.length(), reference.length()) << step;
        if (step % 97 == 0) {
            ASSERT_EQ(entriesOf(table), reference.entries()) << step;
        }
    }
    EXPECT_EQ(entriesOf(table), reference.entries());
}

// The deleter's calls in order.
std::vector<long>* gDropped = nullptr;
void recordDropped(void* value)
{
    gDropped->push_back(reinterpret_cast<long>(value));
}

TEST(HashtableReference, DestructorDropsValuesInSlotOrder)
{
    // Owned keys of mixed kinds, many removed and put again: the destructor
    // hands the values to the deleter in the order an enumeration gives.
    std::vector<long> dropped;
    gDropped = &dropped;
    std::vector<long> expected;
    {
        Hashtable table(true, recordDropped);
        for (long i = 0; i < 3000; ++i) {
            table.put(i % 5 == 0 ? makeKey(3, i) : i % 7 == 0 ? makeKey(0, i) : new LongKey(i), V(i + 1));
            if (i % 3 == 0)
                table.remove(LongKey(i / 2));
        }
        for (const auto& entry : entriesOf(table))
            expected.push_back(reinterpret_cast<long>(entry.second));
        dropped.clear();             // the values removals dropped
    }
    gDropped = nullptr;
    EXPECT_EQ(dropped, expected);
    EXPECT_GT(dropped.size(), 2000u);
}

} // namespace
