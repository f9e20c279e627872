// Double minima and maxima: supports and candidates through moves, the cases
// that rescan the operands and those that do not, undefined and infinite
// values, signed zeros, the candidate refresh at commit, picks and candidate
// draws, and the debug dump.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "nodes/DoubleExtremeOperations.h"
#include "nodes/NodeDoubleScalarMinMax.h"
#include "nodes/NodeVisitor.h"
#include "search/Random.h"
#include "DoubleAggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateFixture;
using testing::members;

// Builds a small dag around one minimum or maximum node, drives its decisions, and compares the
// results with numbers worked out by hand. A move leaves tentative results, read through tValue,
// until the dag commits them or rolls them back; the fixture's own commit goes straight to the
// committed state. Supports and candidates follow committed values, so a test has to commit before
// it looks for a change in them. Many tests cast the node to its concrete class to reach these
// sets, which works only while the mask type in the aliases fits the operand count. Seeds are
// compared as well, because a pick may step the generator only when it really draws.
const double kInf = std::numeric_limits<double>::infinity();
// NaN stands for an undefined double. It never compares equal, not even to itself, so the tests
// check such values with std::isnan rather than EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Mask8 = SubsetMask<unsigned char>;
using UnitMin = NodeScalarMinTemplate<Mask8, DoubleConstantSelector, DoubleOneCoefficientSelector, double>;
using WeightedMin = NodeScalarMinTemplate<Mask8, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>;
using UnitMax = NodeScalarMaxTemplate<Mask8, DoubleConstantSelector, DoubleOneCoefficientSelector, double>;
using WeightedMax = NodeScalarMaxTemplate<Mask8, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>;

// A unit minimum over integer decisions in [0, 10] set to the given values.
struct MinFixture : AggregateFixture {
    // Decision indices in operand order: xs[k] is the operand at position k. The sets hold
    // positions, so expected supports are written as 0, 1, 2 and not as these indices.
    std::vector<uint32_t> xs;
    // The values pass through int64_t, so they should be whole numbers within 0 to 10. The default
    // constant, plus infinity, is neutral for a minimum and leaves the result to the operands.
    explicit MinFixture(std::vector<double> values, double constant = kInf) {
        for (size_t k = 0; k < values.size(); ++k) xs.push_back(builder.intDecision(0, 10));
        add(kindDoubleMin, xs, {}, constant);
        build();
        // Values can be set only now, because the dag exists only after build. Propagating and
        // committing them gives every test a rest state to start from.
        for (size_t k = 0; k < values.size(); ++k) {
            dag->setDecisionValue(xs[k], static_cast<int64_t>(values[k]));
        }
        dag->propagate(-1);
        dag->commit();
    }
    // A cast to a reference throws std::bad_cast on a mismatch, so a fixture with more operands
    // than the 8-bit mask holds fails here instead of reading the wrong class.
    UnitMin& min() { return dynamic_cast<UnitMin&>(dag->node(node)); }
    std::vector<uint32_t> supports() { return members(min().supports(), static_cast<uint32_t>(xs.size())); }
};

// With 3 and 5 committed, position 0 alone holds the value. Once it rises to 4, the changed terms
// cannot settle the result, since an unchanged operand might lie below 4; looking at both gives
// min(4, 5) = 4.
TEST(NodeDoubleScalarMinTest, RaisingTheOnlySupportRescans) {
    MinFixture f({3, 5});
    EXPECT_EQ(f.value(), 3.0);
    EXPECT_EQ(f.supports(), std::vector<uint32_t>{0});
    f.move({{f.xs[0], 4}});
    EXPECT_EQ(f.min().modifiedSupportsCount(), 1u);
    EXPECT_EQ(f.tValue(), 4.0);
    // Back to 3 and 5, so that the second move is measured from the same state as the first.
    f.dag->rollback();
    // Raising a non-support leaves the value without a rescan.
    f.move({{f.xs[1], 7}});
    EXPECT_EQ(f.min().modifiedSupportsCount(), 0u);
    // This is the minimum over the changed terms alone. At 7 it is above the committed 3, and no
    // support has moved, so 3 stands.
    EXPECT_EQ(f.min().extremeOfModifiedNodes(), 7.0);
    EXPECT_EQ(f.tValue(), 3.0);
    f.dag->commit();
    EXPECT_EQ(f.supports(), std::vector<uint32_t>{0});
    EXPECT_TRUE(f.min().isCorrectlyCommitted(*f.dag, f.node));
}

