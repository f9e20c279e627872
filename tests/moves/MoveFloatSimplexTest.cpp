// The moves whose values come from the simplex: a one-decision path decides
// that value alone, the full-simplex move refuses after its optimum until the
// objective changes, an LP the builder refused is never solved, bounds hold
// and the builder is empty after every outcome, and the search's time limit
// and a stop from another thread end a solve under way.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/LogEvent.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "moves/MoveFloatSimplex.h"
#include "moves/PathBuilder.h"
#include "search/Heuristic.h"
#include "search/LpBuilder.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

uint32_t doubleSum(SearchState& s, const std::vector<uint32_t>& operands) {
    return s.b.node(kindDoubleSum, operands, {doubleToWord(0.0)});
}

uint32_t weightedSum(SearchState& s, const std::vector<uint32_t>& operands, const std::vector<double>& weights) {
    std::vector<int64_t> words;
    for (double w : weights) words.push_back(doubleToWord(w));
    words.push_back(doubleToWord(0.0));
    return s.b.node(kindDoubleScalarSum, operands, words);
}

void constrain(SearchState& s, uint8_t kind, uint32_t left, double right) {
    s.b.constraint(s.b.binary(kind, left, s.b.doubleConstant(right)));
}

void commitDoubles(SearchState& s, const std::vector<std::pair<uint32_t, double>>& values) {
    for (const auto& [d, v] : values) s.dag->setDecisionValue(d, doubleToWord(v));
    s.dag->commit();
}

// The builder holds no selection: a build of what is selected has no column.
bool builderIsEmpty(LpBuilder& lp) {
    mipsolver::MipSolver probe;
    const bool empty = lp.buildAndLoad(probe, 0, false) && lp.numColumns() == 0 && lp.numRows() == 0;
    lp.reset();
    return empty;
}

// Maximise 3x + 2y with x + y <= 10, both in [0, 10]: freeing one decision
// alone, the LP raises it to 10 minus the other.
TEST(MoveFloatSimplexTest, AOnePathDecidesOneValueAlone) {
    SearchState s(7);
    const uint32_t x = s.b.floatDecision(0.0, 10.0);
    const uint32_t y = s.b.floatDecision(0.0, 10.0);
    constrain(s, kindDoubleLeq, doubleSum(s, {x, y}), 10.0);
    s.b.objective(weightedSum(s, {x, y}, {3.0, 2.0}), 1);
    s.build();
    commitDoubles(s, {{x, 2.0}, {y, 3.0}});
    LpBuilder lp(*s.structure);
    PathBuilder paths(s.structure.get(), PathBuilder::Kind::Float);
    MoveFloatPathSimplex move(1, 1, 0, &lp, &paths);
    int freedX = 0, freedY = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        ASSERT_TRUE(move.perform()) << attempt;
        const std::vector<uint32_t>& changed = s.dag->propagation().changedDecisions();
        ASSERT_EQ(changed.size(), 1u) << attempt;
        if (changed[0] == x) {
            ++freedX;
            EXPECT_NEAR(s.dag->doubleTValue(x), 7.0, 1e-9);
            EXPECT_EQ(s.dag->doubleTValue(y), 3.0);
        } else {
            ++freedY;
            EXPECT_NEAR(s.dag->doubleTValue(y), 8.0, 1e-9);
            EXPECT_EQ(s.dag->doubleTValue(x), 2.0);
        }
        move.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_GT(freedX, 0);
    EXPECT_GT(freedY, 0);
}

// x, y, z in [0, 10] with x + y + z = 10; objective 0 minimises x, objective
// 1 minimises y (with objective 0 held at its current value).
struct ThreeFloats : ::testing::Test {
    void SetUp() override {
        x = s.b.floatDecision(0.0, 10.0);
        y = s.b.floatDecision(0.0, 10.0);
        z = s.b.floatDecision(0.0, 10.0);
        constrain(s, kindDoubleEq, doubleSum(s, {x, y, z}), 10.0);
        s.b.objective(doubleSum(s, {x}), 0);
        s.b.objective(doubleSum(s, {y}), 0);
        s.build();
        commitDoubles(s, {{x, 4.0}, {y, 3.0}, {z, 3.0}});
        lp = std::make_unique<LpBuilder>(*s.structure);
        heuristic = std::make_unique<Heuristic>(s.dag.get(), &s.seed, s.incremental);
    }
    SearchState s;
    uint32_t x = 0, y = 0, z = 0;
    std::unique_ptr<LpBuilder> lp;
    std::unique_ptr<Heuristic> heuristic;
};

