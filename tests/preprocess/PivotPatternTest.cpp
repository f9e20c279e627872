#include "preprocess/PivotPattern.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "PassFixture.h"
#include "kernel/Numeric.h"

namespace tarvek {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The pivot pass alone over the model as written (no bound inferred).
class PivotPatternTest : public PassFixture {
public:
    uint32_t equation(uint32_t left, uint32_t right) { return constrain(QZ_OP_EQ, left, right); }
    uint32_t sum(std::initializer_list<uint32_t> operands) { return expr(QZ_OP_SUM, operands, kTypeDouble); }
    uint32_t times(double k, uint32_t x) { return expr(QZ_OP_PROD, {dc(k), x}, kTypeDouble); }
    // The pattern the pass registered for x, or null.
    const PivotPattern* patternOf(uint32_t x) { return dynamic_cast<const PivotPattern*>(pre().patternTable[x]); }
    bool satisfied(uint32_t c) { return store().fixed(c) && store().lower(c) == 1; }
    // The solved form of x: term expression to coefficient, and the constant.
    std::map<uint32_t, double> solved(const PivotPattern& p, double& constant) {
        const double d = p.decisionCoefficients[0];
        constant = p.constant / d;
        std::map<uint32_t, double> terms;
        for (size_t j = 0; j < p.terms.size(); ++j) terms[p.terms[j]] += p.termCoefficients[j] / d;
        return terms;
    }
};

// x + 2y == 10: x is the only unit coefficient and becomes 10 - 2y.
TEST_F(PivotPatternTest, TheUnitCoefficientIsSolvedFor) {
    const uint32_t x = floatVar(-kInf, kInf);
    const uint32_t y = floatVar(0, 10);
    const uint32_t c = equation(sum({x, times(2, y)}), ic(10));
    pre().findPivotPatterns();
    const PivotPattern* p = patternOf(x);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->decisions, std::vector<uint32_t>{x});
    double constant = 0;
    EXPECT_EQ(solved(*p, constant), (std::map<uint32_t, double>{{y, -2.0}}));
    EXPECT_EQ(constant, 10.0);
    EXPECT_TRUE(satisfied(c));
    EXPECT_EQ(patternOf(y), nullptr);
    EXPECT_EQ(pre().patternRoots, std::vector<uint32_t>{x});
}

// 2x == y + 1 with y an integer: y is a term, x = 0.5 + 0.5y.
TEST_F(PivotPatternTest, IntegersAreTerms) {
    const uint32_t x = floatVar(-kInf, kInf);
    const uint32_t y = intVar(0, 10);
    equation(times(2, x), expr(QZ_OP_SUM, {y, ic(1)}, kTypeInt));
    pre().findPivotPatterns();
    const PivotPattern* p = patternOf(x);
    ASSERT_NE(p, nullptr);
    double constant = 0;
    EXPECT_EQ(solved(*p, constant), (std::map<uint32_t, double>{{y, 0.5}}));
    EXPECT_EQ(constant, 0.5);
}

// x - y == 0 gives y = x; x + y == 1 would then need y: it stays.
TEST_F(PivotPatternTest, ADefinitionMayNotReachAnotherOfThisPass) {
    const uint32_t x = floatVar(-kInf, kInf);
    const uint32_t y = floatVar(-kInf, kInf);
    const uint32_t first = equation(expr(QZ_OP_SUB, {x, y}, kTypeDouble), ic(0));
    const uint32_t second = equation(sum({x, y}), ic(1));
    pre().findPivotPatterns();
    EXPECT_NE(patternOf(y), nullptr);
    EXPECT_EQ(patternOf(x), nullptr);
    EXPECT_TRUE(satisfied(first));
    EXPECT_FALSE(satisfied(second));
}

// Both equations choose x in one sweep: the first takes it; the second,
// left with z, would need x and stays.
TEST_F(PivotPatternTest, TwoEquationsChoosingOneDecision) {
    const uint32_t x = floatVar(-kInf, kInf);
    const uint32_t y = floatVar(-kInf, kInf);
    const uint32_t z = floatVar(-kInf, kInf);
    const uint32_t first = equation(x, sum({times(2, y), ic(1)}));
    const uint32_t second = equation(x, times(3, z));
    pre().findPivotPatterns();
    ASSERT_NE(patternOf(x), nullptr);
    EXPECT_EQ(patternOf(x)->equality, first);
    EXPECT_EQ(patternOf(z), nullptr);
    EXPECT_FALSE(satisfied(second));
}

