// MIPLIB 3 models solved by plain branch and bound to CBC's optimum (CBC run
// in the test), under node limits.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "MiplibMip.h"

namespace mipsolver::test {
namespace {

struct Case {
    const char* name;
    int32_t nodeLimit;
};

void ExpectCbcOptimum(const Case& c) {
    SCOPED_TRACE(c.name);
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip(c.name, p));
    const CbcResult cbc = RunCbc(MiplibMipPath(c.name), "-timeMode elapsed -sec 120");
    ASSERT_TRUE(cbc.optimal) << "cbc did not solve " << c.name;
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, c.nodeLimit}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    const MipOutcome o = SolveMip(p, s);
    ASSERT_EQ(o.code, 0) << o.log.substr(o.log.size() > 3000 ? o.log.size() - 3000 : 0);
    EXPECT_EQ(o.status, VnlSolStatOpt);
    EXPECT_NEAR(o.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
    EXPECT_LE(o.nodes, c.nodeLimit);
}

TEST(BranchCutMiplibTest, SmallModelsReachCbcsOptimum) {
    for (const Case& c : {Case{"p0033", 5000}, Case{"flugpl", 20000}, Case{"egout", 20000}, Case{"p0201", 100000},
                          Case{"stein27", 100000}, Case{"misc03", 100000}, Case{"rgn", 100000}})
        ExpectCbcOptimum(c);
}

TEST(BranchCutMiplibLongTest, LseuReachesCbcsOptimum) { ExpectCbcOptimum({"lseu", 200000}); }

// The root table of the log has a row after the first LP and after each cut
// pass, under its header and before the root summary: p0033's root runs
// several passes, and the last row shows the root's final cut count.
TEST(BranchCutMiplibTest, RootLogHasARowPerCutPass) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("p0033", p));
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, 1}, {VnlPrmIntLogLevel, 4}, {VnlPrmIntMipLogLevel, 4}};
    const MipOutcome o = SolveMip(p, s);
    const size_t header = o.log.find("Root node log : ");
    const size_t summary = o.log.find("Root Initial bound");
    ASSERT_NE(header, std::string::npos) << o.log;
    ASSERT_NE(summary, std::string::npos) << o.log;
    ASSERT_LT(header, summary) << o.log;
    // Rows between the two: lines whose text after the prefix starts with
    // the three right-aligned counts.
    const std::string table = o.log.substr(header, summary - header);
    int32_t rows = 0;
    size_t at = 0;
    while ((at = table.find("\n", at)) != std::string::npos) {
        ++at;
        const size_t text = table.find_first_not_of(' ', table.find(' ', at));
        if (text != std::string::npos && text < table.size() && std::isdigit(static_cast<unsigned char>(table[text])))
            ++rows;
    }
    EXPECT_GE(rows, 3) << table;
}

// The cuts that enter the node LP below the root are counted by family, and
// the family counts make up the total the solve reports and logs (p0548
// takes in new and pooled cuts at its nodes within a few hundred).
TEST(BranchCutMiplibTest, CutsBelowTheRootAreCountedByFamily) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("p0548", p));
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, 500}, {VnlPrmIntMipLogLevel, 3}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    const MipOutcome o = SolveMip(p, s);
    ASSERT_TRUE(o.code == 0 || o.code == static_cast<int32_t>(VnlRetMaxNodes)) << o.code;
    const int64_t total = o.InfoInt(VnlInfoIntMipNodeNumCuts);
    EXPECT_GT(total, 0);
    int64_t byFamily = 0;
    for (const int32_t item :
         {VnlInfoIntMipNodeCutUser, VnlInfoIntMipNodeCutImpliedBound, VnlInfoIntMipNodeCutImpliedSlackBound,
          VnlInfoIntMipNodeCutGomory, VnlInfoIntMipNodeCutGomoryFractional, VnlInfoIntMipNodeCutMir,
          VnlInfoIntMipNodeCutTwoMir, VnlInfoIntMipNodeCutTightCoeff, VnlInfoIntMipNodeCutKnapsackCoverCuts,
          VnlInfoIntMipNodeCutClique, VnlInfoIntMipNodeCutFlowCover, VnlInfoIntMipNodeCutZeroHalf,
          VnlInfoIntMipNodeCutDantzig}) {
        EXPECT_GE(o.InfoInt(item), 0);
        byFamily += o.InfoInt(item);
    }
    EXPECT_EQ(byFamily, total);
    EXPECT_TRUE(o.Logged("Cuts added non-root              : " + std::to_string(total))) << o.log;
}

// With timing on, the dives are timed on their own clock and reach the
// diving time of the solve. The sub-MIP heuristics are off, so that the
// time is that of the solve's own dives (a sub-MIP's solve dives too, and
// its times join the solve's).
TEST(BranchCutMiplibTest, DivingTimeReachesItsStatistic) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("p0201", p));
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, 20}, {VnlPrmIntMipDoTiming, 1}};
    for (const int32_t subMip : {VnlPrmIntMipRootHeuristicSins, VnlPrmIntMipRootHeuristicRins,
                                 VnlPrmIntMipRootHeuristicRens, VnlPrmIntMipLocalNodeHeuristicSins,
                                 VnlPrmIntMipLocalNodeHeuristicRins, VnlPrmIntMipLocalNodeHeuristicRens})
        s.ints.emplace_back(subMip, 0);
    const MipOutcome o = SolveMip(p, s);
    ASSERT_TRUE(o.code == 0 || o.code == static_cast<int32_t>(VnlRetMaxNodes)) << o.code;
    ASSERT_GT(o.InfoInt(VnlInfoIntMipHeurDivingSimIter), 0) << "no dive";
    EXPECT_GT(o.Info(VnlInfoDbMipHeuristicDivingTime), 0.0);
}

// The same input and seed make the same decisions: the node counts agree.
TEST(BranchCutMiplibTest, OneSeedGivesIdenticalNodeCounts) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("p0033", p));
    MipSettings s;
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    const MipOutcome a = SolveMip(p, s);
    const MipOutcome b = SolveMip(p, s);
    ASSERT_EQ(a.code, 0);
    EXPECT_GT(a.nodes, 1);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.InfoInt(VnlInfoIntMipSimIter), b.InfoInt(VnlInfoIntMipSimIter));
    EXPECT_EQ(a.objective, b.objective);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// A user cutoff at the optimum keeps it: enigma's optimum is 0 on an
// integral objective, and a cutoff of 1e-6 lies within the integrality
// tolerance of it; CBC, run in the test, gives the optimum.
TEST(BranchCutMiplibTest, EnigmaWithACutoffJustAboveItsOptimumEndsOptimal) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("enigma", p));
    const CbcResult cbc = RunCbc(MiplibMipPath("enigma"), "-timeMode elapsed -sec 120");
    ASSERT_TRUE(cbc.optimal);
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, 100000}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}, {VnlPrmDbMipCutOff, cbc.objective + 1e-6}};
    const MipOutcome o = SolveMip(p, s);
    ASSERT_EQ(o.code, 0) << o.log.substr(o.log.size() > 3000 ? o.log.size() - 3000 : 0);
    EXPECT_EQ(o.status, VnlSolStatOpt);
    EXPECT_NEAR(o.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
}

}  // namespace
}  // namespace mipsolver::test
