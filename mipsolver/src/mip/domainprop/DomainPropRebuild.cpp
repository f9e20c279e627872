// The from-scratch computations of domain propagation: both rebuilds, the full
// requeue, the reset to the owner's data, and the comparison of the kept data
// with a recomputation.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/domainprop";

}  // namespace

// Everything is accumulated in one pass over the columns, from the current keys, bounds, types and
// costs. The active lengths in colLength are taken as given and must be up to date before the
// call. The dual data is not touched; RebuildDualBounds handles that.
void DomainProp::RebuildActivities() {
    Guarded([&] {
        std::fill(minActivity.begin(), minActivity.end(), 0.0);
        std::fill(maxActivity.begin(), maxActivity.end(), 0.0);
        std::fill(fixedActivity.begin(), fixedActivity.end(), 0.0);
        std::fill(rowDivisor.begin(), rowDivisor.end(), 0.0);
        std::fill(minActivityInf.begin(), minActivityInf.end(), 0);
        std::fill(maxActivityInf.begin(), maxActivityInf.end(), 0);
        std::fill(binaryCount.begin(), binaryCount.end(), 0);
        std::fill(integerCount.begin(), integerCount.end(), 0);
        std::fill(nonUnitCount.begin(), nonUnitCount.end(), 0);
        std::fill(nonIntegralCount.begin(), nonIntegralCount.end(), 0);
        // The lists are refilled below, the support during the column pass and the equality
        // candidates after it, so both must start empty.
        equalityCandidates.Clear();
        objectiveSupport.Clear();
        objSpanKnown = false;
        // The rows' kept reaches are rebuilt with their activities.
        std::fill(rowReach.begin(), rowReach.end(), 0.0);
        // The offset starts from the constant of the objective and then collects the costs of
        // fixed columns that have no active entries.
        objectiveOffset = objectiveConstant;
        objectiveScale = objectiveStep = 0.0;
        objIntegerCount = objIntegralCount = 0;
        objMaxInf = objMinInf = 0;
        objMaxActivity = objMinActivity = 0.0;

        const uint8_t* rowKeys = rowData.GetBoundKeys();
        const uint8_t* types = colData.GetTypes();
        const uint8_t* keys = colData.GetBoundKeys();
        const double* costs = colData.GetCosts();
        const double* lowers = colData.GetLowerBounds();
        const double* uppers = colData.GetUpperBounds();
        continuousCount = 0;
        for (int32_t j = 0; j < numCols; ++j) {
            const double c = costs[j];
            const double l = lowers[j];
            const double u = uppers[j];
            const uint8_t k = keys[j];
            const Vector col = vectorOf(colMatrix, j);
            // This count stands before the skip of fixed columns, so a fixed continuous or
            // semi-continuous column is counted as well.
            if (types[j] == VnlVarTypeCont || types[j] == VnlVarTypeSemiCont) ++continuousCount;
            // A fixed column with no active stretch is a constant: it goes into the offset and the
            // fixed activities, not into the minimum and maximum sums. Value 2 with cost 3 and
            // coefficient 4 adds 6 to the offset and 8 to the row. A fixed column that still has
            // active entries takes the ordinary path below.
            if (k == VnlBndFx && colLength[j] < 1) {
                objectiveOffset += l * c;
                work += col.len;
                // The loop runs over the full column, because the active length is 0 here. Free
                // rows receive their share too.
                for (int32_t e = 0; e < col.len; ++e) fixedActivity[col.idx[e]] += l * col.val[e];
                continue;
            }
            const uint8_t t = types[j];
            const bool integer = IsIntegerType(t);
            const bool hasLo = HasLowerBound(k);
            const bool hasUp = HasUpperBound(k);
            if (c != 0.0) {
                objectiveSupport.Add(j);
                if (integer) {
                    if (isIntegral(c, integralEps)) {
                        // Zero means that no integral cost has been seen yet, so the first one
                        // starts the step and later ones reduce it. Costs 6 and then 9 give a step
                        // of 6 and then 3.
                        objectiveStep =
                            objectiveStep == 0.0 ? nearestInteger(std::fabs(c)) : gcdOfRounded(objectiveStep, c);
                        ++objIntegralCount;
                    }
                    ++objIntegerCount;
                }
                // The sign of the cost decides which bound gives which end. Cost -2 on [1, 5] adds
                // -2 to the maximum and -10 to the minimum. A missing bound is counted instead of
                // added, so the sums stay finite and the count tells whether the end is infinite.
                if (c > 0.0) {
                    if (hasLo) objMinActivity += c * l; else ++objMinInf;
                    if (hasUp) objMaxActivity += c * u; else ++objMaxInf;
                } else {
                    if (hasLo) objMaxActivity += c * l; else ++objMaxInf;
                    if (hasUp) objMinActivity += c * u; else ++objMinInf;
                }
            }
            const int32_t n = colLength[j];
            work += n;
            // Eligibility depends on the column alone, so it is settled once for all its entries.
            const bool eligible = reachEligible(t, k, l, u);
            for (int32_t e = 0; e < n; ++e) {
                const int32_t r = col.idx[e];
                const double a = col.val[e];
                // Free rows keep zero activities and counts; their reach is set after the column
                // pass.
                if (rowKeys[r] == VnlBndFr) continue;
                double& reach = rowReach[r];
                // One column that is not eligible turns the row's reach to -1, and the test for a
                // nonnegative reach keeps it there whatever follows. Otherwise the reach is the
                // largest change one column can cause: coefficient -2 on a range of width 4 lifts
                // a reach of 3 to 8.
                if (!eligible)
                    reach = -1.0;
                else if (reach >= 0.0)
                    reach = std::max(reach, std::fabs(a) * (u - l));
                // This test comes after the reach update, so a zero coefficient of a column that
                // is not eligible still marks the row, though it adds nothing to the sums.
                if (a == 0.0) continue;
                addEntryStatistics(r, t, a, false);
                // The same split by sign as for the objective. Coefficient -2 on [1, 5] adds -2 to
                // the maximum and -10 to the minimum, and a missing bound raises a count instead.
                if (a > 0.0) {
                    if (hasLo) minActivity[r] += a * l; else ++minActivityInf[r];
                    if (hasUp) maxActivity[r] += a * u; else ++maxActivityInf[r];
                } else {
                    if (hasLo) maxActivity[r] += a * l; else ++maxActivityInf[r];
                    if (hasUp) minActivity[r] += a * u; else ++minActivityInf[r];
                }
            }
        }
        // Candidates are decided only now, because a row's statistics and sums are complete only
        // after the last column has been seen.
        for (int32_t r = 0; r < numRows; ++r) {
            if (isEqualityCandidate(r)) equalityCandidates.Add(r);
            // The reach also counts as unknown for free rows and, while eventlessDepth is
            // positive, for every row, whatever the column pass computed.
            if (rowKeys[r] == VnlBndFr || eventlessDepth > 0) rowReach[r] = -1.0;
        }
        // The step holds only if every column with a cost is integer and has an integral cost.
        // With three columns in the support and two of them integral, it is dropped to 0, which
        // means unknown.
        if (objIntegralCount != objectiveSupport.Nnz()) objectiveStep = 0.0;
    });
}

