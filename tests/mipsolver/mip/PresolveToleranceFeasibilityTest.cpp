// Feasible relaxations that presolve proved infeasible by taking a column
// to a point its rows do not allow: the relaxations the LP/MIP task builds
// for unbounded models, solved with their objective (unbounded) and with
// costs zeroed to ask only for a point (CBC and GLPK find one).
// - A row doubleton's substitution left the kept column a range narrower
//   than the primal tolerance, fixed at the side the substitution had just
//   set rather than the one it kept: the rows through the column were left
//   short of their sides, and the empty row one became proved the model
//   infeasible.
// - A row the scaling divided by 97.5 was taken as forced when its least
//   activity came within 1e-6 of its side in those units, 4e-5 as stated:
//   its columns fixed at their ends left the next row beyond reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MipProblem.h"
#include "MiplibMip.h"
#include "model/PrmTables.h"

namespace mipsolver::test {
namespace {

// The first row or column that x misses by more than 1e-6 of its scale, or
// "" when x meets them all.
std::string FirstBroken(const MipProblem& p, const std::vector<double>& x) {
    std::vector<double> activity(static_cast<size_t>(p.m), 0.0), magnitude(static_cast<size_t>(p.m), 0.0);
    for (const MipProblem::Entry& e : p.entries) {
        activity[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
        magnitude[static_cast<size_t>(e.row)] += std::fabs(e.a * x[static_cast<size_t>(e.col)]);
    }
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<size_t>(i);
        const auto key = static_cast<uint8_t>(p.rowKey[k]);
        const double t = 1e-6 * (1.0 + magnitude[k]);
        const double up = key == VnlBndFx ? p.rowLo[k] : p.rowUp[k];
        if ((HasLowerBound(key) && activity[k] < p.rowLo[k] - t) || (HasUpperBound(key) && activity[k] > up + t))
            return "row c" + std::to_string(i) + " at " + std::to_string(activity[k]);
    }
    for (int32_t j = 0; j < p.n; ++j) {
        const auto k = static_cast<size_t>(j);
        const auto key = static_cast<uint8_t>(p.colKey[k]);
        const double t = 1e-6 * (1.0 + std::fabs(x[k]));
        const double up = key == VnlBndFx ? p.colLo[k] : p.colUp[k];
        if ((HasLowerBound(key) && x[k] < p.colLo[k] - t) || (HasUpperBound(key) && x[k] > up + t))
            return "bound of x" + std::to_string(j) + " at " + std::to_string(x[k]);
        if (p.colType[k] != VnlVarTypeCont && std::fabs(x[k] - std::round(x[k])) > 1e-6)
            return "x" + std::to_string(j) + " fractional at " + std::to_string(x[k]);
    }
    return "";
}

// Model 1439's (x4 about -2: a substitution set its lower side to
// -2.0000000831; its upper side, -2.0000000000000013, was the point).
const char* const kRelaxations[] = {
    R"(Minimize
 obj: 0 x0
Subject To
 c0: - 1.5 x0 - x4 = -22
 c1: - x0 + 7 x4 - x5 = 0
 c2: + 7 x0 + x1 + 7 x2 - 2 x4 - x6 = 0
 c3: - 2 x0 + 7 x1 + 7 x2 - 0.5 x4 - x7 = 0
 c4: + 0.5 x0 - 7 x1 - 1.5 x2 - 0.5 x4 - x8 = 0
 c5: - x1 + x2 - 3 x4 - x9 = 0
 c6: - x1 - 2 x2 - 0.3333333333321207 x3 - x10 = 0
Bounds
 16 <= x0 <= 17.333333333255723
 7.42857142855064 <= x1 <= 16.357142857043073
 -6 <= x2 <= 14
 x3 free
 -4 <= x4 <= -1.0714285714285714
 -45.33333345246501 <= x5 <= -27.5
 123 <= x6 <= 243.6904769046232
 -24.130952440551482 <= x7 <= 62.5
 x8 = -87.5
 x9 = -9
 x10 free
Generals
 x2 x3
End
)",
};

// Solved as given (unbounded, or optimal without costs) and without costs
// (optimal at a point that meets every row): never infeasible.
void ExpectAPoint(const char* text) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(text, p));
    MipProblem flat = p;
    std::fill(flat.cost.begin(), flat.cost.end(), 0.0);
    for (const int32_t seed : {0, 1, 2, 3}) {
        MipSettings s;
        if (seed > 0) s.ints = {{VnlPrmIntRandomSeed, seed}};
        const std::string what = "solver seed " + std::to_string(seed);
        const MipOutcome given = SolveMip(p, s);
        ASSERT_EQ(given.code, 0) << what;
        EXPECT_NE(given.status, VnlSolStatIntInf) << what;
        EXPECT_NE(given.status, VnlSolStatPrimInf) << what;
        const MipOutcome out = SolveMip(flat, s);
        ASSERT_EQ(out.code, 0) << what;
        EXPECT_EQ(out.status, VnlSolStatOpt) << what;
        if (out.status == VnlSolStatOpt) {
            EXPECT_EQ(FirstBroken(flat, out.x), "") << what;
        }
    }
}

// Model 1761's: c3 (0.3013 x0 - 97.5 x4 - x9 = 37.11, x9 about -37.26065)
// holds x0 near -0.5, inside its range; scaled to x4's unit coefficient,
// its least activity, at x0's upper end -0.49986 and x4 = 0, was 4.3e-7
// from its side, which fixed x0 there, and c4 (12750 x0, x10 at most
// -6374.9956) could no longer be met.
const char* const kScaledForcingRow = R"(Minimize
 obj: - x11
Subject To
 c0: - 8896 x0 - 17200 x3 + 7784 x4 - x6 + 3.5819999999948777 x12 = -7324.5
 c1: - 0.006273999999990565 x0 + 0.003682999999995218 x1 + 0.02863999999999578 x5 - x7 = 0.3040499999988242
 c2: + 59510 x0 + 0.041079999999965366 x3 + 0.10629999999991924 x5 - x8 + 203.79999999981374 x12 = 36.58499999996275
 c3: + 0.30129999999917345 x0 - 97.5 x4 - x9 = 37.109999999869615
 c4: + 12750 x0 + 35.56999999983236 x4 - 0.27589999999872816 x5 - x10 + 0.001465999999993528 x12 = 0
 c5: + x2 - 0.11089999999967404 x3 + 0.013709999999946376 x4 - 0.020829999999932625 x5 - x11 + 134.69999999925494 x12 = 0
 c6: + 0.09544943820219487 x3 - x12 = -2.999999999985448
Bounds
 -0.5258612397992692 <= x0 <= -0.4998624059726464
 2 <= x1 <= 20
 x2 >= -4
 -5464.544051750914 <= x6 <= 11783.245999991894
 -0.2935478641957161 <= x7 <= -0.19845074634876092
 -29182.68499994278 <= x8 <= -27745.249399179218
 -37.26065 <= x9 <= -37.26064999983646
 -6705.021397918463 <= x10 <= -6374.995602
 x11 free
 -10 <= x12 <= 10
Binaries
 x3 x4 x5
End
)";

TEST(PresolveToleranceFeasibilityTest, ARangeASubstitutionNarrowsIsFixedAtTheSideItKept) {
    for (const char* text : kRelaxations) ExpectAPoint(text);
}

TEST(PresolveToleranceFeasibilityTest, AScaledDownRowIsForcedOnlyWithinItsStatedTolerance) {
    ExpectAPoint(kScaledForcingRow);
}

}  // namespace
}  // namespace mipsolver::test
