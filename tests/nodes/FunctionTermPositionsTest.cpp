// The positions the terms of an aggregate read: rows recorded by value, the
// inverse look-up of the terms that read a position, the runs of values
// whose reads move by one step, and the terms that read a span of
// positions, for the index forms of a tour (i + 1, the cyclic (i + 1) % n,
// the reversed n - 1 - i) and a scattered one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "nodes/FunctionTermPositions.h"

namespace tarvek {
namespace {

constexpr uint32_t kNone = FunctionTermPositions::kNone;

// The reads of term v of a tour form over n positions.
using Form = std::pair<uint32_t, uint32_t> (*)(int64_t v, uint32_t n);

std::pair<uint32_t, uint32_t> cyclic(int64_t v, uint32_t n) {
    return {static_cast<uint32_t>(v), static_cast<uint32_t>((v + 1) % n)};
}
std::pair<uint32_t, uint32_t> reversed(int64_t v, uint32_t n) {
    return {static_cast<uint32_t>(n - 1 - v), static_cast<uint32_t>((2 * n - 2 - v) % n)};
}
// The read past the end of the open form over [0, n) reaches no position.
std::pair<uint32_t, uint32_t> open(int64_t v, uint32_t n) {
    return {static_cast<uint32_t>(v), v + 1 < n ? static_cast<uint32_t>(v + 1) : n};
}
std::pair<uint32_t, uint32_t> scattered(int64_t v, uint32_t n) {
    return {static_cast<uint32_t>((v * 7) % n), static_cast<uint32_t>((v * 7 + 3) % n)};
}

// Tables of two slots over one list of n positions, every term of [0, n)
// recorded in the order given.
FunctionTermPositions recorded(Form form, uint32_t n, const std::vector<int64_t>& order) {
    FunctionTermPositions t;
    const std::vector<uint32_t> slots = {0, 0};
    const std::vector<uint32_t> domains = {n};
    t.reset(slots, domains);
    for (int64_t v : order) {
        const auto [p, q] = form(v, n);
        const uint32_t row[2] = {p, q};
        EXPECT_TRUE(t.record(v, row));
    }
    return t;
}

std::vector<int64_t> ascending(uint32_t n) {
    std::vector<int64_t> v(n);
    for (uint32_t k = 0; k < n; ++k) v[k] = k;
    return v;
}

// The terms that read position p, from the reads themselves.
std::set<std::pair<int64_t, uint32_t>> readersFromForm(Form form, uint32_t n, uint32_t p) {
    std::set<std::pair<int64_t, uint32_t>> out;
    for (int64_t v = 0; v < n; ++v) {
        const auto [a, b] = form(v, n);
        if (a == p) out.insert({v, 0});
        if (b == p) out.insert({v, 1});
    }
    return out;
}

struct FormCase {
    const char* name;
    Form form;
    // The runs of [0, 12): first, last, step.
    std::vector<FunctionTermPositions::Run> runs;
};

class FunctionTermPositionsTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(FunctionTermPositionsTest, RunsFollowTheStepsOfTheReads) {
    constexpr uint32_t n = 12;
    FunctionTermPositions t = recorded(GetParam().form, n, ascending(n));
    const std::vector<FunctionTermPositions::Run>& runs = t.runs();
    ASSERT_EQ(runs.size(), GetParam().runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].first, GetParam().runs[k].first) << k;
        EXPECT_EQ(runs[k].last, GetParam().runs[k].last) << k;
        EXPECT_EQ(runs[k].step, GetParam().runs[k].step) << k;
    }
    for (int64_t v = 0; v < n; ++v) {
        const FunctionTermPositions::Run& r = t.runOf(v);
        EXPECT_LE(r.first, v);
        EXPECT_GE(r.last, v);
    }
}

// Recorded in any order, the tables find every reader of every position,
// and no other.
TEST_P(FunctionTermPositionsTest, EveryPositionFindsTheTermsThatReadIt) {
    constexpr uint32_t n = 12;
    std::vector<int64_t> order = ascending(n);
    std::reverse(order.begin(), order.begin() + 5);
    std::rotate(order.begin(), order.begin() + 7, order.end());
    FunctionTermPositions t = recorded(GetParam().form, n, order);
    for (uint32_t p = 0; p < n; ++p) {
        std::set<std::pair<int64_t, uint32_t>> found;
        t.findReader(0, p, [&](int64_t v, uint32_t slot) {
            EXPECT_TRUE(found.insert({v, slot}).second) << "found twice: " << v;
            return false;
        });
        EXPECT_EQ(found, readersFromForm(GetParam().form, n, p)) << "position " << p;
    }
    // A position beyond the domain is read by nobody.
    EXPECT_FALSE(t.findReader(0, n, [](int64_t, uint32_t) { return true; }));
}

