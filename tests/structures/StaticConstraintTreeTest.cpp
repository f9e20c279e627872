// The static constraint tree builder: which graph nodes enter the trees, the
// pruning of nodes that serve no constraint, the depth limit, the numbering
// rank by rank, the child lists, the debug text, and when the kernel builds
// the trees at all.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConstraintTreeTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"

namespace tarvek::testing {
namespace {

// Builds small graphs, lets the close step derive the constraint trees, and compares the result
// with numbers worked out by hand. The fixture-based tests append nodes, name constraints, call
// close and then read the tree, in that order. They look a graph node up through nodeIndex, which
// gives its position in staticNodes or kNoConstraintNode, and expect exact node counts so that
// leftover nodes show up too. The last test goes through the public API and reads the tree from
// the closed solver's transformed model. The helper text prints one static node together with what
// it refers to, and its at() throws on a position outside the list.
std::string text(const StaticConstraintTree& tree, uint32_t index) {
    std::ostringstream out;
    tree.staticNodes.at(index)->print(tree, out);
    return out.str();
}

TEST(StaticConstraintTreeTest, ASumBoundIsThreeDecisionsItsSumAndItsComparison) {
    TreeFixture t;
    const uint32_t x1 = t.b.boolDecision();
    const uint32_t x2 = t.b.boolDecision();
    const uint32_t x3 = t.b.boolDecision();
    const uint32_t two = t.b.constant(2);
    const uint32_t s = t.b.sum({x1, x2, x3});
    const uint32_t leq = t.b.binary(kindLeq, s, two);
    t.b.constraint(leq);
    t.close();
    const StaticConstraintTree& tree = t.tree;
    // Fatal on purpose: the lines below index staticNodes directly up to position 4, so a shorter
    // list has to end the test here.
    ASSERT_EQ(tree.staticNodes.size(), 5u);
    EXPECT_EQ(tree.nodeIndex[x1], 0u);
    EXPECT_EQ(tree.nodeIndex[x2], 1u);
    EXPECT_EQ(tree.nodeIndex[x3], 2u);
    EXPECT_EQ(tree.nodeIndex[s], 3u);
    EXPECT_EQ(tree.nodeIndex[leq], 4u);
    // A constant gets no static node of its own, yet its value still appears as the bound in the
    // printed text below.
    EXPECT_EQ(tree.nodeIndex[two], kNoConstraintNode);
    EXPECT_NE(dynamic_cast<const StaticConstraintNodeSum*>(tree.staticNodes[3].get()), nullptr);
    EXPECT_NE(dynamic_cast<const StaticConstraintNodeLeq*>(tree.staticNodes[4].get()), nullptr);
    // A boolean static node is reachable two ways, by its place in staticNodes and by its decision
    // number in boolNodes; both must lead to the same object.
    for (uint32_t i = 0; i < 3; ++i) {
        const auto* b = dynamic_cast<const StaticConstraintNodeBool*>(tree.staticNodes[i].get());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(tree.boolNodes.at(b->decision), b);
    }
    EXPECT_EQ(tree.staticNodes[3]->children, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_TRUE(tree.staticNodes[4]->children.empty());
    // Printing the comparison descends into its sum even though its child list is empty. The "+ 0"
    // is the sum's constant term and the final 2 is the bound.
    EXPECT_EQ(text(tree, 4), "leq(sum(bool{0} , bool{1} , bool{2}) + 0 , 2)");
}

// Every eligible kind gets its static class; a kind outside the trees
// (or an integer decision below it) makes the comparison above it ineligible.
TEST(StaticConstraintTreeTest, EligibilityByKind) {
    struct Case {
        uint8_t kind;
        bool eligible;
    };
    const std::vector<Case> cases = {
        {kindAnd, true},     {kindOr, true},           {kindSum, true},       {kindScalarSum, true},
        {kindDoubleSum, true}, {kindDoubleScalarSum, true}, {kindXor, false},   {kindProduct, false},
    };
    for (const Case& c : cases) {
        TreeFixture t;
        const uint32_t x = t.b.boolDecision();
        const uint32_t y = t.b.boolDecision();
        const bool isDouble = c.kind == kindDoubleSum || c.kind == kindDoubleScalarSum;
        // The layout depends on the kind. Weighted sums take one weight per operand and then the
        // constant term, so {2, 3, 0} reads 2*x + 3*y + 0. Plain sums, xor and product take a
        // single word, which is 1 for the product and 0 or 0.0 otherwise. And and or keep the list
        // empty.
        std::vector<int64_t> coefficients;
        if (c.kind == kindScalarSum) coefficients = {2, 3, 0};
        else if (c.kind == kindDoubleScalarSum) coefficients = {doubleToWord(2.0), doubleToWord(3.0), doubleToWord(0.0)};
        else if (isDouble) coefficients = {doubleToWord(0.0)};
        else if (c.kind == kindSum || c.kind == kindXor || c.kind == kindProduct) coefficients = {c.kind == kindProduct};
        const uint32_t a = t.b.node(c.kind, {x, y}, coefficients);
        const uint32_t bound = isDouble ? t.b.doubleConstant(1.5) : t.b.constant(1);
        // Both comparison kinds used here are eligible themselves, as the second table checks, so
        // the outcome depends on the aggregate below.
        const uint32_t top = t.b.binary(isDouble ? kindDoubleLeq : kindGeq, a, bound);
        t.b.constraint(top);
        t.close();
        EXPECT_EQ(t.tree.nodeIndex[a] != kNoConstraintNode, c.eligible) << nodeKindName(c.kind);
        EXPECT_EQ(t.tree.nodeIndex[top] != kNoConstraintNode, c.eligible) << nodeKindName(c.kind);
        // The decisions serve the constraint only through the aggregate.
        EXPECT_EQ(t.tree.nodeIndex[x] != kNoConstraintNode, c.eligible) << nodeKindName(c.kind);
    }
    struct Comparison {
        uint8_t kind;
        bool eligible;
    };
    // The operand is the same eligible integer sum throughout, also under the double comparisons,
    // so that the comparison's own kind decides the result.
    for (const Comparison& c : std::vector<Comparison>{{kindLeq, true},     {kindGeq, true},       {kindEq, true},
                                                       {kindGt, false},     {kindLt, false},       {kindNeq, false},
                                                       {kindDoubleLeq, true}, {kindDoubleGeq, true}, {kindDoubleEq, true},
                                                       {kindDoubleLt, false}, {kindDoubleNeq, false}}) {
        TreeFixture t;
        const uint32_t x = t.b.boolDecision();
        const uint32_t y = t.b.boolDecision();
        const uint32_t top = t.b.binary(c.kind, t.b.sum({x, y}), t.b.constant(1));
        t.b.constraint(top);
        t.close();
        EXPECT_EQ(t.tree.nodeIndex[top] != kNoConstraintNode, c.eligible) << nodeKindName(c.kind);
    }
}

TEST(StaticConstraintTreeTest, AnIntegerDecisionBelowASumMakesItAndItsComparisonIneligible) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    // One integer operand is enough to rule out the sum, although its other operand is boolean,
    // and the comparison falls with its sum.
    const uint32_t n = t.b.intDecision(0, 5);
    const uint32_t s = t.b.sum({x, n});
    const uint32_t leq = t.b.binary(kindLeq, s, t.b.constant(3));
    t.b.constraint(leq);
    t.close();
    EXPECT_EQ(t.tree.nodeIndex[s], kNoConstraintNode);
    EXPECT_EQ(t.tree.nodeIndex[leq], kNoConstraintNode);
    // x serves nothing that is eligible: pruned.
    EXPECT_TRUE(t.tree.staticNodes.empty());
}

TEST(StaticConstraintTreeTest, ADecisionUsedOnlyByTheObjectiveIsPruned) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t z = t.b.boolDecision();
    t.b.constraint(t.b.node(kindOr, {x, y}));
    // y serves the constraint as well as the objective and must stay; z and this sum serve the
    // objective alone.
    t.b.objective(t.b.sum({y, z}));
    t.close();
    const auto& bools = t.graph().booleanDecisions;
    // boolNodes is indexed by the position among the graph's boolean decisions, not by graph node,
    // hence the indexOf. A pruned decision keeps its slot, which then holds null.
    EXPECT_NE(t.tree.boolNodes[static_cast<uint32_t>(bools.indexOf(x))], nullptr);
    EXPECT_NE(t.tree.boolNodes[static_cast<uint32_t>(bools.indexOf(y))], nullptr);
    EXPECT_EQ(t.tree.boolNodes[static_cast<uint32_t>(bools.indexOf(z))], nullptr);
    EXPECT_EQ(t.tree.nodeIndex[z], kNoConstraintNode);
    EXPECT_EQ(t.tree.staticNodes.size(), 3u);  // x, y and the or
}

// A chain of ands and ors over one comparison: the constraint on top at rank
// d is in the trees up to d = 4; at rank 5 it is not, and nothing below it
// serves another constraint, so the trees are empty.
TEST(StaticConstraintTreeTest, TheTreesReachFourRanksAboveTheDecisions) {
    for (uint32_t depth = 2; depth <= 5; ++depth) {
        TreeFixture t;
        uint32_t top = t.b.binary(kindLeq, t.b.sum({t.b.boolDecision(), t.b.boolDecision()}), t.b.constant(1));
        // The comparison starts at rank 2 and each pass adds one rank, an and at odd ranks and an
        // or at even ones, with a fresh decision as second operand.
        for (uint32_t r = 3; r <= depth; ++r) top = t.b.node(r % 2 == 0 ? kindOr : kindAnd, {top, t.b.boolDecision()});
        t.b.constraint(top);
        t.close();
        ASSERT_EQ(t.graph().rank[top], depth);
        // Two decisions, the sum and the comparison make 4 nodes, and each rank above 2 adds a
        // connective and its decision: 4, 6 and 8 nodes for depths 2, 3 and 4, then none at depth
        // 5. The constant bound is not counted.
        const size_t expected = depth <= 4 ? 2 + 1 + 1 + 2 * (depth - 2) : 0;
        EXPECT_EQ(t.tree.staticNodes.size(), expected) << "depth " << depth;
        EXPECT_EQ(t.tree.nodeIndex[top] != kNoConstraintNode, depth <= 4);
    }
}

// A comparison of rank 2 that is no constraint but is used by a constraint at
// rank 5 is pruned; another constraint at rank 2 keeps its own nodes.
TEST(StaticConstraintTreeTest, NodesServingOnlyAConstraintTooHighArePruned) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    const uint32_t low = t.b.binary(kindGeq, t.b.sum({x, y}), t.b.constant(1));
    uint32_t top = low;
    // Three nested ands lift the top from rank 2 to rank 5, one beyond the limit.
    for (int r = 0; r < 3; ++r) top = t.b.node(kindAnd, {top, t.b.boolDecision()});
    t.b.constraint(top);
    // Shares x with the pruned part, so x must survive through this constraint while y, used below
    // low alone, goes.
    const uint32_t kept = t.b.binary(kindLeq, t.b.sum({x, t.b.boolDecision()}), t.b.constant(1));
    t.b.constraint(kept);
    t.close();
    EXPECT_EQ(t.graph().rank[top], 5u);
    EXPECT_EQ(t.tree.nodeIndex[low], kNoConstraintNode);
    EXPECT_EQ(t.tree.nodeIndex[y], kNoConstraintNode);
    EXPECT_NE(t.tree.nodeIndex[x], kNoConstraintNode);
    EXPECT_NE(t.tree.nodeIndex[kept], kNoConstraintNode);
    // x, the unnamed decision, their sum and the kept comparison.
    EXPECT_EQ(t.tree.staticNodes.size(), 4u);
}

