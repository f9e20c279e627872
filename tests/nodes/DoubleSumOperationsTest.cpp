// The extended sums, terms and subset predicates of the double sums, on a
// carrier node whose operands and coefficient run they read.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "nodes/DoubleSumOperations.h"
#include "AggregateTestSupport.h"

namespace tarvek {
namespace {

using testing::AggregateModel;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Sets committed and tentative value words of a node.
void setBoth(Dag& dag, uint32_t j, double x) {
    dag.setValue(j, doubleToWord(x));
    dag.setTValue(j, doubleToWord(x));
}

struct Carrier {
    AggregateModel m;
    std::vector<uint32_t> ops;
    uint32_t node = 0;
    Dag* dag = nullptr;
    // n float operands within [-10, 10] and the given coefficient run.
    Carrier(size_t n, std::vector<double> run) {
        for (size_t k = 0; k < n; ++k) ops.push_back(m.b.floatDecision(-10.0, 10.0));
        std::vector<int64_t> words;
        for (double c : run) words.push_back(doubleToWord(c));
        node = m.b.node(kindDoubleProduct, ops, words);
        dag = &m.open(node);
    }
};

TEST(DoubleSumOperations, UnitSumEstimatesItsError) {
    Carrier c(3, {0.0});
    setBoth(*c.dag, c.ops[0], 1e16);
    setBoth(*c.dag, c.ops[1], 1.0);
    setBoth(*c.dag, c.ops[2], -1e16);
    double error = -1;
    EXPECT_EQ(sumTValues(*c.dag, c.node, error), 0.0);
    EXPECT_EQ(error, 1.0);

    // A NaN operand: NaN, and the steps from then on add nothing.
    c.dag->setTValue(c.ops[2], doubleToWord(kNaN));
    EXPECT_TRUE(std::isnan(sumTValues(*c.dag, c.node, error)));
    EXPECT_EQ(error, 1.0);
}

// The largest integer enters a double sum as the value it is, as in the
// model's own evaluation, not as an infinity.
TEST(DoubleSumOperations, LargestIntegerEntersAsItsValue) {
    AggregateModel m;
    uint32_t x = m.b.intDecision(0, 5);
    uint32_t node = m.b.node(kindDoubleProduct, {x}, {doubleToWord(0.0)});
    Dag& dag = m.open(node);
    dag.setTValue(x, kIntPlusInfinity);
    double error = -1;
    EXPECT_EQ(sumTValues(dag, node, error), 9223372036854775807.0);
    EXPECT_EQ(error, 0.0);
}

TEST(DoubleSumOperations, WeightedTermsAndConstantLast) {
    Carrier c(2, {2.0, 3.0, 10.0});
    setBoth(*c.dag, c.ops[0], 1.0);
    setBoth(*c.dag, c.ops[1], 1.0);
    double error = -1;
    EXPECT_EQ(sumWeightedTValues(*c.dag, c.node, error), 15.0);
    EXPECT_EQ(error, 0.0);

    Carrier d(2, {1.0, 2.0, 0.0});
    const double x = std::nextafter(1.0, 2.0);  // low mantissa bits set
    d.dag->setTValue(d.ops[0], doubleToWord(x));
    d.dag->setTValue(d.ops[1], doubleToWord(x));
    d.dag->setValue(d.ops[1], doubleToWord(3.0));
    EXPECT_EQ(weightedTValue(*d.dag, d.node, 0), x) << "coefficient 1: bit for bit";
    EXPECT_EQ(weightedTValue(*d.dag, d.node, 1), truncate(2 * x));
    EXPECT_EQ(weightedValue(*d.dag, d.node, 1), 6.0);
}

TEST(DoubleSumOperations, PositionPredicates) {
    using P = NodeDoubleScalarSumPredicates;
    Carrier c(3, {2.0, -1.0, 0.0, 0.0});
    Dag& dag = *c.dag;
    setBoth(dag, c.ops[0], -10.0);  // at its lower bound
    dag.setTValue(c.ops[0], doubleToWord(5.0));  // the tentative value is not read
    setBoth(dag, c.ops[1], 10.0);   // at its upper bound
    setBoth(dag, c.ops[2], kNaN);
    EXPECT_FALSE(P::isNotMinPosition(dag, c.node, 0));
    EXPECT_TRUE(P::isNotMaxPosition(dag, c.node, 0));
    EXPECT_TRUE(P::isNotMinPosition(dag, c.node, 1));
    EXPECT_FALSE(P::isNotMaxPosition(dag, c.node, 1));
    EXPECT_TRUE(P::isNotMinPosition(dag, c.node, 2));
    EXPECT_TRUE(P::isNotMaxPosition(dag, c.node, 2));
    // Weighted: 2 x with x at its lower bound is at its least; so is -1 x
    // with x at its upper bound.
    EXPECT_FALSE(P::isWeightedNotMinPosition(dag, c.node, 0));
    EXPECT_TRUE(P::isWeightedNotMaxPosition(dag, c.node, 0));
    EXPECT_FALSE(P::isWeightedNotMinPosition(dag, c.node, 1));
    EXPECT_TRUE(P::isWeightedNotMaxPosition(dag, c.node, 1));
    // A zero coefficient: a member only while the operand is NaN.
    EXPECT_TRUE(P::isWeightedNotMaxPosition(dag, c.node, 2));
    setBoth(dag, c.ops[2], 1.0);
    EXPECT_FALSE(P::isWeightedNotMaxPosition(dag, c.node, 2));
    EXPECT_FALSE(P::isWeightedNotMinPosition(dag, c.node, 2));
}

}  // namespace
}  // namespace tarvek
