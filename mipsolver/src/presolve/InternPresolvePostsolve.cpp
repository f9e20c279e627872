#include <algorithm>
#include <cmath>
#include <ostream>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveAction.h"
#include "rowcol/RowColData.h"
#include "simplex/SolutionChecks.h"
#include "solution/MipSolution.h"

namespace mipsolver {

void InternPresolve::Postsolve() {
    Guarded([&] {
        const bool quiet = intParams_->Value(VnlPrmIntLogNoModuleMessage) != 0;
        const auto event = [&](int32_t where) {
            std::ostream& line = env_->LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::Postsolve), where,
                                                *intParams_, *dblParams_, *intInfo_, *dblInfo_, quiet);
            if (!quiet) line << "" << '\n' << std::flush;
        };
        // The presolved debug solution is postsolved with the pool and
        // dropped once the caller's own is back.
        constexpr int32_t kDebugOrigin = 19;
        const bool debug = ownDebugSolution_ && debugSolution_ == ownDebugSolution_.get() && primalPool_;
        if (debug) {
            if (primalPool_->GetCapacity() < primalPool_->GetNumSolutions() + 1)
                primalPool_->SetCapacity(primalPool_->GetNumSolutions() + 1);
            if (!primalPool_->Insert(*debugSolution_, *rowData_, *colData_, objOffset_, nullptr, 0, kDebugOrigin,
                                     false))
                ThrowExc(VnlRetPosBug);
        }
        event(VnlWhereOptSimPostStart);
        const int32_t status = solution_ ? solution_->GetStatus() : 0;
        const bool reduced = !actionStack_.empty();
        double tolPrimal = 0.0, tolDual = 0.0;
        if (reduced) {
            presolveOn_ = false;
            matrix_->SyncCacheSize();
            matrixT_->SyncCacheSize();
            tolPrimal = dblParams_->Value(VnlPrmDbSimTolPrim);
            tolDual = dblParams_->Value(VnlPrmDbSimTolDual);
            PostsolveContext context(env_, this, &numRows_, &numCols_, &numBinaries_, &numIntegers_, intParams_,
                                     dblParams_, rowData_, colData_, &objOffset_, solution_, matrix_, matrixT_,
                                     intInfo_, dblInfo_, primalPool_, dualPool_, rayPool_, &actionStack_,
                                     tolPrimal_, tolDual_, tolInt_, tolBound_, tolZero_, tolLoose_);
            while (!actionStack_.empty()) {
                PresolveAction* action = actionStack_.back();
                actionStack_.pop_back();
                try {
                    action->Postsolve(runStats_, context);
                } catch (...) {
                    ReleaseAction(action);
                    throw;
                }
                ReleaseAction(action);
            }
            env_->GetMemory()->Resize(numRows_, numCols_, numRows_ + numCols_);
            objOffset_ = origObjOffset_;
            fillBasisHead();
            restoreSaved();
        }
        // Bounds dropped as infinite come back whatever the stack held, so
        // that the caller's model keeps its own bound keys.
        RestoreInfiniteBounds();
        if (reduced && !mipMode_ && status == VnlSolStatOpt && solution_) checkRestoredSolution(tolPrimal, tolDual);
        if (solution_) solution_->SetStatus(status);
        event(VnlWhereOptSimPostEnd);
        if (debug) {
            ownDebugSolution_.reset();
            debugSolution_ = savedDebugSolution_;
            for (int32_t i = 0; i < primalPool_->GetNumSolutions(); ++i)
                if (primalPool_->GetWhere(i) == kDebugOrigin) {
                    primalPool_->Remove(i);
                    break;
                }
        }
    });
}

void InternPresolve::fillBasisHead() {
    if (!solution_ || !HoldsPrimal(*solution_)) return;
    int32_t* head = solution_->GetBasisHead();
    const int8_t* ks = solution_->GetKsConst();
    const int8_t* kx = solution_->GetKxConst();
    int32_t n = 0;
    for (int32_t i = 0; i < numRows_ && n < numRows_; ++i)
        if (ks[i] == VnlStaBa) head[n++] = i;
    for (int32_t j = 0; j < numCols_ && n < numRows_; ++j)
        if (kx[j] == VnlStaBa) head[n++] = numRows_ + j;
    while (n < numRows_) head[n++] = numRows_ + numCols_;
}

