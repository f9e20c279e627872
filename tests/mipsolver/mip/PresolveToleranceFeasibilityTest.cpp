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
#include <glpk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MipProblem.h"
#include "model/PrmTables.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// An LP file read by GLPK's library; false when it cannot be read.
bool ReadLp(const std::string& text, MipProblem& p) {
    char path[] = "/tmp/narrow-range-XXXXXX.lp";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return false;
    close(fd);
    std::ofstream(path) << text;
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    const bool read = glp_read_lp(lp, nullptr, path) == 0;
    std::remove(path);
    if (!read) {
        glp_delete_prob(lp);
        return false;
    }
    const auto keyOf = [](int type) -> int32_t {
        switch (type) {
            case GLP_FR: return VnlBndFr;
            case GLP_LO: return VnlBndLo;
            case GLP_UP: return VnlBndUp;
            case GLP_DB: return VnlBndRa;
            default: return VnlBndFx;
        }
    };
    p = MipProblem();
    p.maximise = glp_get_obj_dir(lp) == GLP_MAX;
    const int m = glp_get_num_rows(lp);
    const int n = glp_get_num_cols(lp);
    for (int i = 1; i <= m; ++i) {
        const int32_t key = keyOf(glp_get_row_type(lp, i));
        p.AddRow(key, HasLowerBound(static_cast<uint8_t>(key)) ? glp_get_row_lb(lp, i) : -kInf,
                 HasUpperBound(static_cast<uint8_t>(key)) ? glp_get_row_ub(lp, i) : kInf);
    }
    std::vector<int> index(static_cast<size_t>(m) + 1);
    std::vector<double> value(static_cast<size_t>(m) + 1);
    for (int j = 1; j <= n; ++j) {
        const int32_t key = keyOf(glp_get_col_type(lp, j));
        const double lower = HasLowerBound(static_cast<uint8_t>(key)) ? glp_get_col_lb(lp, j) : -kInf;
        const double upper = HasUpperBound(static_cast<uint8_t>(key)) ? glp_get_col_ub(lp, j) : kInf;
        int32_t type = VnlVarTypeCont;
        if (glp_get_col_kind(lp, j) != GLP_CV)
            type = key == VnlBndRa && lower == 0.0 && upper == 1.0 ? VnlVarTypeBin : VnlVarTypeInt;
        p.AddCol(type, key, lower, upper, glp_get_obj_coef(lp, j));
        const int length = glp_get_mat_col(lp, j, index.data(), value.data());
        for (int k = 1; k <= length; ++k)
            p.Set(index[static_cast<size_t>(k)] - 1, j - 1, value[static_cast<size_t>(k)]);
    }
    glp_delete_prob(lp);
    return true;
}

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
    ASSERT_TRUE(ReadLp(text, p));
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
