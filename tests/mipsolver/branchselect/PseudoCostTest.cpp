/*
 * Checks a table of branching gains per variable and direction against hand-computed values and
 * against a recount from a log. Updates feed a variable's weighted sums, a smoothed gain, a peak
 * and a stamp, and reads return the variable's own means or, below a count threshold, the averages
 * of the direction. Fixed sequences pin down the arithmetic, the transfer between tables by Merge,
 * Clear and the revision number. The seeded tests then run 400 updates per seed, compare the table
 * with the recount on the way, and finish with batch reads and with merges into a second table.
 */
#include "branchselect/PseudoCost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

// The environment is built from the address of root, so root must stay declared before env:
// members are constructed in this order and destroyed in reverse.
struct PseudoCostTest : ::testing::Test {
    RootEnv root;
    Env env{&root};
};

// One single read of a variable in one direction. The count is the weighted count cut to a whole
// number, and a stamp of -1 means that none is given.
struct Read {
    int64_t count, strong, stamp;
    double gain, secondary;
};

// A variable whose weighted count is below the threshold gets the averages of the direction and
// stamp -1, but still its own count. Threshold 0 therefore gives the variable's own data whatever
// its count, with NaN means when it was never observed.
Read ReadDown(const PseudoCost& t, int32_t j, int32_t threshold) {
    Read r{};
    t.GetDown(j, r.count, r.strong, r.gain, r.secondary, r.stamp, threshold);
    return r;
}

Read ReadUp(const PseudoCost& t, int32_t j, int32_t threshold) {
    Read r{};
    t.GetUp(j, r.count, r.strong, r.gain, r.secondary, r.stamp, threshold);
    return r;
}

TEST_F(PseudoCostTest, FreshTableReadsAverages) {
    // Indices run over the rows first and then over the columns: with 2 rows and 3 columns, 0 and
    // 1 are rows and 2 to 4 are columns, so index 3 below is the second column.
    PseudoCost t(&env, 2, 3);
    EXPECT_EQ(t.GetTotal(), 5);
    EXPECT_EQ(t.GetAverageDown(), 1.0);
    EXPECT_EQ(t.GetAverageUp(), 1.0);
    EXPECT_EQ(t.GetAverageSecondaryDown(), 1.0);
    EXPECT_EQ(t.GetAverageStrongUp(), 1.0);
    const Read r = ReadDown(t, 3, 1);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.strong, 0);
    EXPECT_EQ(r.gain, 1.0);
    EXPECT_EQ(r.secondary, 1.0);
    EXPECT_EQ(r.stamp, -1);
    // Without a threshold an unobserved variable has no mean.
    const Read z = ReadDown(t, 3, 0);
    EXPECT_EQ(z.count, 0);
    EXPECT_TRUE(std::isnan(z.gain));
    EXPECT_TRUE(std::isnan(z.secondary));
    EXPECT_EQ(z.stamp, -1);
    int32_t idx[2] = {0, 4};
    int64_t counts[2], stamps[2];
    double gains[2];
    // The batch read takes null for outputs that are not wanted, here the strong counts and the
    // secondary means. Unlike the single read it raises a count of 0 to 1.
    t.GetDownBatch(2, idx, counts, nullptr, gains, nullptr, stamps, 1);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(gains[1], 1.0);
    EXPECT_EQ(stamps[0], -1);
}

