// The propagation steps and the probes on seeded small integer problems whose
// points the test enumerates: no step may cut a point it must keep (a row's
// derivation keeps every point of the row, the steps together keep every
// feasible point under the cutoff, a failed probe side holds no feasible
// point), the incremental data stay equal to a rebuild, and a probe or a reset
// leaves every derived value as it found it. The driver and its lighter
// calls also run on problems with continuous columns, whose least value per
// integer point the test takes at the vertices of their polytope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DomainPropSnapshot.h"
#include "DomainPropWorld.h"
#include "ExcCapture.h"
#include "mip/logics/Logics.h"

namespace mipsolver::test {
namespace {

using A = DomainPropTestAccess;

// Where an integer column has no bound, the enumeration looks this far.
constexpr double kBox = 4.0;
constexpr double kTol = 1e-9;

// A small problem of binary and integer columns, some without a bound, and
// rows over two to four of them whose sides lie near the activity of a random
// point, so that many problems are feasible and many rows bind.
Problem integerProblem(std::mt19937& rng) {
    Problem p;
    std::uniform_int_distribution<int> coin(0, 99);
    for (;;) {
        p = Problem();
        const int32_t n = 2 + static_cast<int32_t>(rng() % 7);
        double product = 1.0;
        for (int32_t j = 0; j < n; ++j) {
            const double cost = static_cast<double>(static_cast<int>(rng() % 7) - 3);
            if (coin(rng) < 45) {
                p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, cost);
                product *= 2;
                continue;
            }
            const double lo = static_cast<double>(static_cast<int>(rng() % 5) - 3);
            const double up = lo + static_cast<double>(rng() % 4);
            const int draw = coin(rng);
            const uint8_t key = draw < 70 ? VnlBndRa : draw < 80 ? VnlBndLo : draw < 90 ? VnlBndUp : VnlBndFr;
            p.AddCol(VnlVarTypeInt, key, HasLowerBound(key) ? lo : -kInf, HasUpperBound(key) ? up : kInf, cost);
            const double a = HasLowerBound(key) ? lo : -kBox;
            const double b = HasUpperBound(key) ? up : kBox;
            product *= b - a + 1;
        }
        if (product > 20000) continue;
        const int32_t m = 1 + static_cast<int32_t>(rng() % 4);
        static const double coefficients[] = {1, -1, 2, -2, 3, -3, 0.5, -1.5, 1, -1};
        for (int32_t i = 0; i < m; ++i) {
            std::vector<int32_t> cols;
            const int32_t len = 2 + static_cast<int32_t>(rng() % std::min<uint32_t>(3, static_cast<uint32_t>(n - 1)));
            while (static_cast<int32_t>(cols.size()) < len) {
                const int32_t j = static_cast<int32_t>(rng() % n);
                if (std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
            }
            double act = 0.0;
            std::vector<double> as;
            for (int32_t j : cols) {
                const double a = coefficients[rng() % 10];
                as.push_back(a);
                const bool hasLo = HasLowerBound(p.colKey[j]), hasUp = HasUpperBound(p.colKey[j]);
                const double lo = hasLo ? p.colLo[j] : (hasUp ? p.colUp[j] - 2 : -2);
                const double up = hasUp ? p.colUp[j] : lo + 4;
                act += a * (lo + static_cast<double>(rng() % static_cast<uint32_t>(up - lo + 1)));
            }
            const int draw = coin(rng);
            const double slack = static_cast<double>(rng() % 3);
            if (draw < 35)
                p.AddRow(VnlBndUp, -kInf, act + slack);
            else if (draw < 70)
                p.AddRow(VnlBndLo, act - slack, kInf);
            else if (draw < 85)
                p.AddRow(VnlBndRa, act - slack, act + slack);
            else
                p.AddRow(VnlBndFx, act, act);
            for (size_t k = 0; k < cols.size(); ++k) p.Set(i, cols[k], as[k]);
        }
        return p;
    }
}

// Every point of the enumeration box within the columns' bounds, with its
// objective and whether it meets every row.
struct Points {
    std::vector<std::vector<double>> x;
    std::vector<double> objective;
    std::vector<bool> feasible;
};

double rowActivity(const Problem& p, int32_t i, const std::vector<double>& x) {
    double act = 0.0;
    for (const Entry& e : p.entries)
        if (e.row == i) act += e.a * x[e.col];
    return act;
}

bool meetsRow(const Problem& p, int32_t i, const std::vector<double>& x) {
    const double act = rowActivity(p, i, x);
    const uint8_t k = p.rowKey[i];
    return (!HasLowerBound(k) || act >= p.rowLo[i] - kTol) && (!HasUpperBound(k) || act <= p.rowUp[i] + kTol);
}

// The number of points enumerate visits with the box.
double pointCount(const Problem& p, double box) {
    double count = 1.0;
    for (int32_t j = 0; j < p.n; ++j)
        count *= (HasUpperBound(p.colKey[j]) ? p.colUp[j] : box) - (HasLowerBound(p.colKey[j]) ? p.colLo[j] : -box) + 1;
    return count;
}

Points enumerate(const Problem& p, double box = kBox) {
    Points pts;
    std::vector<double> lo(p.n), up(p.n), x(p.n);
    for (int32_t j = 0; j < p.n; ++j) {
        lo[j] = HasLowerBound(p.colKey[j]) ? p.colLo[j] : -box;
        up[j] = HasUpperBound(p.colKey[j]) ? p.colUp[j] : box;
        x[j] = lo[j];
    }
    for (;;) {
        bool ok = true;
        for (int32_t i = 0; i < p.m && ok; ++i) ok = meetsRow(p, i, x);
        double obj = p.objConstant;
        for (int32_t j = 0; j < p.n; ++j) obj += p.colCost[j] * x[j];
        pts.x.push_back(x);
        pts.objective.push_back(obj);
        pts.feasible.push_back(ok);
        int32_t j = 0;
        while (j < p.n && x[j] == up[j]) x[j] = lo[j], ++j;
        if (j == p.n) break;
        x[j] += 1.0;
    }
    return pts;
}

// Whether x lies within the working bounds of every column; names the first
// column that cuts it.
bool withinBounds(const DomainProp& d, const std::vector<double>& x, std::string* why = nullptr) {
    const RowColData& C = *d.GetColumnData();
    for (int32_t j = 0; j < C.GetCount(); ++j) {
        const uint8_t k = C.GetBoundKeys()[j];
        if ((HasLowerBound(k) && x[j] < C.GetLowerBounds()[j] - kTol) ||
            (HasUpperBound(k) && x[j] > C.GetUpperBounds()[j] + kTol)) {
            if (why) {
                std::ostringstream out;
                out << "column " << j << " = " << x[j] << " outside [" << C.GetLowerBounds()[j] << ", "
                    << C.GetUpperBounds()[j] << "] key " << int(k);
                *why = out.str();
            }
            return false;
        }
    }
    return true;
}

// The logical structures the detection finds in the world's problem.
std::unique_ptr<Logics> detectLogics(DomainPropWorld& w, const Problem& p) {
    auto store = std::make_unique<Logics>(&w.env, p.m, p.n);
    const double tol = 1e-10;
    store->FindVariableBounds(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, tol);
    store->FindImplications(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, tol);
    store->FindCliques(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, tol);
    store->ExtendCliques(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, tol, 1e-6);
    store->FindCovers(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, tol);
    store->ExtendCovers(&w.env, p.m, p.n, w.rows, w.cols, w.colMatrix, w.rowMatrix, tol, 1e-6);
    return store;
}

constexpr uint32_t kSeeds = 3000;

// Each row alone: the bounds it derives keep every point of the box that
// meets the row within the columns' bounds; an infeasible row has none.
TEST(DomainPropSoundnessTest, SingleRowKeepsEveryPointOfItsRow) {
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        const Problem p = integerProblem(rng);
        const Points pts = enumerate(p);
        for (int32_t i = 0; i < p.m; ++i) {
            DomainPropWorld w(p);
            DomainProp& d = *w.dp;
            const int32_t total = p.m + p.n;
            IntIndexList changed(w.env, total, PoolRowsAndColumns, true);
            SparseVector<char> keys(w.env, total, PoolRowsAndColumns, true);
            SparseVector<double> lowers(w.env, total, PoolRowsAndColumns, true);
            SparseVector<double> uppers(w.env, total, PoolRowsAndColumns, true);
            const int32_t result = d.PropagateSingleRow(i, changed, keys, lowers, uppers);
            ASSERT_TRUE(result == PropUnchanged || result == PropInfeasible) << "seed " << seed;
            for (size_t k = 0; k < pts.x.size(); ++k) {
                if (!meetsRow(p, i, pts.x[k])) continue;
                ASSERT_NE(result, PropInfeasible) << "seed " << seed << " row " << i << " has a point";
                std::string why;
                ASSERT_TRUE(withinBounds(d, pts.x[k], &why)) << "seed " << seed << " row " << i << ": " << why;
            }
            // Every changed column is logged once with its load-time values.
            for (int32_t q = 0; q < changed.Nnz(); ++q) {
                const int32_t pos = changed.Items()[q];
                ASSERT_GE(pos, p.m);
                EXPECT_EQ(keys.GetValue(pos), static_cast<char>(p.colKey[pos - p.m]));
            }
            A::RestoreLogged(d, changed, keys, lowers, uppers);
            ASSERT_EQ(d.MeasureDrift().mismatches, 0) << "seed " << seed;
        }
    }
}

// The steps together, with or without an objective limit, a fixed binary and
// the detected logical structures: every feasible point under the cutoff
// stays, an infeasible or cut-off answer leaves none, the kept data equal a
// rebuild, and a reset to the source brings back every derived value.
TEST(DomainPropSoundnessTest, StepsKeepEveryFeasiblePointUnderTheCutoff) {
    int32_t infeasibleAnswers = 0, tightened = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed * 7919u);
        const Problem p = integerProblem(rng);
        const Points pts = enumerate(p);
        double optimum = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < pts.x.size(); ++k)
            if (pts.feasible[k]) optimum = std::min(optimum, pts.objective[k]);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const Snapshot before = Snapshot::Of(d);
        std::unique_ptr<Logics> logics;
        if (rng() % 2) {
            logics = detectLogics(w, p);
            d.SetLogics(logics.get(), true);
            d.SetUseLogics(true);
        }
        if (std::isfinite(optimum) && rng() % 2) d.SetIncumbentLimit(optimum + static_cast<double>(rng() % 3));
        const double cutoff = d.GetObjectiveCutoff();
        // Fix one binary at a random value, as branching does.
        int32_t fixedColumn = -1;
        double fixedValue = 0.0;
        for (int32_t j = 0; j < p.n; ++j)
            if (p.colType[j] == VnlVarTypeBin && rng() % 3 == 0) {
                fixedColumn = j;
                fixedValue = static_cast<double>(rng() % 2);
                d.ChangeBound(p.m + j, VnlBndRa, 0.0, 1.0, VnlBndFx, fixedValue, fixedValue, true, true);
                break;
            }
        const int32_t result = A::RunSteps(d, false);
        ASSERT_TRUE(result == PropUnchanged || result == PropChanged || result == PropCutoff ||
                    result == PropInfeasible)
            << "seed " << seed << " result " << result;
        bool anyWanted = false;
        for (size_t k = 0; k < pts.x.size(); ++k) {
            const bool wanted = pts.feasible[k] && pts.objective[k] <= cutoff - 1e-7 &&
                                (fixedColumn < 0 || pts.x[k][fixedColumn] == fixedValue);
            if (!wanted) continue;
            anyWanted = true;
            ASSERT_TRUE(result == PropUnchanged || result == PropChanged)
                << "seed " << seed << ": answer " << result << " although a point is wanted";
            std::string why;
            ASSERT_TRUE(withinBounds(d, pts.x[k], &why)) << "seed " << seed << ": " << why;
        }
        if (!anyWanted && result != PropChanged && result != PropUnchanged) ++infeasibleAnswers;
        if (result == PropChanged) ++tightened;
        const DomainPropDrift drift = d.MeasureDrift();
        ASSERT_EQ(drift.mismatches, 0) << "seed " << seed << ": " << (drift.firstQuantity ? drift.firstQuantity : "")
                                       << " " << drift.firstIndex;
        ASSERT_LE(drift.largestSumDrift, 1e-12) << "seed " << seed;
        d.SetUseLogics(false);
        d.ResetToSource(true);
        const std::string diff = before.Difference(Snapshot::Of(d), false);
        ASSERT_TRUE(diff.empty()) << "seed " << seed << " after the reset: " << diff;
    }
    // The seeds exercise both answers.
    EXPECT_GT(infeasibleAnswers, 20);
    EXPECT_GT(tightened, 200);
}

