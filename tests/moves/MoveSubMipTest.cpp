// The sub-MIP root-node move: on a model small enough for the sub-MIP to
// hold every decision, an optimal root node writes the optimum found by
// enumerating every point; the solve starts from the current point, so from
// the optimum it writes nothing else and from any feasible point nothing
// worse; a solve whose pool holds the optimum answers it; a sub-model the
// builder refuses is never solved; the search's time limit and a stop from
// another thread end a solve under way, which then fails the move.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/MipSolver.h"
#include "model/StatusKey.h"
#include "moves/MoveSubMip.h"
#include "search/Heuristic.h"
#include "search/LpBuilder.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

uint32_t nextDraw(uint32_t& state, uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint32_t>((static_cast<uint64_t>(state) * n) >> 32);
}

// A model maximising c.x under rows a.x <= capacity over the decisions x,
// with the point checks and reads the tests share.
struct KnapsackRowsMip {
    explicit KnapsackRowsMip(uint32_t seed) : s(seed) {}

    // Adds a row over x and its capacity to the model.
    void addRow(std::vector<int64_t> row, int64_t limit) {
        capacity.push_back(limit);
        s.b.constraint(s.b.binary(kindLeq, s.b.scalarSum(x, row), s.b.constant(limit)));
        rows.push_back(std::move(row));
    }
    int64_t value(const std::vector<int64_t>& v) const {
        int64_t total = 0;
        for (size_t j = 0; j < v.size(); ++j) total += costs[j] * v[j];
        return total;
    }
    bool feasible(const std::vector<int64_t>& v) const {
        for (size_t i = 0; i < rows.size(); ++i) {
            int64_t lhs = 0;
            for (size_t j = 0; j < v.size(); ++j) lhs += rows[i][j] * v[j];
            if (lhs > capacity[i]) return false;
        }
        return true;
    }
    std::vector<int64_t> tentative() const {
        std::vector<int64_t> v;
        for (uint32_t d : x) v.push_back(s.dag->tValue(d));
        return v;
    }
    std::vector<int64_t> committed() const {
        std::vector<int64_t> v;
        for (uint32_t d : x) v.push_back(s.dag->value(d));
        return v;
    }

    SearchState s;
    std::vector<uint32_t> x;
    std::vector<int64_t> costs, capacity;
    std::vector<std::vector<int64_t>> rows;
};

// Maximise c.x over booleans and integers in [0, kIntUpper] under rows
// a.x <= capacity with non-negative a: zero is feasible, the optimum is
// found by enumeration.
struct SmallMip : KnapsackRowsMip {
    static constexpr uint32_t kBools = 13;
    static constexpr uint32_t kInts = 3;
    static constexpr int64_t kIntUpper = 3;
    static constexpr uint32_t kRows = 4;

    explicit SmallMip(uint32_t instance) : KnapsackRowsMip(1000 + instance) {
        uint32_t state = 77 + 31 * instance;
        for (uint32_t j = 0; j < kBools; ++j) x.push_back(s.b.boolDecision());
        for (uint32_t j = 0; j < kInts; ++j) x.push_back(s.b.intDecision(0, kIntUpper));
        for (uint32_t j = 0; j < x.size(); ++j) costs.push_back(1 + static_cast<int64_t>(nextDraw(state, 20)));
        for (uint32_t i = 0; i < kRows; ++i) {
            std::vector<int64_t> row;
            int64_t total = 0;
            for (uint32_t j = 0; j < x.size(); ++j) {
                row.push_back(static_cast<int64_t>(nextDraw(state, 10)));
                total += row.back() * (j < kBools ? 1 : kIntUpper);
            }
            addRow(std::move(row), total / 3);
        }
        s.b.objective(s.b.scalarSum(x, costs), 1);
    }

    // Every point: 2^13 boolean settings times 4^3 integer ones.
    int64_t bruteForceOptimum() const {
        int64_t best = INT64_MIN;
        std::vector<int64_t> v(x.size(), 0);
        const uint64_t points = (uint64_t{1} << kBools) * 64;
        for (uint64_t code = 0; code < points; ++code) {
            uint64_t rest = code;
            for (uint32_t j = 0; j < kBools; ++j, rest >>= 1) v[j] = static_cast<int64_t>(rest & 1);
            for (uint32_t j = kBools; j < x.size(); ++j, rest >>= 2) v[j] = static_cast<int64_t>(rest & 3);
            if (feasible(v)) best = std::max(best, value(v));
        }
        return best;
    }
};

