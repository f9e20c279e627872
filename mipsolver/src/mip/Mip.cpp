/*
 * Runs one mixed-integer solve from the caller's problem to reported results. The constructor
 * copies rows, columns and matrix, so the solve can reshape them, while the solution, the pools
 * and the information tables stay the caller's and are written through pointers. Optimize turns
 * the SOS sets into rows and columns, presolves, runs branch and cut on what presolve leaves,
 * possibly solves a restarted model, and then undoes the steps in reverse. Pseudo costs, inference
 * data, the branch log and the Logics store travel with the problem: each stage takes them over,
 * and they come back at the end. Counters and times live in stats_, which is split into an own and
 * a previous part so that nested runs can be added up, and ExportInfo converts them to the user's
 * sense and scale.
 */
#include "mip/Mip.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <vector>

#include "memmanager/MemPools.h"
#include "cuts/cutpool/CutPool.h"
#include "mip/BranchCut.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "simplex/SolutionChecks.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"
#include "transform/MipReformulator.h"
#include "tree/Tree.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/mip";
// The module of the MIP optimizer in source-positioned log lines.
constexpr int32_t kMipModule = 11;
// The origin code of a hot-start solution found infeasible.
constexpr int32_t kOriginInfeasibleHotstart = 19;

// The activity times and their information items (13 has none; 12 has two).
constexpr int32_t kActivityItems[MipStatistics::kActivityCount] = {
    VnlInfoDbMipLpTime,           VnlInfoDbMipLpLexTime,         VnlInfoDbMipBranchTime,
    VnlInfoDbMipTreeMoveTime,     VnlInfoDbMipHeuristicTime,     VnlInfoDbMipCutsTime,
    VnlInfoDbMipCutsOptTime,      VnlInfoDbMipSelectNodeTime,    VnlInfoDbMipSelectBasisTime,
    VnlInfoDbMipNodePresolveTime, VnlInfoDbMipNodeProbingTime,   VnlInfoDbMipNodeCompressTime,
    VnlInfoDbMipSubMippingTime,   -1,                            VnlInfoDbMipHeuristicDivingTime,
    VnlInfoDbMipHeuristicSinsTime, VnlInfoDbMipConflictTime,     VnlInfoDbMipStrongBranchTime,
    VnlInfoDbMipDualCollectTime};

// The sub-MIP heuristic item has no slot in the table. It shares slot 12 with
// VnlInfoDbMipSubMippingTime, so both items report the same time. An item with no slot gives -1,
// which GetTimeInfo turns into an internal error.
int32_t activityOfItem(int32_t item) {
    if (item == VnlInfoDbMipHeuristicSubMipTime) return 12;
    for (int32_t k = 0; k < MipStatistics::kActivityCount; ++k)
        if (kActivityItems[k] == item) return k;
    return -1;
}

// At most max(10, min(floor(0.15 rows), VnlPrmIntMipMaxDualSol)) stored dual
// solutions and rays.
int32_t dualPoolLimit(int32_t rows, const PrmIntTable& prm) {
    // The lower limit of 10 wins over both other values, even over a parameter set below 10. With
    // a parameter of 100, 50 rows give 7 and are raised to 10, 400 rows give 60, and 1010 rows
    // give 151 and are cut to 100.
    const auto share = static_cast<int32_t>(0.15 * rows);
    return std::max(10, std::min(share, prm.Value(VnlPrmIntMipMaxDualSol)));
}

// Moves the entries instead of copying them. The tables go down to a stage and come back later. If
// the source kept its entries, the way back would merge the same history into it a second time.
template <class Table>
void handOver(Table& from, Table& to) {
    to.Merge(from, nullptr);
    from.Clear();
}

// The same move for the Logics store, whose Merge takes one more argument and so does not fit the
// template above.
void handOverLogics(Logics& from, Logics& to) {
    to.Merge(from, nullptr, nullptr);
    from.Clear();
}

// A status that the solution's value no longer supports becomes superbasic.
int8_t repairedStatus(int8_t status, uint8_t key, double lower, double upper, double x, double t) {
    // A fixed entry has its value in lower alone, so upper is set from it before either side is
    // compared. Example with t = 1e-6: status VnlStaLo, lower bound 0 and x = 0.5 become
    // superbasic, while x = 1e-7 keeps its status.
    if (key == VnlBndFx) upper = lower;
    switch (status) {
        case VnlStaLo:
            return !HasLowerBound(key) || std::fabs(lower - x) > t ? int8_t(VnlStaSb) : status;
        case VnlStaUp:
            return !HasUpperBound(key) || std::fabs(upper - x) > t ? int8_t(VnlStaSb) : status;
        case VnlStaFx:
            return key != VnlBndFx || std::fabs(lower - x) > t ? int8_t(VnlStaSb) : status;
        // Statuses that claim no bound, such as basic or superbasic, cannot contradict x and pass
        // through unchanged.
        default:
            return status;
    }
}

// Removes the listed entries, each found again by its sequence number; an
// entry found that is not the listed solution is an internal error.
void removeListed(MipSolutionPool& pool, const std::vector<std::pair<uint64_t, const MipSolution*>>& listed,
                  MipSolutionPool* moveTo, const RowColData& rows, const RowColData& cols, double offset) {
    for (const auto& [sequence, solution] : listed) {
        // Positions noted while scanning the pool no longer hold: the callers sort the pool before
        // this call, and each removal here can shift the rest. The sequence number stays with the
        // entry, and the pointer comparison confirms the match.
        const int32_t i = pool.FindSequenceNumber(sequence);
        if (i < 0 || pool.GetSolution(i) != solution) ThrowInternalError();
        // The copy into the other pool comes before the removal, because the solution, its user
        // data and its stamp are still read from the entry at position i. With a null moveTo the
        // solution is simply dropped.
        if (moveTo)
            moveTo->Insert(*solution, rows, cols, offset, pool.GetUserData(i), pool.GetStamp(i),
                           kOriginInfeasibleHotstart, false);
        pool.Remove(i);
    }
}

}  // namespace