// With the empty columns fixed by their costs, some optimal point stays.
TEST(DomainPropSoundnessTest, EmptyColumnFixingKeepsAnOptimum) {
    int32_t fixings = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed * 104729u);
        const Problem p = integerProblem(rng);
        // The cost may drive an unbounded column far: a larger box, where
        // the problem is small enough.
        constexpr double kWideBox = 12.0;
        if (pointCount(p, kWideBox) > 300000) continue;
        const Points pts = enumerate(p, kWideBox);
        double optimum = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < pts.x.size(); ++k)
            if (pts.feasible[k]) optimum = std::min(optimum, pts.objective[k]);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const int64_t before = d.GetCounter(17);
        const int32_t result = A::RunSteps(d, true);
        fixings += static_cast<int32_t>(d.GetCounter(17) - before);
        if (result == PropDualInfeasible || !std::isfinite(optimum)) continue;
        ASSERT_TRUE(result == PropUnchanged || result == PropChanged) << "seed " << seed;
        double kept = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < pts.x.size(); ++k)
            if (pts.feasible[k] && withinBounds(d, pts.x[k])) kept = std::min(kept, pts.objective[k]);
        ASSERT_LE(kept, optimum + 1e-9) << "seed " << seed;
    }
    EXPECT_GT(fixings, 100);
}

