// The column and logic steps of domain propagation: empty columns fixed by
// their cost, implied integers in integral equations, and the consequences of
// fixed binaries through the covers, cliques and implications of the logical
// stores.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Applies four kinds of deduction to the working domain: empty columns go to the bound their cost
// favours, the lone continuous column of an integral equation becomes integer, covers with no
// capacity left fix their free members, and fixed binaries hand on their implied bounds. The steps
// do not call one another; they meet in the shared domain, which they change through ChangeBound,
// ChangeType and OnColumnBoundChange, and in lists such as emptyCols, equalityCandidates and
// unfixedBinaries. Since those changes can edit the lists, a step works from a copy or reads the
// list afresh for each entry.
constexpr const char* kFile = "src/mip/domainprop";

}  // namespace

// A column without entries affects the objective alone, so its cost decides: a negative cost takes
// the upper bound, a positive one the lower bound. When the bound in that direction is missing,
// the objective can improve without end and the result is PropDualInfeasible. Costs within dualTol
// of zero count as zero.
int32_t DomainProp::FixEmptyColumns() {
    return Guarded([&]() -> int32_t {
        const int32_t count = emptyCols.Nnz();
        if (count == 0) return PropUnchanged;
        work += count;
        SmartPtr<int32_t> cols(*env, PoolColumns, kFile, __LINE__);
        // The loop walks a copy, because fixing a column may change emptyCols underneath it.
        std::copy(emptyCols.Items(), emptyCols.Items() + count, cols.Get());
        int32_t result = PropUnchanged;
        for (int32_t p = 0; p < count; ++p) {
            const int32_t j = cols[p];
            const uint8_t k = colData.GetBoundKeys()[j];
            // The list is only a hint: a column that has entries or is already fixed is passed
            // over.
            if (colLength[j] != 0 || k == VnlBndFx) continue;
            const double l = colData.GetLowerBounds()[j];
            const double u = colData.GetUpperBounds()[j];
            const double c = colData.GetCosts()[j];
            const bool hasLo = k == VnlBndLo || k == VnlBndRa;
            const bool hasUp = k == VnlBndUp || k == VnlBndRa;
            double v;
            if (c < -dualTol) {
                // The cost drives the column up without end.
                if (!hasUp) {
                    result = PropDualInfeasible;
                    ++counters[17];
                    continue;
                }
                v = u;
            } else if (c > dualTol) {
                if (!hasLo) {
                    result = PropDualInfeasible;
                    ++counters[17];
                    continue;
                }
                v = l;
            } else if (debugSolution) {
                // Any value is optimal: keep the known solution's, and leave
                // the column alone when that lies at no bound.
                const double d = debugSolution->GetXxConst()[j];
                if (hasLo && std::fabs(l - d) < 1e-6)
                    v = l;
                else if (hasUp && std::fabs(u - d) < 1e-6)
                    v = u;
                else
                    continue;
            } else {
                // Without a cost any value will do: the lower bound if there is one, else the
                // upper bound, else zero for a free column.
                v = hasLo ? l : (k == VnlBndUp ? u : 0.0);
            }
            // The quick call leaves derived integer bounds unrounded: an
            // integer column goes to the nearest integer inside its bounds,
            // and a domain without one is infeasible.
            if (IsIntegerType(colData.GetTypes()[j])) {
                // A value taken from the lower bound is rounded up and any other one down, so that
                // it moves into the domain. Bounds 1.2 and 3.7 give 2 from below and 3 from above;
                // with bounds 1.2 and 1.8 the 2 lies above the upper bound and the domain is
                // infeasible. The tolerance keeps a bound just above 3 from being rounded up to 4.
                const double rounded =
                    (hasLo && v == l) ? std::ceil(l - integralityTol) : std::floor(v + integralityTol);
                if ((hasLo && rounded < l - primalTol) || (hasUp && rounded > u + primalTol)) return PropInfeasible;
                v = rounded;
            }
            ChangeBound(numRows + j, k, l, u, VnlBndFx, v, v, true, true);
            result = PropChanged;
            ++counters[17];
        }
        return result;
    });
}

