#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "kernel/NodeStructure.h"

namespace tarvek {

// Read-only description of one compiled stock chain: a running sum of flows
// S_k = x_0 + ... + x_k whose every level must stay in [lowerBounds[k],
// upperBounds[k]], and the shape of the heap-ordered segment tree that the
// stock node keeps over its flows (one leaf per flow, the children of tree
// position p at 2p + 1 and 2p + 2). Built by the stock pattern, then owned by
// the kernel graph and read by every thread without locks.
template <typename T>
class NodeStockStructure : public NodeStructure {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    // Sets treeSize and firstLeaf for n flows (n >= 1).
    void shapeTree(uint32_t n) {
        treeSize = static_cast<int32_t>(2 * n - 1);
        firstLeaf = 0;
        while (2 * firstLeaf + 1 < treeSize) firstLeaf = 2 * firstLeaf + 1;
    }
    uint32_t operandCount() const { return static_cast<uint32_t>(lowerBounds.size()); }
    // Tree position of flow k: the deepest level left to right, then the
    // leaves that did not fit at the end of the level above.
    uint32_t leafPosition(uint32_t k) const {
        uint32_t deep = static_cast<uint32_t>(treeSize - firstLeaf);
        return k < deep ? static_cast<uint32_t>(firstLeaf) + k
                        : static_cast<uint32_t>(firstLeaf) + k - operandCount();
    }

    std::vector<T> lowerBounds;
    std::vector<T> upperBounds;
    // 2n - 1 positions for n flows.
    int32_t treeSize = 0;
    // The largest 2^k - 1 below treeSize (0 when there is none): the first
    // position of the deepest level.
    int32_t firstLeaf = 0;
    // The stock_int or stock_double node that reads the final level.
    int32_t valueNode = -1;
};

}  // namespace tarvek