// Probes of both sides of random columns: a side found infeasible holds no
// feasible point, a side past the cutoff holds none under it, the recorded
// consequences hold at every feasible point of the side, and the object is
// as before, bit for bit.
TEST(DomainPropSoundnessTest, ProbesAreSoundAndLeaveNoTrace) {
    int32_t conflicts = 0, cutoffs = 0, implied = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed * 15485863u);
        const Problem p = integerProblem(rng);
        const Points pts = enumerate(p);
        double optimum = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < pts.x.size(); ++k)
            if (pts.feasible[k]) optimum = std::min(optimum, pts.objective[k]);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        w.env.SetRandomSeed(static_cast<int32_t>(seed));
        if (std::isfinite(optimum) && rng() % 2) d.SetIncumbentLimit(optimum + static_cast<double>(rng() % 3));
        const double cutoff = d.GetObjectiveCutoff();
        const int32_t n = p.n;
        SparseVector<char> keys(w.env, n, PoolColumns, true);
        SparseVector<double> lowers(w.env, n, PoolColumns, true);
        SparseVector<double> uppers(w.env, n, PoolColumns, true);
        for (int32_t trial = 0; trial < 6; ++trial) {
            const int32_t j = static_cast<int32_t>(rng() % n);
            const RowColData& C = *d.GetColumnData();
            const uint8_t k = C.GetBoundKeys()[j];
            const double lo = HasLowerBound(k) ? C.GetLowerBounds()[j] : -kBox;
            const double up = HasUpperBound(k) ? C.GetUpperBounds()[j] : kBox;
            const double v = lo + static_cast<double>(rng() % static_cast<uint32_t>(up - lo + 1));
            const bool upperSide = rng() % 2;
            const int64_t budget = rng() % 4 == 0 ? static_cast<int64_t>(rng() % 20) : 1000000;
            const Snapshot before = Snapshot::Of(d);
            keys.Clear();
            lowers.Clear();
            uppers.Clear();
            uint8_t cut = 0;
            const bool ok = upperSide ? d.ProbeUpperBound(p.m + j, v, 0, 3, 30, budget, &keys, &lowers, &uppers, &cut)
                                      : d.ProbeLowerBound(p.m + j, v, 0, 3, 30, budget, &keys, &lowers, &uppers, &cut);
            const std::string diff = before.Difference(Snapshot::Of(d), true);
            ASSERT_TRUE(diff.empty()) << "seed " << seed << " trial " << trial << ": " << diff;
            conflicts += ok ? 0 : 1;
            cutoffs += cut;
            implied += keys.Nnz();
            for (size_t q = 0; q < pts.x.size(); ++q) {
                if (!pts.feasible[q]) continue;
                const double x = pts.x[q][j];
                if (upperSide ? x > v : x < v) continue;
                ASSERT_TRUE(ok) << "seed " << seed << " trial " << trial << ": a feasible point on the side";
                if (cut) {
                    ASSERT_GT(pts.objective[q], cutoff - 1e-7) << "seed " << seed << " trial " << trial;
                }
                for (int32_t e = 0; e < keys.Nnz(); ++e) {
                    const int32_t c = keys.Items()[e].index;
                    const uint8_t ik = static_cast<uint8_t>(keys.Items()[e].value);
                    if (HasLowerBound(ik)) {
                        ASSERT_GE(pts.x[q][c], lowers.GetValue(c) - 1e-6)
                            << "seed " << seed << " trial " << trial << " column " << c;
                    }
                    if (HasUpperBound(ik)) {
                        ASSERT_LE(pts.x[q][c], uppers.GetValue(c) + 1e-6)
                            << "seed " << seed << " trial " << trial << " column " << c;
                    }
                }
            }
        }
    }
    EXPECT_GT(conflicts, 100);
    EXPECT_GT(cutoffs, 20);
    EXPECT_GT(implied, 100);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// Calls of the driver after random bound changes of the owner, each handed
