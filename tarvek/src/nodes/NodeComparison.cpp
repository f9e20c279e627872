/*
 * Evaluates the comparisons and the logical negation, measures how far a comparison is from the
 * result its bounds require, and proposes moves that flip it. The base class handles undefined
 * operands and bounds, then asks the derived class through compare and violationAmount. Integer
 * instances report their violation through the integer methods and double instances through the
 * double ones; the other pair answers 0. Equalities also keep separate totals in the violation
 * counter. The picks turn a wanted result into narrowing, raising or lowering the difference a -
 * b, or into changing a random operand.
 */
#include "nodes/NodeComparison.h"

#include <cmath>

#include "kernel/KernelError.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

namespace {


// x + 1 on the extended integers before a clamp at 0: +inf stays, -inf
// becomes 0, undefined stays undefined.
int64_t plusOne(int64_t x) {
    if (x == kIntUndefined || x == kIntPlusInfinity) return x;
    // Minus infinity means the requirement is met with unlimited room, so no distance is left.
    // Finite values are not clamped here; intViolationOf deals with results that are not positive.
    if (x == kIntMinusInfinity) return 0;
    return wrappingAdd(x, 1);
}

// |a - b| on the plain wrapping difference; undefined when the difference is
// the undefined code.
int64_t wrappingDistance(int64_t a, int64_t b) {
    int64_t d = wrappingSub(a, b);
    // Tested before the sign flip, so that the undefined code reaches the caller as it is.
    if (d == kIntUndefined) return kIntUndefined;
    return d < 0 ? -d : d;
}

// An amount of the counters: an undefined integer amount counts as 1.
int64_t countedAmount(int64_t amount) { return amount == kIntUndefined ? 1 : amount; }

// Asks for a move that brings a and b closer, which makes an equality true and a disequality
// false. T selects the integer or the double form of the pick.
template <typename T>
bool narrow(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    if constexpr (std::is_same_v<T, double>) return dag.pickNarrowDoubleDifference(i, d, s);
    else return dag.pickNarrowDifference(i, d, s);
}

// Asks for a move that raises a - b: this makes >= and > true, and <= and < false.
template <typename T>
bool raiseDifference(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    if constexpr (std::is_same_v<T, double>) return dag.pickIncreaseDoubleDifference(i, d, s);
    else return dag.pickIncreaseDifference(i, d, s);
}

// The counterpart of raiseDifference: a lower a - b makes <= and < true, and >= and > false.
template <typename T>
bool lowerDifference(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    if constexpr (std::is_same_v<T, double>) return dag.pickDecreaseDoubleDifference(i, d, s);
    else return dag.pickDecreaseDifference(i, d, s);
}

}  // namespace

// --- NodeComparison ---

template <typename T>
void NodeComparison<T>::checkChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    if (dag.operandCount(i) != 2) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must have exactly two children.");
    }
    for (uint32_t k = 0; k < 2; ++k) {
        // The tests rely on the order of the type codes: everything up to valueDouble, or up to
        // valueInteger for integer instances, is accepted.
        uint8_t t = dag.type(dag.operand(i, k));
        if constexpr (std::is_same_v<T, double>) {
            if (t > valueDouble) {
                throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", g.nodeToString(i),
                                  " must have an integer or a double domain.");
            }
        } else {
            if (t > valueInteger) {
                throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", g.nodeToString(i), " must have an integer domain.");
            }
        }
    }
}

template <typename T>
long long NodeComparison<T>::computeTValue(Dag& dag, uint32_t i) {
    uint32_t oa = dag.operand(i, 0);
    uint32_t ob = dag.operand(i, 1);
    if constexpr (std::is_same_v<T, double>) {
        double a = dag.doubleTValue(oa);
        double b = dag.doubleTValue(ob);
        // compare answers just true or false, so an undefined operand has to be caught before it;
        // otherwise it would pass for an ordinary 0 or 1.
        if (std::isnan(a) || std::isnan(b)) return kIntUndefined;
        return compare(a, b) ? 1 : 0;
    } else {
        int64_t a = dag.tValue(oa);
        int64_t b = dag.tValue(ob);
        if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
        return compare(a, b) ? 1 : 0;
    }
}