// The values whose reads meet a span of positions, as intervals, equal the
// values found by testing every term.
TEST_P(FunctionTermPositionsTest, TheTermsOfASpanComeAsDisjointAscendingIntervals) {
    constexpr uint32_t n = 12;
    FunctionTermPositions t = recorded(GetParam().form, n, ascending(n));
    t.runs();
    for (uint32_t lo = 0; lo < n; ++lo)
        for (uint32_t hi = lo + 1; hi <= n; ++hi)
            for (const auto& [vLo, vHi] : std::vector<std::pair<int64_t, int64_t>>{{0, n}, {2, 9}}) {
                std::vector<int64_t> expected;
                for (int64_t v = vLo; v < vHi; ++v) {
                    const auto [a, b] = GetParam().form(v, n);
                    if ((a >= lo && a < hi) || (b >= lo && b < hi)) expected.push_back(v);
                }
                std::vector<int64_t> found;
                int64_t last = INT64_MIN;
                ASSERT_TRUE(t.readersOfSpan(lo, hi, vLo, vHi, [&](int64_t from, int64_t to) {
                    EXPECT_LT(from, to);
                    EXPECT_GE(from, last) << "intervals out of order";
                    last = to;
                    for (int64_t v = from; v < to; ++v) found.push_back(v);
                }));
                // Intervals of two runs may touch; their values are distinct.
                EXPECT_EQ(found, expected) << "span [" << lo << ", " << hi << ") over [" << vLo << ", " << vHi << ")";
            }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FunctionTermPositionsTest,
    ::testing::Values(FormCase{"cyclic", &cyclic, {{0, 10, 1}, {11, 11, 0}}},
                      FormCase{"reversed", &reversed, {{0, 10, -1}, {11, 11, 0}}},
                      FormCase{"open", &open, {{0, 10, 1}, {11, 11, 0}}},
                      FormCase{"scattered",
                               &scattered,
                               {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}, {6, 6, 0},
                                {7, 7, 0}, {8, 8, 0}, {9, 9, 0}, {10, 10, 0}, {11, 11, 0}}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; });

TEST(FunctionTermPositionsTableTest, ARowRecordedTwiceMustReadTheSamePositions) {
    FunctionTermPositions t;
    const std::vector<uint32_t> slots = {0, 0};
    const std::vector<uint32_t> domains = {10};
    t.reset(slots, domains);
    const uint32_t row[2] = {3, 4};
    EXPECT_TRUE(t.record(3, row));
    EXPECT_TRUE(t.record(3, row));
    const uint32_t other[2] = {3, 5};
    EXPECT_FALSE(t.record(3, other));
    EXPECT_EQ(t.row(3)[1], 4u);
    // A position at or beyond the domain is stored as none.
    const uint32_t beyond[2] = {9, 10};
    EXPECT_TRUE(t.record(9, beyond));
    EXPECT_EQ(t.row(9)[1], kNone);
    EXPECT_TRUE(t.readsNone(9));
    EXPECT_FALSE(t.readsNone(3));
}

// Values recorded below the first one move the tables' base: the look-ups
// still find every row; a value further than the span limit is refused.
TEST(FunctionTermPositionsTableTest, RowsRecordedBelowTheFirstAndTheSpanLimit) {
    FunctionTermPositions t;
    const std::vector<uint32_t> slots = {0, 1};
    const std::vector<uint32_t> domains = {20, 20};
    t.reset(slots, domains);
    t.setSpanLimit(64);
    for (int64_t v : {10, 11, 12, 5, -3, 30}) {
        const uint32_t row[2] = {static_cast<uint32_t>((v + 3) % 20), static_cast<uint32_t>((v + 4) % 20)};
        ASSERT_TRUE(t.record(v, row)) << v;
    }
    for (int64_t v : {10, 11, 12, 5, -3, 30}) {
        ASSERT_TRUE(t.has(v)) << v;
        EXPECT_EQ(t.row(v)[0], static_cast<uint32_t>((v + 3) % 20));
        // Slot 0 reads list 0 and slot 1 list 1: each finds its own.
        EXPECT_TRUE(t.findReader(0, static_cast<uint32_t>((v + 3) % 20),
                                 [v](int64_t u, uint32_t slot) { return u == v && slot == 0; }))
            << v;
        EXPECT_TRUE(t.findReader(1, static_cast<uint32_t>((v + 4) % 20),
                                 [v](int64_t u, uint32_t slot) { return u == v && slot == 1; }))
            << v;
    }
    EXPECT_FALSE(t.has(6));
    const uint32_t row[2] = {1, 2};
    EXPECT_FALSE(t.record(100, row));
    EXPECT_FALSE(t.has(100));
    // Runs break at the values not recorded.
    const auto& runs = t.runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].first, -3);
    EXPECT_EQ(runs[2].first, 10);
    EXPECT_EQ(runs[2].last, 12);
    EXPECT_EQ(runs[2].step, 1);
}

}  // namespace
}  // namespace tarvek
