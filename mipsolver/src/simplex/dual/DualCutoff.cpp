/*
 * Turns the gap between an objective cut-off and the bound proved by the current duals into
 * tighter column bounds. A cheap pass over the stored reduced costs looks for a candidate; only if
 * one exists are the duals refined against the source costs, checked for feasibility and summed
 * into a bound on the objective. Accepted bounds are recorded in the list of changed columns and
 * the sparse vectors of new bounds, and written to the private column data. The source rows and
 * columns are only read here.
 */
#include <algorithm>
#include <cmath>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/dual/DualSimplex.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/dual/dualsimplex";

// Kinds of a listed changed column.
constexpr char kLowerChanged = 0;
constexpr char kUpperChanged = 1;
// The list holds one entry per column, so a column tightened on one side now and on the other in
// another call ends up with this kind.
constexpr char kBothChanged = 2;

}  // namespace

// Every dual feasible basis proves the lower bound L on the optimum; a column
// at its lower bound with reduced cost d > 0 cannot move more than
// (cut-off - L) / d without the objective passing the cut-off.
void DualSimplex::TightenByObjectiveCutoff() {
    Guarded([&] {
        // A phase-one or dual infeasible basis proves no bound on the objective, so nothing can be
        // derived from it.
        if (runRecord_.IsPending(SimCmdIsPhaseOne) || !runRecord_.IsPending(SimCmdIsDualFeas)) return;
        const double cutoff = prmDb_->Value(VnlPrmDbSimObjUpCut);
        // The negated comparison also leaves on a NaN cut-off; values from 1e20 upwards count as
        // no cut-off.
        if (!(cutoff < 1e20)) return;
        if (infoInt_ && infoInt_->MarkSet(VnlInfoIntIsDualized).Value() != 0) return;
        if (prmInt_->Value(VnlPrmIntObjSense) != 0) return;
        if (!sourceRows_ || !sourceCols_ || !privateRows_ || !privateCols_) return;

        StoreBasicValues();
        // The objective compared with below carries the transform's scale, so the cut-off has to
        // be brought to it first.
        const double c = transform_ ? cutoff * transform_->GetObjScale() : cutoff;
        const double z = runRecord_.objective;
        if (!(c > z + 1e-6)) return;

        const int32_t m = rows_;
        const int32_t n = cols_;
        const double tolP = prmDb_->Value(VnlPrmDbSimTolPrim);
        const double tolD = prmDb_->Value(VnlPrmDbSimTolDual);
        const uint8_t* keys = colView_->GetBoundKeys();
        const double* lower = colView_->GetLowerBounds();
        const double* upper = colView_->GetUpperBounds();
        const int8_t* ks = solution_->GetKsConst();
        const int8_t* kx = solution_->GetKxConst();

        // The new bound of column j at reduced cost d and gap, when it
        // tightens; the kind says which side.
        const auto newBound = [&](int32_t j, double d, double gap, double& bound, char& kind) {
            const uint8_t key = keys[j];
            // A fixed column has no room to lose, and a basic one is not resting at a bound from
            // which a step could be measured.
            if (key == VnlBndFx || kx[j] == VnlStaBa) return false;
            if (d > tolD && kx[j] == VnlStaLo && (key == VnlBndLo || key == VnlBndRa)) {
                // With lower bound 2, gap 6 and d = 3 the column can rise by at most 2, so its new
                // upper bound is 4.
                bound = lower[j] + gap / d;
                kind = kUpperChanged;
                // A column without an upper bound gains one whatever its size; a range must shrink
                // by more than tolP to be worth recording.
                return key == VnlBndLo || upper[j] - tolP > bound;
            }
            if (d < -tolD && kx[j] == VnlStaUp && (key == VnlBndUp || key == VnlBndRa)) {
                // Here d is negative, so the quotient lowers the bound: upper 10, gap 6 and d = -3
                // give a new lower bound of 8.
                bound = upper[j] + gap / d;
                kind = kLowerChanged;
                return key == VnlBndUp || bound > lower[j] + tolP;
            }
            return false;
        };

        // A quick look with the current duals before the exact ones are paid for.
        const double* rcNow = solution_->GetRcConst();
        const double quickGap = std::max(c - z, 0.0);
        double bound = 0.0;
        char kind = 0;
        bool candidate = false;
        for (int32_t j = 0; j < n && !candidate; ++j) candidate = newBound(j, rcNow[j], quickGap, bound, kind);
        if (!candidate) return;

        // Duals of the costs without perturbation or shifts.
        SmartPtr<double> y(*env_, PoolRows, kFile, 0);
        SmartPtr<double> ys(*env_, PoolRows, kFile, 0);
        SmartPtr<double> rc(*env_, PoolColumns, kFile, 0);
        // The refinement starts from copies, so the duals the run goes on using stay as they are.
        std::copy(solution_->GetYConst(), solution_->GetYConst() + m, y.Get());
        std::copy(solution_->GetYsConst(), solution_->GetYsConst() + m, ys.Get());
        std::copy(solution_->GetRcConst(), solution_->GetRcConst() + n, rc.Get());
        const double* rowCosts = sourceRows_->GetCosts();
        const double* colCosts = sourceCols_->GetCosts();
        RefineDualValues(rowCosts, colCosts, y.Get(), ys.Get(), rc.Get(), 1e-12);
        ComputeReducedCosts(rowCosts, colCosts, y.Get(), ys.Get(), rc.Get());

        // Sign rule for minimisation: at a lower bound d may not be negative, at an upper bound
        // not positive, and a basic variable needs d near zero. A fixed variable may have either
        // sign.
        const auto dualFeasible = [&](int8_t st, double d) {
            if (st == VnlStaSb) return false;
            if (d < -tolD && (st == VnlStaLo || st == VnlStaBa)) return false;
            if (d > tolD && (st == VnlStaUp || st == VnlStaBa)) return false;
            return true;
        };
        // One wrong sign is enough to void the lower bound, so the method gives up instead of
        // skipping that row or column.
        for (int32_t i = 0; i < m; ++i)
            if (!dualFeasible(ks[i], ys[i])) return;
        for (int32_t j = 0; j < n; ++j)
            if (!dualFeasible(kx[j], rc[j])) return;

        const auto atBound = [](int8_t st, double lo, double up) {
            if (st == VnlStaLo || st == VnlStaFx) return lo;
            if (st == VnlStaUp) return up;
            return 0.0;
        };
        const double* rowLower = rowView_->GetLowerBounds();
        const double* rowUpper = rowView_->GetUpperBounds();
        // The dual objective: the constant plus dual times bound for each nonbasic row and column.
        // Basic variables add nothing because their dual is zero up to the tolerance.
        double objectiveBound = objConstant_;
        for (int32_t i = 0; i < m; ++i) {
            const double x = atBound(ks[i], rowLower[i], rowUpper[i]);
            if (x != 0.0) objectiveBound += y[i] * x;
        }
        for (int32_t j = 0; j < n; ++j) {
            const double x = atBound(kx[j], lower[j], upper[j]);
            if (x != 0.0) objectiveBound += rc[j] * x;
        }
        // If the proved bound already reaches the cut-off the gap is 0, and a column with a large
        // enough reduced cost gets fixed where it stands.
        const double gap = std::max(c - objectiveBound, 0.0);

        // Checked before the first write, so that a throw leaves bounds and lists untouched.
        if (changedColumns_.Capacity() < n || newLowerBounds_.Capacity() < n || newUpperBounds_.Capacity() < n)
            ThrowInternalError();
        int32_t listed = changedColumnCount_;
        for (int32_t j = 0; j < n; ++j) {
            if (!newBound(j, rc[j], gap, bound, kind)) continue;
            SparseVector<double>& bounds = kind == kUpperChanged ? newUpperBounds_ : newLowerBounds_;
            bounds.Set(j, bound);
            const int32_t p = changedColumns_.PositionOf(j);
            if (p < 0) {
                changedColumns_.AppendNew(j, kind);
                ++listed;
            } else if (changedColumns_.Items()[p].value != kind) {
                changedColumns_.Items()[p].value = kBothChanged;
            }
            writeTightenedBound(j, bound, kind == kUpperChanged, tolP);
        }
        colView_->SyncElems();
        SetChangedColumnCount(listed);
    });
}

