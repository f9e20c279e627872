#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvek {

// Bounds, constants and coefficients are kept as raw 8-byte words: an int64
// in the extended integer encoding for boolean and integer values, the bits
// of a double for double values. The owner's value type says how to read one.
inline int64_t doubleToWord(double value) { return std::bit_cast<int64_t>(value); }
inline double wordToDouble(int64_t word) { return std::bit_cast<double>(word); }

// Clears the 15 lowest mantissa bits of a finite double; NaN and the
// infinities are returned unchanged. Every double stored in the kernel graph
// as a constant or a coefficient goes through it, so that sums of such values
// accumulate less rounding noise.
inline double truncate(double value) {
    if (!std::isfinite(value)) return value;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(value) & ~uint64_t{0x7FFF});
}

}  // namespace tarvek
