/*
 * Walks the graph once in ascending node index and computes one 64-bit word per node, so a test
 * has an answer to compare with that keeps no state between calls. Decision words are copied in,
 * and every later node reads its operands' words from the same array. A word carries either an
 * integer or the bits of a double, and the node's value type tells which. Integer nodes pass on a
 * reserved undefined word, while double nodes use NaN; comparisons of doubles turn NaN back into
 * the undefined integer.
 */
#pragma once

// From-scratch evaluation of a kernel graph for the differential tests,
// written independently of the node classes: every node's value word from
// the decisions' values, in node order (operands always come first).

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"

namespace tarvek::testing {

// A word read as a double by the node's value type.
inline double referenceDouble(const DagFixedFields& g, uint32_t node, int64_t word) {
    // The mask drops the top bit of the type byte, so a node with that bit set is still recognised
    // as a double.
    return (g.valueType[node] & 0x7F) == valueDouble ? wordToDouble(word) : int64ToDouble(word);
}

// The value words of every node. decisionWords holds the value of every
// decision node (other entries are ignored). Kinds the reference does not
// know throw std::logic_error.
inline std::vector<int64_t> referenceEvaluate(const DagFixedFields& g, const std::vector<int64_t>& decisionWords) {
    // Filled strictly by index: an operand with a higher index than its user would be read as the
    // initial 0, with no error.
    std::vector<int64_t> w(g.nodeCount, 0);
    const int64_t U = kIntUndefined;
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
        std::span<const uint32_t> ops = g.operandsOf(i);
        std::span<const int64_t> coefs = g.coefficientsOf(i);
        const uint8_t kind = g.kind[i];
        // Converts by the operand's own type, not the type of node i, so a double node can mix
        // integer and double operands.
        auto dbl = [&](uint32_t k) { return referenceDouble(g, ops[k], w[ops[k]]); };
        auto cmpInt = [&](auto op) -> int64_t {
            int64_t a = w[ops[0]];
            int64_t b = w[ops[1]];
            // The undefined marker is an ordinary int64_t, so without this test it would take part
            // in the comparison as a number.
            if (a == U || b == U) return U;
            return op(a, b) ? 1 : 0;
        };
        auto cmpDouble = [&](auto op) -> int64_t {
            double a = dbl(0);
            double b = dbl(1);
            // NaN must be caught first: a > b is false for NaN, which would give a defined 0
            // instead of undefined.
            if (std::isnan(a) || std::isnan(b)) return U;
            return op(a, b) ? 1 : 0;
        };
        switch (kind) {
            case kindBoolean:
            case kindInteger:
            case kindFloat:
                // Taken over unchanged, so decisionWords must reach at least the highest decision
                // index.
                w[i] = decisionWords[i];
                break;
            case kindConstant:
                w[i] = coefs[0];
                break;
            case kindDoubleConstant:
                w[i] = doubleToWord(truncate(wordToDouble(coefs[0])));
                break;
            case kindSum:
            case kindScalarSum: {
                const bool weighted = kind == kindScalarSum;
                // The constant term sits after the weights when there are any: with three operands
                // the weights are coefs[0] to coefs[2] and the constant is coefs[3]. Unsigned
                // arithmetic makes overflow wrap, where signed overflow would be undefined
                // behaviour.
                uint64_t s = static_cast<uint64_t>(weighted ? coefs[ops.size()] : coefs[0]);
                bool undefined = false;
                for (size_t k = 0; k < ops.size(); ++k) {
                    int64_t x = w[ops[k]];
                    // One undefined operand makes the whole sum undefined, even with weight 0; the
                    // partial sum is dropped.
                    if (x == U) {
                        undefined = true;
                        break;
                    }
                    uint64_t c = weighted ? static_cast<uint64_t>(coefs[k]) : 1u;
                    s += static_cast<uint64_t>(x) * c;
                }
                w[i] = undefined ? U : static_cast<int64_t>(s);
                break;
            }
            case kindEq: w[i] = cmpInt([](int64_t a, int64_t b) { return a == b; }); break;
            case kindNeq: {
                int64_t a = w[ops[0]];
                int64_t b = w[ops[1]];
                w[i] = (a == U || b == U) ? U : (a != b ? 1 : 0);
                break;
            }
            case kindGeq: w[i] = cmpInt([](int64_t a, int64_t b) { return a >= b; }); break;
            case kindGt: w[i] = cmpInt([](int64_t a, int64_t b) { return a > b; }); break;
            case kindLeq: w[i] = cmpInt([](int64_t a, int64_t b) { return a <= b; }); break;
            case kindLt: w[i] = cmpInt([](int64_t a, int64_t b) { return a < b; }); break;
            // The six double comparisons share one tolerance and stay consistent: for a pair
            // approxEqual accepts, equal, at-least and at-most give 1, while not-equal, greater
            // and less give 0.
            case kindDoubleEq: w[i] = cmpDouble([](double a, double b) { return approxEqual(a, b, 1e-6); }); break;
            case kindDoubleNeq: w[i] = cmpDouble([](double a, double b) { return !approxEqual(a, b, 1e-6); }); break;
            case kindDoubleGeq:
                w[i] = cmpDouble([](double a, double b) { return a >= b || approxEqual(a, b, 1e-6); });
                break;
            case kindDoubleGt:
                w[i] = cmpDouble([](double a, double b) { return a > b && !approxEqual(a, b, 1e-6); });
                break;
            case kindDoubleLeq:
                w[i] = cmpDouble([](double a, double b) { return a <= b || approxEqual(a, b, 1e-6); });
                break;
            case kindDoubleLt:
                w[i] = cmpDouble([](double a, double b) { return a < b && !approxEqual(a, b, 1e-6); });
                break;
            case kindNot: {
                int64_t a = w[ops[0]];
                // Any defined nonzero value counts as true: 7 gives 0, and 0 gives 1.
                w[i] = a == U ? U : (a == 0 ? 1 : 0);
                break;
            }
            case kindDoubleSum:
            case kindDoubleScalarSum: {
                // The fresh sum: plain additions in operand order, as a
                // recomputation from scratch gives it, which the incremental
                // running sum must not drift away from.
                const bool weighted = kind == kindDoubleScalarSum;
                double s = wordToDouble(weighted ? coefs[ops.size()] : coefs[0]);
                for (size_t k = 0; k < ops.size(); ++k) {
                    double x = dbl(static_cast<uint32_t>(k));
                    double c = weighted ? wordToDouble(coefs[k]) : 1.0;
                    // A weighted term goes through truncate before it is added, but a coefficient
                    // of exactly 1.0 adds the operand as it is. Moving the rounding can change the
                    // last digits of the result.
                    s += c == 1.0 ? x : truncate(x * c);
                }
                w[i] = doubleToWord(truncate(s));
                break;
            }
            case kindDoubleProduct: {
                // The constant factor, then the operands left to right.
                double p = wordToDouble(coefs[0]);
                // Intermediate products are not rounded; truncate is applied once, to the finished
                // product.
                for (size_t k = 0; k < ops.size(); ++k) p *= dbl(static_cast<uint32_t>(k));
                w[i] = doubleToWord(truncate(p));
                break;
            }
            case kindDoubleMin:
            case kindDoubleMax:
            case kindDoubleScalarMin:
            case kindDoubleScalarMax: {
                const bool weighted = kind == kindDoubleScalarMin || kind == kindDoubleScalarMax;
                const bool isMax = kind == kindDoubleMax || kind == kindDoubleScalarMax;
                // The constant is itself a candidate, and the result when there are no operands.
                // For a weighted maximum with constant 2, operands 3 and 1 and weights 1 and 4, r
                // goes 2, 3, 4.
                double r = wordToDouble(weighted ? coefs[ops.size()] : coefs[0]);
                for (size_t k = 0; k < ops.size() && !std::isnan(r); ++k) {
                    double t = dbl(static_cast<uint32_t>(k)) * (weighted ? wordToDouble(coefs[k]) : 1.0);
                    // NaN loses every ordered comparison, so it has to be stored explicitly; the
                    // loop condition then ends the scan and NaN is the result.
                    if (std::isnan(t)) r = t;
                    else if (isMax ? t > r : t < r) r = t;
                }
                w[i] = doubleToWord(truncate(r));
                break;
            }
            case kindStock:
            case kindDoubleStock:
                // A stock holds no value of its own: its violation is its state.
                w[i] = 0;
                break;
            case kindStockInt:
            case kindStockDouble: {
                // The final level: the sum of the stock's flows.
                const uint32_t stock = ops[0];
                // Both totals are kept because the stock's kind, tested below, decides which one
                // counts. They are built from the flows since the stock's own word is always 0.
                int64_t total = 0;
                double level = 0.0;
                for (uint32_t flow : g.operandsOf(stock)) {
                    total = static_cast<int64_t>(static_cast<uint64_t>(total) + static_cast<uint64_t>(w[flow]));
                    level += referenceDouble(g, flow, w[flow]);
                }
                // An integer level over a stock of the other kind is 0. A double level over an
                // integer stock converts the exact integer total rather than using the sum of
                // doubles.
                if (kind == kindStockInt) w[i] = g.kind[stock] == kindStock ? total : 0;
                else w[i] = doubleToWord(truncate(g.kind[stock] == kindStock ? int64ToDouble(total) : level));
                break;
            }
            default:
                // Stops the evaluation, since a node left at 0 would look like a real value.
                throw std::logic_error("no reference evaluation for kind " + std::to_string(kind));
        }
    }
    return w;
}

}  // namespace tarvek::testing