// Positions 0 and 1 both hold 3. Raising one leaves the other in place, so the value survives and
// only the support set shrinks, at commit.
TEST(NodeDoubleScalarMinTest, AnotherSupportKeepsTheValue) {
    MinFixture f({3, 3, 5});
    EXPECT_EQ(f.supports(), (std::vector<uint32_t>{0, 1}));
    f.move({{f.xs[0], 6}});
    EXPECT_EQ(f.tValue(), 3.0);
    f.dag->commit();
    EXPECT_EQ(f.supports(), std::vector<uint32_t>{1});
    EXPECT_TRUE(f.min().isCorrectlyCommitted(*f.dag, f.node));
}

TEST(NodeDoubleScalarMinTest, LoweringAnOperandGivesTheNewValueFromTheChangedTerms) {
    MinFixture f({3, 5, 8});
    // The lowest changed term is min(1, 2) = 1, below the committed 3. No unchanged operand can be
    // under 3, so 1 is the answer without looking at them.
    f.move({{f.xs[2], 1}, {f.xs[1], 2}});
    EXPECT_EQ(f.tValue(), 1.0);
    f.dag->commit();
    // Position 0 still has its 3 and position 1 has 2, so neither equals the new value. The old
    // support must leave the set although its operand did not move.
    EXPECT_EQ(f.supports(), std::vector<uint32_t>{2});
    // Down to the committed value exactly: one more support.
    f.commit({{f.xs[0], 1}});
    // The value stays 1, so position 2 remains a support and position 0 joins it.
    EXPECT_EQ(f.supports(), (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(f.min().isCorrectlyCommitted(*f.dag, f.node));
}

TEST(NodeDoubleScalarMinTest, RollbackRestoresTheRestStateAndLeavesTheSets) {
    MinFixture f({3, 5});
    EXPECT_TRUE(f.min().isCorrectlyCommitted(*f.dag, f.node));
    // Raises the only support and lowers the other operand in one move, so the counter, the
    // running extreme and the modified flag all have something to undo.
    f.move({{f.xs[0], 9}, {f.xs[1], 1}});
    EXPECT_TRUE(f.min().childrenModified());
    // The check also covers the scratch state of a move, so it fails while a move is pending and
    // holds again after the rollback.
    EXPECT_FALSE(f.min().isCorrectlyCommitted(*f.dag, f.node));
    f.dag->rollback();
    EXPECT_FALSE(f.min().childrenModified());
    EXPECT_EQ(f.min().modifiedSupportsCount(), 0u);
    // Plus infinity is the neutral start for the next minimum over changed terms. A leftover 1
    // from the undone move would be taken for a changed term of the next one.
    EXPECT_EQ(f.min().extremeOfModifiedNodes(), kInf);
    EXPECT_EQ(f.tValue(), 3.0);
    EXPECT_EQ(f.supports(), std::vector<uint32_t>{0});
    EXPECT_TRUE(f.min().isCorrectlyCommitted(*f.dag, f.node));
}

TEST(NodeDoubleScalarMinTest, UndefinedOperandEmptiesTheSetsUntilTheValueIsDefinedAgain) {
    AggregateFixture f;
    uint32_t a = f.builder.floatDecision(0.0, 10.0);
    uint32_t b = f.builder.floatDecision(0.0, 10.0);
    f.add(kindDoubleMin, {a, b}, {}, kInf);
    Dag& dag = f.build();
    f.commit({{a, 4.0}, {b, 6.0}});
    auto& min = dynamic_cast<UnitMin&>(dag.node(f.node));
    // Both operands can go down to 0, which is below the value 4, so both are decrease candidates.
    EXPECT_EQ(min.candidates().count(), 2u);

    f.move({{a, kNaN}});
    EXPECT_TRUE(std::isnan(f.tValue()));
    dag.commit();
    EXPECT_TRUE(std::isnan(f.value()));
    // No term equals NaN and no bound lies below it, so neither set can have a member while the
    // value is undefined.
    EXPECT_EQ(min.supports().count(), 0u);
    EXPECT_EQ(min.candidates().count(), 0u);
    EXPECT_TRUE(min.isCorrectlyCommitted(dag, f.node));

    // Only a moves, yet b must return to the candidates too: its lower bound 0 is below the new
    // value 2. Testing the changed operand alone would miss it.
    f.commit({{a, 2.0}});
    EXPECT_EQ(f.value(), 2.0);
    EXPECT_EQ(members(min.supports(), 2), std::vector<uint32_t>{0});
    EXPECT_EQ(min.candidates().count(), 2u);  // refilled from scratch
    EXPECT_TRUE(min.isCorrectlyCommitted(dag, f.node));
}

TEST(NodeDoubleScalarMinTest, InfiniteOperandsSupportAnInfiniteValue) {
    AggregateFixture f;
    uint32_t a = f.builder.floatDecision(kInf, kInf);
    uint32_t b = f.builder.floatDecision(kInf, kInf);
    f.add(kindDoubleMin, {a, b}, {}, kInf);
    Dag& dag = f.build();
    // The operands and the constant are all plus infinity. Equality holds between infinities,
    // whereas a test on their difference would see inf - inf, which is NaN.
    EXPECT_EQ(f.value(), kInf);
    EXPECT_EQ(dag.node(f.node).nbIncreaseCandidates(dag, f.node), 2u);  // both are supports
}

TEST(NodeDoubleScalarMinTest, SignedZerosSupportEachOther) {
    AggregateFixture f;
    uint32_t a = f.builder.floatDecision(-1.0, 1.0);
    uint32_t b = f.builder.floatDecision(-1.0, 1.0);
    f.add(kindDoubleMin, {a, b}, {}, kInf);
    Dag& dag = f.build();
    f.commit({{a, 0.5}, {b, -0.5}});
    f.commit({{b, -0.0}});
    auto& min = dynamic_cast<UnitMin&>(dag.node(f.node));
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is needed to show which zero the
    // node holds.
    EXPECT_TRUE(std::signbit(f.value()));
    // a reaching +0.0 meets the value: the changed term decides it.
    f.commit({{a, 0.0}});
    EXPECT_EQ(f.value(), 0.0);
    // +0.0 equals -0.0: both operands support the value, whichever sign it has.
    EXPECT_EQ(members(min.supports(), 2), (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(min.isCorrectlyCommitted(dag, f.node));
    // Either one moving up leaves the other as the value.
    f.move({{b, 0.25}});
    EXPECT_EQ(f.tValue(), 0.0);
    dag.commit();
    EXPECT_EQ(members(min.supports(), 2), std::vector<uint32_t>{0});
    // The later operand wins a tie in a fresh evaluation.
    f.commit({{b, -0.0}});
    // Here a is +0.0 and b is -0.0. The set sign bit shows that the term at position 1 was kept,
    // which a comparison of values could not tell.
    EXPECT_TRUE(std::signbit(min.computeTValue(dag, f.node)));
}

TEST(NodeDoubleScalarMinTest, WeightedTermsArePlainProducts) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(0.0, 1.0);
    // The infinite upper bound lets y take infinity later in the test while staying inside its
    // domain.
    uint32_t y = f.builder.floatDecision(0.0, kInf);
    f.add(kindDoubleScalarMin, {x, y}, {3.0, 0.0}, kInf);
    Dag& dag = f.build();
    f.commit({{x, 0.5}, {y, 2.0}});
    auto& min = dynamic_cast<WeightedMin&>(dag.node(f.node));
    EXPECT_EQ(f.value(), 0.0);  // 0 * 2 is below 1.5
    EXPECT_EQ(members(min.supports(), 2), std::vector<uint32_t>{1});
    // A zero weight gets no special treatment: 0 * inf is NaN in IEEE arithmetic, and it makes the
    // whole minimum undefined although the other term is a plain 1.5.
    f.commit({{y, kInf}});
    EXPECT_TRUE(std::isnan(f.value()));  // 0 * inf
    EXPECT_EQ(min.supports().count(), 0u);
    f.commit({{y, 3.0}});
    EXPECT_EQ(f.value(), 0.0);
    EXPECT_TRUE(isWeightedDoubleSupport(dag, f.node, 1));
    EXPECT_TRUE(min.isCorrectlyCommitted(dag, f.node));
}

TEST(NodeDoubleScalarMinTest, WeightedTermChangedByTruncationIsNoSupport) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleScalarMin, {x}, {3.0}, kInf);
    Dag& dag = f.build();
    f.commit({{x, 0.1}});
    auto& min = dynamic_cast<WeightedMin&>(dag.node(f.node));
    // The operand is truncated when stored, and the node truncates its result again. The product
    // in between can carry bits that the result loses.
    const double term = truncate(0.1) * 3.0;
    // Guards the premise: if this product survived truncation unchanged, it would equal the value
    // and be a support, and the test would show nothing.
    ASSERT_NE(truncate(term), term);
    EXPECT_EQ(f.value(), truncate(term));
    EXPECT_EQ(min.supports().count(), 0u);
    // With no support, raising the operand rescans.
    f.move({{x, 0.2}});
    // No support moves here because there is none. Reading that as "the value stands" would keep
    // the old result near 0.3 instead of the new one near 0.6.
    EXPECT_EQ(f.tValue(), truncate(truncate(0.2) * 3.0));
    dag.commit();
    EXPECT_TRUE(min.isCorrectlyCommitted(dag, f.node));
}

// --- Candidate predicates and their refresh ---

TEST(NodeDoubleScalarExtremumCandidatesTest, CandidatesStopAtTheNodeBound) {
    AggregateFixture f;
    uint32_t a = f.builder.floatDecision(0.0, 5.0);
    uint32_t b = f.builder.floatDecision(0.0, 5.0);
    f.add(kindDoubleMax, {a, b}, {}, -kInf);
    // The graph is closed by hand instead of through build, so that the node's own bound can be
    // written before the dag is constructed over it. Bounds are stored as words, hence
    // doubleToWord.
    f.builder.objective(f.node, 0);
    DagFixedFields& g = f.builder.close();
    g.upperBound[f.node] = doubleToWord(5.0);
    f.dag = std::make_unique<Dag>(g, nullptr);
    Dag& dag = *f.dag;
    f.commit({{a, 2.0}, {b, 1.0}});
    Node& node = dag.node(f.node);
    EXPECT_EQ(node.nbIncreaseCandidates(dag, f.node), 2u);
    f.commit({{a, 5.0}});
    EXPECT_EQ(node.nbIncreaseCandidates(dag, f.node), 0u);  // at its upper bound
    // b sits at 1 and could still climb to 5, but 5 does not exceed the value. A candidate has to
    // be able to pass the value, not just move.
    EXPECT_FALSE(isDoubleIncreaseCandidate(dag, f.node, 1));
    EXPECT_TRUE(node.isCorrectlyCommitted(dag, f.node));
}

TEST(NodeDoubleScalarExtremumCandidatesTest, MinimumAtItsLowerBoundHasNoDecreaseCandidate) {
    AggregateFixture f;
    uint32_t a = f.builder.floatDecision(-1.0, 5.0);
    uint32_t b = f.builder.floatDecision(-1.0, 5.0);
    f.add(kindDoubleMin, {a, b}, {}, kInf);
    f.builder.objective(f.node, 0);
    DagFixedFields& g = f.builder.close();
    g.lowerBound[f.node] = doubleToWord(0.0);
    f.dag = std::make_unique<Dag>(g, nullptr);
    f.commit({{a, 0.0}, {b, 3.0}});
    // Both operands could fall to -1, below the value 0. The node's own lower bound of 0 is what
    // rules them out.
    EXPECT_EQ(f.dag->node(f.node).nbDecreaseCandidates(*f.dag, f.node), 0u);
    f.commit({{a, 1.0}});
    // The value has left the bound, so both operands qualify again, including b, which did not
    // move: -1 is below 1.
    EXPECT_EQ(f.dag->node(f.node).nbDecreaseCandidates(*f.dag, f.node), 2u);
}

TEST(NodeDoubleScalarExtremumCandidatesTest, WeightedCandidatesUseTheBoundThatTheSignSelects) {
    AggregateFixture f;
    uint32_t a = f.builder.floatDecision(0.0, 2.5);
    uint32_t b = f.builder.floatDecision(-3.0, 1.0);
    uint32_t c = f.builder.floatDecision(0.0, 2.0);
    // A positive weight reaches its highest term at the operand's upper bound, a negative one at
    // the lower bound. Using the upper bound for b would give -1 * 1 = -1 and miss the 3 it can
    // reach.
    f.add(kindDoubleScalarMax, {a, b, c}, {1.0, -1.0, 1.0}, -kInf);
    Dag& dag = f.build();
    f.commit({{a, 2.0}, {b, 1.0}, {c, 0.0}});
    ASSERT_EQ(f.value(), 2.0);
    EXPECT_TRUE(isWeightedDoubleIncreaseCandidate(dag, f.node, 0));   // 2.5 > 2
    EXPECT_TRUE(isWeightedDoubleIncreaseCandidate(dag, f.node, 1));   // -1 * -3 = 3 > 2
    EXPECT_FALSE(isWeightedDoubleIncreaseCandidate(dag, f.node, 2));  // 2 is not above 2
    // The minimum with a negative weight reaches down from the upper bound.
    AggregateFixture m;
    uint32_t x = m.builder.floatDecision(0.0, 4.0);
    uint32_t y = m.builder.floatDecision(0.0, 4.0);
    m.add(kindDoubleScalarMin, {x, y}, {-1.0, 1.0}, kInf);
    Dag& mdag = m.build();
    m.commit({{x, 0.0}, {y, 1.0}});
    ASSERT_EQ(m.value(), -0.0);
    EXPECT_TRUE(isWeightedDoubleDecreaseCandidate(mdag, m.node, 0));  // -1 * 4 < 0
    // The lowest term of y is 1 * 0 = 0. The value is -0.0, and zeros of either sign compare
    // equal, so 0 is not strictly below it.
    EXPECT_FALSE(isWeightedDoubleDecreaseCandidate(mdag, m.node, 1));
}

TEST(NodeDoubleScalarExtremumCandidatesTest, WeightedSupportOfZeroTimesInfinityIsNone) {
    AggregateFixture f;
    uint32_t x = f.builder.floatDecision(kInf, kInf);
    uint32_t y = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleScalarMax, {x, y}, {0.0, 1.0}, -kInf);
    Dag& dag = f.build();
    EXPECT_TRUE(std::isnan(f.value()));
    // Position 0 produced the NaN, but its term does not equal the NaN value either. Position 1
    // has a defined term and fails for the same reason.
    EXPECT_FALSE(isWeightedDoubleSupport(dag, f.node, 0));
    EXPECT_FALSE(isWeightedDoubleSupport(dag, f.node, 1));
    EXPECT_FALSE(isDoubleSupport(dag, f.node, 1));
}

