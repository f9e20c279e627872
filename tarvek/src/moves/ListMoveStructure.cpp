/*
 * Chooses the lists a move works on, mends the ones whose partition, required elements or length
 * are broken, and applies the edits to their tentative contents. The select methods fill
 * selection, plus targetList and targetPosition when the targeting search supplied the list; the
 * repairs and markSelectionChanged then read selection, so a selection has to come first. Repairs
 * go through appendElement, removeElement or resizeToBounds and afterwards mark each edited list
 * changed, because the edit helpers do not do so themselves. Random choices advance the caller's
 * seed through a pointer, so adding or reordering a draw changes the ones after it.
 */
#include "moves/ListMoveStructure.h"

#include <algorithm>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "nodes/NodeFamily.h"
#include "nodes/NodeListVar.h"
#include "structures/ListStructureInfo.h"

namespace tarvek {

// The lists, partitions and disjoints are kept as plain pointers into the Dag, which therefore has
// to outlive this object. The initializer sets dag before the body runs, and listAt relies on
// that.
ListMoveStructure::ListMoveStructure(Dag* evaluation, const ListStructureInfo* info, TargetingContext* targetingContext,
                                     uint32_t* randomState)
    : dag(evaluation), listInfo(info), seed(randomState), targeting(targetingContext) {
    const DagFixedFields& g = dag->graph();
    const auto lists = static_cast<uint32_t>(g.listDecisions.size(g.lastPriority));
    for (uint32_t k = 0; k < lists; ++k) listVars.push_back(&listAt(g.listDecisions.node(k)));
    uint32_t members = 0;
    for (uint32_t p : listInfo->partitions) {
        partitions.push_back(static_cast<NodePartition*>(&dag->node(p)));
        // Partitions and disjoints share one maximum, since a draw from either kind of group goes
        // through the same scratch and sample table.
        members = std::max(members, g.operandCount(p));
    }
    for (uint32_t d : listInfo->disjoints) {
        disjoints.push_back(static_cast<NodeDisjoint*>(&dag->node(d)));
        members = std::max(members, g.operandCount(d));
    }
    // Sized by the largest domain because an ElementBuffer ignores any element outside its
    // capacity instead of growing.
    bufferA.reserve(listInfo->maxDomainSize);
    bufferB.reserve(listInfo->maxDomainSize);
    rotation_.reserve(listInfo->maxDomainSize);
    for (const DistanceGroup& group : listInfo->intDistanceGroups)
        intNeighbours.push_back(std::make_unique<NearestNeighbors<long long>>(group, *dag));
    for (const DistanceGroup& group : listInfo->doubleDistanceGroups)
        doubleNeighbours.push_back(std::make_unique<NearestNeighbors<double>>(group, *dag));
    // The moves select at most every list once and draw at most a group's
    // members: reserving both keeps the moves free of allocation.
    selection.reserve(lists);
    scratch.reserve(members);
    sampleTable_.keys.reserve(members);
    sampleTable_.values.reserve(members);
}

// Frees the learners, which are the only nodes or helpers held through owning pointers here.
ListMoveStructure::~ListMoveStructure() = default;

uint32_t ListMoveStructure::nodeOf(const NodeListVar* list) { return list->structure().node(); }

// The downcast is unchecked, so the node must be a list decision; callers that take arbitrary
// operands or nodes test for kindList first.
NodeListVar& ListMoveStructure::listAt(uint32_t node) const {
    return static_cast<NodeListVar&>(asList<long long>(dag->node(node)));
}

uint32_t ListMoveStructure::elementStatus(const NodeListVar* list, int64_t e) const {
    return listInfo->elementStatus(nodeOf(list), e);
}

bool ListMoveStructure::isRequired(const NodeListVar* list, int64_t e) const {
    return elementStatus(list, e) == ListStructureInfo::kRequired;
}

// --- Selection ---

void ListMoveStructure::clearSelection() {
    // Clearing a vector keeps its capacity, so the room reserved by the constructor survives from
    // one move to the next.
    scratch.clear();
    selection.clear();
    targetList = nullptr;
    targetPosition = kNoPosition;
}

// Leaves the selection empty when it fails, which lets callers fall back to a random list without
// cleaning up.
bool ListMoveStructure::selectTarget() {
    clearSelection();
    if (listVars.empty() || targeting == nullptr) return false;
    uint32_t node = 0;
    int64_t position = kNoPosition;
    if (!targeting->pickListTarget(node, position)) return false;
    targetList = &listAt(node);
    selection.push_back(targetList);
    // A position outside the tentative sequence becomes kNoPosition while the list itself stays
    // selected. With 4 elements, positions 0 to 3 are kept and 4 is dropped; an empty list never
    // has a target position.
    targetPosition = position >= 0 && position < targetList->tentativeSize() ? position : kNoPosition;
    return true;
}

bool ListMoveStructure::selectAnyList(bool targeted) {
    clearSelection();
    if (listVars.empty()) return false;
    // The result is not needed: the size test that follows tells whether a target was found, and
    // otherwise a list is drawn at random.
    if (targeted) selectTarget();
    if (selection.size() == 1) return true;
    selection.push_back(listVars[randomChoice(*seed, static_cast<uint32_t>(listVars.size()))]);
    return true;
}

// The test is a member function of ListStructureInfo, so one body serves both the add/remove and
// the replace selections. It must accept the target before the target is used, whereas the
// candidates are taken as they are.
bool ListMoveStructure::selectFrom(const std::vector<uint32_t>& candidates,
                                   bool (ListStructureInfo::*test)(uint32_t) const, bool targeted) {
    clearSelection();
    if (targeted && selectTarget() && (listInfo->*test)(nodeOf(targetList))) return true;
    // Also forgets a target that failed the test; otherwise targetList and targetPosition would
    // describe a list that is not selected.
    clearSelection();
    if (candidates.empty()) return false;
    selection.push_back(&listAt(candidates[randomChoice(*seed, static_cast<uint32_t>(candidates.size()))]));
    return true;
}

bool ListMoveStructure::selectAddRemoveList(bool targeted) {
    return selectFrom(listInfo->addRemoveLists, &ListStructureInfo::isAddRemoveCandidate, targeted);
}

bool ListMoveStructure::selectReplaceList(bool targeted) {
    return selectFrom(listInfo->replaceLists, &ListStructureInfo::isReplaceCandidate, targeted);
}

// The random group is a fallback only for a missing target or a target without a group. When the
// target's group has too few other lists, the call returns false with a partial selection left
// behind, so the result must be checked before selection is used.
bool ListMoveStructure::selectGroupLists(uint32_t k, bool targeted) {
    clearSelection();
    if (targeted && selectTarget()) {
        int64_t p = kNoPosition;
        const int32_t g = pickGroupOfList(targetList, p);
        if (g != kNoGroup) {
            // The target is already selected, so only k - 1 others are drawn, with its own operand
            // position p excluded.
            if (k > 1) selectGroupMembers(static_cast<uint32_t>(g), k - 1, p);
            return selection.size() == k;
        }
        clearSelection();
    }
    const int32_t g = pickRandomGroup();
    if (g == kNoGroup) return false;
    selectGroupMembers(static_cast<uint32_t>(g), k, kNoPosition);
    return selection.size() == k;
}

// Takes the group's node number, not the index that groupNode expects. May add fewer than k lists:
// the draw is capped by the group's size, and operands that are not lists or are already selected
// are skipped without a replacement.
void ListMoveStructure::selectGroupMembers(uint32_t group, uint32_t k, int64_t excluded) {
    const uint32_t m = dag->operandCount(group);
    if (m == 0) return;
    // New draws go behind what scratch already holds, and only that new part is read below.
    const size_t first = scratch.size();
    if (excluded == kNoPosition) {
        const uint32_t count = std::min(k, m);
        scratch.resize(first + count);
        randomSample(*seed, m, count, scratch.data() + first, sampleTable_);
    } else {
        const uint32_t count = std::min(k, m - 1);
        scratch.resize(first + count);
        randomSample(*seed, m - 1, count, scratch.data() + first, sampleTable_);
        // Draws from 0 to m - 2 are shifted past the excluded position and wrapped, so they stay
        // distinct and miss it. With m = 5 and excluded = 3, the draws 0, 1, 2, 3 become 4, 0, 1,
        // 2. The sum is taken in 64 bits to leave room for the shift.
        for (size_t i = first; i < scratch.size(); ++i)
            scratch[i] = static_cast<uint32_t>((scratch[i] + static_cast<uint64_t>(excluded) + 1) % m);
    }
    for (size_t i = first; i < scratch.size(); ++i) {
        const uint32_t member = dag->operand(group, scratch[i]);
        if (dag->graph().kind[member] != kindList) continue;
        NodeListVar* list = &listAt(member);
        if (std::find(selection.begin(), selection.end(), list) == selection.end()) selection.push_back(list);
    }
}

uint32_t ListMoveStructure::groupCount() const {
    return static_cast<uint32_t>(listInfo->partitions.size() + listInfo->disjoints.size());
}

// Group indices run through the partitions first and then the disjoints: with 3 partitions, index
// 2 is the last partition and index 3 the first disjoint.
uint32_t ListMoveStructure::groupNode(uint32_t group) const {
    const size_t p = listInfo->partitions.size();
    return group < p ? listInfo->partitions[group] : listInfo->disjoints[group - p];
}

// Returns a node number and writes position only when a group is found. A replace candidate gets
// kNoGroup whatever its memberships are.
int32_t ListMoveStructure::pickGroupOfList(const NodeListVar* list, int64_t& position) {
    const uint32_t node = nodeOf(list);
    if (listInfo->isReplaceCandidate(node)) return kNoGroup;
    const uint32_t k = listInfo->listPosition(node);
    const auto& inPartitions = listInfo->partitionMemberships[k];
    const auto& inDisjoints = listInfo->disjointMemberships[k];
    const auto m = static_cast<uint32_t>(inPartitions.size() + inDisjoints.size());
    if (m == 0) return kNoGroup;
    // One draw covers both membership lists laid end to end, so each membership has its own
    // number. With 2 partitions and 1 disjoint, r = 2 picks inDisjoints[0].
    const uint32_t r = randomChoice(*seed, m);
    const bool partition = r < inPartitions.size();
    const ListStructureInfo::Membership& membership = partition ? inPartitions[r] : inDisjoints[r - inPartitions.size()];
    position = membership.position;
    return static_cast<int32_t>(partition ? listInfo->partitions[membership.group] : listInfo->disjoints[membership.group]);
}

int32_t ListMoveStructure::pickRandomGroup() {
    const uint32_t m = groupCount();
    if (m == 0) return kNoGroup;
    return static_cast<int32_t>(groupNode(randomChoice(*seed, m)));
}

void ListMoveStructure::markSelectionChanged() {
    for (NodeListVar* list : selection) dag->propagation().markChanged(*dag, nodeOf(list));
}

NearestNeighborsPicker* ListMoveStructure::neighboursOf(uint32_t listNode) {
    // The range test has to come first, as it guards the lookup in kind.
    if (listNode >= dag->graph().nodeCount || dag->graph().kind[listNode] != kindList) return nullptr;
    auto names = [listNode](const DistanceGroup& group) {
        return std::find(group.lists.begin(), group.lists.end(), listNode) != group.lists.end();
    };
    // A learner is warmed up at its first use, once the walk's values are
    // all computed.
    for (const auto& learner : intNeighbours) {
        if (!names(learner->group())) continue;
        learner->warmUp();
        return learner.get();
    }
    // Reached only when no integer group names the list, so an integer learner wins over a double
    // one.
    for (const auto& learner : doubleNeighbours) {
        if (!names(learner->group())) continue;
        learner->warmUp();
        return learner.get();
    }
    return nullptr;
}

NearestNeighborsPicker* ListMoveStructure::neighboursOf(const NodeListVar* list) { return neighboursOf(nodeOf(list)); }

// --- Repairs ---

NodeFamily* ListMoveStructure::family(uint32_t group) const { return static_cast<NodeFamily*>(&dag->node(group)); }

// Handles one partition per call, the first constrained one of value 0 among those of the first
// selected list; other selected lists are not looked at.
bool ListMoveStructure::repairPartitions() {
    if (selection.empty()) return false;
    const uint32_t k = listInfo->listPosition(nodeOf(selection.front()));
    for (const ListStructureInfo::Membership& m : listInfo->partitionMemberships[k]) {
        const uint32_t partition = listInfo->partitions[m.group];
        if (!listInfo->isConstrained(partition) || dag->value(partition) != 0) continue;
        repairPartition(partition);
        return true;
    }
    return false;
}

// Works in three exclusive stages: remove duplicates, append required elements, place missing
// ones. A later stage runs only when the earlier ones found nothing to do, so the counts it reads
// were not made stale by edits of this call.
void ListMoveStructure::repairPartition(uint32_t partition) {
    NodeFamily& f = *family(partition);
    const uint32_t members = dag->operandCount(partition);
    const uint32_t n = f.elementCount();
    Propagation& propagation = dag->propagation();
    // Duplicates: the first holder where the element is not required keeps
    // it, every later one loses it.
    bool duplicates = false;
    for (uint32_t e = 0; e < n; ++e) {
        if (f.committedCount(e) <= 1) continue;
        duplicates = true;
        bool kept = false;
        for (uint32_t j = 0; j < members; ++j) {
            NodeListVar& list = listAt(dag->operand(partition, j));
            if (list.positionOf(e) == -1 || isRequired(&list, e)) continue;
            if (!kept) {
                kept = true;
                continue;
            }
            removeElement(&list, e);
            propagation.markChanged(*dag, nodeOf(&list));
        }
    }
    if (duplicates) return;
    // Required elements.
    bool appended = false;
    for (uint32_t j = 0; j < members; ++j) {
        NodeListVar& list = listAt(dag->operand(partition, j));
        for (const ListStructureInfo::IndexOfFact& fact : listInfo->indexOfFacts[listInfo->listPosition(nodeOf(&list))]) {
            // The sign is tested before the cast, since a negative element would turn into a large
            // unsigned number.
            if (!fact.required || fact.element < 0 || static_cast<uint32_t>(fact.element) >= list.domainSize()) continue;
            if (list.positionOf(fact.element) != -1) continue;
            appendElement(&list, static_cast<uint32_t>(fact.element));
            propagation.markChanged(*dag, nodeOf(&list));
            appended = true;
        }
    }
    if (appended) return;
    // Missing elements.
    for (uint32_t e = 0; e < n; ++e) {
        if (f.committedCount(e) != 0) continue;
        NodeListVar* member = pickMemberFor(partition, e);
        // appendElement needs an element that is absent and within the list's domain, and
        // pickMemberFor does not check either, so both are tested here.
        if (member == nullptr || e >= member->domainSize() || member->positionOf(e) != -1) continue;
        appendElement(member, e);
        propagation.markChanged(*dag, nodeOf(member));
    }
}

// Asks for room for one more element, hence the strict comparison: with an upper bound of 5, a
// list of 4 fits and a list of 5 does not. No count node or an undefined bound means no limit.
bool ListMoveStructure::fitsCount(const NodeListVar* list) const {
    const int32_t count = listInfo->countNode(nodeOf(list));
    if (count < 0) return true;
    const int64_t ub = dag->graph().upperBound[static_cast<uint32_t>(count)];
    return ub == kIntUndefined || static_cast<int64_t>(list->tentativeSize()) < ub;
}

// Scans from a random member and wraps round, so that the first members are not favoured; with m =
// 3 and s = 2 the order is 2, 0, 1. At most 50 members are examined to bound the cost. If none
// passes, the starting member is returned regardless, so null means only an empty group.
NodeListVar* ListMoveStructure::pickMemberFor(uint32_t group, uint32_t e) {
    const uint32_t m = dag->operandCount(group);
    if (m == 0) return nullptr;
    const uint32_t s = randomChoice(*seed, m);
    const uint32_t examined = std::min(m, 50u);
    for (uint32_t i = 0; i < examined; ++i) {
        NodeListVar& member = listAt(dag->operand(group, (s + i) % m));
        if (elementStatus(&member, e) != ListStructureInfo::kForbidden && fitsCount(&member)) return &member;
    }
    return &listAt(dag->operand(group, s));
}

bool ListMoveStructure::ensureRequiredElements() {
    bool appended = false;
    for (NodeListVar* list : selection) {
        for (const ListStructureInfo::IndexOfFact& fact : listInfo->indexOfFacts[listInfo->listPosition(nodeOf(list))]) {
            if (!fact.required || fact.element < 0 || static_cast<uint32_t>(fact.element) >= list->domainSize()) continue;
            if (list->positionOf(fact.element) != -1) continue;
            appendElement(list, static_cast<uint32_t>(fact.element));
            dag->propagation().markChanged(*dag, nodeOf(list));
            appended = true;
        }
    }
    return appended;
}

bool ListMoveStructure::repairListSizes() {
    bool repaired = false;
    for (NodeListVar* list : selection) {
        const uint32_t node = nodeOf(list);
        // Resizing looks at this list alone, so lists tied to others by a constrained partition or
        // disjoint are left out.
        if (listInfo->inConstrainedPartition(node) || listInfo->inConstrainedDisjoint(node)) continue;
        if (resizeToBounds(list)) {
            dag->propagation().markChanged(*dag, node);
            repaired = true;
        }
    }
    return repaired;
}

// Brings the list's length into the bounds of its count node: a short list
// gets the smallest absent elements that are not forbidden, a long one loses
// the last elements that are not required. False when nothing changed.
bool ListMoveStructure::resizeToBounds(NodeListVar* list) {
    const int32_t count = listInfo->countNode(nodeOf(list));
    if (count < 0) return false;
    const DagFixedFields& g = dag->graph();
    const int64_t n = list->domainSize();
    const int64_t lb = g.lowerBound[static_cast<uint32_t>(count)];
    const int64_t ub = g.upperBound[static_cast<uint32_t>(count)];
    // An undefined or negative lower bound counts as 0, and the upper one is capped at the domain
    // size, as a list cannot hold more distinct elements. Contradictory bounds end in the return
    // below without an edit.
    const int64_t lo = lb == kIntUndefined || lb < 0 ? 0 : lb;
    const int64_t hi = ub == kIntUndefined ? n : std::min(ub, n);
    const int64_t size = list->tentativeSize();
    if (lo > hi || (lo <= size && size <= hi)) return false;
    const int64_t target = std::min(hi, std::max(lo, size));
    if (size < target) {
        for (int64_t e = 0; e < n && list->tentativeSize() < target; ++e) {
            if (list->positionOf(e) != -1 || elementStatus(list, e) == ListStructureInfo::kForbidden) continue;
            appendElement(list, static_cast<uint32_t>(e));
        }
        // Compares with the old size, not the target: forbidden elements may leave the list short,
        // and a partial gain still counts as a change.
        return list->tentativeSize() != size;
    }
    // From the tail, the first size - target positions whose elements are
    // not required are dropped; the required ones among them close up.
    int64_t drop = size - target;
    auto first = static_cast<uint32_t>(size);
    // With size 5, target 3 and only position 3 required, the walk drops 4, passes 3, drops 2 and
    // stops at first = 2. The loop below then moves the required element from 3 to 2, and the new
    // size is 3.
    while (first > 0 && drop > 0) {
        --first;
        if (!isRequired(list, list->tentativeAt(first))) --drop;
    }
    uint32_t k = first;
    for (auto l = first; l < size; ++l) {
        const long long e = list->tentativeAt(l);
        if (!isRequired(list, e)) continue;
        // k never runs ahead of l, so a write cannot overwrite an element still to be read.
        if (k != l) list->setTValue(k, e);
        ++k;
    }
    // Everything from first on was required, so nothing could be dropped and the list is
    // untouched.
    if (k == size) return false;
    list->setTSize(k);
    return true;
}

// Swaps the element to the end and shortens the list by one, which does not keep the order:
// removing 7 from 4, 7, 9, 2 gives 4, 2, 9. An absent element returns early, so the size is at
// least 1 when it is decremented.
void ListMoveStructure::removeElement(NodeListVar* list, uint32_t e) {
    const int64_t p = list->positionOf(e);
    if (p < 0) return;
    const uint32_t last = list->tentativeSize() - 1;
    swapPositions(list, static_cast<uint32_t>(p), last);
    list->setTSize(last);
}

void ListMoveStructure::swapPositions(NodeListVar* list, uint32_t i, uint32_t j) {
    // Happens when removeElement is given the last element; the list is then only shortened.
    if (i == j) return;
    const long long a = list->tentativeAt(i);
    const long long b = list->tentativeAt(j);
    list->setTValue(i, b);
    list->setTValue(j, a);
}

void ListMoveStructure::appendElement(NodeListVar* list, uint32_t e) { list->pushBack(e); }

}  // namespace tarvek
