#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "blackbox/BlackBoxCallback.h"
#include "blackbox/SearchBox.h"

namespace tarvekblackbox {

class CoreExpressions;
class SubSolver;

// The polynomial tail of a radial-basis-function model.
enum class TailKind : uint8_t {
    None,      // nothing
    Linear,    // p_d + sum_j p_j x_j: d + 1 coefficients, p_d the constant
    Constant,  // c: one coefficient
};

// A radial-basis-function surrogate of the black-box function,
//   s(x) = sum_i lambda_i phi(|x - c_i|) + tail(x),
// whose centres c_i are copies of the data points it was fitted on. Fitting
// solves the dense interpolation system with LAPACK dgesv and falls back to a
// least-squares fit by a sub-solve when the system is singular; proposing
// optimises s over the model's box by a sub-solve. A model belongs to one
// optimiser and is used on its thread only.
class Model {
public:
    virtual ~Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Replaces centres and coefficients: tries the kind's interpolation
    // systems in order and keeps the first that dgesv solves with finite
    // coefficients, else fits by least squares. The data set is not empty.
    void fit(std::span<const DataPoint* const> data);
    // Fills the proposal with the best point of s in the box.
    void propose();
    // s(x); a NaN coordinate gives NaN. Requires a fit.
    double predict(std::span<const double> x) const;
    // The smallest data set the kind is meant for.
    virtual uint32_t getMinNbPoints() const { return dimension_ + 1; }

    // phi at a squared distance.
    virtual double kernel(double squaredDistance) const = 0;
    // lambda * phi(sqrt(S)) as an expression of a core model, where S is the
    // expression of a squared distance and lambda that of the coefficient.
    virtual uint32_t kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const = 0;

    TailKind tailKind() const { return tailKind_; }
    // Number of tail coefficients: d + 1, 1 or 0.
    uint32_t tailSize() const;
    // The least-squares fit bounds every coefficient by this value and
    // searches for at most this many seconds.
    double leastSquaresBound() const { return leastSquaresBound_; }
    int32_t leastSquaresSeconds() const { return leastSquaresSeconds_; }

    uint32_t dimension() const { return dimension_; }
    const BlackBoxCallback& callback() const { return callback_; }
    int32_t direction() const { return direction_; }
    void setDirection(int32_t direction) { direction_ = direction; }

    // The box that propose searches; the optimiser moves it.
    const SearchBox& box() const { return box_; }
    SearchBox& box() { return box_; }
    const std::vector<double>& proposal() const { return proposal_; }

    // The fit: centres (copies of the data points), their values, and the
    // coefficients.
    uint32_t centreCount() const { return static_cast<uint32_t>(values_.size()); }
    std::span<const double> centre(uint32_t i) const { return {centres_.data() + size_t{i} * dimension_, dimension_}; }
    const std::vector<double>& values() const { return values_; }
    const std::vector<double>& lambda() const { return lambda_; }
    const std::vector<double>& tail() const { return tail_; }

protected:
    Model(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver, TailKind tail,
          double leastSquaresBound, int32_t leastSquaresSeconds);

    // The kind's interpolation attempts over the centres and values, in
    // order; true once one is solved.
    virtual bool interpolate() = 0;
    // [Phi P; P^T 0] [lambda; p] = [y; 0], P the rows (x_i, 1).
    bool solveWithTail();
    // Phi lambda = y; the tail becomes zeros.
    bool solveWithoutTail();
    // [Phi 1; 1^T 1] [lambda; c] = [y; 0].
    bool solveWithConstant();

private:
    // The squared distance between centre i and centre k.
    double centreDistance(uint32_t i, uint32_t k) const;

    const BlackBoxCallback& callback_;
    SubSolver& subSolver_;
    uint32_t dimension_;
    int32_t direction_;
    TailKind tailKind_;
    double leastSquaresBound_;
    int32_t leastSquaresSeconds_;
    SearchBox box_;
    std::vector<double> proposal_;
    std::vector<double> centres_;
    std::vector<double> values_;
    std::vector<double> lambda_;
    std::vector<double> tail_;
};

}  // namespace tarvekblackbox
