/*
 * Analyses the list decisions of a closed graph in one run of build and answers later queries from
 * the tables it filled. The memberships, facts and status tables are indexed by a list's position
 * in the class of list decisions, not by its node number; listPosition converts. Group memberships
 * come first because the candidate tests read them, then index_of bounds become one status per
 * element. Last, functions that read one list twice are gathered into distance groups by comparing
 * their bodies node by node.
 */
#include "structures/ListStructureInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "nodes/NodeListStructure.h"

namespace tarvek {

namespace {

// How many operand levels equivalent may descend; a comparison still open when they are used up
// counts as different.
constexpr uint32_t kEquivalenceDepth = 32;

bool contains(std::span<const uint32_t> nodes, uint32_t node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

}  // namespace

void ListStructureInfo::build(const DagFixedFields& graph, uint64_t limit) {
    *this = ListStructureInfo();
    // Set after the reset, which clears it, and before the helpers below, which all read the graph
    // through it.
    dagFixedFields = &graph;
    nearestNeighborLimit = limit;
    const uint32_t lists = static_cast<uint32_t>(graph.listDecisions.size(graph.lastPriority));
    partitionMemberships.assign(lists, {});
    disjointMemberships.assign(lists, {});
    indexOfFacts.assign(lists, {});
    statusTables.assign(lists, {});
    // Both kinds of groups must be collected before the two candidate loops: with empty
    // memberships a list in a constrained partition would pass as free to change.
    collectGroups(kindPartition, partitions, partitionMemberships);
    collectGroups(kindDisjoint, disjoints, disjointMemberships);
    for (uint32_t k = 0; k < lists; ++k) {
        const uint32_t list = graph.listDecisions.node(k);
        if (isReplaceCandidate(list)) replaceLists.push_back(list);
    }
    for (uint32_t k = 0; k < lists; ++k) {
        const uint32_t list = graph.listDecisions.node(k);
        if (isAddRemoveCandidate(list)) addRemoveLists.push_back(list);
    }
    collectIndexOfFacts();
    for (uint32_t k = 0; k < lists; ++k) {
        // A list without facts keeps an empty table, which elementStatus reads as free for every
        // element.
        if (indexOfFacts[k].empty()) continue;
        const uint32_t n = domainSize(graph.listDecisions.node(k));
        statusTables[k].assign(n, kFree);
        for (const IndexOfFact& fact : indexOfFacts[k]) {
            // An element outside 0 .. n-1 has no table entry: with n = 5, facts on -1 or 5 are
            // dropped. If two facts name the same element, the one recorded later decides.
            if (fact.element < 0 || static_cast<uint32_t>(fact.element) >= n) continue;
            statusTables[k][static_cast<uint32_t>(fact.element)] = fact.required ? kRequired : kForbidden;
        }
    }
    for (uint32_t k = 0; k < lists; ++k) maxDomainSize = std::max(maxDomainSize, domainSize(graph.listDecisions.node(k)));
    buildDistanceGroups();
}

// The number stored in a membership is the place in groups, so groups is completed first and its
// order must not change afterwards. A list that occurs twice among the operands gets two
// memberships.
void ListStructureInfo::collectGroups(uint8_t kind, std::vector<uint32_t>& groups,
                                      std::vector<std::vector<Membership>>& memberships) {
    const DagFixedFields& g = *dagFixedFields;
    for (uint32_t i = 0; i < g.nodeCount; ++i)
        if (g.kind[i] == kind) groups.push_back(i);
    for (uint32_t k = 0; k < groups.size(); ++k) {
        std::span<const uint32_t> members = g.operandsOf(groups[k]);
        for (uint32_t j = 0; j < members.size(); ++j) {
            // Other operands get no membership but still count in j, so j remains the true operand
            // position.
            if (g.kind[members[j]] != kindList) continue;
            memberships[listPosition(members[j])].push_back({k, j});
        }
    }
}

// An index_of fact is recorded only when the bounds decide it: a lower
// bound of at least 0 makes the element required, an upper bound of at most
// -1 forbidden; anything else (the default bounds included) says nothing.
void ListStructureInfo::collectIndexOfFacts() {
    const DagFixedFields& g = *dagFixedFields;
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
        if (g.kind[i] != kindIndexOf || g.operandCount(i) < 2) continue;
        const uint32_t list = g.operandsOf(i)[0];
        const uint32_t element = g.operandsOf(i)[1];
        if (g.kind[list] != kindList || g.kind[element] != kindConstant) continue;
        const int64_t lb = g.lowerBound[i];
        const int64_t ub = g.upperBound[i];
        bool required;
        // The undefined marker is itself a 64-bit number, so it is ruled out before the bound is
        // compared. Bounds 0 .. 4 give required, an upper bound of -1 forbidden, and -1 .. 4
        // nothing.
        if (lb != kIntUndefined && lb >= 0) required = true;
        else if (ub != kIntUndefined && ub <= -1) required = false;
        else continue;
        const int64_t e = g.coefficientsOf(element)[0];
        // The fact stores 32 bits; a larger constant is dropped, since narrowing could turn it
        // into another element.
        if (e < INT32_MIN || e > INT32_MAX) continue;
        indexOfFacts[listPosition(list)].push_back({static_cast<int32_t>(e), required});
    }
}

void ListStructureInfo::buildDistanceGroups() {
    const DagFixedFields& g = *dagFixedFields;
    auto kindCount = [&g](uint8_t k) { return k < g.kindCount.size() ? g.kindCount[k] : 0; };
    if (nearestNeighborLimit == 0 || kindCount(kindIntFunSum) + kindCount(kindDoubleFunSum) == 0) return;
    // The same -1 goes to count and to kth, so that the ranks r run over the class that was
    // counted.
    const uint32_t count = static_cast<uint32_t>(g.expressionClasses.count(-1));
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t p = g.expressionClasses.kth(r, -1);
        if (g.kind[p] != kindIntFunSum && g.kind[p] != kindDoubleFunSum) continue;
        if (g.operandCount(p) < 2) continue;
        const uint32_t f = g.operandsOf(p)[1];
        uint32_t list = 0;
        uint32_t a = 0;
        uint32_t b = 0;
        if (matchTwoListReads(f, list, a, b)) registerFunction(list, f, a, b);
    }
}

