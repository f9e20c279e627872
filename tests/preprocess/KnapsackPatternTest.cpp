#include "preprocess/KnapsackPattern.h"

#include <set>
#include <string>
#include <vector>

#include "PassFixture.h"
#include "kernel/Numeric.h"
#include "preprocess/KnapsackPatternFinder.h"
#include "preprocess/NodeKnapsackStructure.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {
namespace {

// Whole closes with every pass on, as a solve would run them.
class KnapsackPatternTest : public ModelFixture {
public:
    // A model needs an objective; one of its own touches nothing else.
    const DagFixedFields& close() {
        if (model().objectiveCount() == 0) model().addObjective(intVar(0, 1), 1);
        return ModelFixture::close();
    }
    template <typename T>
    std::vector<const KnapsackPattern<T>*> patterns() {
        std::vector<const KnapsackPattern<T>*> out;
        for (const auto& p : model().transformedModel()->patterns)
            if (const auto* k = dynamic_cast<const KnapsackPattern<T>*>(p.get())) out.push_back(k);
        return out;
    }
    size_t patternCount() { return patterns<long long>().size() + patterns<double>().size(); }
    std::vector<uint32_t> bools(int n) {
        std::vector<uint32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(boolVar());
        return out;
    }
    uint32_t sum(const std::vector<uint32_t>& terms, uint8_t type = kTypeInt) {
        const uint32_t e = expr(QZ_OP_SUM, {}, type);
        for (uint32_t t : terms) model().addOperand(e, t);
        return e;
    }
    uint32_t prod(uint32_t a, uint32_t b, uint8_t type = kTypeInt) { return expr(QZ_OP_PROD, {a, b}, type); }
    // The knapsack node of the graph, -1 when there is none.
    int32_t knapsackNode() {
        for (uint32_t n = 0; n < graph().kind.size(); ++n)
            if (graph().kind[n] == kindKnapsack || graph().kind[n] == kindDoubleKnapsack) return static_cast<int32_t>(n);
        return -1;
    }
    template <typename T>
    const NodeKnapsackStructure<T>& structure() {
        return dynamic_cast<const NodeKnapsackStructure<T>&>(*graph().structureOf(static_cast<uint32_t>(knapsackNode())));
    }
    static std::vector<uint32_t> expressionsOf(const std::vector<KnapsackTermEntry>& entries) {
        std::vector<uint32_t> out;
        for (const KnapsackTermEntry& e : entries) out.push_back(e.expression);
        return out;
    }
};

// sum(x1..x5) <= 3 over private booleans: one integer pattern of five
// decisions of weight 1; the comparison leaves the graph and the knapsack
// node is its only constraint.
TEST_F(KnapsackPatternTest, FivePrivateBooleansMakeOneKnapsack) {
    const std::vector<uint32_t> x = bools(5);
    const uint32_t leq = constrain(QZ_OP_LEQ, sum(x), ic(3));
    close();
    const auto found = patterns<long long>();
    ASSERT_EQ(found.size(), 1u);
    const KnapsackPattern<long long>& p = *found[0];
    EXPECT_EQ(p.lower, kIntMinusInfinity);
    EXPECT_EQ(p.upper, 3);
    EXPECT_EQ(expressionsOf(p.decisions), x);
    for (const KnapsackTermEntry& d : p.decisions) EXPECT_EQ(d.weight.integer, 1);
    EXPECT_TRUE(p.otherTerms.empty());
    EXPECT_EQ(model().transformedModel()->nodeOfExpression[leq], -1);
    const int32_t k = knapsackNode();
    ASSERT_GE(k, 0);
    EXPECT_EQ(graph().constraints, (std::vector<uint32_t>{static_cast<uint32_t>(k)}));
    EXPECT_EQ(graph().operandCount(static_cast<uint32_t>(k)), 0u);
    EXPECT_FALSE(graph().isAuxiliaryNode(static_cast<uint32_t>(k)));
    const auto& s = structure<long long>();
    EXPECT_EQ(s.fixedNode, -1);
    EXPECT_EQ(s.upper, 3);
    EXPECT_EQ(s.freeItems.size(), 5u);
    for (uint32_t e : x) EXPECT_EQ(graph().kind[nodeOf(e)], kindKnapsackBool);
}

// Linear forms that make no pattern: too few items, an equality over
// booleans only, a root that an objective uses.
TEST_F(KnapsackPatternTest, TooFewItemsOrAnEqualityOfBooleansMakeNone) {
    struct Case {
        const char* name;
        int items;
        QzOperator op;
        bool inObjective;
    };
    for (const Case& c : {Case{"four under a capacity", 4, QZ_OP_LEQ, false},
                          Case{"four in an equality", 4, QZ_OP_EQ, false},
                          Case{"five in an equality", 5, QZ_OP_EQ, false},
                          Case{"a root in an objective", 6, QZ_OP_LEQ, true}}) {
        SCOPED_TRACE(c.name);
        Fresh<KnapsackPatternTest> f;
        const uint32_t root = f.sum(f.bools(c.items));
        f.constrain(c.op, root, f.ic(2));
        if (c.inObjective) f.model().addObjective(f.sum({root, f.intVar(0, 3)}), 1);
        f.close();
        EXPECT_EQ(f.patternCount(), 0u);
        EXPECT_EQ(f.knapsackNode(), -1);
    }
}

// A fractional capacity over an integer root keeps the integers the
// comparison admits: x <= 3.5 gives 3, 2.5 <= x gives 3.
TEST_F(KnapsackPatternTest, AFractionalCapacityOfAnIntegerRootIsRoundedInwards) {
    struct Case {
        const char* name;
        double constant;
        bool constantFirst;
        QzOperator op;
        int64_t lower;
        int64_t upper;
    };
    for (const Case& c : {Case{"x <= 3.5", 3.5, false, QZ_OP_LEQ, kIntMinusInfinity, 3},
                          Case{"2.5 <= x", 2.5, true, QZ_OP_LEQ, 3, kIntPlusInfinity},
                          Case{"x >= -2.5", -2.5, false, QZ_OP_GEQ, -2, kIntPlusInfinity},
                          Case{"-2.5 >= x", -2.5, true, QZ_OP_GEQ, kIntMinusInfinity, -3},
                          Case{"x <= 3.0000001", 3.0000001, false, QZ_OP_LEQ, kIntMinusInfinity, 3},
                          Case{"x <= 2.9999999", 2.9999999, false, QZ_OP_LEQ, kIntMinusInfinity, 3}}) {
        SCOPED_TRACE(c.name);
        Fresh<KnapsackPatternTest> f;
        std::vector<uint32_t> x;
        for (int i = 0; i < 5; ++i) x.push_back(f.intVar(-3, 3));
        const uint32_t root = f.sum(x);
        if (c.constantFirst) f.constrain(c.op, f.dc(c.constant), root);
        else f.constrain(c.op, root, f.dc(c.constant));
        f.close();
        const auto found = f.patterns<long long>();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->lower, c.lower);
        EXPECT_EQ(found[0]->upper, c.upper);
    }
}

