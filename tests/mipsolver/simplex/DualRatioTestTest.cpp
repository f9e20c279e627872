#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "AllocationFailure.h"
#include "SimplexTestSupport.h"
#include "memmanager/MemManager.h"
#include "numeric/LcgRandom.h"
#include "simplex/dual/DualSimplex.h"

namespace mipsolver::test {
namespace {

constexpr int32_t kRows = 4;
constexpr int32_t kCols = 12;

// Column j has 1 + j % 3 entries.
std::vector<Column> RatioColumns() {
    std::vector<Column> columns(kCols);
    for (int32_t j = 0; j < kCols; ++j)
        for (int32_t i = 0; i <= j % 3; ++i) columns[j].emplace_back(i, 1.0);
    return columns;
}

struct Switches {
    char flip;
    char shift;
};
constexpr Switches kInstances[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};

struct RatioResult {
    int32_t q;
    double pivotAtLeaving;
    double pivot;
    double recomputed;
    double infeasibility;
    double norm;
};

// A dual simplex object whose leaving row is row 0 (its slack basic there,
// bounds [-1, 1]); every other variable is fixed until a test makes it a
// candidate with its entry in the pivot row (slacks: the row of the inverse)
// and its dual.
struct RatioWorld {
    RatioWorld()
        : w(kRows, RatioColumns(), std::vector<RowColElem>(kRows, RowColElem{VnlBndFx, 0.0, 0.0, 0.0}),
            std::vector<RowColElem>(kCols, RowColElem{VnlBndFx, 0.0, 0.0, 0.0})) {
        w.simplex->FreeWorkArrays();
        d = std::make_unique<DualSimplex>(&w.world.env, &w.world.env, kRows, kCols, &w.prmInt, &w.prmDb, &w.rowView,
                                          &w.colView, 0.0, &w.world.matrix, &w.rowMatrix, &w.history, &w.lu,
                                          &w.solution, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true,
                                          true);
        d->SetSourceData(&w.rows, &w.cols);
        w.rows.SetBoundKey(0, VnlBndRa);
        w.rows.SetLowerBound(0, -1.0);
        w.rows.SetUpperBound(0, 1.0);
        for (int32_t i = 1; i < kRows; ++i) w.solution.GetKs()[i] = VnlStaFx;
        for (int32_t j = 0; j < kCols; ++j) w.solution.GetKx()[j] = VnlStaFx;
        d->GetRunRecord().leaving = 0;
        w.world.env.SetRandomSeed(12345);
    }

    RowColData& store(int32_t j) { return j < kRows ? w.rows : w.cols; }
    int32_t local(int32_t j) const { return j < kRows ? j : j - kRows; }
    int8_t& status(int32_t j) { return j < kRows ? w.solution.GetKs()[j] : w.solution.GetKx()[j - kRows]; }
    double& value(int32_t j) { return j < kRows ? w.solution.GetXs()[j] : w.solution.GetXx()[j - kRows]; }
    double& dual(int32_t j) { return j < kRows ? w.solution.GetYs()[j] : w.solution.GetRc()[j - kRows]; }
    double viewCost(int32_t j) {
        return j < kRows ? w.rowView.GetCosts()[j] : w.colView.GetCosts()[j - kRows];
    }

    void entry(int32_t j, double alpha) {
        if (j < kRows)
            d->RowOfInverse().AppendNew(j, alpha);
        else
            d->PivotRow().AppendNew(j - kRows, alpha);
        entries.emplace_back(j, alpha);
    }
    // Variable j with bound key, bounds, status (its value follows), dual
    // and pivot-row entry.
    void set(int32_t j, uint8_t key, double lower, double upper, int8_t st, double dj, double alpha) {
        RowColData& s = store(j);
        s.SetBoundKey(local(j), key);
        s.SetLowerBound(local(j), lower);
        s.SetUpperBound(local(j), upper);
        status(j) = st;
        value(j) = st == VnlStaUp ? upper : st == VnlStaLo ? lower : 0.0;
        dual(j) = dj;
        entry(j, alpha);
    }
    // Candidates by their ratio: at lower (alpha < 0) or at upper (alpha > 0).
    void bounded(int32_t j, double alpha, double ratio, double lower = 0.0) {
        if (alpha < 0)
            set(j, VnlBndLo, lower, kInf, VnlStaLo, ratio * -alpha, alpha);
        else
            set(j, VnlBndUp, -kInf, lower, VnlStaUp, -ratio * alpha, alpha);
    }
    void boxed(int32_t j, double alpha, double ratio, double range) {
        if (alpha < 0)
            set(j, VnlBndRa, 0.0, range, VnlStaLo, ratio * -alpha, alpha);
        else
            set(j, VnlBndRa, 0.0, range, VnlStaUp, -ratio * alpha, alpha);
    }
    // The fixed slack of the last row makes the recomputed value of the
    // leaving row such that (leaving towards its upper bound 1) its
    // infeasibility is the target.
    void infeasibility(double target) {
        double sum = 0.0;
        for (const auto& [j, alpha] : entries)
            if (status(j) != VnlStaBa) sum += alpha * value(j);
        const int32_t s = kRows - 1;
        status(s) = VnlStaFx;
        value(s) = target + 1.0 - sum;
        entry(s, 1.0);
        infeasibilityIn = target;
    }

    RatioResult run(Switches sw, double stepTolerance = -1.0, char direction = 0, char firstTry = 1) {
        RatioResult r{};
        r.infeasibility = infeasibilityIn;
        r.q = d->RatioTest(0, r.pivotAtLeaving, r.pivot, r.recomputed, r.infeasibility, direction, r.norm,
                           stepTolerance, sw.flip, firstTry, sw.shift);
        return r;
    }
    std::set<std::pair<int32_t, int32_t>> flips() const {
        std::set<std::pair<int32_t, int32_t>> result;
        for (int32_t k = 0; k < d->BoundFlipCount(); ++k)
            result.emplace(d->BoundFlipList()[k].index, d->BoundFlipList()[k].value);
        return result;
    }
    void raiseTrouble(int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            RunRecord rec;
            rec.Raise(k % 2 ? SimCmdFailedFeasibility : SimCmdFailedPivotStability);
            w.history.Push(rec);
        }
    }