TEST_F(PivotPatternTest, EquationsWithoutAFloatDecisionStay) {
    const uint32_t x = intVar(0, 9);
    const uint32_t f = floatVar(0, 9);  // a float somewhere, so that the search runs
    const uint32_t c = equation(expr(QZ_OP_SUM, {x, ic(2)}, kTypeInt), ic(5));
    model().addObjective(f, 0);
    pre().findPivotPatterns();
    EXPECT_FALSE(satisfied(c));
    EXPECT_TRUE(pre().patternList.empty());
}

// A constant decision coefficient times a vector of decisions.
TEST_F(PivotPatternTest, AScalarProductWithFixedWeightsIsExpanded) {
    const uint32_t x = floatVar(-kInf, kInf);
    const uint32_t y = floatVar(0, 1);
    const uint32_t z = intVar(0, 1);
    const uint32_t weights = arrayOf({dc(1.0), ic(3), ic(4)}, kTypeDouble);
    const uint32_t values = arrayOf({x, y}, kTypeDouble);  // shorter: the product stops at y
    equation(expr(QZ_OP_SCALAR, {weights, values}, kTypeDouble), z);
    pre().findPivotPatterns();
    const PivotPattern* p = patternOf(x);
    ASSERT_NE(p, nullptr);
    double constant = 0;
    EXPECT_EQ(solved(*p, constant), (std::map<uint32_t, double>{{y, -3.0}, {z, 1.0}}));
}

