#pragma once

#include <cstdint>
#include <limits>

namespace tarvek {

// Reserved codes of the integer domain. Under plain signed comparison
// undefined < minus infinity < every finite value < plus infinity, and
// two's-complement negation swaps the infinities and keeps undefined.
inline constexpr int64_t kIntUndefined = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kIntMinusInfinity = std::numeric_limits<int64_t>::min() + 1;
inline constexpr int64_t kIntPlusInfinity = std::numeric_limits<int64_t>::max();

// Standard tolerance of double comparisons.
inline constexpr double kTolerance = 1e-6;

}  // namespace tarvek