// Rows go first, because the dual activity of a column is summed over the dual bounds of its rows.
// In the other order the sums would be built from bounds that are about to be replaced.
void DomainProp::RebuildDualBounds() {
    Guarded([&] {
        for (int32_t i = 0; i < numRows; ++i) ResetRowDualBounds(i);
        const uint8_t* keys = colData.GetBoundKeys();
        for (int32_t j = 0; j < numCols; ++j) {
            // Fixed columns take no part in dual propagation: their sums and infinity counts are
            // zero and they leave the candidate list, where an earlier state may have put them.
            if (keys[j] == VnlBndFx) {
                dualMinActivity[j] = dualMaxActivity[j] = 0.0;
                dualMinInf[j] = dualMaxInf[j] = 0;
                dualCandidates.Remove(j);
            } else {
                RecomputeColumnDualActivity(j, false);
            }
        }
        // Every column has just been given fresh sums, so the mark that they lag behind the row
        // bounds can go.
        columnDualsStale = false;
    });
}

// The queues are not cleared first, so entries already waiting stay. Free rows and fixed columns
// are left out. Activities and dual data are then recomputed in full, so nothing kept from before
// influences them.
void DomainProp::RebuildAndQueueAll() {
    Guarded([&] {
        const uint8_t* rowKeys = rowData.GetBoundKeys();
        for (int32_t i = 0; i < numRows; ++i)
            if (rowKeys[i] != VnlBndFr) rowQueue.Add(i);
        const uint8_t* colKeys = colData.GetBoundKeys();
        for (int32_t j = 0; j < numCols; ++j)
            if (colKeys[j] != VnlBndFx) colQueue.Add(j);
        RebuildActivities();
        RebuildDualBounds();
    });
}