// A bound beyond the 64-bit range on an integer root gives no pattern for
// that root and closes; the other knapsack of the model is still found.
TEST_F(KnapsackPatternTest, ABigMOnAnIntegerRootGivesNoPattern) {
    // Kept from the constant pass, which would find it always satisfied.
    asWritten();
    std::vector<uint32_t> x;
    for (int i = 0; i < 5; ++i) x.push_back(intVar(0, 9));
    const uint32_t big = constrain(QZ_OP_LEQ, sum(x), dc(1e20));
    constrain(QZ_OP_LEQ, sum(bools(5)), ic(2));
    close();
    ASSERT_EQ(patternCount(), 1u);
    EXPECT_GE(model().transformedModel()->nodeOfExpression[big], 0);
}

// Weights or constant factors whose 64-bit product overflows drop the
// pattern of the roots they reach; the comparison stays.
TEST_F(KnapsackPatternTest, AnOverflowingFactorOrWeightDropsThePattern) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        Fresh<KnapsackPatternTest> f;
        std::vector<uint32_t> terms;
        for (uint32_t b : f.bools(5)) {
            // 4 * ((2^62) * b): the weight overflows when passed on; the
            // three-factor product overflows in its constant factor.
            if (nested) terms.push_back(f.prod(f.ic(4), f.prod(f.ic(int64_t{1} << 62), b)));
            else terms.push_back(f.expr(QZ_OP_PROD, {f.ic(4), f.ic(int64_t{1} << 62), b}, kTypeInt));
        }
        const uint32_t leq = f.constrain(QZ_OP_LEQ, f.sum(terms), f.ic(5));
        f.close();
        EXPECT_EQ(f.patternCount(), 0u);
        EXPECT_GE(f.model().transformedModel()->nodeOfExpression[leq], 0);
    }
}

