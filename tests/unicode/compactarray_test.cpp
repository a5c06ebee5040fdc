// Compact arrays: the expanded and compacted forms, set after compact,
// sharing between blocks, the cycle limits and deep copies.

#include "unicode/compactarray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills every block b with values that differ from every other block's:
// entry c holds (c >> 7) * 3 + (c & 1), so no two blocks are alike and no
// block overlaps another's tail.
void fillDistinct(CompactShortArray& a)
{
    for (int c = 0; c < 65536; ++c)
        a.set(static_cast<uint16_t>(c), static_cast<int16_t>((c >> 7) * 3 + (c & 1)));
}

template <typename Array>
std::vector<int> snapshot(const Array& a)
{
    std::vector<int> v(65536);
    for (int c = 0; c < 65536; ++c)
        v[c] = a.get(static_cast<uint16_t>(c));
    return v;
}

TEST(CompactArray, DefaultValueCompactsToOneSharedBlock)
{
    CompactByteArray a(0);
    EXPECT_EQ(a.getCount(), 65536);
    EXPECT_FALSE(a.isCompact());
    a.compact(1);
    ASSERT_FALSE(a.isBogus());
    EXPECT_TRUE(a.isCompact());
    EXPECT_EQ(a.getCount(), 128);
    for (int b = 0; b < 512; ++b)
        ASSERT_EQ(a.getIndex()[b], 0) << "block " << b;
    EXPECT_EQ(a.get(0xFFFF), 0);
}

TEST(CompactArray, SetOnCompactedArrayExpandsAndKeepsOtherValues)
{
    CompactByteArray a(5);
    a.set(0x0041, 0x005A, 1);
    a.set(0x4E00, 9);
    a.compact(1);
    ASSERT_TRUE(a.isCompact());
    std::vector<int> before = snapshot(a);

    a.set(0x1234, 7);
    EXPECT_FALSE(a.isCompact());
    EXPECT_EQ(a.getCount(), 65536);
    before[0x1234] = 7;
    EXPECT_EQ(snapshot(a), before);
}

TEST(CompactArray, RangeSetWithFirstAboveLastStoresNothing)
{
    CompactByteArray a(0);
    a.set(0x0050, 0x0040, 3);
    EXPECT_EQ(a.get(0x0045), 0);
    a.set(0xFFF0, 0xFFFF, 3);     // up to the last unit without wrapping
    EXPECT_EQ(a.get(0xFFFF), 3);
    EXPECT_EQ(a.get(0xFFEF), 0);
}

TEST(CompactArray, DistinctBlocksStayWhole)
{
    CompactShortArray a(0);
    fillDistinct(a);
    std::vector<int> before = snapshot(a);
    a.compact(1);
    EXPECT_EQ(a.getCount(), 65536);
    EXPECT_EQ(snapshot(a), before);
}

TEST(CompactArray, CycleOf128SharesOnlyEqualBlocks)
{
    // Block 1 is block 0 shifted by one entry: with a cycle of 1 it fits one
    // entry into block 0's data; with 128 only whole equal blocks share.
    CompactByteArray a(0);
    for (int c = 0; c < 128; ++c)
        a.set(static_cast<uint16_t>(c), static_cast<int8_t>(c % 100));
    for (int c = 128; c < 256; ++c)
        a.set(static_cast<uint16_t>(c), static_cast<int8_t>((c - 127) % 100));
    for (int c = 256; c < 384; ++c)          // block 2 equals block 0
        a.set(static_cast<uint16_t>(c), static_cast<int8_t>((c - 256) % 100));
    std::vector<int> before = snapshot(a);

    CompactByteArray byOne(a), byBlock(a);
    byOne.compact(1);
    byBlock.compact(128);
    EXPECT_EQ(snapshot(byOne), before);
    EXPECT_EQ(snapshot(byBlock), before);
    EXPECT_EQ(byOne.getIndex()[1], 1);
    EXPECT_EQ(byBlock.getIndex()[1], 128);
    EXPECT_EQ(byBlock.getIndex()[2], 0);
    // Blocks 0, 1 and the shared zero block (which overlaps nothing).
    EXPECT_EQ(byBlock.getCount(), 3 * 128);
    EXPECT_LT(byOne.getCount(), byBlock.getCount());
}

