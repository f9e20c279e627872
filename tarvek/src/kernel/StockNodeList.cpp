/*
 * Lists the stock nodes of one value type and indexes where each node appears as a term in their
 * periods. Stocks and qualifying sums are found in one pass over the nodes, then a shared
 * traversal runs twice, first to count occurrences and then to place them.
 */
#include "kernel/StockNodeList.h"

#include <type_traits>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/NodeKind.h"

namespace tarvek {

template <typename T>
void StockNodeList<T>::build(const DagFixedFields& g, const Bitset* settable) {
    constexpr uint8_t stockKind = std::is_same_v<T, long long> ? kindStock : kindDoubleStock;
    entries.clear();
    weightedPeriods.assign(g.nodeCount, false);
    for (uint32_t n = 0; n < g.nodeCount; ++n) {
        if (g.kind[n] == stockKind) {
            const NodeStockStructure<T>* structure = nullptr;
            if (g.coefficientCount(n) != 0) {
                // The first coefficient is an index into structures. A bad index or a structure of
                // the other value type leaves the pointer null and ends in the exception below.
                const int64_t k = g.coefficientsOf(n)[0];
                if (k >= 0 && static_cast<uint64_t>(k) < g.structures.size())
                    structure = dynamic_cast<const NodeStockStructure<T>*>(g.structures[static_cast<size_t>(k)].get());
            }
            if (structure == nullptr || structure->operandCount() != g.operandCount(n)) {
                throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(n), " has no valid stock structure.");
            }
            entries.push_back({n, structure});
        }
        if (g.kind[n] != kindScalarSum && g.kind[n] != kindDoubleScalarSum) continue;
        // A sum without operands keeps this true and is marked as well.
        bool settableTerms = true;
        for (uint32_t t : g.operandsOf(n)) {
            settableTerms = settableTerms && (isDecisionKind(g.kind[t]) || (settable != nullptr && settable->test(t)));
        }
        if (settableTerms) weightedPeriods.set(n);
    }
    // The occurrence index, counted then filled (compressed rows by term node).
    occurrenceStart.assign(g.nodeCount + 1, 0);
    auto eachOccurrence = [&](auto visit) {
        for (const Entry& e : entries) {
            const auto periods = g.operandsOf(e.node);
            for (uint32_t p = 0; p < periods.size(); ++p) {
                if (!weightedPeriods.test(periods[p])) continue;
                const auto terms = g.operandsOf(periods[p]);
                for (uint32_t t = 0; t < terms.size(); ++t) visit(terms[t], StockOccurrence{e.node, p, t});
            }
        }
    };
    eachOccurrence([&](uint32_t term, const StockOccurrence&) { ++occurrenceStart[term + 1]; });
    // Turns counts into row starts: counts 2, 0, 1 become 0, 2, 2, 3.
    for (uint32_t n = 0; n < g.nodeCount; ++n) occurrenceStart[n + 1] += occurrenceStart[n];
    occurrences.assign(occurrenceStart[g.nodeCount], StockOccurrence{});
    // Write cursors are a copy, so occurrenceStart stays intact. Both passes must visit the same
    // occurrences, or rows would overrun.
    std::vector<uint32_t> fill(occurrenceStart.begin(), occurrenceStart.end() - 1);
    eachOccurrence([&](uint32_t term, const StockOccurrence& o) { occurrences[fill[term]++] = o; });
}

// The template body is in this source file, so both value types are instantiated here.
template class StockNodeList<long long>;
template class StockNodeList<double>;

}  // namespace tarvek