// Numbering is by rank: every static node comes after the static nodes of
// its operands; only aggregates over leaves list their children, sorted.
TEST(StaticConstraintTreeTest, NumberingAndChildLists) {
    TreeFixture t;
    const uint32_t c = t.b.boolDecision();
    const uint32_t a = t.b.boolDecision();
    const uint32_t five = t.b.constant(5);
    // The constant five is a weighted operand here, not the constant term. It is missing from the
    // child list but still printed, as 1*5.
    const uint32_t ws = t.b.scalarSum({c, a, five}, {3, -2, 1}, 0);
    const uint32_t g1 = t.b.binary(kindGeq, ws, t.b.constant(2));
    const uint32_t g2 = t.b.binary(kindLeq, t.b.sum({a, c}), t.b.constant(1));
    const uint32_t outer = t.b.sum({g1, g2});
    // Mixes a comparison with a plain decision. The one operand above rank 0 puts it at rank 3, so
    // its child list stays empty although a is a leaf.
    const uint32_t conjunction = t.b.node(kindAnd, {g1, a});
    t.b.constraint(t.b.binary(kindEq, outer, t.b.constant(2)));
    t.b.constraint(conjunction);
    t.close();
    const StaticConstraintTree& tree = t.tree;
    for (const auto& s : tree.staticNodes) {
        for (uint32_t q : t.graph().operandsOf(s->node)) {
            // Operands without a static node, such as constants, have no number to compare.
            if (tree.nodeIndex[q] != kNoConstraintNode) {
                EXPECT_LT(tree.nodeIndex[q], s->index);
            }
        }
        EXPECT_TRUE(std::is_sorted(s->children.begin(), s->children.end()));
    }
    const uint32_t ic = tree.nodeIndex[c];
    const uint32_t ia = tree.nodeIndex[a];
    // Together with the sorted check above, this also requires c to be numbered before a.
    EXPECT_EQ(tree.staticNodes[tree.nodeIndex[ws]]->children, (std::vector<uint32_t>{ic, ia}));
    EXPECT_TRUE(tree.staticNodes[tree.nodeIndex[outer]]->children.empty());        // rank 3
    EXPECT_TRUE(tree.staticNodes[tree.nodeIndex[conjunction]]->children.empty());  // rank 3
    EXPECT_TRUE(tree.staticNodes[tree.nodeIndex[g1]]->children.empty());
    EXPECT_EQ(text(tree, tree.nodeIndex[ws]),
              "scalarsum(3*bool{" + std::to_string(ic) + "} , -2*bool{" + std::to_string(ia) + "} , 1*5) + 0");
}

