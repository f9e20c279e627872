#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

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

// The arrays of one side (the slacks or the columns) that a check reads,
// taken once per pass: the accessors of views and stores branch on every
// call, and a repair's writes of statuses would make the compiler read them
// again for every variable.
struct SideArrays {
    const uint8_t* types;
    const uint8_t* keys;
    const double* costs;
    const double* lower;
    const double* upper;
};

template <class Data>
SideArrays sideArrays(const Data& data) {
    return {data.GetTypes(), data.GetBoundKeys(), data.GetCosts(), data.GetLowerBounds(), data.GetUpperBounds()};
}

// Calls visit(isRow, k, status, value, dual) for every slack, then every
// column; value and dual read 0 where the solution lacks that part. isRow
// comes as a compile-time constant, so each side gets its own loop.
template <class Visit>
void forEachVariable(const MipSolution& solution, int32_t rows, int32_t cols, Visit&& visit) {
    const bool primal = solution.GetKind() != MipSolution::DualOnly;
    const bool dual = solution.GetKind() != MipSolution::PrimalOnly;
    const auto side = [&](auto isRow, int32_t n, const int8_t* status, const double* value, const double* duals) {
        if (status && value && duals) {
            for (int32_t k = 0; k < n; ++k) visit(isRow, k, status[k], value[k], duals[k]);
            return;
        }
        for (int32_t k = 0; k < n; ++k)
            visit(isRow, k, status ? status[k] : int8_t(VnlStaUn), value ? value[k] : 0.0, duals ? duals[k] : 0.0);
    };
    side(std::true_type{}, rows, primal ? solution.GetKsConst() : nullptr, primal ? solution.GetXsConst() : nullptr,
         dual ? solution.GetYsConst() : nullptr);
    side(std::false_type{}, cols, primal ? solution.GetKxConst() : nullptr, primal ? solution.GetXxConst() : nullptr,
         dual ? solution.GetRcConst() : nullptr);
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
    const detail::SideArrays rowSide = detail::sideArrays(rowData);
    const detail::SideArrays colSide = detail::sideArrays(colData);
    double sum = 0.0;
    detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t st, double, double d) {
        if (d == 0.0) return;
        const detail::SideArrays& data = isRow ? rowSide : colSide;
        const double lo = data.lower[k];
        const double up = data.upper[k];
        if (dualOnly) {
            switch (data.keys[k]) {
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
                       const MipSolution& solution, double& maxBasicInfeasibilityOut,
                       double& maxNonbasicDeviationOut, double& maxSuperbasicOut, int32_t& boundViolationsOut,
                       double tolerance, int32_t& statusErrorsOut, bool ignoreSuperbasic, bool ray) {
    // Local sums: the outputs could share memory with the values read.
    double maxBasicInfeasibility = 0.0, maxNonbasicDeviation = 0.0, maxSuperbasic = 0.0;
    int32_t boundViolations = 0, statusErrors = 0;
    const double l = ray ? 0.0 : 1.0;
    const detail::SideArrays rowSide = detail::sideArrays(rowData);
    const detail::SideArrays colSide = detail::sideArrays(colData);
    detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t st, double v, double) {
        const detail::SideArrays& data = isRow ? rowSide : colSide;
        const uint8_t key = data.keys[k];
        const double lo = l * data.lower[k];
        const double up = l * data.upper[k];
        const bool skip = detail::isSemi(data.types[k]) && std::fabs(v) < tolerance;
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
    maxBasicInfeasibilityOut = maxBasicInfeasibility;
    maxNonbasicDeviationOut = maxNonbasicDeviation;
    maxSuperbasicOut = maxSuperbasic;
    boundViolationsOut = boundViolations;
    statusErrorsOut += statusErrors;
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
        const int64_t* begins = colMatrix.GetBegins();
        const int32_t* lengths = colMatrix.GetLengths();
        const int32_t* indices = colMatrix.GetIndices();
        const double* values = colMatrix.GetValues();
        double* residual = r.Get();
        for (int32_t i = 0; i < rows; ++i) residual[i] = -xs[i];
        for (int32_t j = 0; j < cols; ++j) {
            const double x = xx[j];
            if (x == 0.0) continue;
            const int64_t s = begins[j];
            for (int32_t e = 0; e < lengths[j]; ++e) residual[indices[s + e]] += x * values[s + e];
        }
        double largest = 0.0;
        int32_t above = 0;
        for (int32_t i = 0; i < rows; ++i) {
            largest = std::max(largest, std::fabs(residual[i]));
            if (std::fabs(residual[i]) > tolerance) ++above;
        }
        maxResidual = largest;
        residualCount = above;
    });
}

