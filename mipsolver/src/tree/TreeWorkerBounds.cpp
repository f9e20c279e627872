// Local and global bound and type changes of the tree worker, with the
// bookkeeping each change carries: the node-LP copy, the hot-start flags, the
// propagation's notice, the active sets, the Logics fixing counts, the
// crossed-bounds flag and the debug-solution check.
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Binary has to count as integer here: SetVarType relies on it to let a binary type stand over a
// globally integer position instead of replacing it.
bool isIntegerType(uint8_t type) { return type == VnlVarTypeInt || type == VnlVarTypeBin || type == VnlVarTypeSemiInt; }

// Tightens entry k of a store to a key and bounds: each side the key has.
bool tightenToKeyBounds(RowColData& store, int32_t k, uint8_t key, double lower, double upper, double tol,
                        double fixTol) {
    // A side the key lacks is skipped, so its number in lower or upper is never read, and a free
    // key leaves the entry untouched. The result is true when at least one side moved.
    bool changed = false;
    if (HasLowerBound(key)) changed = store.TightenLowerBound(k, lower, true, tol, fixTol) || changed;
    // The store call has to stand left of the ||. With changed first, a lower side that moved
    // would short-circuit the expression and the upper side would not be tightened.
    if (HasUpperBound(key)) changed = store.TightenUpperBound(k, upper, true, tol, fixTol) || changed;
    return changed;
}

}  // namespace

// Positions number the rows first and the columns after them. With 10 rows and 20 columns, 0 to 9
// are rows, 10 to 29 are columns and 30 throws. SetSolutionStatus accepts cut rows beyond that
// range and so makes its own check.
void TreeWorker::checkPosition(int32_t p) const {
    // A negative position would address memory before the stores.
    if (p < 0 || p >= numRows + numCols) ThrowInternalError();
}

// Returns -1 for a position outside the node LP. The map entry is also held against the current LP
// size, so an entry pointing past it counts as absent rather than as a usable slot. The position
// itself is not checked here; callers must pass one that is in range.
int32_t TreeWorker::lpIndexOf(int32_t p) const {
    if (p < numRows) {
        const int32_t q = rowToLp[static_cast<size_t>(p)];
        return q >= 0 && q < numLpRows ? q : -1;
    }
    const int32_t q = colToLp[static_cast<size_t>(p - numRows)];
    return q >= 0 && q < numLpCols ? q : -1;
}

// Both numbers are handed out whatever the key says. A caller has to ask the key which sides exist
// before using lower or upper.
void TreeWorker::GetLocalBound(int32_t p, uint8_t& key, double& lower, double& upper) const {
    checkPosition(p);
    const RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    key = s.GetBoundKeys()[k];
    lower = s.GetLowerBounds()[k];
    upper = s.GetUpperBounds()[k];
}

// Same contract as GetLocalBound, but on the store that local changes leave alone unless they are
// made with alsoGlobal.
void TreeWorker::GetGlobalBound(int32_t p, uint8_t& key, double& lower, double& upper) const {
    checkPosition(p);
    const RowColData& s = globalStore(p);
    const int32_t k = indexOf(p);
    key = s.GetBoundKeys()[k];
    lower = s.GetLowerBounds()[k];
    upper = s.GetUpperBounds()[k];
}

// Only a range or fixed key has two sides that can cross; for other keys the result is false
// whatever the arrays hold. The gap must exceed the tolerance: lower 1.0 against upper 0.9 is
// crossed at 1e-6, while lower 1.0 against upper 0.9999999 is not.
bool TreeWorker::IsLocalBoundCrossed(int32_t p, double tolerance) const {
    checkPosition(p);
    const RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const uint8_t key = s.GetBoundKeys()[k];
    return (key == VnlBndRa || key == VnlBndFx) && s.GetLowerBounds()[k] > s.GetUpperBounds()[k] + tolerance;
}

// Overwrites key and both sides of the LP copy from the local store, so it serves changes that may
// also loosen. LP rows are kept relative to a per-row shift: a local row of [2, 10] with shift 3
// becomes [-1, 7]. Columns have no shift. A position outside the LP is left alone.
void TreeWorker::mirrorToLp(int32_t p) {
    const int32_t q = lpIndexOf(p);
    if (q < 0) return;
    const RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const double shift = p < numRows ? lpRowFixedShift[static_cast<size_t>(q)] : 0.0;
    RowColData& lp = p < numRows ? lpRowBounds : lpColBounds;
    lp.SetBoundKey(q, s.GetBoundKeys()[k]);
    lp.SetLowerBound(q, s.GetLowerBounds()[k] - shift);
    lp.SetUpperBound(q, s.GetUpperBounds()[k] - shift);
}

