#pragma once

#include <cstdint>

#include "simplex/lu/LStorage.h"
#include "simplex/lu/LuPerm.h"
#include "simplex/lu/Markowitz.h"
#include "simplex/lu/UMatrix.h"
#include "vector/MarkArray.h"

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
template <class T>
class SparseVector;

// Counter groups of a statistics slot: solves with U (U and U-transpose
// stages, the update's elimination), with L, and the passes over the update
// etas.
enum LuStatGroup : int32_t { LuGroupU = 0, LuGroupL = 1, LuGroupLUpd = 2 };

// Counters of a group: 0 to 10 count since the last factorisation, 11 + k is
// the running total of counter k.
enum LuStatCounter : int32_t {
    LuCalls = 0,
    LuDense = 1,
    LuSemiSparse = 2,
    LuDfs = 3,
    LuSort = 4,
    LuDfsNzListOut = 5,
    LuDfsNzOut = 6,
    LuDfsNzTouch = 7,
    LuNzIn = 8,
    LuNzOut = 9,
    LuNzTouch = 10,
    LuTotalOffset = 11,
};

// The statistics slots that the simplex names with its solves; 7 to 11 have
// no user.
enum LuSolveSlot : int32_t {
    LuSlotEnteringColumn = 0,
    LuSlotPrimalRefine = 1,
    LuSlotRowOfInverse = 2,
    LuSlotDualRefine = 3,
    LuSlotUpdate = 4,
    LuSlotBoundFlips = 5,
    LuSlotSteepestEdge = 6,
};

// Density forms of a triangular solve. The choice never gives Sort.
enum LuSolveMode : int32_t { LuModeDfs = 0, LuModeSort = 1, LuModeSemiSparse = 2, LuModeDense = 3 };

inline constexpr int32_t kLuStatSlots = 12;
inline constexpr int32_t kLuStatGroups = 3;
inline constexpr int32_t kLuStatCounters = 22;

// A signed 128-bit accumulator as a low and a high 64-bit word.
struct LuCounter {
    int64_t low = 0;
    int64_t high = 0;

    // The value as its readers take it: the low 32 bits of the low word.
    int32_t Value() const { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(low))); }
    // Positive: the high word is, or it is zero and the low word is.
    bool IsPositive() const { return high > 0 || (high == 0 && low > 0); }
};

// Twelve slots of three groups of 22 counters.
class LuSolveStats {
public:
    // Adds value to one counter, carrying into the high word.
    void Add(int32_t slot, int32_t group, int32_t counter, int64_t value);
    const LuCounter& Counter(int32_t slot, int32_t group, int32_t counter) const {
        return counters_[slot][group][counter];
    }
    // Counters 0 to 10 of all groups of the slot become 0.
    void ResetPeriod(int32_t slot);
    // All counters of the slot become 0.
    void ResetAll(int32_t slot);
    // All counters of every slot become 0: those of the slots added to since
    // the last such reset (the rest are 0 already), so that a run on a small
    // basis, which touches few slots, does not clear the whole table.
    void ResetEverySlot();

private:
    LuCounter counters_[kLuStatSlots][kLuStatGroups][kLuStatCounters];
    // Bit s: slot s was added to since the last ResetEverySlot.
    uint32_t touched_ = (uint32_t{1} << kLuStatSlots) - 1;
};

// A (row, basis position) pair that a singular basis left without a pivot.
struct LuDeficientPair {
    int32_t row;
    int32_t position;
};

// The LU factorisation of a simplex basis B and everything around it: the
// basis head it was computed for, the pivot order, L (etas) and U (two line
// stores, the diagonal as reciprocals), the Markowitz search state, the
// parameters of factorisation and update, steepest-edge weights kept per basis
// position, and the statistics from which each solve chooses its density form.
//
// Index conventions: n is the number of rows; a basis head entry v below n is
// the slack of row v, whose basis column is -e_v; v >= n is column v - n of the
// column-wise basis matrix. After a sound factorisation the head is reordered
// so that the variable pivoted in row r sits at basis position r, and U is
// labelled by pivot rows on both sides: FTRAN results are indexed by basis
// position, BTRAN right-hand sides by basis position and results by row.
//
// Arrays come from the environment's memory manager (module "LU Factor"); work
// arrays from its pools, whose row category must hold at least n entries.
// Solves, updates and factorisations take pooled work arrays only, so they
// allocate nothing per call once the pools and the factor's stores have grown.
// A Lu belongs to one thread at a time and writes nothing to the log.
class Lu {
public:
    Lu(Env* env, const Matrix* basisMatrix);
    ~Lu();
    Lu(const Lu&) = delete;
    Lu& operator=(const Lu&) = delete;

