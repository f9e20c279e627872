// Rules of the interval walk for the numeric node classes: each maps the
// target of node i back through its operator, every other operand held at
// its current value, and hands the result to one operand.
#include <cmath>
#include <limits>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/FindBetweenVisitor.h"
#include "moves/TargetArithmetic.h"
#include "nodes/ConstArrayShapes.h"
#include "nodes/Dag.h"
#include "nodes/NodeDoubleScalarSum.h"
#include "nodes/NodeProduct.h"
#include "nodes/NodeScalarMax.h"
#include "nodes/NodeScalarSumTemplate.h"
#include "nodes/NodeStock.h"
#include "search/Random.h"

namespace tarvek {

namespace {

// Narrows a target interval one operator at a time: a rule reads node i, picks or draws one
// operand, and either passes that operand an interval or a direction, or calls fail(). The rules
// share the bounds lo and hi, the dag, the seed and weight, which the double sum and both products
// multiply by the factor of the operand they choose. Integer rules round the lower end up and the
// upper end down, so that an integer taken between them still meets the target. Operators with two
// preimages offer both to chooseIntInterval or chooseDoubleInterval.
constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();

bool isConstantNode(const Dag& dag, uint32_t n) {
    const uint8_t kind = dag.graph().kind[n];
    return kind == kindConstant || kind == kindDoubleConstant;
}

}  // namespace

// Draws the operand that a sum, minimum or maximum will move. The caller says whether node i has
// room above or below within its target, and a direction counts only if the node also has
// candidates for it. On false, fail() has already been called, so the caller just returns.
bool FindBetweenVisitor::pickCandidate(Node& node, uint32_t i, bool above, bool below, bool& up, uint32_t& position) {
    const bool canUp = above && node.nbIncreaseCandidates(*dag, i) != 0;
    const bool canDown = below && node.nbDecreaseCandidates(*dag, i) != 0;
    // The coin is tossed only when both directions are open; with one open direction, up follows
    // directly.
    if (canDown) up = canUp && coin();
    else up = canUp;
    if (canUp || canDown) {
        position = up ? node.randomIncreaseCandidate(*dag, i, *seed) : node.randomDecreaseCandidate(*dag, i, *seed);
        // A draw can come back empty even after a nonzero count; UINT32_MAX marks that and falls
        // through to fail().
        if (position != UINT32_MAX) return true;
    }
    fail();
    return false;
}

// --- Sums ---

void FindBetweenVisitor::visitScalarSumTemplate(Node& node, uint32_t i) {
    const int64_t c = dag->value(i);
    bool up = false;
    uint32_t k = 0;
    if (!pickCandidate(node, i, c < hi, lo < c, up, k)) return;
    const uint32_t x = dag->operand(i, k);
    // The candidates never name an operand of coefficient 0.
    const int64_t f = static_cast<NodeScalarSum&>(node).coefficient(dag->graph(), i, k);
    // The rest of the sum stays fixed. With 3x + 2y = 16 at x = 2, y = 5 and target [20, 22], rest
    // is 10, so 3x must lie in [10, 12].
    const int64_t rest = target::subProduct(c, f, dag->value(x));
    const int64_t l = target::sub(lo, rest);
    const int64_t h = target::sub(hi, rest);
    // Dividing by a negative coefficient swaps the ends. In the example above, 10/3 rounds up to 4
    // and 12/3 is 4, so x gets [4, 4] and the sum becomes 22.
    setTargetInt(x, target::divCeil(f > 0 ? l : h, f), target::divFloor(f > 0 ? h : l, f));
}

void FindBetweenVisitor::visitDoubleScalarSumTemplate(Node& node, uint32_t i) {
    const double c = dag->doubleValue(i);
    const double l = loDouble();
    const double h = hiDouble();
    // Feasible and already in the target: nothing to repair.
    if (dag->propagation().violatedPartition().classEnd(Propagation::kViolatedOther) == 0 && holdsValue(i, l, h)) {
        fail();
        return;
    }
    bool up = false;
    uint32_t k = 0;
    if (!pickCandidate(node, i, h > c, c > l, up, k)) return;
    const uint32_t x = dag->operand(i, k);
    const double g = static_cast<NodeDoubleScalarSum&>(node).coefficient(dag->graph(), i, k);
    const double rest = c - g * dag->doubleValue(x);
    // Node i changes by g for each unit of x, so weight takes this factor before the walk goes on
    // to x.
    weight *= g;
    // For g = -2, x = 3 and a sum of 10, rest is 16. Target [12, 14] then gives x the interval
    // [(14 - 16) / -2, (12 - 16) / -2] = [1, 2].
    setTargetDouble(x, ((g > 0 ? l : h) - rest) / g, ((g > 0 ? h : l) - rest) / g);
}

// --- Minima and maxima ---

void FindBetweenVisitor::visitScalarMinTemplate(Node& node, uint32_t i) {
    const int64_t c = dag->value(i);
    bool up = false;
    uint32_t k = 0;
    if (!pickCandidate(node, i, c < hi, lo < c, up, k)) return;
    const uint32_t x = dag->operand(i, k);
    const int64_t e = static_cast<NodeScalarMin<long long>&>(node).coefficient(dag->graph(), i, k);
    // Only the lower end is derived from the target. If 2x = 4 is the minimum and the target is
    // [7, 9], x must reach 7/2 rounded up, which is 4. When raising, x may go past the target's
    // top, because another operand can then hold the minimum.
    const int64_t low = target::divCeil(e > 0 ? lo : hi, e);
    // Raising a minimum frees the operand up to its bound; lowering it takes
    // the operand below its current value.
    setTargetInt(x, low, up ? dag->upperBound(x) : target::previous(dag->value(x)));
}

void FindBetweenVisitor::visitScalarMaxTemplate(Node& node, uint32_t i) {
    const int64_t c = dag->value(i);
    // An undefined value or bound must not be compared as a number. An undefined maximum closes
    // both directions, which makes pickCandidate fail, and an undefined bound closes only its own
    // direction.
    const bool defined = c != kIntUndefined;
    bool up = false;
    uint32_t k = 0;
    if (!pickCandidate(node, i, defined && hi != kIntUndefined && c < hi, defined && lo != kIntUndefined && lo < c, up, k))
        return;
    const uint32_t x = dag->operand(i, k);
    const int64_t f = static_cast<NodeScalarMax<long long>&>(node).coefficient(dag->graph(), i, k);
    // With coefficient -2 and target [3, 7], the ends are 7/-2 rounded up, -3, and 3/-2 rounded
    // down, -2; both give a term inside the target, 6 and 4.
    setTargetInt(x, target::divCeil(f > 0 ? lo : hi, f), target::divFloor(f > 0 ? hi : lo, f));
}

// Serves both the double minimum and maximum; isMax only selects the class whose coefficient is
// read. Unlike the integer minimum, it passes on an interval with both ends taken from the target.
void FindBetweenVisitor::visitDoubleExtreme(Node& node, uint32_t i, bool isMax) {
    const double c = dag->doubleValue(i);
    const double l = loDouble();
    const double h = hiDouble();
    bool up = false;
    uint32_t k = 0;
    if (!pickCandidate(node, i, tolerantLt(c, h), tolerantGt(c, l), up, k)) return;
    const DagFixedFields& g = dag->graph();
    const double e = isMax ? static_cast<NodeScalarMax<double>&>(node).coefficient(g, i, k)
                           : static_cast<NodeScalarMin<double>&>(node).coefficient(g, i, k);
    setTargetDouble(dag->operand(i, k), (e > 0 ? l : h) / e, (e > 0 ? h : l) / e);
}

void FindBetweenVisitor::visitDoubleScalarMinTemplate(Node& node, uint32_t i) { visitDoubleExtreme(node, i, false); }

void FindBetweenVisitor::visitDoubleScalarMaxTemplate(Node& node, uint32_t i) { visitDoubleExtreme(node, i, true); }

// --- Products ---

void FindBetweenVisitor::visitProductTemplate(Node& node, uint32_t i) {
    const uint32_t n = dag->operandCount(i);
    if (n == 0) {
        fail();
        return;
    }
    const uint32_t k = uniformIndex(n);
    const uint32_t x = dag->operand(i, k);
    const int64_t v = dag->value(x);
    // The factor of x: the product of everything else.
    const int64_t f = v != 0 ? target::divCeil(dag->value(i), v)
                             : static_cast<NodeProduct&>(node).productWithoutZerosAndNaN(dag->graph(), i, k);
    // With a factor of 0, no value of x changes the product, and the divisions below need a
    // nonzero divisor.
    if (f == 0 || f == kIntUndefined) {
        fail();
        return;
    }
    weight *= int64ToDouble(f);
    // The ends are rounded as integers before they become doubles: factor 6 and target [25, 40]
    // give [5, 6], since 25/6 rounds up to 5 and 40/6 rounds down to 6.
    setTargetDouble(x, boundToDouble(target::divCeil(f > 0 ? lo : hi, f)),
                    boundToDouble(target::divFloor(f > 0 ? hi : lo, f)));
}

void FindBetweenVisitor::visitDoubleProductTemplate(Node&, uint32_t i) {
    const uint32_t n = dag->operandCount(i);
    if (n == 0) {
        fail();
        return;
    }
    const uint32_t k = uniformIndex(n);
    const uint32_t x = dag->operand(i, k);
    double d = dag->doubleValue(i);
    const double e = dag->doubleValue(x);
    // The quotient gives the factor of x cheaply, but only while x is clearly away from 0; a tiny
    // divisor would make it meaningless.
    if (!approxEqual(e, 0.0, kTolerance)) {
        d = d / e;
    } else {
        // x at 0: its factor is the constant times the other operands, read
        // one by one (only for short products).
        if (n > 4) {
            fail();
            return;
        }
        d = wordToDouble(dag->coefficientWord(i, 0));
        for (uint32_t j = 0; j < n; ++j)
            if (j != k) d *= dag->doubleValue(dag->operand(i, j));
    }
    // A factor near 0 leaves x without influence on the product and would blow up the divisions
    // below; NaN gives no interval at all.
    if (std::isnan(d) || approxEqual(d, 0.0, kTolerance)) {
        fail();
        return;
    }
    weight *= d;
    // If x = 0 in 2 * x * 3, the factor is 6, so target [12, 18] gives x the interval [2, 3]. A
    // negative factor swaps the ends.
    setTargetDouble(x, (d > 0 ? loDouble() : hiDouble()) / d, (d > 0 ? hiDouble() : loDouble()) / d);
}

// --- Division, modulo, absolute value, distance ---

void FindBetweenVisitor::visitDoubleDivide(Node&, uint32_t i) {
    // The quotient a / b can be repaired from either side. The lambdas compute the interval for
    // one side, raise and lower choose the side, and the branches at the end decide which way the
    // quotient must go.
    const uint32_t a = dag->operand(i, 0);
    const uint32_t b = dag->operand(i, 1);
    const double va = dag->doubleValue(a);
    const double vb = dag->doubleValue(b);
    const double l = loDouble();
    const double h = hiDouble();
    auto changeNumerator = [&] {
        if (approxEqual(vb, 0.0, kTolerance)) fail();
        else setTargetDouble(a, (vb > 0 ? l : h) * vb, (vb > 0 ? h : l) * vb);
    };
    // The quotient falls as b grows when a is positive, so the ends trade places: a = 12 with
    // target [3, 4] gives b the interval [12/4, 12/3] = [3, 4].
    auto changeDenominator = [&] { setTargetDouble(b, va / (va < 0 ? l : h), va / (va < 0 ? h : l)); };
    // Raise the quotient: a up or b down (for a positive b); lower it: the converse.
    auto raise = [&] {
        // An operand already at the bound it would move towards cannot help, so the other one is
        // taken; the coin decides only when neither is stuck.
        if (dag->isAtUpperBound(a)) changeDenominator();
        else if (dag->isAtLowerBound(b)) changeNumerator();
        else if (coin()) changeDenominator();
        else changeNumerator();
    };
    auto lower = [&] {
        if (dag->isAtLowerBound(a)) changeDenominator();
        else if (dag->isAtUpperBound(b)) changeNumerator();
        else if (coin()) changeDenominator();
        else changeNumerator();
    };
    // Under a negative b the quotient rises when a falls, so the branches below swap raise and
    // lower.
    const bool positive = vb > 0 && !approxEqual(vb, 0.0, kTolerance);
    // Zero over any nonzero denominator stays zero, so only a change of the numerator can move the
    // quotient.
    if (approxEqual(va, 0.0, kTolerance)) {
        changeNumerator();
    } else if (isAtOrBelowLow(i)) {
        if (positive) raise();
        else lower();
    } else if (isAtOrAboveHigh(i)) {
        if (positive) lower();
        else raise();
    } else {
        bool pickDenominator = coin();
        // A constant has no value to change, so a draw that hits one passes to the other operand.
        if (isConstantNode(*dag, pickDenominator ? b : a)) pickDenominator = !pickDenominator;
        if (pickDenominator) changeDenominator();
        else changeNumerator();
    }
}

void FindBetweenVisitor::visitModulo(Node&, uint32_t i) {
    const uint32_t x = dag->operand(i, 0);
    const uint32_t m = dag->operand(i, 1);
    const int64_t vm = dag->value(m);
    const int64_t vx = dag->value(x);
    if (vm == 0) {
        // No remainder exists for modulus 0, so the target is set aside and the modulus is sent to
        // either side of 0 first.
        chooseIntInterval(m, dag->lowerBound(m), -1, 1, dag->upperBound(m));
        return;
    }
    // The coin is tossed only when both operands are free to move; a fixed x leaves the modulus as
    // the choice.
    if (vx != 0 && !dag->isFixed(m) && (dag->isFixed(x) || !coin())) {
        // For a positive x, any modulus above x leaves the remainder at x, so larger ones than x +
        // 1 add nothing: x = 7 gives [0, 8].
        setTargetInt(m, 0, target::next(vx));
        return;
    }
    // x moves and keeps its quotient: the remainder shifts by as much as x.
    const int64_t l = lo == kIntUndefined ? lo : std::max<int64_t>(lo, 0);
    // With a positive modulus a remainder lies in [0, m - 1], so the target is cut to that range
    // before it is carried over to x.
    const int64_t h = hi == kIntUndefined || vm == kIntUndefined ? kIntUndefined : std::min(hi, target::previous(vm));
    const int64_t current = dag->value(i);
    const int64_t a = target::sub(vx, target::sub(current, l));
    const int64_t b = target::sub(vx, target::sub(current, h));
    // Adding the modulus gives the same remainders one quotient higher. For 17 mod 5 = 2 and
    // target [3, 4], the choices are [18, 19] and [23, 24].
    chooseIntInterval(x, a, b, target::add(a, vm), target::add(b, vm));
}

void FindBetweenVisitor::visitAbsInt(Node&, uint32_t i) {
    const uint32_t x = dag->operand(i, 0);
    if (hi < 0) {
        fail();
        return;
    }
    const int64_t c = lo == kIntUndefined ? lo : std::max<int64_t>(lo, 0);
    // From 0 on, the two mirrored preimages meet and one interval holds both. Otherwise they stay
    // apart: [3, 5] gives [3, 5] or [-5, -3].
    if (c == 0) setTargetInt(x, target::negate(hi), hi);
    else chooseIntInterval(x, c, hi, target::negate(hi), target::negate(c));
}

void FindBetweenVisitor::visitAbsDouble(Node&, uint32_t i) {
    const uint32_t x = dag->operand(i, 0);
    const double l = loDouble();
    const double h = hiDouble();
    if (h < 0) {
        fail();
        return;
    }
    // A lower end within the tolerance of 0 counts as 0, which avoids splitting the preimage
    // around a negligible gap.
    if (approxEqual(l, 0.0, kTolerance)) setTargetDouble(x, -h, h);
    else chooseDoubleInterval(x, l, h, -h, -l);
}

void FindBetweenVisitor::visitDistance(uint32_t i, bool isDouble) {
    const uint32_t x = dag->operand(i, 0);
    const uint32_t y = dag->operand(i, 1);
    // t moves to a distance in [lo, hi] from o, on either side of it.
    auto against = [&](uint32_t t, uint32_t o) {
        if (isDouble) {
            const double v = dag->doubleValue(o);
            chooseDoubleInterval(t, v + loDouble(), v + hiDouble(), v - hiDouble(), v - loDouble());
        } else {
            const int64_t v = dag->value(o);
            // With o at 10 and target [2, 3], t may go to [12, 13] or to [7, 8].
            chooseIntInterval(t, target::add(v, lo), target::add(v, hi), target::sub(v, hi), target::sub(v, lo));
        }
    };
    // A fixed y leaves x to move. If only x is fixed, both results of the coin lead to y; if
    // neither is fixed, the coin chooses.
    if (dag->isFixed(y)) against(x, y);
    else if (coin()) against(y, x);
    else if (dag->isFixed(x)) against(y, x);
    else against(x, y);
}

void FindBetweenVisitor::visitDistanceInt(Node&, uint32_t i) { visitDistance(i, false); }

void FindBetweenVisitor::visitDistanceDouble(Node&, uint32_t i) { visitDistance(i, true); }

// --- Power, logarithm, exponential, square root ---

void FindBetweenVisitor::visitDoublePow(Node&, uint32_t i) {
    const uint32_t x = dag->operand(i, 0);
    const double e = dag->doubleValue(dag->operand(i, 1));
    const double l = loDouble();
    const double h = hiDouble();
    // The base is found as a root of the target's ends, which needs them positive; only positive
    // bases are therefore passed on.
    if (l <= 0 || approxEqual(l, 0.0, kTolerance)) {
        fail();
        return;
    }
    const double r = 1.0 / e;
    const double a = safePow(l, r);
    const double b = safePow(h, r);
    // A negative exponent makes the power decreasing, so the roots swap. Exponent 2 with target
    // [4, 9] gives [2, 3], while exponent -1 with target [2, 4] gives [0.25, 0.5].
    if (std::isnan(a) || std::isnan(b)) fail();
    else if (e > 0) setTargetDouble(x, a, b);
    else setTargetDouble(x, b, a);
}

void FindBetweenVisitor::visitDoubleLog(Node&, uint32_t i) {
    // The logarithm is increasing, so the ends keep their order: target [0, 1] gives x about [1,
    // 2.718].
    setTargetDouble(dag->operand(i, 0), safeExp(loDouble()), safeExp(hiDouble()));
}

void FindBetweenVisitor::visitDoubleExp(Node&, uint32_t i) {
    const double l = loDouble();
    const double h = hiDouble();
    // An exponential is positive, so a target with no positive part is out of reach. A lower end
    // at or below 0 restricts nothing and becomes minus infinity.
    if (h <= 0) fail();
    else setTargetDouble(dag->operand(i, 0), l > 0 ? safeLog(l) : -kInf, safeLog(h));
}

void FindBetweenVisitor::visitDoubleSqrt(Node&, uint32_t i) {
    // The clamp must come before squaring: a lower end of -3 would otherwise turn into 9 and
    // exclude valid operands.
    const double l = std::max(loDouble(), 0.0);
    const double h = hiDouble();
    if (h < 0) fail();
    else setTargetDouble(dag->operand(i, 0), l * l, h * h);
}

// --- Rounding (integer nodes over a double operand) ---
//
// The operand's target is the preimage of [lo, hi] under the operator, whose
// borders the operator's tolerance shifts by 1e-6 (floor(x) = k for x in
// [k - 1e-6, k + 1 - 1e-6)). The ends handed on stay inside the borders by a
// margin that also covers the truncation of the stored double (at most 2^-37
// of its magnitude), so that the decision set to an end rounds to the target.

namespace {

// The fixed part dominates for small values; the relative part overtakes it at a magnitude of
// about 137000.
double margin(double x) { return 2e-6 + std::fabs(x) * 0x1p-36; }

}  // namespace

void FindBetweenVisitor::visitDoubleFloor(Node&, uint32_t i) {
    const double l = boundToDouble(lo);
    const double h = boundToDouble(hi) + 1.0 - kTolerance;
    // The lower end needs no margin, because lo itself already lies a tolerance above the border.
    // Target [2, 4] gives about [2, 4.999997].
    setTargetDouble(dag->operand(i, 0), l, h - margin(h));
}

void FindBetweenVisitor::visitDoubleCeil(Node&, uint32_t i) {
    const double l = boundToDouble(lo) - 1.0 + kTolerance;
    // Mirrors the floor: here the upper end is the exact one, and target [2, 4] gives about
    // [1.000003, 4].
    setTargetDouble(dag->operand(i, 0), l + margin(l), boundToDouble(hi));
}

void FindBetweenVisitor::visitDoubleRound(Node&, uint32_t i) {
    const double l = boundToDouble(lo) - 0.5 - kTolerance;
    const double h = boundToDouble(hi) + 0.5 - kTolerance;
    // Both borders lie a tolerance below the half, so each end needs its margin: target [2, 4]
    // gives about [1.500001, 4.499997].
    setTargetDouble(dag->operand(i, 0), l + margin(l), h - margin(h));
}

// --- Trigonometric functions: the preimage is shifted by a drawn multiple
// of the period around the operand's current value. ---

namespace {

// Returns a whole number of periods, so adding it to a preimage keeps the function's value. The
// draw u runs from -2 to 2 and scales the periods already in v: v = 20 with period 2 pi holds 3,
// so the shift is -6, -3, 0, 3 or 6 periods. Within the first period it is 0 whatever is drawn.
double periodShift(double v, double period, uint32_t& seed) {
    const int32_t u = static_cast<int32_t>(randomBelow(seed, 5)) - 2;
    return period * u * std::trunc(v / period);
}

}  // namespace

void FindBetweenVisitor::visitDoubleSin(Node&, uint32_t i) {
    const uint32_t x = dag->operand(i, 0);
    const double s = periodShift(dag->doubleValue(x), 2 * kPi, *seed);
    const double l = loDouble();
    const double h = hiDouble();
    // A target wholly outside [-1, 1] has no preimage. One that overlaps it is clamped below,
    // because asin gives NaN beyond that range.
    if (h < -1 || l > 1) {
        fail();
        return;
    }
    const double a1 = std::asin(std::max(l, -1.0));
    const double a2 = std::asin(std::min(h, 1.0));
    if (std::isnan(a1) || std::isnan(a2)) fail();
    else chooseDoubleInterval(x, s + a1, s + a2, s + kPi - a2, s + kPi - a1);
}

void FindBetweenVisitor::visitDoubleCos(Node&, uint32_t i) {
    const uint32_t x = dag->operand(i, 0);
    const double s = periodShift(dag->doubleValue(x), 2 * kPi, *seed);
    const double l = loDouble();
    const double h = hiDouble();
    if (h < -1 || l > 1) {
        fail();
        return;
    }
    // The arccosine is decreasing, so the target's upper end yields the smaller angle. Target [0,
    // 0.5] gives pi/3 and pi/2, and the second choice mirrors them to [-pi/2, -pi/3].
    const double c1 = std::acos(std::min(h, 1.0));
    const double c2 = std::acos(std::max(l, -1.0));
    if (std::isnan(c1) || std::isnan(c2)) fail();
    else chooseDoubleInterval(x, s + c1, s + c2, s - c2, s - c1);
}

void FindBetweenVisitor::visitDoubleTan(Node&, uint32_t i) {
    const uint32_t x = dag->operand(i, 0);
    const double s = periodShift(dag->doubleValue(x), kPi, *seed);
    // The arctangent accepts any number, so no range check or clamp is needed, and one increasing
    // branch per period gives a single interval.
    const double t1 = std::atan(loDouble());
    const double t2 = std::atan(hiDouble());
    if (std::isnan(t1) || std::isnan(t2)) fail();
    else setTargetDouble(x, s + t1, s + t2);
}

// --- Piecewise, external evaluation, stock values ---

void FindBetweenVisitor::visitPiecewise(Node&, uint32_t i) {
    const double a = dag->doubleValue(i);
    const bool up = a <= hiDouble();
    const bool down = a >= loDouble();
    // With a NaN value both comparisons are false, so the rule fails here instead of picking a
    // direction.
    if (!up && !down) {
        fail();
        return;
    }
    const bool lowering = up && down ? coin() : down;
    const uint32_t values = dag->operand(i, 1);
    const uint32_t x = dag->operand(i, 2);
    const ConstArrayShapes* s = shapes();
    const bool increasing = s != nullptr && s->isIncreasingArray(values);
    const bool decreasing = s != nullptr && s->isDecreasingArray(values);
    // Only a direction is passed on, not an interval. Increasing values move x the same way as the
    // result, decreasing values the opposite way; without a known order, any change of x is tried.
    if (!increasing && !decreasing) targetChange(x);
    else if (increasing != lowering) targetAbove(x);
    else targetBelow(x);
}

void FindBetweenVisitor::visitDoubleExternalEval(Node&, uint32_t i) {
    // Operand 0 is the external function, the arguments follow.
    const uint32_t arguments = dag->operandCount(i) - 1;
    if (arguments == 0) fail();
    else targetChange(dag->operand(i, 1 + uniformIndex(arguments)));
}

void FindBetweenVisitor::visitStockDouble(Node&, uint32_t i) {
    const uint32_t s = dag->operand(i, 0);
    const uint32_t m = dag->operandCount(s);
    // The kind must be checked before the cast below, which is valid only for a stock of doubles;
    // an empty stock has no flow to draw.
    if (dag->graph().kind[s] != kindDoubleStock || m == 0) {
        fail();
        return;
    }
    const auto& structure = static_cast<NodeStock<double>&>(dag->node(s)).structure();
    const uint32_t k = uniformIndex(m);
    const uint32_t x = dag->operand(s, k);
    const double c = dag->doubleValue(i);
    const double g = dag->doubleValue(x);
    // The flow is moved by what the level lacks, taking the level to follow it one for one: level
    // 20, flow 5 and target [23, 25] give [8, 10] before the structure's bounds are applied.
    const double l = doubleMax(loDouble() - c + g, structure.lowerBounds[k]);
    const double h = doubleMin(hiDouble() - c + g, structure.upperBounds[k]);
    setTargetDouble(x, l, h);
}

void FindBetweenVisitor::visitStockInt(Node&, uint32_t i) {
    const uint32_t s = dag->operand(i, 0);
    const uint32_t m = dag->operandCount(s);
    if (dag->graph().kind[s] != kindStock || m == 0) {
        fail();
        return;
    }
    const auto& structure = static_cast<NodeStock<long long>&>(dag->node(s)).structure();
    const uint32_t k = uniformIndex(m);
    const uint32_t x = dag->operand(s, k);
    const int64_t c = dag->value(i);
    const double flow = dag->doubleValue(x);
    // Converting a double of magnitude 2^63 or more to int64_t is undefined behaviour, so such
    // flows become kIntUndefined. NaN fails the comparison and takes the same path; other flows
    // lose their fraction, so 4.9 becomes 4.
    const int64_t g = std::fabs(flow) < 9223372036854775808.0 ? static_cast<int64_t>(flow) : kIntUndefined;
    int64_t l = target::add(target::sub(lo, c), g);
    int64_t h = target::add(target::sub(hi, c), g);
    const int64_t smin = structure.lowerBounds[k];
    const int64_t smax = structure.upperBounds[k];
    // The ends are clipped only where both sides are defined; an undefined end stays undefined
    // instead of being compared as a number.
    if (l != kIntUndefined && smin != kIntUndefined && l < smin) l = smin;
    if (h != kIntUndefined && smax != kIntUndefined && h > smax) h = smax;
    setTargetInt(x, l, h);
}

}  // namespace tarvek
