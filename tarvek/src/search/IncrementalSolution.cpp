/*
 * Overlays a parent solution by storing a word only for the indices in a changed set; reads of
 * other indices fall through to the parent. The setters compare each new value with the parent's,
 * so an index leaves the set once both agree again. When the parent changes, its reports arrive
 * before or after its own write and the old value is kept here, so what this layer shows does not
 * move. Structured parts are separate objects, and their set only marks which differ.
 */
#include "search/IncrementalSolution.h"

#include "kernel/DagFixedFields.h"
#include "kernel/ValueWord.h"

namespace tarvek {

namespace {

// Shared body of the integer and double setters over one index space.
// Equal is the equality of the value type (NaN never equals).
template <typename Word, typename Equal, typename Notify>
void setOwnValue(uint32_t i, Word w, Word old, Word parentValue, std::vector<int64_t>& own, IndexedSet& changed,
                 Equal equal, Notify notify) {
    if (equal(w, parentValue)) {
        changed.remove(i);
    } else {
        if constexpr (std::is_same_v<Word, double>) own[i] = doubleToWord(w);
        else own[i] = w;
        changed.insert(i);
    }
    // Compares with the value shown before the write, not with the parent's: with parent 5 and own
    // 7, writing 5 drops the entry yet still notifies 7 to 5.
    if (!equal(w, old)) notify(old, w);
}

// Holds this layer's value fixed while the parent moves, hence no notification. If the parent goes
// from 5 to 8, an inherited index stores 5 as its own; if the parent later returns to 5, the index
// is dropped and inherits again.
template <typename Word, typename Equal>
void keepView(uint32_t i, Word oldValue, Word newValue, std::vector<int64_t>& own, IndexedSet& changed, Equal equal) {
    if (!changed.contains(i)) {
        if constexpr (std::is_same_v<Word, double>) own[i] = doubleToWord(oldValue);
        else own[i] = oldValue;
        changed.insert(i);
    } else {
        Word mine;
        if constexpr (std::is_same_v<Word, double>) mine = wordToDouble(own[i]);
        else mine = own[i];
        if (equal(mine, newValue)) changed.remove(i);
    }
}

constexpr auto wordsEqual = [](int64_t a, int64_t b) { return a == b; };
// Numeric rather than word equality: 0.0 and -0.0 match although their words differ, and a NaN
// keeps its own entry even over a parent's NaN.
constexpr auto doublesEqual = [](double a, double b) { return a == b; };

}  // namespace

IncrementalSolution::IncrementalSolution(LoadableSolution& parent)
    : LoadableSolution(parent.graph()), parent_(&parent) {
    parent.addLayered(this);
    try {
        // These zeros are never read as values: an entry counts only while its index is in the
        // changed set, and it is written before the index is inserted.
        decisionValues_.assign(decisionCount(*graph_), 0);
        auxiliaryValues_.assign(auxiliaryCount(*graph_), 0);
        copySummary(parent);
        changedDecisions_.init(static_cast<uint32_t>(decisionValues_.size()));
        changedAuxiliaries_.init(static_cast<uint32_t>(auxiliaryValues_.size()));
        const uint32_t parts = structuredCount(*graph_);
        changedParts_.init(parts);
        parts_.reserve(parts);
        for (uint32_t k = 0; k < parts; ++k) {
            // Part k must belong to collectionNodes[k], because nodePart finds it by the node's
            // structured index.
            uint32_t node = graph_->collectionNodes[k];
            parts_.push_back(makeIncrementalNodeSolution(*graph_, node));
            parts_.back()->attach(this, node);
        }
    } catch (...) {
        // This class's destructor does not run when its constructor throws, so the parent would
        // keep a pointer to a dead object.
        parent.removeLayered(this);
        throw;
    }
}

IncrementalSolution::~IncrementalSolution() {
    // The parent must still be alive here.
    parent_->removeLayered(this);
    parts_.clear();
}

void IncrementalSolution::changeDecision(uint32_t i, int64_t, int64_t value) { changeValue(false, i, value); }

void IncrementalSolution::changeAuxiliary(uint32_t i, int64_t, int64_t value) { changeValue(true, i, value); }

// Collects the changes layer by layer up to the ancestor. With stacked layers holding 5, 7 and 5
// again, the index is visited twice although both ends agree, so visitors must tolerate repeats
// and equal values.
void IncrementalSolution::forEachDecisionDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (uint32_t i : changedDecisions_) visitor(i);
    parent_->forEachDecisionDifference(ancestor, visitor);
}