// The worked sequence: three down observations of one variable.
TEST_F(PseudoCostTest, ObservationSequence) {
    PseudoCost t(&env, 1, 2);
    t.UpdateDown(1, 5.0, 0.2, 7, false, 1.0);
    Read r = ReadDown(t, 1, 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_DOUBLE_EQ(r.gain, 5.0);
    EXPECT_DOUBLE_EQ(r.secondary, 0.2);
    EXPECT_EQ(r.stamp, 7);
    // The first observation sets the smoothed gain outright, while the peak starts at 0 and moves
    // half way to a higher gain: (0 + 5) / 2 = 2.5.
    EXPECT_DOUBLE_EQ(t.GetSmoothedDown(1), 5.0);
    EXPECT_DOUBLE_EQ(t.GetPeakDown(1), 2.5);
    EXPECT_DOUBLE_EQ(t.GetAverageDown(), 5.0);

    // The gain mean becomes (5 + 1) / 2 = 3 and the secondary mean (0.2 + 0.4) / 2 = 0.3. The
    // negative stamp leaves the stored 7 in place.
    t.UpdateDown(1, 1.0, 0.4, -1, true, 1.0);
    r = ReadDown(t, 1, 1);
    EXPECT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ(r.gain, 3.0);
    EXPECT_DOUBLE_EQ(r.secondary, 0.3);
    EXPECT_EQ(r.stamp, 7);
    EXPECT_EQ(r.strong, 1);
    // Later observations move the smoothed gain by 0.3 times the weight: 3.8 = 5 + 0.3 x (1 - 5).
    // The gain of 1 is below the peak, which stays.
    EXPECT_DOUBLE_EQ(t.GetSmoothedDown(1), 3.8);
    EXPECT_DOUBLE_EQ(t.GetPeakDown(1), 2.5);
    EXPECT_DOUBLE_EQ(t.GetAverageDown(), 3.0);
    EXPECT_DOUBLE_EQ(t.GetAverageStrongDown(), 1.0);

    t.UpdateDown(1, 9.0, 0.0, -1, false, 0.2);
    r = ReadDown(t, 1, 0);
    EXPECT_EQ(r.count, 2);  // 2.2 truncated
    // The gain sum is 5 + 1 + 0.2 x 9 = 7.8 over a count of 2.2. The product uses 2.2 because the
    // mean is taken over the weighted count, not over the truncated 2.
    EXPECT_NEAR(r.gain * 2.2, 7.8, 1e-12);
    // The weight damps the smoothing step, 3.8 + 0.3 x 0.2 x (9 - 3.8) = 4.112, but not the peak,
    // which goes the full half way: (2.5 + 9) / 2 = 5.75.
    EXPECT_NEAR(t.GetSmoothedDown(1), 4.112, 1e-12);
    EXPECT_DOUBLE_EQ(t.GetPeakDown(1), 5.75);
    // Threshold 3 is above the raw count 2.2: the averages stand in.
    r = ReadDown(t, 1, 3);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.stamp, -1);
    // With a single observed variable the average equals its own mean, so it is the stamp of -1
    // that shows the fallback was taken.
    EXPECT_NEAR(r.gain, 7.8 / 2.2, 1e-12);

    // The other direction saw nothing.
    const Read u = ReadUp(t, 1, 1);
    EXPECT_EQ(u.count, 0);
    EXPECT_EQ(u.gain, 1.0);
    EXPECT_EQ(t.GetAverageUp(), 1.0);
    EXPECT_EQ(t.GetPeakUp(1), 0.0);
}

// Two gains of 4 lift the peak from 0 to 2 and then to (2 + 4) / 2 = 3. A gain equal to the peak
// or a negative one leaves it there.
TEST_F(PseudoCostTest, PeakRisesOnlyOnHigherGains) {
    PseudoCost t(&env, 0, 1);
    t.UpdateUp(0, 4.0, 0, -1, false, 1.0);
    EXPECT_DOUBLE_EQ(t.GetPeakUp(0), 2.0);
    t.UpdateUp(0, 4.0, 0, -1, false, 1.0);
    EXPECT_DOUBLE_EQ(t.GetPeakUp(0), 3.0);
    t.UpdateUp(0, 3.0, 0, -1, false, 1.0);
    EXPECT_DOUBLE_EQ(t.GetPeakUp(0), 3.0);
    t.UpdateUp(0, -8.0, 0, -1, false, 1.0);
    EXPECT_DOUBLE_EQ(t.GetPeakUp(0), 3.0);
}

