// The exchange of solutions and observed value ranges between the driver's
// master pools and a tree worker, and the status repair of an integer
// solution before it is stored.
#include <cfloat>
#include <cmath>

#include "mip/BranchCut.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "solution/MipSolutionPool.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// The status of one row or column of an integer solution made to agree with
// its value and the bound key.
int8_t adjustedStatus(int8_t status, uint8_t k, double lower, double upper, double value, double t) {
    const double lo = HasLowerBound(k) ? lower : -DBL_MAX;
    const double up = HasUpperBound(k) ? upper : DBL_MAX;
    const bool atLower = lo > value - t;
    const bool atUpper = up < value + t;
    switch (status) {
        case VnlStaFx:
            if (k == VnlBndFx) return status;
            if ((k == VnlBndLo || k == VnlBndRa) && atLower) return k == VnlBndRa && atUpper ? VnlStaUp : VnlStaLo;
            return (k == VnlBndUp || k == VnlBndRa) && atUpper ? VnlStaUp : VnlStaSb;
        case VnlStaLo:
            if (k == VnlBndUp) return atUpper ? VnlStaUp : VnlStaSb;
            if (k == VnlBndFr) return VnlStaSb;
            if (HasLowerBound(k)) return value > lo + t ? int8_t(VnlStaSb) : status;
            return status;
        case VnlStaUp:
            if (HasUpperBound(k)) return up > value + t ? int8_t(VnlStaSb) : status;
            if (k == VnlBndLo) return atLower ? VnlStaLo : VnlStaSb;
            if (k == VnlBndFr) return VnlStaSb;
            return status;
        default:
            return status;
    }
}

}  // namespace

void BranchCut::AdoptPoolIncumbent() {
    const int32_t n = primalPool_->GetNumSolutions();
    if (n <= 0) return;
    stats_.Int(MipStatistics::kIntSolutionsFound) += n;
    const double best = primalPool_->GetObjective(0);
    if (best < stats_.Db(MipStatistics::kDbIncumbent)) {
        tree_->SetIncumbentValue(best);
        SetDbStat(MipStatistics::kDbIncumbent, best);
    }
}

void BranchCut::AdjustSolutionStatuses(MipSolution& s) const {
    if (!s.IsDefined() || s.GetKind() == MipSolution::DualOnly) return;
    const double t = prmDb_.Value(VnlPrmDbSimTolPrim);
    const auto pass = [&](const RowColData& data, int32_t n, int8_t* keys, const double* values) {
        for (int32_t i = 0; i < n; ++i)
            keys[i] = adjustedStatus(keys[i], data.GetBoundKeys()[i], data.GetLowerBounds()[i],
                                     data.GetUpperBounds()[i], values[i], t);
    };
    pass(*rowData_, rows_, s.GetKs(), s.GetXsConst());
    pass(*colData_, cols_, s.GetKx(), s.GetXxConst());
}

void BranchCut::SyncPoolsToWorker(TreeWorker& w) {
    Guarded([&] {
        tree_->CollectWorkerUpdates(&w);
        MipSolutionPool& own = w.GetIncumbentPool();
        for (int32_t i = 0; i < primalPool_->GetNumSolutions(); ++i) {
            const MipSolution& s = *primalPool_->GetSolution(i);
            const double objective = primalPool_->GetObjective(i);
            if (own.HoldsExactly(s, objective)) continue;
            w.AddSolution(s, primalPool_->GetWhere(i), objective, true, false, false, false);
        }
        const auto offer = [&](MipSolutionPool& master, MipSolutionPool& mine) {
            for (int32_t i = 0; i < master.GetNumSolutions(); ++i) {
                const MipSolution& s = *master.GetSolution(i);
                if (mine.HoldsExactly(s, master.GetObjective(i))) continue;
                w.TryLpSolutionHeuristic(s, master.GetWhere(i), master.GetObjective(i), true, true, true);
            }
        };
        offer(*dualPool_, w.GetDualSolutionPool());
        offer(*farkasPool_, w.GetFarkasRayPool());
    });
}

void BranchCut::HarvestDualSolutions(TreeWorker& w) {
    // The walk is bounded by the pool being walked: the master pools keep at
    // most their capacity and may refuse or push out entries, which is no
    // fault.
    const auto harvest = [&](MipSolutionPool& from, MipSolutionPool& into, double offset) {
        for (int32_t m = 0; m < from.GetNumSolutions(); ++m) {
            into.Insert(*from.GetSolution(m), *rowData_, *colData_, offset, from.GetUserData(m), from.GetStamp(m),
                        from.GetWhere(m), true);
            if (m >= from.GetNumSolutions()) ThrowInternalError();
        }
    };
    harvest(w.GetNodeDualPool(), *dualPool_, objOffset_);
    harvest(w.GetNodeFarkasPool(), *farkasPool_, 0.0);
}

void BranchCut::PruneStaleDualSolutions() {
    // An entry is stale once it has gone unused for 500 processed nodes and
    // was fruitless more than 300 times. The workers keep no use stamps or
    // fruitless-use counts on stored dual solutions yet, so no entry can be
    // shown stale: the pools lose entries to their capacity only.
}

void BranchCut::MergeValueRanges(TreeWorker& w) {
    for (int32_t i = 0; i < rows_; ++i) {
        const auto k = static_cast<size_t>(i);
        rowMax_[k] = std::max(rowMax_[k], w.GetRowValueMax(i));
        rowMin_[k] = std::min(rowMin_[k], w.GetRowValueMin(i));
    }
    for (int32_t j = 0; j < cols_; ++j) {
        const auto k = static_cast<size_t>(j);
        colMax_[k] = std::max(colMax_[k], w.GetColValueMax(j));
        colMin_[k] = std::min(colMin_[k], w.GetColValueMin(j));
    }
}

}  // namespace mipsolver
