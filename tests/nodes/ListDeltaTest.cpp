#include "nodes/ListDelta.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace tarvek {
namespace {

TEST(ListDeltaTest, RemovingARecordMovesTheLastIntoItsSlot) {
    ListDelta<long long> d;
    d.addChange(4, 40);
    d.addChange(1, 10);
    d.addChange(7, 70);
    EXPECT_EQ(d.changeSlot.size(), 8u);
    d.removeChange(4);
    EXPECT_EQ(d.changedPositions, (std::vector<uint32_t>{7, 1}));
    EXPECT_EQ(d.changedValues, (std::vector<long long>{70, 10}));
    EXPECT_EQ(d.recordOf(7), 0u);
    EXPECT_EQ(d.recordOf(1), 1u);
    EXPECT_FALSE(d.hasRecord(4));
    EXPECT_FALSE(d.hasRecord(100));  // beyond the slot table
    d.removeChange(1);               // the last record: nothing moves
    EXPECT_EQ(d.changedPositions, (std::vector<uint32_t>{7}));
    EXPECT_TRUE(d.isConsistent());
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.hasRecord(7));
    EXPECT_TRUE(d.isConsistent());
}

// Random adds (one by one and as runs), removes and clears against a map of
// position to element.
class ListDeltaRandomTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ListDeltaRandomTest, AgreesWithAMap) {
    std::mt19937 rng(GetParam());
    ListDelta<double> d;
    std::map<uint32_t, double> expected;
    for (int step = 0; step < 2000; ++step) {
        const uint32_t p = rng() % 64;
        const int action = rng() % 10;
        if (action == 0) {
            d.clear();
            expected.clear();
        } else if (action == 1) {
            // A run over the free positions from p on: a record where the
            // value differs from the committed one.
            uint32_t n = 0;
            while (p + n < 64 && n < 12 && !expected.count(p + n)) ++n;
            std::vector<double> values(n), committed(n);
            for (uint32_t k = 0; k < n; ++k) {
                values[k] = static_cast<double>(rng() % 4);
                committed[k] = static_cast<double>(rng() % 4);
                if (values[k] != committed[k]) expected[p + k] = values[k];
            }
            d.addChangedRun(p, values.data(), committed.data(), n);
        } else if (expected.count(p)) {
            d.removeChange(p);
            expected.erase(p);
        } else {
            const double v = static_cast<double>(rng() % 100);
            d.addChange(p, v);
            expected[p] = v;
        }
        ASSERT_TRUE(d.isConsistent());
        ASSERT_EQ(d.recordCount(), expected.size());
        for (const auto& [position, value] : expected) {
            ASSERT_TRUE(d.hasRecord(position));
            ASSERT_EQ(d.changedValues[d.recordOf(position)], value);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListDeltaRandomTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace tarvek