// over as the tree worker does: a call ending in 0 or 5 keeps a best point
// under the cutoff among those feasible before it, reports 2 only when no
// feasible point is left and 1 only when none beats the cutoff; after 1 to 3
// the working data equal the owner's; the incremental data stay exact.
TEST(DomainPropDriverSoundnessTest, CallsKeepABestPointUnderTheCutoff) {
    int32_t conflicts = 0, changed = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed * 2654435761u);
        const Problem p = integerProblem(rng);
        // The dual reductions may keep only far points of an unbounded
        // column: a larger box, where the problem is small enough.
        constexpr double kWideBox = 12.0;
        if (pointCount(p, kWideBox) > 300000) continue;
        const Points pts = enumerate(p, kWideBox);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        double optimum = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < pts.x.size(); ++k)
            if (pts.feasible[k]) optimum = std::min(optimum, pts.objective[k]);
        if (std::isfinite(optimum) && rng() % 2) d.SetIncumbentLimit(optimum + static_cast<double>(rng() % 3));
        std::unique_ptr<Logics> logics;
        if (rng() % 2) {
            logics = detectLogics(w, p);
            d.SetLogics(logics.get(), true);
            d.SetUseLogics(true);
        }
        for (int32_t call = 0; call < 3; ++call) {
            const double cutoff = d.GetObjectiveCutoff();
            // The best point under the cutoff within the owner's bounds.
            double best = std::numeric_limits<double>::infinity();
            for (size_t k = 0; k < pts.x.size(); ++k)
                if (pts.feasible[k] && pts.objective[k] <= cutoff - 1e-7 && withinBounds(d, pts.x[k]))
                    best = std::min(best, pts.objective[k]);
            int32_t changes = 0, newFinite = 0, fixings = 0, integerFixings = 0;
            const int32_t status = d.DoDomainPropagation(&changes, &newFinite, &fixings, &integerFixings);
            if (status == PropCutoff || status == PropInfeasible || status == PropDualInfeasible) {
                ++conflicts;
                // An unbounded answer needs a column without a bound, whose
                // far values the box does not hold.
                bool unboundedColumn = false;
                for (int32_t j = 0; j < p.n; ++j)
                    unboundedColumn = unboundedColumn || !HasLowerBound(p.colKey[j]) || !HasUpperBound(p.colKey[j]);
                if (status == PropDualInfeasible) {
                    ASSERT_TRUE(unboundedColumn) << "seed " << seed << " call " << call;
                } else {
                    ASSERT_FALSE(std::isfinite(best)) << "seed " << seed << " call " << call << ": status " << status
                                                      << " with a point of value " << best;
                }
                const Snapshot local = Snapshot::Of(d);
                for (int32_t j = 0; j < p.n; ++j) {
                    ASSERT_EQ(d.GetColumnData()->GetBoundKeys()[j], w.cols.GetBoundKeys()[j]) << "seed " << seed;
                    if (HasLowerBound(w.cols.GetBoundKeys()[j])) {
                        ASSERT_EQ(d.GetColumnData()->GetLowerBounds()[j], w.cols.GetLowerBounds()[j]);
                    }
                    if (HasUpperBound(w.cols.GetBoundKeys()[j])) {
                        ASSERT_EQ(d.GetColumnData()->GetUpperBounds()[j], w.cols.GetUpperBounds()[j]);
                    }
                }
                for (int32_t i = 0; i < p.m; ++i)
                    ASSERT_EQ(d.GetRowData()->GetBoundKeys()[i], w.rows.GetBoundKeys()[i]) << "seed " << seed;
                ASSERT_EQ(CodeOf([&] { d.CheckConsistency(true); }), 0) << "seed " << seed << " call " << call;
                break;
            }
            ASSERT_EQ(CodeOf([&] { d.CheckConsistency(false); }), 0) << "seed " << seed << " call " << call;
            ASSERT_TRUE(status == PropUnchanged || status == PropChanged) << "seed " << seed;
            changed += status == PropChanged;
            double kept = std::numeric_limits<double>::infinity();
            for (size_t k = 0; k < pts.x.size(); ++k)
                if (pts.feasible[k] && pts.objective[k] <= cutoff - 1e-7 && withinBounds(d, pts.x[k]))
                    kept = std::min(kept, pts.objective[k]);
            ASSERT_EQ(kept, best) << "seed " << seed << " call " << call;
            const DomainPropDrift drift = d.MeasureDrift();
            ASSERT_EQ(drift.mismatches, 0) << "seed " << seed << " call " << call << ": "
                                           << (drift.firstQuantity ? drift.firstQuantity : "") << " "
                                           << drift.firstIndex;
            // The hand-over, then a branching change of the owner.
            w.AdoptWorking();
            const int32_t j = static_cast<int32_t>(rng() % p.n);
            const uint8_t k = w.cols.GetBoundKeys()[j];
            if (k == VnlBndFx || !HasLowerBound(k) || !HasUpperBound(k)) continue;
            const double lo = w.cols.GetLowerBounds()[j], up = w.cols.GetUpperBounds()[j];
            const double v = lo + static_cast<double>(rng() % static_cast<uint32_t>(up - lo + 1));
            const bool down = rng() % 2;
            const double nl = down ? lo : v, nu = down ? v : up;
            const uint8_t nk = nl == nu ? static_cast<uint8_t>(VnlBndFx) : k;
            d.ChangeBound(p.m + j, k, lo, up, nk, nl, nu, true, true);
            w.cols.SetBoundKey(j, nk);
            w.cols.SetLowerBound(j, nl);
            w.cols.SetUpperBound(j, nu);
        }
    }
    EXPECT_GT(conflicts, 100);
    EXPECT_GT(changed, 500);
}

// The objective row fixes x1 at 0 in place and then fails on x2: the call
// reports the conflict with x1 back at its bounds.
TEST(DomainPropDriverSoundnessTest, ObjectiveRowConflictLeavesNoBoundBehind) {
    // x2 >= 4 (a singleton row), and x1 + x2 <= 30, which keeps a row
    // queued for the pass that reaches the objective row.
    Problem p;
    p.AddRow(VnlBndLo, 4, kInf);
    p.AddRow(VnlBndUp, -kInf, 30);
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 10, 1);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 10, 1);
    p.Set(0, 1, 1);
    p.Set(1, 0, 1);
    p.Set(1, 1, 1);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    d.SetIncumbentLimit(3.99995);
    int32_t a = 0, b = 0, c = 0, e = 0;
    const int32_t status = d.DoDomainPropagation(&a, &b, &c, &e);
    EXPECT_TRUE(status == PropInfeasible || status == PropCutoff) << status;
    EXPECT_EQ(d.GetColumnData()->GetBoundKeys()[0], VnlBndRa);
    EXPECT_EQ(d.GetColumnData()->GetLowerBounds()[0], 0.0);
    EXPECT_EQ(d.GetColumnData()->GetUpperBounds()[0], 10.0);
    EXPECT_EQ(d.GetColumnData()->GetElems()[0].upper, 10.0);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

