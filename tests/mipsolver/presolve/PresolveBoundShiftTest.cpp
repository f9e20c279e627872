// The bound propagation the dual simplex starts from: on random problems it
// reaches the bounds a plain propagation written here reaches, leaves
// infeasible problems exactly as they were, and relaxes what it tightened
// by the mode asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DenseLp.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "presolve/Presolve.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

struct Problem {
    Problem(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList)
        : m(static_cast<int32_t>(rowList.size())), n(static_cast<int32_t>(colList.size())) {
        FillBounded(rows, rowList);
        FillBounded(cols, colList);
        AppendDenseColumns(matrix, a, m, n);
        matrix.FlushPending();
        matrix.SyncCacheSize();
        rowMatrix.SyncCacheSize();
        rowMatrix.MakeTranspose(matrix, true);
        env.GetMemory()->Resize(m, n, m + n);
        solution.AddRows(m);
        solution.AddColumns(n);
    }
    // Runs the propagation on copies of the data; the copies are the result.
    void Shift(int32_t mode, int32_t workFactor = 1000) {
        workRows = std::make_unique<RowColData>(rows);
        workCols = std::make_unique<RowColData>(cols);
        queue.assign(m, 0);
        changed.assign(n, -1);
        marks.assign(m, 7);
        count = 0;
        PresolveBoundShift(&env, -1, queue.data(), &count, changed.data(), marks.data(), m, n, &rows, &cols,
                           workRows.get(), workCols.get(), &matrix, &rowMatrix, &solution, workFactor, mode, 1e-9,
                           false);
    }

    Env env{nullptr};
    int32_t m, n;
    RowColData rows{&env};
    RowColData cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    Matrix rowMatrix{&env, MemModuleMatrix};
    MipSolution solution{&env};
    std::unique_ptr<RowColData> workRows, workCols;
    std::vector<int32_t> queue, changed, marks;
    int32_t count = 0;
};

// Bounds as plain numbers: -inf / +inf where the key has none.
struct Interval {
    double lo, up;
};

// The propagation written out: sweeps over every row until a sweep changes
// nothing by more than 1e-9 (converged) or 200 sweeps; infeasible when a
// row's range misses its bounds or a column's bounds cross.
struct Scratch {
    std::vector<Interval> x;
    bool converged = false;
    bool infeasible = false;
};

Scratch Propagate(const Dense& a, const std::vector<Bounded>& rows, const std::vector<Bounded>& cols) {
    const int32_t m = static_cast<int32_t>(rows.size()), n = static_cast<int32_t>(cols.size());
    Scratch s;
    for (const Bounded& c : cols)
        s.x.push_back({HasLowerBound(c.key) ? c.lower : -kInf, HasUpperBound(c.key) ? c.upper : kInf});
    const auto finite = [](double v) { return std::fabs(v) < 1e15; };
    for (int sweep = 0; sweep < 200 && !s.infeasible; ++sweep) {
        bool change = false;
        for (int32_t i = 0; i < m && !s.infeasible; ++i) {
            const bool hasL = HasLowerBound(rows[i].key), hasU = HasUpperBound(rows[i].key);
            if (!hasL && !hasU) continue;
            double rowMin = 0, rowMax = 0;
            int32_t rowInfMin = 0, rowInfMax = 0;
            for (int32_t k = 0; k < n; ++k) {
                if (a[i][k] == 0.0) continue;
                const double lo = a[i][k] > 0 ? s.x[k].lo : s.x[k].up;
                const double up = a[i][k] > 0 ? s.x[k].up : s.x[k].lo;
                if (finite(lo)) rowMin += a[i][k] * lo; else ++rowInfMin;
                if (finite(up)) rowMax += a[i][k] * up; else ++rowInfMax;
            }
            if ((hasL && rowInfMax == 0 && rowMax < rows[i].lower - 1e-6) ||
                (hasU && rowInfMin == 0 && rowMin > rows[i].upper + 1e-6)) {
                s.infeasible = true;
                break;
            }
            for (int32_t j = 0; j < n; ++j) {
                if (a[i][j] == 0.0) continue;
                // The rest of the row's range, without column j.
                double restMin = 0, restMax = 0;
                int32_t infMin = 0, infMax = 0;
                for (int32_t k = 0; k < n; ++k) {
                    if (k == j || a[i][k] == 0.0) continue;
                    const double lo = a[i][k] > 0 ? s.x[k].lo : s.x[k].up;
                    const double up = a[i][k] > 0 ? s.x[k].up : s.x[k].lo;
                    if (finite(lo)) restMin += a[i][k] * lo; else ++infMin;
                    if (finite(up)) restMax += a[i][k] * up; else ++infMax;
                }
                const double aj = a[i][j];
                double newLo = -kInf, newUp = kInf;
                if (hasL && infMax == 0) (aj > 0 ? newLo : newUp) = (rows[i].lower - restMax) / aj;
                if (hasU && infMin == 0) (aj > 0 ? newUp : newLo) = (rows[i].upper - restMin) / aj;
                if (newLo > s.x[j].lo + 1e-9) {
                    s.x[j].lo = newLo;
                    change = true;
                }
                if (newUp < s.x[j].up - 1e-9) {
                    s.x[j].up = newUp;
                    change = true;
                }
                if (s.x[j].lo > s.x[j].up + 1e-6) s.infeasible = true;
            }
        }
        if (!change) {
            s.converged = true;
            break;
        }
    }
    return s;
}

