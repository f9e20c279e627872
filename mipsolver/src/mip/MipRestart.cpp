// The restart of branch and cut on a reduced problem: the restart model from
// the global bounds, the root cuts and an objective cut-off row, its solve by
// a child Mip, and the return of the child's solutions, tables and
// statistics into the presolved problem.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <vector>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/BranchCut.h"
#include "mip/Mip.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

namespace {

// Hands a partly searched problem to a nested solve and folds the results back into the run that
// started it. BuildRestartModel comes first and leaves the model, the added rows, three solution
// pools and a swapped debug pointer in members; SolveRestart needs them and releases them at its
// end. Both rest on one row order, presolved rows, then root cuts, then the cut-off row, with the
// columns unchanged. A solution is therefore lengthened at its end on the way in and shortened
// there on the way out, while the learned tables move into the child and are merged back after its
// solve.
constexpr int32_t kMipModule = 11;

// Takes 15 percent of the rows, rounded toward zero, caps it by the parameter and then applies a
// floor of 10. The floor comes last, so it wins even over a smaller parameter: with a parameter of
// 100, 1000 rows give 150 and then 100, while 40 rows give 6 and then 10.
int32_t restartDualPoolLimit(int32_t rows, const PrmIntTable& prm) {
    const auto share = static_cast<int32_t>(0.15 * rows);
    return std::max(10, std::min(share, prm.Value(VnlPrmIntMipMaxDualSol)));
}

// The status a column of a solution brought back from the restart takes over
// the presolved bounds (t the primal tolerance).
int8_t repairedColumnStatus(int8_t status, uint8_t key, double lower, double upper, double x, double t) {
    // An absent side becomes the largest double of its sign, so whatever the arrays hold there
    // cannot take part in the comparisons below.
    const double l = HasLowerBound(key) ? lower : -DBL_MAX;
    const double u = HasUpperBound(key) ? upper : DBL_MAX;
    // The child worked on the global bounds of the run, which can be tighter than the presolved
    // ones. A status that was right there can name a bound this column does not have or is not at.
    switch (status) {
        case VnlStaFx: {
            // Fixed stays valid only if the column is fixed here too. Otherwise the value decides:
            // with bounds 0 and 5 and t = 1e-6, x = 0 becomes at lower, x = 5 at upper and x = 3
            // superbasic.
            if (key == VnlBndFx) return status;
            int8_t s = VnlStaSb;
            if ((key == VnlBndLo || key == VnlBndRa) && x < l + t) s = VnlStaLo;
            // Tested second, so the upper status wins when the range is so narrow that x is within
            // t of both ends.
            if ((key == VnlBndUp || key == VnlBndRa) && x > u - t) s = VnlStaUp;
            return s;
        }
        // An upper-only column is tested against its upper side instead, a free one turns
        // superbasic, and the other keys keep the status unless x lies more than t above the lower
        // bound.
        case VnlStaLo:
            if (key == VnlBndUp) return x + t >= u ? int8_t(VnlStaUp) : int8_t(VnlStaSb);
            if (key == VnlBndFr) return VnlStaSb;
            return x - t > l ? int8_t(VnlStaSb) : status;
        // The mirror case: keys with an upper side keep the status unless x lies more than t below
        // it, and a lower-only column is tested against its lower bound.
        case VnlStaUp:
            if (key == VnlBndFx || key == VnlBndUp || key == VnlBndRa)
                return x + t < u ? int8_t(VnlStaSb) : status;
            if (key == VnlBndLo) return x - t <= l ? int8_t(VnlStaLo) : int8_t(VnlStaSb);
            return VnlStaSb;
        // A status that names no bound, such as basic or superbasic, needs no repair.
        default:
            return status;
    }
}

}  // namespace

