#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "blackbox/BlackBoxCallback.h"

namespace tarvekblackbox {

// The part of the variable space a proposal or an exploration searches, one
// interval per coordinate; it is intersected with the variables' bounds when
// a sub-problem is built, so it may reach past them. Infinite at first.
struct SearchBox {
    explicit SearchBox(uint32_t dimension)
        : lower(dimension, -std::numeric_limits<double>::infinity()),
          upper(dimension, std::numeric_limits<double>::infinity()) {}

    void set(uint32_t j, double lo, double hi) {
        lower[j] = lo;
        upper[j] = hi;
    }

    // Coordinate j's interval within the variable's bounds.
    std::pair<double, double> within(const BlackBoxCallback& callback, uint32_t j) const {
        return {std::max(callback.lowerBound(j), lower[j]), std::min(callback.upperBound(j), upper[j])};
    }

    std::vector<double> lower;
    std::vector<double> upper;
};

}  // namespace tarvekblackbox
