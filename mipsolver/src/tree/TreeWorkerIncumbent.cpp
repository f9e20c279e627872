// The gate of every candidate solution into the incumbent pool: the
// threshold, the copy out of node-LP indexing, the status repair, the
// feasibility and integrality recheck, the rounding of the integer columns,
// and the incumbent statistics that follow an accepted solution.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

bool isIntegerTyped(uint8_t type) {
    return type == VnlVarTypeInt || type == VnlVarTypeBin || type == VnlVarTypeSemiInt;
}

// The status a key should have for value v under the bound key k.
int8_t repairedStatus(int8_t s, uint8_t k, double l, double u, double v, double t) {
    if (!HasLowerBound(k)) l = -DBL_MAX;
    if (!HasUpperBound(k)) u = DBL_MAX;
    switch (s) {
        case VnlStaFx: {
            if (k == VnlBndFx) return VnlStaFx;
            int8_t r = VnlStaSb;
            if ((k == VnlBndLo || k == VnlBndRa) && l > v - t) r = VnlStaLo;
            if ((k == VnlBndUp || k == VnlBndRa) && v + t > u) r = VnlStaUp;
            return r;
        }
        case VnlStaLo:
            if (k == VnlBndLo || k == VnlBndRa || k == VnlBndFx) return v - t <= l ? VnlStaLo : VnlStaSb;
            if (k == VnlBndUp) return u <= v + t ? VnlStaUp : VnlStaSb;
            return VnlStaSb;
        case VnlStaUp:
            if (k == VnlBndUp || k == VnlBndRa || k == VnlBndFx) return u <= v + t ? VnlStaUp : VnlStaSb;
            if (k == VnlBndLo) return v - t <= l ? VnlStaLo : VnlStaSb;
            return VnlStaSb;
        default:
            return s;
    }
}

// The share of a row's absolute terms that its activity may be off by the
// round-off of the sum alone: no value can be checked closer than that, and
// a row whose terms run to 1e10 (a scaled row of a continuous column of 1e7)
// has an activity that moves in steps of 1e-6, far past the primal
// tolerance, whatever the point.
constexpr double kRoundOffShare = 64 * DBL_EPSILON;

// Largest |recomputed activity - stored activity| over the rows beyond the
// round-off of the row's sum, and whether some value leaves its bounds by
// more than t (a row's activity by more than t and that round-off).
struct Residuals {
    double equation = 0.0;
    bool boundViolated = false;
};

Residuals checkResiduals(const MipSolution& h, int32_t m, int32_t n, const RowColData& rows,
                         const RowColData& cols, const Matrix& colMatrix, MemVector<double>& activity, double t) {
    Residuals r;
    // The activities, then the sums of the absolute terms.
    activity.assign(2 * static_cast<size_t>(m), 0.0);
    double* magnitude = activity.data() + m;
    const double* xx = h.GetXxConst();
    const double* xs = h.GetXsConst();
    for (int32_t j = 0; j < n; ++j) {
        const double x = xx[j];
        if (x == 0.0) continue;
        const int64_t b = colMatrix.GetBegins()[j];
        for (int64_t e = b; e < b + colMatrix.GetLengths()[j]; ++e) {
            const auto i = static_cast<size_t>(colMatrix.GetIndices()[e]);
            const double term = colMatrix.GetValues()[e] * x;
            activity[i] += term;
            magnitude[i] += std::fabs(term);
        }
    }
    const auto outside = [](uint8_t k, double l, double u, double v, double tol) {
        return (HasLowerBound(k) && v < l - tol) || (HasUpperBound(k) && v > u + tol) || std::isnan(v);
    };
    for (int32_t i = 0; i < m; ++i) {
        const double roundOff = kRoundOffShare * magnitude[i];
        r.equation = std::max(r.equation, std::fabs(activity[static_cast<size_t>(i)] - xs[i]) - roundOff);
        if (outside(rows.GetBoundKeys()[i], rows.GetLowerBounds()[i], rows.GetUpperBounds()[i], xs[i], t + roundOff))
            r.boundViolated = true;
    }
    for (int32_t j = 0; j < n; ++j)
        if (outside(cols.GetBoundKeys()[j], cols.GetLowerBounds()[j], cols.GetUpperBounds()[j], xx[j], t))
            r.boundViolated = true;
    return r;
}

}  // namespace

