/*
 * Supplies the four kernels and, for each, the order of interpolation attempts that Model::fit
 * runs. Every kernel exists twice: kernel computes numbers for the dense systems and for predict,
 * while kernelTerm builds the same function, times a coefficient, as a solver expression for
 * proposals and least-squares fits. The two must stay equal, or the solver would work on a
 * different surrogate than the one fitted. Both take the squared distance.
 */
#include "blackbox/RBFModels.h"

#include <cmath>

#include "api/qzapi.h"
#include "blackbox/CoreExpressions.h"

namespace tarvekblackbox {

using tarvek::QZ_OP_EQ;
using tarvek::QZ_OP_EXP;
using tarvek::QZ_OP_IIF;
using tarvek::QZ_OP_LOG;
using tarvek::QZ_OP_POW;
using tarvek::QZ_OP_PROD;
using tarvek::QZ_OP_SQRT;
using tarvek::QZ_OP_SUM;

namespace {

// Shared by the cubic, thin-plate and multiquadric kinds; the Gaussian passes its own larger
// limits.
constexpr double kBound = 1e9;
constexpr int32_t kSeconds = 10;

// 0.5 / D, D the diagonal of the bounds' box. When every variable is fixed
// D is 0 and every point is the same: any finite gamma serves, 0.5 is taken.
double gaussianGamma(const BlackBoxCallback& callback) {
    // Widths 3 and 4 give D = 5 and gamma = 0.1.
    double sum = 0.0;
    for (uint32_t j = 0; j < callback.dimension(); ++j) sum += callback.width(j) * callback.width(j);
    const double diagonal = std::sqrt(sum);
    return diagonal > 0.0 ? 0.5 / diagonal : 0.5;
}

}  // namespace

RBFCubicModel::RBFCubicModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver)
    : Model(callback, direction, subSolver, TailKind::Linear, kBound, kSeconds) {}

// A squared distance of 4 gives r = 2 and phi = 8.
double RBFCubicModel::kernel(double squaredDistance) const {
    const double r = std::sqrt(squaredDistance);
    return r * r * r;
}

uint32_t RBFCubicModel::kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const {
    const uint32_t r = core.apply(QZ_OP_SQRT, {squaredDistance});
    return core.apply(QZ_OP_PROD, {core.apply(QZ_OP_POW, {r, core.intConstant(3)}), coefficient});
}

// The second system is built only if the first fails, and it leaves a zero tail.
bool RBFCubicModel::interpolate() { return solveWithTail() || solveWithoutTail(); }

// Gamma is computed once from the variables' bounds, so moving the search box later does not
// change the kernel.
RBFGaussianModel::RBFGaussianModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver)
    : Model(callback, direction, subSolver, TailKind::None, 1e12, 60), gamma_(gaussianGamma(callback)) {}

// Phi is 1 at distance 0, so the least-squares model keeps each point's own centre.
double RBFGaussianModel::kernel(double squaredDistance) const { return std::exp(-gamma_ * squaredDistance); }

uint32_t RBFGaussianModel::kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const {
    const uint32_t exponent = core.apply(QZ_OP_PROD, {core.constant(-gamma_), squaredDistance});
    return core.apply(QZ_OP_PROD, {core.apply(QZ_OP_EXP, {exponent}), coefficient});
}

bool RBFGaussianModel::interpolate() { return solveWithoutTail(); }

RBFThinPlateModel::RBFThinPlateModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver)
    : Model(callback, direction, subSolver, TailKind::Linear, kBound, kSeconds) {}

double RBFThinPlateModel::kernel(double squaredDistance) const {
    // Without this test a point on a centre would give 0 * ln 0, which is NaN, and every diagonal
    // entry of the dense system is such a case.
    if (squaredDistance == 0.0) return 0.0;
    return squaredDistance * std::log(std::sqrt(squaredDistance));
}

uint32_t RBFThinPlateModel::kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const {
    // The iif keeps the term at 0 where the point meets the centre (ln 0).
    const uint32_t r = core.apply(QZ_OP_SQRT, {squaredDistance});
    const uint32_t zero = core.constant(0.0);
    const uint32_t logarithm = core.apply(QZ_OP_IIF, {core.apply(QZ_OP_EQ, {r, zero}), zero, core.apply(QZ_OP_LOG, {r})});
    // The power restores the squared distance, so S = 4 yields 4 * ln 2, about 2.77, as in kernel.
    return core.apply(QZ_OP_PROD, {core.apply(QZ_OP_POW, {r, core.intConstant(2)}), logarithm, coefficient});
}

// There is no attempt without tail; a failure here goes straight to least squares.
bool RBFThinPlateModel::interpolate() { return solveWithTail(); }

RBFMultiquadricModel::RBFMultiquadricModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver)
    : Model(callback, direction, subSolver, TailKind::Constant, kBound, kSeconds) {}

// The shift keeps phi at 1 or above: S = 0 gives 1 and S = 3 gives 2.
double RBFMultiquadricModel::kernel(double squaredDistance) const { return std::sqrt(squaredDistance + gammaSquared_); }

uint32_t RBFMultiquadricModel::kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const {
    const uint32_t shifted = core.apply(QZ_OP_SUM, {core.constant(gammaSquared_), squaredDistance});
    return core.apply(QZ_OP_PROD, {core.apply(QZ_OP_SQRT, {shifted}), coefficient});
}

// The only kind with a constant tail, so tail_ holds a single value after either way of fitting.
bool RBFMultiquadricModel::interpolate() { return solveWithConstant(); }

}  // namespace tarvekblackbox
