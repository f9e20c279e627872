#pragma once

#include <cstdint>

#include "simplex/PivotLog.h"
#include "simplex/RowPricing.h"
#include "simplex/SelectApproximateSteepestEdge.h"
#include "simplex/SelectMixed.h"
#include "simplex/SelectSteepestEdge.h"
#include "simplex/Simplex.h"
#include "vector/MarkArray.h"

namespace mipsolver {

// Values of the pricing-rule parameters of the simplex.
enum SimPrice : int32_t {
    VnlSimPriceFree = 0,
    VnlSimPriceSteep = 1,
    VnlSimPriceAppSteep = 2,
    VnlSimPricePartial = 3,
    VnlSimPriceMix = 4,
};

// The object of one dual simplex run: the simplex base extended by the work
// vectors of a basis change, two views of the problem read by the pricing
// objects, the three pricing rules with their pivot log, the bound-flip
// bookkeeping of the ratio tests and the snapshots of primal values. The
// simplex run builds one per run, copies the base state in, runs it, copies
// the state back and tears it down. One thread at a time.
class DualSimplex : public Simplex<double> {
public:
    // A bound flip recorded by the ratio test: index = the variable, value =
    // the bound it moves to (1 upper, 0 lower).
    using BoundFlip = IdxPair<int32_t>;

    DualSimplex(Env* env, EnvBase* logEnv, int32_t rows, int32_t cols, const PrmIntTable* prmInt,
                const PrmDbTable* prmDb, FakeRowCol* rowView, FakeRowCol* colView, double objConstant,
                const Matrix* colMatrix, const Matrix* rowMatrix, FlagHistory<SimCmdEnd>* history, Lu* lu,
                MipSolution* solution, InfoIntTable* infoInt, InfoDbTable* infoDb, LpTransform* transform,
                MipCallback callback, void* callbackData, void* callbackArg, bool quietStart, bool quietEnd);
    // Frees the private data copies (unless a switch to another algorithm
    // keeps them) and points the views back at the caller's data, then gives
    // every array back.
    ~DualSimplex();
    DualSimplex(const DualSimplex&) = delete;
    DualSimplex& operator=(const DualSimplex&) = delete;

    // At the start of each run: the approximate steepest-edge arrays, then
    // the steepest-edge ones; the mixed rule owns nothing.
    void AllocatePricing();
    // The pricing object of the rule in force (the hot-start rule on a hot
    // start) prices every basis position again: approximate steepest edge
    // for rule 2, the mix for rule 4, steepest edge for every other rule.
    // The violation tolerance is the dual one during phase one, else the
    // primal one.
    void RebuildPricingCandidates();

    // ---- Requests routed to the pricing object of the rule in force ----------
    // The rule is read at every call, so a hot start prices by its own rule.

    // Prices the basic variable at position r again.
    void NotifyRowInfeasibility(int32_t r, double tol);
    // Binds both pricing objects to the views; the one in force rebuilds its
    // candidates when asked. The mix always rebuilds both.
    void ResetPricing(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol);
    int32_t CountPricingCandidates() const;
    // Renumbers the weights by the factor's reorder map after a
    // refactorisation changed the basis positions.
    void PermutePricingWeights();
    // The leaving position chosen by the rule in force, or -1.
    int32_t ChooseRow();

    // ---- The run ----------------------------------------------------------------
    // Solves the linear program from the basis, factor and solution found in
    // the object; results in the return code, the solution and its status,
    // the information items and the run history.
    void Run();
    // The passes in a row without a completed basis change after which a run
    // ends with VnlRetNumerical; netlib runs at default tolerances that end
    // otherwise make at most 14 in a row.
    static constexpr int64_t kMaxStalledPasses = 1000;
    // For tests: every pass of the run ends before its basis change.
    void SetStalling(bool on) { stalling_ = on; }
    // The iteration count (as the run counts its basis changes, from the
    // count it starts at) at which the run stops before its next basis
    // change with VnlRetUserTerm, as a stop by the callback would end it;
    // negative: no such limit.
    void SetBasisChangeLimit(int64_t limit) { basisChangeLimit_ = limit; }

    // ---- Leaving row choice ----------------------------------------------------
    // The basis position of the leaving row chosen by the rule in force, or
    // a negative value when no row is primal infeasible.
    int32_t ChooseLeavingRow();

