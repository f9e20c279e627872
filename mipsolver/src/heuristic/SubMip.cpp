// The sub-MIP objects of the neighbourhood heuristics: the restricted copy of
// the worker's problem (or node LP), the nested Mip over it, the way back of
// its solutions and the hand-back of its work and branching statistics.
#include "heuristic/SubMip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/Mip.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Counters of the worker and of the nested solve that the hand-back reads and
// writes.
enum : int32_t {
    // The Worker entries index the counters of the tree worker and the Mip entries those of the
    // nested solve. The two numberings differ: 57 is diving iterations on the one side and sub-MIP
    // iterations on the other, so an index must never be used on the wrong object.
    WorkerTreeLpIterations = 39,
    WorkerHeurLpIterations = 56,
    WorkerDivingLpIterations = 57,
    WorkerSubMipRuns = 58,
    WorkerSubMipLpIterations = 59,
    WorkerSubMipNodes = 60,
    WorkerBatchOffset = 60,  // 116 .. 120: the same for the current batch
    WorkerSubMipLevel = 121,
    MipTreeLpIterations = 41,
    MipHeurLpIterations = 54,
    MipDivingLpIterations = 55,
    MipSubMipLpIterations = 57,
    MipSubMipNodes = 58,
    MipSolvedNodes = 71,
};

// The status of a dropped row or fixed column: what its bounds in the
// reference store make of the value it keeps.
int8_t presetStatus(uint8_t refKey, double refLower, double refUpper, double lower, double upper, double tol) {
    if (refKey == VnlBndFx) return VnlStaFx;
    // The lower bound is tested first, so it wins when both are within the tolerance. A column
    // kept at 3 with reference bounds 0 and 3 is at its upper bound; kept at 1 it is at neither
    // and becomes superbasic.
    if (HasLowerBound(refKey) && std::fabs(lower - refLower) < tol) return VnlStaLo;
    if (HasUpperBound(refKey) && std::fabs(upper - refUpper) < tol) return VnlStaUp;
    return VnlStaSb;
}

}  // namespace

// Fills the arrays in the numbering of the full problem, which suits an object built with
// lpIndexed false. ExportLp is the counterpart for lpIndexed true. Build checks the array sizes
// against the chosen numbering and reads a column key of VnlBndFx as fixed and a row key of
// VnlBndFr as dropped.
void SubMipArrays::ExportProblem(TreeWorker& worker) {
    worker.CopyGlobalRowColData(rowTypes, rowKeys, rowLowers, rowUppers, rowWeights, colTypes, colCosts, colKeys,
                                colLowers, colUppers, colWeights);
}

void SubMipArrays::ExportLp(TreeWorker& worker) {
    worker.CopyLpRowColData(rowTypes, rowKeys, rowLowers, rowUppers, rowWeights, colTypes, colCosts, colKeys,
                            colLowers, colUppers, colWeights);
}

void SetSaturatedParameter(PrmIntTable& table, int32_t parameter, int64_t value) {
    PrmIntEntry& e = table.Entry(parameter);
    // Clamping happens in 64 bits, before the narrowing cast, so a large product cannot wrap. With
    // a maximum of 100, a value of 5000000000 is stored as 100.
    e.value = static_cast<int32_t>(
        std::clamp<int64_t>(value, static_cast<int64_t>(e.minimum), static_cast<int64_t>(e.maximum)));
}