// Moves one side only and leaves the other LP side as it stands, which is enough after a one-sided
// tightening. The shift has to be taken off here just as in mirrorToLp, or the row would be
// tightened in the wrong frame.
void TreeWorker::tightenLpSide(int32_t p, bool lowerSide) {
    const int32_t q = lpIndexOf(p);
    if (q < 0) return;
    const RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const double shift = p < numRows ? lpRowFixedShift[static_cast<size_t>(q)] : 0.0;
    RowColData& lp = p < numRows ? lpRowBounds : lpColBounds;
    const double tol = dbParams.Value(VnlPrmDbSimTolPrim);
    if (lowerSide)
        lp.TightenLowerBound(q, s.GetLowerBounds()[k] - shift, true, tol, tol);
    else
        lp.TightenUpperBound(q, s.GetUpperBounds()[k] - shift, true, tol, tol);
}

// This can only clear primalStartValid, never set it. The comparison is exact: a column nonbasic
// at lower bound 0 with value 0 loses the start once the bound becomes 1. A fixed status must
// match both sides, so it runs through both tests. Basic entries are not looked at.
void TreeWorker::primalStartCheck(int32_t p) {
    const int32_t k = indexOf(p);
    const bool row = p < numRows;
    const int8_t status = row ? nodeSolution.GetKsConst()[k] : nodeSolution.GetKxConst()[k];
    const double v = row ? nodeSolution.GetXsConst()[k] : nodeSolution.GetXxConst()[k];
    const RowColData& s = localStore(p);
    const uint8_t key = s.GetBoundKeys()[k];
    // A nonbasic value that no longer sits exactly on its bound cannot seed
    // the next solve.
    if ((status == VnlStaLo || status == VnlStaFx) && !(HasLowerBound(key) && v == s.GetLowerBounds()[k]))
        primalStartValid = false;
    if ((status == VnlStaUp || status == VnlStaFx) && !(HasUpperBound(key) && v == s.GetUpperBounds()[k]))
        primalStartValid = false;
}

// Brings membership in line with the active flag and does nothing when they already agree, so a
// member keeps the stamp of the node at which it entered.
void TreeWorker::updateActiveSet(SparseVector<int64_t>& set, int32_t index, bool active, bool inLp,
                                 int32_t enteredCounter, int32_t removedCounter) {
    const bool member = set.PositionOf(index) >= 0;
    if (active && !member) {
        set.AppendNew(index, static_cast<int64_t>(nodeStamp));
        // Entries are counted only for indices outside the node LP, while removals below are
        // counted in either case, so the two counters do not balance.
        if (!inLp) ++activeSetCounters[enteredCounter];
    } else if (!active && member) {
        set.Remove(index);
        ++activeSetCounters[removedCounter];
    }
}

// Entry point with the range check; updateActiveSets indexes the stores directly and depends on
// it.
void TreeWorker::UpdateActiveSets(int32_t p) {
    checkPosition(p);
    updateActiveSets(p);
}

