#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "blackbox/BlackBoxCallback.h"
#include "blackbox/SearchBox.h"

namespace tarvekblackbox {

class SubSolver;

// The exploration step of the optimiser: proposes a point of its box far
// from the points evaluated so far, keeping further away from poor points
// than from good ones.
class Explorer {
public:
    Explorer(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver)
        : callback_(callback), subSolver_(subSolver), box_(callback.dimension()), direction_(direction) {}

    // Fills the proposal from the data points (not empty).
    void propose(std::span<const DataPoint* const> data);
    const std::vector<double>& proposal() const { return proposal_; }

    const BlackBoxCallback& callback() const { return callback_; }
    const SearchBox& box() const { return box_; }
    SearchBox& box() { return box_; }
    // 0 when the best data value is the smallest, else the largest.
    int32_t direction() const { return direction_; }

private:
    const BlackBoxCallback& callback_;
    SubSolver& subSolver_;
    SearchBox box_;
    int32_t direction_;
    std::vector<double> proposal_;
};

}  // namespace tarvekblackbox
