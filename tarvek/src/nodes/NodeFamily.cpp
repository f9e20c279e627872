/*
 * Counts, for each element of a domain 0 .. n-1, how many of the operand lists hold it, and yields
 * 1 when no element breaks the subclass's rule on that number. init builds the tables from the
 * committed lists. During a move childChanged collects the operand positions that changed, update
 * turns their deltas into tentative counts, and commit or rollback then makes the two states equal
 * again by walking touched_. When a reader needs it, a second pair of tables holds the first list
 * of each element, and where nodes look their answer up there through a borrowed family pointer.
 */
#include "nodes/NodeFamily.h"

#include <algorithm>

#include "kernel/KernelError.h"
#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeListVar.h"
#include "nodes/NodeVisitor.h"
#include "nodes/ViolationCounter.h"
#include "search/Propagation.h"
#include "search/Random.h"

namespace tarvek {

namespace {

std::string text(Dag& dag, uint32_t i) { return dag.graph().nodeToString(i); }

// The cast relies on the node being a list, so checkChildren tests the kind before it calls this.
// A negative domain size becomes 0, which gives empty tables.
uint32_t domainOf(Dag& dag, uint32_t list) {
    return static_cast<uint32_t>(
        std::max(0, static_cast<const NodeListStructure&>(*dag.graph().structureOf(list)).domainSize()));
}

// The where table costs time on each update, so it is kept only when this finds a reason: an int
// or double function sum anywhere in the graph, or a where node directly above the family. A kind
// beyond the end of kindCount counts as absent. Without the table, where() answers -1 for each
// element.
bool keepsWhereFor(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    auto count = [&](uint8_t k) { return k < g.kindCount.size() ? g.kindCount[k] : 0; };
    if (count(kindIntFunSum) > 0 || count(kindDoubleFunSum) > 0) return true;
    for (uint32_t parent : g.successorsOf(i))
        if (g.kind[parent] == kindWhere) return true;
    return false;
}

// A member of the set drawn as the search draws: no draw for a single one.
int32_t drawMember(const IndexedSet& set, uint32_t& seed) {
    // Returning here leaves the seed as it was and avoids asking for a choice among zero members.
    if (set.empty()) return -1;
    return static_cast<int32_t>(set.member(randomChoice(seed, set.count())));
}

}  // namespace

// --- NodeFamily ---

void NodeFamily::checkChildren(Dag& dag, uint32_t i) {
    // The first list fixes the domain size and the others must match it, because one table indexed
    // by element serves all lists. With domains 5, 5 and 4 the throw comes at k = 2.
    const uint32_t m = dag.operandCount(i);
    if (m == 0) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have at least one child.");
    const DagFixedFields& g = dag.graph();
    uint32_t n = 0;
    for (uint32_t k = 0; k < m; ++k) {
        const uint32_t list = dag.operand(i, k);
        if (g.kind[list] != kindList) throw kernelError(QZ_ERROR_INTERNAL, "Child ", k, " of ", text(dag, i), " must be a list");
        const uint32_t size = domainOf(dag, list);
        if (k == 0) n = size;
        else if (size != n)
            throw kernelError(QZ_ERROR_INTERNAL, "Child ", k, " of ", text(dag, i), " has a different range that other children.");
    }
}

// Reads the committed sequences of the list nodes, so these must hold their starting values before
// this runs.
void NodeFamily::init(Dag& dag, uint32_t i) {
    checkChildren(dag, i);
    const uint32_t m = dag.operandCount(i);
    const uint32_t n = domainOf(dag, dag.operand(i, 0));
    elementCount_ = n;
    lists_.clear();
    for (uint32_t k = 0; k < m; ++k)
        lists_.push_back(&static_cast<NodeListVar&>(asList<long long>(dag.node(dag.operand(i, k)))));
    committedCount_.assign(n, 0);
    tentativeCount_.assign(n, 0);
    for (NodeListVar* l : lists_)
        for (long long e : l->committed)
            if (e >= 0 && e < static_cast<long long>(n)) {
                // Both states start equal, which is what an empty touched_ stands for. Values
                // outside the domain are left out of the counts.
                ++committedCount_[static_cast<size_t>(e)];
                ++tentativeCount_[static_cast<size_t>(e)];
            }
    // This needs the finished counts, since a count of 0 can break the rule too. With n = 3 and
    // the lists {0, 1} and {1}, the counts are 1, 2, 0: a partition finds 1 and 2 violating, a
    // disjoint family only 1.
    violating_.init(n);
    for (uint32_t e = 0; e < n; ++e)
        if (isViolatingCount(committedCount_[e])) violating_.insert(e);
    committedViolations_ = tentativeViolations_ = violating_.count();
    // This set holds operand positions, not elements, hence the size m.
    changedLists_.init(m);
    touched_.clear();
    // touchedMark_ lets an element enter touched_ once per move, so n entries are enough and a
    // move does not allocate here.
    touched_.reserve(n);
    touchedMark_.assign(n, 0);
    keepsWhere_ = keepsWhereFor(dag, i);
    committedWhere_.clear();
    tentativeWhere_.clear();
    sortedChangedLists_.clear();
    if (keepsWhere_) {
        committedWhere_.assign(n, -1);
        tentativeWhere_.assign(n, -1);
        changedWhere_.init(n);
        sortedChangedLists_.reserve(m);
        // The lists are walked in operand order and w keeps the smallest position, so an element
        // held by lists 0 and 2 gets 0.
        for (uint32_t k = 0; k < m; ++k)
            for (long long e : lists_[k]->committed)
                if (e >= 0 && e < static_cast<long long>(n)) {
                    int32_t& w = committedWhere_[static_cast<size_t>(e)];
                    if (w == -1 || w > static_cast<int32_t>(k)) w = static_cast<int32_t>(k);
                }
    }
    // computeTValue reads tentativeViolations_, so it has to follow the counting. The value goes
    // into both states, as no move is pending.
    const long long v = computeTValue(dag, i);
    dag.setValue(i, v);
    dag.setTValue(i, v);
}

long long NodeFamily::computeTValue(Dag&, uint32_t) { return tentativeViolations_ == 0 ? 1 : 0; }

void NodeFamily::childChanged(Dag&, uint32_t, uint32_t position, uint32_t) { changedLists_.insert(position); }

// Keeps the number of violations in step by testing the rule before and after the change. In a
// partition, an element that leaves its one list goes from 1 to 0 and adds a violation; when it
// enters another list it goes back to 1 and takes that violation away. Such an element stays in
// touched_, which costs commit and rollback one harmless copy.
void NodeFamily::addTentative(uint32_t e, int32_t delta) {
    const bool before = isViolatingCount(tentativeCount_[e]);
    tentativeCount_[e] = static_cast<uint32_t>(static_cast<int32_t>(tentativeCount_[e]) + delta);
    const bool after = isViolatingCount(tentativeCount_[e]);
    tentativeViolations_ = static_cast<uint32_t>(static_cast<int32_t>(tentativeViolations_) + (after ? 1 : 0) - (before ? 1 : 0));
    if (!touchedMark_[e]) {
        touchedMark_[e] = 1;
        touched_.push_back(e);
    }
}

// Keeps changedWhere_ equal to the set of elements whose first list differs from the committed
// one. Entries of tentativeWhere_ outside that set are stale, so where() tests the set first, and
// propagateChange can take an empty set to mean that nothing moved.
void NodeFamily::setTentativeWhere(uint32_t e, int32_t v) {
    if (v == committedWhere_[e]) {
        changedWhere_.remove(e);
    } else {
        changedWhere_.insert(e);
        tentativeWhere_[e] = v;
    }
}

void NodeFamily::updateWhere() {
    const int32_t m = static_cast<int32_t>(lists_.size());
    sortedChangedLists_.assign(changedLists_.begin(), changedLists_.end());
    std::sort(sortedChangedLists_.begin(), sortedChangedLists_.end());
    const long long n = elementCount_;
    // Elements that left a list: unless an earlier list holds them, their
    // first list is unknown for now.
    for (uint32_t k : sortedChangedLists_) {
        const NodeListVar& l = *lists_[k];
        for (uint32_t p : l.delta.changedPositions) {
            // Positions past the committed end held no element, so none can have left there.
            if (p >= l.committed.size()) continue;
            const long long b = l.committed[p];
            if (b < 0 || b >= n) continue;
            const int32_t current = where(static_cast<uint32_t>(b));
            // An element that merely moved inside list k is reset here as well; the next loop
            // finds it among the new values and puts k back.
            if (current == -1 || current >= static_cast<int32_t>(k)) setTentativeWhere(static_cast<uint32_t>(b), -1);
        }
    }
    // Elements that entered a list: that list, unless an earlier one holds them.
    for (uint32_t k : sortedChangedLists_) {
        const NodeListVar& l = *lists_[k];
        for (uint32_t r = 0; r < l.delta.recordCount(); ++r) {
            const long long c = l.delta.changedValues[r];
            if (c < 0 || c >= n) continue;
            const int32_t current = where(static_cast<uint32_t>(c));
            // An element whose first list was 2 and that now enters list 0 gets 0, since 2 >= 0.
            // Had it entered list 3, the answer would stay 2.
            if (current == -1 || current >= static_cast<int32_t>(k)) setTentativeWhere(static_cast<uint32_t>(c), static_cast<int32_t>(k));
        }
    }
    // Elements still unknown may stand in an unchanged list between their
    // committed first list and their current one. Walked from the last
    // member down, so that a member leaving the set never skips another.
    for (uint32_t k = changedWhere_.count(); k-- > 0;) {
        if (k >= changedWhere_.count()) continue;
        const uint32_t e = changedWhere_.member(k);
        const int32_t j = committedWhere_[e];
        const int32_t current = tentativeWhere_[e];
        const int32_t stop = current == -1 ? m : current;
        // Suppose lists 0 and 2 of three hold e and e leaves list 0. The first loop set -1, so
        // stop is 3; q = 1 finds nothing and q = 2 becomes the first list. Lists before j need no
        // look: they did not hold e when committed, and one that has gained it was handled above.
        for (int32_t q = j + 1; q < stop; ++q) {
            if (lists_[static_cast<size_t>(q)]->positionOf(e) != -1) {
                setTentativeWhere(e, q);
                break;
            }
        }
    }
    sortedChangedLists_.clear();
}

void NodeFamily::update(Dag& dag, uint32_t i) {
    // The differences are applied to the committed tables: a second update
    // in the same move (a propagation resumed after a cut-off) starts again
    // from them instead of counting the changes twice.
    for (uint32_t e : touched_) tentativeCount_[e] = committedCount_[e];
    tentativeViolations_ = committedViolations_;
    if (keepsWhere_) changedWhere_.clear();
    const long long n = elementCount_;
    for (uint32_t k : changedLists_) {
        const NodeListVar& l = *lists_[k];
        for (uint32_t p : l.delta.changedPositions) {
            // The old occupant of the position loses one holder and the new one gains one. Values
            // outside 0 .. n-1 are skipped.
            const long long b = l.committedAt(p);
            const long long c = l.tentativeAt(p);
            if (b >= 0 && b < n) addTentative(static_cast<uint32_t>(b), -1);
            if (c >= 0 && c < n) addTentative(static_cast<uint32_t>(c), +1);
        }
    }
    if (keepsWhere_) updateWhere();
    dag.setTValue(i, computeTValue(dag, i));
}

void NodeFamily::propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) {
    // Where nodes learn of moved elements even when the truth value stands.
    if ((!keepsWhere_ || changedWhere_.empty()) && dag.tValue(i) == dag.value(i)) return;
    propagation.notifyParents(dag, i, from, to);
}

