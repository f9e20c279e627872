#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "blackbox/SubSolver.h"

namespace tarvek {
class BModel;
class BSolver;
}  // namespace tarvek

namespace tarvekblackbox {

class CoreExpressions;
struct SearchBox;

// The surrogate sub-problems solved by the core solver used as a library.
// Each builds a private solver (verbosity 0, other parameters at their
// defaults), builds and closes its model, solves one phase under a time
// limit and reads the decisions' values; the solver is deleted on every path,
// and errors of the core leave by exception.
class CoreSubSolver final : public SubSolver {
public:
    // Proposals and explorations search for at most this many seconds.
    static constexpr int32_t kSearchSeconds = 1;

    std::vector<double> propose(const Model& model) override;
    std::vector<double> fitLeastSquares(const Model& model) override;
    std::vector<double> explore(const Explorer& explorer, std::span<const DataPoint* const> data) override;
};

// ---- The sub-problems' models. Each builder adds decisions and the single
// ---- objective to an open core model and returns the decisions whose
// ---- values make the answer, in its order.

// One decision per coordinate: "float" in the intersection of the bounds and
// the box; "int" in the integers of that intersection.
std::vector<uint32_t> buildSearchSpace(CoreExpressions& core, const BlackBoxCallback& callback, const SearchBox& box);
// The model's surrogate over its search space, in the model's direction.
std::vector<uint32_t> buildProposal(tarvek::BModel& model, const Model& surrogate);
// The sum of squared errors of the surrogate at its centres as a function of
// its coefficients (each in [-B, B]), minimised; returns lambda then the tail.
std::vector<uint32_t> buildLeastSquares(tarvek::BModel& model, const Model& surrogate);
// The largest weighted inverse distance to the data points, minimised.
std::vector<uint32_t> buildExploration(tarvek::BModel& model, const Explorer& explorer,
                                       std::span<const DataPoint* const> data);
// After the close of a least-squares model: its objective bound becomes 0
// and its coefficients start from the surrogate's previous fit (a newest
// lambda, a missing, non-finite or out-of-bounds value at 0).
void startLeastSquares(tarvek::BSolver& solver, const Model& surrogate, std::span<const uint32_t> coefficients);

}  // namespace tarvekblackbox
