// The forward bound rules: dispatch, undefined handling, and the rules of the
// operators whose bounds follow from a sum, a comparison or a monotone
// function of their operands.
#include "preprocess/ForwardBoundRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundArithmetic.h"
#include "preprocess/BoundStore.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// 2^63 is exact as a double while the largest int64, 2^63 - 1, is not, so range tests on doubles
// use this value.
constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

ForwardBoundRules::ForwardBoundRules(BoundStore& store)
    : store_(store), model_(store.model()), decomposition_(store) {}

bool ForwardBoundRules::isDoubleRule(uint32_t e) const { return model_.record(e).type == kTypeDouble; }

// ---- Undefined handling ----

bool ForwardBoundRules::takenAsUndefined(uint32_t e) const {
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    switch (model_.record(e).op) {
        case QZ_OP_IIF: {
            // An iif is certainly undefined only when its condition is, when both branches are, or
            // when the branch that a fixed condition selects is. One undefined branch under an
            // open condition is not enough.
            const uint32_t c = operands[0];
            const bool thenUndefined = store_.isUndefined(operands[1]);
            const bool elseUndefined = store_.isUndefined(operands[2]);
            if (store_.isUndefined(c) || (thenUndefined && elseUndefined)) return true;
            if (store_.lower(c) == 1) return thenUndefined;
            return store_.upper(c) == 0 && elseUndefined;
        }
        case QZ_OP_ARRAY:
            // One defined element keeps the array defined, and an empty array is not taken as
            // undefined either.
            for (uint32_t k = 0; k < n; ++k)
                if (!store_.isUndefined(operands[k])) return false;
            return n > 0;
        case QZ_OP_AT:
            // Only the indices are checked; the array in operand 0 does not decide the result
            // here.
            for (uint32_t k = 1; k < n; ++k)
                if (store_.isUndefined(operands[k])) return true;
            return false;
        case QZ_OP_PIECEWISE: {
            uint32_t first = 0;
            uint32_t last = 0;
            if (!store_.breakpoints(e, first, last)) return false;
            const uint32_t x = operands[2];
            // Certain only when x lies wholly outside the breakpoints. With breakpoints from 0 to
            // 10, x in [11, 15] is undefined, while x in [8, 15] merely may be, which is left to
            // mayBeUndefined.
            return store_.lowerAsDouble(first) > store_.upperAsDouble(x) ||
                   store_.lowerAsDouble(x) > store_.upperAsDouble(last);
        }
        default:
            for (uint32_t k = 0; k < n; ++k)
                if (store_.isUndefined(operands[k])) return true;
            return false;
    }
}

void ForwardBoundRules::apply(uint32_t e) {
    if (store_.isLocal(e)) return;
    // Tested before the rule runs, so that operators treated by the default case, such as sums and
    // comparisons, never calculate with the bounds of an undefined operand.
    if (takenAsUndefined(e)) {
        store_.setUndefined(e);
        return;
    }
    const uint8_t op = model_.record(e).op;
    // Without this check an unknown operator would reach the default of applyRule and silently
    // infer nothing.
    if (op > QZ_OP_RANGE) throw kernelError(QZ_ERROR_INTERNAL, "Operator ", static_cast<int>(op), " is unknown");
    applyRule(e);
    // A clear active bit says that the expression cannot be undefined. If the rule still leaves
    // undefined bounds, they are reported through setUndefined as well.
    if (!store_.active(e) && store_.isUndefined(e)) store_.setUndefined(e);
}

void ForwardBoundRules::inferUndefined(uint32_t e) {
    // The bit can only go from set to clear here. The operands' bits are read from the same set,
    // so operands should be settled first; one that is still marked merely keeps e marked, which
    // is the cautious side.
    if (!store_.active(e)) return;
    store_.setActive(e, mayBeUndefined(e, store_.activeBits));
}