template <typename T>
int64_t NodeComparison<T>::intViolationOf(Dag& dag, uint32_t i, bool tentative) {
    if constexpr (std::is_same_v<T, double>) {
        return 0;
    } else {
        // The node's own 0 or 1 is tested against its bounds first, so the operands are measured
        // only when the requirement is broken. In the tentative case both the node and its
        // operands are read from the tentative state, which must therefore be evaluated already.
        if (!dag.isOutOfBounds(i, tentative ? dag.tValue(i) : dag.value(i))) return 0;
        uint32_t oa = dag.operand(i, 0);
        uint32_t ob = dag.operand(i, 1);
        int64_t a = tentative ? dag.tValue(oa) : dag.value(oa);
        int64_t b = tentative ? dag.tValue(ob) : dag.value(ob);
        // No distance exists without two defined operands, so the violation is a flat 1.
        if (a == kIntUndefined || b == kIntUndefined) return 1;
        // An upper bound of 0 means the comparison must be false; otherwise an out-of-bounds node
        // is measured as one that must be true. For a >= b required true with a = 3 and b = 5, the
        // amount is 5 - 3 = 2.
        int64_t amount = violationAmount(a, b, dag.upperBound(i) == 0);
        // Passed on unchanged, and before the sign test below, which would treat the code as a
        // number. NodeEq's counters turn it into 1.
        if (amount == kIntUndefined) return kIntUndefined;
        // Only a difference wider than the integers can come out non-positive
        // here: an out-of-bounds comparison is never reported as satisfied.
        return amount > 0 ? amount : kIntPlusInfinity;
    }
}

// Double counterpart of intViolationOf, with the same order of tests: bounds, undefined operands,
// then distance. For a <= b required true with a = 5.5 and b = 4.0, the result is 1.5.
template <typename T>
double NodeComparison<T>::doubleViolationOf(Dag& dag, uint32_t i, bool tentative) {
    if constexpr (std::is_same_v<T, double>) {
        if (!dag.isOutOfBounds(i, tentative ? dag.tValue(i) : dag.value(i))) return 0.0;
        uint32_t oa = dag.operand(i, 0);
        uint32_t ob = dag.operand(i, 1);
        double a = tentative ? dag.doubleTValue(oa) : dag.doubleValue(oa);
        double b = tentative ? dag.doubleTValue(ob) : dag.doubleValue(ob);
        if (std::isnan(a) || std::isnan(b)) return 1.0;
        double amount = doubleMax(violationAmount(a, b, dag.upperBound(i) == 0), 0.0);
        // Operands equal within the tolerance can leave a comparison on the
        // wrong side with a zero distance (a >= b that must fail, at a = b);
        // it is violated all the same, by the tolerance.
        return amount > 0.0 ? amount : kTolerance;
    } else {
        return 0.0;
    }
}

template <typename T>
int64_t NodeComparison<T>::intViolation(Dag& dag, uint32_t i) {
    return intViolationOf(dag, i, false);
}
template <typename T>
double NodeComparison<T>::doubleViolation(Dag& dag, uint32_t i) {
    return doubleViolationOf(dag, i, false);
}
template <typename T>
int64_t NodeComparison<T>::intTViolation(Dag& dag, uint32_t i) {
    return intViolationOf(dag, i, true);
}
template <typename T>
double NodeComparison<T>::doubleTViolation(Dag& dag, uint32_t i) {
    return doubleViolationOf(dag, i, true);
}

// --- Equal ---

template <typename T>
bool NodeEq<T>::compare(T a, T b) const {
    if constexpr (std::is_same_v<T, double>) return approxEqual(a, b, kTolerance);
    else return a == b;
}

