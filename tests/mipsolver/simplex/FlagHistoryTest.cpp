#include <gtest/gtest.h>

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
    EXPECT_THROW(r.Raise(SimCmdEnd), std::out_of_range);
}

TEST(FlagHistoryTest, WindowDropsTheOldestRecordTotalsKeepCounting) {
    FlagHistory<SimCmdEnd> history;
    EXPECT_EQ(history.LastRaised(SimCmdRefac), -1);
    history.Push(record(0, {SimCmdRefac, SimCmdPerturb}));
    for (int32_t k = 1; k < 1000; ++k) history.Push(record(k, {}));
    EXPECT_EQ(history.Size(), 1000);
    EXPECT_EQ(history.RaisedInWindow(SimCmdRefac), 1);
    EXPECT_EQ(history.LastRaised(SimCmdRefac), 0);
    EXPECT_EQ(history.LastNotRaised(SimCmdRefac), 999);
    // The 1001st push drops record 0 and its flags from the window.
    history.Push(record(1000, {SimCmdRefac}));
    EXPECT_EQ(history.Size(), 1000);
    EXPECT_EQ(history.RaisedInWindow(SimCmdRefac), 1);
    EXPECT_EQ(history.RaisedInWindow(SimCmdPerturb), 0);
    EXPECT_EQ(history.RaisedTotal(SimCmdRefac), 2);
    EXPECT_EQ(history.RaisedTotal(SimCmdPerturb), 1);
    EXPECT_EQ(history.LastRaised(SimCmdRefac), 1000);
    EXPECT_EQ(history.At(0).iteration, 1);
    EXPECT_EQ(history.At(999).iteration, 1000);
}

TEST(FlagHistoryTest, ResetKeepsTheSizeAndOptionallyTheTotals) {
    FlagHistory<SimCmdEnd> history;
    for (int32_t k = 0; k < 1000; ++k) history.Push(record(k, {SimCmdSingular}));
    history.Reset(false);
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

    FlagHistory<MipCmdEnd> mip;
    MipRunRecord r;
    r.iteration = 3;
    r.Raise(MipCmdRaiseMarko);
    mip.Push(r);
    EXPECT_EQ(mip.LastRaised(MipCmdRaiseMarko), 3);
    EXPECT_EQ(mip.Size(), 1);
}

}  // namespace
}  // namespace mipsolver