// Works on one position in two steps: first it turns nonbasic statuses into the fixed status where
// the bounds are fixed, then it decides membership in the global and the local set. The node
// solution follows the global key, the LP solution the local key, so a column fixed only below
// this node is marked fixed in the LP alone.
void TreeWorker::updateActiveSets(int32_t p) {
    const int32_t q = lpIndexOf(p);
    const bool defined = nodeSolution.IsDefined();
    if (p < numRows) {
        const int32_t r = p;
        if (defined && globalRowBounds.GetBoundKeys()[r] == VnlBndFx && nodeSolution.GetKsConst()[r] != VnlStaBa &&
            nodeSolution.GetKsConst()[r] != VnlStaFx)
            nodeSolution.GetKs()[r] = VnlStaFx;
        // Read after the possible rewrite above, so the activity tests see the fixed status and
        // not the one it replaced.
        const int8_t status = nodeSolution.GetKsConst()[r];
        if (q >= 0 && localRowBounds.GetBoundKeys()[r] == VnlBndFx && lpSolution.IsDefined() &&
            status != VnlStaBa &&
            lpSolution.GetKsConst()[q] != VnlStaFx)
            lpSolution.GetKs()[q] = VnlStaFx;
        // The same test runs against both stores with one shared status, so a row can be active
        // locally and inactive globally when only the bounds, type or cost differ.
        const auto active = [&](const RowColData& s) {
            return rowActive(s.GetTypes()[r], s.GetCosts()[r], s.GetBoundKeys()[r], status);
        };
        updateActiveSet(globalActiveRows, r, active(globalRowBounds), q >= 0, ActiveGlobalRowsEntered,
                        ActiveGlobalRowsRemoved);
        updateActiveSet(localActiveRows, r, active(localRowBounds), q >= 0, ActiveLocalRowsEntered,
                        ActiveLocalRowsRemoved);
        return;
    }
    const int32_t j = p - numRows;
    if (defined && globalColBounds.GetBoundKeys()[j] == VnlBndFx && nodeSolution.GetKxConst()[j] != VnlStaBa &&
        nodeSolution.GetKxConst()[j] != VnlStaFx)
        nodeSolution.GetKx()[j] = VnlStaFx;
    const int8_t status = nodeSolution.GetKxConst()[j];
    const bool globalActive = columnActive(globalColBounds.GetBoundKeys()[j], status);
    if (q >= 0 && localColBounds.GetBoundKeys()[j] == VnlBndFx && lpSolution.IsDefined() && status != VnlStaBa &&
        lpSolution.GetKxConst()[q] != VnlStaFx)
        lpSolution.GetKx()[q] = VnlStaFx;
    const bool localActive = columnActive(localColBounds.GetBoundKeys()[j], status);
    updateActiveSet(globalActiveCols, j, globalActive, q >= 0, ActiveGlobalColsEntered, ActiveGlobalColsRemoved);
    updateActiveSet(localActiveCols, j, localActive, q >= 0, ActiveLocalColsEntered, ActiveLocalColsRemoved);
}

// Compares the fixing before and after a change, with k0 and l0 from before and k1 and v1 from
// after. Callers must therefore save the old key and lower bound before they write the store.
void TreeWorker::logicsFixingStep(int32_t p, uint8_t k0, double l0, uint8_t k1, double v1, bool notifiedDomainProp) {
    // The propagation tells the Logics stores itself of the changes it is
    // told about while it uses them: counting here too would count twice.
    if (notifiedDomainProp && domainProp->GetUseLogics()) return;
    const bool binary = localStore(p).GetTypes()[indexOf(p)] == VnlVarTypeBin;
    const bool wasFixed = k0 == VnlBndFx;
    const bool isFixed = k1 == VnlBndFx;
    if (wasFixed && !isFixed) {
        UnfixBinaryInLogics(p, l0, binary);
    } else if (wasFixed && isFixed) {
        // A move from fixed at 0 to fixed at 1 must first take back the count for 0 and then add
        // the one for 1. Fixed at the same value again changes nothing, which keeps repeated calls
        // from counting twice.
        if (v1 != l0) {
            UnfixBinaryInLogics(p, l0, binary);
            FixBinaryInLogics(p, v1, binary);
        }
    } else if (isFixed) {
        FixBinaryInLogics(p, v1, binary);
    }
}

// Tentative bounds are not compared, so a trial change may exclude the debug solution without a
// report from here.
void TreeWorker::debugCheckLocal(int32_t p, uint8_t key, double lower, double upper) {
    if (debugSolution && !tentativeMode && IsDebugSolutionActive()) CheckBoundDebug(p, key, lower, upper);
}

