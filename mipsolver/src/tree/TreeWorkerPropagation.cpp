// Node presolve: domain propagation over the node (the worker problem, or the
// node LP with its cut rows) with its changes handed to the node bounds,
// cover and clique propagation over the logical stores, the per-column bound
// changes a node-LP solve collects, and the bounds that implications between
// binaries give.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr int32_t kClockPropagation = 9;

// These three statuses keep a propagation's changes from being handed to the node. With any other
// status, 5 included, the changes are applied.
bool endsNode(int32_t status) { return status == 1 || status == 2 || status == 3; }

}  // namespace

// ---- Hand-over of a propagation's changes ------------------------------------------

void TreeWorker::sizePropagationLists(const DomainProp& prop) {
    // The same lists take the rows first and the columns afterwards, so they must hold the longer
    // of the two.
    const int32_t capacity = std::max(prop.GetNumRows(), prop.GetNumCols());
    // The five lists are resized together here, so the length of one stands for all of them. They
    // only grow, and so can be reused from one propagation to the next.
    if (static_cast<int32_t>(propIndices.size()) < capacity) {
        propIndices.resize(static_cast<size_t>(capacity));
        propTypes.resize(static_cast<size_t>(capacity));
        propKeys.resize(static_cast<size_t>(capacity));
        propLowers.resize(static_cast<size_t>(capacity));
        propUppers.resize(static_cast<size_t>(capacity));
    }
}

// Writes one propagated bound and type into the node. The local bound is set, not compared, so the
// caller must pass the complete bound that the propagation ended with, both sides under one key.
void TreeWorker::applyPropagatedBound(int32_t p, uint8_t type, uint8_t key, double lower, double upper,
                                      bool updateLpStatus, bool tightenGlobal, bool reportFixings) {
    SetLocalBound(p, key, lower, upper, false, false, updateLpStatus, false, reportFixings);
    SetVarType(p, type, false, false, false);
    if (tightenGlobal) {
        // A side that the key does not have carries no usable number, so each global side is
        // touched only if the key names it.
        if (HasLowerBound(key)) TightenGlobalLower(p, lower, true);
        if (HasUpperBound(key)) TightenGlobalUpper(p, upper, true);
    }
}

void TreeWorker::ApplyChangesToWorker(const DomainProp& prop, bool updateLpStatus, bool tightenGlobal) {
    sizePropagationLists(prop);
    const bool reportFixings = !prop.GetUseLogics();
    // Rows must be applied completely before the second pass, because fetching the columns
    // overwrites the same lists.
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t n = pass == 0 ? prop.GetPropagatedRows(propIndices.data(), propTypes.data(), propKeys.data(),
                                                             propLowers.data(), propUppers.data())
                                    : prop.GetPropagatedColumns(propIndices.data(), propTypes.data(),
                                                                propKeys.data(), propLowers.data(), propUppers.data());
        for (int32_t k = 0; k < n; ++k) {
            // Positions number the rows first and the columns after them: with 100 rows, column 7
            // is position 107.
            const int32_t p = pass == 0 ? propIndices[k] : numRows + propIndices[k];
            applyPropagatedBound(p, propTypes[k], propKeys[k], propLowers[k], propUppers[k], updateLpStatus,
                                 tightenGlobal, reportFixings);
        }
    }
}