    // ---- Life cycle -------------------------------------------------------

    // Sizes the factor for dimension n. With the current dimension only the
    // parts are re-sized (nothing changes); with another the factor is
    // dropped, every weight becomes 1.0 and the weight status 5 (when n is 0).
    // A negative n is VnlRetPosBug.
    void Reset(int32_t n);
    // Gives every array back; weight status 5, dimension 0, no deficient pair.
    void Release();
    // Makes this factor an independent copy of other: its weights, growth
    // factors and statistics always, the factor itself when it is valid.
    void CopyFrom(const Lu& other);

    // ---- Parameters and fields -------------------------------------------

    int32_t GetDimension() const { return dim_; }
    void SetBasisMatrix(const Matrix* matrix) { basisMatrix_ = matrix; }
    const Matrix* GetBasisMatrix() const { return basisMatrix_; }
    int32_t GetHeadEntry(int32_t position) const { return head_[position]; }
    void SetHeadEntry(int32_t position, int32_t variable) { head_[position] = variable; }
    const int32_t* GetHead() const { return head_; }
    // Per basis position of the last factorisation, the position it moved to.
    const int32_t* GetReorderMap() const { return reorderMap_; }
    void SetFactorValid(bool valid) { factorValid_ = valid; }
    bool IsFactorValid() const { return factorValid_; }
    // 6 before the first factorisation; then 0 sound, 1 singular basis
    // repaired, 4 update limit reached, 5 update unstable.
    int32_t GetStatus() const { return status_; }
    double GetDropTolerance() const { return dropTolerance_; }
    void SetDropTolerance(double x) { dropTolerance_ = x; }
    double GetMarkowitzTolerance() const { return markowitzTolerance_; }
    // Clamped to [1e-5, 0.95]; a NaN gives 0.95.
    void SetMarkowitzTolerance(double x);
    int32_t GetSearchLimit() const { return searchLimit_; }
    // min(dimension, k), but 1 whenever that is below 2.
    void SetSearchLimit(int32_t k);
    int32_t GetUpdateLimit() const { return updateLimit_; }
    void SetUpdateLimit(int32_t k) { updateLimit_ = k < 0 ? 0 : k; }
    int32_t GetUpdateCount() const { return updateCount_; }
    int32_t GetWeightStatus() const { return weightStatus_; }
    void SetWeightStatus(int32_t status) { weightStatus_ = status; }
    double* GetEdgeWeights() { return edgeWeights_; }
    const double* GetEdgeWeights() const { return edgeWeights_; }
    // Copies dimension-many weights (nothing for dimension 0).
    void SetEdgeWeights(const double* weights);
    void SetEdgeWeightsAndStatus(const double* weights, int32_t status);
    // Sets the update limit 300, the search limit max(1, min(n, 40)) and the
    // Markowitz tolerance 0.008.
    void ResetPivotingParameters();
    int64_t GetBasisNnz() const { return basisNnz_; }
    int32_t GetFactorCount() const { return factorCount_; }
    double GetMaxAbsU() const { return maxAbsU_; }
    double GetMaxAbsKept() const { return maxAbsKept_; }
    int32_t GetDeficientCount() const { return deficientCount_; }
    const LuDeficientPair* GetDeficientPairs() const { return deficientPairs_; }
    int32_t FirstNonSlackCol() const { return firstNonSlackCol_; }
    int32_t FirstNonEmptyCol() const { return firstNonEmptyCol_; }
    int32_t FirstNonEmptyRow() const { return firstNonEmptyRow_; }
    int32_t FirstNonSlackRow() const { return firstNonSlackRow_; }
    const LuPerm& RowPerm() const { return rowPerm_; }
    const LuPerm& ColPerm() const { return colPerm_; }
    const LStorage& GetLStorage() const { return lStorage_; }
    const UMatrix& GetUMatrix() const { return uMatrix_; }
    const double* GetInvPivot() const { return invPivot_; }
    void SetGrowthFactors(double rowStore, double columnStore, double l);
    // Whether the position bitmap of the SemiSparse forms is all zero, as
    // every solve leaves it.
    bool IsBitmapClear() const;

