// Backward bound rules of products, division, powers and scalar products,
// with the inversions of a power and of a product of two factors.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/NodeArithmetic.h"
#include "preprocess/BackwardBoundRules.h"
#include "preprocess/BoundArithmetic.h"
#include "preprocess/BoundStore.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool near(double a, double b) { return approxEqual(a, b, kTolerance); }

// Leaves out the three reserved integer words. They are ordinary int64 values to the compiler, so
// totals have to be screened here before they are used as numbers.
bool isFinite(int64_t v) { return v != kIntUndefined && v != kIntMinusInfinity && v != kIntPlusInfinity; }

// The extremes of a_j * b_j over the operand ranges, undefined when a
// product is.
void termRange(const BoundStore& store, uint32_t a, uint32_t b, int64_t& minimum, int64_t& maximum) {
    const int64_t la = store.lower(a);
    const int64_t ua = store.upper(a);
    const int64_t lb = store.lower(b);
    const int64_t ub = store.upper(b);
    // A product over two ranges takes its extremes at their corners, so four products are enough.
    // With a in [-2, 3] and b in [-1, 4] they are -3, 12, 2 and -8, which gives [-8, 12].
    const int64_t products[] = {extendedMul(ua, lb), extendedMul(ua, ub), extendedMul(lb, la), extendedMul(la, ub)};
    // This test has to come before the extremes are taken: kIntUndefined would otherwise be
    // compared as a plain number and give a false bound.
    if (std::find(std::begin(products), std::end(products), kIntUndefined) != std::end(products)) {
        minimum = maximum = kIntUndefined;
        return;
    }
    minimum = *std::min_element(std::begin(products), std::end(products));
    maximum = *std::max_element(std::begin(products), std::end(products));
}

void termRange(const BoundStore& store, uint32_t a, uint32_t b, double& minimum, double& maximum) {
    const double la = store.lowerAsDouble(a);
    const double ua = store.upperAsDouble(a);
    const double lb = store.lowerAsDouble(b);
    const double ub = store.upperAsDouble(b);
    // Zero times an infinite bound is NaN in double arithmetic. doubleMin4 and doubleMax4 keep it,
    // so the term's range comes out as NaN instead of as a misleading finite one.
    minimum = doubleMin4(ua * lb, ua * ub, lb * la, la * ub);
    maximum = doubleMax4(ua * lb, ua * ub, lb * la, la * ub);
}

}  // namespace

// ---- Shared inversions ----

