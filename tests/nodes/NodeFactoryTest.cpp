/*
 * Checks which concrete node class a Dag holds for a given node kind and operand count. Each test
 * builds a small model through ModelBuilder, closes it into a Dag and looks nodes up by the ids
 * the builder returned. The class is probed with dynamic_cast, and values, coefficients or
 * candidate counts confirm that the chosen class also computes correctly. A test that moves
 * decisions sets all of them first and commits before it reads value().
 */
#include "nodes/NodeFactory.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodes/Dag.h"
#include "nodes/NodeComparison.h"
#include "nodes/NodeConstant.h"
#include "nodes/NodeScalarSumTemplate.h"
#include "nodes/NodeVariable.h"
#include "../support/Expect.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

// The two aliases differ only in their selectors, so even with the same S they are distinct types
// and a cast to one fails on a node built as the other.
template <typename S>
using UnitSum = NodeScalarSumTemplate<S, IntConstantSelector, IntOneCoefficientSelector>;
template <typename S>
using WeightedSum = NodeScalarSumTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector>;

// One operand count with the subset representation expected for it.
struct BoundaryCase {
    uint32_t n;
    SubsetKind kind;
};

// Whether node s of the Dag is the unit (and node w the weighted) sum over
// subset kind S.
template <typename S>
bool isSumOver(Dag& dag, uint32_t s, uint32_t w) {
    // A pointer dynamic_cast gives null on a mismatch, so a node of another class makes this false
    // instead of throwing.
    return dynamic_cast<UnitSum<S>*>(&dag.node(s)) != nullptr && dynamic_cast<WeightedSum<S>*>(&dag.node(w)) != nullptr;
}

// Turns the runtime kind into the template argument that isSumOver needs. A kind without a case
// here falls through to false, so a new SubsetKind needs its own line or the test below fails for
// it.
bool hasSubsetKind(Dag& dag, uint32_t s, uint32_t w, SubsetKind kind) {
    switch (kind) {
        case SubsetKind::Mask8: return isSumOver<SubsetMask<unsigned char>>(dag, s, w);
        case SubsetKind::Mask16: return isSumOver<SubsetMask<unsigned short>>(dag, s, w);
        case SubsetKind::Mask32: return isSumOver<SubsetMask<unsigned int>>(dag, s, w);
        case SubsetKind::Mask64: return isSumOver<SubsetMask<unsigned long long>>(dag, s, w);
        case SubsetKind::Bits2: return isSumOver<SubsetBits<2>>(dag, s, w);
        case SubsetKind::Bits4: return isSumOver<SubsetBits<4>>(dag, s, w);
        case SubsetKind::Bits8: return isSumOver<SubsetBits<8>>(dag, s, w);
        case SubsetKind::Bits16: return isSumOver<SubsetBits<16>>(dag, s, w);
        case SubsetKind::Array16: return isSumOver<Subset<unsigned short>>(dag, s, w);
        case SubsetKind::Array32: return isSumOver<Subset<unsigned int>>(dag, s, w);
    }
    return false;
}

// The table lists both ends of the size ranges, so a threshold that is off by one shows up: 8
// operands still fit Mask8 while 9 need Mask16, and 65534 use Array16 while 65535 need Array32.
TEST(NodeFactoryTest, SubsetKindFollowsTheOperandCount) {
    const std::vector<BoundaryCase> cases = {
        {1, SubsetKind::Mask8},       {8, SubsetKind::Mask8},       {9, SubsetKind::Mask16},
        {16, SubsetKind::Mask16},     {17, SubsetKind::Mask32},     {32, SubsetKind::Mask32},
        {33, SubsetKind::Mask64},     {64, SubsetKind::Mask64},     {65, SubsetKind::Bits2},
        {128, SubsetKind::Bits2},     {129, SubsetKind::Bits4},     {256, SubsetKind::Bits4},
        {257, SubsetKind::Bits8},     {512, SubsetKind::Bits8},     {513, SubsetKind::Bits16},
        {1024, SubsetKind::Bits16},   {1025, SubsetKind::Array16},  {65534, SubsetKind::Array16},
        {65535, SubsetKind::Array32}, {70000, SubsetKind::Array32},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        // Tests the size rule alone; the cast check further down tests that the nodes really built
        // follow the same rule.
        EXPECT_EQ(subsetKindFor(c.n), c.kind);
        // The same two decisions repeated: a sum of n operands at little cost.
        ModelBuilder b;
        uint32_t x = b.intDecision(0, 3);
        uint32_t y = b.boolDecision();
        std::vector<uint32_t> ops;
        std::vector<int64_t> coefs;
        for (uint32_t k = 0; k < c.n; ++k) {
            // Even positions hold x and odd ones y, so 9 operands are five times x and four times
            // y.
            ops.push_back(k % 2 == 0 ? x : y);
            // Coefficients of both signs, -1 at positions 0, 3, 6 and so on, and 2 elsewhere.
            coefs.push_back(k % 3 == 0 ? -1 : 2);
        }
        uint32_t s = b.sum(ops, 1);
        // Same operands as the unit sum, so both nodes must end up with the same subset kind.
        uint32_t w = b.scalarSum(ops, coefs, 1);
        b.objective(s);
        b.objective(w);
        Dag dag(b.close(), nullptr);
        EXPECT_TRUE(hasSubsetKind(dag, s, w, c.kind)) << subsetKindName(c.kind);
        // Both decisions start at 0, which leaves only the constant 1 whatever n is.
        EXPECT_EQ(dag.value(s), 1);
        // Every operand can increase: its subset holds all n positions.
        EXPECT_EQ(dag.node(s).nbIncreaseCandidates(dag, s), c.n);
        // x and y stand at their lower bounds, so no position can go down.
        EXPECT_EQ(dag.node(s).nbDecreaseCandidates(dag, s), 0u);
        // A move through all the repeated operands.
        dag.setDecisionValue(x, 2);
        dag.setDecisionValue(y, 1);
        dag.commit();
        // Rounded up because position 0 belongs to x. For n = 9 this is 5, and the sum becomes 1 +
        // 2 * 5 + 4 = 15.
        uint32_t evens = (c.n + 1) / 2;
        EXPECT_EQ(dag.value(s), 1 + 2 * static_cast<int64_t>(evens) + (c.n - evens));
        EXPECT_TRUE(dag.isCorrectlyCommitted());
        // x is at 2 with an upper bound of 3, so its positions remain candidates: 5 of the 9 in
        // the example.
        EXPECT_EQ(dag.node(s).nbIncreaseCandidates(dag, s), evens);  // y is at its upper bound
    }
}

TEST(NodeFactoryTest, UnitAndWeightedSumsDifferOnlyInTheirSelectors) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 5);
    uint32_t y = b.intDecision(0, 5);
    // The same coefficient run: the unit sum reads its first entry as the
    // constant, the weighted sum reads the coefficients and its last entry.
    uint32_t s = b.node(kindSum, {x, y}, {3, 4, 7});
    uint32_t w = b.node(kindScalarSum, {x, y}, {3, 4, 7});
    b.objective(s);
    b.objective(w);
    Dag dag(b.close(), nullptr);
    dag.setDecisionValue(x, 1);
    dag.setDecisionValue(y, 2);
    dag.commit();
    // Only the leading 3 of the run counts here; 4 and 7 have no effect on the unit sum.
    EXPECT_EQ(dag.value(s), 3 + 1 + 2);
    // The last entry 7 is the constant, and 3 and 4 multiply x and y: 7 + 3 + 8 = 18.
    EXPECT_EQ(dag.value(w), 7 + 3 * 1 + 4 * 2);
    // The common base class is enough here, since coefficient() answers according to the selectors
    // of the concrete class.
    auto& unit = static_cast<NodeScalarSum&>(dag.node(s));
    auto& weighted = static_cast<NodeScalarSum&>(dag.node(w));
    // Operand index 1 is y: the unit sum answers 1 although the run holds 4 at that place.
    EXPECT_EQ(unit.coefficient(dag.graph(), s, 1), 1);
    EXPECT_EQ(weighted.coefficient(dag.graph(), w, 1), 4);
}

TEST(NodeFactoryTest, SingleOperatorKindsGetTheirClasses) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 5);
    uint32_t f = b.floatDecision(0, 1);
    uint32_t z = b.boolDecision();
    uint32_t c = b.constant(7);
    uint32_t d = b.doubleConstant(1.5);
    // The push order matters: integer comparisons take places 0 to 5 and double ones 6 to 11, and
    // the casts below rely on these indices.
    std::vector<uint32_t> cmp;
    for (uint8_t k : {kindEq, kindNeq, kindGeq, kindGt, kindLeq, kindLt}) cmp.push_back(b.binary(k, x, c));
    for (uint8_t k : {kindDoubleEq, kindDoubleNeq, kindDoubleGeq, kindDoubleGt, kindDoubleLeq, kindDoubleLt}) {
        cmp.push_back(b.binary(k, f, d));
    }
    uint32_t n = b.node(kindNot, {z});
    std::vector<uint32_t> all = cmp;
    all.push_back(n);
    // A single sum over the comparisons and the negation ties them all to one objective, and
    // through them the decisions and constants.
    b.objective(b.sum(all));
    Dag dag(b.close(), nullptr);
    EXPECT_NE(dynamic_cast<NodeValueVariable<long long>*>(&dag.node(x)), nullptr);
    EXPECT_NE(dynamic_cast<NodeValueVariable<double>*>(&dag.node(f)), nullptr);
    EXPECT_NE(dynamic_cast<NodeBooleanVar*>(&dag.node(z)), nullptr);
    EXPECT_NE(dynamic_cast<NodeConstant<long long>*>(&dag.node(c)), nullptr);
    EXPECT_NE(dynamic_cast<NodeConstant<double>*>(&dag.node(d)), nullptr);
    // The template argument is part of the check: an integer equality built over double would fail
    // the cast.
    EXPECT_NE(dynamic_cast<NodeEq<long long>*>(&dag.node(cmp[0])), nullptr);
    EXPECT_NE(dynamic_cast<NodeNeq<long long>*>(&dag.node(cmp[1])), nullptr);
    EXPECT_NE(dynamic_cast<NodeGeq<long long>*>(&dag.node(cmp[2])), nullptr);
    EXPECT_NE(dynamic_cast<NodeGt<long long>*>(&dag.node(cmp[3])), nullptr);
    EXPECT_NE(dynamic_cast<NodeLeq<long long>*>(&dag.node(cmp[4])), nullptr);
    EXPECT_NE(dynamic_cast<NodeLt<long long>*>(&dag.node(cmp[5])), nullptr);
    EXPECT_NE(dynamic_cast<NodeEq<double>*>(&dag.node(cmp[6])), nullptr);
    EXPECT_NE(dynamic_cast<NodeNeq<double>*>(&dag.node(cmp[7])), nullptr);
    EXPECT_NE(dynamic_cast<NodeGeq<double>*>(&dag.node(cmp[8])), nullptr);
    EXPECT_NE(dynamic_cast<NodeGt<double>*>(&dag.node(cmp[9])), nullptr);
    EXPECT_NE(dynamic_cast<NodeLeq<double>*>(&dag.node(cmp[10])), nullptr);
    EXPECT_NE(dynamic_cast<NodeLt<double>*>(&dag.node(cmp[11])), nullptr);
    EXPECT_NE(dynamic_cast<NodeNot*>(&dag.node(n)), nullptr);
}

TEST(NodeFactoryTest, EveryKindHasAClassAndAvailabilityIsExplicit) {
    uint32_t available = 0;
    for (uint32_t k = 0; k < kNodeKindCount; ++k) {
        EXPECT_NE(std::string(nodeKindClassName(k)), "") << k;
        // Each available kind adds one, so the total equals the number of kinds only if none is
        // missing.
        available += isNodeKindAvailable(k);
    }
    EXPECT_EQ(available, static_cast<uint32_t>(kNodeKindCount));  // every kind has its class
    EXPECT_EQ(std::string(nodeKindClassName(kindScalarSum)),
              "NodeScalarSumTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector>");
    EXPECT_EQ(std::string(nodeKindClassName(kindBoolFunArray)), "NodeFunArray<long long>");
    // An unknown kind number must raise an internal error that names the number, not return an
    // empty name.
    testing::expectKernelError([] { nodeKindClassName(105); }, QZ_ERROR_INTERNAL, "Unknown node type 105");
}

}  // namespace
}  // namespace tarvek
