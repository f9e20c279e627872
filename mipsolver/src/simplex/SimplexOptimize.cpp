// One simplex optimization on a prepared simplex object: the starting basis,
// the dual simplex run, and a clean-up run when the problem was left
// modified.

#include <ostream>

#include "matrix/Matrix.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "simplex/Simplex.h"
#include "simplex/dual/DualSimplex.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr int32_t kSimplexModule = static_cast<int32_t>(LogEventKind::Simplex);

}  // namespace

// Only the double simplex runs optimizers: the dual simplex object derives
// from Simplex<double>.
template <class T>
void Simplex<T>::Optimize() {
    Guarded([&] {
        PrmIntTable& prmInt = const_cast<PrmIntTable&>(*prmInt_);
        PrmDbTable& prmDb = const_cast<PrmDbTable&>(*prmDb_);
        const auto logEvent = [&](int32_t where) {
            const bool quiet = prmInt.Value(VnlPrmIntLogNoModuleMessage) != 0;
            std::ostream& stream =
                logEnv_->LogEvent(VnlStrLog, kSimplexModule, where, prmInt, prmDb, *infoInt_, *infoDb_, quiet);
            if (!quiet) stream << "" << '\n' << std::flush;
        };
        infoInt_->MarkSet(VnlInfoIntOptSizeCons).value = rows_;
        infoInt_->MarkSet(VnlInfoIntOptSizeVars).value = cols_;
        infoInt_->MarkSet(VnlInfoIntOptSizeAnz).value = colMatrix_->GetStoredNonzeros();
        if (!quietStart_) logEvent(VnlWhereOptSimStart);
        try {
            // The primal simplex has no iterations in this system, so every
            // optimizer choice runs the dual simplex.
            const int32_t optimizer = prmInt.Value(VnlPrmIntOptimizer);
            if (optimizer != VnlOptFree && optimizer != VnlOptPrim && optimizer != VnlOptDual)
                ThrowExc(VnlRetPosBug);
            lu_->ResetPivotingParameters();
            lu_->SetMarkowitzTolerance(prmDb.Value(VnlPrmDbSimTolMarko));
            HotStart(VnlOptDual);
            if (retCode_ == VnlRetNumerical) {
                solution_->Reset();
                logEnv_->Log(VnlStrInfo, kSimplexModule) << "Dumping the solution and restart due to numerical "
                                                            "issues, this is highly unexpected please contact "
                                                            "support."
                                                         << '\n'
                                                         << std::flush;
                retCode_ = 0;
                HotStart(VnlOptDual);
            }
            if (retCode_ != 0) return;

            DualSimplex dual(env_, logEnv_, rows_, cols_, prmInt_, prmDb_, rowView_, colView_, objConstant_,
                             colMatrix_, rowMatrix_, history_, lu_, solution_, infoInt_, infoDb_, transform_,
                             callback_, callbackData_, callbackArg_, quietStart_, false);
            dual.CopyRunState(*this);
            dual.Run();
            if (dual.GetRetCode() != 0) {
                retCode_ = dual.GetRetCode();
            } else {
                CopyRunState(dual);
                // The dual object's teardown frees the private data copies
                // unless a switch keeps them: this object must not keep them.
                if (!switchRequested_) privateRows_ = privateCols_ = nullptr;
                if (!switchRequested_ && (shifted_ || perturbed_ || boundsShifted_)) {
                    // What the run left modified goes to a clean-up run.
                    prmInt.Entry(VnlPrmIntSimPerturbLevel).value = 0;
                    PrimalSimplex primal(env_, logEnv_, rows_, cols_, prmInt_, prmDb_, rowView_, colView_,
                                         objConstant_, colMatrix_, rowMatrix_, history_, lu_, solution_, infoInt_,
                                         infoDb_, transform_, callback_, callbackData_, callbackArg_, false);
                    shifted_ = perturbed_ = boundsShifted_ = false;
                    primal.CopyRunState(*this);
                    primal.DisableBoundShifting();
                    primal.EnableCleanup();
                    primal.SetHotstart(false);
                    primal.Run();
                    if (primal.GetRetCode() != 0) retCode_ = primal.GetRetCode();
                }
            }
        } catch (...) {
            const bool quiet = prmInt.Value(VnlPrmIntLogNoModuleMessage) != 0;
            logEnv_->LogEvent(VnlStrLog, kSimplexModule, VnlWhereOptSimEnd, prmInt, prmDb, *infoInt_, *infoDb_,
                              quiet);
            throw;
        }
        if (switchRequested_ || quietEnd_) return;
        logEvent(VnlWhereOptSimEnd);
    });
}

template void Simplex<double>::Optimize();

}  // namespace mipsolver
