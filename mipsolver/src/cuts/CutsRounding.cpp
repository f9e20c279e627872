// Rounding: a base row, complemented to Σ a_j x'_j ≤ β over x' ≥ 0 with
// the slacks of its rows, becomes a Gomory mixed-integer cut, a
// mixed-integer rounding cut, a Chvátal-Gomory cut or a strengthened
// Chvátal-Gomory cut; the slacks are then written in the columns again.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "cuts/CutContext.h"
#include "cuts/Cuts.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// The post-processing of a derived row works with these tolerances, tighter
// than the solver's, since the row is still compared with the other slots.
constexpr double kPostIntegrality = 1e-6;
constexpr double kPostFeasibility = 1e-6;
constexpr double kPostThreshold = 1e-12;
// A row's slack at a point the solve accepts is nonnegative only to the
// round-off of its sum, relative to 1 + |side|. A cut that writes a slack
// back with a weight of at least kLargeSlackWeight, which enlarges that
// round-off past the cut's own, gives it this much room times the weight.
constexpr double kSlackRoundOff = 1e-9;
constexpr double kLargeSlackWeight = 100.0;

}  // namespace

double Cuts::roundCoefficient(int32_t k, double a, bool integer, double f0, double kStrong, double reach) {
    const double eps = context_.GetIntegralityTolerance();
    const double tau = dbSettings_[DbZeroTolerance];
    // A coefficient just below an integer is read as that integer, which
    // raises the cut's coefficient by the gap, times 1 / (1 - f0) for the
    // mixed-integer roundings: a point then breaks the cut by that much per
    // unit of its distance from the bound. Only a gap that the variable's
    // reach keeps within the integrality tolerance is read so: 582.00000027
    // times an equation over an integer of reach 1136, with f0 = 0.9985,
    // gave a cut the optimum broke by 0.11.
    double down = std::floor(a);
    const double gap = down + 1.0 - a;
    if (gap <= eps) {
        const double amplification = k == SlotGmi || k == SlotMir ? 1.0 / std::max(1.0 - f0, eps) : 1.0;
        if (reach < 0.0 || gap * reach * amplification <= eps) down += 1.0;
    }
    const double f = std::max(0.0, a - down);
    switch (k) {
        case SlotGmi:
            if (integer) return f <= f0 + tau ? -f : -(1.0 - f) * f0 / (1.0 - f0);
            return a > 0.0 ? -a : -a * f0 / (f0 - 1.0);
        case SlotMir:
            if (integer) return f > f0 + tau ? down + (f - f0) / (1.0 - f0) : down;
            return a < 0.0 ? a / (1.0 - f0) : 0.0;
        case SlotCg:
            if (integer) return std::fabs(down) < eps ? 0.0 : down;
            return 0.0;
        default:  // SlotStrongCg
            // The coefficient steps up by 1/(k + 1) where f passes f0 and
            // each boundary of the pieces after it, and a step up makes the
            // cut stronger: f within the integrality tolerance of a boundary
            // takes the piece below it. The fraction carries the round-off
            // of the row's weights (4.3e-7 past f0 in a sum over a cut of
            // coefficient 0.500000089 times 4.88), which the division by
            // 1 - f0 enlarges: measured against f0 alone, a base row that
            // an integer point meets with equality gave a cut that point
            // broke by a half.
            if (integer) {
                if (!(f > f0 + eps)) return down;
                return down + std::ceil(kStrong * (f - f0 - eps) / (1.0 - f0)) / (kStrong + 1.0);
            }
            return 0.0;
    }
}

