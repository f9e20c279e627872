// Forward bound rules of products, scalar products, distance, division,
// modulo and power.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "nodes/NodeArithmetic.h"
#include "preprocess/BoundArithmetic.h"
#include "preprocess/BoundStore.h"
#include "preprocess/ForwardBoundRules.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The bound is exact as a double, while the largest int64_t is not, so a range test before a cast
// to int64_t compares against it strictly.
constexpr double kTwoTo63 = 9223372036854775808.0;

bool near(double a, double b) { return approxEqual(a, b, kTolerance); }

// |v| on the integer domain: undefined stays undefined, minus infinity has
// the magnitude plus infinity.
int64_t boundMagnitude(int64_t v) { return v < 0 && v != kIntUndefined ? boundNegate(v) : v; }

// Infinity and undefined are ordinary int64_t words here, so dividing or ordering one as a number
// would give a meaningless result; this tells them from real values.
bool isFinite(int64_t v) { return v != kIntUndefined && v != kIntMinusInfinity && v != kIntPlusInfinity; }

}  // namespace

// The power form is tried first because it knows that the factors are one and the same operand.
// For x * x with x in [-3, 2] it gives [0, 9], while the general product treats the factors as
// independent and gives [-6, 9].
void ForwardBoundRules::product(uint32_t e) {
    if (store_.iteratesRange(e)) return;
    double coefficient = 0;
    uint32_t x = 0;
    int32_t exponent = 0;
    if (decomposition_.decompose(e, coefficient, x, exponent)) return power(e, coefficient, x, exponent);
    if (isDoubleRule(e)) doubleProduct(e);
    else integerProduct(e);
}

// e = c * x^k with k >= 2: the extremes of x^k over x's range, scaled.
void ForwardBoundRules::power(uint32_t e, double c, uint32_t x, int32_t k) {
    // An integer never lies beyond the largest one: its power is finite
    // even without a bound, and times zero it is zero.
    if (c == 0 && !store_.isDoubleStored(x)) return store_.intersectDoubleRange(e, 0, 0);
    const double lo = store_.lowerAsDouble(x);
    const double hi = store_.upperAsDouble(x);
    double p = 0;
    double q = 0;
    // An odd power rises over the whole line and an even one rises from 0 on, so the ends of x map
    // to the ends of the power in order. An even power of a range at or below 0 falls instead, and
    // the ends swap.
    if (lo >= 0 || k % 2 != 0) {
        p = safePow(lo, k);
        q = safePow(hi, k);
    } else if (hi <= 0) {
        p = safePow(hi, k);
        q = safePow(lo, k);
    } else {
        // An even power over a range that crosses 0 has its minimum 0 inside, so p stays 0 and the
        // end farther from 0 gives the maximum.
        q = safePow(std::max(hi, -lo), k);
    }
    // A negative factor reverses the order of the ends: x in [-3, 2] with k = 2 and c = -2 has p =
    // 0 and q = 9, which gives [-18, 0].
    if (c >= 0) store_.intersectDoubleRange(e, p * c, q * c);
    else store_.intersectDoubleRange(e, q * c, p * c);
}

