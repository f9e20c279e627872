// One simplex optimization on a prepared simplex object: the starting basis,
// the dual simplex run, a clean-up run when the problem was left modified,
// one more solve at a tighter dual tolerance when the duals of the optimum
// are off by more than a small share of it, and the check that the optimum
// lies on no ray.

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "simplex/LpSolveStore.h"
#include "simplex/Simplex.h"
#include "simplex/SolutionChecks.h"
#include "simplex/dual/DualSimplex.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr int32_t kSimplexModule = static_cast<int32_t>(LogEventKind::Simplex);
// The share of the dual tolerance that the duals of an optimum may be off by
// before the problem is solved once more at that share.
constexpr double kCleanUpShare = 0.01;
// The basis changes a second solve may make whatever the first made, and
// the divisor of the first solve's basis changes that bounds the second's.
constexpr int64_t kMinCleanUpBasisChanges = 50;
constexpr int64_t kCleanUpBasisChangeShare = 2;
constexpr const char* kFile = "src/simplex/simplexoptimize";
// A reduced cost no larger than this share of the terms it was summed from
// is their round-off.
constexpr double kRayCancellation = 1e-9;
// The objective's change along a direction of an optimum is round-off up to
// this share of the terms it sums: the basis may be ill-conditioned, and a
// ray taken for none leaves the optimum as it was.
constexpr double kRayChangeRoundOff = 1e-7;
// A dual of a nonbasic variable past this, on the side that keeps it at its
// bound, forbids a ray there, whatever the dropped entries of its solve.
constexpr double kRayDualFloor = 1e-9;
// The factor's statistics slot of the ray check's solves: one no other solve
// uses, since the statistics choose the form of the later solves and the
// check is to leave their path as it was.
constexpr int32_t kRayCheckSlot = 7;
// The information items that go back to the first optimum's when the second
// solve does not end optimal.
constexpr int32_t kRestoredInt[] = {VnlInfoIntBasSolSta, VnlInfoIntSimDualFeas, VnlInfoIntPrimNumInf};
constexpr int32_t kRestoredDb[] = {VnlInfoDbPrimObj, VnlInfoDbDualObj, VnlInfoDbDualBndInf, VnlInfoDbDualEqInf};

// The passes the second solve may take, passes without a basis change
// included (its basis changes have a limit of their own; a run that stalls
// without basis changes is ended by the run itself). Passes beyond the
// budget stop it as the caller's callback would; the caller's callback is
// still called.
struct PassBudget {
    MipCallback callback;
    void* data;
    int64_t passes;
    int64_t limit;

