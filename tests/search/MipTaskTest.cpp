#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../moves/MoveTestSupport.h"
#include "kernel/Logger.h"
#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/OptimizeDriver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "search/LpBuilder.h"
#include "search/MipTask.h"
#include "search/Solution.h"
#include "solution/MipSolution.h"

namespace tarvek {
namespace {

using testing::SearchState;

// Answers the LP/MIP solver's optimize in place of the drivers: the step
// fills the solution and information items and returns the code.
struct ScriptedSolve {
    ScriptedSolve() { mipsolver::OptimizeDriver::SetScript(&run, this); }
    ~ScriptedSolve() { mipsolver::OptimizeDriver::SetScript(nullptr, nullptr); }
    static void run(mipsolver::OptimizeDriver& d, bool mip, void* self) {
        auto* s = static_cast<ScriptedSolve*>(self);
        s->mip.push_back(mip);
        d.returnCode = s->step(d);
    }
    std::vector<bool> mip;
    std::function<int32_t(mipsolver::OptimizeDriver&)> step;
};

// Maximise x + y, x float in [0, 8], y integer in [0, 8], x + y <= 10: the
// relaxation is exact, its optimum 10. The task's log lines go to a file.
struct MipTaskTest : ::testing::Test {
    void SetUp() override {
        x = s.b.floatDecision(0.0, 8.0);
        y = s.b.intDecision(0, 8);
        sum = s.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)});
        s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(10.0)));
        s.b.objective(sum, 1);
        s.build();
        builder = std::make_unique<LpBuilder>(s.dag->graph(), s.dag.get(), &cell);
        task = std::make_unique<MipTask>(builder.get(), s.dag.get(), &cell, s.incremental);
        // CTest runs each test in its own process at the same time: one file
        // per test and process, so that no run reads or removes another's.
        logPath = ::testing::TempDir() + "mip_task_test_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                  std::to_string(::getpid()) + ".log";
        logger.setVerbosity(87);
        logger.setLogFile(logPath);
        task->logger = &logger;
    }
    void TearDown() override {
        task.reset();
        logger.setLogFile("");
        std::remove(logPath.c_str());
    }

    // The optimum x = 2, y = 8 with the given status. The relaxation keeps y
    // integer, so the MIP driver answers: the solution goes into its pool,
    // which the model reads back; branch and cut reports its best bound
    // (the solver minimises the negated objective) and, when given, the
    // time it ran.
    int32_t optimum(mipsolver::OptimizeDriver& d, int32_t status, double bestBound = -10.0,
                    double branchCutTime = 0.0) {
        mipsolver::MipSolution& sol = *d.solution;
        for (int32_t j = 0; j < d.numColumns; ++j) sol.GetXx()[j] = 0.0;
        sol.GetXx()[builder->columnOf(x)] = 2.0;
        sol.GetXx()[builder->columnOf(y)] = 8.0;
        sol.GetXx()[builder->columnOf(sum)] = 10.0;
        sol.SetStatus(status);
        if (!solve.mip.empty() && solve.mip.back()) {
            sol.SetDefined();
            d.primalPool->Insert(sol, *d.rowData, *d.columnData, d.objConstant, nullptr, 0, 0, false);
            d.primalPool->SetStatus(status);
            d.dblInfo->MarkSet(mipsolver::VnlInfoDbMipBoundLP).value = bestBound;
            d.dblInfo->MarkSet(mipsolver::VnlInfoDbMipBranchCutTime).value = branchCutTime;
        }
        d.dblInfo->MarkSet(mipsolver::VnlInfoDbPrimObj).value = -10.0;
        return mipsolver::VnlRetOk;
    }

    std::vector<std::string> lines() const {
        std::ifstream in(logPath);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }
    bool logged(const std::string& line) const {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }
    double objective() const { return wordToDouble(s.incremental->objectiveValues()[0]); }

    SearchState s;
    uint32_t x = 0, y = 0, sum = 0;
    uint32_t cell = 1;
    std::unique_ptr<LpBuilder> builder;
    std::unique_ptr<MipTask> task;
    Logger logger;
    std::string logPath;
    ScriptedSolve solve;
};

TEST_F(MipTaskTest, TheOptimumIsReadBackAndBoundsTheObjectiveInTheModelsSense) {
    ASSERT_TRUE(task->isModelCreated());
    ASSERT_TRUE(task->isBoundValid());
    solve.step = [&](mipsolver::OptimizeDriver& d) { return optimum(d, mipsolver::VnlSolStatOpt); };
    task->run();
    // The integer decision stays integer: the MIP driver ran, not the LP one.
    EXPECT_EQ(solve.mip, std::vector<bool>{true});
    EXPECT_EQ(wordToDouble(s.dag->value(x)), 2.0);
    EXPECT_EQ(s.dag->value(y), 8);
    EXPECT_EQ(objective(), 10.0);
    EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
    // The bound is branch and cut's, negated back for the maximised
    // objective.
    EXPECT_EQ(task->bound(), 10.0);
    EXPECT_TRUE(task->reachedBound());
    EXPECT_TRUE(logged("MIP task ended after 0s"));
    EXPECT_TRUE(logged("MIP task succeeded to read solution with status \"1\" and objective value -10"));
    EXPECT_TRUE(logged("MIP bound found : 10"));
}