std::span<const uint32_t> ListStructureInfo::bodyOf(uint32_t f) const {
    const DagFixedFields& g = *dagFixedFields;
    if (!g.isFunctionNode(f)) return {};
    return g.functionBody(static_cast<uint32_t>(g.functions.indexOf(f)));
}

// Accepts f when its body holds exactly two structurally different reads of a single list with
// indices computed in the body. Reads of list[i], list[i+1] and list[i] again match, the repeat
// being skipped; a further list[i+2] makes it fail. a and b are positions in the body, not node
// numbers, and the outputs are written even when the result is false.
bool ListStructureInfo::matchTwoListReads(uint32_t f, uint32_t& list, uint32_t& a, uint32_t& b) const {
    const DagFixedFields& g = *dagFixedFields;
    std::span<const uint32_t> body = bodyOf(f);
    if (body.empty()) return false;
    constexpr uint32_t kNone = DistanceGroup::kNone;
    a = kNone;
    b = kNone;
    list = kNone;
    for (uint32_t i = 0; i < body.size(); ++i) {
        const uint32_t r = body[i];
        if (g.kind[r] != kindListAt || g.valueType[r] == valueDouble || g.operandCount(r) < 2) continue;
        const uint32_t l = g.operandsOf(r)[0];
        // Only list decisions have a domain the learners can index.
        if (g.kind[l] != kindList) return false;
        if (list == kNone) list = l;
        else if (l != list) return false;
        // A read whose index lies outside the body is not counted as one of the two, though its
        // list already had to agree with the others.
        if (!contains(body, g.operandsOf(r)[1])) continue;
        if (a != kNone && equivalent(body[a], r, body, body, kEquivalenceDepth)) continue;
        if (b != kNone && equivalent(body[b], r, body, body, kEquivalenceDepth)) continue;
        if (a == kNone) a = i;
        else if (b == kNone) b = i;
        else return false;
    }
    return a != kNone && b != kNone;
}

// Operands are compared in order, so a + b and b + a differ. Nodes inside the bodies are matched
// recursively; nodes outside them must be identical, apart from lists.
bool ListStructureInfo::equivalent(uint32_t p, uint32_t q, std::span<const uint32_t> bp,
                                   std::span<const uint32_t> bq, uint32_t depth) const {
    const DagFixedFields& g = *dagFixedFields;
    if (depth == 0) return false;
    if (g.operandCount(p) != g.operandCount(q) || g.coefficientCount(p) != g.coefficientCount(q) ||
        g.kind[p] != g.kind[q]) {
        return false;
    }
    std::span<const int64_t> cp = g.coefficientsOf(p);
    std::span<const int64_t> cq = g.coefficientsOf(q);
    const bool doubles = g.valueType[p] == valueDouble;
    for (size_t k = 0; k < cp.size(); ++k) {
        // Coefficients are stored as 64-bit patterns. Those of double nodes are compared as
        // doubles, so 0.0 equals -0.0 and a NaN equals nothing, itself included.
        if (doubles ? !(std::bit_cast<double>(cp[k]) == std::bit_cast<double>(cq[k])) : cp[k] != cq[k]) return false;
    }
    std::span<const uint32_t> op = g.operandsOf(p);
    std::span<const uint32_t> oq = g.operandsOf(q);
    for (size_t k = 0; k < op.size(); ++k) {
        if (op[k] == oq[k]) continue;
        // Different lists may stand for each other when their domains have the same size, which
        // lets one group learn from the same cost function applied to several lists.
        if (g.kind[op[k]] == kindList && g.kind[oq[k]] == kindList) {
            if (domainSize(op[k]) != domainSize(oq[k])) return false;
            continue;
        }
        if (!contains(bp, op[k]) || !contains(bq, oq[k])) return false;
        if (!equivalent(op[k], oq[k], bp, bq, depth - 1)) return false;
    }
    return true;
}