// In an equation whose other columns are all integer, the continuous column y with coefficient h
// can take only integer values if h divides the gcd of the integer coefficients and the side. In 4
// x1 + 6 x2 + 2 y = 8 the gcd is 2 and 2 / 2 is integral, so y is an integer; with h = 4 the ratio
// is 0.5 and nothing follows. Rows that fail are taken off equalityCandidates so that later calls
// do not test them again.
int32_t DomainProp::DetectImpliedIntegers() {
    return Guarded([&]() -> int32_t {
        const int32_t count = equalityCandidates.Nnz();
        if (count == 0) return PropUnchanged;
        work += count;
        SmartPtr<int32_t> rows(*env, PoolRows, kFile, __LINE__);
        SmartPtr<double> weights(*env, PoolColumns, kFile, __LINE__);
        std::copy(equalityCandidates.Items(), equalityCandidates.Items() + count, rows.Get());
        // Integrality within a tolerance is not enough: a coefficient off an
        // integer by e moves the continuous column off the integers by e
        // times the integer's value, and once the column counts as integer
        // its rounded bounds and the cuts that round it cut off the points
        // it really takes (167.9999999993 for 168 gives 2.8e-9 at -4, which
        // a fixed node LP amplified past the primal tolerance). The test is
        // the presolve's: the coefficients, the side and the ratios integral
        // within kIntegralEps.
        const double eps = integralEps;
        int32_t result = PropUnchanged;
        for (int32_t q = 0; q < count; ++q) {
            const int32_t r = rows[q];
            // Fixed columns are not among the active entries, so their part is moved to the side
            // first. The lower bound serves as the side because only rows with key VnlBndFx pass
            // the test below.
            const double rhs = rowData.GetLowerBounds()[r] - fixedActivity[r];
            const int32_t len = rowLength[r];
            // Exactly one active column may be non-integer, and only its coefficient may be
            // fractional. With two entries both may be, since only ratios to h matter there: 0.5 x
            // + 0.25 y = 1 gives y = 4 - 2 x.
            const bool candidate = isIntegral(rhs, eps) && rowData.GetBoundKeys()[r] == VnlBndFx && len >= 2 &&
                                   len == integerCount[r] + 1 && nonIntegralCount[r] <= (len == 2 ? 2 : 1);
            if (!candidate) {
                equalityCandidates.Remove(r);
                continue;
            }
            const Vector v = vectorOf(rowMatrix, r);
            const uint8_t* types = colData.GetTypes();
            int32_t collected = 0;
            int32_t continuous = -1;
            double h = 0.0, g = 0.0;
            bool integerMet = false, drop = false;
            for (int32_t e = 0; e < len; ++e) {
                const int32_t k = v.idx[e];
                const double w = std::fabs(v.val[e]);
                // A skipped continuous entry leaves continuous at -1 and the row is dropped below,
                // which keeps a near-zero h out of the ratio tests.
                if (w <= coefEps) continue;
                if (IsIntegerType(types[k])) {
                    // The gcd is defined on integers only, so in a longer row one fractional
                    // integer-column coefficient rules the row out.
                    if (len > 2 && !isIntegral(w, eps)) {
                        drop = true;
                        break;
                    }
                    weights[collected++] = w;
                    if (len == 2) {
                        integerMet = true;
                        g = w;
                    }
                } else {
                    continuous = k;
                    h = w;
                }
            }
            if (drop || continuous < 0) {
                equalityCandidates.Remove(r);
                continue;
            }
            bool implied = false;
            if (len == 2) {
                // Here y = rhs / h - (g / h) x up to signs, which is integral for each integer x
                // once both ratios are.
                implied = integerMet && isIntegral(g / h, eps) && isIntegral(rhs / h, eps);
            } else {
                double divisor = rowDivisor[r];
                // A negative divisor marks a stale value, as OnColumnTypeChange leaves it when a
                // column stops being integer. It is rebuilt from the collected weights and stored
                // for the next call.
                if (divisor < 0.0) {
                    work += collected;
                    divisor = 0.0;
                    for (int32_t e = 0; e < collected; ++e)
                        divisor = divisor == 0.0 ? nearestInteger(weights[e]) : gcdOfRounded(divisor, weights[e]);
                    rowDivisor[r] = divisor;
                }
                // The side joins the gcd only locally: rowDivisor covers the coefficients alone,
                // as the side moves whenever a column is fixed.
                const double d = gcdOfRounded(divisor, rhs);
                implied = d > 0.0 && isIntegral(d / h, eps);
            }
            if (!implied) {
                equalityCandidates.Remove(r);
                continue;
            }
            const int32_t p = continuous;
            ChangeType(numRows + p, colData.GetTypes()[p], VnlVarTypeInt, true);
            ++counters[20];
            result = PropChanged;
            const uint8_t K = colData.GetBoundKeys()[p];
            const double L = colData.GetLowerBounds()[p];
            const double U = colData.GetUpperBounds()[p];
            // An integer column needs integral bounds, so both are rounded inward: 0.3 and 4.7
            // become 1 and 4. The tolerance lets an upper bound just below 3 stay 3 and not drop
            // to 2.
            const double U2 = HasUpperBound(K) ? std::floor(U + primalTol) : U;
            const double L2 = HasLowerBound(K) ? std::ceil(L - primalTol) : L;
            // Rounding can close a range: 1.5 and 2.4 both become 2, and the key has to turn into
            // a fixing. Bounds 1.2 and 1.8 become 2 and 1, which is the infeasible case below.
            const uint8_t K2 = K == VnlBndRa && std::fabs(U2 - L2) < primalTol ? static_cast<uint8_t>(VnlBndFx) : K;
            if (K2 != K || L2 != L || U2 != U) {
                if ((K2 == VnlBndRa || K2 == VnlBndFx) && L2 > U2 + primalTol) return PropInfeasible;
                // With record set, a real change puts the column into colQueue and changedCols.
                OnColumnBoundChange(p, K, L, U, K2, L2, U2, true);
            }
        }
        return result;
    });
}