    // ---- Measures -----------------------------------------------------------

    // max(1, largest |pivot|) x the largest kept basis entry.
    double EstimateCondition() const;
    int64_t FillCountU() const { return uMatrix_.RowStore().Nonzeros() - dim_; }
    int64_t FillCountL() const { return lStorage_.Nonzeros(); }
    int64_t FillCountUpdate() const { return lStorage_.Nonzeros() - lStorage_.FactorNonzeros(); }
    // The predicted result size from which a solve leaves the Dfs form.
    int32_t HypersparseLimit() const;

    // ---- Statistics -----------------------------------------------------------

    // One call of a solve: Calls and TotCalls + 1, and the positive counts to
    // NzIn, NzOut and NzTouch with their totals.
    void RecordSolve(int32_t slot, int32_t group, int64_t nzIn, int64_t nzOut, int64_t nzTouch);
    void ResetFactorStatistics();
    void ResetSolveStatistics();
    const LuSolveStats& Stats() const { return stats_; }
    LuSolveStats& Stats() { return stats_; }

    // ---- Factorisation -------------------------------------------------------

    // Factorises the basis of the head (n entries, reordered in place so that
    // the variable pivoted in row r sits at position r). Returns 0 when the
    // factor is sound; 1 when the basis is singular: the deficient pairs then
    // name (row, position) of every position left without a pivot, the head
    // still holds the variables it was given (reordered) and the factor is not
    // valid. With permuteWeights the edge weights follow the reorder.
    int32_t Factor(int32_t* head, bool permuteWeights);
    // Drops the factor: no eta, no U entry, no deficient pair, not valid.
    void ClearFactor();
    // Whether the factor can be reused for the solution's basis: never.
    int32_t MatchesBasis(const MipSolution& solution) const;

    // ---- Solves (FTRAN B x = a, BTRAN B^T y = e) -----------------------------

    // Solves with the factor: right-hand side items of magnitude below tol are
    // left out, results below tol dropped. With swapAllowed the result vector
    // (pooled in the row category of the factor's environment) takes the
    // solve's pair array instead of a copy. The result vector's capacity is at
    // least n and its position map stays valid, in every form. A given spike
    // output receives the column after L and the update etas, for the next
    // Update.
    void Ftran(const SparseVector<double>& rhs, SparseVector<double>& result, int32_t slot, double tol,
               SparseVector<double>* spike, bool swapAllowed);
    void FtranMapped(const SparseVector<double>& rhs, SparseVector<double>& result, int32_t slot, double tol,
                     SparseVector<double>* spike, bool swapAllowed) {
        Ftran(rhs, result, slot, tol, spike, swapAllowed);
    }
    void FtranForUpdate(const SparseVector<double>& rhs, SparseVector<double>& result, SparseVector<double>& spike,
                        int32_t slot, double tol) {
        Ftran(rhs, result, slot, tol, &spike, true);
    }
    // Without a basis matrix VnlRetPosBug, before any work.
    void Btran(const SparseVector<double>& rhs, SparseVector<double>& result, int32_t slot, double tol,
               bool swapAllowed);
    void BtranMapped(const SparseVector<double>& rhs, SparseVector<double>& result, int32_t slot, double tol,
                     bool swapAllowed) {
        Btran(rhs, result, slot, tol, swapAllowed);
    }
    // The forward solve of a dense work array (zero-filled pool block of the
    // row category) and its pattern (count entries, covering every nonzero):
    // L, update etas, U. The work array comes back all zero; the pattern is
    // scratch.
    void FtranKeepSpike(int32_t count, int32_t* pattern, double* dense, SparseVector<double>& result, int32_t slot,
                        double tol, SparseVector<double>* spike, bool swapAllowed);
    void FtranKeepSpikeMapped(int32_t count, int32_t* pattern, double* dense, SparseVector<double>& result,
                              int32_t slot, double tol, SparseVector<double>* spike, bool swapAllowed) {
        FtranKeepSpike(count, pattern, dense, result, slot, tol, spike, swapAllowed);
    }
    // Applies every update eta to the dense vector (pattern extended in
    // place) and, with a spike output, gathers the vector into it.
    void ApplyUpdateEtas(int32_t& count, int32_t* pattern, double* dense, SparseVector<double>* spike, int32_t slot,
                         double tol);