void IncrementalSolution::forEachAuxiliaryDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (uint32_t i : changedAuxiliaries_) visitor(i);
    parent_->forEachAuxiliaryDifference(ancestor, visitor);
}

void IncrementalSolution::forEachPartDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (uint32_t k : changedParts_) visitor(k);
    parent_->forEachPartDifference(ancestor, visitor);
}

const NodeSolution* IncrementalSolution::nodePart(uint32_t node) const {
    return parts_[structuredIndex(*graph_, node)].get();
}

NodeSolution* IncrementalSolution::nodePart(uint32_t node) { return parts_[structuredIndex(*graph_, node)].get(); }

int64_t IncrementalSolution::decisionValue(uint32_t i) const {
    return changedDecisions_.contains(i) ? decisionValues_[i] : parent_->decisionValue(i);
}

int64_t IncrementalSolution::auxiliaryValue(uint32_t i) const {
    return changedAuxiliaries_.contains(i) ? auxiliaryValues_[i] : parent_->auxiliaryValue(i);
}

void IncrementalSolution::setDecisionInt(uint32_t i, int64_t word) {
    // The current value is copied before the store is overwritten, so the notification can still
    // report it.
    setOwnValue<int64_t>(i, word, decisionValue(i), parent_->decisionValue(i), decisionValues_, changedDecisions_,
                         wordsEqual, [&](int64_t o, int64_t n) { notifyDecisionChangedInt(i, o, n); });
}

void IncrementalSolution::setDecisionDouble(uint32_t i, double x) {
    setOwnValue<double>(i, x, wordToDouble(decisionValue(i)), wordToDouble(parent_->decisionValue(i)),
                        decisionValues_, changedDecisions_, doublesEqual,
                        [&](double o, double n) { notifyDecisionChangedDouble(i, o, n); });
}

void IncrementalSolution::setAuxiliaryInt(uint32_t i, int64_t word) {
    setOwnValue<int64_t>(i, word, auxiliaryValue(i), parent_->auxiliaryValue(i), auxiliaryValues_,
                         changedAuxiliaries_, wordsEqual,
                         [&](int64_t o, int64_t n) { notifyAuxiliaryChangedInt(i, o, n); });
}

void IncrementalSolution::setAuxiliaryDouble(uint32_t i, double x) {
    setOwnValue<double>(i, x, wordToDouble(auxiliaryValue(i)), wordToDouble(parent_->auxiliaryValue(i)),
                        auxiliaryValues_, changedAuxiliaries_, doublesEqual,
                        [&](double o, double n) { notifyAuxiliaryChangedDouble(i, o, n); });
}

void IncrementalSolution::parentDecisionChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) {
    // The old word has to be passed in, since an inherited value is stored nowhere in this layer.
    keepView<int64_t>(i, oldWord, newWord, decisionValues_, changedDecisions_, wordsEqual);
}

void IncrementalSolution::parentAuxiliaryChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) {
    keepView<int64_t>(i, oldWord, newWord, auxiliaryValues_, changedAuxiliaries_, wordsEqual);
}

void IncrementalSolution::parentDecisionChangedDouble(uint32_t i, double oldValue, double newValue) {
    keepView<double>(i, oldValue, newValue, decisionValues_, changedDecisions_, doublesEqual);
}

void IncrementalSolution::parentAuxiliaryChangedDouble(uint32_t i, double oldValue, double newValue) {
    keepView<double>(i, oldValue, newValue, auxiliaryValues_, changedAuxiliaries_, doublesEqual);
}

// The caller decides the mark; nodePart returns this layer's own part whether it is marked or not.
void IncrementalSolution::setPartChanged(uint32_t k, bool changed) {
    if (changed) changedParts_.insert(k);
    else changedParts_.remove(k);
}

}  // namespace tarvek