// A cover allows at most its capacity of literals at one. Too many ones prove infeasibility;
// exactly that many force each free member's literal to zero. Fixings may list further covers, so
// the loops go on until both graphs of the store have empty lists or a stop is seen. fixCount is
// added to, not reset.
int32_t DomainProp::PropagateLogics(int32_t* fixCount, int64_t) {
    return Guarded([&]() -> int32_t {
        if (!useLogics) return PropUnchanged;
        int32_t result = PropUnchanged;
        for (Logics* L : {globalLogics, localLogics}) {
            if (!L) continue;
            CoverGraph* graphs[] = {&L->GetCliqueGraph(), &L->GetCoverGraph()};
            const auto pending = [&] {
                return !graphs[0]->GetTightCovers().empty() || !graphs[0]->GetViolatedCovers().empty() ||
                       !graphs[1]->GetTightCovers().empty() || !graphs[1]->GetViolatedCovers().empty();
            };
            // A stop leaves the covers not yet handled in their lists, for
            // a later call.
            while (pending() && !stopSeen) {
                for (CoverGraph* G : graphs) {
                    // Violated covers come before tight ones, so a conflict already listed in a
                    // graph is met before more of its members are fixed.
                    for (int32_t which = 0; which < 2 && !stopSeen; ++which) {
                        while (!(which == 0 ? G->GetViolatedCovers() : G->GetTightCovers()).empty() &&
                               !stopSeen) {
                            CoverKeySet& S = which == 0 ? G->GetViolatedCovers() : G->GetTightCovers();
                            // The key is copied because the set can change during the fixings, and
                            // it is still needed for the erase at the end.
                            const CoverKey entry = *S.begin();
                            Cover* C = G->FindCover(entry);
                            if (C) {
                                const int32_t n = C->GetNumMembers();
                                const int32_t* members = C->GetMemberIndices().data();
                                const uint8_t* types = colData.GetTypes();
                                const uint8_t* keys = colData.GetBoundKeys();
                                const double* lowers = colData.GetLowerBounds();
                                // freeSlot keeps the last free member seen, so it identifies the
                                // member to fix only when exactly one is free.
                                int32_t ones = 0, zeros = 0, freeSlot = -1;
                                bool usable = true;
                                for (int32_t s = 0; s < n; ++s) {
                                    const int32_t q = members[s];
                                    // Members are positions over rows and then columns. A row or a
                                    // column that is no longer binary makes the cover unusable
                                    // here; it leaves the list without any conclusion.
                                    if (q < numRows || types[q - numRows] != VnlVarTypeBin) {
                                        usable = false;
                                        break;
                                    }
                                    const int32_t c = q - numRows;
                                    if (keys[c] != VnlBndFx) {
                                        freeSlot = s;
                                        continue;
                                    }
                                    // The rule the fixing notices count by, so
                                    // that the unfixing on a revert takes back
                                    // what this count holds.
                                    const bool one = Cover::LiteralIsOne(C->IsPositive(s), lowers[c]);
                                    ++(one ? ones : zeros);
                                }
                                if (usable) {
                                    C->SetFixedOneCount(ones);
                                    C->SetFixedZeroCount(zeros);
                                    const int32_t k = C->GetCapacity();
                                    const auto fixMember = [&](int32_t s) {
                                        const int32_t q = members[s];
                                        const int32_t c = q - numRows;
                                        // The literal has to become zero: a positive member is
                                        // fixed at 0, a complemented one at 1.
                                        const double value = C->IsPositive(s) ? 0.0 : 1.0;
                                        ChangeBound(q, colData.GetBoundKeys()[c], colData.GetLowerBounds()[c],
                                                    colData.GetUpperBounds()[c], VnlBndFx, value, value, true, true);
                                        ++*fixCount;
                                        result = PropChanged;
                                    };
                                    // With capacity 1 and three members, two ones are a conflict,
                                    // one 1 with two free members fixes both, and no ones leave
                                    // the cover as it is.
                                    if (ones > k) {
                                        result = PropInfeasible;
                                    } else if (ones == k && ones + zeros == n - 1) {
                                        fixMember(freeSlot);
                                    } else if (ones == k && ones + zeros < n - 1) {
                                        // The cover may be changed by the fixings: walk
                                        // the members it had.
                                        for (int32_t s = 0; s < n && !stopSeen; ++s)
                                            if (colData.GetBoundKeys()[members[s] - numRows] != VnlBndFx)
                                                fixMember(s);
                                        // Stopped part way: the cover stays
                                        // listed, its other members for later.
                                        if (stopSeen) return result;
                                    }
                                    if (n == 0) {
                                        Cover* again = G->FindCover(entry);
                                        if (again) G->RemoveCover(again, -1, true, entry.slot);
                                    }
                                }
                            }
                            (which == 0 ? G->GetViolatedCovers() : G->GetTightCovers()).erase(entry);
                            // The fixings may have made the graph itself infeasible, which the
                            // counts of this one cover do not show.
                            if (G->IsInfeasible()) result = PropInfeasible;
                            if (result == PropInfeasible) return PropInfeasible;
                        }
                    }
                }
            }
        }
        return result;
    });
}