TEST_F(MipTaskTest, AFeasibleSolutionOfALimitedSolveIsReadButProvesNoBound) {
    solve.step = [&](mipsolver::OptimizeDriver& d) {
        optimum(d, mipsolver::VnlSolStatPrimFeas);
        return static_cast<int32_t>(mipsolver::VnlRetTimeLimit);
    };
    task->run();
    EXPECT_EQ(objective(), 10.0);
    EXPECT_TRUE(std::isnan(task->bound()));
    EXPECT_FALSE(task->reachedBound());
    EXPECT_TRUE(logged("MIP bound found : nan"));
}

// Branch and cut stopped on its time limit still proves its best bound: 10.5
// in the model's sense, which the incumbent 10 does not attain. A solve
// stopped before branch and cut ran (no time on its clock) proves nothing,
// whatever the item holds.
TEST_F(MipTaskTest, ALimitedBranchAndCutProvesItsBestBound) {
    for (const double branchCutTime : {0.25, 0.0}) {
        solve.step = [&](mipsolver::OptimizeDriver& d) {
            optimum(d, mipsolver::VnlSolStatIntFeas, -10.5, branchCutTime);
            return static_cast<int32_t>(mipsolver::VnlRetTimeLimit);
        };
        task->run();
        EXPECT_EQ(objective(), 10.0);
        if (branchCutTime > 0.0) {
            EXPECT_EQ(task->bound(), 10.5);
        } else {
            EXPECT_TRUE(std::isnan(task->bound()));
        }
        EXPECT_FALSE(task->reachedBound());
    }
}

TEST_F(MipTaskTest, ASolveStoppedWithoutSolutionLeavesTheBestSolutionAlone) {
    const std::vector<int64_t> before = s.incremental->objectiveValues();
    solve.step = [](mipsolver::OptimizeDriver&) { return static_cast<int32_t>(mipsolver::VnlRetUserTerm); };
    task->run();
    EXPECT_EQ(s.incremental->objectiveValues(), before);
    EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
    EXPECT_TRUE(logged("MIP task failed to read solution"));
    EXPECT_FALSE(task->reachedBound());
}

TEST_F(MipTaskTest, AFailureOtherThanALimitLeavesTheRunWithItsCode) {
    solve.step = [](mipsolver::OptimizeDriver&) { return static_cast<int32_t>(mipsolver::VnlRetUnSupport); };
    try {
        task->run();
        FAIL() << "no exception";
    } catch (const mipsolver::MipSolverException& e) {
        EXPECT_EQ(e.GetCode(), mipsolver::VnlRetUnSupport);
    }
}

TEST_F(MipTaskTest, NumericalTroubleTheSolverCannotMendProvesNothingAndEndsNoSolve) {
    solve.step = [&](mipsolver::OptimizeDriver& d) {
        optimum(d, mipsolver::VnlSolStatPrimFeas);
        return static_cast<int32_t>(mipsolver::VnlRetNumerical);
    };
    EXPECT_NO_THROW(task->run());
    EXPECT_TRUE(std::isnan(task->bound()));
    EXPECT_FALSE(task->provedInfeasible());
    EXPECT_FALSE(task->reachedBound());
}

// A relaxation proved unbounded is settled by a second solve without
// objective, whose best bound (0 in the solver's sense) bounds nothing: the
// incumbent 10 "reached" it, and a stop of that second solve once ended an
// unbounded model OPTIMAL. Whether the second solve finds its point or is
// stopped first, the task proves no bound.
TEST_F(MipTaskTest, ARelaxationProvedUnboundedProvesNoBound) {
    struct Case {
        const char* name;
        int32_t settlingStatus;
        int32_t settlingCode;
        bool unboundedProved;
    };
    const std::vector<Case> cases = {
        {"settled by a point", mipsolver::VnlSolStatIntFeas, mipsolver::VnlRetOk, true},
        {"settling solve stopped", mipsolver::VnlSolStatUnk, mipsolver::VnlRetUserTerm, false},
    };
    for (const Case& c : cases) {
        solve.mip.clear();
        solve.step = [&](mipsolver::OptimizeDriver& d) {
            if (solve.mip.size() == 1) {
                d.solution->SetStatus(mipsolver::VnlSolStatIntUnBndInf);
                d.primalPool->SetStatus(mipsolver::VnlSolStatIntUnBndInf);
                return static_cast<int32_t>(mipsolver::VnlRetOk);
            }
            optimum(d, c.settlingStatus, 0.0, 0.25);
            return c.settlingCode;
        };
        task->run();
        EXPECT_EQ(solve.mip.size(), 2u) << c.name;
        EXPECT_EQ(task->provedUnbounded(), c.unboundedProved) << c.name;
        EXPECT_FALSE(task->provedInfeasible()) << c.name;
        EXPECT_TRUE(std::isnan(task->bound())) << c.name;
        EXPECT_FALSE(task->reachedBound()) << c.name;
    }
}