TEST_F(PseudoCostTest, MergeCarriesWholeObservations) {
    PseudoCost from(&env, 1, 3);
    from.UpdateDown(0, 5.0, 1.0, 3, false, 1.0);
    from.UpdateDown(0, 5.0, 1.0, -1, false, 1.0);  // count 2, gain sum 10
    from.UpdateDown(1, 4.0, 0.0, -1, true, 1.0);
    from.UpdateDown(1, 4.0, 0.0, 9, false, 1.0);
    from.UpdateDown(1, 4.0, 0.0, -1, false, 0.5);  // count 2.5, gain sum 10
    from.UpdateDown(2, 4.0, 0.0, -1, false, 0.6);  // count 0.6
    PseudoCost into(&env, 1, 3);
    // Merge carries the whole part of a count together with the unchanged mean, so the gain sum is
    // scaled along: count 2.5 with sum 10 arrives as count 2 with sum 8, and the mean stays 4. A
    // count below 1 carries nothing, which leaves variable 2 unobserved.
    into.Merge(from, nullptr);
    Read a = ReadDown(into, 0, 1);
    EXPECT_EQ(a.count, 2);
    EXPECT_DOUBLE_EQ(a.gain, 5.0);
    EXPECT_EQ(a.stamp, 3);
    Read b = ReadDown(into, 1, 1);
    EXPECT_EQ(b.count, 2);
    EXPECT_DOUBLE_EQ(b.gain, 4.0);
    EXPECT_EQ(b.strong, 1);
    EXPECT_EQ(b.stamp, 9);
    EXPECT_EQ(ReadDown(into, 2, 0).count, 0);
    // Averages weigh each observed variable once, whatever its count: (5 + 4) / 2 for the gains
    // and (0 + 1) / 2 for the strong counts. Variable 2 must not enter the divisor.
    EXPECT_DOUBLE_EQ(into.GetAverageDown(), 4.5);
    EXPECT_DOUBLE_EQ(into.GetAverageStrongDown(), 0.5);
    // other is read only
    EXPECT_NEAR(ReadDown(from, 1, 1).gain, 4.0, 1e-12);
}

TEST_F(PseudoCostTest, MergeBetweenRowCounts) {
    PseudoCost from(&env, 3, 2);
    // Gain and stamp both encode the source index, so a value read from the target shows which
    // entry it came from.
    for (int32_t i = 0; i < 5; ++i) from.UpdateUp(i, 10.0 + i, 0, i, false, 1.0);
    PseudoCost into(&env, 2, 2);
    into.Merge(from, nullptr);
    EXPECT_DOUBLE_EQ(ReadUp(into, 0, 1).gain, 10.0);
    EXPECT_DOUBLE_EQ(ReadUp(into, 1, 1).gain, 11.0);
    // Row 2 of other is dropped, its columns (3, 4) land on 2, 3.
    EXPECT_DOUBLE_EQ(ReadUp(into, 2, 1).gain, 13.0);
    EXPECT_DOUBLE_EQ(ReadUp(into, 3, 1).gain, 14.0);
    EXPECT_EQ(ReadUp(into, 3, 1).stamp, 4);

    // A map sends index 0 to 3, drops 1 (the target total) and 2 (negative).
    PseudoCost mapped(&env, 2, 2);
    MemVector<int32_t> map(MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTree));
    // The map is indexed by the source index and holds the target index. The target has 4 entries,
    // 0 to 3, so 4 is just out of range.
    map = {3, 4, -1, 0, 1};
    mapped.Merge(from, map);
    EXPECT_DOUBLE_EQ(ReadUp(mapped, 3, 1).gain, 10.0);
    EXPECT_DOUBLE_EQ(ReadUp(mapped, 0, 1).gain, 13.0);
    EXPECT_DOUBLE_EQ(ReadUp(mapped, 1, 1).gain, 14.0);
    EXPECT_EQ(ReadUp(mapped, 2, 1).count, 0);
    // The two dropped entries count neither in the sum nor in the divisor.
    EXPECT_DOUBLE_EQ(mapped.GetAverageUp(), (10.0 + 13.0 + 14.0) / 3);
}