// Takes over the problem for one solve. The SOS data, the solution, the three pools and the
// information tables are kept as pointers, so they must outlive this object. The debug solution is
// stored twice, because optimize redirects debugSolution_ to versions in other index spaces and
// restores it from savedDebugSolution_ at the end.
Mip::Mip(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb, RowColData* rowData,
         RowColData* colData, double objConstant, Matrix* colMatrix, int32_t numSosSets,
         MemVector<int32_t>* sosValues, Matrix* sosMatrix, FlagHistory<30>* history, MipSolution* solution,
         MipSolutionPool* primalPool, MipSolutionPool* dualPool, MipSolutionPool* farkasPool, InfoIntTable* infoInt,
         InfoDbTable* infoDb, int32_t subMipLevel, MipSolution* debugSolution, MipCallback callback,
         void* callbackData, void* callbackOwner)
    : env_(env->GetRootEnv(), *env, rows, cols),
      rows_(rows),
      cols_(cols),
      subMipLevel_(subMipLevel),
      prmInt_(*prmInt),
      prmDb_(*prmDb),
      rowData_(&env_),
      colData_(&env_),
      objConstant_(objConstant),
      matrix_(&env_, MemModuleMatrix),
      matrixT_(&env_, MemModuleMatrix),
      numSosSets_(numSosSets),
      sosValues_(sosValues),
      sosMatrix_(sosMatrix),
      solution_(solution),
      primalPool_(primalPool),
      dualPool_(dualPool),
      farkasPool_(farkasPool),
      infoInt_(infoInt),
      infoDb_(infoDb),
      pseudoCost_(&env_, rows, cols),
      inference_(&env_, rows, cols),
      branchLog_(&env_, rows, cols),
      logics_(&env_, rows, cols),
      callback_(callback),
      callbackData_(callbackData),
      callbackOwner_(callbackOwner),
      debugSolution_(debugSolution),
      savedDebugSolution_(debugSolution) {
    Guarded([&] {
        const auto r = static_cast<uint64_t>(rows), c = static_cast<uint64_t>(cols);
        // The memory pools get the problem's dimensions before the row, column and matrix copies
        // below are filled. The third dimension is for arrays that span rows and columns together,
        // and the 64-bit sum cannot overflow as an int32_t sum could.
        env_.GetMemory()->Resize(r, c, r + c);
        stats_.Reset(subMipLevel);
        history_.CopyFrom(*history);
        rowData_ = *rowData;
        colData_ = *colData;
        // Pending changes are flushed on the caller's matrix itself before it is copied, and the
        // transpose is then built from the finished copy. Later steps need the two to describe the
        // same problem.
        colMatrix->FlushPending();
        matrix_.Assign(*colMatrix);
        matrixT_.MakeTranspose(matrix_, true);
        // Only the dual and the Farkas pool get a sense and a capacity here. The primal pool stays
        // as the caller set it up.
        for (MipSolutionPool* pool : {dualPool_, farkasPool_}) {
            pool->SetSense(1);
            pool->SetCapacity(dualPoolLimit(rows_, prmInt_));
        }
    });
}

Mip::~Mip() = default;

// The pool size is read from the live primal pool, whatever total says, since solutions can enter
// the pool without the counter in stats_ being touched. The other counters come from stats_,
// either this run's part alone or with the previous runs added.
int64_t Mip::GetCounter(int32_t index, bool total) const {
    if (index < 0 || index >= MipStatistics::kIntCount) ThrowInternalError();
    if (index == MipStatistics::kIntPoolSize) return primalPool_->GetNumSolutions();
    return total ? stats_.TotalInt(index) : stats_.Int(index);
}

void Mip::logDebug(int32_t line, const char* text) {
    env_.LogAt(VnlStrDebug, kMipModule, kFile, line) << text << '\n' << std::flush;
}

void Mip::logMipEvent(int32_t where) {
    // A restart child is silenced as well, so a solve with restarts shows one start and one end
    // line. LogEvent is still called when quiet and is told so through its last argument.
    const bool quiet = prmInt_.Value(VnlPrmIntLogNoModuleMessage) != 0 || restartDepth_ > 0;
    std::ostream& line = env_.LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::MipOptimizer), where, prmInt_,
                                       prmDb_, *infoInt_, *infoDb_, quiet);
    if (!quiet) line << "" << '\n' << std::flush;
}

// Checks that the copies, the memory pools and the stored solutions agree on the problem's size
// before anything is reformulated. The transpose has rows and columns swapped. The memory pools
// may be larger than needed, but every solution in the three pools must have exactly rows_ and
// cols_ entries.
void Mip::checkOwnCopy() const {
    MIP_CHECK(rowData_.GetCount() == rows_ && colData_.GetCount() == cols_);
    MIP_CHECK(matrix_.GetNumRows() == rows_ && matrix_.GetNumCols() == cols_);
    MIP_CHECK(matrixT_.GetNumRows() == cols_ && matrixT_.GetNumCols() == rows_);
    const MemPools& pools = *env_.GetMemory();
    MIP_CHECK(pools.GetDimension(PoolRows) >= static_cast<uint64_t>(rows_));
    MIP_CHECK(pools.GetDimension(PoolColumns) >= static_cast<uint64_t>(cols_));
    MIP_CHECK(pools.GetDimension(PoolRowsAndColumns) >= static_cast<uint64_t>(rows_) + static_cast<uint64_t>(cols_));
    for (const MipSolutionPool* pool : {primalPool_, dualPool_, farkasPool_})
        for (int32_t i = 0; i < pool->GetNumSolutions(); ++i) {
            const MipSolution* s = pool->GetSolution(i);
            MIP_CHECK(s->GetNumRows() == rows_ && s->GetNumCols() == cols_);
        }
}

// Tests one bound against the debug solution, which must be set and have the size of this problem.
// The index runs over rows first and columns after them: with 3 rows, index 2 is the last row and
// index 4 is column 1. Returns false after logging the violated side.
bool Mip::CheckDebugBound(int32_t index, uint8_t key, double lower, double upper) {
    const bool isRow = index < rows_;
    const double v = isRow ? debugSolution_->GetXsConst()[index] : debugSolution_->GetXxConst()[index - rows_];
    if (key == VnlBndFx) upper = lower;
    const char* side = nullptr;
    double bound = 0;
    // The tolerance of 1e-6 is absolute. A lower bound of 2.0 against a value of 1.9999995 passes,
    // against 1.99 it is reported. The upper side is tested only if the lower one holds, so at
    // most one side is logged.
    if (HasLowerBound(key) && lower > v + 1e-6) {
        side = "Bound change violating debug sol lo : ";
        bound = lower;
    } else if (HasUpperBound(key) && upper < v - 1e-6) {
        side = "Bound change violating debug sol up : ";
        bound = upper;
    }
    if (!side) return true;
    env_.LogAt(VnlStrDebug, kMipModule, kFile, 0) << side << bound << " sol : " << v << '\n';
    env_.LogAt(VnlStrDebug, kMipModule, kFile, 0) << (isRow ? "-slack : " : "-org : ")
                                                  << (isRow ? index : index - rows_) << '\n'
                                                  << std::flush;
    return false;
}

// Checks all row bounds and then all column bounds, and stops at the first violation. A missing
// debug solution or one of another size is an internal error, not a false result, because
// CheckDebugBound would index its arrays without a check.
bool Mip::CheckDebugSolution() {
    if (!debugSolution_ || debugSolution_->GetNumRows() != rows_ || debugSolution_->GetNumCols() != cols_)
        ThrowInternalError();
    for (int32_t i = 0; i < rows_; ++i)
        if (!CheckDebugBound(i, rowData_.GetBoundKeys()[i], rowData_.GetLowerBounds()[i],
                             rowData_.GetUpperBounds()[i]))
            return false;
    for (int32_t j = 0; j < cols_; ++j)
        if (!CheckDebugBound(rows_ + j, colData_.GetBoundKeys()[j], colData_.GetLowerBounds()[j],
                             colData_.GetUpperBounds()[j]))
            return false;
    return true;
}