// The run control's side of a turn: counts the calls and stops the task
// where asked.
struct StoppingCallback : TaskCallback {
    explicit StoppingCallback(MipTask& t) : task(t) {}
    void beforeRun() override {
        ++before;
        if (stopBefore) task.stop();
    }
    void afterRun() override { ++after; }
    void afterIteration() override {
        ++iterations;
        if (stopAtEvent) task.stop();
    }
    MipTask& task;
    bool stopBefore = false, stopAtEvent = false;
    int before = 0, after = 0, iterations = 0;
};

TEST_F(MipTaskTest, AStopBeforeTheSolveSkipsItButTheTurnEndsAsUsual) {
    StoppingCallback callback(*task);
    callback.stopBefore = true;
    task->addCallback(&callback);
    solve.step = [&](mipsolver::OptimizeDriver& d) { return optimum(d, mipsolver::VnlSolStatOpt); };
    task->run();
    EXPECT_TRUE(solve.mip.empty());
    EXPECT_EQ(callback.before, 1);
    EXPECT_EQ(callback.after, 1);
    EXPECT_TRUE(logged("MIP task ended after 0s"));
    EXPECT_TRUE(logged("MIP task failed to read solution"));
}

TEST_F(MipTaskTest, EverySolverEventReachesTheRunControlAndAStopInterruptsTheSolve) {
    StoppingCallback callback(*task);
    task->addCallback(&callback);
    std::vector<bool> interrupted;
    solve.step = [&](mipsolver::OptimizeDriver& d) {
        d.callback(mipsolver::VnlWhereTick, nullptr, d.callbackUserData);
        interrupted.push_back(d.env->IsInterrupted());
        callback.stopAtEvent = true;
        d.callback(mipsolver::VnlWhereOptSimDualLog, nullptr, d.callbackUserData);
        interrupted.push_back(d.env->IsInterrupted());
        return static_cast<int32_t>(mipsolver::VnlRetUserTerm);
    };
    task->run();
    EXPECT_EQ(callback.iterations, 2);
    EXPECT_EQ(interrupted, (std::vector<bool>{false, true}));
}

// The LP's round-off: x and y in [0, 1] with x = y, minimising x + y, come
// back at 3e-11 and 1e-11 and z (in [0, 5], with z + x = 5) at 5 + 1e-11,
// outside its bound. Read within the solver's tolerances, x and y are 0 and
// z is 5: the row that the search compares relatively (3e-11 against 1e-11)
// is met, the read-back is feasible and attains the proven bound 5.
TEST(MipTaskRoundOffTest, ARelaxationSolvedToOptimalityIsReadBackWithinTheSolversRoundOff) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 1.0);
    const uint32_t y = s.b.floatDecision(0.0, 1.0);
    const uint32_t z = s.b.floatDecision(0.0, 5.0);
    s.b.constraint(s.b.binary(kindDoubleEq, x, y));
    const uint32_t zx = s.b.node(kindDoubleSum, {z, x}, {doubleToWord(0.0)});
    s.b.constraint(s.b.binary(kindDoubleEq, zx, s.b.doubleConstant(5.0)));
    const uint32_t sum = s.b.node(kindDoubleSum, {x, y, z}, {doubleToWord(0.0)});
    s.b.objective(sum, 0);
    s.build();
    uint32_t cell = 1;
    LpBuilder builder(s.dag->graph(), s.dag.get(), &cell);
    MipTask task(&builder, s.dag.get(), &cell, s.incremental);
    ASSERT_TRUE(task.isModelCreated());
    ASSERT_TRUE(task.isBoundValid());
    ScriptedSolve solve;
    solve.step = [&](mipsolver::OptimizeDriver& d) {
        mipsolver::MipSolution& sol = *d.solution;
        for (int32_t j = 0; j < d.numColumns; ++j) sol.GetXx()[j] = 0.0;
        sol.GetXx()[builder.columnOf(x)] = 3e-11;
        sol.GetXx()[builder.columnOf(y)] = 1e-11;
        sol.GetXx()[builder.columnOf(z)] = 5.0 + 1e-11;
        sol.GetXx()[builder.columnOf(sum)] = 5.0 + 5e-11;
        sol.SetStatus(mipsolver::VnlSolStatOpt);
        d.dblInfo->MarkSet(mipsolver::VnlInfoDbPrimObj).value = 5.0 + 5e-11;
        return static_cast<int32_t>(mipsolver::VnlRetOk);
    };
    task.run();
    EXPECT_EQ(wordToDouble(s.dag->value(x)), 0.0);
    EXPECT_EQ(wordToDouble(s.dag->value(y)), 0.0);
    EXPECT_EQ(wordToDouble(s.dag->value(z)), 5.0);
    EXPECT_EQ(s.incremental->violation().nbViolatedConstraints, 0u);
    EXPECT_TRUE(task.isReadBackFeasible());
    EXPECT_NEAR(task.bound(), 5.0, 1e-9);
    EXPECT_TRUE(task.reachedBound());
}

