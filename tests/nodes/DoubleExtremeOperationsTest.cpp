// Support and candidate predicates of the double minima and maxima and the
// candidate refresh, on a carrier node whose value and operands the tests set.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "nodes/DoubleExtremeOperations.h"
#include "AggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateModel;
using testing::members;
using V = std::vector<uint32_t>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Writes the same word to the committed and the tentative value, so a predicate that reads either
// one sees x. It encodes a double, so integer operands are set with raw words instead.
void setBoth(Dag& dag, uint32_t j, double x) {
    dag.setValue(j, doubleToWord(x));
    dag.setTValue(j, doubleToWord(x));
}

// A position supports the node when its operand's value, times its coefficient in the weighted
// form, equals the node's value.
TEST(DoubleExtremeOperations, Supports) {
    AggregateModel m;
    uint32_t f = m.b.floatDecision(-10, 10), x = m.b.intDecision(-10, 10), g = m.b.floatDecision(-10, 10);
    // The node only carries operands and words: coefficients 1, -1 and 0, then the constant. Its
    // value is set by hand and need not be the product of its operands.
    uint32_t node = m.b.node(kindDoubleProduct, {f, x, g}, {doubleToWord(1.0), doubleToWord(-1.0), doubleToWord(0.0),
                                                             doubleToWord(0.0)});
    Dag& dag = m.open(node);
    setBoth(dag, node, 3.0);
    setBoth(dag, f, 3.0);
    // An integer decision stores the plain integer 3, whose word differs from that of 3.0, so the
    // predicate has to convert by operand type before it compares.
    dag.setValue(x, 3);
    dag.setTValue(x, 3);
    setBoth(dag, g, kInf);
    EXPECT_TRUE(isDoubleSupport(dag, node, 0));
    EXPECT_TRUE(isDoubleSupport(dag, node, 1)) << "an integer 3 supports 3.0";
    EXPECT_TRUE(isCommittedDoubleSupport(dag, node, 1));
    EXPECT_FALSE(isWeightedDoubleSupport(dag, node, 1)) << "-1 x 3 is not 3";
    EXPECT_FALSE(isWeightedDoubleSupport(dag, node, 2)) << "0 x inf is NaN";
    // Signed zeros are equal; NaN supports nothing, not even NaN.
    setBoth(dag, node, -0.0);
    // The words of 0.0 and -0.0 differ, so this holds only if the comparison is made on doubles.
    // The NaN case below is the reverse: equal words that must not match.
    setBoth(dag, f, 0.0);
    EXPECT_TRUE(isDoubleSupport(dag, node, 0));
    setBoth(dag, node, kNaN);
    setBoth(dag, f, kNaN);
    EXPECT_FALSE(isDoubleSupport(dag, node, 0));
    EXPECT_FALSE(isCommittedDoubleSupport(dag, node, 0));
    // The committed predicate reads committed values only.
    setBoth(dag, node, 2.0);
    dag.setValue(f, doubleToWord(2.0));
    dag.setTValue(f, doubleToWord(1.0));
    EXPECT_TRUE(isCommittedDoubleSupport(dag, node, 0));
    EXPECT_FALSE(isDoubleSupport(dag, node, 0));
}

// A carrier over three float operands with upper bounds 2.0, 2.5 and +inf,
// lower bounds -1, -3 and -1, coefficients (1, -1, 2), node upper bound 5.
struct Carrier {
    AggregateModel m;
    uint32_t a, b, c, node;
    Dag* dag;
    Carrier() {
        a = m.b.floatDecision(-1.0, 2.0);
        b = m.b.floatDecision(-3.0, 2.5);
        c = m.b.floatDecision(-1.0, 1.0);
        node = m.b.node(kindDoubleProduct, {a, b, c},
                        {doubleToWord(1.0), doubleToWord(-1.0), doubleToWord(2.0), doubleToWord(0.0)});
        // The bounds are set directly on the graph: c was declared with upper bound 1.0 and gets
        // infinity here, and the node gets [-4, 5].
        dag = &m.open(node, [&](DagFixedFields& g) {
            g.upperBound[c] = doubleToWord(kInf);
            g.upperBound[node] = doubleToWord(5.0);
            g.lowerBound[node] = doubleToWord(-4.0);
        });
    }
};