// Makes the primal hot-start solutions consistent with the presolved problem and moves those that
// fail to infeasiblePool. It works in the presolved index space, so presolve must have finished
// and left a reduced problem. The x values are taken as given, and statuses, row activities and
// objective are rebuilt from them.
void Mip::CheckHotstartPrimal(InternPresolve& presolve, MipSolutionPool& infeasiblePool) {
    Guarded([&] {
        const double t = prmDb_.Value(VnlPrmDbSimTolPrim);
        const int32_t rows = presolve.GetPresolvedNumRows(), cols = presolve.GetPresolvedNumCols();
        const RowColData& rowData = *presolve.GetPresolvedRowData();
        const RowColData& colData = *presolve.GetPresolvedColData();
        const Matrix& matrix = *presolve.GetPresolvedMatrix();
        const double offset = presolve.GetPresolvedObjective();
        MipSolutionPool& pool = *presolve.GetPrimalSolutionPool();
        std::vector<std::pair<uint64_t, const MipSolution*>> infeasible;
        for (int32_t p = 0; p < pool.GetNumSolutions(); ++p) {
            MipSolution& s = *pool.GetSolution(p);
            MIP_CHECK(s.GetNumRows() == rows && s.GetNumCols() == cols);
            const double* x = s.GetXxConst();
            int8_t* kx = s.GetKx();
            // Presolve may have moved bounds since the solution was found, so a column can claim
            // to sit at a bound that its value no longer meets. Such a status is repaired before
            // the check counts status errors.
            for (int32_t j = 0; j < cols; ++j)
                kx[j] = repairedStatus(kx[j], colData.GetBoundKeys()[j], colData.GetLowerBounds()[j],
                                       colData.GetUpperBounds()[j], x[j], t);
            double* xs = s.GetXs();
            // Row activities are recomputed as the matrix times x, not trusted from the stored
            // solution. The matrix is stored by columns: a column with x = 2 and a coefficient of
            // 3 in row i adds 6 to xs[i]. The array has to start at zero, as the loop only adds.
            std::fill(xs, xs + rows, 0.0);
            for (int32_t j = 0; j < cols; ++j) {
                if (x[j] == 0.0) continue;
                // The end of a column is its begin plus its length, not the next column's begin,
                // so unused space between columns does no harm.
                for (int64_t e = matrix.GetBegins()[j]; e < matrix.GetBegins()[j] + matrix.GetLengths()[j]; ++e)
                    xs[matrix.GetIndices()[e]] += matrix.GetValues()[e] * x[j];
            }
            int8_t* ks = s.GetKs();
            // The row statuses can be judged only now, against the new activities, and so this
            // loop has to follow the product above.
            for (int32_t i = 0; i < rows; ++i)
                ks[i] = repairedStatus(ks[i], rowData.GetBoundKeys()[i], rowData.GetLowerBounds()[i],
                                       rowData.GetUpperBounds()[i], xs[i], t);
            double maxBasic, maxNonbasic, maxSuperbasic, maxResidual;
            int32_t boundViolations = 0, statusErrors = 0, residualCount = 0;
            CheckPrimalSolution(env_, rows, cols, rowData, colData, matrix, s, maxBasic, maxNonbasic, maxSuperbasic,
                                maxResidual, boundViolations, t, statusErrors, residualCount, false, false);
            // The objective is computed anew because the stored one belongs to the solution as it
            // came in, and the order of the pool depends on it. The pool is sorted once after the
            // loop, since sorting here would move entries under the running index p.
            pool.SetObjective(p, s.PrimalObjective(rows, cols, rowData, colData, offset, false), false);
            // One violated bound, wrong status or residual is enough to reject a solution. Beyond
            // these counts the largest basic violation and residual may reach ten times the
            // tolerance: with t = 1e-6, a value of 2e-5 rejects. The nonbasic and superbasic
            // maxima are filled but take no part in the decision.
            if (boundViolations > 0 || statusErrors > 0 || residualCount > 0 ||
                std::max(maxBasic, maxResidual) > 10 * t)
                infeasible.emplace_back(pool.GetSequenceNumber(p), &s);
        }
        pool.Sort(pool.GetNumSolutions());
        removeListed(pool, infeasible, &infeasiblePool, rowData, colData, offset);
    });
}

// The dual counterpart of CheckHotstartPrimal, run once for the dual solutions and once for the
// rays. Failing entries are deleted, not moved to another pool, and values and statuses are not
// rebuilt first.
void Mip::CheckHotstartDual(InternPresolve& presolve) {
    Guarded([&] {
        const double t = prmDb_.Value(VnlPrmDbSimTolDual);
        const int32_t rows = presolve.GetPresolvedNumRows(), cols = presolve.GetPresolvedNumCols();
        const RowColData& rowData = *presolve.GetPresolvedRowData();
        const RowColData& colData = *presolve.GetPresolvedColData();
        const Matrix& matrix = *presolve.GetPresolvedMatrix();
        for (const bool rays : {false, true}) {
            MipSolutionPool& pool = rays ? *presolve.GetRayPool() : *presolve.GetDualSolutionPool();
            // A ray is a direction, so the constant of the objective does not belong to its value
            // and the offset is 0.
            const double offset = rays ? 0.0 : presolve.GetPresolvedObjective();
            std::vector<std::pair<uint64_t, const MipSolution*>> infeasible;
            for (int32_t p = 0; p < pool.GetNumSolutions(); ++p) {
                MipSolution& s = *pool.GetSolution(p);
                MIP_CHECK(s.GetNumRows() == rows && s.GetNumCols() == cols);
                double maxDual, maxSigned, maxBasicDual, maxResidual;
                int32_t violations = 0, residualCount = 0, flips = 0;
                CheckDualSolution(env_, rows, cols, rowData, colData, matrix, s, maxDual, maxSigned, maxBasicDual,
                                  maxResidual, violations, residualCount, t, flips, false, nullptr, rays);
                pool.SetObjective(p, s.DualObjective(rows, cols, rowData, colData, offset), false);
                if (violations > 0 || residualCount > 0 || std::max(maxDual, maxResidual) > 10 * t)
                    infeasible.emplace_back(pool.GetSequenceNumber(p), &s);
            }
            pool.Sort(pool.GetNumSolutions());
            removeListed(pool, infeasible, nullptr, rowData, colData, offset);
        }
    });
}