// Sign checks of the dual slacks and reduced costs. With repair, a boxed
// nonbasic variable whose dual has the wrong sign moves to its other bound
// (status and value), adding the cost change to objectiveChange when given
// and counting one flip.
template <class Data>
void CheckDualSigns(Env&, int32_t rows, int32_t cols, const Data& rowData, const Data& colData,
                    MipSolution& solution, double& maxDualInfeasibilityOut, double& maxBasicSignedInfeasibilityOut,
                    double& maxBasicDualOut, int32_t& violationsOut, double tolerance, int32_t& flipsOut,
                    bool repair, double* objectiveChange, bool ray) {
    // Local sums: the outputs could share memory with the values read.
    double maxDualInfeasibility = 0.0, maxBasicSignedInfeasibility = 0.0, maxBasicDual = 0.0;
    int32_t violations = 0, flips = 0;
    const auto writeOut = [&] {
        maxDualInfeasibilityOut = maxDualInfeasibility;
        maxBasicSignedInfeasibilityOut = maxBasicSignedInfeasibility;
        maxBasicDualOut = maxBasicDual;
        violationsOut = violations;
        flipsOut = flips;
    };
    const detail::SideArrays rowSide = detail::sideArrays(rowData);
    const detail::SideArrays colSide = detail::sideArrays(colData);
    if (solution.GetKind() == MipSolution::DualOnly) {
        detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t, double, double d) {
            const uint8_t key = (isRow ? rowSide : colSide).keys[k];
            if ((key == VnlBndUp || key == VnlBndFr) && d > tolerance) {
                ++violations;
                maxDualInfeasibility = std::max(maxDualInfeasibility, d);
            }
            if ((key == VnlBndLo || key == VnlBndFr) && d < -tolerance) {
                ++violations;
                maxDualInfeasibility = std::max(maxDualInfeasibility, -d);
            }
        });
        writeOut();
        return;
    }
    if (ray && repair) {
        writeOut();
        ThrowInternalError();
    }
    int8_t* ks = repair ? solution.GetKs() : nullptr;
    int8_t* kx = repair ? solution.GetKx() : nullptr;
    double* xs = repair ? solution.GetXs() : nullptr;
    double* xx = repair ? solution.GetXx() : nullptr;
    // One loop with the repair and one without it.
    const auto pass = [&](auto repairing) {
        detail::forEachVariable(solution, rows, cols, [&](bool isRow, int32_t k, int8_t st, double v, double d) {
            const detail::SideArrays& data = isRow ? rowSide : colSide;
            const uint8_t key = data.keys[k];
            if (st == VnlStaBa) {
                double w = 0.0;
                if (key == VnlBndLo) w = std::max(0.0, -d);
                if (key == VnlBndUp) w = std::max(0.0, d);
                if (key == VnlBndFr) w = std::fabs(d);
                maxBasicSignedInfeasibility = std::max(maxBasicSignedInfeasibility, w);
            } else if (repairing) {
                double w = st == VnlStaFx ? 0.0
                           : st == VnlStaLo ? std::max(0.0, -d)
                           : st == VnlStaUp ? std::max(0.0, d)
                                            : std::fabs(d);
                if (w > tolerance && key == VnlBndRa) {
                    const double lo = data.lower[k];
                    const double up = data.upper[k];
                    int8_t& status = (isRow ? ks : kx)[k];
                    double& value = (isRow ? xs : xx)[k];
                    const auto move = [&](int8_t to, double at) {
                        if (objectiveChange) *objectiveChange += (at - v) * data.costs[k];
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
    };
    if (repair)
        pass(std::true_type{});
    else
        pass(std::false_type{});
    writeOut();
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
    double largest = 0.0;
    int32_t above = 0;
    const auto count = [&](double r) {
        largest = std::max(largest, std::fabs(r));
        if (std::fabs(r) > tolerance) ++above;
    };
    const double* ys = solution.GetYsConst();
    const double* rc = solution.GetRcConst();
    const double* rowCosts = rowData.GetCosts();
    const double* colCosts = colData.GetCosts();
    const int64_t* begins = colMatrix.GetBegins();
    const int32_t* lengths = colMatrix.GetLengths();
    const int32_t* indices = colMatrix.GetIndices();
    const double* values = colMatrix.GetValues();
    for (int32_t i = 0; i < rows; ++i) count(ys[i] - (l * rowCosts[i] + y[i]));
    for (int32_t j = 0; j < cols; ++j) {
        double reduced = l * colCosts[j];
        const int64_t s = begins[j];
        for (int32_t e = 0; e < lengths[j]; ++e) reduced -= y[indices[s + e]] * values[s + e];
        count(rc[j] - reduced);
    }
    maxResidual = largest;
    residualCount = above;
}

}  // namespace mipsolver
