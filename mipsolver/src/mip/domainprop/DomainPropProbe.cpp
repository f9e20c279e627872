// Probing of one tentative bound change of a column: its rows are tested for
// a conflict, a few of them derive consequences, and the most promising
// consequences are probed in turn, recursively, within a work budget. Every
// level undoes its own changes before it returns: the activities from the
// probe trail, the infinity counts by walking the column again, the column
// data from the values it saved.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "smartptr/SmartPtr.h"
#include "vector/ChunkOrder.h"

namespace mipsolver {

namespace {

// Tries a bound change on the live domain data and rolls it back afterwards. The two public
// entries differ only in a side flag and meet in one recursive routine, which shifts the
// activities of the column's rows, propagates a few of those rows for further bounds, and calls
// itself on up to three of them. Two answers travel apart: a returned false stands for a row
// conflict, while a cutoff violation only raises the caller's flag. The levels share the trail
// vectors as one stack, so each must unwind to its own start mark before it returns.
constexpr const char* kFile = "src/mip/domainprop";

// A consequence waiting to be probed.
struct Slot {
    // Column index without the row offset; the initial -1 marks a free slot.
    int32_t column = -1;
    // Which bound the value belongs to. A slot carries one side only, so a column whose two bounds
    // both improved is entered with its lower one.
    bool lowerSide = false;
    double value = 0.0;
    bool integer = false;