// Clears touched(), so a subclass that keeps tables of its own has to read that list before it
// calls this.
void NodeFamily::commit(Dag& dag, uint32_t i) {
    for (uint32_t e : touched_) {
        committedCount_[e] = tentativeCount_[e];
        // The set of violating elements follows the committed state alone; during a move only the
        // number of violations is tentative.
        if (isViolatingCount(committedCount_[e])) violating_.insert(e);
        else violating_.remove(e);
        touchedMark_[e] = 0;
    }
    touched_.clear();
    committedViolations_ = tentativeViolations_;
    dag.setValue(i, dag.tValue(i));
    changedLists_.clear();
    if (keepsWhere_) {
        for (uint32_t e : changedWhere_) committedWhere_[e] = tentativeWhere_[e];
        changedWhere_.clear();
    }
}

// update leaves violating_ and committedWhere_ alone, so they need no repair. Clearing
// changedWhere_ is enough to make where() read the committed table again.
void NodeFamily::rollback(Dag& dag, uint32_t i) {
    for (uint32_t e : touched_) {
        tentativeCount_[e] = committedCount_[e];
        touchedMark_[e] = 0;
    }
    touched_.clear();
    tentativeViolations_ = committedViolations_;
    dag.setTValue(i, dag.value(i));
    changedLists_.clear();
    if (keepsWhere_) changedWhere_.clear();
}

