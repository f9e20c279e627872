/*
 * Checks the queue that ranks the violated cuts waiting to be loaded into the LP. A fake worker
 * supplies the two cut pools, the columns, the current solution and the sets of loaded and
 * held-back ids; tests fill it, call Build and read the winner of a criterion through best. Cuts
 * are numbered across both pools, the second pool following the main one. Notices of loaded cuts
 * take effect only after SetBuilt(true), and RescoreChanged brings the scores up to date before
 * they are read. The random test recomputes the scores of each waiting cut from the stored rows
 * and compares them after each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "ExcCapture.h"
#include "../FakeCutWorker.h"
#include "cuts/cutpool/CutQueue.h"
#include "matrix/Matrix.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"

namespace mipsolver {
namespace {

using test::FakeCutWorker;

// Adds a cut to the worker's main pool (second with local) and returns its id.
uint64_t addCut(FakeCutWorker& w, uint8_t key, double lower, double upper, std::vector<int32_t> idx,
                std::vector<double> val, bool local = false) {
    uint64_t id = 0;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A count other than 1 means that the cut was not stored and the numbering a test relies on
    // would be off.
    EXPECT_EQ(w.AddCut(local ? 2 : 0, CutMethodUser, id, key, lower, upper, static_cast<int32_t>(idx.size()),
                       idx.data(), val.data(), 1),
              1);
    return id;
}

// cut is -1 when nothing waits. The scores come in the order violation, efficacy, objective
// parallelism, orthogonality, dynamism, integer support, density and total.
struct Best {
    int32_t cut;
    double s[8];
};

Best best(const CutQueue& q, int32_t criterion) {
    Best b;
    q.GetBest(criterion, b.cut, b.s);
    return b;
}

class CutQueueTest : public ::testing::Test {
protected:
    // All columns can move and the solution is zero, so each activity starts at 0 and a cut with
    // lower side 1 is violated by exactly 1.
    void SetUp() override {
        for (int32_t j = 0; j < 6; ++j) w.SetColumn(j, VnlVarTypeCont, VnlBndRa, 0, 10);
        for (int32_t j = 0; j < 6; ++j) w.Values()[j] = 0.0;
    }
    FakeCutWorker w{4, 6};
};

TEST_F(CutQueueTest, NoCutsNoBest) {
    CutQueue q(w);
    q.Build();
    EXPECT_EQ(q.Size(), 0);
    const Best b = best(q, CutQueueTotal);
    EXPECT_EQ(b.cut, -1);
    // Without a winner the scores are set to zero rather than left unwritten.
    for (const double s : b.s) EXPECT_EQ(s, 0.0);
}

TEST_F(CutQueueTest, ViolationFollowsTheSidesOfTheKey) {
    struct Case {
        uint8_t key;
        double lower;
        double upper;
        bool waits;
        double violation;
        int32_t column = 0;
    };
    // Activity 1 on column 0 (x0 = 1), 0 on column 1; a violation equal to
    // the feasibility tolerance stays.
    const std::vector<Case> cases = {
        {VnlBndLo, 3, 0, true, 2},         {VnlBndUp, 0, 5, false, 0},          {VnlBndRa, 0, 0.5, true, 0.5},
        {VnlBndFr, 0, 0, false, 0},        {VnlBndLo, 1e-6, 0, true, 1e-6, 1}, {VnlBndLo, 0.9e-6, 0, false, 0, 1},
    };
    // Activity 1 misses a lower side of 3 by 2 and exceeds an upper side of 0.5 by 0.5. On column
    // 1 the activity is 0, so a side of 1e-6 is just enough to wait and 0.9e-6 is not.
    for (const Case& c : cases) {
        FakeCutWorker v(2, 2);
        v.SetColumn(0, VnlVarTypeCont, VnlBndRa, 0, 10);
        v.Values()[0] = 1.0;
        v.Values()[1] = 0.0;
        // Scaling off keeps the sides as given.
        v.GetCutPool().SetScaleCoefficients(false);
        addCut(v, c.key, c.lower, c.upper, {c.column}, {1});
        CutQueue q(v);
        q.Build();
        EXPECT_EQ(q.Size(), c.waits ? 1 : 0);
        if (c.waits) {
            EXPECT_NEAR(best(q, CutQueueViolation).s[0], c.violation, 1e-12);
        }
    }
}

TEST_F(CutQueueTest, EfficacyIsTheEuclideanDistance) {
    w.GetCutPool().SetScaleCoefficients(false);
    addCut(w, VnlBndLo, 0.5, 0, {0, 1}, {1, 1});
    CutQueue q(w);
    q.Build();
    const Best b = best(q, CutQueueEfficacy);
    ASSERT_EQ(b.cut, 0);
    // The violation 0.5 is divided by the norm of (1, 1), which is the square root of 2.
    EXPECT_NEAR(b.s[1], 0.5 / std::sqrt(2.0), 1e-12);

    FakeCutWorker v(4, 6);
    v.GetCutPool().SetScaleCoefficients(false);
    for (int32_t j = 0; j < 6; ++j) v.Values()[j] = 0.0;
    addCut(v, VnlBndLo, 0.0005, 0, {0, 1}, {1, 1});
    CutQueue r(v);
    r.Build();
    const Best d = best(r, CutQueueEfficacy);
    ASSERT_EQ(d.cut, 0);
    // A violation below 0.001 shrinks the score by the factor 0.2, on top of the division by the
    // norm.
    EXPECT_NEAR(d.s[1], 0.2 * 0.0005 / std::sqrt(2.0), 1e-15);
}

// A cut violated by less than 0.001 waits after a build but leaves at its
// first rescore, where its damped orthogonality (at most 0.2) is judged.
TEST_F(CutQueueTest, ADampedCutLeavesAtItsFirstRescore) {
    w.GetCutPool().SetScaleCoefficients(false);
    addCut(w, VnlBndLo, 0.0005, 0, {0, 1}, {1, 1});
    addCut(w, VnlBndLo, 0.5, 0, {2, 3}, {1, 1});
    CutQueue q(w);
    q.Build();
    q.SetBuilt(true);
    ASSERT_EQ(q.Size(), 2);
    w.Values()[0] = 0.0001;  // still violated by 0.0004
    w.Values()[2] = 0.1;
    // Cut 0 has orthogonality 1, which damping turns into 0.2, below the limit of 0.4, so it is
    // discarded here. Cut 1 is violated by 0.5 - 0.1 = 0.4 and is not damped.
    q.UpdateSolution();
    EXPECT_EQ(q.Size(), 1);
    EXPECT_TRUE(q.IsDiscarded(0));
    const Best b = best(q, CutQueueTotal);
    EXPECT_EQ(b.cut, 1);
    EXPECT_NEAR(b.s[0], 0.4, 1e-12);
}

TEST_F(CutQueueTest, ACutOnFixedColumnsOnlyHasNoNormAndNoSupport) {
    // A fixed column counts in the activity but not in the norm or the column counts. The cut is
    // violated by 2 - 1 = 1 and waits, while the scores that would divide by its empty free part
    // come out as 0.
    w.SetColumn(2, VnlVarTypeInt, VnlBndFx, 1, 1);
    w.Values()[2] = 1;
    addCut(w, VnlBndLo, 2, 0, {2}, {1});
    CutQueue q(w);
    q.Build();
    const Best b = best(q, CutQueueTotal);
    ASSERT_EQ(b.cut, 0);
    EXPECT_EQ(b.s[1], 0.0);
    EXPECT_EQ(b.s[5], 0.0);
    EXPECT_EQ(b.s[6], 0.0);
}

TEST_F(CutQueueTest, OrthogonalityToTheCutsInTheLp) {
    struct Case {
        const char* name;
        std::vector<int32_t> lpIdx;
        std::vector<double> lpVal;
        std::vector<int32_t> idx;
        std::vector<double> val;
        bool waits;
        double orthogonality;
    };
    const std::vector<Case> cases = {
        {"same single column", {0}, {1}, {0}, {1}, false, 0},
        {"same two columns", {0, 1}, {1, 1}, {0, 1}, {1, 1}, false, 0},
        {"one of two columns", {0}, {1}, {0, 1}, {1, 1}, false, 1 - 1 / std::sqrt(2.0)},
        {"one of three columns", {0}, {1}, {0, 1, 2}, {1, 1, 1}, true, 1 - 1 / std::sqrt(3.0)},
        {"exactly 0.4", {0}, {1}, {0, 1}, {3, 4}, true, 0.4},
        {"opposite signs", {0, 1}, {1, -1}, {0, 1}, {1, 1}, true, 1},
        {"no shared column", {3}, {1}, {0, 1}, {1, 1}, true, 1},
    };
    // Orthogonality is 1 minus the absolute cosine of the angle to a loaded cut, and less than 0.4
    // discards. (1, 1) against (1, 0) gives about 0.29 and goes, three equal entries give about
    // 0.42 and stay, and (3, 4) gives 1 - 3/5 = 0.4, which just stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCutWorker v(4, 6);
        for (int32_t j = 0; j < 6; ++j) v.Values()[j] = 0.0;
        v.InLp().insert(addCut(v, VnlBndLo, 1, 0, c.lpIdx, c.lpVal));
        // The side 5 is tighter than the 1 of the loaded cut; otherwise the pool would refuse the
        // parallel cases as repeats.
        addCut(v, VnlBndLo, 5, 0, c.idx, c.val);
        CutQueue q(v);
        q.Build();
        EXPECT_EQ(q.Size(), c.waits ? 1 : 0);
        if (c.waits) {
            const Best b = best(q, CutQueueOrthogonality);
            EXPECT_EQ(b.cut, 1);
            EXPECT_NEAR(b.s[3], c.orthogonality, 1e-12);
        }
    }
}

TEST_F(CutQueueTest, EqualTotalsComeOutByCutNumberAndHeldBackCutsNever) {
    // Three cuts of the same shape on separate columns get equal totals, so the lowest number
    // decides. The local cut comes last because it lies in the second pool.
    const uint64_t a = addCut(w, VnlBndLo, 1, 0, {0, 1}, {1, 1});
    addCut(w, VnlBndLo, 1, 0, {2, 3}, {1, 1});
    addCut(w, VnlBndLo, 1, 0, {4, 5}, {1, 1}, true);
    CutQueue q(w);
    q.Build();
    ASSERT_EQ(q.Size(), 3);
    EXPECT_EQ(best(q, CutQueueTotal).cut, 0);
    // Holding a cut back takes effect at the next Build, after which cut 1 is the lowest number
    // left.
    w.HeldBack().insert(a);
    q.Build();
    EXPECT_EQ(q.Size(), 2);
    EXPECT_EQ(best(q, CutQueueTotal).cut, 1);
}

// A loaded cut makes the waiting cuts that share its columns less attractive
// than equal ones that do not.
TEST_F(CutQueueTest, ALoadedCutDemotesTheCutsThatShareItsColumns) {
    const uint64_t a = addCut(w, VnlBndLo, 1, 0, {0, 1}, {1, 1});
    addCut(w, VnlBndLo, 1, 0, {0, 2}, {1, 1});
    addCut(w, VnlBndLo, 1, 0, {3, 4}, {1, 1});
    CutQueue q(w);
    q.Build();
    q.SetBuilt(true);
    EXPECT_EQ(best(q, CutQueueTotal).cut, 0);
    // Cut 0 leaves the queue once it is loaded. Cut 1 shares column 0 with it and drops to
    // orthogonality 1 - 1/2 = 0.5, enough to stay but behind cut 2, which shares nothing and keeps
    // 1.
    q.OnCutAddedToLp(a);
    q.RescoreChanged();
    EXPECT_EQ(q.Size(), 2);
    const Best b = best(q, CutQueueTotal);
    EXPECT_EQ(b.cut, 2);
    EXPECT_NEAR(b.s[3], 1.0, 1e-12);
}

TEST_F(CutQueueTest, LoadingFollowsTheMarks) {
    const uint64_t a = addCut(w, VnlBndLo, 1, 0, {0, 1}, {1, 1});
    const uint64_t b = addCut(w, VnlBndUp, 0, 1, {2, 3}, {1, 1});  // not violated: discarded
    CutQueue q(w);
    q.Build();
    ASSERT_EQ(q.Size(), 1);
    // Without the built mark nothing happens, even for an unknown id.
    q.OnCutAddedToLp(12345);
    q.SetBuilt(true);
    EXPECT_TRUE(q.IsDiscarded(1));
    // Loading a cut that was already discarded is allowed and leaves the waiting ones alone.
    q.OnCutAddedToLp(b);
    EXPECT_EQ(q.Size(), 1);
    // Once the queue is marked as built, an id that is in neither pool is an error.
    EXPECT_EQ(test::CodeOf([&] { q.OnCutAddedToLp(12345); }), VnlRetPosBug);
    // Reset ends the effect of the built mark but does not empty the queue: loading a is ignored
    // and its entry stays, though the queue no longer counts as current.
    q.Reset();
    q.OnCutAddedToLp(a);
    EXPECT_EQ(q.Size(), 1);
    EXPECT_FALSE(q.IsCurrent());
    // Cut 1 is not waiting, so there is nothing to discard and the call is an error.
    EXPECT_EQ(test::CodeOf([&] { q.Discard(1); }), VnlRetPosBug);
    EXPECT_EQ(test::CodeOf([&] {
                  int32_t c;
                  double s[8];
                  // The criteria run from 0 to 7, so 8 is out of range.
                  q.GetBest(8, c, s);
              }),
              VnlRetPosBug);
}

// The density counts a cut's free columns against the mean length of the
// problem's rows as the worker's propagator counts them.
TEST_F(CutQueueTest, DensityIsMeasuredInMeanRowLengths) {
    Env& env = w.GetEnv();
    PrmIntTable intPrm;
    intPrm.SetDefaults();
    RowColData rows(&env);
    rows.Append(4);
    RowColData cols(&env);
    cols.Append(6);
    for (int32_t j = 0; j < 6; ++j) {
        cols.SetBoundKey(j, VnlBndRa);
        cols.SetUpperBound(j, 10);
    }
    // Row lengths 1, 2, 3 and 6: mean 3.
    const std::vector<std::vector<int32_t>> support = {{0}, {0, 1}, {1, 2, 3}, {0, 1, 2, 3, 4, 5}};
    Matrix rowMatrix(&env, MemModuleMatrix);
    rowMatrix.AddColumns(6);
    rowMatrix.MakeRowMajor();
    for (const auto& r : support) {
        const std::vector<double> ones(r.size(), 1.0);
        rowMatrix.AppendRow(static_cast<int32_t>(r.size()), r.data(), ones.data(), false);
    }
    Matrix colMatrix(&env, MemModuleMatrix);
    // The propagator takes the same rows in both orientations, so the column copy is derived from
    // the row matrix instead of being filled a second time.
    colMatrix.MakeTranspose(rowMatrix, false);
    DomainProp prop(&env, 4, 6, &rows, &cols, 0.0, &colMatrix, &rowMatrix, &intPrm, &w.DbParams());
    prop.Load(&rows, &cols);
    w.SetDomainProp(&prop);
    addCut(w, VnlBndLo, 5, 0, {0, 1, 2}, {1, 1, 1});
    CutQueue q(w);
    q.Build();
    // The rows have 1 + 2 + 3 + 6 = 12 entries, a mean of 3, and the cut has three free columns,
    // which gives 3 / 3.
    EXPECT_NEAR(best(q, CutQueueDensity).s[6], 3.0 / 3.0, 1e-12);
    // Without a propagator the count is divided by the worker's 4 rows instead, which gives 3 / 4.
    // This also leaves the worker without a pointer to the local prop, which is destroyed before
    // it.
    w.SetDomainProp(nullptr);
    q.Build();
    EXPECT_NEAR(best(q, CutQueueDensity).s[6], 3.0 / 4.0, 1e-12);
    EXPECT_TRUE(q.IsViolated(0));
}

// ---- Random sequences against a recomputation --------------------------------

class CutQueueRandomTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CutQueueRandomTest, ScoresAndOrdersEqualARecomputation) {
    std::mt19937 rng(GetParam());
    auto uni = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(rng); };
    const int32_t m = 5;
    const int32_t n = 14;
    FakeCutWorker w(m, n);
    for (int32_t j = 0; j < n; ++j) {
        const int32_t t = uni(0, 3);
        const uint8_t type = t == 0 ? VnlVarTypeCont : t == 1 ? VnlVarTypeBin : VnlVarTypeInt;
        // About one column in seven is fixed at 1, so that cuts mix free and fixed columns.
        if (uni(0, 6) == 0)
            w.SetColumn(j, type, VnlBndFx, 1, 1, uni(-3, 3));
        else
            w.SetColumn(j, type, VnlBndRa, 0, type == VnlVarTypeBin ? 1 : 5, uni(-3, 3));
        w.Values()[j] = uni(0, 10) / 10.0;
    }
    // Random cuts around the activity, so that many are violated.
    for (int32_t c = 0; c < 60; ++c) {
        std::vector<int32_t> idx;
        std::vector<double> val;
        const int32_t len = uni(1, 5);
        while (static_cast<int32_t>(idx.size()) < len) {
            const int32_t j = uni(0, n - 1);
            if (std::find(idx.begin(), idx.end(), j) != idx.end()) continue;
            idx.push_back(j);
            // Half of the draws are whole numbers and the rest are thirds shifted by 0.05, which
            // are neither whole nor zero, so the integer support varies.
            val.push_back(uni(0, 1) ? uni(1, 4) : uni(-8, 8) / 3.0 + 0.05);
        }
        double act = 0;
        for (size_t k = 0; k < idx.size(); ++k) act += val[k] * w.Values()[idx[k]];
        uint64_t id = 0;
        const bool up = uni(0, 1);
        // Either side lies between 0.3 on the satisfied and 2.0 on the violated side of the
        // activity, so most cuts start violated and some do not.
        w.AddCut(uni(0, 3) == 0 ? 2 : 0, CutMethodUser, id, up ? VnlBndUp : VnlBndLo, act + uni(-3, 20) / 10.0,
                 act - uni(-3, 20) / 10.0, len, idx.data(), val.data(), 1);
        if (uni(0, 9) == 0) w.InLp().insert(id);
        if (uni(0, 19) == 0) w.HeldBack().insert(id);
    }
    CutPool* pools[2] = {&w.GetCutPool(), &w.GetSecondCutPool()};
    const int32_t M = pools[0]->GetNumCuts();
    const int32_t total = M + pools[1]->GetNumCuts();
    struct Cut {
        uint8_t key;
        double lower;
        double upper;
        std::vector<int32_t> idx;
        std::vector<double> val;
        uint64_t id;
    };
    std::vector<Cut> cuts(total);
    for (int32_t k = 0; k < total; ++k) {
        CutPool& p = *pools[k < M ? 0 : 1];
        // With 45 cuts in the main pool, number 47 would be entry 2 of the second pool.
        const int32_t i = k < M ? k : k - M;
        Cut& c = cuts[k];
        c.idx.resize(n);
        c.val.resize(n);
        int32_t len = 0;
        // The stored form is read back because the pool may have scaled or sorted the cut, and the
        // queue scores what is stored.
        p.GetCut(i, c.key, c.lower, c.upper, len, c.idx.data(), c.val.data());
        c.idx.resize(len);
        c.val.resize(len);
        c.id = p.GetCutId(i);
    }
    const RowColData& g = w.GetGlobalColBounds();
    auto isFree = [&](int32_t j) { return g.GetBoundKeys()[j] != VnlBndFx; };
    double objSum = 0;
    for (int32_t j = 0; j < n; ++j)
        if (isFree(j)) objSum += g.GetCosts()[j];
    std::vector<bool> inLp(total);
    // The test's own record of what is loaded, which it must update whenever it tells the queue
    // about a loaded cut.
    for (int32_t k = 0; k < total; ++k) inLp[k] = w.InLp().count(cuts[k].id) > 0;

    // The eight scores of cut k from scratch.
    auto recompute = [&](int32_t k, double s[8]) {
        const Cut& c = cuts[k];
        double act = 0, sq = 0, obj = 0, big = -DBL_MAX, small = DBL_MAX;
        int32_t nfree = 0, nint = 0;
        for (size_t p = 0; p < c.idx.size(); ++p) {
            const int32_t j = c.idx[p];
            const double a = c.val[p];
            act += a * w.Values()[j];
            // Fixed columns add to the activity only; everything below leaves them out.
            if (!isFree(j)) continue;
            sq += a * a;
            obj += a * g.GetCosts()[j];
            ++nfree;
            // A column can count up to three times: for a nearly whole coefficient, for an integer
            // or binary type, and once more for binary. A binary column with coefficient 2 counts
            // 3.
            nint += std::fabs(a - std::round(a)) <= 1e-8;
            const uint8_t t = g.GetTypes()[j];
            nint += (t == VnlVarTypeInt || t == VnlVarTypeBin) + (t == VnlVarTypeBin);
            big = std::max(big, std::fabs(a));
            small = std::min(small, std::fabs(a));
        }
        double orth = 1.0;
        for (int32_t j = 0; j < total; ++j) {
            if (!inLp[j]) continue;
            double dot = 0, sj = 0;
            bool shares = false;
            for (size_t p = 0; p < cuts[j].idx.size(); ++p) {
                const int32_t col = cuts[j].idx[p];
                if (!isFree(col)) continue;
                sj += cuts[j].val[p] * cuts[j].val[p];
                for (size_t q = 0; q < c.idx.size(); ++q)
                    if (c.idx[q] == col) {
                        dot += cuts[j].val[p] * c.val[q];
                        shares = true;
                    }
            }
            const double d = std::sqrt(sj) * std::sqrt(sq);
            // The least orthogonality over the loaded cuts decides. Cuts without a common free
            // column, or with a tiny product of norms, leave it at 1.
            if (shares && d > 1e-5) orth = std::min(orth, 1 - std::fabs(dot) / d);
        }
        // Starting from the lowest value lets a present side set the result even when it is
        // satisfied and therefore negative.
        double v = c.key == VnlBndFr ? 0.0 : -DBL_MAX;
        if (HasLowerBound(c.key)) v = std::max(v, c.lower - act);
        if (HasUpperBound(c.key)) v = std::max(v, act - c.upper);
        // Damping makes a barely violated cut worse under the criteria it touches: scores where
        // large is good are multiplied by 0.2, and those where small is good are divided by it.
        const double damp = v < 0.001 ? 0.2 : 1.0;
        s[0] = v;
        s[1] = sq > 1e-8 ? damp * v / std::sqrt(sq) : 0.0;
        s[2] = damp * std::fabs(obj) / std::max(sq * objSum, 1e-6);
        s[3] = damp * orth;
        s[4] = big / std::max(small, 1e-10) / damp;
        s[5] = damp * nint / std::max(1, nfree);
        s[6] = nfree / damp / m;
        s[7] = 1e-4 * s[0] + s[1] + 0.1 * s[2] + 2.0 * s[3] - 1e-8 * s[4] + 0.01 * s[5] - 0.005 * s[6];
    };
    // Only dynamism and density prefer small values, which matches their negative weights in the
    // total.
    const bool largestFirst[8] = {true, true, true, true, false, true, false, true};

    CutQueue q(w);
    q.Build();
    q.SetBuilt(true);
    int32_t loaded = 0;
    int32_t moved = 0;
    for (int32_t step = 0; step < 60; ++step) {
        const int32_t op = uni(0, 2);
        if (op == 0 && q.Size() > 0) {
            // Load the best cut by a random criterion.
            Best b = best(q, uni(0, 7));
            inLp[b.cut] = true;
            q.OnCutAddedToLp(cuts[b.cut].id);
            ++loaded;
            if (uni(0, 1)) q.RescoreChanged();
        } else if (op == 1) {
            for (int32_t t = uni(1, 3); t > 0; --t) w.Values()[uni(0, n - 1)] = uni(0, 10) / 10.0;
            q.UpdateSolution();
            ++moved;
        } else {
            q.RescoreChanged();
        }
        // Runs even when the branch above has already rescored, so a second call with nothing new
        // must leave the scores as they are.
        q.RescoreChanged();

        // Every waiting entry against the recomputation.
        const CutQueueEntries& entries = q.GetEntries();
        ASSERT_EQ(static_cast<int32_t>(entries.size()), q.Size());
        std::vector<std::vector<double>> expected;
        for (const CutQueueElem& e : entries) {
            double s[8];
            recompute(e.cut, s);
            ASSERT_FALSE(inLp[e.cut]);
            ASSERT_EQ(w.HeldBack().count(cuts[e.cut].id), 0u);
            const double damp = s[0] < 0.001 ? 0.2 : 1.0;
            // The entries hold orthogonality and dynamism undamped, so the damping is applied here
            // before the comparison.
            const double got[8] = {e.violation,     e.efficacy,       e.objParallelism, damp * e.orthogonality,
                                   e.dynamism / damp, e.integerSupport, e.density,        e.total};
            for (int32_t i = 0; i < 8; ++i)
                ASSERT_NEAR(got[i], s[i], 1e-9 * (1 + std::fabs(s[i]))) << "score " << i << " cut " << e.cut
                                                                         << " step " << step;
            // Dividing by the damping gives the plain orthogonality back, which must not be below
            // 0.4 for a waiting cut.
            ASSERT_GE(s[3] / damp, 0.4 - 1e-12);
            ASSERT_GE(s[0], 1e-6);
            expected.push_back(std::vector<double>(s, s + 8));
        }
        for (int32_t crit = 0; crit < 8; ++crit) {
            const Best b = best(q, crit);
            if (expected.empty()) {
                ASSERT_EQ(b.cut, -1);
                continue;
            }
            double extreme = expected[0][crit];
            // Compares the winner's score with the best value found, not with a particular cut
            // number, because several cuts may tie within rounding.
            for (const auto& s : expected)
                extreme = largestFirst[crit] ? std::max(extreme, s[crit]) : std::min(extreme, s[crit]);
            double s[8];
            recompute(b.cut, s);
            ASSERT_NEAR(s[crit], extreme, 1e-9 * (1 + std::fabs(extreme))) << "criterion " << crit;
        }
    }
    // Guards against a run in which hardly any cut was loaded or the solution hardly ever moved.
    EXPECT_GT(loaded, 3);
    EXPECT_GT(moved, 3);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CutQueueRandomTest, ::testing::Values(21u, 22u, 23u, 24u, 25u, 26u));

}  // namespace
}  // namespace mipsolver