// Prepares the statistics of a branch and cut before it runs. Its own counters and activity times
// start at zero, which lets CollectStatistics add them to stats_ afterwards without counting
// earlier work again.
void Mip::PushStatistics(BranchCut& branchCut) {
    MipStatistics& b = branchCut.GetStatistics();
    for (int32_t i = 0; i < MipStatistics::kIntCount; ++i) {
        b.Int(i) = 0;
        b.PrevInt(i) = stats_.PrevInt(i);
    }
    for (int32_t k = 0; k < MipStatistics::kDbCount; ++k) branchCut.SetDbStat(k, stats_.Db(k));
    for (int32_t k = 0; k < MipStatistics::kActivityCount; ++k) {
        b.ActivityTime(k) = 0.0;
        b.PrevActivityTime(k) = stats_.ActivityTime(k);
    }
    // The nesting level is a state and not a count. It is carried over as the own value with a
    // previous part of 0, which overrides what the loop above stored for it.
    b.Int(MipStatistics::kIntSubMipLevel) = stats_.Int(MipStatistics::kIntSubMipLevel);
    b.PrevInt(MipStatistics::kIntSubMipLevel) = 0;
    // The clocks are still running here, so the time up to now is added to the time of earlier
    // runs. With 5 seconds elapsed and 20 from before, branch and cut starts from 25.
    b.PrevBranchCutTime() = env_.ElapsedSeconds(VnlInfoDbMipBranchCutTime) + stats_.PrevBranchCutTime();
    b.PrevMipTime() = env_.ElapsedSeconds(VnlInfoDbMipTime) + stats_.PrevMipTime();
}

// Brings the results back after the run, while branchCut still exists. Counters and activity times
// are added, using the run's own part only. The double statistics are bounds, gaps and similar
// values of the current state, and so they replace the old ones.
void Mip::CollectStatistics(BranchCut& branchCut) {
    const MipStatistics& b = branchCut.GetStatistics();
    for (int32_t i = 0; i < MipStatistics::kIntCount; ++i)
        if (i != MipStatistics::kIntSubMipLevel && i != MipStatistics::kIntPoolSize)
            stats_.Int(i) += branchCut.GetIntStat(i, false);
    // The level and the pool size are left out of the sum above, since adding them would give a
    // nesting level or a pool that does not exist.
    stats_.Int(MipStatistics::kIntSubMipLevel) = b.Int(MipStatistics::kIntSubMipLevel);
    stats_.Int(MipStatistics::kIntPoolSize) = b.Int(MipStatistics::kIntPoolSize) + primalPool_->GetNumSolutions();
    for (int32_t k = 0; k < MipStatistics::kDbCount; ++k) stats_.Db(k) = branchCut.GetDbStat(k);
    for (int32_t k = 0; k < MipStatistics::kActivityCount; ++k) stats_.ActivityTime(k) += b.ActivityTime(k);
}

namespace {

// The statistics copied from a finished run are in that run's units
// (objective factor times the presolve's scale): the cutoff and the
// incumbent come back to factor 1, and with them the proven bound, the
// absolute gap and the two root bounds, or the bounds exported after a
// restart on a scaled objective are off by the scale (above the incumbent
// on a scale above 1). The run's objective constant is in all of them
// already. Sentinels (infinite values) stay.
void toUserUnits(MipStatistics& s, double factor) {
    // Example: with a factor of 4, an incumbent of 100 becomes 25. The relative gap is a ratio
    // that the factor does not change, so it is not in the list. A sentinel must not be divided,
    // because 1e30 / 4 would fall below the limit and look like a real bound.
    for (const int32_t k : {MipStatistics::kDbCutOff, MipStatistics::kDbIncumbent, MipStatistics::kDbBestBound,
                            MipStatistics::kDbGapAbs, MipStatistics::kDbRootInitialBound,
                            MipStatistics::kDbRootFinalBound})
        if (std::fabs(s.Db(k)) < 1e30) s.Db(k) /= factor;
    // ExportInfo divides by the stored factor. Setting it to 1 keeps it from dividing the
    // converted values a second time.
    s.Db(MipStatistics::kDbObjectiveFactor) = 1.0;
}

}  // namespace

// The integer statistics copied from the other solve keep their 64 bits:
// node and iteration counts of long runs pass 2^31.
void Mip::MergeStatistics(Mip& other) {
    // Works in both directions, told apart by the restart depth. If other is less deep, it is the
    // parent and this object is a child about to start. Otherwise other is a finished run whose
    // results are added here. Both paths end in ExportInfo, so the information tables match stats_
    // afterwards.
    const MipStatistics& o = other.stats_;
    if (other.restartDepth_ < restartDepth_) {
        // A restart child starts from its parent's totals.
        for (int32_t i = 0; i < MipStatistics::kIntCount; ++i) {
            // The child counts from zero, and everything its parent did, including the parent's
            // own earlier runs, becomes the previous part. A parent with 100 own and 50 previous
            // iterations gives the child 150 previous ones.
            stats_.Int(i) = 0;
            stats_.PrevInt(i) = o.TotalInt(i);
        }
        // Entries 0 and 1 and the sub-MIP level are taken over as values. Their previous part is
        // cleared, because the loop above has just put the same values there and a total would
        // contain them twice.
        for (const int32_t i : {0, 1, static_cast<int32_t>(MipStatistics::kIntSubMipLevel)}) {
            stats_.Int(i) = o.Int(i);
            stats_.PrevInt(i) = 0;
        }
        stats_.PrevInt(MipStatistics::kIntPoolSize) = 0;
        const double factor = o.Db(MipStatistics::kDbObjectiveFactor);
        for (int32_t k = 0; k < MipStatistics::kDbCount; ++k) stats_.Db(k) = o.Db(k);
        toUserUnits(stats_, factor);
        for (int32_t k = 0; k < MipStatistics::kActivityCount; ++k) {
            stats_.ActivityTime(k) = 0.0;
            stats_.PrevActivityTime(k) = o.ActivityTime(k) + o.PrevActivityTime(k);
        }
        stats_.PrevBranchCutTime() = other.GetTimeInfo(VnlInfoDbMipBranchCutTime, true);
        stats_.PrevMipTime() = other.GetTimeInfo(VnlInfoDbMipTime, true);
        ExportInfo();
        return;
    }
    for (int32_t i = 0; i < MipStatistics::kIntCount; ++i) {
        // The pool size is taken from the two live primal pools, while the other counters grow by
        // the own part of the other run. Its previous part is left out.
        if (i == MipStatistics::kIntPoolSize)
            stats_.Int(i) = primalPool_->GetNumSolutions() + other.primalPool_->GetNumSolutions();
        else
            stats_.Int(i) += o.Int(i);
    }
    for (int32_t k = 0; k < MipStatistics::kDbCount; ++k) stats_.Db(k) = o.Db(k);
    for (int32_t k = 0; k < MipStatistics::kActivityCount; ++k)
        stats_.ActivityTime(k) += o.ActivityTime(k) + o.PrevActivityTime(k);
    // The test reads the node count as it stands in the information table, so it has to come
    // before the ExportInfo below, which rewrites that entry.
    if (infoInt_->entries[VnlInfoIntMipNodes].value > 1) {
        // With more than one node, entries 2 to 24 are taken from the other run in place of the
        // sums formed above. Entry 6 is skipped and stays a sum.
        for (int32_t i = 2; i <= 24; ++i)
            if (i != 6) stats_.Int(i) = o.Int(i);
        for (int32_t k = 2; k <= 7; ++k) stats_.Db(k) = o.Db(k);
    } else {
        stats_.Int(7) = o.Int(7);
        stats_.Db(2) = o.Db(2);
        stats_.Db(6) = o.Db(6);
    }
    // These three entries were summed with the rest in the first loop and are now set back to the
    // other run's plain values.
    for (const int32_t i : {0, 1, static_cast<int32_t>(MipStatistics::kIntSubMipLevel)}) stats_.Int(i) = o.Int(i);
    toUserUnits(stats_, stats_.Db(MipStatistics::kDbObjectiveFactor));
    stats_.PrevBranchCutTime() = other.env_.ElapsedSeconds(VnlInfoDbMipBranchCutTime) + o.PrevBranchCutTime();
    stats_.PrevMipTime() = other.GetTimeInfo(VnlInfoDbMipTime, true);
    ExportInfo();
}