// A decision in two knapsack sums is an other term of both.
TEST_F(KnapsackPatternTest, ADecisionOfTwoSumsIsAnOtherTermOfBoth) {
    const uint32_t shared = intVar(0, 4);
    std::vector<uint32_t> a = bools(5);
    std::vector<uint32_t> b = bools(5);
    a.push_back(shared);
    b.push_back(shared);
    constrain(QZ_OP_LEQ, sum(a), ic(3));
    constrain(QZ_OP_LEQ, sum(b), ic(4));
    close();
    const auto found = patterns<long long>();
    ASSERT_EQ(found.size(), 2u);
    for (const auto* p : found) {
        EXPECT_EQ(p->decisions.size(), 5u);
        EXPECT_EQ(expressionsOf(p->otherTerms), (std::vector<uint32_t>{shared}));
    }
}

// 3 * (b * y) with b a private boolean is an exclusive product of weight 3;
// with b a comparison, a shared one; 3 * b * y in one product is an other term.
TEST_F(KnapsackPatternTest, ProductsOfABooleanAndAPrivateDecision) {
    enum Form { privateSwitch, comparisonSwitch, threeFactors };
    for (Form form : {privateSwitch, comparisonSwitch, threeFactors}) {
        SCOPED_TRACE(form);
        Fresh<KnapsackPatternTest> f;
        const uint32_t free = f.intVar(0, 9);
        const uint32_t y = f.intVar(0, 9);
        uint32_t item;
        uint32_t b = 0;
        uint32_t product = 0;
        if (form == threeFactors) {
            item = f.expr(QZ_OP_PROD, {f.ic(3), f.boolVar(), y}, kTypeInt);
        } else {
            b = form == privateSwitch ? f.boolVar() : f.expr(QZ_OP_LEQ, {free, f.ic(4)}, kTypeBool);
            product = f.prod(b, y);
            item = f.prod(f.ic(3), product);
        }
        std::vector<uint32_t> terms = f.bools(5);
        terms.push_back(item);
        f.constrain(QZ_OP_LEQ, f.sum(terms), f.ic(7));
        if (form == comparisonSwitch) f.model().addObjective(free, 1);
        f.close();
        const auto found = f.patterns<long long>();
        ASSERT_EQ(found.size(), 1u);
        const KnapsackPattern<long long>& p = *found[0];
        EXPECT_EQ(p.exclusiveProducts.size(), form == privateSwitch ? 1u : 0u);
        EXPECT_EQ(p.sharedProducts.size(), form == comparisonSwitch ? 1u : 0u);
        EXPECT_EQ(p.otherTerms.size(), form == threeFactors ? 1u : 0u);
        const auto& products = form == privateSwitch ? p.exclusiveProducts : p.sharedProducts;
        if (form == threeFactors) continue;
        EXPECT_EQ(products[0].weight.integer, 3);
        EXPECT_EQ(products[0].quantity, y);
        // The product node multiplies the quantity's item node by the switch:
        // a private switch node of the knapsack, or the comparison's own node,
        // which is then the knapsack node's operand.
        EXPECT_EQ(f.graph().kind[f.nodeOf(y)], kindKnapsackInt);
        const std::vector<uint32_t> factors = f.operands(f.nodeOf(product));
        EXPECT_EQ(std::set<uint32_t>(factors.begin(), factors.end()), (std::set<uint32_t>{f.nodeOf(y), f.nodeOf(b)}));
        const auto knapsack = static_cast<uint32_t>(f.knapsackNode());
        if (form == privateSwitch) {
            EXPECT_EQ(f.graph().kind[f.nodeOf(b)], kindKnapsackBool);
            EXPECT_TRUE(f.operands(knapsack).empty());
        } else {
            EXPECT_EQ(f.graph().kind[f.nodeOf(b)], kindLeq);
            EXPECT_EQ(f.operands(knapsack), (std::vector<uint32_t>{f.nodeOf(b)}));
        }
    }
}

// Objectives that pull the same decisions both ways make them conflicting:
// they are other terms, and no item is left to make a pattern.
TEST_F(KnapsackPatternTest, DecisionsOfTwoObjectivesAreOtherTerms) {
    const std::vector<uint32_t> x = bools(5);
    constrain(QZ_OP_LEQ, sum(x), ic(3));
    std::vector<uint32_t> five;
    std::vector<uint32_t> two;
    for (uint32_t e : x) {
        five.push_back(prod(ic(5), e));
        two.push_back(prod(ic(2), e));
    }
    model().addObjective(sum(five), 1);
    model().addObjective(sum(two), 0);
    close();
    EXPECT_EQ(patternCount(), 0u);
}

