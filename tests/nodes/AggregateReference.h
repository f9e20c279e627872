/*
 * Computes the word of every node in one pass over the graph in index order, so operands must have
 * smaller indices than their readers. Decisions copy the caller's words, and the other kinds
 * combine operand words with coefficients. Integer sums and products wrap in unsigned arithmetic,
 * whereas terms of minima and maxima go through the saturating product. An undefined operand makes
 * the integer aggregates undefined even when another operand would settle the result. A kind
 * without a case throws.
 */
#pragma once

// From-scratch evaluation of the graphs of the aggregate tests, written
// independently of the node classes: decisions, constants, sums, integer
// comparisons and negation, and the logical, product and minimum/maximum
// aggregates.

#include <bit>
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

// The saturating product of the extended integers: 0 when either factor is
// 0 (the choice this code base makes for 0 times an infinity too), the
// infinity of the product's sign when the highest set bits of the two
// magnitudes add up to 62 or more, the plain product otherwise.
inline int64_t referenceSaturatingProduct(int64_t a, int64_t b) {
    // Tested before the zero case, so undefined times 0 is undefined and not 0.
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    if (a == 0 || b == 0) return 0;
    auto highBit = [](int64_t x) {
        // Subtracting in unsigned arithmetic gives the magnitude of the smallest int64 too, where
        // a signed negation would overflow.
        uint64_t m = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        return static_cast<int>(std::bit_width(m)) - 1;
    };
    // Saturation depends on bit positions, not on real overflow: 2^31 times 2^31 has 31 + 31 = 62
    // and gives infinity although 2^62 fits. A sum of 61 or less keeps the magnitude below 2^63,
    // so the plain product cannot overflow.
    if (highBit(a) + highBit(b) >= 62) return (a < 0) == (b < 0) ? kIntPlusInfinity : kIntMinusInfinity;
    return a * b;
}

// decisionWords is indexed by node, not by rank among the decisions, so it must reach the highest
// decision index.
inline std::vector<int64_t> aggregateReference(const DagFixedFields& g, const std::vector<int64_t>& decisionWords) {
    const int64_t U = kIntUndefined;
    std::vector<int64_t> w(g.nodeCount, 0);
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
        std::span<const uint32_t> ops = g.operandsOf(i);
        std::span<const int64_t> c = g.coefficientsOf(i);
        const size_t n = ops.size();
        auto anyUndefined = [&] {
            for (uint32_t o : ops) {
                if (w[o] == U) return true;
            }
            return false;
        };
        auto compare = [&](auto op) -> int64_t {
            int64_t a = w[ops[0]];
            int64_t b = w[ops[1]];
            return (a == U || b == U) ? U : (op(a, b) ? 1 : 0);
        };
        switch (g.kind[i]) {
            case kindBoolean:
            case kindInteger:
            case kindFloat: w[i] = decisionWords[i]; break;
            case kindConstant: w[i] = c[0]; break;
            case kindDoubleConstant: w[i] = c[0]; break;
            case kindSum: {
                uint64_t s = static_cast<uint64_t>(c[0]);
                for (uint32_t o : ops) s += static_cast<uint64_t>(w[o]);
                // The sum may already have mixed in undefined words; the test discards it in that
                // case.
                w[i] = anyUndefined() ? U : static_cast<int64_t>(s);
                break;
            }
            case kindLeq: w[i] = compare([](int64_t a, int64_t b) { return a <= b; }); break;
            case kindGeq: w[i] = compare([](int64_t a, int64_t b) { return a >= b; }); break;
            case kindEq: w[i] = compare([](int64_t a, int64_t b) { return a == b; }); break;
            case kindNot: w[i] = w[ops[0]] == U ? U : (w[ops[0]] == 0 ? 1 : 0); break;
            case kindDoubleLeq: {
                auto d = [&](uint32_t o) {
                    return (g.valueType[o] & 0x7F) == valueDouble ? wordToDouble(w[o]) : int64ToDouble(w[o]);
                };
                double a = d(ops[0]);
                double b = d(ops[1]);
                // NaN is tested first so that it yields undefined instead of a truth value.
                w[i] = (std::isnan(a) || std::isnan(b)) ? U : ((a <= b || approxEqual(a, b, 1e-6)) ? 1 : 0);
                break;
            }
            case kindAnd: {
                bool anyFalse = false;
                for (uint32_t o : ops) anyFalse = anyFalse || w[o] == 0;
                // Undefined wins over false: operands 0 and undefined give undefined, not 0.
                w[i] = anyUndefined() ? U : (anyFalse ? 0 : 1);
                break;
            }
            case kindOr: {
                bool anyTrue = false;
                for (uint32_t o : ops) anyTrue = anyTrue || (w[o] != 0);
                w[i] = anyUndefined() ? U : (anyTrue ? 1 : 0);
                break;
            }
            case kindXor: {
                // Any non-zero constant flips the parity once: constant 5 with operands 1, 0, 1
                // gives 1.
                int parity = c[0] != 0 ? 1 : 0;
                for (uint32_t o : ops) parity ^= w[o] != 0 ? 1 : 0;
                w[i] = (c[0] == U || anyUndefined()) ? U : parity;
                break;
            }
            case kindProduct: {
                uint64_t p = static_cast<uint64_t>(c[0]);
                for (uint32_t o : ops) p *= static_cast<uint64_t>(w[o]);
                w[i] = anyUndefined() ? U : static_cast<int64_t>(p);
                break;
            }
            case kindDoubleProduct: {
                double p = wordToDouble(c[0]);
                for (uint32_t o : ops) {
                    p *= (g.valueType[o] & 0x7F) == valueDouble ? wordToDouble(w[o]) : int64ToDouble(w[o]);
                }
                w[i] = doubleToWord(truncate(p));
                break;
            }
            case kindMax:
            case kindMin:
            case kindScalarMax:
            case kindScalarMin: {
                const bool isMax = g.kind[i] == kindMax || g.kind[i] == kindScalarMax;
                const bool weighted = g.kind[i] == kindScalarMax || g.kind[i] == kindScalarMin;
                // Weighted kinds store n weights and then the constant; unit kinds store the
                // constant alone. With no operands it is the result.
                const int64_t constantTerm = weighted ? c[n] : c[0];
                int64_t r = constantTerm;
                for (size_t k = 0; k < n; ++k) {
                    // Unit terms are multiplied by 1 as well, so they saturate by the same rule as
                    // weighted ones.
                    int64_t t = referenceSaturatingProduct(weighted ? c[k] : 1, w[ops[k]]);
                    if (isMax ? t > r : t < r) r = t;
                }
                // The loop compares undefined words as plain numbers, so r counts only when no
                // operand and no constant is undefined.
                w[i] = (anyUndefined() || constantTerm == U) ? U : r;
                break;
            }
            default:
                throw std::logic_error("no reference evaluation for kind " + std::to_string(g.kind[i]));
        }
    }
    return w;
}

}  // namespace tarvek::testing