void BackwardBoundRules::invertPower(uint32_t e, double c, uint32_t x, int32_t k, bool integral) {
    // A zero or non-finite coefficient says nothing about x (0 * x^k is 0
    // whatever x is), and dividing by it would only produce infinities.
    if (c == 0 || !std::isfinite(c)) return;
    const double le = store_.lowerAsDouble(e);
    const double ue = store_.upperAsDouble(e);
    // Dividing by a negative c swaps the ends. With c = -2 and e in [-8, 6], x^k lies in [6 / -2,
    // -8 / -2] = [-3, 4].
    double g = c > 0 ? le / c : ue / c;  // the range [g, f] of x^k
    const double f = c > 0 ? ue / c : le / c;
    const double cx = store_.lowerAsDouble(x);
    const double dx = store_.upperAsDouble(x);
    if (!integral) {
        // A fractional exponent only rules out negative bases. A range that lies wholly below zero
        // is left as it is.
        if (cx < 0 && 0 <= dx) store_.intersectDoubleRange(x, 0, kInf);
        return;
    }
    if (k == 0) return;
    if (k % 2 != 0) {
        // A negative odd power jumps from minus to plus infinity at 0, so a range of x^k that
        // spans 0 does not map to one interval of x. Such exponents are not inverted.
        if (k < 0) return;
        const double root = 1.0 / k;
        // An odd root keeps the sign, so the root is taken of the magnitude and the sign put back.
        // For k = 3, x^3 in [-8, 27] gives x in [-2, 3].
        auto signedRoot = [root](double v) { return (v < 0 ? -1.0 : 1.0) * safePow(std::fabs(v), root); };
        store_.intersectDoubleRange(x, signedRoot(g), signedRoot(f));
        return;
    }
    if (f < 0 && !near(f, 0)) {  // an even power cannot be negative
        store_.setUndefined(e);
        return;
    }
    // An even power is at least 0, so e takes the sign of c. Clamping g to 0 also keeps the root
    // below from being taken of a negative number.
    if (g <= 0 || near(g, 0)) {
        if (c > 0) store_.intersectDoubleRange(e, 0, kInf);
        else store_.intersectDoubleRange(e, -kInf, 0);
        g = 0;
    }
    const double root = 1.0 / k;
    // r1 and r2 are the least and greatest magnitude of x. A negative k reverses the order: for k
    // = -2 and x^k in [0.25, 1], r1 = 1 and r2 = 2.
    const double r1 = safePow(k > 0 ? g : f, root);
    const double r2 = safePow(k > 0 ? f : g, root);
    // x lies in [-r2, -r1] or [r1, r2], and one of them can be dropped when x's range does not
    // reach it. For x^2 in [4, 9], x in [-1, 10] leaves [2, 3] and x in [-10, 1] leaves [-3, -2].
    // When both are reachable only the hull [-3, 3] can be stored.
    if (cx > -r1 && !near(cx, -r1)) store_.intersectDoubleRange(x, r1, r2);
    else if (dx < r1 && !near(dx, r1)) store_.intersectDoubleRange(x, -r2, -r1);
    else store_.intersectDoubleRange(x, -r2, r2);
}

void BackwardBoundRules::invertProduct(uint32_t x, uint32_t y, double lo, double hi) {
    const double lx = store_.lowerAsDouble(x);
    const double ux = store_.upperAsDouble(x);
    const double ly = store_.lowerAsDouble(y);
    const double uy = store_.upperAsDouble(y);
    // One factor of known sign bounds the other by the product's range.
    auto narrowOther = [&](uint32_t other, double l, double u) {
        // For x in [2, 4] and a product in [6, 12], y is at least min(3, 1.5) = 1.5 and at most
        // max(6, 3) = 6. Infinite limits are passed on directly, because infinity divided by an
        // infinite bound would be NaN. A factor whose range touches or spans 0 matches neither
        // case and says nothing about the other.
        if (l > 0 && !near(l, 0)) {
            store_.intersectDoubleRange(other, lo == -kInf ? -kInf : doubleMin(lo / l, lo / u),
                                        hi == kInf ? kInf : doubleMax(hi / l, hi / u));
        } else if (u < 0 && !near(u, 0)) {
            // A negative factor exchanges the roles of lo and hi. For x in [-4, -2] and a product
            // in [6, 12], y lies in [-6, -1.5].
            store_.intersectDoubleRange(other, hi == kInf ? -kInf : doubleMin(hi / l, hi / u),
                                        lo == -kInf ? kInf : doubleMax(lo / l, lo / u));
        }
    };
    narrowOther(y, lx, ux);
    narrowOther(x, ly, uy);
}

bool BackwardBoundRules::booleanFactor(uint32_t e, int64_t& v, uint32_t& b) const {
    const uint32_t n = model_.operandCount(e);
    if (n < 2) return false;
    const uint8_t type = model_.record(e).type;
    // The product is built up in e's encoding, so v starts as the word for 1 in that type. v and b
    // may already have been written when the result is false, so callers read them only on true.
    v = valueOne(type);
    bool found = false;
    const uint32_t* operands = model_.operands(e);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t o = operands[k];
        if (store_.fixed(o)) {
            if (type == kTypeDouble) v = doubleToWord(wordToDouble(v) * store_.lowerAsDouble(o));
            else v = extendedMul(v, store_.lower(o));
        } else if (model_.record(o).type == kTypeBool && !found) {
            b = o;
            found = true;
        } else {
            // A second operand that is not fixed, or a first one that is not boolean, ends the
            // search. In 2 * 3 * b the result is v = 6 with b found.
            return false;
        }
    }
    return found;
}

