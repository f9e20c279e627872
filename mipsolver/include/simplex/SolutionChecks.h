#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

// Measures of a solution of A x - s = 0 with bounds on s and x: objective
// values, bound and status checks of the primal values, sign checks of the
// duals (optionally repairing boxed variables by moving them to their other
// bound), and the equation residuals. Each is written once over the kind of
// row and column data it reads: RowColData stores, for solutions of the
// model, and FakeRowCol views, for the simplex. Rows are walked first (the
// slack of row i as the variable), then columns. With ray, every bound and
// cost is scaled by 0: the solution is a direction.
namespace mipsolver {

namespace detail {

// Calls visit(isRow, k, status, value, dual) for every slack, then every
// column; value and dual read 0 where the solution lacks that part.
template <class Visit>
void forEachVariable(const MipSolution& solution, int32_t rows, int32_t cols, Visit&& visit) {
    const bool primal = solution.GetKind() != MipSolution::DualOnly;
    const bool dual = solution.GetKind() != MipSolution::PrimalOnly;
    for (int32_t i = 0; i < rows; ++i)
        visit(true, i, primal ? solution.GetKsConst()[i] : int8_t(VnlStaUn),
              primal ? solution.GetXsConst()[i] : 0.0, dual ? solution.GetYsConst()[i] : 0.0);
    for (int32_t j = 0; j < cols; ++j)
        visit(false, j, primal ? solution.GetKxConst()[j] : int8_t(VnlStaUn),
              primal ? solution.GetXxConst()[j] : 0.0, dual ? solution.GetRcConst()[j] : 0.0);
}

inline bool isSemi(uint8_t type) { return type == VnlVarTypeSemiCont || type == VnlVarTypeSemiInt; }

}  // namespace detail

// Sum of cost times value; with useBasicValues the basic variables take their
// basic values. The objective constant is not included.
template <class Data>
double ComputePrimalObjective(Env&, int32_t rows, int32_t cols, const Data& rowData, const Data& colData,
                              const MipSolution& solution, bool useBasicValues) {
    const double* rowCosts = rowData.GetCosts();
    const double* colCosts = colData.GetCosts();
    double sum = 0.0;
    if (useBasicValues) {
        const int32_t* head = solution.GetBasisHeadConst();
        const double* xb = solution.GetXbConst();
        for (int32_t p = 0; p < rows; ++p) sum += xb[p] * (head[p] < rows ? rowCosts[head[p]] : colCosts[head[p] - rows]);
    }
    for (int32_t i = 0; i < rows; ++i)
        if (!useBasicValues || solution.GetKsConst()[i] != VnlStaBa) sum += solution.GetXsConst()[i] * rowCosts[i];
    for (int32_t j = 0; j < cols; ++j)
        if (!useBasicValues || solution.GetKxConst()[j] != VnlStaBa) sum += solution.GetXxConst()[j] * colCosts[j];
    return sum;
}

// The dual objective without the objective constant: each nonzero dual
// slack or reduced cost times the bound its status (or, for a dual-only
// solution, its sign and bound key) names.
template <class Data>
double ComputeDualObjective(Env&, int32_t rows, int32_t cols, const Data& rowData, const Data& colData,
                            const MipSolution& solution) {
    const bool dualOnly = solution.GetKind() == MipSolution::DualOnly;
    double sum = 0.0;
    detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t st, double, double d) {
        if (d == 0.0) return;
        const Data& data = isRow ? rowData : colData;
        const double lo = data.GetLowerBounds()[k];
        const double up = data.GetUpperBounds()[k];
        if (dualOnly) {
            switch (data.GetBoundKeys()[k]) {
                case VnlBndLo: if (d > 0) sum += d * lo; break;
                case VnlBndUp: if (d < 0) sum += d * up; break;
                case VnlBndRa:
                case VnlBndFx: sum += d * (d > 0 ? lo : up); break;
                default: break;
            }
            return;
        }
        if (st == VnlStaLo || st == VnlStaFx)
            sum += d * lo;
        else if (st == VnlStaUp)
            sum += d * up;
    });
    return sum;
}

