// The interval walk: its start, its step, the target setters and choosers
// shared by every rule, and the decision rules. The class rules are in
// FindBetweenVisitorNumbers.cpp (arithmetic, aggregates, numeric functions)
// and FindBetweenVisitorLogic.cpp (logic, comparisons, conditionals, arrays
// and lists).
#include "moves/FindBetweenVisitor.h"

#include <cmath>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/TargetArithmetic.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

namespace {

// 2^63: doubles at or beyond it (or at or below its negation) lie outside
// the integer range.
constexpr double kInt64Range = 9223372036854775808.0;

}  // namespace

// lo and hi are raw words whose reading follows the type of the node at cursor: doubles when it is
// valueDouble, integers when it is a lower type. These two accessors are meaningful only in the
// first case.
double FindBetweenVisitor::loDouble() const { return wordToDouble(lo); }
double FindBetweenVisitor::hiDouble() const { return wordToDouble(hi); }

bool FindBetweenVisitor::coin() { return randomCoin(*seed); }

uint32_t FindBetweenVisitor::uniformIndex(uint32_t n) { return randomChoice(*seed, n); }

const ConstArrayShapes* FindBetweenVisitor::shapes() const { return dag->graph().constArrayShapes; }

// --- The walk ---

void FindBetweenVisitor::startDouble(uint32_t n, double a, double b) {
    // Reset before the target is set, because the setter may fail at once; the walk then stands at
    // kEnd with found false and no decision.
    found = false;
    decision = UINT32_MAX;
    weight = 1.0;
    setTargetDouble(n, a, b);
}

void FindBetweenVisitor::startInt(uint32_t n, int64_t a, int64_t b) {
    found = false;
    decision = UINT32_MAX;
    weight = 1.0;
    setTargetInt(n, a, b);
}

void FindBetweenVisitor::step() {
    // The rule that accept calls must move the cursor, through a target setter, acceptDecision or
    // fail. A rule that set a new target on the same node would also count as no progress and end
    // the walk.
    const int32_t at = cursor;
    const uint32_t n = static_cast<uint32_t>(at);
    dag->node(n).accept(*dag, *this, n);
    // A class whose accept calls no rule leaves the cursor where it was:
    // the walk ends there, it must not spin.
    if (cursor == at) fail();
}

void FindBetweenVisitor::stopAtNode(uint32_t n) {
    cursor = static_cast<int32_t>(n);
    acceptDecision();
}

void FindBetweenVisitor::fail() {
    found = false;
    cursor = kEnd;
}

// --- Target setters ---

void FindBetweenVisitor::setTargetDouble(uint32_t n, double a, double b) {
    if (std::isnan(a) || std::isnan(b) || dag->type(n) > valueDouble) {
        fail();
        return;
    }
    if (dag->type(n) == valueDouble) {
        clampDoubleTarget(n, a, b);
        return;
    }
    // Rounded inward with the tolerance as slack; beyond the range, the infinities.
    const int64_t l = a <= -kInt64Range ? kIntMinusInfinity : a >= kInt64Range ? kIntPlusInfinity : ceilToInt64(a);
    // The range test comes before the rounding, since a double beyond the int64 range has no
    // integer to convert to. On an integer node the target [1.2, 3.7] becomes [2, 3].
    const int64_t h = b <= -kInt64Range ? kIntMinusInfinity : b >= kInt64Range ? kIntPlusInfinity : floorToInt64(b);
    setTargetInt(n, l, h);
}

void FindBetweenVisitor::setTargetInt(uint32_t n, int64_t a, int64_t b) {
    const uint8_t type = dag->type(n);
    if (type > valueDouble) {
        fail();
        return;
    }
    if (type == valueDouble) {
        clampDoubleTarget(n, static_cast<double>(a), static_cast<double>(b));
        return;
    }
    // An undefined end or bound constrains nothing.
    const int64_t lb = dag->lowerBound(n);
    const int64_t ub = dag->upperBound(n);
    auto clamp = [&](int64_t v, int64_t open) {
        // With bounds [0, 10] the target [-5, undefined] becomes [0, 10], and [12, 15] collapses
        // to [10, 10]: a target outside the bounds ends up at the nearest one and does not fail.
        if (v == kIntUndefined) v = open;
        if (lb != kIntUndefined && v < lb) v = lb;
        if (ub != kIntUndefined && v > ub) v = ub;
        return v;
    };
    cursor = static_cast<int32_t>(n);
    lo = clamp(a, lb == kIntUndefined ? kIntMinusInfinity : lb);
    hi = clamp(b, ub == kIntUndefined ? kIntPlusInfinity : ub);
}

