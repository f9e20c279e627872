#include "model/MipSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/OptimizeDriver.h"
#include "model/PrmTables.h"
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

// Records the events it hears through Callback and through its own poll.
struct Polled : MipSolverCallback {
    void Callback(MipSolver*, int32_t where) override { viaCallback.push_back(where); }
    Poll DirectPoll(MipSolver* s) override {
        solver = s;
        return &poll;
    }
    static int32_t poll(int32_t where, void*, void* user) {
        static_cast<Polled*>(user)->viaPoll.push_back(where);
        return 0;
    }
    MipSolver* solver = nullptr;
    std::vector<int32_t> viaCallback, viaPoll;
};

// A sole receiver of every event with a poll of its own hears the run through
// the poll, which gets the receiver as its user data; beside a second
// receiver it is reached through the dispatch again, and so is the second.
TEST_F(MipSolverTest, ASoleReceiverWithAPollOfItsOwnIsPolledWithoutTheDispatch) {
    load();
    Polled polled;
    solver.AddCallback(&polled, VnlWhereEverywhere);
    script.events = {VnlWhereOptStart, VnlWhereTick};
    solver.Optimize();
    EXPECT_EQ(polled.solver, &solver);
    EXPECT_EQ(polled.viaPoll, (std::vector<int32_t>{VnlWhereOptStart, VnlWhereTick}));
    EXPECT_TRUE(polled.viaCallback.empty());
    Recorder tick(calls, 2);
    solver.AddCallback(&tick, VnlWhereTick);
    polled.viaPoll.clear();
    solver.Optimize();
    EXPECT_TRUE(polled.viaPoll.empty());
    EXPECT_EQ(polled.viaCallback, (std::vector<int32_t>{VnlWhereOptStart, VnlWhereTick}));
    EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>{{2, VnlWhereTick}}));
}

// A solver heard by one receiver of every event calls it straight; once a
// second registers (here from inside the first's call) both are reached, in
// the same dispatch and after it, and a receiver of one event hears only it.
TEST_F(MipSolverTest, ASoleReceiverOfEveryEventHandsOverToTheWalkWhenAnotherRegisters) {
    load();
    Recorder all(calls, 1), tick(calls, 2);
    solver.AddCallback(&all, VnlWhereEverywhere);
    EXPECT_EQ(MipSolver::DispatchCallback(VnlWhereOptStart, nullptr, &solver), 0);
    all.onCall = [&] {
        solver.AddCallback(&tick, VnlWhereTick);
        all.onCall = nullptr;
    };
    EXPECT_EQ(MipSolver::DispatchCallback(VnlWhereTick, nullptr, &solver), 0);
    EXPECT_EQ(MipSolver::DispatchCallback(VnlWhereOptStart, nullptr, &solver), 0);
    EXPECT_EQ(MipSolver::DispatchCallback(VnlWhereTick, nullptr, &solver), 0);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>{{1, VnlWhereOptStart},
                                                           {1, VnlWhereTick},
                                                           {2, VnlWhereTick},
                                                           {1, VnlWhereOptStart},
                                                           {1, VnlWhereTick},
                                                           {2, VnlWhereTick}}));
    // A sole receiver of one event is not called for another.
    MipSolver other;
    Recorder only(calls, 3);
    other.AddCallback(&only, VnlWhereTick);
    calls.clear();
    EXPECT_EQ(MipSolver::DispatchCallback(VnlWhereOptStart, nullptr, &other), 0);
    EXPECT_EQ(MipSolver::DispatchCallback(VnlWhereTick, nullptr, &other), 0);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int32_t>>{{3, VnlWhereTick}}));
}