// Puts f into the first group that holds an equivalent function, or opens a new one. Integer and
// double functions are kept in separate vectors. The two read positions are overwritten each time,
// so they are those of the function added last.
void ListStructureInfo::registerFunction(uint32_t list, uint32_t f, uint32_t a, uint32_t b) {
    const DagFixedFields& g = *dagFixedFields;
    std::vector<DistanceGroup>& groups = g.valueType[f] == valueDouble ? doubleDistanceGroups : intDistanceGroups;
    DistanceGroup* group = nullptr;
    for (DistanceGroup& candidate : groups) {
        for (uint32_t h : candidate.functions) {
            if (equivalent(f, h, bodyOf(f), bodyOf(h), kEquivalenceDepth)) {
                group = &candidate;
                break;
            }
        }
        if (group != nullptr) break;
    }
    if (group == nullptr) {
        group = &groups.emplace_back();
        group->dagFixedFields = &g;
    }
    // Clamped before narrowing: a limit of 2^32 would otherwise become 0.
    group->neighborLimit = static_cast<uint32_t>(std::min<uint64_t>(nearestNeighborLimit, UINT32_MAX));
    group->firstAtPosition = a;
    group->secondAtPosition = b;
    group->functions.push_back(f);
    if (std::find(group->lists.begin(), group->lists.end(), list) == group->lists.end()) {
        group->lists.push_back(list);
        group->domainSize = domainSize(list);
    }
}

uint32_t ListStructureInfo::listPosition(uint32_t list) const {
    return static_cast<uint32_t>(dagFixedFields->listDecisions.indexOf(list));
}

uint32_t ListStructureInfo::domainSize(uint32_t list) const {
    const auto& s = static_cast<const NodeListStructure&>(*dagFixedFields->structureOf(list));
    // A negative size is raised to 0 before the cast, which would turn -1 into 4294967295.
    return static_cast<uint32_t>(std::max(s.domainSize(), 0));
}

int32_t ListStructureInfo::countNode(uint32_t list) const {
    return static_cast<const NodeListStructure&>(*dagFixedFields->structureOf(list)).countNode();
}

// Takes the node number of the group, not its place in partitions or disjoints; callers holding a
// Membership must look the node up first.
bool ListStructureInfo::isConstrained(uint32_t group) const { return dagFixedFields->lowerBound[group] == 1; }

bool ListStructureInfo::inConstrainedPartition(uint32_t list) const {
    for (const Membership& m : partitionMemberships[listPosition(list)])
        if (isConstrained(partitions[m.group])) return true;
    return false;
}

bool ListStructureInfo::inConstrainedDisjoint(uint32_t list) const {
    for (const Membership& m : disjointMemberships[listPosition(list)])
        if (isConstrained(disjoints[m.group])) return true;
    return false;
}

bool ListStructureInfo::isFull(uint32_t list) const {
    const int32_t count = countNode(list);
    // A count of -1 means there is no count node, and such a list is never full. With a domain of
    // 5 and a count bounded below by 5, all elements must stay in the list, which leaves nothing
    // to add, remove or replace.
    return count >= 0 && dagFixedFields->lowerBound[static_cast<uint32_t>(count)] == static_cast<int64_t>(domainSize(list));
}

bool ListStructureInfo::isReplaceCandidate(uint32_t list) const {
    return !inConstrainedPartition(list) && !inConstrainedDisjoint(list) && !isFull(list);
}

// Unlike isReplaceCandidate, this ignores disjoint groups: a list in a constrained disjoint can
// enter addRemoveLists but not replaceLists.
bool ListStructureInfo::isAddRemoveCandidate(uint32_t list) const {
    return !inConstrainedPartition(list) && !isFull(list);
}

uint32_t ListStructureInfo::elementStatus(uint32_t list, int64_t element) const {
    const std::vector<uint32_t>& table = statusTables[listPosition(list)];
    // The sign is tested before the unsigned comparison; an element beyond the table is reported
    // as free.
    if (table.empty() || element < 0 || static_cast<uint64_t>(element) >= table.size()) return kFree;
    return table[static_cast<size_t>(element)];
}

bool ListStructureInfo::hasInterListStructure() const {
    // listCount is the size of statusTables, so the answer is false until build has sized them.
    return (!partitions.empty() || !disjoints.empty()) && listCount() > 1;
}

}  // namespace tarvek