TEST(PresolveBoundShiftTest, RandomProblemsReachThePropagatedBounds) {
    int32_t compared = 0, infeasible = 0, tightened = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int32_t m = pick(1, 5), n = pick(1, 5);
        Dense a(m, std::vector<double>(n, 0.0));
        for (auto& row : a)
            for (double& v : row)
                if (pick(0, 9) < 6) v = pick(-3, 3);
        const auto bound = [&](bool row) -> Bounded {
            const double l = pick(-6, 3), u = l + pick(0, 8);
            const uint8_t keys[] = {VnlBndLo, VnlBndUp, VnlBndRa, VnlBndRa, VnlBndFr, VnlBndFx};
            const uint8_t key = keys[pick(0, row ? 5 : 4)];
            return {key, l, key == VnlBndFx ? l : u, 0.0};
        };
        std::vector<Bounded> rows, cols;
        for (int32_t i = 0; i < m; ++i) rows.push_back(bound(true));
        for (int32_t j = 0; j < n; ++j) cols.push_back(bound(false));
        std::string text = "seed " + std::to_string(seed) + "\n";
        for (int32_t i = 0; i < m; ++i) {
            text += "row key " + std::to_string(rows[i].key) + " [" + std::to_string(rows[i].lower) + ", " +
                    std::to_string(rows[i].upper) + "]:";
            for (double v : a[i]) text += " " + std::to_string(int(v));
            text += "\n";
        }
        for (const Bounded& c : cols)
            text += "col key " + std::to_string(c.key) + " [" + std::to_string(c.lower) + ", " +
                    std::to_string(c.upper) + "]\n";
        SCOPED_TRACE(text);
        Problem p(a, rows, cols);
        p.Shift(0);
        const Scratch s = Propagate(a, rows, cols);
        const RowColData& w = *p.workCols;
        if (s.infeasible) {
            // Nothing of the propagation stays when it finds the conflict.
            bool untouched = true;
            for (int32_t j = 0; j < n; ++j)
                untouched = untouched && w.GetBoundKeys()[j] == cols[j].key &&
                            w.GetLowerBounds()[j] == p.cols.GetLowerBounds()[j] &&
                            w.GetUpperBounds()[j] == p.cols.GetUpperBounds()[j];
            EXPECT_TRUE(untouched);
            ++infeasible;
            continue;
        }
        // Propagation that runs away (bounds growing without end) is cut
        // short on purpose by the routine's limits on activities and work.
        const auto runaway = [](const Interval& v) {
            return (v.lo > -kInf && std::fabs(v.lo) > 1e6) || (v.up < kInf && std::fabs(v.up) > 1e6);
        };
        if (!s.converged || std::any_of(s.x.begin(), s.x.end(), runaway)) continue;
        ++compared;
        if (p.count > 0) ++tightened;
        for (int32_t j = 0; j < n; ++j) {
            SCOPED_TRACE("column " + std::to_string(j));
            const uint8_t key = w.GetBoundKeys()[j];
            const double lo = HasLowerBound(key) ? w.GetLowerBounds()[j] : -kInf;
            const double up = HasUpperBound(key) ? w.GetUpperBounds()[j] : kInf;
            EXPECT_NEAR(lo, s.x[j].lo, 1e-6 * (1 + std::fabs(s.x[j].lo)));
            EXPECT_NEAR(up, s.x[j].up, 1e-6 * (1 + std::fabs(s.x[j].up)));
            // The interleaved element follows the arrays.
            EXPECT_EQ(w.GetElems()[j].key, key);
            if (HasLowerBound(key)) {
                EXPECT_EQ(w.GetElems()[j].lower, w.GetLowerBounds()[j]);
            }
        }
        // Each changed column is listed once, and only changed ones.
        std::vector<int32_t> listed(p.changed.begin(), p.changed.begin() + p.count);
        std::sort(listed.begin(), listed.end());
        EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end());
        if (HasFailure()) break;
    }
    EXPECT_GT(compared, 500);
    EXPECT_GT(tightened, 200);
    EXPECT_GT(infeasible, 50);
}

