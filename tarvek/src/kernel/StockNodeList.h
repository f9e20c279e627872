#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/Bitset.h"
#include "preprocess/NodeStockStructure.h"

namespace tarvek {

class DagFixedFields;

// One place where a node is a term of a stock's period: the stock node, the
// period's operand position in the stock and the term's operand position in
// the period.
struct StockOccurrence {
    uint32_t stock;
    uint32_t period;
    uint32_t term;
};

// The stock nodes of one value type of a closed graph, with what the stock
// moves read about their periods: which weighted sums have only settable
// terms (decisions or settable compound nodes), and for every node the places
// where it is a term of such a period. Built once at close, read-only after.
template <typename T>
class StockNodeList {
public:
    struct Entry {
        uint32_t node;
        const NodeStockStructure<T>* structure;
    };

    // Lists the stock nodes of type T in node order. settable marks the
    // settable compound nodes (null: none).
    void build(const DagFixedFields& graph, const Bitset* settable);

    bool empty() const { return entries.empty(); }
    uint32_t size() const { return static_cast<uint32_t>(entries.size()); }
    bool isWeightedPeriod(uint32_t node) const { return weightedPeriods.size() > node && weightedPeriods.test(node); }
    std::span<const StockOccurrence> occurrencesOf(uint32_t node) const {
        if (node + 1 >= occurrenceStart.size()) return {};
        return {occurrences.data() + occurrenceStart[node], occurrenceStart[node + 1] - occurrenceStart[node]};
    }

    std::vector<Entry> entries;
    // By node: integer or double weighted sums all of whose operands are
    // decisions or settable compound nodes.
    Bitset weightedPeriods;
    // Occurrences grouped by term node: those of node i are
    // occurrences[occurrenceStart[i] .. occurrenceStart[i + 1]).
    std::vector<uint32_t> occurrenceStart;
    std::vector<StockOccurrence> occurrences;
};

extern template class StockNodeList<long long>;
extern template class StockNodeList<double>;

}  // namespace tarvek
