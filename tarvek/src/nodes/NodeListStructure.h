#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/NodeStructure.h"

namespace tarvek {

// The structure of one list decision: its node, its collection index, its
// domain size and the nodes shared by every use of the list: its count, its
// element at each fixed position and the position of each fixed value.
class NodeListStructure : public NodeStructure {
public:
    // Stores the domain size and the node; no count node yet.
    void init(int32_t domainSize, uint32_t node) {
        domainSize_ = domainSize;
        node_ = node;
        countNode_ = -1;
    }
    void setCollectionIndex(int32_t index) override { collectionIndex_ = index; }
    int32_t collectionIndex() const override { return collectionIndex_; }

    uint32_t node() const { return node_; }
    int32_t domainSize() const { return domainSize_; }
    int32_t countNode() const { return countNode_; }
    void setCountNode(int32_t node) { countNode_ = node; }

    // The at node of a position, -1 when none was made.
    int32_t atNode(int64_t position) const { return cached(atNodes_, position); }
    // Grows the cache with -1 up to the position when needed.
    void setAtNode(int64_t position, int32_t node) { store(atNodes_, position, node); }
    // The indexOf node of a value, -1 when none was made.
    int32_t indexOfNode(int64_t value) const { return cached(indexOfNodes_, value); }
    void setIndexOfNode(int64_t value, int32_t node) { store(indexOfNodes_, value, node); }

    // Builds the table of the list's general readers once the graph is
    // complete: every parent except the count node and the at and index_of
    // nodes recorded above, grouped by priority level.
    void close(const DagFixedFields& graph) override;
    // The positions that have an at node, ascending, and whether any value
    // has an indexOf node (both known once closed).
    const std::vector<uint32_t>& atPositions() const { return atPositions_; }
    bool hasIndexOfNodes() const { return hasIndexOfNodes_; }
    // The general readers with the list's operand position in each; those of
    // priority level k are entries levelStart(k) .. levelStart(k + 1) - 1
    // (the last level runs to the end).
    const std::vector<uint32_t>& parents() const { return parents_; }
    const std::vector<uint32_t>& parentOperandPositions() const { return parentOperandPositions_; }
    uint32_t levelStart(uint32_t level) const {
        return level < levelStart_.size() ? levelStart_[level] : static_cast<uint32_t>(parents_.size());
    }

private:
    static int32_t cached(const std::vector<int32_t>& cache, int64_t key) {
        return key >= 0 && static_cast<uint64_t>(key) < cache.size() ? cache[static_cast<size_t>(key)] : -1;
    }
    static void store(std::vector<int32_t>& cache, int64_t key, int32_t node) {
        if (static_cast<uint64_t>(key) >= cache.size()) cache.resize(static_cast<size_t>(key) + 1, -1);
        cache[static_cast<size_t>(key)] = node;
    }

    uint32_t node_ = 0;
    int32_t collectionIndex_ = -1;
    int32_t domainSize_ = 0;
    int32_t countNode_ = -1;
    std::vector<int32_t> atNodes_;
    std::vector<int32_t> indexOfNodes_;
    std::vector<uint32_t> atPositions_;
    bool hasIndexOfNodes_ = false;
    std::vector<uint32_t> parents_;
    std::vector<uint32_t> parentOperandPositions_;
    std::vector<uint32_t> levelStart_;
};

}  // namespace tarvek
