/*
 * Checks a counter store that is one flat index range: the main counters first, then the extra
 * counters from kCounters on, with a total beside them. The tests start from a store whose values
 * reveal their own index, apply one operation, and compare counters with what they held before.
 * Key changes are covered for rows, for columns and for a counter working directly on a caller's
 * array, including keys out of range.
 */
#include "presolve/PresolveStatistics.h"

#include <gtest/gtest.h>

#include <vector>

#include "ExcCapture.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"

namespace mipsolver {
namespace {

using S = PresolveStatistics;

// Every counter set to its index + 100 and every extra counter to its index.
S Numbered() {
    S s;
    // The two halves get different bases so that a mix-up shows: main counter 3 holds 103, extra
    // counter 3 holds 3.
    for (int32_t i = 0; i < S::kCounters; ++i) s.SetCounter(i, 100 + i);
    for (int32_t i = 0; i < S::kExtraCounters; ++i) s.SetCounter(S::kCounters + i, i);
    s.SetTotal(77);
    return s;
}

TEST(PresolveStatisticsTest, ChangeRowKeyMovesOneRowBetweenKeyCounters) {
    struct Case {
        uint8_t from, to;
        int32_t lowered, raised;  // -1: the block stays as it was
    };
    const std::vector<Case> cases = {
        {VnlBndFr, VnlBndFx, S::RowsFr, S::RowsFx},  // Fr counts before Fx
        {VnlBndLo, VnlBndRa, S::RowsLo, S::RowsRa},
        {VnlBndFx, VnlBndUp, S::RowsFx, S::RowsUp},
        {VnlBndLo, VnlBndLo, -1, -1},
    };
    for (const Case& c : cases) {
        S s = Numbered();
        s.ChangeRowKey(c.from, c.to);
        // Runs over both halves, so a stray change to a column or extra counter fails too.
        for (int32_t i = 0; i < S::kCounters + S::kExtraCounters; ++i) {
            const S ref = Numbered();
            // The comparisons count as 0 or 1, and -1 matches no index, so the Lo to Lo case
            // expects every counter unchanged.
            const int32_t expected = ref.GetCounter(i) - (i == c.lowered) + (i == c.raised);
            // The casts make the uint8_t keys print as numbers instead of characters.
            EXPECT_EQ(s.GetCounter(i), expected) << int(c.from) << "->" << int(c.to) << " counter " << i;
        }
    }
}

TEST(PresolveStatisticsTest, ChangeColumnKeyUsesTheColumnCounters) {
    S s = Numbered();
    s.ChangeColumnKey(VnlBndUp, VnlBndFr);
    EXPECT_EQ(s.GetCounter(S::ColsUp), 100 + S::ColsUp - 1);
    EXPECT_EQ(s.GetCounter(S::ColsFr), 100 + S::ColsFr + 1);
    EXPECT_EQ(s.GetCounter(S::RowsUp), 100 + S::RowsUp);
}

TEST(PresolveStatisticsTest, BoundKeyCounterMovesOneEntry) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> counts;  // Lo, Up, Ra, Fr, Fx after the move from 10 each
        int32_t code;
    };
    const std::vector<Case> cases = {
        {VnlBndFx, VnlBndRa, {10, 10, 11, 10, 9}, 0},
        {VnlBndUp, VnlBndUp, {10, 10, 10, 10, 10}, 0},
        {VnlBndFr, VnlBndLo, {11, 10, 10, 9, 10}, 0},
        {5, VnlBndLo, {10, 10, 10, 10, 10}, VnlRetPosBug},
        {VnlBndLo, 5, {9, 10, 10, 10, 10}, VnlRetPosBug},
    };
    for (const Case& c : cases) {
        int32_t counters[5] = {10, 10, 10, 10, 10};
        BoundKeyCounter counter(counters);
        EXPECT_EQ(test::CodeOf([&] { counter.ChangeKey(c.from, c.to); }), c.code) << c.from << "->" << c.to;
        // Compared after a raise as well: Lo to 5 leaves Lo at 9, since the old key is decremented
        // before the new one is rejected.
        EXPECT_EQ(std::vector<int32_t>(counters, counters + 5), c.counts) << c.from << "->" << c.to;
    }
}

TEST(PresolveStatisticsTest, BadKeyRaises33) {
    S bad = Numbered();
    EXPECT_EQ(test::CodeOf([&] { bad.ChangeRowKey(5, VnlBndLo); }), VnlRetPosBug);
    EXPECT_EQ(bad.GetCounter(S::RowsLo), 100);  // nothing moved
    // A bad new key: the old key's decrement is already made.
    EXPECT_EQ(test::CodeOf([&] { bad.ChangeRowKey(VnlBndUp, 255); }), VnlRetPosBug);
    // RowsUp has index 1 and so started at 101; 100 is that single decrement, not an untouched
    // counter.
    EXPECT_EQ(bad.GetCounter(S::RowsUp), 100);
}

TEST(PresolveStatisticsTest, ClearAndCopyTouchTheirOwnHalf) {
    S s = Numbered();
    s.ClearCounters();
    for (int32_t i = 0; i < S::kCounters; ++i) EXPECT_EQ(s.GetCounter(i), 0);
    EXPECT_EQ(s.GetTotal(), 0);
    for (int32_t i = 0; i < S::kExtraCounters; ++i) EXPECT_EQ(s.GetCounter(S::kCounters + i), i);

    s.ClearExtraCounters();
    for (int32_t i = 0; i < S::kExtraCounters; ++i) EXPECT_EQ(s.GetCounter(S::kCounters + i), 0);

    S copy;
    copy.CopyCounters(Numbered());
    EXPECT_EQ(copy.GetCounter(S::MaxColLength), 100 + S::MaxColLength);
    EXPECT_EQ(copy.GetTotal(), 77);
    // Still zero from construction, whereas the source holds 3 here, so CopyCounters left the
    // extra half alone.
    EXPECT_EQ(copy.GetCounter(S::kCounters + 3), 0);
    copy.CopyExtraCounters(Numbered());
    EXPECT_EQ(copy.GetCounter(S::kCounters + 3), 3);

    // Extra constants are offsets within their half and need kCounters added; RowsEmpty is already
    // a flat index.
    copy.IncrementCounter(S::kCounters + S::kExtraRemovedRows);
    copy.DecrementCounter(S::RowsEmpty);
    EXPECT_EQ(copy.GetCounter(S::kCounters + S::kExtraRemovedRows), S::kExtraRemovedRows + 1);
    EXPECT_EQ(copy.GetCounter(S::RowsEmpty), 100 + S::RowsEmpty - 1);
}

}  // namespace
}  // namespace mipsolver
