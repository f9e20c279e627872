#include "preprocess/NodeKnapsackStructure.h"

#include <algorithm>
#include <vector>

namespace tarvek {

namespace {

// The gain of an item per unit of its contribution to the sum: the
// objective coefficient over the weight. Comparing the quotients, rather
// than the cross products va * wb and vb * wa, orders weights of both signs:
// the cross products flip the comparison whenever exactly one of the two
// weights is negative, and an item that lowers the sum while it raises the
// objective (a negative weight, a positive coefficient) then came before the
// items that fill the capacity best, and after them too, so that the order
// was a cycle and the greedy state stood far from every good point. A
// coefficient of 0 gives the ratio 0 for either sign of the weight.
double ratio(double v, double w) { return v == 0.0 ? 0.0 : v / w; }

// Item a (objective coefficient va, weight wa) comes before item b. A NaN
// ratio precedes nothing and nothing precedes it.
bool before(double va, double wa, double vb, double wb) { return ratio(va, wa) > ratio(vb, wb); }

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
    // ordering when a ratio is NaN, where std::sort may read outside the
    // range; a merge sort stays within it for any comparison.
    struct Key {
        double ratio;
        uint32_t item;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (size_t p = 0; p < items.size(); ++p)
        keys.push_back({ratio(items[p].objectiveCoefficient, static_cast<double>(items[p].weight)), static_cast<uint32_t>(p)});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.ratio > b.ratio; });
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