// a gathers the product of the larger-magnitude bounds, d that of the
// smaller ones; when some operand crosses 0, the extreme of the other sign
// is a scaled by -m/h of the crossing operand with the largest ratio of its
// smaller to its larger magnitude.
void ForwardBoundRules::integerProduct(uint32_t e) {
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    int64_t a = 1;
    int64_t d = 1;
    // The fraction b/q holds the largest smaller-to-larger ratio seen so far; 0/1 means that no
    // operand crosses 0 yet.
    int64_t b = 0;
    int64_t q = 1;
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t l = store_.lower(operands[k]);
        const int64_t u = store_.upper(operands[k]);
        const int64_t ml = boundMagnitude(l);
        const int64_t mu = boundMagnitude(u);
        // Without a crossing operand these two products are the extremes, in either order: [2, 3]
        // times [-5, -4] gives a = 3 * -5 = -15 and d = 2 * -4 = -8.
        if (ml < mu) {
            a = extendedMul(a, u);
            d = extendedMul(d, l);
        } else {
            a = extendedMul(a, l);
            d = extendedMul(d, u);
        }
        if (l < 0 && 0 < u) {
            const bool undefined = ml == kIntUndefined || mu == kIntUndefined;
            const int64_t h = undefined ? kIntUndefined : std::max(ml, mu);
            const int64_t m = undefined ? kIntUndefined : std::min(ml, mu);
            // Cross-multiplying compares m/h with b/q without the loss of an integer division. For
            // [-2, 4] and [-3, 5] the second operand wins, as 3 * 4 > 5 * 2.
            if (extendedMul(m, q) > extendedMul(h, b)) {
                b = m;
                q = h;
            }
        }
    }
    // With a crossing operand the product of the smaller bounds is no longer an extreme, so d is
    // replaced. For [-2, 4] times [-3, 5], a = 20 and b/q = 3/5 give d = -12, and the range is
    // [-12, 20].
    if (b > 0) {
        if (a == kIntUndefined || b == kIntUndefined || q == kIntUndefined) {
            d = kIntUndefined;
        } else {
            int64_t p = extendedMul(a, b);
            // a has the larger-magnitude bound of the chosen operand as a factor, so multiplying
            // by b first and then dividing by q leaves no remainder. An infinite p must not be
            // divided, as that would turn it into a finite number.
            if (isFinite(p)) p /= q;
            else if (q < 0) p = boundNegate(p);
            d = boundNegate(p);
        }
    }
    // a carries the sign of the product of the larger bounds and may be the lower end, so the two
    // are ordered here.
    store_.intersectInt(e, std::min(a, d), std::max(a, d));
}

void ForwardBoundRules::doubleProduct(uint32_t e) {
    const uint32_t n = model_.operandCount(e);
    const uint32_t* operands = model_.operands(e);
    // One infinite bound stops the rule before anything is multiplied, since 0 times infinity
    // would put NaN into the products.
    for (uint32_t k = 0; k < n; ++k)
        if (std::isinf(store_.lowerAsDouble(operands[k])) || std::isinf(store_.upperAsDouble(operands[k]))) return;
    double a = 1;
    double d = 1;
    double b = 0;
    double q = 1;
    for (uint32_t k = 0; k < n; ++k) {
        const double l = store_.lowerAsDouble(operands[k]);
        const double u = store_.upperAsDouble(operands[k]);
        if (l < 0 && 0 < u) {
            const double h = doubleMax(std::fabs(l), std::fabs(u));
            const double m = doubleMin(std::fabs(l), std::fabs(u));
            if (m * q > h * b) {
                b = m;
                q = h;
            }
        }
        if (std::fabs(l) < std::fabs(u)) {
            a *= u;
            d *= l;
        } else {
            a *= l;
            d *= u;
        }
    }
    // The same reflection as in integerProduct, here with a floating-point division.
    if (b > 0) d = -(b * a / q);
    store_.intersectDouble(e, std::min(a, d), std::max(a, d));
}