// Bound and status checks of the primal values. statusErrors is added to;
// every other output is reset.
template <class Data>
void CheckPrimalBounds(Env&, int32_t rows, int32_t cols, const Data& rowData, const Data& colData,
                       const MipSolution& solution, double& maxBasicInfeasibility, double& maxNonbasicDeviation,
                       double& maxSuperbasic, int32_t& boundViolations, double tolerance, int32_t& statusErrors,
                       bool ignoreSuperbasic, bool ray) {
    maxBasicInfeasibility = maxNonbasicDeviation = maxSuperbasic = 0.0;
    boundViolations = 0;
    const double l = ray ? 0.0 : 1.0;
    detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t st, double v, double) {
        const Data& data = isRow ? rowData : colData;
        const uint8_t key = data.GetBoundKeys()[k];
        const double lo = l * data.GetLowerBounds()[k];
        const double up = l * data.GetUpperBounds()[k];
        const bool skip = detail::isSemi(data.GetTypes()[k]) && std::fabs(v) < tolerance;
        const bool below = HasLowerBound(key) && v < lo - tolerance;
        const bool above = HasUpperBound(key) && v > up + tolerance;
        if (st == VnlStaBa) {
            if (!skip) {
                if (HasLowerBound(key)) maxBasicInfeasibility = std::max(maxBasicInfeasibility, lo - v);
                if (HasUpperBound(key)) maxBasicInfeasibility = std::max(maxBasicInfeasibility, v - up);
            }
        } else if (st == VnlStaSb) {
            maxSuperbasic = std::max(maxSuperbasic, std::fabs(v));
            if (!skip && !ignoreSuperbasic && (below || above)) ++statusErrors;
        } else if (!skip) {
            if ((st == VnlStaLo && !HasLowerBound(key)) || (st == VnlStaUp && !HasUpperBound(key)) ||
                (st == VnlStaFx && key != VnlBndFx))
                ++statusErrors;
            else if (st == VnlStaLo || st == VnlStaFx)
                maxNonbasicDeviation = std::max(maxNonbasicDeviation, std::fabs(lo - v));
            else if (st == VnlStaUp)
                maxNonbasicDeviation = std::max(maxNonbasicDeviation, std::fabs(v - up));
        }
        boundViolations += (below ? 1 : 0) + (above ? 1 : 0);
    });
}

// CheckPrimalBounds, then the residual A x - s: its largest magnitude and the
// number of rows above the tolerance.
template <class Data>
void CheckPrimalSolution(Env& env, int32_t rows, int32_t cols, const Data& rowData, const Data& colData,
                         const Matrix& colMatrix, const MipSolution& solution, double& maxBasicInfeasibility,
                         double& maxNonbasicDeviation, double& maxSuperbasic, double& maxResidual,
                         int32_t& boundViolations, double tolerance, int32_t& statusErrors, int32_t& residualCount,
                         bool ignoreSuperbasic, bool ray) {
    CheckPrimalBounds(env, rows, cols, rowData, colData, solution, maxBasicInfeasibility, maxNonbasicDeviation,
                      maxSuperbasic, boundViolations, tolerance, statusErrors, ignoreSuperbasic, ray);
    Guarded([&] {
        SmartPtr<double> r(env, PoolRows, "src/simplex/simplex", 1210);
        const double* xs = solution.GetXsConst();
        const double* xx = solution.GetXxConst();
        for (int32_t i = 0; i < rows; ++i) r[i] = -xs[i];
        for (int32_t j = 0; j < cols; ++j) {
            if (xx[j] == 0.0) continue;
            const int64_t s = colMatrix.GetBegins()[j];
            for (int32_t e = 0; e < colMatrix.GetLengths()[j]; ++e)
                r[colMatrix.GetIndices()[s + e]] += xx[j] * colMatrix.GetValues()[s + e];
        }
        maxResidual = 0.0;
        residualCount = 0;
        for (int32_t i = 0; i < rows; ++i) {
            maxResidual = std::max(maxResidual, std::fabs(r[i]));
            if (std::fabs(r[i]) > tolerance) ++residualCount;
        }
    });
}