int32_t Cuts::round(int32_t k) {
    SparseVector<double>& row = GetRow(k);
    const double eps = context_.GetIntegralityTolerance();
    const double tau = dbSettings_[DbZeroTolerance];
    const double beta = upper_[k];
    const double f0 = beta - std::floor(beta + eps);
    const bool cg = k == SlotCg || k == SlotStrongCg;
    if (k != SlotCg && !(f0 > 0.0)) ThrowInternalError();
    f0_[k] = f0;
    // Strengthened Chvátal-Gomory splits [0, 1) into k + 1 pieces; f0 is at
    // least the smallest accepted fraction, so k stays small and exact.
    const double kStrong = k == SlotStrongCg ? std::ceil(1.0 / f0 - eps) - 1.0 : 0.0;

    const RowColData& cols = columnBounds();
    const uint8_t* types = cols.GetTypes();
    for (int32_t p = row.Nnz() - 1; p >= 0; --p) {
        if (p >= row.Nnz()) continue;
        const IdxPair<double> e = row.Items()[p];
        bool integer = IsIntegerType(types[e.index]);
        if (integer) {
            // A distance from a fractional bound is not an integer.
            const int32_t r = recordOf_->PositionOf(e.index) >= 0 ? recordOf_->GetValue(e.index) : -1;
            if (r >= 0 && records_[r].vb < 0 && !isIntegral(records_[r].bound, eps))
                integer = false;
        }
        if (cg && !integer && e.value < 0.0) return StatusCgContinuous;
        // The transformed variable runs from 0 to the width of its range.
        const uint8_t key = cols.GetBoundKeys()[e.index];
        const double reach = HasLowerBound(key) && HasUpperBound(key)
                                 ? (key == VnlBndFx ? 0.0 : cols.GetUpperBounds()[e.index] - cols.GetLowerBounds()[e.index])
                                 : DBL_MAX;
        const double v = roundCoefficient(k, e.value, integer, f0, kStrong, reach);
        if (std::fabs(v) < tau)
            row.Remove(e.index);
        else
            row.Set(e.index, v);
    }
    sense_[k] = VnlBndUp;
    lower_[k] = -DBL_MAX;
    upper_[k] = k == SlotGmi ? -f0 : std::floor(beta + eps);
    return StatusUsable;
}

int32_t Cuts::substituteSlacks(int32_t k) {
    const int32_t base = k < SlotCg ? SlotBase : SlotFractionalBase;
    const bool cg = k == SlotCg || k == SlotStrongCg;
    const IntIndexList& list = *aggregated_[base];
    const SparseVector<int32_t>& sides = *aggregatedSides_[base];
    const SparseVector<double>& mult = *multipliers_[base];
    const double tau = dbSettings_[DbZeroTolerance];
    const double eps = context_.GetIntegralityTolerance();
    const double f0 = f0_[k];
    const double kStrong = k == SlotStrongCg ? std::ceil(1.0 / f0 - eps) - 1.0 : 0.0;
    const bool lp = nodeLp();
    const int32_t m = context_.GetNumRows();

    const Matrix& matrix = rowMatrix();
    const int64_t* begins = matrix.GetBegins();
    const int32_t* lengths = matrix.GetLengths();
    const int32_t* indices = matrix.GetIndices();
    const double* values = matrix.GetValues();
    SparseVector<double>& row = GetRow(k);

    int32_t status = StatusUsable;
    for (int32_t p = 0; p < list.Nnz() && status == StatusUsable; ++p) {
        const int32_t i = list.Items()[p];
        if (!lp && i >= m) ThrowInternalError();
        const int32_t side = sides.GetValue(i);
        const double mu = mult.GetValue(i) * scale_;
        const double e = side < 0 ? -mu : mu;
        const bool integer = isIntegralRow(i);
        if (cg && !integer && e < 0.0) return StatusCgSlack;
        const double f = roundCoefficient(k, e, integer, f0, kStrong, -1.0);
        if (!(std::fabs(f) >= tau)) continue;
        // The slack, F·s with s = A_i x − lower or s = upper − A_i x.
        const double sign = side < 0 ? 1.0 : -1.0;
        for (int64_t q = begins[i]; q < begins[i] + lengths[i]; ++q) {
            const int32_t j = indices[q];
            const int32_t r = writeCoefficient(k, j, row.GetValue(j) + sign * f * values[q]);
            if (r != 0) status = r;
        }
        const double sideTaken = sideValue(i, side < 0 ? -1 : 1);
        upper_[k] += side < 0 ? f * sideTaken : -f * sideTaken;
        // A weight of thousands on a narrow range row (2241 on a row of
        // sides 4.001 and 4.019, beside an equation over integers with
        // inexact coefficients, whose best point meets its rows only within
        // 1e-10) turns the slack's round-off into a cut that point breaks
        // by 2.5e-7; a node fixing every column at that point then ended
        // infeasible and a worse optimum was proved.
        if (std::fabs(f) >= kLargeSlackWeight)
            upper_[k] += std::fabs(f) * kSlackRoundOff * (1.0 + std::fabs(sideTaken));
    }
    if (std::fabs(upper_[k]) < tau) upper_[k] = 0.0;
    return status;
}