TEST(StaticConstraintTreeTest, DoubleNodesPrintTheirConstantsAsDoubles) {
    TreeFixture t;
    const uint32_t x = t.b.boolDecision();
    const uint32_t y = t.b.boolDecision();
    // Coefficients are 64-bit integers, so doubles travel as value words; the printed text shows
    // whether they are turned back.
    const uint32_t ws = t.b.node(kindDoubleScalarSum, {x, y}, {doubleToWord(0.5), doubleToWord(1.25), doubleToWord(0.75)});
    const uint32_t us = t.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.5)});
    t.b.constraint(t.b.binary(kindDoubleLeq, ws, t.b.doubleConstant(1.5)));
    // An integer constant as the bound of a double comparison must print as 1.
    t.b.constraint(t.b.binary(kindDoubleEq, us, t.b.constant(1)));
    t.close();
    const StaticConstraintTree& tree = t.tree;
    // Relies on the graph listing its constraints in the order they were added.
    EXPECT_EQ(text(tree, tree.nodeIndex[t.graph().constraints[0]]),
              "doubleleq(doublescalarsum(0.5*bool{0} , 1.25*bool{1}) + 0.75 , 1.5)");
    EXPECT_EQ(text(tree, tree.nodeIndex[t.graph().constraints[1]]), "doubleeq(doublesum(bool{0} , bool{1}) + 0.5 , 1)");
}

