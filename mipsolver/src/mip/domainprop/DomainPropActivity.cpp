// The primal bookkeeping of domain propagation: the active stretches of the
// rows and columns, row activities with their counts of infinite terms, fixed
// activities, the per-row integrality statistics and the objective's activity
// range, kept exact under bound changes, fixing, unfixing and the freeing and
// unfreeing of rows.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"

namespace mipsolver {

// ---- Statistics and list memberships -------------------------------------------

// ---- Active stretches ------------------------------------------------------------

void DomainProp::ComputeRowLengths() {
    singletonRows.Clear();
    emptyRows.Clear();
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const uint8_t* colKeys = colData.GetBoundKeys();
    for (int32_t i = 0; i < numRows; ++i) {
        if (rowKeys[i] == VnlBndFr) {
            rowLength[i] = 0;
            continue;
        }
        Vector row = vectorOf(rowMatrix, i);
        work += row.len;
        int32_t k = 0;
        for (int32_t e = 0; e < row.len; ++e) {
            const int32_t j = row.idx[e];
            if (j < 0 || j >= colData.GetCount()) ThrowInternalError();
            if (colKeys[j] != VnlBndFx) exchangeInRow(i, row, e, k++);
        }
        rowLength[i] = k;
        updateRowLengthLists(i);
    }
}

void DomainProp::ComputeColumnLengths() {
    singletonCols.Clear();
    emptyCols.Clear();
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const uint8_t* colKeys = colData.GetBoundKeys();
    for (int32_t j = 0; j < numCols; ++j) {
        if (colKeys[j] == VnlBndFx) {
            colLength[j] = 0;
            continue;
        }
        Vector col = vectorOf(colMatrix, j);
        work += col.len;
        int32_t k = 0;
        for (int32_t e = 0; e < col.len; ++e) {
            const int32_t i = col.idx[e];
            if (i < 0 || i >= rowData.GetCount()) ThrowInternalError();
            if (rowKeys[i] != VnlBndFr) exchangeInColumn(j, col, e, k++);
        }
        colLength[j] = k;
        updateColumnLengthLists(j);
    }
}

// ---- One row from scratch ------------------------------------------------------------

void DomainProp::RecomputeRowActivity(int32_t i) {
    minActivity[i] = maxActivity[i] = fixedActivity[i] = 0.0;
    minActivityInf[i] = maxActivityInf[i] = 0;
    binaryCount[i] = integerCount[i] = nonUnitCount[i] = nonIntegralCount[i] = 0;
    rowDivisor[i] = 0.0;
    equalityCandidates.Remove(i);
    const uint8_t* keys = colData.GetBoundKeys();
    const uint8_t* types = colData.GetTypes();
    const double* lowers = colData.GetLowerBounds();
    const double* uppers = colData.GetUpperBounds();
    const Vector row = vectorOf(rowMatrix, i);
    work += row.len;
    // The row's kept reach comes with it, over the same domains.
    double reach = 0.0;
    bool anyOther = false;
    for (int32_t e = 0; e < row.len; ++e) {
        const int32_t j = row.idx[e];
        const double a = row.val[e];
        const uint8_t k = keys[j];
        if (k == VnlBndFx) {
            fixedActivity[i] += a * lowers[j];
            continue;
        }
        if (reachEligible(types[j], k, lowers[j], uppers[j]))
            reach = std::max(reach, std::fabs(a) * (uppers[j] - lowers[j]));
        else
            anyOther = true;
        if (a == 0.0) continue;
        addEntryStatistics(i, types[j], a, false);
        const bool hasLo = HasLowerBound(k);
        const bool hasUp = HasUpperBound(k);
        if (a > 0.0) {
            if (hasLo) minActivity[i] += a * lowers[j]; else ++minActivityInf[i];
            if (hasUp) maxActivity[i] += a * uppers[j]; else ++maxActivityInf[i];
        } else {
            if (hasUp) minActivity[i] += a * uppers[j]; else ++minActivityInf[i];
            if (hasLo) maxActivity[i] += a * lowers[j]; else ++maxActivityInf[i];
        }
    }
    if (eventlessDepth == 0) rowReach[i] = anyOther ? -1.0 : reach;
    updateEqualityCandidate(i);
}

// ---- Bound updates of one column ---------------------------------------------------------

// Whether replacing the term a * oldValue of a kept sum by a * newValue left
// a sum so much smaller than the terms that the rounding of earlier, larger
// terms (still in the sum) may dominate it: a row of large terms that all
// return to 0 would otherwise keep a sliver that no term explains. An
// exact 0 is trusted while the terms are small enough that their rounding
// loses nothing a tolerance sees: a term of 1e19 swallows the other terms
// whole (947 + 1e19 - 1e19 is exactly 0).
namespace {

// Terms up to this magnitude round away less than 1e-9 of the other terms.
constexpr double kExactZeroTerm = 1e7;

bool cancelled(double sum, double a, double oldValue, double newValue) {
    const double term = std::max(std::fabs(a * oldValue), std::fabs(a * newValue));
    return std::fabs(sum) < 1e-3 * term && (sum != 0.0 || term > kExactZeroTerm);
}

}  // namespace

double DomainProp::exactFinitePart(int32_t i, bool minSide) const {
    const uint8_t* keys = colData.GetBoundKeys();
    const double* lowers = colData.GetLowerBounds();
    const double* uppers = colData.GetUpperBounds();
    const Vector row = vectorOf(rowMatrix, i);
    double sum = 0.0;
    for (int32_t e = 0; e < row.len; ++e) {
        const int32_t q = row.idx[e];
        const double a = row.val[e];
        const uint8_t k = keys[q];
        if (k == VnlBndFx || a == 0.0) continue;
        // The bound this side reads: the lower for a positive coefficient
        // on the minimum side, and so on.
        const bool useLower = (a > 0.0) == minSide;
        if (useLower ? HasLowerBound(k) : HasUpperBound(k)) sum += a * (useLower ? lowers[q] : uppers[q]);
    }
    return sum;
}

void DomainProp::refreshStaleActivities() {
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    for (int32_t p = 0; p < staleActivityRows.Nnz(); ++p) {
        const int32_t i = staleActivityRows.Items()[p];
        // A free row's activities are not kept; its activation computes them.
        if (rowKeys[i] == VnlBndFr) continue;
        minActivity[i] = exactFinitePart(i, true);
        maxActivity[i] = exactFinitePart(i, false);
    }
    staleActivityRows.Clear();
}

void DomainProp::UpdateForBoundChange(int32_t j, uint8_t oldKey, uint8_t newKey, double oldLower, double newLower,
                                      double oldUpper, double newUpper) {
    // A bound value that neither key uses is no change either.
    const bool lowerMoves = !(oldKey == newKey && (oldLower == newLower || !HasLowerBound(oldKey)));
    const bool upperMoves = !(oldKey == newKey && (oldUpper == newUpper || !HasUpperBound(oldKey)));
    if (!lowerMoves && !upperMoves) return;
    colQueue.Add(j);
    // A fixed column contributes through its rows' fixed activities.
    const double oldLo = oldKey == VnlBndFx ? 0.0 : oldLower;
    const double newLo = newKey == VnlBndFx ? 0.0 : newLower;
    const double oldUp = oldKey == VnlBndFx ? 0.0 : oldUpper;
    const double newUp = newKey == VnlBndFx ? 0.0 : newUpper;
    const bool oldLoFinite = HasLowerBound(oldKey), newLoFinite = HasLowerBound(newKey);
    const bool oldUpFinite = HasUpperBound(oldKey), newUpFinite = HasUpperBound(newKey);
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const Vector col = vectorOf(colMatrix, j);
    const int32_t n = oldKey == VnlBndFx ? col.len : colLength[j];
    work += (lowerMoves ? n : 0) + (upperMoves ? n : 0);
    // Moves one row activity from the old bound's term to the new one's; a
    // sum that cancels down to a sliver of the term is recomputed later.
    // The lower bound feeds the minimum for a > 0 and the maximum for
    // a < 0, the upper bound the other one: each sum sees one of the two.
    const auto shiftTerm = [&](double& activity, int32_t& infinite, int32_t i, double a, bool oldFinite,
                               double oldValue, bool newFinite, double newValue) {
        if (oldFinite) activity -= a * oldValue; else --infinite;
        if (newFinite) activity += a * newValue; else ++infinite;
        if (cancelled(activity, a, oldFinite ? oldValue : 0.0, newFinite ? newValue : 0.0)) staleActivityRows.Add(i);
    };
    for (int32_t e = 0; e < n; ++e) {
        const int32_t i = col.idx[e];
        if (rowKeys[i] == VnlBndFr) continue;
        rowQueue.Add(i);
        const double a = col.val[e];
        if (a > 0.0) {
            if (lowerMoves) shiftTerm(minActivity[i], minActivityInf[i], i, a, oldLoFinite, oldLo, newLoFinite, newLo);
            if (upperMoves) shiftTerm(maxActivity[i], maxActivityInf[i], i, a, oldUpFinite, oldUp, newUpFinite, newUp);
        } else if (a < 0.0) {
            if (lowerMoves) shiftTerm(maxActivity[i], maxActivityInf[i], i, a, oldLoFinite, oldLo, newLoFinite, newLo);
            if (upperMoves) shiftTerm(minActivity[i], minActivityInf[i], i, a, oldUpFinite, oldUp, newUpFinite, newUp);
        }
    }
    const double c = colData.GetCosts()[j];
    if (lowerMoves) {
        if (c > 0.0) {
            if (oldLoFinite) objMinActivity -= c * oldLo; else --objMinInf;
            if (newLoFinite) objMinActivity += c * newLo; else ++objMinInf;
        } else if (c < 0.0) {
            if (oldLoFinite) objMaxActivity -= c * oldLo; else --objMaxInf;
            if (newLoFinite) objMaxActivity += c * newLo; else ++objMaxInf;
        }
    }
    if (upperMoves) {
        if (c > 0.0) {
            if (oldUpFinite) objMaxActivity -= c * oldUp; else --objMaxInf;
            if (newUpFinite) objMaxActivity += c * newUp; else ++objMaxInf;
        } else if (c < 0.0) {
            if (oldUpFinite) objMinActivity -= c * oldUp; else --objMinInf;
            if (newUpFinite) objMinActivity += c * newUp; else ++objMinInf;
        }
    }
}

// ---- Entry offsets between the two matrices ------------------------------------------------

namespace {

// Walks this short cost less than building the maps for them.
constexpr int32_t kShortWalk = 64;

MemStl<int32_t> offsetAllocator(Env* env) {
    return MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers);
}

int64_t storageSpan(const Matrix& m, int32_t count) {
    int64_t span = 0;
    for (int32_t k = 0; k < count; ++k) span = std::max(span, m.GetBegins()[k] + m.GetLengths()[k]);
    return span;
}

}  // namespace