// scalar(A, B): the sum over the common length of the term ranges a_i * b_i.
void ForwardBoundRules::scalar(uint32_t e) {
    const uint32_t* as = nullptr;
    const uint32_t* bs = nullptr;
    uint32_t n = 0;
    if (!store_.scalarTerms(e, as, bs, n)) return;
    if (!isDoubleRule(e)) {
        int64_t lower = 0;
        int64_t upper = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t la = store_.lower(as[i]);
            const int64_t ua = store_.upper(as[i]);
            const int64_t lb = store_.lower(bs[i]);
            const int64_t ub = store_.upper(bs[i]);
            // A product of two ranges takes its extremes at pairs of ends, so four products
            // suffice: [1, 2] times [-3, 4] gives -6, 8, -3 and 4, hence [-6, 8].
            const int64_t products[] = {extendedMul(ua, lb), extendedMul(ua, ub), extendedMul(lb, la),
                                        extendedMul(la, ub)};
            // The undefined word would take part in the ordering like any number, so it is looked
            // for separately, and one such product makes both ends of the term undefined.
            const bool undefined = std::find(std::begin(products), std::end(products), kIntUndefined) != std::end(products);
            const auto [minimum, maximum] = std::minmax_element(std::begin(products), std::end(products));
            lower = boundAdd(lower, undefined ? kIntUndefined : *minimum);
            upper = boundAdd(upper, undefined ? kIntUndefined : *maximum);
        }
        // With no common terms both sums are still 0, and e is narrowed to 0.
        store_.intersectInt(e, lower, upper);
        return;
    }
    double lower = 0;
    double upper = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double la = store_.lowerAsDouble(as[i]);
        const double ua = store_.upperAsDouble(as[i]);
        const double lb = store_.lowerAsDouble(bs[i]);
        const double ub = store_.upperAsDouble(bs[i]);
        const double p1 = ua * lb;
        const double p2 = ua * ub;
        const double p3 = lb * la;
        const double p4 = la * ub;
        // The lower sum is rounded down and the upper one up, so that rounding errors added over
        // many terms do not cut off a value the sum can reach.
        lower = outwardAdd(lower, doubleMin4(p1, p2, p3, p4), kRoundDown);
        upper = outwardAdd(upper, doubleMax4(p1, p2, p3, p4), kRoundUp);
    }
    // NaN arises from 0 times infinity or from adding opposite infinities. It says nothing about
    // its own end, which is left open, while the other end still narrows.
    if (std::isnan(lower) && std::isnan(upper)) return;
    store_.intersectDouble(e, std::isnan(lower) ? -kInf : lower, std::isnan(upper) ? kInf : upper);
}

void ForwardBoundRules::distance(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    if (!isDoubleRule(e)) {
        const int64_t lx = store_.lower(x);
        const int64_t ux = store_.upper(x);
        const int64_t ly = store_.lower(y);
        const int64_t uy = store_.upper(y);
        auto minus = [](int64_t a, int64_t b) { return boundAdd(a, boundNegate(b)); };
        // When x lies wholly at or below y, the nearest ends give the minimum and the outer ends
        // the maximum: [1, 3] and [5, 9] give [2, 8]. The next branch is the mirror image.
        if (ux <= ly) {
            store_.intersectInt(e, minus(ly, ux), minus(uy, lx));
        } else if (uy <= lx) {
            store_.intersectInt(e, minus(lx, uy), minus(ux, ly));
        } else {
            const bool undefined = lx == kIntUndefined || ux == kIntUndefined || ly == kIntUndefined || uy == kIntUndefined;
            // Overlapping ranges can meet, so the minimum is 0. The span of both ranges is a valid
            // maximum but not always a reached one: [0, 10] and [4, 5] give 10, although the
            // largest distance is 6.
            store_.intersectInt(e, 0, undefined ? kIntUndefined : minus(std::max(ux, uy), std::min(lx, ly)));
        }
        return;
    }
    const double lx = store_.lowerAsDouble(x);
    const double ux = store_.upperAsDouble(x);
    const double ly = store_.lowerAsDouble(y);
    const double uy = store_.upperAsDouble(y);
    if ((ux == -kInf && uy == -kInf) || (lx == kInf && ly == kInf)) return;
    // Strict, unlike the integer test: ranges that touch at the same infinity would subtract it
    // from itself and get NaN. They go on to the overlap case, whose lower bound is 0 anyway.
    if (ly > ux) return store_.intersectDouble(e, ly - ux, uy - lx);
    if (lx > uy) return store_.intersectDouble(e, lx - uy, ux - ly);
    const double m = doubleMin(lx, ly);
    const double M = doubleMax(ux, uy);
    // Both ranges sit at one infinity, and M - m would be NaN.
    if (m == M && std::isinf(m)) return;
    store_.intersectDouble(e, 0, M - m);
}