void Cuts::DeriveCut(int32_t k, bool retry, double multiplier) {
    if (k < SlotGmi || k > SlotStrongCg) return;
    if (!(multiplier > 0.0)) ThrowInternalError();
    const double saved = scale_;
    scale_ *= multiplier;
    const int32_t base = k < SlotCg ? SlotBase : SlotFractionalBase;
    SparseVector<double>& row = GetRow(k);
    row.Clear();
    status_[k] = status_[base];
    local_[k] = local_[base];
    sense_[k] = sense_[base];
    lower_[k] = HasLowerBound(sense_[base]) ? lower_[base] * multiplier : lower_[base];
    upper_[k] = HasUpperBound(sense_[base]) ? upper_[base] * multiplier : upper_[base];
    if (status_[k] == StatusUsable) {
        const SparseVector<double>& source = GetRow(base);
        for (int32_t p = 0; p < source.Nnz(); ++p)
            row.AppendNew(source.Items()[p].index, source.Items()[p].value * multiplier);
    }

    const RowColData& cols = columnBounds();
    auto post = [&](bool scaleFirst) {
        if (scaleFirst) {
            context_.ScaleRowToIntegral(row, sense_[k], lower_[k], upper_[k], cols, kPostIntegrality, kPostThreshold);
            context_.TightenRowCoefficients(row, sense_[k], lower_[k], upper_[k], cols, kPostFeasibility,
                                            kPostThreshold);
            status_[k] = CleanCoefficients(k);
        } else {
            status_[k] = CleanCoefficients(k);
            if (status_[k] != StatusUsable) return;
            context_.ScaleRowToIntegral(row, sense_[k], lower_[k], upper_[k], cols, kPostIntegrality, kPostThreshold);
            context_.TightenRowCoefficients(row, sense_[k], lower_[k], upper_[k], cols, kPostFeasibility,
                                            kPostThreshold);
        }
    };
    if (status_[k] == StatusUsable) Transform(k, retry);
    if (status_[k] == StatusUsable) status_[k] = round(k);
    // A rounded row without columns may still be a cut: its slacks give it
    // its columns back (a Gomory cut from a tableau row whose nonbasic
    // entries are all slacks), so only a row that stays empty fails.
    if (status_[k] == StatusUsable && row.Nnz() > 0) status_[k] = UndoTransformation(k);
    if (status_[k] == StatusUsable) status_[k] = substituteSlacks(k);
    if (status_[k] == StatusUsable && row.Nnz() == 0) status_[k] = StatusEmpty;
    if (status_[k] == StatusUsable) post(k == SlotGmi);

    if (status_[k] == StatusUsable) {
        ComputeStatistics(k);
        const double delta = context_.GetFeasibilityTolerance();
        if (stats_[k][StatViolation] < delta)
            status_[k] = StatusNotViolated;
        else if (stats_[k][StatViolation] < 100.0 * delta)
            status_[k] = StatusWeaklyViolated;
        else if (stats_[k][StatMinAbs] < dbSettings_[DbMinCoefficient])
            status_[k] = StatusSmallCoefficient;
        else if (stats_[k][StatMaxAbs] > dbSettings_[DbMaxCoefficient])
            status_[k] = StatusLargeCoefficient;
    }
    if (status_[k] == StatusUsable && nodeLp()) row.Relabel(context_.GetLpToColMap());
    scale_ = saved;
}

}  // namespace mipsolver
