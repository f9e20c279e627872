// Every stop of branch and cut ends the solve with its code and line and
// keeps the incumbent found so far; the gap stop on stein27.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "MiplibMip.h"
#include "model/LogEvent.h"
#include "model/MipSolver.h"

namespace mipsolver::test {
namespace {

MipProblem P0033() {
    MipProblem p;
    EXPECT_TRUE(ReadMiplibMip("p0033", p));
    return p;
}

// Whether x keeps the bounds, the integrality and the rows within 1e-6.
bool Feasible(const MipProblem& p, const std::vector<double>& x) {
    for (int32_t j = 0; j < p.n; ++j) {
        const auto k = static_cast<size_t>(j);
        const auto key = static_cast<uint8_t>(p.colKey[k]);
        if (HasLowerBound(key) && x[k] < p.colLo[k] - 1e-6) return false;
        if (HasUpperBound(key) && x[k] > p.colUp[k] + 1e-6) return false;
        if (IsIntegerType(static_cast<uint8_t>(p.colType[k])) && std::fabs(x[k] - std::round(x[k])) > 1e-6)
            return false;
    }
    std::vector<double> act(static_cast<size_t>(p.m), 0.0);
    for (const auto& e : p.entries) act[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<size_t>(i);
        const auto key = static_cast<uint8_t>(p.rowKey[k]);
        if (HasLowerBound(key) && act[k] < p.rowLo[k] - 1e-6) return false;
        if (HasUpperBound(key) && act[k] > p.rowUp[k] + 1e-6) return false;
    }
    return true;
}

// A stopped solve that found solutions reports the best as integer
// feasible, with its objective as the incumbent item.
void ExpectKeptIncumbent(const MipProblem& p, const MipOutcome& o) {
    ASSERT_GT(o.InfoInt(VnlInfoIntMipNumSol), 0);
    EXPECT_EQ(o.status, VnlSolStatIntFeas);
    EXPECT_TRUE(Feasible(p, o.x));
    EXPECT_NEAR(o.objective, o.Info(VnlInfoDbMipBoundInt), 1e-6 * (1 + std::fabs(o.objective)));
}

struct StopCase {
    const char* name;
    MipSettings settings;
    int32_t code;
    const char* line;
    bool incumbent;
};

TEST(BranchCutStopTest, EveryStopEndsWithItsCodeAndLineAndKeepsTheIncumbent) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    const MipProblem p = P0033();
    const MipOutcome full = SolveMip(p);
    ASSERT_EQ(full.code, 0);
    const int64_t iterations = full.InfoInt(VnlInfoIntMipSimIter);
    ASSERT_GT(full.nodes, 20);
    std::vector<StopCase> cases;
    cases.push_back({"node limit 1", {}, VnlRetMaxNodes, "Mixed integer optimizer stopped due to maximum node limit",
                     false});
    cases.back().settings.ints = {{VnlPrmIntMipMaxNodes, 1}};
    cases.push_back({"node limit", {}, VnlRetMaxNodes, "Mixed integer optimizer stopped due to maximum node limit",
                     true});
    cases.back().settings.ints = {{VnlPrmIntMipMaxNodes, static_cast<int32_t>(full.nodes - 2)}};
    cases.push_back({"iteration limit", {}, VnlRetSimIterLimit, nullptr, true});
    cases.back().settings.ints = {{VnlPrmIntMipMaxSimIter, static_cast<int32_t>(iterations - 5)}};
    cases.push_back({"time limit", {}, VnlRetTimeLimit, "Aborting mixed integer optimizer due to time limit reached",
                     false});
    cases.back().settings.dbls = {{VnlPrmDbMipTimeLimit, 0.0}};
    cases.push_back({"solution limit 1", {}, VnlRetMipMaxNumSol, nullptr, true});
    cases.back().settings.ints = {{VnlPrmIntMipSolStopNum, 1}};
    // Stop as soon as an incumbent is at most 10 % above the optimum.
    cases.push_back({"objective cut", {}, VnlRetObjLimit, "Mixed integer optimizer stopped due to lower objective cut",
                     true});
    cases.back().settings.dbls = {{VnlPrmDbMipObjLoCut, 1.1 * full.objective}};
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MipOutcome o = SolveMip(p, c.settings);
        EXPECT_EQ(o.code, c.code);
        if (c.line) {
            EXPECT_TRUE(o.Logged(c.line)) << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
        }
        if (c.incumbent) ExpectKeptIncumbent(p, o);
        EXPECT_LT(o.nodes, full.nodes);
    }
    // A maximisation stops at its upper cut.
    MipProblem q = p;
    q.maximise = true;
    for (double& c : q.cost) c = -c;
    MipSettings up;
    up.dbls = {{VnlPrmDbMipObjUpCut, -1.1 * full.objective}};
    const MipOutcome o = SolveMip(q, up);
    EXPECT_EQ(o.code, VnlRetObjLimit);
    EXPECT_TRUE(o.Logged("Mixed integer optimizer stopped due to upper objective cut"));
    ExpectKeptIncumbent(q, o);
}