void DomainProp::buildEntryOffsets() {
    entryOffsetsTried = true;
    entryOffsetsKnown = false;
    const int64_t colSpan = storageSpan(*colMatrix, numCols);
    const int64_t rowSpan = storageSpan(*rowMatrix, numRows);
    rowOffsetOfColEntry.assign(static_cast<size_t>(colSpan), -1);
    colOffsetOfRowEntry.assign(static_cast<size_t>(rowSpan), -1);
    // The column entries grouped by row (a counting sort), then per row its
    // columns' offsets in the row scattered by column and read back for the
    // group: linear in the entries.
    MemVector<int32_t> groupStart(static_cast<size_t>(numRows) + 1, 0, offsetAllocator(env));
    int64_t entries = 0;
    for (int32_t j = 0; j < numCols; ++j) {
        const Vector col = vectorOf(colMatrix, j);
        for (int32_t e = 0; e < col.len; ++e) {
            const int32_t i = col.idx[e];
            if (i < 0 || i >= numRows) return;
            ++groupStart[static_cast<size_t>(i) + 1];
        }
        entries += col.len;
    }
    for (int32_t i = 0; i < numRows; ++i) groupStart[static_cast<size_t>(i) + 1] += groupStart[static_cast<size_t>(i)];
    MemVector<int32_t> groupColumn(static_cast<size_t>(entries), 0, offsetAllocator(env));
    MemVector<int32_t> groupOffset(static_cast<size_t>(entries), 0, offsetAllocator(env));
    MemVector<int32_t> fill(groupStart.begin(), groupStart.end() - 1, offsetAllocator(env));
    for (int32_t j = 0; j < numCols; ++j) {
        const Vector col = vectorOf(colMatrix, j);
        for (int32_t e = 0; e < col.len; ++e) {
            const size_t at = static_cast<size_t>(fill[static_cast<size_t>(col.idx[e])]++);
            groupColumn[at] = j;
            groupOffset[at] = e;
        }
    }
    MemVector<int32_t> offsetByColumn(static_cast<size_t>(numCols), -1, offsetAllocator(env));
    for (int32_t i = 0; i < numRows; ++i) {
        const Vector row = vectorOf(rowMatrix, i);
        if (row.len != groupStart[static_cast<size_t>(i) + 1] - groupStart[static_cast<size_t>(i)]) return;
        for (int32_t q = 0; q < row.len; ++q) {
            if (row.idx[q] < 0 || row.idx[q] >= numCols) return;
            offsetByColumn[static_cast<size_t>(row.idx[q])] = q;
        }
        const int64_t rowBegin = rowMatrix->GetBegins()[i];
        for (int32_t g = groupStart[static_cast<size_t>(i)]; g < groupStart[static_cast<size_t>(i) + 1]; ++g) {
            const int32_t j = groupColumn[static_cast<size_t>(g)];
            const int32_t q = offsetByColumn[static_cast<size_t>(j)];
            // Each column once per row, in both matrices alike.
            if (q < 0 || row.idx[q] != j) return;
            rowOffsetOfColEntry[static_cast<size_t>(colMatrix->GetBegins()[j] + groupOffset[static_cast<size_t>(g)])] =
                q;
            colOffsetOfRowEntry[static_cast<size_t>(rowBegin + q)] = groupOffset[static_cast<size_t>(g)];
        }
        for (int32_t q = 0; q < row.len; ++q) offsetByColumn[static_cast<size_t>(row.idx[q])] = -1;
    }
    entryOffsetsKnown = true;
}

