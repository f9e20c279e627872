// The bin-packing and ejection-chain moves: names and weights, starts that
// break nothing, repairs that fail until the move gives up, a single
// violated node repaired without a chain step, a targeted start that finds
// no node of the trees, and random walks of all six moves over small bin
// packings, accepted or rejected at random, after which the trees always
// equal the evaluation state.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MoveTestSupport.h"
#include "moves/MoveBinPacking.h"
#include "search/Random.h"
#include "structures/AutonomousStructure.h"
#include "structures/StaticConstraintTree.h"
#include "../structures/ConstraintTreeTestSupport.h"

namespace tarvek::testing {
namespace {

struct TreeState : SearchState {
    explicit TreeState(uint32_t seedValue = 12345) : SearchState(seedValue) {}
    ~TreeState() { trees.reset(); }

    void build() {
        SearchState::build();
        tree.enabled = true;
        tree.build(dag->graph());
        trees = std::make_unique<AutonomousStructure>(dag.get(), targeting.get(), &tree, &seed);
    }
    // Tries a move and records the outcome: Improved when the move's state
    // is not worse (or when accept is forced), else Rejected; Infeasible
    // when perform fails.
    bool attempt(Move& move, bool accept) {
        if (!move.perform()) {
            move.recordOutcome(MoveOutcome::Infeasible);
            return false;
        }
        move.propagateAll();
        move.recordOutcome(accept || !move.isWorse() ? MoveOutcome::Improved : MoveOutcome::Rejected);
        return true;
    }
    // The trees hold the committed state and no flip is pending.
    bool settled(const std::string& where) {
        if (!trees->flipped.empty()) {
            ADD_FAILURE() << where << ": flips pending";
            return false;
        }
        for (const auto& node : trees->nodes) {
            const uint32_t n = node->getStaticNode().node;
            const bool same = dag->type(n) == valueDouble ? approxEqual(node->getDoubleValue(), dag->doubleValue(n), 1e-6)
                                                         : node->getValue() == dag->value(n);
            if (!same) {
                ADD_FAILURE() << where << ": node " << node->getStaticNode().index << " differs from the Dag";
                return false;
            }
        }
        return checkTrees(*trees, where) && consistent(where);
    }

    StaticConstraintTree tree;
    std::unique_ptr<AutonomousStructure> trees;
};

TEST(MoveBinPackingTest, NamesAndWeights) {
    TreeState s;
    const uint32_t x = s.b.boolDecision();
    s.b.constraint(s.b.node(kindOr, {x, s.b.boolDecision()}));
    s.b.objective(x);
    s.build();
    const std::vector<std::pair<uint32_t, double>> sizes = {{2, 0.25}, {3, 1.0 / 6}, {4, 0.125}};
    for (auto [k, weight] : sizes) {
        MoveBinPacking bp(10, k, static_cast<int32_t>(k), 1, s.trees.get());
        MoveEjectionChain ec(10, k, static_cast<int32_t>(k), 1, s.trees.get());
        EXPECT_EQ(bp.name(), std::to_string(k) + "-BinPacking");
        EXPECT_EQ(ec.name(), std::to_string(k) + "-EjectionChain");
        EXPECT_DOUBLE_EQ(bp.weight(), weight);
        EXPECT_DOUBLE_EQ(ec.weight(), weight);
        EXPECT_EQ(bp.rate, 1u);
    }
}

TEST(MoveBinPackingTest, BinPackingOverEmptyTreesFails) {
    TreeState s;
    const uint32_t n = s.b.intDecision(0, 3);
    s.b.constraint(s.b.binary(kindLeq, n, s.b.constant(2)));
    s.b.objective(n);
    s.build();
    ASSERT_TRUE(s.trees->nodes.empty());
    MoveBinPacking move(0, 2, 2, 1, s.trees.get());
    const uint32_t before = s.seed;
    EXPECT_FALSE(move.perform());
    EXPECT_EQ(s.seed, before);
}

// Nothing is violated after the start: the move hands its flips over.
TEST(MoveBinPackingTest, AStartThatBreaksNothingIsHandedOver) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TreeState s(seed);
        std::vector<uint32_t> xs;
        for (int k = 0; k < 4; ++k) xs.push_back(s.b.boolDecision());
        s.b.constraint(s.b.binary(kindLeq, s.b.sum(xs), s.b.constant(3)));
        s.b.objective(s.b.sum(xs), 1);
        s.build();
        for (bool ejection : {false, true}) {
            std::unique_ptr<ConstraintTreeMove> move;
            if (ejection) move = std::make_unique<MoveEjectionChain>(0, 2, 2, 1, s.trees.get());
            else move = std::make_unique<MoveBinPacking>(0, 2, 2, 1, s.trees.get());
            if (!move->perform()) {
                EXPECT_TRUE(s.trees->flipped.empty()) << "seed " << seed;  // an ejection start may flip nothing
                move->recordOutcome(MoveOutcome::Infeasible);
                continue;
            }
            const uint32_t flips = s.trees->flipped.count();
            EXPECT_GE(flips, 1u);
            EXPECT_EQ(s.dag->propagation().changedDecisions().size(), flips);
            move->propagateAll();
            EXPECT_EQ(s.dag->tentativeViolations().nbViolatedConstraints, 0u);
            move->recordOutcome(MoveOutcome::Accepted);
            ASSERT_TRUE(s.settled("seed " + std::to_string(seed)));
        }
    }
}

