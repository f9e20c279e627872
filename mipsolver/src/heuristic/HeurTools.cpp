// Pair-shift improvement of a new incumbent: one unit move of an integer
// column that would break rows is paired with a unit move of another integer
// column that repairs exactly those rows and breaks none, when the two
// together lower the objective. One sweep over a shuffled candidate list,
// bounded by a work counter.
#include "heuristic/HeurTools.h"

#include <cmath>
#include <utility>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/heuristic/heurtools";
// What a row lacking a side compares against.
constexpr double kInfinity = 1e30;

}  // namespace

// The solution is only read; rowValues and colValues serve as working storage throughout, so after
// a false return they hold an intermediate state. True means that the summed gain lowers the
// objective and that a fresh summation finds each row within tau of its bounds.
bool PairShiftImprove(Env& env, int32_t m, int32_t n, const RowColData& rowData, const RowColData& colData,
                      const Matrix& colMatrix, const MipSolution& solution, double* rowValues, double* colValues,
                      double tau, int64_t workLimit) {
    const uint8_t* colTypes = colData.GetTypes();
    const uint8_t* colKeys = colData.GetBoundKeys();
    const double* colLo = colData.GetLowerBounds();
    const double* colUp = colData.GetUpperBounds();
    const double* cost = colData.GetCosts();
    // A side the key lacks reads as infinite, whatever the store holds there.
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const double* rowLo = rowData.GetLowerBounds();
    const double* rowUp = rowData.GetUpperBounds();
    const auto rowLower = [&](int32_t i) { return HasLowerBound(rowKeys[i]) ? rowLo[i] : -kInfinity; };
    const auto rowUpper = [&](int32_t i) { return HasUpperBound(rowKeys[i]) ? rowUp[i] : kInfinity; };
    const int64_t* begins = colMatrix.GetBegins();
    const int32_t* lengths = colMatrix.GetLengths();
    const int32_t* indices = colMatrix.GetIndices();
    const double* values = colMatrix.GetValues();

    const double* xx = solution.GetXxConst();
    const double* xs = solution.GetXsConst();
    double s0 = 0.0;
    for (int32_t j = 0; j < n; ++j) s0 += cost[j] * xx[j];

    SmartPtr<int32_t> cands(env, PoolColumns, kFile, 40);
    SmartPtr<int32_t> direction(env, PoolColumns, kFile, 41);
    SmartPtr<double> candCost(env, PoolColumns, kFile, 42);
    SmartPtr<int32_t> mark(env, PoolRows, kFile, 43);
    SmartPtr<double> saved(env, PoolRows, kFile, 44);
    int32_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (!IsIntegerType(colTypes[j])) continue;
        const uint8_t key = colKeys[j];
        // A ranged column qualifies only if a whole unit fits between its bounds: [0, 1] passes,
        // [0, 0.5] does not. Columns with other keys keep their value throughout.
        if (key == VnlBndLo || key == VnlBndUp || (key == VnlBndRa && std::fabs(colLo[j] - colUp[j]) >= 1.0 - tau))
            cands[count++] = j;
    }
    // The order matters because a candidate is paired only with later ones. The shuffle must come
    // before candCost and direction are filled, since those are indexed by list position and not
    // by column.
    for (int32_t k = count - 1; k >= 1; --k) std::swap(cands[k], cands[env.RandomInt(k + 1)]);

    for (int32_t j = 0; j < n; ++j) colValues[j] = xx[j];
    for (int32_t i = 0; i < m; ++i) {
        rowValues[i] = xs[i];
        mark[i] = 0;
    }
    // 1 means the column sits at its lower bound and may only rise, -1 that it sits at its upper
    // bound and may only fall, 0 that both moves are open. With bounds [0, 5], v = 5 gives -1.
    const auto directionOf = [&](int32_t j, double v) {
        if (HasLowerBound(colKeys[j]) && v < colLo[j] + tau) return 1;
        if (HasUpperBound(colKeys[j]) && v > colUp[j] - tau) return -1;
        return 0;
    };
    for (int32_t k = 0; k < count; ++k) {
        const int32_t j = cands[k];
        double v = colValues[j];
        if (HasLowerBound(colKeys[j]) && v < colLo[j]) v = colLo[j];
        if (HasUpperBound(colKeys[j]) && v > colUp[j]) v = colUp[j];
        // Drops tolerance noise, so that the unit moves below keep candidates whole: 2.9999999
        // gives floor(3.4999999) = 3.
        const double r = std::floor(v + 0.5);
        colValues[j] = r;
        candCost[k] = cost[j];
        direction[k] = directionOf(j, r);
    }
    const auto recompute = [&] {
        for (int32_t i = 0; i < m; ++i) rowValues[i] = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            const double v = colValues[j];
            if (v == 0.0) continue;
            for (int64_t e = begins[j]; e < begins[j] + lengths[j]; ++e) rowValues[indices[e]] += values[e] * v;
        }
    };
    recompute();
    for (int32_t i = 0; i < m; ++i) {
        const double lo = rowLower(i), up = rowUpper(i);
        const double act = rowValues[i];
        // An activity outside by at most tau is pulled onto the bound: with an upper bound of 10
        // and tau = 1e-6, 10.0000005 becomes 10, while 10.1 ends the attempt. From here on
        // rowValues may differ slightly from the true sums.
        if (HasLowerBound(rowKeys[i]) && act < lo) {
            rowValues[i] = lo;
            if (act < lo - tau) return false;
        } else if (HasUpperBound(rowKeys[i]) && act > up) {
            rowValues[i] = up;
            if (act > up + tau) return false;
        }
    }

    double gain = 0.0;
    int64_t work = 0;
    bool exhausted = false;
    const auto outside = [&](int32_t i, double act) { return act < rowLower(i) - tau || act > rowUpper(i) + tau; };
    // Whether moving q by sign (+1 up, -1 down) keeps every row of q within
    // its bounds and meets all marked rows.
    const auto partnerFits = [&](int32_t q, double sign, int32_t marked) {
        // rowValues already contains the tentative move of c, so the test sees both moves
        // together. With two marked rows, a q that touches only one of them fails. If c broke
        // nothing, marked is 0 and a q whose own rows fit is accepted.
        int32_t met = 0;
        for (int64_t e = begins[q]; e < begins[q] + lengths[q]; ++e) {
            const int32_t i = indices[e];
            const bool fits = !outside(i, rowValues[i] + sign * values[e]);
            if (sign > 0.0 || fits) ++work;
            if (!fits) return false;
            if (mark[i]) ++met;
        }
        return met == marked;
    };
    // The tentative move of c by sign; the number of rows it breaks.
    const auto tentative = [&](int32_t c, double sign) {
        int32_t marked = 0;
        for (int64_t e = begins[c]; e < begins[c] + lengths[c]; ++e) {
            const int32_t i = indices[e];
            // Restoring copies instead of subtracting the move keeps repeated trials from adding
            // rounding error to rowValues.
            saved[i] = rowValues[i];
            rowValues[i] += sign * values[e];
            if (outside(i, rowValues[i])) {
                mark[i] = 1;
                ++marked;
            }
        }
        return marked;
    };
    const auto undo = [&](int32_t c) {
        for (int64_t e = begins[c]; e < begins[c] + lengths[c]; ++e) {
            const int32_t i = indices[e];
            rowValues[i] = saved[i];
            mark[i] = 0;
        }
        work += lengths[c];
    };
    for (int32_t g = 0; g < count && !exhausted; ++g) {
        const int32_t c = cands[g];
        const double o = candCost[g];
        const int32_t d = direction[g];
        if (++work > workLimit) break;
        // Starting at zero with strict comparisons admits only pairs that lower the objective, and
        // on a tie the pair found first stays.
        double best = 0.0;
        int32_t partner = -1;
        int32_t partnerDir = 0;
        int32_t ownDir = 0;
        if (d <= 0) {
            const int32_t marked = tentative(c, -1.0);
            for (int32_t p = g + 1; p < count; ++p) {
                if (++work > workLimit) {
                    exhausted = true;
                    break;
                }
                const int32_t q = cands[p];
                const int32_t f = direction[p];
                const double cp = candCost[p];
                // The cost is compared first because partnerFits may walk the whole column of q.
                // In the second case below, o = 5 and cp = 3 give 3 - 5 = -2 for lowering c and
                // raising q.
                if (f <= 0 && -o - cp < best && partnerFits(q, -1.0, marked)) {
                    best = -o - cp;
                    partner = p;
                    partnerDir = -1;
                    ownDir = -1;
                }
                if (f >= 0 && cp - o < best && partnerFits(q, 1.0, marked)) {
                    best = cp - o;
                    partner = p;
                    partnerDir = 1;
                    ownDir = -1;
                }
            }
            if (work > workLimit) exhausted = true;
            // The upward trial below needs the former activities and cleared marks, or it would
            // start from a c already lowered.
            undo(c);
            if (work > workLimit) exhausted = true;
            // Leaves before the pair is applied, so one found for this c is dropped, while pairs
            // accepted earlier stay and are still judged after the loop.
            if (exhausted) break;
        }
        if (d >= 0) {
            const int32_t marked = tentative(c, 1.0);
            for (int32_t p = g + 1; p < count; ++p) {
                ++work;
                const int32_t q = cands[p];
                const int32_t f = direction[p];
                const double cp = candCost[p];
                if (f <= 0 && o - cp < best && partnerFits(q, -1.0, marked)) {
                    best = o - cp;
                    partner = p;
                    partnerDir = -1;
                    ownDir = 1;
                }
                if (f >= 0 && o + cp < best && partnerFits(q, 1.0, marked)) {
                    best = o + cp;
                    partner = p;
                    partnerDir = 1;
                    ownDir = 1;
                }
            }
            undo(c);
        }
        if (partner >= 0) {
            const int32_t q = cands[partner];
            colValues[c] += ownDir;
            colValues[q] += partnerDir;
            for (int64_t e = begins[c]; e < begins[c] + lengths[c]; ++e) rowValues[indices[e]] += ownDir * values[e];
            for (int64_t e = begins[q]; e < begins[q] + lengths[q]; ++e)
                rowValues[indices[e]] += partnerDir * values[e];
            gain += best;
            // q comes later in the list and can still be tried or chosen again, so its open
            // directions must follow its new value. The sweep never returns to c.
            direction[partner] = directionOf(q, colValues[q]);
        }
    }
    // Comparing the sums also rejects a gain too small to change s0 in double precision: 1e17 - 1
    // is again 1e17.
    if (!(s0 > s0 + gain)) return false;
    // Summing from the column values discards the clamping and the incremental updates, so the
    // last check rests on fresh activities.
    recompute();
    for (int32_t i = 0; i < m; ++i)
        if (outside(i, rowValues[i])) return false;
    return true;
}

}  // namespace mipsolver