    // ---- Solve mode choice -----------------------------------------------------

    double OutputRatio(int32_t slot, int32_t group) const;
    double TouchRatio(int32_t slot, int32_t group) const;
    int32_t ChooseSolveModeL(int32_t slot, int32_t count) const;
    int32_t ChooseSolveModeU(int32_t slot, int32_t count) const;
    int32_t ChooseUpdateSolveMode(int32_t slot, int32_t m, int32_t count) const;
    // The share of cells of the active submatrix from which the rest of the
    // nucleus is eliminated as a dense block; above 1 never. The default,
    // kDenseThreshold: on netlib the dense finish saves about a quarter of
    // pilot87's time and 7% of the whole set's, while maros-r7, whose path
    // it changes, and the problems with small dense nuclei lose a little to
    // the denser factor's solves (a share of 0.3 or 0.8 loses more).
    double GetDenseThreshold() const { return denseThreshold_; }
    void SetDenseThreshold(double share) { denseThreshold_ = share; }
    static constexpr double kDenseThreshold = 0.5;
    static constexpr double kDenseNever = 2.0;
    // A nucleus goes dense only between these sizes (rows left): below, the
    // sparse steps cost next to nothing; above, the block's memory (8 MB at
    // the top) and cubic work stop paying. On netlib caps from 300 to 2,500
    // give the same times; below 300 pilot87 and maros-r7 slow.
    static constexpr int32_t kDenseMinimum = 4;
    static constexpr int32_t kDenseMaximum = 1000;
    // The side lines of the dense block are taken with the factor for this
    // many entries a row of the basis (48 bytes a row), so that small bases
    // never grow them between factorisations.
    static constexpr int32_t kDenseSideShare = 4;
    // The solves read a dense nucleus from its block only from this many
    // rows: below, gathering the block's cells and setting up its rows cost
    // more than its runs save (fit2p's nuclei of 5 to 20 rows).
    static constexpr int32_t kDenseBlockMinimum = 16;
    // For tests: the smallest nucleus whose block the solves read.
    void SetDenseBlockMinimum(int32_t rows) { denseBlockMinimum_ = rows; }
    // The rows of the dense block of the last factorisation (0 without one).
    int32_t GetDenseNucleusSize() const { return denseNucleusSize_; }
    // For tests: every triangular stage and elimination runs in this form
    // (LuModeDfs, LuModeSemiSparse or LuModeDense); -1 chooses as usual.
    void ForceSolveMode(int32_t mode) { forcedMode_ = mode; }
    // For tests: the forward pass over the update etas scans every eta (0),
    // visits only the etas its nonzeros reach (1), or chooses (-1). Both give
    // the same results to the last bit.
    void ForceUpdateEtaPass(int32_t pass) { forcedEtaPass_ = pass; }

    // ---- Update after a basis change (Forrest-Tomlin) ---------------------------