// Rows appended with their data, after rows and coefficients made one at a
// time: bounds, keys and entries land in the rows they name.
TEST_F(MipSolverTest, RowsAppendedWithTheirDataHoldTheirBoundsAndCoefficients) {
    load();
    const int32_t keys[2] = {VnlBndUp, VnlBndFx};
    const double lower[2] = {0.0, 3.0};
    const double upper[2] = {4.0, 3.0};
    const int64_t starts[3] = {0, 1, 3};
    const int32_t columns[3] = {1, 1, 0};
    const double values[3] = {5.0, -1.0, 1.0};
    solver.AddRows(2, keys, lower, upper, starts, columns, values);
    const double expected[3][2] = {{1.0, 2.0}, {0.0, 5.0}, {1.0, -1.0}};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j) EXPECT_EQ(solver.GetCoefficient(i, j), expected[i][j]) << i << ", " << j;
    // min x + y with x + 2y >= 2, 5y <= 4, x - y = 3: y = 0, x = 3.
    OptimizeDriver::SetScript(nullptr, nullptr);
    solver.Optimize();
    ASSERT_EQ(solver.GetSolutionStatus(), VnlSolStatOpt);
    EXPECT_NEAR(solver.GetPrimalValue(0), 3.0, 1e-9);
    EXPECT_NEAR(solver.GetPrimalValue(1), 0.0, 1e-9);
    EXPECT_NEAR(solver.GetPrimalObjective(), 3.0, 1e-9);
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


// --- One solver solving LP after LP ---

namespace reuse {

// A sparse LP drawn from a seed: short rows (singletons and doubletons among
// them, so that the presolve reduces), row sides around a point the bounds
// hold, so that it is feasible unless made infeasible on purpose by two rows
// that contradict each other, and bounded.
struct RandomLp {
    int32_t rows = 0, cols = 0;
    std::vector<int32_t> rowOf, colOf;
    std::vector<double> value;
    std::vector<int32_t> colKeys, rowKeys;
    std::vector<double> colLower, colUpper, rowLower, rowUpper, costs;

    RandomLp(uint32_t seed, int32_t m, int32_t n, bool infeasible) : rows(m + (infeasible ? 2 : 0)), cols(n) {
        uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
        const auto draw = [&](uint32_t range) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<uint32_t>((state >> 33) % range);
        };
        std::vector<double> point(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) {
            const double upper = 1.0 + draw(9);
            point[static_cast<size_t>(j)] = draw(static_cast<uint32_t>(upper) + 1);
            const uint32_t kind = draw(5);
            colKeys.push_back(kind == 0 ? VnlBndLo : kind == 1 ? VnlBndFx : VnlBndRa);
            colLower.push_back(kind == 1 ? point[static_cast<size_t>(j)] : 0.0);
            colUpper.push_back(kind == 0 ? 1e30 : kind == 1 ? point[static_cast<size_t>(j)] : upper);
            // A column without an upper bound costs nothing less than 0:
            // every LP has a finite optimum.
            costs.push_back(static_cast<double>(draw(21)) - (kind == 0 ? 0.0 : 10.0));
        }
        for (int32_t i = 0; i < m; ++i) {
            const int32_t length = 1 + static_cast<int32_t>(draw(std::min<uint32_t>(static_cast<uint32_t>(n), 5)));
            double activity = 0.0;
            std::vector<int32_t> used;
            for (int32_t e = 0; e < length; ++e) {
                const auto j = static_cast<int32_t>(draw(static_cast<uint32_t>(n)));
                if (std::find(used.begin(), used.end(), j) != used.end()) continue;
                used.push_back(j);
                const double a = static_cast<double>(draw(7)) - 3.0;
                if (a == 0.0) continue;
                rowOf.push_back(i);
                colOf.push_back(j);
                value.push_back(a);
                activity += a * point[static_cast<size_t>(j)];
            }
            const uint32_t kind = draw(4);
            rowKeys.push_back(kind == 0 ? VnlBndFx : kind == 1 ? VnlBndUp : kind == 2 ? VnlBndLo : VnlBndRa);
            rowLower.push_back(kind == 1 ? -1e30 : activity - (kind == 0 ? 0.0 : draw(3)));
            rowUpper.push_back(kind == 2 ? 1e30 : activity + (kind == 0 ? 0.0 : draw(3)));
        }
        if (infeasible) {
            // x0 + x1 <= 1 and x0 + x1 >= 3.
            for (int32_t i = m; i < m + 2; ++i)
                for (int32_t j = 0; j < 2; ++j) {
                    rowOf.push_back(i);
                    colOf.push_back(j);
                    value.push_back(1.0);
                }
            rowKeys.push_back(VnlBndUp);
            rowLower.push_back(-1e30);
            rowUpper.push_back(1.0);
            rowKeys.push_back(VnlBndLo);
            rowLower.push_back(3.0);
            rowUpper.push_back(1e30);
        }
    }