void FindBetweenVisitor::passTarget(uint32_t n) {
    // The type is read from the node still at cursor, before a setter moves it, because that type
    // says how lo and hi are encoded.
    if (dag->type(static_cast<uint32_t>(cursor)) == valueDouble) setTargetDouble(n, loDouble(), hiDouble());
    else setTargetInt(n, lo, hi);
}

void FindBetweenVisitor::clampDoubleTarget(uint32_t n, double a, double b) {
    const double lb = dag->lowerBoundAsDouble(n);
    const double ub = dag->upperBoundAsDouble(n);
    if (lb > a) a = lb;
    if (a > ub) a = ub;
    if (lb > b) b = lb;
    if (b > ub) b = ub;
    cursor = static_cast<int32_t>(n);
    lo = doubleToWord(a);
    hi = doubleToWord(b);
}

void FindBetweenVisitor::targetChange(uint32_t n) {
    const uint8_t type = dag->type(n);
    if (type == valueDouble) {
        setTargetDouble(n, dag->lowerBoundAsDouble(n), dag->upperBoundAsDouble(n));
        return;
    }
    if (type > valueDouble) {
        fail();
        return;
    }
    const int64_t v = dag->value(n);
    const int64_t lb = dag->lowerBound(n);
    const int64_t ub = dag->upperBound(n);
    // With bounds [0, 10], value 4 offers [0, 3] or [5, 10]; at 10 only the lower side is left, at
    // 0 only the upper.
    if (lb < v && v < ub) chooseIntInterval(n, lb, v - 1, v + 1, ub);
    else if (v >= ub) targetBelow(n);
    else targetAbove(n);
}

void FindBetweenVisitor::targetBelow(uint32_t n) {
    const uint8_t type = dag->type(n);
    if (type == valueDouble) {
        const double lb = dag->lowerBoundAsDouble(n);
        const double b = dag->doubleValue(n) - kTolerance;
        // When the value sits at the lower bound, b falls below lb: the target passed is [b, b],
        // which clamping turns into [lb, lb], so the ends do not cross.
        clampDoubleTarget(n, lb > b ? b : lb, b);
    } else if (type <= valueInteger) {
        const int64_t lb = dag->lowerBound(n);
        const int64_t b = target::previous(dag->value(n));
        setTargetInt(n, lb > b ? b : lb, b);
    } else {
        fail();
    }
}

void FindBetweenVisitor::targetAbove(uint32_t n) {
    const uint8_t type = dag->type(n);
    if (type == valueDouble) {
        const double ub = dag->upperBoundAsDouble(n);
        const double a = dag->doubleValue(n) + kTolerance;
        clampDoubleTarget(n, a, a > ub ? a : ub);
    } else if (type <= valueInteger) {
        const int64_t ub = dag->upperBound(n);
        const int64_t a = target::next(dag->value(n));
        setTargetInt(n, a, a > ub ? a : ub);
    } else {
        fail();
    }
}

void FindBetweenVisitor::chooseIntInterval(uint32_t n, int64_t a, int64_t b, int64_t c, int64_t d) {
    const bool integer = dag->type(n) <= valueInteger;
    const int64_t lb = dag->lowerBound(n);
    const int64_t ub = dag->upperBound(n);
    auto fits = [&](int64_t x, int64_t y) {
        return integer && x <= y && (lb == kIntUndefined || x >= lb) && (ub == kIntUndefined || y <= ub);
    };
    const bool first = fits(a, b);
    const bool second = fits(c, d);
    // If just one interval fits, it wins. Otherwise, unless c > d, a coin decides, but a first
    // interval of a single point loses: with bounds [0, 10] and value 1, targetChange offers [0,
    // 0] and [2, 10] and the second is taken. coin() stands before a < b, so it is called either
    // way.
    bool takeFirst;
    if (!first && second) takeFirst = false;
    else if (!second && first) takeFirst = true;
    else if (c > d) takeFirst = true;
    else takeFirst = coin() && a < b;
    if (takeFirst) setTargetInt(n, a, b);
    else setTargetInt(n, c, d);
}

void FindBetweenVisitor::chooseDoubleInterval(uint32_t n, double a, double b, double c, double d) {
    // fitsInside is stricter than the integer test: an interval that touches a bound does not fit.
    // With bounds [0, 10], [4, 6] therefore wins over [0, 3] without a coin.
    const bool first = fitsInside(n, a, b);
    const bool second = fitsInside(n, c, d);
    bool takeFirst;
    if (!first && second) takeFirst = false;
    else if (!second && first) takeFirst = true;
    else if (c > d) takeFirst = true;
    else takeFirst = coin() && a < b;
    if (takeFirst) setTargetDouble(n, a, b);
    else setTargetDouble(n, c, d);
}