    // Replaces the column of basis position q by the spike (the entering
    // column after L and the update etas, saved by the last forward solve of
    // that column), which comes back empty. Returns 0 (sound), 1 (singular),
    // 4 (sound, refactorisation due) or 5 (unstable: the new pivot disagrees
    // with the simplex pivot alpha). After 1 or 5 the factor is not valid.
    int32_t Update(int32_t q, int32_t entering, double alpha, SparseVector<double>& spike, double tol);

private:
    // Factorisation phases.
    void loadBasis(double tol);
    void columnSingletonPass();
    void rowSingletonPass();
    void recordPivot(int32_t k, int32_t column, int32_t row, double value);
    void swapLinkedPatternSlots(int64_t a, int64_t b);
    void moveLinkedOutOfActivePart(int64_t rowSlot, int32_t column, int32_t active);
    double removeLinkedEntry(int32_t row, int64_t rowSlot);
    void repairSingularBasis();
    void finishPermutation(int32_t* head);
    void buildUColumnCopy();
    void eliminateNucleus(double tol, double u);
    bool nucleusIsDense() const;
    void eliminateDenseNucleus(double tol);
    // The dense nucleus's factors as the block the dense U and L stages read.
    void keepDenseU(double tol);
    void releaseDenseU();
    // The block's arrays for dimension n, taken with the factor's other
    // arrays, so that the first dense nucleus of a run allocates only its
    // block.
    void reserveDenseBlock(int32_t n);
    // The block follows an update at position t whose spike reaches position
    // m (t when it does not rotate), before the rotation.
    void denseUBeforeUpdate(int32_t q, int32_t t, int32_t m);
    // Entry (q, j) of value v that the update gives row q again.
    void denseUAppend(int32_t q, int32_t j, double v);
    int32_t solveUDenseBlock(int32_t high, double* w, IdxPair<double>* out, int32_t& outCount, int64_t& touched,
                             double tol);
    void solveLDenseBlock(int32_t* pattern, int32_t& kept, double* w, int64_t& touched, double tol);
    // The rows of the block's L part, one after the other, for the dense
    // L-transpose stage; false when the row copy does not hold them as the
    // last entries of each row.
    bool keepDenseLRows();
    int32_t solveLTransposedDenseBlock(int32_t top, int32_t low, double* w, IdxPair<double>* out, int32_t& outCount,
                                       int64_t& touched, double tol);
    void pivotRowSingletons();
    void pivotColumnSingletons();
    void eliminate(int32_t r, int32_t c, int32_t p, double tol);
    int64_t updateRow(int32_t q, int64_t slot, int32_t r, int32_t c, double x, double tol);
    bool findMarkowitzPivot(double u, int32_t& row, int32_t& column, int32_t& position);
    void examineRow(int32_t r, double costFactor, double u, double& bound);
    void pairLeftovers();
    int32_t firstStepWithEntries(const ULineStore& store, const int32_t* labels, int32_t k) const;
    int32_t firstNonSlackStep(int32_t limit) const;

    // Solve stages.
    int32_t solveU(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot, double tol);
    int32_t solveUDfs(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot, double tol);
    int32_t solveUSemiSparse(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                             double tol);
    int32_t solveUDense(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot, double tol);
    void solveL(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol);
    void solveLDfs(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol);
    void solveLSemiSparse(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol);
    void solveLDense(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol);
    int32_t solveUTransposed(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2, int32_t slot,
                             double tol);
    int32_t solveUTransposedDfs(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2,
                                int32_t slot, double tol);
    int32_t solveUTransposedSemiSparse(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2,
                                       int32_t slot, double tol);
    int32_t solveUTransposedDense(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2,
                                  int32_t slot, double tol);
    void applyUpdateEtasTransposed(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol);
    int32_t solveLTransposed(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                             double tol);
    int32_t solveLTransposedDfs(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                                double tol);
    int32_t solveLTransposedSemiSparse(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out,
                                       int32_t slot, double tol);
    int32_t solveLTransposedDense(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                                  double tol);
    void btranCore(int32_t count, int32_t* pattern, double* w, SparseVector<double>& result, int32_t slot,
                   double tol, bool swapAllowed);
    void storePairs(IdxPair<double>*& pairs, int32_t count, SparseVector<double>& result, bool swap);
    bool canSwapInto(const SparseVector<double>& result, bool swapAllowed) const;