    SimplexWorld w;
    std::unique_ptr<DualSimplex> d;
    std::vector<std::pair<int32_t, double>> entries;
    double infeasibilityIn = 0.0;
};

// Random rows of bounded candidates with well separated ratios, basic,
// fixed, unknown, tiny and wrong-side entries: every instance takes the
// smallest ratio, and the by-products of the scan follow the row.
TEST(DualRatioTestTest, SmallestRatioEntersInEveryInstance) {
    std::mt19937 rng(7);
    int32_t entered = 0;
    for (int32_t trial = 0; trial < 120; ++trial) {
        const Switches sw = kInstances[trial % 4];
        const char direction = static_cast<char>((trial / 4) % 2);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        RatioWorld rw;
        std::vector<double> ratios;
        for (int32_t k = 1; k <= kRows + kCols; ++k) ratios.push_back(0.1 * k);
        std::shuffle(ratios.begin(), ratios.end(), rng);
        std::uniform_real_distribution<double> mag(0.5, 3.0);
        std::uniform_real_distribution<double> bound(-2.0, 2.0);
        std::uniform_int_distribution<int32_t> kind(0, 6);
        const double alphaBasic = std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
        rw.entry(0, alphaBasic);
        int32_t expected = -1;
        double expectedAlpha = 0.0;
        double best = kInf;
        double norm = alphaBasic * alphaBasic;
        double sum = 0.0;
        for (int32_t j = 1; j < kRows + kCols; ++j) {
            const double a = mag(rng) * (rng() % 2 ? 1.0 : -1.0);
            const double lower = bound(rng);
            const double ratio = ratios[j];
            switch (kind(rng)) {
            case 0: continue;  // not in the row
            case 1:            // candidate
            case 2:
                rw.bounded(j, a, ratio, lower);
                if (ratio < best) {
                    best = ratio;
                    expected = j;
                    expectedAlpha = a;
                }
                break;
            case 3:  // wrong side: at lower with a positive entry, at upper with a negative one
                rw.set(j, a > 0 ? VnlBndLo : VnlBndUp, lower, lower, a > 0 ? VnlStaLo : VnlStaUp, 0.0, a);
                break;
            case 4:  // entry at the pivot tolerance
                rw.bounded(j, a > 0 ? 1e-9 : -1e-9, 0.0, lower);
                break;
            case 5:  // fixed or unknown
                rw.set(j, VnlBndFx, lower, lower, rng() % 2 ? VnlStaFx : VnlStaUn, 0.0, a);
                break;
            case 6:  // another basic variable
                rw.set(j, VnlBndLo, lower, kInf, VnlStaBa, 0.0, a);
                break;
            }
            if (j < kRows) norm += rw.entries.back().second * rw.entries.back().second;
            if (rw.status(j) != VnlStaBa) sum += rw.entries.back().second * rw.value(j);
        }
        const RatioResult r = rw.run(sw, -1.0, direction);
        EXPECT_EQ(r.q, expected);
        if (expected >= 0) {
            ++entered;
            EXPECT_EQ(r.pivot, std::abs(expectedAlpha));
        }
        EXPECT_EQ(r.pivotAtLeaving, alphaBasic);
        EXPECT_NEAR(r.norm, norm, 1e-12);
        const double recomputed = direction == 1 ? -sum : sum;
        EXPECT_NEAR(r.recomputed, recomputed, 1e-12);
        EXPECT_NEAR(r.infeasibility, direction == 1 ? -1.0 - recomputed : recomputed - 1.0, 1e-12);
        EXPECT_EQ(rw.d->BoundFlipCount(), 0);
    }
    EXPECT_GT(entered, 100);
}


// The textbook bound-flipping ratio test as reference: candidates in ratio
// order; a boxed one is passed (flipped to its other bound) while the
// leaving row keeps a nonnegative infeasibility; the first ordinary one, or
// the first boxed one that would overshoot, enters.
TEST(DualRatioTestTest, BoundFlippingPassesBoxedCandidatesWhileInfeasibilityRemains) {
    struct Cand {
        int32_t j;
        double alpha;
        double ratio;
        double range;  // 0: ordinary
    };
    std::mt19937 rng(11);
    int32_t checked = 0, withFlips = 0, boxedEntered = 0;
    for (int32_t trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const Switches sw = trial % 2 ? Switches{1, 0} : Switches{1, 1};
        std::vector<int32_t> vars = {1, 2};
        for (int32_t j = 0; j < kCols; ++j) vars.push_back(kRows + j);
        std::vector<double> ratios;
        for (size_t k = 1; k <= vars.size(); ++k) ratios.push_back(0.1 * static_cast<double>(k));
        std::shuffle(ratios.begin(), ratios.end(), rng);
        std::uniform_real_distribution<double> mag(0.5, 2.0);
        std::uniform_real_distribution<double> range(0.2, 3.0);
        std::vector<Cand> cands;
        for (size_t k = 0; k < vars.size(); ++k) {
            const int32_t kind = static_cast<int32_t>(rng() % 6);
            if (kind == 0) continue;
            const double a = mag(rng) * (rng() % 2 ? 1.0 : -1.0);
            cands.push_back({vars[k], a, ratios[k], kind == 1 ? 0.0 : range(rng)});
        }
        const double infeasibility = std::uniform_real_distribution<double>(0.5, 6.0)(rng);

        std::vector<Cand> sorted = cands;
        std::sort(sorted.begin(), sorted.end(), [](const Cand& x, const Cand& y) { return x.ratio < y.ratio; });
        int32_t expected = -1;
        double expectedPivot = 0.0;
        std::set<std::pair<int32_t, int32_t>> expectedFlips;
        double remaining = infeasibility;
        bool clear = true;
        for (const Cand& c : sorted) {
            const double slope = c.range * std::abs(c.alpha);
            if (c.range > 0.0 && std::abs(remaining - slope) < 1e-3) clear = false;
            if (c.range > 0.0 && remaining - slope >= 0.0) {
                remaining -= slope;
                expectedFlips.emplace(c.j, c.alpha < 0 ? 1 : 0);
                continue;
            }
            expected = c.j;
            expectedPivot = std::abs(c.alpha);
            break;
        }
        if (expected < 0 || !clear) continue;  // the fallback is checked by hand below

        RatioWorld rw;
        for (const Cand& c : cands) {
            if (c.range > 0.0)
                rw.boxed(c.j, c.alpha, c.ratio, c.range);
            else
                rw.bounded(c.j, c.alpha, c.ratio);
        }
        rw.infeasibility(infeasibility);
        const RatioResult r = rw.run(sw);
        ++checked;
        EXPECT_EQ(r.q, expected);
        EXPECT_DOUBLE_EQ(r.pivot, expectedPivot);
        EXPECT_NEAR(r.infeasibility, infeasibility, 1e-12);
        EXPECT_EQ(rw.flips(), expectedFlips);
        if (!expectedFlips.empty()) ++withFlips;
        for (const Cand& c : cands)
            if (c.j == expected && c.range > 0.0) ++boxedEntered;
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(withFlips, 30);
    EXPECT_GT(boxedEntered, 20);
}

TEST(DualRatioTestTest, EmptyRowHasNoCandidate) {
    for (const Switches sw : kInstances) {
        for (const char direction : {0, 1}) {
            SCOPED_TRACE(testing::Message() << int(sw.flip) << int(sw.shift) << " direction " << int(direction));
            RatioWorld rw;
            rw.w.rows.SetLowerBound(0, -3.0);
            rw.w.rows.SetUpperBound(0, 2.0);
            const RatioResult r = rw.run(sw, -1.0, direction);
            EXPECT_EQ(r.q, -1);
            EXPECT_EQ(r.pivotAtLeaving, 0.0);
            EXPECT_EQ(r.pivot, 0.0);
            EXPECT_EQ(r.recomputed, 0.0);
            EXPECT_EQ(r.norm, 0.0);
            EXPECT_EQ(r.infeasibility, direction == 1 ? -3.0 : -2.0);
        }
    }
}

// Column 5 at lower with a negative reduced cost beside an ordinary
// candidate: beyond the tolerance of the instance the test fails (-2)
// unless the costs are perturbed and the excess small, when the cost of
// the private copy absorbs the reduced cost.
TEST(DualRatioTestTest, DualInfeasibilityIsRepairedOnlyWhenPerturbedAndSmall) {
    struct Case {
        const char* name;
        Switches sw;
        bool perturbed;
        double d;
        bool fails;
    };
    const Case cases[] = {
        {"beyond the tolerance", {0, 0}, false, -2e-6, true},
        {"perturbed: repaired", {0, 0}, true, -2e-6, false},
        {"perturbed, excess above 0.001", {1, 0}, true, -1.5e-3, true},
        {"shifting: within ten tolerances", {0, 1}, false, -7e-6, false},
        {"shifting: beyond ten tolerances", {1, 1}, false, -2e-5, true},
        {"shifting, perturbed: beyond five tolerances, repaired", {1, 1}, true, -6e-6, false},
        {"shifting, perturbed: excess above 0.001", {0, 1}, true, -1.2e-3, true},
    };
    const int32_t j = kRows + 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RatioWorld rw;
        rw.w.cols.SetCost(5, 3.0);
        rw.bounded(kRows + 1, -1.0, 1.0);
        rw.set(j, VnlBndLo, 0.0, kInf, VnlStaLo, c.d, -1.0);
        rw.bounded(kRows + 7, -1.0, 2.0);
        rw.infeasibility(10.0);
        if (c.perturbed) rw.d->SetPerturbed();
        const RatioResult r = rw.run(c.sw);
        EXPECT_EQ(rw.w.cols.GetCosts()[5], 3.0);
        if (c.fails) {
            EXPECT_EQ(r.q, -2);
            EXPECT_EQ(rw.dual(j), c.d);
            EXPECT_EQ(rw.viewCost(j), 3.0);
        } else {
            EXPECT_EQ(r.q, j);
            EXPECT_GE(rw.dual(j), 0.0);
            EXPECT_LT(rw.dual(j), 1e-8);
            EXPECT_NEAR(rw.viewCost(j) - 3.0, rw.dual(j) - c.d, 1e-15);
        }
    }
}

// A free slack first in the row takes precedence over a bounded column with
// a 90 times smaller ratio; its pivot keeps its sign.
TEST(DualRatioTestTest, FreeCandidatesWinOverBoundedOnes) {
    for (const Switches sw : kInstances) {
        for (const double sign : {1.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << int(sw.flip) << int(sw.shift) << " sign " << sign);
            RatioWorld rw;
            rw.set(1, VnlBndFr, -kInf, kInf, VnlStaSb, -sign * 9e-7, sign * 1e-3);
            rw.bounded(kRows + 2, -1.0, 1e-5);
            rw.infeasibility(1.0);
            const RatioResult r = rw.run(sw);
            EXPECT_EQ(r.q, 1);
            EXPECT_EQ(r.pivot, sign * 1e-3);
        }
    }
}

// Harris bound: slack 1 (pivot 1, ratio 1e-3) sets the bound 1e-3 + o with
// the step tolerance o; slack 2 (pivot 100) a little further enters when its
// ratio is within the bound. o is the given 1e-6 with shifting, a hundredth
// of it without, and a twentieth of either after more than five failed
// tests in the run history.
TEST(DualRatioTestTest, RelaxedBoundFollowsTheInstanceAndTheRunHistory) {
    struct Case {
        const char* name;
        char shift;
        bool trouble;
        double delta;
        int32_t expected;
    };
    const Case cases[] = {
        {"shifting: within", 1, false, 5e-7, 2},
        {"shifting after trouble: beyond", 1, true, 5e-7, 1},
        {"shifting after trouble: within", 1, true, 2.5e-8, 2},
        {"no shifting: beyond", 0, false, 5e-7, 1},
        {"no shifting: within", 0, false, 5e-9, 2},
        {"no shifting after trouble: beyond", 0, true, 5e-9, 1},
    };
    for (const Case& c : cases) {
        for (const char flip : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " flip " << int(flip));
            RatioWorld rw;
            if (c.trouble) rw.raiseTrouble(6);
            rw.bounded(1, -1.0, 1e-3);
            rw.bounded(2, -100.0, 1e-3 + c.delta);
            rw.infeasibility(1.0);
            const RatioResult r = rw.run({flip, c.shift}, 1e-6);
            EXPECT_EQ(r.q, c.expected);
        }
    }
    // Five failures are not yet trouble.
    RatioWorld rw;
    rw.raiseTrouble(5);
    rw.bounded(1, -1.0, 1e-3);
    rw.bounded(2, -100.0, 1e-3 + 5e-7);
    EXPECT_EQ(rw.run({0, 1}, 1e-6).q, 2);
}