struct SideArrays {
    explicit SideArrays(const Problem& p)
        : rowIdx(p.m + 1), colIdx(p.n + 1), rowTypes(p.m + 1), rowKeys(p.m + 1), colTypes(p.n + 1),
          colKeys(p.n + 1), rowLo(p.m + 1), rowUp(p.m + 1), colLo(p.n + 1), colUp(p.n + 1) {
        side.rowIndices = rowIdx.data();
        side.rowTypes = rowTypes.data();
        side.rowKeys = rowKeys.data();
        side.rowLowers = rowLo.data();
        side.rowUppers = rowUp.data();
        side.columnIndices = colIdx.data();
        side.columnTypes = colTypes.data();
        side.columnKeys = colKeys.data();
        side.columnLowers = colLo.data();
        side.columnUppers = colUp.data();
    }
    // The exported columns as (index, key, lower, upper) in index order.
    std::vector<std::vector<double>> columns() const {
        std::vector<std::vector<double>> out;
        for (int32_t k = 0; k < side.columnCount; ++k)
            out.push_back({double(colIdx[k]), double(colKeys[k]), colLo[k], colUp[k]});
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<int32_t> rowIdx, colIdx;
    std::vector<uint8_t> rowTypes, rowKeys, colTypes, colKeys;
    std::vector<double> rowLo, rowUp, colLo, colUp;
    DomainPropProbeSide side;
};

// Each side of a probe reports what a propagation call of a copy with the
// trial bound reports, and the object, the owner's stores, the pending queues
// and the switches are as before.
TEST(DomainPropDriverSoundnessTest, ProbeSidesEqualACallWithTheTrialBound) {
    int32_t compared = 0;
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        std::mt19937 rng(seed * 40503u);
        const Problem p = integerProblem(rng);
        const int32_t j = static_cast<int32_t>(rng() % p.n);
        const uint8_t k = p.colKey[j];
        if (!HasLowerBound(k) || !HasUpperBound(k)) continue;
        const double v = p.colLo[j] + static_cast<double>(rng() % static_cast<uint32_t>(p.colUp[j] - p.colLo[j] + 1));
        const double downValue = v, upValue = std::min(v + 1, p.colUp[j]);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const Snapshot before = Snapshot::Of(d);
        const std::vector<int64_t> rowQueue = Snapshot::items(A::rowQueue(d));
        const std::vector<int64_t> colQueue = Snapshot::items(A::colQueue(d));
        SideArrays down(p), up(p);
        d.Probe(&w.rows, &w.cols, p.m + j, downValue, upValue, &down.side, &up.side, 0, 5, 1);
        ASSERT_EQ(before.Difference(Snapshot::Of(d), false), "") << "seed " << seed;
        ASSERT_EQ(Snapshot::items(A::rowQueue(d)), rowQueue) << "seed " << seed;
        ASSERT_EQ(Snapshot::items(A::colQueue(d)), colQueue) << "seed " << seed;
        ASSERT_EQ(w.cols.GetBoundKeys()[j], k);
        ASSERT_EQ(w.cols.GetUpperBounds()[j], p.colUp[j]);
        ASSERT_TRUE(d.GetRowSwitch() && !d.GetAltRowSwitch() && d.GetContinuousPass() && !d.GetUseLogics());
        for (const bool downSide : {true, false}) {
            Problem q = p;
            if (downSide) {
                q.colUp[j] = downValue;
            } else {
                q.colLo[j] = upValue;
            }
            if (q.colLo[j] == q.colUp[j]) q.colKey[j] = VnlBndFx;
            DomainPropWorld copy(q);
            copy.dp->SetContinuousPass(false);
            copy.dp->SetContinuousRounds(false);
            int32_t a = 0, b = 0, c = 0, e = 0;
            const int32_t status = copy.dp->DoDomainPropagation(&a, &b, &c, &e);
            const SideArrays& side = downSide ? down : up;
            ASSERT_EQ(side.side.status, status) << "seed " << seed << (downSide ? " down" : " up");
            if (status == PropUnchanged || status == PropChanged) {
                SideArrays expected(q);
                expected.side.columnCount = copy.dp->GetPropagatedColumns(
                    expected.colIdx.data(), expected.colTypes.data(), expected.colKeys.data(), expected.colLo.data(),
                    expected.colUp.data());
                ASSERT_EQ(side.columns(), expected.columns()) << "seed " << seed << (downSide ? " down" : " up");
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 300);
}

// A trial value beyond the opposite bound: that side is infeasible at once.
TEST(DomainPropDriverSoundnessTest, ProbeBeyondTheOppositeBoundIsInfeasible) {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 10);
    p.AddCol(VnlVarTypeInt, VnlBndFx, 3, 3, 1);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 5, 1);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    SideArrays down(p), up(p);
    const int64_t calls = d.GetCounter(0);
    d.Probe(&w.rows, &w.cols, p.m + 0, 2, 4, &down.side, &up.side, 0, 5, 1);
    EXPECT_EQ(down.side.status, PropInfeasible);
    EXPECT_EQ(up.side.status, PropInfeasible);
    EXPECT_EQ(d.GetCounter(0), calls);
    EXPECT_EQ(d.GetColumnData()->GetBoundKeys()[0], VnlBndFx);
    EXPECT_EQ(d.GetColumnData()->GetUpperBounds()[0], 3.0);
    // Within the tolerance both sides propagate.
    d.Probe(&w.rows, &w.cols, p.m + 1, 4, 5, &down.side, &up.side, 0, 5, 1);
    EXPECT_TRUE(down.side.status == PropUnchanged || down.side.status == PropChanged);
    EXPECT_EQ(d.GetCounter(0), calls + 2);
}