    void loadInto(MipSolver& solver) const {
        solver.Clear();
        solver.AddColumns(cols);
        solver.AddRows(rows);
        for (size_t k = 0; k < value.size(); ++k) solver.SetCoefficient(rowOf[k], colOf[k], value[k]);
        solver.SetObjective(costs.data());
        solver.SetColumnBoundKeys(colKeys.data());
        solver.SetColumnLowerBounds(colLower.data());
        solver.SetColumnUpperBounds(colUpper.data());
        solver.SetRowBoundKeys(rowKeys.data());
        solver.SetRowLowerBounds(rowLower.data());
        solver.SetRowUpperBounds(rowUpper.data());
        solver.SortMatrix();
    }
};

// What a solve gives back, bit for bit.
struct Outcome {
    int32_t code = VnlRetOk;
    int32_t status = 0;
    int64_t iterations = 0;
    double objective = 0.0;
    std::vector<double> primal;
    bool operator==(const Outcome&) const = default;
};

Outcome solve(MipSolver& solver, const RandomLp& lp) {
    lp.loadInto(solver);
    Outcome outcome;
    try {
        solver.Optimize();
    } catch (const MipSolverException& e) {
        outcome.code = e.GetCode();
    }
    outcome.status = solver.GetSolutionStatus();
    outcome.iterations = solver.GetHandle().model->GetInfoInt().entries[VnlInfoIntSimIter].value;
    if (outcome.status == VnlSolStatOpt) {
        outcome.objective = solver.GetPrimalObjective();
        for (int32_t j = 0; j < lp.cols; ++j) outcome.primal.push_back(solver.GetPrimalValue(j));
    }
    return outcome;
}

}  // namespace reuse

// A solver that keeps its arrays and presolve storage from solve to solve
// answers every LP as a new solver does: sizes grow and shrink, rows and
// columns change in number, and an infeasible LP comes between.
TEST(MipSolverReuseTest, EverySolveOfAReusedSolverEqualsAFreshSolversSolve) {
    struct Case {
        int32_t rows, cols;
        bool infeasible;
    };
    const std::vector<Case> cases = {{3, 5, false},  {12, 20, false}, {40, 60, false}, {8, 4, false},
                                     {2, 2, false},  {25, 10, true},  {30, 45, false}, {1, 3, false},
                                     {60, 80, false}, {6, 9, true},   {5, 30, false},  {18, 18, false}};
    for (const uint32_t seed : {1u, 2u, 3u}) {
        MipSolver reused;
        reused.SetPrmInt(VnlPrmIntLogLevel, 0);
        int optimal = 0;
        for (size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", LP " + std::to_string(k));
            const reuse::RandomLp lp(seed * 100 + static_cast<uint32_t>(k), cases[k].rows, cases[k].cols,
                                     cases[k].infeasible);
            MipSolver fresh;
            fresh.SetPrmInt(VnlPrmIntLogLevel, 0);
            const reuse::Outcome expected = reuse::solve(fresh, lp);
            const reuse::Outcome got = reuse::solve(reused, lp);
            EXPECT_EQ(got.code, expected.code);
            EXPECT_EQ(got.status, expected.status);
            EXPECT_EQ(got.iterations, expected.iterations);
            EXPECT_EQ(got.objective, expected.objective);
            EXPECT_EQ(got.primal, expected.primal);
            if (cases[k].infeasible) {
                EXPECT_NE(expected.status, VnlSolStatOpt);
            }
            optimal += expected.status == VnlSolStatOpt;
        }
        // The feasible LPs are solved, not all refused alike.
        EXPECT_GE(optimal, 8);
    }
}

}  // namespace
}  // namespace mipsolver::test
