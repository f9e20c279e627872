// The rounding moves: the booleans a propagation attempt frees take an
// optimum over every setting of them that keeps the rows (enumerated here),
// the path and cycle moves free booleans chained through boolean sums, and
// every attempt leaves the state consistent and the builder empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/MipSolver.h"
#include "moves/MoveBoolSimplex.h"
#include "moves/PathBuilder.h"
#include "search/LpBuilder.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

uint32_t nextDraw(uint32_t& state, uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint32_t>((static_cast<uint64_t>(state) * n) >> 32);
}

// A set-partitioning model: every row covered exactly once. One dear
// singleton column per row makes the all-singletons start feasible; the
// other columns cover 2 or 3 rows at a lower cost per row.
struct SetPartition {
    static constexpr uint32_t kRows = 6;
    static constexpr uint32_t kColumns = 18;

    explicit SetPartition(uint32_t instance) : s(500 + instance) {
        uint32_t state = 9 + 101 * instance;
        cover.resize(kColumns);
        for (uint32_t j = 0; j < kColumns; ++j) {
            x.push_back(s.b.boolDecision());
            if (j < kRows) {
                cover[j] = {j};
                costs.push_back(20);
                continue;
            }
            const uint32_t size = 2 + nextDraw(state, 2);
            while (cover[j].size() < size) {
                const uint32_t r = nextDraw(state, kRows);
                if (std::find(cover[j].begin(), cover[j].end(), r) == cover[j].end()) cover[j].push_back(r);
            }
            costs.push_back(static_cast<int64_t>(size) * (8 + nextDraw(state, 8)));
        }
        for (uint32_t r = 0; r < kRows; ++r) {
            std::vector<uint32_t> row;
            for (uint32_t j = 0; j < kColumns; ++j)
                if (std::find(cover[j].begin(), cover[j].end(), r) != cover[j].end()) row.push_back(x[j]);
            s.b.constraint(s.b.binary(kindEq, s.b.sum(row), s.b.constant(1)));
        }
        s.b.objective(s.b.scalarSum(x, costs), 0);
    }

    bool feasible(const std::vector<int64_t>& v) const {
        std::vector<int> covered(kRows, 0);
        for (uint32_t j = 0; j < kColumns; ++j)
            if (v[j] != 0)
                for (uint32_t r : cover[j]) ++covered[r];
        for (int c : covered)
            if (c != 1) return false;
        return true;
    }
    int64_t cost(const std::vector<int64_t>& v) const {
        int64_t total = 0;
        for (uint32_t j = 0; j < kColumns; ++j) total += costs[j] * v[j];
        return total;
    }
    std::vector<int64_t> values(bool tentative) const {
        std::vector<int64_t> v;
        for (uint32_t d : x) v.push_back(tentative ? s.dag->tValue(d) : s.dag->value(d));
        return v;
    }
    // The cheapest setting of the freed columns, the others at their
    // committed values, over all 2^n settings that keep every row.
    int64_t bestOver(const std::vector<uint32_t>& freed) const {
        std::vector<int64_t> v = values(false);
        int64_t best = INT64_MAX;
        for (uint32_t code = 0; code < (1u << freed.size()); ++code) {
            for (size_t f = 0; f < freed.size(); ++f) v[freed[f]] = (code >> f) & 1;
            if (feasible(v)) best = std::min(best, cost(v));
        }
        return best;
    }

    SearchState s;
    std::vector<uint32_t> x;
    std::vector<int64_t> costs;
    std::vector<std::vector<uint32_t>> cover;
};

TEST(MoveBoolSimplexTest, BoolPropSimplexFreesTenBooleansAndWritesTheirOptimum) {
    uint32_t changed = 0;
    for (uint32_t instance = 0; instance < 4; ++instance) {
        SetPartition m(instance);
        m.s.build();
        std::vector<uint32_t> singletons;
        for (uint32_t j = 0; j < SetPartition::kRows; ++j) singletons.push_back(m.x[j]);
        m.s.commitAll(singletons, std::vector<int64_t>(singletons.size(), 1));
        ASSERT_TRUE(m.feasible(m.values(false)));
        LpBuilder lp(*m.s.structure);
        MoveBoolPropagationSimplex move(&lp);
        for (int attempt = 0; attempt < 12; ++attempt) {
            const bool moved = move.perform();
            // The freed columns are the decisions the build gave a column.
            std::vector<uint32_t> freed;
            for (uint32_t j = 0; j < SetPartition::kColumns; ++j)
                if (lp.columnOf(m.x[j]) != -1) freed.push_back(j);
            ASSERT_EQ(freed.size(), 10u) << instance << " " << attempt;
            const int64_t best = m.bestOver(freed);
            const std::vector<int64_t> after = m.values(true);
            const std::string where = "instance " + std::to_string(instance) + " attempt " + std::to_string(attempt);
            EXPECT_TRUE(m.feasible(after)) << where;
            EXPECT_EQ(m.cost(after), best) << where;
            // Only freed columns change.
            const std::vector<int64_t> before = m.values(false);
            for (uint32_t j = 0; j < SetPartition::kColumns; ++j)
                if (lp.columnOf(m.x[j]) == -1) {
                    EXPECT_EQ(after[j], before[j]) << where;
                }
            if (moved) {
                ++changed;
                ASSERT_TRUE(move.propagateAll());
            }
            move.recordOutcome(moved ? MoveOutcome::Accepted : MoveOutcome::Infeasible);
            ASSERT_TRUE(m.s.consistent(where));
        }
    }
    // Improvements were found, so that the optimum was not merely the start.
    EXPECT_GE(changed, 4u);
}

