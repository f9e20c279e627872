#pragma once

#include <cstdint>
#include <vector>

#include "kernel/KernelError.h"

namespace tarvek {

// The value of an array expression in a solution: its element words, encoded
// by the element type (1 boolean, 2 integer, 4 double). Only arrays defined by
// a function over a range have elements; a static array is read through its
// operands instead.
struct ArrayValue {
    std::vector<uint64_t> elements;
    uint32_t elementType = 0;

    // The element at the index; throws MODEL when the index is at or beyond
    // the number of elements.
    uint64_t at(uint64_t index) const {
        if (index >= elements.size()) {
            throw kernelError(QZ_ERROR_MODEL, "Index ", index, " is out of bound for this array.");
        }
        return elements[index];
    }
};

}  // namespace tarvek
