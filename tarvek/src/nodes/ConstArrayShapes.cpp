/*
 * Scans the constant and variable arrays of a graph once and keeps the answers in bitsets and
 * index vectors for cheap lookup. Two different indexings are in use: the decision arrays and
 * terms are stored by node, the monotonicity and turning points by position among the constant
 * arrays. The queries take a node, translate it to its position and only then read the stored
 * result, so the matching compute method must have run before. All shape scans reduce an array to
 * the directions between neighbouring elements and skip flat steps.
 */
#include "nodes/ConstArrayShapes.h"

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/ValueWord.h"

namespace tarvek {

namespace {

// Direction of a scan step.
enum Step : int8_t { stepFall = -1, stepNone = 0, stepRise = 1 };

// A comparison with NaN is false both ways, so a step from or to NaN counts as flat.
Step stepOf(double previous, double next) {
    if (next > previous) return stepRise;
    if (next < previous) return stepFall;
    return stepNone;
}

}  // namespace

ConstArrayShapes::ConstArrayShapes(const DagFixedFields& g) : graph(&g) {}

uint32_t ConstArrayShapes::positionCount() const {
    return static_cast<uint32_t>(graph->constantArrays.size(graph->lastPriority));
}

// Kind and class membership are both tested before the rank is asked for, so indexOf is called for
// members only.
int32_t ConstArrayShapes::position(uint32_t node) const {
    if (!isConstArrayKind(graph->kind[node]) || !graph->constantArrays.contains(node)) return -1;
    return graph->constantArrays.indexOf(node);
}

// Coefficients are stored as 64-bit words; in a double array the word holds the bits of a double
// and must be decoded, not converted.
double ConstArrayShapes::element(uint32_t node, uint32_t k) const {
    const int64_t word = graph->coefficientsOf(node)[k];
    if (graph->kind[node] == kindDoubleConstArray) return wordToDouble(word);
    return static_cast<double>(word);
}

// A single element has no step to its neighbour, hence no direction; such arrays keep the default
// answers.
bool ConstArrayShapes::isShapedArray(uint32_t node) const {
    return isConstArrayKind(graph->kind[node]) && graph->coefficientCount(node) >= 2;
}

void ConstArrayShapes::computeDecisionArrays() {
    decisionArrays.assign(graph->nodeCount, false);
    for (uint32_t i = 0; i < graph->nodeCount; ++i) {
        const uint8_t k = graph->kind[i];
        if (isConstArrayKind(k)) {
            decisionArrays.set(i);
        } else if (k == kindBooleanArray || k == kindIntArray || k == kindDoubleArray) {
            // Starts true, so a variable array without operands qualifies as well. One operand
            // that is neither constant nor decision is enough to reject the array.
            bool all = true;
            for (uint32_t operand : graph->operandsOf(i)) {
                const uint8_t ok = graph->kind[operand];
                if (!isConstantKind(ok) && !isDecisionKind(ok)) {
                    all = false;
                    break;
                }
            }
            if (all) decisionArrays.set(i);
        }
    }
}

// The array pass has to be complete first, because the at-expressions below look up their array
// operand in decisionArrays.
void ConstArrayShapes::computeDecisionTerms() {
    computeDecisionArrays();
    decisionTerms.assign(graph->nodeCount, false);
    for (uint32_t i = 0; i < graph->nodeCount; ++i) {
        const uint8_t k = graph->kind[i];
        // Both accepted forms are binary: array and index, or two factors. A product of three
        // decisions is therefore no simple term.
        if (graph->operandCount(i) != 2) continue;
        const auto operands = graph->operandsOf(i);
        if (k == kindAt || k == kindDoubleAt) {
            const uint8_t indexKind = graph->kind[operands[1]];
            if ((indexKind == kindBoolean || indexKind == kindInteger) && decisionArrays.test(operands[0])) {
                decisionTerms.set(i);
            }
        } else if (k == kindProduct || k == kindDoubleProduct) {
            const uint8_t a = graph->kind[operands[0]];
            const uint8_t b = graph->kind[operands[1]];
            // Two integer decisions do not qualify: at least one factor must be boolean, on either
            // side.
            if (isDecisionKind(a) && isDecisionKind(b) && (a == kindBoolean || b == kindBoolean)) {
                decisionTerms.set(i);
            }
        }
    }
}

// The first step that is not flat fixes the direction and a later opposite one cancels it. 1, 1,
// 3, 7 is increasing; 1, 3, 2 ends with no direction, and so does 4, 4, 4, so neither bit is set
// for them.
void ConstArrayShapes::computeMonotonicity() {
    const uint32_t count = positionCount();
    isIncreasing.assign(count, false);
    isDecreasing.assign(count, false);
    for (uint32_t p = 0; p < count; ++p) {
        const uint32_t a = graph->constantArrays.node(p);
        if (!isShapedArray(a)) continue;
        Step direction = stepNone;
        const uint32_t n = graph->coefficientCount(a);
        for (uint32_t k = 0; k + 1 < n; ++k) {
            const Step s = stepOf(element(a, k), element(a, k + 1));
            if (s == stepNone) continue;
            if (direction == stepNone) {
                direction = s;
            } else if (direction != s) {
                // Resetting the direction before leaving keeps both tests after the loop false.
                direction = stepNone;
                break;
            }
        }
        if (direction == stepRise) isIncreasing.set(p);
        if (direction == stepFall) isDecreasing.set(p);
    }
}

// Allows one change of direction. In 5, 3, 3, 4 the first step falls, the second is flat and the
// third, at k = 2, rises: the minimum index is 2, the last element of the flat bottom. A monotone
// array never turns and keeps -1.
void ConstArrayShapes::computeTurns() {
    const uint32_t count = positionCount();
    minimumIndex.assign(count, -1);
    maximumIndex.assign(count, -1);
    for (uint32_t p = 0; p < count; ++p) {
        const uint32_t a = graph->constantArrays.node(p);
        if (!isShapedArray(a)) continue;
        Step first = stepNone;
        int32_t turn = -1;
        bool unimodal = true;
        const uint32_t n = graph->coefficientCount(a);
        for (uint32_t k = 0; k + 1 < n; ++k) {
            const Step s = stepOf(element(a, k), element(a, k + 1));
            if (s == stepNone) continue;
            if (first == stepNone) {
                first = s;
            } else if (s != first) {
                if (turn == -1) turn = static_cast<int32_t>(k);
            } else if (turn != -1) {
                // A step back in the first direction after the turn means a second change, as in
                // 5, 2, 4, 1; the array then gets no turning point.
                unimodal = false;
                break;
            }
        }
        if (!unimodal) continue;
        if (first == stepFall) minimumIndex[p] = turn;
        if (first == stepRise) maximumIndex[p] = turn;
    }
}

bool ConstArrayShapes::isMonotone(uint32_t node) const {
    const int32_t p = position(node);
    return p >= 0 && (isIncreasing.test(static_cast<uint32_t>(p)) || isDecreasing.test(static_cast<uint32_t>(p)));
}

bool ConstArrayShapes::isIncreasingArray(uint32_t node) const {
    const int32_t p = position(node);
    return p >= 0 && isIncreasing.test(static_cast<uint32_t>(p));
}

bool ConstArrayShapes::isDecreasingArray(uint32_t node) const {
    const int32_t p = position(node);
    return p >= 0 && isDecreasing.test(static_cast<uint32_t>(p));
}

// The result -1 covers several cases alike: no constant array, a monotone or flat one, one that
// rises first, or one with more than one turn.
int32_t ConstArrayShapes::minimumIndexOf(uint32_t node) const {
    const int32_t p = position(node);
    return p >= 0 ? minimumIndex[static_cast<size_t>(p)] : -1;
}

int32_t ConstArrayShapes::maximumIndexOf(uint32_t node) const {
    const int32_t p = position(node);
    return p >= 0 ? maximumIndex[static_cast<size_t>(p)] : -1;
}

}  // namespace tarvek
