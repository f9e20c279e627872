// A thread's constraint trees against a from-scratch evaluation: seeded
// random models holding every kind of the trees with aggregates of 8/9,
// 64/65 and 1024/1025 operands, walked by flips in the trees, undos, tree
// moves committed to the Dag or rejected, other moves committed or rolled
// back, and nested transactions committed or rolled back. After every step
// the trees hold the values of a fresh evaluation with the flipped decisions
// flipped, the violated set holds exactly the false constraint nodes, every
// check passes, and between moves no flip is pending and the trees agree
// with the Dag's committed values. Then the structure's own edge cases.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConstraintTreeTestSupport.h"
#include "search/Random.h"
#include "search/Transaction.h"

namespace tarvek::testing {
namespace {

// Builds a model through ModelBuilder while keeping every node's value under
// an initial assignment, so that comparisons can be put on their boundary:
// then every flip below them may change their truth.
struct RandomTreeModel {
    TreeFixture t;
    uint32_t rng;
    std::vector<double> initial;
    std::vector<uint32_t> shared;  // decisions read by the sums
    std::vector<std::pair<uint32_t, int64_t>> ones;

    uint32_t put(uint32_t node, double value) {
        if (initial.size() <= node) initial.resize(node + 1, 0.0);
        initial[node] = value;
        return node;
    }
    uint32_t boolean(bool one) {
        const uint32_t x = put(t.b.boolDecision(), one ? 1 : 0);
        if (one) ones.push_back({x, 1});
        return x;
    }
    uint32_t constant(int64_t c) { return put(t.b.constant(c), static_cast<double>(c)); }
    uint32_t doubleConstant(double c) { return put(t.b.doubleConstant(c), c); }
    double v(uint32_t n) const { return initial[n]; }

    // count distinct members of pool in a random order.
    std::vector<uint32_t> pick(const std::vector<uint32_t>& pool, uint32_t count) {
        std::vector<uint32_t> out(count);
        randomSample(rng, static_cast<uint32_t>(pool.size()), count, out.data());
        for (uint32_t& o : out) o = pool[o];
        return out;
    }
    uint32_t sum(const std::vector<uint32_t>& ops, int64_t c) {
        double s = static_cast<double>(c);
        for (uint32_t o : ops) s += v(o);
        return put(t.b.sum(ops, c), s);
    }
    uint32_t scalarSum(const std::vector<uint32_t>& ops, const std::vector<int64_t>& coefficients, int64_t c) {
        double s = static_cast<double>(c);
        for (size_t k = 0; k < ops.size(); ++k) s += static_cast<double>(coefficients[k]) * v(ops[k]);
        return put(t.b.scalarSum(ops, coefficients, c), s);
    }
    uint32_t doubleSum(const std::vector<uint32_t>& ops, const std::vector<double>& coefficients, double c) {
        const bool weighted = !coefficients.empty();
        std::vector<int64_t> words;
        double s = c;
        for (size_t k = 0; k < ops.size(); ++k) {
            s += (weighted ? coefficients[k] : 1.0) * v(ops[k]);
            if (weighted) words.push_back(doubleToWord(coefficients[k]));
        }
        words.push_back(doubleToWord(c));
        return put(t.b.node(weighted ? kindDoubleScalarSum : kindDoubleSum, ops, words), s);
    }
    uint32_t logical(uint8_t kind, const std::vector<uint32_t>& ops) {
        bool all = true;
        bool any = false;
        for (uint32_t o : ops) {
            all = all && v(o) != 0;
            any = any || v(o) != 0;
        }
        return put(t.b.node(kind, ops), (kind == kindAnd ? all : any) ? 1 : 0);
    }
    uint32_t compare(uint8_t kind, uint32_t a, uint32_t b) {
        const double slack = v(b) - v(a);
        bool holds = false;
        switch (kind) {
            case kindLeq: case kindDoubleLeq: holds = slack >= 0; break;
            case kindGeq: case kindDoubleGeq: holds = slack <= 0; break;
            default: holds = slack == 0; break;
        }
        return put(t.b.binary(kind, a, b), holds ? 1 : 0);
    }
    // A comparison of a with a constant equal to a's initial value.
    uint32_t onBoundary(uint8_t kind, uint32_t a) {
        const bool isDouble = kind == kindDoubleLeq || kind == kindDoubleGeq || kind == kindDoubleEq;
        return compare(kind, a, isDouble ? doubleConstant(v(a)) : constant(static_cast<int64_t>(v(a))));
    }