// One constraint that no strict flip can repair once the start broke it:
// the move tries repairs until it has failed more than ten times, fails,
// and its flips are taken back.
TEST(MoveBinPackingTest, RepairsThatKeepFailingEndTheMoveAndItsFlipsGoBack) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TreeState s(seed);
        const uint32_t x = s.b.boolDecision();
        const uint32_t y = s.b.boolDecision();
        s.b.constraint(s.b.binary(kindLeq, s.b.sum({x, y}), s.b.constant(0)));
        s.b.objective(x);
        s.build();
        MoveBinPacking move(0, 100, 2, 1, s.trees.get());
        // The start flips x or y; the only repair would flip it back.
        EXPECT_FALSE(move.perform()) << "seed " << seed;
        EXPECT_FALSE(s.trees->flipped.empty());
        move.recordOutcome(MoveOutcome::Infeasible);
        ASSERT_TRUE(s.settled("seed " + std::to_string(seed)));
        EXPECT_EQ(move.nbInfeasibles, 1u);
    }
}

// One equality: an ejection chain cannot link two violated nodes, so after
// the start breaks it the repair step mends it with another flip (a swap).
TEST(MoveBinPackingTest, ASingleViolatedNodeIsRepairedWithoutAChain) {
    uint32_t swaps = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        TreeState s(seed);
        const uint32_t x = s.b.boolDecision();
        const uint32_t y = s.b.boolDecision();
        s.b.constraint(s.b.binary(kindEq, s.b.sum({x, y}), s.b.constant(1)));
        s.b.objective(y, 1);
        s.build();
        s.commitValues({{x, 1}});
        MoveEjectionChain move(0, 2, 2, 1, s.trees.get());
        if (move.perform()) {
            move.propagateAll();
            EXPECT_EQ(s.dag->tentativeViolations().nbViolatedConstraints, 0u);
            if (s.dag->tValue(x) == 0 && s.dag->tValue(y) == 1) ++swaps;
            move.recordOutcome(MoveOutcome::Accepted);
        } else {
            move.recordOutcome(MoveOutcome::Infeasible);
        }
        ASSERT_TRUE(s.settled("seed " + std::to_string(seed)));
    }
    EXPECT_GT(swaps, 0u);
}

