#include "preprocess/DirectionPattern.h"

#include <algorithm>
#include <set>
#include <string>

#include "ModelFixture.h"
#include "kernel/Numeric.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {
namespace {

// Whole closes: the bound passes run first, as they do for every model.
class DirectionPatternTest : public ModelFixture {
public:
    // The direction patterns registered at close.
    std::vector<const DirectionPattern*> patterns() {
        std::vector<const DirectionPattern*> out;
        for (const auto& p : model().transformedModel()->patterns)
            if (const auto* d = dynamic_cast<const DirectionPattern*>(p.get())) out.push_back(d);
        return out;
    }
    std::set<uint32_t> operandSet(uint32_t node) {
        auto s = graph().operandsOf(node);
        return {s.begin(), s.end()};
    }
};

// maximize x, x <= y + 3, x <= 2z: x is min(100, y + 3, 2z) and both
// constraints leave the graph.
TEST_F(DirectionPatternTest, ADecisionWantedLargerIsTheMinimumOfItsBounds) {
    const uint32_t x = floatVar(0, 100);
    const uint32_t y = intVar(0, 10);
    const uint32_t z = intVar(0, 10);
    const uint32_t shifted = expr(QZ_OP_SUM, {y, ic(3)}, kTypeInt);
    const uint32_t doubled = expr(QZ_OP_PROD, {ic(2), z}, kTypeInt);
    constrain(QZ_OP_LEQ, x, shifted);
    constrain(QZ_OP_GEQ, doubled, x);
    model().addObjective(x, 1);
    close();
    const auto found = patterns();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->decision, x);
    EXPECT_EQ(found[0]->bounds, (std::vector<uint32_t>{shifted, doubled}));
    EXPECT_TRUE(graph().constraints.empty());
    const uint32_t node = nodeOf(x);
    EXPECT_EQ(graph().kind[node], kindDoubleMin);
    // The own bound is the one inferred: x <= y + 3 <= 13.
    EXPECT_EQ(doubleCoefficients(node), (std::vector<double>{13.0}));
    EXPECT_EQ(operandSet(node), (std::set<uint32_t>{nodeOf(shifted), nodeOf(doubled)}));
    EXPECT_TRUE(graph().isAuxiliaryNode(node));
    // The pattern, the sum built, and x, which is no decision of the search.
    EXPECT_EQ(model().transformedModel()->transformedCount, 3u);
}

// An integer decision over a double bound is the floor of a double minimum;
// over integer bounds, an integer minimum.
TEST_F(DirectionPatternTest, TheNodeFollowsTheTypesOfTheDecisionAndItsBounds) {
    const uint32_t x = intVar(0, 100);
    const uint32_t y = intVar(0, 10);
    const uint32_t z = floatVar(0, 10);
    const uint32_t u = intVar(0, 100);
    const uint32_t v = intVar(0, 10);
    constrain(QZ_OP_LEQ, x, expr(QZ_OP_SUM, {y, ic(3)}, kTypeInt));
    constrain(QZ_OP_LEQ, x, expr(QZ_OP_PROD, {ic(2), z}, kTypeDouble));
    constrain(QZ_OP_LEQ, u, expr(QZ_OP_SUM, {v, ic(3)}, kTypeInt));
    model().addObjective(expr(QZ_OP_SUM, {x, u}, kTypeInt), 1);
    close();
    ASSERT_EQ(patterns().size(), 2u);
    const uint32_t floor = nodeOf(x);
    EXPECT_EQ(graph().kind[floor], kindDoubleFloor);
    const uint32_t minimum = graph().operandsOf(floor)[0];
    EXPECT_EQ(graph().kind[minimum], kindDoubleMin);
    EXPECT_EQ(doubleCoefficients(minimum), (std::vector<double>{13.0}));
    EXPECT_EQ(graph().kind[nodeOf(u)], kindMin);
    EXPECT_EQ(coefficients(nodeOf(u)), (std::vector<int64_t>{13}));
}