TEST_F(ThreeFloats, FullSimplexRefusesAfterItsOptimumUntilTheObjectiveChanges) {
    ASSERT_TRUE(s.fields.fullSimplexApplicable());
    MoveFloatFullSimplex move(s.structure.get(), lp.get());
    move.heuristic = heuristic.get();
    heuristic->objectiveIndex = 0;
    ASSERT_TRUE(move.perform());
    EXPECT_NEAR(s.dag->doubleTValue(x), 0.0, 1e-9);
    move.recordOutcome(MoveOutcome::Accepted);
    EXPECT_FALSE(move.perform());
    move.recordOutcome(MoveOutcome::Infeasible);
    // Another move walks away from the optimum: the LP stays solved.
    commitDoubles(s, {{x, 4.0}, {y, 3.0}, {z, 3.0}});
    EXPECT_FALSE(move.perform());
    move.recordOutcome(MoveOutcome::Infeasible);
    // The next objective: y goes to 0 and x stays within its value 4.
    heuristic->objectiveIndex = 1;
    ASSERT_TRUE(move.perform());
    EXPECT_NEAR(s.dag->doubleTValue(y), 0.0, 1e-9);
    EXPECT_LE(s.dag->doubleTValue(x), 4.0 + 1e-9);
    move.recordOutcome(MoveOutcome::Accepted);
    EXPECT_FALSE(move.perform());
    move.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_TRUE(builderIsEmpty(*lp));
}

// A column whose lower bound lies above its upper bound: the builder refuses
// the LP, and the half-loaded model is not solved into the decisions.
TEST(MoveFloatSimplexTest, AnLpTheBuilderRefusesIsNeverSolved) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 10.0);
    const uint32_t y = s.b.floatDecision(0.0, 10.0);
    constrain(s, kindDoubleLeq, doubleSum(s, {x, y}), 10.0);
    s.b.objective(weightedSum(s, {x, y}, {3.0, 2.0}), 1);
    s.bounds.push_back({y, doubleToWord(6.0), doubleToWord(5.0)});
    s.build();
    LpBuilder lp(*s.structure);
    MoveFloatFullSimplex move(s.structure.get(), &lp);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(move.perform()) << attempt;
        EXPECT_TRUE(s.dag->propagation().changedDecisions().empty()) << attempt;
        EXPECT_TRUE(move.needsRebuild) << attempt;
        move.recordOutcome(MoveOutcome::Infeasible);
    }
    EXPECT_TRUE(builderIsEmpty(lp));
}