// lpIndexed decides for the object's whole life whether rows and columns are counted as in the
// node LP, cuts included, or as in the worker's problem. Every later method picks its bounds,
// matrix and sizes by this flag.
SubMipBase::SubMipBase(Env& workerEnv, TreeWorker& worker, MipCallback callback, bool lpIndexed)
    : lpIndexed_(lpIndexed),
      env_(workerEnv.GetRootEnv(), workerEnv, lpIndexed ? worker.GetNumLpRowsWithCuts() : worker.GetNumRows(),
           lpIndexed ? worker.GetNumLpCols() : worker.GetNumCols()),
      worker_(&worker),
      startSolution_(&env_),
      mapped_(&env_),
      primalPool_(&env_),
      secondPool_(&env_),
      thirdPool_(&env_),
      callback_(callback),
      rowOffsets_(MemStl<double>(&env_.GetMemory()->Manager(), MemModuleMipHeuristics)),
      posOfRow_(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipHeuristics)),
      posOfCol_(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipHeuristics)),
      rowOfPos_(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipHeuristics)),
      colOfPos_(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipHeuristics)) {
    Guarded([&] {
        intInfo_.Init();
        dbInfo_.Init();
        const auto rows = static_cast<uint64_t>(lpIndexed ? worker.GetRowCapacity() : worker.GetNumRows());
        const auto cols = static_cast<uint64_t>(lpIndexed ? worker.GetNumLpCols() : worker.GetNumCols());
        env_.GetMemory()->Resize(rows, cols, rows + cols);
        env_.SetRandomSeed(worker.GetIntParams().Value(VnlPrmIntRandomSeed));
        // The context holds addresses of this object's own members, so the object must stay where
        // it was built for as long as the nested solve can use the context.
        context_.infoInt = &intInfo_;
        context_.infoDb = &dbInfo_;
        context_.env = &env_;
    });
}

// The nested solve goes before everything it was handed.
SubMipBase::~SubMipBase() { mip_.reset(); }

// The LP count includes cut rows, so the maps cover them too. The counts must not change between
// Build and MapSolutionBack, which compares them with the size of the mapped solution.
int32_t SubMipBase::problemRows() const {
    return lpIndexed_ ? worker_->GetNumLpRowsWithCuts() : worker_->GetNumRows();
}

int32_t SubMipBase::problemCols() const { return lpIndexed_ ? worker_->GetNumLpCols() : worker_->GetNumCols(); }