// Applies the lower bound b to position q, a row below numRows and a column from there on. A bound
// that is no tighter is ignored, and one above the upper bound by more than primalTol sets
// PropInfeasible and changes nothing. The four counters are incremented, so the caller must have
// initialised them.
void DomainProp::applyImpliedLower(int32_t q, double b, bool atOne, int32_t* result, int32_t* applied,
                                   int32_t* newSide, int32_t* fixed, int32_t* fixedInteger) {
    const bool row = q < numRows;
    const RowColData& data = row ? rowData : colData;
    const int32_t i = row ? q : q - numRows;
    const uint8_t k = data.GetBoundKeys()[i];
    const double l = data.GetLowerBounds()[i];
    const double u = data.GetUpperBounds()[i];
    const uint8_t type = data.GetTypes()[i];
    if (HasLowerBound(k) && b <= l + primalTol) return;
    if (HasUpperBound(k) && u < b - primalTol) {
        *result = PropInfeasible;
        return;
    }
    *result = PropChanged;
    // Bounds implied by a binary at one are applied whatever their gain; those from a binary at
    // zero must pass the significance test.
    if (!atOne && !IsLowerTighteningSignificant(q, type, k, l, u, b)) return;
    uint8_t nk = k;
    // The key has to gain the new side: an upper-bounded position becomes a range, a free one
    // lower-bounded. Other keys already have a lower bound.
    if (k == VnlBndUp) nk = VnlBndRa;
    if (k == VnlBndFr) nk = VnlBndLo;
    double nl = b, nu = u;
    if ((k == VnlBndUp || k == VnlBndRa || k == VnlBndFx) && std::fabs(u - b) < primalTol) {
        // Fixed at the upper bound it already has, which b meets within the
        // tolerance.
        nk = VnlBndFx;
        nl = u;
    }
    const bool integer = IsIntegerType(type);
    if (row) {
        ++counters[12];
    } else {
        // A column that gains its first lower bound is counted here and again below, as a fixing
        // or as a tightening; the second counter of each pair takes the integer columns only.
        if (k == VnlBndUp || k == VnlBndFr) {
            ++counters[4];
            if (integer) ++counters[5];
        }
        if (nk == VnlBndFx) {
            ++counters[8];
            if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) ++counters[9];
            if (type == VnlVarTypeBin) ++counters[10];
        } else {
            ++counters[6];
            if (integer) ++counters[7];
        }
    }
    // k, l and u are copies taken at the start, so the old state can be handed over whatever the
    // call writes to the domain.
    ChangeBound(q, k, l, u, nk, nl, nu, true, true);
    ++*applied;
    if (!HasLowerBound(k)) ++*newSide;
    if (nk == VnlBndFx) {
        ++*fixed;
        if (integer) ++*fixedInteger;
    }
}