void TreeWorker::RepairSolutionStatuses(MipSolution& h) {
    const double t = dbParams.Value(VnlPrmDbSimTolPrim);
    int8_t* kx = h.GetKx();
    int8_t* ks = h.GetKs();
    double* xs = h.GetXs();
    const double* xx = h.GetXxConst();
    double* y = h.GetY();
    for (int32_t j = 0; j < numCols; ++j)
        kx[j] = repairedStatus(kx[j], localColBounds.GetBoundKeys()[j], localColBounds.GetLowerBounds()[j],
                               localColBounds.GetUpperBounds()[j], xx[j], t);
    const auto activityOf = [&](int32_t r, const double* x) {
        double a = 0.0;
        const int64_t b = rowMatrix.GetBegins()[r];
        for (int64_t e = b; e < b + rowMatrix.GetLengths()[r]; ++e)
            a += rowMatrix.GetValues()[e] * x[rowMatrix.GetIndices()[e]];
        return a;
    };
    for (int32_t r = 0; r < numRows; ++r) {
        if (localActiveRows.PositionOf(r) >= 0) {
            xs[r] = activityOf(r, xx);
            ks[r] = VnlStaBa;
            y[r] = 0.0;
        }
        ks[r] = repairedStatus(ks[r], localRowBounds.GetBoundKeys()[r], localRowBounds.GetLowerBounds()[r],
                               localRowBounds.GetUpperBounds()[r], xs[r], t);
    }
    // A fresh solution against the problem's own bounds: values, duals,
    // reduced costs and keys; every other array as a fresh one has it.
    MipSolution fresh(&env);
    fresh.AddRows(numRows);
    fresh.AddColumns(numCols);
    int8_t* fkx = fresh.GetKx();
    int8_t* fks = fresh.GetKs();
    double* fxx = fresh.GetXx();
    double* fxs = fresh.GetXs();
    double* frc = fresh.GetRc();
    double* fy = fresh.GetY();
    const double* rc = h.GetRcConst();
    for (int32_t j = 0; j < numCols; ++j) {
        fxx[j] = xx[j];
        frc[j] = rc[j];
        fkx[j] = repairedStatus(kx[j], globalColBounds.GetBoundKeys()[j], globalColBounds.GetLowerBounds()[j],
                                globalColBounds.GetUpperBounds()[j], xx[j], t);
    }
    for (int32_t r = 0; r < numRows; ++r) {
        if (localActiveRows.PositionOf(r) >= 0) {
            fxs[r] = activityOf(r, fxx);
            fks[r] = VnlStaBa;
            fy[r] = 0.0;
        } else {
            fxs[r] = xs[r];
            fks[r] = ks[r];
            fy[r] = y[r];
        }
        fks[r] = repairedStatus(fks[r], globalRowBounds.GetBoundKeys()[r], globalRowBounds.GetLowerBounds()[r],
                                globalRowBounds.GetUpperBounds()[r], fxs[r], t);
    }
    fresh.SetStatus(h.GetStatus());
    fresh.SetDefined();
    fresh.Swap(h);
}