// Splits rows and columns into kept and dropped ones, shuffles the kept ones, copies them into a
// smaller problem, moves the fixed columns into constants and creates the nested Mip. The position
// maps, row offsets and preset values it leaves behind are what MapSolutionBack and
// CopyBranchingStats rely on, so it has to run before either.
void SubMipBase::Build(const SubMipArrays& a) {
    Guarded([&] {
        TreeWorker& w = *worker_;
        const double tol = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
        const int32_t m = problemRows();
        const int32_t n = problemCols();
        const auto sizeOk = [](size_t size, int32_t count) { return size == static_cast<size_t>(count); };
        MIP_CHECK(sizeOk(a.rowTypes.size(), m) && sizeOk(a.rowKeys.size(), m) && sizeOk(a.rowLowers.size(), m) &&
                  sizeOk(a.rowUppers.size(), m) && sizeOk(a.rowWeights.size(), m));
        MIP_CHECK(sizeOk(a.colTypes.size(), n) && sizeOk(a.colCosts.size(), n) && sizeOk(a.colKeys.size(), n) &&
                  sizeOk(a.colLowers.size(), n) && sizeOk(a.colUppers.size(), n) && sizeOk(a.colWeights.size(), n));
        const RowColData& refRows = lpIndexed_ ? w.GetLpRowBounds() : w.GetGlobalRowBounds();
        const RowColData& refCols = lpIndexed_ ? w.GetLpColBounds() : w.GetGlobalColBounds();
        Matrix& colMatrix = lpIndexed_ ? w.GetLpColMatrix() : w.GetColMatrix();
        // Pending changes must be in the matrix before the submatrix is cut from it and before its
        // raw arrays are read below.
        colMatrix.FlushPending();

        // This solution has the size of the whole problem. Build fills in the dropped rows and
        // columns here, and MapSolutionBack later writes the kept ones around them.
        mapped_.Clear(false);
        mapped_.AddRows(m);
        mapped_.AddColumns(n);
        posOfRow_.assign(static_cast<size_t>(m), -1);
        posOfCol_.assign(static_cast<size_t>(n), -1);
        rowOfPos_.assign(static_cast<size_t>(m), -1);
        colOfPos_.assign(static_cast<size_t>(n), -1);

        // Dropped rows and fixed columns fill the maps from the back, the
        // others from the front; the dropped ones keep preset statuses.
        int32_t front = 0, back = m - 1;
        // With five rows of which 1 and 3 are free, the map becomes 0, 2, 4, 3, 1: the kept rows
        // come first in order, the dropped ones follow in reverse. Positions below keptRows are
        // thus the row numbers of the sub-MIP.
        for (int32_t i = 0; i < m; ++i) {
            if (static_cast<uint8_t>(a.rowKeys[i]) == VnlBndFr) {
                rowOfPos_[static_cast<size_t>(back--)] = i;
                mapped_.GetKs()[i] =
                    presetStatus(refRows.GetBoundKeys()[i], refRows.GetLowerBounds()[i], refRows.GetUpperBounds()[i],
                                 a.rowLowers[i], a.rowUppers[i], tol);
                mapped_.GetXs()[i] = a.rowLowers[i];
            } else {
                rowOfPos_[static_cast<size_t>(front++)] = i;
            }
        }
        const int32_t keptRows = front;
        front = 0;
        back = n - 1;
        for (int32_t j = 0; j < n; ++j) {
            if (static_cast<uint8_t>(a.colKeys[j]) == VnlBndFx) {
                colOfPos_[static_cast<size_t>(back--)] = j;
                mapped_.GetKx()[j] =
                    presetStatus(refCols.GetBoundKeys()[j], refCols.GetLowerBounds()[j], refCols.GetUpperBounds()[j],
                                 a.colLowers[j], a.colUppers[j], tol);
                mapped_.GetXx()[j] = a.colLowers[j];
            } else {
                colOfPos_[static_cast<size_t>(front++)] = j;
            }
        }
        const int32_t keptCols = front;
        // A Fisher-Yates shuffle over the kept prefix only; the dropped entries must stay behind
        // it, because later loops tell the two groups apart by position. The sub-MIP thus sees
        // rows and columns in another order than the worker, and its indices mean nothing to the
        // worker without the maps.
        const auto shuffle = [&](MemVector<int32_t>& v, int32_t count) {
            for (int32_t k = count - 1; k >= 1; --k)
                std::swap(v[static_cast<size_t>(k)], v[static_cast<size_t>(env_.RandomInt(k + 1))]);
        };
        shuffle(rowOfPos_, keptRows);
        shuffle(colOfPos_, keptCols);
        // The inverse maps are filled after the shuffle; taken earlier they would point to the old
        // positions and the offsets below would land in the wrong rows.
        for (int32_t p = 0; p < m; ++p) posOfRow_[static_cast<size_t>(rowOfPos_[static_cast<size_t>(p)])] = p;
        for (int32_t q = 0; q < n; ++q) posOfCol_[static_cast<size_t>(colOfPos_[static_cast<size_t>(q)])] = q;

        if (lpIndexed_) startSolution_.Clear(false);
        // Grows by the difference to the present size, so rows and columns that are already there
        // are not added twice.
        startSolution_.AddRows(keptRows - startSolution_.GetNumRows());
        startSolution_.AddColumns(keptCols - startSolution_.GetNumCols());
        RowColData rowStore(&env_, MemModuleRowColData);
        RowColData colStore(&env_, MemModuleRowColData);
        rowStore.Append(keptRows);
        colStore.Append(keptCols);
        for (int32_t p = 0; p < keptRows; ++p) {
            const int32_t i = rowOfPos_[static_cast<size_t>(p)];
            rowStore.EditTypes()[p] = static_cast<uint8_t>(a.rowTypes[i]);
            rowStore.EditBoundKeys()[p] = static_cast<uint8_t>(a.rowKeys[i]);
            rowStore.EditLowerBounds()[p] = a.rowLowers[i];
            rowStore.EditUpperBounds()[p] = a.rowUppers[i];
            rowStore.EditBranchWeights()[p] = a.rowWeights[i];
        }
        for (int32_t q = 0; q < keptCols; ++q) {
            const int32_t j = colOfPos_[static_cast<size_t>(q)];
            colStore.EditTypes()[q] = static_cast<uint8_t>(a.colTypes[j]);
            colStore.EditCosts()[q] = a.colCosts[j];
            colStore.EditBoundKeys()[q] = static_cast<uint8_t>(a.colKeys[j]);
            colStore.EditLowerBounds()[q] = a.colLowers[j];
            colStore.EditUpperBounds()[q] = a.colUppers[j];
            colStore.EditBranchWeights()[q] = a.colWeights[j];
        }
        // Reads the first keptRows and keptCols entries of the maps, so the matrix has the same
        // shuffled order as the two stores filled above.
        Matrix subMatrix(colMatrix, keptRows, rowOfPos_.data(), keptCols, colOfPos_.data(), 0.0, 0);
        subMatrix.SyncCacheSize();

        // Fixed columns move into the row offsets and the objective constant.
        rowOffsets_.assign(static_cast<size_t>(m), 0.0);
        objOffset_ = lpIndexed_ ? w.GetLpObjOffset() : w.GetObjOffset();
        const int64_t* begins = colMatrix.GetBegins();
        const int32_t* lengths = colMatrix.GetLengths();
        const int32_t* indices = colMatrix.GetIndices();
        const double* values = colMatrix.GetValues();
        for (int32_t q = keptCols; q < n; ++q) {
            const int32_t j = colOfPos_[static_cast<size_t>(q)];
            MIP_CHECK(static_cast<uint8_t>(a.colKeys[j]) == VnlBndFx);
            const double v = a.colLowers[j];
            if (v == 0.0) continue;
            // A column fixed at 2 with cost 5 and coefficient 3 adds 10 to the objective constant
            // and 6 to the row's offset. A row with bounds 4 and 10 then becomes one with bounds
            // -2 and 4 over the remaining columns.
            objOffset_ += v * a.colCosts[j];
            for (int64_t e = begins[j]; e < begins[j] + lengths[j]; ++e)
                rowOffsets_[static_cast<size_t>(posOfRow_[static_cast<size_t>(indices[e])])] += v * values[e];
        }
        if (keptCols < n) {
            for (int32_t p = 0; p < keptRows; ++p) {
                const uint8_t key = rowStore.GetBoundKeys()[p];
                const double shift = rowOffsets_[static_cast<size_t>(p)];
                // The key is checked so that the stored number of a missing bound is not shifted.
                if (HasLowerBound(key)) rowStore.EditLowerBounds()[p] -= shift;
                if (HasUpperBound(key)) rowStore.EditUpperBounds()[p] -= shift;
            }
        }
        MIP_CHECK(rowStore.GetCount() == keptRows && colStore.GetCount() == keptCols);
        MIP_CHECK(startSolution_.GetNumRows() == keptRows && startSolution_.GetNumCols() == keptCols);
        MIP_CHECK(subMatrix.GetNumCols() == keptCols && subMatrix.GetNumRows() == keptRows);

        // The RINS sub-MIP starts from an incumbent: the best one at the root,
        // a random one below it. A RENS sub-MIP runs only without one.
        MipSolutionPool& incumbents = w.GetIncumbentPool();
        const int32_t count = incumbents.GetNumSolutions();
        // The incumbents are in the numbering of the full problem, as the size check below
        // demands, so an LP-indexed sub-MIP cannot take one as its start.
        if (!lpIndexed_ && count >= 1) {
            int32_t k = 0;
            if (!w.IsAtRoot()) {
                const double u = w.GetEnv()->GetRandom().NextDouble();
                // Rounding makes the first and last incumbent half as likely as the inner ones.
                // With four solutions, u = 0.1 gives round(0.3) = 0 and u = 0.5 gives round(1.5) =
                // 2.
                k = std::min(static_cast<int32_t>(std::round((count - 1) * u)), count - 1);
            }
            const MipSolution& s = *incumbents.GetSolution(k);
            MIP_CHECK(s.GetNumRows() == m && s.GetNumCols() == n);
            for (int32_t p = 0; p < keptRows; ++p) {
                const int32_t i = rowOfPos_[static_cast<size_t>(p)];
                startSolution_.GetKs()[p] = s.GetKsConst()[i];
                // The sub-MIP's rows lack the fixed columns, so their share is taken off the
                // activity, just as it was taken off the row bounds. MapSolutionBack adds it
                // again.
                startSolution_.GetXs()[p] = s.GetXsConst()[i] - rowOffsets_[static_cast<size_t>(p)];
            }
            for (int32_t q = 0; q < keptCols; ++q) {
                const int32_t j = colOfPos_[static_cast<size_t>(q)];
                startSolution_.GetKx()[q] = s.GetKxConst()[j];
                startSolution_.GetXx()[q] = s.GetXxConst()[j];
            }
            startSolution_.SetDefined();
            startSolution_.SetStatus(VnlSolStatIntFeas);
            // The pool entry takes over the origin of the incumbent it was made from. It is
            // inserted before the Mip is created, so the nested solve is handed a pool that
            // already holds it.
            primalPool_.Insert(startSolution_, rowStore, colStore, objOffset_, nullptr, 0, incumbents.GetWhere(k),
                               false);
        }

        // The nested Mip gets the addresses of members such as the pools and info tables, which is
        // why the destructor resets it before those go. Its level is one more than the worker's,
        // so a sub-MIP started at level 0 runs at level 1.
        mip_ = std::make_unique<Mip>(
            &env_, keptRows, keptCols, &w.GetIntParams(), &w.GetDbParams(), &rowStore, &colStore, objOffset_,
            &subMatrix, 0, nullptr, nullptr, &history_, &startSolution_, &primalPool_, &secondPool_, &thirdPool_,
            &intInfo_, &dbInfo_, static_cast<int32_t>(w.GetCounter(WorkerSubMipLevel, false)) + 1, nullptr,
            callback_, &context_, w.GetCallbackUserData());
    });
}

