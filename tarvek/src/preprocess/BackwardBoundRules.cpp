// The backward bound rules: dispatch and the rules of sums, differences,
// extremes, comparisons, logical operators and the monotone functions.
#include "preprocess/BackwardBoundRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundArithmetic.h"
#include "preprocess/BoundStore.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

int64_t minus(int64_t a, int64_t b) { return boundAdd(a, boundNegate(b)); }

}  // namespace

BackwardBoundRules::BackwardBoundRules(BoundStore& store)
    : store_(store), model_(store.model()), decomposition_(store) {}

void BackwardBoundRules::apply(uint32_t e) {
    if (store_.isLocal(e) || store_.active(e)) return;
    switch (model_.record(e).op) {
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
        case QZ_OP_NOT:
        case QZ_OP_AND:
        case QZ_OP_OR: return logical(e);
        case QZ_OP_ABS: return abs(e);
        case QZ_OP_DIV: return divide(e);
        case QZ_OP_MOD: return modulo(e);
        case QZ_OP_AT: return at(e);
        case QZ_OP_SCALAR: return scalar(e);
        case QZ_OP_CEIL:
        case QZ_OP_FLOOR:
        case QZ_OP_ROUND: return rounding(e);
        case QZ_OP_SQRT: {
            const double m = doubleMax(0, store_.lowerAsDouble(e));
            const double u = store_.upperAsDouble(e);
            return store_.intersectDoubleRange(model_.operand(e, 0), m * m, u * u);
        }
        case QZ_OP_LOG: {
            const uint32_t x = model_.operand(e, 0);
            if (store_.isDoubleStored(x)) store_.intersectDouble(x, 0, kInf);
            else store_.intersectInt(x, 0, kIntPlusInfinity);
            return;
        }
        case QZ_OP_POW: return pow(e);
        case QZ_OP_PIECEWISE: return piecewise(e);
        default: return;  // no rule: the operands are free of e's range
    }
}

bool BackwardBoundRules::hasInfiniteBound(uint32_t x) const {
    if (store_.isLowerMinusInfinity(x)) return true;
    if (store_.isDoubleStored(x)) return wordToDouble(store_.upper(x)) == kInf;
    return store_.upper(x) == kIntPlusInfinity;
}

bool BackwardBoundRules::isBoundOnDecision(uint32_t e) const {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    auto isDecision = [this](uint32_t v) { return store_.isDecisionOperator(model_.record(v).op); };
    const int64_t none = -1;
    const int64_t decision = isDecision(y) ? int64_t{y} : isDecision(x) ? int64_t{x} : none;
    // Equal bounds are no constant when a narrowing closed them: that holds
    // only where the constraints do, and the decision's bounds alone would
    // then leave out what the comparison asks of the other side.
    const int64_t fixed = store_.fixed(y) ? int64_t{y} : store_.fixed(x) ? int64_t{x} : none;
    if (decision == -1 || fixed == -1 || decision == fixed) return false;
    // An integer decision against a fractional double takes that bound
    // rounded outwards, which admits a value the comparison refuses.
    const auto d = static_cast<uint32_t>(decision);
    const auto f = static_cast<uint32_t>(fixed);
    if (store_.isDoubleStored(d) || !store_.isDoubleStored(f)) return true;
    const double v = store_.lowerAsDouble(f);
    return std::isfinite(v) && v == std::trunc(v);
}

// ---- Sums and differences ----

