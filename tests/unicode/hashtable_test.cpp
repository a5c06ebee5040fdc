// Hashtable: sizes and growth, put/get/remove with owned keys and value
// deleters, deleted-slot reuse, enumeration, the key classes, and a long
// random sequence checked against std::map.

#include "unicode/hashtable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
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

} // namespace
