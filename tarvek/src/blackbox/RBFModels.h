#pragma once

#include "blackbox/Model.h"

namespace tarvekblackbox {

// phi(r) = r^3 with a linear tail. Attempts: the system with tail, the system
// without tail (the tail then zero), least squares within [-1e9, 1e9] for
// 10 seconds.
class RBFCubicModel final : public Model {
public:
    RBFCubicModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver);
    double kernel(double squaredDistance) const override;
    uint32_t kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const override;

protected:
    bool interpolate() override;
};

// phi(r) = exp(-gamma r^2) without tail, gamma = 0.5 / D where D is the
// diagonal of the bounds' box. Attempts: the system, least squares within
// [-1e12, 1e12] for 60 seconds. Meant for d points or more.
class RBFGaussianModel final : public Model {
public:
    RBFGaussianModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver);
    uint32_t getMinNbPoints() const override { return dimension(); }
    double kernel(double squaredDistance) const override;
    uint32_t kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const override;
    double gamma() const { return gamma_; }

protected:
    bool interpolate() override;

private:
    double gamma_;
};

// phi(r) = r^2 ln r (0 at r = 0) with a linear tail. Attempts: the system
// with tail, least squares within [-1e9, 1e9] for 10 seconds.
class RBFThinPlateModel final : public Model {
public:
    RBFThinPlateModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver);
    double kernel(double squaredDistance) const override;
    uint32_t kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const override;

protected:
    bool interpolate() override;
};

// phi(r) = sqrt(r^2 + gamma^2), gamma = 1, with a constant tail. Attempts:
// the system with constant, least squares within [-1e9, 1e9] for 10 seconds.
class RBFMultiquadricModel final : public Model {
public:
    RBFMultiquadricModel(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver);
    double kernel(double squaredDistance) const override;
    uint32_t kernelTerm(CoreExpressions& core, uint32_t squaredDistance, uint32_t coefficient) const override;

protected:
    bool interpolate() override;

private:
    double gammaSquared_ = 1.0;
};

}  // namespace tarvekblackbox