// The model's callback stops the run with a non-zero answer at the start of
// the 25th node; its event 38 record reaches it as well.
struct NodeCounter {
    int32_t starts = 0;
    int32_t ends = 0;
    int32_t rootStarts = 0;
    int32_t rootEnds = 0;
    int32_t ticks = 0;
    int32_t stopAt = 25;
    bool sawRecord = false;
};

int32_t StopAtNode(int32_t where, void* data, void* user) {
    auto& c = *static_cast<NodeCounter*>(user);
    if (where == VnlWhereOptMipRootSolveStart) ++c.rootStarts;
    if (where == VnlWhereOptMipRootSolveEnd) ++c.rootEnds;
    if (where == VnlWhereTick) ++c.ticks;
    if (where == VnlWhereOptMipNodeProcessEnd) {
        ++c.ends;
        c.sawRecord = c.sawRecord || (data && static_cast<const int32_t*>(data)[0] == 5);
    }
    if (where != VnlWhereOptMipNodeProcessStart) return 0;
    return ++c.starts == c.stopAt ? 1 : 0;
}

TEST(BranchCutStopTest, ACallbackAnsweringAtNodeStartStopsTheRun) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    const MipProblem p = P0033();
    NodeCounter counter;
    MipSettings s;
    s.callback = &StopAtNode;
    s.callbackUser = &counter;
    // Without strong branching every processed node is one that started:
    // children bounded by strong-branching objectives can be pruned as they
    // are created.
    // The callback also reaches the nodes of sub-MIPs, which this count of
    // the tree's own nodes leaves out.
    s.ints = {{VnlPrmIntMipBranchSelect, 4}, {VnlPrmIntMipStrongInit, 0}, {VnlPrmIntMipSubMippingLevel, 0}};
    const MipOutcome o = SolveMip(p, s);
    EXPECT_EQ(o.code, VnlRetUserTerm);
    EXPECT_EQ(counter.starts, counter.stopAt);
    EXPECT_EQ(counter.ends, counter.stopAt - 1);
    EXPECT_TRUE(counter.sawRecord);
    // The root's events come (log level 5; the node loop reports the root's
    // start as well), ticks throughout.
    EXPECT_GE(counter.rootStarts, 1);
    EXPECT_GE(counter.rootEnds, 1);
    EXPECT_GT(counter.ticks, 2 * counter.stopAt);
    EXPECT_EQ(o.nodes, counter.stopAt - 1);
    if (o.InfoInt(VnlInfoIntMipNumSol) > 0) ExpectKeptIncumbent(p, o);
}

// MipSolver::Interrupt from another thread ends the run with VnlRetUserTerm
// at the next tick.
struct Interrupter : MipSolverCallback {
    int32_t starts = 0;
    int32_t at = -1;
    void Callback(MipSolver* solver, int32_t where) override {
        if (where != VnlWhereOptMipNodeProcessStart) return;
        ++starts;
        // Ten nodes after the first incumbent.
        if (at < 0 && solver->GetInfoDb(VnlInfoDbMipBoundInt) < 1e30) at = starts + 10;
        if (starts != at) return;
        std::thread other([solver] { solver->Interrupt(); });
        other.join();
    }
};