    RandomTreeModel(uint32_t n, uint32_t seed) : rng(seed) {
        // The and's operands all true but one, the or's all false but one,
        // the sums' half and half.
        std::vector<uint32_t> conjuncts, disjuncts;
        const uint32_t falseConjunct = randomBelow(rng, n);
        const uint32_t trueDisjunct = randomBelow(rng, n);
        for (uint32_t k = 0; k < n; ++k) conjuncts.push_back(boolean(k != falseConjunct));
        for (uint32_t k = 0; k < n; ++k) disjuncts.push_back(boolean(k == trueDisjunct));
        for (uint32_t k = 0; k < n + 16; ++k) shared.push_back(boolean(randomCoin(rng)));
        conjuncts.back() = constant(1);
        disjuncts.back() = constant(0);

        // Rank 1: every aggregate over n operands, and small ones.
        const uint32_t and1 = logical(kindAnd, conjuncts);
        const uint32_t or1 = logical(kindOr, disjuncts);
        std::vector<uint32_t> ops = pick(shared, n - 1);
        ops.push_back(constant(2));
        const uint32_t sum1 = sum(ops, -1);
        ops = pick(shared, n);
        std::vector<int64_t> weights;
        for (uint32_t k = 0; k < n; ++k) weights.push_back(static_cast<int64_t>(randomBelow(rng, 7)) - 3);
        const uint32_t ss1 = scalarSum(ops, weights, 4);
        const uint32_t ds1 = doubleSum(pick(shared, n), {}, 0.5);
        constexpr double kDyadic[] = {-1.5, -0.5, 0.0, 0.25, 0.5, 1.0, 2.0};
        std::vector<double> doubleWeights;
        for (uint32_t k = 0; k < n; ++k) doubleWeights.push_back(kDyadic[randomBelow(rng, 7)]);
        const uint32_t dss1 = doubleSum(pick(shared, n), doubleWeights, -0.25);
        const uint32_t sum2 = sum(pick(shared, 3), 0);
        const uint32_t ss2 = scalarSum(pick(shared, 3), {2, -1, 1}, 1);
        const uint32_t ds2 = doubleSum(pick(shared, 3), {}, 0.5);
        const uint32_t and3 = logical(kindAnd, pick(shared, 3));
        const uint32_t or3 = logical(kindOr, pick(shared, 3));

        // Rank 2: the six comparisons on their boundary, and aggregates over
        // comparisons and sums.
        const uint32_t leq = onBoundary(kindLeq, sum1);
        const uint32_t geq = onBoundary(kindGeq, ss1);
        const uint32_t eq = onBoundary(kindEq, sum2);
        const uint32_t dleq = onBoundary(kindDoubleLeq, ds1);
        const uint32_t dgeq = onBoundary(kindDoubleGeq, dss1);
        const uint32_t deq = onBoundary(kindDoubleEq, ds2);
        const uint32_t and2 = logical(kindAnd, {leq, geq, shared[0], and3});
        const uint32_t or2 = logical(kindOr, {eq, dleq, or3});
        const uint32_t count2 = sum({leq, geq, eq, dgeq, deq}, 0);
        const uint32_t wcount2 = scalarSum({leq, eq, deq, shared[1]}, {2, -1, 3, 1}, 0);
        const uint32_t dcount = doubleSum({sum2, ss2}, {}, 0.0);
        const uint32_t dwcount = doubleSum({ds1, sum2}, {0.5, -1.0}, 0.75);

        // Rank 3 and 4.
        const uint32_t top1 = onBoundary(kindGeq, count2);
        const uint32_t top2 = onBoundary(kindLeq, wcount2);
        const uint32_t top3 = onBoundary(kindDoubleLeq, dcount);
        const uint32_t top4 = onBoundary(kindDoubleGeq, dwcount);
        const uint32_t top5 = logical(kindOr, {and2, or2});
        const uint32_t top6 = logical(kindAnd, {top1, top3});
        for (uint32_t c : {and1, or1, eq, deq, top2, top4, top5, top6}) t.b.constraint(c);
        t.b.objective(t.b.sum(pick(shared, 4)), 1);
        t.close();
        for (auto [x, one] : ones) t.dag->setDecisionValue(x, one);
        t.dag->propagate(-1);
        t.dag->commit();
    }
};

// Between moves: no pending flip and every node of the trees equal to the
// Dag's committed value of its graph node.
bool agreesWithTheDag(TreeFixture& t, const std::string& where) {
    if (!t.structure->flipped.empty()) {
        ADD_FAILURE() << where << ": " << t.structure->flipped.count() << " flips pending between moves";
        return false;
    }
    for (const auto& node : t.structure->nodes) {
        const uint32_t n = node->getStaticNode().node;
        const bool same = (t.dag->type(n) == valueDouble)
                              ? approxEqual(node->getDoubleValue(), t.dag->doubleValue(n), 1e-6)
                              : node->getValue() == t.dag->value(n);
        if (!same) {
            ADD_FAILURE() << where << ": node " << node->getStaticNode().index << " differs from the Dag";
            return false;
        }
    }
    return checkTrees(*t.structure, where);
}

// One flip-like operation on a random node of the trees.
void treeOperation(TreeFixture& t, uint32_t& rng) {
    AutonomousStructure& s = *t.structure;
    DynamicConstraintNode& node = *s.nodes[randomBelow(rng, static_cast<uint32_t>(s.nodes.size()))];
    const bool strict = randomCoin(rng);
    switch (randomBelow(rng, 5)) {
        case 0: node.flip(t.seed, strict); break;
        case 1: node.flipToIncrease(t.seed, strict); break;
        case 2: node.flipToDecrease(t.seed, strict); break;
        case 3:
            if (!s.flipped.empty()) s.undoRandomFlip(t.seed);
            break;
        default: {
            uint32_t child = kNoConstraintNode;
            bool up = false;
            if (node.pickChild(t.seed, randomCoin(rng), child, up)) s.nodes.at(child)->flip(t.seed, true);
            break;
        }
    }
}

// Hands the trees' flips to the Dag, as the tree moves do.
void applyFlips(TreeFixture& t) {
    const NodeClass& bools = t.graph().booleanDecisions;
    for (uint32_t p : t.structure->flipped) {
        const uint32_t d = bools.node(p);
        t.dag->propagation().setIntValue(*t.dag, d, 1 - t.dag->value(d));
    }
}

void walk(RandomTreeModel& m, uint32_t seed, uint32_t steps) {
    TreeFixture& t = m.t;
    ASSERT_TRUE(agreesWithTheDag(t, "after construction"));
    uint32_t rng = seed * 2654435761u + 1;
    t.seed = seed;
    std::vector<std::unique_ptr<Transaction>> nested;
    for (uint32_t step = 0; step < steps; ++step) {
        const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
        const uint32_t kind = randomBelow(rng, 100);
        if (kind < 55) {
            // A tree move: flips and undos in the trees, then taken back,
            // or handed to the Dag and committed or rejected.
            const uint32_t operations = 1 + randomBelow(rng, 5);
            for (uint32_t k = 0; k < operations; ++k) {
                treeOperation(t, rng);
                ASSERT_TRUE(checkTrees(*t.structure, where + " operation " + std::to_string(k)));
            }
            const uint32_t end = randomBelow(rng, 3);
            if (end == 0) {
                t.structure->undoFlips();
            } else {
                applyFlips(t);
                t.dag->propagate(-1);
                if (end == 1) {
                    t.dag->commit();
                } else {
                    t.structure->undoFlips();
                    t.dag->rollback();
                }
            }
        } else if (kind < 85) {
            // Another move: random values of a few decisions.
            const auto& bools = t.graph().booleanDecisions;
            const auto count = static_cast<uint32_t>(bools.size(t.graph().lastPriority));
            const uint32_t changes = 1 + randomBelow(rng, 4);
            for (uint32_t k = 0; k < changes; ++k) {
                t.dag->setDecisionValue(bools.node(randomBelow(rng, count)), randomCoin(rng) ? 1 : 0);
            }
            t.dag->propagate(-1);
            if (randomCoin(rng)) t.dag->commit();
            else t.dag->rollback();
        } else if (kind < 93 && nested.size() < 3) {
            nested.push_back(std::make_unique<Transaction>(*t.dag, nullptr));
            nested.back()->push();
        } else if (!nested.empty()) {
            if (randomCoin(rng)) nested.back()->commit();
            else nested.back()->rollBack();
            nested.back()->pop();
            nested.pop_back();
        }
        ASSERT_TRUE(agreesWithTheDag(t, where));
    }
    while (!nested.empty()) {
        nested.back()->rollBack();
        nested.back()->pop();
        nested.pop_back();
        ASSERT_TRUE(agreesWithTheDag(t, "final rollback"));
    }
}

class AutonomousStructureWalk : public ::testing::TestWithParam<uint32_t> {};

TEST_P(AutonomousStructureWalk, TheTreesFollowEveryFlipUndoCommitAndRollback) {
    const uint32_t n = GetParam();
    const uint32_t steps = n > 1000 ? 150 : 400;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        RandomTreeModel m(n, seed);
        ASSERT_EQ(m.t.tree.staticNodes.size(), m.t.tree.nodeIndex.size() - std::count(m.t.tree.nodeIndex.begin(),
                                                                                        m.t.tree.nodeIndex.end(),
                                                                                        kNoConstraintNode));
        walk(m, seed, steps);
        if (::testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(OperandCounts, AutonomousStructureWalk, ::testing::Values(8u, 9u, 64u, 65u, 1024u, 1025u));

// --- The structure's edge cases ---

TEST(AutonomousStructureTest, WithoutTheTreesTheStructureIsEmptyAndCommitsChangeNothing) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    t.b.constraint(t.b.node(kindOr, {x, y}));
    t.close(false);
    EXPECT_TRUE(t.structure->nodes.empty());
    EXPECT_TRUE(t.structure->boolNodes.empty());
    t.commit({{x, 1}});
    EXPECT_TRUE(t.structure->violated.empty());
    EXPECT_TRUE(t.structure->flipped.empty());
}

TEST(AutonomousStructureTest, ADecisionOutsideTheTreesChangesNothing) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t z = t.b.boolDecision();
    const uint32_t o = t.b.node(kindOr, {x, y});
    t.b.constraint(o);
    t.b.objective(t.b.sum({z, x}));
    t.close();
    ASSERT_EQ(t.tree.nodeIndex[z], kNoConstraintNode);
    EXPECT_TRUE(t.structure->violated.contains(t.index(o)));
    t.commit({{z, 1}});
    EXPECT_EQ(t.dyn(o).getValue(), 0);
    EXPECT_TRUE(t.structure->violated.contains(t.index(o)));
    EXPECT_TRUE(checkTrees(*t.structure, "z committed"));
}

// The commit of a decision flipped in the trees does not report it again: a
// sum over it counts the flip once.
TEST(AutonomousStructureTest, ACommittedFlipIsReportedOnce) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t s = t.b.sum({x, y});
    t.b.constraint(t.b.binary(kindLeq, s, t.b.constant(1)));
    t.close();
    ASSERT_TRUE(t.dyn(x).flip(t.seed, false));
    applyFlips(t);
    t.dag->setDecisionValue(y, 1);  // changed by the Dag alone
    t.dag->propagate(-1);
    t.dag->commit();
    EXPECT_TRUE(t.structure->flipped.empty());
    EXPECT_EQ(t.dyn(s).getValue(), 2);
    EXPECT_TRUE(agreesWithTheDag(t, "after the commit"));
}

TEST(AutonomousStructureTest, UndoingFlipsRestoresTheCommittedValues) {
    TreeFixture t;
    std::vector<uint32_t> xs;
    for (int k = 0; k < 4; ++k) xs.push_back(t.b.boolDecision());
    const uint32_t s = t.b.sum(xs);
    t.b.constraint(t.b.binary(kindGeq, s, t.b.constant(2)));
    t.close();
    t.commit({{xs[1], 1}});
    for (int k : {0, 1, 3}) ASSERT_TRUE(t.dyn(xs[k]).flip(t.seed, false));
    EXPECT_EQ(t.dyn(s).getValue(), 2);
    EXPECT_TRUE(t.structure->violated.empty());
    t.structure->undoFlips();
    EXPECT_TRUE(t.structure->flipped.empty());
    for (uint32_t x : xs) EXPECT_EQ(t.dyn(x).getValue(), t.dag->value(x));
    EXPECT_EQ(t.dyn(s).getValue(), 1);
    EXPECT_EQ(t.structure->violated.count(), 1u);
    EXPECT_TRUE(agreesWithTheDag(t, "after the undo"));
}

TEST(AutonomousStructureTest, UndoingTheOnlyFlipDrawsNothing) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    t.b.constraint(t.b.node(kindAnd, {x, y}));
    t.close();
    ASSERT_TRUE(t.dyn(y).flip(t.seed, false));
    const uint32_t before = t.seed;
    t.structure->undoRandomFlip(t.seed);
    EXPECT_EQ(t.seed, before);
    EXPECT_TRUE(agreesWithTheDag(t, "after the undo"));
    // With two flips, one draw.
    ASSERT_TRUE(t.dyn(x).flip(t.seed, false));
    ASSERT_TRUE(t.dyn(y).flip(t.seed, false));
    t.structure->undoRandomFlip(t.seed);
    EXPECT_EQ(t.seed, before * 1664525u + 1013904223u);
    EXPECT_EQ(t.structure->flipped.count(), 1u);
    EXPECT_TRUE(checkTrees(*t.structure, "one flip left"));
}