// Maximise x + 3y, x float in [0, 8], y integer in [0, 8], x + y <= 10.5,
// solved for real: the optimum 26.5 at y = 8, x = 2.5. With y fixed at v the
// relaxation's optimum is min(8, 10.5 - v) + 3v, whatever the task's own
// solution holds (its incumbent at y = 8 does not fit the others), also
// once the run control has stopped the task; the relaxation keeps its
// bounds afterwards, and a value outside them leaves no optimum.
TEST(MipTaskIntegerCheckTest, TheRelaxationsOptimumAtTheIntegersOfAPoint) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 8.0);
    const uint32_t y = s.b.intDecision(0, 8);
    const uint32_t sum = s.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)});
    s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(10.5)));
    const uint32_t three =
        s.b.node(kindDoubleScalarSum, {x, y}, {doubleToWord(1.0), doubleToWord(3.0), doubleToWord(0.0)});
    s.b.objective(three, 1);
    s.build();
    uint32_t cell = 1;
    LpBuilder builder(s.dag->graph(), s.dag.get(), &cell);
    MipTask task(&builder, s.dag.get(), &cell, s.incremental);
    ASSERT_TRUE(task.isModelCreated());
    ASSERT_TRUE(task.isBoundValid());
    task.run();
    ASSERT_NEAR(task.bound(), 26.5, 1e-6);
    ASSERT_TRUE(task.reachedBound());
    task.stop();
    const uint32_t yIndex = decisionIndex(s.dag->graph(), y);
    mipsolver::MipModel& model = *task.mipSolver()->GetHandle().model;
    const int32_t column = builder.columnOf(y);
    for (const int64_t v : {5, 2, 8, 0}) {
        s.root->setDecisionInt(yIndex, v);
        const double expected = std::min(8.0, 10.5 - static_cast<double>(v)) + 3.0 * static_cast<double>(v);
        EXPECT_NEAR(task.optimumAtIntegersOf(*s.root), expected, 1e-6) << "y = " << v;
        double lower = -1.0, upper = -1.0;
        model.GetColumnLowerBound(column, &lower);
        model.GetColumnUpperBound(column, &upper);
        EXPECT_EQ(lower, 0.0) << "y = " << v;
        EXPECT_EQ(upper, 8.0) << "y = " << v;
    }
    s.root->setDecisionInt(yIndex, 11);
    EXPECT_TRUE(std::isnan(task.optimumAtIntegersOf(*s.root)));
}

TEST(MipTaskNotStartedTest, WithoutLinearStructureOrWithTwoObjectivesNothingIsSolved) {
    for (const bool twoObjectives : {false, true}) {
        SearchState s;
        const uint32_t x = s.b.floatDecision(0.0, 8.0);
        s.b.objective(x, 0);
        if (twoObjectives) s.b.objective(s.b.floatDecision(0.0, 1.0), 1);
        s.build();
        uint32_t cell = 1;
        LpBuilder builder(s.dag->graph(), s.dag.get(), &cell);
        MipTask task(twoObjectives ? &builder : nullptr, s.dag.get(), &cell, s.incremental);
        EXPECT_FALSE(task.isModelCreated());
        EXPECT_EQ(task.mipSolver(), nullptr);
        EXPECT_EQ(cell, 1u);  // no seed drawn
        Logger logger;
        logger.setVerbosity(87);
        ::testing::internal::CaptureStdout();
        task.logger = &logger;
        task.run();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "MIP task was not started: too many objectives or linearizing structure not created\n");
        EXPECT_TRUE(std::isnan(task.bound()));
        EXPECT_FALSE(task.reachedBound());
    }
}

}  // namespace
}  // namespace tarvek