// Replaces the local bound, so unlike the tighten methods it can also loosen. The order matters:
// old values are saved, the store is written and cut back to the global bounds, and only then do
// the LP copy, active sets, propagation and Logics learn the result.
void TreeWorker::SetLocalBound(int32_t p, uint8_t key, double lower, double upper, bool, bool notifyDomainProp,
                               bool updateState, bool intersectGlobal, bool notifyLogics) {
    checkPosition(p);
    debugCheckLocal(p, key, lower, upper);
    RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const uint8_t k0 = s.GetBoundKeys()[k];
    const double l0 = s.GetLowerBounds()[k];
    const double u0 = s.GetUpperBounds()[k];
    s.SetBoundKey(k, key);
    s.SetLowerBound(k, lower);
    s.SetUpperBound(k, upper);
    // Keeps a loosened local bound inside the global one. A column set to [0, 9] under global [2,
    // 7] ends as [2, 7]. Rows with a free key on either side are handled first: a globally free
    // row becomes free locally too, whatever the caller passed.
    if (intersectGlobal) {
        const RowColData& g = globalStore(p);
        const uint8_t globalKey = g.GetBoundKeys()[k];
        if (p < numRows && key == VnlBndFr) {
            // A row freed locally stays free.
        } else if (p < numRows && globalKey == VnlBndFr) {
            s.SetBoundKey(k, globalKey);
            s.SetLowerBound(k, g.GetLowerBounds()[k]);
            s.SetUpperBound(k, g.GetUpperBounds()[k]);
        } else {
            tightenToKeyBounds(s, k, globalKey, g.GetLowerBounds()[k], g.GetUpperBounds()[k],
                               dbParams.Value(VnlPrmDbMipTolInt), dbParams.Value(VnlPrmDbSimTolPrim));
        }
    }
    mirrorToLp(p);
    // UpdateActiveSets can rewrite a status to fixed, and primalStartCheck reads that status. Rows
    // are therefore judged by the status before the rewrite and columns by the one after it;
    // swapping the calls changes which bounds are compared.
    if (p < numRows) {
        primalStartCheck(p);
        if (updateState) UpdateActiveSets(p);
    } else {
        if (updateState) UpdateActiveSets(p);
        primalStartCheck(p);
    }
    // Read back from the store because the intersection may have changed key and numbers. Passing
    // on the caller's arguments would tell the propagation of a bound that is not in force.
    const uint8_t k1 = s.GetBoundKeys()[k];
    const double l1 = s.GetLowerBounds()[k];
    if (notifyDomainProp) domainProp->ChangeBound(p, k0, l0, u0, k1, l1, s.GetUpperBounds()[k], true, true);
    if (updateState && IsLocalBoundCrossed(p, dbParams.Value(VnlPrmDbSimTolPrim))) crossCheckPending = true;
    // The fixing counted is the one in force: the global bounds may have
    // fixed what the caller only narrowed.
    if (notifyLogics) logicsFixingStep(p, k0, l0, k1, l1, notifyDomainProp);
}

// Shared body of TightenLocalLower and TightenLocalUpper. On a change, value is replaced by what
// the store now holds; without one it keeps the caller's number.
bool TreeWorker::tightenLocalSide(int32_t p, double& value, bool lowerSide, bool alsoGlobal, bool notifyDomainProp,
                                  bool recordFixings) {
    checkPosition(p);
    // The global store goes first and works on a copy, so its result cannot leak into the value
    // used for the local side. Outside tentative mode the global step also handles a new fixing
    // for the Logics, which is why the local count further down is then left out. In tentative
    // mode the global step does nothing and the local count is made.
    if (alsoGlobal) {
        double copy = value;
        tightenGlobalSide(p, copy, lowerSide, recordFixings);
    }
    RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const uint8_t k0 = s.GetBoundKeys()[k];
    const double l0 = s.GetLowerBounds()[k];
    const double u0 = s.GetUpperBounds()[k];
    const double tol = dbParams.Value(VnlPrmDbSimTolPrim);
    const bool changed =
        lowerSide ? s.TightenLowerBound(k, value, true, tol, tol) : s.TightenUpperBound(k, value, true, tol, tol);
    const uint8_t k1 = s.GetBoundKeys()[k];
    const double l1 = s.GetLowerBounds()[k];
    const double u1 = s.GetUpperBounds()[k];
    if (changed) {
        // These steps run only on a real change and after the store is written, since each of them
        // reads the new bound from there.
        tightenLpSide(p, lowerSide);
        primalStartCheck(p);
        UpdateActiveSets(p);
        if (notifyDomainProp) domainProp->ChangeBound(p, k0, l0, u0, k1, l1, u1, true, true);
        value = lowerSide ? l1 : u1;
    }
    // A fixed key stands for its lower bound, also when an upper side
    // tightened past it crossed the bounds: the unfixing on a revert reads the
    // lower bound, so the fixing counts that same value.
    if (recordFixings && (!alsoGlobal || tentativeMode))
        logicsFixingStep(p, k0, l0, k1, l1, changed && notifyDomainProp);
    debugCheckLocal(p, k1, l1, u1);
    return changed;
}