bool ForwardBoundRules::mayBeUndefined(uint32_t e, const Bitset& undefinable) const {
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    auto someOperandActive = [&](uint32_t from) {
        for (uint32_t k = from; k < n; ++k)
            if (undefinable.test(operands[k])) return true;
        return false;
    };
    auto someDoubleOperandInfinite = [&](uint32_t from, uint32_t to) {
        for (uint32_t k = from; k < to; ++k) {
            const uint32_t x = operands[k];
            if (model_.record(x).type != kTypeDouble) continue;
            if (std::isinf(store_.lowerAsDouble(x)) || std::isinf(store_.upperAsDouble(x))) return true;
        }
        return false;
    };
    // Decided on the words of an integer operand, on doubles otherwise.
    auto containsZero = [&](uint32_t x) {
        if (model_.record(x).type != kTypeDouble) return store_.lower(x) < 1 && store_.upper(x) >= 0;
        return store_.lowerAsDouble(x) <= 0 && store_.upperAsDouble(x) >= 0;
    };
    auto belowZero = [&](uint32_t x) {
        if (model_.record(x).type != kTypeDouble) return store_.lower(x) < 0;
        return store_.lowerAsDouble(x) < 0;
    };
    switch (model_.record(e).op) {
        case QZ_OP_BOOL:
        case QZ_OP_FLOAT:
        case QZ_OP_CONST:
        case QZ_OP_INT:
        case QZ_OP_LIST:
        case QZ_OP_COUNT:
        case QZ_OP_INDEXOF:
        case QZ_OP_PARTITION:
        case QZ_OP_DISJOINT:
            return false;
        case QZ_OP_SUM:
        case QZ_OP_SUB:
        case QZ_OP_PROD:
        case QZ_OP_DIST:
        case QZ_OP_SCALAR:
        case QZ_OP_COS:
        case QZ_OP_SIN:
            // One infinite end is enough to keep the mark, because infinity minus infinity, zero
            // times infinity and the cosine of infinity are all NaN.
            return someOperandActive(0) || someDoubleOperandInfinite(0, n);
        case QZ_OP_POW: {
            if (someOperandActive(0) || someDoubleOperandInfinite(0, n)) return true;
            // A negative base to a fractional power has no value.
            const double f = store_.lowerAsDouble(operands[1]);
            // Only an exponent fixed to a whole number is accepted. Under a base that may be
            // negative, an exponent in [2, 2] passes, while one in [2, 3] leaves the power marked
            // as possibly undefined.
            const bool integralExponent = f == store_.upperAsDouble(operands[1]) && f == std::trunc(f);
            return belowZero(operands[0]) && !integralExponent;
        }
        // A divisor that may be zero is not enough by itself, unlike for MOD below: the dividend
        // must be able to be zero too.
        case QZ_OP_DIV:
            // 0 / 0 and infinity / infinity have no value.
            return someOperandActive(0) || (containsZero(operands[0]) && containsZero(operands[1])) ||
                   (someDoubleOperandInfinite(0, 1) && someDoubleOperandInfinite(1, 2));
        case QZ_OP_MOD:
            return someOperandActive(0) || containsZero(operands[1]);
        case QZ_OP_SQRT:
        case QZ_OP_LOG:
            // Zero is accepted for both, since the square root of 0 is 0 and its logarithm is
            // minus infinity, which can serve as a bound.
            return someOperandActive(0) || belowZero(operands[0]);
        case QZ_OP_AT: {
            if (someOperandActive(1)) return true;
            const uint32_t array = operands[0];
            // Lists skip the range check because a position outside a list still has a value:
            // listIndex gives it -1.
            if (model_.record(array).op != QZ_OP_LIST) {
                // Index k against dimension k - 1 of the array's shape.
                const ArrayShapes& shapes = store_.arrayShapes();
                int32_t cell = model_.record(array).op == QZ_OP_ARRAY ? shapes.firstCell(array) : ArrayShapes::kNoCell;
                for (uint32_t k = 1; k < n; ++k) {
                    // For a dimension of size 4, an index in [0, 3] passes and one in [0, 4] does
                    // not. Without a known cell the size is 0, and then no index range passes, as
                    // it either starts below 0 or ends at 0 or above.
                    const int64_t size = cell != ArrayShapes::kNoCell ? shapes.cellSize(cell) : 0;
                    if (store_.lower(operands[k]) < 0 || store_.upper(operands[k]) >= size) return true;
                    if (cell != ArrayShapes::kNoCell) cell = shapes.nextCell(cell);
                }
            }
            return undefinable.test(array);
        }
        case QZ_OP_PIECEWISE: {
            uint32_t first = 0;
            uint32_t last = 0;
            if (!store_.breakpoints(e, first, last)) return true;
            const uint32_t x = operands[2];
            return store_.lowerAsDouble(first) > store_.lowerAsDouble(x) ||
                   store_.upperAsDouble(x) > store_.upperAsDouble(last);
        }
        case QZ_OP_MAX:
        case QZ_OP_MIN:
        case QZ_OP_EQ:
        case QZ_OP_NEQ:
        case QZ_OP_GEQ:
        case QZ_OP_LEQ:
        case QZ_OP_GT:
        case QZ_OP_LT:
        case QZ_OP_IIF:
        case QZ_OP_NOT:
        case QZ_OP_AND:
        case QZ_OP_OR:
        case QZ_OP_XOR:
        case QZ_OP_ABS:
        case QZ_OP_ARRAY:
        case QZ_OP_CEIL:
        case QZ_OP_FLOOR:
        case QZ_OP_ROUND:
        case QZ_OP_EXP:
            return someOperandActive(0);
        // An operator without a case of its own counts as possibly undefined, so forgetting one
        // here costs precision and not correctness.
        default:  // tan, native functions, calls, functions, arguments, ranges
            return true;
    }
}