// Does the same hand-over for a propagation that ran on the node LP. Its indices are LP indices,
// so rows go through lpToRow and columns through lpToCol before the node bounds are touched.
void TreeWorker::ApplyChangesToWorkerLp(const DomainProp& prop, bool updateLpStatus, bool tightenGlobal) {
    sizePropagationLists(prop);
    const bool reportFixings = !prop.GetUseLogics();
    int32_t n = prop.GetPropagatedRows(propIndices.data(), propTypes.data(), propKeys.data(), propLowers.data(),
                                       propUppers.data());
    for (int32_t k = 0; k < n; ++k) {
        const int32_t r = propIndices[k];
        // Cut rows have no problem row to take the change.
        if (r >= numLpRows) continue;
        const int32_t p = lpToRow[static_cast<size_t>(r)];
        // The LP row's bounds differ from the problem row's by this shift. With a shift of 3, a
        // propagated range of 2 to 8 is the range 5 to 11 of the problem row. A side that does not
        // exist must stay unshifted.
        const double o = lpRowFixedShift[static_cast<size_t>(r)];
        const uint8_t key = propKeys[k];
        double lower = propLowers[k], upper = propUppers[k];
        if (HasLowerBound(key)) lower += o;
        if (HasUpperBound(key)) upper += o;
        // At the root the type and the bounds found also hold globally. The shifted values are
        // used, since the global store is in terms of the problem row.
        if (IsAtRoot()) {
            SetGlobalVarType(p, propTypes[k]);
            TightenGlobalBounds(p, key, lower, upper, true);
        }
        applyPropagatedBound(p, propTypes[k], key, lower, upper, updateLpStatus, tightenGlobal, reportFixings);
    }
    // The row results are used up by now; this call reuses their lists. Column bounds are taken as
    // they come, without a shift.
    n = prop.GetPropagatedColumns(propIndices.data(), propTypes.data(), propKeys.data(), propLowers.data(),
                                  propUppers.data());
    for (int32_t k = 0; k < n; ++k)
        applyPropagatedBound(numRows + lpToCol[static_cast<size_t>(propIndices[k])], propTypes[k], propKeys[k],
                             propLowers[k], propUppers[k], updateLpStatus, tightenGlobal, reportFixings);
}

// ---- Node propagation ----------------------------------------------------------------

int32_t TreeWorker::PropagateNode(int32_t& changes, int32_t& newBounds, int32_t& fixings, int32_t& integerFixings,
                                  int64_t workLimit, bool nodeLpForm) {
    // With node presolve set below 5 the call reports 0 and leaves the four counters as the caller
    // had them.
    if (intParams.Value(VnlPrmIntMipLocalNodePresolve) < 5) return 0;
    StartClock(kClockPropagation);
    const bool atRoot = IsAtRoot();
    int32_t status = 0;
    if (nodeLpForm) {
        // This propagator lives for one call and works on the LP's own bounds and matrices, cut
        // rows included. Its limits and switches therefore need no restoring, unlike those of
        // domainProp below.
        DomainProp lpProp(&env, numLpRows + numLpCuts, numLpCols, &lpRowBounds, &lpColBounds, lpObjOffset,
                          &lpColMatrix, &lpRowMatrix, &intParams, &dbParams);
        // A work limit of 0 means that the propagator keeps the limit it already has.
        if (workLimit != 0) lpProp.SetWorkLimit(workLimit);
        lpProp.Load(&lpRowBounds, &lpColBounds);
        lpProp.SetContinuousPass(true);
        lpProp.SetContinuousRounds(true);
        status = lpProp.DoDomainPropagation(&changes, &newBounds, &fixings, &integerFixings);
        if (!endsNode(status)) ApplyChangesToWorkerLp(lpProp, true, atRoot);
    } else {
        bool skip = false;
        // Deep in a dive the propagation is left out at random, the more often the smaller the
        // ratio of the two counters is. With counters of 900 and 8 the ratio is 900 / 9 = 100, so
        // a draw below 0.3 skips. A skipped run reports status 0 and changes nothing.
        if (diving && currentNode && !currentNode->IsRoot() && currentNode->GetDepth() > 10) {
            const double u = env.GetRandom().NextDouble();
            const double effort = static_cast<double>(counters[39]) / (static_cast<double>(counters[72]) + 1.0);
            skip = u * effort < 30.0;
        }
        if (!skip) {
            DomainProp& dp = *domainProp;
            // domainProp outlives this call and is used elsewhere with its own settings, so
            // everything that this run may alter is noted first and put back afterwards.
            const int64_t savedLimit = dp.GetWorkLimit();
            const bool savedPass = dp.GetContinuousPass(), savedRounds = dp.GetContinuousRounds(),
                       savedRows = dp.GetRowSwitch();
            if (workLimit != 0) dp.SetWorkLimit(workLimit);
            if (debugSolution && IsDebugSolutionActive() && !tentativeMode) dp.SetDebugSolution(debugSolution);
            dp.SetRowSwitch(false);
            // The debug solution is not put back to an earlier value but cleared, so it is set for
            // the length of this run only.
            const auto restore = [&] {
                dp.SetDebugSolution(nullptr);
                dp.SetWorkLimit(savedLimit);
                dp.SetContinuousPass(savedPass);
                dp.SetContinuousRounds(savedRounds);
                dp.SetRowSwitch(savedRows);
            };
            // An exception must not leave this call's limit and switches behind in the shared
            // propagator, so they are restored before it travels on.
            try {
                status = dp.DoDomainPropagation(&changes, &newBounds, &fixings, &integerFixings);
            } catch (...) {
                restore();
                throw;
            }
            restore();
            // Restoring first does no harm, since it touches only settings; the propagated bounds
            // are still read from the propagator here.
            if (!endsNode(status)) ApplyChangesToWorker(dp, true, atRoot);
        }
    }
    StopClock(kClockPropagation);
    return status;
}