// With shifting a reduced cost of 0 is moved away from zero by
// (1 - 0.3 u) s f: s from the first draw of the call, u the fourth, f by
// the pivot's magnitude (and the variable's value); the private cost moves
// with it. Without shifting nothing moves.
TEST(DualRatioTestTest, ShiftingMovesSmallReducedCostsAwayFromZero) {
    struct Case {
        const char* name;
        int32_t j;
        double alpha;
        double lower;
        double f;
    };
    const Case cases[] = {
        {"column, pivot 1", kRows + 1, -1.0, 0.0, 0.1},
        {"column at upper, pivot 1", kRows + 1, 1.0, 0.0, 0.1},
        {"column far from zero", kRows + 1, -1.0, 500.0, 0.01},
        {"slack, pivot 5e-6", 1, -5e-6, 0.0, 5.0},
        {"column, pivot 7e-7", kRows + 1, -7e-7, 0.0, 10.0},
        {"slack, pivot 1e-7", 1, -1e-7, 0.0, 50.0},
        {"column, pivot 1e-7", kRows + 1, -1e-7, 0.0, 20.0},
        {"slack, pivot 5e-9", 2, 5e-9, 0.0, 100.0},
        {"column, pivot 5e-9", kRows + 1, -5e-9, 0.0, 20.0},
    };
    for (const Case& c : cases) {
        for (const char shift : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << " shift " << int(shift));
            RatioWorld rw;
            rw.w.prmDb.Entry(VnlPrmDbSimTolPivot).value = 1e-12;
            c.j < kRows ? rw.w.rows.SetCost(c.j, 2.0) : rw.w.cols.SetCost(c.j - kRows, 2.0);
            rw.bounded(c.j, c.alpha, 0.0, c.lower);
            LcgRandom ref = rw.w.world.env.GetRandom();
            const RatioResult r = rw.run({0, shift});
            EXPECT_EQ(r.q, c.j);
            if (shift) {
                const double u1 = ref.NextDouble();
                ref.NextDouble();
                ref.NextDouble();
                const double u4 = ref.NextDouble();
                const double s = (1.0 + 0.5 * u1) * 1e-6 * 0.01;
                const double a = (1.0 - 0.3 * u4) * s * c.f;
                EXPECT_DOUBLE_EQ(rw.dual(c.j), c.alpha < 0 ? a : -a);
                EXPECT_DOUBLE_EQ(rw.viewCost(c.j), 2.0 + rw.dual(c.j));
                EXPECT_TRUE(rw.d->IsShifted());
            } else {
                EXPECT_EQ(rw.dual(c.j), 0.0);
                EXPECT_EQ(rw.viewCost(c.j), 2.0);
                EXPECT_FALSE(rw.w.rowView.HasPrivateCosts() || rw.w.colView.HasPrivateCosts());
                EXPECT_FALSE(rw.d->IsShifted());
            }
        }
    }
}

