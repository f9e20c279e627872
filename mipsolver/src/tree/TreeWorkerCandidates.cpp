// The fractional candidates of the node-LP solution: the basic integer-typed
// variables inside their node bounds but off integrality, with the widths
// and scores branching and diving weigh them by.
#include <algorithm>
#include <cmath>

#include "model/BoundKey.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

// The five lists are cleared first and then filled in step, so entry i of each describes the same
// candidate. On return widths and scores are one entry longer than vars: their last entry is the
// mean over the candidates. total ends as the sum of the distances to the nearest integer.
void TreeWorker::CollectFractionals(MemVector<int32_t>& vars, MemVector<int32_t>& lpPositions,
                                    MemVector<double>& parts, MemVector<double>& widths, MemVector<double>& scores,
                                    double& total, bool randomOrder) {
    vars.clear();
    lpPositions.clear();
    parts.clear();
    widths.clear();
    scores.clear();
    total = 0.0;
    const int32_t n = numLpRows + numLpCuts;
    const int32_t lpVars = n + numLpCols;
    // Without a defined LP solution, or with no LP rows, the scan is skipped: vars stays empty,
    // and widths and scores each hold a single 0.0.
    const int32_t* head = lpSolution.IsDefined() ? lpSolution.GetBasisHeadConst() : nullptr;
    double widthSum = 0.0, scoreSum = 0.0;
    if (head && n > 0) {
        fracOrder.assign(head, head + n);
        // The array only grows and is not reset, so slots of nonbasic variables may hold values
        // from earlier calls. That does no harm because the loop looks up only variables taken
        // from the current head.
        if (static_cast<int32_t>(fracInverse.size()) < lpVars) fracInverse.resize(static_cast<size_t>(lpVars));
        for (int32_t p = 0; p < n; ++p)
            if (head[p] >= 0 && head[p] < lpVars) fracInverse[static_cast<size_t>(head[p])] = p;
        // The shuffle permutes the copy alone; fracInverse still gives places in the unshuffled
        // head, which is also how the edge weights are indexed.
        if (randomOrder)
            for (int32_t i = n - 1; i >= 1; --i) std::swap(fracOrder[static_cast<size_t>(i)], fracOrder[static_cast<size_t>(env.RandomInt(i + 1))]);
        const double tol = dbParams.Value(VnlPrmDbMipTolInt);
        // Edge weights count only when the factor has the dimension of the current LP; otherwise
        // every candidate gets weight 1.
        const double* weights = lu.GetDimension() == n ? lu.GetEdgeWeights() : nullptr;
        const double* xs = nodeSolution.GetXsConst();
        const double* xx = nodeSolution.GetXxConst();
        for (int32_t i = 0; i < n; ++i) {
            const int32_t s = fracOrder[static_cast<size_t>(i)];
            // Basis entries that name no variable, and cut rows, are no
            // candidates.
            if (s < 0 || s >= lpVars || (s >= numLpRows && s < n)) continue;
            const int32_t pos = fracInverse[static_cast<size_t>(s)];
            const RowColData* d;
            int32_t k, v;
            double x;
            // LP numbering runs rows, cuts, columns. With 3 rows and 2 cuts n is 5, so s = 6 is LP
            // column 1, reported as numRows plus its problem column.
            if (s < numLpRows) {
                k = lpToRow[static_cast<size_t>(s)];
                v = k;
                d = &localRowBounds;
                x = xs[k];
            } else {
                k = lpToCol[static_cast<size_t>(s - n)];
                v = numRows + k;
                d = &localColBounds;
                x = xx[k];
            }
            const uint8_t type = d->GetTypes()[k];
            if (type != VnlVarTypeInt && type != VnlVarTypeBin && type != VnlVarTypeSemiInt) continue;
            // For x = -2.3 this gives 0.3, since truncation goes toward zero; for 2.8 it gives 0.8
            // with dist 0.2.
            const double f = std::fabs(x - std::trunc(x));
            const double dist = std::min(f, 1.0 - f);
            const uint8_t key = d->GetBoundKeys()[k];
            const double lower = d->GetLowerBounds()[k], upper = d->GetUpperBounds()[k];
            // The negated comparisons here and below also drop a NaN value.
            if (HasLowerBound(key) && !(lower <= x)) continue;
            if (HasUpperBound(key) && !(x <= upper)) continue;
            if (!(dist > tol)) continue;
            vars.push_back(v);
            lpPositions.push_back(pos);
            parts.push_back(f);
            // Bounds 0 and 3 give width 3, bounds 0 and 1000 are capped at 100, and any other key
            // counts as 500.
            const double w = key == VnlBndRa || key == VnlBndFx ? std::min(upper - lower, 100.0) : 500.0;
            widths.push_back(w);
            widthSum += w;
            const double e = weights ? weights[pos] : 1.0;
            // With weight 1, dist 0.5 scores 0.25 and dist 0.1 scores 0.81; weight 4 halves
            // either. The floor of 1e-6 keeps the divisor from reaching zero.
            const double score = (1.0 - dist) * (1.0 - dist) / std::sqrt(std::max(e, 1e-6));
            scores.push_back(score);
            scoreSum += score;
            total += dist;
        }
    }
    const double c = static_cast<double>(std::max<size_t>(vars.size(), 1));
    widths.push_back(widthSum / c);
    scores.push_back(scoreSum / c);
}

}  // namespace mipsolver
