#pragma once

#include <cstdint>

#include "kernel/ValueWord.h"
#include "nodes/Dag.h"

namespace tarvek {

// Coefficient selectors of the double aggregates, the twins of the integer
// ones: the same entries of the node's coefficient run, read as doubles.
struct DoubleConstantSelector {
    // The constant is the first entry.
    static double constant(const Dag& dag, uint32_t i, uint32_t /*n*/) { return wordToDouble(dag.coefficientWord(i, 0)); }
};
struct DoubleCoefficientConstantSelector {
    // The constant is the last entry, after the n coefficients.
    static double constant(const Dag& dag, uint32_t i, uint32_t n) { return wordToDouble(dag.coefficientWord(i, n)); }
};
struct DoubleCoefficientSelector {
    static constexpr bool kWeighted = true;
    static double coefficient(const Dag& dag, uint32_t i, uint32_t k) { return wordToDouble(dag.coefficientWord(i, k)); }
};
struct DoubleOneCoefficientSelector {
    static constexpr bool kWeighted = false;
    static double coefficient(const Dag&, uint32_t, uint32_t) { return 1.0; }
};

}  // namespace tarvek