// Sign checks of the dual slacks and reduced costs. With repair, a boxed
// nonbasic variable whose dual has the wrong sign moves to its other bound
// (status and value), adding the cost change to objectiveChange when given
// and counting one flip.
template <class Data>
void CheckDualSigns(Env&, int32_t rows, int32_t cols, const Data& rowData, const Data& colData,
                    MipSolution& solution, double& maxDualInfeasibility, double& maxBasicSignedInfeasibility,
                    double& maxBasicDual, int32_t& violations, double tolerance, int32_t& flips, bool repair,
                    double* objectiveChange, bool ray) {
    maxDualInfeasibility = maxBasicSignedInfeasibility = maxBasicDual = 0.0;
    violations = flips = 0;
    if (solution.GetKind() == MipSolution::DualOnly) {
        detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t, double, double d) {
            const uint8_t key = (isRow ? rowData : colData).GetBoundKeys()[k];
            if ((key == VnlBndUp || key == VnlBndFr) && d > tolerance) {
                ++violations;
                maxDualInfeasibility = std::max(maxDualInfeasibility, d);
            }
            if ((key == VnlBndLo || key == VnlBndFr) && d < -tolerance) {
                ++violations;
                maxDualInfeasibility = std::max(maxDualInfeasibility, -d);
            }
        });
        return;
    }
    if (ray && repair) ThrowInternalError();
    int8_t* ks = repair ? solution.GetKs() : nullptr;
    int8_t* kx = repair ? solution.GetKx() : nullptr;
    double* xs = repair ? solution.GetXs() : nullptr;
    double* xx = repair ? solution.GetXx() : nullptr;
    detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t st, double v, double d) {
        const Data& data = isRow ? rowData : colData;
        const uint8_t key = data.GetBoundKeys()[k];
        if (st == VnlStaBa) {
            double w = 0.0;
            if (key == VnlBndLo) w = std::max(0.0, -d);
            if (key == VnlBndUp) w = std::max(0.0, d);
            if (key == VnlBndFr) w = std::fabs(d);
            maxBasicSignedInfeasibility = std::max(maxBasicSignedInfeasibility, w);
        } else if (repair) {
            double w = st == VnlStaFx ? 0.0
                       : st == VnlStaLo ? std::max(0.0, -d)
                       : st == VnlStaUp ? std::max(0.0, d)
                                        : std::fabs(d);
            if (w > tolerance && key == VnlBndRa) {
                const double lo = data.GetLowerBounds()[k];
                const double up = data.GetUpperBounds()[k];
                int8_t& status = (isRow ? ks : kx)[k];
                double& value = (isRow ? xs : xx)[k];
                const auto move = [&](int8_t to, double at) {
                    if (objectiveChange) *objectiveChange += (at - v) * data.GetCosts()[k];
                    status = to;
                    value = at;
                    st = to;
                    ++flips;
                };
                if (d < 0 && st != VnlStaUp)
                    move(VnlStaUp, up);
                else if (d >= 0 && st != VnlStaLo)
                    move(VnlStaLo, lo);
                w = 0.0;
            }
            maxDualInfeasibility = std::max(maxDualInfeasibility, w);
        } else if (st != VnlStaFx) {
            if (st != VnlStaLo) maxDualInfeasibility = std::max(maxDualInfeasibility, d);
            if (st != VnlStaUp) maxDualInfeasibility = std::max(maxDualInfeasibility, -d);
        }
        if (st == VnlStaBa) maxBasicDual = std::max(maxBasicDual, std::fabs(d));
        if (st != VnlStaFx) {
            if (st != VnlStaLo && d > tolerance) ++violations;
            if (st != VnlStaUp && d < -tolerance) ++violations;
        }
    });
}

// CheckDualSigns, then the residuals of ys = c_row + y and rc = c - A^T y.
template <class Data>
void CheckDualSolution(Env& env, int32_t rows, int32_t cols, const Data& rowData, const Data& colData,
                       const Matrix& colMatrix, MipSolution& solution, double& maxDualInfeasibility,
                       double& maxBasicSignedInfeasibility, double& maxBasicDual, double& maxResidual,
                       int32_t& violations, int32_t& residualCount, double tolerance, int32_t& flips, bool repair,
                       double* objectiveChange, bool ray) {
    CheckDualSigns(env, rows, cols, rowData, colData, solution, maxDualInfeasibility, maxBasicSignedInfeasibility,
                   maxBasicDual, violations, tolerance, flips, repair, objectiveChange, ray);
    const double l = ray ? 0.0 : 1.0;
    const double* y = solution.GetYConst();
    maxResidual = 0.0;
    residualCount = 0;
    const auto count = [&](double r) {
        maxResidual = std::max(maxResidual, std::fabs(r));
        if (std::fabs(r) > tolerance) ++residualCount;
    };
    for (int32_t i = 0; i < rows; ++i) count(solution.GetYsConst()[i] - (l * rowData.GetCosts()[i] + y[i]));
    for (int32_t j = 0; j < cols; ++j) {
        double reduced = l * colData.GetCosts()[j];
        const int64_t s = colMatrix.GetBegins()[j];
        for (int32_t e = 0; e < colMatrix.GetLengths()[j]; ++e)
            reduced -= y[colMatrix.GetIndices()[s + e]] * colMatrix.GetValues()[s + e];
        count(solution.GetRcConst()[j] - reduced);
    }
}

}  // namespace mipsolver