// A trial value that does not tighten the bound in force (the probing
// heuristic takes its values from an LP solution that may predate the node's
// latest fixings): that side is the node itself. A fixed column probed below
// at a value above it once became fixed at that value, outside its domain,
// and the proofs drawn from that side cut off the optimum of a 7-column MIP.
TEST(DomainPropDriverSoundnessTest, ProbeNotTighteningTheBoundLeavesTheDomain) {
    Problem p;
    p.AddRow(VnlBndRa, 2, 4);
    p.AddCol(VnlVarTypeInt, VnlBndFx, -13, -13, 0);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 30, 0);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    for (const bool fixedColumn : {true, false}) {
        SCOPED_TRACE(fixedColumn ? "fixed column" : "ranged column");
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        SideArrays down(p), up(p);
        // Column 0 fixed at -13, probed at -10 / -9; column 1 in [15, 17]
        // by the row, probed at 20 / 10.
        const int32_t j = fixedColumn ? 0 : 1;
        const double downValue = fixedColumn ? -10 : 20, upValue = fixedColumn ? -9 : 10;
        d.Probe(&w.rows, &w.cols, p.m + j, downValue, upValue, &down.side, &up.side, 0, 5, 1);
        if (fixedColumn) {
            // Down: x0 <= -10 holds at -13, and the row puts x1 in [15, 17]
            // (the column at -10 would have put it in [12, 14]).
            EXPECT_TRUE(down.side.status == PropChanged || down.side.status == PropUnchanged);
            EXPECT_EQ(up.side.status, PropInfeasible);
            const std::vector<std::vector<double>> columns = down.columns();
            ASSERT_EQ(columns.size(), 1u);
            EXPECT_EQ(columns[0][0], 1);
            EXPECT_GE(columns[0][2], 15);
            EXPECT_LE(columns[0][3], 17);
        } else {
            // x1 <= 20 and x1 >= 10 are looser than [0, 30] only on one
            // side each; both sides keep the row's [15, 17].
            EXPECT_TRUE(down.side.status == PropChanged || down.side.status == PropUnchanged);
            EXPECT_TRUE(up.side.status == PropChanged || up.side.status == PropUnchanged);
        }
        EXPECT_EQ(d.GetColumnData()->GetBoundKeys()[0], VnlBndFx);
        EXPECT_EQ(d.GetColumnData()->GetLowerBounds()[0], -13.0);
        EXPECT_EQ(d.GetColumnData()->GetUpperBounds()[0], -13.0);
    }
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// A problem of integerProblem's kind with one or two continuous columns of
// fractional bounds added: each enters some of the rows and a row of its own
// with an integer column, whose sides lie near the activity of a random point.
Problem mixedProblem(std::mt19937& rng) {
    Problem p = integerProblem(rng);
    const int32_t integers = p.n;
    static const double bounds[][2] = {{0, 2.5}, {-1.5, 1}, {0, 4}, {-2, 0.5}, {0.5, 0.75}};
    static const double costs[] = {0, 1, -1, 0.5, -2.5};
    static const double coefficients[] = {1, -1, 0.5, -2, 1.5, -0.25};
    const int32_t count = 1 + static_cast<int32_t>(rng() % 2);
    const int32_t rows = p.m;
    for (int32_t k = 0; k < count; ++k) {
        const double* b = bounds[rng() % 5];
        const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, b[0], b[1], costs[rng() % 5]);
        for (int32_t i = 0; i < rows; ++i)
            if (rng() % 3 == 0) p.Set(i, y, coefficients[rng() % 6]);
        const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(integers));
        const double a = coefficients[rng() % 6], c = coefficients[rng() % 6];
        const bool hasLo = HasLowerBound(p.colKey[x]), hasUp = HasUpperBound(p.colKey[x]);
        const double xv = hasLo ? p.colLo[x] : hasUp ? p.colUp[x] : 0.0;
        const double yv = b[0] + (b[1] - b[0]) * static_cast<double>(rng() % 5) / 4.0;
        const double act = a * yv + c * xv, slack = 0.25 * static_cast<double>(rng() % 4);
        const int draw = static_cast<int>(rng() % 4);
        const int32_t i = draw == 0   ? p.AddRow(VnlBndUp, -kInf, act + slack)
                          : draw == 1 ? p.AddRow(VnlBndLo, act - slack, kInf)
                          : draw == 2 ? p.AddRow(VnlBndRa, act - slack, act + slack)
                                      : p.AddRow(VnlBndFx, act, act);
        p.Set(i, y, a);
        p.Set(i, x, c);
    }
    return p;
}

// The least objective of the problem's points within the working bounds of
// a DomainProp whose value is at most limit: the integer columns run through
// their enumerated values, and for each the continuous columns (at most two)
// take the vertices of their polytope, where the least value over it lies.
// Rows hold within rowTol (relative to the side).
class MixedReference {
public:
    MixedReference(const Problem& p, double box) : p_(p) {
        Problem q = p;
        for (int32_t j = 0; j < p.n; ++j) {
            if (p.colType[j] != VnlVarTypeCont) continue;
            continuous_.push_back(j);
            q.colKey[j] = VnlBndFx;  // one value in the enumeration
            q.colLo[j] = q.colUp[j] = 0.0;
        }
        for (size_t k = 0; k < q.entries.size(); ++k) q.entries[k].a = 0.0;  // every point listed once
        q.m = 0;
        integerPoints_ = enumerate(Problem(q), box).x;
    }

    double Best(const DomainProp& d, double limit, double rowTol) const {
        const RowColData& C = *d.GetColumnData();
        double best = std::numeric_limits<double>::infinity();
        std::vector<double> x;
        for (const std::vector<double>& point : integerPoints_) {
            x = point;
            bool inside = true;
            for (int32_t j = 0; j < p_.n && inside; ++j) {
                if (p_.colType[j] == VnlVarTypeCont) continue;
                const uint8_t k = C.GetBoundKeys()[j];
                inside = (!HasLowerBound(k) || x[j] >= C.GetLowerBounds()[j] - kTol) &&
                         (!HasUpperBound(k) || x[j] <= C.GetUpperBounds()[j] + kTol);
            }
            if (!inside) continue;
            const double value = leastOver(C, x, rowTol);
            if (value <= limit) best = std::min(best, value);
        }
        return best;
    }

private:
    // g . y <= h over the continuous columns.
    struct Half {
        double g[2] = {0.0, 0.0};
        double h = 0.0;
    };