// Each operand keeps what is left of the sum's range once every other
// operand takes its extreme value; the totals are computed once.
void BackwardBoundRules::sum(uint32_t e) {
    if (store_.iteratesRange(e)) return;
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    for (uint32_t k = 0; k < n; ++k)
        if (hasInfiniteBound(operands[k])) return;
    if (!store_.hasDoubleOperand(e)) {
        if (store_.lower(e) == kIntMinusInfinity && store_.upper(e) == kIntPlusInfinity) return;
        int64_t totalLower = 0;
        int64_t totalUpper = 0;
        for (uint32_t k = 0; k < n; ++k) {
            totalLower = boundAdd(totalLower, store_.lower(operands[k]));
            totalUpper = boundAdd(totalUpper, store_.upper(operands[k]));
        }
        store_.intersectInt(e, totalLower, totalUpper);
        if (!store_.emptied.empty()) return;
        const int64_t c = store_.lower(e);
        const int64_t d = store_.upper(e);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t x = operands[k];
            store_.intersectInt(x, remainderLower(c, totalUpper, store_.upper(x)),
                                remainderUpper(d, totalLower, store_.lower(x)));
        }
        return;
    }
    double le = store_.lowerAsDouble(e);
    double ue = store_.upperAsDouble(e);
    if (le == -kInf && ue == kInf) return;
    double totalLower = 0;
    double totalUpper = 0;
    for (uint32_t k = 0; k < n; ++k) {
        totalLower = outwardAdd(totalLower, store_.lowerAsDouble(operands[k]), kRoundDown);
        totalUpper = outwardAdd(totalUpper, store_.upperAsDouble(operands[k]), kRoundUp);
    }
    if (std::isfinite(totalLower) && std::isfinite(totalUpper)) {
        store_.intersectDouble(e, totalLower, totalUpper);
        if (!store_.emptied.empty()) return;
        le = store_.lowerAsDouble(e);
        ue = store_.upperAsDouble(e);
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t x = operands[k];
        store_.intersectDoubleRange(x, remainderLower(le, totalUpper, store_.upperAsDouble(x)),
                                    remainderUpper(ue, totalLower, store_.lowerAsDouble(x)));
    }
}

void BackwardBoundRules::sub(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    if (hasInfiniteBound(x) || hasInfiniteBound(y)) return;
    if (!store_.isDoubleStored(x) && !store_.isDoubleStored(y)) {
        const int64_t le = store_.lower(e);
        const int64_t ue = store_.upper(e);
        // boundAdd keeps an infinite bound of e infinite.
        store_.intersectInt(x, boundAdd(le, store_.lower(y)), boundAdd(ue, store_.upper(y)));
        store_.intersectInt(y, minus(store_.lower(x), ue), minus(store_.upper(x), le));
        return;
    }
    const double le = store_.lowerAsDouble(e);
    const double ue = store_.upperAsDouble(e);
    store_.intersectDoubleRange(x, le == -kInf ? -kInf : outwardAdd(le, store_.lowerAsDouble(y), kRoundDown),
                                ue == kInf ? kInf : outwardAdd(ue, store_.upperAsDouble(y), kRoundUp));
    store_.intersectDoubleRange(y, ue == kInf ? -kInf : outwardSub(store_.lowerAsDouble(x), ue, kRoundDown),
                                le == -kInf ? kInf : outwardSub(store_.upperAsDouble(x), le, kRoundUp));
}

// ---- Extremes ----

void BackwardBoundRules::extreme(uint32_t e, bool maximum) {
    if (store_.iteratesRange(e)) return;
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    const bool intE = !store_.isDoubleStored(e);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t x = operands[k];
        if (maximum) {  // no operand lies above the maximum
            if (intE) store_.intersectInt(x, store_.lower(x), store_.upper(e));
            else if (store_.isDoubleStored(x)) store_.intersectDouble(x, store_.lowerAsDouble(x), store_.upperAsDouble(e));
            else store_.intersectInt(x, store_.lower(x), ceilToInt64(store_.upperAsDouble(e)));
        } else {  // none below the minimum
            if (intE) store_.intersectInt(x, store_.lower(e), store_.upper(x));
            else if (store_.isDoubleStored(x)) store_.intersectDouble(x, store_.lowerAsDouble(e), store_.upperAsDouble(x));
            else store_.intersectInt(x, floorToInt64(store_.lowerAsDouble(e)), store_.upper(x));
        }
    }
}

// ---- Comparisons ----