// Cases where no pivot may be chosen: the equality stays a constraint.
TEST_F(PivotPatternTest, EqualitiesThatStayConstraints) {
    struct Case {
        const char* name;
        std::function<uint32_t(PivotPatternTest&, uint32_t x, uint32_t y)> build;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        // The unique-sign rule would pick the NaN coefficient of x.
        {"a NaN coefficient", [nan](PivotPatternTest& t, uint32_t x, uint32_t y) {
             return t.equation(t.sum({t.times(nan, x), t.times(2, y)}), t.ic(10));
         }},
        {"an infinite coefficient", [](PivotPatternTest& t, uint32_t x, uint32_t y) {
             const uint32_t huge = t.expr(QZ_OP_PROD, {t.dc(1e200), t.dc(1e200), y}, kTypeDouble);
             return t.equation(t.sum({x, huge}), t.ic(10));
         }},
        {"an infinite constant", [](PivotPatternTest& t, uint32_t x, uint32_t y) {
             return t.equation(t.sum({x, y, t.expr(QZ_OP_PROD, {t.dc(1e200), t.dc(1e200)}, kTypeDouble)}), t.ic(10));
         }},
        // x = 10 - y·z falls below 0 when y·z > 10.
        {"a solved form leaving the domain", [](PivotPatternTest& t, uint32_t x, uint32_t y) {
             const uint32_t z = t.intVar(0, 20);
             return t.equation(t.sum({x, t.expr(QZ_OP_PROD, {y, z}, kTypeDouble)}), t.ic(10));
         }},
        // x = sqrt(w) has no value for w < 0, where the equality failed.
        {"a term that may have no value", [](PivotPatternTest& t, uint32_t x, uint32_t) {
             const uint32_t w = t.intVar(-4, 9);
             return t.equation(x, t.expr(QZ_OP_SQRT, {w}, kTypeDouble));
         }},
        {"an expansion too long", [](PivotPatternTest& t, uint32_t x, uint32_t y) {
             const uint32_t s = t.sum({});
             for (int k = 0; k < 100000; ++k) t.model().addOperand(s, y);
             return t.equation(x, s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh<PivotPatternTest> t;
        const uint32_t x = t.floatVar(0, 10);
        const uint32_t y = t.floatVar(0, 1);
        const uint32_t equality = c.build(t, x, y);
        t.pre().findPivotPatterns();
        EXPECT_FALSE(t.satisfied(equality));
        EXPECT_TRUE(t.pre().patternList.empty());
    }
}

// The same equalities over decisions whose domains contain the solved form.
TEST_F(PivotPatternTest, DomainAndValueAreProvenBeforeAPivot) {
    {
        Fresh<PivotPatternTest> t;
        const uint32_t x = t.floatVar(-10, 10);
        const uint32_t y = t.floatVar(0, 1);
        const uint32_t z = t.intVar(0, 20);
        t.equation(t.sum({x, t.expr(QZ_OP_PROD, {y, z}, kTypeDouble)}), t.ic(10));
        t.pre().findPivotPatterns();
        EXPECT_NE(t.patternOf(x), nullptr);
    }
    {
        Fresh<PivotPatternTest> t;
        const uint32_t x = t.floatVar(0, 10);
        const uint32_t w = t.intVar(0, 9);
        t.equation(x, t.expr(QZ_OP_SQRT, {w}, kTypeDouble));
        t.pre().findPivotPatterns();
        EXPECT_NE(t.patternOf(x), nullptr);
    }
}

TEST_F(PivotPatternTest, AnAliasedTermIsRefused) {
    const uint32_t x = floatVar(-kInf, kInf);
    const uint32_t y = floatVar(0, 1);
    const uint32_t c = equation(x, y);
    pre().alias[y] = static_cast<int32_t>(c);
    pre().findPivotPatterns();
    EXPECT_EQ(patternOf(x), nullptr);
    EXPECT_EQ(patternOf(y), nullptr);
}

TEST_F(PivotPatternTest, TheCountLineIsPrintedWithoutAFloatDecision) {
    equation(intVar(0, 3), ic(2));
    solver.param().setVerbosity(107);
    testing::internal::CaptureStdout();
    pre().findPivotPatterns();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n0 pivot patterns found.\n");
}

// ---- In the graph ----

class PivotGraphTest : public ModelFixture {};

// x + 2y == 10 over [0, 10]: x's node is 10 - 2y and the equality is gone.
TEST_F(PivotGraphTest, TheDecisionIsItsWeightedSum) {
    const uint32_t x = floatVar(0, 10);
    const uint32_t y = floatVar(0, 10);
    model().addConstraint(expr(QZ_OP_EQ, {expr(QZ_OP_SUM, {x, expr(QZ_OP_PROD, {ic(2), y}, kTypeDouble)}, kTypeDouble),
                                          ic(10)},
                               kTypeBool));
    model().addObjective(x, 1);
    close();
    EXPECT_TRUE(graph().constraints.empty());
    const uint32_t node = nodeOf(x);
    EXPECT_EQ(graph().kind[node], kindDoubleScalarSum);
    EXPECT_EQ(operands(node), nodesOf({y}));
    EXPECT_EQ(doubleCoefficients(node), (std::vector<double>{-2.0, 10.0}));
    EXPECT_TRUE(graph().isAuxiliaryNode(node));
    // The decision's bounds reach the node.
    EXPECT_EQ(graph().doubleLowerBound(node), 0.0);
    EXPECT_EQ(graph().doubleUpperBound(node), 10.0);
}

// x == 3: no term is left, x is a constant and leaves the search; its value
// comes from its bounds.
TEST_F(PivotGraphTest, ADecisionEqualToAConstantIsAConstant) {
    const uint32_t x = floatVar(0, 10);
    const uint32_t y = floatVar(0, 10);
    asWritten();  // else the bound passes fix x first
    solver.param().setBoolAdvancedParam("pivotPatternEnabled", true);
    model().addConstraint(expr(QZ_OP_EQ, {x, dc(3.5)}, kTypeBool));
    model().addObjective(expr(QZ_OP_SUM, {x, y}, kTypeDouble), 1);
    close();
    EXPECT_TRUE(isConstantKind(graph().kind[nodeOf(x)]));
    const auto& eliminated = model().transformedModel()->eliminatedDecisions;
    ASSERT_EQ(eliminated.size(), 1u);
    EXPECT_EQ(eliminated[0].decision, x);
    EXPECT_EQ(wordToDouble(eliminated[0].value), 3.5);
}

// Unit coefficients only: a plain double sum with the constant term.
TEST_F(PivotGraphTest, UnitCoefficientsMakeADoubleSum) {
    const uint32_t x = floatVar(-kInf, kInf);
    const uint32_t y = floatVar(0, 10);
    const uint32_t z = floatVar(0, 10);
    model().addConstraint(
        expr(QZ_OP_EQ, {x, expr(QZ_OP_SUM, {y, z, dc(2.5)}, kTypeDouble)}, kTypeBool));
    model().addObjective(x, 1);
    close();
    const uint32_t node = nodeOf(x);
    EXPECT_EQ(graph().kind[node], kindDoubleSum);
    EXPECT_EQ(doubleCoefficients(node), (std::vector<double>{2.5}));
}

}  // namespace
}  // namespace tarvek