bool TreeWorker::AddSolution(const MipSolution& solution, int32_t origin, double objective, bool forced,
                             bool fromLp, bool recheck, bool offerImprovement) {
    const int32_t n = incumbentPool.GetNumSolutions();
    const double threshold = n >= 6 ? incumbentPool.GetObjective(4)
                             : n >= 1 ? incumbentPool.GetObjective(n - 1)
                                      : dbStats[DbIncumbent];
    if (!forced && !(objective < threshold)) return false;

    MipSolution h(&env);
    if (fromLp) {
        // Out of node-LP indexing: the node solution for what the LP lacks.
        h.CopyFrom(nodeSolution, false);
        int8_t* ks = h.GetKs();
        int8_t* kx = h.GetKx();
        double* xs = h.GetXs();
        double* xx = h.GetXx();
        double* y = h.GetY();
        double* ys = h.GetYs();
        double* rc = h.GetRc();
        const int8_t* lks = solution.GetKsConst();
        const int8_t* lkx = solution.GetKxConst();
        const double* lxs = solution.GetXsConst();
        const double* lxx = solution.GetXxConst();
        const double* ly = solution.GetYConst();
        const double* lys = solution.GetYsConst();
        const double* lrc = solution.GetRcConst();
        for (int32_t i = 0; i < numLpRows; ++i) {
            const int32_t r = lpToRow[static_cast<size_t>(i)];
            ks[r] = lks[i];
            y[r] = ly[i];
            ys[r] = lys[i];
            xs[r] = lxs[i] + lpRowFixedShift[static_cast<size_t>(i)];
        }
        for (int32_t j = 0; j < numLpCols; ++j) {
            const int32_t c = lpToCol[static_cast<size_t>(j)];
            kx[c] = lkx[j];
            rc[c] = lrc[j];
            xx[c] = lxx[j];
        }
        h.SetStatus(solution.GetStatus());
    } else {
        h.CopyFrom(solution, false);
    }
    RepairSolutionStatuses(h);

    if (recheck) {
        const double t = dbParams.Value(VnlPrmDbSimTolPrim);
        const Residuals first =
            checkResiduals(h, numRows, numCols, globalRowBounds, globalColBounds, colMatrix, implValues, t);
        if (first.equation > 10.0 * t || first.boundViolated) return false;
        const double* xs = h.GetXsConst();
        const double* xx = h.GetXxConst();
        for (int32_t i = 0; i < numRows; ++i)
            if (isIntegerTyped(globalRowBounds.GetTypes()[i]) && std::fabs(xs[i] - std::round(xs[i])) > t)
                return false;
        for (int32_t j = 0; j < numCols; ++j)
            if (isIntegerTyped(globalColBounds.GetTypes()[j]) && std::fabs(xx[j] - std::round(xx[j])) > t)
                return false;
        MipSolution b(h);
        double* x = h.GetXx();
        for (int32_t j = 0; j < numCols; ++j)
            if (isIntegerTyped(localColBounds.GetTypes()[j]))
                x[j] = x[j] > 0.0 ? std::floor(x[j] + 0.5) : std::ceil(x[j] - 0.5);
        const Residuals rounded =
            checkResiduals(h, numRows, numCols, globalRowBounds, globalColBounds, colMatrix, implValues, t);
        // A rounding that moves an activity keeps the unrounded values.
        if (rounded.equation > 1e-7) h.Swap(b);
    }

    void* tag = reinterpret_cast<void*>(static_cast<intptr_t>(currentNode ? currentNode->GetNumber() : 0));
    const bool kept =
        incumbentPool.Insert(h, globalRowBounds, globalColBounds, objOffset, tag, counters[72], origin, true);
    if (kept) {
        ++counters[74];
        ++counters[128];
        nodeSolutionPool.Insert(h, globalRowBounds, globalColBounds, objOffset, tag, counters[72], origin, true);
        if (offerImprovement) OfferImprovedSolution(h);
    }
    counters[75] = incumbentPool.GetNumSolutions();
    if (kept) SetDbCounter(DbIncumbent, incumbentPool.GetObjective(0));
    return kept;
}

const MipSolution& TreeWorker::GetBestIncumbent() const {
    if (incumbentPool.GetNumSolutions() == 0) ThrowInternalError();
    return *incumbentPool.GetSolution(0);
}

bool TreeWorker::TryLpSolutionHeuristic(const MipSolution&, int32_t, double, bool, bool, bool) {
    StopClock(17);
    return false;
}

}  // namespace mipsolver