    // ---- Perturbation and shifting -------------------------------------------
    // Perturbs the column costs; rowValues/colValues are the costs of the
    // views or the current row duals and reduced costs.
    void Perturb(const double* rowValues, const double* colValues);
    // Takes perturbation and cost shifts out; true when the duals stay
    // feasible (or there was nothing to take out).
    bool RemovePerturbations(double tol);
    // Restores the caller's bounds after bound shifting: at once with
    // finalOnly, else by partial relaxations first. The result counts the
    // nonbasic statuses that had to be repaired.
    int32_t RemoveShifts(bool finalOnly);
    // Tightens bounds from the objective cut-off after a dual refinement.
    void TightenByObjectiveCutoff();
    // Installs and removes the artificial box of the dual phase one.
    void EnterPhaseOneBounds();
    void LeavePhaseOneBounds(bool zeroBasicValues);
    // Slack and column values when the phase-one box went in.
    const double* PhaseOneRows() const { return phaseOneRows_; }
    const double* PhaseOneCols() const { return phaseOneCols_; }
    // -- perturbation section: private helpers go in the private part --

    // ---- Ratio test ------------------------------------------------------------
    // The dual ratio test for leaving row r: the combined index of the
    // entering variable, -1 when there is none, -2 on a dual infeasibility
    // that cannot be repaired.
    int32_t RatioTest(int32_t r, double& pivotAtLeaving, double& pivot, double& recomputedValue,
                      double& infeasibility, char direction, double& rowNormSquared, double stepTolerance,
                      char boundFlip, char firstTry, char shift);
    // Candidate records of the ratio test: (j + 1, ratio, stored pivot) for
    // a candidate at a bound (|alpha|) or free (alpha), and for a boxed one
    // (+-(j + 1) by the bound it would flip to, ratio, slope, |alpha|,
    // relaxed bound).
    using RatioCandidate = IdxTriplet<double>;
    using BoxedCandidate = IdxFivelet<double>;
    // The randomised final choice among the records of a list whose ratio is
    // within bound; code, pivot, score and ratio hold the best choice so far
    // (code -1: none) and are replaced by a record that beats it.
    void ChooseFromList(const RatioCandidate* list, int32_t count, double bound, int32_t& code, double& pivot,
                        double& score, double& ratio);
    // The final choice among boxed records without bound flipping.
    void ChooseBoxed(const BoxedCandidate* list, int32_t count, double bound, int32_t& code, double& pivot,
                     double& score);
    // Decides which boxed records the dual step passes over (appended to the
    // bound-flip list) and which variable enters: code and pivot come in as
    // the lists' choice and go out as the entering one. Records may be
    // removed from the boxed list.
    void BoundFlipPass(int32_t& code, double& pivot, double score, double bound, double minBoxed, double ratio,
                       double infeasibility, int32_t& count, BoxedCandidate* boxed);
    // -- ratio test section --

    // ---- One iteration -----------------------------------------------------------
    // One basis change for the leaving row; trouble is reported through the
    // run flags.
    void Iterate(int32_t leavingRow, bool toLower, bool suppressShifting);
    // y += thetaD rho, slack duals and reduced costs along.
    void UpdateDuals(double thetaD);
    bool CheckLeavingRow(bool toLower, int32_t r, double x);
    bool CheckPivotAgreement(double pivotAtLeaving, double aCol, double aRow);
    void CheckReducedCostAccuracy(double dqRecomputed, double dqUpdated, double dqColumn);
    void ApplyBoundFlips(double tol);
    void ApplyPrimalChange(const SparseVector<double>& delta, double factor);
    // The pricing update after a pivot, routed to the rule in force.
    void UpdatePricing(bool toLower, int32_t r, double aCol, double rowNormSquared, double step, double& dcost,
                       bool notIdentical);
    // The rest of an iteration once the ratio test has answered q for the
    // leaving row r (row of the inverse and pivot row in place): the checks,
    // the pivot column, the factor update and every value update.
    void ChangeBasis(int32_t r, bool toLower, int32_t q, double pivotAtLeaving, double pivot, double recomputedValue,
                     double rowNormSquared);
    // The first count entries of the bound-flip list are the flips to apply.
    void SetBoundFlipCount(int32_t count) { boundFlipCount_ = count; }
    // -- iteration section --

    // ---- Refactorisation, numerical trouble, run information -----------------
    // 0 success, 1 still singular, 2 when the run must stop (retCode set).
    int32_t Refactorize(bool keepTolerance);
    // True when the run should stop with VnlRetNumerical.
    bool HandleNumericalTrouble(int32_t troubleCount);
    void CountDualInfeasibilities(int32_t& count, double& sum, double& maximum, bool includeBasic);
    void StoreRunInfo(int32_t basisStatus, int64_t dualIterations);
    // -- refactorisation section --

