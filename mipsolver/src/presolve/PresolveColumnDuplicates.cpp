/*
 * Finds groups of parallel columns and removes members one pair at a time. With a(j0) = r a(k), j0
 * is merged into k when the costs stand in the same ratio, so that k then carries x_k + r x_j0.
 * Otherwise j0 may be fixed at a bound, when trading it against k improves the objective without
 * limit on k's side. Apply pushes a nested action for every such step, and PresolveColumnDupElim
 * holds the data that splits a merged value again. Column counts and bounds are updated along the
 * way, because later pairs of the same group read them.
 */
#include "presolve/PresolveColumnDuplicates.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveConvert2Int.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

constexpr double kMinRatio = 1e-5;
constexpr double kMaxRatio = 1e7;
// Tolerance for two tests that are meant as equality: a zero cost difference and a ratio of
// exactly 1 or -1 between integer columns.
constexpr double kZero = 1e-12;
// Only fills the side a merged column lacks; the bound key decides whether a bound counts.
constexpr double kInf = 1e30;

bool isIntegerType(uint8_t t) { return t == VnlVarTypeInt || t == VnlVarTypeBin || t == VnlVarTypeSemiInt; }

uint8_t keyOf(bool hasLower, bool hasUpper) {
    return hasLower ? (hasUpper ? VnlBndRa : VnlBndLo) : (hasUpper ? VnlBndUp : VnlBndFr);
}

}  // namespace

PresolveColumnDuplicates::PresolveColumnDuplicates(Env* e)
    : PresolveAction(PresolveTypeColumnDuplicates),
      env(e),
      groupStarts(presolveVector<int32_t>(e)),
      members(presolveVector<int32_t>(e)),
      factors(presolveVector<double>(e)) {}

