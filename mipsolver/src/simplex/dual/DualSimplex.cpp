/*
 * Drives the row pricing of the dual simplex and owns the arrays and vectors of one run. Pricing
 * calls are sent to one of three objects (steepest edge, approximate steepest edge, or a mix built
 * over both), and the choice is read from the parameters on every call. The pricing objects work
 * on the run's views and share progress_ and pivotLog_ with this class. The calls go from
 * AllocatePricing through ResetPricing, which fills the candidates, to ChooseRow and UpdatePricing
 * in the iterations. The primal counterpart at the end only sets up its work vectors and frees
 * them.
 */
#include "simplex/dual/DualSimplex.h"

#include <algorithm>

#include "memmanager/MemPools.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {
constexpr const char* kFile = "src/simplex/dual/dualsimplex";
constexpr double kMixSteepestEdge = 0.8;
constexpr double kMixApproximate = 0.2;
}  // namespace

// The pricing objects are handed the addresses of members of this same object (pricingRowView_,
// pricingColView_, progress_, pivotLog_), and mixed_ those of its two siblings. The object
// therefore has to stay where it was built, and those members must exist as long as pricing is
// used.
DualSimplex::DualSimplex(Env* env, EnvBase* logEnv, int32_t rows, int32_t cols, const PrmIntTable* prmInt,
                         const PrmDbTable* prmDb, FakeRowCol* rowView, FakeRowCol* colView, double objConstant,
                         const Matrix* colMatrix, const Matrix* rowMatrix, FlagHistory<SimCmdEnd>* history, Lu* lu,
                         MipSolution* solution, InfoIntTable* infoInt, InfoDbTable* infoDb, LpTransform* transform,
                         MipCallback callback, void* callbackData, void* callbackArg, bool quietStart,
                         bool quietEnd)
    : Simplex<double>(env, logEnv, rows, cols, prmInt, prmDb, rowView, colView, objConstant, colMatrix, rowMatrix,
                      history, lu, solution, infoInt, infoDb, transform, callback, callbackData, callbackArg,
                      quietStart, quietEnd),
      pivotColumn_(*env, rows, PoolRows, true),
      rowOfInverse_(*env, rows, PoolRows, true),
      pivotRow_(*env, cols, PoolColumns, true),
      updateSpike_(*env, rows, PoolRows, true),
      primalChange_(*env, rows, PoolRows, true),
      pricingRowView_(rowView->GetSource(), PoolRows),
      pricingColView_(colView->GetSource(), PoolColumns),
      pivotLog_(env, PoolRows, rows),
      steepestEdge_(env, rows, cols, prmDb, &pricingRowView_, &pricingColView_, colMatrix, lu, solution, &progress_,
                    &pivotLog_),
      approximateSteepestEdge_(env, rows, cols, prmDb, &pricingRowView_, &pricingColView_, colMatrix, lu, solution,
                               &progress_, &pivotLog_),
      mixed_(&steepestEdge_, &approximateSteepestEdge_, env, rows, prmDb, &pricingRowView_, &pricingColView_, lu,
             solution, kMixSteepestEdge, kMixApproximate) {
    // When a constructor throws, the destructor of its class does not run, so the handler below
    // repeats the destructor's cleanup before passing the exception on. Whatever is acquired here
    // has to be released in both places.
    try {
        MemPools* pools = env->GetMemory();
        boundFlipList_ = pools->Get<BoundFlip>(PoolRowsAndColumns, kFile, 139);
        phaseOneRows_ = pools->Get<double>(PoolRows, kFile, 143);
        phaseOneCols_ = pools->Get<double>(PoolColumns, kFile, 147);
        savedRows_ = pools->Get<double>(PoolRows, kFile, 152);
        savedCols_ = pools->Get<double>(PoolColumns, kFile, 156);
        flipsToUpper_ = pools->Get<int32_t>(PoolRowsAndColumns, kFile, 160);
        flipsToLower_ = pools->Get<int32_t>(PoolRowsAndColumns, kFile, 164);
        // One flag for each row and each column, rows + cols in total, starts at 0. A null array
        // is skipped.
        if (flipsToUpper_) std::fill(flipsToUpper_, flipsToUpper_ + rows + cols, 0);
        if (flipsToLower_) std::fill(flipsToLower_, flipsToLower_ + rows + cols, 0);
        pivotLog_.Allocate();
    } catch (...) {
        releaseArrays();
        pricingColView_.Release();
        pricingRowView_.Release();
        FreeWorkArrays();
        throw;
    }
}

