// Base rows: the weighted sum of a few rows of the node LP (or of the
// problem), written as Σ a_j x_j + Σ e_i s_i = β with s_i ≥ 0 the slack of
// row i measured from the side used. The coefficient vector holds the a_j, the
// upper side β; the slacks stay implicit in the list of aggregated rows and
// their sides, and are put back after rounding.

#include <cfloat>
#include <cmath>

#include "cuts/CutContext.h"
#include "cuts/Cuts.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// A base row whose rows hold more nonzeros than this many maximal cut
// lengths would take too long to aggregate for the cut it can give.
constexpr int32_t kAggregationLengthFactor = 6;
// Weight of a cancelling multiplier whose leftover could not be relaxed
// against a bound: it counts for more in the shifted multiplier.
constexpr double kUnrelaxableWeight = 3.0;

bool sameBounds(uint8_t k1, double l1, double u1, uint8_t k2, double l2, double u2) {
    if (k1 != k2) return false;
    if (HasLowerBound(k1) && l1 != l2) return false;
    if (HasUpperBound(k1) && u1 != u2) return false;
    return true;
}

}  // namespace

int32_t Cuts::problemRowOf(int32_t i) const {
    const int32_t r = context_.GetLpToRowMap()[i];
    return r >= 0 && r < context_.GetNumRows() ? r : -1;
}

bool Cuts::isIntegralRow(int32_t i) const {
    if (!nodeLp()) return i < context_.GetNumRows() && context_.IsIntegralRow(i);
    const int32_t r = problemRowOf(i);
    return r >= 0 && context_.IsIntegralRow(r);
}

void Cuts::TightenBoundsFromSlot(int32_t k, int32_t& count) {
    if (status_[k] != StatusUsable) return;
    const bool base = k < 2;
    const int32_t sides = base ? k + 2 : k;
    // A usable derived row is over problem columns already.
    context_.TightenBoundsFromRow(GetRow(k), sense_[sides], lower_[sides], upper_[sides], nodeLp(),
                                  base && nodeLp(), count);
    // The bounds the kept choices read may have moved.
    forgetBoundChoices();
}

double Cuts::sideValue(int32_t i, int32_t side) const {
    const RowColData& rows = rowBounds();
    const double eps = context_.GetIntegralityTolerance();
    if (side < 0) {
        const double v = rows.GetLowerBounds()[i];
        return isIntegralRow(i) ? std::ceil(v - eps) : v;
    }
    const double v = rows.GetUpperBounds()[i];
    return isIntegralRow(i) ? std::floor(v + eps) : v;
}

void Cuts::BuildBaseRow(int32_t k) {
    status_[k] = StatusUsable;
    aggregateRows(k);
    if (status_[k] != StatusUsable) return;
    ComputeStatistics(k);
    if (stats_[k][StatMinAbs] < dbSettings_[DbMinCoefficient])
        status_[k] = StatusSmallCoefficient;
    else if (stats_[k][StatMaxAbs] > dbSettings_[DbMaxCoefficient])
        status_[k] = StatusLargeCoefficient;
}

