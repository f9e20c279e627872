/*
 * Accepts a solution only if its dual measures and then its primal measures stay within their
 * tolerances, returning early when the dual part fails.
 */
#include "simplex/SolutionChecks.h"
#include "rowcol/RowColData.h"
#include "transform/LpTransform.h"

namespace mipsolver {

// Dual measures first (sign violations, basic entries of the wrong sign, the
// dual residuals); the primal ones are only computed when those pass.
bool LpTransform::ToleranceTest(Env& env, int32_t rows, int32_t cols, const RowColData& rowData,
                                const RowColData& colData, const Matrix& matrix, MipSolution& solution,
                                double primalTol, double dualTol) {
    double dualInf = 0.0, basicSigned = 0.0, basicDual = 0.0, dualResidual = 0.0;
    int32_t violations = 0, dualResidualCount = 0, flips = 0;
    CheckDualSolution(env, rows, cols, rowData, colData, matrix, solution, dualInf, basicSigned, basicDual,
                      dualResidual, violations, dualResidualCount, dualTol, flips, false, nullptr, false);
    // Only these three measures decide the dual part; basicDual and the counters are filled by the
    // call but do not affect the result. A value equal to the tolerance passes.
    if (dualInf > dualTol || basicSigned > dualTol || dualResidual > dualTol) return false;

    double basicInf = 0.0, nonbasicDev = 0.0, superbasic = 0.0, primalResidual = 0.0;
    int32_t boundViolations = 0, statusErrors = 0, primalResidualCount = 0;
    CheckPrimalSolution(env, rows, cols, rowData, colData, matrix, solution, basicInf, nonbasicDev, superbasic,
                        primalResidual, boundViolations, primalTol, statusErrors, primalResidualCount, false, false);
    // All four primal measures must hold, again with equality allowed, and the counts are ignored
    // here too.
    return basicInf <= primalTol && nonbasicDev <= primalTol && superbasic <= primalTol &&
           primalResidual <= primalTol;
}

}  // namespace mipsolver
