/*
 * Saves, records and restores the state of knapsack nodes for the search. Loadable parts hold a
 * full copy and tell the parts layered on them about real changes, upon which incremental parts
 * mark themselves changed in their owner. A transaction part keeps the first old value of each
 * field; a cycle then ends either in commitInto, which passes old and new values to the target's
 * setters, or in rollBack, which hands the old ones to the node. Loading and rolling back both
 * write a restore request and then schedule the node. Parts must be attached before use, since
 * attaching sizes their per-item flags.
 */
#include "search/KnapsackSolution.h"

#include "kernel/DagFixedFields.h"
#include "nodes/Dag.h"
#include "nodes/NodeKnapsack.h"
#include "search/IncrementalSolution.h"
#include "search/NodePartCast.h"
#include "search/Transaction.h"

namespace tarvek {

namespace {

// The cast is unchecked: the node must be a knapsack whose value type is T.
template <typename T>
const NodeKnapsackStructure<T>& knapsackStructure(const DagFixedFields& graph, uint32_t node) {
    return static_cast<const NodeKnapsackStructure<T>&>(*graph.structureOf(node));
}

}  // namespace

// --- LoadableKnapsackSolution ---

template <typename T>
const NodeKnapsackStructure<T>& LoadableKnapsackSolution<T>::structure() const {
    return knapsackStructure<T>(owner()->graph(), node());
}

template <typename T>
void LoadableKnapsackSolution<T>::attach(Solution* owner, uint32_t node) {
    LoadableNodeSolution::attach(owner, node);
    flags_.assign(knapsackStructure<T>(owner->graph(), node).itemCount(), false);
}

// With flag set, the notice names the item and its previous flag; otherwise item and previous are
// unused and the layered part learns only that some scalar changed. Layered solutions without a
// matching part for this node are skipped.
template <typename T>
void LoadableKnapsackSolution<T>::notifyLayered(bool flag, uint32_t item, bool previous) {
    auto* loadable = static_cast<LoadableSolution*>(owner());
    for (LoadableSolution* layered : loadable->layered()) {
        auto* part = loadablePartAs<LoadableKnapsackSolution<T>>(layered->nodePart(node()));
        if (part == nullptr) continue;
        if (flag) part->parentFlagChanged(item, previous);
        else part->parentStateChanged();
    }
}

// The scalar setters store and mark; a real change also reaches the layered
// parts, which must learn that their parent moved away from them.
#define TARVEK_KNAPSACK_SETTER(name, field, Type)                                 \
    template <typename T>                                                         \
    void LoadableKnapsackSolution<T>::name(Type, Type newValue) {                 \
        const bool changed = !(field == newValue);                                \
        field = newValue;                                                         \
        if (changed) notifyLayered(false, 0, false);                              \
        markChanged();                                                            \
    }
// The old value passed in is ignored: the stored field decides whether something changed. A double
// holding NaN compares unequal to itself, so storing NaN over NaN still notifies the layered
// parts.
TARVEK_KNAPSACK_SETTER(setLeftPosition, leftPosition_, int32_t)
TARVEK_KNAPSACK_SETTER(setRightPosition, rightPosition_, int32_t)
TARVEK_KNAPSACK_SETTER(setValue, value_, T)
TARVEK_KNAPSACK_SETTER(setLeftValue, leftValue_, T)
TARVEK_KNAPSACK_SETTER(setRightValue, rightValue_, T)
TARVEK_KNAPSACK_SETTER(setAfterLeftValue, afterLeftValue_, T)
TARVEK_KNAPSACK_SETTER(setBeforeRightValue, beforeRightValue_, T)
#undef TARVEK_KNAPSACK_SETTER

template <typename T>
void LoadableKnapsackSolution<T>::setItemFlag(uint32_t item, bool, bool newFlag) {
    // The stored flag, not the caller's old flag, is what layered parts receive as the previous
    // one.
    const bool previous = flags_.test(item);
    if (previous == newFlag) return;
    flags_.set(item, newFlag);
    notifyLayered(true, item, previous);
    markChanged();
}

// Going through the setters, unlike copyState, lets the layered parts hear of each difference.
// Flags are copied up to the shorter of the two item counts.
template <typename T>
void LoadableKnapsackSolution<T>::copyKnapsack(const LoadableKnapsackSolution& other) {
    setLeftPosition(leftPosition_, other.leftPosition_);
    setRightPosition(rightPosition_, other.rightPosition_);
    setValue(value_, other.value_);
    setLeftValue(leftValue_, other.leftValue_);
    setRightValue(rightValue_, other.rightValue_);
    setAfterLeftValue(afterLeftValue_, other.afterLeftValue_);
    setBeforeRightValue(beforeRightValue_, other.beforeRightValue_);
    const uint32_t n = std::min(flags_.size(), other.flags_.size());
    for (uint32_t i = 0; i < n; ++i) setItemFlag(i, flags_.test(i), other.flags_.test(i));
}

template <typename T>
void LoadableKnapsackSolution<T>::copyFrom(const LoadableNodeSolution& other) {
    copyKnapsack(static_cast<const LoadableKnapsackSolution<T>&>(other));
}

// The exclusion flags are left out, so a caller that wants the whole state copies them separately,
// as the incremental attach does.
template <typename T>
void LoadableKnapsackSolution<T>::copyState(const LoadableKnapsackSolution& other) {
    leftPosition_ = other.leftPosition_;
    rightPosition_ = other.rightPosition_;
    value_ = other.value_;
    leftValue_ = other.leftValue_;
    rightValue_ = other.rightValue_;
    afterLeftValue_ = other.afterLeftValue_;
    beforeRightValue_ = other.beforeRightValue_;
}

template <typename T>
void LoadableKnapsackSolution<T>::loadKnapsack(uint32_t node, Dag& dag) const {
    auto& k = static_cast<NodeKnapsack<T>&>(dag.node(node));
    // A request already waiting in the node wins: this return leaves it untouched and also skips
    // the scheduling below.
    if (k.restorePending()) return;
    // requestRestore receives the four values in this order: left, right, after left, before
    // right. rollBack builds its array the same way, so a change of order must be made in both.
    const T contributions[4] = {leftValue_, rightValue_, afterLeftValue_, beforeRightValue_};
    k.requestRestore(leftPosition_, rightPosition_, value_, contributions);
    k.clearRestoreExclusions();
    // Both set and clear flags are passed, so that an item excluded in the node but not in the
    // saved state is part of the request too.
    for (uint32_t i = 0; i < flags_.size(); ++i) k.addRestoreExclusion(i, flags_.test(i));
    dag.propagation().markChanged(dag, node);
}

template <typename T>
void LoadableKnapsackSolution<T>::loadInto(Dag& dag) const {
    loadKnapsack(node(), dag);
}

// --- IncrementalKnapsackSolution ---

template <typename T>
void IncrementalKnapsackSolution<T>::attach(Solution* owner, uint32_t node) {
    // The base attach comes first because it resizes the flags and clears them; run later, it
    // would wipe the flags copied from the parent. Without a parent part the flags stay clear.
    LoadableKnapsackSolution<T>::attach(owner, node);
    const auto* parent = loadablePartAs<LoadableKnapsackSolution<T>>(this->parentPart());
    if (parent == nullptr) return;
    this->copyState(*parent);
    const uint32_t n = std::min(this->flags_.size(), parent->itemCount());
    // Writing the bits directly, not through setItemFlag, keeps the new part unmarked: it starts
    // equal to its parent.
    for (uint32_t i = 0; i < n; ++i) this->flags_.set(i, parent->itemFlag(i));
}

// Passes true whatever the values are, so setting a field back to the parent's value does not
// withdraw the mark.
template <typename T>
void IncrementalKnapsackSolution<T>::markChanged() {
    auto* owner = static_cast<IncrementalSolution*>(this->owner());
    owner->setPartChanged(structuredIndex(owner->graph(), this->node()), true);
}

// --- KnapsackTransaction ---

template <typename T>
NodeKnapsack<T>& KnapsackTransaction<T>::knapsack(Dag& dag) const {
    return static_cast<NodeKnapsack<T>&>(dag.node(node()));
}

template <typename T>
void KnapsackTransaction<T>::attach(Solution* owner, uint32_t node) {
    NodeTransaction::attach(owner, node);
    const uint32_t n = knapsackStructure<T>(owner->graph(), node).itemCount();
    log_.clear();
    // recordedItems_ admits one log entry per item, so this capacity is enough for a whole cycle
    // and recording does not reallocate.
    log_.reserve(n);
    for (bool& r : recorded_) r = false;
    recordedItems_.assign(n, false);
}

template <typename T>
bool KnapsackTransaction<T>::hasRecords() const {
    if (!log_.empty()) return true;
    for (bool r : recorded_)
        if (r) return true;
    return false;
}

template <typename T>
void KnapsackTransaction<T>::notifyOwner() {
    // The owning transaction commits and rolls back only the structured
    // nodes registered with it: register after every record, as the list
    // transactions do, so that the records reach commitInto and rollBack.
    auto* owner = static_cast<Transaction*>(this->owner());
    owner->setPartChanged(structuredIndex(owner->graph(), node()), hasRecords());
}

// Keeps the value from the start of the cycle: after changes 5 to 8 and 8 to 9 the slot still
// holds 5. The slot and its mark are written before notifyOwner, which reads the marks through
// hasRecords; in the reverse order the first record would register the node as unchanged.
template <typename T>
template <typename V>
void KnapsackTransaction<T>::record(Field f, V& slot, V oldValue, V newValue) {
    if (recorded_[f] || oldValue == newValue) return;
    slot = oldValue;
    recorded_[f] = true;
    notifyOwner();
}

// Each recorder pairs a field constant with its own slot. The pairs must match those in commitInto
// and rollBack, which read the slot once the mark is set.
template <typename T>
void KnapsackTransaction<T>::setLeftPosition(int32_t o, int32_t n) { record(kLeft, oldLeft_, o, n); }
template <typename T>
void KnapsackTransaction<T>::setRightPosition(int32_t o, int32_t n) { record(kRight, oldRight_, o, n); }
template <typename T>
void KnapsackTransaction<T>::setValue(T o, T n) { record(kValue, oldValue_, o, n); }
template <typename T>
void KnapsackTransaction<T>::setLeftValue(T o, T n) { record(kLeftValue, oldLeftValue_, o, n); }
template <typename T>
void KnapsackTransaction<T>::setRightValue(T o, T n) { record(kRightValue, oldRightValue_, o, n); }
template <typename T>
void KnapsackTransaction<T>::setAfterLeftValue(T o, T n) { record(kAfterLeft, oldAfterLeft_, o, n); }
template <typename T>
void KnapsackTransaction<T>::setBeforeRightValue(T o, T n) { record(kBeforeRight, oldBeforeRight_, o, n); }

template <typename T>
void KnapsackTransaction<T>::setItemFlag(uint32_t item, bool oldFlag, bool newFlag) {
    // Items beyond the attached count are ignored. The first old flag stays in the log even if a
    // later change flips the flag back.
    if (oldFlag == newFlag || item >= recordedItems_.size() || recordedItems_.test(item)) return;
    log_.push_back({item, oldFlag});
    recordedItems_.set(item);
    notifyOwner();
}

template <typename T>
void KnapsackTransaction<T>::reset() {
    for (bool& r : recorded_) r = false;
    // Only bits named in the log can be set, so clearing those suffices and costs the number of
    // logged items. This has to run before the log is emptied.
    for (const FlagEntry& e : log_) recordedItems_.reset(e.item);
    log_.clear();
}

// Takes the node's current state as old and its tentative state (the t accessors) as new. A
// weighted value is compared between the old and the new frontier, so it can be recorded when the
// frontier moves or when the value itself changes.
template <typename T>
void KnapsackTransaction<T>::recordPendingChange(Dag& dag) {
    NodeKnapsack<T>& k = knapsack(dag);
    setLeftPosition(k.left(), k.tLeft());
    setRightPosition(k.right(), k.tRight());
    setValue(k.sum(), k.tSum());
    setLeftValue(k.weightedValue(k.left()), k.tWeightedValue(k.tLeft()));
    setRightValue(k.weightedValue(k.right()), k.tWeightedValue(k.tRight()));
    // Widening to 64 bits before adding or subtracting one keeps the neighbour's position from
    // overflowing int32_t.
    setAfterLeftValue(k.weightedValue(static_cast<int64_t>(k.left()) + 1), k.tWeightedValue(static_cast<int64_t>(k.tLeft()) + 1));
    setBeforeRightValue(k.weightedValue(static_cast<int64_t>(k.right()) - 1),
                        k.tWeightedValue(static_cast<int64_t>(k.tRight()) - 1));
    for (uint32_t p : k.exclusionChanges()) setItemFlag(p, k.excluded(p), k.tExcluded(p));
}

// Here the saved solution supplies the old values and the node the new ones, so a later rollBack
// leads to the solution's state. With a saved left of 3 and a node at 5, the record holds 3.
template <typename T>
void KnapsackTransaction<T>::recordDifference(const Solution& solution, Dag& dag) {
    const auto* found = loadablePartAs<LoadableKnapsackSolution<T>>(solution.nodePart(node()));
    if (found == nullptr) return;
    const LoadableKnapsackSolution<T>& part = *found;
    NodeKnapsack<T>& k = knapsack(dag);
    setLeftPosition(part.leftPosition(), k.left());
    setRightPosition(part.rightPosition(), k.right());
    setValue(part.value(), k.sum());
    setLeftValue(part.leftValue(), k.weightedValue(k.left()));
    setRightValue(part.rightValue(), k.weightedValue(k.right()));
    setAfterLeftValue(part.afterLeftValue(), k.weightedValue(static_cast<int64_t>(k.left()) + 1));
    setBeforeRightValue(part.beforeRightValue(), k.weightedValue(static_cast<int64_t>(k.right()) - 1));
    const uint32_t n = std::min(part.itemCount(), k.itemCount());
    for (uint32_t i = 0; i < n; ++i) setItemFlag(i, part.itemFlag(i), k.excluded(i));
}

// The target may be a loadable part, which ignores the old values, or another transaction, which
// keeps them unless it already has an earlier one. So if this part recorded 5 and the node now
// holds 9, an enclosing transaction without a record for that field stores 5.
template <typename T>
void KnapsackTransaction<T>::commitInto(Dag& dag, NodeSolution* target) {
    KnapsackSolution<T>* side = partSide<KnapsackSolution<T>>(target);
    // With no knapsack side to receive them, the records are dropped, so that the next cycle
    // starts empty.
    if (side == nullptr) {
        reset();
        return;
    }
    KnapsackSolution<T>& to = *side;
    NodeKnapsack<T>& k = knapsack(dag);
    const int32_t left = k.left();
    const int32_t right = k.right();
    const T leftValue = k.weightedValue(left);
    const T rightValue = k.weightedValue(right);
    const T afterLeft = k.weightedValue(static_cast<int64_t>(left) + 1);
    const T beforeRight = k.weightedValue(static_cast<int64_t>(right) - 1);
    // An unrecorded field is sent with equal old and new values, which a transaction as target
    // skips.
    to.setLeftPosition(recorded_[kLeft] ? oldLeft_ : left, left);
    to.setRightPosition(recorded_[kRight] ? oldRight_ : right, right);
    to.setValue(recorded_[kValue] ? oldValue_ : k.sum(), k.sum());
    to.setLeftValue(recorded_[kLeftValue] ? oldLeftValue_ : leftValue, leftValue);
    to.setRightValue(recorded_[kRightValue] ? oldRightValue_ : rightValue, rightValue);
    to.setAfterLeftValue(recorded_[kAfterLeft] ? oldAfterLeft_ : afterLeft, afterLeft);
    to.setBeforeRightValue(recorded_[kBeforeRight] ? oldBeforeRight_ : beforeRight, beforeRight);
    for (const FlagEntry& e : log_) to.setItemFlag(e.item, e.oldFlag, k.excluded(e.item));
    reset();
}

// The request needs a complete set of scalars, so fields without a record are filled from the
// node's current state. For flags only the logged items are added, each with its old value.
template <typename T>
void KnapsackTransaction<T>::rollBack(Dag& dag) {
    NodeKnapsack<T>& k = knapsack(dag);
    const int32_t left = recorded_[kLeft] ? oldLeft_ : k.left();
    const int32_t right = recorded_[kRight] ? oldRight_ : k.right();
    const T sum = recorded_[kValue] ? oldValue_ : k.sum();
    const T contributions[4] = {
        recorded_[kLeftValue] ? oldLeftValue_ : k.weightedValue(k.left()),
        recorded_[kRightValue] ? oldRightValue_ : k.weightedValue(k.right()),
        recorded_[kAfterLeft] ? oldAfterLeft_ : k.weightedValue(static_cast<int64_t>(k.left()) + 1),
        recorded_[kBeforeRight] ? oldBeforeRight_ : k.weightedValue(static_cast<int64_t>(k.right()) - 1),
    };
    k.requestRestore(left, right, sum, contributions);
    k.clearRestoreExclusions();
    for (const FlagEntry& e : log_) k.addRestoreExclusion(e.item, e.oldFlag);
    dag.propagation().markChanged(dag, node());
    // Must come last: the request above is built from the marks, slots and log that this clears.
    reset();
}

// The member templates are defined in this source file, so other sources link against these
// instantiations. They stand at the end because an explicit instantiation covers only members
// already defined. Another value type would need its own lines here and a wider static_assert in
// the class templates.
template class LoadableKnapsackSolution<long long>;
template class LoadableKnapsackSolution<double>;
template class RootKnapsackSolution<long long>;
template class RootKnapsackSolution<double>;
template class IncrementalKnapsackSolution<long long>;
template class IncrementalKnapsackSolution<double>;
template class KnapsackTransaction<long long>;
template class KnapsackTransaction<double>;

}  // namespace tarvek
