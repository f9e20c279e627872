#pragma once

#include <cstdint>
#include <vector>

#include "kernel/Bitset.h"

namespace tarvek {

class DagFixedFields;

// What the search knows about the arrays of a closed kernel graph: which
// arrays hold only constants and decisions, which nodes are simple terms over
// decisions (an array of that kind indexed by a decision, or the product of
// two decisions one of which is boolean), and, for every constant array,
// whether it is monotone and where its single turning point lies. Built once
// before the search threads start and read-only afterwards; the piecewise and
// at nodes read it to tell an index in which direction to move.
//
// Constant arrays are addressed by their position: their rank among the
// members of the graph's class of constant arrays.
class ConstArrayShapes {
public:
    // The graph must be closed (its classification built); it is not owned.
    explicit ConstArrayShapes(const DagFixedFields& graph);

    // Fills decisionArrays, then decisionTerms.
    void computeDecisionTerms();
    // Fills isIncreasing and isDecreasing.
    void computeMonotonicity();
    // Fills minimumIndex and maximumIndex.
    void computeTurns();
    // The three computations in their order.
    void computeAll() {
        computeDecisionTerms();
        computeMonotonicity();
        computeTurns();
    }

    // True for a constant array that is increasing or decreasing.
    bool isMonotone(uint32_t node) const;
    // Position of a constant array, -1 for any other node.
    int32_t position(uint32_t node) const;
    // Number of constant arrays of the graph.
    uint32_t positionCount() const;

    // Shape queries by node; a node that is no constant array is neither
    // increasing nor decreasing and has no turning point (-1).
    bool isIncreasingArray(uint32_t node) const;
    bool isDecreasingArray(uint32_t node) const;
    int32_t minimumIndexOf(uint32_t node) const;
    int32_t maximumIndexOf(uint32_t node) const;

    const DagFixedFields* graph;
    // By node: arrays whose elements are all constants or decisions.
    Bitset decisionArrays;
    // By node: at-expressions and products that are simple terms over decisions.
    Bitset decisionTerms;
    // By position: never decreases and increases at least once.
    Bitset isIncreasing;
    // By position: never increases and decreases at least once.
    Bitset isDecreasing;
    // By position: the turning point of a fall-then-rise array, else -1.
    std::vector<int32_t> minimumIndex;
    // By position: the turning point of a rise-then-fall array, else -1.
    std::vector<int32_t> maximumIndex;

private:
    void computeDecisionArrays();
    // Element k of a constant array, integers converted to doubles.
    double element(uint32_t node, uint32_t k) const;
    bool isShapedArray(uint32_t node) const;
};

}  // namespace tarvek
