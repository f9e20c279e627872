// The objective's scaling in presolve keeps every cost the LP can read: an
// objective whose costs span eight decades, over continuous columns whose
// rows have entries of 1e4 to 1e5, was scaled once per pass of the main
// loop, each time judged on column factors the pass then dropped, down to a
// factor of 1e-9; costs such as 885 became 8.85e-7, inside the dual
// tolerance, the LP left their columns where they stood and a point 30,000
// short of the optimum (of 5.6e7) was proved optimal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "MipProblem.h"
#include "model/PrmTables.h"

namespace mipsolver::test {
namespace {

// min  small x0 - mid x1 + 6000 x2 + big x3
// with 50000 x0 - 400000 x1 + 0.01 x3 = y in [-3e6, 1e7], x0 in [0, 300],
// x1 in [0, 40], x2 in [200, 300], x3 binary; when the objective is held as
// a column (as the LP/MIP task of the search builds it), min -z with
// z = -small x0 + mid x1 - 6000 x2 - big x3 in [-3e8, 6e7].
// The row gives 8 x1 - 60 <= x0 <= 8 x1 + 200; as mid > 8 small, x1 goes to
// 40 and x0 to 260: the optimum is 1.2e6 + 260 small - 40 mid, with x2 = 200
// and x3 = 0.
struct WideCosts {
    double small, mid, big;
    bool objectiveColumn;
};

MipProblem WideCostsProblem(const WideCosts& w) {
    MipProblem p;
    const double sign = w.objectiveColumn ? 0.0 : 1.0;
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 300, sign * w.small);   // x0
    p.AddCol(VnlVarTypeCont, VnlBndRa, 0, 40, -sign * w.mid);     // x1
    p.AddCol(VnlVarTypeCont, VnlBndRa, 200, 300, sign * 6000);    // x2
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, sign * w.big);        // x3
    const int32_t y = p.AddCol(VnlVarTypeCont, VnlBndRa, -3e6, 1e7, 0);
    const int32_t row = p.AddRow(VnlBndFx, 0, 0);
    p.Set(row, 0, 50000);
    p.Set(row, 1, -400000);
    p.Set(row, 3, 0.01);
    p.Set(row, y, -1);
    if (w.objectiveColumn) {
        const int32_t z = p.AddCol(VnlVarTypeCont, VnlBndRa, -3e8, 6e7, -1);
        const int32_t objective = p.AddRow(VnlBndFx, 0, 0);
        p.Set(objective, 0, -w.small);
        p.Set(objective, 1, w.mid);
        p.Set(objective, 2, -6000);
        p.Set(objective, 3, -w.big);
        p.Set(objective, z, -1);
    }
    return p;
}

std::string Describe(const WideCosts& w) {
    return "small " + std::to_string(w.small) + " mid " + std::to_string(w.mid) + " big " + std::to_string(w.big) +
           (w.objectiveColumn ? " as a column" : " as costs");
}

TEST(MipObjectiveScaleTest, CostsOverEightDecadesKeepTheOptimum) {
    std::vector<WideCosts> cases;
    for (bool column : {true, false})
        for (double small : {0.4, 0.04, 0.004, 0.0004})
            for (double mid : {9.0, 900.0})
                for (double big : {900.0, 90000.0, 9e6}) cases.push_back({small, mid, big, column});
    for (const WideCosts& w : cases) {
        const MipProblem p = WideCostsProblem(w);
        const double optimum = 1.2e6 + 260 * w.small - 40 * w.mid;
        for (int32_t presolve : {VnlPreFree, VnlPreFull}) {
            for (int32_t seed = 1; seed <= 3; ++seed) {
                MipSettings s;
                s.ints = {{VnlPrmIntRandomSeed, seed}, {VnlPrmIntPresolve, presolve}};
                s.dbls = {{VnlPrmDbMipTolRelGap, 1e-7}};
                const MipOutcome out = SolveMip(p, s);
                const std::string what = Describe(w) + ", presolve " + std::to_string(presolve) + ", seed " +
                                         std::to_string(seed);
                ASSERT_EQ(out.code, 0) << what;
                ASSERT_EQ(out.status, VnlSolStatOpt) << what;
                // The objective is worked out from the point's values.
                EXPECT_NEAR(out.objective, optimum, 1e-6 * optimum) << what;
                const double activity = 50000 * out.x[0] - 400000 * out.x[1] + 0.01 * out.x[3];
                EXPECT_GE(activity, -3e6 - 1e-6 * 3e6) << what;
                EXPECT_LE(activity, 1e7 + 1e-6 * 1e7) << what;
            }
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