// ---- Dispatch ----

void ForwardBoundRules::applyRule(uint32_t e) {
    const uint32_t* operands = model_.operands(e);
    switch (model_.record(e).op) {
        case QZ_OP_BOOL: return store_.intersectInt(e, 0, 1);
        case QZ_OP_FLOAT:
            return store_.intersectDouble(e, model_.floatLowerBound(e), model_.floatUpperBound(e));
        // The domain of an integer decision is held in two constant operands.
        case QZ_OP_INT:
            return store_.intersectInt(e, model_.constantIntValue(operands[0]), model_.constantIntValue(operands[1]));
        case QZ_OP_SUM: return sum(e);
        case QZ_OP_SUB: return sub(e);
        case QZ_OP_PROD: return product(e);
        case QZ_OP_MAX: return extreme(e, true);
        case QZ_OP_MIN: return extreme(e, false);
        case QZ_OP_EQ:
        case QZ_OP_NEQ:
        case QZ_OP_GEQ:
        case QZ_OP_LEQ:
        case QZ_OP_GT:
        case QZ_OP_LT: return comparison(e);
        case QZ_OP_IIF: return iif(e);
        case QZ_OP_NOT:
        case QZ_OP_AND:
        case QZ_OP_OR:
        case QZ_OP_XOR: return logical(e);
        case QZ_OP_ABS: return abs(e);
        case QZ_OP_DIST: return distance(e);
        case QZ_OP_DIV: return divide(e);
        case QZ_OP_MOD: return modulo(e);
        case QZ_OP_ARRAY: return array(e);
        case QZ_OP_AT: return at(e);
        case QZ_OP_SCALAR: return scalar(e);
        case QZ_OP_CEIL:
        case QZ_OP_FLOOR:
        case QZ_OP_ROUND: return rounding(e);
        case QZ_OP_SQRT:
        case QZ_OP_LOG:
        case QZ_OP_EXP:
        case QZ_OP_COS:
        case QZ_OP_SIN:
        case QZ_OP_TAN: return mathFunction(e);
        case QZ_OP_POW: return pow(e);
        case QZ_OP_PIECEWISE: return piecewise(e);
        case QZ_OP_COUNT: {
            if (model_.record(operands[0]).op != QZ_OP_LIST) return;
            // A list cannot hold more elements than its domain size n, which is read from the
            // list's first operand.
            const int64_t n = store_.upper(model_.operand(operands[0], 0));
            if (n != kIntUndefined) store_.intersectInt(e, 0, n);
            return;
        }
        case QZ_OP_INDEXOF: return listIndex(e, operands[0], operands[1]);
        case QZ_OP_PARTITION: return store_.intersectInt(e, 0, 1);
        // A single list has nothing to overlap with, so the constraint holds at once.
        case QZ_OP_DISJOINT: return store_.intersectInt(e, model_.operandCount(e) == 1 ? 1 : 0, 1);
        default: return;  // constants, lists, native functions, calls, functions, arguments, ranges
    }
}

