#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class DagFixedFields;
class LoadableSolution;
class Solution;

// Makes one solution equal to another of the same graph by copying only the
// positions at which either differs from the solution both are layered on:
// collect, copy, clear. The run control uses it to copy the best thread's
// solution into the root solution between rounds.
class SolutionLoader {
public:
    explicit SolutionLoader(const DagFixedFields& graph);

    // Marks every position at which the source or the target differs from
    // their common base (every position when they share none).
    void collectDifferences(const Solution& source, const Solution& target);
    // Writes the source's values at the marked positions into the target,
    // then its violation summary and objective values.
    void copyValues(const Solution& source, LoadableSolution& target);
    // Unmarks every listed position; cost proportional to the marks.
    void clear();

    void markScalar(uint32_t position) { mark(decisions_, position); }
    void markAuxiliary(uint32_t position) { mark(auxiliaries_, position); }
    void markList(uint32_t position) { mark(collections_, position); }

    const std::vector<uint32_t>& markedDecisions() const { return decisions_.list; }
    const std::vector<uint32_t>& markedAuxiliaries() const { return auxiliaries_.list; }
    const std::vector<uint32_t>& markedCollections() const { return collections_.list; }

private:
    struct Family {
        std::vector<uint32_t> bits;
        std::vector<uint32_t> list;
    };
    static void mark(Family& family, uint32_t position) {
        uint32_t& word = family.bits[position >> 5];
        const uint32_t bit = uint32_t{1} << (position & 31);
        if ((word & bit) != 0) return;
        word |= bit;
        family.list.push_back(position);
    }
    static void unmark(Family& family);

    const DagFixedFields* graph_;
    Family decisions_;
    Family auxiliaries_;
    Family collections_;
};

}  // namespace tarvek