// Recounts the holders of each element from the lists, so it costs elements times lists. The where
// table is checked both ways: the named list must hold the element, and no list before it may.
bool NodeFamily::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    const uint32_t n = elementCount_;
    for (uint32_t e = 0; e < n; ++e) {
        uint32_t holders = 0;
        for (NodeListVar* l : lists_) holders += l->committedPosition(e) != -1 ? 1 : 0;
        if (holders != committedCount_[e]) return false;
        if (violating_.contains(e) != isViolatingCount(holders)) return false;
    }
    if (tentativeViolations_ != violating_.count()) return false;
    if (keepsWhere_) {
        const int32_t m = static_cast<int32_t>(lists_.size());
        for (uint32_t e = 0; e < n; ++e) {
            const int32_t w = committedWhere_[e];
            if (w != -1 && (w >= m || lists_[static_cast<size_t>(w)]->committedPosition(e) == -1)) return false;
            const int32_t stop = w == -1 ? m : w;
            for (int32_t q = 0; q < stop; ++q)
                if (lists_[static_cast<size_t>(q)]->committedPosition(e) != -1) return false;
        }
    }
    return NodeBoolean::isCorrectlyCommitted(dag, i);
}

// A free truth value has the bounds 0 and 1 and passes for either v; only one fixed to the other
// value is outside.
bool NodeFamily::outsideBounds(Dag& dag, uint32_t i, int64_t v) const {
    return (v == 1 && dag.upperBound(i) == 0) || (v == 0 && dag.lowerBound(i) != 0);
}

