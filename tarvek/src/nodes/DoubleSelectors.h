#pragma once

#include <cstdint>

#include "kernel/DagFixedFields.h"
#include "kernel/ValueWord.h"

namespace tarvek {

// Selectors of the double aggregates: where a node's constant term and the
// coefficient of each operand come from. A node's coefficient list is its run
// of the graph's coefficient table, read as doubles. Builders write one entry
// (the constant) for a unit node and n + 1 entries (the n coefficients in
// operand order, then the constant) for a weighted node.
//
// Exactly two pairs are used: (DoubleConstantSelector,
// DoubleOneCoefficientSelector) for unit nodes and
// (DoubleCoefficientConstantSelector, DoubleCoefficientSelector) for weighted
// nodes. The pair is fixed by the node's kind, never by the coefficients.

// Entry k of node i's coefficient list as a double.
inline double coefficientEntry(const DagFixedFields& graph, uint32_t i, uint32_t k) {
    return wordToDouble(graph.coefficients[static_cast<size_t>(graph.coefficientStart[i]) + k]);
}

// The constant is the first entry of the list.
struct DoubleConstantSelector {
    static double constant(const DagFixedFields& graph, uint32_t i) { return coefficientEntry(graph, i, 0); }
};

// Every operand has coefficient 1.0; the table is not read.
struct DoubleOneCoefficientSelector {
    static constexpr bool kWeighted = false;
    static double coefficient(const DagFixedFields& /*graph*/, uint32_t /*i*/, uint32_t /*k*/) { return 1.0; }
};

// The constant is the last entry of the list, after the n coefficients.
struct DoubleCoefficientConstantSelector {
    static double constant(const DagFixedFields& graph, uint32_t i) {
        return coefficientEntry(graph, i, graph.operandCount(i));
    }
};

// The coefficient of operand k is entry k of the list.
struct DoubleCoefficientSelector {
    static constexpr bool kWeighted = true;
    static double coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) {
        return coefficientEntry(graph, i, k);
    }
};

}  // namespace tarvek