// A boxed candidate (ratio 1, slope 1) before an ordinary one (ratio 2) in
// a row 10 infeasible is flipped, unless it was flipped too often in that
// direction: then it enters as an ordinary candidate once and its counter
// restarts. Without bound flipping it always enters.
TEST(DualRatioTestTest, FlipCountersLimitTheOffersToFlip) {
    struct Case {
        const char* name;
        int32_t j;
        double alpha;
        int32_t count;
        char flip;
        bool flipped;
    };
    const Case cases[] = {
        {"slack at upper, 4 flips to lower", 1, 1.0, 4, 1, true},
        {"slack at upper, 5 flips to lower", 1, 1.0, 5, 1, false},
        {"column at lower, 49 flips to upper", kRows + 3, -1.0, 49, 1, true},
        {"column at lower, 50 flips to upper", kRows + 3, -1.0, 50, 1, false},
        {"column at lower, no bound flipping", kRows + 3, -1.0, 0, 0, false},
    };
    for (const Case& c : cases) {
        for (const char shift : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " shift " << int(shift));
            RatioWorld rw;
            int32_t* counters = c.alpha > 0 ? rw.d->FlipsToLower() : rw.d->FlipsToUpper();
            counters[c.j] = c.count;
            rw.boxed(c.j, c.alpha, 1.0, 1.0);
            rw.bounded(kRows + 6, -1.0, 2.0);
            rw.infeasibility(10.0);
            const RatioResult r = rw.run({c.flip, shift});
            if (c.flipped) {
                EXPECT_EQ(r.q, kRows + 6);
                EXPECT_EQ(rw.flips(), (std::set<std::pair<int32_t, int32_t>>{{c.j, c.alpha < 0 ? 1 : 0}}));
                EXPECT_EQ(counters[c.j], c.count);
            } else {
                EXPECT_EQ(r.q, c.j);
                EXPECT_EQ(rw.d->BoundFlipCount(), 0);
                EXPECT_EQ(counters[c.j], 0);
            }
        }
    }
}

