// Random models of and, or, xor, integer and double products and unit and
// weighted integer minima and maxima, checked against an independent
// from-scratch evaluation after every random move.

#include <gtest/gtest.h>

#include "search/Random.h"
#include "../support/DifferentialHarness.h"
#include "../support/ModelBuilder.h"
#include "AggregateReference.h"

namespace tarvek {
namespace {

using testing::DifferentialHarness;
using testing::HarnessOptions;
using testing::ModelBuilder;

struct Shape {
    bool hugeValues;     // operands near 2^62 and products that wrap
    bool undefined;      // the undefined constant among the operands
    bool tightBounds;    // some minima and maxima get tight bounds of their own
    bool wide;           // aggregates over a hundred operands and more
};

// Draws with replacement and advances the caller's seed. The vector must hold at least one node,
// since the result is an index into it.
uint32_t pickFrom(uint32_t& seed, const std::vector<uint32_t>& from) {
    return from[randomBelow(seed, static_cast<uint32_t>(from.size()))];
}

// The same node may be drawn several times, so count can far exceed the size of the pool. The wide
// shape asks for 1,100 operands from a pool of a few dozen nodes.
std::vector<uint32_t> pickSome(uint32_t& seed, const std::vector<uint32_t>& from, uint32_t count) {
    std::vector<uint32_t> ops;
    for (uint32_t k = 0; k < count; ++k) ops.push_back(pickFrom(seed, from));
    return ops;
}

// Carries the extreme nodes out of the build, because runShape changes their bounds after the
// graph is closed.
struct RandomModel {
    std::vector<uint32_t> extremes;  // the minimum and maximum nodes
};

// Builds the model in layers: decisions and constants, logical nodes, products, then minima and
// maxima. Each layer draws operands from pools filled before it, so an operand exists before its
// reader. The seed is a copy, and the caller's value stays unchanged.
RandomModel buildModel(ModelBuilder& b, uint32_t seed, const Shape& shape) {
    RandomModel model;
    std::vector<uint32_t> bools;
    std::vector<uint32_t> ints;
    std::vector<uint32_t> small;  // values within [-3, 3]: product operands
    const uint32_t nb = 3 + randomBelow(seed, 6);
    for (uint32_t k = 0; k < nb; ++k) bools.push_back(b.boolDecision());
    const uint32_t ni = 3 + randomBelow(seed, 6);
    for (uint32_t k = 0; k < ni; ++k) {
        int64_t lo = randomInRange(seed, -6, 3);
        int64_t hi = lo + randomInRange(seed, 0, 8);
        uint32_t x = b.intDecision(lo, hi);
        ints.push_back(x);
        // A range counts as a product operand only when it lies wholly within [-3, 3]: -2 to 3
        // qualifies, -4 to 0 does not.
        if (lo >= -3 && hi <= 3) small.push_back(x);
    }
    // These two keep the product pool from being empty when no random range qualified. The
    // insertion below copies exactly these two into ints, so nothing may be pushed to small in
    // between.
    small.push_back(b.intDecision(-1, 1));
    small.push_back(b.intDecision(0, 2));
    ints.insert(ints.end(), small.end() - 2, small.end());
    if (shape.hugeValues) {
        const int64_t big = int64_t{1} << 62;
        // With unit weight, 2^62 - 1 has highest bit 61 and keeps its value in the reference,
        // while 2^62 has highest bit 62 and becomes plus infinity.
        ints.push_back(b.intDecision(big - 2, big + 1));      // terms around the saturation threshold
        ints.push_back(b.intDecision(-big - 1, -big + 2));
        // Two operands of 2^40 + 1 multiply to 2^80 + 2^41 + 1, which wraps modulo 2^64 to 2^41 +
        // 1.
        small.push_back(b.intDecision(int64_t{1} << 40, (int64_t{1} << 40) + 3));  // products wrap
    }
    ints.insert(ints.end(), bools.begin(), bools.end());
    ints.push_back(b.constant(randomInRange(seed, -3, 3)));
    if (shape.undefined) {
        uint32_t u = b.constant(kIntUndefined);
        ints.push_back(u);
        small.push_back(u);
    }
    const uint32_t width = shape.wide ? 100 : 6;

    // Logical aggregates over booleans and comparisons.
    std::vector<uint32_t> logical = bools;
    for (uint32_t k = 0; k < 3; ++k) logical.push_back(b.binary(kindLeq, pickFrom(seed, ints), pickFrom(seed, ints)));
    // The undefined constant was the last node pushed to ints, so back() is that constant and the
    // comparison is undefined whatever the decision at front() holds. Pushing anything to ints
    // before this line would change that.
    if (shape.undefined) logical.push_back(b.binary(kindEq, ints.back(), ints.front()));
    std::vector<uint32_t> results;
    for (uint32_t k = 0; k < 6; ++k) {
        std::vector<uint32_t> ops = pickSome(seed, logical, 1 + randomBelow(seed, width));
        uint32_t node;
        switch (randomBelow(seed, 3)) {
            case 0: node = b.node(kindAnd, ops); break;
            case 1: node = b.node(kindOr, ops); break;
            default: {
                const int64_t constants[] = {0, 1, 5, kIntUndefined};
                // The undefined constant is last in the array, so drawing below 3 leaves it out. A
                // constant of 5 acts like 1, as the reference tests only for non-zero.
                node = b.node(kindXor, ops, {constants[randomBelow(seed, shape.undefined ? 4 : 3)]});
            }
        }
        // Results return to the pool, so later logical nodes can nest earlier ones.
        logical.push_back(node);
        results.push_back(node);
        if (randomBelow(seed, 100) < 30) b.constraint(node);
    }

    // Products.
    const int64_t factors[] = {1, -1, 3, -2, int64_t{1} << 61, -(int64_t{1} << 62), kIntMinusInfinity + 1};
    for (uint32_t k = 0; k < 4; ++k) {
        std::vector<uint32_t> ops = pickSome(seed, small, 1 + randomBelow(seed, shape.wide ? 70 : 5));
        uint32_t node = b.node(kindProduct, ops, {factors[randomBelow(seed, shape.hugeValues ? 7 : 4)]});
        // Products join ints but not small, so they feed extremes and the double product without
        // becoming operands of other integer products.
        ints.push_back(node);
        results.push_back(node);
    }
    {
        std::vector<uint32_t> ops = pickSome(seed, ints, 1 + randomBelow(seed, 5));
        ops.push_back(b.floatDecision(-2.0, 3.0));
        uint32_t p = b.node(kindDoubleProduct, ops, {doubleToWord(randomCoin(seed) ? 0.5 : 0.0)});
        // The comparison turns the double into 0, 1 or undefined, an integer word that can enter
        // the final sum.
        results.push_back(b.node(kindDoubleLeq, {p, b.floatDecision(-5.0, 5.0)}));
    }

    // Minima and maxima, unit and weighted, some over earlier ones.
    const int64_t constants[] = {-2, 0, 4, kIntMinusInfinity, kIntPlusInfinity};
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t count = 1 + randomBelow(seed, width);
        std::vector<uint32_t> ops = pickSome(seed, ints, count);
        const int64_t constant = constants[randomBelow(seed, 5)];
        uint32_t node;
        switch (randomBelow(seed, 4)) {
            case 0: node = b.node(kindMax, ops, {constant}); break;
            case 1: node = b.node(kindMin, ops, {constant}); break;
            default: {
                std::vector<int64_t> coefs;
                for (uint32_t j = 0; j < count; ++j) coefs.push_back(randomInRange(seed, -3, 3));
                // The constant follows the weights, at index count, which is where the reference
                // reads it for weighted kinds.
                coefs.push_back(constant);
                node = b.node(randomCoin(seed) ? kindScalarMax : kindScalarMin, ops, coefs);
            }
        }
        ints.push_back(node);
        results.push_back(node);
        model.extremes.push_back(node);
        if (randomBelow(seed, 100) < 30) b.constraint(b.binary(kindLeq, node, b.constant(randomInRange(seed, -2, 6))));
    }

