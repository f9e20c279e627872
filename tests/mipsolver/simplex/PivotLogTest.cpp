/*
 * Checks a pivot log that sums count, gain, drop and work per row in two halves, one per
 * direction, with totals for each half. The log takes its arrays from the environment's row pools,
 * so each test first builds an environment whose pools fit a chosen row count, then calls Allocate
 * and records. The tests cover cleared arrays after Allocate, the sums themselves, and the
 * internal error on misuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ExcCapture.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/ReturnCode.h"
#include "simplex/PivotLog.h"

namespace mipsolver::test {
namespace {

// An environment whose row pools hold arrays of rows entries.
struct LogWorld {
    explicit LogWorld(int32_t rows) : env(&root) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(rows, 1, rows + 1);
    }
    // The root comes first because members are built in declaration order and env takes its
    // address.
    RootEnv root;
    Env env;
};

TEST(PivotLogTest, AllocateClearsArraysThatThePoolsHandOutDirty) {
    LogWorld w(6);
    {
        // Dirty blocks go back to the pools first.
        MemPools& pools = *w.env.GetMemory();
        std::vector<double*> doubles;
        std::vector<int32_t*> ints;
        // The two halves together need six double arrays (gain, drop and work for each) and two
        // count arrays, hence 6 and 2 blocks. All are held at once, so that the blocks are
        // distinct and each one is dirtied.
        for (int b = 0; b < 6; ++b) {
            doubles.push_back(pools.Get<double>(PoolRows, "test", 0));
            std::fill(doubles.back(), doubles.back() + 6, 9.5);
        }
        for (int b = 0; b < 2; ++b) {
            ints.push_back(pools.Get<int32_t>(PoolRows, "test", 0));
            std::fill(ints.back(), ints.back() + 6, 7);
        }
        for (double* d : doubles) pools.Put<double>(d, PoolRows, "test", 0);
        for (int32_t* i : ints) pools.Put<int32_t>(i, PoolRows, "test", 0);
    }
    PivotLog log(&w.env, PoolRows, 6);
    EXPECT_FALSE(log.IsAllocated());
    log.Allocate();
    ASSERT_TRUE(log.IsAllocated());
    for (const PivotLog::Half* half : {&log.ToLower(), &log.ToUpper()}) {
        for (int32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(half->count[k], 0);
            EXPECT_EQ(half->gainSum[k], 0.0);
            EXPECT_EQ(half->dropSum[k], 0.0);
            EXPECT_EQ(half->workSum[k], 0.0);
        }
        EXPECT_EQ(half->totalCount, 0);
        EXPECT_EQ(half->totalGain + half->totalDrop + half->totalWork, 0.0);
    }
    log.Release();
    EXPECT_FALSE(log.IsAllocated());
    // Releasing a log that is already released has to pass without an error.
    log.Release();
}

TEST(PivotLogTest, RecordsSumPerRowAndDirectionWithTotals) {
    LogWorld w(4);
    PivotLog log(&w.env, PoolRows, 4);
    log.Allocate();
    // The last field is the row's running work sum in its direction: row 2 gives 10, then 10 + 5 =
    // 15 to lower, while its first record to upper starts at 7.
    const struct {
        bool toUpper;
        int32_t row;
        double gain, drop, work, returned;
    } records[] = {
        {false, 2, 1.5, 1.0, 10.0, 10.0},
        {false, 2, -4.0, -1.0, 5.0, 15.0},  // a loss counts as no gain
        {true, 2, 0.25, 2.0, 7.0, 7.0},
        {false, 0, 3.0, 0.0, 1.0, 1.0},
        {true, 3, 2.0, 1.0, 4.0, 4.0},
    };
    for (const auto& r : records) {
        const double returned = r.toUpper ? log.RecordToUpper(r.row, r.gain, r.drop, r.work)
                                          : log.RecordToLower(r.row, r.gain, r.drop, r.work);
        EXPECT_EQ(returned, r.returned) << r.row;
    }
    const PivotLog::Half& lower = log.ToLower();
    const PivotLog::Half& upper = log.ToUpper();
    EXPECT_EQ((std::vector<int32_t>(lower.count, lower.count + 4)), (std::vector<int32_t>{1, 0, 2, 0}));
    EXPECT_EQ((std::vector<double>(lower.gainSum, lower.gainSum + 4)), (std::vector<double>{3.0, 0.0, 1.5, 0.0}));
    // Unlike gains, drops are summed with their sign: row 2 gets 1.0 - 1.0 = 0, whereas its gain
    // stays at 1.5 + 0.
    EXPECT_EQ((std::vector<double>(lower.dropSum, lower.dropSum + 4)), (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ((std::vector<double>(lower.workSum, lower.workSum + 4)), (std::vector<double>{1.0, 0.0, 15.0, 0.0}));
    EXPECT_EQ(lower.totalCount, 3);
    EXPECT_EQ(lower.totalGain, 4.5);
    EXPECT_EQ(lower.totalDrop, 0.0);
    EXPECT_EQ(lower.totalWork, 16.0);
    EXPECT_EQ((std::vector<int32_t>(upper.count, upper.count + 4)), (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(upper.totalCount, 2);
    EXPECT_EQ(upper.totalGain, 2.25);
    EXPECT_EQ(upper.totalDrop, 3.0);
    EXPECT_EQ(upper.totalWork, 11.0);

    // Clearing one half leaves the other.
    log.ClearToLower();
    EXPECT_EQ(lower.count[2], 0);
    EXPECT_EQ(lower.totalWork, 0.0);
    EXPECT_EQ(upper.count[3], 1);
    EXPECT_EQ(upper.totalWork, 11.0);
}

TEST(PivotLogTest, MisuseIsTheInternalError) {
    LogWorld w(4);
    {
        PivotLog log(&w.env, PoolRows, 4);
        EXPECT_EQ(CodeOf([&] { log.RecordToLower(0, 1.0, 1.0, 1.0); }), VnlRetPosBug) << "before Allocate";
        log.Allocate();
        // The values just outside the valid rows 0 to 3.
        for (const int32_t row : {-1, 4})
            EXPECT_EQ(CodeOf([&] { log.RecordToUpper(row, 1.0, 1.0, 1.0); }), VnlRetPosBug) << row;
        // A refused record must leave the totals as they were.
        EXPECT_EQ(log.ToUpper().totalCount, 0);
    }
    // More rows than the pool arrays hold.
    PivotLog tooLong(&w.env, PoolRows, 5);
    // Constructing the log with 5 rows over pools for 4 raises nothing; the error comes from
    // Allocate, which must leave the log unallocated.
    EXPECT_EQ(CodeOf([&] { tooLong.Allocate(); }), VnlRetPosBug);
    EXPECT_FALSE(tooLong.IsAllocated());
}

}  // namespace
}  // namespace mipsolver::test