// Boxed columns A (at lower, ratio 1, slope 1) and B (at upper, ratio 2,
// slope 1) before an ordinary C (ratio 3), with an infeasibility of
// 2 + 0.5e-6: both flip, farthest first, unless the dual phase one asks the
// row to keep a whole tolerance of infeasibility.
TEST(DualRatioTestTest, FlipsAreRecordedFarthestFirstAndPhaseOneKeepsATolerance) {
    const int32_t a = kRows + 0, b = kRows + 1, c = kRows + 2;
    for (const bool phaseOne : {false, true}) {
        for (const char shift : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "phase one " << phaseOne << " shift " << int(shift));
            RatioWorld rw;
            rw.boxed(a, -1.0, 1.0, 1.0);
            rw.boxed(b, 2.0, 2.0, 0.5);
            rw.bounded(c, -1.0, 3.0);
            rw.infeasibility(2.0 + 0.5e-6);
            if (phaseOne) rw.d->GetRunRecord().Raise(SimCmdIsPhaseOne);
            const RatioResult r = rw.run({1, shift});
            const DualSimplex::BoundFlip* list = rw.d->BoundFlipList();
            if (!phaseOne) {
                EXPECT_EQ(r.q, c);
                ASSERT_EQ(rw.d->BoundFlipCount(), 2);
                EXPECT_EQ(list[0].index, b);
                EXPECT_EQ(list[0].value, 0);
                EXPECT_EQ(list[1].index, a);
                EXPECT_EQ(list[1].value, 1);
            } else {
                EXPECT_EQ(r.q, b);
                EXPECT_EQ(r.pivot, 2.0);
                ASSERT_EQ(rw.d->BoundFlipCount(), 1);
                EXPECT_EQ(list[0].index, a);
                EXPECT_EQ(list[0].value, 1);
            }
        }
    }
}

// Only boxed candidates, all of which fit: the flipped record with the
// largest min(ratio, 1000) * min(|alpha| + 0.5, 1000) enters (C: 4.5, A with
// the largest pivot: 2.5) and only the nearer ones flip. Without bound
// flipping the nearest enters.
TEST(DualRatioTestTest, WhenEverythingFitsAFlippedRecordEnters) {
    const int32_t a = kRows + 0, b = kRows + 1, c = kRows + 2;
    for (const Switches sw : kInstances) {
        SCOPED_TRACE(testing::Message() << int(sw.flip) << int(sw.shift));
        RatioWorld rw;
        rw.boxed(a, -2.0, 1.0, 0.5);
        rw.boxed(c, -1.0, 3.0, 1.0);
        rw.boxed(b, 0.5, 2.0, 2.0);
        rw.infeasibility(10.0);
        const RatioResult r = rw.run(sw);
        if (sw.flip) {
            EXPECT_EQ(r.q, c);
            EXPECT_EQ(rw.flips(), (std::set<std::pair<int32_t, int32_t>>{{a, 1}, {b, 0}}));
        } else {
            EXPECT_EQ(r.q, a);
            EXPECT_EQ(rw.d->BoundFlipCount(), 0);
        }
    }
}

// Boxed A (ratio 1e-9, slope 1) fits, boxed B (ratio rB, slope 1e9)
// overshoots. Without perturbation or shifts a step below tau (1e-6, 1e-7
// above 1e5, 1e-8 above 1e6, about 1e-9 above 1e7 of infeasibility) drops
// the flips and A enters instead.
TEST(DualRatioTestTest, TinyStepsDropTheFlipsUnlessPerturbed) {
    struct Case {
        double infeasibility;
        double rB;
        bool perturbed;
        bool dropped;
    };
    const Case cases[] = {
        {2.0, 5e-7, false, true},    {2.0, 5e-6, false, false},  {2e5, 5e-8, false, true},
        {2e6, 5e-8, false, false},   {2e6, 5e-9, false, true},   {2e7, 5e-9, false, false},
        {2e6, 5e-9, true, false},
    };
    const int32_t a = kRows + 0, b = kRows + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.infeasibility << " " << c.rB << " perturbed " << c.perturbed);
        RatioWorld rw;
        rw.boxed(a, -1.0, 1e-9, 1.0);
        rw.boxed(b, -1.0, c.rB, 1e9);
        rw.infeasibility(c.infeasibility);
        if (c.perturbed) rw.d->SetPerturbed();
        const RatioResult r = rw.run({1, 0});
        if (c.dropped) {
            EXPECT_EQ(r.q, a);
            EXPECT_EQ(rw.d->BoundFlipCount(), 0);
        } else {
            EXPECT_EQ(r.q, b);
            EXPECT_EQ(rw.flips(), (std::set<std::pair<int32_t, int32_t>>{{a, 1}}));
        }
        EXPECT_EQ(r.pivot, 1.0);
    }
}

// Boxed A (ratio 1, pivot 2e-3) and B (ratio 2, pivot 1e-3) both fit; boxed
// C (ratio 3) overshoots. A pivot of C below 1e-4 gives way to the flipped
// record with the best score among those with more than three times its
// pivot (B: 2 * 0.501 against 0.502), and only the flips nearer than B stay.
TEST(DualRatioTestTest, SmallPivotGivesWayToAFlippedRecord) {
    const int32_t a = kRows + 0, b = kRows + 1, c = kRows + 2;
    for (const double alphaC : {-5e-5, -5e-4}) {
        for (const char shift : {0, 1}) {
            SCOPED_TRACE(testing::Message() << alphaC << " shift " << int(shift));
            RatioWorld rw;
            rw.boxed(a, -2e-3, 1.0, 0.5);
            rw.boxed(b, -1e-3, 2.0, 1.0);
            rw.boxed(c, alphaC, 3.0, 50.0 / -alphaC);
            rw.infeasibility(1.0);
            const RatioResult r = rw.run({1, shift});
            if (alphaC > -1e-4) {
                EXPECT_EQ(r.q, b);
                EXPECT_EQ(r.pivot, 1e-3);
                EXPECT_EQ(rw.flips(), (std::set<std::pair<int32_t, int32_t>>{{a, 1}}));
            } else {
                EXPECT_EQ(r.q, c);
                EXPECT_EQ(r.pivot, -alphaC);
                EXPECT_EQ(rw.flips(), (std::set<std::pair<int32_t, int32_t>>{{a, 1}, {b, 1}}));
            }
        }
    }
}