int32_t DomainProp::knownOffsetInRow(int32_t j, int32_t e, const Vector& row, int32_t from, int32_t to) {
    if (!entryOffsetsKnown) {
        if (entryOffsetsTried || to - from < kShortWalk) return -1;
        buildEntryOffsets();
        if (!entryOffsetsKnown) return -1;
    }
    const int64_t slot = colMatrix->GetBegins()[j] + e;
    if (slot < 0 || slot >= static_cast<int64_t>(rowOffsetOfColEntry.size())) return -1;
    const int32_t q = rowOffsetOfColEntry[static_cast<size_t>(slot)];
    return q >= from && q < to && row.idx[q] == j ? q : -1;
}

int32_t DomainProp::knownOffsetInColumn(int32_t i, int32_t e, const Vector& col, int32_t from, int32_t to) {
    if (!entryOffsetsKnown) {
        if (entryOffsetsTried || to - from < kShortWalk) return -1;
        buildEntryOffsets();
        if (!entryOffsetsKnown) return -1;
    }
    const int64_t slot = rowMatrix->GetBegins()[i] + e;
    if (slot < 0 || slot >= static_cast<int64_t>(colOffsetOfRowEntry.size())) return -1;
    const int32_t q = colOffsetOfRowEntry[static_cast<size_t>(slot)];
    return q >= from && q < to && col.idx[q] == i ? q : -1;
}