    double leastOver(const RowColData& C, const std::vector<double>& x, double rowTol) const {
        const size_t k = continuous_.size();
        std::vector<Half> halves;
        for (size_t t = 0; t < k; ++t) {
            const int32_t j = continuous_[t];
            Half up, down;
            up.g[t] = 1.0;
            up.h = C.GetUpperBounds()[j];
            down.g[t] = -1.0;
            down.h = -C.GetLowerBounds()[j];
            halves.push_back(up);
            halves.push_back(down);
        }
        for (int32_t i = 0; i < p_.m; ++i) {
            double fixed = 0.0, g[2] = {0.0, 0.0};
            for (const Entry& e : p_.entries) {
                if (e.row != i) continue;
                const auto it = std::find(continuous_.begin(), continuous_.end(), e.col);
                if (it == continuous_.end())
                    fixed += e.a * x[e.col];
                else
                    g[it - continuous_.begin()] += e.a;
            }
            const uint8_t key = p_.rowKey[i];
            if (HasUpperBound(key)) halves.push_back({{g[0], g[1]}, p_.rowUp[i] - fixed});
            if (HasLowerBound(key)) halves.push_back({{-g[0], -g[1]}, fixed - p_.rowLo[i]});
        }
        double base = p_.objConstant;
        for (int32_t j = 0; j < p_.n; ++j)
            if (p_.colType[j] != VnlVarTypeCont) base += p_.colCost[j] * x[j];
        const auto holds = [&](const double* y) {
            for (const Half& s : halves) {
                const double lhs = s.g[0] * y[0] + (k > 1 ? s.g[1] * y[1] : 0.0);
                if (lhs > s.h + rowTol * std::max(1.0, std::fabs(s.h))) return false;
            }
            return true;
        };
        double least = std::numeric_limits<double>::infinity();
        const auto consider = [&](const double* y) {
            if (!holds(y)) return;
            double value = base;
            for (size_t t = 0; t < k; ++t) value += p_.colCost[continuous_[t]] * y[t];
            least = std::min(least, value);
        };
        if (k == 0) {
            const double y[2] = {0.0, 0.0};
            consider(y);
            return least;
        }
        for (size_t a = 0; a < halves.size(); ++a) {
            if (k == 1) {
                if (halves[a].g[0] == 0.0) continue;
                const double y[2] = {halves[a].h / halves[a].g[0], 0.0};
                consider(y);
                continue;
            }
            for (size_t b = a + 1; b < halves.size(); ++b) {
                const Half &s = halves[a], &t = halves[b];
                const double det = s.g[0] * t.g[1] - s.g[1] * t.g[0];
                if (std::fabs(det) < 1e-12) continue;
                const double y[2] = {(s.h * t.g[1] - s.g[1] * t.h) / det, (s.g[0] * t.h - s.h * t.g[0]) / det};
                consider(y);
            }
        }
        return least;
    }

    const Problem& p_;
    std::vector<int32_t> continuous_;
    std::vector<std::vector<double>> integerPoints_;
};

std::string describe(const Problem& p, const DomainProp& d) {
    std::ostringstream o;
    for (int32_t j = 0; j < p.n; ++j)
        o << "col " << j << " type " << int(p.colType[j]) << " key " << int(p.colKey[j]) << " [" << p.colLo[j] << ", "
          << p.colUp[j] << "] cost " << p.colCost[j] << " now key " << int(d.GetColumnData()->GetBoundKeys()[j]) << " ["
          << d.GetColumnData()->GetLowerBounds()[j] << ", " << d.GetColumnData()->GetUpperBounds()[j] << "]\n";
    for (int32_t i = 0; i < p.m; ++i) {
        o << "row " << i << " key " << int(p.rowKey[i]) << " [" << p.rowLo[i] << ", " << p.rowUp[i] << "]:";
        for (const Entry& e : p.entries)
            if (e.row == i) o << " " << e.a << "*x" << e.col;
        o << "\n";
    }
    return o.str();
}

enum class CallKind { Full, Probing, Quick };

int32_t callOf(DomainProp& d, CallKind kind, int32_t maxRounds) {
    int32_t changes = 0, newFinite = 0, fixings = 0, integerFixings = 0;
    switch (kind) {
        case CallKind::Full: return d.DoDomainPropagation(&changes, &newFinite, &fixings, &integerFixings);
        case CallKind::Probing:
            return d.ProbePropagation(&changes, &newFinite, &fixings, &integerFixings, maxRounds);
        case CallKind::Quick:
            return d.QuickPropagation(&changes, &newFinite, &fixings, &integerFixings, maxRounds);
    }
    return -1;
}

struct Outcomes {
    int32_t conflicts = 0, changed = 0, problems = 0;
};

