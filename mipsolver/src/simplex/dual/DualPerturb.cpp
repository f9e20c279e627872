/*
 * Perturbs column costs against dual degeneracy, and later takes cost perturbations, cost shifts
 * and bound shifts out again. Perturb writes only to the column view's private costs, so removal
 * comes down to dropping that copy. RemovePerturbations does this and reports whether the stored
 * duals are still usable or must be recomputed. RemoveShifts calls it first, then moves shifted
 * bounds back in up to three partial steps before the caller's bounds are restored completely.
 * Work for the rest of the run is requested through flags on runRecord_, while perturbed_,
 * shifted_ and boundsShifted_ record what is still in force.
 */
#include <algorithm>
#include <cmath>
#include <ostream>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/EnvBase.h"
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
constexpr int32_t kDualSimplexModule = 7;

// Scale of a perturbation by how many more entries a column has than the
// sparsest eligible one: longer columns take larger amounts.
constexpr double kLengthFactor[11] = {1e-4, 0.01, 0.5, 1, 2, 5, 10, 20, 30, 40, 100};

// Bounds beyond these magnitudes count as missing.
constexpr double kBoundLimit = 1e10;

// How far each partial relaxation moves a shifted bound back.
constexpr double kRelaxStep[3] = {0.01, 0.1, 10.0};

// Whether a sorted sequence of magnitudes takes more than a quarter as many
// distinct nonzero values as there are columns.
bool costsTooVaried(double* a, int32_t n, int32_t cols) {
    // Sorts the caller's array in place, so its column order is lost afterwards.
    std::sort(a, a + n);
    int32_t distinct = 0;
    double previous = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        if (a[j] == 0.0) continue;
        // Each value is compared with its direct predecessor, not with the first of its group, so
        // a chain of steps of at most 1e-5 counts as one value however far it reaches.
        if (distinct == 0 || a[j] - previous > 1e-5) ++distinct;
        previous = a[j];
    }
    // With 8 columns, 2 distinct values give 8 > 8 and pass as uniform enough, while 3 give 12 >
    // 8. The 64-bit product cannot overflow.
    return 4 * static_cast<int64_t>(distinct) > cols;
}

// Tracks one common magnitude of a set of entries.
struct MagnitudeRange {
    double smallest = 0.0;
    double largest = 0.0;
    // Tells an empty range from one whose magnitudes are zero; without it the first value would be
    // compared with the initial zeros.
    bool any = false;
    void Fold(double v) {
        smallest = any ? std::min(smallest, v) : v;
        largest = any ? std::max(largest, v) : v;
        any = true;
    }
    // An exact comparison, and false for an empty range.
    bool Single() const { return any && smallest == largest; }
};

// A nonzero finite bound seen by the scale analysis: uniform stays true while
// every such bound has the magnitude of the first one.
void foldBound(double bound, double& reference, bool& uniform) {
    // Zero is skipped because a zero reference means that no bound has been seen yet. Signs do not
    // matter: -5 and 5 agree, 5 and 6 do not.
    if (bound == 0.0) return;
    if (reference == 0.0)
        reference = std::fabs(bound);
    else if (std::fabs(std::fabs(bound) - reference) > 1e-7)
        uniform = false;
}

}  // namespace

