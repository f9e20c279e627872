#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvek {

class DagFixedFields;
class NodeClassification;

// Handle of one class of one classification. Unset: {null, all bits set}.
struct NodeClass {
    NodeClassification* classification = nullptr;
    uint32_t index = UINT32_MAX;

    // Number of nodes of the class whose priority is at most level k; with k
    // the graph's last priority, the size of the class.
    int32_t size(uint32_t k) const;
    // The i-th node of the class.
    uint32_t node(uint32_t i) const;
    bool contains(uint32_t node) const;
    // Position of the node within the class; meaningful when contains(node).
    int32_t indexOf(uint32_t node) const;
};

// Sorts the nodes of a kernel graph into classes and gives every classified
// node a dense position: the classes occupy consecutive position ranges in
// registration order, and inside a class the nodes are grouped by priority,
// lowest level first. A node belongs to the first class that accepts it.
class NodeClassification {
public:
    using Predicate = std::function<bool(uint32_t)>;

    // Registers a class of the nodes accepted by the predicate.
    NodeClass addClass(Predicate predicate);
    // Registers a class of the listed nodes, in list order. The list is
    // referenced, not copied: it must outlive close().
    NodeClass addListClass(const std::vector<uint32_t>* list);
    // Computes every position over the graph's nodes and priorities; no class
    // can be added afterwards.
    void close(const DagFixedFields* graph);

    uint32_t classCount() const { return static_cast<uint32_t>(predicates.size()); }

    // Read directly by the search for speed.
    bool closed = false;
    const DagFixedFields* graph = nullptr;
    std::vector<Predicate> predicates;  // empty for a list class
    std::vector<const std::vector<uint32_t>*> lists;
    std::vector<int32_t> classStart;
    std::vector<std::vector<int32_t>> classCounts;  // per class, lastPriority+1 entries
    std::vector<int32_t> nodeAt;                    // node at each position, -1 past the end
    std::vector<int32_t> positionOf;                // position of each node, -1 when unclassified

private:
    void checkOpen() const;
};

// An ordered union of classes, numbering the nodes of its classes one after
// another. The handles live in the object that owns the list.
class NodeClassList {
public:
    NodeClassList() = default;
    NodeClassList(std::initializer_list<const NodeClass*> classes) : classes_(classes) {}

    void assign(std::initializer_list<const NodeClass*> classes) { classes_ = classes; }
    const std::vector<const NodeClass*>& classes() const { return classes_; }

    // Sum of the class sizes at level k; -1 means the last level.
    int32_t count(int32_t k) const;
    // Index of the node within the union, UINT32_MAX when no class of the list
    // holds it.
    uint32_t positionOf(uint32_t node) const;
    // The r-th node of the union counting only the members of level at most k
    // of each class (-1: every level), UINT32_MAX past the end.
    uint32_t kth(uint32_t r, int32_t k) const;
    bool contains(uint32_t node) const { return positionOf(node) != UINT32_MAX; }

private:
    std::vector<const NodeClass*> classes_;
};

}  // namespace tarvek