// Mode 0 fixes a range that closed; mode 2 widens a tightened range of a
// column with one entry by 3.0 to 4.5 on each side, within its reference
// bounds; the solution's nonbasic columns follow their bounds.
TEST(PresolveBoundShiftTest, RelaxationModesAndTheSolutionRepair) {
    // Row 0: x0 + x1 >= 10 with x0 in [0, 5], x1 in [0, 5]: both fixed at 5.
    {
        Problem p({{1, 1}}, {{VnlBndLo, 10, 0, 0}}, {{VnlBndRa, 0, 5, 0}, {VnlBndRa, 0, 5, 0}});
        p.solution.GetKx()[0] = VnlStaLo;
        p.Shift(0);
        EXPECT_EQ(p.count, 2);
        EXPECT_EQ(p.workCols->GetBoundKeys()[0], VnlBndFx);
        EXPECT_EQ(p.workCols->GetLowerBounds()[0], 5.0);
        EXPECT_EQ(p.solution.GetKxConst()[0], VnlStaFx);
        EXPECT_EQ(p.solution.GetXxConst()[0], 5.0);
        EXPECT_EQ(p.marks, std::vector<int32_t>{1});
    }
    // Row 0: x0 <= 2 with x0 in [-10, 10] and one entry: upper 2 widened by
    // 3.0 to 4.5 (capped at 10), lower untouched at -10.
    {
        Problem p({{1}}, {{VnlBndUp, 0, 2, 0}}, {{VnlBndRa, -10, 10, 0}});
        p.solution.GetKx()[0] = VnlStaUp;
        p.Shift(2);
        ASSERT_EQ(p.count, 1);
        const double up = p.workCols->GetUpperBounds()[0];
        EXPECT_GE(up, 5.0);
        EXPECT_LE(up, 6.5);
        EXPECT_EQ(p.workCols->GetLowerBounds()[0], -10.0);
        EXPECT_EQ(p.solution.GetXxConst()[0], up);
    }
    // An infeasible row: nothing changes, also not the rows.
    {
        Problem p({{1, 1}}, {{VnlBndLo, 20, 0, 0}}, {{VnlBndRa, 0, 5, 0}, {VnlBndRa, 0, 5, 0}});
        p.Shift(5);
        EXPECT_EQ(p.workCols->GetUpperBounds()[0], 5.0);
        EXPECT_EQ(p.workRows->GetLowerBounds()[0], 20.0);
    }
}

// One continuous singleton x alone in the row x <= 3 with cost -1 (it wants
// to use the row): with bounds [0, 5] the row decides nothing, with [0, 2]
// x is fixed at 2, with x >= 0 only and implied uppers allowed it gets the
// upper bound 3 and is fixed there. The mirror (coefficient -1, cost 1,
// x in [-2, 0]) is fixed at -2 and keeps its key and bounds otherwise.
TEST(PresolveRowDualFixingTest, SingletonsThatWantTheRowAreFixedWhereItAllows) {
    struct Case {
        const char* name;
        double a, cost;
        uint8_t key;
        double lower, upper;
        bool allowImplied;
        uint8_t newKey;
        double newLower, newUpper;
        int32_t changes;
    };
    const std::vector<Case> cases = {
        {"room left", 1, -1, VnlBndRa, 0, 5, false, VnlBndRa, 0, 5, 0},
        {"fits at its upper bound", 1, -1, VnlBndRa, 0, 2, false, VnlBndFx, 2, 2, 1},
        {"implied upper bound, then fixed", 1, -1, VnlBndLo, 0, 0, true, VnlBndFx, 3, 3, 2},
        {"no implied upper bound", 1, -1, VnlBndLo, 0, 0, false, VnlBndLo, 0, 0, 0},
        {"mirrored", -1, 1, VnlBndRa, -2, 0, false, VnlBndFx, -2, -2, 1},
        {"not a candidate: cost pushes down", 1, 1, VnlBndRa, 0, 2, false, VnlBndRa, 0, 2, 0},
    };
    Env env{nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t flag = 1, changes = -1, counter = -1;
        double cost = c.cost, lower = c.lower, upper = c.upper;
        uint8_t key = c.key;
        bool infeasible = true;
        PresolveRowDualFixing(&env, 3.0, &flag, &cost, &key, &lower, &upper, 1, &c.a, &changes, &counter,
                              &infeasible, c.allowImplied, 1e-9, 1e-9, 1e-9);
        EXPECT_FALSE(infeasible);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(key, c.newKey);
        EXPECT_EQ(cost, c.cost);
        if (HasLowerBound(key)) {
            EXPECT_DOUBLE_EQ(lower, c.newLower);
        }
        if (HasUpperBound(key)) {
            EXPECT_DOUBLE_EQ(upper, c.newUpper);
        }
    }
    // An implied upper bound below the lower one: infeasible.
    int32_t flag = 1, changes = 0, counter = 0;
    double cost = -1, lower = 4, upper = 0, a = 1;
    uint8_t key = VnlBndLo;
    bool infeasible = false;
    PresolveRowDualFixing(&env, 3.0, &flag, &cost, &key, &lower, &upper, 1, &a, &changes, &counter, &infeasible, true,
                          1e-9, 1e-9, 1e-9);
    EXPECT_TRUE(infeasible);
}