// What the restart model adds to the presolved rows, kept to extend the
// solutions: the root cuts row-wise and the cut-off row's coefficients.
struct Mip::RestartRows {
    int32_t baseRows = 0;
    int32_t cols = 0;
    // Begins with the start of the first cut, so numCuts() is 0 before any cut is added. Cut k
    // covers the entries from cutStarts[k] up to but not including cutStarts[k + 1]; two cuts with
    // 3 and 2 entries give 0, 3, 5.
    std::vector<int64_t> cutStarts{0};
    std::vector<int32_t> cutIndices;
    std::vector<double> cutValues;
    // Becomes true only once the row is in the model. totalRows() goes by this flag and not by the
    // length of the two lists below.
    bool hasCutoff = false;
    std::vector<int32_t> cutoffIndices;
    std::vector<double> cutoffValues;
    // Borrowed from the column data of restartModel_ and valid only as long as that model.
    // SolveRestart releases the model before the child runs, so Extend must not be called after
    // that.
    const RowColData* globalCols = nullptr;

    int32_t numCuts() const { return static_cast<int32_t>(cutStarts.size()) - 1; }
    int32_t totalRows() const { return baseRows + numCuts() + (hasCutoff ? 1 : 0); }

    // A copy of s with the added rows: activities, superbasic, no dual; a
    // column fixed by the global bounds and neither fixed nor basic in s
    // becomes fixed.
    MipSolution Extend(const MipSolution& s) const {
        // The new entries are written by position behind baseRows, so a solution of other
        // dimensions would get them in the wrong places.
        if (s.GetNumRows() != baseRows || s.GetNumCols() != cols) ThrowInternalError();
        MipSolution out(s);
        const int32_t added = totalRows() - baseRows;
        out.AddRows(added);
        const bool primal = out.GetKind() != MipSolution::DualOnly;
        const bool dual = out.GetKind() != MipSolution::PrimalOnly;
        // A dual-only solution brings no column values to compute activities from and a
        // primal-only one no multipliers, so each half is filled only where the kind has it.
        if (primal) {
            const double* x = out.GetXxConst();
            int8_t* ks = out.GetKs();
            double* xs = out.GetXs();
            for (int32_t k = 0; k < numCuts(); ++k) {
                // The activity of cut k is its sparse product with x: entries 2.0 at column 0 and
                // -1.0 at column 3, with x0 = 1.5 and x3 = 1, give 2.0.
                double a = 0.0;
                for (int64_t e = cutStarts[static_cast<size_t>(k)]; e < cutStarts[static_cast<size_t>(k) + 1]; ++e)
                    a += cutValues[static_cast<size_t>(e)] * x[cutIndices[static_cast<size_t>(e)]];
                xs[baseRows + k] = a;
                ks[baseRows + k] = VnlStaSb;
            }
            if (hasCutoff) {
                double a = 0.0;
                for (size_t e = 0; e < cutoffIndices.size(); ++e) a += cutoffValues[e] * x[cutoffIndices[e]];
                xs[baseRows + numCuts()] = a;
                ks[baseRows + numCuts()] = VnlStaSb;
            }
            int8_t* kx = out.GetKx();
            // A basic column keeps its status although its bounds are equal, because marking it
            // fixed would leave the basis one member short.
            for (int32_t j = 0; j < cols; ++j)
                if (globalCols->GetBoundKeys()[j] == VnlBndFx && kx[j] != VnlStaFx && kx[j] != VnlStaBa)
                    kx[j] = VnlStaFx;
        }
        if (dual) {
            double* y = out.GetY();
            double* ys = out.GetYs();
            // A zero multiplier keeps an added row out of the reduced costs and the dual
            // objective, so the dual solution states the same as before. Either array may be
            // absent.
            for (int32_t r = baseRows; r < baseRows + added; ++r) {
                if (y) y[r] = 0.0;
                if (ys) ys[r] = 0.0;
            }
        }
        return out;
    }
};