// A 3 x 4 transportation LP with costs, started from a feasible point:
// random attempts of every simplex move, each propagated and decided at
// random, keep every flow within its bounds, leave the state consistent and
// the builder empty.
TEST(MoveFloatSimplexTest, BoundsAreKeptAndTheBuilderIsEmptyAfterEveryOutcome) {
    SearchState s(99);
    const std::vector<double> supply = {7, 5, 8}, demand = {5, 7, 6, 6};
    std::vector<std::vector<uint32_t>> flow(3, std::vector<uint32_t>(4));
    std::vector<uint32_t> all;
    std::vector<double> costs;
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            flow[i][j] = s.b.floatDecision(0.0, 5.0);
            all.push_back(flow[i][j]);
            costs.push_back(static_cast<double>(1 + (3 * i + 5 * j) % 7));
        }
        constrain(s, kindDoubleEq, doubleSum(s, flow[i]), supply[i]);
    }
    for (size_t j = 0; j < 4; ++j) constrain(s, kindDoubleLeq, doubleSum(s, {flow[0][j], flow[1][j], flow[2][j]}), demand[j]);
    s.b.objective(weightedSum(s, all, costs), 0);
    s.build();
    commitDoubles(s, {{flow[0][0], 4}, {flow[0][1], 3}, {flow[1][1], 3}, {flow[1][2], 2}, {flow[2][2], 3}, {flow[2][3], 5}});
    ASSERT_EQ(s.dag->committedViolations().nbViolatedConstraints, 0u);
    LpBuilder lp(*s.structure);
    PathBuilder paths(s.structure.get(), PathBuilder::Kind::Float);
    std::vector<std::unique_ptr<Move>> moves;
    moves.push_back(std::make_unique<MoveFloatPropagationSimplex>(&lp));
    // Every flow sits in a supply equality: one flow alone cannot change,
    // and a cycle through rows and columns closes after four flows.
    for (uint32_t k = 2; k <= 3; ++k) moves.push_back(std::make_unique<MoveFloatPathSimplex>(k, 1, 20, &lp, &paths));
    moves.push_back(std::make_unique<MoveFloatCycleSimplex>(4, 1, 20, &lp, &paths));
    moves.push_back(std::make_unique<MoveFloatFullSimplex>(s.structure.get(), &lp));
    uint32_t draw = 4242;
    std::vector<uint32_t> performed(moves.size(), 0);
    for (uint32_t step = 0; step < 600; ++step) {
        draw = draw * 1664525u + 1013904223u;
        const size_t m = (static_cast<uint64_t>(draw) * moves.size()) >> 32;
        Move& move = *moves[m];
        MoveOutcome outcome = MoveOutcome::Infeasible;
        if (move.perform()) {
            ++performed[m];
            for (uint32_t d : all) {
                const double v = s.dag->doubleTValue(d);
                ASSERT_TRUE(v >= 0.0 && v <= 5.0) << move.name() << " step " << step << ": " << v;
            }
            draw = draw * 1664525u + 1013904223u;
            outcome = !move.propagateAll() ? MoveOutcome::Infeasible
                      : (draw >> 30) == 0  ? MoveOutcome::Rejected
                                           : MoveOutcome::Accepted;
        }
        move.recordOutcome(outcome);
        ASSERT_TRUE(builderIsEmpty(lp)) << move.name() << " step " << step;
        ASSERT_TRUE(s.consistent(move.name() + " step " + std::to_string(step)));
    }
    for (size_t m = 0; m < moves.size(); ++m) EXPECT_GT(performed[m], 0u) << moves[m]->name();
}

// Minimise sum c_i x_i with sum x_i = demand and 0 <= x_i <= 10: the optimum
// fills the cheapest flows first. The costs 1 .. n reversed keep the greedy
// optimum away from any start.
struct GreedyLp {
    static constexpr uint32_t kFlows = 400;
    static constexpr double kDemand = 1234.5;
    SearchState s;
    std::vector<uint32_t> x;
    std::vector<double> costs;

    GreedyLp() {
        for (uint32_t i = 0; i < kFlows; ++i) {
            x.push_back(s.b.floatDecision(0.0, 10.0));
            costs.push_back(static_cast<double>(kFlows - i));
        }
        // Pairs of neighbours share a capacity, so that the LP is more than
        // its bounds.
        for (uint32_t i = 0; i + 1 < kFlows; i += 2) constrain(s, kindDoubleLeq, doubleSum(s, {x[i], x[i + 1]}), 15.0);
        constrain(s, kindDoubleEq, doubleSum(s, x), kDemand);
        s.b.objective(weightedSum(s, x, costs), 0);
        s.build();
    }
    // The greedy optimum: from the cheapest flow down, each pair taking 15
    // at most, the cheaper of the two 10.
    double optimum() const {
        double left = kDemand, total = 0.0;
        for (uint32_t i = kFlows; i >= 2 && left > 0; i -= 2) {
            const double cheap = std::min(10.0, left);
            left -= cheap;
            const double dear = std::min(5.0, left);
            left -= dear;
            total += cheap * costs[i - 1] + dear * costs[i - 2];
        }
        return total;
    }
    double objective() const { return s.dag->doubleValue(s.dag->graph().objectives[0]); }
};