// The two overall times come from the environment's clocks and can be asked for while the solve is
// running. The others are read from the times stored in stats_. An item without a slot is an
// internal error.
double Mip::GetTimeInfo(int32_t item, bool total) const {
    if (item == VnlInfoDbMipTime)
        return env_.ElapsedSeconds(VnlInfoDbMipTime) + (total ? stats_.PrevMipTime() : 0.0);
    if (item == VnlInfoDbMipBranchCutTime)
        return env_.ElapsedSeconds(VnlInfoDbMipBranchCutTime) + (total ? stats_.PrevBranchCutTime() : 0.0);
    const int32_t k = activityOfItem(item);
    if (k < 0) ThrowInternalError();
    return stats_.ActivityTime(k) + (total ? stats_.PrevActivityTime(k) : 0.0);
}

// Writes stats_ to the caller's integer and double information tables and marks each item as set.
// It reads stats_ without changing it, so it can be called repeatedly, as after a time limit in
// presolve, after a merge and at the end. Node totals and root values differ in kind: own exports
// this run's part, total adds the previous runs.
void Mip::ExportInfo() {
    const MipStatistics& s = stats_;
    const auto own = [&](int32_t item, int32_t i) { infoInt_->MarkSet(item).value = s.Int(i); };
    const auto total = [&](int32_t item, int32_t i) { infoInt_->MarkSet(item).value = s.TotalInt(i); };
    own(VnlInfoIntMipNodes, 65);
    const int32_t nodeItems[] = {VnlInfoIntMipNodesLeaf,  VnlInfoIntMipNodesSolved, VnlInfoIntMipNodesSolvedLP,
                                 VnlInfoIntMipNodesOpt,   VnlInfoIntMipNodesInf,    VnlInfoIntMipNodesCutOff,
                                 VnlInfoIntMipNodesNumerical};
    const int32_t nodeStats[] = {66, 71, 45, 50, 49, 48, 51};
    // The two arrays are paired by position, so an item added to one needs its statistic at the
    // same place in the other. For example, VnlInfoIntMipNodesLeaf takes statistic 66 and
    // VnlInfoIntMipNodesNumerical takes 51.
    for (int32_t n = 0; n < 7; ++n) total(nodeItems[n], nodeStats[n]);
    total(VnlInfoIntMipTreeMaxDepth, 73);
    own(VnlInfoIntMipTreeCurMaxDepth, 74);
    total(VnlInfoIntMipSimIter, 41);
    total(VnlInfoIntMipSimPumpIter, 47);
    total(VnlInfoIntSimLexIter, 43);
    own(VnlInfoIntMipRootSimIter, 2);
    own(VnlInfoIntMipRootSimPumpIter, 6);
    own(VnlInfoIntMipRootInitialNumInf, 7);
    own(VnlInfoIntMipRootFinalNumInf, 8);
    own(VnlInfoIntMipRootNumCuts, 11);
    const int32_t rootCuts[] = {VnlInfoIntMipRootCutUser,          VnlInfoIntMipRootCutImpliedBound,
                                VnlInfoIntMipRootCutImpliedSlackBound, VnlInfoIntMipRootCutGomory,
                                VnlInfoIntMipRootCutGomoryFractional, VnlInfoIntMipRootCutMir,
                                VnlInfoIntMipRootCutTwoMir,        VnlInfoIntMipRootCutTightCoeff,
                                VnlInfoIntMipRootCutKnapsackCoverCuts, VnlInfoIntMipRootCutClique,
                                VnlInfoIntMipRootCutFlowCover,     VnlInfoIntMipRootCutZeroHalf,
                                VnlInfoIntMipRootCutDantzig};
    // The 13 root cut kinds occupy consecutive statistics, 12 to 24, in the order of the array.
    // Reordering the array would export counts under the wrong kind.
    for (int32_t n = 0; n < 13; ++n) own(rootCuts[n], 12 + n);
    total(VnlInfoIntMipNodeNumCuts, 25);
    const int32_t nodeCuts[] = {VnlInfoIntMipNodeCutUser,          VnlInfoIntMipNodeCutImpliedBound,
                                VnlInfoIntMipNodeCutImpliedSlackBound, VnlInfoIntMipNodeCutGomory,
                                VnlInfoIntMipNodeCutGomoryFractional, VnlInfoIntMipNodeCutMir,
                                VnlInfoIntMipNodeCutTwoMir,        VnlInfoIntMipNodeCutTightCoeff,
                                VnlInfoIntMipNodeCutKnapsackCoverCuts, VnlInfoIntMipNodeCutClique,
                                VnlInfoIntMipNodeCutFlowCover,     VnlInfoIntMipNodeCutZeroHalf,
                                VnlInfoIntMipNodeCutDantzig};
    // The node cuts use the same order of kinds in statistics 26 to 38, here as totals.
    for (int32_t n = 0; n < 13; ++n) total(nodeCuts[n], 26 + n);
    const int32_t fixings[] = {VnlInfoIntMipNumStrongFixes, VnlInfoIntMipNumStrongNewBnd,
                               VnlInfoIntMipNumStrongTightBnd, VnlInfoIntMipNumDomFixes,
                               VnlInfoIntMipNumDomNewBnd,   VnlInfoIntMipNumDomTightBnd,
                               VnlInfoIntMipNumRCFixes,     VnlInfoIntMipNumRCNewBnd,
                               VnlInfoIntMipNumRCTightBnd};
    // Three groups of three, for strong branching, domain and reduced cost, in statistics 79 to
    // 87. The root values below follow the same pattern in 88 to 96.
    for (int32_t n = 0; n < 9; ++n) total(fixings[n], 79 + n);
    const int32_t rootFixings[] = {VnlInfoIntMipNumRootStrongFixes, VnlInfoIntMipNumRootStrongNewBnd,
                                   VnlInfoIntMipNumRootStrongTightBnd, VnlInfoIntMipNumRootDomFixes,
                                   VnlInfoIntMipNumRootDomNewBnd,   VnlInfoIntMipNumRootDomTightBnd,
                                   VnlInfoIntMipNumRootRCFixes,     VnlInfoIntMipNumRootRCNewBnd,
                                   VnlInfoIntMipNumRootRCTightBnd};
    for (int32_t n = 0; n < 9; ++n) own(rootFixings[n], 88 + n);
    own(VnlInfoIntMipNumStrongBranch, 97);
    const int32_t heuristics[] = {VnlInfoIntMipHeurSimIter, VnlInfoIntMipHeurDivingSimIter,
                                  VnlInfoIntMipHeurSubMipping, VnlInfoIntMipHeurSubMippingSimIter,
                                  VnlInfoIntMipHeurSubMippingNodes};
    for (int32_t n = 0; n < 5; ++n) total(heuristics[n], 54 + n);
    total(VnlInfoIntMipIntFoundHeuristic, 64);
    total(VnlInfoIntMipIntFoundBranch, 62);
    total(VnlInfoIntMipIntFoundStrongBranch, 63);
    own(VnlInfoIntMipNumSol, MipStatistics::kIntSolutionsFound);
    infoInt_->MarkSet(VnlInfoIntMipNumSolInPool).value = primalPool_->GetNumSolutions();
    // Position 0 of the pool is the solution that counts as the best one. An empty pool has no
    // such entry, so 0 is exported without a lookup.
    infoInt_->MarkSet(VnlInfoIntMipIntBestFound).value =
        primalPool_->GetNumSolutions() > 0 ? primalPool_->GetWhere(0) : 0;
    own(VnlInfoIntMipSubMipCurrentLevel, MipStatistics::kIntSubMipLevel);

    const bool maximize = prmInt_.Value(VnlPrmIntObjSense) == VnlObjSenseMax;
    // The run minimizes internally, and a maximization is reported with the sign turned. With a
    // factor of 2, an internal incumbent of -30 becomes -15 for a minimization and 15 for a
    // maximization.
    const double sign = maximize ? -1.0 : 1.0;
    const double f = s.Db(MipStatistics::kDbObjectiveFactor);
    const auto db = [&](int32_t item, double v) { infoDb_->MarkSet(item).value = v; };
    db(VnlInfoDbMipRootInitialSumInf, s.Db(MipStatistics::kDbRootInitialSumInf));
    db(VnlInfoDbMipRootFinalSumInf, s.Db(MipStatistics::kDbRootFinalSumInf));
    db(VnlInfoDbMipRootInitialBound, sign * (s.Db(MipStatistics::kDbRootInitialBound) / f));
    db(VnlInfoDbMipRootFinalBound, sign * (s.Db(MipStatistics::kDbRootFinalBound) / f));
    db(VnlInfoDbMipTime, GetTimeInfo(VnlInfoDbMipTime, true));
    db(VnlInfoDbMipBranchCutTime, GetTimeInfo(VnlInfoDbMipBranchCutTime, true));
    // Slot 13 has no information item and is skipped. The sub-MIP heuristic item shares slot 12
    // and is not in the table, so it is written separately after the loop.
    for (int32_t k = 0; k < MipStatistics::kActivityCount; ++k)
        if (kActivityItems[k] >= 0) db(kActivityItems[k], GetTimeInfo(kActivityItems[k], true));
    db(VnlInfoDbMipHeuristicSubMipTime, GetTimeInfo(VnlInfoDbMipHeuristicSubMipTime, true));
    const bool found = s.Int(MipStatistics::kIntSolutionsFound) > 0;
    // Without a solution the worst value of the user's sense is reported: DBL_MAX for a
    // minimization, -DBL_MAX for a maximization. The gaps are distances, so they get no sign, and
    // only the absolute one is divided by the factor.
    db(VnlInfoDbMipBoundInt, found ? sign * (s.Db(MipStatistics::kDbIncumbent) / f) : sign * DBL_MAX);
    db(VnlInfoDbMipGapAbs, found ? s.Db(MipStatistics::kDbGapAbs) / f : DBL_MAX);
    db(VnlInfoDbMipGapRel, found ? s.Db(MipStatistics::kDbGapRel) : DBL_MAX);
    // No bound (the solver's infinity in the run's units) stays none at any
    // scale of the objective.
    const double best = s.Db(MipStatistics::kDbBestBound);
    db(VnlInfoDbMipBoundLP, std::fabs(best) >= 1e30 ? sign * best : sign * (best / f));
}