// Calls of the kind on seeded problems (mixed or integer) with branching
// changes between them: a call ending in 0 or 5 keeps the best point under
// the cutoff, 1 and 2 come only when no point under it is left (3 only with a
// column without a bound), after 1 to 3 the working stores equal the
// owner's, and the self-test passes after every call. The reference takes
// rows within 1e-9 before the call and within 1e-6 after it, and a point
// under the cutoff before the call by 1e-5, after it by 1e-7, since the
// continuous bounds move by tolerances.
void checkCalls(CallKind kind, bool mixed, uint32_t seeds, uint32_t multiplier, Outcomes* out) {
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed * multiplier);
        const Problem p = mixed ? mixedProblem(rng) : integerProblem(rng);
        constexpr double kWideBox = 8.0;
        Problem integerPart = p;
        for (int32_t j = 0; j < p.n; ++j)
            if (p.colType[j] == VnlVarTypeCont) integerPart.colKey[j] = VnlBndFx, integerPart.colLo[j] = 0, integerPart.colUp[j] = 0;
        if (pointCount(integerPart, kWideBox) > 60000) continue;
        ++out->problems;
        const MixedReference reference(p, kWideBox);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        const double optimum = reference.Best(d, std::numeric_limits<double>::infinity(), 1e-9);
        if (std::isfinite(optimum) && rng() % 2) d.SetIncumbentLimit(optimum + 0.5 * static_cast<double>(rng() % 4));
        std::unique_ptr<Logics> logics;
        if (rng() % 2) {
            logics = detectLogics(w, p);
            d.SetLogics(logics.get(), true);
            d.SetUseLogics(true);
        }
        const int32_t maxRounds = 1 + static_cast<int32_t>(rng() % 5);
        for (int32_t call = 0; call < 3; ++call) {
            const double cutoff = d.GetObjectiveCutoff();
            const double best = reference.Best(d, cutoff - 1e-5, 1e-9);
            const int32_t status = callOf(d, kind, maxRounds);
            if (status == PropCutoff || status == PropInfeasible || status == PropDualInfeasible) {
                ++out->conflicts;
                if (status == PropDualInfeasible) {
                    bool unboundedColumn = false;
                    for (int32_t j = 0; j < p.n; ++j)
                        unboundedColumn = unboundedColumn || !HasLowerBound(p.colKey[j]) || !HasUpperBound(p.colKey[j]);
                    ASSERT_TRUE(unboundedColumn) << "seed " << seed << " call " << call;
                } else {
                    ASSERT_FALSE(std::isfinite(best)) << "seed " << seed << " call " << call << ": status " << status
                                                      << " with a point of value " << best;
                }
                ASSERT_EQ(kind == CallKind::Quick && status == PropCutoff, false) << "seed " << seed;
                ASSERT_EQ(CodeOf([&] { d.CheckConsistency(true); }), 0) << "seed " << seed << " call " << call;
                break;
            }
            ASSERT_TRUE(status == PropUnchanged || status == PropChanged) << "seed " << seed << ": " << status;
            ASSERT_EQ(CodeOf([&] { d.CheckConsistency(false); }), 0) << "seed " << seed << " call " << call;
            out->changed += status == PropChanged;
            double kept = reference.Best(d, cutoff - 1e-7, 1e-6);
            if (std::isfinite(best) && kept > best) {
                // The dual step may keep only far points of a column without
                // a bound: enumerate again within the working bounds.
                Problem q = p;
                for (int32_t j = 0; j < p.n; ++j) {
                    if (p.colType[j] == VnlVarTypeCont) continue;
                    const uint8_t key = d.GetColumnData()->GetBoundKeys()[j];
                    q.colKey[j] = key == VnlBndFx ? static_cast<uint8_t>(VnlBndRa) : key;
                    q.colLo[j] = std::ceil(d.GetColumnData()->GetLowerBounds()[j] - 1e-9);
                    q.colUp[j] = std::floor(d.GetColumnData()->GetUpperBounds()[j] + 1e-9);
                }
                Problem qIntegers = q;
                for (int32_t j = 0; j < p.n; ++j)
                    if (p.colType[j] == VnlVarTypeCont) qIntegers.colKey[j] = VnlBndFx, qIntegers.colLo[j] = 0, qIntegers.colUp[j] = 0;
                bool empty = false;
                for (int32_t j = 0; j < p.n; ++j)
                    empty = empty || (HasLowerBound(q.colKey[j]) && HasUpperBound(q.colKey[j]) && q.colLo[j] > q.colUp[j]);
                if (!empty && pointCount(qIntegers, kWideBox) <= 200000) kept = MixedReference(q, kWideBox).Best(d, cutoff - 1e-7, 1e-6);
            }
            if (std::isfinite(best)) {
                ASSERT_LE(kept, best + 1e-6 * std::max(1.0, std::fabs(best)))
                    << "seed " << seed << " call " << call << " status " << status << "\n" << describe(p, d);
            }
            // The hand-over, then a branching change of the owner on an
            // integer column.
            w.AdoptWorking();
            const int32_t j = static_cast<int32_t>(rng() % p.n);
            const uint8_t k = w.cols.GetBoundKeys()[j];
            if (p.colType[j] == VnlVarTypeCont || k == VnlBndFx || !HasLowerBound(k) || !HasUpperBound(k)) continue;
            const double lo = std::ceil(w.cols.GetLowerBounds()[j] - 1e-9), up = std::floor(w.cols.GetUpperBounds()[j] + 1e-9);
            if (up < lo) continue;
            const double v = lo + static_cast<double>(rng() % static_cast<uint32_t>(up - lo + 1));
            const bool down = rng() % 2;
            const double nl = down ? w.cols.GetLowerBounds()[j] : v, nu = down ? v : w.cols.GetUpperBounds()[j];
            const uint8_t nk = nl == nu ? static_cast<uint8_t>(VnlBndFx) : k;
            d.ChangeBound(p.m + j, k, w.cols.GetLowerBounds()[j], w.cols.GetUpperBounds()[j], nk, nl, nu, true, true);
            w.cols.SetBoundKey(j, nk);
            w.cols.SetLowerBound(j, nl);
            w.cols.SetUpperBound(j, nu);
        }
    }
}

TEST(DomainPropDriverSoundnessTest, CallsOnMixedProblemsKeepABestPointUnderTheCutoff) {
    Outcomes o;
    checkCalls(CallKind::Full, true, 1500, 2246822519u, &o);
    if (HasFatalFailure()) return;
    EXPECT_GT(o.problems, 1000);
    EXPECT_GT(o.conflicts, 50);
    EXPECT_GT(o.changed, 300);
}

// The lighter calls on integer and mixed problems: the same guarantees.
TEST(DomainPropDriverSoundnessTest, LighterCallsKeepABestPointUnderTheCutoff) {
    struct Case {
        const char* name;
        CallKind kind;
        bool mixed;
    };
    const Case cases[] = {
        {"probing, integer", CallKind::Probing, false},
        {"probing, mixed", CallKind::Probing, true},
        {"quick, integer", CallKind::Quick, false},
        {"quick, mixed", CallKind::Quick, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcomes o;
        checkCalls(c.kind, c.mixed, 600, 3266489917u, &o);
        if (HasFatalFailure()) return;
        EXPECT_GT(o.problems, 400);
        EXPECT_GT(o.conflicts, 20);
        EXPECT_GT(o.changed, 200);
    }
}

}  // namespace
}  // namespace mipsolver::test
