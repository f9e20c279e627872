/*
 * Replaces the bounds of slack rows and structural columns with small artificial boxes for the
 * first phase of the dual simplex, and afterwards restores the real ones. Entering snapshots the
 * current point, then puts private bound arrays into both views and moves the nonbasic statuses
 * and values onto them. Leaving drops those arrays and maps each nonbasic variable back to a
 * status its real bound key permits, consulting the snapshot when the choice is open. Basic
 * variables are not moved by either mapping, so both directions request new primal values and a
 * new objective.
 */
#include <algorithm>
#include <cmath>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "simplex/dual/DualSimplex.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/dual/dualsimplex";

// The artificial box of the dual phase one by the real bound key: every
// nonbasic variable at the bound its reduced cost asks for makes the basis
// dual feasible.
void boxFor(uint8_t key, uint8_t& boxKey, double& lower, double& upper) {
    // A lower-bounded variable with reduced cost -3 contributes -3 at the box end 1, and one with
    // +3 contributes 0 at the end 0, so the objective over the boxes adds up the dual
    // infeasibilities. Ranged and fixed variables can be dual feasible with either sign, so they
    // take the default and collapse to [0, 0].
    switch (key) {
        case VnlBndLo: boxKey = VnlBndRa, lower = 0.0, upper = 1.0; break;
        case VnlBndUp: boxKey = VnlBndRa, lower = -1.0, upper = 0.0; break;
        case VnlBndFr: boxKey = VnlBndRa, lower = -1000.0, upper = 1000.0; break;
        default: boxKey = VnlBndFx, lower = 0.0, upper = 0.0; break;
    }
}

}  // namespace

void DualSimplex::installPhaseOneBox(FakeRowCol& view, int32_t category, int32_t line, int8_t* status, double* value,
                                     const double* dual) {
    const int32_t count = view.GetCount();
    SmartPtr<double> lower(*env_, category, kFile, line);
    SmartPtr<double> upper(*env_, category, kFile, line + 5);
    SmartPtr<char> keyBytes(*env_, category, kFile, line + 10);
    uint8_t* keys = reinterpret_cast<uint8_t*>(keyBytes.Get());
    const uint8_t* realKeys = view.GetBoundKeys();
    const double* realLower = view.GetLowerBounds();
    const double* realUpper = view.GetUpperBounds();
    int32_t keysChanged = 0, lowerChanged = 0, upperChanged = 0;
    for (int32_t i = 0; i < count; ++i) {
        boxFor(realKeys[i], keys[i], lower[i], upper[i]);
        // Differences are counted per array so that only arrays that really change become private.
        // If all variables are [0, infinity), keys and upper bounds are replaced while the lower
        // bounds stay shared.
        keysChanged += keys[i] != realKeys[i];
        lowerChanged += lower[i] != realLower[i];
        upperChanged += upper[i] != realUpper[i];
    }
    if (keysChanged > 0) view.MakePrivateBoundKeys(keys);
    if (lowerChanged > 0) view.MakePrivateLowerBounds(lower.Get());
    if (upperChanged > 0) view.MakePrivateUpperBounds(upper.Get());
    // Reached only when every variable is already fixed at zero, or there are none; statuses and
    // values then stay as they are.
    if (keysChanged + lowerChanged + upperChanged == 0) return;

    for (int32_t i = 0; i < count; ++i) {
        int8_t& st = status[i];
        if (st == VnlStaBa || st == VnlStaUn) continue;
        // Must precede the switch, so that a variable whose box is [0, 0] takes the value 0
        // whatever its status was.
        if (keys[i] == VnlBndFx) st = VnlStaFx;
        switch (st) {
            case VnlStaLo:
            case VnlStaFx: value[i] = lower[i]; break;
            case VnlStaUp: value[i] = upper[i]; break;
            case VnlStaSb:
                if (keys[i] == VnlBndRa) {
                    // Without a bound to sit on, the variable goes to the end its reduced cost
                    // favours: a free one with -0.5 goes to 1000, one with zero or more to -1000.
                    const bool toUpper = dual[i] < 0.0;
                    st = toUpper ? VnlStaUp : VnlStaLo;
                    value[i] = toUpper ? upper[i] : lower[i];
                } else {
                    value[i] = 0.0;
                }
                break;
            default: break;
        }
    }
}

void DualSimplex::EnterPhaseOneBounds() {
    Guarded([&] {
        const int32_t m = rows_;
        const int32_t n = cols_;
        // This snapshot is taken once per iteration count, so entering again at the same iteration
        // keeps the first one. The phase one snapshot below is overwritten at every entry.
        if (savedIteration_ != runRecord_.iteration) {
            StoreBasicValues();
            std::copy(solution_->GetXsConst(), solution_->GetXsConst() + m, savedRows_);
            std::copy(solution_->GetXxConst(), solution_->GetXxConst() + n, savedCols_);
            savedIteration_ = runRecord_.iteration;
        }
        // Has to happen before the boxes go in, because installing them overwrites the nonbasic
        // values that the way back needs.
        StoreBasicValues();
        std::copy(solution_->GetXsConst(), solution_->GetXsConst() + m, phaseOneRows_);
        std::copy(solution_->GetXxConst(), solution_->GetXxConst() + n, phaseOneCols_);

        installPhaseOneBox(*rowView_, PoolRows, 2252, solution_->GetKs(), solution_->GetXs(), solution_->GetY());
        installPhaseOneBox(*colView_, PoolColumns, 2272, solution_->GetKx(), solution_->GetXx(), solution_->GetRc());

        ResetPricing(rowView_, colView_, true, prmDb_->Value(VnlPrmDbSimTolPrim));
        runRecord_.Raise(SimCmdCalcPrimal);
        runRecord_.Raise(SimCmdCalcObj);
    });
}

