/*
 * Translates between graph nodes and the positions at which solutions store their values, ranks
 * solutions, and carries value changes to the solutions layered on another. Ranking looks at
 * violations first and reaches the objectives only when this solution has no violated expression.
 * changeValue hands a word to the typed setter of the derived class, which can then call the
 * matching notify method to reach each layered solution. The factories at the end turn a missing
 * part into an exception.
 */
#include "search/Solution.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "search/CollectionPartFactory.h"

namespace tarvek {

// --- Index spaces ---

uint32_t decisionNode(const DagFixedFields& graph, uint32_t k) {
    // The classes form one range laid end to end: with sizes 3 and 4, k = 5 skips the first class
    // and becomes position 2 of the second.
    for (const NodeClass* c : graph.decisionClasses.classes()) {
        uint32_t size = static_cast<uint32_t>(c->size(graph.lastPriority));
        if (k < size) return c->node(k);
        k -= size;
    }
    // k lies past the last class.
    return UINT32_MAX;
}

uint32_t decisionIndex(const DagFixedFields& graph, uint32_t node) { return graph.decisionClasses.positionOf(node); }

uint32_t auxiliaryNode(const DagFixedFields& graph, uint32_t k) { return graph.auxiliaryNodes.node(k); }

uint32_t auxiliaryIndex(const DagFixedFields& graph, uint32_t node) {
    // The classification is tested first, since a graph may have none. UINT32_MAX means the node
    // has no auxiliary position, so it must not be used as an index.
    if (graph.auxiliaryNodes.classification == nullptr || !graph.auxiliaryNodes.contains(node)) return UINT32_MAX;
    return static_cast<uint32_t>(graph.auxiliaryNodes.indexOf(node));
}

uint32_t structuredIndex(const DagFixedFields& graph, uint32_t node) {
    // Unlike auxiliaryIndex, this has no "not found" result: the node must have a structure.
    return static_cast<uint32_t>(graph.structureOf(node)->collectionIndex());
}

uint32_t decisionCount(const DagFixedFields& graph) {
    // Clamped before the cast, because a negative count would turn into a huge unsigned one.
    return static_cast<uint32_t>(std::max(0, graph.decisionClasses.count(-1)));
}

uint32_t auxiliaryCount(const DagFixedFields& graph) {
    if (graph.auxiliaryNodes.classification == nullptr) return 0;
    return static_cast<uint32_t>(graph.auxiliaryNodes.size(graph.lastPriority));
}

uint32_t structuredCount(const DagFixedFields& graph) { return static_cast<uint32_t>(graph.collectionNodes.size()); }

// --- Solution ---

Solution::Solution(const DagFixedFields& graph) : graph_(&graph) {
    // Never evaluated: worse than any evaluated solution.
    violation_.nbViolatedConstraints = UINT32_MAX;
    violation_.nbViolatedExpressions = UINT32_MAX;
    violation_.nbViolatedFamilies = UINT32_MAX;
    violation_.nbViolatedEqualities = UINT32_MAX;
    violation_.intViolation = std::numeric_limits<int64_t>::max();
    violation_.doubleViolation = std::numeric_limits<double>::infinity();
    violation_.eqIntViolation = std::numeric_limits<int64_t>::max();
    violation_.eqDoubleViolation = std::numeric_limits<double>::infinity();
    // Sized once for all objectives of the graph; nbObjectiveValues_ tells how many leading
    // entries count as values.
    objectiveValues_.assign(graph.objectives.size(), 0);
}

void Solution::copySummary(const Solution& other) {
    violation_ = other.violation_;
    nbObjectiveValues_ = other.nbObjectiveValues_;
    // Copies into the existing storage without resizing, so both solutions need the same number of
    // objectives. Decisions, auxiliary values and parts are not touched.
    std::copy(other.objectiveValues_.begin(), other.objectiveValues_.end(), objectiveValues_.begin());
}

namespace {

// -1, 0 or 1 for "smaller is better" on any ordered type; unordered values
// (NaN) compare equal.
template <typename T>
int32_t smallerIsBetter(T x, T y) {
    if (x < y) return 1;
    if (x > y) return -1;
    return 0;
}

}  // namespace

// Positive when this solution is better, negative when the other is, 0 on a tie. Each criterion
// decides only if all earlier ones tie: 1 violated family beats 2, whatever the amounts or
// objectives are.
int32_t Solution::compare(const Solution& other, uint32_t nbObjectives) const {
    const ViolationCounter& a = violation_;
    const ViolationCounter& b = other.violation_;
    if (int32_t r = smallerIsBetter(a.nbViolatedFamilies, b.nbViolatedFamilies)) return r;
    if (int32_t r = smallerIsBetter(a.nbViolatedEqualities, b.nbViolatedEqualities)) return r;
    // The equality counts are equal here. While equalities are violated, only their amounts are
    // compared; the general constraint counts and amounts matter once no equality is violated.
    if (a.nbViolatedEqualities != 0) {
        if (int32_t r = smallerIsBetter(a.eqIntViolation, b.eqIntViolation)) return r;
        if (int32_t r = smallerIsBetter(a.eqDoubleViolation, b.eqDoubleViolation)) return r;
    } else {
        if (int32_t r = smallerIsBetter(a.nbViolatedConstraints, b.nbViolatedConstraints)) return r;
        if (int32_t r = smallerIsBetter(a.nbViolatedExpressions, b.nbViolatedExpressions)) return r;
        // The counts just tied, so testing one side covers both.
        if (a.nbViolatedExpressions != 0) {
            if (int32_t r = smallerIsBetter(a.intViolation, b.intViolation)) return r;
            if (int32_t r = smallerIsBetter(a.doubleViolation, b.doubleViolation)) return r;
        }
    }
    // Objectives are not compared between infeasible solutions.
    if (a.nbViolatedExpressions != 0) return 0;
    // Asking for more objectives than the graph has compares those that exist.
    const uint32_t count = std::min<uint32_t>(nbObjectives, static_cast<uint32_t>(objectiveValues_.size()));
    for (uint32_t k = 0; k < count; ++k) {
        bool mine = k < nbObjectiveValues_;
        bool theirs = k < other.nbObjectiveValues_;
        // A missing value loses to a present one: after a tie on the first objective, a solution
        // holding 1 value ranks below one holding 2. If both lack it, the comparison ends in a
        // tie.
        if (!mine) return theirs ? -1 : 0;
        if (!theirs) return 1;
        if (int32_t r = compareObjective(k, objectiveValues_[k], other.objectiveValues_[k])) return r;
    }
    return 0;
}

int32_t Solution::compareObjective(uint32_t k, int64_t x, int64_t y) const {
    const int32_t direction = graph_->directions[k];
    // Direction 0 minimises and 1 maximises; any other value makes the objective a tie, and the
    // next one decides.
    if (direction != 0 && direction != 1) return 0;
    const bool minimise = direction == 0;
    if ((graph_->valueType[graph_->objectives[k]] & 0x7F) != valueDouble) {
        int32_t r = smallerIsBetter(x, y);
        // When maximising, 7 against 5 gives -1 from smallerIsBetter, negated to 1: better.
        return minimise ? r : -r;
    }
    // An objective that is not a finite number (undefined, or a sum that
    // overflowed) has no value: it ranks below every finite one.
    double dx = wordToDouble(x);
    double dy = wordToDouble(y);
    // Settled before the direction is applied, so even positive infinity loses to a finite value
    // when maximising.
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        if (!std::isfinite(dx) && !std::isfinite(dy)) return 0;
        return std::isfinite(dx) ? 1 : -1;
    }
    // Values within the tolerance tie, which lets a later objective decide instead of rounding
    // noise.
    if (approxEqual(dx, dy, kTolerance)) return 0;
    int32_t r = smallerIsBetter(dx, dy);
    return minimise ? r : -r;
}