// One other term of weight 3 is the knapsack's fixed part, bounded by what
// the capacity leaves it: items of weight -1 give at most 0 and at least
// -5, so 3z in [-7, 10] leaves z in [ceil(-7/3), trunc(15/3)] = [-2, 5].
TEST_F(KnapsackPatternTest, TheFixedPartIsBoundedByWhatTheCapacityLeavesIt) {
    const uint32_t z = intVar(-100, 100);
    const uint32_t y = intVar(1, 2);
    std::vector<uint32_t> terms;
    for (uint32_t b : bools(5)) terms.push_back(prod(ic(-1), b));
    terms.push_back(prod(ic(3), z));
    const uint32_t root = sum(terms);
    constrain(QZ_OP_LEQ, root, ic(10));
    constrain(QZ_OP_GEQ, root, ic(-7));
    // z is used outside the linear form, so it is no item.
    model().addObjective(prod(z, y), 1);
    close();
    const auto found = patterns<long long>();
    ASSERT_EQ(found.size(), 1u);
    const auto& s = structure<long long>();
    EXPECT_EQ(s.fixedNode, static_cast<int32_t>(nodeOf(z)));
    EXPECT_EQ(s.fixedCoefficient, 3);
    EXPECT_EQ(graph().lowerBound[nodeOf(z)], -2);
    EXPECT_EQ(graph().upperBound[nodeOf(z)], 5);
}

// Double weights make a double pattern whose capacity is the constant.
TEST_F(KnapsackPatternTest, DoubleWeightsMakeADoubleKnapsack) {
    std::vector<uint32_t> terms;
    for (uint32_t b : bools(5)) terms.push_back(prod(dc(0.5), b, kTypeDouble));
    constrain(QZ_OP_LEQ, sum(terms, kTypeDouble), dc(1.25));
    close();
    const auto found = patterns<double>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->upper, 1.25);
    for (const KnapsackTermEntry& d : found[0]->decisions) EXPECT_EQ(d.weight.real, 0.5);
    EXPECT_EQ(graph().kind[static_cast<uint32_t>(knapsackNode())], kindDoubleKnapsack);
}

// The step alone: two knapsacks of five booleans cost 2 roots and 10 terms
// copied (12). At that much work the expansion gives up and no pattern at
// all is made; one unit more and both are.
class KnapsackStepTest : public PassFixture {};

TEST_F(KnapsackStepTest, TheWorkLimitLeavesTheModelUnchanged) {
    std::vector<uint32_t> comparisons;
    for (int k = 0; k < 2; ++k) {
        const uint32_t s = expr(QZ_OP_SUM, {}, kTypeInt);
        for (int i = 0; i < 5; ++i) model().addOperand(s, boolVar());
        comparisons.push_back(constrain(QZ_OP_LEQ, s, ic(3)));
    }
    EXPECT_EQ(KnapsackPatternFinder(pre(), 12).run(), 0u);
    for (uint32_t c : comparisons) EXPECT_EQ(pre().removal[c], 0);
    EXPECT_EQ(KnapsackPatternFinder(pre(), 13).run(), 2u);
    for (uint32_t c : comparisons) EXPECT_EQ(pre().removal[c], 1);
}

// In a double knapsack a product keeps its quantity's kind: an integer
// quantity is an integer item under an integer product, a float one a double
// item under a double product.
TEST_F(KnapsackPatternTest, ADoubleKnapsackKeepsItsQuantitiesKinds) {
    const uint32_t y = intVar(0, 4);
    const uint32_t z = floatVar(0, 4);
    const uint32_t byInt = prod(boolVar(), y);
    const uint32_t byFloat = prod(boolVar(), z, kTypeDouble);
    std::vector<uint32_t> terms{prod(dc(1.5), byInt, kTypeDouble), prod(dc(0.5), byFloat, kTypeDouble)};
    for (uint32_t b : bools(3)) terms.push_back(prod(dc(2.5), b, kTypeDouble));
    constrain(QZ_OP_LEQ, sum(terms, kTypeDouble), dc(6.0));
    close();
    ASSERT_EQ(patterns<double>().size(), 1u);
    EXPECT_EQ(patterns<double>()[0]->exclusiveProducts.size(), 2u);
    EXPECT_EQ(graph().kind[nodeOf(y)], kindKnapsackInt);
    EXPECT_EQ(graph().kind[nodeOf(byInt)], kindProduct);
    EXPECT_EQ(graph().kind[nodeOf(z)], kindKnapsackDouble);
    EXPECT_EQ(graph().kind[nodeOf(byFloat)], kindDoubleProduct);
}

}  // namespace
}  // namespace tarvek
