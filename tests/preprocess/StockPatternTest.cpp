#include "preprocess/StockPattern.h"

#include <vector>

#include "ModelFixture.h"
#include "kernel/Numeric.h"
#include "preprocess/NodeStockStructure.h"

namespace tarvek {
namespace {

// Whole closes with every pass on; flows are integer decisions in [-5, 5],
// so no bound of a level can be inferred away.
class StockPatternTest : public ModelFixture {
public:
    const DagFixedFields& close() {
        if (model().objectiveCount() == 0) model().addObjective(intVar(0, 1), 1);
        return ModelFixture::close();
    }
    template <typename T>
    std::vector<const StockPattern<T>*> patterns() {
        std::vector<const StockPattern<T>*> out;
        for (const auto& p : model().transformedModel()->patterns)
            if (const auto* k = dynamic_cast<const StockPattern<T>*>(p.get())) out.push_back(k);
        return out;
    }
    size_t patternCount() { return patterns<long long>().size() + patterns<double>().size(); }
    uint32_t flow() { return intVar(-5, 5); }
    uint32_t sum(std::initializer_list<uint32_t> terms, uint8_t type = kTypeInt) {
        return expr(QZ_OP_SUM, terms, type);
    }
    // top = a + f, a = b + f, b = c + f, c = f + f; a.levels = {top, a, b, c}.
    struct Chain {
        uint32_t top, a, b, c;
        std::vector<uint32_t> flows;
    };
    Chain chain() {
        Chain k;
        for (int i = 0; i < 5; ++i) k.flows.push_back(flow());
        k.c = sum({k.flows[0], k.flows[1]});
        k.b = sum({k.c, k.flows[2]});
        k.a = sum({k.b, k.flows[3]});
        k.top = sum({k.a, k.flows[4]});
        return k;
    }
    int32_t stockNode() {
        for (uint32_t n = 0; n < graph().kind.size(); ++n)
            if (graph().kind[n] == kindStock || graph().kind[n] == kindDoubleStock) return static_cast<int32_t>(n);
        return -1;
    }
};

// Bounds on b and c: segments (deepest first) c's flows, b's flow, and the
// top's and a's flows together; the bound constraints leave the graph.
TEST_F(StockPatternTest, TwoBoundedLevelsBelowTheTopMakeThreeSegments) {
    const Chain k = chain();
    const uint32_t c1 = constrain(QZ_OP_GEQ, k.c, ic(2));
    const uint32_t c2 = constrain(QZ_OP_LEQ, k.c, ic(6));
    const uint32_t b1 = constrain(QZ_OP_LEQ, ic(-3), k.b);
    model().addObjective(k.top, 1);
    close();
    const auto found = patterns<long long>();
    ASSERT_EQ(found.size(), 1u);
    const StockPattern<long long>& p = *found[0];
    EXPECT_EQ(p.levels, (std::vector<uint32_t>{k.top, k.a, k.b, k.c}));
    ASSERT_EQ(p.segments.size(), 3u);
    EXPECT_EQ(p.segments[0]->terms, (std::vector<uint32_t>{k.flows[1], k.flows[0]}));
    EXPECT_EQ(p.segments[1]->terms, (std::vector<uint32_t>{k.flows[2]}));
    EXPECT_EQ(p.segments[2]->terms, (std::vector<uint32_t>{k.flows[3], k.flows[4]}));
    for (uint32_t c : {c1, c2, b1}) EXPECT_EQ(model().transformedModel()->nodeOfExpression[c], -1);
    const int32_t stock = stockNode();
    ASSERT_GE(stock, 0);
    EXPECT_EQ(graph().constraints, (std::vector<uint32_t>{static_cast<uint32_t>(stock)}));
    const auto& s = dynamic_cast<const NodeStockStructure<long long>&>(*graph().structureOf(static_cast<uint32_t>(stock)));
    EXPECT_EQ(s.lowerBounds, (std::vector<long long>{2, -3, kIntMinusInfinity}));
    EXPECT_EQ(s.upperBounds, (std::vector<long long>{6, kIntPlusInfinity, kIntPlusInfinity}));
    EXPECT_EQ(s.treeSize, 5);
    EXPECT_EQ(s.firstLeaf, 3);
    EXPECT_EQ(s.valueNode, static_cast<int32_t>(nodeOf(k.top)));
    EXPECT_EQ(graph().kind[nodeOf(k.top)], kindStockInt);
}

// Chains that make no pattern keep their bound constraints.
TEST_F(StockPatternTest, ShortOrSharedChainsMakeNone) {
    enum Form { onlyC, depthOne, levelInAProduct, levelInTwoSums, levelSubtracted, levelIsObjective };
    for (Form form : {onlyC, depthOne, levelInAProduct, levelInTwoSums, levelSubtracted, levelIsObjective}) {
        SCOPED_TRACE(form);
        Fresh<StockPatternTest> f;
        const Chain k = f.chain();
        uint32_t bounded = k.b;
        if (form == depthOne) {
            // top2 = b2 + f with b2 = f + f: depth 1.
            const uint32_t b2 = f.sum({f.flow(), f.flow()});
            const uint32_t top2 = f.sum({b2, f.flow()});
            f.constrain(QZ_OP_LEQ, b2, f.ic(3));
            f.constrain(QZ_OP_LEQ, top2, f.ic(3));
            f.model().addObjective(top2, 1);
            f.close();
            EXPECT_EQ(f.patternCount(), 0u);
            continue;
        }
        if (form == levelInAProduct) f.model().addObjective(f.expr(QZ_OP_PROD, {k.b, f.flow()}, kTypeInt), 1);
        if (form == levelInTwoSums) f.model().addObjective(f.sum({k.b, f.flow()}), 1);
        if (form == levelSubtracted) f.model().addObjective(f.expr(QZ_OP_SUB, {f.flow(), k.b}, kTypeInt), 1);
        if (form == levelIsObjective) f.model().addObjective(k.b, 1);
        if (form == onlyC) bounded = k.c;
        const uint32_t cc = f.constrain(QZ_OP_GEQ, k.c, f.ic(-2));
        const uint32_t cb = f.constrain(QZ_OP_LEQ, bounded, f.ic(3));
        f.close();
        EXPECT_EQ(f.patternCount(), 0u);
        EXPECT_EQ(f.stockNode(), -1);
        EXPECT_GE(f.model().transformedModel()->nodeOfExpression[cc], 0);
        EXPECT_GE(f.model().transformedModel()->nodeOfExpression[cb], 0);
    }
}

// A level an array also reads stays in the chain; the array reads it from
// an ordinary sum node, which the pattern does not build.
TEST_F(StockPatternTest, ALevelReadByAnArrayStaysInTheChain) {
    const Chain k = chain();
    constrain(QZ_OP_GEQ, k.c, ic(-2));
    constrain(QZ_OP_LEQ, k.b, ic(3));
    const uint32_t table = expr(QZ_OP_ARRAY, {k.b, ic(7)}, kTypeArray, kTypeInt);
    model().addObjective(k.top, 1);
    model().addObjective(expr(QZ_OP_AT, {table, intVar(0, 1)}, kTypeInt), 1);
    close();
    ASSERT_EQ(patterns<long long>().size(), 1u);
    EXPECT_EQ(graph().kind[nodeOf(k.top)], kindStockInt);
    EXPECT_NE(graph().kind[nodeOf(k.b)], kindStockInt);
}

// An integer level's bounds keep the integers the comparisons admit; a bound
// beyond the 64-bit range gives no pattern; the tighter of two bounds wins.
TEST_F(StockPatternTest, IntegerLevelBoundsAreRoundedInwards) {
    struct Case {
        const char* name;
        double lower;
        double upper;
        bool found;
        long long lo;
        long long hi;
    };
    for (const Case& c : {Case{"0.5 and 7.9", 0.5, 7.9, true, 1, 7}, Case{"-2.5 and 2.9", -2.5, 2.9, true, -2, 2},
                          Case{"tolerance", 2.0000001, 6.9999999, true, 2, 7},
                          Case{"a big-M", -1e20, 5, false, 0, 0}}) {
        SCOPED_TRACE(c.name);
        Fresh<StockPatternTest> f;
        // Kept from the constant pass, which would drop the big-M.
        f.asWritten();
        const Chain k = f.chain();
        f.constrain(QZ_OP_GEQ, k.c, f.dc(c.lower));
        f.constrain(QZ_OP_LEQ, k.c, f.dc(c.upper));
        f.constrain(QZ_OP_LEQ, k.c, f.dc(c.upper + 4));
        f.constrain(QZ_OP_LEQ, k.b, f.ic(3));
        f.close();
        const auto found = f.patterns<long long>();
        ASSERT_EQ(found.size(), c.found ? 1u : 0u);
        if (!c.found) continue;
        EXPECT_EQ(found[0]->levelLower[3], c.lo);
        EXPECT_EQ(found[0]->levelUpper[3], c.hi);
    }
}

// A double chain with subtractions: the outflow enters with coefficient -1.
TEST_F(StockPatternTest, ADoubleChainWithOutflows) {
    std::vector<uint32_t> f;
    for (int i = 0; i < 5; ++i) f.push_back(floatVar(-5, 5));
    const uint32_t c = sum({f[0], f[1]}, kTypeDouble);
    const uint32_t b = expr(QZ_OP_SUB, {c, f[2]}, kTypeDouble);
    const uint32_t a = expr(QZ_OP_SUB, {b, f[3]}, kTypeDouble);
    const uint32_t top = sum({a, f[4]}, kTypeDouble);
    constrain(QZ_OP_GEQ, c, dc(-1.5));
    constrain(QZ_OP_LEQ, b, dc(2.5));
    model().addObjective(top, 1);
    close();
    const auto found = patterns<double>();
    ASSERT_EQ(found.size(), 1u);
    const StockPattern<double>& p = *found[0];
    ASSERT_EQ(p.segments.size(), 3u);
    EXPECT_EQ(p.segments[1]->coefficients, (std::vector<double>{-1.0}));
    EXPECT_EQ(p.segments[2]->terms, (std::vector<uint32_t>{f[3], f[4]}));
    EXPECT_EQ(p.segments[2]->coefficients, (std::vector<double>{-1.0, 1.0}));
    EXPECT_EQ(p.levelLower[3], -1.5);
    EXPECT_EQ(p.levelUpper[2], 2.5);
    EXPECT_EQ(graph().kind[nodeOf(top)], kindStockDouble);
}

}  // namespace
}  // namespace tarvek