// --- Built at close only for the moves that use the trees ---

struct SwitchCase {
    bool advanced;
    bool sequence;
    bool ejection;
    bool binPacking;
    // The expected outcome: advanced moves on, and at least one of the three moves on.
    bool built;
};

TEST(StaticConstraintTreeTest, TheKernelBuildsTheTreesOnlyWhenOneOfTheirMovesIsOn) {
    const std::vector<SwitchCase> cases = {
        {true, true, true, true, true},     {false, true, true, true, false}, {true, false, false, false, false},
        {true, true, false, false, true},   {true, false, true, false, true}, {true, false, false, true, true},
    };
    for (const SwitchCase& c : cases) {
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        // All four switches are set explicitly, so the defaults play no part, and before the
        // close, which is when the trees are built.
        qz_set_advanced_param(s, "advancedMovesEnabled", c.advanced ? 1 : 0);
        qz_set_advanced_param(s, "moveSequenceEnabled", c.sequence ? 1 : 0);
        qz_set_advanced_param(s, "moveEjectionChainEnabled", c.ejection ? 1 : 0);
        qz_set_advanced_param(s, "moveBinPackingEnabled", c.binPacking ? 1 : 0);
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        const int y = qz_create_expression(s, QZ_OP_BOOL);
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, sum, x);
        qz_expr_add_operand(s, sum, y);
        const int leq = qz_create_expression(s, QZ_OP_LEQ);
        qz_expr_add_operand(s, leq, sum);
        qz_expr_add_operand(s, leq, qz_create_int_constant(s, 1));
        qz_add_constraint(s, leq);
        qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        // A reference into the solver's model, valid until the solver is deleted below.
        const StaticConstraintTree& tree = s->model().transformedModel()->constraintTree;
        EXPECT_EQ(tree.enabled, c.built);
        // Four nodes are x, y, their sum and the comparison; the objective on x adds none.
        EXPECT_EQ(tree.staticNodes.size(), c.built ? 4u : 0u);
        // The checks above are non-fatal, so a failing case still frees its solver and the
        // remaining cases run.
        qz_delete_solver(s);
    }
}

}  // namespace
}  // namespace tarvek::testing