    bool Empty() const { return column < 0; }
};

}  // namespace

// Takes the rows' counts of infinite terms from the state under key `from` to the state under key
// `to`; `from` has to be the key the counts reflect at the moment of the call. From VnlBndRa to
// VnlBndLo the upper bound goes missing, upTo - upFrom is 1, and a row with a = 2 gains one in
// maxActivityInf while a row with a = -2 gains one in minActivityInf.
void DomainProp::reverseInfinityCounts(int32_t j, uint8_t from, uint8_t to) {
    const Vector col = vectorOf(colMatrix, j);
    const int32_t n = colLength[j];
    const int32_t upFrom = HasUpperBound(from) ? 0 : 1, upTo = HasUpperBound(to) ? 0 : 1;
    const int32_t loFrom = HasLowerBound(from) ? 0 : 1, loTo = HasLowerBound(to) ? 0 : 1;
    // If only the value of a finite bound moved, no count differs, so the walk and its work charge
    // are saved.
    if (upFrom == upTo && loFrom == loTo) return;
    probeRestoreWork += n;
    for (int32_t e = 0; e < n; ++e) {
        const int32_t r = col.idx[e];
        const double a = col.val[e];
        // Entries with a zero coefficient match neither branch, just as the forward pass in probe
        // leaves their counts alone.
        if (a > 0.0) {
            maxActivityInf[r] += upTo - upFrom;
            minActivityInf[r] += loTo - loFrom;
        } else if (a < 0.0) {
            minActivityInf[r] += upTo - upFrom;
            maxActivityInf[r] += loTo - loFrom;
        }
    }
}

// A true result means that no conflict was found, which includes the cases where nothing was
// tested: a row position, a fixed column, the depth limit or a spent budget. The caller has to
// clear *cutoffHit beforehand, because it is only ever set to 1 here and a nonzero value on entry
// keeps the change from being tried. Consequences are recorded only if all three implied vectors
// are given.
bool DomainProp::ProbeUpperBound(int32_t position, double target, int32_t depth, int32_t maxDepth, int32_t maxRows,
                                 int64_t budget, SparseVector<char>* impliedKeys, SparseVector<double>* impliedLowers,
                                 SparseVector<double>* impliedUppers, uint8_t* cutoffHit) {
    return probe(true, position, target, depth, maxDepth, maxRows, budget, impliedKeys, impliedLowers, impliedUppers,
                 cutoffHit);
}

// Same contract as for the upper bound, but with a tighter search: each propagated row also
// charges its length to the level's work, and the first infeasible row ends the derivation.
bool DomainProp::ProbeLowerBound(int32_t position, double target, int32_t depth, int32_t maxDepth, int32_t maxRows,
                                 int64_t budget, SparseVector<char>* impliedKeys, SparseVector<double>* impliedLowers,
                                 SparseVector<double>* impliedUppers, uint8_t* cutoffHit) {
    return probe(false, position, target, depth, maxDepth, maxRows, budget, impliedKeys, impliedLowers,
                 impliedUppers, cutoffHit);
}

bool DomainProp::probe(bool upperSide, int32_t position, double target, int32_t depth, int32_t maxDepth,
                       int32_t maxRows, int64_t budget, SparseVector<char>* impliedKeys,
                       SparseVector<double>* impliedLowers, SparseVector<double>* impliedUppers, uint8_t* cutoffHit) {
    return Guarded([&]() -> bool {
        // Positions number the rows first and the columns after them, so anything below numRows is
        // no column and cannot be probed.
        if (position < numRows || depth >= maxDepth) return true;
        // Raises eventlessDepth for the lifetime of this level. The destructor lowers it again on
        // every way out, an exception included, so nested levels simply stack up.
        struct Eventless {
            int32_t& depth;
            explicit Eventless(int32_t& d) : depth(d) { ++depth; }
            ~Eventless() { --depth; }
        } eventless(eventlessDepth);
        const int32_t j = position - numRows;
        bool result = true;
        // The objective sums are saved as whole values and assigned back later; adding and
        // subtracting the same terms could leave rounding residue behind.
        const int32_t savedObjMaxInf = objMaxInf, savedObjMinInf = objMinInf;
        const CompensatedSum savedObjMax = objMaxActivity, savedObjMin = objMinActivity;
        // Everything above this mark on the shared trail belongs to this level; entries below it
        // are the callers' and must stay.
        const size_t trailStart = probeTrailRows.size();
        const uint8_t k0 = colData.GetBoundKeys()[j];
        const double l0 = colData.GetLowerBounds()[j];
        const double u0 = colData.GetUpperBounds()[j];
        bool changed = false;

        if (k0 != VnlBndFx) {
            SmartPtr<int32_t> collected(*env, PoolRows, kFile, __LINE__);
            int32_t numCollected = 0;
            // Work of this level alone, starting with the column walk. It is compared with the
            // budget before each costly step.
            int64_t levelWork = colLength[j];
            const bool cut = upperSide ? UpperBoundViolatesCutoff(position, target)
                                       : LowerBoundViolatesCutoff(position, target);
            // The cutoff is tested before anything is modified. On a hit the result stays true and
            // only the flag tells the caller.
            if (cut) *cutoffHit = 1;
            if (!cut && !*cutoffHit && levelWork < budget) {
                // Apply the change to the column and, entry by entry, to the
                // rows: test each against the new activity first.
                if (upperSide)
                    colData.TightenUpperBound(j, target, true, 1e-6, 1e-6);
                else
                    colData.TightenLowerBound(j, target, true, 1e-6, 1e-6);
                changed = true;
                // Key and bounds are read back after the call, and the updates below use them
                // instead of target, so that the activities agree with what the column data really
                // holds.
                const uint8_t k1 = colData.GetBoundKeys()[j];
                const double l1 = colData.GetLowerBounds()[j];
                const double u1 = colData.GetUpperBounds()[j];
                // The side that moves: its old and new finiteness and values.
                const bool oldFinite = upperSide ? HasUpperBound(k0) : HasLowerBound(k0);
                const bool newFinite = upperSide ? HasUpperBound(k1) : HasLowerBound(k1);
                const double oldValue = upperSide ? u0 : l0;
                const double newValue = upperSide ? u1 : l1;
                const uint8_t* rowKeys = rowData.GetBoundKeys();
                const double* rowLowers = rowData.GetLowerBounds();
                const double* rowUppers = rowData.GetUpperBounds();
                const Vector col = vectorOf(colMatrix, j);
                const int32_t n = colLength[j];
                probeForwardWork += n;
                for (int32_t e = 0; e < n; ++e) {
                    const int32_t r = col.idx[e];
                    const double a = col.val[e];
                    // The moving bound feeds the maximum for an upper bound
                    // with a > 0 or a lower bound with a < 0, else the minimum.
                    const bool testMax = upperSide ? a > 0.0 : a <= 0.0;
                    // A zero coefficient leaves the row's sums and counts as
                    // they are, whatever the column's bounds.
                    const double moved =
                        a == 0.0 ? 0.0 : (oldFinite ? -a * oldValue : 0.0) + (newFinite ? a * newValue : 0.0);
                    // A bound that becomes finite removes one infinite term. A row whose count was
                    // 1 because of this column thereby drops to 0 and can be tested for the first
                    // time.
                    const int32_t countShift = a == 0.0 ? 0 : (oldFinite ? 0 : -1) + (newFinite ? 0 : 1);
                    if (testMax) {
                        const int32_t inf = maxActivityInf[r] + countShift;
                        if (HasLowerBound(rowKeys[r]) && inf == 0) {
                            // fixedActivity is kept apart from the running sums and has to be
                            // added before comparing with a row bound. The relative margin of 1e-8
                            // raises the maximum, so rounding alone does not produce a conflict: a
                            // maximum of 5 against a row lower bound of 8 fails, one of 8 - 1e-9
                            // does not.
                            double M = maxActivity[r] + moved + fixedActivity[r];
                            M += std::fabs(M) * 1e-8;
                            // The loop goes on after a conflict. The undo step later shifts the
                            // infinity counts of the whole column, so each of its rows must have
                            // been shifted here first.
                            if (M < rowLowers[r] - primalTol) result = false;
                        }
                    } else {
                        const int32_t inf = minActivityInf[r] + countShift;
                        if (HasUpperBound(rowKeys[r]) && inf == 0) {
                            double m = minActivity[r] + moved + fixedActivity[r];
                            // Mirror of the maximum test: the margin lowers the minimum before it
                            // is held against the row's upper bound.
                            m -= std::fabs(m) * 1e-8;
                            if (m > rowUppers[r] + primalTol) result = false;
                        }
                    }
                    // Only rows short enough to be propagated within the remaining budget are kept
                    // as sources of consequences.
                    if (levelWork + rowMatrix->GetLengths()[r] < budget) collected[numCollected++] = r;
                    // The old sums go on the trail before they are modified. The infinity counts
                    // are not stored there, which is why they are reversed separately.
                    probeTrailRows.push_back(r);
                    probeTrailMin.push_back(minActivity[r]);
                    probeTrailMax.push_back(maxActivity[r]);
                    if (a == 0.0) continue;
                    const bool feedsMax = upperSide ? a > 0.0 : a < 0.0;
                    double& act = feedsMax ? maxActivity[r] : minActivity[r];
                    int32_t& inf = feedsMax ? maxActivityInf[r] : minActivityInf[r];
                    // An infinite bound was never part of the sum, only of the count, so exactly
                    // one of the two is adjusted for the old bound and one for the new.
                    if (oldFinite) act -= a * oldValue; else --inf;
                    if (newFinite) act += a * newValue; else ++inf;
                }
                const double c = colData.GetCosts()[j];
                if (c != 0.0) {
                    const bool feedsMax = upperSide ? c > 0.0 : c < 0.0;
                    CompensatedSum& act = feedsMax ? objMaxActivity : objMinActivity;
                    int32_t& inf = feedsMax ? objMaxInf : objMinInf;
                    if (oldFinite) act -= c * oldValue; else --inf;
                    if (newFinite) act += c * newValue; else ++inf;
                }

                Slot slots[3];
                // Deriving pays only if a deeper level may still run: at depth + 1 == maxDepth the
                // nested call would return at once.
                const bool derive = result && !*cutoffHit && levelWork < budget && depth + 1 < maxDepth &&
                                    (upperSide || numCollected > 0);
                if (derive) {
                    IntIndexList& changedSet = probeChanged;
                    SparseVector<char>& keyLog = probeKeys;
                    SparseVector<double>& lowerLog = probeLowers;
                    SparseVector<double>& upperLog = probeUppers;
                    LcgRandom& random = env->GetRandom();
                    int32_t refs[3];
                    // One reference column per slot. Among candidates of equal integrality the one
                    // nearer to the reference wins, which varies the choice with the random
                    // numbers.
                    for (int32_t& ref : refs) ref = static_cast<int32_t>(numCols * random.NextDouble());
                    RandomChunkOrder order;
                    order.env = env;
                    order.n = numCollected;
                    order.base = collected.Get();
                    order.limit = collected.Get() + numCollected;
                    order.Forward();
                    int32_t derived = 0;
                    uint8_t* keys = colData.EditBoundKeys();
                    double* lowers = colData.EditLowerBounds();
                    double* uppers = colData.EditUpperBounds();
                    // The column bounds exist twice, in the separate arrays and in these elements,
                    // so each edit below writes both copies.
                    RowColElem* elems = colData.EditElems();
                    for (int32_t* next = order.Next(); next; next = order.Next()) {
                        // The first accepted consequence always lands in slot 0, so all slots are
                        // filled from a single row, and at most maxRows rows are tried to find
                        // one.
                        if (derived >= maxRows || !slots[0].Empty()) break;
                        const int32_t row = *next;
                        changedSet.Clear();
                        keyLog.Clear();
                        lowerLog.Clear();
                        upperLog.Clear();
                        const int64_t workBefore = work;
                        // The row tightens column bounds in place and the logs keep the previous
                        // ones, addressed by position, that is with numRows added to the column.
                        const int32_t answer = PropagateSingleRow(row, changedSet, keyLog, lowerLog, upperLog);
                        probeForwardWork += work - workBefore + changedSet.Nnz();
                        probeRestoreWork += changedSet.Nnz();
                        ++derived;
                        if (!upperSide) levelWork += rowLength[row];
                        if (answer == PropInfeasible) {
                            result = false;
                            // The columns go back on this path too, so that the next row, or the
                            // undo of this level, starts from the bounds before the propagation.
                            restoreLoggedColumns(changedSet, keyLog, lowerLog, upperLog);
                            // For an upper bound the remaining rows are still visited, but result
                            // stays false and the recursion further down is skipped.
                            if (upperSide) continue;
                            break;
                        }
                        const int32_t changedCount = changedSet.Nnz();
                        levelWork += 2 * changedCount;
                        for (int32_t p = 0; p < changedCount && levelWork < budget && !*cutoffHit; ++p) {
                            const int32_t q = changedSet.Items()[p];
                            if (q < numRows) ThrowInternalError();
                            const int32_t cc = q - numRows;
                            // The nested probe starts with the column's length as its work and
                            // needs that to be below budget - levelWork. A column failing this
                            // here would be turned away there, so it is dropped early.
                            if (colLength[cc] + levelWork >= budget) continue;
                            const uint8_t kOld = static_cast<uint8_t>(keyLog.GetValue(q));
                            const double lOld = lowerLog.GetValue(q), uOld = upperLog.GetValue(q);
                            const uint8_t kNew = keys[cc];
                            const double lNew = lowers[cc], uNew = uppers[cc];
                            // A bound counts as improved if it is new or moved by more than 1e-6;
                            // going from 2 to 2.0000005 is ignored.
                            const bool lowerImproved =
                                HasLowerBound(kNew) && (!HasLowerBound(kOld) || lNew > lOld + 1e-6);
                            const bool upperImproved =
                                HasUpperBound(kNew) && (!HasUpperBound(kOld) || uNew < uOld - 1e-6);
                            if (!lowerImproved && !upperImproved) continue;
                            // A consequence of the probed change: recorded for
                            // the caller, the tightest kept.
                            if (impliedKeys && impliedLowers && impliedUppers) {
                                bool hasLo = HasLowerBound(kNew), hasUp = HasUpperBound(kNew);
                                double lo = lNew, up = uNew;
                                // Merges with what an earlier row or level recorded for the
                                // column; these vectors are addressed by column, not by position.
                                // A recorded lower bound of 3 and a new upper bound of 8 combine
                                // to VnlBndRa with 3 and 8, and equal ends give VnlBndFx.
                                if (impliedKeys->PositionOf(cc) >= 0) {
                                    const uint8_t kPrev = static_cast<uint8_t>(impliedKeys->GetValue(cc));
                                    if (HasLowerBound(kPrev))
                                        lo = hasLo ? std::max(lo, impliedLowers->GetValue(cc))
                                                   : impliedLowers->GetValue(cc);
                                    if (HasUpperBound(kPrev))
                                        up = hasUp ? std::min(up, impliedUppers->GetValue(cc))
                                                   : impliedUppers->GetValue(cc);
                                    hasLo = hasLo || HasLowerBound(kPrev);
                                    hasUp = hasUp || HasUpperBound(kPrev);
                                }
                                const uint8_t key = hasLo && hasUp ? (lo == up ? VnlBndFx : VnlBndRa)
                                                                   : (hasLo ? VnlBndLo : VnlBndUp);
                                impliedKeys->Set(cc, static_cast<char>(key));
                                // The key decides whether a side exists; the 1e30 values merely
                                // fill the missing one.
                                impliedLowers->Set(cc, hasLo ? lo : -1e30);
                                impliedUppers->Set(cc, hasUp ? up : 1e30);
                            }
                            Slot candidate;
                            candidate.column = cc;
                            candidate.lowerSide = lowerImproved;
                            candidate.value = lowerImproved ? lNew : uNew;
                            candidate.integer = IsIntegerType(colData.GetTypes()[cc]);
                            // An integer candidate replaces a continuous one, never the reverse.
                            // With equal integrality the distance decides: for reference 40,
                            // integer column 55 (distance 15) displaces integer column 10
                            // (distance 30).
                            const auto takes = [&](const Slot& slot, int32_t ref) {
                                if (slot.Empty()) return true;
                                if (!slot.integer && candidate.integer) return true;
                                return slot.integer == candidate.integer &&
                                       std::abs(cc - ref) < std::abs(slot.column - ref);
                            };
                            bool placed = false;
                            if (takes(slots[0], refs[0])) {
                                slots[0] = candidate;
                                placed = true;
                            }
                            // The cutoff test of the derived bound, against the
                            // objective with the column's old bound.
                            keys[cc] = elems[cc].key = kOld;
                            lowers[cc] = elems[cc].lower = lOld;
                            uppers[cc] = elems[cc].upper = uOld;
                            const bool over = candidate.lowerSide ? LowerBoundViolatesCutoff(q, lNew)
                                                                  : UpperBoundViolatesCutoff(q, uNew);
                            // The derived bound returns to both copies, since the column was set
                            // back only for the cutoff test.
                            keys[cc] = elems[cc].key = kNew;
                            lowers[cc] = elems[cc].lower = lNew;
                            uppers[cc] = elems[cc].upper = uNew;
                            if (over) *cutoffHit = 1;
                            if (!placed) {
                                if (takes(slots[1], refs[1])) {
                                    slots[1] = candidate;
                                } else if (takes(slots[2], refs[2])) {
                                    slots[2] = candidate;
                                }
                            }
                        }
                        restoreLoggedColumns(changedSet, keyLog, lowerLog, upperLog);
                    }
                }

                // The most promising consequences, probed in turn.
                if (result && !*cutoffHit) {
                    const auto probeSlot = [&](const Slot& slot) {
                        // Nested work is not added to levelWork, so the budget limits each probe
                        // and not their sum: with a budget of 1000 and 300 used, each of the three
                        // slots may get 700.
                        return probe(!slot.lowerSide, numRows + slot.column, slot.value, depth + 1, maxDepth, maxRows,
                                     budget - levelWork, impliedKeys, impliedLowers, impliedUppers, cutoffHit);
                    };
                    // Checks a consequence against the column's present bounds before spending a
                    // probe on it: the column must not be fixed and the value must lie within
                    // them, up to primalTol.
                    const auto inside = [&](const Slot& slot) {
                        const int32_t c2 = slot.column;
                        const uint8_t k = colData.GetBoundKeys()[c2];
                        if (k == VnlBndFx) return false;
                        if (HasUpperBound(k) && !(slot.value < colData.GetUpperBounds()[c2] + primalTol)) return false;
                        if (HasLowerBound(k) && !(colData.GetLowerBounds()[c2] - primalTol < slot.value)) return false;
                        return true;
                    };
                    bool go = true;
                    if (levelWork < budget && !slots[0].Empty()) {
                        result = probeSlot(slots[0]);
                        // A conflict below a consequence is a conflict of this probe as well, so
                        // the remaining slots are skipped.
                        go = result;
                    }
                    if (go && !*cutoffHit && levelWork < budget && !slots[1].Empty() && inside(slots[1])) {
                        result = probeSlot(slots[1]);
                        go = result;
                    }
                    if (go && !*cutoffHit && levelWork < budget && !slots[2].Empty() && inside(slots[2]))
                        result = probeSlot(slots[2]);
                }
            }
        }

        // The probed column back: its infinity counts, then its data.
        if (changed) {
            // Must precede the restoring of the key, because the column data still holds the
            // probed key that the counts reflect.
            reverseInfinityCounts(j, colData.GetBoundKeys()[j], k0);
            RowColElem& elem = colData.EditElems()[j];
            colData.EditBoundKeys()[j] = elem.key = k0;
            colData.EditLowerBounds()[j] = elem.lower = l0;
            colData.EditUpperBounds()[j] = elem.upper = u0;
        }
        objMaxInf = savedObjMaxInf;
        objMinInf = savedObjMinInf;
        objMaxActivity = savedObjMax;
        objMinActivity = savedObjMin;
        probeRestoreWork += static_cast<int64_t>(probeTrailRows.size() - trailStart);
        // Popped from the newest entry down, so a row entered more than once ends with its oldest
        // sums. Nested levels have already removed their own entries.
        while (probeTrailRows.size() > trailStart) {
            const int32_t r = probeTrailRows.back();
            minActivity[r] = probeTrailMin.back();
            maxActivity[r] = probeTrailMax.back();
            probeTrailRows.pop_back();
            probeTrailMin.pop_back();
            probeTrailMax.pop_back();
        }
        return result;
    });
}

}  // namespace mipsolver