// Maximize x - y with the constraint x - y <= 0... read as x <= y; a plain
// bound x <= 5 is no bound constraint and keeps x a decision.
TEST_F(DirectionPatternTest, WhichConstraintsAreBoundConstraints) {
    struct Case {
        const char* name;
        bool recognised;
        uint32_t smaller;
        uint32_t larger;
    };
    const uint32_t x = floatVar(0, 10);
    const uint32_t y = floatVar(0, 10);
    const uint32_t b = boolVar();
    const uint32_t c = boolVar();
    const uint32_t d = boolVar();
    const uint32_t difference = expr(QZ_OP_SUB, {x, y}, kTypeDouble);
    const uint32_t negated = expr(QZ_OP_SUM, {x, expr(QZ_OP_PROD, {ic(-1), y}, kTypeDouble)}, kTypeDouble);
    const uint32_t weighted = expr(QZ_OP_SCALAR,
                                   {expr(QZ_OP_ARRAY, {ic(-1), ic(1)}, kTypeArray, kTypeInt),
                                    expr(QZ_OP_ARRAY, {y, x}, kTypeArray, kTypeDouble)},
                                   kTypeDouble);
    const uint32_t notB = expr(QZ_OP_NOT, {b}, kTypeBool);
    const std::vector<std::pair<Case, uint32_t>> cases = {
        {{"x <= y", true, x, y}, expr(QZ_OP_LEQ, {x, y}, kTypeBool)},
        {{"x >= y", true, y, x}, expr(QZ_OP_GEQ, {x, y}, kTypeBool)},
        {{"x <= 5", false, 0, 0}, expr(QZ_OP_LEQ, {x, dc(5)}, kTypeBool)},
        {{"x - y <= 0", true, x, y}, expr(QZ_OP_LEQ, {difference, ic(0)}, kTypeBool)},
        {{"0 <= x - y", true, y, x}, expr(QZ_OP_LEQ, {ic(0), difference}, kTypeBool)},
        {{"x - y >= 0", true, y, x}, expr(QZ_OP_GEQ, {difference, ic(0)}, kTypeBool)},
        {{"x + (-1 * y) <= 0", true, x, y}, expr(QZ_OP_LEQ, {negated, ic(0)}, kTypeBool)},
        {{"scalar([-1, 1], [y, x]) >= 0", true, y, x}, expr(QZ_OP_GEQ, {weighted, ic(0)}, kTypeBool)},
        {{"x - y <= 1", false, 0, 0}, expr(QZ_OP_LEQ, {difference, ic(1)}, kTypeBool)},
        {{"x == y", false, 0, 0}, expr(QZ_OP_EQ, {x, y}, kTypeBool)},
        {{"not(b) or c", true, b, c}, expr(QZ_OP_OR, {notB, c}, kTypeBool)},
        {{"c or not(b)", true, b, c}, expr(QZ_OP_OR, {c, notB}, kTypeBool)},
        // b may be 1 through d: c is not a bound of b.
        {{"not(b) or c or d", false, 0, 0}, expr(QZ_OP_OR, {notB, c, d}, kTypeBool)},
    };
    model().addObjective(x, 1);
    solver.param().setBoolAdvancedParam("preprocessingEnabled", false);
    close();
    DagFixedFields graph;
    Preprocessor p(solver, graph);
    DirectionPatternFinder finder(p);
    for (const auto& [c, constraint] : cases) {
        SCOPED_TRACE(c.name);
        uint32_t smaller = 0;
        uint32_t larger = 0;
        EXPECT_EQ(finder.boundSides(constraint, smaller, larger), c.recognised);
        if (!c.recognised) continue;
        EXPECT_EQ(smaller, c.smaller);
        EXPECT_EQ(larger, c.larger);
    }
}

