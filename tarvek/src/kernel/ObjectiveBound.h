#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/Numeric.h"

namespace tarvek {

// Whether an objective value reaches its bound: the one rule of the solution
// status and of the search's stop. Both words are in the objective's domain
// (an integer code, or the bits of a double). A maximised value reaches the
// bound at or above it, a minimised one at or below it, a double also within
// the tolerance; an undefined value (the undefined integer, NaN) reaches none.
// An infinite bound is no bound: no value reaches it, not even an objective
// that overflowed to that infinity (an unbounded model has no optimum).
inline bool reachesObjectiveBound(bool isDouble, bool maximise, uint64_t value, uint64_t bound) {
    if (isDouble) {
        const double v = std::bit_cast<double>(value);
        const double b = std::bit_cast<double>(bound);
        if (std::isinf(b)) return false;
        return (maximise ? v >= b : v <= b) || approxEqual(v, b, kTolerance);
    }
    const auto v = static_cast<int64_t>(value);
    const auto b = static_cast<int64_t>(bound);
    if (v == kIntUndefined || b == kIntMinusInfinity || b == kIntPlusInfinity) return false;
    return maximise ? v >= b : v <= b;
}

// A proven bound of an objective that takes integral values only, rounded
// inward to the integer it proves: up for a minimised objective, down for a
// maximised one. The slack is the search's tolerance relative to the bound,
// so a proof of 18 that arrives as 18.0000001 (or 17.9999999) still gives
// 18. NaN gives the undefined integer.
inline int64_t inwardIntegralBound(double b, bool minimise) {
    if (std::isnan(b)) return kIntUndefined;
    if (!std::isfinite(b)) return b > 0 ? kIntPlusInfinity : kIntMinusInfinity;
    const double slack = kTolerance * std::max(1.0, std::fabs(b));
    const double r = minimise ? std::ceil(b - slack) : std::floor(b + slack);
    return floorToInt64(r);
}

}  // namespace tarvek