// Mirror image of applyImpliedLower: b must lie below the upper bound by more than primalTol to
// count, and a b below the lower bound by more than that is infeasible. A column with lower bound
// 2 only and b = 5 becomes the range 2 to 5.
void DomainProp::applyImpliedUpper(int32_t q, double b, bool atOne, int32_t* result, int32_t* applied,
                                   int32_t* newSide, int32_t* fixed, int32_t* fixedInteger) {
    const bool row = q < numRows;
    const RowColData& data = row ? rowData : colData;
    const int32_t i = row ? q : q - numRows;
    const uint8_t k = data.GetBoundKeys()[i];
    const double l = data.GetLowerBounds()[i];
    const double u = data.GetUpperBounds()[i];
    const uint8_t type = data.GetTypes()[i];
    if (HasUpperBound(k) && b >= u - primalTol) return;
    if (HasLowerBound(k) && l > b + primalTol) {
        *result = PropInfeasible;
        return;
    }
    *result = PropChanged;
    if (!atOne && !IsUpperTighteningSignificant(q, type, k, l, u, b)) return;
    uint8_t nk = k;
    if (k == VnlBndLo) nk = VnlBndRa;
    if (k == VnlBndFr) nk = VnlBndUp;
    double nl = l, nu = b;
    // When b meets the lower bound within the tolerance, the position is fixed at the lower bound
    // it already has and not at b, so both stored bounds are exactly equal. Lower bound 0 with b =
    // 0 gives a fixing at 0.
    if ((k == VnlBndLo || k == VnlBndRa || k == VnlBndFx) && std::fabs(b - l) < primalTol) {
        nk = VnlBndFx;
        nu = l;
    }
    const bool integer = IsIntegerType(type);
    if (row) {
        ++counters[12];
    } else {
        if (k == VnlBndLo || k == VnlBndFr) {
            ++counters[4];
            if (integer) ++counters[5];
        }
        if (nk == VnlBndFx) {
            ++counters[8];
            if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) ++counters[9];
            if (type == VnlVarTypeBin) ++counters[10];
        } else {
            ++counters[6];
            if (integer) ++counters[7];
        }
    }
    ChangeBound(q, k, l, u, nk, nl, nu, true, true);
    ++*applied;
    if (!HasUpperBound(k)) ++*newSide;
    if (nk == VnlBndFx) {
        ++*fixed;
        if (integer) ++*fixedInteger;
    }
}