// --- LoadableSolution ---

LoadableSolution::~LoadableSolution() {
    // Each layered solution removes itself from the list as it is destroyed.
    while (!layered_.empty()) delete layered_.front();
}

const LoadableNodeSolution* LoadableSolution::loadablePart(uint32_t node) const {
    // The cast is unchecked: a derived class's nodePart must return parts that really are
    // LoadableNodeSolution objects, as RootSolution's do.
    return static_cast<const LoadableNodeSolution*>(nodePart(node));
}

LoadableNodeSolution* LoadableSolution::loadablePart(uint32_t node) {
    return static_cast<LoadableNodeSolution*>(nodePart(node));
}

void LoadableSolution::removeLayered(LoadableSolution* solution) {
    auto it = std::find(layered_.begin(), layered_.end(), solution);
    // Only unlinks, never deletes; a solution not in the list is ignored. One destroyed early has
    // to be unlinked, or the destructor above would delete it again.
    if (it != layered_.end()) layered_.erase(it);
}

void LoadableSolution::notifyDecisionChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) {
    // Iterates over the list itself, so a receiver must not add or remove layered solutions while
    // handling the notice.
    for (LoadableSolution* s : layered_) s->parentDecisionChangedInt(i, oldWord, newWord);
}

void LoadableSolution::notifyDecisionChangedDouble(uint32_t i, double oldValue, double newValue) {
    for (LoadableSolution* s : layered_) s->parentDecisionChangedDouble(i, oldValue, newValue);
}