// The reset sends each difference through the change events instead of copying the owner's arrays
// over, so that the data derived from the bounds follows. The caller chooses whether row changes
// update the duals; column changes always do.
void DomainProp::ResetToSource(bool updateDuals) {
    Guarded([&] {
        // Whether the working triple agrees with the owner's, bounds the key
        // does not use left out.
        const auto agree = [](uint8_t k, double l, double u, uint8_t k2, double l2, double u2) {
            return k == k2 && (!HasLowerBound(k) || l == l2) && (!HasUpperBound(k) || u == u2);
        };
        // The events change the changed sets (a row's dual change joins it),
        // so each set is walked from a copy.
        if (changedRows.Nnz() > 0) {
            SmartPtr<int32_t> copy(*env, PoolRows, kFile, __LINE__);
            const int32_t n = changedRows.Nnz();
            std::copy(changedRows.Items(), changedRows.Items() + n, copy.Get());
            for (int32_t p = 0; p < n; ++p) {
                const int32_t i = copy[p];
                // Working values are read anew on each turn, not gathered beforehand, so the event
                // gets the state as the earlier events have left it.
                const uint8_t k = rowData.GetBoundKeys()[i];
                const double l = rowData.GetLowerBounds()[i];
                const double u = rowData.GetUpperBounds()[i];
                const uint8_t k2 = rowSource->GetBoundKeys()[i];
                const double l2 = rowSource->GetLowerBounds()[i];
                const double u2 = rowSource->GetUpperBounds()[i];
                // Entries that already agree cause no event. The changed list may contain them,
                // since it records that something was touched, not that it still differs.
                if (!agree(k, l, u, k2, l2, u2)) ChangeBound(i, k, l, u, k2, l2, u2, false, updateDuals);
            }
        }
        if (changedCols.Nnz() > 0) {
            SmartPtr<int32_t> copy(*env, PoolColumns, kFile, __LINE__);
            const int32_t n = changedCols.Nnz();
            std::copy(changedCols.Items(), changedCols.Items() + n, copy.Get());
            for (int32_t p = 0; p < n; ++p) {
                const int32_t j = copy[p];
                const uint8_t k = colData.GetBoundKeys()[j];
                const double l = colData.GetLowerBounds()[j];
                const double u = colData.GetUpperBounds()[j];
                const uint8_t k2 = colSource->GetBoundKeys()[j];
                const double l2 = colSource->GetLowerBounds()[j];
                const double u2 = colSource->GetUpperBounds()[j];
                // Rows and columns share one index range in ChangeBound, with the columns after
                // the rows. With 10 rows, column 3 is passed as 13.
                if (!agree(k, l, u, k2, l2, u2)) ChangeBound(numRows + j, k, l, u, k2, l2, u2, false, true);
            }
        }
        // Row types play no part here; column types go back in log order.
        const IdxPair<char>* log = colTypeLog.Items();
        for (int32_t p = 0; p < colTypeLog.Nnz(); ++p) {
            const int32_t j = log[p].index;
            OnColumnTypeChange(j, colData.GetTypes()[j], static_cast<uint8_t>(log[p].value), false);
        }
    });
}

// ---- Comparison with a recomputation -------------------------------------------------

namespace {

// The kept data of one kind, the drift report and the tolerance scale of the
// finite sums.
struct DriftReport {
    DomainPropDrift& drift;

    // Only the first mismatch is named; later ones just raise the count. The order of the checks
    // in MeasureDrift therefore decides which quantity is reported.
    void mismatch(const char* quantity, int32_t index) {
        if (drift.mismatches++ == 0) {
            drift.firstQuantity = quantity;
            drift.firstIndex = index;
        }
    }
    // Membership tests are passed through here as well, as 0 or 1, so a list with a missing or an
    // extra member shows up as a count that differs.
    void count(const char* quantity, int32_t index, int64_t kept, int64_t exact) {
        if (kept != exact) mismatch(quantity, index);
    }
    void sum(const char* quantity, int32_t index, double kept, double exact, double scale) {
        // The difference is taken relative to the size of the terms, but never divided by less
        // than 1. A difference of 0.5 at scale 2000 gives 0.00025, while at scale 0.1 it stays
        // 0.5.
        const double d = std::fabs(kept - exact) / std::max(1.0, scale);
        // The negated form matters: a NaN compares false with everything, so a plain greater-than
        // test would let it pass unnoticed.
        if (!(d <= drift.largestSumDrift)) {
            drift.largestSumDrift = d;
            // A NaN or an infinite value is a mismatch, not a drift.
            if (!std::isfinite(d)) mismatch(quantity, index);
        }
    }
};

template <class T>
MemVector<T> copyOf(const MemVector<T>& v) {
    // The copy is given the allocator of its source explicitly, so the temporary draws on the same
    // memory as the member it mirrors.
    return MemVector<T>(v.begin(), v.end(), v.get_allocator());
}

MemVector<int32_t> itemsOf(const IntIndexList& list, const MemStl<int32_t>& allocator) {
    return MemVector<int32_t>(list.Items(), list.Items() + list.Nnz(), allocator);
}

// Adding in the kept order brings back the order of the list as well as its members.
void restoreList(IntIndexList& list, const MemVector<int32_t>& items) {
    list.Clear();
    for (int32_t k : items) list.Add(k);
}

// Whether the membership of every index below n in list matches the kept items.
void compareMembers(DriftReport& report, const char* quantity, const IntIndexList& exact,
                    const MemVector<int32_t>& kept, int32_t n) {
    // Equal sizes plus every kept item being found make the two sets equal, as long as the kept
    // items are distinct. A size difference belongs to no single index, hence the -1.
    if (static_cast<int32_t>(kept.size()) != exact.Nnz()) report.mismatch(quantity, -1);
    // The range test comes first, so an index out of range is reported without being looked up.
    for (int32_t k : kept)
        if (k < 0 || k >= n || exact.PositionOf(k) < 0) report.mismatch(quantity, k);
}

}  // namespace