void PresolveColumnDuplicates::Apply(PresolveColumnDuplicates* record, PresolveStatistics* stats,
                                     PresolveWorkWrapper& w) {
    record->env = w.env;
    InternPresolve& engine = *w.engine;
    RowColData& cols = *w.colData;
    const double tolP = w.tolPrimal, tolD = w.tolDual, tolP2 = w.tolPrimal2;
    MemVector<int32_t> candCols = presolveVector<int32_t>(w.env);
    MemVector<int32_t> candRows = presolveVector<int32_t>(w.env);
    // A column whose bounds met (a bound tightening leaves it fixed with its
    // entries until the fixing pass takes them) is no duplicate of anything.
    for (int32_t j = 0; j < *w.numCols; ++j)
        if (w.ColumnCount(j) > 0 && cols.GetBoundKeys()[j] != VnlBndFx) candCols.push_back(j);
    // Rows without live entries are left out, so two columns that differ only there can still be
    // parallel.
    for (int32_t i = 0; i < *w.numRows; ++i)
        if (w.RowCount(i) > 0) candRows.push_back(i);
    if (!candCols.empty()) {
        const auto nCand = static_cast<int32_t>(candCols.size());
        // Sized for the worst case of one group per candidate. Group g occupies
        // members[groupStarts[g]] up to, but not including, members[groupStarts[g + 1]], with
        // factors running in parallel.
        record->groupStarts.assign(nCand + 1, 0);
        record->members.assign(nCand, 0);
        record->factors.assign(nCand, 0.0);
        int32_t groups = 0;
        // The code below relies on factor times column being the same vector throughout a group:
        // f0 a(j0) = fk a(k).
        w.colMatrix->FindParallelColumns(nCand, candCols.data(), static_cast<int32_t>(candRows.size()),
                                         candRows.data(), groups, record->groupStarts.data(),
                                         record->members.data(), record->factors.data());
        record->groupCount = groups;
    }
    const Matrix& cm = *w.colMatrix;
    for (int32_t g = 0; g < record->groupCount; ++g) {
        const int32_t start = record->groupStarts[g], end = record->groupStarts[g + 1];
        // Once a step has proved infeasibility or unboundedness, this condition ends the work in
        // this group and the later ones.
        for (int32_t p0 = start; p0 < end && engine.IsUndecided(); ++p0) {
            const int32_t j0 = record->members[p0];
            // A member removed by an earlier pair has count 0, so it is skipped here and as a
            // partner below.
            if (w.ColumnCount(j0) == 0) continue;
            const uint8_t K0 = cols.GetBoundKeys()[j0];
            if (K0 == VnlBndFx) ThrowExc(VnlRetPosBug);
            const double L0 = cols.GetLowerBounds()[j0], U0 = cols.GetUpperBounds()[j0];
            const double c0 = cols.GetCosts()[j0];
            const double f0 = record->factors[p0];
            // Runs over the whole group rather than from p0 on, because the dominance test is not
            // symmetric: it asks for an open side of k and a bound of j0. Three equal columns
            // collapse into one, the first merging into the second and the second into the third.
            for (int32_t pk = start; pk < end; ++pk) {
                const int32_t k = record->members[pk];
                if (k == j0 || w.ColumnCount(k) == 0) continue;
                const double fk = record->factors[pk];
                // Keeps |r| between 1e-7 and 1e5. The negated form also rejects a NaN ratio.
                if (!(std::fabs(f0 / fk) > kMinRatio && std::fabs(f0 / fk) < kMaxRatio)) continue;
                const double r = fk / f0;
                const uint8_t K = cols.GetBoundKeys()[k];
                if (K == VnlBndFx) ThrowExc(VnlRetPosBug);
                const double L = cols.GetLowerBounds()[k], U = cols.GetUpperBounds()[k], c = cols.GetCosts()[k];
                // Cost of j0 beyond what k charges for the same row activity. With c0 = 6, c = 3
                // and r = 2 it is 0 and the columns are interchangeable.
                const double dc = c0 - r * c;
                const uint8_t t0 = cols.GetTypes()[j0], tk = cols.GetTypes()[k];
                if (isIntegerType(t0) != isIntegerType(tk)) continue;
                // With another ratio the merged integer could take values that do not split: two
                // binaries with r = 3 reach 0, 1, 3 and 4, but not 2.
                if (isIntegerType(t0) && std::fabs(std::fabs(r) - 1.0) > kZero) continue;
                if (std::fabs(dc) < kZero) {
                    // For negative r the ends of j0 swap roles, since its upper bound then yields
                    // the smallest r x_j0.
                    const bool lowUsed = r > 0 ? HasLowerBound(K0) : HasUpperBound(K0);
                    const bool upUsed = r > 0 ? HasUpperBound(K0) : HasLowerBound(K0);
                    const bool hasL = HasLowerBound(K) && lowUsed;
                    const bool hasU = HasUpperBound(K) && upUsed;
                    // The range of x_k + r x_j0. For x_k in [0, 4] and x_j0 in [1, 3], r = 2 gives
                    // [2, 10] and r = -2 gives [-6, 2].
                    const double nl = hasL ? L + r * (r > 0 ? L0 : U0) : -kInf;
                    const double nu = hasU ? U + r * (r > 0 ? U0 : L0) : kInf;
                    const uint8_t nk = keyOf(hasL, hasU);
                    if (nk != K) w.OnColumnKeyChange(k, K, nk, stats, false, 0, 0);
                    if (nk != K || nl != L || nu != U) engine.UpdateRowActivities(k, K, L, U, nk, nl, nu, w);
                    PresolveColumnDupElim* merge = engine.NewColumnDupElim();
                    engine.PushNested(merge);
                    PresolveColumnDupElim::Apply(merge, j0, k, r, stats, w);
                    w.SetColumnCount(j0, 0, stats);
                    // The merged range is written only now, because the merge record above has
                    // just read k's present bounds as the ones to restore. The cost of k stays, as
                    // c0 = r c makes c x' cover both columns.
                    cols.SetBoundKey(k, nk);
                    cols.SetLowerBound(k, nl);
                    cols.SetUpperBound(k, nu);
                    engine.UpdateLogicsForVariable(*w.numRows + j0, 1);
                    engine.UpdateLogicsForVariable(*w.numRows + k, 1);
                    // A binary merged with another integer column (their sum,
                    // or their difference) is a general integer.
                    if (tk == VnlVarTypeBin &&
                        !(nk == VnlBndRa && std::fabs(nl) <= tolP && std::fabs(nu - 1.0) <= tolP)) {
                        PresolveConvert2Int* convert = engine.NewConvert2Int();
                        engine.ApplyOrRelease(convert,
                                              [&] { PresolveConvert2Int::Apply(convert, k, VnlVarTypeInt, stats, w); });
                        engine.PushNested(convert);
                    }
                    if (nk == VnlBndRa && nl > nu + tolP) {
                        engine.SetPrimalInfeasible();
                        break;
                    }
                    // A range this narrow leaves k a single value, so it is fixed at once; nl
                    // above nu by no more than tolP ends up here too.
                    if (engine.IsUndecided() && nk == VnlBndRa && nu - nl < tolP2) {
                        PresolveFixVariable* fix = engine.NewFixVariable();
                        engine.ApplyOrRelease(fix, [&] {
                            PresolveFixVariable::Apply(fix, k, stats, w, true, true, nk, nl, nu, true, true, false);
                        });
                        engine.PushNested(fix);
                    }
                    // Second half of the activity update: k's wider range went in above, and here
                    // j0's old range is replaced by zero so that it is not counted twice.
                    engine.UpdateRowActivities(j0, K0, L0, U0, VnlBndFx, 0.0, 0.0, w);
                    w.OnColumnKeyChange(j0, K0, VnlBndFx, stats, false, 0, 0);
                    // The matrix keeps the entries of j0. Only the counts of live rows and the
                    // nonzero total drop, and the counts are what tells live entries from dead
                    // ones.
                    const int64_t b = cm.GetBegins()[j0];
                    for (int32_t e = 0; e < cm.GetLengths()[j0]; ++e) {
                        const int32_t i = cm.GetIndices()[b + e];
                        if (w.RowCount(i) > 0) {
                            w.SetRowCount(i, w.RowCount(i) - 1, stats, false);
                            --*w.presolvedNumNonzeros;
                        }
                    }
                    --*w.presolvedNumCols;
                    break;
                }
                // A difference too large for a merge but within 10 tolD is too small to base a
                // fixing on, so the pair is left alone.
                if (std::fabs(dc) <= 10 * tolD) continue;
                // Moving t from j0 to k (x_j0 - t, x_k + r t) keeps every row
                // and changes the objective by -t dc.
                int32_t action = 0;  // -1 fix j0 at its lower bound, 1 at its upper
                // k can rise without limit here, so j0 moves in the direction that pushes k up and
                // lowers the objective. With r = 1, c = 0 and c0 = 3, dc is 3 and each unit taken
                // from j0 saves 3, hence the lower bound.
                if (K == VnlBndLo && c <= 0) {
                    if (r > 0 && dc > 0) action = -1;
                    if (r < 0 && dc < 0) action = 1;
                } else if ((K == VnlBndUp || K == VnlBndFr) && c >= 0) {
                    if (r < 0 && dc > 0) action = -1;
                    if (r > 0 && dc < 0) action = 1;
                }
                if (action == 0) continue;
                const bool atLower = action < 0;
                // Without a bound to stop j0 the trade goes on forever, which is an improving ray.
                if (atLower ? !(K0 == VnlBndLo || K0 == VnlBndRa) : !(K0 == VnlBndUp || K0 == VnlBndRa)) {
                    engine.SetDualInfeasible();
                    break;
                }
                PresolveFixVariable* fix = engine.NewFixVariable();
                engine.ApplyOrRelease(fix, [&] {
                    PresolveFixVariable::Apply(fix, j0, stats, w, true, true, K0, L0, U0, atLower, false, false);
                });
                engine.PushNested(fix);
                ++engine.KindCounter(InternPresolve::kCountDominatedColumns);
                if (cols.GetBoundKeys()[j0] != VnlBndFx) ThrowExc(VnlRetPosBug);
                break;
            }
        }
    }
    engine.RecordReduction(PresolveTypeColumnDuplicates);
}

}  // namespace mipsolver
