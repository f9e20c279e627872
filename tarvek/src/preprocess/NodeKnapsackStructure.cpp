#include "preprocess/NodeKnapsackStructure.h"

#include <algorithm>
#include <vector>

namespace tarvek {

namespace {

// Item a (objective coefficient va, weight wa) comes before item b.
bool before(double va, double wa, double vb, double wb) {
    if (vb == 0.0) return va * wa > 0.0;
    if (va == 0.0) return vb * wb < 0.0;
    return va * wb > vb * wa;
}

}  // namespace

template <typename T>
bool NodeKnapsackStructure<T>::precedes(const KnapsackItem<T>& a, const KnapsackItem<T>& b) {
    return before(a.objectiveCoefficient, static_cast<double>(a.weight), b.objectiveCoefficient,
                  static_cast<double>(b.weight));
}

template <typename T>
void NodeKnapsackStructure<T>::finalize(uint32_t n) {
    for (size_t p = 0; p < items.size(); ++p) items[p].position = static_cast<int32_t>(p);
    // The sort moves small keys, not the items. precedes is no strict weak
    // ordering over arbitrary doubles (NaN, mixed signs), where std::sort may
    // read outside the range; a merge sort stays within it for any
    // comparison.
    struct Key {
        double value;
        double weight;
        uint32_t item;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (size_t p = 0; p < items.size(); ++p)
        keys.push_back({items[p].objectiveCoefficient, static_cast<double>(items[p].weight), static_cast<uint32_t>(p)});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return before(a.value, a.weight, b.value, b.weight); });
    std::vector<KnapsackItem<T>> sorted;
    sorted.reserve(items.size());
    for (const Key& k : keys) sorted.push_back(std::move(items[k.item]));
    items.swap(sorted);
    sortedPositions.assign(items.size(), -1);
    for (size_t i = 0; i < items.size(); ++i) sortedPositions[static_cast<size_t>(items[i].position)] = static_cast<int32_t>(i);
    operandItems.resize(n, -1);
    freeItems.clear();
    doublySwitchedItems.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        KnapsackItem<T>& item = items[i];
        item.position = static_cast<int32_t>(i);
        if (item.hasOwnSwitch) {
            if (item.operandPosition == -1) freeItems.push_back(static_cast<int32_t>(i));
            else doublySwitchedItems.push_back(static_cast<int32_t>(i));
        }
        if (item.operandPosition != -1 && static_cast<uint32_t>(item.operandPosition) < n)
            operandItems[static_cast<size_t>(item.operandPosition)] = static_cast<int32_t>(i);
    }
}

template class NodeKnapsackStructure<long long>;
template class NodeKnapsackStructure<double>;

}  // namespace tarvek
