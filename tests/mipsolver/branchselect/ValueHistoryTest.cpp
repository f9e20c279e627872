/*
 * Checks how two per-variable tables, Inference and BranchLog, accumulate weighted observations of
 * four values, kept apart for the down and the up side. Updates smooth a variable's own values,
 * and a read returns either those or, when the variable has too little weight, the averages over
 * the observed variables. The fixed tests pin down worked numbers for smoothing, thresholds,
 * revisions and merging. The random tests replay updates against a plain log of what was recorded
 * and recompute counts and averages from it. Variables are indexed with the rows first and the
 * columns after them.
 */
#include "branchselect/ValueHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "model/Env.h"

namespace mipsolver {
namespace {

// The environment is built from the address of root, so root has to stay declared first: members
// are constructed in declaration order and destroyed in reverse.
struct ValueHistoryTest : ::testing::Test {
    RootEnv root;
    Env env{&root};
};

struct Values {
    int64_t count;
    double v[4];
};

// Threshold is the weight a variable needs for its own values to be returned. Below it the read
// gives the averages, and count then means the number of observed variables.
Values Down(const Inference& t, int32_t j, int32_t threshold) {
    Values r{};
    t.GetDown(j, r.count, r.v[0], r.v[1], r.v[2], r.v[3], threshold);
    return r;
}
Values Up(const Inference& t, int32_t j, int32_t threshold) {
    Values r{};
    t.GetUp(j, r.count, r.v[0], r.v[1], r.v[2], r.v[3], threshold);
    return r;
}
// BranchLog takes no threshold; the reads below show its own values coming back once a full
// observation has been recorded.
Values Down(const BranchLog& t, int32_t j) {
    Values r{};
    t.GetDown(j, r.count, r.v[0], r.v[1], r.v[2], r.v[3]);
    return r;
}

TEST_F(ValueHistoryTest, InferenceSmoothsTowardsTheRunningMean) {
    Inference t(&env, 1, 2);
    t.UpdateDown(2, 1, 1, 0, 0, 0, 1.0);
    EXPECT_EQ(Down(t, 2, 1).v[0], 1.0);
    t.UpdateDown(2, 1, 0, 0, 0, 0, 1.0);
    Values r = Down(t, 2, 1);
    // The 0.5 is the plain mean of the observations 1 and 0, so the result lies above it, still
    // leaning towards the first value.
    EXPECT_NEAR(r.v[0], 0.56, 1e-12);  // 0.3 * 0.7 + 0.7 * 0.5
    EXPECT_EQ(r.count, 2);
    double a[4];
    t.GetAverageDown(a[0], a[1], a[2], a[3]);
    EXPECT_NEAR(a[0], 0.56, 1e-12);
    EXPECT_EQ(a[1], 0.0);

    Inference w(&env, 1, 2);
    w.UpdateDown(2, 1, 1, 0, 0, 0, 1.0);
    w.UpdateDown(2, 1, 0, 0, 0, 0, 0.2);
    r = Down(w, 2, 1);
    // A weight of 0.2 takes a fifth of the full step: the value fell by 0.44 above, so here it
    // falls by 0.088, from 1 to 0.912.
    EXPECT_NEAR(r.v[0], 0.912, 1e-12);
    EXPECT_EQ(r.count, 1);  // 1.2 truncated
    w.GetAverageDown(a[0], a[1], a[2], a[3]);
    EXPECT_NEAR(a[0], 0.912, 1e-12);
    // The up side saw nothing.
    w.GetAverageUp(a[0], a[1], a[2], a[3]);
    // With no observed variable there is nothing to average, and the neutral value 1 is returned
    // instead of 0.
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[3], 1.0);
}

TEST_F(ValueHistoryTest, ReadsBelowTheThreshold) {
    Inference t(&env, 0, 3);
    // Never observed: threshold 1 gives the own (zero) values with count 1.
    Values r = Down(t, 0, 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.v[0], 0.0);
    r = Down(t, 0, 2);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.v[0], 1.0);  // nothing observed yet
    t.UpdateDown(1, 1, 4, 6, 8, 10, 1.0);
    t.UpdateDown(2, 1, 2, 2, 2, 2, 1.0);
    r = Down(t, 0, 2);
    EXPECT_EQ(r.count, 2);  // the number of observed variables
    // Variables 1 and 2 are averaged with equal say: (4 + 2) / 2 = 3, and for the fourth value (10
    // + 2) / 2 = 6. The unobserved variable 0 does not enter the mean.
    EXPECT_EQ(r.v[0], 3.0);
    EXPECT_EQ(r.v[3], 6.0);
    r = Down(t, 1, 2);  // one observation: still the averages
    EXPECT_EQ(r.v[1], 4.0);
    t.UpdateDown(1, 1, 4, 6, 8, 10, 1.0);
    r = Down(t, 1, 2);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.v[1], 6.0);  // a repeated value stays exact

    BranchLog b(&env, 0, 3);
    r = Down(b, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.v[2], 1.0);
    b.UpdateDown(1, 1, 5, 5, 5, 5, 0.5);
    r = Down(b, 1);  // half an observation: the averages
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.v[0], 5.0);
    b.UpdateDown(2, 1, 1, 1, 1, 1, 1.0);
    r = Down(b, 1);
    EXPECT_EQ(r.count, 2);
    // Variable 2 now counts in the averages as well, (5 + 1) / 2 = 3, while variable 1 still has
    // only half an observation and no say of its own.
    EXPECT_EQ(r.v[0], 3.0);
    b.UpdateDown(1, 1, 5, 5, 5, 5, 0.5);
    r = Down(b, 1);
    // The two halves add up to one observation, so count switches from the number of observed
    // variables to the variable's own count.
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.v[0], 5.0);
}