// Registered on the move's solver after the search's callback: at the first
// pass of a solve it lets another thread ask for the stop and waits until it
// has, so that the stop arrives while the solve is under way.
struct StopDuringSolve final : mipsolver::MipSolverCallback {
    std::atomic<bool> armed{false};
    std::atomic<bool> started{false};
    std::atomic<bool> asked{false};
    void Callback(mipsolver::MipSolver*, int32_t) override {
        if (!armed.load(std::memory_order_acquire) || started.exchange(true)) return;
        while (!asked.load(std::memory_order_acquire)) std::this_thread::yield();
    }
};

// The run control of the test: stops the search once another thread has
// asked for it.
struct StopFlag final : TaskCallback {
    explicit StopFlag(Heuristic* h) : heuristic(h) {}
    void beforeRun() override {}
    void afterRun() override {}
    void afterIteration() override {
        ++heard;
        if (requested.load(std::memory_order_acquire)) heuristic->stop();
    }
    Heuristic* heuristic;
    std::atomic<bool> requested{false};
    int heard = 0;
};

TEST(MoveFloatSimplexTest, TheTimeLimitEndsASolveAndTheLpIsKept) {
    GreedyLp p;
    LpBuilder lp(*p.s.structure);
    Heuristic heuristic(p.s.dag.get(), &p.s.seed, p.s.incremental);
    MoveFloatFullSimplex move(p.s.structure.get(), &lp);
    move.heuristic = &heuristic;
    // The budget is spent before the first simplex pass.
    heuristic.timeLimit = 0;
    EXPECT_FALSE(move.perform());
    EXPECT_FALSE(move.needsRebuild);
    EXPECT_TRUE(p.s.dag->propagation().changedDecisions().empty());
    move.recordOutcome(MoveOutcome::Infeasible);
    heuristic.timeLimit = Heuristic::kNoTimeLimit;
    heuristic.stopRequested = false;
    // Slices of the simplex from there on reach the optimum.
    bool reached = false;
    for (int attempt = 0; attempt < 50 && !reached; ++attempt) {
        const bool moved = move.perform();
        move.recordOutcome(moved && move.propagateAll() ? MoveOutcome::Accepted : MoveOutcome::Infeasible);
        reached = move.lastWasOptimal;
    }
    ASSERT_TRUE(reached);
    EXPECT_NEAR(p.objective(), p.optimum(), 1e-6 * p.optimum());
}

TEST(MoveFloatSimplexTest, AStopFromAnotherThreadEndsASolveUnderWay) {
    GreedyLp p;
    LpBuilder lp(*p.s.structure);
    Heuristic heuristic(p.s.dag.get(), &p.s.seed, p.s.incremental);
    std::atomic<uint32_t> alert{0};
    heuristic.setAlert(&alert);
    StopFlag control(&heuristic);
    heuristic.addCallback(&control);
    MoveFloatFullSimplex move(p.s.structure.get(), &lp);
    move.heuristic = &heuristic;
    StopDuringSolve during;
    move.solver->AddCallback(&during, mipsolver::VnlWhereEverywhere);
    // The first attempt builds the LP and is stopped by the time limit at
    // once; then no iteration limit, so that only the stop can end the solve.
    heuristic.timeLimit = 0;
    EXPECT_FALSE(move.perform());
    move.recordOutcome(MoveOutcome::Infeasible);
    heuristic.timeLimit = Heuristic::kNoTimeLimit;
    heuristic.stopRequested = false;
    move.solver->SetPrmInt(mipsolver::VnlPrmIntSimMaxIter, 2000000000);
    during.armed.store(true, std::memory_order_release);
    std::thread stopper([&] {
        while (!during.started.load(std::memory_order_acquire)) std::this_thread::yield();
        control.requested.store(true, std::memory_order_release);
        alert.fetch_add(1, std::memory_order_release);
        during.asked.store(true, std::memory_order_release);
    });
    const bool moved = move.perform();
    stopper.join();
    EXPECT_FALSE(moved);
    EXPECT_FALSE(move.lastWasOptimal);
    EXPECT_FALSE(move.needsRebuild);
    EXPECT_GE(control.heard, 1);
    EXPECT_TRUE(heuristic.stopRequested);
    move.recordOutcome(MoveOutcome::Infeasible);
}

}  // namespace
}  // namespace tarvek