TEST(MoveSubMipTest, AnOptimalRootNodeWritesTheBruteForceOptimum) {
    uint32_t optimalSolves = 0;
    for (uint32_t instance = 0; instance < 8; ++instance) {
        SmallMip m(instance);
        m.s.build();
        ASSERT_TRUE(m.s.fields.subMipApplicable());
        const int64_t optimum = m.bruteForceOptimum();
        ASSERT_GT(optimum, 0) << instance;
        LpBuilder lp(*m.s.structure);
        MoveSubMipRootNode move(m.s.structure.get(), &lp);
        const bool moved = move.perform();
        EXPECT_EQ(move.nbSolves, 1u);
        const int32_t status = move.solver->GetSolutionStatus();
        if (status == mipsolver::VnlSolStatOpt) {
            ++optimalSolves;
            // Zero is the start: the optimum is a change.
            ASSERT_TRUE(moved) << instance;
            const std::vector<int64_t> v = m.tentative();
            EXPECT_TRUE(m.feasible(v)) << instance;
            EXPECT_EQ(m.value(v), optimum) << instance;
            ASSERT_TRUE(move.propagateAll());
            EXPECT_EQ(m.s.dag->tValue(m.s.dag->graph().objectives[0]), optimum) << instance;
        } else if (moved) {
            // An incumbent short of a proof: feasible, and no better than
            // the optimum.
            EXPECT_EQ(status, mipsolver::VnlSolStatIntFeas) << instance;
            const std::vector<int64_t> v = m.tentative();
            EXPECT_TRUE(m.feasible(v)) << instance;
            EXPECT_LE(m.value(v), optimum) << instance;
        }
        move.recordOutcome(moved ? MoveOutcome::Accepted : MoveOutcome::Infeasible);
        EXPECT_TRUE(m.s.consistent("instance " + std::to_string(instance)));
        // From the optimum, the next solve runs another seed over the same
        // sub-model, started from the current point: it answers an optimum
        // (this one, or another of the same value), never a worse incumbent.
        // The rollback leaves the optimum in place.
        if (status == mipsolver::VnlSolStatOpt) {
            const std::vector<int64_t> start = m.committed();
            const bool again = move.perform();
            const int32_t second = move.solver->GetSolutionStatus();
            EXPECT_TRUE(second == mipsolver::VnlSolStatOpt || second == mipsolver::VnlSolStatIntFeas) << instance;
            EXPECT_EQ(static_cast<int64_t>(std::lround(-move.solver->GetPrimalObjective())), optimum) << instance;
            if (again) {
                const std::vector<int64_t> v = m.tentative();
                EXPECT_TRUE(m.feasible(v)) << instance;
                EXPECT_EQ(m.value(v), optimum) << instance;
            }
            move.recordOutcome(MoveOutcome::Rejected);
            EXPECT_EQ(m.committed(), start) << instance;
            EXPECT_EQ(m.tentative(), start) << instance;
            EXPECT_TRUE(m.s.consistent("instance " + std::to_string(instance) + " again"));
        }
    }
    // The check must not be vacuous: several of these root nodes close.
    EXPECT_GE(optimalSolves, 3u);
}

// Maximise c.x over 80 booleans under 12 rows a.x <= capacity with
// non-negative a: too large for one root node to close, so that a root node
// left to itself often stops at an incumbent worse than a good start.
struct WideKnapsacks : KnapsackRowsMip {
    static constexpr uint32_t kBools = 80;
    static constexpr uint32_t kRows = 12;