void DomainProp::exchangeInRow(int32_t i, Vector& row, int32_t p, int32_t q) {
    exchange(row, p, q);
    if (!entryOffsetsKnown || p == q) return;
    const int64_t begin = rowMatrix->GetBegins()[i];
    // Someone else moved the entries (the maps then say wrong things or
    // outgrow the storage): the maps go, the walks remain.
    if (begin + std::max(p, q) >= static_cast<int64_t>(colOffsetOfRowEntry.size())) {
        entryOffsetsKnown = false;
        return;
    }
    std::swap(colOffsetOfRowEntry[static_cast<size_t>(begin + p)], colOffsetOfRowEntry[static_cast<size_t>(begin + q)]);
    for (const int32_t t : {p, q}) {
        const int32_t j = row.idx[t];
        const int32_t e = colOffsetOfRowEntry[static_cast<size_t>(begin + t)];
        const Vector col = vectorOf(colMatrix, j);
        if (e < 0 || e >= col.len || col.idx[e] != i) {
            entryOffsetsKnown = false;
            return;
        }
        rowOffsetOfColEntry[static_cast<size_t>(colMatrix->GetBegins()[j] + e)] = t;
    }
}

void DomainProp::exchangeInColumn(int32_t j, Vector& col, int32_t p, int32_t q) {
    exchange(col, p, q);
    if (!entryOffsetsKnown || p == q) return;
    const int64_t begin = colMatrix->GetBegins()[j];
    if (begin + std::max(p, q) >= static_cast<int64_t>(rowOffsetOfColEntry.size())) {
        entryOffsetsKnown = false;
        return;
    }
    std::swap(rowOffsetOfColEntry[static_cast<size_t>(begin + p)], rowOffsetOfColEntry[static_cast<size_t>(begin + q)]);
    for (const int32_t t : {p, q}) {
        const int32_t i = col.idx[t];
        const int32_t e = rowOffsetOfColEntry[static_cast<size_t>(begin + t)];
        const Vector row = vectorOf(rowMatrix, i);
        if (e < 0 || e >= row.len || row.idx[e] != j) {
            entryOffsetsKnown = false;
            return;
        }
        colOffsetOfRowEntry[static_cast<size_t>(rowMatrix->GetBegins()[i] + e)] = t;
    }
}