    if (shape.wide) {
        // Past 1,024 operands the subsets are allocated arrays.
        std::vector<uint32_t> ops = pickSome(seed, ints, 1100);
        // With minus infinity as constant, the operands alone decide the maximum.
        uint32_t max = b.node(kindMax, ops, {kIntMinusInfinity});
        std::vector<int64_t> coefs;
        for (size_t k = 0; k < ops.size(); ++k) coefs.push_back(randomInRange(seed, -2, 2));
        coefs.push_back(0);
        uint32_t min = b.node(kindScalarMin, ops, coefs);
        model.extremes.push_back(max);
        model.extremes.push_back(min);
        results.push_back(max);
        results.push_back(min);
        results.push_back(b.node(kindOr, pickSome(seed, logical, 1100)));
        results.push_back(b.node(kindAnd, pickSome(seed, logical, 1100)));
    }
    b.objective(b.sum(results, 0), 0);
    return model;
}

void runShape(uint32_t seed, const Shape& shape) {
    ModelBuilder b;
    RandomModel model = buildModel(b, seed, shape);
    DagFixedFields& g = b.close();
    if (shape.tightBounds) {
        // Bounds of their own make the candidates depend on the node's bound.
        uint32_t s = seed;
        for (uint32_t node : model.extremes) {
            // One side is replaced per node and the other keeps what closing the graph gave it.
            if (randomCoin(s)) g.upperBound[node] = randomInRange(s, -2, 4);
            else g.lowerBound[node] = randomInRange(s, -4, 2);
        }
    }
    DifferentialHarness harness(g, testing::aggregateReference);
    HarnessOptions options;
    options.steps = 400;
    // The moves get a seed of their own, computed in wrapping unsigned arithmetic: seed 1 gives
    // 7932.
    harness.run(seed * 7919u + 13u, options);
}

class AggregateDifferentialTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(AggregateDifferentialTest, SmallAggregates) { runShape(GetParam(), {false, false, false, false}); }
TEST_P(AggregateDifferentialTest, SaturationAndWrapping) { runShape(GetParam(), {true, false, false, false}); }
TEST_P(AggregateDifferentialTest, UndefinedOperands) { runShape(GetParam(), {false, true, false, false}); }
TEST_P(AggregateDifferentialTest, BoundedExtremes) { runShape(GetParam(), {false, false, true, false}); }
TEST_P(AggregateDifferentialTest, WideAggregates) { runShape(GetParam(), {true, true, true, true}); }

// Range excludes its end, so each of the five tests runs with seeds 1 to 30.
INSTANTIATE_TEST_SUITE_P(Seeds, AggregateDifferentialTest, ::testing::Range(1u, 31u));

}  // namespace
}  // namespace tarvek