// Starts from all positions if all is set, else from those in unfixedBinaries, and takes them
// first in, first out. Only a binary fixed at 0 or 1 has consequences; other positions drop out at
// the tests below. The counters behind the pointers are added to, not reset.
int32_t DomainProp::PropagateImplications(int32_t* applied, int32_t* newSide, int32_t* fixed, int32_t* fixedInteger,
                                          int64_t, bool all) {
    return Guarded([&]() -> int32_t {
        const int32_t total = numRows + numCols;
        // Without a logical store no binary implies anything.
        if (!globalLogics && !localLogics) {
            // The list is emptied on this path too, or it would keep growing from call to call.
            unfixedBinaries.clear();
            return PropUnchanged;
        }
        IntIndexList queue(*env, total, PoolRowsAndColumns, true);
        if (all) {
            for (int32_t q = 0; q < total; ++q) queue.Add(q);
        } else {
            for (int32_t q : unfixedBinaries) queue.Add(q);
        }
        // The positions are now in the queue; clearing here lets the list collect just those that
        // the changes below add.
        unfixedBinaries.clear();
        int32_t result = PropUnchanged;
        while (queue.Nnz() > 0 && result == PropUnchanged) {
            const int32_t p = queue.Items()[0];
            queue.RemoveAt(0);
            if (p < 0 || p >= total) ThrowInternalError();
            const bool row = p < numRows;
            const RowColData& data = row ? rowData : colData;
            const int32_t i = row ? p : p - numRows;
            if (data.GetTypes()[i] == VnlVarTypeBin && data.GetBoundKeys()[i] == VnlBndFx) {
                const double v = data.GetLowerBounds()[i];
                // A fixed value that is neither 0 nor 1 within primalTol selects no set of
                // implications and is skipped.
                const bool atZero = std::fabs(v) < primalTol;
                const bool atOne = std::fabs(v - 1.0) < primalTol;
                if (atZero || atOne) {
                    for (Logics* L : {globalLogics, localLogics}) {
                        if (!L || !(result == PropUnchanged || result == PropChanged)) continue;
                        if (atZero) {
                            // The value of the binary picks the pair of calls; in both pairs the
                            // first fills the lower bounds and the second the upper ones. The
                            // vectors are members shared by both stores, so one store's bounds are
                            // applied before the next is asked.
                            L->CollectImplications0(p, impliedLowerIndices, impliedLowerValues, false);
                            L->CollectImplications1(p, impliedUpperIndices, impliedUpperValues, false);
                        } else {
                            L->CollectImplications2(p, impliedLowerIndices, impliedLowerValues, false);
                            L->CollectImplications3(p, impliedUpperIndices, impliedUpperValues, false);
                        }
                        for (size_t e = 0; e < impliedLowerIndices.size() && result != PropInfeasible; ++e)
                            applyImpliedLower(impliedLowerIndices[e], impliedLowerValues[e], atOne, &result, applied,
                                              newSide, fixed, fixedInteger);
                        for (size_t e = 0; e < impliedUpperIndices.size() && result != PropInfeasible; ++e)
                            applyImpliedUpper(impliedUpperIndices[e], impliedUpperValues[e], atOne, &result, applied,
                                              newSide, fixed, fixedInteger);
                    }
                }
            }
            // Positions recorded while the bounds were applied join the end of the queue.
            for (int32_t q : unfixedBinaries) queue.Add(q);
            unfixedBinaries.clear();
        }
        return result;
    });
}

}  // namespace mipsolver