bool FindBetweenVisitor::fitsInside(uint32_t n, double a, double b) const {
    // Written as !(a <= b) so that a NaN end is rejected too.
    if (dag->type(n) != valueDouble || !(a <= b)) return false;
    const double lb = dag->lowerBoundAsDouble(n);
    const double ub = dag->upperBoundAsDouble(n);
    return a > lb && !approxEqual(a, lb, kTolerance) && b < ub && !approxEqual(b, ub, kTolerance);
}

bool FindBetweenVisitor::holdsValue(uint32_t n, double a, double b) const {
    const double v = dag->doubleValue(n);
    return (a <= v || approxEqual(v, a, kTolerance)) && (b >= v || approxEqual(v, b, kTolerance));
}

bool FindBetweenVisitor::isAtOrAboveHigh(uint32_t n) const {
    const uint8_t type = dag->type(n);
    if (type == valueDouble) return dag->doubleValue(n) >= hiDouble();
    // Integers use the strict test: with hi = 5 an integer 5 does not count, whereas a double 5.0
    // does. isAtOrBelowLow mirrors this at the other end.
    if (type <= valueInteger) return dag->value(n) > hi;
    return false;
}

bool FindBetweenVisitor::isAtOrBelowLow(uint32_t n) const {
    const uint8_t type = dag->type(n);
    if (type == valueDouble) return dag->doubleValue(n) <= loDouble();
    if (type <= valueInteger) return dag->value(n) < lo;
    return false;
}

// --- Decision rules ---

void FindBetweenVisitor::acceptDecision() {
    const uint32_t c = static_cast<uint32_t>(cursor);
    const uint8_t type = dag->type(c);
    if (type <= valueInteger) {
        const int64_t lb = dag->lowerBound(c);
        const int64_t ub = dag->upperBound(c);
        auto clamp = [&](int64_t v) {
            // Unlike in setTargetInt, an undefined end stays undefined here and goes into dlo or
            // dhi as such.
            if (v == kIntUndefined) return v;
            if (lb != kIntUndefined && v < lb) v = lb;
            if (ub != kIntUndefined && v > ub) v = ub;
            return v;
        };
        dlo = clamp(lo);
        dhi = clamp(hi);
    } else if (type == valueDouble) {
        const double lb = dag->lowerBoundAsDouble(c);
        const double ub = dag->upperBoundAsDouble(c);
        auto clamp = [&](double v) {
            // An end beyond the bound by no more than the tolerance is kept as it is; with an
            // upper bound of 10, 10.5 becomes 10.
            if (lb > v && !approxEqual(v, lb, kTolerance)) v = lb;
            if (v > ub && !approxEqual(v, ub, kTolerance)) v = ub;
            return v;
        };
        dlo = doubleToWord(clamp(loDouble()));
        dhi = doubleToWord(clamp(hiDouble()));
    }
    // For a type above valueDouble neither branch has run, so dlo and dhi keep their earlier
    // contents and only decision tells the result.
    found = true;
    decision = c;
    cursor = kEnd;
}

void FindBetweenVisitor::visit(Node&, uint32_t) { fail(); }

void FindBetweenVisitor::visitBooleanVar(Node&, uint32_t i) {
    // Changed in this move already, or already in the target.
    const int64_t v = dag->value(i);
    // A boolean has one other value, so when the current one meets the target there is nothing to
    // move to: lo = 1 with v = 1 fails. The target [0, 1] demands neither value and is accepted.
    if (dag->propagation().isScheduled(i) || (lo >= 1 && v != 0) || (hi <= 0 && v == 0)) {
        fail();
        return;
    }
    acceptDecision();
}

void FindBetweenVisitor::visitValueVariableInt(Node&, uint32_t i) {
    // Unlike for a boolean, a value already inside the target does not end the walk, since the
    // interval may hold others. The double and list rules share this test.
    if (dag->propagation().isScheduled(i)) fail();
    else acceptDecision();
}

void FindBetweenVisitor::visitValueVariableDouble(Node& node, uint32_t i) { visitValueVariableInt(node, i); }

void FindBetweenVisitor::visitListVar(Node& node, uint32_t i) { visitValueVariableInt(node, i); }

}  // namespace tarvek