bool TreeWorker::TightenLocalLower(int32_t p, double& value, bool alsoGlobal, bool, bool notifyDomainProp,
                                   bool recordFixings) {
    return tightenLocalSide(p, value, true, alsoGlobal, notifyDomainProp, recordFixings);
}

bool TreeWorker::TightenLocalUpper(int32_t p, double& value, bool alsoGlobal, bool, bool notifyDomainProp,
                                   bool recordFixings) {
    return tightenLocalSide(p, value, false, alsoGlobal, notifyDomainProp, recordFixings);
}

// Two-sided form driven by the key. After a change, key, lower and upper hold the full local
// bound: passing a lower-only key with 3 to a position at [0, 8] gives back a range of [3, 8].
// Without a change they stay as passed.
bool TreeWorker::TightenLocalBounds(int32_t p, uint8_t& key, double& lower, double& upper, bool alsoGlobal, bool,
                                    bool notifyDomainProp, bool updateState, bool notifyLogics) {
    // The range first: the debug check reads the position's value.
    checkPosition(p);
    debugCheckLocal(p, key, lower, upper);
    // The global call takes its arguments by value, so the local tightening below still starts
    // from the caller's bounds.
    if (alsoGlobal) TightenGlobalBounds(p, key, lower, upper, true);
    RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const uint8_t k0 = s.GetBoundKeys()[k];
    const double l0 = s.GetLowerBounds()[k];
    const double u0 = s.GetUpperBounds()[k];
    const bool changed = tightenToKeyBounds(s, k, key, lower, upper, dbParams.Value(VnlPrmDbMipTolInt),
                                            dbParams.Value(VnlPrmDbSimTolPrim));
    const uint8_t k1 = s.GetBoundKeys()[k];
    const double l1 = s.GetLowerBounds()[k];
    const double u1 = s.GetUpperBounds()[k];
    if (changed) {
        mirrorToLp(p);
        // With updateState off, the LP copy is still mirrored, but the primal start flag and the
        // active sets keep their old state and are left to the caller.
        if (updateState) {
            primalStartCheck(p);
            UpdateActiveSets(p);
        }
        if (notifyDomainProp) domainProp->ChangeBound(p, k0, l0, u0, k1, l1, u1, true, true);
        key = k1;
        lower = l1;
        upper = u1;
    }
    if (notifyLogics) logicsFixingStep(p, k0, l0, k1, l1, changed && notifyDomainProp);
    debugCheckLocal(p, key, lower, upper);
    return changed;
}

// Tightens one side of the global store and nothing else; the local store and the LP copy are the
// business of tightenLocalSide.
bool TreeWorker::tightenGlobalSide(int32_t p, double& value, bool lowerSide, bool recordFixings) {
    // In tentative mode nothing is written and the position is not even checked, yet the result is
    // true. A caller cannot read true as proof that the global bound moved.
    if (tentativeMode) return true;
    checkPosition(p);
    RowColData& g = globalStore(p);
    const int32_t k = indexOf(p);
    const uint8_t k0 = g.GetBoundKeys()[k];
    const double tol = dbParams.Value(VnlPrmDbSimTolPrim);
    const bool changed =
        lowerSide ? g.TightenLowerBound(k, value, true, tol, tol) : g.TightenUpperBound(k, value, true, tol, tol);
    // The Logics are told only when the key turns from not fixed to fixed, so tightening an
    // already fixed entry again does not record it a second time.
    if (changed) value = lowerSide ? g.GetLowerBounds()[k] : g.GetUpperBounds()[k];
    if (k0 != VnlBndFx && g.GetBoundKeys()[k] == VnlBndFx)
        FixVariableInLogics(p, g.GetLowerBounds()[k], g.GetTypes()[k] == VnlVarTypeBin, recordFixings);
    return changed;
}

bool TreeWorker::TightenGlobalLower(int32_t p, double& value, bool recordFixings) {
    return tightenGlobalSide(p, value, true, recordFixings);
}

bool TreeWorker::TightenGlobalUpper(int32_t p, double& value, bool recordFixings) {
    return tightenGlobalSide(p, value, false, recordFixings);
}