// Gives nonbasic columns with a usable bound a small random cost change, sized by cost, column
// length, type and branching weight. Basic columns are left out, so the changes do not alter the
// row duals: each one shows up only in its own column's reduced cost.
void DualSimplex::Perturb(const double* rowValues, const double* colValues) {
    Guarded([&] {
        int32_t level = perturbLevel_;
        if (level < 1) return;
        const int32_t m = rows_;
        const int32_t n = cols_;
        // Dropping the private costs first makes the new amounts start from the store's costs
        // instead of piling up on an earlier perturbation.
        colView_->DropPrivateCosts();
        // The store's costs: they stay put while the view's private copy changes.
        const double* c0 = colView_->GetCosts();
        const double tolDual = prmDb_->Value(VnlPrmDbSimTolDual);
        const double* rowScale = transform_ ? transform_->GetRowScales() : nullptr;
        const double* colScale = transform_ ? transform_->GetColScales() : nullptr;

        // f is the share of a column's own cost that becomes its amount; floorAmount is added so
        // that columns with zero cost are moved too.
        double f = 1e-5;
        double floorAmount = 100.0 * tolDual;
        if (level > 90) {
            f = 1e-3;
            floorAmount = 10000.0 * tolDual;
        }
        // Below level 50 neither value is replaced. cap then holds each amount at no more than
        // 1e-20, and the final size is left to the scaling loops further down.
        double cap = 1e-20;
        double small = 1e100;

        // Costs of many different magnitudes break ties by themselves.
        double avg = 0.0;
        // A hot start needs level 50 for this test, a cold start level 40. When it is skipped avg
        // stays 0 and has no influence on maxSize.
        if ((hotstart_ && level >= 50) || (!hotstart_ && level >= 40)) {
            SmartPtr<double> magnitudes(*env_, PoolColumns, kFile, 832);
            double sum = 0.0;
            int32_t counted = 0;
            for (int32_t j = 0; j < n; ++j) {
                const double a = std::fabs(colScale ? colScale[j] * colValues[j] : colValues[j]);
                magnitudes[j] = a;
                if (a != 0.0) {
                    sum += std::fabs(colValues[j]);
                    ++counted;
                }
            }
            // With no nonzero cost at all the average is taken as 1, which also avoids dividing by
            // zero.
            avg = counted > 0 ? sum / counted : 1.0;
            // From level 80 on the perturbation goes ahead even when the costs vary a lot.
            if (costsTooVaried(magnitudes.Get(), n, n) && level < 80) level = 0;
        }
        if (level < 1) return;

        const uint8_t* colKeys = colView_->GetBoundKeys();
        const double* colLower = colView_->GetLowerBounds();
        const double* colUpper = colView_->GetUpperBounds();
        const uint8_t* types = colView_->GetTypes();
        const double* weights = colView_->GetBranchWeights();
        const int32_t* lengths = colMatrix_->GetLengths();
        const int8_t* kx = solution_->GetKxConst();

        // Starting at 1 keeps the later division by wMax valid when the weights are all zero, and
        // weights below 1 are not scaled up.
        double wMax = 1.0;
        for (int32_t j = 0; j < n; ++j) wMax = std::max(wMax, weights[j]);
        int32_t nMin = m;
        bool anyLong = false;
        for (int32_t j = 0; j < n; ++j) {
            // Columns with one or two entries are ignored here; they would otherwise set the
            // minimum and push the shrink factor above 1.
            if (colKeys[j] == VnlBndFx || lengths[j] <= 2) continue;
            nMin = std::min(nMin, lengths[j]);
            anyLong = true;
        }
        // If the shortest of the longer columns has 6 entries, surplus lengths are halved: 3 / 6 =
        // 0.5.
        const double lengthShrink = anyLong && nMin > 0 ? 3.0 / nMin : 1.0;

        if (level >= 50) {
            // Scale analysis: a problem whose bounds and entries take one
            // magnitude each is highly degenerate and gets larger amounts.
            cap = 1e-8;
            bool uniform = true;
            double rb = 0.0;
            double cb = 0.0;
            const auto fold = [&](uint8_t key, double value, double lo, double up, double& reference) {
                // Values of fixed rows and columns say nothing about how large a change may be.
                // For the others cap follows the largest value, and small the smallest one above
                // 1e-5, so that near-zero noise cannot drive it down.
                if (key != VnlBndFx) {
                    cap = std::max(cap, value);
                    if (value > 1e-5) small = std::min(small, value);
                }
                // Rows and columns each have their own reference magnitude but share one uniform
                // flag, so a deviation on either side ends the special case.
                if (HasLowerBound(key) && lo > -kBoundLimit) foldBound(lo, reference, uniform);
                if (HasUpperBound(key) && up < kBoundLimit) foldBound(up, reference, uniform);
            };
            const uint8_t* rowKeys = rowView_->GetBoundKeys();
            const double* rowLower = rowView_->GetLowerBounds();
            const double* rowUpper = rowView_->GetUpperBounds();
            for (int32_t i = 0; i < m; ++i) {
                const double r = rowScale ? rowScale[i] : 1.0;
                fold(rowKeys[i], std::fabs(r * rowValues[i]), rowLower[i] * r, rowUpper[i] * r, rb);
            }
            for (int32_t j = 0; j < n; ++j) {
                const double c = colScale ? colScale[j] : 1.0;
                fold(colKeys[j], std::fabs(colValues[j]), colLower[j] * c, colUpper[j] * c, cb);
            }
            if (uniform) {
                MagnitudeRange negative;
                MagnitudeRange positive;
                const int64_t* begins = colMatrix_->GetBegins();
                const int32_t* index = colMatrix_->GetIndices();
                const double* value = colMatrix_->GetValues();
                for (int32_t j = 0; j < n; ++j) {
                    if (colKeys[j] == VnlBndFx) continue;
                    for (int64_t e = begins[j]; e < begins[j] + lengths[j]; ++e) {
                        double v = value[e];
                        if (v == 0.0) continue;
                        // Scaling would hide equal magnitudes, so the row and column factors are
                        // divided out before entries are compared.
                        if (rowScale && colScale) v /= rowScale[index[e]] * colScale[j];
                        (v < 0.0 ? negative : positive).Fold(std::fabs(v));
                    }
                }
                // Needs both signs among the entries, since an empty range is not single. With f =
                // 1e-5 and a largest bound magnitude of 0.5, f becomes min(1e-3, 5e-4) = 5e-4; it
                // never grows more than a hundredfold.
                if (negative.Single() && positive.Single()) f = std::max(f, std::min(100.0 * f, 0.001 * std::max(rb, cb)));
            }
            cap = std::min(cap, small / f);
            const int32_t earlier = history_->RaisedTotal(SimCmdPerturb);
            // Repeated perturbations get smaller: after two earlier ones the cap is divided by 40.
            if (earlier > 0) cap /= 20.0 * earlier;
            if (hotstart_) cap /= 5.0;
        }

        if (!colView_->HasPrivateCosts()) colView_->MakePrivateCosts(nullptr);
        // q is the smallest size worth applying and maxSize the largest. With tolDual = 1e-6, f =
        // 1e-5 and avg = 200, q is 5e-8 and maxSize is max(1e-3, 2e-3) = 2e-3.
        const double q = std::min(0.05 * tolDual, f);
        const double maxSize = std::min(0.1, std::max(1000.0 * tolDual, f * avg));

        const auto lowerUsable = [&](int32_t j) {
            return (colKeys[j] == VnlBndLo || colKeys[j] == VnlBndRa) && colLower[j] > -kBoundLimit;
        };
        const auto upperUsable = [&](int32_t j) {
            return (colKeys[j] == VnlBndUp || colKeys[j] == VnlBndRa) && colUpper[j] < kBoundLimit;
        };
        // The length range covers just the columns the main loop can perturb. If there are none,
        // cMin stays above cMax, h becomes 0 and the main loop changes nothing.
        int32_t cMin = m;
        int32_t cMax = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (colKeys[j] == VnlBndFx || kx[j] == VnlStaBa || !(lowerUsable(j) || upperUsable(j))) continue;
            cMin = std::min(cMin, lengths[j]);
            cMax = std::max(cMax, lengths[j]);
        }
        // When lengths differ by 3 or more, a surplus of up to 3 entries still gets the first
        // length factor.
        const int32_t h = cMax - cMin >= 3 ? 3 : 0;
        // Offsets the tiny first length factor when even the sparsest column is not short. For
        // cMin = 4, v is 0.5 / 1e-4 = 5000, so a column of that length ends up with 5000 * 1e-4 =
        // 0.5.
        double v = 1.0;
        if (cMin >= 9)
            v = kLengthFactor[8] / kLengthFactor[0];
        else if (cMin >= 6)
            v = kLengthFactor[5] / kLengthFactor[0];
        else if (cMin >= 3)
            v = kLengthFactor[2] / kLengthFactor[0];

        LcgRandom& random = env_->GetRandom();
        int32_t perturbedColumns = 0;
        for (int32_t j = 0; j < n; ++j) {
            const uint8_t key = colKeys[j];
            if (key == VnlBndFx || kx[j] == VnlStaBa) continue;
            const double e = colValues[j];
            // With cap = 100, e = 10, f = 1e-5 and floorAmount = 1e-4 this is min(100, 20e-5 +
            // 1e-4) = 3e-4, apart from the negligible 1e-9.
            const double amount = std::min(cap, (0.1 * cap + std::fabs(e) + 1e-9) * f + floorAmount);
            double limit = 0.1 * small + floorAmount;
            double g;
            if (lowerUsable(j)) {
                // Two draws per column in a fixed order; changing their number or order changes
                // the amounts of the columns that follow. A draw of 0.4 gives 0.7 of the amount.
                const double r1 = random.NextDouble();
                const double r2 = random.NextDouble();
                g = (0.5 * r1 + 0.5) * amount;
                limit = (0.5 * r2 + 0.5) * limit;
            } else if (upperUsable(j)) {
                const double r1 = random.NextDouble();
                const double r2 = random.NextDouble();
                // A column with only a usable upper bound gets a negative change, which pushes its
                // reduced cost towards the sign that is feasible at that bound.
                g = -(0.5 * r1 + 0.5) * amount;
                limit = -(0.5 * r2 + 0.5) * limit;
            } else {
                continue;
            }
            if (g == 0.0) continue;

            int32_t extra = std::max(0, lengths[j] - cMin);
            // With cMin = 6, h = 3 and lengthShrink = 0.5, a column of 26 entries has a surplus of
            // 20, which shrinks to 10; the factor is then entry 10 - 3 = 7, that is 20.
            if (extra > h) extra = std::max(h, static_cast<int32_t>(std::trunc(extra * lengthShrink)));
            // Continuous columns close to the shortest length get half the first length factor.
            // This branch needs h = 3, because the surplus is never negative.
            if (extra < h && (types[j] == VnlVarTypeCont || types[j] == VnlVarTypeSemiCont)) {
                g *= v * 5e-5;
            } else {
                g *= v * kLengthFactor[std::min(10, std::max(0, extra - h))];
                g = std::min(g, limit);
            }
            // An infinite amount would never leave the shrinking loop below, and a NaN would end
            // up in the costs.
            if (!std::isfinite(g)) continue;
            // Zero has to be kept out as well, since multiplying it by 10 would never get it past
            // q.
            if (g != 0.0) {
                // Powers of ten bring the amount into range while keeping its random digits: with
                // q = 5e-8, 2e-9 grows to 2e-7; with maxSize = 1e-3, 0.05 drops to 5e-4.
                if (std::fabs(g) <= q) {
                    while (std::fabs(g) <= q) g *= 10.0;
                } else {
                    while (std::fabs(g) > maxSize) g *= 0.1;
                }
            }
            // Columns with an integrality requirement get more, in proportion to their branching
            // weight: up to three times for binaries and twice for general integers. This comes
            // after the size loops, so the result may lie outside their range.
            if (types[j] == VnlVarTypeBin)
                g *= 3.0 * weights[j] / wMax;
            else if (types[j] == VnlVarTypeInt || types[j] == VnlVarTypeSemiInt)
                g *= 2.0 * weights[j] / wMax;
            if (e == 0.0 && g > 1e-6) g /= 10.0;
            // At an upper bound the reduced cost must not be positive, so a raise, which a range
            // column gets by default, is turned into a reduction.
            if (kx[j] == VnlStaUp && g > 0.0) g = -g;
            if (g != 0.0) {
                colView_->SetCost(j, c0[j] + g);
                ++perturbedColumns;
            }
        }
        // Without a changed cost the stored duals remain valid, so no recomputation is requested
        // and perturbed_ is not set.
        if (perturbedColumns == 0) return;

        logEnv_->Log(VnlStrInfo, kDualSimplexModule) << "Perturbing the problem" << '\n' << std::flush;
        // The stored objective, duals and reduced costs belong to the old costs from here on, so
        // they are requested anew along with a fresh feasibility check.
        for (const int32_t flag : {SimCmdPerturb, SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual,
                                   SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
            runRecord_.Raise(flag);
        perturbed_ = true;
        if (!colView_->HasPrivateCosts()) colView_->MakePrivateCosts(nullptr);
        if (!rowView_->HasPrivateCosts()) rowView_->MakePrivateCosts(nullptr);
    });
}

// For changed costs only: the primal values do not depend on them and are not requested.
void DualSimplex::requestDualRecomputation() {
    for (const int32_t flag : {SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCalcObj, SimCmdCheckDualFeas})
        runRecord_.Raise(flag);
}

// Returns true when the stored duals can still be used, which includes the case that there was
// nothing to remove, and false when a recomputation has been requested.
bool DualSimplex::RemovePerturbations(double tol) {
    return Guarded([&] {
        bool result = true;
        if (perturbed_ || shifted_) {
            // A perturbation changes many costs at once, so the duals are simply recomputed;
            // shifts alone are first corrected in place.
            if (perturbed_) {
                requestDualRecomputation();
                result = false;
            } else {
                result = takeOutCostShifts(tol);
            }
            if (perturbed_) runRecord_.Raise(SimCmdRemovePerturb);
            if (shifted_) runRecord_.Raise(SimCmdRemoveShifts);
            if (perturbed_ && shifted_)
                logEnv_->Log(VnlStrInfo, kDualSimplexModule) << "Removing perturbations and shifts" << '\n'
                                                             << std::flush;
            else if (perturbed_)
                logEnv_->Log(VnlStrInfo, kDualSimplexModule) << "Removing perturbations" << '\n' << std::flush;
            // Must come after takeOutCostShifts, which finds the shifts as the difference between
            // the private costs and the store's.
            colView_->DropPrivateCosts();
            rowView_->DropPrivateCosts();
            shifted_ = false;
            perturbed_ = false;
        }
        runRecord_.Clear(SimCmdRemovePerturb);
        return result;
    });
}

// Subtracts each cost shift from the matching dual and checks that the result is still feasible.
// It stops at the first failure with the arrays partly corrected, which is acceptable only because
// a full recomputation is requested at the same time.
bool DualSimplex::takeOutCostShifts(double tol) {
    // The views' stores hold the costs without shifts: the caller's, or the
    // private copies made of them.
    const double tolDual = prmDb_->Value(VnlPrmDbSimTolDual);
    const double* rowCosts = rowView_->GetCosts();
    const double* rowPlain = rowView_->GetSource()->GetCosts();
    double* y = solution_->GetY();
    for (int32_t i = 0; i < rows_; ++i) {
        const double d = rowCosts[i] - rowPlain[i];
        if (d == 0.0) continue;
        y[i] -= d;
        if (std::fabs(d) > tol) {
            requestDualRecomputation();
            return false;
        }
    }
    const double* colCosts = colView_->GetCosts();
    const double* colPlain = colView_->GetSource()->GetCosts();
    const int8_t* kx = solution_->GetKxConst();
    double* rc = solution_->GetRc();
    for (int32_t j = 0; j < cols_; ++j) {
        const double d = colCosts[j] - colPlain[j];
        if (d == 0.0) continue;
        rc[j] -= d;
        bool feasible;
        // A nonbasic shift affects just its own reduced cost, so the sign test for its status
        // decides. A basic shift feeds into the row duals and through them into other reduced
        // costs, so it is tolerated only up to tol.
        switch (kx[j]) {
            case VnlStaBa: feasible = std::fabs(d) <= tol; break;
            case VnlStaLo: feasible = rc[j] >= -tolDual; break;
            case VnlStaUp: feasible = rc[j] <= tolDual; break;
            default: feasible = std::fabs(rc[j]) <= tolDual; break;
        }
        if (!feasible) {
            requestDualRecomputation();
            return false;
        }
    }
    return true;
}

// Returns the number of statuses changed by the complete restoration, and 0 after a partial step
// or when no bounds were shifted. After a partial step boundsShifted_ stays true, so a later call
// carries on from there.
int32_t DualSimplex::RemoveShifts(bool finalOnly) {
    return Guarded([&] {
        if (!boundsShifted_) {
            runRecord_.Clear(SimCmdRemoveShifts);
            return 0;
        }
        StoreBasicValues();
        // The result can be ignored because the flags for recomputing the duals are raised below
        // in any case.
        RemovePerturbations(1e-10);
        // Gradually first, so that the basis stays nearly feasible; completely
        // once a relaxation finds nothing left to move.
        bool complete = true;
        // The attempt count is tested before it indexes kRelaxStep, which has three entries.
        // finalOnly skips the gradual stage altogether.
        if (!finalOnly && relaxAttempts_ < 3 && privateRows_ && privateCols_ &&
            relaxShiftedBounds(kRelaxStep[relaxAttempts_]) > 0) {
            ++relaxAttempts_;
            complete = false;
        }
        const int32_t repaired = complete ? restoreCallerBounds() : 0;
        rowView_->SyncElems();
        colView_->SyncElems();
        for (const int32_t flag :
             {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
            runRecord_.Raise(flag);
        // Only when the caller's bounds are back in place; after a partial step shifted bounds are
        // still in use.
        if (complete) LeavePhaseOneBounds(true);
        runRecord_.Clear(SimCmdIsPhaseOne);
        runRecord_.Clear(SimCmdRemoveShifts);
        return repaired;
    });
}

// Moves shifted bounds that nonbasic variables rest on back towards the caller's by at most step,
// and returns the number of moves, in which a variable can count twice. Zero tells RemoveShifts to
// restore everything.
int32_t DualSimplex::relaxShiftedBounds(double step) {
    const double tolD = prmDb_->Value(VnlPrmDbSimTolDual);
    int32_t moved = 0;
    const auto relaxSide = [&](const FakeRowCol& view, RowColData& shiftedData, const RowColData& caller, int8_t* status,
                               double* value, const double* dual) {
        const uint8_t* callerKeys = caller.GetBoundKeys();
        const double* callerLower = caller.GetLowerBounds();
        const double* callerUpper = caller.GetUpperBounds();
        for (int32_t i = 0; i < view.GetCount(); ++i) {
            const uint8_t ck = callerKeys[i];
            const double d = dual[i];
            int8_t& st = status[i];
            bool handled = false;
            uint8_t key = view.GetBoundKeys()[i];
            double lower = view.GetLowerBounds()[i];
            // Applies where the bound in use is tighter than the caller's, or the caller has none,
            // and the variable rests on it.
            if (HasLowerBound(key) && (!HasLowerBound(ck) || lower > callerLower[i]) &&
                (st == VnlStaLo || st == VnlStaFx)) {
                // With a caller's bound of 0 and a shifted one of 0.05, a step of 0.01 gives 0.04
                // and a step of 0.1 stops at 0.
                double newLower = lower - step;
                if (HasLowerBound(ck)) newLower = std::max(newLower, callerLower[i]);
                shiftedData.SetLowerBound(i, newLower);
                if (key == VnlBndFx) {
                    // Relaxing one side of a fixed variable turns it into a range, so it needs a
                    // definite side, chosen by the sign of its dual.
                    if (st == VnlStaFx) st = d > tolD ? VnlStaLo : VnlStaUp;
                    shiftedData.SetBoundKey(i, VnlBndRa);
                } else if (HasUpperBound(ck) && d < tolD) {
                    st = VnlStaUp;
                    value[i] = view.GetUpperBounds()[i];
                    ++moved;
                }
                if (st == VnlStaLo) {
                    value[i] = newLower;
                    ++moved;
                }
                handled = true;
            }
            key = view.GetBoundKeys()[i];
            const double upper = view.GetUpperBounds()[i];
            // Mirror image of the lower side. A variable that the first block has just placed at
            // its upper bound can have that bound relaxed here in the same pass.
            if (HasUpperBound(key) && (!HasUpperBound(ck) || callerUpper[i] > upper) &&
                (st == VnlStaUp || st == VnlStaFx)) {
                double newUpper = upper + step;
                if (HasUpperBound(ck)) newUpper = std::min(newUpper, callerUpper[i]);
                shiftedData.SetUpperBound(i, newUpper);
                if (key == VnlBndFx) {
                    if (st == VnlStaFx) st = d < -tolD ? VnlStaUp : VnlStaLo;
                    shiftedData.SetBoundKey(i, VnlBndRa);
                } else if (HasLowerBound(ck) && d > -tolD) {
                    st = VnlStaLo;
                    value[i] = view.GetLowerBounds()[i];
                    ++moved;
                }
                if (st == VnlStaUp) {
                    value[i] = newUpper;
                    ++moved;
                }
                continue;
            }
            // Without this the reset below would overwrite the lower bound that was just relaxed.
            if (handled) continue;
            // Neither bound is relaxed: the variable gets the caller's bounds back.
            shiftedData.SetBoundKey(i, ck);
            shiftedData.SetLowerBound(i, callerLower[i]);
            shiftedData.SetUpperBound(i, callerUpper[i]);
            // Only a fixed status that no longer matches the caller's key needs a new one.
            if (ck == VnlBndFx || st != VnlStaFx) continue;
            if (ck == VnlBndRa) {
                // A dual this close to zero gives no reliable sign, so the nearer bound wins and a
                // tie goes to the upper one.
                if (std::fabs(d) < 0.01 * tolD)
                    st = std::fabs(value[i] - callerLower[i]) < std::fabs(callerUpper[i] - value[i]) ? VnlStaLo
                                                                                                  : VnlStaUp;
                else if (d > 0.0)
                    st = VnlStaLo;
                else if (d < 0.0)
                    st = VnlStaUp;
            } else if (ck == VnlBndLo) {
                st = VnlStaLo;
            } else if (ck == VnlBndUp) {
                st = VnlStaUp;
            } else {
                // Without bounds there is nothing to rest on, so the variable keeps its present
                // value.
                st = VnlStaSb;
                continue;
            }
            if (st == VnlStaLo) value[i] = callerLower[i];
            if (st == VnlStaUp) value[i] = callerUpper[i];
        }
    };
    // Row slack duals play the same part for rows as reduced costs do for columns.
    relaxSide(*rowView_, *privateRows_, *sourceRows_, solution_->GetKs(), solution_->GetXs(), solution_->GetYsConst());
    relaxSide(*colView_, *privateCols_, *sourceCols_, solution_->GetKx(), solution_->GetXx(), solution_->GetRcConst());
    return moved;
}

// Puts the caller's bounds back and returns how many nonbasic statuses had to change to match
// them.
int32_t DualSimplex::restoreCallerBounds() {
    // The caller's table is the one the next runs read: they start without
    // bound shifting.
    const_cast<PrmIntTable*>(prmInt_)->Entry(VnlPrmIntInternal1).value = 0;
    // All four views are redirected before the private copies are released, so that none is left
    // reading from them.
    rowView_->SetSource(sourceRows_);
    colView_->SetSource(sourceCols_);
    pricingRowView_.SetSource(sourceRows_);
    pricingColView_.SetSource(sourceCols_);
    releasePrivateCopies();
    ResetPricing(&pricingRowView_, &pricingColView_, true, prmDb_->Value(VnlPrmDbSimTolDual));

    int32_t repaired = 0;
    const auto repair = [&](const RowColData& caller, int8_t* status, double* value) {
        const uint8_t* keys = caller.GetBoundKeys();
        const double* lower = caller.GetLowerBounds();
        const double* upper = caller.GetUpperBounds();
        for (int32_t i = 0; i < caller.GetCount(); ++i) {
            const uint8_t k = keys[i];
            int8_t& st = status[i];
            // A status fits if the caller's key has the bound it names. Other statuses, such as
            // basic, are left alone by the repair.
            const bool fits = (st == VnlStaFx && k == VnlBndFx) || (st == VnlStaLo && HasLowerBound(k)) ||
                              (st == VnlStaUp && HasUpperBound(k));
            if (!fits && (st == VnlStaFx || st == VnlStaLo || st == VnlStaUp)) {
                if (k == VnlBndLo || k == VnlBndFx)
                    st = VnlStaLo;
                else if (k == VnlBndRa)
                    st = std::fabs(value[i] - lower[i]) < std::fabs(upper[i] - value[i]) ? VnlStaLo : VnlStaUp;
                else if (k == VnlBndUp)
                    st = VnlStaUp;
                else
                    st = VnlStaSb;
                ++repaired;
            }
            // Done for fitting statuses too: the status may be right while the value still sits on
            // the shifted bound. Such moves are not counted as repairs.
            if (st == VnlStaLo || st == VnlStaFx) value[i] = lower[i];
            if (st == VnlStaUp) value[i] = upper[i];
        }
    };
    repair(*sourceRows_, solution_->GetKs(), solution_->GetXs());
    repair(*sourceCols_, solution_->GetKx(), solution_->GetXx());
    // From here on RemoveShifts returns at once with 0.
    boundsShifted_ = false;
    return repaired;
}

}  // namespace mipsolver
