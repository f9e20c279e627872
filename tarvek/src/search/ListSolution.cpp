#include "search/ListSolution.h"

#include <algorithm>

#include "kernel/DagFixedFields.h"
#include "nodes/Dag.h"
#include "nodes/NodeListVar.h"
#include "search/IncrementalSolution.h"
#include "search/NodePartCast.h"
#include "search/Transaction.h"

namespace tarvek {

namespace {

// Elements cross between the parts (32-bit) and the node (64-bit) with -1
// meaning no element on both sides.
uint32_t toPart(long long v) { return v < 0 ? ListSolution::kNoElement : static_cast<uint32_t>(v); }
long long toNode(uint32_t v) { return v == ListSolution::kNoElement ? -1 : static_cast<long long>(v); }

NodeListVar& listNode(Dag& dag, uint32_t node) {
    return static_cast<NodeListVar&>(asList<long long>(dag.node(node)));
}

}  // namespace

// --- LoadableListSolution ---

void LoadableListSolution::resize(uint32_t, uint32_t newLength) {
    const uint32_t old = size();
    if (old == newLength) return;
    elements_.resize(newLength, kNoElement);
    for (LoadableSolution* layered : static_cast<LoadableSolution*>(owner())->layered())
        if (auto* part = loadablePartAs<LoadableListSolution>(layered->nodePart(node()))) part->parentResized(old, newLength);
    markChanged();
}

void LoadableListSolution::setElement(uint32_t position, uint32_t, uint32_t newElement) {
    const uint32_t previous = elements_[position];
    if (previous == newElement) return;
    elements_[position] = newElement;
    for (LoadableSolution* layered : static_cast<LoadableSolution*>(owner())->layered())
        if (auto* part = loadablePartAs<LoadableListSolution>(layered->nodePart(node())))
            part->parentElementChanged(position, previous, newElement);
    markChanged();
}

void LoadableListSolution::copyList(const LoadableListSolution& other) {
    resize(size(), other.size());
    for (uint32_t p = 0; p < other.size(); ++p) setElement(p, elements_[p], other.elements_[p]);
}

void LoadableListSolution::copyFrom(const LoadableNodeSolution& other) {
    copyList(static_cast<const LoadableListSolution&>(other));
}

void LoadableListSolution::loadList(uint32_t node, Dag& dag) const {
    // Every position below the new length is written, so the tentative list
    // ends equal to this one; no value has to be cleared from its old place
    // first, and loading costs the list's length.
    NodeListVar& l = listNode(dag, node);
    l.setTSize(size());
    // Positions that already hold their element get no record, so that
    // their readers are not woken.
    for (uint32_t p = 0; p < size(); ++p)
        if (l.tentativeAt(p) != toNode(elements_[p])) l.setTValue(p, toNode(elements_[p]));
    dag.propagation().markChanged(dag, node);
}

void LoadableListSolution::loadInto(Dag& dag) const { loadList(node(), dag); }

void LoadableListSolution::attach(Solution* owner, uint32_t node) {
    LoadableNodeSolution::attach(owner, node);
    // A list holds at most its domain's size: copies and commits of the
    // search then never grow the array.
    const auto& s = static_cast<const NodeListStructure&>(*owner->graph().structureOf(node));
    elements_.reserve(static_cast<size_t>(std::max(0, s.domainSize())));
}

// --- IncrementalListSolution ---

void IncrementalListSolution::attach(Solution* owner, uint32_t node) {
    LoadableListSolution::attach(owner, node);
    if (const auto* parent = loadablePartAs<LoadableListSolution>(parentPart()))
        elements_.assign(parent->elements().begin(), parent->elements().end());
}

void IncrementalListSolution::markChanged() {
    auto* owner = static_cast<IncrementalSolution*>(this->owner());
    owner->setPartChanged(structuredIndex(owner->graph(), node()), true);
}

// --- ListTransaction ---

NodeListVar& ListTransaction::list(Dag& dag) const { return listNode(dag, node()); }

void ListTransaction::attach(Solution* owner, uint32_t node) {
    NodeTransaction::attach(owner, node);
    const auto& s = static_cast<const NodeListStructure&>(*owner->graph().structureOf(node));
    const size_t n = static_cast<size_t>(std::max(0, s.domainSize()));
    log_.clear();
    log_.reserve(n + 1);
    recorded_.assign(n + 1, 0);
    oldLengthRecorded_ = false;
    oldLength_ = 0;
    partIndex_ = structuredIndex(owner->graph(), node);
}

void ListTransaction::notifyOwner() {
    static_cast<Transaction*>(this->owner())->setPartChanged(partIndex_, hasRecords());
}

void ListTransaction::resize(uint32_t oldLength, uint32_t newLength) {
    if (oldLength == newLength || oldLengthRecorded_) return;
    oldLength_ = oldLength;
    oldLengthRecorded_ = true;
    notifyOwner();
}

void ListTransaction::setElement(uint32_t position, uint32_t oldElement, uint32_t newElement) {
    if (oldElement == newElement) return;
    if (position < recorded_.size() && recorded_[position]) return;
    log_.push_back({position, oldElement});
    if (position >= recorded_.size()) recorded_.resize(static_cast<size_t>(position) + 1, 0);
    recorded_[position] = 1;
    notifyOwner();
}

void ListTransaction::recordPendingChange(Dag& dag) {
    NodeListVar& l = list(dag);
    resize(l.committedSize(), l.tentativeSize());
    // Positions that a shortening empties are recorded as well: their
    // elements must come back when the cycle is rolled back.
    for (uint32_t p : l.delta.changedPositions) setElement(p, toPart(l.committedAt(p)), toPart(l.tentativeAt(p)));
}

void ListTransaction::recordDifference(const Solution& solution, Dag& dag) {
    const auto* part = loadablePartAs<LoadableListSolution>(solution.nodePart(node()));
    if (part == nullptr) return;
    NodeListVar& l = list(dag);
    resize(part->size(), l.tentativeSize());
    // Positions past the node's list that the solution's list holds are
    // recorded too: a rollback must bring them back.
    const uint32_t n = std::max(part->size(), l.tentativeSize());
    for (uint32_t p = 0; p < n; ++p) {
        const uint32_t theirs = p < part->size() ? part->element(p) : kNoElement;
        setElement(p, theirs, toPart(l.committedAt(p)));
    }
}

void ListTransaction::commitInto(Dag& dag, NodeSolution* target) {
    NodeListVar& l = list(dag);
    const uint32_t length = l.committedSize();
    if (ListSolution* to = partSide<ListSolution>(target)) {
        if (oldLengthRecorded_) to->resize(oldLength_, length);
        for (const Entry& e : log_)
            if (e.position < length) to->setElement(e.position, e.oldElement, toPart(l.committedAt(e.position)));
    }
    for (const Entry& e : log_) recorded_[e.position] = 0;
    log_.clear();
    oldLengthRecorded_ = false;
}

void ListTransaction::rollBack(Dag& dag) {
    // The old elements are written back in place: every position that
    // changed in the cycle is logged, so once they are all restored each
    // element stands at one position again.
    NodeListVar& l = list(dag);
    l.setTSize(oldLengthRecorded_ ? oldLength_ : l.committedSize());
    for (const Entry& e : log_) {
        if (l.tentativeAt(e.position) != toNode(e.oldElement)) l.setTValue(e.position, toNode(e.oldElement));
        recorded_[e.position] = 0;
    }
    dag.propagation().markChanged(dag, node());
    log_.clear();
    oldLengthRecorded_ = false;
    notifyOwner();
}

}  // namespace tarvek
