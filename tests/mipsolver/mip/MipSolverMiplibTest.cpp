// The 24 MIPLIB 3 models of the shared folder solved by the whole MIP solver
// with its default parameters (presolve, probing, cuts, reliability
// branching, the LP and sub-MIP heuristics), one thread, under node and
// simplex-iteration limits. CBC, run in the test, gives each model's optimum.
// A model that closes within its limits ends optimal at CBC's optimum; one
// that does not must hold a best bound at or below it and, when it has an
// incumbent, an incumbent at or above it with a feasible status. p0548 is
// also solved in the form a linear relaxation builder gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MiplibMip.h"

namespace mipsolver::test {
namespace {

struct Case {
    const char* name;
    int32_t nodeLimit;
    // Whether the model closes within the node limit in this build.
    bool closes;
    // Whether a run stopped by its limit must hold an incumbent: on the
    // large set-partitioning models a handful of nodes may find none.
    bool needsIncumbent = true;
    // CBC's options: a time limit for the models it solves in seconds, none
    // for the hard ones, whose optimum it always proves in the end.
    const char* cbcOptions = "-timeMode elapsed -sec 300";
};

void ExpectWithinCbcsOptimum(const Case& c) {
    SCOPED_TRACE(c.name);
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip(c.name, p));
    ASSERT_FALSE(p.maximise);
    const CbcResult cbc = RunCbc(MiplibMipPath(c.name), c.cbcOptions);
    ASSERT_TRUE(cbc.optimal) << "cbc did not solve " << c.name;
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, c.nodeLimit}, {VnlPrmIntNumThreads, 1}, {VnlPrmIntMipMaxSimIter, 50000000}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    const MipOutcome o = SolveMip(p, s);
    // A run stopped by its node limit reports that limit.
    ASSERT_EQ(o.code, c.closes ? 0 : static_cast<int32_t>(VnlRetMaxNodes))
        << o.log.substr(o.log.size() > 3000 ? o.log.size() - 3000 : 0);
    const double tol = 1e-6 * (1.0 + std::fabs(cbc.objective));
    const double bound = o.Info(VnlInfoDbMipBoundLP);
    // The limit is tested when a node's result comes back, so a stopped run
    // may have solved the node it had handed out just before.
    EXPECT_LE(o.nodes, static_cast<int64_t>(c.nodeLimit) + 1);
    EXPECT_LE(bound, cbc.objective + tol);
    if (!c.closes && !c.needsIncumbent && o.InfoInt(VnlInfoIntMipNumSol) == 0) return;
    ASSERT_GT(o.InfoInt(VnlInfoIntMipNumSol), 0) << "no incumbent";
    EXPECT_TRUE(MeetsModel(p, o.x, 1e-6));
    EXPECT_EQ(IncumbentsMissingModel(p, o, 1e-6), "") << "an incumbent misses the model";
    if (c.closes) {
        EXPECT_EQ(o.status, VnlSolStatOpt);
        EXPECT_NEAR(o.objective, cbc.objective, tol);
    } else {
        EXPECT_EQ(o.status, VnlSolStatIntFeas);
        EXPECT_GE(o.objective, cbc.objective - tol);
    }
}