template <typename T>
T NodeEq<T>::violationAmount(T a, T b, bool mustBeFalse) const {
    // Equal operands have no distance that tells how hard they are to separate, so an equality
    // that must fail costs a flat 1. One that must hold costs the gap: 4 and 7 give 3.
    if constexpr (std::is_same_v<T, double>) return mustBeFalse ? 1.0 : std::fabs(b - a);
    else return mustBeFalse ? 1 : wrappingDistance(a, b);
}

// Adds the equality's violation to the dedicated totals on top of what the base method records. It
// reads the committed state.
template <typename T>
void NodeEq<T>::addViolation(Dag& dag, uint32_t i, ViolationCounter& c) {
    Node::addViolation(dag, i, c);
    if constexpr (std::is_same_v<T, double>) {
        double v = this->doubleViolation(dag, i);
        if (v > 0) ++c.nbViolatedEqualities;
        c.eqDoubleViolation += v;
    } else {
        // The undefined code must not enter the sum, so it is counted as 1, and the equality then
        // counts as violated.
        int64_t v = countedAmount(this->intViolation(dag, i));
        if (v > 0) ++c.nbViolatedEqualities;
        c.eqIntViolation = wrappingAdd(c.eqIntViolation, v);
    }
}

// Adds the difference between tentative and committed violation, so it must run after evaluation
// and before commit. If the violation goes from 3 to 0, the integer total changes by -3.
template <typename T>
void NodeEq<T>::addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& c) {
    Node::addViolationDelta(dag, i, c);
    uint32_t now;
    uint32_t before;
    if constexpr (std::is_same_v<T, double>) {
        double v = this->doubleViolation(dag, i);
        double t = this->doubleTViolation(dag, i);
        c.eqDoubleViolation += t - v;
        now = t > 0;
        before = v > 0;
    } else {
        int64_t v = countedAmount(this->intViolation(dag, i));
        // Both sides go through countedAmount, as in addViolation; otherwise deltas and full sums
        // would drift apart when an amount is undefined.
        int64_t t = countedAmount(this->intTViolation(dag, i));
        c.eqIntViolation = wrappingAdd(c.eqIntViolation, wrappingSub(t, v));
        now = t > 0;
        before = v > 0;
    }
    // The difference is 1 for a newly violated equality and 0 when nothing changes. A newly
    // satisfied one gives 0 - 1, which wraps in uint32_t and acts as -1 in arithmetic modulo 2^32.
    c.nbViolatedEqualities += now - before;
}

template <typename T>
void NodeEq<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitEqDouble(*this, i);
    else visitor.visitEqInt(*this, i);
}

template <typename T>
bool NodeEq<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    // Going from 1 to 0 means breaking the equality, and changing either operand can do that. A
    // node that is already 0 or undefined gives no move.
    return dag.value(i) == 1 && dag.pickChangeRandomOperand(i, d, s);
}

template <typename T>
bool NodeEq<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.value(i) == 0 && narrow<T>(dag, i, d, s);
}

template <typename T>
bool NodeEq<T>::pickChange(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    // An undefined node is not 0, so it takes the random operand branch together with a true
    // equality.
    if (dag.value(i) == 0) return narrow<T>(dag, i, d, s);
    return dag.pickChangeRandomOperand(i, d, s);
}

// --- Not equal ---

template <typename T>
bool NodeNeq<T>::compare(T a, T b) const {
    if constexpr (std::is_same_v<T, double>) return !approxEqual(a, b, kTolerance);
    else return a != b;
}

template <typename T>
T NodeNeq<T>::violationAmount(T a, T b, bool mustBeFalse) const {
    // Mirror of NodeEq: a disequality that must fail costs the gap still to close, and one that
    // must hold costs a flat 1.
    if constexpr (std::is_same_v<T, double>) return mustBeFalse ? std::fabs(b - a) : 1.0;
    else return mustBeFalse ? wrappingDistance(a, b) : 1;
}

template <typename T>
void NodeNeq<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitNeqDouble(*this, i);
    else visitor.visitNeqInt(*this, i);
}