    static int32_t Tick(int32_t where, void* self, void* arg) {
        auto* budget = static_cast<PassBudget*>(self);
        const int32_t stop = budget->callback ? budget->callback(where, budget->data, arg) : 0;
        if (stop != 0) return stop;
        return where == VnlWhereTick && ++budget->passes > budget->limit ? 1 : 0;
    }
};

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
        // One solve: the starting basis, the dual simplex run and the
        // clean-up of what it left modified.
        int32_t solves = 0;
        // The first solve's basis changes are counted from here; the second
        // solve's limit on its own (negative while there is none).
        const int64_t firstStart = infoInt_->entries[VnlInfoIntSimDualIter].value;
        int64_t basisChangeLimit = -1;
        const auto solve = [&] {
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
            dual.SetStalling(stallingSolve_ >= 0 && solves >= stallingSolve_);
            dual.SetBasisChangeLimit(basisChangeLimit);
            ++solves;
            dual.Run();
            if (dual.GetRetCode() != 0) {
                retCode_ = dual.GetRetCode();
            } else {
                CopyRunState(dual);
                // The dual object's teardown frees the private data copies
                // unless a switch keeps them: this object must not keep them.
                if (!switchRequested_) {
                    privateRows_ = privateCols_ = nullptr;
                    privateFromStore_ = false;
                }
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
        };
        // An optimum is accepted with duals off by up to the dual tolerance. On
        // an unscaled problem whose variables take large values that moves the
        // objective far more than the tolerance suggests (pilot87: 2e-6
        // relative), and the dual simplex cannot move a variable whose dual is
        // within its tolerance. So when the duals are off by more than a
        // hundredth of it, the problem is solved once more from the optimal
        // basis at that hundredth, with at most as many basis changes as the
        // first solve made; the first optimum stays when that solve ends
        // otherwise.
        const auto cleanUpDuals = [&] {
            const double tolDual = prmDb.Value(VnlPrmDbSimTolDual);
            T maxDualInfeasibility = 0.0, maxBasicSignedInfeasibility = 0.0;
            int32_t violations = 0, flips = 0;
            CheckDualFeasibility(maxDualInfeasibility, maxBasicSignedInfeasibility, violations, flips, false, nullptr);
            if (std::max(maxDualInfeasibility, maxBasicSignedInfeasibility) <= kCleanUpShare * tolDual) return;
            // The first optimum goes into the environment's kept solution
            // when it is free, so that the solve allocates nothing.
            LpSolveStore& store = env_->GetLpSolveStore();
            MipSolution* kept = store.BorrowSolution();
            std::unique_ptr<MipSolution> own;
            if (!kept) {
                own = std::make_unique<MipSolution>(env_);
                kept = own.get();
            }
            struct ReturnKept {
                LpSolveStore* store;
                ~ReturnKept() {
                    if (store) store->ReturnSolution();
                }
            } returnKept{own ? nullptr : &store};
            MipSolution& first = *kept;
            first.CopyFrom(*solution_, false);
            const InfoEntry<int64_t> firstInt[] = {infoInt_->entries[kRestoredInt[0]], infoInt_->entries[kRestoredInt[1]],
                                                   infoInt_->entries[kRestoredInt[2]]};
            const InfoEntry<double> firstDb[] = {infoDb_->entries[kRestoredDb[0]], infoDb_->entries[kRestoredDb[1]],
                                                 infoDb_->entries[kRestoredDb[2]], infoDb_->entries[kRestoredDb[3]]};
            const bool firstPrimalValid = primalValid_;
            const bool firstDualValid = dualValid_;
            PassBudget budget{callback_, callbackData_, 0,
                              2 * infoInt_->entries[VnlInfoIntSimDualIter].value + 1000};
            // The second solve may make half as many basis changes as the
            // first made, no more: past that it costs nearly what the solve it
            // cleans up cost, and the first optimum stays. The second solves
            // that end optimal on netlib and the MIPLIB 3 relaxations take at
            // most 38% of the first's basis changes (qiu, scsd6); the one that
            // does not (pilotnov) would go on past the first's count. A first
            // solve of a few basis changes (a hot re-solve) cost its start and
            // factor as much as its iterations: such a clean-up gets a few
            // dozen.
            const int64_t firstEnd = infoInt_->entries[VnlInfoIntSimDualIter].value;
            basisChangeLimit = firstEnd + std::max<int64_t>(kMinCleanUpBasisChanges,
                                                            (firstEnd - firstStart) / kCleanUpBasisChangeShare);
            // The second solve starts from the first optimum and, like every
            // clean-up run, perturbs nothing: a perturbation of a cold start
            // would be made at once and spoil the optimal basis it starts from.
            const int32_t firstPerturbLevel = perturbLevel_;
            const auto restoreSettings = [&] {
                basisChangeLimit = -1;
                prmDb.Entry(VnlPrmDbSimTolDual).value = tolDual;
                callback_ = budget.callback;
                callbackData_ = budget.data;
                perturbLevel_ = firstPerturbLevel;
            };
            prmDb.Entry(VnlPrmDbSimTolDual).value = kCleanUpShare * tolDual;
            callback_ = &PassBudget::Tick;
            callbackData_ = &budget;
            perturbLevel_ = 0;
            try {
                solve();
            } catch (...) {
                restoreSettings();
                throw;
            }
            restoreSettings();
            if (retCode_ == 0 && solution_->GetStatus() == VnlSolStatOpt) return;
            // A ray the second solve finds holds: a column without a bound
            // whose reduced cost the first solve let pass within the
            // tolerance (-9.6e-8 on a column scaled from a cost of -1e-3)
            // takes the objective to -inf, however small that cost.
            if (retCode_ == 0 && solution_->GetStatus() == VnlSolStatDualInf) return;
            // The first optimum, with its figures; the iteration counts and
            // clocks keep the work of both solves. The factor holds another
            // basis now.
            solution_->CopyFrom(first, false);
            for (int32_t k = 0; k < 3; ++k) infoInt_->entries[kRestoredInt[k]] = firstInt[k];
            for (int32_t k = 0; k < 4; ++k) infoDb_->entries[kRestoredDb[k]] = firstDb[k];
            retCode_ = 0;
            primalValid_ = firstPrimalValid;
            dualValid_ = firstDualValid;
            factorValid_ = false;
        };
        try {
            // The primal simplex has no iterations in this system, so every
            // optimizer choice runs the dual simplex.
            const int32_t optimizer = prmInt.Value(VnlPrmIntOptimizer);
            if (optimizer != VnlOptFree && optimizer != VnlOptPrim && optimizer != VnlOptDual)
                ThrowExc(VnlRetPosBug);
            solve();
            if (retCode_ == 0 && !switchRequested_ && solution_->GetStatus() == VnlSolStatOpt) cleanUpDuals();
            // A reduced cost inside the tolerance moves the objective without
            // end along a ray, however small it is: -0.1 on a column that
            // enters a row through 9e7 is a reduced cost of -1.1e-9 on that
            // row's slack.
            if (retCode_ == 0 && !switchRequested_ && solution_->GetStatus() == VnlSolStatOpt && OptimumHasRay()) {
                solution_->SetStatus(VnlSolStatDualInf);
                infoInt_->MarkSet(VnlInfoIntBasSolSta).value = VnlSolStatDualInf;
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

template <class T>
bool Simplex<T>::OptimumHasRay() {
    return Guarded([&]() -> bool {
        const int32_t m = rows_;
        const double* rowCosts = rowView_->GetCosts();
        const double* colCosts = colView_->GetCosts();
        const auto cost = [&](int32_t v) { return v < m ? rowCosts[v] : colCosts[v - m]; };
        const auto keyOf = [&](int32_t v) {
            return v < m ? rowView_->GetBoundKeys()[v] : colView_->GetBoundKeys()[v - m];
        };
        // The sides a nonbasic variable may move to without end and that its
        // dual does not plainly forbid: +1 up, -1 down, 0 none. The duals in
        // hand may have lost such a ray's share: their solves drop entries
        // below an absolute 1e-12, and a cost of -1e-7 on a column that
        // enters its row through 9e7 is a dual of 1e-15 once scaled.
        const auto openSides = [&](int32_t v, int8_t st, double d) {
            if (st == VnlStaBa || st == VnlStaFx) return 0;
            const uint8_t key = keyOf(v);
            const bool up = !HasUpperBound(key) && d < kRayDualFloor;
            const bool down = !HasLowerBound(key) && d > -kRayDualFloor;
            return up && down ? 2 : up ? 1 : down ? -1 : 0;
        };
        bool any = false;
        detail::forEachVariable(*solution_, m, cols_, [&](bool isRow, int32_t k, int8_t st, double, double d) {
            if (!any && openSides(isRow ? k : m + k, st, d) != 0) any = true;
        });
        // Only a factor that holds the basis is used: making one anew would
        // leave the solves after the check another factor to start from, and
        // another path (a missed ray leaves the optimum as it was).
        if (!any || !factorValid_) return false;
        const int32_t* head = solution_->GetBasisHeadConst();
        // The row duals of the basis solved again, nothing dropped.
        SparseVector<T> basicCosts(*env_, m, PoolRows, true);
        for (int32_t p = 0; p < m; ++p)
            if (cost(head[p]) != 0.0) basicCosts.AppendNew(p, cost(head[p]));
        SparseVector<T> duals(*env_, m, PoolRows, true);
        if (basicCosts.Nnz() > 0) lu_->Btran(basicCosts, duals, kRayCheckSlot, 0.0, false);
        SmartPtrZero<double> y(*env_, PoolRows, kFile, 301);
        for (int32_t e = 0; e < duals.Nnz(); ++e) y[duals.Items()[e].index] = duals.Items()[e].value;
        SparseVector<T> column(*env_, m, PoolRows, true);
        SparseVector<T> alpha(*env_, m, PoolRows, true);
        bool ray = false;
        // Whether moving q by direction (+1 or -1) is a ray: its reduced cost
        // under the duals solved again improves the objective past its
        // round-off, and along its updated column no basic variable runs
        // into a bound, however small its entry (a missed ray leaves the
        // optimum as it was; a blocked one taken for none would be a wrong
        // proof). The objective's change along the direction is the proof,
        // taken against the terms it sums.
        const auto isRay = [&](int32_t q, T direction) {
            column.Clear();
            T d = cost(q), terms = std::fabs(cost(q));
            if (q < m) {
                column.AppendNew(q, -1.0);
                d += y[q];
                terms += std::fabs(y[q]);
            } else {
                const int32_t j = q - m;
                const int64_t begin = colMatrix_->GetBegins()[j];
                for (int32_t e = 0; e < colMatrix_->GetLengths()[j]; ++e) {
                    const int32_t i = colMatrix_->GetIndices()[begin + e];
                    const double a = colMatrix_->GetValues()[begin + e];
                    column.AppendNew(i, a);
                    d -= y[i] * a;
                    terms += std::fabs(y[i] * a);
                }
            }
            if (!(d * direction < 0.0) || std::fabs(d) <= kRayCancellation * terms) return false;
            // Moving q by direction moves basic position p by -direction
            // alpha_p.
            alpha.Clear();
            lu_->Ftran(column, alpha, kRayCheckSlot, 0.0, nullptr, false);
            T change = direction * cost(q), changeTerms = std::fabs(cost(q));
            for (int32_t e = 0; e < alpha.Nnz(); ++e) {
                const int32_t v = head[alpha.Items()[e].index];
                const T step = -direction * alpha.Items()[e].value;
                if (step == 0.0) continue;
                if (step > 0.0 ? HasUpperBound(keyOf(v)) : HasLowerBound(keyOf(v))) return false;
                change += cost(v) * step;
                changeTerms += std::fabs(cost(v) * step);
            }
            return change < 0.0 && -change > kRayChangeRoundOff * changeTerms;
        };
        detail::forEachVariable(*solution_, m, cols_, [&](bool isRow, int32_t k, int8_t st, double, double d) {
            if (ray) return;
            const int32_t q = isRow ? k : m + k;
            const int sides = openSides(q, st, d);
            if (sides == 0) return;
            ray = (sides != -1 && isRay(q, 1.0)) || (sides != 1 && isRay(q, -1.0));
        });
        for (int32_t e = 0; e < duals.Nnz(); ++e) y[duals.Items()[e].index] = 0.0;
        return ray;
    });
}

template <class T>
bool Simplex<T>::GivenOptimumHasRay() {
    return Guarded([&]() -> bool {
        // The start refines the values and duals from its factor: those the
        // caller holds stay.
        MipSolution kept(env_);
        kept.CopyFrom(*solution_, false);
        HotStart(VnlOptDual);
        const bool ray = retCode_ == 0 && OptimumHasRay();
        retCode_ = 0;
        solution_->CopyFrom(kept, false);
        return ray;
    });
}

template void Simplex<double>::Optimize();
template bool Simplex<double>::OptimumHasRay();
template bool Simplex<double>::GivenOptimumHasRay();

}  // namespace mipsolver