void NodeFamily::addViolation(Dag& dag, uint32_t i, ViolationCounter& counter) {
    NodeBoolean::addViolation(dag, i, counter);
    if (outsideBounds(dag, i, dag.value(i))) ++counter.nbViolatedFamilies;
}

void NodeFamily::addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& counter) {
    NodeBoolean::addViolationDelta(dag, i, counter);
    // Counts the tentative state minus the committed one, so it adds -1, 0 or 1.
    counter.nbViolatedFamilies += (outsideBounds(dag, i, dag.tValue(i)) ? 1 : 0) - (outsideBounds(dag, i, dag.value(i)) ? 1 : 0);
}

// --- NodePartition ---

int32_t NodePartition::randomFreeElement(uint32_t& seed) {
    // violating() mixes elements in no list with elements in two or more, so the drawn one is
    // returned only when its count is 0. With 3 in two lists and 5 in none, drawing 5 returns 5
    // and drawing 3 returns -1.
    if (committedViolations() == 0 || violating().empty()) return -1;
    const int32_t e = drawMember(violating(), seed);
    return committedCount(static_cast<uint32_t>(e)) == 0 ? e : -1;
}

void NodePartition::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitPartition(*this, i); }

// --- NodeDisjoint ---

void NodeDisjoint::init(Dag& dag, uint32_t i) {
    // The base fills the counts that the loop below reads, so it runs first.
    NodeFamily::init(dag, i);
    freeElements_.init(elementCount());
    for (uint32_t e = 0; e < elementCount(); ++e)
        if (tentativeCount(e) == 0) freeElements_.insert(e);
}

// Must update freeElements_ before the base call, which empties touched(). The tentative counts
// read here are the ones about to be committed.
void NodeDisjoint::commit(Dag& dag, uint32_t i) {
    for (uint32_t e : touched()) {
        if (tentativeCount(e) == 0) freeElements_.insert(e);
        else freeElements_.remove(e);
    }
    NodeFamily::commit(dag, i);
}

// An element in no list does not break this rule, so violating() would not offer it; that is why
// the class keeps its own set.
int32_t NodeDisjoint::randomFreeElement(uint32_t& seed) { return drawMember(freeElements_, seed); }

void NodeDisjoint::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitDisjoint(*this, i); }

// --- NodeFamilyWhere ---

void NodeFamilyWhere::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 2)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have exactly two children.");
    const uint8_t k = dag.graph().kind[dag.operand(i, 0)];
    if (k != kindPartition && k != kindDisjoint)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be a family.");
    if (!dag.isIntegerType(dag.operand(i, 1)))
        throw kernelError(QZ_ERROR_INTERNAL, "Child #2 of  ", text(dag, i), " must have an integer domain.");
}

void NodeFamilyWhere::init(Dag& dag, uint32_t i) {
    checkChildren(dag, i);
    // The pointer is borrowed from the Dag and must be set before the base init, because
    // computeTValue dereferences it.
    family_ = dynamic_cast<NodeFamily*>(&dag.node(dag.operand(i, 0)));
    if (family_ == nullptr) throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be a family.");
    NodeValue<long long>::init(dag, i);
}

// Both reads are tentative, so the element operand and the family have to be up to date before
// this node in a move. The range test comes before the narrowing cast, which would otherwise turn
// a value such as 2^32 into element 0.
long long NodeFamilyWhere::computeTValue(Dag& dag, uint32_t i) {
    const int64_t e = dag.tValue(dag.operand(i, 1));
    if (e == kIntUndefined || e < 0 || e >= static_cast<int64_t>(family_->elementCount())) return -1;
    return family_->where(static_cast<uint32_t>(e));
}

void NodeFamilyWhere::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitFamilyWhere(*this, i); }

}  // namespace tarvek
