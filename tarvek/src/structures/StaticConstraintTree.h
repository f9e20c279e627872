#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

namespace tarvek {

class AutonomousStructure;
class DagFixedFields;
class DynamicConstraintNode;
class StaticConstraintNodeBool;
class StaticConstraintTree;

// None, for static indices, operand positions and decision positions.
inline constexpr uint32_t kNoConstraintNode = UINT32_MAX;

// One node of the constraint trees: a graph node just above the boolean
// decisions (a boolean decision, a comparison, an and, an or or a sum) that
// the constraint-guided moves reason about. Built once at model close, read
// by every search thread; each thread's structure makes one dynamic node of
// it, at the same index.
class StaticConstraintNode {
public:
    StaticConstraintNode(uint32_t index, uint32_t node) : index(index), node(node) {}
    virtual ~StaticConstraintNode() = default;
    StaticConstraintNode(const StaticConstraintNode&) = delete;
    StaticConstraintNode& operator=(const StaticConstraintNode&) = delete;

    // The node's dynamic node in the structure, initialised from the
    // dynamic nodes of its operands (which exist already).
    virtual std::unique_ptr<DynamicConstraintNode> createDynamicNode(AutonomousStructure& structure) const = 0;
    // Writes the node in prefix form: operands with a static node through
    // their own print, the others as their constant value.
    virtual void print(const StaticConstraintTree& tree, std::ostream& out) const = 0;
    // Whether the builder lists the static operands in children (the
    // aggregates whose operands are all leaves).
    virtual bool listsChildren(const StaticConstraintTree& tree) const;

    // Position in the tree's static nodes and in every structure's nodes.
    uint32_t index;
    // The graph node it stands for.
    uint32_t node;
    // Ascending static indices of the operands that have static nodes;
    // filled only when listsChildren holds.
    std::vector<uint32_t> children;
};

// The constraint trees of a model: a static node per eligible graph node
// (boolean decisions, comparisons, ands, ors and sums over them, at most
// four ranks deep, each serving a constraint), numbered rank by rank so that
// every node comes after its operands. Built once at close when a
// constraint-guided move may use it; read-only afterwards.
class StaticConstraintTree {
public:
    StaticConstraintTree();
    ~StaticConstraintTree();
    StaticConstraintTree(const StaticConstraintTree&) = delete;
    StaticConstraintTree& operator=(const StaticConstraintTree&) = delete;

    // Marks the eligible nodes up to rank 4, prunes those that serve no
    // constraint, creates the static nodes and fills the child lists.
    void build(const DagFixedFields& graph);

    // The static node of a graph node, null when it has none.
    const StaticConstraintNode* staticNodeOf(uint32_t graphNode) const {
        return graphNode < nodeIndex.size() && nodeIndex[graphNode] != kNoConstraintNode
                   ? staticNodes[nodeIndex[graphNode]].get()
                   : nullptr;
    }
    // Writes an operand of a static node: through its static node, else as
    // its constant value (as a double when asDouble is set).
    void printOperand(uint32_t operand, bool asDouble, std::ostream& out) const;

    // A parent of a static node that has a static node itself, with the
    // node's operand position in it.
    struct Parent {
        uint32_t index;
        uint32_t position;
    };
    // The parents of static node i: parents[parentStart[i] .. parentStart[i + 1]),
    // in the order of the graph's parent list (the walk of every change).
    std::span<const Parent> parentsOf(uint32_t i) const {
        return {parents.data() + parentStart[i], parentStart[i + 1] - parentStart[i]};
    }

    // Per graph node: its static index, or kNoConstraintNode.
    std::vector<uint32_t> nodeIndex;
    std::vector<std::unique_ptr<StaticConstraintNode>> staticNodes;
    // Per boolean decision (its position in the graph's class of boolean
    // decisions): its static node, null when it has none.
    std::vector<const StaticConstraintNodeBool*> boolNodes;
    std::vector<uint32_t> parentStart;
    std::vector<Parent> parents;
    const DagFixedFields* dagFixedFields = nullptr;
    // Whether the trees were built (a constraint-guided move is enabled).
    bool enabled = false;
};

}  // namespace tarvek
