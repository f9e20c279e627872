// Greedy rounding with row repair: the fractional basic columns of the node
// LP solution are rounded one at a time, the most locked first, each toward
// its side of more locks; a row that a rounding pushes out of its bounds is
// repaired next by rounding one of its still fractional columns in the
// direction that brings it back, the least locked such column first.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "heuristic/LpRounding.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/heuristic/heuristics";

// Both heaps are emptied on every way out, so their blocks go back clean.
struct HeapPair {
    HeapPair(Env& env) : columns(env, PoolColumns), rows(env, PoolRows) {
        columns.Allocate();
        rows.Allocate();
    }
    BinaryHeap<double> columns;
    BinaryHeap<int32_t> rows;
};

}  // namespace

int32_t GreedyRepairRounding(const LpRoundingData& data, int32_t count, const int32_t* positions, MipSolution& w,
                             double z0, double cutoff) {
    Env& env = *data.env;
    const double tolInt = data.dbParams->Value(VnlPrmDbMipTolInt);
    const double tolPrim = data.dbParams->Value(VnlPrmDbSimTolPrim);
    const int32_t nLpRows = data.numLpRows;
    const Matrix& byCol = *data.lpColMatrix;
    const Matrix& byRow = *data.lpRowMatrix;
    const uint8_t* rowKeys = data.lpRows->GetBoundKeys();
    const double* rowLo = data.lpRows->GetLowerBounds();
    const double* rowUp = data.lpRows->GetUpperBounds();
    const uint8_t* colTypes = data.lpCols->GetTypes();
    const double* cost = data.lpCols->GetCosts();

    // Only the listed columns are ever rounded or chosen for a repair, and
    // only their rows counted or repaired: the work arrays are set up for
    // those alone, so that a call costs what the listed columns hold.
    SmartPtr<int32_t> upLocks(env, PoolColumns, kFile, 60);
    SmartPtr<int32_t> downLocks(env, PoolColumns, kFile, 61);
    SmartPtr<int32_t> rowFrac(env, PoolRows, kFile, 62);
    const int32_t* head = w.GetBasisHeadConst();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t h = head[positions[k]];
        if (h < nLpRows) return RoundNothing;
        const int32_t c = h - nLpRows;
        upLocks[c] = downLocks[c] = -1;
        for (int64_t q = byCol.GetBegins()[c]; q < byCol.GetBegins()[c] + byCol.GetLengths()[c]; ++q)
            rowFrac[byCol.GetIndices()[q]] = 0;
    }
    HeapPair heaps(env);
    BinaryHeap<double>& fractional = heaps.columns;
    BinaryHeap<int32_t>& violated = heaps.rows;

    const auto locksOf = [&](int32_t c) {
        if (upLocks[c] < 0) CountLpColumnLocks(data, c, upLocks[c], downLocks[c]);
    };
    const auto frac = [](double x) { return x - std::floor(x); };
    const auto isFractional = [&](double x) {
        const double f = frac(x);
        return std::min(f, 1.0 - f) > tolInt;
    };
    const auto isViolated = [&](int32_t r, double act) {
        return (HasLowerBound(rowKeys[r]) && act < rowLo[r] - tolPrim) ||
               (HasUpperBound(rowKeys[r]) && act > rowUp[r] + tolPrim);
    };

    double* xx = w.GetXx();
    double* xs = w.GetXs();
    int8_t* ks = w.GetKs();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t c = head[positions[k]] - nLpRows;
        locksOf(c);
        const double f = frac(xx[c]);
        fractional.PushMax(c, std::min(downLocks[c] * f, upLocks[c] * (1.0 - f)));
        for (int64_t q = byCol.GetBegins()[c]; q < byCol.GetBegins()[c] + byCol.GetLengths()[c]; ++q)
            ++rowFrac[byCol.GetIndices()[q]];
    }

    double z = z0;
    while (true) {
        int32_t c = -1;
        double step = 0.0;
        if (!violated.Empty()) {
            const int32_t r = violated.PopMax();
            double v = 0.0;
            if (HasLowerBound(rowKeys[r]) && xs[r] < rowLo[r] - tolPrim) v = rowLo[r] - xs[r];
            if (HasUpperBound(rowKeys[r]) && xs[r] > rowUp[r] + tolPrim) v = rowUp[r] - xs[r];
            int64_t best = static_cast<int64_t>(nLpRows) + 1;
            double bestChange = DBL_MAX;
            for (int64_t q = byRow.GetBegins()[r]; q < byRow.GetBegins()[r] + byRow.GetLengths()[r]; ++q) {
                const int32_t cc = byRow.GetIndices()[q];
                if (!IsIntegerType(colTypes[cc]) || !fractional.Contains(cc) || !isFractional(xx[cc])) continue;
                const double av = byRow.GetValues()[q] * v;
                int32_t locks;
                double s;
                if (av > 0.0) {
                    locks = upLocks[cc];
                    s = std::ceil(xx[cc]) - xx[cc];
                } else if (av < 0.0) {
                    locks = downLocks[cc];
                    s = std::floor(xx[cc]) - xx[cc];
                } else {
                    continue;
                }
                if (locks < best || (locks == best && s * cost[cc] < bestChange)) {
                    best = locks;
                    bestChange = s * cost[cc];
                    c = cc;
                    step = s;
                }
            }
            if (c < 0) return RoundNothing;
            fractional.RemoveMax(c);
        } else {
            c = fractional.PopMax();
            const double x = xx[c];
            const double f = frac(x);
            bool upward;
            if (upLocks[c] != downLocks[c])
                upward = upLocks[c] > downLocks[c];
            else if (cost[c] != 0.0)
                upward = cost[c] < 0.0;
            else
                upward = f > 1.0 - f;
            step = upward ? std::ceil(x) - x : std::floor(x) - x;
        }
        xx[c] += step;
        z += step * cost[c];
        if (z >= cutoff) return RoundNothing;
        for (int64_t q = byCol.GetBegins()[c]; q < byCol.GetBegins()[c] + byCol.GetLengths()[c]; ++q) {
            const int32_t r = byCol.GetIndices()[q];
            if (ks[r] == VnlStaLo || ks[r] == VnlStaUp) ks[r] = VnlStaSb;
            xs[r] += step * byCol.GetValues()[q];
            --rowFrac[r];
            if (isViolated(r, xs[r]))
                violated.UpdateMax(r, rowFrac[r]);
            else if (violated.Contains(r))
                violated.RemoveMax(r);
        }
        if (fractional.Empty()) break;
    }
    if (!violated.Empty()) return RoundNothing;
    const double* xsc = w.GetXsConst();
    double* xb = w.GetXb();
    for (int32_t i = 0; i < nLpRows; ++i) {
        const int32_t h = head[i];
        xb[i] = h < nLpRows ? xsc[h] : xx[h - nLpRows];
    }
    return RoundCandidate;
}

}  // namespace mipsolver