TEST_F(DirectionPatternTest, ADecisionUsedElsewhereOrBoundByAConstantGetsNoPattern) {
    struct Case {
        const char* name;
        std::function<void(DirectionPatternTest&, uint32_t x, uint32_t y)> constrainAlso;
    };
    const std::vector<Case> cases = {
        {"x <= 5", [](DirectionPatternTest& t, uint32_t x, uint32_t) { t.constrain(QZ_OP_LEQ, x, t.dc(5)); }},
        {"x in an equality",
         [](DirectionPatternTest& t, uint32_t x, uint32_t y) {
             t.constrain(QZ_OP_EQ, t.expr(QZ_OP_SUM, {x, y}, kTypeDouble), t.dc(12));
         }},
        {"x below another constraint",
         [](DirectionPatternTest& t, uint32_t x, uint32_t y) {
             t.constrain(QZ_OP_NEQ, t.expr(QZ_OP_ABS, {t.expr(QZ_OP_SUB, {x, y}, kTypeDouble)}, kTypeDouble), t.dc(2));
         }},
        {"x inside another bound", [](DirectionPatternTest& t, uint32_t x, uint32_t y) {
             t.constrain(QZ_OP_LEQ, y, t.expr(QZ_OP_SUM, {x, t.dc(1)}, kTypeDouble));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh<DirectionPatternTest> t;
        const uint32_t x = t.floatVar(0, 10);
        const uint32_t y = t.floatVar(0, 10);
        t.constrain(QZ_OP_LEQ, x, y);
        c.constrainAlso(t, x, y);
        t.model().addObjective(x, 1);
        t.close();
        EXPECT_TRUE(t.patterns().empty());
        EXPECT_TRUE(isDecisionKind(t.graph().kind[t.nodeOf(x)]));
    }
}

// maximize b with not(b) or c: b is c, as an and of its bounds.
TEST_F(DirectionPatternTest, ABooleanWantedLargerIsTheAndOfItsBounds) {
    const uint32_t b = boolVar();
    const uint32_t c = boolVar();
    const uint32_t e = boolVar();
    model().addConstraint(expr(QZ_OP_OR, {expr(QZ_OP_NOT, {b}, kTypeBool), c}, kTypeBool));
    model().addConstraint(expr(QZ_OP_LEQ, {b, e}, kTypeBool));
    model().addConstraint(expr(QZ_OP_NEQ, {c, e}, kTypeBool));
    model().addObjective(b, 1);
    close();
    ASSERT_EQ(patterns().size(), 1u);
    EXPECT_EQ(graph().kind[nodeOf(b)], kindAnd);
    EXPECT_EQ(operandSet(nodeOf(b)), (std::set<uint32_t>{nodeOf(c), nodeOf(e)}));
    EXPECT_EQ(graph().constraints.size(), 1u);
}

// maximize x * y: y non-negative passes the direction on to x; a y of
// unknown sign makes x wanted both ways.
TEST_F(DirectionPatternTest, AProductPassesTheDirectionByTheSignOfTheOtherFactor) {
    for (const double low : {0.0, -1.0}) {
        SCOPED_TRACE(low);
        Fresh<DirectionPatternTest> t;
        const uint32_t x = t.floatVar(0, 10);
        const uint32_t y = t.floatVar(low, 4);
        const uint32_t z = t.floatVar(0, 10);
        t.constrain(QZ_OP_LEQ, x, z);
        t.model().addObjective(t.expr(QZ_OP_PROD, {x, y}, kTypeDouble), 1);
        t.close();
        EXPECT_EQ(t.patterns().size(), low == 0.0 ? 1u : 0u);
    }
}

// s <= x with x wanted larger: x is the larger side, it is not bounded from
// above by s; the constraint stays.
TEST_F(DirectionPatternTest, TheLargerSideOfABoundIsNotDefinedByIt) {
    const uint32_t x = floatVar(0, 10);
    const uint32_t s = floatVar(0, 10);
    constrain(QZ_OP_LEQ, s, x);
    model().addObjective(x, 1);
    close();
    EXPECT_TRUE(patterns().empty());
    EXPECT_EQ(graph().constraints.size(), 1u);
}

// minimize x + y with x <= y and y <= x: each would be the maximum of the
// other. One pattern is dropped and its constraint stays.
TEST_F(DirectionPatternTest, PatternsThatWouldNeedEachOtherAreNotAllKept) {
    const uint32_t x = floatVar(1, 10);
    const uint32_t y = floatVar(2, 10);
    constrain(QZ_OP_LEQ, x, y);
    constrain(QZ_OP_LEQ, y, x);
    model().addObjective(expr(QZ_OP_SUM, {x, y}, kTypeDouble), 0);
    close();
    EXPECT_EQ(patterns().size(), 1u);
    EXPECT_EQ(graph().constraints.size(), 1u);
}

// maximize x in [0, 100] with x <= y*z + 3, y and z in [-5, 5]: the minimum
// could fall below 0, which the dropped constraints forbid; no pattern.
// With y and z in [0, 5] the bound is never below 3: the pattern stands.
TEST_F(DirectionPatternTest, APatternMustKeepTheDecisionInItsDomain) {
    for (const int64_t low : {-5, 0}) {
        SCOPED_TRACE(low);
        Fresh<DirectionPatternTest> t;
        const uint32_t x = t.floatVar(0, 100);
        const uint32_t y = t.intVar(low, 5);
        const uint32_t z = t.intVar(low, 5);
        const uint32_t bound = t.expr(QZ_OP_SUM, {t.expr(QZ_OP_PROD, {y, z}, kTypeInt), t.ic(3)}, kTypeInt);
        t.constrain(QZ_OP_LEQ, x, bound);
        t.model().addObjective(x, 1);
        t.close();
        EXPECT_EQ(t.patterns().size(), low < 0 ? 0u : 1u);
        EXPECT_EQ(t.graph().constraints.size(), low < 0 ? 1u : 0u);
    }
}

TEST_F(DirectionPatternTest, TheCountLineIsPrintedAtVerbosity107) {
    const uint32_t x = floatVar(0, 10);
    constrain(QZ_OP_LEQ, x, floatVar(0, 4));
    model().addObjective(x, 1);
    solver.param().setVerbosity(107);
    testing::internal::CaptureStdout();
    close();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n1 direction patterns found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n0 unaries found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n0 pivot patterns found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n0 twins found.\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvek
