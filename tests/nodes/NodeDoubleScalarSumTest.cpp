// Double sums: subset kinds by operand count, selectors, the compensated
// running sum and its drift control, undefined and infinite operands, the
// subsets of operands that can go down or up, the picks and candidate
// operations, the operand checks and the debug dump.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "kernel/KernelError.h"
#include "nodes/DoubleSumOperations.h"
#include "nodes/NodeDoubleScalarMinMax.h"
#include "nodes/NodeDoubleScalarSum.h"
#include "nodes/NodeVisitor.h"
#include "search/Random.h"
#include "DoubleAggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateFixture;
using testing::members;
using testing::ModelBuilder;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename S>
using UnitSum = NodeDoubleScalarSumTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector>;
template <typename S>
using WeightedSum = NodeDoubleScalarSumTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector>;
template <typename S>
using UnitMin = NodeScalarMinTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector, double>;
template <typename S>
using WeightedMin = NodeScalarMinTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>;
template <typename S>
using UnitMax = NodeScalarMaxTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector, double>;
template <typename S>
using WeightedMax = NodeScalarMaxTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>;

// The subset kind of the node's class within a family, by probing every kind.
template <template <typename> class Family>
std::string subsetKindOf(Node& node) {
    std::string name = "not of this family";
    auto probe = [&]<typename S>(const char* label) {
        if (dynamic_cast<Family<S>*>(&node) != nullptr) name = label;
    };
    probe.template operator()<SubsetMask<unsigned char>>("SubsetMask<unsigned char>");
    probe.template operator()<SubsetMask<unsigned short>>("SubsetMask<unsigned short>");
    probe.template operator()<SubsetMask<unsigned int>>("SubsetMask<unsigned int>");
    probe.template operator()<SubsetMask<unsigned long long>>("SubsetMask<unsigned long long>");
    probe.template operator()<SubsetBits<2>>("SubsetBits<2>");
    probe.template operator()<SubsetBits<4>>("SubsetBits<4>");
    probe.template operator()<SubsetBits<8>>("SubsetBits<8>");
    probe.template operator()<SubsetBits<16>>("SubsetBits<16>");
    probe.template operator()<Subset<unsigned short>>("Subset<unsigned short>");
    probe.template operator()<Subset<unsigned int>>("Subset<unsigned int>");
    return name;
}

std::string subsetKindOf(uint8_t kind, Node& node) {
    switch (kind) {
        case kindDoubleSum: return subsetKindOf<UnitSum>(node);
        case kindDoubleScalarSum: return subsetKindOf<WeightedSum>(node);
        case kindDoubleMin: return subsetKindOf<UnitMin>(node);
        case kindDoubleScalarMin: return subsetKindOf<WeightedMin>(node);
        case kindDoubleMax: return subsetKindOf<UnitMax>(node);
        default: return subsetKindOf<WeightedMax>(node);
    }
}

// --- Subset kinds by operand count, for the six double aggregate kinds ---

struct KindBoundary {
    uint32_t operands;
    const char* subsetKind;
};

class DoubleAggregateSubsetKindTest : public ::testing::TestWithParam<KindBoundary> {};

TEST_P(DoubleAggregateSubsetKindTest, OperandCountChoosesTheSubsetKind) {
    const KindBoundary c = GetParam();
    for (uint8_t kind : {kindDoubleSum, kindDoubleScalarSum, kindDoubleMin, kindDoubleScalarMin, kindDoubleMax,
                         kindDoubleScalarMax}) {
        SCOPED_TRACE(nodeKindName(kind));
        AggregateFixture f;
        uint32_t x = f.builder.floatDecision(0.0, 2.0);
        const bool isSum = kind == kindDoubleSum || kind == kindDoubleScalarSum;
        const double constant = isSum ? 0.0 : (kind == kindDoubleMin || kind == kindDoubleScalarMin ? kInf : -kInf);
        f.add(kind, std::vector<uint32_t>(c.operands, x), std::vector<double>(c.operands, 1.0), constant);
        Dag& dag = f.build();
        EXPECT_EQ(subsetKindOf(kind, dag.node(f.node)), c.subsetKind);

        // The node works over the whole range of positions of its kind.
        f.commit({{x, 0.5}});
        const double n = c.operands;
        EXPECT_EQ(f.value(), isSum ? 0.5 * n : 0.5);
        EXPECT_TRUE(dag.node(f.node).isCorrectlyCommitted(dag, f.node));
        // x can still rise: every position of a sum can raise it, every
        // position of a minimum supports it, every position of a maximum is an
        // increase candidate.
        EXPECT_EQ(dag.node(f.node).nbIncreaseCandidates(dag, f.node), c.operands);
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, DoubleAggregateSubsetKindTest,
                         ::testing::Values(KindBoundary{1, "SubsetMask<unsigned char>"},
                                           KindBoundary{8, "SubsetMask<unsigned char>"},
                                           KindBoundary{9, "SubsetMask<unsigned short>"},
                                           KindBoundary{16, "SubsetMask<unsigned short>"},
                                           KindBoundary{17, "SubsetMask<unsigned int>"},
                                           KindBoundary{32, "SubsetMask<unsigned int>"},
                                           KindBoundary{33, "SubsetMask<unsigned long long>"},
                                           KindBoundary{64, "SubsetMask<unsigned long long>"},
                                           KindBoundary{65, "SubsetBits<2>"}, KindBoundary{128, "SubsetBits<2>"},
                                           KindBoundary{129, "SubsetBits<4>"}, KindBoundary{256, "SubsetBits<4>"},
                                           KindBoundary{257, "SubsetBits<8>"}, KindBoundary{512, "SubsetBits<8>"},
                                           KindBoundary{513, "SubsetBits<16>"}, KindBoundary{1024, "SubsetBits<16>"},
                                           KindBoundary{1025, "Subset<unsigned short>"},
                                           KindBoundary{65534, "Subset<unsigned short>"},
                                           KindBoundary{65535, "Subset<unsigned int>"}));

// --- Selectors and terms ---

TEST(NodeDoubleScalarSumTest, UnitAndWeightedSelectorsReadTheCoefficientList) {
    AggregateFixture u;
    uint32_t a = u.builder.floatDecision(1.0, 1.0);
    uint32_t b = u.builder.floatDecision(2.0, 2.0);
    uint32_t c = u.builder.floatDecision(4.0, 4.0);
    u.add(kindDoubleSum, {a, b, c}, {}, 5.0);
    Dag& dag = u.build();
    auto& unit = dynamic_cast<NodeDoubleScalarSum&>(dag.node(u.node));
    EXPECT_EQ(u.value(), 12.0);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(unit.coefficient(dag.graph(), u.node, k), 1.0);

    AggregateFixture w;
    a = w.builder.floatDecision(1.0, 1.0);
    b = w.builder.floatDecision(2.0, 2.0);
    c = w.builder.floatDecision(4.0, 4.0);
    w.add(kindDoubleScalarSum, {a, b, c}, {2.0, -1.0, 0.5}, 5.0);
    Dag& wdag = w.build();
    auto& weighted = dynamic_cast<NodeDoubleScalarSum&>(wdag.node(w.node));
    EXPECT_EQ(w.value(), 2.0 - 2.0 + 2.0 + 5.0);
    EXPECT_EQ(weighted.coefficient(wdag.graph(), w.node, 0), 2.0);
    EXPECT_EQ(weighted.coefficient(wdag.graph(), w.node, 1), -1.0);
    EXPECT_EQ(weighted.coefficient(wdag.graph(), w.node, 2), 0.5);
}

TEST(NodeDoubleScalarSumTest, WeightOfOneKeepsTheBitsOtherWeightsTruncate) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(0.0, 1.0);
    uint32_t y = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleScalarSum, {x, y}, {1.0, 3.0}, 0.0);
    Dag& dag = f.build();
    f.commit({{x, 0.1}, {y, 0.1}});
    EXPECT_EQ(weightedTValue(dag, f.node, 0), truncate(0.1));
    EXPECT_EQ(weightedValue(dag, f.node, 1), 0.2999999999992724);
    EXPECT_EQ(weightedValue(dag, f.node, 1), truncate(0.3));
}

// When large terms cancel, a sum from scratch is no more exact than the
// running one: they may differ beyond the tolerance of the (small) result,
// but not beyond what two sums of these terms can round apart.
TEST(NodeDoubleScalarSumTest, CancellingTermsAreJudgedByTheirOwnRounding) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(0.0, 1.0);
    uint32_t y = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleScalarSum, {x, y}, {2e10, -2e10}, 0.0);
    Dag& dag = f.build();
    f.commit({{x, 0.75}, {y, 0.75 - 1e-11}});
    auto& node = static_cast<NodeDoubleScalarSum&>(dag.node(f.node));
    const double fresh = node.computeTValue(dag, f.node);
    ASSERT_GT(std::fabs(fresh), 0.05);
    // Rounding two sums of |terms| = 3e10 may make: 2 (n + 2) eps 3e10, about 5e-5.
    for (double offset : {2e-6, -2e-5}) {
        dag.setValue(f.node, doubleToWord(fresh + offset));
        dag.setTValue(f.node, doubleToWord(fresh + offset));
        EXPECT_TRUE(node.isCorrectlyCommitted(dag, f.node)) << offset;
    }
    dag.setValue(f.node, doubleToWord(fresh + 1e-3));
    dag.setTValue(f.node, doubleToWord(fresh + 1e-3));
    EXPECT_FALSE(node.isCorrectlyCommitted(dag, f.node));
}

TEST(NodeDoubleScalarSumTest, FullSumsStartFromTheirConstantAndEstimateTheLostPrecision) {
    AggregateFixture f;
    uint32_t a = f.builder.floatDecision(1e16, 1e16);
    uint32_t b = f.builder.floatDecision(1.0, 1.0);
    uint32_t c = f.builder.floatDecision(-1e16, -1e16);
    f.add(kindDoubleSum, {a, b, c}, {}, 0.0);
    Dag& dag = f.build();
    double error = -1.0;
    // 1e16 + 1 loses the 1, the last step is exact.
    EXPECT_EQ(sumTValues(dag, f.node, error), 0.0);
    EXPECT_EQ(error, 1.0);

    AggregateFixture w;
    a = w.builder.floatDecision(1.0, 1.0);
    b = w.builder.floatDecision(1.0, 1.0);
    w.add(kindDoubleScalarSum, {a, b}, {2.0, 3.0}, 10.0);
    Dag& wdag = w.build();
    EXPECT_EQ(sumWeightedTValues(wdag, w.node, error), 15.0);
    EXPECT_EQ(error, 0.0);
}

// --- Running sum, drift control ---

using SmallUnitSum = UnitSum<SubsetMask<unsigned char>>;
using SmallWeightedSum = WeightedSum<SubsetMask<unsigned char>>;

TEST(NodeDoubleScalarSumTest, ErrorThatCannotChangeThePublishedValueIsOnlyAccumulated) {
    AggregateFixture f;
    uint32_t big = f.builder.floatDecision(1e16, 2e16);
    uint32_t small = f.builder.floatDecision(1.0, 2.0);
    f.add(kindDoubleSum, {big, small}, {}, 0.0);
    Dag& dag = f.build();
    auto& node = dynamic_cast<SmallUnitSum&>(dag.node(f.node));
    EXPECT_EQ(node.extendedValue(), 1e16);
    EXPECT_EQ(node.extendedError(), 1.0);

    f.move({{small, 2.0}});
    // 1e16 and 1e16 + 3 truncate alike: no recomputation, which would have
    // reset the error estimate.
    EXPECT_EQ(node.tExtendedValue(), 1e16);
    EXPECT_EQ(node.tExtendedError(), 3.0);
    EXPECT_EQ(f.tValue(), 1e16);
    EXPECT_EQ(f.tValue(), node.computeTValue(dag, f.node));
    dag.commit();
    EXPECT_EQ(node.extendedError(), 3.0);
    EXPECT_TRUE(node.isCorrectlyCommitted(dag, f.node));
}

// A sum whose running value swings by 3e11 and comes back within one move:
// x enters with +1e12 and -1e12, and the rounding of the swing is an error
// far above the precision of the small result.
struct SwingFixture : AggregateFixture {
    uint32_t x = 0;
    uint32_t y = 0;
    SwingFixture() {
        x = builder.floatDecision(0.0, 1.0);
        y = builder.floatDecision(0.0, 1.0);
        add(kindDoubleScalarSum, {x, x, y}, {1e12, -1e12, 1.0}, 0.0);
        build();
        commit({{y, 0.7}});
    }
    SmallWeightedSum& sum() { return dynamic_cast<SmallWeightedSum&>(dag->node(node)); }
};

TEST(NodeDoubleScalarSumTest, DriftRecomputesTheSumWhenRecomputationIsOn) {
    SwingFixture f;
    ASSERT_EQ(f.value(), truncate(0.7));
    ASSERT_TRUE(f.dag->propagation().recomputeOnDrift());
    f.move({{f.x, 0.3}});
    EXPECT_FALSE(f.dag->propagation().driftDetected());
    EXPECT_EQ(f.tValue(), truncate(0.7));
    // Recomputed from scratch: the huge terms cancel exactly before 0.7 is added.
    EXPECT_EQ(f.sum().tExtendedValue(), truncate(0.7));
    EXPECT_EQ(f.sum().tExtendedError(), 0.0);
    f.dag->commit();
    EXPECT_TRUE(f.sum().isCorrectlyCommitted(*f.dag, f.node));
}

// Terms of +-1e11 that cancel to a sum below 1, as a surrogate fit's
// coefficients make them: no sum of them, the fresh one included, is exact
// to 1e-6, so the committed value only has to agree with a fresh sum within
// the rounding the terms allow; a real error is still caught.
TEST(NodeDoubleScalarSumTest, CancellingTermsAreCheckedWithinTheirRounding) {
    struct Case {
        double weight;   // of x and, negated, of y
        double offset;   // added to the committed value
        bool correct;
    };
    const std::vector<Case> cases = {
        {1e11, 0.0, true}, {1e11, 2e-6, true}, {1e11, -3e-5, true}, {1e11, 0.5, false},
        {1.0, 0.0, true},  {1.0, 2e-6, false},
    };
    for (const Case& c : cases) {
        AggregateFixture f;
        const uint32_t x = f.builder.floatDecision(0.0, 1.0);
        const uint32_t y = f.builder.floatDecision(0.0, 1.0);
        const uint32_t z = f.builder.floatDecision(0.0, 1.0);
        f.add(kindDoubleScalarSum, {x, y, z}, {c.weight, -c.weight, 1.0}, 0.0);
        f.build();
        f.commit({{x, 0.9531}, {y, 0.9531}, {z, 0.3}});
        Node& sum = f.dag->node(f.node);
        ASSERT_TRUE(sum.isCorrectlyCommitted(*f.dag, f.node));
        const double v = f.dag->doubleValue(f.node) + c.offset;
        f.dag->setValue(f.node, doubleToWord(v));
        f.dag->setTValue(f.node, doubleToWord(v));
        EXPECT_EQ(sum.isCorrectlyCommitted(*f.dag, f.node), c.correct) << c.weight << " " << c.offset;
    }
}

TEST(NodeDoubleScalarSumTest, DriftIsReportedAndTheRunningSumKeptWhenRecomputationIsDeferred) {
    SwingFixture f;
    Propagation& propagation = f.dag->propagation();
    propagation.setRecomputeOnDrift(false);
    f.move({{f.x, 0.3}});
    EXPECT_TRUE(propagation.driftDetected());
    // The running sum still carries the rounding of the swing.
    EXPECT_TRUE(std::isfinite(f.sum().tExtendedValue()));
    EXPECT_NE(f.sum().tExtendedValue(), truncate(0.7));
    EXPECT_GT(f.sum().tExtendedError(), 0.0);
    EXPECT_NE(f.tValue(), truncate(0.7));

    // Evaluated again exactly, as the heuristic does before accepting.
    f.dag->rollback();
    EXPECT_FALSE(propagation.driftDetected());
    propagation.setRecomputeOnDrift(true);
    f.move({{f.x, 0.3}});
    EXPECT_FALSE(propagation.driftDetected());
    EXPECT_EQ(f.tValue(), truncate(0.7));
}

TEST(NodeDoubleScalarSumTest, RollbackRestoresTheRunningSumBitForBit) {
    SwingFixture f;
    f.dag->propagation().setRecomputeOnDrift(false);
    f.dag->commit();
    f.move({{f.x, 0.3}});
    f.dag->commit();  // committed with its drift
    const double value = f.sum().extendedValue();
    const double error = f.sum().extendedError();
    ASSERT_GT(error, 0.0);
    f.move({{f.x, 0.9}, {f.y, 0.1}});
    EXPECT_NE(f.sum().tExtendedValue(), value);
    f.dag->rollback();
    EXPECT_EQ(doubleToWord(f.sum().tExtendedValue()), doubleToWord(value));
    EXPECT_EQ(doubleToWord(f.sum().tExtendedError()), doubleToWord(error));
    EXPECT_EQ(f.dag->tValue(f.node), f.dag->value(f.node));
}

// --- Undefined and infinite values ---

TEST(NodeDoubleScalarSumTest, UndefinedOperandMakesTheSumUndefinedUntilItIsDefinedAgain) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(0.0, 1.0);
    uint32_t k = f.builder.intDecision(0, 10);
    f.add(kindDoubleSum, {x, k}, {}, 0.5);
    Dag& dag = f.build();
    f.commit({{x, 0.25}, {k, 3}});
    EXPECT_EQ(f.value(), 3.75);

    f.moveWord(k, kIntUndefined);
    EXPECT_TRUE(std::isnan(f.tValue()));
    dag.commit();
    EXPECT_TRUE(std::isnan(f.value()));
    EXPECT_TRUE(dag.node(f.node).isCorrectlyCommitted(dag, f.node));
    // An undefined operand belongs to both subsets.
    EXPECT_TRUE(dag.node(f.node).isIncreaseCandidate(dag, f.node, 1));
    EXPECT_TRUE(dag.node(f.node).isDecreaseCandidate(dag, f.node, 1));

    f.commit({{k, 4}});
    EXPECT_EQ(f.value(), 4.75);
    EXPECT_TRUE(dag.node(f.node).isCorrectlyCommitted(dag, f.node));
}

TEST(NodeDoubleScalarSumTest, OppositeInfinitiesAreUndefined) {
    AggregateFixture f;
    uint32_t p = f.builder.floatDecision(kInf, kInf);
    uint32_t m = f.builder.floatDecision(-kInf, -kInf);
    uint32_t x = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleSum, {p, m, x}, {}, 0.0);
    Dag& dag = f.build();
    EXPECT_TRUE(std::isnan(f.value()));
    EXPECT_TRUE(dag.node(f.node).isCorrectlyCommitted(dag, f.node));
    f.commit({{x, 0.5}});
    EXPECT_TRUE(std::isnan(f.value()));
    EXPECT_TRUE(dag.node(f.node).isCorrectlyCommitted(dag, f.node));
}

TEST(NodeDoubleScalarSumTest, ZeroWeightContributesNothingButPassesAnUndefinedProduct) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(0.0, kInf);
    uint32_t y = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleScalarSum, {x, y}, {0.0, 1.0}, 1.0);
    Dag& dag = f.build();
    f.commit({{x, 5.0}, {y, 0.5}});
    EXPECT_EQ(f.value(), 1.5);
    // A defined operand with weight 0 can move neither way.
    EXPECT_FALSE(dag.node(f.node).isIncreaseCandidate(dag, f.node, 0));
    EXPECT_FALSE(dag.node(f.node).isDecreaseCandidate(dag, f.node, 0));
    f.commit({{x, kInf}});
    EXPECT_TRUE(std::isnan(f.value()));  // 0 * inf
}

// --- Subsets, picks and candidates ---

TEST(NodeDoubleScalarSumTest, SubsetsFollowTheCommittedValuesOnly) {
    AggregateFixture f;
    uint32_t x = f.builder.boolDecision();
    uint32_t y = f.builder.boolDecision();
    f.add(kindDoubleSum, {x, y}, {}, 0.0);
    Dag& dag = f.build();
    f.commit({{y, 1}});
    Node& node = dag.node(f.node);
    auto& sum = dynamic_cast<SmallUnitSum&>(node);
    EXPECT_EQ(members(sum.notMinPositions(), 2), std::vector<uint32_t>{1});
    EXPECT_EQ(members(sum.notMaxPositions(), 2), std::vector<uint32_t>{0});
    EXPECT_EQ(node.increaseCandidate(dag, f.node, 0), 0u);
    EXPECT_EQ(node.increaseCandidate(dag, f.node, 1), 1u);
    EXPECT_EQ(node.decreaseCandidate(dag, f.node, 0), 1u);

    uint32_t seed = 12345;
    uint32_t decision = 0;
    EXPECT_TRUE(node.pickDecrease(dag, f.node, decision, seed));
    EXPECT_EQ(decision, y);
    EXPECT_EQ(seed, 12345u);  // one member: no draw

    // A move to the bound changes nothing until it is committed.
    f.move({{x, 1}});
    EXPECT_TRUE(node.isIncreaseCandidate(dag, f.node, 0));
    EXPECT_EQ(node.nbIncreaseCandidates(dag, f.node), 1u);
    dag.commit();
    EXPECT_FALSE(node.isIncreaseCandidate(dag, f.node, 0));
    EXPECT_EQ(node.nbIncreaseCandidates(dag, f.node), 0u);
    EXPECT_EQ(node.randomIncreaseCandidate(dag, f.node, seed), kNoPosition);
    EXPECT_FALSE(node.pickIncrease(dag, f.node, decision, seed));
    EXPECT_EQ(seed, 12345u);
    EXPECT_EQ(node.nbDecreaseCandidates(dag, f.node), 2u);
}

TEST(NodeDoubleScalarSumTest, NegativeWeightReversesTheDirectionOfTheOperand) {
    AggregateFixture f;
    uint32_t x = f.builder.boolDecision();
    uint32_t z = f.builder.boolDecision();
    f.add(kindDoubleScalarSum, {x, z}, {-2.0, 0.0}, 0.0);
    Dag& dag = f.build();
    Node& node = dag.node(f.node);
    // x at its lower bound: its term -2x can only fall. z has weight 0.
    EXPECT_TRUE(node.isDecreaseCandidate(dag, f.node, 0));
    EXPECT_FALSE(node.isIncreaseCandidate(dag, f.node, 0));
    EXPECT_FALSE(node.isDecreaseCandidate(dag, f.node, 1));
    EXPECT_FALSE(node.isIncreaseCandidate(dag, f.node, 1));
    uint32_t seed = 9;
    uint32_t decision = 0;
    EXPECT_TRUE(node.pickDecrease(dag, f.node, decision, seed));  // asks x to increase
    EXPECT_EQ(decision, x);
    EXPECT_FALSE(node.pickIncrease(dag, f.node, decision, seed));
}

TEST(NodeDoubleScalarSumTest, UndefinedSumPicksNothingButStillNamesCandidates) {
    AggregateFixture f;
    uint32_t x = f.builder.boolDecision();
    uint32_t u = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleSum, {x, u}, {}, 0.0);
    Dag& dag = f.build();
    f.commit({{u, kNaN}});
    Node& node = dag.node(f.node);
    uint32_t seed = 77;
    uint32_t decision = 0;
    EXPECT_FALSE(node.pickDecrease(dag, f.node, decision, seed));
    EXPECT_FALSE(node.pickIncrease(dag, f.node, decision, seed));
    EXPECT_EQ(seed, 77u);
    EXPECT_EQ(node.nbIncreaseCandidates(dag, f.node), 2u);  // x below 1, u undefined
    EXPECT_NE(node.randomIncreaseCandidate(dag, f.node, seed), kNoPosition);
}

TEST(NodeDoubleScalarSumTest, RandomCandidateDrawsByRankInPositionOrder) {
    AggregateFixture f;
    std::vector<uint32_t> bools;
    for (int k = 0; k < 7; ++k) bools.push_back(f.builder.boolDecision());
    f.add(kindDoubleSum, bools, {}, 0.0);
    Dag& dag = f.build();
    f.commit({{bools[1], 1}, {bools[4], 1}, {bools[6], 1}});
    Node& node = dag.node(f.node);
    ASSERT_EQ(node.nbDecreaseCandidates(dag, f.node), 3u);
    // The draw after the step is 2^31: rank (3 * 2^31) >> 32 = 1 of {1, 4, 6}.
    uint32_t seed = testing::stateBefore(0x80000000u);
    EXPECT_EQ(node.randomDecreaseCandidate(dag, f.node, seed), 4u);
    EXPECT_EQ(seed, 0x80000000u);
    // Ranks past the members name the non-members in position order.
    EXPECT_EQ(node.decreaseCandidate(dag, f.node, 3), 0u);
    EXPECT_EQ(node.decreaseCandidate(dag, f.node, 4), 2u);
}

TEST(NodeDoubleScalarSumTest, VisitorSeesTheDoubleSumOperation) {
    struct Recorder : NodeVisitor {
        int sums = 0;
        void visitDoubleScalarSumTemplate(Node&, uint32_t) override { ++sums; }
    };
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleScalarSum, {x}, {2.0}, 0.0);
    Dag& dag = f.build();
    Recorder r;
    dag.node(f.node).accept(dag, r, f.node);
    EXPECT_EQ(r.sums, 1);
}

// --- Operand checks ---

struct CheckCase {
    const char* name;
    uint8_t kind;
    uint32_t operands;
    uint32_t coefficientEntries;
    const char* message;
};

class DoubleAggregateCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DoubleAggregateCheckTest, MalformedNodesAreRefusedWithTheirMessage) {
    const CheckCase c = GetParam();
    ModelBuilder b;
    std::vector<uint32_t> ops;
    for (uint32_t k = 0; k < c.operands; ++k) ops.push_back(b.floatDecision(0.0, 1.0));
    // The graph pairs the operands of a weighted node with its coefficients
    // when it closes, so a weighted node is closed whole and its run cut
    // short afterwards (it is the last node, whose run ends the table).
    const bool weighted = testing::isWeightedKind(c.kind);
    std::vector<int64_t> words(weighted ? c.operands + 1 : c.coefficientEntries, doubleToWord(1.0));
    uint32_t node = b.node(c.kind, ops, words);
    b.objective(node, 0);
    DagFixedFields& g = b.close();
    ASSERT_EQ(node + 1, g.nodeCount);
    g.coefficientStart[node + 1] = g.coefficientStart[node] + static_cast<int32_t>(c.coefficientEntries);
    try {
        Dag dag(b.graph(), nullptr);
        FAIL() << "accepted";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(e.message(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleAggregateCheckTest,
    ::testing::Values(
        CheckCase{"SumWithoutOperand", kindDoubleSum, 0, 1, "Node double_sum must contain at least one child."},
        CheckCase{"SumWithTwoEntriesForThreeOperands", kindDoubleSum, 3, 2,
                  "Node double_sum must have the same number of children and coefficients plus a constant"},
        CheckCase{"WeightedSumWithTwoEntriesForThreeOperands", kindDoubleScalarSum, 3, 2,
                  "Node double_scalar_sum must have the same number of children and coefficients plus a constant"},
        CheckCase{"WeightedSumWithItsConstantOnly", kindDoubleScalarSum, 3, 1,
                  "Node double_scalar_sum must have the same number of children and coefficients plus a constant"},
        CheckCase{"MinimumWithoutOperand", kindDoubleMin, 0, 1, "Node double_min must contain at least one child."},
        CheckCase{"MaximumWithTwoEntriesForThreeOperands", kindDoubleMax, 3, 2,
                  "Node double_max must have the same number of children and coefficients"},
        CheckCase{"WeightedMinimumWithItsConstantOnly", kindDoubleScalarMin, 2, 1,
                  "Node double_scalar_min must have the same number of children and coefficients"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(NodeDoubleScalarSumTest, UnitSumAcceptsAFullCoefficientListAndReadsItsFirstEntry) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(1.0, 1.0);
    uint32_t y = f.builder.floatDecision(2.0, 2.0);
    f.node = f.builder.node(kindDoubleSum, {x, y}, {doubleToWord(3.0), doubleToWord(4.0), doubleToWord(5.0)});
    f.build();
    EXPECT_EQ(f.value(), 6.0);
}

TEST(NodeDoubleScalarSumTest, OperandOfAnotherTypeIsRefusedByPosition) {
    for (uint8_t kind : {kindDoubleSum, kindDoubleScalarMin, kindDoubleMax}) {
        AggregateFixture f;
        uint32_t x = f.builder.floatDecision(0.0, 1.0);
        uint32_t y = f.builder.boolDecision();
        f.add(kind, {x, y}, {1.0, 1.0}, 0.0);
        Dag& dag = f.build();
        // Operand 1 seen as a list.
        DagFixedFields& g = f.graph();
        const uint8_t saved = g.valueType[y];
        g.valueType[y] = valueList;
        try {
            dag.node(f.node).checkChildren(dag, f.node);
            ADD_FAILURE() << "accepted a list operand";
        } catch (const KernelError& e) {
            EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
            std::string expected = std::string("Child #1 of ") + nodeKindName(kind) +
                                   (kind == kindDoubleSum ? " must have an integer or a double domain."
                                                          : " must have an integer or double domain.");
            EXPECT_EQ(e.message(), expected);
        }
        g.valueType[y] = saved;
    }
}

// A weighted sum whose run holds its constant only is refused, but the
// operand scan comes first: a bad operand is named whatever the run's length,
// as for the integer sums.
TEST(NodeDoubleScalarSumTest, WeightedSumWithItsConstantOnlyNamesABadOperandFirst) {
    struct Case {
        uint8_t kind;
        const char* message;
    };
    const Case cases[] = {
        {kindDoubleScalarSum, "Child #0 of double_scalar_sum must have an integer or a double domain."},
        {kindScalarSum, "Child #0 of scalar_sum must have an integer domain."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nodeKindName(c.kind));
        ModelBuilder b;
        uint32_t x = b.intDecision(0, 3);
        uint32_t y = b.intDecision(0, 3);
        const bool isDouble = c.kind == kindDoubleScalarSum;
        const int64_t one = isDouble ? doubleToWord(1.0) : 1;
        uint32_t node = b.node(c.kind, {x, y}, {one, one, one});
        b.objective(node, 0);
        DagFixedFields& g = b.close();
        ASSERT_EQ(node + 1, g.nodeCount);
        Dag dag(g, nullptr);
        // Cut the run to one entry (the node is the last one, its run ends the
        // table) and make operand 0 a list.
        g.coefficientStart[node + 1] = g.coefficientStart[node] + 1;
        g.valueType[x] = valueList;
        try {
            dag.node(node).checkChildren(dag, node);
            ADD_FAILURE() << "accepted";
        } catch (const KernelError& e) {
            EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
            EXPECT_EQ(e.message(), c.message);
        }
        g.valueType[x] = valueInteger;
    }
}

// --- Debug dump ---

TEST(NodeDoubleScalarSumTest, PrintWritesTheLabelledLinesInOrder) {
    AggregateFixture f;
    uint32_t x = f.builder.boolDecision();
    uint32_t y = f.builder.boolDecision();
    f.add(kindDoubleScalarSum, {x, y}, {2.0, -1.0}, 0.5);
    Dag& dag = f.build();
    std::ostringstream printed;
    dag.node(f.node).print(dag, f.node, printed);
    std::string out = printed.str();
    const std::string expectedTail =
        "value=0.5\ntValue=0.5\ncomputeTValue=0.5\nextendedValue=0.5\ntruncate(extendedValue)=0.5\n"
        "truncate(extendedValue)=truncate(computeTValue)1\nnotMinPositionsIsCorrectlyCommitted=1\n"
        "notMaxPositionsIsCorrectlyCommitted=1\nnotMinPositions= 1\nnotMaxPositions= 0\n"
        "data[0]=2 \ndata[1]=-1 \ndata[2]=0.5 \n\n";
    ASSERT_GE(out.size(), expectedTail.size());
    EXPECT_EQ(out.substr(out.size() - expectedTail.size()), expectedTail);
    EXPECT_NE(out.find("isCorrectlyCommitted=1"), std::string::npos);
}

}  // namespace
}  // namespace tarvek