// ---- Rules ----

void ForwardBoundRules::sum(uint32_t e) {
    if (store_.iteratesRange(e)) return;
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    if (!isDoubleRule(e)) {
        // Lower ends add up to the lower bound and upper ends to the upper: [1, 3] and [-2, 5]
        // give [-1, 8]. Starting from 0 also fixes a sum without operands to 0.
        int64_t lower = 0;
        int64_t upper = 0;
        for (uint32_t k = 0; k < n; ++k) {
            lower = boundAdd(lower, store_.lower(operands[k]));
            upper = boundAdd(upper, store_.upper(operands[k]));
        }
        store_.intersectInt(e, lower, upper);
        return;
    }
    double lower = 0;
    double upper = 0;
    for (uint32_t k = 0; k < n; ++k) {
        // The lower end is rounded down and the upper end up, so that rounding errors gathered
        // over many terms cannot cut off a reachable value.
        lower = outwardAdd(lower, store_.lowerAsDouble(operands[k]), kRoundDown);
        upper = outwardAdd(upper, store_.upperAsDouble(operands[k]), kRoundUp);
    }
    // An end becomes NaN when infinities of opposite sign meet in it. A single NaN end is replaced
    // by the infinity that claims nothing; with two, there is nothing to infer.
    if (std::isnan(lower) && std::isnan(upper)) return;
    store_.intersectDouble(e, std::isnan(lower) ? -kInf : lower, std::isnan(upper) ? kInf : upper);
}

void ForwardBoundRules::sub(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    if (!isDoubleRule(e)) {
        // The ends of y cross over, because the smallest difference takes the largest y: x in [1,
        // 5] and y in [2, 4] give [1 - 4, 5 - 2] = [-3, 3].
        store_.intersectInt(e, boundAdd(store_.lower(x), boundNegate(store_.upper(y))),
                            boundAdd(store_.upper(x), boundNegate(store_.lower(y))));
        return;
    }
    const double lx = store_.lowerAsDouble(x);
    const double ux = store_.upperAsDouble(x);
    const double ly = store_.lowerAsDouble(y);
    const double uy = store_.upperAsDouble(y);
    // Infinite ends are settled before the subtraction, which would turn infinity minus infinity
    // into NaN and lose the bound.
    const double lower = lx == -kInf || uy == kInf ? -kInf : outwardSub(lx, uy, kRoundDown);
    const double upper = ux == kInf || ly == -kInf ? kInf : outwardSub(ux, ly, kRoundUp);
    store_.intersectDouble(e, lower, upper);
}

void ForwardBoundRules::extreme(uint32_t e, bool maximum) {
    if (store_.iteratesRange(e)) return;
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    if (!isDoubleRule(e)) {
        // Both ends start at the value that any operand can replace. The maximum of [1, 4] and [2,
        // 3] is in [2, 4]: it is at least the largest lower end and at most the largest upper end.
        int64_t lower = maximum ? kIntMinusInfinity : kIntPlusInfinity;
        int64_t upper = lower;
        for (uint32_t k = 0; k < n; ++k) {
            const int64_t l = store_.lower(operands[k]);
            const int64_t u = store_.upper(operands[k]);
            lower = maximum ? std::max(lower, l) : std::min(lower, l);
            upper = maximum ? std::max(upper, u) : std::min(upper, u);
        }
        store_.intersectInt(e, lower, upper);
        return;
    }
    double lower = maximum ? -kInf : kInf;
    double upper = lower;
    // A NaN bound fails both comparisons and is skipped.
    for (uint32_t k = 0; k < n; ++k) {
        const double l = store_.lowerAsDouble(operands[k]);
        const double u = store_.upperAsDouble(operands[k]);
        if (maximum ? l > lower : l < lower) lower = l;
        if (maximum ? u > upper : u < upper) upper = u;
    }
    store_.intersectDouble(e, lower, upper);
}