DualSimplex::~DualSimplex() {
    // Unless a switch was requested, the private copies are dropped and both views point at their
    // original sources again. With a switch requested the views are left as they stand. The views
    // came in through the constructor and are not freed here.
    if (!switchRequested_) {
        releasePrivateCopies();
        rowView_->SetSource(sourceRows_);
        colView_->SetSource(sourceCols_);
    }
    releaseArrays();
    pricingColView_.Release();
    pricingRowView_.Release();
    FreeWorkArrays();
}

// Hands the arrays back in the reverse order of the constructor. Type and pool of each Put must
// match those of its Get, so a change to one needs the same change to the other. The pointers are
// nulled afterwards so that no stale address remains.
void DualSimplex::releaseArrays() {
    MemPools* pools = env_->GetMemory();
    pools->Put<int32_t>(flipsToLower_, PoolRowsAndColumns, kFile, 0);
    pools->Put<int32_t>(flipsToUpper_, PoolRowsAndColumns, kFile, 0);
    pools->Put<double>(savedCols_, PoolColumns, kFile, 0);
    pools->Put<double>(savedRows_, PoolRows, kFile, 0);
    pools->Put<double>(phaseOneCols_, PoolColumns, kFile, 0);
    pools->Put<double>(phaseOneRows_, PoolRows, kFile, 0);
    pools->Put<BoundFlip>(boundFlipList_, PoolRowsAndColumns, kFile, 0);
    flipsToLower_ = flipsToUpper_ = nullptr;
    savedCols_ = savedRows_ = phaseOneCols_ = phaseOneRows_ = nullptr;
    boundFlipList_ = nullptr;
}

// All three are set up whatever the current rule is, because the rule can differ from call to
// call. mixed_ refers to the other two and comes after them.
void DualSimplex::AllocatePricing() {
    approximateSteepestEdge_.Init();
    steepestEdge_.Init();
    mixed_.Init();
}

// Recomputes the candidate list from scratch. Phase one uses the dual tolerance, later phases the
// primal one.
void DualSimplex::RebuildPricingCandidates() {
    const double tol =
        prmDb_->Value(runRecord_.IsPending(SimCmdIsPhaseOne) ? VnlPrmDbSimTolDual : VnlPrmDbSimTolPrim);
    // The working views: during phase one they show the artificial box,
    // against which the basic values are priced.
    ResetPricing(rowView_, colView_, true, tol);
}

// Looked up anew at each call, so a change of hotstart_ or of the parameter takes effect at once.
// A newly chosen object has had no rebuild under the old rule, so ResetPricing with rebuild set
// belongs after such a change. Values other than the approximate and the mixed rule end in the
// default branch of each switch, which is steepest edge.
int32_t DualSimplex::pricingRule() const {
    return prmInt_->Value(hotstart_ ? VnlPrmIntSimDualPriceHotstart : VnlPrmIntSimDualPrice);
}

void DualSimplex::NotifyRowInfeasibility(int32_t r, double tol) {
    Guarded([&] {
        switch (pricingRule()) {
        case VnlSimPriceAppSteep: approximateSteepestEdge_.UpdateRow(r, tol); break;
        case VnlSimPriceMix: mixed_.UpdateRow(r, tol); break;
        default: steepestEdge_.UpdateRow(r, tol); break;
        }
    });
}

// Under a single rule both objects receive the new views and tolerance, but only the active one is
// rebuilt. This keeps the idle one from pointing at outdated views without paying for its
// candidates. The mixed rule rebuilds whatever the argument says.
void DualSimplex::ResetPricing(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol) {
    Guarded([&] {
        switch (pricingRule()) {
        case VnlSimPriceAppSteep:
            steepestEdge_.SetViews(rows, cols, false, tol);
            approximateSteepestEdge_.SetViews(rows, cols, rebuild, tol);
            break;
        case VnlSimPriceMix: mixed_.SetViews(rows, cols, true, tol); break;
        default:
            steepestEdge_.SetViews(rows, cols, rebuild, tol);
            approximateSteepestEdge_.SetViews(rows, cols, false, tol);
            break;
        }
    });
}

int32_t DualSimplex::CountPricingCandidates() const {
    return Guarded([&] {
        switch (pricingRule()) {
        case VnlSimPriceAppSteep: return approximateSteepestEdge_.GetCandidateCount();
        case VnlSimPriceMix: return mixed_.GetCandidateCount();
        default: return steepestEdge_.GetCandidateCount();
        }
    });
}