void BackwardBoundRules::comparison(uint32_t e) {
    if (store_.lower(e) != store_.upper(e)) return;
    const bool holds = store_.lower(e) != 0;
    const uint8_t op = model_.record(e).op;
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    // The relation imposed between x and y.
    enum class Relation { Eq, Neq, Leq, Lt, Geq, Gt };
    Relation relation = Relation::Eq;
    switch (op) {
        case QZ_OP_EQ: relation = holds ? Relation::Eq : Relation::Neq; break;
        case QZ_OP_NEQ: relation = holds ? Relation::Neq : Relation::Eq; break;
        case QZ_OP_GEQ: relation = holds ? Relation::Geq : Relation::Lt; break;
        case QZ_OP_LEQ: relation = holds ? Relation::Leq : Relation::Gt; break;
        case QZ_OP_GT: relation = holds ? Relation::Gt : Relation::Leq; break;
        default: relation = holds ? Relation::Lt : Relation::Geq; break;  // LT
    }
    auto markBound = [&] {
        if (isBoundOnDecision(e)) store_.fixedBits.set(e);
    };
    if (!store_.isDoubleStored(x) && !store_.isDoubleStored(y)) {
        // Each second narrowing reads the bounds left by the first.
        switch (relation) {
            case Relation::Eq:
                store_.intersectInt(x, store_.lower(y), store_.upper(y));
                store_.intersectInt(y, store_.lower(x), store_.upper(x));
                break;
            case Relation::Leq:
                store_.intersectInt(x, store_.lower(x), store_.upper(y));
                store_.intersectInt(y, store_.lower(x), store_.upper(y));
                break;
            case Relation::Lt:
                store_.intersectInt(x, store_.lower(x), boundAdd(store_.upper(y), -1));
                store_.intersectInt(y, boundAdd(store_.lower(x), 1), store_.upper(y));
                break;
            case Relation::Geq:
                store_.intersectInt(x, store_.lower(y), store_.upper(x));
                store_.intersectInt(y, store_.lower(y), store_.upper(x));
                break;
            case Relation::Gt:
                store_.intersectInt(x, boundAdd(store_.lower(y), 1), store_.upper(x));
                store_.intersectInt(y, store_.lower(y), boundAdd(store_.upper(x), -1));
                break;
            case Relation::Neq: {
                // A fixed value is cut from the other's range when it is one of its ends.
                auto cut = [this](uint32_t from, int64_t v) {
                    if (v == store_.lower(from)) store_.intersectInt(from, boundAdd(v, 1), store_.upper(from));
                    else if (v == store_.upper(from)) store_.intersectInt(from, store_.lower(from), boundAdd(v, -1));
                };
                if (store_.isFixed(y)) cut(x, store_.lower(y));
                else if (store_.isFixed(x)) cut(y, store_.lower(x));
                return;
            }
        }
        markBound();
        return;
    }
    // Doubles: an integer operand takes the other's double bound rounded
    // outwards; a strict comparison is imposed as its non-strict form.
    auto boundAbove = [this](uint32_t v, uint32_t by) {
        if (store_.isDoubleStored(v)) store_.intersectDouble(v, store_.lowerAsDouble(v), store_.upperAsDouble(by));
        else if (!store_.isDoubleStored(by)) store_.intersectInt(v, store_.lower(v), store_.upper(by));
        else store_.intersectInt(v, store_.lower(v), ceilToInt64(store_.upperAsDouble(by)));
    };
    auto boundBelow = [this](uint32_t v, uint32_t by) {
        if (store_.isDoubleStored(v)) store_.intersectDouble(v, store_.lowerAsDouble(by), store_.upperAsDouble(v));
        else if (!store_.isDoubleStored(by)) store_.intersectInt(v, store_.lower(by), store_.upper(v));
        else store_.intersectInt(v, floorToInt64(store_.lowerAsDouble(by)), store_.upper(v));
    };
    switch (relation) {
        case Relation::Eq:
            store_.unifyBounds(x, y);
            markBound();
            return;
        case Relation::Neq: return;
        case Relation::Leq:
        case Relation::Lt:
            boundAbove(x, y);
            boundBelow(y, x);
            if (relation == Relation::Leq) markBound();
            return;
        case Relation::Geq:
        case Relation::Gt:
            boundBelow(x, y);
            boundAbove(y, x);
            if (relation == Relation::Geq) markBound();
            return;
    }
}

// ---- Logical operators ----

