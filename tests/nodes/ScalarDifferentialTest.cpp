// Random models over the scalar operator, array, piecewise and native-call
// nodes, checked against a from-scratch evaluation after every random move.

#include <gtest/gtest.h>

#include <algorithm>

#include "nodes/ConstArrayShapes.h"
#include "nodes/NodeExternalStructure.h"
#include "search/Random.h"
#include "../support/DifferentialHarness.h"
#include "../support/ModelBuilder.h"
#include "../support/ReferenceEvaluator.h"

namespace tarvek {
namespace {

using testing::DifferentialHarness;
using testing::ModelBuilder;
using testing::referenceDouble;

constexpr int64_t U = kIntUndefined;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The deterministic host function of the models: the sum of (k + 1) times
// argument k, NaN when an integer argument is undefined.
double weightedHostFunction(BSolver*, ExternalBuffer* buffer, void*) {
    // For the arguments 2.0 and 3 the result is 1 * 2 + 2 * 3 = 8; with no argument it is 0.
    double total = 0.0;
    for (uint32_t k = 0; k < buffer->size(); ++k) {
        const int64_t word = static_cast<int64_t>(buffer->value(k));
        // The tag tells how the 64-bit word is encoded. An undefined integer converts to NaN,
        // which then carries through the sum.
        const double x = buffer->tag(k) == ExternalBuffer::kTagDouble ? wordToDouble(word) : int64ToDouble(word);
        total += static_cast<double>(k + 1) * x;
    }
    return total;
}

bool isIntArray(uint8_t k) {
    return k == kindBooleanArray || k == kindIntArray || k == kindBooleanConstArray || k == kindIntConstArray;
}
// Relies on the array kinds being numbered consecutively, from the boolean array to the constant
// double array; a kind added in between would be counted as an array. isConstArray rests on the
// same order.
bool isArray(uint8_t k) { return k >= kindBooleanArray && k <= kindDoubleConstArray; }
bool isConstArray(uint8_t k) { return k >= kindBooleanConstArray && k <= kindDoubleConstArray; }

uint32_t elementCount(const DagFixedFields& g, uint32_t a) {
    return isConstArray(g.kind[a]) ? g.coefficientCount(a) : g.operandCount(a);
}

double constElement(const DagFixedFields& g, uint32_t a, uint32_t k) {
    const int64_t w = g.coefficientsOf(a)[k];
    return g.kind[a] == kindDoubleConstArray ? wordToDouble(w) : static_cast<double>(w);
}

// Reference evaluation of every node, written from the operators' rules
// without the node classes.
std::vector<int64_t> scalarReference(const DagFixedFields& g, const std::vector<int64_t>& decisions) {
    // One word per node: integers as they are, doubles encoded. The loop below goes through the
    // nodes in index order and reads operand words that must already be set, so operands need
    // smaller indices than their users.
    std::vector<int64_t> w(g.nodeCount, 0);
    auto dbl = [&](uint32_t node) { return referenceDouble(g, node, w[node]); };
    auto asDoubleWord = [](double x) { return doubleToWord(truncate(x)); };
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
        std::span<const uint32_t> ops = g.operandsOf(i);
        std::span<const int64_t> coefs = g.coefficientsOf(i);
        const uint8_t kind = g.kind[i];
        auto iv = [&](uint32_t k) { return w[ops[k]]; };
        auto dv = [&](uint32_t k) { return dbl(ops[k]); };
        // The array designated by all indices but the last, or none.
        auto resolve = [&](bool intOnly) -> int64_t {
            // Walks from the first operand through arrays of arrays, using every index but the
            // last. With operands {array, j} the loop does not run and the array itself is
            // returned; with {arrays, i, j} it takes element i. A result of -1 stands for an
            // undefined or out-of-range index or for a node of the wrong kind.
            uint32_t c = ops[0];
            for (size_t j = 1; j + 1 < ops.size(); ++j) {
                if (g.kind[c] != kindArrayOfArrays) return -1;
                const int64_t v = iv(static_cast<uint32_t>(j));
                if (v == U || v < 0 || v >= g.operandCount(c)) return -1;
                c = g.operandsOf(c)[static_cast<size_t>(v)];
            }
            if (intOnly ? !isIntArray(g.kind[c]) : !isArray(g.kind[c])) return -1;
            return c;
        };
        switch (kind) {
            case kindBoolean:
            case kindInteger:
            case kindFloat: w[i] = decisions[i]; break;
            case kindConstant: w[i] = coefs[0]; break;
            case kindDoubleConstant: w[i] = asDoubleWord(wordToDouble(coefs[0])); break;
            case kindSum: {
                // Added up unsigned so that overflow wraps instead of being undefined behaviour.
                // Undefined words are added too, but the result is then discarded.
                uint64_t s = static_cast<uint64_t>(coefs[0]);
                bool undefined = false;
                for (size_t k = 0; k < ops.size(); ++k) {
                    if (iv(static_cast<uint32_t>(k)) == U) undefined = true;
                    s += static_cast<uint64_t>(iv(static_cast<uint32_t>(k)));
                }
                w[i] = undefined ? U : static_cast<int64_t>(s);
                break;
            }
            case kindLeq:
                w[i] = (iv(0) == U || iv(1) == U) ? U : (iv(0) <= iv(1) ? 1 : 0);
                break;
            case kindDoubleLt: {
                const double a = dv(0), c = dv(1);
                // Strictly less and also apart by more than the tolerance: 1.0 against 1.0000001
                // gives 0. NaN on either side gives the undefined code.
                w[i] = (std::isnan(a) || std::isnan(c)) ? U : (a < c && !approxEqual(a, c, 1e-6) ? 1 : 0);
                break;
            }
            case kindAbs: {
                const int64_t a = iv(0);
                w[i] = a == U ? U : (a < 0 ? wrappingNeg(a) : a);
                break;
            }
            case kindDoubleAbs: {
                const double a = dv(0);
                w[i] = asDoubleWord(a == 0.0 ? 0.0 : std::fabs(a));
                break;
            }
            case kindDistance: {
                const int64_t a = iv(0), c = iv(1);
                const int64_t d = wrappingSub(a, c);
                // A wrapped difference can itself equal the undefined code, and then the distance
                // is undefined although both operands are defined.
                w[i] = (a == U || c == U || d == U) ? U : (d < 0 ? wrappingNeg(d) : d);
                break;
            }
            case kindDoubleDistance: w[i] = asDoubleWord(std::fabs(dv(1) - dv(0))); break;
            case kindModulo: {
                const int64_t a = iv(0), c = iv(1);
                // The zero divisor is tested before the division, which would otherwise be
                // undefined behaviour. The remainder takes the sign of the dividend: -7 by 3 gives
                // -1.
                w[i] = (a == U || c == U || c == 0) ? U : a % c;
                break;
            }
            case kindDoubleDivide: w[i] = asDoubleWord(dv(0) / dv(1)); break;
            case kindDoublePow: w[i] = asDoubleWord(safePow(dv(0), dv(1))); break;
            case kindDoubleExp: w[i] = asDoubleWord(safeExp(dv(0))); break;
            case kindDoubleLog: w[i] = asDoubleWord(safeLog(dv(0))); break;
            case kindDoubleSqrt: w[i] = asDoubleWord(safeSqrt(dv(0))); break;
            case kindDoubleSin: w[i] = asDoubleWord(safeSin(dv(0))); break;
            case kindDoubleCos: w[i] = asDoubleWord(safeCos(dv(0))); break;
            case kindDoubleTan: w[i] = asDoubleWord(safeTan(dv(0))); break;
            case kindDoubleCeil: w[i] = checkedCeil(dv(0)); break;
            case kindDoubleFloor: w[i] = checkedFloor(dv(0)); break;
            // Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2. Like ceil and floor, the
            // result is an integer word, not an encoded double.
            case kindDoubleRound: w[i] = checkedFloor(dv(0) + 0.5); break;
            // Only the condition and the chosen branch matter; an undefined value in the other
            // branch has no effect.
            case kindIf: w[i] = iv(0) == U ? U : (iv(0) != 0 ? iv(1) : iv(2)); break;
            case kindDoubleIf: w[i] = asDoubleWord(iv(0) == U ? kNaN : (iv(0) != 0 ? dv(1) : dv(2))); break;
            case kindPiecewise: {
                const uint32_t xs = ops[0], ys = ops[1];
                const uint32_t n = g.coefficientCount(xs);
                const double v = dv(2);
                double r = kNaN;
                // A value outside the breakpoints, or NaN, has no image; both ends belong to the
                // range.
                if (!std::isnan(v) && v >= constElement(g, xs, 0) && v <= constElement(g, xs, n - 1)) {
                    // The last breakpoint at or below v.
                    uint32_t k = 0;
                    while (k + 1 < n && constElement(g, xs, k + 1) <= v) ++k;
                    // With equal breakpoints next to each other the last one wins, so the function
                    // takes the value after the jump. A hit on the final breakpoint ends here too,
                    // which keeps k + 1 within the arrays in the other branch.
                    if (constElement(g, xs, k) == v) {
                        r = constElement(g, ys, k);
                    } else {
                        const double x0 = constElement(g, xs, k), x1 = constElement(g, xs, k + 1);
                        const double y0 = constElement(g, ys, k), y1 = constElement(g, ys, k + 1);
                        // Here x0 < v < x1, so the divisor is positive. With x from 0 to 4, y from
                        // 2 to 10 and v = 1 the result is 1 * 8 / 4 + 2 = 4.
                        r = (v - x0) * (y1 - y0) / (x1 - x0) + y0;
                    }
                }
                w[i] = asDoubleWord(r);
                break;
            }
            case kindAt:
            case kindDoubleAt: {
                const int64_t a = resolve(kind == kindAt);
                const int64_t j = iv(static_cast<uint32_t>(ops.size() - 1));
                // The test a >= 0 comes first because elementCount may be asked only about a real
                // node.
                const bool valid = a >= 0 && j != U && j >= 0 && j < elementCount(g, static_cast<uint32_t>(a));
                if (kind == kindAt) {
                    if (!valid) {
                        w[i] = U;
                    } else if (isConstArray(g.kind[a])) {
                        w[i] = g.coefficientsOf(static_cast<uint32_t>(a))[static_cast<size_t>(j)];
                    } else {
                        // Elements of a non-constant array are node ids, so their words are read
                        // from the values computed earlier.
                        w[i] = w[g.operandsOf(static_cast<uint32_t>(a))[static_cast<size_t>(j)]];
                    }
                } else {
                    double r = kNaN;
                    if (valid && isConstArray(g.kind[a])) {
                        r = constElement(g, static_cast<uint32_t>(a), static_cast<uint32_t>(j));
                    } else if (valid) {
                        r = dbl(g.operandsOf(static_cast<uint32_t>(a))[static_cast<size_t>(j)]);
                    }
                    w[i] = asDoubleWord(r);
                }
                break;
            }
            case kindExternalEval: {
                double total = 0.0;
                // Operand 0 is the function node, so argument k - 1 is operand k and gets weight
                // k, as in weightedHostFunction.
                for (size_t k = 1; k < ops.size(); ++k) total += static_cast<double>(k) * dbl(ops[k]);
                w[i] = asDoubleWord(total);
                break;
            }
            case kindExternal:
            case kindArrayOfArrays:
            case kindBooleanArray:
            case kindIntArray:
            case kindDoubleArray:
            case kindBooleanConstArray:
            case kindIntConstArray:
            case kindDoubleConstArray: w[i] = 0; break;
            // A kind the generator gains without a rule here stops the test at once instead of
            // being compared with a leftover 0.
            default: throw std::logic_error("no reference evaluation for kind " + std::to_string(kind));
        }
    }
    return w;
}

// The list must not be empty. Each call advances the seed, so adding or reordering picks changes
// the models that a seed yields.
uint32_t pick(uint32_t& seed, const std::vector<uint32_t>& from) {
    return from[randomBelow(seed, static_cast<uint32_t>(from.size()))];
}

// Ascending values starting between -6 and 0. With repeats, about one step in four does not
// advance, giving runs such as -2, -2, 1; integer steps are 1 to 3, double steps 0.5 to 2.5. The
// order matters for breakpoints, which the interpolation searches from left to right.
std::vector<int64_t> sortedWords(uint32_t& seed, uint32_t n, bool asDoubles, bool repeats) {
    std::vector<double> xs;
    double x = static_cast<double>(randomInRange(seed, -6, 0));
    for (uint32_t k = 0; k < n; ++k) {
        xs.push_back(x);
        if (!(repeats && randomBelow(seed, 4) == 0)) x += asDoubles ? 0.5 + 2.0 * randomUnit(seed) : 1 + randomBelow(seed, 3);
    }
    std::vector<int64_t> words;
    for (double v : xs) words.push_back(asDoubles ? doubleToWord(truncate(v)) : static_cast<int64_t>(v));
    return words;
}

// Builds a random model over the node kinds of this family.
void buildScalarModel(ModelBuilder& b, uint32_t seed) {
    // Pools of nodes to draw operands from. bools stays at the three decisions; the others grow as
    // nodes are created, and one node can be in several.
    std::vector<uint32_t> bools;
    std::vector<uint32_t> ints;     // boolean or integer values
    std::vector<uint32_t> numbers;  // any numeric value
    std::vector<uint32_t> small;    // values that round within the 64-bit range
    std::vector<uint32_t> doubles;  // double nodes, compared at the end
    for (uint32_t k = 0; k < 3; ++k) bools.push_back(b.boolDecision());
    for (uint32_t k = 0; k < 4; ++k) {
        const int64_t lo = randomInRange(seed, -8, 2);
        ints.push_back(b.intDecision(lo, lo + randomInRange(seed, 1, 10)));
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t f = b.floatDecision(-3.0 - k, 3.0 + k);
        numbers.push_back(f);
        small.push_back(f);
    }
    ints.insert(ints.end(), bools.begin(), bools.end());
    ints.push_back(b.constant(0));
    ints.push_back(b.constant(randomInRange(seed, -3, 3)));
    if (randomCoin(seed)) ints.push_back(b.constant(U));
    small.insert(small.end(), ints.begin(), ints.end());
    numbers.insert(numbers.end(), ints.begin(), ints.end());
    numbers.push_back(b.doubleConstant(0.5));

    // Arrays.
    const uint32_t constInts = b.node(kindIntConstArray, {}, sortedWords(seed, 3 + randomBelow(seed, 4), false, true));
    std::vector<int64_t> doubleWords;
    for (uint32_t k = 0; k < 4; ++k) doubleWords.push_back(doubleToWord(truncate(-2.0 + 4.0 * randomUnit(seed))));
    const uint32_t constDoubles = b.node(kindDoubleConstArray, {}, doubleWords);
    const uint32_t valueInts = b.node(kindIntArray, {pick(seed, ints), pick(seed, ints), pick(seed, ints)});
    const uint32_t valueBools = b.node(kindBooleanArray, {bools[0], bools[1]});
    const uint32_t valueDoubles = b.node(kindDoubleArray, {pick(seed, numbers), pick(seed, numbers)});
    // The rows differ in length and kind, so an index that is valid in one can be out of range in
    // another, and row 2 has no integer elements.
    const uint32_t arrays = b.node(kindArrayOfArrays, {constInts, valueInts, valueDoubles});
    const std::vector<uint32_t> intArrays = {constInts, valueInts, valueBools};
    const std::vector<uint32_t> anyArrays = {constInts, valueInts, valueBools, constDoubles, valueDoubles};

    // The native function.
    std::vector<int64_t> structure;
    // addStructure fills the run that the function node carries as its coefficients, so it comes
    // before the node.
    b.graph().addStructure(new NodeExternalStructure(weightedHostFunction, nullptr, nullptr), structure);
    const uint32_t native = b.node(kindExternal, {}, structure);

    const uint32_t count = 18 + randomBelow(seed, 10);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t node = 0;
        bool isInt = false;
        bool isSmall = false;
        // The bound equals the number of cases; a new case needs a higher bound or it is never
        // drawn.
        switch (randomBelow(seed, 22)) {
            case 0: node = b.node(kindAbs, {pick(seed, ints)}); isInt = isSmall = true; break;
            case 1: node = b.node(kindDoubleAbs, {pick(seed, numbers)}); break;
            case 2: node = b.binary(kindDistance, pick(seed, ints), pick(seed, ints)); isInt = isSmall = true; break;
            case 3: node = b.binary(kindDoubleDistance, pick(seed, numbers), pick(seed, numbers)); break;
            case 4: node = b.binary(kindModulo, pick(seed, ints), pick(seed, ints)); isInt = isSmall = true; break;
            case 5: node = b.binary(kindDoubleDivide, pick(seed, numbers), pick(seed, numbers)); break;
            // Quotients, powers and exponentials can be huge or infinite, so their results do not
            // enter small.
            case 6: node = b.binary(kindDoublePow, pick(seed, small), pick(seed, small)); break;
            case 7: node = b.node(kindDoubleExp, {pick(seed, small)}); break;
            case 8: node = b.node(kindDoubleLog, {pick(seed, numbers)}); break;
            case 9: node = b.node(kindDoubleSqrt, {pick(seed, numbers)}); break;
            case 10: node = b.node(kindDoubleSin, {pick(seed, numbers)}); isSmall = true; break;
            case 11: node = b.node(kindDoubleCos, {pick(seed, numbers)}); isSmall = true; break;
            case 12: node = b.node(kindDoubleTan, {pick(seed, small)}); break;
            case 13: {
                const uint8_t kinds[] = {kindDoubleCeil, kindDoubleFloor, kindDoubleRound};
                // Operands come from small so that the rounded value fits 64 bits, and the result
                // is an integer node that can serve as an index or operand of integer operators.
                node = b.node(kinds[randomBelow(seed, 3)], {pick(seed, small)});
                isInt = isSmall = true;
                break;
            }
            case 14: node = b.node(kindIf, {pick(seed, bools), pick(seed, ints), pick(seed, ints)}); isInt = isSmall = true; break;
            case 15: node = b.node(kindDoubleIf, {pick(seed, bools), pick(seed, numbers), pick(seed, numbers)}); break;
            case 16: {
                const uint32_t n = 2 + randomBelow(seed, 4);
                const bool asDoubles = randomCoin(seed);
                // Repeated breakpoints give vertical jumps in the function. The y values stay
                // within -5 and 5, so an interpolated result does as well and qualifies for small.
                std::vector<int64_t> xs = sortedWords(seed, n, asDoubles, true);
                std::vector<int64_t> ys;
                for (uint32_t j = 0; j < n; ++j) ys.push_back(randomInRange(seed, -5, 5));
                const uint32_t xArray = b.node(asDoubles ? kindDoubleConstArray : kindIntConstArray, {}, xs);
                const uint32_t yArray = b.node(kindIntConstArray, {}, ys);
                node = b.node(kindPiecewise, {xArray, yArray, pick(seed, small)});
                isSmall = true;
                break;
            }
            case 17: node = b.node(kindAt, {pick(seed, intArrays), pick(seed, ints)}); isInt = isSmall = true; break;
            case 18: node = b.node(kindDoubleAt, {pick(seed, anyArrays), pick(seed, ints)}); isSmall = true; break;
            case 19: node = b.node(kindAt, {arrays, pick(seed, ints), pick(seed, ints)}); isInt = isSmall = true; break;
            case 20: node = b.node(kindDoubleAt, {arrays, pick(seed, ints), pick(seed, ints)}); isSmall = true; break;
            case 21: {
                std::vector<uint32_t> ops = {native};
                const uint32_t n = randomBelow(seed, 4);
                for (uint32_t j = 0; j < n; ++j) ops.push_back(pick(seed, small));
                node = b.node(kindExternalEval, ops);
                break;
            }
        }
        // Pooled only after creation, so a node can take just earlier nodes as operands and no
        // cycle can arise.
        numbers.push_back(node);
        if (isInt) ints.push_back(node);
        if (isSmall) small.push_back(node);
        if (!isInt) doubles.push_back(node);
    }

