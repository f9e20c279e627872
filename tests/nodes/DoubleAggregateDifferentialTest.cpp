// Random models of double sums, minima and maxima (unit and weighted, nested,
// over boolean, integer and float decisions, undefined and infinite values,
// and operand counts that reach the bit-set and array subset kinds), checked
// against a from-scratch evaluation after every random move.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/ValueWord.h"
#include "search/Random.h"
#include "../support/DifferentialHarness.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::DifferentialHarness;
using testing::HarnessOptions;
using testing::ModelBuilder;

struct DoubleShape {
    bool wideOperandCounts;  // some aggregates over hundreds or thousands of operand positions
    bool undefinedValues;    // integer decisions that take the undefined value and the infinities
    bool magnitudes;         // weighted sums whose terms differ by 12 orders of magnitude
    bool boundedNodes;       // aggregates with finite bounds, so that candidates meet the bounds
};

constexpr uint8_t kAggregateKinds[] = {kindDoubleSum, kindDoubleScalarSum, kindDoubleMin,
                                       kindDoubleScalarMin, kindDoubleMax, kindDoubleScalarMax};

uint32_t pick(uint32_t& seed, const std::vector<uint32_t>& from) {
    return from[randomBelow(seed, static_cast<uint32_t>(from.size()))];
}

double pickCoefficient(uint32_t& seed) {
    static const double kCoefficients[] = {1.0, -1.0, 2.0, -0.5, 3.0, 0.0, 0.1, -7.25};
    return kCoefficients[randomBelow(seed, 8)];
}

// An aggregate of the given kind over ops (weighted kinds with coefficients).
uint32_t addAggregate(ModelBuilder& b, uint8_t kind, const std::vector<uint32_t>& ops, std::vector<double> coefs,
                      double constant) {
    const bool weighted = kind == kindDoubleScalarSum || kind == kindDoubleScalarMin || kind == kindDoubleScalarMax;
    std::vector<int64_t> words;
    if (weighted) {
        for (double c : coefs) words.push_back(doubleToWord(truncate(c)));
    }
    words.push_back(doubleToWord(truncate(constant)));
    return b.node(kind, ops, words);
}

double neutralConstant(uint8_t kind, uint32_t& seed) {
    const double inf = std::numeric_limits<double>::infinity();
    if (randomBelow(seed, 3) == 0) return static_cast<double>(randomInRange(seed, -3, 3));
    if (kind == kindDoubleMin || kind == kindDoubleScalarMin) return inf;
    if (kind == kindDoubleMax || kind == kindDoubleScalarMax) return -inf;
    return 0.0;
}

