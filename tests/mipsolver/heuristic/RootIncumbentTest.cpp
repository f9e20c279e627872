// The root node of the MIPLIB 3 set through the node loop: the LP-solution
// heuristics and the root battery's dives find incumbents at the root of
// most models (the stand-ins they replace found none), and every pooled
// solution holds for the problem as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeuristicWorld.h"
#include "NetlibModel.h"

namespace mipsolver::test {
namespace {

TEST(RootIncumbents, MostMiplibRootsFindOne) {
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    int32_t found = 0;
    const std::vector<std::string> models = {"p0033",  "p0201", "p0282",    "p0548",   "mod008", "misc03",
                                             "stein27", "enigma", "bell5",   "vpm2",    "lseu",   "fixnet6",
                                             "khb05250", "10teams", "egout", "flugpl",  "gt2",    "rgn"};
    for (const std::string& model : models) {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
        HeuristicWorld h(ProblemOf(*loaded.model));
        h.w.ProcessNodes();
        const MipSolutionPool& pool = h.w.GetIncumbentPool();
        if (pool.GetNumSolutions() > 0) ++found;
        for (int32_t k = 0; k < pool.GetNumSolutions(); ++k) {
            const MipSolution& s = *pool.GetSolution(k);
            const PointCheck c =
                CheckPoint(h.world.p, std::vector<double>(s.GetXxConst(), s.GetXxConst() + h.w.GetNumCols()));
            EXPECT_TRUE(c.Feasible(1e-6, 1e-6)) << model << " solution " << k << ": " << c.Describe();
            EXPECT_NEAR(c.objective, pool.GetObjective(k), 1e-6 * std::max(1.0, std::fabs(c.objective))) << model;
        }
    }
    // CBC's root without its feasibility pump finds 12 of these.
    EXPECT_GE(found, 10);
}

}  // namespace
}  // namespace mipsolver::test
