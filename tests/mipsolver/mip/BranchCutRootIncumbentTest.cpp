// Root incumbents through the branch-and-cut driver on the MIPLIB 3 models
// plain branch and bound closes: with the LP-solution heuristics, the
// pair-shift improvement and the dives (the defaults) more roots end with an
// incumbent than with all of them off, every incumbent holds for the problem
// as written, and each model still reaches CBC's optimum (CBC run in the
// test) under its node limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "MiplibMip.h"
#include "heuristic/LpHeuristicSwitch.h"

namespace mipsolver::test {
namespace {

struct Case {
    const char* name;
    int32_t nodeLimit;
};

// The nine models of the driver's own MIPLIB tests, with their node limits.
const std::vector<Case>& Models() {
    static const std::vector<Case> cases = {{"p0033", 5000},    {"p0201", 100000}, {"p0282", 20000},
                                            {"misc03", 100000}, {"stein27", 100000}, {"lseu", 200000},
                                            {"egout", 20000},   {"flugpl", 20000}, {"rgn", 100000}};
    return cases;
}

// Empty when x satisfies every row, bound and integrality of p within a
// margin above the solver's tolerances; otherwise what it violates first.
std::string Violation(const MipProblem& p, const std::vector<double>& x) {
    std::ostringstream out;
    std::vector<double> activity(static_cast<size_t>(p.m), 0.0);
    for (const MipProblem::Entry& e : p.entries)
        activity[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t i = 0; i < p.m; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double a = activity[k];
        if (HasLowerBound(static_cast<uint8_t>(p.rowKey[k])) && a < p.rowLo[k] - 1e-5 * (1.0 + std::fabs(p.rowLo[k])))
            out << "row " << i << " activity " << a << " below " << p.rowLo[k] << "; ";
        if (HasUpperBound(static_cast<uint8_t>(p.rowKey[k])) && a > p.rowUp[k] + 1e-5 * (1.0 + std::fabs(p.rowUp[k])))
            out << "row " << i << " activity " << a << " above " << p.rowUp[k] << "; ";
    }
    for (int32_t j = 0; j < p.n; ++j) {
        const size_t k = static_cast<size_t>(j);
        const double v = x[k];
        if (HasLowerBound(static_cast<uint8_t>(p.colKey[k])) && v < p.colLo[k] - 1e-5 * (1.0 + std::fabs(p.colLo[k])))
            out << "column " << j << " value " << v << " below " << p.colLo[k] << "; ";
        if (HasUpperBound(static_cast<uint8_t>(p.colKey[k])) && v > p.colUp[k] + 1e-5 * (1.0 + std::fabs(p.colUp[k])))
            out << "column " << j << " value " << v << " above " << p.colUp[k] << "; ";
        if (p.colType[k] != VnlVarTypeCont && std::fabs(v - std::round(v)) > 1e-5)
            out << "integer column " << j << " value " << v << "; ";
    }
    return out.str();
}

// A root-only run (node limit 1): the LP-solution step, pair shift and the
// dives on or off together; with subMips false the sub-MIP heuristics (RINS,
// RENS) and probing are off as well, so that only the heuristics under test
// can find an incumbent besides branching itself.
MipOutcome SolveRoot(const MipProblem& p, bool heuristics, bool subMips) {
    LpHeuristicsScope scope(heuristics);
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, 1}};
    if (!heuristics)
        s.ints.insert(s.ints.end(),
                      {{VnlPrmIntMipRootHeuristicDiving, 0}, {VnlPrmIntMipLocalNodeHeuristicDiving, 0}});
    if (!subMips)
        s.ints.insert(s.ints.end(), {{VnlPrmIntMipRootHeuristicRins, 0},
                                     {VnlPrmIntMipLocalNodeHeuristicRins, 0},
                                     {VnlPrmIntMipRootHeuristicRens, 0},
                                     {VnlPrmIntMipLocalNodeHeuristicRens, 0},
                                     {VnlPrmIntMipPresolveRootProbing, 0},
                                     {VnlPrmIntMipLocalNodeProbing, 0}});
    return SolveMip(p, s);
}

bool HasIncumbent(const MipOutcome& o) { return o.InfoInt(VnlInfoIntMipNumSolInPool) > 0; }

struct RootCounts {
    int32_t with = 0, without = 0;
    std::string table;
};