// Turns a solution of the sub-MIP into one of the worker's problem, or of its node LP. Kept rows
// and columns are overwritten at each call, while fixed columns still hold the values set by
// Build.
MipSolution SubMipBase::MapSolutionBack(const MipSolution& s) {
    return Guarded([&] {
        MIP_CHECK(mip_ != nullptr);
        TreeWorker& w = *worker_;
        const int32_t m = problemRows();
        const int32_t n = problemCols();
        const int32_t subRows = mip_->GetNumRows();
        const int32_t subCols = mip_->GetNumCols();
        // The solution may be larger than the sub-MIP; the extra rows and columns are ignored, as
        // the loops below stop at the sub-MIP's own counts.
        MIP_CHECK(s.GetNumRows() >= subRows && s.GetNumCols() >= subCols);
        MIP_CHECK(mapped_.GetNumRows() == m && mapped_.GetNumCols() == n);
        for (int32_t p = 0; p < subRows; ++p) {
            const int32_t i = rowOfPos_[static_cast<size_t>(p)];
            mapped_.GetKs()[i] = s.GetKsConst()[p];
            // The reverse of the shift in Build: with an offset of 6, a sub-MIP activity of 1
            // becomes 7 in the worker's row.
            mapped_.GetXs()[i] = s.GetXsConst()[p] + rowOffsets_[static_cast<size_t>(p)];
        }
        for (int32_t q = 0; q < subCols; ++q) {
            const int32_t j = colOfPos_[static_cast<size_t>(q)];
            mapped_.GetKx()[j] = s.GetKxConst()[q];
            mapped_.GetXx()[j] = s.GetXxConst()[q];
        }
        // A dropped free row takes its activity at the mapped point.
        const RowColData& keys = lpIndexed_ ? w.GetLpRowBounds() : w.GetLocalRowBounds();
        Matrix& rowMatrix = lpIndexed_ ? w.GetLpRowMatrix() : w.GetRowMatrix();
        rowMatrix.FlushPending();
        const double* xx = mapped_.GetXxConst();
        for (int32_t p = subRows; p < m; ++p) {
            const int32_t i = rowOfPos_[static_cast<size_t>(p)];
            // A dropped row that has bounds in the worker's store keeps the activity and status
            // preset by Build.
            if (keys.GetBoundKeys()[i] != VnlBndFr) continue;
            double activity = 0.0;
            const int64_t b = rowMatrix.GetBegins()[i];
            // This needs the complete point, so it runs after the columns are mapped. The row is
            // summed over all its entries, fixed columns included, and therefore needs no offset.
            for (int64_t e = b; e < b + rowMatrix.GetLengths()[i]; ++e)
                activity += rowMatrix.GetValues()[e] * xx[rowMatrix.GetIndices()[e]];
            mapped_.GetXs()[i] = activity;
            // A free row has no bound to rest at, so it is made basic.
            mapped_.GetKs()[i] = VnlStaBa;
        }
        if (lpIndexed_) {
            MIP_CHECK(w.GetLpRowBounds().GetCount() >= m && w.GetLpColBounds().GetCount() >= n);
            buildRensBasis(mapped_);
        }
        mapped_.SetDefined();
        mapped_.SetStatus(VnlSolStatIntFeas);
        // Returns a copy, so mapped_ stays with this object as the template for the next solution
        // to be mapped.
        return MipSolution(mapped_);
    });
}