void ForwardBoundRules::divide(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    const double lx = store_.lowerAsDouble(x);
    const double ux = store_.upperAsDouble(x);
    const double ly = store_.lowerAsDouble(y);
    const double uy = store_.upperAsDouble(y);
    if (lx == 0 && ux == 0 && ly == 0 && uy == 0) return store_.setUndefined(e);
    // A divisor range that ends at 0 from below gives quotients of both
    // signs without bound: near 0 they tend to the infinity opposite to the
    // dividend's sign, at 0 itself (+0) they are that sign's infinity.
    if (ly < 0 && 0 <= uy) return;
    if (lx == 0 && ux == 0 && (ly == 0 || uy == 0) && model_.record(y).type == kTypeDouble) return;
    // The divisor range no longer passes through 0, so the quotient is monotone in each operand
    // and its extremes are among the four quotients of ends: [1, 6] by [2, 3] gives [1/3, 3].
    const double q1 = lx / ly;
    const double q2 = ux / uy;
    const double q3 = lx / uy;
    const double q4 = ux / ly;
    double lower = 0;
    double upper = 0;
    if (std::isnan(q1) || std::isnan(q2) || std::isnan(q3) || std::isnan(q4)) {
        // A quotient 0/0 or inf/inf: only the signs decide. An integer
        // divisor 0 is +0, so x / 0 has the sign of x; a double bound 0 may
        // be -0 and tells no sign.
        const bool positive = ly > 0 || (ly == 0 && model_.record(y).type != kTypeDouble);
        const bool negative = uy < 0;
        // For x in [0, 6] and an integer y in [0, 2], 0 / 0 leads here; the signs then give a
        // lower bound of 0 and an infinite upper one.
        lower = (lx >= 0 && positive) || (ux <= 0 && negative) ? 0 : -kInf;
        upper = (ux <= 0 && positive) || (lx >= 0 && negative) ? 0 : kInf;
    } else {
        lower = doubleMin4(q1, q2, q3, q4);
        upper = doubleMax4(q1, q2, q3, q4);
    }
    store_.intersectDouble(e, lower, upper);
}

// The remainder of truncating division: smaller in magnitude than the
// divisor and than the dividend, with the dividend's sign.
void ForwardBoundRules::modulo(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    const int64_t lx = store_.lower(x);
    const int64_t ux = store_.upper(x);
    const int64_t ly = store_.lower(y);
    const int64_t uy = store_.upper(y);
    if (ly == 0 && uy == 0) return store_.setUndefined(e);
    if (lx < 0 || ly < 0) {
        const int64_t my = std::max(boundMagnitude(ly), boundMagnitude(uy));
        const int64_t mx = std::max(boundMagnitude(lx), boundMagnitude(ux));
        if (boundMagnitude(ly) == kIntUndefined || boundMagnitude(uy) == kIntUndefined ||
            boundMagnitude(lx) == kIntUndefined || boundMagnitude(ux) == kIntUndefined)
            return;
        // For x in [-7, 20] and y in [1, 5], r is min(20, 5 - 1) = 4 and the result [-4, 4]. The
        // undefined bounds had to be ruled out first, as min and max would order them like
        // numbers.
        const int64_t r = std::min(mx, boundAdd(my, -1));
        store_.intersectInt(e, boundNegate(r), r);
        return;
    }
    if (ux == kIntUndefined) return;
    // Neither operand is negative here and the divisor is not fixed at 0, so uy is at least 1 and
    // the upper bound does not fall below 0.
    store_.intersectInt(e, 0, std::min(ux, boundAdd(uy, -1)));
}

