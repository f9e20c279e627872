// Random models of decisions, constants, unit and weighted sums, comparisons
// and negations, checked against a from-scratch evaluation after every
// random move.

#include <gtest/gtest.h>

#include "search/Random.h"
#include "../support/DifferentialHarness.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::DifferentialHarness;
using testing::HarnessOptions;
using testing::ModelBuilder;

struct ModelShape {
    bool hugeRanges;       // integer decisions near the 64-bit limits: sums wrap
    bool undefinedConst;   // some operands are the undefined constant
    bool levels;           // two objectives with their own levels
    bool doubles;          // float decisions and double comparisons
};

uint32_t pick(uint32_t& seed, const std::vector<uint32_t>& from) {
    return from[randomBelow(seed, static_cast<uint32_t>(from.size()))];
}

// Builds a random model; integer-valued nodes go into ints, numeric ones
// (integer or double) into numbers.
void buildRandomModel(ModelBuilder& b, uint32_t seed, const ModelShape& shape) {
    std::vector<uint32_t> bools;
    std::vector<uint32_t> ints;
    std::vector<uint32_t> numbers;
    std::vector<uint32_t> comparisons;
    const uint32_t nb = 2 + randomBelow(seed, 5);
    for (uint32_t k = 0; k < nb; ++k) bools.push_back(b.boolDecision());
    const uint32_t ni = 2 + randomBelow(seed, 6);
    for (uint32_t k = 0; k < ni; ++k) {
        int64_t lo = randomInRange(seed, -10, 5);
        int64_t hi = lo + randomInRange(seed, 0, 15);
        if (shape.hugeRanges && randomCoin(seed)) {
            lo = -(int64_t{3} << 61);
            hi = int64_t{3} << 61;
        }
        ints.push_back(b.intDecision(lo, hi));
    }
    ints.insert(ints.end(), bools.begin(), bools.end());
    ints.push_back(b.constant(randomInRange(seed, -4, 4)));
    if (shape.undefinedConst) ints.push_back(b.constant(kIntUndefined));
    numbers = ints;
    if (shape.doubles) {
        for (uint32_t k = 0; k < 3; ++k) numbers.push_back(b.floatDecision(-3.0 - k, 2.0 + k));
        numbers.push_back(b.doubleConstant(0.5));
    }

    // Sums, some over earlier sums.
    const uint32_t nsums = 3 + randomBelow(seed, 5);
    for (uint32_t s = 0; s < nsums; ++s) {
        std::vector<uint32_t> ops;
        std::vector<int64_t> coefs;
        const uint32_t n = 1 + randomBelow(seed, 6);
        for (uint32_t k = 0; k < n; ++k) {
            ops.push_back(pick(seed, ints));
            coefs.push_back(randomInRange(seed, -4, 4));
        }
        uint32_t node = randomCoin(seed) ? b.sum(ops, randomInRange(seed, -5, 5))
                                         : b.scalarSum(ops, coefs, randomInRange(seed, -5, 5));
        ints.push_back(node);
        numbers.push_back(node);
    }

    // Comparisons, negations and constraints.
    const uint8_t intKinds[] = {kindEq, kindNeq, kindGeq, kindGt, kindLeq, kindLt};
    const uint8_t doubleKinds[] = {kindDoubleEq, kindDoubleNeq, kindDoubleGeq, kindDoubleGt, kindDoubleLeq,
                                   kindDoubleLt};
    const uint32_t ncmp = 3 + randomBelow(seed, 6);
    for (uint32_t c = 0; c < ncmp; ++c) {
        uint32_t node;
        if (shape.doubles && randomCoin(seed)) {
            node = b.binary(doubleKinds[randomBelow(seed, 6)], pick(seed, numbers), pick(seed, numbers));
        } else {
            node = b.binary(intKinds[randomBelow(seed, 6)], pick(seed, ints), pick(seed, ints));
        }
        if (randomCoin(seed)) node = b.node(kindNot, {node});
        comparisons.push_back(node);
        if (randomBelow(seed, 100) < 60) b.constraint(node);
    }

    // Objectives: a sum of everything so far and, with levels, two sums over
    // comparisons that only they need (enough of them to keep their levels).
    std::vector<uint32_t> all(ints.begin() + static_cast<long>(nb + ni), ints.end());
    all.insert(all.end(), comparisons.begin(), comparisons.end());
    b.objective(b.sum(all, 0), 0);
    if (shape.levels) {
        for (int level = 0; level < 2; ++level) {
            std::vector<uint32_t> ops;
            for (uint32_t k = 0; k < 110; ++k) {
                ops.push_back(b.binary(intKinds[randomBelow(seed, 6)], pick(seed, ints), pick(seed, ints)));
            }
            b.objective(b.sum(ops, 0), level);
        }
    }
}

class DifferentialTest : public ::testing::TestWithParam<uint32_t> {};

void runShape(uint32_t seed, const ModelShape& shape, bool mustBeFalse = false) {
    ModelBuilder b;
    buildRandomModel(b, seed, shape);
    DagFixedFields& g = b.close(shape.levels);
    if (shape.levels) {
        ASSERT_GT(g.lastUsedPriority, 0u) << "the objective levels were folded";
    }
    if (mustBeFalse) {
        // Comparisons that must fail: counted nodes bounded to [0, 0].
        for (uint32_t i = 0; i < g.nodeCount; ++i) {
            if (g.valueType[i] == valueBoolean && g.constraintIndex[i] == -1 && g.kind[i] != kindBoolean &&
                g.kind[i] != kindConstant && (i % 2 == 0)) {
                g.upperBound[i] = 0;
            }
        }
    }
    DifferentialHarness harness(g);
    harness.run(seed * 7919u + 13u);
}

TEST_P(DifferentialTest, SumsAndComparisons) { runShape(GetParam(), {false, false, false, false}); }
TEST_P(DifferentialTest, WrappingSumsAndUndefinedOperands) { runShape(GetParam(), {true, true, false, false}); }
TEST_P(DifferentialTest, DoubleComparisons) { runShape(GetParam(), {false, false, false, true}); }
TEST_P(DifferentialTest, PriorityLevels) { runShape(GetParam(), {false, false, true, true}); }
TEST_P(DifferentialTest, ComparisonsThatMustFail) { runShape(GetParam(), {false, true, false, true}, true); }

INSTANTIATE_TEST_SUITE_P(Seeds, DifferentialTest, ::testing::Range(1u, 21u));

}  // namespace
}  // namespace tarvek