    SparseVector<double>& PivotColumn() { return pivotColumn_; }
    SparseVector<double>& RowOfInverse() { return rowOfInverse_; }
    SparseVector<double>& PivotRow() { return pivotRow_; }
    SparseVector<double>& UpdateSpike() { return updateSpike_; }
    SparseVector<double>& PrimalChange() { return primalChange_; }
    PivotLog& GetPivotLog() { return pivotLog_; }
    SelectSteepestEdge& SteepestEdge() { return steepestEdge_; }
    SelectApproximateSteepestEdge& ApproximateSteepestEdge() { return approximateSteepestEdge_; }
    SelectMixed& Mixed() { return mixed_; }
    SimProgress& Progress() { return progress_; }
    bool WeightByColumnLength() const { return weightByColumnLength_; }
    int32_t BoundFlipCount() const { return boundFlipCount_; }
    BoundFlip* BoundFlipList() const { return boundFlipList_; }
    int32_t SavedIteration() const { return savedIteration_; }
    int32_t* FlipsToUpper() const { return flipsToUpper_; }
    int32_t* FlipsToLower() const { return flipsToLower_; }
    int32_t RelaxAttempts() const { return relaxAttempts_; }

private:
    int32_t pricingRule() const;
    // Gives the pooled arrays back (null ones are skipped).
    void releaseArrays();

    SparseVector<double> pivotColumn_;
    SparseVector<double> rowOfInverse_;
    SparseVector<double> pivotRow_;
    SparseVector<double> updateSpike_;
    SparseVector<double> primalChange_;
    FakeRowCol pricingRowView_;
    FakeRowCol pricingColView_;
    PivotLog pivotLog_;
    SimProgress progress_;
    SelectSteepestEdge steepestEdge_;
    SelectApproximateSteepestEdge approximateSteepestEdge_;
    SelectMixed mixed_;
    bool weightByColumnLength_ = true;
    bool stalling_ = false;
    int64_t basisChangeLimit_ = -1;
    int32_t boundFlipCount_ = 0;
    BoundFlip* boundFlipList_ = nullptr;
    double* phaseOneRows_ = nullptr;
    double* phaseOneCols_ = nullptr;
    int32_t savedIteration_ = -1;
    double* savedRows_ = nullptr;
    double* savedCols_ = nullptr;
    int32_t* flipsToUpper_ = nullptr;
    int32_t* flipsToLower_ = nullptr;
    int32_t relaxAttempts_ = 0;

    // ---- private: run loop ----
    // What a step of a pass leads to: the next step of the same pass, a new
    // pass, or the exit steps.
    enum class Next { Go, Pass, Exit };
    // The state of one call of Run that the steps of a pass share.
    struct LoopState {
        int64_t iteration = 0;
        int32_t primalRefinePeriod = 0;
        int32_t dualRefinePeriod = 0;
        double tolPrim = 0.0;
        double tolDual = 0.0;
        int32_t status = 0;
        bool firstPass = true;
        bool deferredPerturbation = false;
        bool earlyIterations = false;
        int32_t retries = 0;
        // Passes in a row without a completed basis change.
        int64_t stalledPasses = 0;
        bool refactoredNow = false;
        bool dualRefinedNow = false;
        bool actedNow = false;
    };
    void setUpRun(LoopState& s);
    Next runPass(LoopState& s);
    Next runRequests(LoopState& s);
    void placeNonbasicForRefinement();
    Next checkDualFeasibility(LoopState& s);
    Next logAndCheckLimits(LoopState& s);
    Next endPhaseOne(LoopState& s);
    Next candidateOptimum(LoopState& s);
    Next changeBasis(LoopState& s, int32_t r, int32_t before);
    Next failedRatio(LoopState& s);
    Next handleCutoff(bool firstPassForm);
    void exitRun(LoopState& s);
    void abandonRun(LoopState& s);
    void perturbWithCosts();
    void perturbWithDuals();
    void markowitzStep(double s);
    void levelRule();
    void publishObjective();
    bool cutoffTest(double objective) const;
    bool confirmedCutoffTest() const;
    double accuracyLimit(const LoopState& s) const;
    void pushRecord();
    int32_t attempt() const { return runRecord_.iteration; }
    bool inPhaseOne() const { return runRecord_.IsPending(SimCmdIsPhaseOne); }
    bool anyModification() const { return shifted_ || boundsShifted_ || perturbed_; }
    void logDualEvent(int32_t where, bool quiet);
    // -- end run loop --

