#pragma once

#include <cstdint>

namespace mipsolver {

// Bound keys of rows and columns, one byte each.
enum VnlBnd : uint8_t {
    VnlBndLo = 0,  // lower bound only
    VnlBndUp = 1,  // upper bound only
    VnlBndRa = 2,  // ranged
    VnlBndFx = 3,  // fixed
    VnlBndFr = 4,  // free
};

// Variable types, one byte each.
enum VnlVarType : uint8_t {
    VnlVarTypeCont = 0,
    VnlVarTypeInt = 1,
    VnlVarTypeBin = 2,
    VnlVarTypeSemiCont = 3,
    VnlVarTypeSemiInt = 4,
};

// Whether a key has a lower bound: Lo, Ra and Fx (any other byte has none).
inline bool HasLowerBound(uint8_t key) { return key == VnlBndLo || key == VnlBndRa || key == VnlBndFx; }
// Whether a key has an upper bound: Up, Ra and Fx (any other byte has none).
inline bool HasUpperBound(uint8_t key) { return key == VnlBndUp || key == VnlBndRa || key == VnlBndFx; }
// Int, Bin and SemiInt.
inline bool IsIntegerType(uint8_t type) {
    return type == VnlVarTypeInt || type == VnlVarTypeBin || type == VnlVarTypeSemiInt;
}

}  // namespace mipsolver