// An increase candidate can still exceed the node's value: its largest term is strictly greater,
// and the node is below its own upper bound. Decrease candidates mirror this with the smallest
// term.
TEST(DoubleExtremeOperations, CandidatePredicates) {
    Carrier t;
    Dag& dag = *t.dag;
    setBoth(dag, t.node, 2.0);
    EXPECT_FALSE(isDoubleIncreaseCandidate(dag, t.node, 0)) << "upper bound 2.0";
    EXPECT_TRUE(isDoubleIncreaseCandidate(dag, t.node, 1)) << "upper bound 2.5";
    EXPECT_TRUE(isDoubleIncreaseCandidate(dag, t.node, 2)) << "upper bound +inf";
    // A negative coefficient swaps the bounds: the largest term comes from the operand's lower
    // bound, the smallest from its upper bound.
    EXPECT_TRUE(isWeightedDoubleIncreaseCandidate(dag, t.node, 1)) << "-1 x -3 = 3 > 2";
    EXPECT_TRUE(isDoubleDecreaseCandidate(dag, t.node, 0));
    EXPECT_TRUE(isWeightedDoubleDecreaseCandidate(dag, t.node, 1)) << "-1 x 2.5 = -2.5 < 2";
    // Position 2 could still grow without limit, so here it is the node's own bound of 5 that
    // rules it out.
    setBoth(dag, t.node, 5.0);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_FALSE(isDoubleIncreaseCandidate(dag, t.node, k)) << "at its bound";
    setBoth(dag, t.node, kNaN);
    EXPECT_FALSE(isDoubleIncreaseCandidate(dag, t.node, 2));
    EXPECT_FALSE(isDoubleDecreaseCandidate(dag, t.node, 2));
    setBoth(dag, t.node, -4.0);
    EXPECT_FALSE(isDoubleDecreaseCandidate(dag, t.node, 1)) << "a minimum at its lower bound";
}

TEST(DoubleExtremeOperations, RefreshByDirection) {
    Carrier t;
    Dag& dag = *t.dag;
    SubsetMask<unsigned char> s;
    // The refresh compares the committed value with the tentative one to learn the direction, so
    // the committed value is written last. Written earlier, each step would look unchanged and
    // leave the set as it was.
    auto refreshTo = [&](double value) {
        dag.setTValue(t.node, doubleToWord(value));
        refreshDoubleIncreaseCandidates(s, dag, t.node);
        dag.setValue(t.node, doubleToWord(value));
    };
    setBoth(dag, t.node, kNaN);
    refreshTo(4.0);  // from NaN: a fresh fill
    EXPECT_EQ(members(s, 3), (V{2}));
    refreshTo(1.0);  // fell: candidates join
    EXPECT_EQ(members(s, 3), (V{0, 1, 2}));
    // Upper bound 2.0 is now below 2.2, so position 0 leaves, while 2.5 and infinity stay.
    refreshTo(2.2);  // rose: candidates leave
    EXPECT_EQ(members(s, 3), (V{1, 2}));
    refreshTo(2.2);  // unchanged: nothing is tested
    EXPECT_EQ(members(s, 3), (V{1, 2}));
    refreshTo(5.0);  // at the bound: empty
    EXPECT_TRUE(members(s, 3).empty());
    // Refills the set, as all three upper bounds exceed 0, so that the NaN step has members to
    // remove.
    refreshTo(0.0);
    refreshTo(kNaN);  // to NaN: empty
    EXPECT_TRUE(members(s, 3).empty());

    // The weighted minimum over the same carrier: best terms -2, -2.5, -2.
    Subset<unsigned short> d;
    d.init(3);
    setBoth(dag, t.node, kNaN);
    // Only position 1 can go below -2.2, with -1 x 2.5 = -2.5; position 2 reaches just 2 x -1 =
    // -2.
    dag.setTValue(t.node, doubleToWord(-2.2));
    refreshWeightedDoubleDecreaseCandidates(d, dag, t.node);
    EXPECT_EQ(members(d, 3), (V{1}));
    dag.setValue(t.node, doubleToWord(-2.2));
    // For a minimum a rise lets candidates join: each smallest term is below 0.
    dag.setTValue(t.node, doubleToWord(0.0));
    refreshWeightedDoubleDecreaseCandidates(d, dag, t.node);
    EXPECT_EQ(members(d, 3), (V{0, 1, 2}));
}

}  // namespace
}  // namespace tarvek
