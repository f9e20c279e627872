/*
 * Checks, evaluates and steers an expression that selects an array element through one or more
 * indices. Evaluation resolves the path to the innermost array and then reads the element at the
 * last index, using tentative values. The directed picks share one routine that works on the
 * committed state: on a constant array it moves an index, on an array of operands it may move the
 * selected element instead. Every pick hands the move on to an operand or an element, which fills
 * in the decision.
 */
#include "nodes/NodeAt.h"

#include <cmath>
#include <limits>

#include "kernel/KernelError.h"
#include "nodes/ConstArrayShapes.h"
#include "nodes/NodeVisitor.h"
#include "search/Random.h"

namespace tarvek {

namespace {


}  // namespace

// Operand 0 must be an array and the others integer or boolean indices. The messages count
// children from 1, so operand k is reported as child k + 1.
template <typename T>
void NodeAt<T>::checkChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    const uint32_t n = dag.operandCount(i);
    if (n < 2) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must have at least two children.");
    }
    for (uint32_t k = 1; k < n; ++k) {
        if (dag.type(dag.operand(i, k)) > valueInteger) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", k + 1, " of ", g.nodeToString(i), " be an integer.");
        }
    }
    const uint8_t arrayKind = g.kind[dag.operand(i, 0)];
    if (!isArrayKind(arrayKind)) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", g.nodeToString(i), " be an array.");
    }
    if (n == 2) {
        // With a single index the element is the result itself, so an integer node refuses the two
        // double array kinds, while a double node also accepts integer arrays.
        if constexpr (!std::is_same_v<T, double>) {
            if (arrayKind == kindDoubleArray || arrayKind == kindDoubleConstArray) {
                throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", g.nodeToString(i),
                                  " with two children must be an array of integers.");
            }
        }
    } else if (arrayKind != kindArrayOfArrays) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", g.nodeToString(i),
                          " with 3 children or more must be an array of arrays.");
    }
}

template <typename T>
T NodeAt<T>::computeTValue(Dag& dag, uint32_t i) {
    // The last index is read apart from the path because it selects inside the resolved array; the
    // indices before it choose which array that is.
    const int64_t j = dag.tValue(dag.operand(i, dag.operandCount(i) - 1));
    if constexpr (std::is_same_v<T, double>) {
        const uint32_t a = dag.resolveArrayT(i);
        if (a == Dag::kNoArray) return std::numeric_limits<double>::quiet_NaN();
        return dag.arrayElementDoubleTValue(a, j);
    } else {
        const uint32_t a = dag.resolveIntArrayT(i);
        if (a == Dag::kNoArray) return kIntUndefined;
        return dag.intArrayElementTValue(a, j);
    }
}

template <typename T>
void NodeAt<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitAtDouble(*this, i);
    else visitor.visitAtInt(*this, i);
}

template <typename T>
bool NodeAt<T>::pickDirected(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed, bool down) {
    // An undefined value has no direction to move in, so the pick fails here; pickChange has no
    // such test.
    if (dag.isUndefined(i)) return false;
    const DagFixedFields& g = dag.graph();
    const uint32_t a = std::is_same_v<T, double> ? dag.resolveArray(i) : dag.resolveIntArray(i);
    const uint32_t last = dag.operand(i, dag.operandCount(i) - 1);
    const int64_t j = dag.value(last);
    if (a != Dag::kNoArray && g.isValidIndex(a, j)) {
        if (isConstArrayKind(g.kind[a])) {
            const uint32_t c = g.randomIndexOperand(i, seed);
            // The array's shape says how the last index acts on the value. For an outer index,
            // which switches arrays, no direction is known and a plain change is asked for.
            if (c != last) return dag.pickChange(c, decision, seed);
            auto towards = [&](bool lower) {
                return lower ? dag.pickDecrease(c, decision, seed) : dag.pickIncrease(c, decision, seed);
            };
            const ConstArrayShapes* shapes = g.constArrayShapes;
            if (shapes == nullptr) return dag.pickChange(c, decision, seed);
            // In the increasing array 2, 5, 9 with j = 1, going down lowers the index towards 2
            // and going up raises it towards 9. A decreasing array reverses both.
            if (shapes->isIncreasingArray(a)) return towards(down);
            if (shapes->isDecreasingArray(a)) return towards(!down);
            // Towards the valley to go down, towards the peak to go up.
            const int32_t turn = down ? shapes->minimumIndexOf(a) : shapes->maximumIndexOf(a);
            // With the minimum at position 3, going down from j = 5 lowers the index and from j =
            // 1 raises it. At the turn itself neither side is better, so the index just changes.
            if (turn == -1 || j == turn) return dag.pickChange(c, decision, seed);
            return towards(j > turn);
        }
        const uint32_t e = dag.operand(a, static_cast<uint32_t>(j));
        bool movable;
        if constexpr (std::is_same_v<T, double>) {
            movable = down ? !dag.isAtLowerBound(e) : !dag.isAtUpperBound(e);
        } else {
            movable = down ? dag.value(e) > dag.lowerBound(e) : dag.value(e) < dag.upperBound(e);
        }
        // The random number is drawn only for an element that can still move the wanted way; when
        // the draw fails, control falls through to changing an index.
        if (movable && (nextRandom(seed) >> 31) == 0) {
            return down ? dag.pickDecrease(e, decision, seed) : dag.pickIncrease(e, decision, seed);
        }
    }
    return dag.pickChange(g.randomIndexOperand(i, seed), decision, seed);
}

template <typename T>
bool NodeAt<T>::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickDirected(dag, i, decision, seed, true);
}

template <typename T>
bool NodeAt<T>::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickDirected(dag, i, decision, seed, false);
}

template <typename T>
bool NodeAt<T>::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    const DagFixedFields& g = dag.graph();
    const uint32_t a = std::is_same_v<T, double> ? dag.resolveArrayT(i) : dag.resolveIntArrayT(i);
    const int64_t j = dag.value(dag.operand(i, dag.operandCount(i) - 1));
    // Constant arrays are left out because their elements are coefficients, not operands that
    // could be picked. An invalid index also leads to the last line, where changing an index may
    // repair the path.
    if (a != Dag::kNoArray && !isConstArrayKind(g.kind[a]) && g.isValidIndex(a, j)) {
        const uint32_t e = dag.operand(a, static_cast<uint32_t>(j));
        if (!dag.isFixed(e) && (nextRandom(seed) >> 31) == 0) return dag.pickChange(e, decision, seed);
    }
    return dag.pickChange(g.randomIndexOperand(i, seed), decision, seed);
}

// The member definitions live in this file and the header declares these instances extern, so
// another T needs a line in both places.
template class NodeAt<long long>;
template class NodeAt<double>;

}  // namespace tarvek
