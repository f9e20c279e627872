#include "model/MipSolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <functional>
#include <utility>
#include <vector>

#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/OptimizeDriver.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

// Records (name, event) for every call.
struct Recorder : MipSolverCallback {
    Recorder(std::vector<std::pair<int, int32_t>>& calls, int name) : calls(calls), name(name) {}
    void Callback(MipSolver*, int32_t where) override {
        calls.emplace_back(name, where);
        if (onCall) onCall();
    }
    std::vector<std::pair<int, int32_t>>& calls;
    int name;
    std::function<void()> onCall;
};

// A driver script that raises the given events through the model's callback
// and answers with code.
struct Script {
    std::vector<int32_t> events;
    int32_t code = VnlRetOk;
    bool interruptedAtStart = false;
    bool interruptedAtEnd = false;

    static void run(OptimizeDriver& d, bool, void* self) {
        auto* s = static_cast<Script*>(self);
        s->interruptedAtStart = d.env->IsInterrupted();
        for (const int32_t e : s->events) EXPECT_EQ(d.callback(e, nullptr, d.callbackUserData), 0);
        s->interruptedAtEnd = d.env->IsInterrupted();
        d.returnCode = s->code;
    }
};

struct MipSolverTest : ::testing::Test {
    MipSolverTest() { OptimizeDriver::SetScript(&Script::run, &script); }
    ~MipSolverTest() override { OptimizeDriver::SetScript(nullptr, nullptr); }

    void load() {
        solver.AddRows(1);
        solver.AddColumns(2);
        solver.SetCoefficient(0, 1, 2.0);
        solver.SetCoefficient(0, 0, 1.0);
        const int32_t keys[2] = {VnlBndLo, VnlBndLo};
        solver.SetColumnBoundKeys(keys);
        solver.SetRowBoundKeys(keys);
        const double lower[1] = {2.0};
        solver.SetRowLowerBounds(lower);
        const double costs[2] = {1.0, 1.0};
        solver.SetObjective(costs);
    }

    Script script;
    MipSolver solver;
    std::vector<std::pair<int, int32_t>> calls;
};

TEST_F(MipSolverTest, CallbacksReceiveTheirEventsInRegistrationOrder) {
    load();
    Recorder all(calls, 1), dualLog(calls, 2), late(calls, 3);
    solver.AddCallback(&all, VnlWhereEverywhere);
    solver.AddCallback(&dualLog, VnlWhereOptSimDualLog);
    solver.AddCallback(&all, VnlWhereEverywhere);
    bool added = false;
    dualLog.onCall = [&] {
        if (!added) solver.AddCallback(&late, VnlWhereOptSimDualLog);  // reached in the same dispatch
        added = true;
    };
    script.events = {VnlWhereOptStart, VnlWhereOptSimDualLog};
    solver.Optimize();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>{{1, VnlWhereOptStart},
                                                           {1, VnlWhereOptStart},
                                                           {1, VnlWhereOptSimDualLog},
                                                           {2, VnlWhereOptSimDualLog},
                                                           {1, VnlWhereOptSimDualLog},
                                                           {3, VnlWhereOptSimDualLog}}));
    EXPECT_EQ(MipSolver::DispatchCallback(VnlWhereTick, nullptr, &solver), 0);
}

TEST_F(MipSolverTest, AnEarlyInterruptIsDiscardedAndOneFromACallbackReachesTheRun) {
    load();
    solver.Interrupt();
    solver.Optimize();
    EXPECT_FALSE(script.interruptedAtStart);
    Recorder stopper(calls, 1);
    stopper.onCall = [&] { solver.Interrupt(); };
    solver.AddCallback(&stopper, VnlWhereTick);
    script.events = {VnlWhereTick};
    solver.Optimize();
    EXPECT_FALSE(script.interruptedAtStart);
    EXPECT_TRUE(script.interruptedAtEnd);
}

TEST_F(MipSolverTest, ErrorsOfOptimizeAndWriteProblemArriveAsMipSolverException) {
    load();
    for (const int32_t code : {int32_t(VnlRetSimIterLimit), int32_t(VnlRetMaxNodes), int32_t(VnlRetTimeLimit)}) {
        script.code = code;
        try {
            solver.Optimize();
            ADD_FAILURE() << "no exception for " << code;
        } catch (const MipSolverException& e) {
            EXPECT_EQ(e.GetCode(), script.code);
        }
    }
    // A MIP goes through branch and cut and ends optimal.
    OptimizeDriver::SetScript(nullptr, nullptr);
    const int32_t types[2] = {VnlVarTypeInt, VnlVarTypeCont};
    solver.SetColumnTypes(types);
    solver.Optimize();
    EXPECT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
    // A MIP has no dual to write: the call writes nothing and succeeds.
    const std::string file = ::testing::TempDir() + "mip_solver_test_model.lp";
    std::remove(file.c_str());
    solver.WriteProblem((::testing::TempDir() + "mip_solver_test_model.dua.lp").c_str());
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST_F(MipSolverTest, ForwardedOperationsReachTheModel) {
    load();
    EXPECT_EQ(solver.GetCoefficient(0, 1), 2.0);
    solver.SortMatrix();
    EXPECT_EQ(solver.GetCoefficient(0, 0), 1.0);
    MipModel& model = *solver.GetHandle().model;
    EXPECT_EQ(model.NumRows(), 1);
    EXPECT_EQ(model.GetRowData().GetLowerBounds()[0], 2.0);
    EXPECT_EQ(model.GetColumnData().GetCosts()[1], 1.0);
    EXPECT_EQ(solver.GetHandle().rootEnv, model.GetRootEnv());
    const int32_t types[2] = {VnlVarTypeInt, VnlVarTypeCont};
    solver.SetColumnTypes(types);
    solver.SetPrmInt(VnlPrmIntMipSolveAsLP, 1);
    solver.Optimize();
    EXPECT_EQ(solver.GetPrimalObjective(), 0.0);  // the script leaves the solution at 0
    EXPECT_EQ(solver.GetPrimalValue(1), 0.0);
    solver.Clear();
    EXPECT_EQ(model.NumRows(), 0);
}

}  // namespace
}  // namespace mipsolver::test
