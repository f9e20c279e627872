#pragma once

#include <span>
#include <vector>

#include "blackbox/BlackBoxCallback.h"

namespace tarvekblackbox {

class Explorer;
class Model;

// The three steps of the surrogate optimiser that are optimisation problems
// of their own. The black-box solver hands them to the core solver
// (CoreSubSolver); tests of the optimiser's logic put an instant stand-in here.
class SubSolver {
public:
    virtual ~SubSolver() = default;

    // The point of the model's box, within the callback's bounds, where its
    // fitted surrogate is best in the model's direction (d coordinates).
    virtual std::vector<double> propose(const Model& model) = 0;
    // Coefficients (the n λ, then the tail) that minimise the squared errors
    // of the surrogate at its centres, whose values are the model's values;
    // the model's current coefficients are those of its previous fit.
    virtual std::vector<double> fitLeastSquares(const Model& model) = 0;
    // A point of the explorer's box, within the callback's bounds, far from
    // the data points, and the further from a point the worse its value.
    virtual std::vector<double> explore(const Explorer& explorer, std::span<const DataPoint* const> data) = 0;
};

}  // namespace tarvekblackbox
