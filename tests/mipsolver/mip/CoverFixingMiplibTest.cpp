// MIPLIB 3 models whose search fixes and unfixes many binaries of covers (node
// switches, strong-branching trials, dives, probing), solved with default
// settings to CBC's optimum (CBC run in the test), under node limits. In an
// assertion build a cover whose fixing counts leave step aborts the solve.
#include <gtest/gtest.h>

#include <cmath>

#include "MiplibMip.h"

namespace mipsolver::test {
namespace {

void ExpectDefaultSolveReachesCbc(const char* name, int32_t nodeLimit) {
    SCOPED_TRACE(name);
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip(name, p));
    const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 120");
    ASSERT_TRUE(cbc.optimal) << "cbc did not solve " << name;
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, nodeLimit}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    const MipOutcome o = SolveMip(p, s);
    ASSERT_EQ(o.code, 0) << o.log.substr(o.log.size() > 3000 ? o.log.size() - 3000 : 0);
    EXPECT_EQ(o.status, VnlSolStatOpt);
    EXPECT_NEAR(o.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
}

TEST(CoverFixingMiplibTest, P0548ReachesCbcsOptimum) { ExpectDefaultSolveReachesCbc("p0548", 200000); }

}  // namespace
}  // namespace mipsolver::test
