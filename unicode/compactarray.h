// Compact per-character arrays over the 16-bit code space.
//
// A compact array stores one value for each of the 65,536 code units as a
// two-level table: 512 blocks of 128 entries, each block named by an offset
// into a shared array of values. Blocks with the same contents, or whose
// contents overlap the tail of another block, share storage once the array
// is compacted. CompactByteArray holds signed 8-bit values, CompactShortArray
// signed 16-bit values; both behave alike.
//
// Not thread-safe: lookups may run concurrently, but set/compact/expand must
// not run while anything else uses the array.

#ifndef OST_UNICODE_COMPACTARRAY_H
#define OST_UNICODE_COMPACTARRAY_H

#include <stdint.h>
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

// The layout constants both classes share.
struct CompactArrayLayout {
    static constexpr int32_t kUnicodeCount = 65536;
    static constexpr int32_t kBlockShift = 7;
    static constexpr int32_t kBlockCount = 1 << kBlockShift;
    static constexpr int32_t kIndexShift = 16 - kBlockShift;
    static constexpr int32_t kIndexCount = 1 << kIndexShift;
    static constexpr uint32_t kBlockMask = kBlockCount - 1;
};

// The common implementation; T is the stored value type.
template <typename T>
class TCompactArray : public CompactArrayLayout {
public:
    // Expanded: 65,536 entries, all equal to defaultValue. On allocation
    // failure the array is bogus.
    explicit TCompactArray(T defaultValue = 0);

    // Takes over both arrays (allocated with new[]; freed by the destructor):
    // indexArray holds kIndexCount offsets into newValues, which holds count
    // entries. The array counts as compacted when count is below 65,536.
    TCompactArray(uint16_t* indexArray, T* newValues, int32_t count);

    TCompactArray(const TCompactArray& that);
    TCompactArray& operator=(const TCompactArray& that);
    ~TCompactArray();

    // The value of code unit c (0 for a bogus array).
    T get(uint16_t c) const {
        if (fBogus) return 0;
        return fArray[fIndex[c >> kBlockShift] + (c & kBlockMask)];
    }

    // Store a value for one unit, or for every unit from first to last
    // (nothing when first > last). A compacted array is expanded first.
    void set(uint16_t c, T value);
    void set(uint16_t first, uint16_t last, T value);

    // Share storage between blocks. Each block is placed at the first
    // position p = 0, cycle, 2*cycle, ... of the data built so far where it
    // fits (overlapping the tail when it can). A cycle of 0 is taken as 1,
    // one above 128 as 128. When the gaps a large cycle leaves would make
    // the data longer than the expanded form, the array stays expanded; an
    // allocation failure makes the array bogus and leaves its contents as
    // they were.
    void compact(uint32_t cycle = 1);

    // Back to 65,536 entries with index[b] = b * 128.
    void expand();

    // The first position p (stepping by cycle) at which the expanded block
    // at start matches the data named by tempIndex[0..tempIndexCount) over
    // min(128, tempIndexCount - p) entries; when none fits, the first such
    // p at or above tempIndexCount. tempIndex names positions of the
    // expanded values.
    uint32_t findOverlappingPosition(uint32_t start, const uint16_t* tempIndex,
                                     int32_t tempIndexCount, uint32_t cycle) const;

    T* getArray() const { return fArray; }
    uint16_t* getIndex() const { return fIndex; }
    int32_t getCount() const { return fCount; }
    void setCount(int32_t n) { fCount = n; }
    bool isCompact() const { return fCompact; }
    bool isBogus() const { return fBogus; }

private:
    void release();
    bool copyFrom(const TCompactArray& that);

    T* fArray;
    uint16_t* fIndex;
    int32_t fCount;
    bool fCompact;
    bool fBogus;
};

class CompactByteArray : public TCompactArray<int8_t> {
public:
    using TCompactArray<int8_t>::TCompactArray;
};

class CompactShortArray : public TCompactArray<int16_t> {
public:
    using TCompactArray<int16_t>::TCompactArray;
};

OST_EXPORT_END

#endif