TEST(BranchCutStopTest, AnInterruptFromAnotherThreadStopsTheRun) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    const MipProblem p = P0033();
    MipSolver solver;
    solver.AddRows(p.m);
    solver.AddColumns(p.n);
    for (const auto& e : p.entries) solver.SetCoefficient(e.row, e.col, e.a);
    solver.SetColumnTypes(p.colType.data());
    solver.SetColumnBoundKeys(p.colKey.data());
    solver.SetColumnLowerBounds(p.colLo.data());
    solver.SetColumnUpperBounds(p.colUp.data());
    solver.SetObjective(p.cost.data());
    solver.SetRowBoundKeys(p.rowKey.data());
    solver.SetRowLowerBounds(p.rowLo.data());
    solver.SetRowUpperBounds(p.rowUp.data());
    solver.SetPrmInt(VnlPrmIntLogLevel, 0);
    Interrupter interrupter;
    solver.AddCallback(&interrupter, VnlWhereOptMipNodeProcessStart);
    int32_t code = 0;
    try {
        solver.Optimize();
    } catch (const MipSolverException& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, VnlRetUserTerm);
    ASSERT_GT(interrupter.at, 0);
    EXPECT_EQ(interrupter.starts, interrupter.at);
    EXPECT_EQ(solver.GetSolutionStatus(), VnlSolStatIntFeas);
    std::vector<double> x(static_cast<size_t>(p.n));
    double objective = 0.0;
    for (int32_t j = 0; j < p.n; ++j) {
        x[static_cast<size_t>(j)] = solver.GetPrimalValue(j);
        objective += p.cost[static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
    }
    EXPECT_TRUE(Feasible(p, x));
    EXPECT_NEAR(solver.GetInfoDb(VnlInfoDbMipBoundInt), objective, 1e-6 * (1 + std::fabs(objective)));
}

// Stops that come while the root is processed: at the end of its first LP
// solve (its cut rounds under way), and at the first incumbent its
// heuristics find. The root worker's incumbents and the bound its LP proved
// are the run's: once they were left behind in the worker, such a solve
// ended without a solution and with the solver's infinity for its bound.
// The model's events: the root starts (33), its LP solves end (36), a
// better incumbent (32), the root's node ends (38). Without sub-MIPs, whose
// events would come in between.
struct RootEvents : MipSolverCallback {
    int32_t stopAt = 0;  // the first such event in the root stops the run
    bool stopAfterRoot = false;
    bool inRoot = false, rootDone = false, stopped = false;
    bool incumbentInRoot = false;
    void Callback(MipSolver* solver, int32_t where) override {
        if (where == VnlWhereOptMipRootSolveStart && !rootDone) inRoot = true;
        if (where == VnlWhereOptMipNodeProcessEnd && inRoot) {
            inRoot = false;
            rootDone = true;
            if (stopAfterRoot) solver->Interrupt();
        }
        if (!inRoot) return;
        if (where == VnlWhereOptMipBetterIntSolFound) incumbentInRoot = true;
        if (where == stopAt && !stopped) {
            stopped = true;
            solver->Interrupt();
        }
    }
};