// Candidates taken one after another in x + y + z <= side: x (cost -2, in
// [0, 5]) goes first and counts at its upper bound 5, y (cost -1, x's row
// share at the side's expense) has no upper bound and gets the room left
// after x. With the side 3 nothing is left: y is held at its lower bound
// and x at 3, y = 0 is the optimum; the row is not empty. Only a side below
// the least activity (z's lower bound 4 with the side 3) is infeasible.
TEST(PresolveRowDualFixingTest, ACandidateBehindBetterOnesThatTakeTheRowStaysAtItsLowerBound) {
    struct Case {
        const char* name;
        double side, zLower;
        bool infeasible;
    };
    const std::vector<Case> cases = {
        {"room taken by the better candidate", 3, 0, false},
        {"no room at the least activity", 3, 4, true},
    };
    Env env{nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t flags[3] = {1, 1, 0};
        double costs[3] = {-2, -1, 0}, lowers[3] = {0, 0, c.zLower}, uppers[3] = {5, 0, c.zLower};
        uint8_t keys[3] = {VnlBndRa, VnlBndLo, VnlBndFx};
        const double a[3] = {1, 1, 1};
        int32_t changes = 0, counters[3] = {0, 0, 0};
        bool infeasible = !c.infeasible;
        PresolveRowDualFixing(&env, c.side, flags, costs, keys, lowers, uppers, 3, a, &changes, counters,
                              &infeasible, true, 1e-9, 1e-9, 1e-9);
        EXPECT_EQ(infeasible, c.infeasible);
        if (c.infeasible) continue;
        EXPECT_EQ(keys[0], VnlBndRa);
        EXPECT_EQ(lowers[0], 0.0);
        EXPECT_EQ(uppers[0], 5.0);
        EXPECT_EQ(keys[1], VnlBndFx);
        EXPECT_EQ(lowers[1], 0.0);
        EXPECT_EQ(uppers[1], 0.0);
    }
}

// The optimum of min c x over sum a x <= side and the columns' bounds (keys
// and bounds as PresolveRowDualFixing reads them), from the row's dual: the
// LP's optimum is the largest value over y >= 0 of the concave function
// g(y) = -y side + sum_k min (c_k + y a_k) x_k over x_k's bounds, whose
// largest value lies at y = 0 or where a column's reduced cost c_k + y a_k
// vanishes (there it adds nothing). NaN when the row is infeasible, -inf
// when the LP is unbounded.
double RowLpOptimum(double side, const std::vector<double>& a, const std::vector<double>& c,
                    const std::vector<uint8_t>& keys, const std::vector<double>& lowers,
                    const std::vector<double>& uppers) {
    const size_t n = a.size();
    const auto lower = [&](size_t k) { return HasLowerBound(keys[k]) ? lowers[k] : -INFINITY; };
    const auto upper = [&](size_t k) { return keys[k] == VnlBndFx ? lowers[k] : HasUpperBound(keys[k]) ? uppers[k] : INFINITY; };
    double least = 0.0;
    for (size_t k = 0; k < n; ++k) least += a[k] * (a[k] > 0 ? lower(k) : upper(k));
    if (least > side) return NAN;
    std::vector<double> duals = {0.0};
    for (size_t k = 0; k < n; ++k)
        if (-c[k] / a[k] > 0.0) duals.push_back(-c[k] / a[k]);
    double best = -INFINITY;
    for (const double y : duals) {
        double g = -y * side;
        for (size_t k = 0; k < n && g > -INFINITY; ++k) {
            const double d = c[k] + y * a[k];
            if (std::fabs(d) <= 1e-12 * (std::fabs(c[k]) + y * std::fabs(a[k]))) continue;
            g += d * (d > 0 ? lower(k) : upper(k));
        }
        best = std::max(best, g);
    }
    return best;
}