// ---- Covers and cliques ----------------------------------------------------------------

int32_t TreeWorker::PropagateCovers(int32_t& count, int64_t) {
    // Works off the queued tight and violated covers. The result is 0 if nothing was fixed, 5 if
    // something was and 2 on a contradiction; count is added to, so the caller has to start it.
    StartClock(kClockPropagation);
    const bool atRoot = IsAtRoot();
    int32_t result = 0;
    // Takes a column index, not a position: callers subtract numRows first.
    const auto isFixed = [&](int32_t c) { return localColBounds.GetBoundKeys()[c] == VnlBndFx; };
    for (Logics* L : {&globalLogics, &localLogics}) {
        CoverGraph* graphs[] = {&L->GetCliqueGraph(), &L->GetCoverGraph()};
        const auto pending = [&] {
            for (CoverGraph* G : graphs)
                if (!G->GetTightCovers().empty() || !G->GetViolatedCovers().empty()) return true;
            return false;
        };
        // Working off one graph can queue covers in the other or in the one just finished, so both
        // are looked at again until neither has an entry.
        while (pending()) {
            for (CoverGraph* G : graphs)
                for (int32_t which = 0; which < 2; ++which) {
                    // The set is fetched anew at each use. Violated covers come first, as they can
                    // end the node without further fixings.
                    const auto set = [&]() -> CoverKeySet& {
                        return which == 0 ? G->GetViolatedCovers() : G->GetTightCovers();
                    };
                    while (!set().empty()) {
                        // The key is copied because the fixings below may change the set, which
                        // would leave a reference or iterator into it dangling. The entry leaves
                        // the set by value once it has been dealt with.
                        const CoverKey entry = *set().begin();
                        Cover* C = G->FindCover(entry);
                        // An entry can outlast its cover. It is then just dropped from the set.
                        if (C) {
                            const int32_t n = C->GetNumMembers();
                            int32_t ones = 0, zeros = 0, lastFree = -1;
                            bool usable = true;
                            for (int32_t s = 0; s < n && usable; ++s) {
                                const int32_t q = C->GetMemberIndices()[static_cast<size_t>(s)];
                                // Counting literals makes sense only if every member is a binary
                                // column at this node. A cover with a row or another type among
                                // its members is dropped from the set without any conclusion.
                                if (q < numRows || localColBounds.GetTypes()[q - numRows] != VnlVarTypeBin) {
                                    usable = false;
                                    break;
                                }
                                const int32_t c = q - numRows;
                                if (!isFixed(c)) {
                                    // This remembers the slot within the cover, not the column. If
                                    // just one member is free, it is that one.
                                    lastFree = s;
                                    continue;
                                }
                                // The rule the fixing notices count by.
                                const bool one =
                                    Cover::LiteralIsOne(C->IsPositive(s), localColBounds.GetLowerBounds()[c]);
                                ++(one ? ones : zeros);
                            }
                            if (usable) {
                                // The counts are taken afresh from the bounds and replace the
                                // stored ones, so the decisions below do not depend on how the
                                // cover was counted before.
                                C->SetFixedOneCount(ones);
                                C->SetFixedZeroCount(zeros);
                                // At most this many literals may be one. With four members and a
                                // capacity of 2, three ones are a contradiction, two ones and one
                                // zero settle the last free member, and two ones with two free
                                // members settle both.
                                const int32_t k = C->GetCapacity();
                                // Fixing a member at the value that makes its
                                // literal zero.
                                const auto fix = [&](int32_t q, bool positive) {
                                    // A positive literal becomes zero with its variable at 0, a
                                    // negated one with its variable at 1.
                                    double v = positive ? 0.0 : 1.0;
                                    if (positive)
                                        TightenLocalUpper(q, v, atRoot, false, true, true);
                                    else
                                        TightenLocalLower(q, v, atRoot, false, true, true);
                                    ++count;
                                    result = 5;
                                };
                                if (ones > k) {
                                    result = 2;
                                } else if (ones == k && ones + zeros == n - 1 && lastFree >= 0) {
                                    fix(C->GetMemberIndices()[static_cast<size_t>(lastFree)], C->IsPositive(lastFree));
                                } else if (ones == k && ones + zeros < n - 1) {
                                    // Fixings can shorten the member list.
                                    for (int32_t s = n - 1; s >= 0; --s) {
                                        // Each fixing can change or remove the cover, so the
                                        // pointer is not kept across one; the cover is looked up
                                        // by its key again.
                                        C = G->FindCover(entry);
                                        if (!C) break;
                                        // If the list shrank from four members to two, s drops
                                        // from 3 to 1, so the access stays within the list.
                                        // Walking downwards keeps the loop finite.
                                        s = std::min(s, C->GetNumMembers() - 1);
                                        if (s < 0) break;
                                        const int32_t q = C->GetMemberIndices()[static_cast<size_t>(s)];
                                        if (!isFixed(q - numRows)) fix(q, C->IsPositive(s));
                                    }
                                }
                                // C may be stale after the fixings above. A cover left without
                                // members says nothing more and is removed.
                                C = G->FindCover(entry);
                                if (C && C->GetNumMembers() == 0) G->RemoveCover(C, -1, true, entry.slot);
                            }
                        }
                        set().erase(entry);
                        // A fixing can also make the graph itself contradictory; this overrides a
                        // 5 reached before.
                        if (G->IsInfeasible()) result = 2;
                        // A contradiction ends the whole call at once, with the remaining entries
                        // still queued.
                        if (result == 2) {
                            StopClock(kClockPropagation);
                            return 2;
                        }
                    }
                }
        }
    }
    StopClock(kClockPropagation);
    return result;
}

