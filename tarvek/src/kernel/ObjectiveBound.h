#pragma once

#include <bit>
#include <cstdint>

#include "kernel/Numeric.h"

namespace tarvek {

// Whether an objective value reaches its bound: the one rule of the solution
// status and of the search's stop. Both words are in the objective's domain
// (an integer code, or the bits of a double). A maximised value reaches the
// bound at or above it, a minimised one at or below it, a double also within
// the tolerance; an undefined value (the undefined integer, NaN) reaches none.
inline bool reachesObjectiveBound(bool isDouble, bool maximise, uint64_t value, uint64_t bound) {
    if (isDouble) {
        const double v = std::bit_cast<double>(value);
        const double b = std::bit_cast<double>(bound);
        return (maximise ? v >= b : v <= b) || approxEqual(v, b, kTolerance);
    }
    const auto v = static_cast<int64_t>(value);
    const auto b = static_cast<int64_t>(bound);
    if (v == kIntUndefined) return false;
    return maximise ? v >= b : v <= b;
}

}  // namespace tarvek