// The revision of both histories moves with every update, merge and clear,
// not with reads, and differs between tables.
TEST_F(ValueHistoryTest, RevisionMovesWithEveryChangeOnly) {
    Inference inference(&env, 1, 2);
    BranchLog logs(&env, 1, 2);
    Inference other(&env, 1, 2);
    other.UpdateDown(2, 1, 1, 1, 1, 1, 1.0);
    EXPECT_NE(inference.GetRevision(), logs.GetRevision());
    EXPECT_NE(inference.GetRevision(), other.GetRevision());
    struct Step {
        const char* name;
        ValueHistory* table;
        std::function<void()> run;
        bool changes;
    };
    // The steps run in order on the same two tables, so each compares with the state just before
    // it and not with a fresh table.
    const std::vector<Step> steps = {
        {"inference read", &inference, [&] { Down(inference, 1, 1); Up(inference, 0, 0); }, false},
        {"log read", &logs, [&] { Down(logs, 1); }, false},
        {"inference down", &inference, [&] { inference.UpdateDown(1, 1, 2, 0, 0, 0, 1.0); }, true},
        {"inference up", &inference, [&] { inference.UpdateUp(0, 2, 1, 1, 1, 1, 0.5); }, true},
        {"log down", &logs, [&] { logs.UpdateDown(2, 1, 0, 1, 0, 0, 1.0); }, true},
        {"merge", &inference, [&] { inference.Merge(other, nullptr); }, true},
        {"clear", &logs, [&] { logs.Clear(); }, true},
    };
    for (const Step& step : steps) {
        // Both revisions are taken, index 0 for inference and 1 for logs, so that a step can also
        // be shown to leave the other table alone.
        const uint64_t before[2] = {inference.GetRevision(), logs.GetRevision()};
        step.run();
        const bool isInference = step.table == &inference;
        EXPECT_EQ((isInference ? inference.GetRevision() : logs.GetRevision()) != before[isInference ? 0 : 1],
                  step.changes)
            << step.name;
        // The other table is untouched.
        EXPECT_EQ(isInference ? logs.GetRevision() : inference.GetRevision(), before[isInference ? 1 : 0])
            << step.name;
    }
}