// Four columns of length 1 tie at ratio 1 with equal pivots: the choice is
// random, the same for the same seed, and varies across seeds.
TEST(DualRatioTestTest, SameSeedSameChoice) {
    for (const Switches sw : {Switches{0, 0}, Switches{1, 1}}) {
        std::set<int32_t> seen;
        for (int32_t seed = 1; seed <= 40; ++seed) {
            int32_t q[2];
            uint32_t state[2];
            for (int32_t k = 0; k < 2; ++k) {
                RatioWorld rw;
                for (const int32_t j : {0, 3, 6, 9}) rw.bounded(kRows + j, -1.0, 1.0);
                rw.infeasibility(1.0);
                rw.w.world.env.SetRandomSeed(seed);
                q[k] = rw.run(sw).q;
                state[k] = rw.w.world.env.GetRandom().State();
            }
            EXPECT_EQ(q[0], q[1]) << seed;
            EXPECT_EQ(state[0], state[1]) << seed;
            seen.insert(q[0]);
        }
        EXPECT_GE(seen.size(), 3u);
    }
}

// The generator advances by the draws the call makes: two for the slack
// floor and shift target, one for the step tolerance unless given, one per
// shifted reduced cost, one per column random number drawn, one per record
// of the final choice and two when a list's choice is randomised.
TEST(DualRatioTestTest, DrawsFollowTheCall) {
    const auto draws = [](RatioWorld& rw, Switches sw, double stepTolerance) {
        LcgRandom before = rw.w.world.env.GetRandom();
        rw.run(sw, stepTolerance);
        const uint32_t after = rw.w.world.env.GetRandom().State();
        for (int32_t n = 0; n < 20; ++n) {
            if (before.State() == after) return n;
            before.NextDouble();
        }
        return -1;
    };
    {
        RatioWorld rw;
        rw.bounded(kRows + 1, -1.0, 1.0);
        EXPECT_EQ(draws(rw, {0, 0}, -1.0), 3 + 1 + 2);
        EXPECT_EQ(draws(rw, {0, 0}, 1e-7), 2 + 1 + 2);
    }
    {
        RatioWorld rw;
        rw.bounded(kRows + 1, -1.0, 0.0);
        EXPECT_EQ(draws(rw, {0, 1}, 1e-7), 2 + 1 + 1 + 2);
    }
    {
        RatioWorld rw;
        rw.boxed(kRows + 1, -1.0, 1.0, 1.0);
        LcgRandom ref = rw.w.world.env.GetRandom();
        EXPECT_EQ(draws(rw, {0, 0}, 1e-7), 2 + 1 + 1);
        ref.NextDouble();
        ref.NextDouble();
        EXPECT_EQ(rw.d->GetColRandom()[1], ref.NextDouble());
        EXPECT_EQ(draws(rw, {0, 0}, 1e-7), 2 + 1);
    }
}

// A switch outside 0 and 1 runs the instance with both switches on.
TEST(DualRatioTestTest, UnknownSwitchValuesRunTheFullInstance) {
    struct Case {
        char flip, firstTry, shift;
        bool full;
    };
    const Case cases[] = {{0, 0, 0, false}, {0, 2, 0, true}, {5, 1, 0, true}, {0, 1, -1, true}, {1, 1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.flip) << int(c.firstTry) << int(c.shift));
        RatioWorld rw;
        rw.boxed(kRows + 3, -1.0, 1.0, 1.0);
        rw.bounded(kRows + 6, -1.0, 2.0);
        rw.infeasibility(10.0);
        double pivotAtLeaving, pivot, recomputed, norm;
        double infeasibility = 10.0;
        const int32_t q = rw.d->RatioTest(0, pivotAtLeaving, pivot, recomputed, infeasibility, 0, norm, -1.0,
                                          c.flip, c.firstTry, c.shift);
        EXPECT_EQ(q, c.full ? kRows + 6 : kRows + 3);
        EXPECT_EQ(rw.d->BoundFlipCount(), c.full ? 1 : 0);
        EXPECT_EQ(rw.d->IsShifted(), c.full);
    }
}

// The randomised final choice over one list: records beyond the bound never
// enter, a pivot too small beside the best never enters, the shortest
// column enters most of the time when its pivot is acceptable, and the
// choice passed in stays when the list has nothing within the bound.
TEST(DualRatioTestTest, ChooseFromListPrefersShortColumnsWithAcceptablePivots) {
    using Rec = DualSimplex::RatioCandidate;
    const int32_t slack = 2, longColumn = kRows + 2;  // column length 3
    const auto choose = [](RatioWorld& rw, const std::vector<Rec>& list, double bound) {
        int32_t code = -1;
        double pivot = 0.0, score = 0.0, ratio = 0.0;
        rw.d->ChooseFromList(list.data(), static_cast<int32_t>(list.size()), bound, code, pivot, score, ratio);
        return code - 1;
    };
    int32_t slackCount = 0, columnCount = 0;
    RatioWorld seeded;
    for (int32_t seed = 1; seed <= 1000; ++seed) {
        RatioWorld& rw = seeded;
        rw.w.world.env.SetRandomSeed(seed);
        EXPECT_EQ(choose(rw, {{slack + 1, 1.0, 1e-3}, {longColumn + 1, 1.0, 1.0}}, 1.0), longColumn);
        EXPECT_EQ(choose(rw, {{slack + 1, 1.5, 5.0}, {longColumn + 1, 1.0, 1.0}}, 1.2), longColumn);
        (choose(rw, {{slack + 1, 1.0, 0.5}, {longColumn + 1, 1.0, 1.0}}, 1.0) == slack ? slackCount : columnCount)++;
    }
    EXPECT_GT(slackCount, 950);
    EXPECT_GT(columnCount, 0);

    RatioWorld rw;
    int32_t code = 7;
    double pivot = 0.25, score = 3.0, ratio = 0.5;
    const std::vector<Rec> list = {{slack + 1, 2.0, 9.0}, {longColumn + 1, 3.0, 9.0}};
    LcgRandom ref = rw.w.world.env.GetRandom();
    rw.d->ChooseFromList(list.data(), 2, 1.0, code, pivot, score, ratio);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(pivot, 0.25);
    EXPECT_EQ(score, 3.0);
    EXPECT_EQ(ratio, 0.5);
    ref.NextDouble();
    ref.NextDouble();
    EXPECT_EQ(rw.w.world.env.GetRandom().State(), ref.State());
}