// A comparison is fixed once the operand ranges decide it.
void ForwardBoundRules::comparison(uint32_t e) {
    const uint8_t op = model_.record(e).op;
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    bool isTrue = false;
    bool isFalse = false;
    if (!store_.hasDoubleOperand(e)) {
        const int64_t lx = store_.lower(x);
        const int64_t ux = store_.upper(x);
        const int64_t ly = store_.lower(y);
        const int64_t uy = store_.upper(y);
        const bool apart = ux < ly || uy < lx;
        // Equality is certain only when both operands are fixed to the same value. Ranges [1, 3]
        // and [3, 5] are neither apart nor equal, so EQ and NEQ stay open.
        const bool equal = lx == ux && ly == uy && ux == uy;
        switch (op) {
            case QZ_OP_EQ: isFalse = apart, isTrue = !apart && equal; break;
            case QZ_OP_NEQ: isTrue = apart, isFalse = !apart && equal; break;
            // With x in [5, 9] and y in [1, 5] this is true, since even 5 >= 5 holds. Testing
            // isFalse only when isTrue is unset keeps the two verdicts exclusive, even if a range
            // is crossed.
            case QZ_OP_GEQ: isTrue = lx >= uy, isFalse = !isTrue && ux < ly; break;
            case QZ_OP_LEQ: isTrue = ux <= ly, isFalse = !isTrue && lx > uy; break;
            case QZ_OP_GT: isTrue = lx > uy, isFalse = !isTrue && ux <= ly; break;
            default: isTrue = ux < ly, isFalse = !isTrue && lx >= uy; break;  // LT
        }
    } else {
        const double lx = store_.lowerAsDouble(x);
        const double ux = store_.upperAsDouble(x);
        const double ly = store_.lowerAsDouble(y);
        const double uy = store_.upperAsDouble(y);
        // The same decisions as for integers, but with a tolerance, so that ends that differ only
        // by rounding noise do not count as apart.
        const bool apart = tolerantLt(ux, ly) || (lx > uy && !approxEqual(uy, lx, kTolerance));
        const bool equal = approxEqual(ux, lx, kTolerance) && approxEqual(uy, ly, kTolerance) &&
                           approxEqual(uy, ux, kTolerance);
        switch (op) {
            case QZ_OP_EQ: isFalse = apart, isTrue = !apart && equal; break;
            case QZ_OP_NEQ: isTrue = apart, isFalse = !apart && equal; break;
            case QZ_OP_GEQ: isTrue = tolerantGeq(lx, uy), isFalse = !isTrue && tolerantLt(ux, ly); break;
            case QZ_OP_LEQ: isTrue = tolerantLeq(ux, ly), isFalse = !isTrue && tolerantGt(lx, uy); break;
            case QZ_OP_GT: isTrue = tolerantGt(lx, uy), isFalse = !isTrue && tolerantLeq(ux, ly); break;
            default: isTrue = tolerantLt(ux, ly), isFalse = !isTrue && tolerantGeq(lx, uy); break;  // LT
        }
    }
    // With neither verdict the ranges still overlap, and the result keeps the bounds it has.
    if (isTrue) store_.intersectInt(e, 1, 1);
    else if (isFalse) store_.intersectInt(e, 0, 0);
}

void ForwardBoundRules::iif(uint32_t e) {
    const uint32_t c = model_.operand(e, 0);
    const uint32_t t = model_.operand(e, 1);
    const uint32_t f = model_.operand(e, 2);
    // Decided by the encoding of the words, so that a choice between two
    // arrays of doubles reads doubles.
    if (!store_.isDoubleStored(e)) {
        // An undefined branch cannot supply a value, so the result takes the bounds of the other
        // one as if the condition were fixed. The case of two undefined branches has been handled
        // in apply.
        if (store_.lower(c) == 1 || store_.lower(f) == kIntUndefined) {
            store_.intersectInt(e, store_.lower(t), store_.upper(t));
        } else if (store_.upper(c) == 0 || store_.lower(t) == kIntUndefined) {
            store_.intersectInt(e, store_.lower(f), store_.upper(f));
        } else {
            // Under an open condition the result covers both branches and the gap between them:
            // [0, 3] and [5, 9] give [0, 9]. An undefined upper end is passed on instead of
            // entering the maximum as a number.
            const int64_t ut = store_.upper(t);
            const int64_t uf = store_.upper(f);
            const int64_t upper = ut == kIntUndefined || uf == kIntUndefined ? kIntUndefined : std::max(ut, uf);
            store_.intersectInt(e, std::min(store_.lower(t), store_.lower(f)), upper);
        }
        return;
    }
    const double lt = store_.lowerAsDouble(t);
    const double lf = store_.lowerAsDouble(f);
    // The same three cases as for integers, with NaN in the role of the undefined word.
    if (store_.lower(c) == 1 || std::isnan(lf)) {
        store_.intersectDouble(e, lt, store_.upperAsDouble(t));
    } else if (store_.upper(c) == 0 || std::isnan(lt)) {
        store_.intersectDouble(e, lf, store_.upperAsDouble(f));
    } else {
        store_.intersectDouble(e, doubleMin(lt, lf), doubleMax(store_.upperAsDouble(t), store_.upperAsDouble(f)));
    }
}

