#include "model/OptimizeDriver.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

#include "matrix/Matrix.h"
#include "mip/Mip.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "rowcol/FakeRowCol.h"
#include "rowcol/RowColData.h"
#include "simplex/Simplex.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"
#include "transform/LpTransform.h"

namespace mipsolver {

namespace {

OptimizeDriver::Script script = nullptr;
void* scriptUser = nullptr;

// One simplex run with its two views over the given row and column stores;
// the views' private arrays and the run's work arrays go back however the run
// ends. The run's return code, when not 0, becomes the driver's.
struct SimplexRun {
    SimplexRun(Env* env, int32_t rows, int32_t cols, const PrmIntTable* prmInt, const PrmDbTable* prmDb,
               RowColData* rowData, RowColData* colData, double objConstant, const Matrix* colMatrix,
               const Matrix* rowMatrix, FlagHistory<33>* history, Lu* lu, MipSolution* solution, InfoIntTable* infoInt,
               InfoDbTable* infoDb, LpTransform* transform, MipCallback callback, OptimizeCallbackContext* context,
               void* callbackArg)
        : rowView(rowData, PoolRows),
          colView(colData, PoolColumns),
          simplex(env, env, rows, cols, prmInt, prmDb, &rowView, &colView, objConstant, colMatrix, rowMatrix, history,
                  lu, solution, infoInt, infoDb, transform, callback, context, callbackArg, false, false) {
        simplex.SetSourceData(rowData, colData);
    }
    ~SimplexRun() {
        simplex.FreeWorkArrays();
        rowView.Release();
        colView.Release();
    }
    SimplexRun(const SimplexRun&) = delete;
    SimplexRun& operator=(const SimplexRun&) = delete;

    void Run(int32_t& returnCode) {
        simplex.Optimize();
        if (simplex.GetRetCode() != VnlRetOk) returnCode = simplex.GetRetCode();
    }

    FakeRowCol rowView;
    FakeRowCol colView;
    Simplex<double> simplex;
};

}  // namespace

void OptimizeDriver::SetScript(Script s, void* user) {
    script = s;
    scriptUser = user;
}

bool OptimizeDriver::IsNetwork() const {
    if (numColumns <= 0) return false;
    constexpr double kTol = 1e-12;
    const int64_t* begins = matrix->GetBegins();
    const int32_t* lengths = matrix->GetLengths();
    const double* values = matrix->GetValues();
    for (int32_t j = 0; j < numColumns; ++j) {
        int32_t plus = 0, minus = 0, others = 0;
        for (int64_t e = begins[j]; e < begins[j] + lengths[j]; ++e) {
            const double a = values[e];
            if (std::fabs(a) <= kTol) continue;
            if (std::fabs(a - 1.0) <= kTol)
                ++plus;
            else if (std::fabs(a + 1.0) <= kTol)
                ++minus;
            else
                ++others;
        }
        if (plus != 1 || minus != 1 || others != 0) return false;
    }
    return true;
}

void OptimizeDriver::beginRun(bool mip) {
    env->SetLogLevel(intParams->Value(VnlPrmIntSimLogLevel));
    intInfo->Clear();
    dblInfo->Clear();
    intInfo->MarkAllSet();
    dblInfo->MarkAllSet();
    // The LP driver keeps the totals of the run history; a MIP solve starts
    // both histories afresh.
    history33->Reset(mip);
    if (mip) history30->Reset(true);
    const bool quiet = intParams->Value(VnlPrmIntLogNoModuleMessage) != 0;
    std::ostream& line = env->LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::Optimizer), VnlWhereOptStart,
                                       *intParams, *dblParams, *intInfo, *dblInfo, quiet);
    if (!quiet) line << "" << '\n';
    env->ResetRandom();
}