void buildRandomModel(ModelBuilder& b, uint32_t seed, const DoubleShape& shape) {
    std::vector<uint32_t> numbers;
    std::vector<uint32_t> aggregates;
    // Float decisions of the huge weights, made first so that they come first
    // in operand order (operands are ordered by node).
    std::vector<uint32_t> hugeFloats;
    if (shape.magnitudes) {
        for (uint32_t k = 0; k < 2; ++k) hugeFloats.push_back(b.floatDecision(-1.0, 1.0 + k));
    }
    const uint32_t nb = 2 + randomBelow(seed, 4);
    for (uint32_t k = 0; k < nb; ++k) numbers.push_back(b.boolDecision());
    const uint32_t ni = 2 + randomBelow(seed, 4);
    for (uint32_t k = 0; k < ni; ++k) {
        int64_t lo = randomInRange(seed, -6, 3);
        numbers.push_back(b.intDecision(lo, lo + randomInRange(seed, 0, 8)));
    }
    const uint32_t nf = 2 + randomBelow(seed, 4);
    for (uint32_t k = 0; k < nf; ++k) {
        double lo = -2.0 + static_cast<double>(randomBelow(seed, 3));
        numbers.push_back(b.floatDecision(lo, lo + 0.5 + static_cast<double>(randomBelow(seed, 4))));
    }
    std::vector<uint32_t> floats(numbers.end() - nf, numbers.end());

    numbers.push_back(b.doubleConstant(0.25));
    numbers.push_back(b.constant(2));
    if (shape.undefinedValues) {
        // Integer decisions that reach plus or minus infinity: operands that
        // become infinite, and sums of both infinities that become undefined.
        numbers.push_back(b.intDecision(kIntPlusInfinity - 1, kIntPlusInfinity));
        numbers.push_back(b.intDecision(kIntMinusInfinity, kIntMinusInfinity + 1));
        numbers.push_back(b.intDecision(kIntPlusInfinity - 1, kIntPlusInfinity));
    }

    const uint32_t nagg = 4 + randomBelow(seed, 6);
    for (uint32_t a = 0; a < nagg; ++a) {
        const uint8_t kind = kAggregateKinds[randomBelow(seed, 6)];
        uint32_t n = 1 + randomBelow(seed, 7);
        if (shape.wideOperandCounts && randomBelow(seed, 3) == 0) {
            static const uint32_t kWide[] = {9, 17, 40, 70, 200, 300, 600, 1100};
            n = kWide[randomBelow(seed, 8)];
        }
        std::vector<uint32_t> ops;
        std::vector<double> coefs;
        for (uint32_t k = 0; k < n; ++k) {
            ops.push_back(pick(seed, numbers));
            coefs.push_back(pickCoefficient(seed));
        }
        uint32_t node = addAggregate(b, kind, ops, coefs, neutralConstant(kind, seed));
        aggregates.push_back(node);
        numbers.push_back(node);
    }

    if (shape.magnitudes) {
        // The same float decision twice with opposite weights of 1e12: the
        // running sum swings by up to 1e12 within a move and comes back to
        // the small terms, which only drift control keeps exact enough. The
        // huge terms come first in operand order, so that they cancel exactly
        // in a fresh sum before the small terms are added.
        for (uint32_t s = 0; s < 3; ++s) {
            std::vector<uint32_t> ops;
            std::vector<double> coefs;
            for (uint32_t p = 0; p < 2; ++p) {
                uint32_t x = hugeFloats[p];
                double c = p == 0 ? 1e12 : 3.5e12;
                ops.insert(ops.end(), {x, x});
                coefs.insert(coefs.end(), {c, -c});
            }
            for (uint32_t k = 0; k < 4; ++k) {
                ops.push_back(pick(seed, floats));
                coefs.push_back(k % 2 == 0 ? 1.0 : 1e-3);
            }
            uint32_t node = addAggregate(b, kindDoubleScalarSum, ops, coefs, 0.0);
            aggregates.push_back(node);
        }
    }

    // Constraints over some aggregates; the objective is their sum.
    // (Not with infinite operands: an infinite violation amount has no
    // meaningful difference.)
    for (uint32_t a : aggregates) {
        if (!shape.undefinedValues && randomBelow(seed, 100) < 30) {
            uint32_t bound = b.doubleConstant(static_cast<double>(randomInRange(seed, -4, 6)));
            b.constraint(b.binary(randomCoin(seed) ? kindDoubleLeq : kindDoubleGeq, a, bound));
        }
    }
    b.objective(addAggregate(b, kindDoubleSum, aggregates, {}, 0.0), 0);
}

class DoubleAggregateDifferentialTest : public ::testing::TestWithParam<uint32_t> {};

void runShape(uint32_t seed, const DoubleShape& shape, uint32_t steps = 300) {
    ModelBuilder b;
    buildRandomModel(b, seed, shape);
    DagFixedFields& g = b.close();
    if (shape.boundedNodes) {
        // Finite bounds on the minima and maxima, which the candidate sets
        // test the node's value against.
        uint32_t s = seed;
        for (uint32_t i = 0; i < g.nodeCount; ++i) {
            uint8_t k = g.kind[i];
            if (k == kindDoubleMin || k == kindDoubleScalarMin || k == kindDoubleMax || k == kindDoubleScalarMax) {
                double lo = static_cast<double>(randomInRange(s, -3, 1));
                g.lowerBound[i] = doubleToWord(lo);
                g.upperBound[i] = doubleToWord(lo + static_cast<double>(randomInRange(s, 0, 4)));
            }
        }
    }
    DifferentialHarness harness(g);
    HarnessOptions options;
    options.steps = steps;
    harness.run(seed * 7919u + 17u, options);
}

TEST_P(DoubleAggregateDifferentialTest, SmallAggregates) { runShape(GetParam(), {false, false, false, false}); }
TEST_P(DoubleAggregateDifferentialTest, WideOperandCounts) { runShape(GetParam(), {true, false, false, false}, 150); }
TEST_P(DoubleAggregateDifferentialTest, UndefinedAndInfiniteOperands) {
    runShape(GetParam(), {false, true, false, false});
}
TEST_P(DoubleAggregateDifferentialTest, TwelveOrdersOfMagnitude) { runShape(GetParam(), {false, false, true, false}); }
TEST_P(DoubleAggregateDifferentialTest, BoundedMinimaAndMaxima) { runShape(GetParam(), {false, false, false, true}); }

INSTANTIATE_TEST_SUITE_P(Seeds, DoubleAggregateDifferentialTest, ::testing::Range(1u, 21u));

}  // namespace
}  // namespace tarvek
