/*
 * Turns the lowest ranks of a closed graph into a compact, index-based copy that can be walked
 * without the graph's own lists. Eligibility is settled first, upwards and then downwards over one
 * array of marks; only the survivors get indices, and the parent and child lists come last because
 * they translate graph nodes through those indices. Printing recurses through the same index map
 * and falls back on the graph for constants.
 */
#include "structures/StaticConstraintTree.h"

#include <algorithm>
#include <ostream>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "structures/ConstraintNodes.h"

namespace tarvek {

namespace {

// The constraint-guided moves look at most this many ranks above the decisions.
constexpr uint32_t kMaxDepth = 4;

}  // namespace

bool StaticConstraintNode::listsChildren(const StaticConstraintTree&) const { return false; }

StaticConstraintTree::StaticConstraintTree() = default;
StaticConstraintTree::~StaticConstraintTree() = default;

void StaticConstraintTree::build(const DagFixedFields& graph) {
    dagFixedFields = &graph;
    staticNodes.clear();
    parents.clear();
    parentStart.assign(1, 0);
    nodeIndex.assign(graph.nodeCount, kNoConstraintNode);
    boolNodes.assign(static_cast<size_t>(graph.booleanDecisions.size(graph.lastPriority)), nullptr);
    // This return also keeps the unsigned subtraction below from wrapping when there are no ranks.
    if (graph.rankCount() == 0) return;
    const uint32_t depth = std::min(graph.rankCount() - 1, kMaxDepth);

    // Eligible: a kind of the trees whose operands are all eligible.
    std::vector<uint8_t> eligible(graph.nodeCount, 0);
    for (uint32_t r = 0; r <= depth; ++r) {
        for (uint32_t p : graph.nodesOfRank(r)) {
            if (!isConstraintTreeKind(graph.kind[p])) continue;
            const auto operands = graph.operandsOf(p);
            // Lower ranks are already decided here, and a node of an accepted kind without
            // operands passes, since all_of holds on an empty range.
            eligible[p] = std::all_of(operands.begin(), operands.end(), [&](uint32_t q) { return eligible[q] != 0; });
        }
    }
    // Pruned: a node that is no constraint and has no eligible user serves
    // no constraint of the trees.
    for (uint32_t r = depth + 1; r-- > 0;) {
        for (uint32_t p : graph.nodesOfRank(r)) {
            if (!eligible[p] || graph.constraintIndex[p] != -1) continue;
            const auto users = graph.successorsOf(p);
            // Going from the top rank down makes the users' marks final before they are read;
            // users above the depth limit were never marked, so they keep nothing alive.
            eligible[p] = std::any_of(users.begin(), users.end(), [&](uint32_t u) { return eligible[u] != 0; });
        }
    }
    // Created rank by rank: every node after the operands it has.
    for (uint32_t r = 0; r <= depth; ++r) {
        for (uint32_t p : graph.nodesOfRank(r)) {
            // Constants count as eligible operands but get no static node, so their nodeIndex
            // stays kNoConstraintNode.
            if (!eligible[p] || isConstantKind(graph.kind[p])) continue;
            const auto index = static_cast<uint32_t>(staticNodes.size());
            const uint32_t decision =
                graph.kind[p] == kindBoolean ? static_cast<uint32_t>(graph.booleanDecisions.indexOf(p)) : kNoConstraintNode;
            staticNodes.push_back(makeStaticConstraintNode(graph.kind[p], index, p, decision));
            if (decision != kNoConstraintNode) {
                // The pointer survives growth of staticNodes, because the vector moves only the
                // owning pointers, not the nodes.
                boolNodes[decision] = static_cast<const StaticConstraintNodeBool*>(staticNodes.back().get());
            }
            nodeIndex[p] = index;
        }
    }
    // The parent lists, so that a change reaches the parents without
    // going through the whole graph's lists.
    parentStart.assign(1, 0);
    for (const auto& s : staticNodes) {
        const auto users = graph.successorsOf(s->node);
        const auto positions = graph.successorPositionsOf(s->node);
        for (size_t k = 0; k < users.size(); ++k) {
            if (nodeIndex[users[k]] != kNoConstraintNode) parents.push_back({nodeIndex[users[k]], positions[k]});
        }
        // Closes the range of this node even when it is empty: two parents for node 0 and none for
        // node 1 give 0, 2, 2.
        parentStart.push_back(static_cast<uint32_t>(parents.size()));
    }
    for (const auto& s : staticNodes) {
        if (!s->listsChildren(*this)) continue;
        for (uint32_t q : graph.operandsOf(s->node)) {
            if (nodeIndex[q] != kNoConstraintNode) s->children.push_back(nodeIndex[q]);
        }
        // Operands come in graph order, which need not follow the static indices.
        std::sort(s->children.begin(), s->children.end());
    }
}

void StaticConstraintTree::printOperand(uint32_t operand, bool asDouble, std::ostream& out) const {
    if (const StaticConstraintNode* s = staticNodeOf(operand)) {
        s->print(*this, out);
        return;
    }
    const DagFixedFields& g = *dagFixedFields;
    // An operand without a static node is taken to be a constant, whose value is the last
    // coefficient word.
    const int64_t word = g.coefficientsOf(operand).back();
    const bool doubleWord = (g.valueType[operand] & 0x7F) == valueDouble;
    if (asDouble) out << (doubleWord ? wordToDouble(word) : int64ToDouble(word));
    else if (doubleWord) out << wordToDouble(word);
    else out << word;
}

}  // namespace tarvek