// The final choice against the rule written out: per record a draw u and
// the scores w1 = |p| (1 + u c), e = -(1 + 1.5 u) len, w2 = w1 / ((u + 0.1)
// len + 1) for the largest pivot A, shortest column B and compromise C;
// then two draws: below 0.01 the first keeps A, else the second prefers B
// (above 0.01) or C when acceptable beside A's pivot.
TEST(DualRatioTestTest, ChooseFromListFollowsTheRandomisedRule) {
    using Rec = DualSimplex::RatioCandidate;
    struct Ref {
        int32_t code = -1;
        double pivot = 0.0, score = 0.0, ratio = 0.0;
    };
    const auto acceptable = [](double x, double best) {
        return (x > 0.1 * best && x > 0.01) || (x > 0.5 * best && x > 0.1) || (x > 0.01 * best && x > 1.0) ||
               (x > 0.05 * best && x > 1000.0) || (x > 0.005 * best && x > 100000.0);
    };
    std::mt19937 rng(5);
    const double magnitudes[] = {1e-3, 0.05, 0.3, 1.0, 5.0, 20.0, 2000.0, 5e6};
    int32_t taken[3] = {0, 0, 0};  // A, B, C when all three were held and differ
    RatioWorld rw;
    for (int32_t trial = 0; trial < 4000; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        rw.w.world.env.SetRandomSeed(trial + 1);
        std::vector<Rec> list;
        const int32_t n = 1 + static_cast<int32_t>(rng() % 4);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t j = static_cast<int32_t>(rng() % (kRows + kCols));
            const double p = magnitudes[rng() % 8] * (rng() % 3 ? 1.0 : -1.0);
            list.push_back({j + 1, std::uniform_real_distribution<double>(0.0, 2.0)(rng), p});
        }
        Ref in;
        if (rng() % 2) in = {3, 0.7, 1.5, 0.2};
        const double bound = 1.0;

        LcgRandom ref = rw.w.world.env.GetRandom();
        Ref a = in, b, c;
        for (const Rec& r : list) {
            const double u = ref.NextDouble();
            if (r.value1 > bound) continue;
            const double w = std::abs(r.value2);
            const double spread = w > 1e6 ? 1000.0 : w > 1000.0 ? 100.0 : w > 10.0 ? 50.0 : 0.7;
            const double len = r.index - 1 < kRows ? 1.0 : 1.0 + (r.index - 1 - kRows) % 3;
            const double w1 = w * (1.0 + u * spread);
            const double e = -(1.0 + 1.5 * u) * len;
            const double w2 = w1 / ((u + 0.1) * len + 1.0);
            if (a.code < 0 || w1 > a.score) a = {r.index, r.value2, w1, r.value1};
            if (b.code < 0 || e > b.score) b = {r.index, r.value2, e, r.value1};
            if (c.code < 0 || w2 > c.score) c = {r.index, r.value2, w2, r.value1};
        }
        Ref expected = a;
        if (a.code >= 0 && b.code >= 0 && c.code >= 0) {
            const double u1 = ref.NextDouble();
            const double u2 = ref.NextDouble();
            int32_t which = 0;
            if (u1 >= 0.01) {
                if (u2 > 0.01)
                    which = acceptable(b.pivot, a.pivot) ? 1 : acceptable(c.pivot, a.pivot) ? 2 : 0;
                else
                    which = acceptable(c.pivot, a.pivot) ? 2 : 0;
            }
            expected = which == 0 ? a : which == 1 ? b : c;
            if (a.code != b.code && b.code != c.code && a.code != c.code) ++taken[which];
        }

        Ref got = in;
        rw.d->ChooseFromList(list.data(), n, bound, got.code, got.pivot, got.score, got.ratio);
        EXPECT_EQ(got.code, expected.code);
        EXPECT_EQ(got.pivot, expected.pivot);
        EXPECT_DOUBLE_EQ(got.score, expected.score);
        EXPECT_EQ(got.ratio, expected.ratio);
        EXPECT_EQ(rw.w.world.env.GetRandom().State(), ref.State());
    }
    EXPECT_GT(taken[0], 0);
    EXPECT_GT(taken[1], 0);
    EXPECT_GT(taken[2], 0);
}


// A free slack (pivot 2) and a free column (pivot 10, the smaller relaxed
// bound): the columns' list is examined first, so the slack, acceptable
// beside it and the shorter, competes last and enters nearly always.
TEST(DualRatioTestTest, FreeColumnsAreExaminedBeforeFreeRows) {
    for (const Switches sw : kInstances) {
        SCOPED_TRACE(testing::Message() << int(sw.flip) << int(sw.shift));
        int32_t slackCount = 0;
        for (int32_t seed = 1; seed <= 20; ++seed) {
            RatioWorld rw;
            rw.set(1, VnlBndFr, -kInf, kInf, VnlStaSb, 0.0, 2.0);
            rw.set(kRows + 0, VnlBndFr, -kInf, kInf, VnlStaSb, 0.0, 10.0);
            rw.infeasibility(1.0);
            rw.w.world.env.SetRandomSeed(seed);
            const int32_t q = rw.run(sw).q;
            EXPECT_TRUE(q == 1 || q == kRows + 0) << q;
            if (q == 1) ++slackCount;
        }
        EXPECT_GE(slackCount, 15);
    }
}