TEST_F(PseudoCostTest, ClearRestoresTheFreshTable) {
    PseudoCost t(&env, 2, 2);
    t.UpdateDown(1, 3.0, 0.5, 4, true, 1.0);
    t.UpdateUp(2, 3.0, 0.5, 4, true, 0.5);
    t.Clear();
    for (int32_t j = 0; j < 4; ++j) {
        for (const Read& r : {ReadDown(t, j, 1), ReadUp(t, j, 1)}) {
            EXPECT_EQ(r.count, 0);
            EXPECT_EQ(r.strong, 0);
            EXPECT_EQ(r.gain, 1.0);
            EXPECT_EQ(r.stamp, -1);
        }
        EXPECT_EQ(t.GetPeakDown(j), 0.0);
        EXPECT_EQ(t.GetSmoothedUp(j), 0.0);
    }
    EXPECT_EQ(t.GetAverageStrongDown(), 1.0);
    // The next observation is a first one again.
    t.UpdateDown(1, 7.0, 0.0, -1, false, 0.3);
    EXPECT_DOUBLE_EQ(t.GetSmoothedDown(1), 7.0);
    EXPECT_DOUBLE_EQ(t.GetAverageDown(), 7.0);
    EXPECT_EQ(ReadDown(t, 1, 0).stamp, -1);
}

// The revision moves with every change and with nothing else, and two tables
// never share one, so that scores kept against it go stale exactly when the
// table changes.
TEST_F(PseudoCostTest, RevisionMovesWithEveryChangeOnly) {
    PseudoCost t(&env, 1, 2);
    PseudoCost other(&env, 1, 2);
    EXPECT_NE(t.GetRevision(), other.GetRevision());
    struct Step {
        const char* name;
        std::function<void()> run;
        bool changes;
    };
    // The steps run in this order on the same two tables: "repeat" needs the equal update before
    // it, and "clear empty" needs the table just cleared.
    const std::vector<Step> steps = {
        {"read", [&] { ReadDown(t, 1, 1); ReadUp(t, 2, 0); t.GetAverageDown(); }, false},
        {"down", [&] { t.UpdateDown(1, 2.0, 0.5, 3, false, 1.0); }, true},
        {"up", [&] { t.UpdateUp(2, 2.0, 0.5, -1, true, 0.5); }, true},
        {"repeat", [&] { t.UpdateDown(1, 2.0, 0.5, 3, false, 1.0); }, true},
        {"merge", [&] { other.UpdateUp(0, 1.0, 0.0, 1, false, 1.0); t.Merge(other, nullptr); }, true},
        {"clear", [&] { t.Clear(); }, true},
        {"clear empty", [&] { t.Clear(); }, true},
    };
    for (const Step& step : steps) {
        const uint64_t before = t.GetRevision();
        const uint64_t otherBefore = other.GetRevision();
        step.run();
        EXPECT_EQ(t.GetRevision() != before, step.changes) << step.name;
        EXPECT_NE(t.GetRevision(), other.GetRevision()) << step.name;
        // The merge step also updates other itself, so its revision may move there; in the
        // remaining steps it must not. The name is wrapped in a string to compare the text and not
        // the pointers.
        if (std::string(step.name) != "merge") {
            EXPECT_EQ(other.GetRevision(), otherBefore) << step.name;
        }
    }
}

// Random observation sequences against a recomputation from the recorded
// observations: per variable, the weighted sums and the stamp; per direction,
// the averages as sums over the variables that were observed.
struct Observation {
    bool up;
    int32_t j;
    double gain, secondary, weight;
    int64_t stamp;
    bool strong;
};

// Sums per variable for one direction. A variable has a stamp entry only if some observation
// carried a stamp of 0 or more, while its strong entry exists from the first observation on, even
// at 0.
struct Recount {
    std::map<int32_t, double> count, gainSum, secondarySum;
    std::map<int32_t, int64_t> strong, stamp;
    // The observed variables, each once, in the order of their first observation; the size is the
    // divisor of the averages.
    std::vector<int32_t> order;
};