// Without recordFixings a new fixing is not passed to the Logics at all, whereas tightenGlobalSide
// passes it and forwards the flag. The bounds come by value, so the caller has to read the store
// to learn the result.
bool TreeWorker::TightenGlobalBounds(int32_t p, uint8_t key, double lower, double upper, bool recordFixings) {
    if (tentativeMode) return true;
    checkPosition(p);
    // Probing and reduced costs tighten under the objective cutoff: once the
    // incumbent is as good as the debug solution they may cut it off.
    if (debugSolution && IsDebugSolutionActive()) CheckBoundDebug(p, key, lower, upper);
    RowColData& g = globalStore(p);
    const int32_t k = indexOf(p);
    const uint8_t k0 = g.GetBoundKeys()[k];
    const bool changed = tightenToKeyBounds(g, k, key, lower, upper, dbParams.Value(VnlPrmDbMipTolInt),
                                            dbParams.Value(VnlPrmDbSimTolPrim));
    if (recordFixings && k0 != VnlBndFx && g.GetBoundKeys()[k] == VnlBndFx)
        FixVariableInLogics(p, g.GetLowerBounds()[k], g.GetTypes()[k] == VnlVarTypeBin, true);
    return changed;
}

// Applies a list of bounds and types to rows (offset 0) or columns (offset numRows). The counters
// are added to and not reset, so a caller can sum over several lists but must start them itself.
void TreeWorker::applyBoundList(int32_t n, int32_t offset, const int32_t* indices, const uint8_t* types,
                                const uint8_t* keys, const double* lowers, const double* uppers, int64_t& applied,
                                int64_t& loosened, int64_t& added, int64_t& fixed, int64_t& fixedInteger,
                                bool notifyDomainProp, bool intersectGlobal) {
    // This is a live view of the store that SetLocalBound writes. If an index appears twice, its
    // second entry is compared with the result of the first.
    const RowColData& s = offset == 0 ? localRowBounds : localColBounds;
    const int32_t count = offset == 0 ? numRows : numCols;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = indices[i];
        if (k < 0 || k >= count) ThrowInternalError();
        const uint8_t k0 = s.GetBoundKeys()[k];
        const uint8_t k1 = keys[i];
        added += (!HasLowerBound(k0) && HasLowerBound(k1)) ? 1 : 0;
        added += (!HasUpperBound(k0) && HasUpperBound(k1)) ? 1 : 0;
        // Counted per side against the bound before this entry and before the global bounds cut it
        // back. Going from [0, 10] to [-1, 12] adds 2 to loosened; a shift within 1e-6 adds
        // nothing.
        loosened += (HasUpperBound(k0) && HasUpperBound(k1) && uppers[i] - 1e-6 > s.GetUpperBounds()[k]) ? 1 : 0;
        loosened += (HasLowerBound(k0) && HasLowerBound(k1) && s.GetLowerBounds()[k] > lowers[i] + 1e-6) ? 1 : 0;
        if (k0 != VnlBndFx && k1 == VnlBndFx) {
            ++fixed;
            if (isIntegerType(s.GetTypes()[k])) ++fixedInteger;
        }
        // The bound goes in before the type, so the Logics step inside SetLocalBound still reads
        // the type the position had until now.
        SetLocalBound(offset + k, k1, lowers[i], uppers[i], false, notifyDomainProp, true, intersectGlobal, true);
        SetVarType(offset + k, types[i], false, notifyDomainProp, true);
        ++applied;
    }
}

void TreeWorker::ApplyRowBoundList(int32_t n, const int32_t* rows, const uint8_t* types, const uint8_t* keys,
                                   const double* lowers, const double* uppers, int64_t& applied, int64_t& loosened,
                                   int64_t& added, int64_t& fixed, int64_t& fixedInteger, bool,
                                   bool notifyDomainProp) {
    // Rows are always intersected with their global bounds; the column variant leaves that choice
    // to its caller.
    applyBoundList(n, 0, rows, types, keys, lowers, uppers, applied, loosened, added, fixed, fixedInteger,
                   notifyDomainProp, true);
}