TEST(CompactArray, CycleLimitsTerminateAndKeepValues)
{
    struct Case { uint32_t cycle; };
    const Case cases[] = {{0}, {1}, {7}, {127}, {128}, {1000}};
    CompactShortArray source(0);
    for (int c = 0; c < 65536; c += 3)
        source.set(static_cast<uint16_t>(c), static_cast<int16_t>(c % 5));
    std::vector<int> before = snapshot(source);
    for (const Case& k : cases) {
        CompactShortArray a(source);
        a.compact(k.cycle);
        ASSERT_FALSE(a.isBogus()) << k.cycle;
        EXPECT_LE(a.getCount(), 65536) << k.cycle;
        EXPECT_EQ(snapshot(a), before) << k.cycle;
    }
}

TEST(CompactArray, OddLargeCycleOnDistinctBlocksStaysExpanded)
{
    // With a cycle of 127 the gaps would make the data longer than the
    // expanded array; the array must stay usable and expanded.
    CompactShortArray a(0);
    fillDistinct(a);
    std::vector<int> before = snapshot(a);
    a.compact(127);
    EXPECT_FALSE(a.isBogus());
    EXPECT_FALSE(a.isCompact());
    EXPECT_EQ(snapshot(a), before);
}

TEST(CompactArray, FindOverlappingPositionMatchesTail)
{
    CompactByteArray a(0);
    // Block 0 holds c & 3; block 1 the same shifted by two (2, 3, 0, 1, ...),
    // which fits at every p = 2 mod 4; block 2 is all 9, which fits nowhere.
    for (int c = 0; c < 256; ++c)
        a.set(static_cast<uint16_t>(c), static_cast<int8_t>(c < 128 ? (c & 3) : ((c + 2) & 3)));
    a.set(256, 383, 9);
    std::vector<uint16_t> temp(128);
    for (int i = 0; i < 128; ++i)
        temp[i] = static_cast<uint16_t>(i);
    EXPECT_EQ(a.findOverlappingPosition(128, temp.data(), 128, 1), 2u);
    EXPECT_EQ(a.findOverlappingPosition(128, temp.data(), 128, 0), 2u);   // 0 taken as 1
    EXPECT_EQ(a.findOverlappingPosition(128, temp.data(), 128, 3), 2u * 3);
    EXPECT_EQ(a.findOverlappingPosition(128, temp.data(), 128, 4), 128u); // 0, 4, ... never fit
    EXPECT_EQ(a.findOverlappingPosition(256, temp.data(), 128, 1), 128u);
    EXPECT_EQ(a.findOverlappingPosition(256, temp.data(), 128, 3), 129u); // first step past the end
}

TEST(CompactArray, CopiesAreDeep)
{
    CompactByteArray a(1);
    a.compact();
    CompactByteArray b(a);
    CompactByteArray c(0);
    c = a;
    b.set(10, 2);
    c.set(20, 3);
    EXPECT_EQ(a.get(10), 1);
    EXPECT_EQ(a.get(20), 1);
    EXPECT_EQ(b.get(10), 2);
    EXPECT_EQ(c.get(20), 3);
    EXPECT_TRUE(a.isCompact());
}

TEST(CompactArray, ExpandRestoresPlainIndex)
{
    CompactByteArray a(0);
    a.set(0x0300, 6);
    a.compact();
    a.expand();
    EXPECT_FALSE(a.isCompact());
    EXPECT_EQ(a.getCount(), 65536);
    for (int b = 0; b < 512; ++b)
        ASSERT_EQ(a.getIndex()[b], b * 128);
    EXPECT_EQ(a.get(0x0300), 6);
    EXPECT_EQ(a.getArray()[0x0300], 6);
}

} // namespace
