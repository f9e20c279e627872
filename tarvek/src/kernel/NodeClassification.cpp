/*
 * Numbers the nodes of a graph so that each class is one consecutive range of positions. Classes
 * are registered first, then close fills the position, node and count tables in one pass over
 * classes and levels. The handles hold only a pointer and an index and read those tables, so their
 * queries need close to have run and the classification to stay at its address. NodeClassList
 * chains several handles by adding up their sizes.
 */
#include "kernel/NodeClassification.h"

#include <cassert>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"

namespace tarvek {

void NodeClassification::checkOpen() const {
    if (closed) throw KernelError(QZ_ERROR_INTERNAL, "NodeClassification is closed.");
}

NodeClass NodeClassification::addClass(Predicate predicate) {
    checkOpen();
    // Taken before the push, when the class count still equals the new class's index.
    NodeClass handle{this, classCount()};
    predicates.push_back(std::move(predicate));
    return handle;
}

NodeClass NodeClassification::addListClass(const std::vector<uint32_t>* list) {
    checkOpen();
    NodeClass handle{this, classCount()};
    // The empty predicate marks a list class. It keeps predicates indexed by class, while lists
    // holds only the list classes, in registration order.
    predicates.emplace_back();
    lists.push_back(list);
    return handle;
}

void NodeClassification::close(const DagFixedFields* dag) {
    graph = dag;
    const uint32_t lastPriority = dag->lastPriority;
    const uint32_t lastUsed = dag->lastUsedPriority;
    const uint32_t nodeCount = dag->nodeCount;
    positionOf.assign(nodeCount, -1);
    nodeAt.assign(nodeCount, -1);
    classCounts.assign(classCount(), {});
    classStart.clear();

    // Nodes bucketed by priority, increasing index inside a bucket: a predicate
    // class then walks one bucket per level instead of every node per level.
    std::vector<uint32_t> levelStart(lastPriority + 2, 0);
    // Counting one slot further on makes the running sum give bucket starts. Priorities 0, 2, 0
    // with last priority 2 count as 0, 2, 0, 1 and sum to 0, 2, 2, 3, which orders the nodes 0, 2,
    // 1.
    for (uint32_t n = 0; n < nodeCount; ++n) ++levelStart[dag->priority[n] + 1];
    for (uint32_t k = 0; k <= lastPriority; ++k) levelStart[k + 1] += levelStart[k];
    std::vector<uint32_t> byLevel(nodeCount);
    {
        // A copy, because filling advances the starts and the class loop still needs the
        // originals.
        std::vector<uint32_t> fill(levelStart.begin(), levelStart.end() - 1);
        for (uint32_t n = 0; n < nodeCount; ++n) byLevel[fill[dag->priority[n]]++] = n;
    }

    int32_t position = 0;
    size_t nextList = 0;
    for (uint32_t c = 0; c < classCount(); ++c) {
        std::vector<int32_t>& counts = classCounts[c];
        counts.assign(lastPriority + 1, 0);
        classStart.push_back(position);
        const bool isList = !predicates[c];
        const std::vector<uint32_t>* list = isList ? lists[nextList++] : nullptr;
        auto take = [&](uint32_t n, uint32_t k) {
            positionOf[n] = position;
            nodeAt[position] = static_cast<int32_t>(n);
            ++counts[k];
            ++position;
        };
        for (uint32_t k = 0; k <= lastPriority; ++k) {
            // Counts are cumulative: two nodes at level 0 and one at level 2 give 2, 2, 3.
            if (k > 0) counts[k] = counts[k - 1];
            // Nodes above the last used level stay unclassified, but the count is still carried up
            // so that the last entry is the class size.
            if (k > lastUsed) continue;
            if (isList) {
                for (uint32_t n : *list)
                    if (dag->priority[n] == k && positionOf[n] == -1) take(n, k);
            } else {
                for (uint32_t i = levelStart[k]; i < levelStart[k + 1]; ++i) {
                    const uint32_t n = byLevel[i];
                    // The position is tested first, so an earlier class keeps its node and the
                    // predicate is not called for it.
                    if (positionOf[n] == -1 && predicates[c](n)) take(n, k);
                }
            }
        }
    }
    closed = true;
}

int32_t NodeClass::size(uint32_t k) const { return classification->classCounts[index][k]; }

uint32_t NodeClass::node(uint32_t i) const {
    return static_cast<uint32_t>(classification->nodeAt[classification->classStart[index] + i]);
}

bool NodeClass::contains(uint32_t node) const {
    const int32_t position = classification->positionOf[node];
    const int32_t start = classification->classStart[index];
    // An unclassified node has position -1, below any start, and so belongs to no class.
    return position >= start && position < start + classification->classCounts[index].back();
}

int32_t NodeClass::indexOf(uint32_t node) const {
    return classification->positionOf[node] - classification->classStart[index];
}

int32_t NodeClassList::count(int32_t k) const {
    int32_t total = 0;
    for (const NodeClass* c : classes_) {
        const auto& counts = c->classification->classCounts[c->index];
        total += k < 0 ? counts.back() : counts[k];
    }
    return total;
}

uint32_t NodeClassList::positionOf(uint32_t node) const {
    uint32_t before = 0;
    for (const NodeClass* c : classes_) {
        if (c->contains(node)) return before + static_cast<uint32_t>(c->indexOf(node));
        before += static_cast<uint32_t>(c->classification->classCounts[c->index].back());
    }
    return UINT32_MAX;
}

uint32_t NodeClassList::kth(uint32_t r, int32_t k) const {
    for (const NodeClass* c : classes_) {
        const auto& counts = c->classification->classCounts[c->index];
        const uint32_t size = static_cast<uint32_t>(k < 0 ? counts.back() : counts[k]);
        // The first nodes of a class are its lowest levels, so r below the level's count indexes
        // it directly. With counts 2 and 3, r = 3 becomes node 1 of the second class.
        if (r < size) return c->node(r);
        r -= size;
    }
    return UINT32_MAX;
}

}  // namespace tarvek