TEST_F(ValueHistoryTest, MergeCarriesTruncatedValues) {
    Inference from(&env, 1, 2);
    from.UpdateDown(0, 1, 1, 3, 0, 0, 1.0);
    from.UpdateDown(0, 1, 0, 3, 0, 0, 1.0);  // count 2, value1 0.56
    from.UpdateDown(1, 1, 7, 0, 0, 0, 0.6);  // count 0.6
    Inference into(&env, 1, 2);
    into.Merge(from, nullptr);
    Values r = Down(into, 0, 1);
    EXPECT_EQ(r.count, 2);
    // The smoothed 0.56 is cut to 0 on the way, whereas the 3 passes unchanged.
    EXPECT_EQ(r.v[0], 0.0);
    EXPECT_EQ(r.v[1], 3.0);
    r = Down(into, 1, 1);
    // A weight of 0.6 arrives as one whole observation, not as none.
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.v[0], 7.0);

    // Merging n observations at a table's own value keeps it: the running
    // mean weighs the n observations as n.
    Inference twice(&env, 1, 2);
    twice.UpdateUp(1, 1, 4, 6, 0, 0, 1.0);
    for (int k = 0; k < 4; ++k) twice.UpdateUp(1, 1, 4, 6, 0, 0, 1.0);  // count 5, values 4 and 6
    Inference again(&env, 1, 2);
    again.Merge(twice, nullptr);
    again.Merge(twice, nullptr);
    r = Up(again, 1, 1);
    EXPECT_EQ(r.count, 10);
    EXPECT_EQ(r.v[0], 4.0);
    EXPECT_EQ(r.v[1], 6.0);

    BranchLog bfrom(&env, 1, 2);
    bfrom.UpdateUp(1, 1, 7, 0, 0, 0, 0.6);
    bfrom.UpdateUp(2, 1, 2, 0, 0, 0, 1.0);
    BranchLog binto(&env, 1, 2);
    binto.Merge(bfrom, nullptr);
    double a[4];
    binto.GetAverageUp(a[0], a[1], a[2], a[3]);
    // Unlike Inference, BranchLog drops the variable with weight 0.6. Had it been carried, the
    // average would be (7 + 2) / 2 = 4.5.
    EXPECT_EQ(a[0], 2.0);  // only index 2 was carried
}

// Random sequences: totals against sums over the observed variables, counts
// against the recorded weights, values within the range of their
// observations, constant observations held exactly, and Clear and Merge
// against a recount.
class ValueHistoryRandomTest : public ValueHistoryTest, public ::testing::WithParamInterface<int> {};

// Recomputes one side of a table from the recorded (value, weight) pairs. Only the first value is
// varied by the caller, so the other three must stay 0. The readOwn callback has to return a
// variable's own values, not the averages, or the sums would be meaningless.
template <class Table, class ReadOwn>
void CheckAgainstLog(const Table& t, const std::map<int32_t, std::vector<std::pair<int32_t, double>>>& log,
                     bool up, ReadOwn readOwn) {
    double sum[4] = {};
    for (const auto& [j, obs] : log) {
        double c = 0, lo = 1e300, hi = -1e300;
        for (auto [x, w] : obs) {
            c += w;
            lo = std::min(lo, double(x));
            hi = std::max(hi, double(x));
        }
        const Values r = readOwn(j);
        // Weights are summed first and truncated afterwards, with a floor of 1: a total of 0.4
        // reads as 1, and 2.7 reads as 2.
        EXPECT_EQ(r.count, static_cast<int64_t>(std::max(c, 1.0))) << j;
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(r.v[k], (k == 0 ? lo : 0.0) - 1e-9);
            EXPECT_LE(r.v[k], (k == 0 ? hi : 0.0) + 1e-9);
            sum[k] += r.v[k];
        }
        if (lo == hi) {
            EXPECT_NEAR(r.v[0], lo, 1e-9);
        }
    }
    double a[4];
    if (up)
        t.GetAverageUp(a[0], a[1], a[2], a[3]);
    else
        t.GetAverageDown(a[0], a[1], a[2], a[3]);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(a[k], log.empty() ? 1.0 : sum[k] / double(log.size()), 1e-9 * (1 + std::fabs(a[k])));
}