// Transaction rollbacks and solution loads commit in the Dag: the trees follow.
TEST(AutonomousStructureTest, TransactionRollbacksAndSolutionLoadsReachTheTrees) {
    TreeFixture t;
    std::vector<uint32_t> xs;
    for (int k = 0; k < 5; ++k) xs.push_back(t.b.boolDecision());
    t.b.constraint(t.b.binary(kindEq, t.b.sum(xs), t.b.constant(2)));
    t.close();
    t.commit({{xs[0], 1}, {xs[2], 1}});
    t.dag->transaction().commit();  // the incremental solution holds x0 = x2 = 1
    t.commit({{xs[0], 0}, {xs[4], 1}, {xs[3], 1}});
    EXPECT_TRUE(agreesWithTheDag(t, "moved on"));
    EXPECT_EQ(t.structure->violated.count(), 1u);
    t.dag->transaction().rollBack();
    EXPECT_EQ(t.dag->value(xs[0]), 1);
    EXPECT_TRUE(agreesWithTheDag(t, "rolled back"));
    EXPECT_TRUE(t.structure->violated.empty());
    t.commit({{xs[1], 1}});
    EXPECT_EQ(t.structure->violated.count(), 1u);
    t.dag->loadSolution(*t.incremental);
    EXPECT_EQ(t.dag->value(xs[1]), 0);
    EXPECT_TRUE(agreesWithTheDag(t, "loaded"));
    EXPECT_TRUE(t.structure->violated.empty());
}

}  // namespace
}  // namespace tarvek::testing