void ForwardBoundRules::logical(uint32_t e) {
    const uint8_t op = model_.record(e).op;
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    if (op == QZ_OP_NOT) {
        if (store_.upper(operands[0]) == 0) store_.intersectInt(e, 1, 1);
        else if (store_.lower(operands[0]) == 1) store_.intersectInt(e, 0, 0);
        return;
    }
    if (store_.iteratesRange(e)) {
        // The operands are not scanned one by one over a range, so only the limits of a truth
        // value are set.
        store_.intersectInt(e, 0, 1);
        return;
    }
    bool someLowerZero = false;
    bool someUpperZero = false;
    bool someLowerOne = false;
    bool someUpperOne = false;
    bool allLowerNonZero = true;
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t l = store_.lower(operands[k]);
        const int64_t u = store_.upper(operands[k]);
        someLowerZero |= l == 0;
        someUpperZero |= u == 0;
        someLowerOne |= l == 1;
        someUpperOne |= u == 1;
        allLowerNonZero &= l != 0;
    }
    if (op == QZ_OP_AND) {
        // An `and` is surely true when no operand can be false, and surely false once one operand
        // is: [1, 1] with [0, 1] gives [0, 1], and [0, 0] with [0, 1] gives [0, 0]. Without
        // operands the flags stay clear, which makes `and` 1 and `or` 0.
        store_.intersectInt(e, someLowerZero ? 0 : 1, someUpperZero ? 0 : 1);
    } else if (op == QZ_OP_OR) {
        store_.intersectInt(e, someLowerOne ? 1 : 0, someUpperOne ? 1 : 0);
    } else if (!someUpperOne) {  // XOR of operands all false
        store_.intersectInt(e, 0, 0);
    } else if (allLowerNonZero) {
        // With all operands true the result is the parity of their number: 1 for three, 0 for two.
        // A mix of true, false and open operands gets no new bounds here.
        store_.intersectInt(e, n % 2, n % 2);
    }
}

void ForwardBoundRules::abs(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    if (!isDoubleRule(e)) {
        const int64_t lx = store_.lower(x);
        const int64_t ux = store_.upper(x);
        // [2, 7] stays as it is, and [-7, -2] is mirrored to [2, 7] with its ends swapped. A range
        // across zero, such as [-7, 3], starts at 0 and reaches the farther end, giving [0, 7].
        if (lx >= 0) store_.intersectInt(e, lx, ux);
        else if (ux <= 0) store_.intersectInt(e, boundNegate(ux), boundNegate(lx));
        else store_.intersectInt(e, 0, std::max(boundNegate(lx), ux));
        return;
    }
    const double lx = store_.lowerAsDouble(x);
    const double ux = store_.upperAsDouble(x);
    // Negating a double is exact, so no outward rounding is needed in these cases.
    if (lx >= 0) store_.intersectDouble(e, lx, ux);
    else if (ux <= 0) store_.intersectDouble(e, -ux, -lx);
    else store_.intersectDouble(e, 0, std::max(-lx, ux));
}

