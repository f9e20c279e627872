// What the two trial children of a strong-branching candidate prove for the
// node: with one child dead everything the other implies, with both alive
// the hull of the two and their common integrality, and for a binary
// candidate the implications of its two values. Also the list forms of the
// global tightenings the probing heuristic uses.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "numeric/Numeric.h"
#include "tree/TreeWorker.h"

#include "TreeWorkerStrong.h"

namespace mipsolver {

namespace {

// Only 6 and 8 count as dead. A child with status 1, solved by its integral point, still counts as
// alive, because it does contain solutions.
bool isOut(int32_t status) { return status == 6 || status == 8; }

// The type both children agree a column has, against its node type n.
uint8_t mergedType(uint8_t n, uint8_t d, uint8_t u) {
    // A type may become stricter only if both children prove it, since a solution can lie in
    // either. A continuous column that is binary in one child and integer in the other becomes
    // integer; an integer column changes only when it is binary in both.
    if (n == VnlVarTypeBin) return n;
    const bool bothBinary = d == VnlVarTypeBin && u == VnlVarTypeBin;
    if (n == VnlVarTypeInt || n == VnlVarTypeSemiInt) return bothBinary ? uint8_t{VnlVarTypeBin} : n;
    if (bothBinary) return VnlVarTypeBin;
    if (IsIntegerType(d) && IsIntegerType(u)) return VnlVarTypeInt;
    return n;
}

}  // namespace

void TreeWorker::TightenGlobalRowList(int32_t n, const int32_t* rows, const uint8_t* types, const uint8_t* keys,
                                      const double* lowers, const double* uppers) {
    // In tentative mode the bounds at hand belong to a trial child and hold for part of the
    // solutions only, so the global data must stay as it is.
    if (tentativeMode) return;
    for (int32_t i = 0; i < n; ++i) {
        TightenGlobalBounds(rows[i], keys[i], lowers[i], uppers[i], true);
        SetGlobalVarType(rows[i], types[i]);
    }
}

void TreeWorker::TightenGlobalColList(int32_t n, const int32_t* cols, const uint8_t* types, const uint8_t* keys,
                                      const double* lowers, const double* uppers, bool recordFixings) {
    if (tentativeMode) return;
    for (int32_t i = 0; i < n; ++i) {
        // Columns follow the rows in the common position numbering, hence the offset. Unlike the
        // row form, which passes a fixed true, the caller chooses here whether fixings are
        // recorded.
        TightenGlobalBounds(numRows + cols[i], keys[i], lowers[i], uppers[i], recordFixings);
        SetGlobalVarType(numRows + cols[i], types[i]);
    }
}

// Works in three stages: implications for the branching selector, then bounds, types and
// implications for the node, then a check of the saved LP solution against the result. It expects
// the capture pointers in s to be set and four entries in each tally array that it uses.
// changeCount is added to, never reset.
void TreeWorker::learnFromChildren(StrongScratch& s, int32_t varIndex, int32_t downStatus, int32_t upStatus,
                                   int64_t& violatedCount, int64_t& changeCount, int64_t* downRowTallies,
                                   int64_t* upRowTallies, int64_t* downColTallies, int64_t* upColTallies) {
    const double tolPrim = dbParams.Value(VnlPrmDbSimTolPrim);
    const double tolInt = dbParams.Value(VnlPrmDbMipTolInt);
    const bool downOut = isOut(downStatus);
    const bool upOut = isOut(upStatus);
    const bool atRoot = IsAtRoot();

    // 1. Basic integer variables a child's propagation moved off their LP
    // value, for the selector.
    const auto implicationsFor = [&](const BoundList& rows, const BoundList& cols, bool down) {
        if (rows.count == 0) return;
        for (int32_t pass = 0; pass < 2; ++pass) {
            const BoundList& list = pass == 0 ? rows : cols;
            const RowColData& local = pass == 0 ? localRowBounds : localColBounds;
            const int8_t* status = pass == 0 ? nodeSolution.GetKsConst() : nodeSolution.GetKxConst();
            const double* values = pass == 0 ? nodeSolution.GetXsConst() : nodeSolution.GetXxConst();
            for (int32_t k = 0; k < list.count; ++k) {
                const size_t q = static_cast<size_t>(k);
                const int32_t i = list.index[q];
                // Only basic integer variables are of interest, as their LP value is what the new
                // bound can cut off. A variable at 2.5 whose propagated upper bound is 2 is
                // recorded, while one at 1.5 is not. A side without a bound is passed on as plus
                // or minus DBL_MAX.
                if (!IsIntegerType(local.GetTypes()[i]) || status[i] != VnlStaBa) continue;
                const double v = values[i];
                const uint8_t key = list.key[q];
                const bool lowerCut = HasLowerBound(key) && list.lower[q] - tolPrim > v;
                const bool upperCut = HasUpperBound(key) && v > list.upper[q] + tolPrim;
                if (lowerCut || upperCut)
                    branching.AddStrongBranchImplication(varIndex, down, pass == 0 ? i : numRows + i,
                                                         HasLowerBound(key) ? list.lower[q] : -DBL_MAX,
                                                         HasUpperBound(key) ? list.upper[q] : DBL_MAX, v);
            }
        }
    };
    // A dead child is left out because its lists describe a box without solutions.
    if (!downOut) implicationsFor(s.downRows, s.downCols, true);
    if (!upOut) implicationsFor(s.upRows, s.upCols, false);

    // With both children dead there is no survivor to learn from, and with status 7 on either side
    // no conclusion is drawn. The last stage below still runs in both cases.
    if (downStatus != 7 && upStatus != 7 && !(downOut && upOut)) {
        if (downOut || upOut) {
            // 4. The surviving child holds for the node.
            const bool downAlive = !downOut;
            // The references and tallies are chosen once for the surviving child, so the steps
            // below need not ask again which one it is.
            BoundList& rows = downAlive ? s.downRows : s.upRows;
            BoundList& cols = downAlive ? s.downCols : s.upCols;
            BoundList& rcRows = downAlive ? s.downRcRows : s.upRcRows;
            BoundList& rcCols = downAlive ? s.downRcCols : s.upRcCols;
            int64_t* rowTallies = downAlive ? downRowTallies : upRowTallies;
            int64_t* colTallies = downAlive ? downColTallies : upColTallies;
            // The root's box contains the whole search, so what holds there holds for every node
            // and may go into the global bounds as well. Deeper down only the local bounds change.
            if (atRoot) {
                TightenGlobalRowList(rows.count, rows.index.data(), rows.type.data(), rows.key.data(),
                                     rows.lower.data(), rows.upper.data());
                TightenGlobalColList(cols.count, cols.index.data(), cols.type.data(), cols.key.data(),
                                     cols.lower.data(), cols.upper.data(), true);
            }
            ApplyRowBoundList(rows.count, rows.index.data(), rows.type.data(), rows.key.data(), rows.lower.data(),
                              rows.upper.data(), changeCount, rowTallies[0], rowTallies[1], rowTallies[2],
                              rowTallies[3], true, true);
            ApplyColBoundList(cols.count, cols.index.data(), cols.type.data(), cols.key.data(), cols.lower.data(),
                              cols.upper.data(), changeCount, colTallies[0], colTallies[1], colTallies[2],
                              colTallies[3], true, true, !atRoot);
            // The bounds captured during the survivor's LP solve come in a set of their own and
            // are not part of the propagated lists, so they are applied separately.
            if (downAlive)
                ApplyLpBoundSets(*s.downKeys, *s.downLowers, *s.downUppers, atRoot);
            else
                ApplyLpBoundSets(*s.upKeys, *s.upLowers, *s.upUppers, atRoot);
            // Reduced-cost bounds rest on the cutoff: they may cut off solutions, but none better
            // than the cutoff. Here changeCount goes up for each entry, whether or not the bound
            // moved, whereas the hull below counts real changes only.
            for (int32_t pass = 0; pass < 2; ++pass) {
                const BoundList& list = pass == 0 ? rcRows : rcCols;
                for (int32_t k = 0; k < list.count; ++k) {
                    const size_t q = static_cast<size_t>(k);
                    uint8_t key = list.key[q];
                    double lower = list.lower[q], upper = list.upper[q];
                    TightenLocalBounds(pass == 0 ? list.index[q] : numRows + list.index[q], key, lower, upper,
                                       atRoot, true, true, true, true);
                    ++changeCount;
                }
            }
        } else {
            // 5. Both survive: what holds whichever way the node branches.
            SparseVector<int32_t> rowWork(env, numRows + cutRowRoom, PoolRows, true);
            SparseVector<int32_t> colWork(env, numCols, PoolColumns, true);
            const BaseBounds base{localColBounds.GetTypes(), localColBounds.GetBoundKeys(),
                                  localColBounds.GetLowerBounds(), localColBounds.GetUpperBounds()};
            // Each child's reduced-cost and captured bounds are first folded into its propagated
            // lists, in place. The hull then compares the full knowledge about both children, and
            // the implications further down read the same merged lists. The captured column bounds
            // are in LP numbering, so lpToCol goes along.
            for (int32_t child = 0; child < 2; ++child) {
                BoundList& rows = child == 0 ? s.downRows : s.upRows;
                BoundList& cols = child == 0 ? s.downCols : s.upCols;
                const BoundList& rcRows = child == 0 ? s.downRcRows : s.upRcRows;
                const BoundList& rcCols = child == 0 ? s.downRcCols : s.upRcCols;
                if (rcRows.count > 0) MergeTypedBoundChanges(rows.AsList(), rcRows.AsBatch(), rowWork, tolPrim);
                if (rcCols.count > 0) MergeTypedBoundChanges(cols.AsList(), rcCols.AsBatch(), colWork, tolPrim);
                MergeSparseBoundChanges(base, lpToCol.data(), cols.AsList(), child == 0 ? *s.downKeys : *s.upKeys,
                                        child == 0 ? *s.downLowers : *s.upLowers,
                                        child == 0 ? *s.downUppers : *s.upUppers, colWork, tolPrim);
            }
            // The hull of one entry of each child, applied where it says
            // something the node does not.
            const auto applyHull = [&](int32_t p, const RowColData& local, int32_t k, const BoundList& down,
                                       size_t d, const BoundList& up, size_t u, double vmin, double vmax) {
                // Starts from the up child's bounds and widens them by the down child's. If down
                // proves [2, 4] and up proves [3, 7], the hull is [2, 7], which is worth applying
                // to a node with [0, 10].
                uint8_t hk = up.key[u];
                double hl = up.lower[u], hu = up.upper[u];
                widenBoundsByKey(hk, hl, hu, down.key[d], down.lower[d], down.upper[d], 1e-6, false);
                const uint8_t lk = local.GetBoundKeys()[k];
                const uint8_t lt = local.GetTypes()[k];
                const double L = local.GetLowerBounds()[k], H = local.GetUpperBounds()[k];
                // One side is enough: either the hull has a bound where the node has none, or it
                // tightens an existing one by enough to matter. Tiny gains are passed over, so
                // they do not cause fresh work.
                const bool apply =
                    (!HasLowerBound(lk) && HasLowerBound(hk)) || (!HasUpperBound(lk) && HasUpperBound(hk)) ||
                    (HasLowerBound(lk) && HasLowerBound(hk) &&
                     isLowerTighteningSignificantEx(k, lt, lk, L, H, hl, vmin, vmax, 0.1, 1e-6)) ||
                    (HasUpperBound(lk) && HasUpperBound(hk) &&
                     isUpperTighteningSignificantEx(k, lt, lk, L, H, hu, vmin, vmax, 0.1, 1e-6));
                if (apply && TightenLocalBounds(p, hk, hl, hu, atRoot, true, true, true, true)) ++changeCount;
            };
            if (s.downRows.count > 0 && s.upRows.count > 0) {
                rowWork.Clear();
                for (int32_t k = 0; k < s.upRows.count; ++k) {
                    const int32_t i = s.upRows.index[static_cast<size_t>(k)];
                    // A row may stand in the list only once, otherwise the index would not say
                    // which entry belongs to it.
                    if (rowWork.PositionOf(i) >= 0) ThrowInternalError();
                    rowWork.AppendNew(i, k);
                }
                for (int32_t k = 0; k < s.downRows.count; ++k) {
                    const int32_t i = s.downRows.index[static_cast<size_t>(k)];
                    const int32_t at = rowWork.PositionOf(i);
                    // A row missing from the up list kept the node's bounds in that child, so the
                    // hull cannot be tighter than the node and there is nothing to do.
                    if (at < 0) continue;
                    const int32_t u = rowWork.Items()[at].value;
                    applyHull(i, localRowBounds, i, s.downRows, static_cast<size_t>(k), s.upRows,
                              static_cast<size_t>(u), rowValueMin[static_cast<size_t>(i)],
                              rowValueMax[static_cast<size_t>(i)]);
                }
            }
            if (s.downCols.count > 0 && s.upCols.count > 0) {
                colWork.Clear();
                for (int32_t k = 0; k < s.upCols.count; ++k) {
                    const int32_t j = s.upCols.index[static_cast<size_t>(k)];
                    if (colWork.PositionOf(j) >= 0) ThrowInternalError();
                    colWork.AppendNew(j, k);
                }
                for (int32_t k = 0; k < s.downCols.count; ++k) {
                    const size_t d = static_cast<size_t>(k);
                    const int32_t j = s.downCols.index[d];
                    const int32_t at = colWork.PositionOf(j);
                    if (at < 0) continue;
                    const int32_t u = colWork.Items()[at].value;
                    if (s.upCols.index[static_cast<size_t>(u)] != j) ThrowInternalError();
                    const uint8_t n = localColBounds.GetTypes()[j];
                    // The merged type is set before the hull is applied, because applyHull reads
                    // the column's type from the local bounds when it judges whether a tightening
                    // is significant.
                    const uint8_t merged = mergedType(n, s.downCols.type[d], s.upCols.type[static_cast<size_t>(u)]);
                    if (merged != n) {
                        SetVarType(numRows + j, merged, true, true, true);
                        // A new integer type counts as a change only if the node's current value
                        // breaks it: a column at 2.5 counts, one at 2.0 does not.
                        if (fractionality(nodeSolution.GetXxConst()[j]) > tolInt) ++changeCount;
                    }
                    applyHull(numRows + j, localColBounds, j, s.downCols, d, s.upCols, static_cast<size_t>(u),
                              colValueMin[static_cast<size_t>(j)], colValueMax[static_cast<size_t>(j)]);
                }
            }
            // Implications of the two values of a binary candidate.
            if (varIndex >= numRows && localColBounds.GetTypes()[varIndex - numRows] == VnlVarTypeBin) {
                // The implication is global only if it was found at the root and the candidate is
                // binary in the global data too. If it is binary just in this node, the
                // implication is kept local.
                const bool global = atRoot && globalColBounds.GetTypes()[varIndex - numRows] == VnlVarTypeBin;
                for (int32_t which = 0; which < 4; ++which) {
                    const BoundList& list = which == 0 ? s.downRows : which == 1 ? s.upRows
                                                                  : which == 2 ? s.downCols
                                                                               : s.upCols;
                    const bool rows = which < 2;
                    // The down child of a binary stands for value 0 and the up child for value 1;
                    // even values of which are down lists, odd ones up lists.
                    const int32_t v = which % 2 == 0 ? 0 : 1;
                    const RowColData& local = rows ? localRowBounds : localColBounds;
                    for (int32_t k = 0; k < list.count; ++k) {
                        const size_t q = static_cast<size_t>(k);
                        const int32_t i = list.index[q];
                        const int32_t t = rows ? i : numRows + i;
                        // The candidate's own bound in the child is the branching itself and would
                        // only imply itself.
                        if (t == varIndex) continue;
                        const uint8_t key = list.key[q];
                        const uint8_t lk = local.GetBoundKeys()[i];
                        // Side 0 is the lower and side 1 the upper bound. The comparison uses the
                        // local bounds after the hull was applied: if down proves y <= 4, up
                        // proves y <= 7 and the hull has set 7, then only the implication from
                        // value 0 to y <= 4 is stored.
                        for (int32_t side = 0; side < 2; ++side) {
                            bool tighter;
                            double b;
                            if (side == 0) {
                                if (!HasLowerBound(key)) continue;
                                b = list.lower[q];
                                tighter = !HasLowerBound(lk) || b - tolPrim > local.GetLowerBounds()[i];
                            } else {
                                if (!HasUpperBound(key)) continue;
                                b = list.upper[q];
                                tighter = !HasUpperBound(lk) || local.GetUpperBounds()[i] > b + tolPrim;
                            }
                            if (!tighter) continue;
                            const bool added = global ? AddGlobalImplication(varIndex, v, side, t, b, nullptr)
                                                      : AddLocalImplication(varIndex, v, side, t, b, nullptr);
                            if (added) ++changeCount;
                        }
                    }
                }
            }
        }
    }

    // 6. The saved node LP solution against the changed bounds; newly fixed
    // nonbasic variables moved to their value.
    if (changeCount <= 0) return;
    violatedCount = 0;
    // The check is ten times looser than tolPrim: with 1e-6 and a lower bound of 1, a value of
    // 0.999995 passes and 0.99998 counts as violated.
    const double tol10 = 10.0 * tolPrim;
    const int32_t lpRows = numLpRows + numLpCuts;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t n = pass == 0 ? lpRows : numLpCols;
        const RowColData& bounds = pass == 0 ? lpRowBounds : lpColBounds;
        // A dual-only solution has no primal values to compare, and one shorter than the current
        // LP would be read past its end. lpSolution is tested too, because the loop writes to it.
        // A break in the row pass skips the columns as well.
        if (savedLpSolution.GetKind() == MipSolution::DualOnly) break;
        if ((pass == 0 ? savedLpSolution.GetNumRows() : savedLpSolution.GetNumCols()) < n) break;
        if ((pass == 0 ? lpSolution.GetNumRows() : lpSolution.GetNumCols()) < n) break;
        for (int32_t l = 0; l < n; ++l) {
            const uint8_t key = bounds.GetBoundKeys()[l];
            const double lo = bounds.GetLowerBounds()[l], up = bounds.GetUpperBounds()[l];
            const double x = pass == 0 ? savedLpSolution.GetXsConst()[l] : savedLpSolution.GetXxConst()[l];
            // Counted with the value as it was saved, before the code below moves it onto the new
            // fixing.
            if ((HasLowerBound(key) && lo - tol10 > x) || (HasUpperBound(key) && x > up + tol10)) ++violatedCount;
            const int8_t status = pass == 0 ? savedLpSolution.GetKsConst()[l] : savedLpSolution.GetKxConst()[l];
            // Basic variables are left alone, because their values follow from the basis and
            // cannot be set one at a time.
            if (key != VnlBndFx || status == VnlStaBa) continue;
            // A nonbasic value that moves leaves the basic values and row
            // activities of both solutions behind: neither seeds a primal
            // start any more (a later restore takes the saved flag).
            if (x != lo) primalStartValid = savedPrimalValid = false;
            // Both solutions get the same status and value, so a later restore from the saved one
            // does not bring back the old point.
            for (MipSolution* sol : {&lpSolution, &savedLpSolution}) {
                (pass == 0 ? sol->GetKs() : sol->GetKx())[l] = VnlStaFx;
                (pass == 0 ? sol->GetXs() : sol->GetXx())[l] = lo;
            }
            // Cuts come after the LP rows and are left out here: lpToRow is consulted for true LP
            // rows only, and the node solution is written just for rows below numRows.
            if (pass == 0 && l < numLpRows) {
                const int32_t r = lpToRow[static_cast<size_t>(l)];
                if (r < numRows) {
                    nodeSolution.GetKs()[r] = VnlStaFx;
                    nodeSolution.GetXs()[r] = localRowBounds.GetLowerBounds()[r];
                }
            } else if (pass == 1) {
                const int32_t c = lpToCol[static_cast<size_t>(l)];
                if (c < numCols) {
                    nodeSolution.GetKx()[c] = VnlStaFx;
                    // The node solution takes its value from the local bounds under the model's
                    // column number, not from the LP bound used above.
                    nodeSolution.GetXx()[c] = localColBounds.GetLowerBounds()[c];
                }
            }
        }
    }
}

}  // namespace mipsolver