void Mip::Optimize() {
    Guarded([&] { optimize(); });
}

// Carries out the numbered steps in order. Each stage works in its own index space, first the
// caller's, then the reformulated one, then the presolved one, and the completion walks back
// through them. The local objects hold pointers to one another, so their order of declaration
// matters.
void Mip::optimize() {
    // 1: the caller's debug solution against the caller's problem.
    if (debugSolution_) {
        logDebug(__LINE__, "U0 Start initial test");
        if (!CheckDebugSolution()) ThrowInternalError();
        logDebug(__LINE__, "U0 End initial test");
    }
    // 2, 3: the start event and the copy's consistency.
    logMipEvent(VnlWhereOptMipStart);
    // Comes before the reformulation, since the checks compare with rows_ and cols_, which keep
    // the caller's size throughout.
    checkOwnCopy();

    // 4: SOS sets become rows and columns, on the copy and on the caller's
    // solution and pools.
    MipReformulator reformulator(&env_, rows_, cols_, &prmInt_, &prmDb_, &rowData_, &colData_, objConstant_,
                                 &matrix_, &matrixT_, numSosSets_, sosMatrix_, solution_, primalPool_, dualPool_,
                                 farkasPool_, debugSolution_);
    // The reformulation reaches the caller's solution slot and pools: an
    // error from here on cuts them back to the problem's size before it
    // leaves (also one in the middle of the reformulation), or the caller
    // would keep solutions of the reformulated size.
    // A presolve stopped on the way leaves them in its own index space too,
    // compressed: such a solution is no solution of the problem (the next
    // solve's presolve deleted rows past its end), and it becomes an
    // undefined one of the problem's size; a pool holding one is emptied.
    struct TrimOnError {
        // Declared after the reformulator and before the presolve. Locals are destroyed in reverse
        // order, so on an error the presolve is gone by the time the sizes are cut back, while the
        // reformulator still exists.
        Mip& mip;
        bool armed = true;
        // Whether s has the problem's size once cut back.
        static bool trim(MipSolution& s, int32_t rows, int32_t cols) {
            // Entries are taken from the end only. For a problem of 10 rows, a solution with 12
            // loses its last two. One with 8 cannot be completed this way and gives false, which
            // leads to the replacement or the emptied pool below.
            if (s.GetNumRows() > rows) s.RemoveLastRows(s.GetNumRows() - rows);
            if (s.GetNumCols() > cols) s.RemoveLastColumns(s.GetNumCols() - cols);
            return s.GetNumRows() == rows && s.GetNumCols() == cols;
        }
        ~TrimOnError() {
            if (!armed) return;
            // This runs while an exception is already on its way out. A second one leaving the
            // destructor would end the program, hence the catch of everything.
            try {
                MipSolution& s = *mip.solution_;
                if (!trim(s, mip.rows_, mip.cols_)) {
                    s.Clear(false);
                    s.AddRows(mip.rows_);
                    s.AddColumns(mip.cols_);
                }
                for (MipSolutionPool* pool : {mip.primalPool_, mip.dualPool_, mip.farkasPool_}) {
                    bool whole = true;
                    // trim stands before the && on purpose: every solution is cut back, even after
                    // an earlier one has already made whole false. The other order would skip the
                    // remaining ones.
                    for (int32_t i = 0; i < pool->GetNumSolutions(); ++i)
                        whole = trim(*pool->GetSolution(i), mip.rows_, mip.cols_) && whole;
                    if (!whole) pool->Clear();
                }
            } catch (...) {
                // The first error is the one to report.
            }
        }
    } trimOnError{*this};
    reformulator.Run();
    // From here on the debug solution has the reformulated size, matching the rows and columns
    // that the presolve compares it with.
    if (debugSolution_) debugSolution_ = reformulator.GetAuxSolution();
    const int32_t rRows = reformulator.GetNumRows(), rCols = reformulator.GetNumCols();
    {
        const auto r = static_cast<uint64_t>(rRows), c = static_cast<uint64_t>(rCols);
        // The reformulated problem can be larger than the one the constructor sized the memory
        // pools for, so they are resized before the factor and the presolve use them.
        env_.GetMemory()->Resize(r, c, r + c);
        MIP_CHECK(reformulator.GetRowData()->GetCount() == rRows && reformulator.GetColData()->GetCount() == rCols);
        MIP_CHECK(reformulator.GetMatrix()->GetNumRows() == rRows && reformulator.GetMatrix()->GetNumCols() == rCols);
    }
    MipSolutionPool* rPools[3] = {reformulator.GetPool(), reformulator.GetSecondPool(), reformulator.GetThirdPool()};

    // 5: hot start.
    if (prmInt_.Value(VnlPrmIntMipHotstart) == 0 || rPools[0]->GetNumSolutions() == 0) {
        for (MipSolutionPool* pool : rPools) pool->Clear();
        reformulator.GetSolution()->Reset();
    }

    // 6, 7: factor, run history and presolve over the reformulated problem.
    Lu lu(&env_, reformulator.GetMatrix());
    lu.Reset(rRows);
    FlagHistory<33> runHistory;
    InternPresolve presolve(&env_, rRows, rCols, &prmInt_, &prmDb_, reformulator.GetRowData(),
                            reformulator.GetColData(), reformulator.GetObjConstant(), reformulator.GetMatrix(),
                            reformulator.GetSecondMatrix(), &runHistory, &lu, reformulator.GetSolution(), rPools[0],
                            rPools[1], rPools[2], infoInt_, infoDb_, debugSolution_, nullptr, nullptr, nullptr);
    // The cutoff parameter is in the units this solve reports in: the
    // problem's objective divided by the objective factor.
    presolve.SetObjectiveFactor(objFactor_);
    // A presolve of seconds keeps the MIP time limit as branch and cut does.
    presolve.SetMipTimeLimit(prmDb_.Value(VnlPrmDbMipTimeLimit), stats_.PrevMipTime());
    if (debugSolution_) {
        logDebug(__LINE__, "U0 Start initial test");
        if (!presolve.CheckDebugSolution()) ThrowInternalError();
        logDebug(__LINE__, "U0 End initial test");
    }

    // 8, 9: the tables go to the presolve, which presolves.
    currentPresolve_ = &presolve;
    // The members were built for the caller's dimensions, while presolve needs tables of the
    // reformulated size. These local tables take over the collected history, and the members stay
    // empty until the completion returns it.
    PseudoCost presolvePseudoCost(&env_, rRows, rCols);
    Inference presolveInference(&env_, rRows, rCols);
    BranchLog presolveBranchLog(&env_, rRows, rCols);
    Logics presolveLogics(&env_, rRows, rCols);
    presolve.SetPseudoCost(&presolvePseudoCost);
    presolve.SetInference(&presolveInference);
    presolve.SetBranchLog(&presolveBranchLog);
    presolve.SetLogics(&presolveLogics);
    {
        const MemPools& pools = *presolve.GetEnv()->GetMemory();
        MIP_CHECK(pools.GetDimension(PoolRows) >= static_cast<uint64_t>(rRows));
        MIP_CHECK(pools.GetDimension(PoolColumns) >= static_cast<uint64_t>(rCols));
    }
    handOver(pseudoCost_, presolvePseudoCost);
    handOver(inference_, presolveInference);
    handOver(branchLog_, presolveBranchLog);
    handOverLogics(logics_, presolveLogics);
    try {
        presolve.PresolveMip();
    } catch (const Exc& e) {
        // A presolve that the time limit ended reports what a branch and cut
        // ended before its root would: no bound and no solution of its own,
        // not the items of an earlier solve.
        if (e.code == VnlRetTimeLimit) ExportInfo();
        throw;
    }
    if (debugSolution_) {
        env_.LogAt(VnlStrDebug, kMipModule, kFile, __LINE__) << "Debug sol in mip after presolve : " << '\n'
                                                             << std::flush;
        debugSolution_ = presolve.GetDebugSolution();
    }

    MipSolutionPool* pPrimal = presolve.GetPrimalSolutionPool();
    // With no reduced problem left there is nothing to branch on. The pools are emptied and the
    // status presolve gave to the solution is passed on, and the completion below still runs
    // postsolve.
    if (!presolve.HasReducedProblem() || presolve.IsSolved()) {
        // 10: presolve decided the problem.
        for (MipSolutionPool* pool : {pPrimal, presolve.GetDualSolutionPool(), presolve.GetRayPool()}) pool->Clear();
        pPrimal->SetStatus(reformulator.GetSolution()->GetStatus());
    } else {
        // 11: branch and cut on the presolved problem.
        const int32_t pRows = presolve.GetPresolvedNumRows(), pCols = presolve.GetPresolvedNumCols();
        env_.SetLogLevel(prmInt_.Value(VnlPrmIntSimLogLevel));
        history_.Reset(false);
        // Collects the hot-start solutions that fail the check. Branch and cut receives it as a
        // separate pool, so these points remain available without counting as incumbents.
        MipSolutionPool infeasiblePool(presolve.GetEnv());
        infeasiblePool.SetCapacity(prmInt_.Value(VnlPrmIntMipMaxSol));
        // Even with a hot start allowed for the MIP, this parameter can stop it at the presolved
        // problem. If it is on, the primal check is skipped for an empty pool, and the dual check
        // simply finds nothing to loop over.
        if (prmInt_.Value(VnlPrmIntPresolveHotstart) == 0) {
            for (MipSolutionPool* pool : {pPrimal, presolve.GetDualSolutionPool(), presolve.GetRayPool()}) pool->Clear();
        } else {
            if (pPrimal->GetNumSolutions() > 0) CheckHotstartPrimal(presolve, infeasiblePool);
            CheckHotstartDual(presolve);
        }
        pPrimal->SetCapacity(prmInt_.Value(VnlPrmIntMipMaxSol));
        for (MipSolutionPool* pool : {presolve.GetDualSolutionPool(), presolve.GetRayPool()})
            pool->SetCapacity(dualPoolLimit(rows_, prmInt_));
        // Cutoff and incumbent are brought to the scale of the presolved objective: a cutoff of 25
        // with a scale of 4 becomes 100. DBL_MAX means that there is none and is left alone, as
        // multiplying it could overflow or yield a number that looks like a value. PushStatistics
        // below copies the result, so this has to come first.
        const double scale = presolve.GetObjectiveScale();
        for (const int32_t k : {MipStatistics::kDbCutOff, MipStatistics::kDbIncumbent})
            if (stats_.Db(k) < DBL_MAX) stats_.Db(k) *= scale;

        Env* pEnv = presolve.GetEnv();
        bool restart = false;
        {
        // The cut pools, the tree and the branch and cut live in an inner block, so their memory
        // is released before SolveRestart begins another solve.
        CutPool firstCutPool(pEnv, 0, pCols);
        CutPool secondCutPool(pEnv, 0, pCols);
        Tree tree(pEnv, nullptr, &firstCutPool, &secondCutPool);
        auto branchCut = std::make_unique<BranchCut>(
            pEnv, &env_, pRows, pCols, &prmInt_, &prmDb_, presolve.GetPresolvedRowData(),
            presolve.GetPresolvedColData(), presolve.GetPresolvedObjective(), presolve.GetPresolvedMatrix(),
            presolve.GetPresolvedMatrixTranspose(), presolve.GetSolution(), pPrimal, &infeasiblePool,
            presolve.GetDualSolutionPool(), presolve.GetRayPool(), &tree, &firstCutPool, &secondCutPool,
            presolve.GetIntInfo(), presolve.GetDoubleInfo(), subMipLevel_, debugSolution_, callback_, callbackData_,
            callbackOwner_);
        branchCut->SetRestartCount(restartDepth_);
        branchCut->SetRestartReductions(restartFixedColumns_, restartRemovedRows_);
        // The compression renumbered the history tables and the Logics store
        // with the problem: they hold the presolved space's history and
        // facts, which branch and cut goes on from.
        const auto presolvedSpace = [&](const auto& table) {
            return table.GetNumRows() == pRows && table.GetNumColumns() == pCols;
        };
        Logics& presolvedLogics = *presolve.GetLogics();
        // The tables are indexed by row and column. If one still had another size, its history
        // would be credited to the wrong columns, so this is an internal error and not a reason to
        // drop the history.
        if (!presolvedSpace(*presolve.GetPseudoCost()) || !presolvedSpace(*presolve.GetInference()) ||
            !presolvedSpace(*presolve.GetBranchLog()) || !presolvedSpace(presolvedLogics))
            ThrowInternalError();
        handOver(*presolve.GetPseudoCost(), branchCut->GetPseudoCost());
        handOver(*presolve.GetInference(), branchCut->GetInference());
        handOver(*presolve.GetBranchLog(), branchCut->GetBranchLog());
        branchCut->MergeLogics(presolvedLogics);
        presolvedLogics.Clear();
        PushStatistics(*branchCut);
        // Has to follow PushStatistics, which copies the factor stored in stats_ and would
        // overwrite this one. The product covers both the factor of this solve and the scale
        // applied by presolve.
        branchCut->SetDbStat(MipStatistics::kDbObjectiveFactor, objFactor_ * scale);
        branchCut->Run();
        // What the run learned returns to the presolve's tables while branchCut still exists, so
        // that postsolve and the completion can carry it back to the members.
        handOver(branchCut->GetPseudoCost(), *presolve.GetPseudoCost());
        handOver(branchCut->GetInference(), *presolve.GetInference());
        handOver(branchCut->GetBranchLog(), *presolve.GetBranchLog());
        presolvedLogics.Merge(branchCut->GetLogics(), nullptr, nullptr);
        presolvedLogics.RemoveFixedColumns(*presolve.GetPresolvedColData(), false);
        branchCut->GetLogics().Clear();
        // A restart is taken up only after a run that ended without an error code. The model has
        // to be built here, because it reads from branchCut, which is destroyed a few lines below.
        restart = branchCut->GetReturnCode() == 0 && branchCut->IsRestartRequested();
        if (restart) BuildRestartModel(*branchCut);
        CollectStatistics(*branchCut);
        // A nonzero code is recorded and not thrown, so the completion still postsolves and
        // exports what was found before the run stopped.
        if (branchCut->GetReturnCode() != VnlRetOk) returnCode_ = branchCut->GetReturnCode();
        branchCut.reset();
        }
        if (restart) SolveRestart();
    }

    // 12: completion. Double statistics 1 and 10 stay in the run's units,
    // which ExportInfo and MergeStatistics expect (factor 1 without a run).
    if (pPrimal->GetNumSolutions() > 0) presolve.GetSolution()->CopyFrom(*pPrimal->GetSolution(0), false);
    presolve.PostsolveAndUpdateLogics();
    debugSolution_ = presolve.GetDebugSolution();
    handOver(*presolve.GetPseudoCost(), pseudoCost_);
    handOver(*presolve.GetInference(), inference_);
    handOver(*presolve.GetBranchLog(), branchLog_);
    handOverLogics(*presolve.GetLogics(), logics_);
    currentPresolve_ = nullptr;
    ExportInfo();
    reformulator.Undo();
    // Disarmed only after Undo has returned, so an error inside Undo still has the caller's
    // solution and pools cut back.
    trimOnError.armed = false;
    // The versions for the reformulated and presolved problem belong to objects that end with this
    // method. The member goes back to the caller's own debug solution.
    debugSolution_ = savedDebugSolution_;
    // The dual and Farkas pools served the solve only and are handed back empty. The primal pool
    // keeps its solutions for the caller.
    dualPool_->Clear();
    farkasPool_->Clear();
    logMipEvent(VnlWhereOptMipEnd);
}

}  // namespace mipsolver