// A 5 x 5 assignment: every row and every column holds one boolean at 1,
// with costs; the start is the identity.
struct Assignment {
    static constexpr uint32_t n = 5;
    Assignment() : s(4242) {
        uint32_t state = 5;
        std::vector<uint32_t> all;
        std::vector<int64_t> costs;
        x.assign(n, std::vector<uint32_t>(n));
        for (auto& row : x)
            for (uint32_t& b : row) {
                b = s.b.boolDecision();
                all.push_back(b);
                costs.push_back(1 + nextDraw(state, 30));
            }
        for (uint32_t i = 0; i < n; ++i) {
            std::vector<uint32_t> row = x[i], column;
            for (uint32_t k = 0; k < n; ++k) column.push_back(x[k][i]);
            s.b.constraint(s.b.binary(kindEq, s.b.sum(row), s.b.constant(1)));
            s.b.constraint(s.b.binary(kindEq, s.b.sum(column), s.b.constant(1)));
        }
        s.b.objective(s.b.scalarSum(all, costs), 0);
    }
    bool isPermutation(bool tentative) const {
        for (uint32_t i = 0; i < n; ++i) {
            int64_t row = 0, column = 0;
            for (uint32_t k = 0; k < n; ++k) {
                row += tentative ? s.dag->tValue(x[i][k]) : s.dag->value(x[i][k]);
                column += tentative ? s.dag->tValue(x[k][i]) : s.dag->value(x[k][i]);
            }
            if (row != 1 || column != 1) return false;
        }
        return true;
    }
    SearchState s;
    std::vector<std::vector<uint32_t>> x;
};

// Every rounding move, attempts drawn at random and decided at random: a
// successful move keeps every row and column (the MIP holds every other
// decision), and the state and the builder stay clean. Cycles of four
// booleans exchange two assignments.
TEST(MoveBoolSimplexTest, PathAndCycleMovesKeepTheRowsAndTheBuilderEmpty) {
    Assignment m;
    m.s.build();
    std::vector<uint32_t> diagonal;
    for (uint32_t i = 0; i < Assignment::n; ++i) diagonal.push_back(m.x[i][i]);
    m.s.commitAll(diagonal, std::vector<int64_t>(diagonal.size(), 1));
    ASSERT_TRUE(m.isPermutation(false));
    LpBuilder lp(*m.s.structure);
    PathBuilder chains(m.s.structure.get(), PathBuilder::Kind::Bool);
    std::vector<std::unique_ptr<Move>> moves;
    moves.push_back(std::make_unique<MoveBoolPropagationSimplex>(&lp));
    for (uint32_t k = 2; k <= 4; ++k) {
        moves.push_back(std::make_unique<MoveBoolCycleSimplex>(k, 1, 0, &lp, &chains));
        moves.push_back(std::make_unique<MoveBoolPathSimplex>(k, 1, 0, &lp, &chains));
    }
    uint32_t draw = 31337;
    std::vector<uint32_t> performed(moves.size(), 0);
    mipsolver::MipSolver probe;
    for (uint32_t step = 0; step < 400; ++step) {
        const size_t which = nextDraw(draw, static_cast<uint32_t>(moves.size()));
        Move& move = *moves[which];
        MoveOutcome outcome = MoveOutcome::Infeasible;
        if (move.perform()) {
            ++performed[which];
            EXPECT_TRUE(m.isPermutation(true)) << move.name() << " step " << step;
            outcome = !move.propagateAll() ? MoveOutcome::Infeasible
                      : nextDraw(draw, 4) == 0 ? MoveOutcome::Rejected
                                               : MoveOutcome::Accepted;
        }
        move.recordOutcome(outcome);
        ASSERT_TRUE(lp.buildAndLoad(probe, 0, false) && lp.numColumns() == 0) << move.name() << " step " << step;
        lp.reset();
        ASSERT_TRUE(m.s.consistent(move.name() + " step " + std::to_string(step)));
    }
    EXPECT_TRUE(m.isPermutation(false));
    EXPECT_GT(performed[0], 0u);
    // The four-cycle (index 5) exchanges assignments.
    EXPECT_GT(performed[5], 0u);
}

}  // namespace
}  // namespace tarvek