Recount Recompute(const std::vector<Observation>& log, bool up) {
    Recount r;
    for (const Observation& o : log) {
        if (o.up != up) continue;
        if (!r.count.count(o.j)) r.order.push_back(o.j);
        r.count[o.j] += o.weight;
        r.gainSum[o.j] += o.weight * o.gain;
        r.secondarySum[o.j] += o.weight * o.secondary;
        r.strong[o.j] += o.strong ? 1 : 0;
        if (o.stamp >= 0) r.stamp[o.j] = o.stamp;
    }
    return r;
}

void ExpectMatches(const PseudoCost& t, const Recount& r, bool up, double tol) {
    double meanSum = 0, secondarySum = 0, strong = 0;
    for (int32_t j = 0; j < t.GetTotal(); ++j) {
        // Threshold 0 keeps the averages from standing in, so even a variable with a count of 0.4
        // is compared by its own means.
        const Read got = up ? ReadUp(t, j, 0) : ReadDown(t, j, 0);
        // The means of an unobserved variable are NaN at this threshold and are not compared.
        if (!r.count.count(j)) {
            EXPECT_EQ(got.count, 0) << j;
            EXPECT_EQ(got.stamp, -1) << j;
            continue;
        }
        const double c = r.count.at(j);
        EXPECT_EQ(got.count, static_cast<int64_t>(c)) << j;
        EXPECT_EQ(got.strong, r.strong.at(j)) << j;
        EXPECT_NEAR(got.gain, r.gainSum.at(j) / c, tol * (1 + std::fabs(got.gain))) << j;
        EXPECT_NEAR(got.secondary, r.secondarySum.at(j) / c, tol) << j;
        EXPECT_EQ(got.stamp, r.stamp.count(j) ? r.stamp.at(j) : -1) << j;
        // The average is a mean of means, not a mean over observations: gains 5 and 5 for one
        // variable and 4 for another give 4.5, not 14 / 3.
        meanSum += r.gainSum.at(j) / c;
        secondarySum += r.secondarySum.at(j) / c;
        strong += static_cast<double>(r.strong.at(j));
    }
    const double n = static_cast<double>(r.order.size());
    // With nothing observed in this direction the averages are those of a fresh table, 1.0.
    const double avg = n == 0 ? 1.0 : meanSum / n;
    EXPECT_NEAR(up ? t.GetAverageUp() : t.GetAverageDown(), avg, tol * (1 + std::fabs(avg)));
    EXPECT_NEAR(up ? t.GetAverageSecondaryUp() : t.GetAverageSecondaryDown(), n == 0 ? 1.0 : secondarySum / n, tol);
    EXPECT_NEAR(up ? t.GetAverageStrongUp() : t.GetAverageStrongDown(), n == 0 ? 1.0 : strong / n, tol);
}

class PseudoCostRandomTest : public PseudoCostTest, public ::testing::WithParamInterface<int> {};