// Defined here because RestartRows is complete only in this file, and delete needs the complete
// type to run the destructors of its vectors.
void Mip::RestartRowsDeleter::operator()(RestartRows* p) const { delete p; }

// Stores two counts that SolveRestart passes to the child. It reads the arrays of the matrix
// directly, so the caller flushes pending changes first.
void Mip::countRestartReductions(BranchCut& branchCut, const Matrix& matrix) {
    // Against the problem branch and cut received: a column fixed in the
    // global bounds and not there was fixed by the run; a row with an
    // unfixed column there and none in the global bounds is left with a
    // constant activity, which the child's presolve removes.
    const int32_t rows = branchCut.GetNumRows(), cols = branchCut.GetNumCols();
    const uint8_t* before = branchCut.GetColBounds()->GetBoundKeys();
    const uint8_t* after = branchCut.GetGlobalColBounds().GetBoundKeys();
    int64_t fixed = 0;
    for (int32_t j = 0; j < cols; ++j)
        if (before[j] != VnlBndFx && after[j] == VnlBndFx) ++fixed;
    // One flag per row and state, set as soon as one unfixed column is met. A row with 3 unfixed
    // columns before and none after counts as removed once; a row whose columns were fixed from
    // the beginning does not count.
    std::vector<uint8_t> openBefore(static_cast<size_t>(rows), 0), openAfter(static_cast<size_t>(rows), 0);
    const bool columnWise = matrix.IsColumnMajor();
    for (int32_t v = 0; v < matrix.GetNumVectors(); ++v) {
        const int64_t b = matrix.GetBegins()[v];
        for (int32_t e = 0; e < matrix.GetLengths()[v]; ++e) {
            // A stored zero does not tie the column to the row and must not keep the row open.
            if (matrix.GetValues()[b + e] == 0.0) continue;
            // The vector index is the column or the row depending on the orientation, so one loop
            // serves either matrix the caller passes.
            const int32_t i = columnWise ? matrix.GetIndices()[b + e] : v;
            const int32_t j = columnWise ? v : matrix.GetIndices()[b + e];
            if (before[j] != VnlBndFx) openBefore[static_cast<size_t>(i)] = 1;
            if (after[j] != VnlBndFx) openAfter[static_cast<size_t>(i)] = 1;
        }
    }
    int64_t removed = 0;
    for (int32_t i = 0; i < rows; ++i)
        if (openBefore[static_cast<size_t>(i)] && !openAfter[static_cast<size_t>(i)]) ++removed;
    restartFixedColumns_ = fixed;
    restartRemovedRows_ = removed;
}