void TreeWorker::ApplyColBoundList(int32_t n, const int32_t* cols, const uint8_t* types, const uint8_t* keys,
                                   const double* lowers, const double* uppers, int64_t& applied, int64_t& loosened,
                                   int64_t& added, int64_t& fixed, int64_t& fixedInteger, bool,
                                   bool notifyDomainProp, bool intersectGlobal) {
    applyBoundList(n, numRows, cols, types, keys, lowers, uppers, applied, loosened, added, fixed, fixedInteger,
                   notifyDomainProp, intersectGlobal);
}

// Writes the type to the local store and, for a position in the LP, to the LP copy as well, so
// that both agree.
void TreeWorker::SetVarType(int32_t p, uint8_t type, bool, bool notifyDomainProp, bool checkGlobal) {
    checkPosition(p);
    RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const uint8_t oldType = s.GetTypes()[k];
    // The global type is a floor on integrality. Globally binary wins over any request; globally
    // integer turns a request for a non-integer type back into integer but lets binary through,
    // since that is the stricter one.
    if (checkGlobal) {
        const uint8_t g = globalStore(p).GetTypes()[k];
        if (g == VnlVarTypeBin)
            type = VnlVarTypeBin;
        else if ((g == VnlVarTypeInt || g == VnlVarTypeSemiInt) && !isIntegerType(type))
            type = g;
    }
    s.SetType(k, type);
    const int32_t q = lpIndexOf(p);
    if (q >= 0) (p < numRows ? lpRowBounds : lpColBounds).SetType(q, type);
    if (notifyDomainProp) domainProp->ChangeType(p, oldType, type, true);
}

// Overwrites status, value and dual of one position and drops all three hot-start flags, because
// basis, duals and factors no longer belong to the changed solution.
void TreeWorker::SetSolutionStatus(int32_t p, int8_t status, double value, double dual) {
    // Cut slots follow rows and columns in the numbering, but in the cut solutions they follow the
    // rows directly. With 10 rows and 20 columns, position 33 is slot 3 and lands in row 13.
    const int32_t cutSlot = p - numRows - numCols;
    if (p < 0 || cutSlot >= cutRowRoom) ThrowInternalError();
    primalStartValid = dualStartValid = luStartValid = false;
    const bool lowerSide = status == VnlStaLo || status == VnlStaFx;
    const bool upperSide = status == VnlStaUp;
    if (cutSlot >= 0) {
        // A status at a bound stores that bound and ignores the value passed in, so status and
        // value cannot disagree. Other statuses keep the caller's value.
        const double stored = lowerSide   ? cutRowBounds.GetLowerBounds()[cutSlot]
                              : upperSide ? cutRowBounds.GetUpperBounds()[cutSlot]
                                          : value;
        const int32_t row = numRows + cutSlot;
        for (MipSolution* sol : {&cutSolution2, &cutSolution}) {
            // A solution too short for this row, or one holding duals only, is skipped instead of
            // being written past its arrays.
            if (sol->GetNumRows() <= row || sol->GetKind() == MipSolution::DualOnly) continue;
            sol->GetKs()[row] = status;
            sol->GetXs()[row] = stored;
            if (sol->GetKind() == MipSolution::PrimalAndDual) sol->GetY()[row] = dual;
        }
        return;
    }
    const RowColData& s = localStore(p);
    const int32_t k = indexOf(p);
    const double stored = lowerSide ? s.GetLowerBounds()[k] : upperSide ? s.GetUpperBounds()[k] : value;
    const int32_t q = lpIndexOf(p);
    const bool row = p < numRows;
    const auto write = [&](MipSolution& sol, int32_t i) {
        if (row) {
            sol.GetKs()[i] = status;
            sol.GetXs()[i] = stored;
            if (sol.GetKind() == MipSolution::PrimalAndDual) {
                sol.GetY()[i] = dual;
                sol.GetYs()[i] = dual;
            }
        } else {
            sol.GetKx()[i] = status;
            sol.GetXx()[i] = stored;
            if (sol.GetKind() == MipSolution::PrimalAndDual) sol.GetRc()[i] = dual;
        }
    };
    write(nodeSolution, k);
    if (q >= 0 && lpSolution.GetKind() != MipSolution::DualOnly &&
        (row ? lpSolution.GetNumRows() : lpSolution.GetNumCols()) > q)
        write(lpSolution, q);
    // Runs last because membership depends on the status just written.
    UpdateActiveSets(p);
}

}  // namespace mipsolver
