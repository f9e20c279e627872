/*
 * Logs, for each decision, auxiliary value and structured node the Dag commits, the value held by
 * the solution below. Words arrive through recordNodeChange before each Dag commit; the log then
 * either flows down in commit or goes back into the Dag in rollBack. A recorded flag per index
 * mirrors each log, and flags and logs must be emptied together, or later changes would be dropped
 * or logged twice. Nested use runs push, then commit or rollBack, then pop, with abandon as the
 * way out after an error.
 */
#include "search/Transaction.h"

#include <algorithm>
#include <cassert>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"

namespace tarvek {

namespace {

// Whether a logged change is no change: doubles compare as doubles (a NaN is
// always a change), every other type by its word.
bool sameValue(const DagFixedFields& graph, uint32_t node, int64_t a, int64_t b) {
    // The top bit of the type is masked off first. As doubles, 0.0 and -0.0 are equal though their
    // words differ, so a change between them is not logged.
    if ((graph.valueType[node] & 0x7F) == valueDouble) return wordToDouble(a) == wordToDouble(b);
    return a == b;
}

}  // namespace

Transaction::Transaction(Dag& dag, LoadableSolution* below) : Solution(dag.graph()), dag_(&dag), below_(below) {
    const DagFixedFields& g = dag.graph();
    decisionRecorded_.assign(decisionCount(g), 0);
    auxiliaryRecorded_.assign(auxiliaryCount(g), 0);
    partRecorded_.assign(structuredCount(g), 0);
    // Each entry is logged at most once per cycle: reserving the index
    // spaces keeps every commit free of allocation.
    decisionLog_.reserve(decisionRecorded_.size());
    auxiliaryLog_.reserve(auxiliaryRecorded_.size());
    partLog_.reserve(partRecorded_.size());
    parts_.reserve(partRecorded_.size());
    for (uint32_t k = 0; k < partRecorded_.size(); ++k) {
        uint32_t node = g.collectionNodes[k];
        parts_.push_back(makeNodeTransaction(g, node));
        parts_.back()->attach(this, node);
    }
    // Comes last because it needs the flags, the reserved logs and the attached parts.
    if (below != nullptr) recordDifferences();
}

Transaction::~Transaction() = default;

// Only the first previous value of a cycle is kept. If decision 4 goes from 3 to 5 and then to 8,
// the entry stays {4, 3}, which is the value below that rollBack must bring back. An entry also
// stays when the value later returns to 3.
void Transaction::log(std::vector<LogEntry>& entries, std::vector<uint8_t>& recorded, uint32_t i, int64_t previous) {
    if (recorded[i]) return;
    recorded[i] = 1;
    entries.push_back(LogEntry{i, previous});
}

// The new value serves only for the comparison and is not stored; commit reads it from the Dag
// when it is needed.
void Transaction::changeDecision(uint32_t i, int64_t previous, int64_t value) {
    if (sameValue(*graph_, decisionNode(*graph_, i), previous, value)) return;
    log(decisionLog_, decisionRecorded_, i, previous);
}

void Transaction::changeAuxiliary(uint32_t i, int64_t previous, int64_t value) {
    if (sameValue(*graph_, auxiliaryNode(*graph_, i), previous, value)) return;
    log(auxiliaryLog_, auxiliaryRecorded_, i, previous);
}

// Visits this log, then lets the solution below go on until the ancestor is reached, whose own log
// is left out. An index logged in two nested transactions is visited twice, so visitors must
// tolerate repeats.
void Transaction::forEachDecisionDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (const LogEntry& e : decisionLog_) visitor(e.index);
    if (below_ != nullptr) below_->forEachDecisionDifference(ancestor, visitor);
}

void Transaction::forEachAuxiliaryDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (const LogEntry& e : auxiliaryLog_) visitor(e.index);
    if (below_ != nullptr) below_->forEachAuxiliaryDifference(ancestor, visitor);
}

void Transaction::forEachPartDifference(const Solution* ancestor, IndexVisitor visitor) const {
    if (ancestor == this) return;
    for (uint32_t k : partLog_) visitor(k);
    if (below_ != nullptr) below_->forEachPartDifference(ancestor, visitor);
}

const NodeSolution* Transaction::nodePart(uint32_t node) const { return parts_[structuredIndex(*graph_, node)].get(); }

NodeSolution* Transaction::nodePart(uint32_t node) { return parts_[structuredIndex(*graph_, node)].get(); }

void Transaction::setPartChanged(uint32_t k, bool changed) {
    // A part that reports no change does not take back an earlier entry.
    if (!changed || partRecorded_[k]) return;
    partRecorded_[k] = 1;
    partLog_.push_back(k);
}

// The solution below plays the part of the previous value and the Dag that of the new one. The
// cast holds because the constructor, the one caller, was given a LoadableSolution.
void Transaction::recordDifferences() {
    const DagFixedFields& g = *graph_;
    auto& below = static_cast<LoadableSolution&>(*below_);
    for (uint32_t i = 0; i < decisionRecorded_.size(); ++i) {
        changeDecision(i, below.decisionValue(i), dag_->value(decisionNode(g, i)));
    }
    for (uint32_t i = 0; i < auxiliaryRecorded_.size(); ++i) {
        changeAuxiliary(i, below.auxiliaryValue(i), dag_->value(auxiliaryNode(g, i)));
    }
    for (uint32_t k = 0; k < parts_.size(); ++k) parts_[k]->recordDifference(below, *dag_);
    recordObjectives();
}

