/*
 * Shrinks coefficients of integer columns in LP rows and offers the tightened row as a cut when
 * the current LP point violates it. Each side that a row has is copied into a sparse vector as a
 * <= row, and its maximum activity over the column bounds decides which coefficients can shrink
 * without losing an integer point. A row that changed and is violated goes to OfferCut, after a
 * mapping from LP to problem columns if asked for, and the answer feeds the two counters.
 * SeparateCoeffCuts runs this through RunRootSeparator on the worker's current LP data.
 */
#include <cfloat>
#include <cmath>

#include "SeparatorDriver.h"
#include "cuts/CutDelivery.h"
#include "cuts/SeparatorContext.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Coefficients at or below this magnitude are absent.
constexpr double kZero = 1e-12;
// A shrink that would leave a coefficient smaller than its old value by less
// than this is not worth the change.
constexpr double kMinShrink = 1e-4;
// A coefficient is never grown beyond this.
constexpr double kMaxCoefficient = 1e7;
// A tightened side is offered when the LP point violates it by this many
// feasibility tolerances.
constexpr double kViolationFactor = 10.0;

}  // namespace

void SeparatorContext::SeparateTightCoeff(int32_t lpRows, const RowColData& rowBounds, const RowColData& colBounds,
                                          const Matrix& rowMatrix, const MipSolution& solution, int32_t& cutsAdded,
                                          int32_t& boundChanges, bool mapToProblem) {
    const double tol = worker_.GetDbParams().Value(VnlPrmDbSimTolPrim);
    const uint8_t* rowKeys = rowBounds.GetBoundKeys();
    const double* rowLowers = rowBounds.GetLowerBounds();
    const double* rowUppers = rowBounds.GetUpperBounds();
    const uint8_t* types = colBounds.GetTypes();
    const uint8_t* keys = colBounds.GetBoundKeys();
    const double* lowers = colBounds.GetLowerBounds();
    const double* uppers = colBounds.GetUpperBounds();
    const int64_t* begins = rowMatrix.GetBegins();
    const int32_t* lengths = rowMatrix.GetLengths();
    const int32_t* indices = rowMatrix.GetIndices();
    const double* values = rowMatrix.GetValues();
    const int32_t* lpToCol = worker_.GetLpToColMap();
    SparseVector<double> side(env_, worker_.GetNumCols(), PoolColumns, true);
    SparseVector<double> mapped(env_, worker_.GetNumCols(), PoolColumns, true);

    // The term of coefficient a on column c in the maximum activity; false
    // when the bound it needs is missing.
    auto term = [&](int32_t c, double a, double& t) {
        if (a > 0) {
            if (!HasUpperBound(keys[c])) return false;
            t = a * uppers[c];
        } else {
            if (!HasLowerBound(keys[c])) return false;
            t = a * lowers[c];
        }
        return true;
    };

    for (int32_t i = 0; i < lpRows; ++i) {
        for (int32_t s = -1; s <= 1; s += 2) {
            // Both sides are brought to the form side <= b. The lower side is negated for this, so
            // x - y >= 2 is handled as -x + y <= -2.
            if (s < 0 ? !HasLowerBound(rowKeys[i]) : !HasUpperBound(rowKeys[i])) continue;
            double b = s < 0 ? -rowLowers[i] : rowUppers[i];
            side.Clear();
            double maxActivity = 0;
            bool infinite = false;
            int32_t integers = 0;
            for (int64_t q = begins[i]; q < begins[i] + lengths[i]; ++q) {
                const double a = s * values[q];
                if (!(std::fabs(a) > kZero)) continue;
                const int32_t c = indices[q];
                side.AppendNew(c, a);
                double t = 0;
                if (term(c, a, t))
                    maxActivity += t;
                else
                    infinite = true;
                if (IsIntegerType(types[c])) ++integers;
            }
            // Without an integer column there is nothing to shrink, and without a finite maximum
            // activity the excess over b is unknown.
            if (integers == 0 || infinite) continue;
            int32_t changes = 0;
            bool changed = true;
            // The excess maxActivity - b drives the loop. A change moves both by the same amount,
            // so the excess stays put, and a coefficient already cut down to it fails the tests
            // below; that is what ends the loop.
            while (changed && !infinite && maxActivity > b + tol) {
                changed = false;
                for (int64_t q = begins[i]; q < begins[i] + lengths[i]; ++q) {
                    const int32_t c = indices[q];
                    if (!IsIntegerType(types[c]) || keys[c] == VnlBndFx) continue;
                    const double a = side.GetValue(c);
                    if (!(std::fabs(a) > kZero) || infinite || !(maxActivity > b + tol)) continue;
                    double d = 0;
                    // If moving x one unit off its maximizing bound makes the row redundant, the
                    // coefficient can drop to the excess. For 5x + y <= 7 with x in [0, 1] and y
                    // in [0, 3] the maximum is 8 and 8 - 5 < 7, so 5 becomes 8 - 7 = 1.
                    if (a > 0 && maxActivity - a + tol < b)
                        d = maxActivity - b;
                    else if (a < 0 && maxActivity + a + tol < b)
                        d = b - maxActivity;
                    else
                        continue;
                    double next = d;
                    if (std::fabs(d) < std::fabs(a)) {
                        if (std::fabs(d) < kZero)
                            next = 0;
                        else if (std::fabs(d) < kMinShrink)
                            continue;
                    } else if (std::fabs(d) > kMaxCoefficient) {
                        continue;
                    }
                    double oldTerm = 0;
                    term(c, a, oldTerm);
                    if (std::fabs(next) <= kZero)
                        side.Remove(c);
                    else
                        side.Set(c, next);
                    // The row has to stay the same where x sits at its maximizing bound, so b
                    // takes the change times that bound. In the example b becomes 7 + (1 - 5) * 1
                    // = 3, and x + y <= 3 still gives y <= 2 at x = 1.
                    b += (next - a) * (a > 0 ? uppers[c] : lowers[c]);
                    double newTerm = 0;
                    if (next != 0 && !term(c, next, newTerm)) infinite = true;
                    maxActivity += newTerm - oldTerm;
                    ++changes;
                    changed = true;
                }
            }
            // This test comes before the mapping because side and the LP solution both use LP
            // column indices.
            if (changes == 0 || !(RowViolation(VnlBndUp, -DBL_MAX, b, side, solution) > kViolationFactor * tol))
                continue;
            const SparseVector<double>* offered = &side;
            if (mapToProblem) {
                mapped.Clear();
                for (int32_t p = 0; p < side.Nnz(); ++p)
                    mapped.AppendNew(lpToCol[side.Items()[p].index], side.Items()[p].value);
                offered = &mapped;
            }
            int32_t offerChanges = 0;
            // The flag is passed twice, as localAllowed and as isLocal. When it is set, the cut is
            // tightened against the local column bounds and stored as a local cut, and none of its
            // bounds are written globally.
            const int32_t result = OfferCut(worker_, CutMethodTightCoeff, *offered, VnlBndUp, -DBL_MAX, b,
                                            mapToProblem, mapToProblem, offerChanges);
            // Bounds found while the cut was processed count even if the cut itself is then stored
            // or turned down.
            boundChanges += offerChanges;
            if (result == OfferCutStored)
                ++cutsAdded;
            else if (result == OfferBoundChanged)
                ++boundChanges;
        }
    }
    side.Release();
    mapped.Release();
}

// The callback reads the LP rows, bounds and solution from the worker each time it is called, and
// the row count includes cuts already in the LP. It asks for mapping, so cuts reach OfferCut in
// problem columns.
int32_t SeparateCoeffCuts(StructureCutWorker& worker, int32_t /*round*/, int32_t effort, int32_t budget,
                          int32_t& cuts, int32_t& progress) {
    return RunRootSeparator(worker, CutMethodTightCoeff, effort, budget, cuts, progress,
                            [&](SeparatorContext& context, int32_t, int32_t& added, int32_t& changes) {
                                context.SeparateTightCoeff(worker.GetNumLpRowsWithCuts(), worker.GetLpRowBounds(),
                                                           worker.GetLpColBounds(), worker.GetLpRowMatrix(),
                                                           worker.GetLpSolution(), added, changes, true);
                            });
}

}  // namespace mipsolver
