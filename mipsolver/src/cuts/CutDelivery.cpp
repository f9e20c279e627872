/*
 * Takes finished cuts from the separators, cleans them up and delivers them to the worker.
 * OfferCut copies a sparse row into scratch arrays, and OfferCutArrays scales it, shrinks its
 * coefficients and derives column bounds from it. What is left decides the outcome: two or more
 * entries go to the worker as a cut, one entry becomes a bound on its column, and an empty row is
 * dropped. RowViolation lets a separator test a row against a solution before offering it.
 */
#include "cuts/CutDelivery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "cuts/CutPostProcess.h"
#include "cuts/cutpool/CutWorker.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "numeric/Numeric.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/cuts/cuts";
constexpr int32_t kPoolColumns = 1;
// Coefficients up to this magnitude are treated as zero by the scaling and the coefficient
// tightening.
constexpr double kCoefThreshold = 1e-12;
// A bound from a one-variable cut is applied when it moves by these margins.
constexpr double kBoundRelThreshold = 0.1;
constexpr double kBoundAbsThreshold = 1e-6;
constexpr int32_t kGlobalCut = 0;
constexpr int32_t kLocalCut = 2;

}  // namespace

// Folds the status s into the running status c, and the order matters. A 1 only replaces 0, a 2
// replaces anything but 3, and a 3 changes c only when c is 2, so (2, 3) gives 3 while (0, 3)
// gives 0. 4 and 7 overwrite c, but a later 2 overwrites them in turn. Other values of s leave c
// as it is.
int32_t CombineCutRoundStatus(int32_t c, int32_t s) {
    switch (s) {
        case 1:
            return c == 0 ? 1 : c;
        case 2:
            return c == 3 ? 3 : 2;
        case 3:
            return c == 2 ? 3 : c;
        case 4:
        case 7:
            return s;
        default:
            return c;
    }
}

// Rewrites indices and values in place, so the caller must not need them afterwards. Bounds
// derived on the way are added to count, which is not reset here; the return value tells only what
// became of the cut itself.
int32_t OfferCutArrays(CutWorker& worker, CutMethod method, uint8_t key, double lower, double upper,
                       int32_t length, int32_t* indices, double* values, bool localAllowed, bool isLocal,
                       int32_t& count) {
    return Guarded([&]() -> int32_t {
        const PrmDbTable& db = worker.GetDbParams();
        const double feasTol = db.Value(VnlPrmDbSimTolPrim);
        const double intTol = db.Value(VnlPrmDbMipTolInt);
        Env& env = worker.GetEnv();
        int32_t tightened = 0;
        if (length >= 1) {
            const RowColData& columns = localAllowed ? worker.GetLocalColBounds() : worker.GetGlobalColBounds();
            // Scaling can round the sides of an all-integer row, and the later steps then work
            // with the tighter sides. The column bounds must match the claim made for the cut:
            // local bounds may be used only if localAllowed is set.
            ScaleToIntegral(env, key, lower, upper, length, indices, values, columns, intTol, kCoefThreshold);
            TightenCoefficients(env, key, lower, upper, length, indices, values, columns, feasTol, kCoefThreshold);
            // Passing !isLocal keeps bounds that follow from a local cut out of the global store,
            // even at the root.
            TightenBoundsFromRowEx(worker, key, lower, upper, length, indices, values, localAllowed, false,
                                   tightened, feasTol, intTol, !isLocal);
            count += tightened;
        }
        // The length is tested again because coefficient tightening can remove entries; a row that
        // came in with two may now be a plain bound or empty.
        if (length >= 2) {
            uint64_t id = 0;
            const int32_t took = worker.AddCut(isLocal ? kLocalCut : kGlobalCut, method, id, key, lower, upper,
                                               length, indices, values, 1);
            return took == 1 ? OfferCutStored : OfferNothing;
        }
        if (length < 1) return OfferNothing;

        // One variable: the cut is a bound on it. A bound the post-processing
        // already wrote counts as this cut's bound change too.
        bool changed = tightened > 0;
        const double a = values[0];
        const int32_t j = indices[0];
        // Bound positions number the rows first, so column j sits behind all of them.
        const int32_t pos = worker.GetNumRows() + j;
        const bool lowerSide = HasLowerBound(key);
        const bool upperSide = HasUpperBound(key);
        const bool alsoGlobal = worker.IsAtRoot() && !isLocal;
        const RowColData& local = worker.GetLocalColBounds();
        const RowColData& global = worker.GetGlobalColBounds();
        const bool integer = IsIntegerType(global.GetTypes()[j]);
        // Dividing by a negative a swaps the sides, so -2x <= -3 bounds x from below by 1.5, which
        // becomes 2 for an integer column. Subtracting intTol first keeps a value such as
        // 2.0000001 from being rounded up to 3 when the tolerance is 1e-6.
        if ((lowerSide && a > 0) || (upperSide && a < 0)) {
            const double raw = ((a > 0 && lowerSide) ? lower : upper) / a;
            const double bound = integer ? std::ceil(raw - intTol) : raw;
            if (isLowerTighteningSignificant(j, local.GetTypes()[j], local.GetBoundKeys()[j],
                                             local.GetLowerBounds()[j], local.GetUpperBounds()[j], bound,
                                             kBoundRelThreshold, kBoundAbsThreshold)) {
                double v = bound;
                if (worker.TightenLocalLower(pos, v, alsoGlobal, false, true, true)) changed = true;
            }
            // The global bound can be weaker than the local one, so it gets its own significance
            // test. Once the global store takes the bound, it is passed to the local store as
            // well.
            if (!isLocal && isLowerTighteningSignificant(j, global.GetTypes()[j], global.GetBoundKeys()[j],
                                                         global.GetLowerBounds()[j], global.GetUpperBounds()[j],
                                                         bound, kBoundRelThreshold, kBoundAbsThreshold)) {
                double v = bound;
                if (worker.TightenGlobalLower(pos, v, true)) {
                    double w = bound;
                    worker.TightenLocalLower(pos, w, false, false, true, true);
                    changed = true;
                }
            }
        }
        // The mirror case for upper bounds: -2x >= -5 gives 2.5, and an integer column rounds it
        // down to 2.
        if ((lowerSide && a < 0) || (upperSide && a > 0)) {
            const double raw = ((a > 0 && upperSide) ? upper : lower) / a;
            const double bound = integer ? std::floor(raw + intTol) : raw;
            if (isUpperTighteningSignificant(j, local.GetTypes()[j], local.GetBoundKeys()[j],
                                             local.GetLowerBounds()[j], local.GetUpperBounds()[j], bound,
                                             kBoundRelThreshold, kBoundAbsThreshold)) {
                double v = bound;
                if (worker.TightenLocalUpper(pos, v, alsoGlobal, false, true, true)) changed = true;
            }
            if (!isLocal && isUpperTighteningSignificant(j, global.GetTypes()[j], global.GetBoundKeys()[j],
                                                         global.GetLowerBounds()[j], global.GetUpperBounds()[j],
                                                         bound, kBoundRelThreshold, kBoundAbsThreshold)) {
                double v = bound;
                if (worker.TightenGlobalUpper(pos, v, true)) {
                    double w = bound;
                    worker.TightenLocalUpper(pos, w, false, false, true, true);
                    changed = true;
                }
            }
        }
        return changed ? OfferBoundChanged : OfferNothing;
    });
}