// ---- Rules ----

void BackwardBoundRules::product(uint32_t e) {
    // The rules below read the operands as the factors themselves, so a product whose first
    // operand is a range is skipped.
    if (store_.iteratesRange(e)) return;
    double coefficient = 0;
    uint32_t x = 0;
    int32_t exponent = 0;
    // A product that reduces to one coefficient times a power of one expression goes to
    // invertPower, and the rules by number of operands are not tried.
    if (decomposition_.decompose(e, coefficient, x, exponent)) return invertPower(e, coefficient, x, exponent, true);
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    int64_t v = 0;
    uint32_t b = 0;
    if (!store_.isDoubleStored(e)) {
        const int64_t le = store_.lower(e);
        const int64_t ue = store_.upper(e);
        if (le == 1 && ue == 1) {  // integer factors of 1 are each -1 or 1
            for (uint32_t k = 0; k < n; ++k)
                if (!store_.isUndefined(operands[k])) store_.intersectInt(operands[k], -1, 1);
        }
        if (n == 2) {
            invertProduct(operands[0], operands[1], boundToDouble(le), boundToDouble(ue));
        } else if (booleanFactor(e, v, b)) {
            if (le < 1 && ue >= 0) {  // e may be 0: b is 0 when v lies outside e's range
                // For 6 * b in [0, 4], v = 6 is above the upper bound and b must be 0. In the
                // other branch e's range excludes 0, as in [1, 10], so b must be 1.
                if ((v >= 0 && ue < v) || (v <= 0 && v < le)) store_.intersectInt(b, 0, 0);
            } else {
                store_.intersectInt(b, 1, 1);
            }
        }
        return;
    }
    const double le = store_.lowerAsDouble(e);
    const double ue = store_.upperAsDouble(e);
    if (n == 2) {
        invertProduct(operands[0], operands[1], le, ue);
    } else if (booleanFactor(e, v, b)) {
        const double value = wordToDouble(v);
        // The double form of the same reasoning, with tolerance: a range that misses 0, or a value
        // that misses the range, by no more than the tolerance decides nothing.
        if ((le > 0 && !near(le, 0)) || (ue < 0 && !near(ue, 0))) store_.intersectInt(b, 1, 1);
        else if ((value >= 0 && value > ue && !near(ue, value)) || (value <= 0 && value < le && !near(le, value)))
            store_.intersectInt(b, 0, 0);
    }
}