TEST(BranchCutStopTest, AStopInsideTheRootKeepsItsIncumbentsAndItsBound) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    bool incumbentChecked = false;
    // The catalogue's optima.
    for (const auto& [name, optimum] : {std::pair{"p0033", 3089.0}, std::pair{"vpm2", 13.75}}) {
        MipProblem p;
        ASSERT_TRUE(ReadMiplibMip(name, p));
        struct Answer {
            int32_t code = 0, status = 0;
            double bound = 0.0, incumbent = 0.0, objective = 0.0;
            std::vector<double> x;
        };
        const auto solve = [&](RootEvents& events) {
            MipSolver solver;
            solver.AddRows(p.m);
            solver.AddColumns(p.n);
            for (const auto& e : p.entries) solver.SetCoefficient(e.row, e.col, e.a);
            solver.SetColumnTypes(p.colType.data());
            solver.SetColumnBoundKeys(p.colKey.data());
            solver.SetColumnLowerBounds(p.colLo.data());
            solver.SetColumnUpperBounds(p.colUp.data());
            solver.SetObjective(p.cost.data());
            solver.SetRowBoundKeys(p.rowKey.data());
            solver.SetRowLowerBounds(p.rowLo.data());
            solver.SetRowUpperBounds(p.rowUp.data());
            solver.SetPrmInt(VnlPrmIntLogLevel, 0);
            solver.SetPrmInt(VnlPrmIntMipSubMippingLevel, 0);
            solver.AddCallback(&events, VnlWhereEverywhere);
            Answer a;
            try {
                solver.Optimize();
            } catch (const MipSolverException& e) {
                a.code = e.GetCode();
            }
            a.status = solver.GetSolutionStatus();
            a.bound = solver.GetInfoDb(VnlInfoDbMipBoundLP);
            a.incumbent = solver.GetInfoDb(VnlInfoDbMipBoundInt);
            a.x.resize(static_cast<size_t>(p.n));
            for (int32_t j = 0; j < p.n; ++j) {
                a.x[static_cast<size_t>(j)] = solver.GetPrimalValue(j);
                a.objective += p.cost[static_cast<size_t>(j)] * a.x[static_cast<size_t>(j)];
            }
            return a;
        };
        // The root alone, to see whether its heuristics find an incumbent.
        RootEvents counting;
        counting.stopAfterRoot = true;
        solve(counting);
        ASSERT_TRUE(counting.rootDone) << name;
        const double tol = 1e-6 * (1 + std::fabs(optimum));
        for (const int32_t at : {static_cast<int32_t>(VnlWhereOptMipNodeOptEnd),
                                 static_cast<int32_t>(VnlWhereOptMipBetterIntSolFound)}) {
            const bool atIncumbent = at == VnlWhereOptMipBetterIntSolFound;
            if (atIncumbent && !counting.incumbentInRoot) continue;
            SCOPED_TRACE(std::string(name) + (atIncumbent ? ", stopped at the root's incumbent" : ", stopped after the root LP"));
            RootEvents stopping;
            stopping.stopAt = at;
            const Answer a = solve(stopping);
            ASSERT_TRUE(stopping.stopped);
            EXPECT_EQ(a.code, VnlRetUserTerm);
            // The bound the root's LP proved: finite, at most the optimum.
            EXPECT_GT(a.bound, -1e20);
            EXPECT_LE(a.bound, optimum + tol);
            if (!atIncumbent) continue;
            incumbentChecked = true;
            ASSERT_EQ(a.status, VnlSolStatIntFeas);
            EXPECT_TRUE(Feasible(p, a.x));
            EXPECT_GE(a.objective, optimum - tol);
            EXPECT_NEAR(a.incumbent, a.objective, 1e-6 * (1 + std::fabs(a.objective)));
        }
    }
    // vpm2's root finds its first incumbent with its heuristics.
    EXPECT_TRUE(incumbentChecked);
}

// With a relative gap tolerance of 0.5, stein27 stops at a gap of at most
// 50 percent, long before its proof of optimality.
TEST(BranchCutStopTest, TheRelativeGapStopsStein27Early) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip("stein27", p));
    MipSettings exact;
    exact.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
    const MipOutcome proof = SolveMip(p, exact);
    ASSERT_EQ(proof.code, 0);
    MipSettings loose;
    loose.dbls = {{VnlPrmDbMipTolRelGap, 0.5}};
    const MipOutcome o = SolveMip(p, loose);
    EXPECT_EQ(o.code, VnlRetMipGap);
    EXPECT_TRUE(o.Logged("Mixed integer optimizer stopped due to relative gap limit"));
    EXPECT_LE(o.Info(VnlInfoDbMipGapRel), 50.0);
    EXPECT_GT(o.Info(VnlInfoDbMipGapRel), 0.0);
    EXPECT_LT(o.nodes * 10, proof.nodes);
    ExpectKeptIncumbent(p, o);
}

}  // namespace
}  // namespace mipsolver::test
