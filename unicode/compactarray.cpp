// Compact per-character arrays: construction, copying, set, compact and expand.
//
// The compacted form is what the character property tables of class Unicode
// are stored in; the generator in tools/ performs the same compaction with a
// cycle of 1, so tables built at run time and compiled ones agree.

#include "unicode/compactarray.h"

#include <new>
#include <string.h>

template <typename T>
TCompactArray<T>::TCompactArray(T defaultValue)
    : fArray(nullptr), fIndex(nullptr), fCount(kUnicodeCount), fCompact(false), fBogus(false)
{
    fArray = new (std::nothrow) T[kUnicodeCount];
    fIndex = new (std::nothrow) uint16_t[kIndexCount];
    if (fArray == nullptr || fIndex == nullptr) {
        release();
        fBogus = true;
        return;
    }
    for (int32_t i = 0; i < kUnicodeCount; ++i)
        fArray[i] = defaultValue;
    for (int32_t b = 0; b < kIndexCount; ++b)
        fIndex[b] = static_cast<uint16_t>(b << kBlockShift);
}

template <typename T>
TCompactArray<T>::TCompactArray(uint16_t* indexArray, T* newValues, int32_t count)
    : fArray(newValues), fIndex(indexArray), fCount(count),
      fCompact(count < kUnicodeCount), fBogus(indexArray == nullptr || newValues == nullptr)
{
}

template <typename T>
TCompactArray<T>::TCompactArray(const TCompactArray& that)
    : fArray(nullptr), fIndex(nullptr), fCount(0), fCompact(false), fBogus(false)
{
    if (!copyFrom(that))
        fBogus = true;
}

template <typename T>
TCompactArray<T>& TCompactArray<T>::operator=(const TCompactArray& that)
{
    if (this != &that) {
        release();
        fBogus = !copyFrom(that);
    }
    return *this;
}

template <typename T>
TCompactArray<T>::~TCompactArray()
{
    release();
}

template <typename T>
void TCompactArray<T>::release()
{
    delete[] fArray;
    delete[] fIndex;
    fArray = nullptr;
    fIndex = nullptr;
}

// Deep copy of that's count values and 512 offsets; false when the storage
// could not be had (this is then left without storage).
template <typename T>
bool TCompactArray<T>::copyFrom(const TCompactArray& that)
{
    fCount = that.fCount;
    fCompact = that.fCompact;
    if (that.fBogus)
        return false;
    fArray = new (std::nothrow) T[that.fCount];
    fIndex = new (std::nothrow) uint16_t[kIndexCount];
    if (fArray == nullptr || fIndex == nullptr) {
        release();
        return false;
    }
    memcpy(fArray, that.fArray, sizeof(T) * static_cast<size_t>(that.fCount));
    memcpy(fIndex, that.fIndex, sizeof(uint16_t) * kIndexCount);
    return true;
}

template <typename T>
void TCompactArray<T>::set(uint16_t c, T value)
{
    if (fCompact)
        expand();
    if (fBogus)
        return;
    fArray[c] = value;
}

template <typename T>
void TCompactArray<T>::set(uint16_t first, uint16_t last, T value)
{
    if (fCompact)
        expand();
    if (fBogus)
        return;
    for (int32_t c = first; c <= last; ++c)
        fArray[c] = value;
}

template <typename T>
uint32_t TCompactArray<T>::findOverlappingPosition(uint32_t start, const uint16_t* tempIndex,
                                                   int32_t tempIndexCount, uint32_t cycle) const
{
    // A cycle of 0 would never advance.
    if (cycle == 0)
        cycle = 1;
    const uint32_t size = static_cast<uint32_t>(tempIndexCount);
    uint32_t p = 0;
    for (; p < size; p += cycle) {
        uint32_t n = size - p < static_cast<uint32_t>(kBlockCount) ? size - p : kBlockCount;
        uint32_t i = 0;
        while (i < n && fArray[tempIndex[p + i]] == fArray[start + i])
            ++i;
        if (i == n)
            return p;
    }
    return p;
}

template <typename T>
void TCompactArray<T>::compact(uint32_t cycle)
{
    if (fCompact || fBogus)
        return;
    if (cycle == 0)
        cycle = 1;
    if (cycle > static_cast<uint32_t>(kBlockCount))
        cycle = kBlockCount;

    // The temporary index names, for every position of the compacted data,
    // the position of the expanded values it comes from. Compacted data is
    // never allowed to outgrow the expanded form, so kUnicodeCount entries
    // always suffice.
    uint16_t* tempIndex = new (std::nothrow) uint16_t[kUnicodeCount];
    uint16_t* newIndex = new (std::nothrow) uint16_t[kIndexCount];
    if (tempIndex == nullptr || newIndex == nullptr) {
        delete[] tempIndex;
        delete[] newIndex;
        fBogus = true;
        return;
    }
    for (int32_t i = 0; i < kBlockCount; ++i)
        tempIndex[i] = static_cast<uint16_t>(i);
    newIndex[0] = 0;
    uint32_t size = kBlockCount;

    for (int32_t b = 1; b < kIndexCount; ++b) {
        const uint32_t start = static_cast<uint32_t>(b) << kBlockShift;
        const uint32_t p = findOverlappingPosition(start, tempIndex, static_cast<int32_t>(size), cycle);
        if (p + kBlockCount > size) {
            // With a large cycle the gaps between blocks can make the data
            // longer than the expanded array; it then stays expanded rather
            // than overrun the 16-bit offsets and the temporary index.
            if (p + kBlockCount > static_cast<uint32_t>(kUnicodeCount)) {
                delete[] tempIndex;
                delete[] newIndex;
                return;
            }
            // Positions below p (when p > size) name the values just before
            // the block's start, which exist because start >= 128 > p - size.
            for (uint32_t q = size; q < p + kBlockCount; ++q)
                tempIndex[q] = static_cast<uint16_t>(start + q - p);
            size = p + kBlockCount;
        }
        newIndex[b] = static_cast<uint16_t>(p);
    }

    T* newArray = new (std::nothrow) T[size];
    if (newArray == nullptr) {
        delete[] tempIndex;
        delete[] newIndex;
        fBogus = true;
        return;
    }
    for (uint32_t k = 0; k < size; ++k)
        newArray[k] = fArray[tempIndex[k]];
    delete[] fArray;
    delete[] fIndex;
    fArray = newArray;
    fIndex = newIndex;
    fCount = static_cast<int32_t>(size);
    fCompact = true;
    delete[] tempIndex;
}

template <typename T>
void TCompactArray<T>::expand()
{
    if (!fCompact || fBogus)
        return;
    T* expanded = new (std::nothrow) T[kUnicodeCount];
    if (expanded == nullptr) {
        fBogus = true;
        return;
    }
    for (int32_t c = 0; c < kUnicodeCount; ++c)
        expanded[c] = get(static_cast<uint16_t>(c));
    for (int32_t b = 0; b < kIndexCount; ++b)
        fIndex[b] = static_cast<uint16_t>(b << kBlockShift);
    delete[] fArray;
    fArray = expanded;
    fCount = kUnicodeCount;
    fCompact = false;
}

template class TCompactArray<int8_t>;
template class TCompactArray<int16_t>;