    explicit WideKnapsacks(uint32_t instance) : KnapsackRowsMip(2000 + instance) {
        uint32_t state = 19 + 53 * instance;
        for (uint32_t j = 0; j < kBools; ++j) x.push_back(s.b.boolDecision());
        for (uint32_t j = 0; j < kBools; ++j) costs.push_back(10 + static_cast<int64_t>(nextDraw(state, 40)));
        for (uint32_t i = 0; i < kRows; ++i) {
            std::vector<int64_t> row;
            int64_t total = 0;
            for (uint32_t j = 0; j < kBools; ++j) {
                row.push_back(5 + static_cast<int64_t>(nextDraw(state, 30)));
                total += row.back();
            }
            addRow(std::move(row), total / 4);
        }
        s.b.objective(s.b.scalarSum(x, costs), 1);
    }
};

// The move climbs: each point it writes is accepted, and the next attempt
// starts from it. Whatever a root node ends with, no attempt writes a point
// worse than the one the search stands on, and every point written holds
// every row. (Left to itself, without the current point as its start, a
// root node of these models often ends at a worse incumbent.)
TEST(MoveSubMipTest, NoSolveWritesAPointWorseThanTheCurrentOne) {
    uint32_t attempts = 0, moved = 0;
    for (uint32_t instance = 0; instance < 4; ++instance) {
        WideKnapsacks m(instance);
        m.s.build();
        ASSERT_TRUE(m.s.fields.subMipApplicable());
        LpBuilder lp(*m.s.structure);
        MoveSubMipRootNode move(m.s.structure.get(), &lp);
        for (uint32_t attempt = 0; attempt < 8; ++attempt) {
            const std::vector<int64_t> before = m.committed();
            const bool wrote = move.perform();
            ++attempts;
            if (wrote) {
                ++moved;
                const std::vector<int64_t> v = m.tentative();
                EXPECT_TRUE(m.feasible(v)) << instance << " attempt " << attempt;
                EXPECT_GE(m.value(v), m.value(before)) << instance << " attempt " << attempt;
                ASSERT_TRUE(move.propagateAll());
                move.recordOutcome(MoveOutcome::Accepted);
            } else {
                move.recordOutcome(MoveOutcome::Infeasible);
                EXPECT_EQ(m.committed(), before) << instance << " attempt " << attempt;
            }
            ASSERT_TRUE(m.s.consistent("instance " + std::to_string(instance) + " attempt " + std::to_string(attempt)));
        }
    }
    EXPECT_EQ(attempts, 32u);
    // Not vacuous: the first attempt from zero writes a point on every model.
    EXPECT_GE(moved, 4u);
}

// The move's solver keeps its loaded sub-model and its pool after a solve.
// Solved again, under the node limit of one, the pool's optimum is its hot
// start: whatever the seed, the answer is that optimum, though a root node
// left to itself with another seed often stops at a worse incumbent.
TEST(MoveSubMipTest, AResolveStartingFromTheOptimumAnswersTheOptimum) {
    uint32_t checked = 0;
    for (uint32_t instance = 0; instance < 8; ++instance) {
        SmallMip m(instance);
        m.s.build();
        const int64_t optimum = m.bruteForceOptimum();
        LpBuilder lp(*m.s.structure);
        MoveSubMipRootNode move(m.s.structure.get(), &lp);
        move.perform();
        move.recordOutcome(MoveOutcome::Rejected);
        if (move.solver->GetSolutionStatus() != mipsolver::VnlSolStatOpt) continue;
        ++checked;
        for (int32_t k = 1; k <= 40; ++k) {
            move.solver->SetPrmInt(mipsolver::VnlPrmIntRandomSeed, 5000000 * k + 1);
            try {
                move.solver->Optimize();
            } catch (const mipsolver::MipSolverException& e) {
                ASSERT_EQ(e.GetCode(), mipsolver::VnlRetMaxNodes) << instance << " seed " << k;
            }
            const int32_t status = move.solver->GetSolutionStatus();
            ASSERT_TRUE(status == mipsolver::VnlSolStatOpt || status == mipsolver::VnlSolStatIntFeas)
                << instance << " seed " << k << " status " << status;
            std::vector<int64_t> v;
            for (uint32_t d : m.x)
                v.push_back(static_cast<int64_t>(std::lround(move.solver->GetPrimalValue(move.columns.at(d)))));
            EXPECT_TRUE(m.feasible(v)) << instance << " seed " << k;
            EXPECT_EQ(m.value(v), optimum) << instance << " seed " << k;
        }
    }
    EXPECT_GE(checked, 3u);
}