// Random rows of continuous candidates beside other columns, with bounds of
// every kind and coefficients from 1e-3 to 1e4: the fixings keep the row's
// LP optimum (the other columns stand for any values their rows allow), and
// infeasible is said only of a row whose LP is infeasible.
TEST(PresolveRowDualFixingTest, RandomRowsKeepTheirOptimum) {
    std::mt19937 rng(112);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Env env{nullptr};
    int32_t fixed = 0, infeasibleRows = 0;
    for (int32_t trial = 0; trial < 20000; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int32_t n = pick(1, 6);
        std::vector<double> a, c, lowers, uppers;
        std::vector<uint8_t> keys;
        std::vector<int32_t> flags;
        for (int32_t k = 0; k < n; ++k) {
            a.push_back(pick(1, 9) * std::pow(10.0, pick(-3, 4)) * (pick(0, 1) ? 1 : -1));
            c.push_back(pick(0, 5) == 0 ? 0.0 : pick(1, 9) * std::pow(10.0, pick(-4, 2)) * (pick(0, 1) ? 1 : -1));
            const double l = pick(0, 2) == 0 ? 0.0 : pick(-20, 20) * 0.5;
            const double u = l + pick(1, 3) * std::pow(10.0, pick(-2, 3));
            const int form = pick(0, 4);
            keys.push_back(form == 0 ? VnlBndLo : form == 1 ? VnlBndUp : form == 4 ? VnlBndFr : VnlBndRa);
            lowers.push_back(l);
            uppers.push_back(u);
            flags.push_back(pick(0, 3) == 0 ? 0 : 1);
        }
        // A side between the row's least activity over the boxed columns and
        // a bit past it, or below it.
        double least = 0.0;
        for (int32_t k = 0; k < n; ++k)
            if (HasLowerBound(keys[k]) && HasUpperBound(keys[k])) least += a[k] * (a[k] > 0 ? lowers[k] : uppers[k]);
        const double side = least + (pick(0, 5) == 0 ? -1.0 : 1.0) * pick(0, 100) * std::pow(10.0, pick(-3, 3));
        std::string row = "side " + std::to_string(side);
        for (int32_t k = 0; k < n; ++k)
            row += "\n" + std::to_string(a[k]) + " x" + std::to_string(k) + ": flag " + std::to_string(flags[k]) +
                   ", cost " + std::to_string(c[k]) + ", key " + std::to_string(keys[k]) + " [" +
                   std::to_string(lowers[k]) + ", " + std::to_string(uppers[k]) + "]";
        SCOPED_TRACE(row);
        const double before = RowLpOptimum(side, a, c, keys, lowers, uppers);
        std::vector<double> cost = c, lo = lowers, up = uppers;
        std::vector<uint8_t> key = keys;
        std::vector<int32_t> counters(static_cast<size_t>(n), 0);
        int32_t changes = 0;
        bool infeasible = false;
        PresolveRowDualFixing(&env, side, flags.data(), cost.data(), key.data(), lo.data(), up.data(), n, a.data(),
                              &changes, counters.data(), &infeasible, true, 1e-12, 1e-6, 1e-6);
        if (infeasible) {
            ++infeasibleRows;
            EXPECT_TRUE(std::isnan(before)) << "a row of optimum " << before << " proved infeasible";
            continue;
        }
        if (std::isnan(before)) continue;
        fixed += changes;
        // A fixing may use the row up to the fixing tolerance past its side,
        // and move a column by that tolerance; what the looser side gains is
        // no loss.
        const double loosening = 1e-6 * (1.0 + std::fabs(side));
        const double after = RowLpOptimum(side + loosening, a, c, key, lo, up);
        double allowed = 1e-7 * (1.0 + std::fabs(before)), gain = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            allowed += 1e-6 * (std::fabs(c[k]) + std::fabs(c[k] / a[k]));
            gain = std::max(gain, loosening * std::fabs(c[k] / a[k]));
        }
        if (std::isinf(before)) {
            EXPECT_TRUE(std::isinf(after)) << "an unbounded row bounded at " << after;
        } else {
            EXPECT_LE(after, before + allowed);
            EXPECT_GE(after, before - allowed - gain);
        }
        if (HasFailure()) return;
    }
    std::printf("fixings %d, infeasible rows %d\n", fixed, infeasibleRows);
    EXPECT_GT(fixed, 500);
    EXPECT_GT(infeasibleRows, 100);
}

}  // namespace
}  // namespace mipsolver::test