// A basis for the mapped node-LP solution: the rows and columns farthest
// from their bounds become basic (integer columns inside their bounds count a
// hundred times their distance), at most one per LP row; the others move to
// the bound they sit at.
void SubMipBase::buildRensBasis(MipSolution& h) {
    TreeWorker& w = *worker_;
    const int32_t m = problemRows();
    const int32_t n = problemCols();
    const double tol = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    const RowColData& rows = w.GetLpRowBounds();
    const RowColData& cols = w.GetLpColBounds();
    LcgRandom& random = w.GetEnv()->GetRandom();
    const auto distance = [](uint8_t key, double lower, double upper, double x) {
        // An entry without bounds keeps the distance 1e30 and sorts ahead of the bounded ones,
        // save for values of that same size. A value slightly outside its bounds gives a negative
        // distance and sorts late.
        double d = 1e30;
        if (HasLowerBound(key)) d = std::min(d, x - lower);
        if (HasUpperBound(key)) d = std::min(d, upper - x);
        return d;
    };
    std::vector<std::pair<double, int32_t>> candidates;
    int8_t* ks = h.GetKs();
    int8_t* kx = h.GetKx();
    double* xs = h.GetXs();
    double* xx = h.GetXx();
    for (int32_t i = 0; i < m; ++i) {
        // Rows already at a bound are no candidates and keep their status. The others are made
        // superbasic for now, and the selection below raises some of them to basic.
        if (ks[i] != VnlStaBa && ks[i] != VnlStaSb) continue;
        const double d = distance(rows.GetBoundKeys()[i], rows.GetLowerBounds()[i], rows.GetUpperBounds()[i], xs[i]);
        const double u1 = random.NextDouble();
        const double u2 = random.NextDouble();
        // The random terms break ties. A row's extra can reach 0.001 but a column's only about
        // 1e-10, so among entries at nearly the same distance rows tend to come before columns.
        candidates.emplace_back(d + 0.001 * u1 + 1e-10 * u2, i);
        ks[i] = VnlStaSb;
    }
    for (int32_t j = 0; j < n; ++j) {
        if (kx[j] != VnlStaBa && kx[j] != VnlStaSb) continue;
        double d = distance(cols.GetBoundKeys()[j], cols.GetLowerBounds()[j], cols.GetUpperBounds()[j], xx[j]);
        // An integer column at 1 between 0 and 3 scores 100 and goes ahead of a row with a slack
        // of 50. The threshold leaves columns that practically sit on a bound unscaled.
        if (d > 1e-6 && IsIntegerType(cols.GetTypes()[j])) d *= 100.0;
        const double u3 = random.NextDouble();
        // Rows are coded as their index and columns as m plus theirs, the same coding that the
        // basis head receives below.
        candidates.emplace_back(d + 1e-10 * u3, m + j);
        kx[j] = VnlStaSb;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    int32_t* head = h.GetBasisHead();
    // With fewer candidates than rows, only that many basis positions are written.
    const auto basic = std::min<size_t>(candidates.size(), static_cast<size_t>(m));
    for (size_t k = 0; k < basic; ++k) {
        const int32_t e = candidates[k].second;
        head[k] = e;
        if (e < m)
            ks[e] = VnlStaBa;
        else
            kx[e - m] = VnlStaBa;
    }
    // Handles candidates that were not chosen. One close to a bound takes its status, a fixed one
    // is also set exactly to its bound, and one strictly inside stays superbasic.
    const auto settle = [tol](int8_t& status, uint8_t key, double lower, double upper, double& x) {
        if (status != VnlStaSb) return;
        if ((key == VnlBndLo || key == VnlBndRa) && std::fabs(x - lower) < tol)
            status = VnlStaLo;
        else if ((key == VnlBndUp || key == VnlBndRa) && std::fabs(x - upper) < tol)
            status = VnlStaUp;
        else if (key == VnlBndFx) {
            status = VnlStaFx;
            x = lower;
        }
    };
    for (int32_t i = 0; i < m; ++i)
        settle(ks[i], rows.GetBoundKeys()[i], rows.GetLowerBounds()[i], rows.GetUpperBounds()[i], xs[i]);
    for (int32_t j = 0; j < n; ++j)
        settle(kx[j], cols.GetBoundKeys()[j], cols.GetLowerBounds()[j], cols.GetUpperBounds()[j], xx[j]);
}

// The counters are added at every call, so a second call for the same solve would count its work
// twice. They are booked even when no statistics are asked for.
void SubMipBase::CopyBranchingStats(bool inferences, bool branchLogs, bool pseudoCosts) {
    Guarded([&] {
        MIP_CHECK(mip_ != nullptr);
        TreeWorker& w = *worker_;
        const Mip& sub = *mip_;
        const auto own = [&](int32_t i) { return sub.GetCounter(i, false); };
        if (!lpIndexed_) w.AddCounter(WorkerTreeLpIterations, own(MipHeurLpIterations));
        // The loop books everything twice, in the running totals at offset 0 and in the batch
        // counters at offset 60: heuristic LP iterations go to 56 and to 116.
        for (const int32_t base : {0, static_cast<int32_t>(WorkerBatchOffset)}) {
            w.AddCounter(base + WorkerHeurLpIterations, own(MipHeurLpIterations) + own(MipTreeLpIterations));
            w.AddCounter(base + WorkerDivingLpIterations, own(MipDivingLpIterations));
            // The tree iterations of the nested solve count both as heuristic and as sub-MIP
            // iterations, so these worker counters overlap and must not be summed. Adding the
            // nested solve's own sub-MIP counters carries the work of deeper levels upward.
            w.AddCounter(base + WorkerSubMipLpIterations, own(MipSubMipLpIterations) + own(MipTreeLpIterations));
            w.AddCounter(base + WorkerSubMipNodes, own(MipSubMipNodes) + own(MipSolvedNodes));
            w.AddCounter(base + WorkerSubMipRuns, 1);
        }
        if (!inferences && !branchLogs && !pseudoCosts) return;
        // A sub-MIP over the full problem passes on its statistics only at the root, an LP-indexed
        // one at any node.
        if (!lpIndexed_ && !w.IsAtRoot()) return;
        // The sub-MIP's rows, then its columns, at their worker positions;
        // node-LP cut rows have no problem row and are left out.
        const int32_t subRows = sub.GetNumRows();
        const int32_t subCols = sub.GetNumCols();
        const int32_t workerRows = w.GetNumRows();
        // Entries start at -1, and the rows of node-LP cuts keep that value, as a mark that they
        // have no counterpart in the problem.
        MemVector<int32_t> map(static_cast<size_t>(subRows) + static_cast<size_t>(subCols), -1,
                               MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipHeuristics));
        for (int32_t p = 0; p < subRows; ++p) {
            const int32_t r = rowOfPos_[static_cast<size_t>(p)];
            if (!lpIndexed_)
                map[static_cast<size_t>(p)] = r;
            else if (r < w.GetNumLpRows())
                map[static_cast<size_t>(p)] = w.GetLpToRowMap()[static_cast<size_t>(r)];
        }
        for (int32_t q = 0; q < subCols; ++q) {
            const int32_t c = colOfPos_[static_cast<size_t>(q)];
            // Columns are numbered after all of the worker's problem rows, not after the
            // sub-MIP's: with 10 problem rows, problem column 3 becomes 13. In the LP case the
            // position leads to an LP column first and from there to the problem column.
            map[static_cast<size_t>(subRows + q)] =
                workerRows + (lpIndexed_ ? w.GetLpToColMap()[static_cast<size_t>(c)] : c);
        }
        Mip& nested = *mip_;
        if (inferences) {
            // The same map serves all three kinds of statistics, and each kind is merged into both
            // stores that the worker holds for it.
            w.GetOwnInferences().Merge(nested.GetInference(), map);
            w.GetInferences().Merge(nested.GetInference(), map);
        }
        if (branchLogs) {
            w.GetOwnBranchLogs().Merge(nested.GetBranchLog(), map);
            w.GetBranchLogs().Merge(nested.GetBranchLog(), map);
        }
        if (pseudoCosts) {
            w.GetOwnPseudoCosts().Merge(nested.GetPseudoCost(), map);
            w.GetPseudoCosts().Merge(nested.GetPseudoCost(), map);
        }
    });
}

}  // namespace mipsolver