void ForwardBoundRules::pow(uint32_t e) {
    const uint32_t x = model_.operand(e, 0);
    const uint32_t y = model_.operand(e, 1);
    const double c = store_.lowerAsDouble(x);
    const double hi = store_.upperAsDouble(x);
    const double f = store_.lowerAsDouble(y);
    const double l = store_.upperAsDouble(y);
    if (store_.isFixed(x) && store_.isFixed(y)) {
        const double p = safePow(c, f);
        if (std::isnan(p)) store_.setUndefined(e);
        else store_.intersectDouble(e, p, p);
        return;
    }
    // Any base to the power 0 is 1, so this needs no bound of x.
    if (near(f, 0) && near(l, 0)) return store_.intersectDouble(e, 1, 1);
    // An exponent range that contains or touches 0 decides nothing.
    if (f * l <= 0 || near(f * l, 0)) return;
    const bool positiveExponent = f > 0 && !near(f, 0);
    const bool positiveBase = c > 0 && !near(c, 0);
    // The tests on the base are not exclusive: with the tolerance a base near 1 can pass more than
    // one, and each narrows further. Here a larger exponent lowers the power: base [0.5, 1] with
    // exponent [1, 2] gives [0.25, 1].
    if (positiveBase && (hi <= 1 || near(hi, 1))) {  // a base in (0, 1]
        if (positiveExponent) store_.intersectDouble(e, safePow(c, l), safePow(hi, f));
        else store_.intersectDouble(e, safePow(hi, l), safePow(c, f));
    }
    // The exponent farthest from 0 gives both extremes: base [0.5, 2] with exponent [1, 2] gives
    // [0.25, 4], and so does [-2, -1].
    if (positiveBase && c < 1 && !near(c, 1) && hi > 1 && !near(hi, 1)) {  // a base range around 1
        if (positiveExponent) store_.intersectDouble(e, safePow(c, l), safePow(hi, l));
        else store_.intersectDouble(e, safePow(hi, f), safePow(c, f));
    }
    if (c >= 1 || near(c, 1)) {  // a base of at least 1
        if (positiveExponent) store_.intersectDouble(e, safePow(c, f), safePow(hi, l));
        else store_.intersectDouble(e, safePow(hi, f), safePow(c, l));
    }
    // A base that reaches 0 or below has matched none of the cases so far; it can be bounded only
    // through the parity of a single integer exponent.
    if (!near(f, l)) return;
    // A fixed exponent.
    double integral = 0;
    if (std::modf(f, &integral) != 0) {
        if (hi < 0 && !near(hi, 0)) store_.setUndefined(e);  // a fractional power of a negative base
        return;
    }
    // An infinite exponent has fraction 0 and gets this far. Converting a value outside the range
    // of int64_t is undefined behaviour, so the test must precede the cast.
    if (!(integral > -kTwoTo63 && integral < kTwoTo63)) return;
    const auto n = static_cast<int64_t>(integral);
    const auto pn = [n](double v) { return safePow(v, static_cast<double>(n)); };
    const bool touchesZero = (c <= 0 || near(c, 0)) && (hi >= 0 || near(hi, 0));
    const bool negativeBase = hi < 0 && !near(hi, 0);
    const bool odd = n % 2 != 0;
    if (n > 0 && odd) {
        // An odd positive power rises over the whole line, so the sign of the base does not
        // matter.
        store_.intersectDouble(e, pn(c), pn(hi));
    } else if (n > 0) {
        // An even power depends on the distance from 0: [-3, 2] squared gives [0, 9], and for a
        // wholly negative base the ends swap.
        if (touchesZero) store_.intersectDouble(e, 0, pn(std::max(hi, -c)));
        else if (positiveBase) store_.intersectDouble(e, pn(c), pn(hi));
        else if (negativeBase) store_.intersectDouble(e, pn(hi), pn(c));
    } else if (odd) {
        // An odd negative power falls on either side of 0 but jumps between the infinities across
        // it, so a base range touching 0 narrows nothing. For n = -1, [2, 4] gives [0.25, 0.5].
        if (!touchesZero && (positiveBase || negativeBase)) store_.intersectDouble(e, pn(hi), pn(c));
    } else {
        // The power grows without bound near 0, and the end farthest from 0 gives the minimum:
        // [-2, 4] with n = -2 gives 1/16 and up.
        if (touchesZero) store_.intersectDouble(e, pn(std::max(hi, -c)), kInf);
        else if (positiveBase) store_.intersectDouble(e, pn(hi), pn(c));
        else if (negativeBase) store_.intersectDouble(e, pn(c), pn(hi));
    }
}

}  // namespace tarvek