// The refresh at commit tests only what can change: the non-members when the
// maximum falls, the members when it rises.
struct RefreshCase {
    // Becomes the suffix of the generated test name, so it may hold only characters that
    // googletest accepts there.
    const char* name;
    double from;
    double to;
    // Candidate positions expected once the driver is committed at from; after holds those
    // expected at to. They are compared as ordered lists, so write them in ascending order.
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
};

class DoubleCandidateRefreshTest : public ::testing::TestWithParam<RefreshCase> {};

// Only the driver moves, so a change in the membership of the other three operands can come only
// from the node's value. With the value at 4, the bounds 4.5 and 6 exceed it, giving {2, 3}; at 1
// all four do.
TEST_P(DoubleCandidateRefreshTest, MaximumCandidatesFollowTheCommittedValue) {
    const RefreshCase c = GetParam();
    AggregateFixture f;
    // Upper bounds 1.5, 3, 4.5 and 6; the last operand drives the value.
    std::vector<uint32_t> ops;
    for (double ub : {1.5, 3.0, 4.5}) ops.push_back(f.builder.floatDecision(0.0, ub));
    uint32_t driver = f.builder.floatDecision(0.0, 6.0);
    ops.push_back(driver);
    f.add(kindDoubleMax, ops, {}, -kInf);
    Dag& dag = f.build();
    auto& max = dynamic_cast<UnitMax&>(dag.node(f.node));
    f.commit({{driver, c.from}});
    EXPECT_EQ(members(max.candidates(), 4), c.before);
    f.commit({{driver, c.to}});
    EXPECT_EQ(members(max.candidates(), 4), c.after);
    EXPECT_TRUE(max.isCorrectlyCommitted(dag, f.node));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleCandidateRefreshTest,
    ::testing::Values(RefreshCase{"FallingAddsCandidates", 4.0, 1.0, {2, 3}, {0, 1, 2, 3}},
                      RefreshCase{"RisingRemovesCandidates", 1.0, 4.0, {0, 1, 2, 3}, {2, 3}},
                      RefreshCase{"FromUndefinedRefills", kNaN, 2.0, {}, {1, 2, 3}},
                      RefreshCase{"ToUndefinedEmpties", 2.0, kNaN, {1, 2, 3}, {}},
                      RefreshCase{"ToTheOperandBoundLeavesItsOwnerOut", 1.0, 6.0, {0, 1, 2, 3}, {}}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

// --- Picks and candidate operations ---

// A minimum over seven operands whose decrease candidates are the boolean
// decisions at positions 1, 4 and 6 (set to 1); the others are integers
// fixed at 1, which cannot go below the value.
struct SevenFixture : AggregateFixture {
    std::vector<uint32_t> ops;
    // A boolean can drop to 0 and so below the value 1, while an integer fixed at 1 cannot. The
    // closing commit is needed because a boolean left at 0 would make the value 0, and then
    // nothing could go lower.
    SevenFixture() {
        for (uint32_t k = 0; k < 7; ++k) {
            ops.push_back(k == 1 || k == 4 || k == 6 ? builder.boolDecision() : builder.intDecision(1, 1));
        }
        add(kindDoubleMin, ops, {}, kInf);
        build();
        commit({{ops[1], 1}, {ops[4], 1}, {ops[6], 1}});
    }
    // The trailing underscore keeps this apart from the inherited member node, which is the node's
    // index in the dag.
    Node& node_() { return dag->node(node); }
};

TEST(NodeDoubleScalarMinTest, DecreasePickDrawsAmongTheCandidatesByRank) {
    SevenFixture f;
    ASSERT_EQ(f.value(), 1.0);
    Node& node = f.node_();
    EXPECT_EQ(node.nbDecreaseCandidates(*f.dag, f.node), 3u);
    EXPECT_EQ(node.nbIncreaseCandidates(*f.dag, f.node), 7u);  // every operand supports 1
    // The seed is prepared so that one step yields 2^31. The rank is then (3 * 2^31) >> 32 = 1,
    // the second member of {1, 4, 6}, which is position 4.
    uint32_t seed = testing::stateBefore(0x80000000u);
    uint32_t decision = 0;
    EXPECT_TRUE(node.pickDecrease(*f.dag, f.node, decision, seed));
    EXPECT_EQ(decision, f.ops[4]);
    EXPECT_EQ(seed, 0x80000000u);
    seed = testing::stateBefore(0x80000000u);
    // The pick reports a decision index, whereas this call reports an operand position; the same
    // draw therefore gives ops[4] there and 4 here.
    EXPECT_EQ(node.randomDecreaseCandidate(*f.dag, f.node, seed), 4u);
    // Candidates are named through the draws only.
    for (uint32_t k = 0; k < 7; ++k) {
        // The answer is the same for real candidates such as position 1. Callers of these nodes
        // must use the counts and the random draws, as zero and false here say nothing about
        // membership.
        EXPECT_EQ(node.increaseCandidate(*f.dag, f.node, k), 0u);
        EXPECT_EQ(node.decreaseCandidate(*f.dag, f.node, k), 0u);
        EXPECT_FALSE(node.isIncreaseCandidate(*f.dag, f.node, k));
        EXPECT_FALSE(node.isDecreaseCandidate(*f.dag, f.node, k));
    }
}

TEST(NodeDoubleScalarMinTest, SingleCandidateIsPickedWithoutADraw) {
    AggregateFixture f;
    uint32_t x = f.builder.boolDecision();
    uint32_t fixed = f.builder.intDecision(1, 1);
    f.add(kindDoubleMin, {x, fixed}, {}, kInf);
    Dag& dag = f.build();
    f.commit({{x, 1}});
    uint32_t seed = 4242;
    uint32_t decision = 0;
    EXPECT_TRUE(dag.node(f.node).pickDecrease(dag, f.node, decision, seed));
    EXPECT_EQ(decision, x);
    // An untouched seed matters for repeatable runs: an extra step here would shift every later
    // draw from the same seed.
    EXPECT_EQ(seed, 4242u);
}

TEST(NodeDoubleScalarMinTest, IncreasePickDrawsOneOfTheSupports) {
    AggregateFixture f;
    uint32_t a = f.builder.boolDecision();
    uint32_t b = f.builder.boolDecision();
    uint32_t c = f.builder.intDecision(1, 1);
    f.add(kindDoubleMin, {a, b, c}, {}, kInf);
    Dag& dag = f.build();
    auto& min = dynamic_cast<UnitMin&>(dag.node(f.node));
    // Nothing is committed first: both booleans start at 0 and support the value, while c is fixed
    // at 1 and does not. Raising c could not help, so the pick must leave it out.
    EXPECT_EQ(min.nbSupports(), 2u);
    bool seen[2] = {false, false};
    uint32_t seed = 1;
    for (int k = 0; k < 40; ++k) {
        uint32_t decision = 0;
        ASSERT_TRUE(min.pickIncrease(dag, f.node, decision, seed));
        ASSERT_TRUE(decision == a || decision == b);
        // The comparison serves as an index: false marks a in slot 0, true marks b in slot 1. The
        // starting seed is fixed, so the 40 draws repeat identically on each run.
        seen[decision == b] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(NodeDoubleScalarMinTest, NegativeWeightTurnsADecreaseIntoAnIncrease) {
    AggregateFixture f;
    uint32_t x = f.builder.boolDecision();
    uint32_t fixed = f.builder.intDecision(1, 1);
    f.add(kindDoubleScalarMin, {x, fixed}, {-2.0, 1.0}, kInf);
    Dag& dag = f.build();
    ASSERT_EQ(f.value(), -0.0);
    uint32_t seed = 5;
    uint32_t decision = 0;
    // x at 0: its term -2x falls only when x rises.
    EXPECT_TRUE(dag.node(f.node).pickDecrease(dag, f.node, decision, seed));
    EXPECT_EQ(decision, x);
    // The increase candidates of a minimum are its supports, and x alone holds the value. It is
    // counted even though, at 0, it cannot fall to raise its term.
    EXPECT_EQ(dag.node(f.node).nbIncreaseCandidates(dag, f.node), 1u);
}

TEST(NodeDoubleScalarMinTest, UndefinedNodeOffersNoDecision) {
    AggregateFixture f;
    uint32_t x = f.builder.boolDecision();
    uint32_t u = f.builder.floatDecision(0.0, 1.0);
    f.add(kindDoubleMin, {x, u}, {}, kInf);
    Dag& dag = f.build();
    // x could still move, but with an undefined value there is no direction to judge it by. The
    // picks must refuse before they draw, which the unchanged seed confirms.
    f.commit({{u, kNaN}});
    Node& node = dag.node(f.node);
    uint32_t seed = 3;
    uint32_t decision = 0;
    EXPECT_FALSE(node.pickDecrease(dag, f.node, decision, seed));
    EXPECT_FALSE(node.pickIncrease(dag, f.node, decision, seed));
    EXPECT_FALSE(node.pickChange(dag, f.node, decision, seed));
    EXPECT_EQ(seed, 3u);
}

TEST(NodeDoubleScalarMaxTest, ChangePickMovesAwayFromTheBoundTheNodeSitsOn) {
    AggregateFixture f;
    uint32_t a = f.builder.boolDecision();
    uint32_t b = f.builder.boolDecision();
    f.add(kindDoubleMax, {a, b}, {}, -kInf);
    f.builder.objective(f.node, 0);
    DagFixedFields& g = f.builder.close();
    // The two bounds are the values the maximum can take, so the node sits on one of them in both
    // of the first two phases.
    g.lowerBound[f.node] = doubleToWord(0.0);
    g.upperBound[f.node] = doubleToWord(1.0);
    f.dag = std::make_unique<Dag>(g, nullptr);
    Dag& dag = *f.dag;
    Node& node = dag.node(f.node);

    // At the lower bound: the seed steps once, then the node's own increase
    // pick draws among the two increase candidates.
    uint32_t seed = 1000;
    uint32_t expectedSeed = seed;
    nextRandom(expectedSeed);
    uint32_t expectedDecision = 0;
    // Replays by hand what pickChange should do: one step, then the node's increase pick with the
    // stepped seed. A pick does not alter the dag, so the real call below sees the same state.
    ASSERT_TRUE(node.pickIncrease(dag, f.node, expectedDecision, expectedSeed));
    uint32_t decision = 0;
    EXPECT_TRUE(node.pickChange(dag, f.node, decision, seed));
    EXPECT_EQ(decision, expectedDecision);
    EXPECT_EQ(seed, expectedSeed);

    // At the upper bound: lower a support (the only one, without a draw).
    f.commit({{a, 1}});
    seed = 1000;
    EXPECT_TRUE(node.pickChange(dag, f.node, decision, seed));
    EXPECT_EQ(decision, a);
    expectedSeed = 1000;
    nextRandom(expectedSeed);
    // The initial step is taken even though the single support is then chosen without a draw, so
    // the seed advances exactly once.
    EXPECT_EQ(seed, expectedSeed);

    // Strictly inside its bounds: nothing, and the seed is untouched.
    g.upperBound[f.node] = doubleToWord(2.0);
    seed = 1000;
    EXPECT_FALSE(node.pickChange(dag, f.node, decision, seed));
    EXPECT_EQ(seed, 1000u);
}

TEST(NodeDoubleScalarMaxTest, SidesAreMirroredAndSupportsDrawnOnRequest) {
    AggregateFixture f;
    uint32_t a = f.builder.boolDecision();
    uint32_t b = f.builder.boolDecision();
    uint32_t c = f.builder.boolDecision();
    f.add(kindDoubleScalarMax, {a, b, c}, {1.0, 1.0, 2.0}, -kInf);
    Dag& dag = f.build();
    f.commit({{a, 1}});
    auto& max = dynamic_cast<WeightedMax&>(dag.node(f.node));
    ASSERT_EQ(f.value(), 1.0);
    EXPECT_EQ(max.nbSupports(), 1u);
    EXPECT_EQ(max.nbDecreaseCandidates(dag, f.node), 1u);  // the supports
    // At their upper bounds a and b give 1 * 1 = 1, which only equals the value.
    EXPECT_EQ(max.nbIncreaseCandidates(dag, f.node), 1u);  // only c can pass 1 (2 * 1)
    uint32_t seed = 8;
    EXPECT_EQ(max.randomIncreaseCandidate(dag, f.node, seed), 2u);
    // The second argument is the operand count. With one support the draw is skipped, so the seed
    // stays at 8.
    EXPECT_EQ(max.randomSupport(seed, 3), 0u);
    EXPECT_EQ(seed, 8u);
    EXPECT_EQ(max.coefficient(dag.graph(), f.node, 2), 2.0);

    // No support (the weighted term is not the truncated value it makes):
    // -1 without a draw.
    AggregateFixture u;
    uint32_t x = u.builder.floatDecision(0.0, 1.0);
    u.add(kindDoubleScalarMax, {x}, {3.0}, -kInf);
    Dag& udag = u.build();
    u.commit({{x, 0.1}});  // 3 * truncate(0.1) is not the truncated value
    auto& umax = dynamic_cast<WeightedMax&>(udag.node(u.node));
    seed = 8;
    EXPECT_EQ(umax.randomSupport(seed, 1), kNoPosition);
    EXPECT_EQ(seed, 8u);
    EXPECT_EQ(umax.coefficient(udag.graph(), u.node, 0), 3.0);
}

TEST(NodeDoubleScalarMaxTest, VisitorsTellMinimaFromMaxima) {
    struct Recorder : NodeVisitor {
        int minima = 0;
        int maxima = 0;
        void visitDoubleScalarMinTemplate(Node&, uint32_t) override { ++minima; }
        void visitDoubleScalarMaxTemplate(Node&, uint32_t) override { ++maxima; }
    };
    Recorder r;
    // Each family appears once in its unit and once in its weighted form. Both forms must reach
    // the same hook, which gives the two counts of 2.
    for (uint8_t kind : {kindDoubleMin, kindDoubleScalarMin, kindDoubleMax, kindDoubleScalarMax}) {
        AggregateFixture f;
        uint32_t x = f.builder.floatDecision(0.0, 1.0);
        f.add(kind, {x}, {1.0}, 0.0);
        Dag& dag = f.build();
        dag.node(f.node).accept(dag, r, f.node);
    }
    EXPECT_EQ(r.minima, 2);
    EXPECT_EQ(r.maxima, 2);
}

// --- Debug dump ---

std::string printed(uint8_t kind) {
    AggregateFixture f;
    uint32_t a = f.builder.boolDecision();
    uint32_t b = f.builder.boolDecision();
    // The constant lies between the operands' 0 and their upper bound 1, so the two kinds differ:
    // the minimum takes 0 from the operands, the maximum keeps the constant.
    f.add(kind, {a, b}, {}, 0.5);
    Dag& dag = f.build();
    std::ostringstream out;
    dag.node(f.node).print(dag, f.node, out);
    return out.str();
}

TEST(NodeDoubleScalarMaxTest, DumpListsTheSetsAndOnlyTheMaximumWritesData) {
    const std::string min = printed(kindDoubleMin);
    // Both operands support 0, and neither can go lower, so the candidate list is empty. The
    // minimum over modified nodes prints as inf, its rest value.
    const std::string minTail =
        "value=0\ntValue=0\ncomputeTValue=0\nsupportsCorrectlyCommitted=1\n"
        "decreaseCandidatesCorrectlyInitialized=1\nsupports= 0 1\ndecreaseCandidates=\n"
        "modifiedSupportsCount=0\nminimumOfModifiedNodes=inf\nchildrenModified=0\ndata[0]=0.5 \n\n";
    // The sizes are unsigned: with a shorter dump the subtraction below would wrap around and
    // substr would throw instead of reporting a plain failure.
    ASSERT_GE(min.size(), minTail.size());
    EXPECT_EQ(min.substr(min.size() - minTail.size()), minTail);

    const std::string max = printed(kindDoubleMax);
    // The roles are reversed here: no operand equals 0.5, so there are no supports, and both can
    // rise to 1, past the value. A separate data line comes before the entries, which the
    // minimum's dump does not have.
    const std::string maxTail =
        "value=0.5\ntValue=0.5\ncomputeTValue=0.5\nsupportsCorrectlyCommitted=1\n"
        "increaseCandidatesCorrectlyInitialized=1\nsupports=\nincreaseCandidates= 0 1\n"
        "modifiedSupportsCount=0\nmaximumOfModifiedNodes=-inf\nchildrenModified=0\ndata\ndata[0]=0.5 \n\n";
    ASSERT_GE(max.size(), maxTail.size());
    EXPECT_EQ(max.substr(max.size() - maxTail.size()), maxTail);
}

}  // namespace
}  // namespace tarvek