// Boxed records without bound flipping: the largest (1 + u) |alpha| within
// the bound enters, with its code made positive.
TEST(DualRatioTestTest, ChooseBoxedTakesARandomisedLargestPivot) {
    using Rec = DualSimplex::BoxedCandidate;
    const std::vector<Rec> list = {
        {-(kRows + 2), 0.5, 1.0, 1.0, 0.6}, {kRows + 5, 0.9, 1.0, 1.5, 1.0}, {3, 1.5, 1.0, 50.0, 1.6}};
    RatioWorld rw;
    std::set<int32_t> seen;
    std::mt19937 seeds(3);
    for (int32_t trial = 0; trial < 60; ++trial) {
        rw.w.world.env.SetRandomSeed(static_cast<int32_t>(seeds() % 1000000));
        int32_t code = -1;
        double pivot = 0.0, score = 0.0;
        rw.d->ChooseBoxed(list.data(), 3, 1.0, code, pivot, score);
        ASSERT_TRUE(code == kRows + 2 || code == kRows + 5) << code;
        EXPECT_EQ(pivot, code == kRows + 2 ? 1.0 : 1.5);
        EXPECT_GE(score, pivot);
        EXPECT_LT(score, 2.0 * pivot);
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 2u);
}

// A boxed column (pivot 5) that overshoots ties at ratio 1 with an ordinary
// one (pivot 0.1): the boxed one enters, as its score beats the lists'.
TEST(DualRatioTestTest, OvershootingBoxedCandidateWinsATieWithALargerPivot) {
    const int32_t boxedColumn = kRows + 0, ordinary = kRows + 3;
    for (const char shift : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "shift " << int(shift));
        RatioWorld rw;
        rw.boxed(boxedColumn, -5.0, 1.0, 20.0);
        rw.bounded(ordinary, -0.1, 1.0);
        rw.infeasibility(10.0);
        const RatioResult r = rw.run({1, shift});
        EXPECT_EQ(r.q, boxedColumn);
        EXPECT_EQ(r.pivot, 5.0);
        EXPECT_EQ(rw.d->BoundFlipCount(), 0);
    }
}


// Boxed K (slope 4) and Q (slope 3) tie within the step tolerance with the
// ordinary X (ratio 3), R (ratio 1, slope 3) comes later; infeasibility 6.
// K fits first and Q does not; R's flip then undoes K's, and the leftover
// room takes Q's flip after all.
TEST(DualRatioTestTest, RoomLeftByAnUndoneFlipTakesALaterFlip) {
    const int32_t k = kRows + 1, q = kRows + 2, r = kRows + 4, x = kRows + 6;
    for (const char shift : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "shift " << int(shift));
        RatioWorld rw;
        rw.boxed(k, -1e-3, 3.0 - 1e-9, 4000.0);
        rw.boxed(q, -1e-3, 3.0 - 1e-9, 3000.0);
        rw.boxed(r, -1.0, 1.0, 3.0);
        rw.bounded(x, -1.0, 3.0);
        rw.infeasibility(6.0);
        const RatioResult res = rw.run({1, shift});
        EXPECT_TRUE(res.q == k || res.q == x) << res.q;
        EXPECT_EQ(rw.flips(), (std::set<std::pair<int32_t, int32_t>>{{r, 1}, {q, 1}}));
    }
}


// Once the pools are warm a call takes every candidate list, the heap and
// the flip work array from them: no request reaches the memory manager or
// the global operator new.
TEST(DualRatioTestTest, AWarmCallAllocatesNothing) {
    for (const Switches sw : kInstances) {
        SCOPED_TRACE(testing::Message() << int(sw.flip) << int(sw.shift));
        RatioWorld rw;
        rw.boxed(kRows + 0, -1.0, 1.0, 1.0);
        rw.boxed(kRows + 1, 2.0, 2.0, 0.5);
        rw.bounded(1, -1.0, 2.5);
        rw.bounded(kRows + 2, -1.0, 3.0);
        rw.infeasibility(2.0);
        rw.run(sw);
        const MemStatistics& stats = rw.w.world.env.GetMemory()->Manager().Statistics();
        const int64_t allocs = stats.CurAllocs(MemModuleTotal);
        const int64_t peak = stats.MaxAllocs(MemModuleTotal);
        FailNewAfter(0);
        const int32_t q = rw.run(sw).q;
        DisarmNewFailure();
        EXPECT_FALSE(NewFailed());
        EXPECT_GE(q, 0);
        EXPECT_EQ(stats.CurAllocs(MemModuleTotal), allocs);
        EXPECT_EQ(stats.MaxAllocs(MemModuleTotal), peak);
    }
}


// Boxed slacks without bound flipping: P (relaxed bound about 1e-6) leads,
// Q just behind it neither leads nor passes the bound, and with a relaxed
// bound below 1e-5 moves to the front of the boxed list. The final choice
// draws for Q first, then P, and P takes over only with a strictly larger
// draw (equal pivots).
TEST(DualRatioTestTest, BoxedRecordsWithTinyRelaxedBoundsGoToTheFront) {
    int32_t qCount = 0;
    for (int32_t seed = 1; seed <= 30; ++seed) {
        RatioWorld rw;
        rw.boxed(1, -1.0, 1e-6, 1.0);
        rw.boxed(2, -1.0, 1e-6 + 5e-10, 1.0);
        rw.infeasibility(1.0);
        rw.w.world.env.SetRandomSeed(seed * 7919);
        LcgRandom ref = rw.w.world.env.GetRandom();
        ref.NextDouble();
        ref.NextDouble();
        const double forQ = ref.NextDouble();
        const double forP = ref.NextDouble();
        const int32_t q = rw.run({0, 0}, 1e-7).q;
        EXPECT_EQ(q, forP > forQ ? 1 : 2) << seed;
        if (q == 2) ++qCount;
    }
    EXPECT_GT(qCount, 0);
    EXPECT_LT(qCount, 30);
}

}  // namespace
}  // namespace mipsolver::test