// Reorders the weights by the map the LU holds at the moment of the call, so it belongs between
// the factorisation that filled the map and the next choice of a row. Only the object of the
// current rule is told.
void DualSimplex::PermutePricingWeights() {
    Guarded([&] {
        const int32_t* map = lu_->GetReorderMap();
        switch (pricingRule()) {
        case VnlSimPriceAppSteep: approximateSteepestEdge_.Permute(map, false); break;
        case VnlSimPriceMix: mixed_.Permute(map); break;
        default: steepestEdge_.Permute(map); break;
        }
    });
}

int32_t DualSimplex::ChooseRow() {
    return Guarded([&] {
        switch (pricingRule()) {
        case VnlSimPriceAppSteep: return approximateSteepestEdge_.Choose();
        case VnlSimPriceMix: return mixed_.Choose();
        default: return steepestEdge_.Choose();
        }
    });
}

int32_t DualSimplex::ChooseLeavingRow() { return ChooseRow(); }

void DualSimplex::UpdatePricing(bool toLower, int32_t r, double aCol, double rowNormSquared, double step,
                                double& dcost, bool notIdentical) {
    Guarded([&] {
        const double tol = PrimalTolerance();
        const double* rowCosts = rowView_->GetCosts();
        const double* colCosts = colView_->GetCosts();
        // The pricing objects move the objective and read the iteration of
        // the progress record, which follows the run record.
        progress_.objective = runRecord_.objective;
        // Both values are copied in before the dispatch because the pricing objects hold a pointer
        // to progress_ and do not see runRecord_.
        progress_.iterations = runRecord_.iteration;
        switch (pricingRule()) {
        case VnlSimPriceAppSteep:
            // This rule takes neither the row of the inverse nor notIdentical, so its weights are
            // updated even when the entering and leaving columns are equal.
            approximateSteepestEdge_.UpdateWeights(pivotColumn_, r, step, aCol, rowNormSquared, tol, rowCosts,
                                                   colCosts, dcost, false);
            break;
        case VnlSimPriceMix:
            // The mix gets notIdentical passed on instead of being branched here, as it has two
            // sets of weights to look after.
            mixed_.UpdateWeights(toLower, rowOfInverse_, pivotColumn_, r, step, aCol, rowNormSquared, tol, rowCosts,
                                 colCosts, dcost, notIdentical);
            break;
        default:
            // An entering column equal to the leaving one leaves every
            // weight as it is.
            if (notIdentical)
                steepestEdge_.UpdateWeights(toLower, rowOfInverse_, pivotColumn_, r, step, aCol, rowNormSquared, tol,
                                            rowCosts, colCosts, dcost, false);
            else
                steepestEdge_.UpdatePrimal(pivotColumn_, r, step, aCol, tol, rowCosts, colCosts, dcost, false);
            break;
        }
        // Carries the moved objective back. If the pricing call throws, this line is skipped and
        // runRecord_ keeps its old objective.
        runRecord_.objective = progress_.objective;
    });
}

// Takes no raw pool arrays of its own, only self-managing vectors, and so needs no handler like
// the dual's. quietEnd is fixed to false for the base class.
PrimalSimplex::PrimalSimplex(Env* env, EnvBase* logEnv, int32_t rows, int32_t cols, const PrmIntTable* prmInt,
                             const PrmDbTable* prmDb, FakeRowCol* rowView, FakeRowCol* colView, double objConstant,
                             const Matrix* colMatrix, const Matrix* rowMatrix, FlagHistory<SimCmdEnd>* history,
                             Lu* lu, MipSolution* solution, InfoIntTable* infoInt, InfoDbTable* infoDb,
                             LpTransform* transform, MipCallback callback, void* callbackData, void* callbackArg,
                             bool quietStart)
    : Simplex<double>(env, logEnv, rows, cols, prmInt, prmDb, rowView, colView, objConstant, colMatrix, rowMatrix,
                      history, lu, solution, infoInt, infoDb, transform, callback, callbackData, callbackArg,
                      quietStart, false),
      workRowsA_(*env, rows, PoolRows, true),
      workRowsB_(*env, rows, PoolRows, true),
      workCols_(*env, cols, PoolColumns, true),
      workRowsC_(*env, rows, PoolRows, true) {}

PrimalSimplex::~PrimalSimplex() { FreeWorkArrays(); }

}  // namespace mipsolver