// ---- Bounds collected during a node-LP solve -----------------------------------------

void TreeWorker::ApplyLpBoundSets(const SparseVector<char>& keys, const SparseVector<double>& lowers,
                                  const SparseVector<double>& uppers, bool alsoGlobal) {
    // The tolerance serves the rounding of integer columns only; bounds of continuous columns are
    // taken as they are.
    const double tol = dbParams.Value(VnlPrmDbSimTolPrim);
    for (int32_t e = 0; e < keys.Nnz(); ++e) {
        const int32_t j = keys.Items()[e].index;
        const uint8_t K = static_cast<uint8_t>(keys.Items()[e].value);
        const int32_t c = lpToCol[static_cast<size_t>(j)];
        const int32_t p = numRows + c;
        const bool integer = IsIntegerType(localColBounds.GetTypes()[c]);
        if (HasLowerBound(K)) {
            // A key that names a side without a stored value for it means that the three vectors
            // no longer fit together.
            if (lowers.PositionOf(j) < 0) ThrowInternalError();
            double v = lowers.GetValue(j);
            // The tolerance keeps noise from costing a unit: with 1e-6, a lower bound of 2.0000001
            // becomes 2 and not 3, while 2.4 becomes 3.
            if (integer) v = std::ceil(v - tol);
            const uint8_t key = localColBounds.GetBoundKeys()[c];
            // The new lower bound stops at the existing upper bound: 5 against an upper bound of 4
            // becomes 4, which fixes the column instead of crossing its bounds.
            if (HasUpperBound(key) && !(localColBounds.GetUpperBounds()[c] > v)) v = localColBounds.GetUpperBounds()[c];
            TightenLocalLower(p, v, alsoGlobal, false, true, true);
        }
        if (HasUpperBound(K)) {
            if (uppers.PositionOf(j) < 0) ThrowInternalError();
            double v = uppers.GetValue(j);
            if (integer) v = std::floor(v + tol);
            // The key is read again because the lower side handled just above may have changed it.
            // The new upper bound is then held at the lower bound in the same way.
            const uint8_t key = localColBounds.GetBoundKeys()[c];
            if (HasLowerBound(key) && !(localColBounds.GetLowerBounds()[c] < v)) v = localColBounds.GetLowerBounds()[c];
            TightenLocalUpper(p, v, alsoGlobal, false, true, true);
        }
    }
}