    // Update elimination (restricted U-transpose over positions first .. m-1).
    void eliminateUpdateRow(int32_t& count, int32_t* pattern, double* w, int32_t first, int32_t m,
                            double& runningMax, int64_t& etaWrite, double tol);
    void eliminateRowDfs(int32_t& count, int32_t* pattern, double* w, int32_t first, int32_t m, double& runningMax,
                         int64_t& etaWrite, double tol);
    void eliminateRowSemiSparse(int32_t& count, int32_t* pattern, double* w, int32_t first, int32_t m,
                                double& runningMax, int64_t& etaWrite, double tol);
    void eliminateRowDense(int32_t& count, int32_t* pattern, double* w, int32_t first, int32_t m,
                           double& runningMax, int64_t& etaWrite, double tol);

    // Reach searches (iterative depth-first, no recursion).
    int32_t reachSearch(const int64_t* starts, const int32_t* lengths, const int32_t* index, int32_t count,
                        const int32_t* input, double* x, double tol, int32_t* result, int32_t& leaves,
                        int64_t& touched);
    int32_t reachSearchEarlyOut(int32_t& count, int32_t* input, double* x, int32_t* result, int32_t& leaves,
                                int64_t& touched, IdxPair<double>* out, int32_t& early);
    int32_t reachSearchSplit(int32_t& count, int32_t* input, double* x, double tol, int32_t bound, int32_t* result,
                             int32_t& leaves, int64_t& touched);
    int32_t reachSearchPairs(int32_t count, const int32_t* input, double* x, double tol, int32_t* result,
                             IdxPair<double>* out, int32_t& paired, int64_t& touched);
    int32_t reachSearchEtas(int32_t& count, int32_t* input, int32_t* result, int32_t& leaves, int64_t& touched);

    int32_t forcedOr(int32_t mode) const { return forcedMode_ >= 0 ? forcedMode_ : mode; }

    // The update etas by index, for the forward pass of a sparse vector.
    bool indexUpdateEtas();
    int32_t applyUpdateEtasIndexed(int32_t& count, int32_t* pattern, double* dense, double tol, MarkArray& marks,
                                   int64_t& work);
    void recordForm(int32_t slot, int32_t group, int32_t mode);
    void requirePools() const;