TEST_P(ValueHistoryRandomTest, TotalsMatchRecomputation) {
    std::mt19937 rng(static_cast<uint32_t>(GetParam()));
    const int32_t rows = 1 + static_cast<int32_t>(rng() % 5), cols = 1 + static_cast<int32_t>(rng() % 7);
    Inference t(&env, rows, cols);
    std::map<int32_t, std::vector<std::pair<int32_t, double>>> logDown, logUp;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int step = 0; step < 300; ++step) {
        const bool up = rng() % 2 == 0;
        const auto j = static_cast<int32_t>(rng() % (rows + cols));
        // Some variables always see the same value.
        const int32_t x = j % 3 == 0 ? 4 : static_cast<int32_t>(rng() % 11) - 3;
        // The weight lies above 0.001 and at most 1. It is never zero, so a variable is in the log
        // exactly when the table has observed it.
        const double w = 1.0 - unit(rng) * 0.999;
        (up ? logUp : logDown)[j].emplace_back(x, w);
        if (up)
            t.UpdateUp(j, 1, x, 0, 0, 0, w);
        else
            t.UpdateDown(j, 1, x, 0, 0, 0, w);
    }
    // Threshold 1 makes the read return own values even for a total weight below 1.
    CheckAgainstLog(t, logDown, false, [&](int32_t j) { return Down(t, j, 1); });
    CheckAgainstLog(t, logUp, true, [&](int32_t j) { return Up(t, j, 1); });

    // Clear and Merge into a table with one row less: columns shift, the last
    // row is dropped, counts arrive whole (at least 1) and values truncated.
    Inference copy(&env, rows - 1, cols);
    // Leaves a value of 9 behind for Clear to remove; if it survived, the merged counts and
    // averages below would be off. Index 0 exists even with no rows left, since there is at least
    // one column.
    copy.UpdateUp(0, 1, 9, 9, 9, 9, 1.0);
    copy.Clear();
    copy.Merge(t, nullptr);
    for (bool up : {false, true}) {
        double sum = 0;
        int64_t observed = 0;
        for (int32_t i = 0; i < rows + cols; ++i) {
            const Values src = up ? Up(t, i, 1) : Down(t, i, 1);
            const auto& log = up ? logUp : logDown;
            // Maps a source index to the smaller table. With 3 rows and 2 columns, rows 0 and 1
            // stay, row 2 gives -1 and is skipped, and columns 3 and 4 become 2 and 3.
            const int32_t j = i < rows ? (i < rows - 1 ? i : -1) : i - 1;
            if (j < 0) continue;
            const Values got = up ? Up(copy, j, 1) : Down(copy, j, 1);
            if (!log.count(i)) {
                EXPECT_EQ(got.count, 1);
                EXPECT_EQ(got.v[0], 0.0);
                continue;
            }
            ++observed;
            EXPECT_EQ(got.count, src.count) << i;
            // Truncation goes towards zero, which matters because observations reach down to -3:
            // -1.5 becomes -1, not -2.
            EXPECT_EQ(got.v[0], std::trunc(src.v[0])) << i;
            sum += got.v[0];
        }
        double a[4];
        if (up)
            copy.GetAverageUp(a[0], a[1], a[2], a[3]);
        else
            copy.GetAverageDown(a[0], a[1], a[2], a[3]);
        // The mean is taken over the truncated values that were carried, without the dropped row.
        // If that row was the only one observed, the result is 1 again.
        EXPECT_NEAR(a[0], observed ? sum / double(observed) : 1.0, 1e-9);
    }
    t.Clear();
    for (int32_t j = 0; j < rows + cols; ++j) {
        EXPECT_EQ(Down(t, j, 1).v[0], 0.0);
        // Threshold 2 asks for the averages, so a count of 0 shows that Clear also reset the
        // number of observed variables.
        EXPECT_EQ(Up(t, j, 2).count, 0);
    }
}

// Range excludes its end, so the seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, ValueHistoryRandomTest, ::testing::Range(1, 41));

}  // namespace
}  // namespace mipsolver