// A bound whose lower end lies above its upper end: the builder refuses the
// sub-model, which is then never solved.
TEST(MoveSubMipTest, ASubModelTheBuilderRefusesIsNeverSolved) {
    SmallMip m(0);
    m.s.bounds.push_back({m.x.back(), 3, 2});
    m.s.build();
    LpBuilder lp(*m.s.structure);
    MoveSubMipRootNode move(m.s.structure.get(), &lp);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(move.perform()) << attempt;
        EXPECT_TRUE(m.s.dag->propagation().changedDecisions().empty()) << attempt;
        move.recordOutcome(MoveOutcome::Infeasible);
    }
    EXPECT_EQ(move.nbSolves, 0u);
}

// Registered on the move's solver after the search's callback: at the first
// call of a solve it lets another thread ask for the stop and waits until it
// has, so that the stop arrives while the solve is under way.
struct StopDuringSolve final : mipsolver::MipSolverCallback {
    std::atomic<bool> started{false};
    std::atomic<bool> asked{false};
    void Callback(mipsolver::MipSolver*, int32_t) override {
        if (started.exchange(true)) return;
        while (!asked.load(std::memory_order_acquire)) std::this_thread::yield();
    }
};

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

// A row no point meets (the decisions sum to more than their upper bounds
// allow): every solve ends without a point; from the fifth in a row the
// move rests after each, for 1,000 of the search's iterations, then twice
// as many each time; a new phase (the count back at 0) ends the rest.
TEST(MoveSubMipTest, FruitlessSolvesRestTheMoveForDoublingIterationCounts) {
    SmallMip m(2);
    const std::vector<int64_t> ones(m.x.size(), 1);
    const auto most = static_cast<int64_t>(SmallMip::kBools + SmallMip::kInts * SmallMip::kIntUpper);
    m.s.b.constraint(m.s.b.binary(kindGeq, m.s.b.scalarSum(m.x, ones), m.s.b.constant(most + 1)));
    m.s.build();
    LpBuilder lp(*m.s.structure);
    Heuristic heuristic(m.s.dag.get(), &m.s.seed, m.s.incremental);
    MoveSubMipRootNode move(m.s.structure.get(), &lp);
    move.heuristic = &heuristic;
    std::vector<uint64_t> solvedAt;
    for (uint64_t iteration = 0; iteration < 16000; ++iteration) {
        heuristic.nbIterations = iteration;
        const uint64_t before = move.nbSolves;
        EXPECT_FALSE(move.perform()) << iteration;
        move.recordOutcome(MoveOutcome::Infeasible);
        if (move.nbSolves != before) solvedAt.push_back(iteration);
    }
    EXPECT_EQ(solvedAt, (std::vector<uint64_t>{0, 1, 2, 3, 4, 1004, 3004, 7004, 15004}));
    EXPECT_EQ(move.nbWithoutPoint, move.nbSolves);
    heuristic.nbIterations = 5;
    EXPECT_FALSE(move.perform());
    move.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_EQ(move.nbSolves, 10u);
}

// With more decisions than one attempt frees, each attempt holds another
// part of the model at the current point: a solve without a point makes no
// rest.
TEST(MoveSubMipTest, APartOfTheModelWithoutAPointMakesNoRest) {
    SearchState s(7);
    std::vector<uint32_t> x;
    for (int j = 0; j < 520; ++j) x.push_back(s.b.boolDecision());
    const std::vector<int64_t> ones(x.size(), 1);
    s.b.constraint(s.b.binary(kindGeq, s.b.scalarSum(x, ones), s.b.constant(521)));
    s.b.objective(s.b.scalarSum(x, ones), 1);
    s.build();
    LpBuilder lp(*s.structure);
    Heuristic heuristic(s.dag.get(), &s.seed, s.incremental);
    MoveSubMipRootNode move(s.structure.get(), &lp);
    move.heuristic = &heuristic;
    for (uint64_t iteration = 0; iteration < 5; ++iteration) {
        heuristic.nbIterations = iteration;
        EXPECT_FALSE(move.perform()) << iteration;
        move.recordOutcome(MoveOutcome::Infeasible);
    }
    EXPECT_EQ(move.nbSolves, 5u);
    EXPECT_EQ(move.nbWithoutPoint, 5u);
}