void InternPresolve::restoreSaved() {
    if (!origSaved_) return;
    // Postsolve must have brought back every cost and bound up to round-off;
    // the saved values are then written back exactly.
    const auto differs = [](double saved, double now) {
        return std::fabs(saved - now) > std::max(1e-8 * std::fabs(saved), 1e-6);
    };
    // A cost may also keep the round-off of the substitutions that moved
    // costs through it: a cost of 20200 beside one of 46400 on an entry of
    // 0.0029 in a row of 32703 held 5e11 on the way and came back 2.3e-4 off.
    const auto costDiffers = [&](double saved, double now) {
        return differs(saved, now) && std::fabs(saved - now) > costRoundOff_;
    };
    const auto restore = [&](RowColData& data, const MemVector<double>& costs, const MemVector<double>& lowers,
                             const MemVector<double>& uppers, const MemVector<double>* sideRoundOff) {
        if (static_cast<int32_t>(costs.size()) != data.GetCount()) ThrowExc(VnlRetPosBug);
        for (int32_t k = 0; k < data.GetCount(); ++k) {
            const double roundOff = sideRoundOff ? (*sideRoundOff)[static_cast<size_t>(k)] : 0.0;
            const auto boundDiffers = [&](double saved, double now) {
                return differs(saved, now) && std::fabs(saved - now) > roundOff;
            };
            const uint8_t key = data.GetBoundKeys()[k];
            if (costDiffers(costs[k], data.GetCosts()[k])) ThrowExc(VnlRetPosBug);
            if (HasLowerBound(key) && boundDiffers(lowers[k], data.GetLowerBounds()[k])) ThrowExc(VnlRetPosBug);
            if (HasUpperBound(key) && boundDiffers(uppers[k], data.GetUpperBounds()[k])) ThrowExc(VnlRetPosBug);
            data.SetCost(k, costs[k]);
            data.SetLowerBound(k, lowers[k]);
            data.SetUpperBound(k, uppers[k]);
        }
    };
    restore(*rowData_, origRowCosts_, origRowLower_, origRowUpper_,
            sideRoundOff_.size() == origRowLower_.size() ? &sideRoundOff_ : nullptr);
    restore(*colData_, origColCosts_, origColLower_, origColUpper_, nullptr);
}

void InternPresolve::checkRestoredSolution(double tolPrimal, double tolDual) {
    MipSolution& s = *solution_;
    if (s.GetKind() != MipSolution::PrimalAndDual) return;
    double dualInf = 0, basicSigned = 0, basicDual = 0, dualResidual = 0;
    int32_t violations = 0, residualCount = 0, flips = 0;
    CheckDualSolution(*env_, numRows_, numCols_, *rowData_, *colData_, *matrix_, s, dualInf, basicSigned, basicDual,
                      dualResidual, violations, residualCount, tolDual, flips, false, nullptr, false);
    if (dualInf > tolDual || basicDual > tolDual || dualResidual > tolDual) {
        needsCleaning_ = true;
        return;
    }
    // A reduced cost inside the tolerance that improves the objective on a
    // side without a bound may be a ray the reduced problem did not hold: a
    // cost of -1.1e-9 moved onto a column by a substitution through 9e7 is
    // what round-off of that substitution may leave, and the column was
    // fixed. The simplex's ray check on the problem as stated decides.
    detail::forEachVariable(s, numRows_, numCols_, [&](bool isRow, int32_t k, int8_t st, double, double d) {
        if (restoredOpenSide_ || st == VnlStaBa || d == 0.0) return;
        const uint8_t key = (isRow ? rowData_ : colData_)->GetBoundKeys()[k];
        restoredOpenSide_ = d < 0.0 ? !HasUpperBound(key) : !HasLowerBound(key);
    });
    double basicInf = 0, nonbasicDev = 0, superbasic = 0, residual = 0;
    int32_t boundViolations = 0, statusErrors = 0, rows = 0;
    CheckPrimalSolution(*env_, numRows_, numCols_, *rowData_, *colData_, *matrix_, s, basicInf, nonbasicDev,
                        superbasic, residual, boundViolations, tolPrimal, statusErrors, rows, mipMode_, false);
    if (basicInf > tolPrimal || nonbasicDev > tolPrimal || superbasic > tolPrimal || residual > tolPrimal)
        needsCleaning_ = true;
}

}  // namespace mipsolver
