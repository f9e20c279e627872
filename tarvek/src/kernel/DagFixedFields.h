#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/Bitset.h"
#include "kernel/NodeClassification.h"
#include "kernel/NodeKind.h"
#include "kernel/NodeStructure.h"
#include "structures/RuleSet.h"

namespace tarvek {

class Logger;
class ConstArrayShapes;

// The kernel graph: a closed model as a directed acyclic graph of nodes in
// flat arrays indexed by node. It is filled once at model close (append
// operations, operands always before their users), closed in two stages, and
// read afterwards by every search thread without locking.
//
// Per-node data lives in struct-of-arrays form; operands, coefficients and
// successors are compressed rows (start offsets plus one flat buffer).
class DagFixedFields {
public:
    DagFixedFields();
    ~DagFixedFields();
    DagFixedFields(const DagFixedFields&) = delete;
    DagFixedFields& operator=(const DagFixedFields&) = delete;

    // Deletes the structures and returns the graph to its empty state.
    void clear();

    // --- Appending (before closeGraph; no argument is checked) ---

    // Appends a node and returns its index.
    uint32_t addNode(uint8_t kind, std::span<const uint32_t> operands, std::span<const int64_t> coefficients);
    uint32_t addNode(uint8_t kind, std::initializer_list<uint32_t> operands,
                     std::initializer_list<int64_t> coefficients = {}) {
        return addNode(kind, std::span<const uint32_t>(operands.begin(), operands.size()),
                       std::span<const int64_t>(coefficients.begin(), coefficients.size()));
    }
    uint32_t addUnaryNode(uint8_t kind, uint32_t operand);
    uint32_t addIntConstant(int64_t value);
    // The stored value is truncate(value).
    uint32_t addDoubleConstant(double value);
    uint32_t addCoefficientNode(uint8_t kind, std::span<const uint32_t> operands, int64_t coefficient);
    void addObjective(uint32_t node, int32_t direction);
    // Takes ownership of the structure and appends its index to the
    // coefficient list of the node the caller is about to add.
    void addStructure(NodeStructure* structure, std::vector<int64_t>& coefficients);

    // --- Closing ---

    // Derives levels, kind counts, constraint positions, operand order,
    // successors, ranks, value types, initial bounds and conditional nodes.
    void closeGraph(int32_t maxPriority);
    // Intersects a node's bounds with [lower, upper] (words in the node's encoding).
    void tightenBounds(uint32_t node, int64_t lower, int64_t upper);
    // Derives priorities, the classification, user-function bodies and the
    // priority order of successors, then closes the structures.
    void closeSearchData();
    // Checks the rule size and extracts the implication rules (none for 0).
    void buildRules(int32_t rulesSize);

    // --- Queries ---

    const char* kindName(uint32_t kind) const { return nodeKindName(kind); }
    std::string nodeToString(uint32_t node) const;
    bool isFunctionNode(uint32_t node) const { return isUserFunctionKind(kind[node]); }
    bool isExpressionNode(uint32_t node) const;
    bool isAuxiliaryNode(uint32_t node) const { return auxiliaryNodes.contains(node); }

    uint32_t operandCount(uint32_t node) const { return static_cast<uint32_t>(operandStart[node + 1] - operandStart[node]); }
    std::span<const uint32_t> operandsOf(uint32_t node) const {
        return {operands.data() + operandStart[node], operandCount(node)};
    }
    uint32_t coefficientCount(uint32_t node) const {
        return static_cast<uint32_t>(coefficientStart[node + 1] - coefficientStart[node]);
    }
    std::span<const int64_t> coefficientsOf(uint32_t node) const {
        return {coefficients.data() + coefficientStart[node], coefficientCount(node)};
    }
    // Number of successors of the node whose priority is at most level k;
    // k = lastPriority gives all of them.
    int32_t successorCountAt(uint32_t node, uint32_t k) const {
        return successorCount[static_cast<size_t>(node) * (lastPriority + 1) + k];
    }
    std::span<const uint32_t> successorsOf(uint32_t node) const {
        return {successors.data() + successorStart[node], static_cast<size_t>(successorCountAt(node, lastPriority))};
    }
    std::span<const uint32_t> successorPositionsOf(uint32_t node) const {
        return {successorPosition.data() + successorStart[node], static_cast<size_t>(successorCountAt(node, lastPriority))};
    }
    // Nodes of rank r in increasing index; there are rankCount() ranks.
    uint32_t rankCount() const { return rankStart.empty() ? 0 : static_cast<uint32_t>(rankStart.size() - 1); }
    std::span<const uint32_t> nodesOfRank(uint32_t r) const {
        return {rankNodes.data() + rankStart[r], rankStart[r + 1] - rankStart[r]};
    }
    // Body of the f-th function of the functions class.
    std::span<const uint32_t> functionBody(uint32_t f) const {
        return {functionBodyNodes.data() + functionBodyStart[f], functionBodyStart[f + 1] - functionBodyStart[f]};
    }
    NodeStructure* structureOf(uint32_t node) const {
        return structures[static_cast<size_t>(coefficients[coefficientStart[node]])].get();
    }

    // Whether v indexes an element of array node a: defined, not negative and
    // below the element count (constants for constant arrays, operands otherwise).
    bool isValidIndex(uint32_t a, int64_t v) const;
    // One of the index operands (operands 1 ..) of at-node i, drawn from the
    // generator when there are several.
    uint32_t randomIndexOperand(uint32_t i, uint32_t& seed) const;

    // Whether the graph has a boolean, integer or float decision: only then
    // can a linear relaxation of it be built.
    bool needsLpBuilder() const { return scalarDecisionClasses.count(-1) > 0; }