// ---- Implications --------------------------------------------------------------------

int32_t TreeWorker::PropagateImplications(int32_t* applied, int32_t* newSide, int32_t* fixed, int32_t* fixedInteger) {
    const int32_t total = numRows + numCols;
    const double tol = dbParams.Value(VnlPrmDbSimTolPrim);
    int32_t result = 0;
    // Every row and column is looked at, though only binaries fixed at 0 or 1 have implications to
    // give.
    implQueue.clear();
    for (int32_t p = 0; p < total; ++p) implQueue.push_back(p);
    // Must run after the bound was changed but with the key from before: the old key tells whether
    // the side is new, and the key read here tells whether the variable is fixed now.
    const auto count = [&](int32_t q, uint8_t oldKey, bool lowerSide) {
        ++*applied;
        if (lowerSide ? !HasLowerBound(oldKey) : !HasUpperBound(oldKey)) ++*newSide;
        uint8_t key;
        double l, u;
        GetLocalBound(q, key, l, u);
        if (key == VnlBndFx) {
            ++*fixed;
            if (IsIntegerType(localStore(q).GetTypes()[indexOf(q)])) ++*fixedInteger;
        }
    };
    // Once a variable has yielded a result the rest of the queue is left, so a caller wanting all
    // consequences has to call again.
    while (!implQueue.empty() && result == 0) {
        const int32_t p = implQueue.front();
        // Moving the last entry to the front avoids shifting the queue, at the price of its order:
        // 0, 1, 2, 3 becomes 3, 1, 2 after 0 is taken.
        implQueue.front() = implQueue.back();
        implQueue.pop_back();
        if (p >= total) ThrowInternalError();
        const RowColData& d = localStore(p);
        const int32_t i = indexOf(p);
        if (d.GetTypes()[i] != VnlVarTypeBin || d.GetBoundKeys()[i] != VnlBndFx) continue;
        // The key says fixed, so the lower bound is the value.
        const double v = d.GetLowerBounds()[i];
        const bool atZero = std::fabs(v) < tol, atOne = std::fabs(v - 1.0) < tol;
        if (!atZero && !atOne) continue;
        for (Logics* L : {&globalLogics, &localLogics}) {
            if (result != 0 && result != 5) break;
            const bool global = L == &globalLogics;
            for (int32_t side = 0; side < 2 && (result == 0 || result == 5); ++side) {
                // The four collections are value 0 with lower and upper bounds, then value 1 with
                // lower and upper bounds. Each call refers to the same two lists, so one side is
                // finished before the next is collected.
                if (atZero && side == 0)
                    L->CollectImplications0(p, implIndices, implValues, false);
                else if (atZero)
                    L->CollectImplications1(p, implIndices, implValues, false);
                else if (side == 0)
                    L->CollectImplications2(p, implIndices, implValues, false);
                else
                    L->CollectImplications3(p, implIndices, implValues, false);
                for (size_t e = 0; e < implIndices.size() && (result == 0 || result == 5); ++e) {
                    const int32_t q = implIndices[e];
                    double b = implValues[e];
                    uint8_t k;
                    double l, u;
                    // Read anew for each implication, since an earlier one may have moved the same
                    // variable.
                    GetLocalBound(q, k, l, u);
                    const uint8_t type = localStore(q).GetTypes()[indexOf(q)];
                    if (side == 0) {
                        if (HasLowerBound(k) && b <= l + tol) continue;
                        // An implied lower bound of 3.5 against an upper bound of 3 contradicts
                        // the fixing. Crossings within the tolerance are let through.
                        if (HasUpperBound(k) && u < b - tol) {
                            result = 2;
                            break;
                        }
                        result = 5;
                        if (!global) {
                            if (!TightenLocalLower(q, b, false, true, true, true)) continue;
                        } else {
                            if (!atOne && !domainProp->IsLowerTighteningSignificant(q, type, k, l, u, b)) continue;
                            if (!TightenGlobalLower(q, b, true)) continue;
                            TightenLocalLower(q, b, false, false, true, false);
                        }
                    } else {
                        if (HasUpperBound(k) && b >= u - tol) continue;
                        if (HasLowerBound(k) && l > b + tol) {
                            result = 2;
                            break;
                        }
                        result = 5;
                        if (!global) {
                            if (!TightenLocalUpper(q, b, IsAtRoot(), true, true, true)) continue;
                        } else {
                            if (!atOne && !domainProp->IsUpperTighteningSignificant(q, type, k, l, u, b)) continue;
                            if (!TightenGlobalUpper(q, b, true)) continue;
                            TightenLocalUpper(q, b, false, false, true, false);
                        }
                    }
                    // Reached only if the bound was really taken; the refused ones leave through
                    // continue above.
                    count(q, k, side == 0);
                }
            }
        }
    }
    return result;
}