    // ---- private: perturbation and shifting ----
    // Asks the loop to recompute and check the duals and the objective.
    void requestDualRecomputation();
    // Takes the cost shifts out of the duals; false (with recomputation
    // requested) at the first shift above tol or column left dual infeasible.
    bool takeOutCostShifts(double tol);
    // Moves every shifted bound a nonbasic variable sits at step back towards
    // the caller's bound, and gives the others their caller's bounds; the
    // number of values moved.
    int32_t relaxShiftedBounds(double step);
    // Drops the private data, rebinds every view to the caller's data and
    // repairs the statuses that do not fit the caller's keys; their count.
    int32_t restoreCallerBounds();
    // Writes a bound tightened by the cut-off into the private column data.
    void writeTightenedBound(int32_t j, double bound, bool isUpper, double tolP);
    // Installs the phase-one box in one view and places its nonbasic
    // variables in it (work arrays from the pool category at lines line,
    // line + 5, line + 10).
    void installPhaseOneBox(FakeRowCol& view, int32_t category, int32_t line, int8_t* status, double* value,
                            const double* dual);
    // Places the nonbasic variables of one view at its real bounds again.
    void placeAfterPhaseOne(const FakeRowCol& view, int8_t* status, double* value, const double* dual,
                            const double* entryValues, double tol);
    // -- end perturbation and shifting --

    // ---- private: ratio test ----
    // One ratio test instance: FlipBounds hands boxed candidates to the
    // bound flipping pass, Shift moves small reduced costs away from zero.
    template <bool FlipBounds, bool Shift>
    int32_t RatioTestImpl(int32_t r, double& pivotAtLeaving, double& pivot, double& recomputedValue,
                          double& infeasibility, char direction, double& rowNormSquared, double stepTolerance);
    // -- end ratio test --

    // ---- private: iteration ----
    // The primal change under one pricing object.
    template <class Pricing>
    void applyPrimalChange(Pricing& pricing, const SparseVector<double>& delta, double factor);
    // Whether variable q has the same basis column as variable v (exactly,
    // for columns of fewer than ten entries).
    bool sameBasisColumn(int32_t q, int32_t v) const;
    // The ratio test's second try with randomised settings after a pivot
    // below the acceptance threshold; may keep a raised pivot tolerance.
    int32_t retryRatioTest(int32_t r, double& pivotAtLeaving, double& pivot, double& recomputedValue,
                           double infeasibility, bool toLower, double& rowNormSquared, char flip, char shift);
    void setPivotTolerance(double value);
    // Logs what is known of a leaving variable that cannot be below its
    // lower bound.
    void logLeavingVariable(int32_t p, int32_t r);
    // -- end iteration --

    // ---- private: refactorisation ----
    // Factorises the basis without repair and renumbers the pricing weights
    // on success: 0 sound, 1 singular, 2 when retCode says the run must stop
    // (another code than VnlRetNumerical is thrown).
    int32_t factorizeBasis();
    // Raises the Markowitz tolerance to the next rung of the ladder for a
    // singular basis or for a poorly conditioned one, with its search limit
    // and drop tolerance (a multiple of dropAtEntry); logs and raises
    // SimCmdRaiseMarko when it rose.
    void climbMarkowitzLadder(bool singular, double dropAtEntry);
    // The "Increased marko tol from" line.
    void logMarkowitzRaise(double from, double to);
    // -- end refactorisation --
};

// The primal simplex object: the simplex base with four work vectors. Its
// run does nothing; every linear program goes to the dual simplex.
class PrimalSimplex : public Simplex<double> {
public:
    PrimalSimplex(Env* env, EnvBase* logEnv, int32_t rows, int32_t cols, const PrmIntTable* prmInt,
                  const PrmDbTable* prmDb, FakeRowCol* rowView, FakeRowCol* colView, double objConstant,
                  const Matrix* colMatrix, const Matrix* rowMatrix, FlagHistory<SimCmdEnd>* history, Lu* lu,
                  MipSolution* solution, InfoIntTable* infoInt, InfoDbTable* infoDb, LpTransform* transform,
                  MipCallback callback, void* callbackData, void* callbackArg, bool quietStart);
    ~PrimalSimplex();
    PrimalSimplex(const PrimalSimplex&) = delete;
    PrimalSimplex& operator=(const PrimalSimplex&) = delete;

    // Leaves the return code at 0.
    void Run() {}

private:
    SparseVector<double> workRowsA_;
    SparseVector<double> workRowsB_;
    SparseVector<double> workCols_;
    SparseVector<double> workRowsC_;
};

}  // namespace mipsolver