void Cuts::aggregateRows(int32_t k) {
    SparseVector<double>& mult = *multipliers_[k];
    SparseVector<double>& row = GetRow(k);
    IntIndexList& list = *aggregated_[k];
    SparseVector<int32_t>& sides = *aggregatedSides_[k];
    const int32_t rangeSlot = k + 2;
    const bool lp = nodeLp();
    const double relaxTol = dbSettings_[DbRelaxTolerance];
    const double failTol = dbSettings_[DbFailTolerance];
    const double zeroTol = dbSettings_[DbZeroTolerance];

    list.Clear();
    sides.Clear();
    row.Clear();
    sense_[k] = VnlBndUp;
    lower_[k] = 0.0;
    upper_[k] = 0.0;
    double rangeLower = 0.0;
    double rangeUpper = 0.0;
    bool hasRangeLower = true;
    bool hasRangeUpper = true;

    const Matrix& matrix = rowMatrix();
    const int64_t* begins = matrix.GetBegins();
    const int32_t* lengths = matrix.GetLengths();
    const int32_t* indices = matrix.GetIndices();
    const double* values = matrix.GetValues();
    const int32_t* problemLengths = context_.GetRowMatrix().GetLengths();
    const int32_t numRows = lp ? context_.GetNumLpRows() : context_.GetNumRows();

    // Multipliers too small to matter leave the vector; the others list
    // their rows.
    int64_t totalLength = 0;
    for (int32_t p = mult.Nnz() - 1; p >= 0; --p) {
        const IdxPair<double> e = mult.Items()[p];
        if (std::fabs(e.value * scale_) < failTol || e.index >= numRows) {
            mult.Remove(e.index);
            continue;
        }
        if (lp) {
            const int32_t r = problemRowOf(e.index);
            if (r < 0 || lengths[e.index] != problemLengths[r]) local_[k] = 1;
        }
    }
    // List the rows in the vector's storage order.
    for (int32_t p = 0; p < mult.Nnz(); ++p) {
        const int32_t i = mult.Items()[p].index;
        list.Add(i);
        totalLength += lengths[i];
    }
    if (totalLength > static_cast<int64_t>(kAggregationLengthFactor) * intSettings_[IntMaxLength]) {
        status_[k] = StatusTooDense;
        return;
    }

    const RowColData& rows = rowBounds();
    const uint8_t* rowKeys = rows.GetBoundKeys();
    const RowColData& cols = columnBounds();
    const uint8_t* colKeys = cols.GetBoundKeys();
    const double* colLo = cols.GetLowerBounds();
    const double* colUp = cols.GetUpperBounds();
    const RowColData& globalRows = context_.GetGlobalRowBounds();
    const RowColData& globalCols = context_.GetGlobalColBounds();
    const int32_t* lpToCol = lp ? context_.GetLpToColMap() : nullptr;
    const int8_t* rowStatus = lp ? context_.GetLpSolution().GetKsConst() : nullptr;

    // Rows dropped in the loop leave the list and the multipliers at the end.
    MemVector<int32_t>& dropped = scratchA_;
    dropped.clear();

    for (int32_t p = 0; p < list.Nnz() && status_[k] == StatusUsable; ++p) {
        const int32_t i = list.Items()[p];
        double mu = mult.GetValue(i) * scale_;
        const int64_t b = begins[i];
        const int32_t len = lengths[i];

        if (lp) {
            const int32_t r = problemRowOf(i);
            if (r < 0 || !sameBounds(rowKeys[i], rows.GetLowerBounds()[i], rows.GetUpperBounds()[i],
                                     globalRows.GetBoundKeys()[r], globalRows.GetLowerBounds()[r],
                                     globalRows.GetUpperBounds()[r]))
                local_[k] = 1;
        }

        // Cancellation repair: a coefficient that the sum would leave between
        // the relax and the fail tolerance is better cancelled exactly, by
        // shifting the multiplier to the mean of the cancelling ones.
        bool bad = false;
        for (int32_t test = 0; test < 2; ++test) {
            double weightSum = 0.0;
            double weighted = 0.0;
            bool sawUnrelaxable = false;
            for (int32_t q = 0; q < len; ++q) {
                const int32_t j = indices[b + q];
                const double c = values[b + q];
                if (c == 0.0) continue;
                const double bj = row.GetValue(j);
                const double l = bj + mu * c;
                const double al = std::fabs(l);
                if (al < relaxTol || al >= failTol || al < zeroTol) continue;
                const bool unrelaxable = l > 0.0 ? !HasLowerBound(colKeys[j]) : !HasUpperBound(colKeys[j]);
                const double w = unrelaxable ? kUnrelaxableWeight : 1.0;
                sawUnrelaxable = sawUnrelaxable || unrelaxable;
                weightSum += w;
                weighted += w * (-bj / c);
            }
            if (weightSum == 0.0) break;
            if (test == 1) {
                // The shifted multiplier still leaves unrelaxable leftovers.
                bad = sawUnrelaxable;
                break;
            }
            const double shifted = weighted / weightSum;
            if (shifted == mu) {
                bad = sawUnrelaxable;
                break;
            }
            mu = shifted;
            mult.Set(i, mu / scale_);
        }

        // Side choice: base row 0 follows the LP status of the row; base row 1
        // takes the side that keeps the slack's coefficient nonnegative, and
        // a continuous row that cannot get it is refused.
        const uint8_t key = rowKeys[i];
        const int8_t sigma = rowStatus ? rowStatus[i] : static_cast<int8_t>(VnlStaUn);
        int32_t side = -1;
        bool refused = false;
        if (k == 0) {
            if (key == VnlBndUp)
                side = 1;
            else if (key == VnlBndRa || key == VnlBndFx) {
                if (sigma == VnlStaLo)
                    side = -1;
                else if (sigma == VnlStaUp)
                    side = 1;
                else
                    side = mu < 0.0 ? 1 : -1;
            } else
                side = -1;
        } else {
            if (key == VnlBndFx || key == VnlBndRa)
                side = mu < 0.0 ? -1 : 1;
            else if (key == VnlBndUp)
                side = 1;
            else
                side = -1;
            if (!isIntegralRow(i) && ((side < 0 && mu > 0.0) || (side > 0 && mu < 0.0))) refused = true;
        }
        if (bad || key == VnlBndFr || refused) {
            dropped.push_back(i);
            continue;
        }
        sides.Set(i, side);

        upper_[k] += mu * sideValue(i, side);
        // The activity range of Σ a_j x_j follows from the rows' own bounds.
        const bool hasLo = HasLowerBound(key);
        const bool hasUp = HasUpperBound(key);
        const double lo = hasLo ? sideValue(i, -1) : 0.0;
        const double up = hasUp ? sideValue(i, 1) : 0.0;
        if (mu >= 0.0) {
            if (hasLo) rangeLower += mu * lo; else hasRangeLower = false;
            if (hasUp) rangeUpper += mu * up; else hasRangeUpper = false;
        } else {
            if (hasUp) rangeLower += mu * up; else hasRangeLower = false;
            if (hasLo) rangeUpper += mu * lo; else hasRangeUpper = false;
        }

        for (int32_t q = 0; q < len; ++q) {
            const int32_t j = indices[b + q];
            const double c = values[b + q];
            if (c == 0.0) continue;
            if (lp) {
                const int32_t pj = lpToCol[j];
                if (!sameBounds(colKeys[j], colLo[j], colUp[j], globalCols.GetBoundKeys()[pj],
                                globalCols.GetLowerBounds()[pj], globalCols.GetUpperBounds()[pj]))
                    local_[k] = 1;
            }
            const double old = row.GetValue(j);
            if (UpdateCoefficient(row, upper_[k], old + mu * c, old, j, colKeys[j], colLo[j], colUp[j], zeroTol,
                                  relaxTol, failTol) != 0) {
                status_[k] = StatusUnrelaxable;
                break;
            }
        }
    }

    if (status_[k] == StatusUsable) {
        for (const int32_t i : dropped) {
            list.Remove(i);
            sides.Remove(i);
            mult.Remove(i);
        }
        if (row.Nnz() > intSettings_[IntMaxLength]) status_[k] = StatusTooDense;
    }
    if (status_[k] == StatusUsable && lp) {
        // Columns fixed in the node LP are constants: their terms move to the
        // sides.
        for (int32_t p = row.Nnz() - 1; p >= 0; --p) {
            if (p >= row.Nnz()) continue;
            const IdxPair<double> e = row.Items()[p];
            if (colKeys[e.index] != VnlBndFx) continue;
            const double term = e.value * colLo[e.index];
            upper_[k] -= term;
            rangeLower -= term;
            rangeUpper -= term;
            row.Remove(e.index);
        }
    }

    uint8_t rangeSense = VnlBndFr;
    if (hasRangeLower && hasRangeUpper)
        rangeSense = std::fabs(rangeUpper - rangeLower) < zeroTol ? VnlBndFx : VnlBndRa;
    else if (hasRangeLower)
        rangeSense = VnlBndLo;
    else if (hasRangeUpper)
        rangeSense = VnlBndUp;
    sense_[rangeSlot] = rangeSense;
    lower_[rangeSlot] = hasRangeLower ? rangeLower : -DBL_MAX;
    upper_[rangeSlot] = hasRangeUpper ? rangeUpper : DBL_MAX;
}

}  // namespace mipsolver