// Draws a global bound on the binary p from both values of a. Whatever a is, the weaker of the two
// implied bounds holds, so if a = 0 and a = 1 both give p at least 1, p is at least 1. Returns
// whether a global bound moved.
bool TreeWorker::TightenGlobalFromBinary(int32_t a, int32_t p) {
    uint8_t k;
    double l, u;
    GetGlobalBound(p, k, l, u);
    const uint8_t type = globalStore(p).GetTypes()[indexOf(p)];
    if (type != VnlVarTypeBin) return false;
    Logics& G = globalLogics;
    bool changed = false;
    // Cliques and stored implications each give a bound valid for both values of a, and the
    // stronger one is used. A value of a without a bound yields -DBL_MAX, which wins the min and
    // so leaves no conclusion.
    const double L = std::max(std::min(G.GetCliqueImpliedBound(a, 0, 0, p), G.GetCliqueImpliedBound(a, 1, 0, p)),
                              std::min(G.GetImpliedBound(a, 0, 0, p), G.GetImpliedBound(a, 1, 0, p)));
    if (L > -DBL_MAX && (!HasLowerBound(k) || L > l) &&
        isLowerTighteningSignificantEx(p, type, k, l, u, L, p < numRows ? rowValueMin[p] : colValueMin[p - numRows],
                                       p < numRows ? rowValueMax[p] : colValueMax[p - numRows], 0.2, 1e-6)) {
        double v = L;
        if (TightenGlobalLower(p, v, true)) {
            // The tightening may change the number passed to it, so the local call starts from the
            // derived bound again.
            v = L;
            TightenLocalLower(p, v, false, false, true, false);
            changed = true;
        }
    }
    // The lower side may just have moved, and the upper side must be judged against the current
    // bounds.
    GetGlobalBound(p, k, l, u);
    const double U = std::min(std::max(G.GetCliqueImpliedBound(a, 0, 1, p), G.GetCliqueImpliedBound(a, 1, 1, p)),
                              std::max(G.GetImpliedBound(a, 0, 1, p), G.GetImpliedBound(a, 1, 1, p)));
    if (U < DBL_MAX && (!HasUpperBound(k) || U < u) &&
        isUpperTighteningSignificantEx(p, type, k, l, u, U, p < numRows ? rowValueMin[p] : colValueMin[p - numRows],
                                       p < numRows ? rowValueMax[p] : colValueMax[p - numRows], 0.2, 1e-6)) {
        double v = U;
        if (TightenGlobalUpper(p, v, true)) {
            v = U;
            TightenLocalUpper(p, v, false, false, true, false);
            changed = true;
        }
    }
    return changed;
}

