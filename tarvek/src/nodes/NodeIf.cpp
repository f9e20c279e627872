/*
 * Evaluates a three-operand conditional node and finds a move that lowers, raises or merely
 * changes its value. checkChildren establishes the operand count and types that the other methods
 * index and read without testing again. Evaluation works on tentative values (tValue), while the
 * picks read value and the bounds. A pick never changes a value here: it forwards to a pick on the
 * condition or the selected branch, passing decision and seed by reference, and returns false when
 * neither offers a useful move.
 */
#include "nodes/NodeIf.h"

#include <cmath>

#include "kernel/KernelError.h"
#include "nodes/NodeVisitor.h"
#include "search/Random.h"

namespace tarvek {

namespace {

// Both bounds defined and equal.
bool isConditionFixed(Dag& dag, uint32_t c) {
    const int64_t l = dag.lowerBound(c);
    const int64_t u = dag.upperBound(c);
    // A missing bound on either side counts as not fixed, so the condition stays open to
    // switching.
    return l != kIntUndefined && u != kIntUndefined && l == u;
}

// Makes the other branch the selected one: raise a false condition, lower a
// true one.
bool pickSwitch(Dag& dag, uint32_t c, uint32_t& decision, uint32_t& seed) {
    // Expects a defined condition, since an undefined one would be treated as true. pickDirected
    // ensures this by returning early when the node's own value is undefined.
    return dag.value(c) == 0 ? dag.pickIncrease(c, decision, seed) : dag.pickDecrease(c, decision, seed);
}

}  // namespace

template <typename T>
void NodeIf<T>::checkChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    // Must come first: the checks below read operands 0 to 2.
    if (dag.operandCount(i) != 3) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must have exactly three children.");
    }
    if (dag.type(dag.operand(i, 0)) != valueBoolean) {
        throw kernelError(QZ_ERROR_INTERNAL, "First child of ", g.nodeToString(i), " must have a boolean domain");
    }
    for (uint32_t k = 1; k < 3; ++k) {
        const uint8_t t = dag.type(dag.operand(i, k));
        if constexpr (std::is_same_v<T, double>) {
            // Relies on the numeric order of the type codes: any code up to the limit passes, so a
            // new type's position decides whether it is accepted here.
            if (t > valueDouble) {
                throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", g.nodeToString(i),
                                  " must have an double or integer domain.");
            }
        } else if (t > valueInteger) {
            throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", g.nodeToString(i), " must have an integer domain.");
        }
    }
}

template <typename T>
T NodeIf<T>::computeTValue(Dag& dag, uint32_t i) {
    // Only the selected branch is evaluated, so an undefined value in the other one does not
    // affect the result. The undefined test must precede the read of the branch, because an
    // undefined condition selects nothing.
    const int64_t c = dag.tValue(dag.operand(i, 0));
    const uint32_t branch = dag.operand(i, c != 0 ? 1 : 2);
    if constexpr (std::is_same_v<T, double>) {
        if (c == kIntUndefined) return std::nan("");
        return dag.doubleTValue(branch);
    } else {
        if (c == kIntUndefined) return kIntUndefined;
        return dag.tValue(branch);
    }
}

template <typename T>
void NodeIf<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitIfDouble(*this, i);
    else visitor.visitIfInt(*this, i);
}

template <typename T>
bool NodeIf<T>::pickDirected(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed, bool down) {
    const uint32_t c = dag.operand(i, 0);
    const bool thenSelected = dag.value(c) != 0;
    const uint32_t active = dag.operand(i, thenSelected ? 1 : 2);
    const uint32_t inactive = dag.operand(i, thenSelected ? 2 : 1);
    bool switchUseful = false;
    if constexpr (std::is_same_v<T, double>) {
        if (dag.isUndefined(i)) return false;
        const double v = dag.doubleValue(i);
        const double bound = down ? dag.lowerBoundAsDouble(i) : dag.upperBoundAsDouble(i);
        if (approxEqual(v, bound, kTolerance)) return false;
        const double a = dag.doubleValue(active);
        const double b = dag.doubleValue(inactive);
        if (!isConditionFixed(dag, c) && !approxEqual(b, a, kTolerance)) switchUseful = down ? a > b : a < b;
    } else {
        const int64_t v = dag.value(i);
        if (v == kIntUndefined) return false;
        const int64_t bound = down ? dag.lowerBound(i) : dag.upperBound(i);
        // An undefined bound is no limit, so the node may still move.
        if (bound != kIntUndefined && bound == v) return false;
        const int64_t a = dag.value(active);
        const int64_t b = dag.value(inactive);
        // Both branch values must be defined, as the undefined marker must not be compared as a
        // number.
        if (!isConditionFixed(dag, c) && a != kIntUndefined && b != kIntUndefined) switchUseful = down ? b < a : b > a;
    }
    const bool canMove = down ? !dag.isAtLowerBoundDefined(active) : !dag.isAtUpperBoundDefined(active);
    auto moveActive = [&] {
        return down ? dag.pickDecrease(active, decision, seed) : dag.pickIncrease(active, decision, seed);
    };
    if (!canMove) return switchUseful && pickSwitch(dag, c, decision, seed);
    if (!switchUseful) return moveActive();
    // The coin is drawn only when both moves are open, so the single-option paths above leave seed
    // untouched in this method.
    return randomCoin(seed) ? moveActive() : pickSwitch(dag, c, decision, seed);
}

template <typename T>
bool NodeIf<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickDirected(dag, i, decision, seed, true);
}

template <typename T>
bool NodeIf<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickDirected(dag, i, decision, seed, false);
}

template <typename T>
bool NodeIf<T>::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t c = dag.operand(i, 0);
    // With no branch selected, only a change of the condition can give the node a value.
    if (dag.value(c) == kIntUndefined) return dag.pickChange(c, decision, seed);
    const bool thenSelected = dag.value(c) != 0;
    const uint32_t active = dag.operand(i, thenSelected ? 1 : 2);
    const uint32_t inactive = dag.operand(i, thenSelected ? 2 : 1);
    const bool fixed = isConditionFixed(dag, c);
    if (dag.isUndefined(active)) {
        // A fixed condition leaves the branch as the only way out; the short circuit then skips
        // the coin.
        if (fixed || randomCoin(seed)) return dag.pickChange(active, decision, seed);
        return dag.pickChange(c, decision, seed);
    }
    bool differ;
    if constexpr (std::is_same_v<T, double>) {
        differ = !approxEqual(dag.doubleValue(inactive), dag.doubleValue(active), kTolerance);
    } else {
        // Unlike in the directed picks, an undefined unselected branch counts as different, so a
        // flip towards it remains possible.
        differ = dag.value(inactive) == kIntUndefined || dag.value(inactive) != dag.value(active);
    }
    const bool switchUseful = !fixed && differ;
    if (dag.isFixed(active)) return switchUseful && dag.pickChange(c, decision, seed);
    if (!switchUseful) return dag.pickChange(active, decision, seed);
    return randomCoin(seed) ? dag.pickChange(active, decision, seed) : dag.pickChange(c, decision, seed);
}

// The template bodies live in this source file and the header declares these two instantiations
// extern, so other units link against the ones here. Another T needs a line in both places.
template class NodeIf<long long>;
template class NodeIf<double>;

}  // namespace tarvek
