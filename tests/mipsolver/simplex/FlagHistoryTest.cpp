/*
 * Checks the flag record of a simplex pass and the history that collects such records in a ring of
 * at most 1000. A push adds the record's raised flags to a window count and a running total, and
 * in a full ring it first gives up the oldest record, whose flags leave the window count only. The
 * last-raised marks hold iteration numbers taken from the records, not positions in the ring.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "simplex/FlagHistory.h"
#include "simplex/RunRecord.h"

namespace mipsolver {
namespace {

RunRecord record(int32_t iteration, std::initializer_list<SimCmd> raised) {
    RunRecord r;
    r.iteration = iteration;
    for (SimCmd f : raised) r.Raise(f);
    return r;
}

// Pending and raised are separate sets that Raise fills together. Clear takes a flag from pending
// only, ClearRaised empties raised only, and Reset empties both and puts the iteration back to -1.
TEST(RunRecordTest, ClearConsumesButKeepsTheRaisedFlag) {
    RunRecord r;
    EXPECT_EQ(r.iteration, -1);
    EXPECT_EQ(r.entering, -1);
    EXPECT_EQ(r.leaving, -1);
    r.Raise(SimCmdRefac);
    r.Clear(SimCmdRefac);
    EXPECT_FALSE(r.IsPending(SimCmdRefac));
    EXPECT_TRUE(r.WasRaised(SimCmdRefac));
    r.Raise(SimCmdDualSb);
    r.iteration = 7;
    r.ClearRaised();
    EXPECT_TRUE(r.IsPending(SimCmdDualSb));
    EXPECT_FALSE(r.WasRaised(SimCmdDualSb));
    r.Reset();
    EXPECT_EQ(r.iteration, -1);
    EXPECT_TRUE(r.pending.none());
    EXPECT_TRUE(r.raised.none());
    // SimCmdEnd is one past the last flag, so it is refused as an index.
    EXPECT_THROW(r.Raise(SimCmdEnd), std::out_of_range);
}

TEST(FlagHistoryTest, WindowDropsTheOldestRecordTotalsKeepCounting) {
    FlagHistory<SimCmdEnd> history;
    EXPECT_EQ(history.LastRaised(SimCmdRefac), -1);
    history.Push(record(0, {SimCmdRefac, SimCmdPerturb}));
    // With record 0 this makes exactly 1000 records, so the ring is full but nothing has been
    // dropped yet.
    for (int32_t k = 1; k < 1000; ++k) history.Push(record(k, {}));
    EXPECT_EQ(history.Size(), 1000);
    EXPECT_EQ(history.RaisedInWindow(SimCmdRefac), 1);
    EXPECT_EQ(history.LastRaised(SimCmdRefac), 0);
    EXPECT_EQ(history.LastNotRaised(SimCmdRefac), 999);
    // The 1001st push drops record 0 and its flags from the window.
    history.Push(record(1000, {SimCmdRefac}));
    EXPECT_EQ(history.Size(), 1000);
    // The count goes 1 - 1 + 1: record 0 leaves with its flag and record 1000 brings a new one.
    // Perturb has no such replacement and falls to 0, while the totals stay at 2 and 1.
    EXPECT_EQ(history.RaisedInWindow(SimCmdRefac), 1);
    EXPECT_EQ(history.RaisedInWindow(SimCmdPerturb), 0);
    EXPECT_EQ(history.RaisedTotal(SimCmdRefac), 2);
    EXPECT_EQ(history.RaisedTotal(SimCmdPerturb), 1);
    EXPECT_EQ(history.LastRaised(SimCmdRefac), 1000);
    // Positions count from the oldest held record, wherever it lies in the ring, so 0 is now
    // iteration 1.
    EXPECT_EQ(history.At(0).iteration, 1);
    EXPECT_EQ(history.At(999).iteration, 1000);
}

TEST(FlagHistoryTest, ResetKeepsTheSizeAndOptionallyTheTotals) {
    FlagHistory<SimCmdEnd> history;
    for (int32_t k = 0; k < 1000; ++k) history.Push(record(k, {SimCmdSingular}));
    history.Reset(false);
    // Reset empties the records in place rather than removing them, so the ring still counts as
    // full and the next push replaces a record.
    EXPECT_EQ(history.Size(), 1000);
    EXPECT_EQ(history.LastRaised(SimCmdSingular), -1);
    EXPECT_EQ(history.RaisedInWindow(SimCmdSingular), 0);
    EXPECT_EQ(history.RaisedTotal(SimCmdSingular), 1000);
    // The oldest (now empty) record is replaced and nothing is subtracted.
    history.Push(record(5, {SimCmdSingular}));
    EXPECT_EQ(history.RaisedInWindow(SimCmdSingular), 1);
    // An empty raised set only moves the last-not-raised marks.
    history.Push(record(6, {}));
    EXPECT_EQ(history.LastRaised(SimCmdSingular), 5);
    EXPECT_EQ(history.LastNotRaised(SimCmdSingular), 6);
    history.Reset(true);
    EXPECT_EQ(history.RaisedTotal(SimCmdSingular), 0);

    // The same template also works with the other flag set and its own record type.
    FlagHistory<MipCmdEnd> mip;
    MipRunRecord r;
    r.iteration = 3;
    r.Raise(MipCmdRaiseMarko);
    mip.Push(r);
    EXPECT_EQ(mip.LastRaised(MipCmdRaiseMarko), 3);
    EXPECT_EQ(mip.Size(), 1);
}

// However many records were pushed since the last reset, and wherever the
// ring's start stands, a reset leaves every held record empty and the
// window counts right for the pushes after it.
TEST(FlagHistoryTest, ResetEmptiesEveryHeldRecordAfterAnyNumberOfPushes) {
    // The counts cover an empty ring, a partly filled one, one short of full, exactly full, and
    // one whose start has moved on by 700.
    for (const int32_t before : {0, 3, 999, 1000, 1700}) {
        for (const int32_t between : {0, 1, 7, 1000, 2500}) {
            FlagHistory<SimCmdEnd> history;
            for (int32_t k = 0; k < before; ++k) history.Push(record(k, {SimCmdRefac}));
            history.Reset(true);
            for (int32_t k = 0; k < between; ++k) history.Push(record(k, {SimCmdPerturb, SimCmdRefac}));
            history.Reset(false);
            // Both resets keep the size, so the pushes add up until the cap: 3 and 7 give 10, 999
            // and 2500 give 1000.
            ASSERT_EQ(history.Size(), std::min(1000, before + between)) << before << " " << between;
            for (int32_t k = 0; k < history.Size(); ++k) {
                EXPECT_EQ(history.At(k).iteration, -1) << before << " " << between << " record " << k;
                EXPECT_TRUE(history.At(k).raised.none()) << before << " " << between << " record " << k;
            }
            // A full ring of fresh pushes counts only its own flags.
            for (int32_t k = 0; k < 1000; ++k) {
                RunRecord r = record(k, {});
                if (k % 2 == 0) r.Raise(SimCmdSingular);
                history.Push(r);
            }
            // Even k from 0 to 998 raise the flag, which makes 500.
            EXPECT_EQ(history.RaisedInWindow(SimCmdSingular), 500) << before << " " << between;
            // These 1000 pushes replace every held record. A flag left in an old record would be
            // subtracted on its way out, and a count left over from before the reset would remain,
            // so either would move this from 0.
            EXPECT_EQ(history.RaisedInWindow(SimCmdRefac), 0) << before << " " << between;
        }
    }
}

}  // namespace
}  // namespace mipsolver