    // Whether every node is a decision, a constant, a sum, a comparison of
    // the linear kinds (equal, at least, greater, at most, less) or a
    // constant times one term: a model the LP of the current solution
    // describes wholly.
    bool isLinearModel() const;

    // Bounds read as doubles: integer codes through boundToDouble.
    double doubleLowerBound(uint32_t node) const;
    double doubleUpperBound(uint32_t node) const;
    // Value x for decision node, kept within the search horizon on a side
    // without bound, unless the committed value already lies farther: a
    // move never carries a decision past the horizon, nor farther past it.
    double withinSearchHorizon(uint32_t node, double x, double committed) const;
    int64_t withinSearchHorizon(uint32_t node, int64_t x, int64_t committed) const;
    // The range a double node's bounds held before tightenBounds made them
    // one value because they agreed within the tolerance: the search works
    // to that tolerance, but an exact relaxation must not lose the values
    // between them. False (range untouched) for a node never so collapsed.
    bool collapsedRange(uint32_t node, double& lower, double& upper) const;

    void printStatistics(std::ostream& out) const;
    std::string statisticsText() const;

    // --- Data ---

    uint32_t nodeCount = 0;
    std::vector<uint32_t> constraints;
    std::vector<uint32_t> objectives;
    std::vector<uint32_t> auxiliaryRoots;
    // The nodes a direction pattern made of a decision the objectives push
    // one way only: the minimum of its upper bounds (the maximum of its
    // lower ones), with the rounding of an integer decision, or the
    // conjunction (disjunction) of boolean bounds. Every use of such a node
    // wants it at that extreme, so a relaxation may carry it as a column
    // held against its operands.
    std::vector<uint32_t> directionNodes;
    std::vector<int32_t> directions;
    // Nodes by rank, frozen into one buffer: rank r owns rankNodes[rankStart[r] .. rankStart[r+1]).
    std::vector<uint32_t> rankStart;
    std::vector<uint32_t> rankNodes;
    std::vector<int32_t> constraintIndex;
    std::vector<uint32_t> rank;
    std::vector<int64_t> lowerBound;
    std::vector<int64_t> upperBound;
    // Double nodes whose bounds were collapsed: the range before it.
    std::unordered_map<uint32_t, std::pair<double, double>> collapsedRanges;
    // Some double expression, fixed only within the tolerance (its bounds
    // apart by less than it), became a constant at its lower bound: the
    // graph is then a model within the tolerance of the user's, and a
    // relaxation read from it exact to the LP/MIP solver's far smaller
    // tolerance proves nothing of the user's (it may even be infeasible).
    bool approximatedConstants = false;
    Bitset conditionalNodes;
    Bitset objectiveLevelMask;
    std::vector<uint8_t> valueType;
    std::vector<int64_t> coefficients;
    std::vector<int32_t> coefficientStart;
    std::vector<uint8_t> kind;
    std::vector<int32_t> kindCount;
    Bitset argumentDependent;
    // Function bodies, frozen: function f owns functionBodyNodes[functionBodyStart[f] .. functionBodyStart[f+1]).
    std::vector<uint32_t> functionBodyStart;
    std::vector<uint32_t> functionBodyNodes;
    NodeClassification classification;
    NodeClass booleanDecisions;
    NodeClass integerDecisions;
    NodeClass floatDecisions;
    NodeClass listDecisions;
    NodeClass functions;
    NodeClass constantArrays;
    NodeClass arrays;
    NodeClass auxiliaryNodes;
    NodeClass expressions;
    NodeClassList expressionClasses;
    NodeClassList scalarDecisionClasses;
    NodeClassList decisionClasses;
    std::vector<int32_t> operandStart;
    std::vector<uint32_t> operands;
    std::vector<int32_t> successorCount;  // nodeCount x (lastPriority + 1)
    std::vector<int32_t> successorStart;
    std::vector<uint32_t> successors;
    std::vector<uint32_t> successorPosition;
    uint32_t lastPriority = 1;
    uint32_t lastUsedPriority = 0;
    // How far the search's moves carry a decision on a side without bound:
    // a million times the largest finite bound of any node (at least 1), far
    // past every value the model's data names and far from the overflow of
    // its sums, where an unbounded model's rows still add up. Set when the
    // search data is closed; until then only the finite numbers bound it.
    // A double end of at least kUnsetSearchHorizon counts as no bound here:
    // a decision carried near the largest double overflows the terms over it.
    double searchHorizon = kUnsetSearchHorizon;
    static constexpr double kUnsetSearchHorizon = 1e300;
    std::vector<uint32_t> priority;
    std::vector<int32_t> priorityCount;
    std::vector<std::unique_ptr<NodeStructure>> structures;
    // The implication rules between boolean decisions and their number.
    RuleSet ruleSet;
    uint32_t ruleCount = 0;
    std::vector<uint32_t> collectionNodes;
    Logger* logger = nullptr;
    // Shapes of the constant arrays, attached by the solve preparation (not owned).
    const ConstArrayShapes* constArrayShapes = nullptr;

private:
    void progress(const char* text, bool last = false) const;

    // Steps of closeGraph.
    void computeLevels(int32_t maxPriority);
    void countKinds();
    void registerConstraints();
    void sortOperands();
    void buildSuccessors();
    void computeRanks();
    void groupByRank();
    void computeValueTypes();
    void initialBounds();
    void markConditionalNodes();
    // Steps of closeSearchData.
    void computePriorities();
    void classify();
    void computeFunctionBodies();
    void orderSuccessorsByPriority();
    void closeStructures();
    void computeSearchHorizon();
};

}  // namespace tarvek