// The targeting picks a decision the trees do not hold (it serves its
// constraint through an integer sum): the random start runs instead.
TEST(MoveBinPackingTest, ATargetedStartOutsideTheTreesFallsBackToARandomStart) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TreeState s(seed);
        const uint32_t z = s.b.boolDecision();
        const uint32_t n = s.b.intDecision(0, 2);
        s.b.constraint(s.b.binary(kindLeq, s.b.sum({z, n}), s.b.constant(0)));
        const uint32_t a = s.b.boolDecision();
        const uint32_t b = s.b.boolDecision();
        s.b.constraint(s.b.binary(kindLeq, s.b.sum({a, b}), s.b.constant(2)));
        s.b.objective(s.b.sum({a, b}), 1);
        s.build();
        s.commitValues({{z, 1}});
        ASSERT_EQ(s.tree.nodeIndex[z], kNoConstraintNode);
        for (bool ejection : {false, true}) {
            std::unique_ptr<ConstraintTreeMove> move;
            if (ejection) move = std::make_unique<MoveEjectionChain>(100, 2, 2, 1, s.trees.get());
            else move = std::make_unique<MoveBinPacking>(100, 2, 2, 1, s.trees.get());
            const bool performed = move->perform();
            EXPECT_FALSE(s.dag->propagation().isScheduled(z));
            if (!ejection) {
                EXPECT_TRUE(performed) << "seed " << seed;
            }
            move->recordOutcome(performed ? MoveOutcome::Rejected : MoveOutcome::Infeasible);
            ASSERT_TRUE(s.settled("seed " + std::to_string(seed)));
        }
    }
}

// n items of weights w into m bins of capacity c: every item in exactly one
// bin (an equality over its m booleans), every bin within its capacity (a
// weighted sum under a bound); the objective counts the items of bin 0.
struct SmallPacking {
    TreeState s;
    std::vector<std::vector<uint32_t>> x;  // x[item][bin]
    SmallPacking(uint32_t seed, uint32_t items, uint32_t bins, int64_t capacity) : s(seed) {
        uint32_t rng = seed;
        std::vector<int64_t> weights;
        for (uint32_t i = 0; i < items; ++i) weights.push_back(1 + randomBelow(rng, 5));
        x.assign(items, {});
        for (uint32_t i = 0; i < items; ++i) {
            for (uint32_t j = 0; j < bins; ++j) x[i].push_back(s.b.boolDecision());
            s.b.constraint(s.b.binary(kindEq, s.b.sum(x[i]), s.b.constant(1)));
        }
        for (uint32_t j = 0; j < bins; ++j) {
            std::vector<uint32_t> column;
            for (uint32_t i = 0; i < items; ++i) column.push_back(x[i][j]);
            s.b.constraint(s.b.binary(kindLeq, s.b.scalarSum(column, weights, 0), s.b.constant(capacity)));
        }
        std::vector<uint32_t> first;
        for (uint32_t i = 0; i < items; ++i) first.push_back(x[i][0]);
        s.b.objective(s.b.sum(first), 1);
        s.build();
    }
};

TEST(MoveBinPackingTest, RandomWalksLeaveTheTreesEqualToTheEvaluation) {
    uint32_t performed = 0;
    uint32_t improvements = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SmallPacking p(seed, 8, 4, 9);
        TreeState& s = p.s;
        std::vector<std::unique_ptr<ConstraintTreeMove>> moves;
        for (auto [k, flips, slack] : {std::tuple{2u, 2, 1}, std::tuple{3u, 3, 1}, std::tuple{4u, 4, 2}}) {
            moves.push_back(std::make_unique<MoveBinPacking>(30, k, flips, slack, s.trees.get()));
            moves.push_back(std::make_unique<MoveEjectionChain>(30, k, flips, slack, s.trees.get()));
        }
        uint32_t rng = seed * 7919;
        for (uint32_t step = 0; step < 400; ++step) {
            ConstraintTreeMove& move = *moves[randomBelow(rng, static_cast<uint32_t>(moves.size()))];
            if (s.attempt(move, randomBelow(rng, 100) < 20)) ++performed;
            ASSERT_TRUE(s.settled("seed " + std::to_string(seed) + " step " + std::to_string(step)));
        }
        for (const auto& move : moves) improvements += static_cast<uint32_t>(move->nbImprovements);
    }
    EXPECT_GT(performed, 200u);
    EXPECT_GT(improvements, 100u);
}

}  // namespace
}  // namespace tarvek::testing