void OptimizeDriver::endRun() {
    const bool quiet = intParams->Value(VnlPrmIntLogNoModuleMessage) != 0;
    std::ostream& line = env->LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::Optimizer), VnlWhereOptEnd,
                                       *intParams, *dblParams, *intInfo, *dblInfo, quiet);
    if (!quiet) line << "" << '\n';
    std::ostream& time = env->Log(VnlStrLog, 0) << "Optimizer Time  : " << std::left << std::fixed
                                                << std::setprecision(3);
    // A silenced log drops the line: the time is formatted only for a log
    // that writes it (a move's LP solves hundreds of times a second with the
    // log off). The stream is left in the same state either way.
    if (env->GetLogLevel() > 0) time << std::setw(12) << dblInfo->entries[VnlInfoDbOptTime].value;
    time << '\n' << std::flush;
    env->SetLogLevel(intParams->Value(VnlPrmIntLogLevel));
}

void OptimizeDriver::negateObjective(bool pools, bool backToUser) {
    rowData->NegateCosts();
    columnData->NegateCosts();
    if (pools) {
        // The primal pool keeps its best solution first: a maximisation's
        // pool is a maximising one in the caller's values and a minimising
        // one in the solvers' (a sense change negates and keeps the order).
        if (backToUser)
            primalPool->SetSense(1);
        else if (primalPool->GetSense() == 1)
            primalPool->SetSense(0);
        else
            primalPool->NegateAll();
        for (MipSolutionPool* pool : {dualPool, secondDualPool}) pool->NegateAll();
    }
    solution->NegateDuals();
    objConstant = -objConstant;
}

// An error leaving the body finds the objective negated back and the end
// lines written.
template <class Body>
void OptimizeDriver::runBetween(bool mip, Body&& body) {
    Guarded([&] {
        beginRun(mip);
        const bool maximize = intParams->Value(VnlPrmIntObjSense) == VnlObjSenseMax;
        bool negated = false;
        try {
            if (mip && !maximize && primalPool->GetSense() == 1) {
                // A pool left by a maximisation: minimising again, values kept.
                primalPool->SetSense(0);
                primalPool->NegateAll();
            }
            if (maximize) {
                negateObjective(mip, false);
                negated = true;
            }
            env->Log(VnlStrInfo, 0) << "Solving " << (mip ? "MIP" : "LP") << " problem as a "
                                    << (maximize ? "maximization" : "minimization") << " problem." << '\n'
                                    << std::flush;
            body();
            negated = false;
            if (maximize) negateObjective(mip, true);
        } catch (...) {
            try {
                if (negated) negateObjective(mip, true);
                endRun();
            } catch (...) {
                // The first error is the one to report.
            }
            throw;
        }
        endRun();
    });
}

void OptimizeDriver::OptimizeLp() {
    if (script) return script(*this, false, scriptUser);
    runBetween(false, [&] { solveLp(); });
}

