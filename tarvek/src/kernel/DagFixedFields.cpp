/*
 * Appends nodes to the flat graph arrays, narrows their bounds and answers questions about the
 * finished graph. The unary, constant and coefficient helpers all go through addNode, which keeps
 * the start offsets in step with the operand and coefficient buffers. Bounds are stored as 64-bit
 * words whose meaning depends on valueType, so tightenBounds and the bound readers need the
 * per-node type and bound arrays to be filled first. The horizon functions read those same bounds
 * to decide which sides of a decision are open. The statistics read what closing the graph and
 * buildRules have left in the shared fields.
 */
#include "kernel/DagFixedFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>

#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Logger.h"
#include "kernel/ValueWord.h"

namespace tarvek {

DagFixedFields::DagFixedFields() {
    // Row n spans start[n] to start[n + 1], so each offset array holds one entry more than there
    // are nodes. The leading 0 is the start of node 0; addNode pushes only row ends.
    operandStart.push_back(0);
    coefficientStart.push_back(0);
}

DagFixedFields::~DagFixedFields() = default;

// Pointers from structureOf and spans from the accessors dangle after this call. The logger and
// constArrayShapes pointers, which are not owned, keep their values.
void DagFixedFields::clear() {
    structures.clear();
    nodeCount = 0;
    constraints.clear();
    objectives.clear();
    auxiliaryRoots.clear();
    directionNodes.clear();
    directions.clear();
    rankStart.clear();
    rankNodes.clear();
    constraintIndex.clear();
    rank.clear();
    lowerBound.clear();
    upperBound.clear();
    conditionalNodes.clear();
    objectiveLevelMask.clear();
    valueType.clear();
    coefficients.clear();
    // Not a plain clear: the leading 0 must survive, or the next addNode would write its row end
    // where node 0 expects its row start.
    coefficientStart.assign(1, 0);
    kind.clear();
    kindCount.clear();
    argumentDependent.clear();
    functionBodyStart.clear();
    functionBodyNodes.clear();
    classification = NodeClassification();
    booleanDecisions = integerDecisions = floatDecisions = listDecisions = NodeClass();
    functions = constantArrays = arrays = auxiliaryNodes = expressions = NodeClass();
    expressionClasses = scalarDecisionClasses = decisionClasses = NodeClassList();
    operandStart.assign(1, 0);
    operands.clear();
    successorCount.clear();
    successorStart.clear();
    successors.clear();
    successorPosition.clear();
    lastPriority = 1;
    lastUsedPriority = 0;
    approximatedConstants = false;
    searchHorizon = kUnsetSearchHorizon;
    priority.clear();
    priorityCount.clear();
    ruleSet.clear();
    ruleCount = 0;
    collectionNodes.clear();
}

// The spans must not view this graph's own operands or coefficients, because the inserts may
// reallocate those buffers. Offsets are 32-bit signed, which limits the total length of each
// buffer.
uint32_t DagFixedFields::addNode(uint8_t nodeKind, std::span<const uint32_t> nodeOperands,
                                 std::span<const int64_t> nodeCoefficients) {
    kind.push_back(nodeKind);
    coefficients.insert(coefficients.end(), nodeCoefficients.begin(), nodeCoefficients.end());
    operands.insert(operands.end(), nodeOperands.begin(), nodeOperands.end());
    // Pushed after the insert, so the size is the end of this row and the start of the next. A
    // first node with two operands turns operandStart from {0} into {0, 2}, and operandCount(0)
    // gives 2 - 0 = 2.
    coefficientStart.push_back(static_cast<int32_t>(coefficients.size()));
    operandStart.push_back(static_cast<int32_t>(operands.size()));
    return nodeCount++;
}

uint32_t DagFixedFields::addUnaryNode(uint8_t nodeKind, uint32_t operand) {
    return addNode(nodeKind, std::span<const uint32_t>(&operand, 1), {});
}

// The span views the parameter itself, which is enough because addNode copies the value before
// returning.
uint32_t DagFixedFields::addIntConstant(int64_t value) {
    return addNode(kindConstant, {}, std::span<const int64_t>(&value, 1));
}

uint32_t DagFixedFields::addDoubleConstant(double value) {
    const int64_t word = doubleToWord(truncate(value));
    return addNode(kindDoubleConstant, {}, std::span<const int64_t>(&word, 1));
}

uint32_t DagFixedFields::addCoefficientNode(uint8_t nodeKind, std::span<const uint32_t> nodeOperands,
                                            int64_t coefficient) {
    return addNode(nodeKind, nodeOperands, std::span<const int64_t>(&coefficient, 1));
}

// The two lists run in parallel: the direction of objectives[i] is directions[i].
void DagFixedFields::addObjective(uint32_t node, int32_t direction) {
    directions.push_back(direction);
    objectives.push_back(node);
}

void DagFixedFields::addStructure(NodeStructure* structure, std::vector<int64_t>& nodeCoefficients) {
    // Owned before anything can throw, so a failing push_back still frees the structure.
    std::unique_ptr<NodeStructure> owned(structure);
    // Read before the structure is pushed, so the size is its future index: with three structures
    // present the fourth gets 3. structureOf looks at a node's first coefficient, so the list
    // should be empty when passed here.
    nodeCoefficients.push_back(static_cast<int64_t>(structures.size()));
    structures.push_back(std::move(owned));
}

// One node of an unlisted kind settles the answer as false; a graph without nodes gives true.
bool DagFixedFields::isLinearModel() const {
    for (uint32_t node = 0; node < nodeCount; ++node) {
        const uint8_t k = kind[node];
        if (isDecisionKind(k) || isConstantKind(k)) continue;
        switch (k) {
            case kindSum:
            case kindScalarSum:
            case kindDoubleSum:
            case kindDoubleScalarSum:
            case kindEq:
            case kindGeq:
            case kindGt:
            case kindLeq:
            case kindLt:
            case kindDoubleEq:
            case kindDoubleGeq:
            case kindDoubleGt:
            case kindDoubleLeq:
            case kindDoubleLt:
                continue;
            case kindProduct:
            case kindDoubleProduct:
                // A constant factor times one term ("capacity * open"):
                // the close folds the constants into the coefficient.
                if (operandCount(node) == 1) continue;
                // Reached by a product of several operands, and also by one with no operand at
                // all.
                return false;
            default:
                return false;
        }
    }
    return true;
}

bool DagFixedFields::isExpressionNode(uint32_t node) const {
    switch (kind[node]) {
        case kindBoolean:
        case kindInteger:
        case kindFloat:
        case kindConstant:
        case kindBooleanConstArray:
        case kindIntConstArray:
        case kindDoubleConstArray:
        case kindDoubleConstant:
        case kindExternal:
        case kindList:
        case kindBoolFunArg:
        case kindIntFunArg:
        case kindDoubleFunArg:
            return false;
        case kindKnapsack:
        case kindDoubleKnapsack:
            // A knapsack counts as an expression only when it has operands; an empty one is
            // treated like the leaves above.
            return operandCount(node) != 0;
        default:
            return true;
    }
}

std::string DagFixedFields::nodeToString(uint32_t node) const {
    std::string text;
    // constraintIndex holds -1 for a node that is not a constraint. While it is still empty, the
    // constraint list is searched instead, so the text is also right before the graph is closed.
    if (!constraintIndex.empty() && constraintIndex[node] != -1) text = "Constraint:";
    else if (constraintIndex.empty()) {
        for (uint32_t c : constraints)
            if (c == node) {
                text = "Constraint:";
                break;
            }
    }
    text += kindName(kind[node]);
    return text;
}

void DagFixedFields::tightenBounds(uint32_t node, int64_t lower, int64_t upper) {
    switch (valueType[node]) {
        case valueBoolean:
        case valueInteger:
            // One undefined side discards the whole call, whereas the double case below treats its
            // sides separately.
            if (lower == kIntUndefined || upper == kIntUndefined) return;
            // Crossed bounds are stored as they come: [0, 5] tightened with [7, 9] becomes lower
            // 7, upper 5.
            if (lower > lowerBound[node]) lowerBound[node] = lower;
            if (upper < upperBound[node]) upperBound[node] = upper;
            return;
        case valueDouble: {
            // Each side on its own: an infinite (or NaN) side tightens
            // nothing, and the other side still does, so that a float in
            // [0, +inf) keeps its lower bound.
            const double lo = wordToDouble(lower);
            const double hi = wordToDouble(upper);
            // A node collapsed before keeps narrowing the range it had, not
            // the single value it was given.
            const auto collapsed = collapsedRanges.find(node);
            double rangeLower = collapsed != collapsedRanges.end() ? collapsed->second.first : wordToDouble(lowerBound[node]);
            double rangeUpper = collapsed != collapsedRanges.end() ? collapsed->second.second : wordToDouble(upperBound[node]);
            if (std::isfinite(lo) && lo > wordToDouble(lowerBound[node])) lowerBound[node] = lower;
            if (std::isfinite(hi) && hi < wordToDouble(upperBound[node])) upperBound[node] = upper;
            if (std::isfinite(lo) && lo > rangeLower) rangeLower = lo;
            if (std::isfinite(hi) && hi < rangeUpper) rangeUpper = hi;
            // Say the bounds are [2, 2 + e] with e inside the tolerance: both become 2, and
            // collapsedRanges keeps {2, 2 + e}. A later lower bound of 2 + e/2 moves the stored
            // value there and narrows the kept range to {2 + e/2, 2 + e}.
            if (approxEqual(wordToDouble(lowerBound[node]), wordToDouble(upperBound[node]), kTolerance)) {
                upperBound[node] = lowerBound[node];
                // A range that is exactly one value loses nothing by collapsing, so it gets no
                // entry. Bounds may have crossed by less than the tolerance; min and max keep the
                // pair in order.
                if (rangeLower != rangeUpper)
                    collapsedRanges[node] = {std::min(rangeLower, rangeUpper), std::max(rangeLower, rangeUpper)};
            }
            return;
        }
        default:
            return;
    }
}

bool DagFixedFields::collapsedRange(uint32_t node, double& lower, double& upper) const {
    const auto it = collapsedRanges.find(node);
    if (it == collapsedRanges.end()) return false;
    lower = it->second.first;
    upper = it->second.second;
    return true;
}

// Needs valueType, since the same word reads differently as an integer code and as a double.
double DagFixedFields::doubleLowerBound(uint32_t node) const {
    const uint8_t type = valueType[node];
    return type == valueBoolean || type == valueInteger ? boundToDouble(lowerBound[node]) : wordToDouble(lowerBound[node]);
}

double DagFixedFields::doubleUpperBound(uint32_t node) const {
    const uint8_t type = valueType[node];
    return type == valueBoolean || type == valueInteger ? boundToDouble(upperBound[node]) : wordToDouble(upperBound[node]);
}

// With a horizon of 1000 and no upper bound, x = 5000 becomes 1000 if the committed value is 5,
// but 2000 if it is 2000. A side with a finite bound is not clamped here, so x may still lie
// beyond that bound.
double DagFixedFields::withinSearchHorizon(uint32_t node, double x, double committed) const {
    if (wordToDouble(upperBound[node]) >= kUnsetSearchHorizon) x = std::min(x, std::max(searchHorizon, committed));
    if (wordToDouble(lowerBound[node]) <= -kUnsetSearchHorizon) x = std::max(x, std::min(-searchHorizon, committed));
    return x;
}

int64_t DagFixedFields::withinSearchHorizon(uint32_t node, int64_t x, int64_t committed) const {
    // The unset horizon of 1e300 does not fit an int64_t, and converting it would be undefined.
    // The cap at 2^62 fits and can also be negated.
    const auto horizon = static_cast<int64_t>(std::min(searchHorizon, 0x1p62));
    // Only the exact infinity code counts as open; a finite bound, however large, leaves x alone
    // on that side.
    if (upperBound[node] == kIntPlusInfinity) x = std::min(x, std::max(horizon, committed));
    if (lowerBound[node] == kIntMinusInfinity) x = std::max(x, std::min(-horizon, committed));
    return x;
}

void DagFixedFields::buildRules(int32_t rulesSize) {
    // Tested before the extraction, so a refused size leaves ruleSet and ruleCount unchanged.
    if (rulesSize < 0 || rulesSize == 1)
        throw kernelError(QZ_ERROR_INTERNAL, "Invalid value (", rulesSize,
                          ") for advanced parameter rulesSize : must be 0 or strictly larger than 1.");
    ruleSet.extract(*this, rulesSize);
    ruleCount = ruleSet.size();
}

void DagFixedFields::printStatistics(std::ostream& out) const {
    out << "Kernel dag statistics :" << std::endl;
    out << "  nodes=" << nodeCount << std::endl;
    out << "  variables=" << decisionClasses.count(-1) << std::endl;
    out << "  constraints=" << constraints.size() << std::endl;
    out << "  objectives=" << objectives.size() << std::endl;
    // Widened to signed before subtracting, so a graph without ranks prints -1 instead of wrapping
    // around to 4294967295.
    out << "  maxRank=" << static_cast<int64_t>(rankCount()) - 1 << std::endl;
    out << "  nbOperands=" << operands.size() << std::endl;
    for (size_t k = 0; k < kindCount.size(); ++k)
        if (kindCount[k] != 0) out << "  " << kindName(static_cast<uint32_t>(k)) << "=" << kindCount[k] << std::endl;
    if (ruleCount > 0) out << "  rules=" << ruleCount << std::endl;
    out << "Nodes by priority: ";
    for (int32_t count : priorityCount) out << count << ", ";
    out << std::endl;
}

std::string DagFixedFields::statisticsText() const {
    std::ostringstream out;
    printStatistics(out);
    return out.str();
}

// Silent without a logger or at verbosity below 1. The newline is written only for the last
// message of a series.
void DagFixedFields::progress(const char* text, bool last) const {
    if (logger == nullptr || logger->verbosity() < 1) return;
    logger->writeProgress(text);
    if (last) logger->write("\n");
}

}  // namespace tarvek