// ceil, floor and round: an integer result, undefined when the operand lies
// wholly beyond the int64 range.
void ForwardBoundRules::rounding(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const double lx = store_.lowerAsDouble(x);
    const double ux = store_.upperAsDouble(x);
    switch (model_.record(e).op) {
        case QZ_OP_CEIL:
            // Undefined only when even the end nearest to the int64 range lies beyond it. An
            // operand in [0, infinity] still goes to the conversion. The break leads to
            // setUndefined after the switch.
            if (std::ceil(ux - kTolerance) < -kTwoTo63 || std::ceil(lx - kTolerance) > kTwoTo63) break;
            return store_.intersectInt(e, ceilToInt64(lx), ceilToInt64(ux));
        case QZ_OP_FLOOR:
            if (std::floor(ux + kTolerance) < -kTwoTo63 || std::floor(lx + kTolerance) > kTwoTo63) break;
            return store_.intersectInt(e, floorToInt64(lx), floorToInt64(ux));
        default:  // ROUND
            // Rounding is the floor of the value plus 0.5, so halves go up: 2.5 gives 3 and -2.5
            // gives -2.
            if (std::floor(ux + 0.5 + kTolerance) < -kTwoTo63 || std::floor(lx + 0.5 + kTolerance) > kTwoTo63) break;
            return store_.intersectInt(e, floorToInt64(lx + 0.5), floorToInt64(ux + 0.5));
    }
    store_.setUndefined(e);
}

void ForwardBoundRules::mathFunction(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const double lx = store_.lowerAsDouble(x);
    const double ux = store_.upperAsDouble(x);
    constexpr double kHalfPi = 1.5707963267948966;
    switch (model_.record(e).op) {
        case QZ_OP_SQRT:
            if (ux < 0) return store_.setUndefined(e);
            // The part of the operand below zero has no root and is cut off: x in [-4, 9] gives
            // [0, 3]. Only an operand wholly below zero is undefined.
            return store_.intersectDouble(e, lx > 0 ? safeSqrt(lx) : 0, ux > 0 ? safeSqrt(ux) : 0);
        case QZ_OP_LOG:
            if (ux < 0) return store_.setUndefined(e);
            // The same cut at zero as for the square root, applied to both ends before the
            // logarithm is taken.
            return store_.intersectDouble(e, safeLog(doubleMax(0, lx)), safeLog(doubleMax(0, ux)));
        case QZ_OP_EXP: return store_.intersectDouble(e, safeExp(lx), safeExp(ux));
        case QZ_OP_COS:
        case QZ_OP_SIN: {
            // An operand that can only be infinite has no cosine or sine. A single infinite end
            // does no harm, as the result then falls back to [-1, 1].
            if (lx == kInf || ux == -kInf) return store_.setUndefined(e);
            const bool cosine = model_.record(e).op == QZ_OP_COS;
            // The ends of a range do not bound these functions: over [0, 6.28] the cosine is about
            // 1 at both ends but reaches -1 in between. Only a range narrow enough to count as one
            // point is evaluated.
            if (!approxEqual(lx, ux, kTolerance)) return store_.intersectDouble(e, -1, 1);
            const double v = cosine ? safeCos(lx) : safeSin(lx);
            return store_.intersectDouble(e, v, v);
        }
        default:  // TAN
            if (lx == kInf || ux == -kInf) return store_.setUndefined(e);
            // The tangent increases between -pi/2 and pi/2, so ends map to ends there. A range
            // that reaches outside may cross a pole, where the value jumps from plus to minus
            // infinity; it is used only when it is as good as a single point.
            if (lx > -kHalfPi && lx < kHalfPi && ux > -kHalfPi && ux < kHalfPi)
                return store_.intersectDouble(e, safeTan(lx), safeTan(ux));
            if (approxEqual(lx, ux, kTolerance)) store_.intersectDouble(e, safeTan(lx), safeTan(lx));
            return;
    }
}

// indexOf(list, v), and at(list, i): -1 when the value cannot be in the
// list's domain 0 .. n-1, otherwise a position of the list.
void ForwardBoundRules::listIndex(uint32_t e, uint32_t list, uint32_t index) {
    if (model_.record(list).op != QZ_OP_LIST) return;
    const int64_t n = store_.upper(model_.operand(list, 0));
    if (n == kIntUndefined) return;
    // With n = 5, an index in [5, 8] gives exactly -1 and one in [2, 7] gives [-1, 4]. The lower
    // end stays at -1 even for an index within 0 .. 4, because the list need not contain that
    // value or be long enough for that position.
    if (store_.upper(index) < 0 || store_.lower(index) >= n) store_.intersectInt(e, -1, -1);
    else store_.intersectInt(e, -1, boundAdd(n, -1));
}

}  // namespace tarvek