// Keeps bound and key in step: a column with only a lower bound of 2 that gets the upper bound 4
// becomes the range [2, 4]. Clamping against the opposite bound prevents an empty range.
void DualSimplex::writeTightenedBound(int32_t j, double bound, bool isUpper, double tolP) {
    RowColData& data = *privateCols_;
    const uint8_t key = data.GetBoundKeys()[j];
    if (isUpper) {
        if (HasLowerBound(key)) bound = std::max(bound, data.GetLowerBounds()[j]);
        data.SetUpperBound(j, bound);
        if (key == VnlBndLo) data.SetBoundKey(j, VnlBndRa);
        if (key == VnlBndFr) data.SetBoundKey(j, VnlBndUp);
    } else {
        if (HasUpperBound(key)) bound = std::min(bound, data.GetUpperBounds()[j]);
        data.SetLowerBound(j, bound);
        if (key == VnlBndUp) data.SetBoundKey(j, VnlBndRa);
        if (key == VnlBndFr) data.SetBoundKey(j, VnlBndLo);
    }
    const double lo = data.GetLowerBounds()[j];
    // A range narrower than tolP collapses onto its lower bound, so that both bounds agree exactly
    // once the key says fixed.
    if (data.GetBoundKeys()[j] == VnlBndRa && std::fabs(data.GetUpperBounds()[j] - lo) < tolP) {
        data.SetUpperBound(j, lo);
        data.SetBoundKey(j, VnlBndFx);
    }
}

}  // namespace mipsolver