// The node's counterpart of TightenGlobalFromBinary: it reads the local logics and local bounds,
// so its result holds globally only at the root, which the atRoot flag passes on.
bool TreeWorker::TightenLocalFromBinary(int32_t a, int32_t p) {
    uint8_t k;
    double l, u;
    GetLocalBound(p, k, l, u);
    const uint8_t type = localStore(p).GetTypes()[indexOf(p)];
    if (type != VnlVarTypeBin) return false;
    Logics& G = localLogics;
    const bool atRoot = IsAtRoot();
    bool changed = false;
    const double L = std::max(std::min(G.GetCliqueImpliedBound(a, 0, 0, p), G.GetCliqueImpliedBound(a, 1, 0, p)),
                              std::min(G.GetImpliedBound(a, 0, 0, p), G.GetImpliedBound(a, 1, 0, p)));
    if (L > -DBL_MAX && (!HasLowerBound(k) || L > l) &&
        isLowerTighteningSignificantEx(p, type, k, l, u, L, p < numRows ? rowValueMin[p] : colValueMin[p - numRows],
                                       p < numRows ? rowValueMax[p] : colValueMax[p - numRows], 0.2, 1e-6)) {
        double v = L;
        // The call stands before the or, so it runs whatever changed holds already.
        changed = TightenLocalLower(p, v, atRoot, false, true, true) || changed;
    }
    GetLocalBound(p, k, l, u);
    const double U = std::min(std::max(G.GetCliqueImpliedBound(a, 0, 1, p), G.GetCliqueImpliedBound(a, 1, 1, p)),
                              std::max(G.GetImpliedBound(a, 0, 1, p), G.GetImpliedBound(a, 1, 1, p)));
    if (U < DBL_MAX && (!HasUpperBound(k) || U < u) &&
        isUpperTighteningSignificantEx(p, type, k, l, u, U, p < numRows ? rowValueMin[p] : colValueMin[p - numRows],
                                       p < numRows ? rowValueMax[p] : colValueMax[p - numRows], 0.2, 1e-6)) {
        double v = U;
        changed = TightenLocalUpper(p, v, atRoot, false, true, true) || changed;
    }
    return changed;
}

// Records that a = v forces t to be at least b (side 0) or at most b (side 1), then draws what
// follows for t and a. Returns true only if the implication was stored. changed may be null and is
// only ever set to true, so the caller clears it.
bool TreeWorker::AddGlobalImplication(int32_t a, int32_t v, int32_t side, int32_t t, double b, bool* changed) {
    // Implications found under the objective cutoff hold only for points
    // better than the incumbent: once the incumbent is as good as the debug
    // solution they may cut it off, as the global bounds may.
    if (debugSolution && IsDebugSolutionActive()) CheckImplicationDebug(a, v != 0, side != 0, t, b);
    if (globalStore(a).GetTypes()[indexOf(a)] != VnlVarTypeBin) ThrowInternalError();
    uint8_t k;
    double l, u;
    GetGlobalBound(t, k, l, u);
    const uint8_t type = globalStore(t).GetTypes()[indexOf(t)];
    const bool T = type == VnlVarTypeBin;
    Logics& G = globalLogics;
    if (T) {
        // If the cliques already give a bound this strong, within 1e-6, storing the implication
        // would add nothing.
        const double c = G.GetCliqueImpliedBound(a, v, side, t);
        if (side == 0 ? c >= b - 1e-6 : c <= b + 1e-6) return false;
    }
    const auto add = [&](Logics& L) {
        return (v == 0 ? L.AddImplication(a, side, t, type, k, l, u, b, true)
                       : L.AddImplication2(a, side, t, type, k, l, u, b, true)) != 0;
    };
    // The second store follows only when the first took the implication. What the second one
    // answers does not matter.
    if (!add(G)) return false;
    add(treeLogics);
    const int32_t w = 1 - v;
    const double valueMin = t < numRows ? rowValueMin[t] : colValueMin[t - numRows];
    const double valueMax = t < numRows ? rowValueMax[t] : colValueMax[t - numRows];
    if (side == 0) {
        // With the bound for the other value of a known too, the weaker of both holds in any case:
        // a = 1 giving t at least 4 and a = 0 giving t at least 2 makes t at least 2.
        double W = G.GetImpliedBound(a, w, 0, t);
        if (T) W = std::max(W, G.GetCliqueImpliedBound(a, w, 0, t));
        if (W > -DBL_MAX) {
            const double N = std::min(b, W);
            if (isLowerTighteningSignificantEx(t, type, k, l, u, N, valueMin, valueMax, 0.2, 1e-6)) {
                double x = N;
                if (TightenGlobalLower(t, x, true)) {
                    x = N;
                    TightenLocalLower(t, x, false, false, true, false);
                    if (changed) *changed = true;
                }
            }
        }
    } else {
        double W = G.GetImpliedBound(a, w, 1, t);
        if (T) W = std::min(W, G.GetCliqueImpliedBound(a, w, 1, t));
        if (W < DBL_MAX) {
            // On the upper side the weaker bound is the larger one: at most 3 and at most 7 give
            // at most 7.
            const double N = std::max(b, W);
            if (isUpperTighteningSignificantEx(t, type, k, l, u, N, valueMin, valueMax, 0.2, 1e-6)) {
                double x = N;
                if (TightenGlobalUpper(t, x, true)) {
                    x = N;
                    TightenLocalUpper(t, x, false, false, true, false);
                    if (changed) *changed = true;
                }
            }
        }
    }
    // With t binary the roles can be swapped, and both values of t may now bound a. The tightening
    // runs before the pointer is tested, so it happens for a null pointer too.
    if (T && TightenGlobalFromBinary(t, a) && changed) *changed = true;
    return true;
}