    Env* env_;
    const Matrix* basisMatrix_;
    int32_t* head_ = nullptr;
    int32_t status_ = 6;
    int32_t dim_ = -1;
    int64_t basisNnz_ = 0;
    int32_t updateCount_ = 0;
    int32_t firstNonSlackCol_ = 0;
    int32_t firstNonEmptyCol_ = 0;
    int32_t firstNonEmptyRow_ = 0;
    int32_t firstNonSlackRow_ = 0;
    int32_t updateLimit_ = 300;
    double markowitzTolerance_ = 0.008;
    double dropTolerance_ = 1e-15;
    int32_t searchLimit_ = 40;
    double maxAbsU_ = 0.0;
    LuPerm rowPerm_;
    LuPerm colPerm_;
    LStorage lStorage_;
    double* invPivot_ = nullptr;
    UMatrix uMatrix_;
    double* pivotRowWork_ = nullptr;
    int32_t factorCount_ = 0;
    Markowitz markowitz_;
    double maxAbsKept_ = 0.0;
    int32_t deficientCount_ = 0;
    LuDeficientPair* deficientPairs_ = nullptr;
    int32_t* reorderMap_ = nullptr;
    // The entry links of the singleton passes: per slot of the row store the
    // slot of the same entry in the column store's patterns, and back. Grown
    // only, over a run.
    int32_t* rowSlotPartner_ = nullptr;
    int32_t* patternSlotPartner_ = nullptr;
    int64_t linkCapacity_ = 0;
    // The dense nucleus, column-major, and after it room for its L part row
    // by row (denseLRows); grown only, over a run.
    double* denseBlock_ = nullptr;
    int64_t denseCapacity_ = 0;
    double denseThreshold_ = kDenseThreshold;
    int32_t denseBlockMinimum_ = kDenseBlockMinimum;
    int32_t denseNucleusSize_ = 0;
    // The dense nucleus's part of U, read in place from denseBlock_ by the
    // dense U stage: each live column a contiguous run of the block's upper
    // triangle instead of an indexed line. Per label the block column of its
    // column (-1 once an update replaced it, or outside the block) and the
    // block row of its row (-1 once it left U, or outside); the block's live
    // rows and columns sit at positions denseULow_ .. denseUHigh_, among the
    // columns the updates put there, which the stage takes from the line
    // store. Entries of other rows in live columns are kept in side lines.
    // The line stores stay complete and remain what every other stage reads;
    // every cell receives the same operations in the same order with the
    // block or without it. The arrays only grow, over a run.
    bool denseUActive_ = false;
    // The block's L part (the multipliers below its diagonal) stands for the
    // factor's etas of the nucleus's steps, at positions denseLLow_ .. n - 1
    // of L's order, which no update changes.
    bool denseLActive_ = false;
    int32_t denseLLow_ = 0;
    // The same multipliers row by row after the block (row t of the block's
    // L part at t (t - 1) / 2, its entries in column order) for the dense
    // L-transpose stage, with per block row the number of entries the row
    // copy holds before them: those of the etas before the nucleus, which the
    // stage still takes from the row copy (the second half of the array of
    // denseUSideLength_).
    bool denseLRowsActive_ = false;
    int32_t* denseLSideLength_ = nullptr;
    double* denseLRows() { return denseBlock_ + static_cast<int64_t>(denseNucleusSize_) * denseNucleusSize_; }
    int32_t denseULow_ = 0;
    int32_t denseUHigh_ = -1;
    int32_t* denseUColumn_ = nullptr;
    int32_t* denseURow_ = nullptr;
    int32_t denseULabelCapacity_ = 0;
    double* denseUWork_ = nullptr;
    int64_t* denseUSideStart_ = nullptr;
    int32_t* denseUSideLength_ = nullptr;
    int32_t* denseUSideRoom_ = nullptr;
    int32_t denseUBlockCapacity_ = 0;
    int32_t* denseUSideIndex_ = nullptr;
    double* denseUSideValue_ = nullptr;
    int64_t denseUSideCapacity_ = 0;
    int64_t denseUSideUsed_ = 0;
    bool factorValid_ = false;
    int32_t weightStatus_ = 5;
    double* edgeWeights_ = nullptr;
    double growthRowStore_ = 1.2;
    double growthColStore_ = 1.2;
    double growthL_ = 1.2;
    LuSolveStats stats_;
    // The two-level position bitmap of the SemiSparse forms (one bit per
    // position, one summary bit per 64 positions); all zero between solves.
    uint64_t* semiSparseMarks_ = nullptr;
    int32_t forcedMode_ = -1;
    int32_t forcedEtaPass_ = -1;
    // Per index the update etas that hold it, as lists of nodes, newest
    // first: a forward pass then visits only the etas that the nonzeros of
    // its vector reach, instead of scanning every eta. Built by the solves as
    // etas arrive (indexedEtas_ of them so far, -1 once the factor changed);
    // the arrays only grow, over a run.
    int32_t* etaListHead_ = nullptr;
    int32_t* etaNodeEta_ = nullptr;
    int32_t* etaNodeNext_ = nullptr;
    int64_t etaNodeCapacity_ = 0;
    int64_t etaNodeCount_ = 0;
    int32_t indexedEtas_ = -1;
    // A two-level bitmap over the update etas, all zero between passes.
    uint64_t* etaMarks_ = nullptr;
    int64_t etaMarkWords_ = 0;
};

// Dense to sparse after a solve: the vector is emptied, then every index of
// the pattern (when the count is below 0.3 x the vector's capacity) or every
// index below n in increasing order (otherwise) whose value has magnitude at
// least tol (or is a NaN) is appended. GatherSparseClear also zeroes every cell
// it visits.
void GatherSparse(SparseVector<double>& vector, int32_t count, const int32_t* pattern, double* dense, int32_t n,
                  double tol);
void GatherSparseClear(SparseVector<double>& vector, int32_t count, const int32_t* pattern, double* dense,
                       int32_t n, double tol);

}  // namespace mipsolver
