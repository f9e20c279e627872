#pragma once

#include <cstdint>

namespace mipsolver {

// The record of one row or column beside the parallel arrays of its store.
struct RowColElem {
    uint8_t key;  // VnlBnd
    double cost;
    double lower;
    double upper;
};

}  // namespace mipsolver