// The same step for an implication that holds at this node and below. It goes into the local
// logics only, and bounds are drawn for the node.
bool TreeWorker::AddLocalImplication(int32_t a, int32_t v, int32_t side, int32_t t, double b, bool* changed) {
    if (debugSolution && IsDebugSolutionActive()) CheckImplicationDebug(a, v != 0, side != 0, t, b);
    uint8_t k;
    double l, u;
    GetLocalBound(t, k, l, u);
    const uint8_t type = localStore(t).GetTypes()[indexOf(t)];
    const bool TL = type == VnlVarTypeBin;
    const bool TG = globalStore(t).GetTypes()[indexOf(t)] == VnlVarTypeBin;
    Logics& Lo = localLogics;
    Logics& G = globalLogics;
    if (TL) {
        const double c = Lo.GetCliqueImpliedBound(a, v, side, t);
        if (side == 0 ? c >= b - 1e-6 : c <= b + 1e-6) return false;
    }
    if ((v == 0 ? Lo.AddImplication(a, side, t, type, k, l, u, b, true)
                : Lo.AddImplication2(a, side, t, type, k, l, u, b, true)) == 0)
        return false;
    const int32_t w = 1 - v;
    const bool atRoot = IsAtRoot();
    const double valueMin = t < numRows ? rowValueMin[t] : colValueMin[t - numRows];
    const double valueMax = t < numRows ? rowValueMax[t] : colValueMax[t - numRows];
    if (side == 0) {
        // What holds globally holds here as well, so the bound for the other value of a may come
        // from either store, and the stronger one is taken.
        double W = std::max(G.GetImpliedBound(a, w, 0, t), Lo.GetImpliedBound(a, w, 0, t));
        if (TL) W = std::max(W, Lo.GetCliqueImpliedBound(a, w, 0, t));
        // The global cliques are asked only if t is binary globally; a variable may be binary at
        // this node alone, which is why both types are looked up.
        if (TG) W = std::max(W, G.GetCliqueImpliedBound(a, w, 0, t));
        if (W > -DBL_MAX) {
            double N = std::min(b, W);
            // The order of the conditions matters: the significance test spares a pointless call,
            // and the tightening comes before the test of changed, so a null pointer does not
            // prevent it.
            if (isLowerTighteningSignificantEx(t, type, k, l, u, N, valueMin, valueMax, 0.2, 1e-6) &&
                TightenLocalLower(t, N, atRoot, false, true, true) && changed)
                *changed = true;
        }
    } else {
        double W = std::min(G.GetImpliedBound(a, w, 1, t), Lo.GetImpliedBound(a, w, 1, t));
        if (TL) W = std::min(W, Lo.GetCliqueImpliedBound(a, w, 1, t));
        if (TG) W = std::min(W, G.GetCliqueImpliedBound(a, w, 1, t));
        if (W < DBL_MAX) {
            double N = std::max(b, W);
            if (isUpperTighteningSignificantEx(t, type, k, l, u, N, valueMin, valueMax, 0.2, 1e-6) &&
                TightenLocalUpper(t, N, atRoot, false, true, true) && changed)
                *changed = true;
        }
    }
    if (TG && TightenLocalFromBinary(t, a) && changed) *changed = true;
    return true;
}

}  // namespace mipsolver
