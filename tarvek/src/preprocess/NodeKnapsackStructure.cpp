#include "preprocess/NodeKnapsackStructure.h"

#include <algorithm>

namespace tarvek {

template <typename T>
bool NodeKnapsackStructure<T>::precedes(const KnapsackItem<T>& a, const KnapsackItem<T>& b) {
    double va = a.objectiveCoefficient;
    double vb = b.objectiveCoefficient;
    double wa = static_cast<double>(a.weight);
    double wb = static_cast<double>(b.weight);
    if (vb == 0.0) return va * wa > 0.0;
    if (va == 0.0) return vb * wb < 0.0;
    return va * wb > vb * wa;
}

template <typename T>
void NodeKnapsackStructure<T>::finalize(uint32_t n) {
    for (size_t p = 0; p < items.size(); ++p) items[p].position = static_cast<int32_t>(p);
    // precedes is no strict weak ordering over arbitrary doubles (NaN, mixed
    // signs); std::sort may then misbehave, so use a sort that stays within
    // bounds for any comparison: a heap sort never reads outside the range.
    std::make_heap(items.begin(), items.end(), [](const KnapsackItem<T>& a, const KnapsackItem<T>& b) {
        return precedes(a, b);
    });
    std::sort_heap(items.begin(), items.end(), [](const KnapsackItem<T>& a, const KnapsackItem<T>& b) {
        return precedes(a, b);
    });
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