template <typename T>
bool NodeNeq<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    // The disequality becomes false when its operands meet, hence narrowing here and a random
    // change in pickIncrease.
    return dag.value(i) == 1 && narrow<T>(dag, i, d, s);
}

template <typename T>
bool NodeNeq<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.value(i) == 0 && dag.pickChangeRandomOperand(i, d, s);
}

template <typename T>
bool NodeNeq<T>::pickChange(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    if (dag.value(i) == 1) return narrow<T>(dag, i, d, s);
    return dag.pickChangeRandomOperand(i, d, s);
}

// --- Greater (or equal) ---

template <typename T>
bool NodeGeq<T>::compare(T a, T b) const {
    // Within the tolerance a may lie slightly below b and the comparison still holds. NodeGt
    // excludes the same band, so the two differ exactly on approximately equal operands.
    if constexpr (std::is_same_v<T, double>) return a >= b || approxEqual(a, b, kTolerance);
    else return a >= b;
}

template <typename T>
T NodeGeq<T>::violationAmount(T a, T b, bool mustBeFalse) const {
    // To make a >= b fail on integers, a must drop below b, one step more than the difference: a =
    // 7 and b = 5 give 2 + 1 = 3. Doubles have no such step, so the plain difference is used and
    // doubleViolationOf replaces a zero.
    if constexpr (std::is_same_v<T, double>) return mustBeFalse ? doubleMax(0.0, a - b) : doubleMax(0.0, b - a);
    else return mustBeFalse ? plusOne(extendedSub(a, b)) : extendedSub(b, a);
}

template <typename T>
void NodeGeq<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitGeqDouble(*this, i);
    else visitor.visitGeqInt(*this, i);
}

// NodeGt inherits this pick and the two below, so a change here affects both comparisons.
template <typename T>
bool NodeGeq<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.value(i) == 1 && lowerDifference<T>(dag, i, d, s);
}

template <typename T>
bool NodeGeq<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.value(i) == 0 && raiseDifference<T>(dag, i, d, s);
}

template <typename T>
bool NodeGeq<T>::pickChange(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    // Tested first because an undefined value is neither 0 nor 1 and would otherwise fall into the
    // last line, as if the comparison were false.
    if (dag.isUndefined(i)) return dag.pickChangeRandomOperand(i, d, s);
    if (dag.value(i) == 1) return lowerDifference<T>(dag, i, d, s);
    return raiseDifference<T>(dag, i, d, s);
}

template <typename T>
bool NodeGt<T>::compare(T a, T b) const {
    if constexpr (std::is_same_v<T, double>) return a > b && !approxEqual(a, b, kTolerance);
    else return a > b;
}

template <typename T>
T NodeGt<T>::violationAmount(T a, T b, bool mustBeFalse) const {
    if constexpr (std::is_same_v<T, double>) {
        // A strict comparison holds only beyond the tolerance band, so the target is b +
        // kTolerance rather than b.
        return mustBeFalse ? doubleMax(0.0, a - b) : doubleMax(0.0, (b + kTolerance) - a);
    } else {
        // The extra step belongs to the opposite case from NodeGeq. Required true with a = 3 and b
        // = 5, the amount is 2 + 1 = 3, which lifts a to 6; required false with a = 7 and b = 5,
        // it is 2.
        return mustBeFalse ? extendedSub(a, b) : plusOne(extendedSub(b, a));
    }
}

template <typename T>
void NodeGt<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitGtDouble(*this, i);
    else visitor.visitGtInt(*this, i);
}

// --- Less (or equal) ---

template <typename T>
bool NodeLeq<T>::compare(T a, T b) const {
    if constexpr (std::is_same_v<T, double>) return a <= b || approxEqual(a, b, kTolerance);
    else return a <= b;
}

template <typename T>
T NodeLeq<T>::violationAmount(T a, T b, bool mustBeFalse) const {
    // NodeGeq with the operands exchanged: a <= b that must fail with a = 5 and b = 7 gives 2 + 1
    // = 3, enough to lift a to 8.
    if constexpr (std::is_same_v<T, double>) return mustBeFalse ? doubleMax(0.0, b - a) : doubleMax(0.0, a - b);
    else return mustBeFalse ? plusOne(extendedSub(b, a)) : extendedSub(a, b);
}