// Needs currentPresolve_ as well as the branch and cut, and leaves its results in members for
// SolveRestart, which has to follow.
void Mip::BuildRestartModel(BranchCut& branchCut) {
    Guarded([&] {
        // Read once at the start. It decides here whether the known solution is tested and, at the
        // end, whether the child gets an extended copy of it.
        const bool debugActive = branchCut.GetDebugSolution() && branchCut.IsDebugSolutionActive();
        if (debugActive) {
            logDebug(__LINE__, "U0 Start initial test");
            if (!branchCut.CheckDebugSolution()) ThrowInternalError();
            logDebug(__LINE__, "U0 End initial test");
        }
        const int32_t rows = branchCut.GetNumRows(), cols = branchCut.GetNumCols();
        // Costs, constant and incumbent come multiplied by this factor, while the model is stated
        // without it, so each is divided by f below. With f = 2 a cost of 6 becomes 3.
        const double f = branchCut.GetDbStat(MipStatistics::kDbObjectiveFactor);
        // A copy, so the rescaled costs stay out of the global bounds of branch and cut.
        RowColData colData(branchCut.GetGlobalColBounds());
        int32_t withCost = 0;
        for (int32_t j = 0; j < cols; ++j) {
            const double c = colData.GetCosts()[j];
            if (c == 0.0) continue;
            colData.SetCost(j, c / f);
            ++withCost;
        }
        // The cut-off row has an entry for every nonzero cost, and a dense row is expensive in the
        // child's linear algebra. With 100 columns, at most 15 may carry a cost.
        const bool cutoffAllowed = withCost <= 0.15 * cols;
        Matrix* matrix = branchCut.GetMatrix();
        // Takes whichever of the two matrices has the expected dimensions, and stops if neither
        // has.
        if (matrix->GetNumRows() != rows || matrix->GetNumCols() != cols) matrix = branchCut.GetTransposedMatrix();
        if (matrix->GetNumRows() != rows || matrix->GetNumCols() != cols) ThrowInternalError();
        // Pending changes have to be in the arrays before these are counted and copied.
        matrix->FlushPending();
        countRestartReductions(branchCut, *matrix);
        // The model keeps its matrix column-wise, as a Mip reads it.
        Matrix columnWise(&env_, MemModuleMatrix);
        columnWise.Assign(*matrix);
        if (!columnWise.IsColumnMajor()) columnWise.SwitchOrientation();
        restartModel_ = std::make_unique<MipModel>(nullptr, env_, rows, cols, branchCut.GetGlobalRowBounds(), colData,
                                                   branchCut.GetObjective() / f, columnWise, branchCut.GetIntParams(),
                                                   branchCut.GetDbParams());
        // The depth travels in the model; SolveRestart reads it from there for the child.
        restartModel_->SetRestartDepth(restartDepth_ + 1);
        restartRows_.reset(new RestartRows);
        RestartRows& added = *restartRows_;
        added.baseRows = rows;
        added.cols = cols;
        added.globalCols = &restartModel_->GetColumnData();

        // The root cuts become rows.
        const int32_t nc = branchCut.GetNumRootCuts();
        if (nc > 0) {
            Matrix cuts(&env_, MemModuleMatrix);
            branchCut.BuildRootCutMatrix(cuts);
            // Begins and lengths are read per cut below, so vector k has to be row k.
            if (cuts.IsColumnMajor()) cuts.SwitchOrientation();
            RowColData bounds(&env_);
            branchCut.BuildRootCutBounds(bounds);
            if (cuts.GetNumVectors() != nc || bounds.GetCount() != nc) ThrowInternalError();
            std::vector<int32_t> keys(static_cast<size_t>(nc));
            std::vector<double> lowers(static_cast<size_t>(nc)), uppers(static_cast<size_t>(nc));
            for (int32_t k = 0; k < nc; ++k) {
                const uint8_t key = bounds.GetBoundKeys()[k];
                keys[static_cast<size_t>(k)] = key;
                // The number stored for a side the key lacks is not used; 1e30 with the matching
                // sign states the open side.
                lowers[static_cast<size_t>(k)] = HasLowerBound(key) ? bounds.GetLowerBounds()[k] : -1e30;
                uppers[static_cast<size_t>(k)] = HasUpperBound(key) ? bounds.GetUpperBounds()[k] : 1e30;
                const int64_t b = cuts.GetBegins()[k];
                for (int32_t e = 0; e < cuts.GetLengths()[k]; ++e) {
                    added.cutIndices.push_back(cuts.GetIndices()[b + e]);
                    added.cutValues.push_back(cuts.GetValues()[b + e]);
                }
                // Pushed after the entries of cut k, so it is the end of this cut and the start of
                // the next.
                added.cutStarts.push_back(static_cast<int64_t>(added.cutIndices.size()));
            }
            // The cuts go in before the cut-off row, because Extend computes the index of that row
            // as baseRows + numCuts().
            restartModel_->AddRowsWithData(nc, keys.data(), lowers.data(), uppers.data(), added.cutStarts.data(),
                                           added.cutIndices.data(), added.cutValues.data());
        }

        // The objective cut-off row: only with a solution, few costs and
        // none too small to state.
        if (branchCut.GetIntStat(MipStatistics::kIntSolutionsFound, true) >= 1 && cutoffAllowed) {
            double smallest = 1e30;
            for (int32_t j = 0; j < cols; ++j) {
                const double c = colData.GetCosts()[j];
                if (c == 0.0) continue;
                added.cutoffIndices.push_back(j);
                added.cutoffValues.push_back(c);
                // Measured after the division by f, so the limit of 1e-5 applies to the
                // coefficients as the row holds them.
                smallest = std::min(smallest, std::fabs(c));
            }
            if (smallest > 1e-5 && !added.cutoffIndices.empty()) {
                // The incumbent contains the objective constant and the row does not, so the
                // constant comes off first. With f = 2, an incumbent of 110 and a constant of 10,
                // the costs times x may reach 50.
                const double upper =
                    (branchCut.GetDbStat(MipStatistics::kDbIncumbent) - branchCut.GetObjective()) / f;
                restartModel_->AddRow(VnlBndUp, -1e30, upper, static_cast<int32_t>(added.cutoffIndices.size()),
                                      added.cutoffIndices.data(), added.cutoffValues.data());
                added.hasCutoff = true;
            } else {
                // The lists were filled before the test, so they are emptied to agree with
                // hasCutoff, which stays false.
                added.cutoffIndices.clear();
                added.cutoffValues.clear();
            }
        }
        const int32_t modelRows = restartModel_->NumRows();
        if (modelRows != added.totalRows()) ThrowInternalError();
        {
            // The pools get the size of the longer model before solutions of that length are
            // built.
            const auto r = static_cast<uint64_t>(modelRows), c = static_cast<uint64_t>(cols);
            restartModel_->GetEnv().GetMemory()->Resize(r, c, r + c);
        }

        // The solutions of the run, extended to the model's rows, become the
        // child's start.
        const RowColData& mRows = restartModel_->GetRowData();
        const RowColData& mCols = restartModel_->GetColumnData();
        const double mConstant = restartModel_->ObjConstant();
        // Index 0 holds primal solutions, 1 dual solutions and 2 rays, here and in SolveRestart.
        for (auto& pool : restartPools_) pool = std::make_unique<MipSolutionPool>(&env_);
        restartPools_[0]->SetCapacity(prmInt_.Value(VnlPrmIntMipMaxSol));
        for (int32_t k = 1; k < 3; ++k) {
            restartPools_[k]->SetSense(1);
            restartPools_[k]->SetCapacity(restartDualPoolLimit(rows_, prmInt_));
        }
        InternPresolve& presolve = *currentPresolve_;
        MipSolutionPool* from[3] = {presolve.GetPrimalSolutionPool(), presolve.GetDualSolutionPool(),
                                    presolve.GetRayPool()};
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t i = 0; i < from[k]->GetNumSolutions(); ++i) {
                const MipSolution& s = *from[k]->GetSolution(i);
                // Extend throws on other dimensions, so a solution that does not fit is left out
                // instead of ending the restart.
                if (s.GetNumRows() != rows || s.GetNumCols() != cols) continue;
                const MipSolution e = added.Extend(s);
                // A ray is a direction, to which an objective constant does not apply, hence 0.0
                // for it.
                restartPools_[k]->Insert(e, mRows, mCols, k == 2 ? 0.0 : mConstant, nullptr, from[k]->GetStamp(i),
                                         from[k]->GetWhere(i), false);
            }
        }
        // A debug solution the run may have cut off (a solution as good as
        // it is known) is not handed to the child.
        if (debugSolution_) {
            // restartDebug_ owns the extended copy, while restartSavedDebug_ just remembers the
            // pointer that SolveRestart puts back when the flag is set.
            restartSavedDebug_ = debugSolution_;
            restartDebugSwapped_ = true;
            if (debugActive) restartDebug_ = std::make_unique<MipSolution>(added.Extend(*debugSolution_));
            debugSolution_ = restartDebug_.get();
        }
    });
}

