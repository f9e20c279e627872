/*
 * Computes a one-operand mathematical function and steers the search through it. computeTValue
 * reads the operand's tentative value as a double and hands it to apply, where the function is
 * chosen at compile time. The picks choose no decision themselves: they pass the request down to
 * the operand, with a direction where the function has one. The member templates are defined here,
 * so other sources rely on the instantiations at the end.
 */
#include "nodes/NodeMathFunction.h"

#include <cmath>

#include "kernel/KernelError.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

template <MathFunction F>
void NodeMathFunction<F>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 1) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must have exactly one child.");
    }
    // The comparison relies on the order of the value types: boolean and integer come before
    // double, and everything after it is refused.
    if (dag.type(dag.operand(i, 0)) > valueDouble) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child of ", dag.graph().nodeToString(i),
                          " must have an integer or double domain.");
    }
}

// The result type follows F: long long for the three roundings, double otherwise. Round is a floor
// of x + 0.5, so 2.5 gives 3 and -2.5 gives -2. A new enumerator without its own branch would end
// up in that last case.
template <MathFunction F>
typename NodeMathFunction<F>::T NodeMathFunction<F>::apply(double x) {
    if constexpr (F == MathFunction::exp) return safeExp(x);
    else if constexpr (F == MathFunction::log) return safeLog(x);
    else if constexpr (F == MathFunction::sqrt) return safeSqrt(x);
    else if constexpr (F == MathFunction::sin) return safeSin(x);
    else if constexpr (F == MathFunction::cos) return safeCos(x);
    else if constexpr (F == MathFunction::tan) return safeTan(x);
    else if constexpr (F == MathFunction::ceil) return checkedCeil(x);
    else if constexpr (F == MathFunction::floor) return checkedFloor(x);
    // Halves round up, and so does anything within the tolerance below one.
    else return checkedFloor(x + 0.5);
}

template <MathFunction F>
typename NodeMathFunction<F>::T NodeMathFunction<F>::computeTValue(Dag& dag, uint32_t i) {
    const double x = dag.doubleTValue(dag.operand(i, 0));
    if constexpr (F == MathFunction::ceil || F == MathFunction::floor || F == MathFunction::round) {
        // A rounding out of the integer range names its node, which the
        // solve turns into the model expression.
        try {
            return apply(x);
        } catch (KernelError& e) {
            // The error is caught by reference, so the bare throw passes on the same object with
            // the node now set.
            e.setNode(i);
            throw;
        }
    } else {
        return apply(x);
    }
}

template <MathFunction F>
void NodeMathFunction<F>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (F == MathFunction::exp) visitor.visitDoubleExp(*this, i);
    else if constexpr (F == MathFunction::log) visitor.visitDoubleLog(*this, i);
    else if constexpr (F == MathFunction::sqrt) visitor.visitDoubleSqrt(*this, i);
    else if constexpr (F == MathFunction::sin) visitor.visitDoubleSin(*this, i);
    else if constexpr (F == MathFunction::cos) visitor.visitDoubleCos(*this, i);
    else if constexpr (F == MathFunction::tan) visitor.visitDoubleTan(*this, i);
    else if constexpr (F == MathFunction::ceil) visitor.visitDoubleCeil(*this, i);
    else if constexpr (F == MathFunction::floor) visitor.visitDoubleFloor(*this, i);
    else visitor.visitDoubleRound(*this, i);
}

namespace {

// Sine and cosine turn, and tangent falls back at each pole, so a larger operand need not give a
// larger value.
constexpr bool isPeriodic(MathFunction f) {
    return f == MathFunction::sin || f == MathFunction::cos || f == MathFunction::tan;
}

constexpr bool isRounding(MathFunction f) {
    return f == MathFunction::ceil || f == MathFunction::floor || f == MathFunction::round;
}

}  // namespace

// The monotone functions pass the direction through; the periodic ones
// cannot tell a direction and ask for any change; the roundings do not test
// for an undefined value.
template <MathFunction F>
bool NodeMathFunction<F>::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t a = dag.operand(i, 0);
    if constexpr (!isRounding(F)) {
        // False is returned before the operand is asked. A log node made undefined by a negative
        // operand therefore gets out through pickChange, not through the directed picks.
        if (dag.isUndefined(i)) return false;
    }
    if constexpr (isPeriodic(F)) return dag.pickChange(a, decision, seed);
    else return dag.pickDecrease(a, decision, seed);
}

// Raising the operand does not guarantee a higher value: with ceil, a rise from 2.1 to 2.4 leaves
// the result at 3.
template <MathFunction F>
bool NodeMathFunction<F>::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t a = dag.operand(i, 0);
    if constexpr (!isRounding(F)) {
        if (dag.isUndefined(i)) return false;
    }
    if constexpr (isPeriodic(F)) return dag.pickChange(a, decision, seed);
    else return dag.pickIncrease(a, decision, seed);
}

// There is no test for an undefined node here, so an undefined value can still be moved.
template <MathFunction F>
bool NodeMathFunction<F>::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t a = dag.operand(i, 0);
    if constexpr (F == MathFunction::log) {
        // A negative operand has no logarithm: only a rise can help.
        const double x = dag.doubleTValue(a);
        // An operand of -3 is sent upwards. One within the tolerance of 0 counts as 0 and takes
        // the undirected pick below, as does NaN.
        if (!std::isnan(x) && x < 0.0 && !approxEqual(x, 0.0, kTolerance)) return dag.pickIncrease(a, decision, seed);
    }
    // checkChildren allows exactly one operand, so the random choice can only fall on operand 0.
    if constexpr (F == MathFunction::ceil) return dag.pickChangeRandomOperand(i, decision, seed);
    else return dag.pickChange(a, decision, seed);
}

// The header declares these same nine instantiations extern, so users of the classes link against
// the ones here. A function added to the enum needs a line in both places, or its members stay
// undefined at link time.
template class NodeMathFunction<MathFunction::exp>;
template class NodeMathFunction<MathFunction::log>;
template class NodeMathFunction<MathFunction::sqrt>;
template class NodeMathFunction<MathFunction::sin>;
template class NodeMathFunction<MathFunction::cos>;
template class NodeMathFunction<MathFunction::tan>;
template class NodeMathFunction<MathFunction::ceil>;
template class NodeMathFunction<MathFunction::floor>;
template class NodeMathFunction<MathFunction::round>;

}  // namespace tarvek