    // Every double node reaches the objective through a comparison. Only
    // integer comparisons become constraints: the violation of a double
    // constraint over an infinite operand is infinite, which the violation
    // totals cannot carry.
    std::vector<uint32_t> terms;
    for (uint32_t d : doubles) terms.push_back(b.binary(kindDoubleLt, d, pick(seed, numbers)));
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t c = b.binary(kindLeq, pick(seed, ints), pick(seed, ints));
        terms.push_back(c);
        if (randomCoin(seed)) b.constraint(c);
    }
    // Skips the first seven entries of ints, which are the four integer and three boolean
    // decisions, and adds the constants and integer operator results. Inserting anything ahead of
    // them in ints would shift this offset.
    terms.insert(terms.end(), ints.begin() + 7, ints.end());
    b.objective(b.sum(terms, 0), 0);
}

class ScalarDifferentialTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ScalarDifferentialTest, RandomModels) {
    ModelBuilder b;
    buildScalarModel(b, GetParam());
    DagFixedFields& g = b.close();
    ConstArrayShapes shapes(g);
    shapes.computeAll();
    // The graph keeps only the address of shapes, so the table must be computed before and outlive
    // the harness, which is created after it and destroyed first.
    g.constArrayShapes = &shapes;
    DifferentialHarness harness(g, scalarReference);
    harness.run(GetParam() * 104729u + 7u);
}

// The end is exclusive: forty models, with parameters 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, ScalarDifferentialTest, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace tarvek
