#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"

namespace mipsolver {

namespace {

// Largest wrong-signed part of a slack dual or reduced cost d, for a minimised
// problem: at a lower bound d >= 0, at an upper bound d <= 0, super-basic 0.
// Basic entries are measured by what their bound key allows.
double dualInfeasibility(int8_t status, uint8_t key, double d) {
    switch (status) {
        case VnlStaLo:
            return std::max(0.0, -d);
        case VnlStaUp:
            return std::max(0.0, d);
        case VnlStaSb:
            return std::fabs(d);
        case VnlStaBa:
            if (key == VnlBndFr) return std::fabs(d);
            if (key == VnlBndLo) return std::max(0.0, -d);
            if (key == VnlBndUp) return std::max(0.0, d);
            return 0.0;
        default:
            return 0.0;
    }
}

// The primal measures of one variable: basic bound infeasibility, distance of
// a non-basic one from its bound, super-basic magnitude.
void primalMeasures(int8_t status, uint8_t key, double lo, double up, double v, double& basic, double& nonbasic,
                    double& superbasic) {
    switch (status) {
        case VnlStaBa:
            if (HasLowerBound(key)) basic = std::max(basic, lo - v);
            if (HasUpperBound(key)) basic = std::max(basic, v - up);
            break;
        case VnlStaLo:
        case VnlStaFx:
            nonbasic = std::max(nonbasic, std::fabs(v - lo));
            break;
        case VnlStaUp:
            nonbasic = std::max(nonbasic, std::fabs(v - up));
            break;
        case VnlStaSb:
            superbasic = std::max(superbasic, std::fabs(v));
            break;
        default:
            break;
    }
}

}  // namespace

bool LpTransform::ToleranceTest(Env& env, int32_t rows, int32_t cols, const RowColData& rowData,
                                const RowColData& colData, const Matrix& matrix, MipSolution& solution,
                                double primalTol, double dualTol) {
    const int8_t* ks = solution.GetKsConst();
    const int8_t* kx = solution.GetKxConst();
    const double* xs = solution.GetXsConst();
    const double* xx = solution.GetXxConst();
    const double* y = solution.GetYConst();
    const double* ys = solution.GetYsConst();
    const double* rc = solution.GetRcConst();
    const uint8_t* rkeys = rowData.GetBoundKeys();
    const uint8_t* ckeys = colData.GetBoundKeys();

    // Dual: signs of the slack duals and reduced costs, then the residuals of
    // ys = c_row + y and rc = c - A^T y.
    double dualWorst = 0.0;
    for (int32_t i = 0; i < rows; ++i) {
        dualWorst = std::max(dualWorst, dualInfeasibility(ks[i], rkeys[i], ys[i]));
        dualWorst = std::max(dualWorst, std::fabs(ys[i] - (rowData.GetCosts()[i] + y[i])));
    }
    for (int32_t j = 0; j < cols; ++j) {
        dualWorst = std::max(dualWorst, dualInfeasibility(kx[j], ckeys[j], rc[j]));
        double reduced = colData.GetCosts()[j];
        const int64_t b = matrix.GetBegins()[j];
        for (int32_t e = 0; e < matrix.GetLengths()[j]; ++e)
            reduced -= y[matrix.GetIndices()[b + e]] * matrix.GetValues()[b + e];
        dualWorst = std::max(dualWorst, std::fabs(rc[j] - reduced));
    }
    if (dualWorst > dualTol) return false;

    // Primal: bound and status measures, then the residuals of A x - s = 0.
    double basic = 0.0, nonbasic = 0.0, superbasic = 0.0, residual = 0.0;
    for (int32_t i = 0; i < rows; ++i)
        primalMeasures(ks[i], rkeys[i], rowData.GetLowerBounds()[i], rowData.GetUpperBounds()[i], xs[i], basic,
                       nonbasic, superbasic);
    for (int32_t j = 0; j < cols; ++j)
        primalMeasures(kx[j], ckeys[j], colData.GetLowerBounds()[j], colData.GetUpperBounds()[j], xx[j], basic,
                       nonbasic, superbasic);
    MemVector<double> r(static_cast<size_t>(rows), 0.0, MemStl<double>(&env.GetMemory()->Manager(), MemModulePresolve));
    for (int32_t i = 0; i < rows; ++i) r[i] = -xs[i];
    for (int32_t j = 0; j < cols; ++j) {
        const int64_t b = matrix.GetBegins()[j];
        for (int32_t e = 0; e < matrix.GetLengths()[j]; ++e)
            r[matrix.GetIndices()[b + e]] += xx[j] * matrix.GetValues()[b + e];
    }
    for (int32_t i = 0; i < rows; ++i) residual = std::max(residual, std::fabs(r[i]));
    return std::max({basic, nonbasic, superbasic, residual}) <= primalTol;
}

}  // namespace mipsolver
