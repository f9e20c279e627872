/*
 * Checks how marks and a stamp encode positions, and how advancing the stamp empties the map
 * without touching the marks until the stamp must restart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vector/MarkArray.h"

namespace mipsolver {
namespace {

TEST(MarkArrayTest, AdvancingEmptiesTheMap) {
    std::vector<int32_t> marks(10, 0);
    MarkArray map{marks.data(), 1, 10};
    // Three entries at positions 0, 1, 2.
    map.marks[4] = 1;
    map.marks[2] = 2;
    map.marks[9] = 3;
    EXPECT_TRUE(map.IsPresent(2));
    EXPECT_EQ(map.Position(2), 1);
    // A mark is the stamp plus the position: mark 2 under stamp 1 gives position 1. Stamp 4
    // exceeds the largest mark, 3.
    map.Advance(3);
    for (int32_t k = 0; k < 10; ++k) EXPECT_FALSE(map.IsPresent(k)) << k;
    EXPECT_EQ(map.stamp, 4);
}

TEST(MarkArrayTest, TheStampRestartsBeforeItCouldOverflow) {
    std::vector<int32_t> marks(1000, 0);
    const int32_t limit = 2147483644 - 3000;
    MarkArray map{marks.data(), limit - 5, 1000};
    map.Advance(5);  // reaches the limit exactly
    EXPECT_EQ(map.stamp, limit);
    map.marks[3] = limit;
    map.Advance(1);  // beyond: the marks are zeroed
    EXPECT_EQ(map.stamp, 1);
    for (int32_t mark : marks) EXPECT_EQ(mark, 0);
    EXPECT_FALSE(map.IsPresent(3));
}

TEST(MarkArrayTest, AMapOfSizeZeroNeverChanges) {
    MarkArray map{nullptr, 5, 0};
    // This step would pass the limit, yet nothing restarts.
    map.Advance(2147483000);
    EXPECT_EQ(map.stamp, 5);
}

}  // namespace
}  // namespace mipsolver