// Works on copies because OfferCutArrays overwrites its arrays; the caller's row stays intact and
// can be used again.
int32_t OfferCut(CutWorker& worker, CutMethod method, const SparseVector<double>& row, uint8_t key, double lower,
                 double upper, bool localAllowed, bool isLocal, int32_t& count) {
    return Guarded([&] {
        Env& env = worker.GetEnv();
        SmartPtr<int32_t> idx(env, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(env, kPoolColumns, kFile, __LINE__);
        const int32_t n = row.Nnz();
        MIP_CHECK(n == 0 || (idx.Get() && val.Get()));
        for (int32_t k = 0; k < n; ++k) {
            idx[k] = row.Items()[k].index;
            val[k] = row.Items()[k].value;
        }
        return OfferCutArrays(worker, method, key, lower, upper, n, idx.Get(), val.Get(), localAllowed, isLocal,
                              count);
    });
}

// Returns the absolute amount by which the solution breaks the worse side, not scaled by the row's
// norm, and 0 when the row holds or has no side. Activity 5 against an upper side of 3 gives 2.
// The row must use the same column indices as the solution.
double RowViolation(uint8_t key, double lower, double upper, const SparseVector<double>& row,
                    const MipSolution& solution) {
    const double* x = solution.GetXxConst();
    double activity = 0.0;
    for (int32_t k = 0; k < row.Nnz(); ++k) activity += row.Items()[k].value * x[row.Items()[k].index];
    double v = 0.0;
    if (HasLowerBound(key)) v = std::max(v, lower - activity);
    if (HasUpperBound(key)) v = std::max(v, activity - upper);
    return v;
}

int32_t SeparateZeroHalfCuts(CutWorker&, int32_t, int32_t, int32_t, int32_t&, int32_t&) { return SeparatorNothing; }

int32_t SeparateTwoMirCuts(CutWorker&, int32_t, int32_t, int32_t, int32_t&, int32_t&) { return SeparatorNothing; }

}  // namespace mipsolver