void Mip::SolveRestart() {
    Guarded([&] {
        if (!restartModel_ || !restartRows_ || !currentPresolve_) ThrowInternalError();
        InternPresolve& presolve = *currentPresolve_;
        // Switched off in this Mip's own table, whose address goes to the child, so it has to
        // happen before the child is constructed. The entries are not set back here.
        prmInt_.Entry(VnlPrmIntMipRootHeuristicRens).value = 0;
        prmInt_.Entry(VnlPrmIntMipRootNodeHeuristicPump).value = 0;
        prmInt_.Entry(VnlPrmIntMipLocalNodeHeuristicRens).value = 0;
        stats_.Int(MipStatistics::kIntRestarts) += 1;

        MemPools& pools = *env_.GetMemory();
        const uint64_t dim0 = pools.GetDimension(PoolRows), dim1 = pools.GetDimension(PoolColumns);
        const int32_t pRows = presolve.GetPresolvedNumRows(), pCols = presolve.GetPresolvedNumCols();
        // Restores the dimensions on every way out, an exception included. It is declared before
        // the matrix, the start solution and the child, so on unwinding those are destroyed first.
        struct RestoreDimensions {
            MemPools& pools;
            uint64_t dim0, dim1;
            ~RestoreDimensions() {
                // An exception that leaves a destructor ends the program, so it has to stop here.
                try {
                    pools.RestoreDimensions(dim0, dim1);
                } catch (...) {
                    // The first error is the one to report.
                }
            }
        } restore{pools, dim0, dim1};

        MipModel& model = *restartModel_;
        const int32_t R = model.NumRows(), C = model.NumColumns();
        if (C != pCols || restartRows_->baseRows != pRows) ThrowInternalError();
        {
            // The largest of the child's size, this Mip's size and the current one, so neither
            // dimension shrinks: R = 120, rows_ = 100 and dim0 = 110 give 120 rows.
            const auto r = static_cast<uint64_t>(std::max(R, rows_)), c = static_cast<uint64_t>(std::max(C, cols_));
            pools.Resize(std::max<uint64_t>(r, dim0), std::max<uint64_t>(c, dim1), r + c);
        }
        // A Mip reads its matrix column-wise.
        Matrix& rowMatrix = model.GetRowMatrix();
        rowMatrix.FlushPending();
        // This matrix and childSolution are declared ahead of the child, which receives their
        // addresses, and so outlive it.
        Matrix modelMatrix(&env_, MemModuleMatrix);
        modelMatrix.Assign(rowMatrix);
        if (!modelMatrix.IsColumnMajor()) modelMatrix.SwitchOrientation();
        if (modelMatrix.GetNumRows() != R || modelMatrix.GetNumCols() != C) ThrowInternalError();

        MipSolution childSolution(&env_);
        childSolution.AddRows(R);
        childSolution.AddColumns(C);
        if (restartPools_[0]->GetNumSolutions() > 0) childSolution.CopyFrom(*restartPools_[0]->GetSolution(0), false);
        MipSolution* debug = debugSolution_;
        auto child = std::make_unique<Mip>(&env_, R, C, &prmInt_, &prmDb_, const_cast<RowColData*>(&model.GetRowData()),
                                           const_cast<RowColData*>(&model.GetColumnData()), model.ObjConstant(),
                                           &modelMatrix, 0, nullptr, nullptr, &history_, &childSolution,
                                           restartPools_[0].get(), restartPools_[1].get(), restartPools_[2].get(),
                                           infoInt_, infoDb_, subMipLevel_, debug, callback_, callbackData_,
                                           callbackOwner_);
        childSolution.Reset();
        if (debug) {
            logDebug(__LINE__, "U0 Start initial test");
            if (!child->CheckDebugSolution()) ThrowInternalError();
            logDebug(__LINE__, "U0 End initial test");
        }
        child->SetRestartDepth(model.GetRestartDepth());
        child->SetRestartReductions(restartFixedColumns_, restartRemovedRows_);
        restartModel_.reset();

        // The history tables and the Logics store are in the presolved
        // index space (the compression renumbered them); the child's rows
        // extend the presolved ones, so they go to the child and come back
        // after its solve.
        child->logics_.Clear();
        // Each table is merged into the child and its source then emptied, so the merge back after
        // the solve meets an empty table and nothing counts twice.
        child->pseudoCost_.Merge(*presolve.GetPseudoCost(), nullptr);
        presolve.GetPseudoCost()->Clear();
        child->inference_.Merge(*presolve.GetInference(), nullptr);
        presolve.GetInference()->Clear();
        child->branchLog_.Merge(*presolve.GetBranchLog(), nullptr);
        presolve.GetBranchLog()->Clear();
        child->logics_.Merge(*presolve.GetLogics(), nullptr, nullptr);
        child->logics_.RemoveFixedColumns(child->colData_, false);
        if (debug) {
            env_.Log(VnlStrInfo, kMipModule) << "Start MIP initial test" << '\n' << std::flush;
            child->logics_.CheckDebugSolution(*debug);
            env_.Log(VnlStrInfo, kMipModule) << "End MIP initial test" << '\n' << std::flush;
        }
        presolve.GetLogics()->Clear();
        // A hot start is requested only if there is a primal solution to start from.
        if (restartPools_[0]->GetNumSolutions() > 0) child->prmInt_.Entry(VnlPrmIntMipHotstart).value = 1;
        child->prmInt_.Entry(VnlPrmIntLogNoModuleMessage).value = 1;

        child->MergeStatistics(*this);
        child->Optimize();
        // The parent's MIP clock spans the child's solve; the child's
        // branch-and-cut time holds the parent's as its base.
        const double prevMipTime = stats_.PrevMipTime();
        // The parent's incumbent in the child's units (factor 1), kept for a
        // child that finds nothing below it.
        double parentIncumbent = stats_.Db(MipStatistics::kDbIncumbent);
        // Read before the merge below brings in the child's figures. A magnitude of DBL_MAX means
        // no incumbent and is not scaled; 110 with a factor of 2 becomes 55.
        if (std::fabs(parentIncumbent) < DBL_MAX) parentIncumbent /= stats_.Db(MipStatistics::kDbObjectiveFactor);
        MergeStatistics(*child);
        stats_.PrevMipTime() = prevMipTime;
        // The share already on the running clock is taken out: 30 seconds in the child and 12 on
        // the clock leave 18. The maximum keeps a slight timing difference from giving a negative
        // base.
        stats_.PrevBranchCutTime() = std::max(0.0, child->GetTimeInfo(VnlInfoDbMipBranchCutTime, true) -
                                                       env_.ElapsedSeconds(VnlInfoDbMipBranchCutTime));
        // A child that ended normally does not overwrite a code set earlier.
        if (child->GetReturnCode() != VnlRetOk) returnCode_ = child->GetReturnCode();
        if (restartPools_[0]->GetNumSolutions() > 0 && restartPools_[0]->GetStatus() == VnlSolStatIntFeas)
            childSolution.SetStatus(VnlSolStatIntFeas);

        presolve.GetPseudoCost()->Merge(child->pseudoCost_, nullptr);
        presolve.GetInference()->Merge(child->inference_, nullptr);
        presolve.GetBranchLog()->Merge(child->branchLog_, nullptr);
        presolve.GetLogics()->Merge(child->logics_, nullptr, nullptr);
        // This time the presolved bounds decide which columns count as fixed, since the store
        // belongs to that problem again.
        presolve.GetLogics()->RemoveFixedColumns(*presolve.GetPresolvedColData(), false);
        child->pseudoCost_.Clear();
        child->inference_.Clear();
        child->branchLog_.Clear();
        child->logics_.Clear();
        if (restartDebugSwapped_) {
            // The pointer moves back to the saved solution before the extended copy it referred to
            // is freed.
            debugSolution_ = restartSavedDebug_;
            restartDebug_.reset();
            restartDebugSwapped_ = false;
        }

        // The child's solutions come back to the presolved rows.
        const RowColData& rowData = *presolve.GetPresolvedRowData();
        const RowColData& colData = *presolve.GetPresolvedColData();
        const double offset = presolve.GetPresolvedObjective();
        const double t = prmDb_.Value(VnlPrmDbSimTolPrim);
        // The status is settled before the loop below inserts anything, because the choice depends
        // on whether the receiving pool already had solutions.
        MipSolutionPool* to[3] = {presolve.GetPrimalSolutionPool(), presolve.GetDualSolutionPool(),
                                  presolve.GetRayPool()};
        // The child searched below the parent's incumbent: when it kept none
        // of the parent's solutions and found none, a proof of integer
        // infeasibility proves the parent's incumbent optimal.
        if (restartPools_[0]->GetNumSolutions() > 0 || to[0]->GetNumSolutions() == 0)
            to[0]->SetStatus(restartPools_[0]->GetStatus());
        else if (restartPools_[0]->GetStatus() == VnlSolStatIntInf && child->GetReturnCode() == VnlRetOk) {
            // Reached only if the parent has solutions, the child's pool is empty and the child
            // ended normally. If it stopped without a proof, the last branch applies and the
            // parent's solution counts as feasible but not proven optimal.
            to[0]->SetStatus(VnlSolStatOpt);
            // The merged statistics are the child's, which found nothing:
            // the incumbent and the proven bound are the parent's incumbent.
            stats_.Db(MipStatistics::kDbIncumbent) = parentIncumbent;
            stats_.Db(MipStatistics::kDbBestBound) = parentIncumbent;
            stats_.Db(MipStatistics::kDbGapAbs) = 0.0;
            stats_.Db(MipStatistics::kDbGapRel) = 0.0;
        }
        else
            to[0]->SetStatus(VnlSolStatIntFeas);
        for (int32_t k = 0; k < 3; ++k) {
            MipSolutionPool& pool = *restartPools_[k];
            for (int32_t i = 0; i < pool.GetNumSolutions(); ++i) {
                MipSolution s(*pool.GetSolution(i));
                if (s.GetNumCols() != pCols || s.GetNumRows() < pRows) ThrowInternalError();
                // The added rows are the last ones, so cutting the tail restores the presolved row
                // order: 100 presolved rows, 3 cuts and the cut-off row make 104, and 4 are
                // removed.
                if (s.GetNumRows() > pRows) s.RemoveLastRows(s.GetNumRows() - pRows);
                if (k == 0 && s.GetKind() != MipSolution::DualOnly) {
                    // Only primal solutions are repaired. The copy is changed before the insert,
                    // so the pool receives statuses that fit the presolved bounds.
                    int8_t* kx = s.GetKx();
                    const double* x = s.GetXxConst();
                    for (int32_t j = 0; j < pCols; ++j)
                        kx[j] = repairedColumnStatus(kx[j], colData.GetBoundKeys()[j], colData.GetLowerBounds()[j],
                                                     colData.GetUpperBounds()[j], x[j], t);
                }
                to[k]->Insert(s, rowData, colData, k == 2 ? 0.0 : offset, pool.GetUserData(i), pool.GetStamp(i),
                              pool.GetWhere(i), true);
            }
        }
        // The child holds raw pointers to the pools, so it goes before they do.
        child.reset();
        for (auto& pool : restartPools_) pool.reset();
        restartRows_.reset();
        // Comes last, when the statistics and the pool status have their final values.
        ExportInfo();
    });
}

}  // namespace mipsolver