// The members themselves serve as the workspace: their values are copied, recomputed in place by
// the ordinary rebuild methods, compared and written back. Differences are collected in the
// returned report, not thrown, unlike in CheckConsistency.
DomainPropDrift DomainProp::MeasureDrift() {
    return Guarded([&] {
        DomainPropDrift drift;
        DriftReport report{drift};
        const uint8_t* rowKeys = rowData.GetBoundKeys();
        const uint8_t* colKeys = colData.GetBoundKeys();
        // The rebuild adds to the work counter. Its value is put back at the end, so that
        // measuring does not count as propagation effort.
        const int64_t workBefore = work;

        // Active stretches and the singleton and empty lists.
        for (int32_t i = 0; i < numRows; ++i) {
            const Vector row = vectorOf(rowMatrix, i);
            // Entry e may be active only if exactly e active ones came before it. Active positions
            // 0, 1 and 3 break this at 3, where just two were counted. From then on the short
            // circuit also stops the counting, so such a row can be reported under its length too.
            int32_t active = 0;
            bool prefix = true;
            if (rowKeys[i] != VnlBndFr)
                for (int32_t e = 0; e < row.len; ++e)
                    if (colKeys[row.idx[e]] != VnlBndFx) prefix = prefix && e == active++;
            report.count("rowLength", i, rowLength[i], active);
            if (!prefix) report.mismatch("row active stretch", i);
            // A free row has an expected length of 0 but belongs to neither list, so the lists are
            // tested against the key as well as the count.
            const bool nonFree = rowKeys[i] != VnlBndFr;
            report.count("singletonRows", i, singletonRows.PositionOf(i) >= 0, nonFree && active == 1);
            report.count("emptyRows", i, emptyRows.PositionOf(i) >= 0, nonFree && active == 0);
        }
        for (int32_t j = 0; j < numCols; ++j) {
            const Vector col = vectorOf(colMatrix, j);
            int32_t active = 0;
            bool prefix = true;
            // The roles are swapped for columns: a fixed column has no active entries, and an
            // entry is active when its row is not free.
            if (colKeys[j] != VnlBndFx)
                for (int32_t e = 0; e < col.len; ++e)
                    if (rowKeys[col.idx[e]] != VnlBndFr) prefix = prefix && e == active++;
            report.count("colLength", j, colLength[j], active);
            if (!prefix) report.mismatch("column active stretch", j);
            const bool nonFixed = colKeys[j] != VnlBndFx;
            report.count("singletonCols", j, singletonCols.PositionOf(j) >= 0, nonFixed && active == 1);
            report.count("emptyCols", j, emptyCols.PositionOf(j) >= 0, nonFixed && active == 0);
        }

        // The kept primal data, then the recomputation.
        const MemStl<int32_t> intAllocator = rowLength.get_allocator();
        // These copies must be complete before RebuildActivities overwrites the members they come
        // from.
        const MemVector<double> keptMin = copyOf(minActivity), keptMax = copyOf(maxActivity);
        const MemVector<double> keptFixed = copyOf(fixedActivity), keptDivisor = copyOf(rowDivisor);
        const MemVector<int32_t> keptMinInf = copyOf(minActivityInf), keptMaxInf = copyOf(maxActivityInf);
        const MemVector<int32_t> keptInteger = copyOf(integerCount), keptBinary = copyOf(binaryCount);
        const MemVector<int32_t> keptNonUnit = copyOf(nonUnitCount), keptNonIntegral = copyOf(nonIntegralCount);
        const MemVector<int32_t> keptEquality = itemsOf(equalityCandidates, intAllocator);
        const MemVector<int32_t> keptSupport = itemsOf(objectiveSupport, intAllocator);
        // The compensated sums are copied as whole objects, not as doubles, so that writing them
        // back restores their full state and not just a rounded value.
        const CompensatedSum keptOffset = objectiveOffset;
        const double keptStep = objectiveStep, keptScale = objectiveScale;
        const int32_t keptObjInteger = objIntegerCount, keptObjIntegral = objIntegralCount;
        const int32_t keptObjMinInf = objMinInf, keptObjMaxInf = objMaxInf;
        const CompensatedSum keptObjMin = objMinActivity, keptObjMax = objMaxActivity;
        RebuildActivities();

        // The scale of each row's finite sums: the magnitudes of their terms.
        MemVector<double> rowScale(static_cast<size_t>(numRows), 0.0, minActivity.get_allocator());
        double objectiveScaleSum = std::fabs(objectiveConstant);
        for (int32_t j = 0; j < numCols; ++j) {
            const Vector col = vectorOf(colMatrix, j);
            const double l = colData.GetLowerBounds()[j];
            const double u = colData.GetUpperBounds()[j];
            const double c = colData.GetCosts()[j];
            // This is the larger absolute value of the bounds the key uses; an unused bound counts
            // as 0. Bounds [-4, 2] give 4, and a coefficient of -3 then adds 12 to its row's
            // scale.
            const double magnitude = std::max(HasLowerBound(colKeys[j]) ? std::fabs(l) : 0.0,
                                              HasUpperBound(colKeys[j]) ? std::fabs(u) : 0.0);
            objectiveScaleSum += std::fabs(c) * magnitude;
            for (int32_t e = 0; e < col.len; ++e) rowScale[col.idx[e]] += std::fabs(col.val[e]) * magnitude;
        }
        for (int32_t i = 0; i < numRows; ++i) {
            report.sum("minActivity", i, keptMin[i], minActivity[i], rowScale[i]);
            report.sum("maxActivity", i, keptMax[i], maxActivity[i], rowScale[i]);
            report.sum("fixedActivity", i, keptFixed[i], fixedActivity[i], rowScale[i]);
            report.count("minActivityInf", i, keptMinInf[i], minActivityInf[i]);
            report.count("maxActivityInf", i, keptMaxInf[i], maxActivityInf[i]);
            report.count("integerCount", i, keptInteger[i], integerCount[i]);
            report.count("binaryCount", i, keptBinary[i], binaryCount[i]);
            report.count("nonUnitCount", i, keptNonUnit[i], nonUnitCount[i]);
            report.count("nonIntegralCount", i, keptNonIntegral[i], nonIntegralCount[i]);
            // A kept divisor may be unknown (-1), or any divisor of the exact
            // one: fixing and unfixing coarsen it.
            const double d = keptDivisor[i];
            const double exact = rowDivisor[i];
            // With an exact divisor of 6, kept values of 6, 3, 2, 1 and -1 pass. A kept 4 fails,
            // as it leaves a remainder of 2, and so does 12, which claims more than holds.
            const bool divides = d == exact || d == -1.0 || (d > 0.0 && exact > 0.0 && std::fmod(exact, d) == 0.0);
            if (!divides) report.mismatch("rowDivisor", i);
        }
        // The implied-integer step drops the candidates it has examined: the
        // kept list may be smaller, never hold a row that is no candidate.
        for (int32_t k : keptEquality)
            if (k < 0 || k >= numRows || equalityCandidates.PositionOf(k) < 0) report.mismatch("equalityCandidates", k);
        // The support has to match in both directions, unlike the equality candidates, where a
        // smaller kept list is accepted.
        compareMembers(report, "objectiveSupport", objectiveSupport, keptSupport, numCols);
        report.sum("objectiveOffset", -1, keptOffset, objectiveOffset, objectiveScaleSum);
        report.sum("objMinActivity", -1, keptObjMin, objMinActivity, objectiveScaleSum);
        report.sum("objMaxActivity", -1, keptObjMax, objMaxActivity, objectiveScaleSum);
        report.count("objMinInf", -1, keptObjMinInf, objMinInf);
        report.count("objMaxInf", -1, keptObjMaxInf, objMaxInf);
        report.count("objIntegerCount", -1, keptObjInteger, objIntegerCount);
        report.count("objIntegralCount", -1, keptObjIntegral, objIntegralCount);
        // An objective step is 0 (unknown) or, while every cost of the support
        // is integral (scale 0 or 1), the gcd of the costs.
        // (The cutoff takes the step of an empty support as 1.)
        if (!keptSupport.empty() && keptObjIntegral == static_cast<int32_t>(keptSupport.size()) && keptStep != 0.0 &&
            (keptScale == 0.0 || keptScale == 1.0) && keptStep != objectiveStep)
            report.mismatch("objectiveStep", -1);

        // The dual data: row bounds from the keys, where no column derived
        // them, and the columns' sums over the kept row bounds.
        const MemVector<double> keptDualLower = copyOf(dualLower), keptDualUpper = copyOf(dualUpper);
        const MemVector<int32_t> keptLowerSource = copyOf(dualLowerSource), keptUpperSource = copyOf(dualUpperSource);
        const MemVector<double> keptDualMin = copyOf(dualMinActivity), keptDualMax = copyOf(dualMaxActivity);
        const MemVector<int32_t> keptDualMinInf = copyOf(dualMinInf), keptDualMaxInf = copyOf(dualMaxInf);
        const MemVector<int32_t> keptCandidates = itemsOf(dualCandidates, intAllocator);
        for (int32_t i = 0; i < numRows; ++i) {
            const double cost = std::fabs(rowData.GetCosts()[i]);
            // A source of numRows or more names a column, numbered after the rows. Such a bound
            // does not follow from the row's own key, so resetting the row cannot reproduce it and
            // it is not compared.
            const bool lowerByColumn = keptLowerSource[i] >= numRows;
            const bool upperByColumn = keptUpperSource[i] >= numRows;
            ResetRowDualBounds(i);
            if (!lowerByColumn) {
                report.count("dualLowerSource", i, keptLowerSource[i], dualLowerSource[i]);
                report.sum("dualLower", i, keptDualLower[i], dualLower[i], cost);
            }
            if (!upperByColumn) {
                report.count("dualUpperSource", i, keptUpperSource[i], dualUpperSource[i]);
                report.sum("dualUpper", i, keptDualUpper[i], dualUpper[i], cost);
            }
        }
        // The kept row bounds have to be back before the columns are recomputed. Otherwise the
        // column sums would be taken over the reset bounds, and each bound derived by a column
        // would look like drift.
        std::copy(keptDualLower.begin(), keptDualLower.end(), dualLower.begin());
        std::copy(keptDualUpper.begin(), keptDualUpper.end(), dualUpper.begin());
        std::copy(keptLowerSource.begin(), keptLowerSource.end(), dualLowerSource.begin());
        std::copy(keptUpperSource.begin(), keptUpperSource.end(), dualUpperSource.begin());
        // The loop below changes dualCandidates while it recomputes, so the earlier membership is
        // held as one flag per column.
        MemVector<int32_t> keptMember(static_cast<size_t>(numCols), 0, intAllocator);
        for (int32_t j : keptCandidates) keptMember[j] = 1;
        // The stale mark stands in the loop condition and skips the whole comparison: while it is
        // set, the kept column sums are not expected to match the row bounds.
        for (int32_t j = 0; j < numCols && !columnDualsStale; ++j) {
            const bool fixed = colKeys[j] == VnlBndFx;
            // A column the dual step excluded is left alone until recomputed.
            if (!fixed && (keptDualMinInf[j] == -1 || keptDualMaxInf[j] == -1)) continue;
            // Fixed columns are given the same zero state as in RebuildDualBounds, so a leftover
            // sum, count or candidate entry of a fixed column is reported.
            if (fixed) {
                dualMinActivity[j] = dualMaxActivity[j] = 0.0;
                dualMinInf[j] = dualMaxInf[j] = 0;
                dualCandidates.Remove(j);
            } else {
                RecomputeColumnDualActivity(j, false);
            }
            double scale = 0.0;
            const Vector col = vectorOf(colMatrix, j);
            // Only the active stretch is summed, since the entries after it belong to free rows.
            for (int32_t e = 0; e < colLength[j]; ++e) {
                const int32_t i = col.idx[e];
                scale += std::fabs(col.val[e]) * std::max(std::fabs(dualLower[i]), std::fabs(dualUpper[i]));
            }
            report.sum("dualMinActivity", j, keptDualMin[j], dualMinActivity[j], scale);
            report.sum("dualMaxActivity", j, keptDualMax[j], dualMaxActivity[j], scale);
            report.count("dualMinInf", j, keptDualMinInf[j], dualMinInf[j]);
            report.count("dualMaxInf", j, keptDualMaxInf[j], dualMaxInf[j]);
            report.count("dualCandidates", j, keptMember[j], dualCandidates.PositionOf(j) >= 0);
        }

        // Everything back as it was kept.
        std::copy(keptMin.begin(), keptMin.end(), minActivity.begin());
        std::copy(keptMax.begin(), keptMax.end(), maxActivity.begin());
        std::copy(keptFixed.begin(), keptFixed.end(), fixedActivity.begin());
        std::copy(keptDivisor.begin(), keptDivisor.end(), rowDivisor.begin());
        std::copy(keptMinInf.begin(), keptMinInf.end(), minActivityInf.begin());
        std::copy(keptMaxInf.begin(), keptMaxInf.end(), maxActivityInf.begin());
        std::copy(keptInteger.begin(), keptInteger.end(), integerCount.begin());
        std::copy(keptBinary.begin(), keptBinary.end(), binaryCount.begin());
        std::copy(keptNonUnit.begin(), keptNonUnit.end(), nonUnitCount.begin());
        std::copy(keptNonIntegral.begin(), keptNonIntegral.end(), nonIntegralCount.begin());
        restoreList(equalityCandidates, keptEquality);
        restoreList(objectiveSupport, keptSupport);
        objectiveOffset = keptOffset;
        objectiveStep = keptStep;
        objectiveScale = keptScale;
        objIntegerCount = keptObjInteger;
        objIntegralCount = keptObjIntegral;
        objMinInf = keptObjMinInf;
        objMaxInf = keptObjMaxInf;
        objMinActivity = keptObjMin;
        objMaxActivity = keptObjMax;
        std::copy(keptDualMin.begin(), keptDualMin.end(), dualMinActivity.begin());
        std::copy(keptDualMax.begin(), keptDualMax.end(), dualMaxActivity.begin());
        std::copy(keptDualMinInf.begin(), keptDualMinInf.end(), dualMinInf.begin());
        std::copy(keptDualMaxInf.begin(), keptDualMaxInf.end(), dualMaxInf.begin());
        restoreList(dualCandidates, keptCandidates);
        work = workBefore;
        return drift;
    });
}

}  // namespace mipsolver