// Runs every model's root with and without the heuristics under test and
// counts the roots that end with an incumbent; every incumbent is checked.
RootCounts CountRootIncumbents(bool subMips) {
    int32_t with = 0, without = 0;
    std::ostringstream table;
    for (const Case& c : Models()) {
        SCOPED_TRACE(c.name);
        MipProblem p;
        if (!ReadMiplibMip(c.name, p)) {
            ADD_FAILURE() << "cannot read " << c.name;
            continue;
        }
        const MipOutcome on = SolveRoot(p, true, subMips);
        const MipOutcome off = SolveRoot(p, false, subMips);
        for (const MipOutcome* o : {&on, &off})
            EXPECT_TRUE(o->code == 0 || o->code == VnlRetMaxNodes)
                << o->code << o->log.substr(o->log.size() > 3000 ? o->log.size() - 3000 : 0);
        EXPECT_LE(on.nodes, 1);
        EXPECT_LE(off.nodes, 1);
        for (const MipOutcome* o : {&on, &off}) {
            if (!HasIncumbent(*o)) continue;
            EXPECT_EQ(Violation(p, o->x), "") << (o == &on ? "with" : "without") << " the heuristics";
            // What a heuristic found is counted as found by a heuristic.
            const int64_t origin = o->InfoInt(VnlInfoIntMipIntBestFound);
            if (origin != 0 && origin != 1) {
                EXPECT_GE(o->InfoInt(VnlInfoIntMipIntFoundHeuristic), 1);
            }
            EXPECT_GE(o->InfoInt(VnlInfoIntMipIntFoundHeuristic) + o->InfoInt(VnlInfoIntMipIntFoundBranch) +
                          o->InfoInt(VnlInfoIntMipIntFoundStrongBranch),
                      1);
        }
        // Without the dives and the LP-solution step no incumbent can come
        // from them.
        if (HasIncumbent(off)) {
            for (int64_t source : {2, 3, 4, 6, 14}) EXPECT_NE(off.InfoInt(VnlInfoIntMipIntBestFound), source);
        }
        with += HasIncumbent(on) ? 1 : 0;
        without += HasIncumbent(off) ? 1 : 0;
        table << c.name << ": with " << HasIncumbent(on) << " (origin " << on.InfoInt(VnlInfoIntMipIntBestFound)
              << "), without " << HasIncumbent(off) << " (origin " << off.InfoInt(VnlInfoIntMipIntBestFound) << ")\n";
    }
    std::printf("%s", table.str().c_str());
    return {with, without, table.str()};
}


// This system's own heuristics alone: sub-MIPs and probing off in both runs.
TEST(BranchCutRootIncumbents, MoreRootsFindOneWithTheLpHeuristicsAndDives) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    const RootCounts c = CountRootIncumbents(false);
    EXPECT_GT(c.with, c.without) << c.table;
    EXPECT_GE(c.with, 6) << c.table;
}

// At the defaults RINS and RENS find root incumbents of their own; the
// heuristics under test lose none of them.
TEST(BranchCutRootIncumbents, AtTheDefaultsNoRootLosesItsIncumbent) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    const RootCounts c = CountRootIncumbents(true);
    EXPECT_GE(c.with, c.without) << c.table;
}

// A solve held to its root node with an incumbent keeps running RINS around
// the LP solutions of its cut rounds: on p0282 every seed ends within 4 % of
// CBC's optimum (with RINS only around the first LP solution, 11-13 %).
TEST(BranchCutRootIncumbents, AOneNodeSolveSearchesAroundItsIncumbentThroughTheCutRounds) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("p0282", p));
    const CbcResult cbc = RunCbc(MiplibMipPath("p0282"), "-timeMode elapsed -sec 120");
    ASSERT_TRUE(cbc.optimal) << "cbc did not solve p0282";
    for (int32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        MipSettings s;
        s.ints = {{VnlPrmIntMipMaxNodes, 1}, {VnlPrmIntSimMaxIter, 10000}, {VnlPrmIntRandomSeed, seed}};
        const MipOutcome o = SolveMip(p, s);
        EXPECT_TRUE(o.code == 0 || o.code == VnlRetMaxNodes) << o.code;
        EXPECT_LE(o.nodes, 1);
        ASSERT_TRUE(HasIncumbent(o));
        EXPECT_EQ(Violation(p, o.x), "");
        EXPECT_LE(o.objective, cbc.objective + 0.04 * std::fabs(cbc.objective));
    }
}

TEST(BranchCutRootIncumbentsLongTest, EachModelReachesCbcsOptimumWithTheHeuristics) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    for (const Case& c : Models()) {
        SCOPED_TRACE(c.name);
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
        EXPECT_EQ(Violation(p, o.x), "");
    }
}

}  // namespace
}  // namespace mipsolver::test