template <typename T>
void NodeLeq<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitLeqDouble(*this, i);
    else visitor.visitLeqInt(*this, i);
}

template <typename T>
bool NodeLeq<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    // Making a <= b false needs a larger a - b, so raising and lowering are swapped compared with
    // NodeGeq. NodeLt inherits these picks.
    return dag.value(i) == 1 && raiseDifference<T>(dag, i, d, s);
}

template <typename T>
bool NodeLeq<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.value(i) == 0 && lowerDifference<T>(dag, i, d, s);
}

template <typename T>
bool NodeLeq<T>::pickChange(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    if (dag.isUndefined(i)) return dag.pickChangeRandomOperand(i, d, s);
    if (dag.value(i) == 1) return raiseDifference<T>(dag, i, d, s);
    return lowerDifference<T>(dag, i, d, s);
}

template <typename T>
bool NodeLt<T>::compare(T a, T b) const {
    // Operands within the tolerance count as equal, so a value barely below b does not satisfy the
    // strict comparison.
    if constexpr (std::is_same_v<T, double>) return a < b && !approxEqual(a, b, kTolerance);
    else return a < b;
}

template <typename T>
T NodeLt<T>::violationAmount(T a, T b, bool mustBeFalse) const {
    if constexpr (std::is_same_v<T, double>) {
        // To hold, a must come down to b - kTolerance; to fail, it is measured by the plain gap up
        // to b.
        return mustBeFalse ? doubleMax(0.0, b - a) : doubleMax(0.0, a - (b - kTolerance));
    } else {
        return mustBeFalse ? extendedSub(b, a) : plusOne(extendedSub(a, b));
    }
}

template <typename T>
void NodeLt<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitLtDouble(*this, i);
    else visitor.visitLtInt(*this, i);
}

// Instantiating a derived class explicitly does not do the same for its base, so the bases are
// listed too. The list must match the extern declarations in the header.
template class NodeComparison<long long>;
template class NodeComparison<double>;
template class NodeEq<long long>;
template class NodeEq<double>;
template class NodeNeq<long long>;
template class NodeNeq<double>;
template class NodeGeq<long long>;
template class NodeGeq<double>;
template class NodeGt<long long>;
template class NodeGt<double>;
template class NodeLeq<long long>;
template class NodeLeq<double>;
template class NodeLt<long long>;
template class NodeLt<double>;

// --- Not ---

void NodeNot::checkChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    if (dag.operandCount(i) != 1) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must have exactly one child.");
    }
    if (dag.type(dag.operand(i, 0)) > valueInteger) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child of  ", g.nodeToString(i), " must have an integer domain.");
    }
}

// Any nonzero operand counts as true: 5 gives 0, and 0 gives 1. The undefined code is tested
// first, since it would otherwise count as true as well.
long long NodeNot::computeTValue(Dag& dag, uint32_t i) {
    int64_t v = dag.tValue(dag.operand(i, 0));
    if (v == kIntUndefined) return kIntUndefined;
    return v == 0 ? 1 : 0;
}

void NodeNot::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitNot(*this, i); }

// A node at 1 has an operand at 0, so the operand must rise for the negation to fall. pickIncrease
// swaps the directions in the same way.
bool NodeNot::pickDecrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.value(i) == 1 && dag.pickIncrease(dag.operand(i, 0), d, s);
}

bool NodeNot::pickIncrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.value(i) == 0 && dag.pickDecrease(dag.operand(i, 0), d, s);
}

// No value is tested here, so an undefined node can still pass the request to its operand.
bool NodeNot::pickChange(Dag& dag, uint32_t i, uint32_t& d, uint32_t& s) {
    return dag.pickChange(dag.operand(i, 0), d, s);
}

}  // namespace tarvek
