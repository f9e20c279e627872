/*
 * Holds a list decision as a committed sequence plus a delta of the positions the current move
 * changed. positionOfElement_ is the inverse of the committed sequence, with -1 for an element
 * that is not in it; setValue and resize keep the two in step. The map is not touched by a move,
 * so tentative lookups consult the delta first and fall back on the map. propagateChange uses the
 * same delta to wake just the readers of a changed position, element or length, and tells the
 * general readers of every change.
 */
#include "nodes/NodeListVar.h"

#include <ostream>

#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "nodes/NodeVisitor.h"
#include "search/Propagation.h"

namespace tarvek {

void NodeListVar::init(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    // Cleared first so that a missing coefficient, an index out of range or a structure of another
    // type (null from the dynamic_cast) all end in the same error below.
    structure_ = nullptr;
    if (g.coefficientCount(i) != 0) {
        const int64_t k = g.coefficientsOf(i)[0];
        if (k >= 0 && static_cast<uint64_t>(k) < g.structures.size())
            structure_ = dynamic_cast<const NodeListStructure*>(g.structures[static_cast<size_t>(k)].get());
    }
    if (structure_ == nullptr || structure_->domainSize() < 0)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " has no valid list structure.");
    domainSize_ = static_cast<uint32_t>(structure_->domainSize());
    positionOfElement_.assign(domainSize_, -1);
    committed.clear();
    delta.clear();
    tSize_ = 0;
    // A list holds at most n elements and a move touches at most the
    // positions below n (and the few past the end it appends): reserving
    // them keeps the moves free of allocation.
    committed.reserve(domainSize_);
    delta.changeSlot.reserve(static_cast<size_t>(domainSize_) + 1);
    delta.changedPositions.reserve(static_cast<size_t>(domainSize_) + 1);
    delta.changedValues.reserve(static_cast<size_t>(domainSize_) + 1);
}

// Writes a committed element and keeps an element at one position at most; p must be below the
// committed size. With [3, 5], setValue(0, 5) empties position 1, drops 3 from the map and leaves
// [5, -1] with 5 mapped to 0.
void NodeListVar::setValue(uint32_t p, long long v) {
    const bool element = v >= 0 && v < static_cast<long long>(domainSize_);
    if (element) {
        const int32_t old = positionOfElement_[static_cast<size_t>(v)];
        if (old != -1 && static_cast<uint32_t>(old) < committed.size()) committed[static_cast<size_t>(old)] = -1;
    }
    // Read after the old position was emptied: writing an element where it already stands finds -1
    // here, and the last two lines put it back.
    const long long here = committed[p];
    if (here >= 0 && here < static_cast<long long>(domainSize_) && positionOfElement_[static_cast<size_t>(here)] == static_cast<int32_t>(p))
        positionOfElement_[static_cast<size_t>(here)] = -1;
    // Anything but an element of the domain leaves the position empty, and
    // never enters the map (-1 is no element 4294967295).
    committed[p] = element ? v : -1;
    if (element) positionOfElement_[static_cast<size_t>(v)] = static_cast<int32_t>(p);
}

// The map entries of the elements cut off must go before the base class shrinks the sequence,
// while they can still be read: cutting [3, 5, 7] to length 1 sets the entries of 5 and 7 to -1.
// When the list grows, the loop does not run.
void NodeListVar::resize(uint32_t n) {
    for (size_t p = n; p < committed.size(); ++p) {
        const long long e = committed[p];
        if (e >= 0 && e < static_cast<long long>(domainSize_) && positionOfElement_[static_cast<size_t>(e)] == static_cast<int32_t>(p))
            positionOfElement_[static_cast<size_t>(e)] = -1;
    }
    NodeResizableList<long long>::resize(n);
}

// Tentative position of e, at a cost linear in the records of the move. tSize_ is not consulted,
// so an element dropped by a shorter tentative length reads as absent only when its old position
// has a record.
int64_t NodeListVar::positionOf(int64_t e) const {
    if (e < 0 || e >= static_cast<int64_t>(domainSize_)) return -1;
    for (uint32_t r = 0; r < delta.recordCount(); ++r)
        if (delta.changedValues[r] == e) return delta.changedPositions[r];
    const int64_t p = positionOfElement_[static_cast<size_t>(e)];
    // A record at the committed position means the move put something else there, since the scan
    // above would have found e itself. With [3, 5] and 5 recorded at position 0, element 3 maps to
    // 0, which has a record, and the answer is -1.
    if (p == -1 || !delta.hasRecord(static_cast<uint32_t>(p))) return p;
    return -1;
}

// Replaces an element within the tentative length; it cannot append. A refused position or value
// returns false before anything is changed.
bool NodeListVar::setTElement(uint32_t p, long long v) {
    if (p >= tSize_) return false;
    if (v < 0 || v >= static_cast<long long>(domainSize_)) return false;
    setTValue(p, v);
    return true;
}