// ---- Fixing and unfixing ------------------------------------------------------------------

void DomainProp::FixColumn(int32_t j, double value) {
    if (j < 0 || j >= numCols) ThrowInternalError();
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const uint8_t type = colData.GetTypes()[j];
    const Vector col = vectorOf(colMatrix, j);
    work += col.len;
    for (int32_t e = 0; e < col.len; ++e) {
        const int32_t i = col.idx[e];
        const double a = col.val[e];
        fixedActivity[i] += a * value;
        if (rowKeys[i] == VnlBndFr) continue;
        if (a != 0.0) {
            removeEntryStatistics(i, type, a);
            rowDivisor[i] = -1.0;
        }
        rowQueue.Add(i);
        // The entry leaves the row's active stretch: exchanged with its last
        // active entry.
        Vector row = vectorOf(rowMatrix, i);
        const int32_t last = rowLength[i] - 1;
        work += rowLength[i];
        int32_t p = knownOffsetInRow(j, e, row, 0, last + 1);
        if (p < 0) {
            p = last;
            while (p >= 0 && row.idx[p] != j) --p;
        }
        if (p < 0) ThrowInternalError();
        exchangeInRow(i, row, p, last);
        rowLength[i] = last;
        if (last < 2) updateRowLengthLists(i);
        updateEqualityCandidate(i);
    }
    clearColumnDuals(j);
    colLength[j] = 0;
    singletonCols.Remove(j);
    emptyCols.Remove(j);
    colQueue.Remove(j);
}