TEST_P(PseudoCostRandomTest, ReadsMatchRecomputation) {
    std::mt19937 rng(static_cast<uint32_t>(GetParam()));
    const int32_t rows = 1 + static_cast<int32_t>(rng() % 6), cols = 1 + static_cast<int32_t>(rng() % 8);
    PseudoCost t(&env, rows, cols);
    std::vector<Observation> log;
    std::uniform_real_distribution<double> gain(-2.0, 20.0), unit(0.0, 1.0);
    for (int step = 0; step < 400; ++step) {
        // Braces evaluate the draws from left to right, so a seed gives one fixed sequence. The
        // weight stays above 0, since a count of 0 would leave the recount dividing by zero.
        Observation o{rng() % 2 == 0, static_cast<int32_t>(rng() % (rows + cols)), gain(rng), unit(rng),
                      1.0 - unit(rng) * 0.999, rng() % 3 == 0 ? -1 : static_cast<int64_t>(rng() % 1000),
                      rng() % 4 == 0};
        log.push_back(o);
        if (o.up)
            t.UpdateUp(o.j, o.gain, o.secondary, o.stamp, o.strong, o.weight);
        else
            t.UpdateDown(o.j, o.gain, o.secondary, o.stamp, o.strong, o.weight);
        if (step % 37 == 0) {
            ExpectMatches(t, Recompute(log, false), false, 1e-9);
            ExpectMatches(t, Recompute(log, true), true, 1e-9);
        }
    }
    ExpectMatches(t, Recompute(log, false), false, 1e-9);
    ExpectMatches(t, Recompute(log, true), true, 1e-9);

    // Batch reads agree with single reads.
    std::vector<int32_t> idx;
    for (int32_t j = rows + cols - 1; j >= 0; --j) idx.push_back(j);
    const auto n = static_cast<int32_t>(idx.size());
    std::vector<int64_t> counts(idx.size()), strongs(idx.size()), stamps(idx.size());
    std::vector<double> gains(idx.size()), secs(idx.size());
    // Both thresholds are at least 1, so unobserved variables read as averages; NaN means would
    // fail the exact comparisons below even when both reads agree.
    for (int32_t threshold : {1, 3}) {
        t.GetUpBatch(n, idx.data(), counts.data(), strongs.data(), gains.data(), secs.data(), stamps.data(),
                     threshold);
        for (int32_t i = 0; i < n; ++i) {
            const Read r = ReadUp(t, idx[i], threshold);
            EXPECT_EQ(counts[i], std::max<int64_t>(r.count, 1));
            EXPECT_EQ(strongs[i], r.strong);
            EXPECT_EQ(gains[i], r.gain);
            EXPECT_EQ(secs[i], r.secondary);
            // The batch read keeps a variable's own stamp below the threshold, where the single
            // read gives -1, hence the comparison with a read at threshold 0.
            EXPECT_EQ(stamps[i], ReadUp(t, idx[i], 0).stamp);
        }
    }

    // A copy by Clear and Merge holds whole counts with the same means, in a
    // table of other rows through the column shift.
    const int32_t rows2 = 1 + static_cast<int32_t>(rng() % 6);
    PseudoCost copy(&env, rows2, cols);
    // Puts a large gain into the table first, so that anything surviving Clear would distort the
    // means checked after the merge.
    copy.UpdateDown(0, 100.0, 1.0, 5, true, 1.0);
    copy.Clear();
    copy.Merge(t, nullptr);
    for (bool up : {false, true}) {
        Recount r = Recompute(log, up);
        Recount expect;
        for (int32_t i : r.order) {
            // Rows keep their index if the target has them, and columns shift by the difference in
            // rows. With 3 rows here and 2 in the copy, row 2 is dropped and index 3 becomes 2.
            const int32_t j = i < rows ? (i < rows2 ? i : -1) : i - rows + rows2;
            const double c = r.count[i];
            if (j < 0 || c < 1.0) continue;
            // Mirrors the scaling in Merge: the sums shrink in proportion to the count, so
            // dividing by the whole count gives the old mean.
            const double whole = std::floor(c);
            expect.order.push_back(j);
            expect.count[j] = whole;
            expect.gainSum[j] = whole * r.gainSum[i] / c;
            expect.secondarySum[j] = whole * r.secondarySum[i] / c;
            expect.strong[j] = r.strong[i];
            if (r.stamp.count(i)) expect.stamp[j] = r.stamp[i];
        }
        ExpectMatches(copy, expect, up, 1e-9);
    }
    // A second Merge into the filled table doubles every count and keeps
    // every mean and so the averages.
    const double averageBefore = copy.GetAverageDown();
    copy.Merge(t, nullptr);
    for (int32_t j = 0; j < copy.GetTotal(); ++j) {
        const Read r = ReadDown(copy, j, 0);
        if (r.count == 0) continue;
        // The copy held whole counts and receives the same whole counts again, so each sum is
        // even.
        EXPECT_EQ(r.count % 2, 0) << j;
    }
    EXPECT_NEAR(copy.GetAverageDown(), averageBefore, 1e-9 * (1 + std::fabs(averageBefore)));
}

// The upper end of the range is exclusive: the seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, PseudoCostRandomTest, ::testing::Range(1, 41));

}  // namespace
}  // namespace mipsolver