void BackwardBoundRules::logical(uint32_t e) {
    if (store_.lower(e) != store_.upper(e)) return;
    const bool isTrue = store_.lower(e) != 0;
    const uint8_t op = model_.record(e).op;
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    if (op == QZ_OP_NOT) {
        const int64_t v = isTrue ? 0 : 1;
        store_.intersectInt(operands[0], v, v);
        return;
    }
    if (store_.iteratesRange(e)) return;
    // An and that holds, or an or that fails, forces every operand; the
    // other way round it forces the last operand that is not yet decided.
    const bool isAnd = op == QZ_OP_AND;
    if (isAnd == isTrue) {
        const int64_t v = isTrue ? 1 : 0;
        for (uint32_t k = 0; k < n; ++k) store_.intersectInt(operands[k], v, v);
        return;
    }
    uint32_t decided = 0;
    uint32_t open = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t x = operands[k];
        const bool neutral = store_.isFixed(x) && (isAnd ? store_.lower(x) != 0 : store_.lower(x) == 0);
        if (neutral) ++decided;
        else open = x;
    }
    if (decided == n) store_.setUndefined(e);
    else if (n - decided == 1) store_.intersectInt(open, isAnd ? 0 : 1, isAnd ? 0 : 1);
}

// ---- Other operators ----

void BackwardBoundRules::abs(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint8_t type = model_.record(x).type;
    if (type == kTypeBool || type == kTypeInt) {
        const int64_t u = store_.upper(e);
        store_.intersectInt(x, boundNegate(u), u);
    } else {
        const double u = store_.upperAsDouble(e);
        store_.intersectDouble(x, -u, u);
    }
}

// A remainder that must be defined has a divisor other than 0.
void BackwardBoundRules::modulo(uint32_t e) {
    const uint32_t y = model_.operand(e, 1);
    if (store_.lower(y) == 0) store_.intersectInt(y, 1, kIntPlusInfinity);
    if (store_.upper(y) == 0) store_.intersectInt(y, kIntMinusInfinity, -1);
}

// at(A, i) on a one-dimensional array: the index stays inside, and a fixed
// index makes the access and its element share bounds.
void BackwardBoundRules::at(uint32_t e) {
    const uint32_t a = model_.operand(e, 0);
    if (model_.record(a).op != QZ_OP_ARRAY || store_.iteratesRange(a)) return;
    const uint32_t n = model_.operandCount(a);
    if (n > 0 && model_.record(a).type == kTypeArray && model_.record(model_.operand(a, 0)).type == kTypeArray) return;
    const uint32_t index = model_.operand(e, 1);
    store_.intersectInt(index, 0, static_cast<int64_t>(n) - 1);
    if (!store_.emptied.empty() || !store_.isFixed(index)) return;
    const int64_t v = store_.lower(index);
    if (v >= 0 && v < static_cast<int64_t>(n)) store_.unifyBounds(e, model_.operand(a, static_cast<uint32_t>(v)));
}

void BackwardBoundRules::rounding(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const int64_t a = store_.lower(e);
    const int64_t b = store_.upper(e);
    const uint8_t type = model_.record(x).type;
    if (type == kTypeBool || type == kTypeInt) {
        store_.intersectInt(x, a, b);
        return;
    }
    // The operand values that round into [a, b], and into the 64-bit range:
    // a rounding beyond it is no value but an error, which a search that
    // took the bound to its end (2^63 as a double) would meet only when the
    // solution's values are computed again, at the status read.
    const double lower = int64ToDouble(a);
    const double upper = int64ToDouble(b);
    // The doubles next to +-2^63 round to themselves and fit.
    const double highest = std::nextafter(9223372036854775808.0, 0.0);
    switch (model_.record(e).op) {
        case QZ_OP_CEIL: return store_.intersectDouble(x, std::max(lower - 1, -highest), std::min(upper, highest));
        case QZ_OP_FLOOR: return store_.intersectDouble(x, std::max(lower, -highest), std::min(upper + 1, highest));
        default:  // ROUND
            return store_.intersectDouble(x, std::max(lower - 0.5, -highest), std::min(upper + 0.5, highest));
    }
}

void BackwardBoundRules::piecewise(uint32_t e) {
    uint32_t first = 0;
    uint32_t last = 0;
    if (!store_.breakpoints(e, first, last)) return;
    store_.intersectDoubleRange(model_.operand(e, 2), store_.lowerAsDouble(first), store_.upperAsDouble(last));
}

}  // namespace tarvek