// Expects the private arrays to be gone already, since the bounds read here must be the real ones.
// A status is first translated by key, with VnlStaUn marking an open choice, then open choices are
// settled, and the value is written last to match.
void DualSimplex::placeAfterPhaseOne(const FakeRowCol& view, int8_t* status, double* value, const double* dual,
                                     const double* entryValues, double tol) {
    const uint8_t* keys = view.GetBoundKeys();
    const double* lower = view.GetLowerBounds();
    const double* upper = view.GetUpperBounds();
    for (int32_t i = 0; i < view.GetCount(); ++i) {
        int8_t& st = status[i];
        if (st == VnlStaBa) continue;
        const uint8_t k = keys[i];
        const double d = dual[i];
        // A free variable may come back from a box end such as 1000; it has no bound to rest on
        // and returns to 0.
        if (k == VnlBndFr) {
            st = VnlStaSb;
            value[i] = 0.0;
            continue;
        }
        switch (st) {
            case VnlStaLo:
                st = HasLowerBound(k) ? VnlStaLo : (k == VnlBndUp ? VnlStaUp : VnlStaUn);
                break;
            case VnlStaUp:
                st = HasUpperBound(k) ? VnlStaUp : (k == VnlBndLo ? VnlStaLo : VnlStaUn);
                break;
            // Ranged variables were fixed by their box as well, so this status can meet a key that
            // is not fixed. A reduced cost within the tolerance decides nothing and leaves the
            // choice to the placement below.
            case VnlStaFx:
                if (k == VnlBndFx)
                    st = VnlStaFx;
                else if (d > tol && k == VnlBndLo)
                    st = VnlStaLo;
                else if (d < -tol && (k == VnlBndUp || k == VnlBndRa))
                    st = VnlStaUp;
                else
                    st = VnlStaUn;
                break;
            default: break;
        }
        if (st == VnlStaUn) {
            // Placed by its key; a boxed variable at the bound nearer to
            // where it stood when the box went in.
            if (k == VnlBndRa) {
                // The current value is only a box end and says nothing about the old position.
                // With bounds [2, 10] and an entry value of 5 the distances are 3 and 5, so lower
                // wins; a tie at 6 goes to upper.
                const double s = entryValues[i];
                st = std::fabs(lower[i] - s) < std::fabs(upper[i] - s) ? VnlStaLo : VnlStaUp;
            } else if (k == VnlBndFx || k == VnlBndLo) {
                st = VnlStaLo;
            } else if (k == VnlBndUp) {
                st = VnlStaUp;
            } else {
                st = VnlStaSb;
                value[i] = 0.0;
            }
        }
        if (st == VnlStaLo || st == VnlStaFx) value[i] = lower[i];
        if (st == VnlStaUp) value[i] = upper[i];
    }
}

void DualSimplex::LeavePhaseOneBounds(bool zeroBasicValues) {
    Guarded([&] {
        const double tol = prmDb_->Value(VnlPrmDbSimTolDual);
        const auto boxed = [](const FakeRowCol& view) {
            return view.HasPrivateLowerBounds() || view.HasPrivateUpperBounds() || view.HasPrivateBoundKeys();
        };
        // Without a box in either view, statuses and values are left alone and only pricing is
        // reset.
        if (boxed(*rowView_) || boxed(*colView_)) {
            for (FakeRowCol* view : {rowView_, colView_}) {
                // Both views are stripped before any placement, which reads its keys and bounds
                // through them.
                view->DropPrivateLowerBounds();
                view->DropPrivateUpperBounds();
                view->DropPrivateBoundKeys();
            }
            placeAfterPhaseOne(*rowView_, solution_->GetKs(), solution_->GetXs(), solution_->GetYsConst(),
                               phaseOneRows_, tol);
            placeAfterPhaseOne(*colView_, solution_->GetKx(), solution_->GetXx(), solution_->GetRcConst(),
                               phaseOneCols_, tol);
            runRecord_.Raise(SimCmdCalcPrimal);
            // The basic values still belong to the boxes, and the caller can have them cleared
            // here.
            if (zeroBasicValues) std::fill(solution_->GetXb(), solution_->GetXb() + rows_, 0.0);
            runRecord_.Raise(SimCmdCalcObj);
        }
        ResetPricing(&pricingRowView_, &pricingColView_, true, tol);
    });
}

}  // namespace mipsolver