// No network optimizer exists: a pure network problem is solved by the
// simplex like any other LP (reporting it as solved without solving it would
// hand back a stale solution with return code 0).
void OptimizeDriver::solveLp() {
    OptimizeCallbackContext context{intInfo, dblInfo, env};
    InternPresolve presolve(env, numRows, numColumns, intParams, dblParams, rowData, columnData, objConstant, matrix,
                            transposeMatrix, history33, lu, solution, nullptr, nullptr, nullptr, intInfo, dblInfo,
                            nullptr, callback, &context, callbackUserData);
    presolve.SetScratch(presolveScratch);
    try {
        presolve.Presolve();
    } catch (const Exc& error) {
        // A stopped presolve gives the caller's problem back before the
        // error goes on; after running out of memory or an internal error
        // the model is cleared anyway.
        if (error.code != VnlRetSpace && error.code != VnlRetPosBug) presolve.Postsolve();
        throw;
    }
    if (!presolve.HasReducedProblem()) {
        presolve.Postsolve();
        return;
    }
    const bool hot = solution->IsDefined() != 0;
    const bool reduced = presolve.GetPresolvedNumRows() != numRows || presolve.GetPresolvedNumCols() != numColumns;
    LpTransform transform(env, presolve.GetPresolvedNumRows(), presolve.GetPresolvedNumCols(), presolve.GetIntParams(),
                          presolve.GetDoubleParams(), presolve.GetPresolvedRowData(), presolve.GetPresolvedColData(),
                          presolve.GetPresolvedObjective(), presolve.GetPresolvedMatrix(),
                          presolve.GetPresolvedMatrixTranspose(), presolve.GetRunHistory(), presolve.GetLuFactor(),
                          presolve.GetSolution(), presolve.GetIntInfo(), presolve.GetDoubleInfo());
    const bool scale = intParams->Value(hot ? VnlPrmIntSimScaleHotstart : VnlPrmIntSimScale) == 1;
    const bool dual = transform.DecideDual();
    if (dual) transform.BuildDual();
    if (scale) transform.Scale(false);
    {
        SimplexRun run(env, transform.GetNumRows(), transform.GetNumCols(), transform.GetIntParams(),
                       transform.GetDoubleParams(), transform.GetRowData(), transform.GetColData(),
                       transform.GetObjConstant(), transform.GetMatrix(), transform.GetSecondMatrix(),
                       transform.GetRunHistory(), transform.GetLu(), transform.GetSolution(), transform.GetIntInfo(),
                       transform.GetDoubleInfo(), &transform, callback, &context, callbackUserData);
        run.simplex.SetHotstart(hot);
        run.Run(returnCode);
    }
    if (scale)
        transform.Unscale(std::max(dblParams->Value(VnlPrmDbSimTolPrim), 1e-6),
                          std::max(dblParams->Value(VnlPrmDbSimTolDual), 1e-6));
    if (dual) transform.UndoDual();
    presolve.Postsolve();
    // The factor belongs to the reduced problem's basis.
    if (dual || reduced) lu->Reset(numRows);
    if (presolve.NeedsCleaning() || transform.NeedsUnscaledSolve()) {
        env->Log(VnlStrInfo, 0) << "Solution needs cleaning" << '\n' << std::flush;
        intParams->Entry(VnlPrmIntSimPerturbLevel).value = 0;
        SimplexRun run(env, numRows, numColumns, intParams, dblParams, rowData, columnData, objConstant, matrix,
                       transposeMatrix, history33, lu, solution, intInfo, dblInfo, nullptr, callback, &context,
                       callbackUserData);
        run.simplex.SetHotstart(solution->IsDefined() != 0);
        run.simplex.DisableBoundShifting();
        run.simplex.EnableCleanup();
        run.Run(returnCode);
    } else if (presolve.RestoredOpenSide() && solution->GetStatus() == VnlSolStatOpt) {
        // The reduced problem may have lost a ray whose improvement is
        // within its round-off: the problem as stated is asked whether the
        // optimum lies on one.
        SimplexRun run(env, numRows, numColumns, intParams, dblParams, rowData, columnData, objConstant, matrix,
                       transposeMatrix, history33, lu, solution, intInfo, dblInfo, nullptr, callback, &context,
                       callbackUserData);
        run.simplex.SetHotstart(true);
        if (run.simplex.GivenOptimumHasRay()) {
            solution->SetStatus(VnlSolStatDualInf);
            intInfo->MarkSet(VnlInfoIntBasSolSta).value = VnlSolStatDualInf;
        }
        lu->Reset(numRows);
    }
}

void OptimizeDriver::OptimizeMip() {
    if (script) return script(*this, true, scriptUser);
    runBetween(true, [&] {
        OptimizeCallbackContext context{intInfo, dblInfo, env};
        Mip mip(env, numRows, numColumns, intParams, dblParams, rowData, columnData, objConstant, matrix, numSosSets,
                sosValues, sosMatrix, history30, solution, primalPool, dualPool, secondDualPool, intInfo, dblInfo,
                subMipLevel, debugSolution, callback, &context, callbackUserData);
        mip.SetRestartDepth(restartDepth);
        mip.Optimize();
        if (mip.GetReturnCode() != VnlRetOk) returnCode = mip.GetReturnCode();
    });
}

}  // namespace mipsolver