namespace mipsolver {

// The check throws at the first disagreement, where MeasureDrift collects them all. When it
// passes, the recomputed values stay in place and every non-free row and non-fixed column has been
// queued. Comparing with the owner makes sense only while the working bounds are meant to equal
// the owner's.
void DomainProp::CheckConsistency(bool checkSource) {
    Guarded([&] {
        const auto fail = [&](const char* what, int32_t index) {
            // The message is flushed before the throw, so it reaches the log even if the exception
            // ends the run.
            env->LogAt(4, 11, kFile, __LINE__) << "DomainProp inconsistent: " << what << " " << index << '\n'
                                               << std::flush;
            ThrowInternalError();
        };
        const auto sumsAgree = [](double kept, double exact) {
            // The limit is absolute up to a magnitude of 10000 and relative beyond it: values near
            // 1000000 may differ by 0.1. A NaN on either side makes the comparison false, so it
            // counts as a disagreement.
            return std::fabs(kept - exact) <= std::max(0.001, 1e-7 * std::max(std::fabs(kept), std::fabs(exact)));
        };
        const uint8_t* rowKeys = rowData.GetBoundKeys();
        const uint8_t* colKeys = colData.GetBoundKeys();
        if (checkSource) {
            if (colData.GetCount() != numCols || colSource->GetCount() != numCols) fail("column count", numCols);
            // Keys must be equal, while bounds may differ by 0.001 and are compared only if the
            // key uses them. Since the keys have been found equal by then, the local key stands
            // for both sides.
            const auto compare = [&](const RowColData& local, const RowColData& source, int32_t k, bool column) {
                const uint8_t key = local.GetBoundKeys()[k];
                if (key != source.GetBoundKeys()[k]) {
                    if (column) {
                        local.Print(4, k, "Unkown name");
                        source.Print(4, k, "Unkown name");
                    }
                    fail(column ? "column key against the owner's" : "row key against the owner's", k);
                }
                if (HasLowerBound(key) && std::fabs(local.GetLowerBounds()[k] - source.GetLowerBounds()[k]) > 0.001)
                    fail(column ? "column lower bound against the owner's" : "row lower bound against the owner's", k);
                if (HasUpperBound(key) && std::fabs(local.GetUpperBounds()[k] - source.GetUpperBounds()[k]) > 0.001)
                    fail(column ? "column upper bound against the owner's" : "row upper bound against the owner's", k);
            };
            for (int32_t i = 0; i < numRows; ++i) compare(rowData, *rowSource, i, false);
            for (int32_t j = 0; j < numCols; ++j) compare(colData, *colSource, j, true);
        }
        // The count sets.
        for (int32_t i = 0; i < numRows; ++i) {
            const bool nonFree = rowKeys[i] != VnlBndFr;
            // The stored lengths are used here, so this tests the lists against the lengths; the
            // lengths are tested against the matrix further down.
            if ((singletonRows.PositionOf(i) >= 0) != (nonFree && rowLength[i] == 1)) fail("singletonRows", i);
            if ((emptyRows.PositionOf(i) >= 0) != (nonFree && rowLength[i] == 0)) fail("emptyRows", i);
        }
        for (int32_t j = 0; j < numCols; ++j) {
            const bool nonFixed = colKeys[j] != VnlBndFx;
            if ((singletonCols.PositionOf(j) >= 0) != (nonFixed && colLength[j] == 1)) fail("singletonCols", j);
            if ((emptyCols.PositionOf(j) >= 0) != (nonFixed && colLength[j] == 0)) fail("emptyCols", j);
        }
        // The active stretches: distinct entries, the inactive ones after.
        MemVector<int32_t> seen(static_cast<size_t>(std::max(numRows, numCols)), -1, rowLength.get_allocator());
        for (int32_t i = 0; i < numRows; ++i) {
            if (rowKeys[i] == VnlBndFr) continue;
            const Vector row = vectorOf(rowMatrix, i);
            for (int32_t e = 0; e < row.len; ++e) {
                const int32_t j = row.idx[e];
                if (seen[j] == i) fail("row entry repeated", i);
                seen[j] = i;
                // For rows, only a non-fixed column behind the active stretch is an error. A fixed
                // column inside the stretch is not reported here.
                if (e >= rowLength[i] && colKeys[j] != VnlBndFx) {
                    colData.Print(4, j, "Unkown name");
                    fail("row entry of a non-fixed column after the active ones", i);
                }
            }
        }
        // The row stamps have to go before the columns are walked: a stamp left by row 3 would
        // look like a repeated entry of column 3.
        std::fill(seen.begin(), seen.end(), -1);
        for (int32_t j = 0; j < numCols; ++j) {
            // A fixed column without an active stretch may have entries in non-free rows, which
            // the test below would take for misplaced ones.
            if (colKeys[j] == VnlBndFx && colLength[j] < 1) continue;
            const Vector col = vectorOf(colMatrix, j);
            for (int32_t e = 0; e < col.len; ++e) {
                const int32_t i = col.idx[e];
                if (seen[i] == j) fail("column entry repeated", j);
                seen[i] = j;
                // Both directions are caught at once. With an active length of 2, a free row at
                // position 1 gives true on both sides, and a non-free row at position 2 gives
                // false on both; either equality is an error.
                if ((e < colLength[j]) == (rowKeys[i] == VnlBndFr)) fail("column entry out of its stretch", j);
            }
        }
        // The derived data against a recomputation.
        const MemVector<double> keptMin = minActivity, keptMax = maxActivity, keptFixed = fixedActivity;
        const MemVector<int32_t> keptMinInf = minActivityInf, keptMaxInf = maxActivityInf;
        const MemVector<int32_t> keptInteger = integerCount, keptBinary = binaryCount, keptNonUnit = nonUnitCount,
                                 keptNonIntegral = nonIntegralCount;
        const MemVector<double> keptDualLower = dualLower, keptDualUpper = dualUpper;
        const MemVector<int32_t> keptLowerSource = dualLowerSource, keptUpperSource = dualUpperSource;
        const MemVector<double> keptDualMin = dualMinActivity, keptDualMax = dualMaxActivity;
        const MemVector<int32_t> keptDualMinInf = dualMinInf, keptDualMaxInf = dualMaxInf;
        const double keptOffset = objectiveOffset, keptObjMin = objMinActivity, keptObjMax = objMaxActivity;
        const int32_t keptObjMinInf = objMinInf, keptObjMaxInf = objMaxInf;
        RebuildAndQueueAll();
        // The rebuilt support is tested directly against the costs. No copy of the earlier list
        // was taken, so this checks the rebuild and not the updates.
        for (int32_t j = 0; j < numCols; ++j) {
            const bool member = objectiveSupport.PositionOf(j) >= 0;
            // The cost of such a column is already in the offset, so its presence in the support
            // would count it twice.
            if (colKeys[j] == VnlBndFx && colLength[j] < 1) {
                if (member) fail("objective support holds a fixed column", j);
            } else if (member != (colData.GetCosts()[j] != 0.0)) {
                fail("objective support", j);
            }
        }
        if (!sumsAgree(keptOffset, objectiveOffset)) fail("objectiveOffset", -1);
        if (!sumsAgree(keptObjMin, objMinActivity) || !sumsAgree(keptObjMax, objMaxActivity))
            fail("objective activity", -1);
        if (keptObjMinInf != objMinInf || keptObjMaxInf != objMaxInf) fail("objective infinity counts", -1);
        for (int32_t i = 0; i < numRows; ++i) {
            // Infinity counts are compared for free rows too, and exactly; the activity sums that
            // follow are compared for non-free rows only.
            if (keptMinInf[i] != minActivityInf[i] || keptMaxInf[i] != maxActivityInf[i])
                fail("row infinity counts", i);
            if (rowKeys[i] != VnlBndFr && (!sumsAgree(keptMin[i], minActivity[i]) || !sumsAgree(keptMax[i], maxActivity[i])))
                fail("row activity", i);
            if (keptLowerSource[i] != dualLowerSource[i] || keptUpperSource[i] != dualUpperSource[i])
                fail("row dual sources", i);
            if (!sumsAgree(keptDualLower[i], dualLower[i]) || !sumsAgree(keptDualUpper[i], dualUpper[i]))
                fail("row dual bounds", i);
            if (keptInteger[i] != integerCount[i] || keptBinary[i] != binaryCount[i] ||
                keptNonUnit[i] != nonUnitCount[i] || keptNonIntegral[i] != nonIntegralCount[i])
                fail("row counts", i);
            // The limit is absolute here, with no relative part, so large fixed activities are
            // held to the same 0.001 as small ones.
            if (std::fabs(keptFixed[i] - fixedActivity[i]) > 0.001) fail("fixedActivity", i);
        }
        for (int32_t j = 0; j < numCols; ++j) {
            // Counts have to match exactly, because one infinite term more or less decides whether
            // a dual activity is finite; only the sums get a tolerance.
            if (keptDualMinInf[j] != dualMinInf[j] || keptDualMaxInf[j] != dualMaxInf[j])
                fail("column dual infinity counts", j);
            if (!sumsAgree(keptDualMin[j], dualMinActivity[j]) || !sumsAgree(keptDualMax[j], dualMaxActivity[j]))
                fail("column dual activity", j);
        }
    });
}

}  // namespace mipsolver