// Schedules one reader if its level lies in the window from .. to, both ends included. A negative
// node means that no such reader exists. later is only ever raised, so one flag gathers the
// outcome of many calls.
void NodeListVar::wake(Dag& dag, Propagation& propagation, int32_t node, uint32_t from, uint32_t to, bool& later) {
    if (node < 0) return;
    const uint32_t n = static_cast<uint32_t>(node);
    if (propagation.isScheduled(n)) return;
    const uint32_t level = dag.level(n);
    if (level >= from && level <= to) propagation.schedule(n);
    else later = true;
}

void NodeListVar::propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) {
    if (delta.empty()) return;
    bool later = false;
    // Readers of a fixed position, of a fixed element and of the length:
    // scheduled only; they read the list again when updated. A move that
    // touches more positions than have readers looks the readers up.
    const std::vector<uint32_t>& atPositions = structure_->atPositions();
    // Walks the shorter side: with 3 positions that have readers and 50 records, it makes 3 record
    // lookups instead of 50 node lookups.
    if (atPositions.size() < delta.recordCount()) {
        for (uint32_t p : atPositions)
            if (delta.hasRecord(p)) wake(dag, propagation, structure_->atNode(p), from, to, later);
    } else {
        for (uint32_t r = 0; r < delta.recordCount(); ++r)
            wake(dag, propagation, structure_->atNode(delta.changedPositions[r]), from, to, later);
    }
    // A record can move two elements, the one that arrives and the one it displaces: 5 written
    // over a committed 3 wakes the index_of readers of both. Positions past the committed end
    // displace nothing.
    if (structure_->hasIndexOfNodes()) {
        for (uint32_t r = 0; r < delta.recordCount(); ++r) {
            const uint32_t p = delta.changedPositions[r];
            const long long e = delta.changedValues[r];
            if (e != -1) wake(dag, propagation, structure_->indexOfNode(e), from, to, later);
            if (p < committed.size() && committed[p] != -1)
                wake(dag, propagation, structure_->indexOfNode(committed[p]), from, to, later);
        }
    }
    if (tSize_ != committed.size()) wake(dag, propagation, structure_->countNode(), from, to, later);
    // General readers of the window, told which operand changed.
    const std::vector<uint32_t>& parents = structure_->parents();
    const std::vector<uint32_t>& positions = structure_->parentOperandPositions();
    const uint32_t first = structure_->levelStart(from);
    // For the last level, levelStart(to + 1) is out of its table and answers the number of
    // readers, so the window then runs to the end.
    const uint32_t last = structure_->levelStart(to + 1);
    for (uint32_t k = first; k < last; ++k) {
        const uint32_t parent = parents[k];
        // A parent that another operand already scheduled must still hear of this change, so
        // childChanged does not depend on who scheduled it.
        if (!propagation.isScheduled(parent)) propagation.schedule(parent);
        if (propagation.isEvaluated(parent)) dag.node(parent).childChanged(dag, parent, positions[k], i);
    }
    // Entries from last on belong to levels above the window; the node is deferred for them as it
    // is for the readers wake had to leave out.
    if (last < parents.size()) later = true;
    if (later) propagation.defer(i);
}

// Holds between moves: tentative and committed state agree, and sequence and map are inverses of
// each other.
bool NodeListVar::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    if (!NodeResizableList<long long>::isCorrectlyCommitted(dag, i)) return false;
    const int64_t n = domainSize_;
    for (int64_t p = 0; p < n; ++p) {
        if (value(dag, i, p) != tValue(dag, i, p)) return false;
        if (p < static_cast<int64_t>(committed.size())) {
            const long long d = committed[static_cast<size_t>(p)];
            if (d != -1 && (committedPosition(d) != p || positionOf(d) != p)) return false;
        }
    }
    // The reverse direction catches stale map entries that the first loop cannot see, such as
    // element 4 mapped to position 2 while that position holds 7.
    for (int64_t j = 0; j < n; ++j) {
        const int64_t p = committedPosition(j);
        if (p != positionOf(j)) return false;
        if (p != -1 && (p >= static_cast<int64_t>(committed.size()) || committed[static_cast<size_t>(p)] != j)) return false;
    }
    return true;
}

void NodeListVar::print(Dag& dag, uint32_t i, std::ostream& out) {
    out << std::endl;
    out << std::endl;
    out << "PosInNodes= " << i << std::endl;
    out << "Operator= " << dag.graph().nodeToString(i) << std::endl;
    out << "isCorrectlyCommitted=" << (isCorrectlyCommitted(dag, i) ? 1 : 0) << std::endl;
    // k serves both as a position and as an element, as a list has no more positions to show than
    // its domain has elements.
    for (int64_t k = 0; k < static_cast<int64_t>(domainSize_); ++k) {
        const long long v = value(dag, i, k);
        const long long t = tValue(dag, i, k);
        const int64_t cp = committedPosition(k);
        const int64_t tp = positionOf(k);
        out << "Value " << k << ": " << v << " -> " << t << std::endl;
        out << "IndexOf " << k << ": " << cp << " -> " << tp << std::endl;
        if (v != t) out << "value!=tValue at position " << k << std::endl;
        if (cp != tp) out << "indexOf!=tIndexOf at position " << k << std::endl;
    }
}

void NodeListVar::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitListVar(*this, i); }

}  // namespace tarvek