void Transaction::recordNodeChange(uint32_t node, int64_t committedWord, int64_t tentativeWord) {
    if (!recording_) return;
    const DagFixedFields& g = *graph_;
    const uint8_t kind = g.kind[node];
    if (isDecisionKind(kind)) changeDecision(decisionIndex(g, node), committedWord, tentativeWord);
    uint32_t aux = auxiliaryIndex(g, node);
    // UINT32_MAX marks a node without an auxiliary value. The three tests are independent, so one
    // node can be logged in more than one way.
    if (aux != UINT32_MAX) changeAuxiliary(aux, committedWord, tentativeWord);
    if (isStructuredKind(kind)) parts_[structuredIndex(g, node)]->recordPendingChange(*dag_);
}

void Transaction::recordObjectives() {
    const DagFixedFields& g = *graph_;
    const Propagation& propagation = dag_->propagation();
    uint32_t count = 0;
    for (; count < g.objectives.size(); ++count) {
        uint32_t node = g.objectives[count];
        // The snapshot is a prefix of the objectives: with priorities 0, 1, 2 and a level limit of
        // 1, two values are copied and the count becomes 2.
        if (propagation.restricted() && g.priority[node] > propagation.levelLimit()) break;
        objectiveValues_[count] = dag_->value(node);
    }
    nbObjectiveValues_ = count;
    violation_ = dag_->committedViolations();
}

void Transaction::commit() {
    assert(below_ != nullptr);
    const DagFixedFields& g = *graph_;
    for (const LogEntry& e : decisionLog_) {
        // An enclosing transaction below logs the previous value only if it has no entry for this
        // index yet, so its own older value survives.
        below_->changeDecision(e.index, e.previous, dag_->value(decisionNode(g, e.index)));
        // Flags are cleared entry by entry, which costs time in proportion to the log and not to
        // the model.
        decisionRecorded_[e.index] = 0;
    }
    for (const LogEntry& e : auxiliaryLog_) {
        below_->changeAuxiliary(e.index, e.previous, dag_->value(auxiliaryNode(g, e.index)));
        auxiliaryRecorded_[e.index] = 0;
    }
    for (uint32_t k : partLog_) {
        uint32_t node = g.collectionNodes[k];
        parts_[k]->commitInto(*dag_, below_->nodePart(node));
        partRecorded_[k] = 0;
    }
    decisionLog_.clear();
    auxiliaryLog_.clear();
    partLog_.clear();
    // Objectives are not read from the Dag here; the snapshot is the one left by the last
    // recordObjectives.
    below_->copySummary(*this);
}

void Transaction::rollBack() {
    const DagFixedFields& g = *graph_;
    Propagation& propagation = dag_->propagation();
    for (const LogEntry& e : decisionLog_) {
        uint32_t node = decisionNode(g, e.index);
        // Each value comes back through the setter of its own type; a list
        // decision's word is no value to restore (its part restores the list).
        switch (g.valueType[node] & 0x7F) {
            case valueBoolean:
            case valueInteger:
                propagation.setIntValue(*dag_, node, e.previous);
                break;
            case valueDouble:
                propagation.setDoubleValue(*dag_, node, wordToDouble(e.previous));
                break;
            default:
                break;
        }
        decisionRecorded_[e.index] = 0;
    }
    for (const LogEntry& e : auxiliaryLog_) auxiliaryRecorded_[e.index] = 0;  // recomputed by the propagation
    for (uint32_t k : partLog_) {
        parts_[k]->rollBack(*dag_);
        partRecorded_[k] = 0;
    }
    // Recording resumes even when a node throws during the commit.
    struct Silence {
        bool& recording;
        ~Silence() { recording = true; }
    } silence{recording_};
    // If the restoring commit were recorded, it would set flags again while the logs are cleared
    // just below, and later changes of those indices would go unlogged.
    recording_ = false;
    propagation.commit(*dag_);
    decisionLog_.clear();
    auxiliaryLog_.clear();
    partLog_.clear();
}

void Transaction::push() {
    // Pushed twice, the transaction would become its own parent and every
    // walk down the solution chain would never end.
    if (pushedOver_ != nullptr || &dag_->transaction() == this) {
        throw KernelError(QZ_ERROR_INTERNAL, "A transaction was pushed twice.");
    }
    // The snapshot is taken while the previous transaction is still current, so it describes the
    // state the move starts from.
    recordObjectives();
    pushedOver_ = &dag_->transaction();
    below_ = pushedOver_;
    dag_->setTransaction(this);
}

// The logs are not touched, so commit or rollBack must have emptied them. With both pointers null
// again, the object can be pushed anew.
void Transaction::pop() {
    assert(&dag_->transaction() == this);
    dag_->setTransaction(pushedOver_);
    pushedOver_ = nullptr;
    below_ = nullptr;
}

void Transaction::abandon() noexcept {
    if (!pushed()) return;
    try {
        // The Dag's uncommitted changes go first; rollBack then restores what had already been
        // committed since the push.
        dag_->rollback();
        rollBack();
    } catch (...) {
        // A node that fails again while its old value comes back: the next
        // load of a solution sets every value anew.
        try {
            dag_->rollback();
        } catch (...) {
        }
        decisionLog_.clear();
        auxiliaryLog_.clear();
        partLog_.clear();
        // rollBack may have stopped halfway, with some flags cleared and others not, so all are
        // reset along with the logs.
        std::fill(decisionRecorded_.begin(), decisionRecorded_.end(), 0);
        std::fill(auxiliaryRecorded_.begin(), auxiliaryRecorded_.end(), 0);
        std::fill(partRecorded_.begin(), partRecorded_.end(), 0);
    }
    // Reached on both paths, so the Dag gets its previous transaction back even when values could
    // not be restored.
    pop();
}

}  // namespace tarvek