void DomainProp::UnfixColumn(int32_t j, double oldValue) {
    if (j < 0 || j >= numCols) ThrowInternalError();
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const uint8_t type = colData.GetTypes()[j];
    Vector col = vectorOf(colMatrix, j);
    work += col.len;
    int32_t n = 0;
    for (int32_t e = 0; e < col.len; ++e) {
        const int32_t i = col.idx[e];
        const double a = col.val[e];
        fixedActivity[i] -= a * oldValue;
        if (rowKeys[i] == VnlBndFr) continue;
        if (a != 0.0) addEntryStatistics(i, type, a, true);
        exchangeInColumn(j, col, e, n++);
        rowQueue.Add(i);
    }
    colLength[j] = n;
    updateColumnLengthLists(j);
    work += n;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t i = col.idx[e];
        // The entry joins the row's active stretch from its inactive part.
        Vector row = vectorOf(rowMatrix, i);
        const int32_t first = rowLength[i];
        int32_t p = knownOffsetInRow(j, e, row, first, row.len);
        if (p < 0) {
            p = first;
            while (p < row.len && row.idx[p] != j) ++p;
        }
        if (p >= row.len) ThrowInternalError();
        exchangeInRow(i, row, p, first);
        rowLength[i] = first + 1;
        if (first < 2) updateRowLengthLists(i);
        updateEqualityCandidate(i);
    }
}

// ---- Freeing and unfreeing rows ---------------------------------------------------------------

void DomainProp::ActivateRow(int32_t i) {
    if (i < 0 || i >= numRows) ThrowInternalError();
    rowReach[i] = -1.0;
    const uint8_t* colKeys = colData.GetBoundKeys();
    const uint8_t* types = colData.GetTypes();
    Vector row = vectorOf(rowMatrix, i);
    work += row.len;
    int32_t n = 0;
    for (int32_t e = 0; e < row.len; ++e)
        if (colKeys[row.idx[e]] != VnlBndFx) exchangeInRow(i, row, e, n++);
    rowLength[i] = n;
    for (int32_t e = 0; e < n; ++e) colQueue.Add(row.idx[e]);
    updateRowLengthLists(i);
    equalityCandidates.Remove(i);
    integerCount[i] = binaryCount[i] = nonUnitCount[i] = nonIntegralCount[i] = 0;
    rowDivisor[i] = 0.0;
    work += n;
    for (int32_t e = 0; e < n; ++e)
        if (row.val[e] != 0.0) addEntryStatistics(i, types[row.idx[e]], row.val[e], false);
    for (int32_t e = 0; e < n; ++e) {
        const int32_t c = row.idx[e];
        Vector col = vectorOf(colMatrix, c);
        const int32_t first = colLength[c];
        int32_t p = knownOffsetInColumn(i, e, col, first, col.len);
        if (p < 0) {
            p = first;
            while (p < col.len && col.idx[p] != i) ++p;
        }
        work += p - first + 1;
        if (p >= col.len) ThrowInternalError();
        exchangeInColumn(c, col, p, first);
        colLength[c] = first + 1;
        if (first < 2) updateColumnLengthLists(c);
    }
    updateRowLengthLists(i);
    updateEqualityCandidate(i);
}

void DomainProp::DeactivateRow(int32_t i) {
    if (i < 0 || i >= numRows || rowData.GetBoundKeys()[i] == VnlBndFr) ThrowInternalError();
    const Vector row = vectorOf(rowMatrix, i);
    const int32_t n = rowLength[i];
    work += n;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t c = row.idx[e];
        colQueue.Add(c);
        Vector col = vectorOf(colMatrix, c);
        const int32_t last = colLength[c] - 1;
        work += colLength[c];
        int32_t p = knownOffsetInColumn(i, e, col, 0, last + 1);
        if (p < 0) {
            p = last;
            while (p >= 0 && col.idx[p] != i) --p;
        }
        if (p < 0) ThrowInternalError();
        exchangeInColumn(c, col, p, last);
        colLength[c] = last;
        if (last < 2) updateColumnLengthLists(c);
    }
    integerCount[i] = binaryCount[i] = nonUnitCount[i] = nonIntegralCount[i] = 0;
    rowDivisor[i] = 0.0;
    rowLength[i] = 0;
    singletonRows.Remove(i);
    emptyRows.Remove(i);
    rowQueue.Remove(i);
    equalityCandidates.Remove(i);
}

double DomainProp::GetObjectiveMinActivity() const {
    return objMinInf > 0 ? -DBL_MAX : objMinActivity + objectiveOffset;
}

}  // namespace mipsolver
