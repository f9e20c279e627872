#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vector/StableSort.h"

namespace mipsolver {
namespace {

// Random arrays of every length up to a few merge widths, with many ties
// (few distinct values, some of them negative) or with hardly any: the order
// is the one std::stable_sort gives, ties included, and the scratch array is
// only a buffer.
TEST(StableSortByValue, GivesTheOrderOfTheStandardStableSort) {
    for (const int32_t distinct : {1, 3, 40, 1000000}) {
        std::mt19937 rng(static_cast<uint32_t>(distinct));
        for (int32_t n = 0; n <= 140; ++n) {
            SCOPED_TRACE(::testing::Message() << n << " entries, " << distinct << " values");
            std::vector<IdxPair<double>> items(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                items[static_cast<size_t>(i)] = {i, static_cast<double>(static_cast<int32_t>(rng() % distinct)) -
                                                        0.5 * distinct};
            std::vector<IdxPair<double>> expected = items;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const IdxPair<double>& a, const IdxPair<double>& b) { return a.value < b.value; });
            std::vector<IdxPair<double>> scratch(static_cast<size_t>(n) + 1, IdxPair<double>{-7, -7.0});
            StableSortByValue(items.data(), n, scratch.data());
            for (int32_t i = 0; i < n; ++i) {
                EXPECT_EQ(items[static_cast<size_t>(i)].index, expected[static_cast<size_t>(i)].index) << "at " << i;
                EXPECT_EQ(items[static_cast<size_t>(i)].value, expected[static_cast<size_t>(i)].value) << "at " << i;
            }
            // Nothing is written past the n entries of the scratch array.
            EXPECT_EQ(scratch[static_cast<size_t>(n)].index, -7);
        }
    }
}

}  // namespace
}  // namespace mipsolver