void LoadableSolution::notifyAuxiliaryChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) {
    for (LoadableSolution* s : layered_) s->parentAuxiliaryChangedInt(i, oldWord, newWord);
}

void LoadableSolution::notifyAuxiliaryChangedDouble(uint32_t i, double oldValue, double newValue) {
    for (LoadableSolution* s : layered_) s->parentAuxiliaryChangedDouble(i, oldValue, newValue);
}

void LoadableSolution::changeValue(bool auxiliary, uint32_t i, int64_t value) {
    // The index must be in range: decisionNode's UINT32_MAX would be used to index valueType on
    // the next line.
    const uint32_t node = auxiliary ? auxiliaryNode(*graph_, i) : decisionNode(*graph_, i);
    const bool isDouble = (graph_->valueType[node] & 0x7F) == valueDouble;
    if (auxiliary) {
        // The word holds an encoded double here. Decoding it lets the setter compare numbers
        // rather than words.
        if (isDouble) setAuxiliaryDouble(i, wordToDouble(value));
        else setAuxiliaryInt(i, value);
    } else {
        if (isDouble) setDecisionDouble(i, wordToDouble(value));
        else setDecisionInt(i, value);
    }
}

// --- Parts ---

const NodeSolution* NodeSolution::parentPart() const {
    // Null when the part has no owner or the owner has no parent, as for every part of a
    // RootSolution; callers must expect it.
    const Solution* p = owner_ != nullptr ? owner_->parent() : nullptr;
    return p != nullptr ? p->nodePart(node_) : nullptr;
}

NodeSolution* NodeSolution::parentPart() {
    Solution* p = owner_ != nullptr ? owner_->parent() : nullptr;
    return p != nullptr ? p->nodePart(node_) : nullptr;
}

namespace {

[[noreturn]] void throwNoPart(const DagFixedFields& graph, uint32_t node) {
    throw kernelError(QZ_ERROR_INTERNAL, "No solution part for node ", node, " of kind ",
                      graph.kindName(graph.kind[node]), ".");
}

}  // namespace

std::unique_ptr<LoadableNodeSolution> makeRootNodeSolution(const DagFixedFields& graph, uint32_t node) {
    // A null from the factory becomes an exception, so callers such as RootSolution's constructor
    // can use the result without a test.
    if (auto part = makeCollectionRootPart(graph, node)) return part;
    throwNoPart(graph, node);
}

std::unique_ptr<LoadableNodeSolution> makeIncrementalNodeSolution(const DagFixedFields& graph, uint32_t node) {
    if (auto part = makeCollectionIncrementalPart(graph, node)) return part;
    throwNoPart(graph, node);
}

std::unique_ptr<NodeTransaction> makeNodeTransaction(const DagFixedFields& graph, uint32_t node) {
    if (auto part = makeCollectionTransactionPart(graph, node)) return part;
    throwNoPart(graph, node);
}

}  // namespace tarvek