// Each term keeps what is left of the product's range once every other
// term takes its extreme value; the totals are computed once.
void BackwardBoundRules::scalar(uint32_t e) {
    const uint32_t* as = nullptr;
    const uint32_t* bs = nullptr;
    uint32_t n = 0;
    if (!store_.scalarTerms(e, as, bs, n)) return;
    if (!store_.isDoubleStored(e)) {
        const int64_t le = store_.lower(e);
        const int64_t ue = store_.upper(e);
        // With both sides of e open no term can be narrowed, so the totals are not computed.
        if (le == kIntMinusInfinity && ue == kIntPlusInfinity) return;
        int64_t totalMin = 0;
        int64_t totalMax = 0;
        for (uint32_t j = 0; j < n; ++j) {
            int64_t m = 0;
            int64_t M = 0;
            termRange(store_, as[j], bs[j], m, M);
            totalMin = boundAdd(totalMin, m);
            totalMax = boundAdd(totalMax, M);
        }
        for (uint32_t j = 0; j < n; ++j) {
            int64_t m = 0;
            int64_t M = 0;
            // The range is read again because an earlier pass may have narrowed an operand shared
            // with this term. The total still holds the older, wider share, which only loosens the
            // remainder, so the bound stays valid. With minima 2 and 3 and an upper bound of 10,
            // the first term is at most 10 - (5 - 2) = 7.
            termRange(store_, as[j], bs[j], m, M);
            // Past an infinite or undefined total nothing is left to share.
            const double lower = isFinite(totalMax) ? int64ToDouble(remainderLower(le, totalMax, M)) : -kInf;
            const double upper = isFinite(totalMin) ? int64ToDouble(remainderUpper(ue, totalMin, m)) : kInf;
            invertProduct(as[j], bs[j], lower, upper);
        }
        return;
    }
    double le = store_.lowerAsDouble(e);
    double ue = store_.upperAsDouble(e);
    if (le == -kInf && ue == kInf) return;
    double totalMin = 0;
    double totalMax = 0;
    for (uint32_t j = 0; j < n; ++j) {
        double m = 0;
        double M = 0;
        termRange(store_, as[j], bs[j], m, M);
        // The lower total is rounded down and the upper one up, so rounding error cannot place a
        // reachable sum outside them.
        totalMin = outwardAdd(totalMin, m, kRoundDown);
        totalMax = outwardAdd(totalMax, M, kRoundUp);
    }
    if (std::isfinite(totalMin) && std::isfinite(totalMax)) {
        // The totals bound e itself, so e is narrowed first and its bounds are read again for
        // sharper remainders. The rule stops if the store holds an emptied expression, whether
        // from this step or an earlier one.
        store_.intersectDouble(e, totalMin, totalMax);
        if (!store_.emptied.empty()) return;
        le = store_.lowerAsDouble(e);
        ue = store_.upperAsDouble(e);
    }
    for (uint32_t j = 0; j < n; ++j) {
        double m = 0;
        double M = 0;
        termRange(store_, as[j], bs[j], m, M);
        invertProduct(as[j], bs[j], remainderLower(le, totalMax, M), remainderUpper(ue, totalMin, m));
    }
}

void BackwardBoundRules::divide(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    const double le = store_.lowerAsDouble(e);
    const double ue = store_.upperAsDouble(e);
    if (model_.record(y).op == QZ_OP_CONST) {
        const double v = store_.lowerAsDouble(y);
        // Multiplying back by the divisor gives x, and a negative divisor swaps the ends: for v =
        // -2 and e in [1, 3], x lies in [-6, -2]. A divisor near 0 is skipped.
        if (v > 0 && !near(v, 0)) store_.intersectDoubleRange(x, le * v, ue * v);
        else if (v < 0 && !near(v, 0)) store_.intersectDoubleRange(x, ue * v, le * v);
    }
    const uint8_t typeY = model_.record(y).type;
    if (model_.record(x).op == QZ_OP_CONST && store_.isZero(x) && (typeY == kTypeBool || typeY == kTypeInt)) {
        // 0 / y is defined only for y other than 0.
        const int64_t ly = store_.lower(y);
        const int64_t uy = store_.upper(y);
        // Only a 0 at an end of the range can be cut off: [0, 5] becomes [1, 5] and [-3, 0]
        // becomes [-3, -1], while [-3, 5] stays whole. A y fixed at 0 has nothing left and is
        // reported as emptied.
        if (ly == 0) store_.intersectInt(y, 1, uy);
        if (uy == 0) store_.intersectInt(y, ly, -1);
    }
}

void BackwardBoundRules::pow(uint32_t e) {
    const uint32_t y = model_.operand(e, 1);
    if (!store_.isFixed(y)) return;
    const double exponent = store_.lowerAsDouble(y);
    // Only an exponent that truncates to a 32-bit integer is inverted.
    if (!(exponent > -2147483649.0 && exponent < 2147483648.0)) return;
    const auto k = static_cast<int32_t>(exponent);
    double integralPart = 0;
    // An exponent of 2.5 truncates to k = 2 but is not integral, so invertPower then uses only the
    // sign of the base. An exponent stored as an integer needs no test.
    const bool integral = !store_.isDoubleStored(y) || std::modf(exponent, &integralPart) == 0;
    invertPower(e, 1, model_.operand(e, 0), k, integral);
}

}  // namespace tarvek