TEST(MoveSubMipTest, TheTimeLimitEndsTheSolveAndFailsTheMove) {
    SmallMip m(1);
    m.s.build();
    LpBuilder lp(*m.s.structure);
    Heuristic heuristic(m.s.dag.get(), &m.s.seed, m.s.incremental);
    MoveSubMipRootNode move(m.s.structure.get(), &lp);
    move.heuristic = &heuristic;
    heuristic.timeLimit = 0;
    EXPECT_FALSE(move.perform());
    EXPECT_EQ(move.nbSolves, 1u);
    EXPECT_TRUE(m.s.dag->propagation().changedDecisions().empty());
    move.recordOutcome(MoveOutcome::Infeasible);
    // Without the limit the same move solves.
    heuristic.timeLimit = Heuristic::kNoTimeLimit;
    heuristic.stopRequested = false;
    EXPECT_TRUE(move.perform());
    move.recordOutcome(MoveOutcome::Rejected);
}

TEST(MoveSubMipTest, AStopFromAnotherThreadEndsTheSolveUnderWay) {
    SmallMip m(2);
    m.s.build();
    LpBuilder lp(*m.s.structure);
    Heuristic heuristic(m.s.dag.get(), &m.s.seed, m.s.incremental);
    std::atomic<uint32_t> alert{0};
    heuristic.setAlert(&alert);
    StopFlag control(&heuristic);
    heuristic.addCallback(&control);
    MoveSubMipRootNode move(m.s.structure.get(), &lp);
    move.heuristic = &heuristic;
    StopDuringSolve during;
    move.solver->AddCallback(&during, mipsolver::VnlWhereEverywhere);
    std::thread stopper([&] {
        while (!during.started.load(std::memory_order_acquire)) std::this_thread::yield();
        control.requested.store(true, std::memory_order_release);
        alert.fetch_add(1, std::memory_order_release);
        during.asked.store(true, std::memory_order_release);
    });
    const bool moved = move.perform();
    stopper.join();
    EXPECT_FALSE(moved);
    EXPECT_TRUE(m.s.dag->propagation().changedDecisions().empty());
    EXPECT_GE(control.heard, 1);
    EXPECT_TRUE(heuristic.stopRequested);
    move.recordOutcome(MoveOutcome::Infeasible);
}

// Sums of floats at 1.5e308 overflow: the comparison's row then solves its
// slack from inf - inf, NaN. The current point is no start for the sub-MIP
// (it has no finite value), and looking for it ends: a NaN counted as a
// solved column once swept the rows for ever, and the move with it, deaf to
// every stop. The move then solves the sub-model without a start.
TEST(MoveSubMipTest, ACurrentPointWhoseRowsOverflowIsNoStartAndTheMoveEnds) {
    SearchState s;
    std::vector<uint32_t> x;
    for (int j = 0; j < 4; ++j) x.push_back(s.b.floatDecision(-1.7e308, 1.7e308));
    const auto doubleSum = [&](uint32_t a, uint32_t b) {
        return s.b.node(kindDoubleSum, {a, b}, {doubleToWord(0.0)});
    };
    s.b.constraint(s.b.binary(kindDoubleLeq, doubleSum(x[0], x[1]), doubleSum(x[2], x[3])));
    s.b.objective(doubleSum(x[0], x[2]));
    s.build();
    for (uint32_t d : x) s.dag->setDecisionValue(d, static_cast<int64_t>(doubleToWord(1.5e308)));
    s.dag->commit();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    lp.selectWholeModel();
    mipsolver::MipSolver solver;
    ASSERT_TRUE(lp.buildAndLoad(solver, 0, false));
    std::vector<double> point;
    EXPECT_FALSE(lp.currentPoint(point));
    lp.reset();
    MoveSubMipRootNode move(s.structure.get(), &lp);
    move.perform();
    EXPECT_EQ(move.nbSolves, 1u);
    move.recordOutcome(MoveOutcome::Rejected);
}

}  // namespace
}  // namespace tarvek