#define MIPLIB_CASE(model, limit, closes) \
    TEST(MipSolverMiplibLongTest, model) { ExpectWithinCbcsOptimum({#model, limit, closes}); }

// The limits leave each closing model several times the nodes it takes
// (its run is deterministic on one thread); bell5 does not close within a
// limit the suite can afford and is held to the bound check.
MIPLIB_CASE(p0033, 5000, true)
MIPLIB_CASE(p0201, 5000, true)
MIPLIB_CASE(p0282, 5000, true)
MIPLIB_CASE(p0548, 250000, true)
MIPLIB_CASE(mod008, 5000, true)
MIPLIB_CASE(misc03, 10000, true)
MIPLIB_CASE(stein27, 20000, true)
MIPLIB_CASE(enigma, 50000, true)
MIPLIB_CASE(bell5, 20000, false)
MIPLIB_CASE(vpm2, 200000, true)
MIPLIB_CASE(lseu, 10000, true)
MIPLIB_CASE(fixnet6, 10000, true)
MIPLIB_CASE(khb05250, 10000, true)
MIPLIB_CASE(egout, 5000, true)
MIPLIB_CASE(flugpl, 5000, true)
MIPLIB_CASE(gt2, 5000, true)
MIPLIB_CASE(rgn, 20000, true)
TEST(MipSolverMiplibLongTest, TenTeams) { ExpectWithinCbcsOptimum({"10teams", 20000, true}); }

// The six models of the folder that the set above leaves out. mas76, pk1 and
// qiu take CBC from tens of thousands to hundreds of thousands of nodes and
// air04 costs seconds per node: they are held to the bound check under
// limits the suite can afford.
TEST(MipSolverMiplibLongTest, DcMulti) { ExpectWithinCbcsOptimum({"dcmulti", 5000, true}); }
TEST(MipSolverMiplibLongTest, Fiber) { ExpectWithinCbcsOptimum({"fiber", 25000, true}); }
TEST(MipSolverMiplibLongTest, Mas76) { ExpectWithinCbcsOptimum({"mas76", 20000, false, true, ""}); }
TEST(MipSolverMiplibLongTest, Pk1) { ExpectWithinCbcsOptimum({"pk1", 20000, false, true, ""}); }
TEST(MipSolverMiplibLongTest, Qiu) { ExpectWithinCbcsOptimum({"qiu", 1000, false, true, ""}); }
TEST(MipSolverMiplibLongTest, Air04) { ExpectWithinCbcsOptimum({"air04", 10, false, false, ""}); }

// p0548 as a relaxation builder states it, every row an equation with an
// activity column and the objective a column in an equation of its own.
// Presolve gives back the model of the file: the root bound before cuts is
// at least the file's (the form whose columns stayed had 430 against
// 5,141), and the model closes at CBC's optimum within about twice the
// nodes the file takes (50,909 on one thread, 10,001 before parallel
// binaries were merged; the form whose columns stayed was open after
// 50,000 of those).
MipProblem P0548InActivityForm(MipProblem& file) {
    EXPECT_TRUE(ReadMiplibMip("p0548", file));
    return ActivityForm(file);
}

TEST(MipSolverMiplibTest, P0548InActivityFormHasTheFilesRootBound) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem file;
    const MipProblem form = P0548InActivityForm(file);
    // Runs that stop after the root: a restart would report the root of the
    // reduced problem.
    MipSettings root;
    root.ints = {{VnlPrmIntMipMaxNodes, 1}, {VnlPrmIntNumThreads, 1}};
    const double fileRoot = SolveMip(file, root).Info(VnlInfoDbMipRootInitialBound);
    const double formRoot = SolveMip(form, root).Info(VnlInfoDbMipRootInitialBound);
    EXPECT_GT(fileRoot, 5000.0);
    EXPECT_GE(formRoot, fileRoot - 1e-6 * (1.0 + std::fabs(fileRoot)));
}

TEST(MipSolverMiplibLongTest, P0548InActivityFormCloses) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem file;
    const MipProblem form = P0548InActivityForm(file);
    const CbcResult cbc = RunCbc(MiplibMipPath("p0548"), "-timeMode elapsed -sec 300");
    ASSERT_TRUE(cbc.optimal) << "cbc did not solve p0548";
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, 110000}, {VnlPrmIntNumThreads, 1}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    const MipOutcome o = SolveMip(form, s);
    ASSERT_EQ(o.code, 0) << "open after " << o.nodes << " nodes, bound " << o.Info(VnlInfoDbMipBoundLP);
    EXPECT_EQ(o.status, VnlSolStatOpt);
    EXPECT_NEAR(o.objective, cbc.objective, 1e-6 * (1.0 + std::fabs(cbc.objective)));
    const std::vector<double> x(o.x.begin(), o.x.begin() + file.n);
    EXPECT_TRUE(MeetsModel(file, x, 1e-6));
}

}  // namespace
}  // namespace mipsolver::test
