/*
 * Builds small graphs by hand, runs the BasicMoveFixedFields classification over them and compares
 * its classes, per-decision records, slack lists, objective weights and balance nodes with
 * expected values. A test adds nodes through the GraphBuilder inside Built, marks constraints and
 * objectives, then calls close() and reads the fields. The order matters, since close() finishes
 * the graph before the fields are built from it. Nodes are identified by the indices the builder
 * returned, so the expected lists are written in terms of those indices.
 */
#include "structures/BasicMoveFixedFields.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "StructuresTestSupport.h"

namespace tarvek {
namespace {

using testing::GraphBuilder;

// A record's list as a vector, to compare it whole.
std::vector<uint32_t> entries(std::span<const uint32_t> list) { return {list.begin(), list.end()}; }

// Which of the nine classes holds the node; "none" when none does.
std::string classOf(const BasicMoveFixedFields& f, uint32_t n) {
    // The classes are tried in this order and the first match wins, so a node held by two classes
    // would show up under the earlier name.
    const std::pair<const NodeClass*, const char*> classes[] = {
        {&f.orSums, "or"},
        {&f.inequalityBoolSums, "inequality"},
        {&f.equalityBoolSums, "equality"},
        {&f.assignmentSums, "assignment"},
        {&f.constrainedFloatSums, "constrainedFloat"},
        {&f.freeFloatSums, "freeFloat"},
        {&f.constrainedIntSums, "constrainedInt"},
        {&f.freeIntSums, "freeInt"},
        {&f.doubleComparisons, "doubleComparison"},
    };
    for (const auto& [c, name] : classes)
        if (c->contains(n)) return name;
    return "none";
}

// Keeps a graph and the fields built from it together. The fields are declared after the builder,
// so they are destroyed before it.
struct Built {
    GraphBuilder builder;
    BasicMoveFixedFields fields;
    void close() {
        builder.close();
        // The fields are built over the closed graph, with its whole constraint list counted.
        fields.build(*builder.graph, static_cast<int32_t>(builder.graph->constraints.size()));
    }
};

TEST(BasicMoveFixedFieldsTest, SumsOfBooleansByTheirConstraints) {
    // Each case: a sum of three booleans (or one), the constraints and users
    // around it, the expected class.
    enum Shape { EqOne, EqTwo, LeqTwoAndTestedGeqOne, LeqTwo, LowerBoundOne, Single, TestedNeqZero, TestedGtZero,
                 TestedLtZeroOnTheRight, TestedLeqOneOnTheRight, TestedLeqOneOnTheLeft };
    struct Case {
        Shape shape;
        const char* expected;
    };
    // What earns "or" is a test equivalent to sum >= 1, in whatever form: != 0, > 0, 0 < sum or 1
    // <= sum. The mirrored sum <= 1 does not earn it. With a lower bound of 1 the same test is
    // true for every allowed value, so that case stays an inequality.
    const std::vector<Case> cases = {
        {EqOne, "assignment"},
        {EqTwo, "equality"},
        {LeqTwoAndTestedGeqOne, "or"},
        {LeqTwo, "inequality"},
        {LowerBoundOne, "inequality"},
        {Single, "none"},
        {TestedNeqZero, "or"},
        {TestedGtZero, "or"},
        {TestedLtZeroOnTheRight, "or"},
        {TestedLeqOneOnTheRight, "or"},
        {TestedLeqOneOnTheLeft, "inequality"},
    };
    for (const Case& c : cases) {
        Built t;
        GraphBuilder& b = t.builder;
        const uint32_t x = b.boolean(), y = b.boolean(), z = b.boolean();
        // A one-operand sum belongs to no class even under a <= constraint, which the Single case
        // pins.
        const uint32_t s = c.shape == Single ? b.sum({x}) : b.sum({x, y, z});
        auto tested = [&](uint8_t kind, int64_t k, bool left) {
            const uint32_t constant = b.constant(k);
            // With left false the constant becomes operand 0, so kind Lt with k = 0 reads 0 < sum.
            const uint32_t u = left ? b.node(kind, {s, constant}) : b.node(kind, {constant, s});
            b.objective(u);  // used, but not a constraint
        };
        switch (c.shape) {
            case EqOne: b.constraint(b.node(kindEq, {s, b.constant(1)})); break;
            case EqTwo: b.constraint(b.node(kindEq, {b.constant(2), s})); break;
            case LeqTwoAndTestedGeqOne:
                b.constraint(b.node(kindLeq, {s, b.constant(2)}));
                tested(kindGeq, 1, true);
                break;
            case LeqTwo: b.constraint(b.node(kindLeq, {s, b.constant(2)})); break;
            case LowerBoundOne:
                b.constraint(b.node(kindLeq, {s, b.constant(2)}));
                tested(kindGeq, 1, true);
                // The bounds 1..2 make the >= 1 test above redundant. This is the only difference
                // from LeqTwoAndTestedGeqOne, and it moves the sum from "or" to "inequality".
                b.bound(s, 1, 2);
                break;
            case Single: b.constraint(b.node(kindLeq, {s, b.constant(2)})); break;
            case TestedNeqZero: tested(kindNeq, 0, true); break;
            case TestedGtZero: tested(kindGt, 0, true); break;
            case TestedLtZeroOnTheRight: tested(kindLt, 0, false); break;
            case TestedLeqOneOnTheRight: tested(kindLeq, 1, false); break;
            case TestedLeqOneOnTheLeft: tested(kindLeq, 1, true); break;
        }
        // Shapes without a tested node have no objective yet, so the sum itself becomes one.
        if (b.graph->objectives.empty()) b.objective(s);
        t.close();
        EXPECT_EQ(classOf(t.fields, s), c.expected) << "case " << c.shape;
    }
}

TEST(BasicMoveFixedFieldsTest, MixedSumsAndDoubleComparisons) {
    Built t;
    GraphBuilder& b = t.builder;
    const uint32_t x = b.boolean(), i = b.integer(), f = b.real();
    const uint32_t intUnderGt = b.sum({x, i});
    b.constraint(b.node(kindGt, {intUnderGt, b.constant(0)}));
    // A scalar sum takes one weight per operand and then its constant, so this is 2x + 3i + 0. The
    // double kinds follow the same layout with each number stored as a word.
    const uint32_t intUnderLeq = b.node(kindScalarSum, {x, i}, {2, 3, 0});
    b.constraint(b.node(kindLeq, {intUnderLeq, b.constant(4)}));
    const uint32_t floatFree = b.node(kindDoubleSum, {x, f}, {doubleToWord(0.0)});
    const uint32_t floatUnderEq = b.node(kindDoubleSum, {f, x}, {doubleToWord(1.0)});
    const uint32_t dEq = b.node(kindDoubleEq, {floatUnderEq, b.doubleConstant(2.0)});
    b.constraint(dEq);
    const uint32_t dLeq = b.node(kindDoubleLeq, {f, b.doubleConstant(3.0)});
    const uint32_t dLt = b.node(kindDoubleLt, {f, b.doubleConstant(3.0)});
    const uint32_t allKinds = b.sum({i, f});  // integer and float: neither mixed class
    b.constraint(dLeq);
    b.constraint(dLt);
    // Gives floatFree and allKinds a user that is not a comparison, so neither is constrained.
    b.objective(b.node(kindDoubleSum, {floatFree, allKinds}, {doubleToWord(0.0)}));
    t.close();
    const BasicMoveFixedFields& m = t.fields;
    EXPECT_EQ(classOf(m, intUnderGt), "freeInt");  // Gt is no comparison constraint
    EXPECT_EQ(classOf(m, intUnderLeq), "constrainedInt");
    EXPECT_EQ(classOf(m, floatFree), "freeFloat");
    EXPECT_EQ(classOf(m, floatUnderEq), "constrainedFloat");
    EXPECT_EQ(classOf(m, dEq), "doubleComparison");
    EXPECT_EQ(classOf(m, dLeq), "doubleComparison");
    // A strict double comparison stays outside the class even though it is a constraint, unlike
    // the Eq and Leq forms.
    EXPECT_EQ(classOf(m, dLt), "none");
    EXPECT_EQ(classOf(m, allKinds), "none");

    // Records: the constrained sums come first, counted by their counters.
    const DecisionSums& rx = m.recordOf(x);
    // intUnderLeq was created after intUnderGt but is listed first, because the order follows the
    // class and not the node index. The counter below marks where the constrained part ends.
    EXPECT_EQ(entries(rx.intSums), (std::vector<uint32_t>{intUnderLeq, intUnderGt}));
    EXPECT_EQ(entries(rx.intSumPositions), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(rx.nbConstrainedIntSums, 1u);
    EXPECT_EQ(entries(rx.floatSums), (std::vector<uint32_t>{floatUnderEq, floatFree}));
    EXPECT_EQ(rx.nbConstrainedFloatSums, 1u);
    // Both integer sums of x also hold i, so they do not count as sums of booleans.
    EXPECT_TRUE(rx.boolSums.empty());
    const DecisionSums& rf = m.recordOf(f);
    EXPECT_EQ(entries(rf.floatSums), (std::vector<uint32_t>{floatUnderEq, floatFree}));
    // Operands of plain sums are kept sorted: f (index 2) after x (index 0).
    EXPECT_EQ(entries(rf.floatSumPositions), (std::vector<uint32_t>{1, 1}));
    // The sum i + f has no class, so it leaves no trace in the record of f.
    EXPECT_TRUE(rf.intSums.empty());
}

TEST(BasicMoveFixedFieldsTest, DecisionListsAndSlacks) {
    Built t;
    GraphBuilder& b = t.builder;
    const uint32_t a = b.boolean(), c = b.boolean(), d = b.boolean(), e = b.boolean(), slack = b.boolean();
    const uint32_t lonely = b.boolean();
    // Assignment a + c + slack = 1, where only the slack has no other user.
    const uint32_t assign = b.sum({a, c, slack});
    b.constraint(b.node(kindEq, {assign, b.constant(1)}));
    // Equality a + d = 1 ... as "= 2" so that it is an equality sum, not an assignment.
    const uint32_t equality = b.sum({a, d});
    b.constraint(b.node(kindEq, {equality, b.constant(2)}));
    // Inequality c + d + e <= 2.
    const uint32_t inequality = b.sum({c, d, e});
    b.constraint(b.node(kindLeq, {inequality, b.constant(2)}));
    // This objective also gives a one more user, which rules it out as a slack of the assignment.
    b.objective(b.sum({a, lonely, b.integer()}));  // mixed: no boolean sum
    t.close();
    const BasicMoveFixedFields& m = t.fields;
    // The lists checked below depend on these classes, so a wrong class stops the test here.
    ASSERT_EQ(classOf(m, assign), "assignment");
    ASSERT_EQ(classOf(m, equality), "equality");
    ASSERT_EQ(classOf(m, inequality), "inequality");

    // Boolean sums in list order: inequality first, then the equality sums.
    const DecisionSums& rd = m.recordOf(d);
    EXPECT_EQ(entries(rd.boolSums), (std::vector<uint32_t>{inequality, equality}));
    // d is operand 1 of both c + d + e and a + d. Positions run parallel to the list of sums.
    EXPECT_EQ(entries(rd.boolSumPositions), (std::vector<uint32_t>{1, 1}));
    // The counter splits the list: the first entry is the inequality and the rest are equality
    // sums.
    EXPECT_EQ(rd.nbNonEqualitySums, 1u);
    const DecisionSums& ra = m.recordOf(a);
    // Among equality sums the plain equality comes before the assignment, although the assignment
    // was created first.
    EXPECT_EQ(entries(ra.boolSums), (std::vector<uint32_t>{equality, assign}));
    EXPECT_EQ(ra.nbNonEqualitySums, 0u);
    EXPECT_TRUE(m.recordOf(lonely).boolSums.empty());

    // Outside equality sums: e (inequality only) and lonely (no sum at all).
    EXPECT_EQ(m.boolsOutsideEqualitySums, (std::vector<uint32_t>{e, lonely}));
    // In at least one sum and at most one equality sum: all but a (two
    // equality sums) and lonely (no sum).
    EXPECT_EQ(m.boolsInFewEqualitySums, (std::vector<uint32_t>{c, d, e, slack}));
    // c lies in the inequality and in one equality sum.
    EXPECT_FALSE(m.equalitySumsDominate);
    // Each pair holds a sum and an operand position. The slack is operand 2 of the assignment,
    // while a and c are used elsewhere too.
    EXPECT_EQ(m.assignmentSlacks, (std::vector<std::pair<uint32_t, uint32_t>>{{assign, 2}}));
}

TEST(BasicMoveFixedFieldsTest, EqualitySumsDominate) {
    // The same three booleans are summed under == 1 and under <= 1. Just the equality form makes
    // the flag true and produces a slack.
    for (bool withEquality : {false, true}) {
        Built t;
        GraphBuilder& b = t.builder;
        const uint32_t a = b.boolean(), c = b.boolean(), d = b.boolean();
        const uint32_t s = b.sum({a, c, d});
        b.constraint(withEquality ? b.node(kindEq, {s, b.constant(1)}) : b.node(kindLeq, {s, b.constant(1)}));
        b.objective(b.sum({a, c, b.integer()}));
        t.close();
        EXPECT_EQ(t.fields.equalitySumsDominate, withEquality);
        // a and c have a second user, so d is the only slack candidate.
        if (withEquality)
            EXPECT_EQ(t.fields.assignmentSlacks, (std::vector<std::pair<uint32_t, uint32_t>>{{s, 2}}));
        else
            EXPECT_TRUE(t.fields.assignmentSlacks.empty());
    }
}

// The second argument of objective() decides the sign: a weight taken from an objective given 1 is
// negated. For z the second objective yields -3, and the 5 from the third comes too late. For x
// the first objective yields 1, so the 3 in the second is ignored.
TEST(BasicMoveFixedFieldsTest, ObjectiveWeightsFromTheFirstObjectiveThatSetsThem) {
    Built t;
    GraphBuilder& b = t.builder;
    const uint32_t x = b.integer(), y = b.integer(), z = b.integer(), w = b.real();
    b.objective(b.sum({x, y}), 0);
    b.objective(b.node(kindScalarSum, {x, z}, {3, 3, 0}), 1);
    b.objective(b.node(kindDoubleScalarSum, {z, w}, {doubleToWord(5.0), doubleToWord(0.5), doubleToWord(0.0)}), 0);
    b.objective(b.node(kindMax, {w}), 0);  // sets nothing
    t.close();
    const BasicMoveFixedFields& m = t.fields;
    // The weights are indexed by the decision's record index, not by its node index.
    EXPECT_EQ(m.objectiveWeights[m.recordIndex(x)], 1.0);
    EXPECT_EQ(m.objectiveWeights[m.recordIndex(y)], 1.0);
    EXPECT_EQ(m.objectiveWeights[m.recordIndex(z)], -3.0);
    EXPECT_EQ(m.objectiveWeights[m.recordIndex(w)], 0.5);
}

TEST(BasicMoveFixedFieldsTest, BalanceNodesListConstraintsFirst) {
    Built t;
    GraphBuilder& b = t.builder;
    const uint32_t x = b.integer(), y = b.integer();
    const uint32_t s = b.sum({x, y});
    // Created after s, so its place ahead of s in the list below cannot come from the node order.
    const uint32_t late = b.node(kindLeq, {s, b.constant(3)});
    const uint32_t objective = b.sum({x, s});
    b.constraint(late);
    b.objective(objective);
    t.close();
    const BasicMoveFixedFields& m = t.fields;
    ASSERT_EQ(m.balanceNodes.count(-1), 3);
    EXPECT_EQ(m.balanceNodes.kth(0, -1), late);
    EXPECT_EQ(m.balanceNodes.kth(1, -1), s);
    EXPECT_EQ(m.balanceNodes.kth(2, -1), objective);
    // Asking for a position past the end yields UINT32_MAX and not an error.
    EXPECT_EQ(m.balanceNodes.kth(3, -1), UINT32_MAX);
}

}  // namespace
}  // namespace tarvek
