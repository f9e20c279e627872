/*
 * Holds a complete solution as two arrays of value words, indexed by decision and auxiliary
 * position, plus one part per collection node. A change comes in through changeDecision or
 * changeAuxiliary, goes to the base class's changeValue, which picks the setter for the node's
 * type, and returns here to be stored. The setters ignore a write of an equal value; otherwise
 * they store first and then notify the layered solutions.
 */
#include "search/RootSolution.h"

#include "kernel/DagFixedFields.h"
#include "kernel/ValueWord.h"

namespace tarvek {

RootSolution::RootSolution(const DagFixedFields& graph) : LoadableSolution(graph) {
    decisionValues_.assign(tarvek::decisionCount(graph), 0);
    auxiliaryValues_.assign(tarvek::auxiliaryCount(graph), 0);
    const uint32_t parts = structuredCount(graph);
    parts_.reserve(parts);
    for (uint32_t k = 0; k < parts; ++k) {
        // Parts are created in the order of collectionNodes, and nodePart finds them again through
        // structuredIndex, so both must number the nodes alike.
        uint32_t node = graph.collectionNodes[k];
        parts_.push_back(makeRootNodeSolution(graph, node));
        parts_.back()->attach(this, node);
    }
}

RootSolution::~RootSolution() {
    parts_.clear();
    decisionValues_.clear();
    auxiliaryValues_.clear();
}

// The previous value is not needed: the setter reads the old one from the array.
void RootSolution::changeDecision(uint32_t i, int64_t, int64_t value) { changeValue(false, i, value); }

void RootSolution::changeAuxiliary(uint32_t i, int64_t, int64_t value) { changeValue(true, i, value); }

// No differences are recorded here, so against any other ancestor, null included, every index is
// visited, even where the values agree.
void RootSolution::forEachDecisionDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (uint32_t i = 0; i < decisionValues_.size(); ++i) visitor(i);
}

void RootSolution::forEachAuxiliaryDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (uint32_t i = 0; i < auxiliaryValues_.size(); ++i) visitor(i);
}

void RootSolution::forEachPartDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (uint32_t k = 0; k < parts_.size(); ++k) visitor(k);
}

const NodeSolution* RootSolution::nodePart(uint32_t node) const { return parts_[structuredIndex(*graph_, node)].get(); }

NodeSolution* RootSolution::nodePart(uint32_t node) { return parts_[structuredIndex(*graph_, node)].get(); }

void RootSolution::setDecisionInt(uint32_t i, int64_t word) {
    int64_t old = decisionValues_[i];
    if (old == word) return;
    // Stored before the notice, so a layered solution that reads its parent while handling it
    // finds the new value.
    decisionValues_[i] = word;
    notifyDecisionChangedInt(i, old, word);
}

void RootSolution::setDecisionDouble(uint32_t i, double x) {
    double old = wordToDouble(decisionValues_[i]);
    if (old == x) return;  // NaN never compares equal: stored and noticed again
    decisionValues_[i] = doubleToWord(x);
    notifyDecisionChangedDouble(i, old, x);
}

void RootSolution::setAuxiliaryInt(uint32_t i, int64_t word) {
    int64_t old = auxiliaryValues_[i];
    if (old == word) return;
    auxiliaryValues_[i] = word;
    notifyAuxiliaryChangedInt(i, old, word);
}

void RootSolution::setAuxiliaryDouble(uint32_t i, double x) {
    double old = wordToDouble(auxiliaryValues_[i]);
    if (old == x) return;
    auxiliaryValues_[i] = doubleToWord(x);
    notifyAuxiliaryChangedDouble(i, old, x);
}

}  // namespace tarvek
