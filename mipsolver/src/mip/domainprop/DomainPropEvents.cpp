// The bound-change events of rows and columns and the type change of a
// column: every change of the working domain passes here, and leaves every
// activity, count, statistic, dual value, queue and change set consistent
// with the new state.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "mip/domainprop/DomainProp.h"
#include "mip/logics/Logics.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"

namespace mipsolver {

namespace {

// A change is real when the key differs or a bound the old key uses differs.
bool isRealChange(uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey, double newLower,
                  double newUpper) {
    return oldKey != newKey || (HasLowerBound(oldKey) && oldLower != newLower) ||
           (HasUpperBound(oldKey) && oldUpper != newUpper);
}

}  // namespace

void DomainProp::OnColumnBoundChange(int32_t j, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                                     double newLower, double newUpper, bool record) {
    Guarded([&] {
        if (j < 0 || j >= numCols) ThrowInternalError();
        if (debugSolution) CheckDebugSolution(numRows + j, newKey, newLower, newUpper);
        const double c = colData.GetCosts()[j];
        const bool real = isRealChange(oldKey, oldLower, oldUpper, newKey, newLower, newUpper);
        if (record && real) {
            colQueue.Add(j);
            if (c != 0.0) objectiveChanged = true;
        }
        UpdateForBoundChange(j, oldKey, newKey, oldLower, newLower, oldUpper, newUpper);
        // Fixings are the costliest changes (a row of thousands of entries
        // each): a long run of them looks at the clock between two.
        pollStop();

        const uint8_t type = colData.GetTypes()[j];
        // The objective's largest reach covers the new domain too.
        if (c != 0.0 && objSpanKnown && newKey != VnlBndFx) {
            bool other = false;
            noteObjectiveReach(c, type, newKey, newLower, newUpper, &objSpan, &other);
            if (other) objSpanKnown = false;
        }
        const bool wasFixed = oldKey == VnlBndFx;
        const bool isFixed = newKey == VnlBndFx;
        const bool objectiveInteger = c != 0.0 && IsIntegerType(type);
        if (!wasFixed && isFixed) {
            FixColumn(j, newLower);
            objectiveSupport.Remove(j);
            objectiveOffset += c * newLower;
            if (objectiveInteger) {
                objectiveStep = objectiveScale = 0.0;
                --objIntegerCount;
                if (isIntegral(c, integralEps)) --objIntegralCount;
            }
        } else if (wasFixed && !isFixed) {
            UnfixColumn(j, oldLower);
            if (c != 0.0) {
                if (objectiveSupport.PositionOf(j) >= 0) ThrowInternalError();
                objectiveSupport.Add(j);
                if (IsIntegerType(type)) {
                    objectiveStep = objectiveScale = 0.0;
                    ++objIntegerCount;
                    if (isIntegral(c, integralEps)) ++objIntegralCount;
                }
            }
            objectiveOffset -= c * oldLower;
            if (type == VnlVarTypeBin) unfixedBinaries.push_back(numRows + j);
            RecomputeColumnDualActivity(j, true);
        } else if (wasFixed && isFixed) {
            if (newLower != oldLower) {
                const double shift = newLower - oldLower;
                const Vector col = vectorOf(colMatrix, j);
                work += col.len;
                for (int32_t e = 0; e < col.len; ++e) fixedActivity[col.idx[e]] += shift * col.val[e];
                objectiveOffset += c * shift;
            }
            clearColumnDuals(j);
        }
        // The kept reaches of the rows the column is active in cover its new
        // domain, unless that only shrank.
        if (newKey != VnlBndFx) {
            const bool eligible = reachEligible(type, newKey, newLower, newUpper);
            if (!eligible || oldKey == VnlBndFx || !HasLowerBound(oldKey) || !HasUpperBound(oldKey) ||
                newUpper - newLower > oldUpper - oldLower) {
                const double range = newUpper - newLower;
                const Vector col = vectorOf(colMatrix, j);
                const int32_t n = colLength[j];
                for (int32_t e = 0; e < n; ++e) {
                    double& reach = rowReach[col.idx[e]];
                    if (!eligible)
                        reach = -1.0;
                    else if (reach >= 0.0)
                        reach = std::max(reach, std::fabs(col.val[e]) * range);
                }
            }
        }
        if (useLogics) notifyLogics(j, oldKey, oldLower, newKey, newLower, type == VnlVarTypeBin);

        RowColElem& elem = colData.EditElems()[j];
        colData.EditBoundKeys()[j] = elem.key = newKey;
        colData.EditLowerBounds()[j] = elem.lower = newLower;
        colData.EditUpperBounds()[j] = elem.upper = newUpper;
        if (record && real) changedCols.Add(j);
    });
}

void DomainProp::notifyLogics(int32_t j, uint8_t oldKey, double oldLower, uint8_t newKey, double newLower,
                              bool binary) {
    // Both stores count the fixings of binaries in their cover and clique
    // graphs, the global one first; a refixing is an unfixing and a fixing.
    Logics* const stores[] = {globalLogics, localLogics};
    const int32_t position = numRows + j;
    const bool wasFixed = oldKey == VnlBndFx;
    const bool isFixed = newKey == VnlBndFx;
    if (!wasFixed) {
        if (isFixed)
            for (Logics* store : stores)
                if (store) store->FixBinary(position, newLower, binary);
        return;
    }
    if (isFixed && oldLower == newLower) return;
    for (Logics* store : stores)
        if (store) store->UnfixBinary(position, oldLower, binary);
    if (isFixed)
        for (Logics* store : stores)
            if (store) store->FixBinary(position, newLower, binary);
}

void DomainProp::OnRowBoundChange(int32_t i, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                                  double newLower, double newUpper, bool record, bool pushDual) {
    Guarded([&] {
        if (i < 0 || i >= numRows) ThrowInternalError();
        if (debugSolution) CheckDebugSolution(i, newKey, newLower, newUpper);
        const bool real = isRealChange(oldKey, oldLower, oldUpper, newKey, newLower, newUpper);
        if (record && real && newKey != VnlBndFr) rowQueue.Add(i);
        UpdateRowDualBounds(i, newKey, pushDual);
        if (oldKey == VnlBndFr && newKey != VnlBndFr)
            ActivateRow(i);
        else if (oldKey != VnlBndFr && newKey == VnlBndFr)
            DeactivateRow(i);

        RowColElem& elem = rowData.EditElems()[i];
        rowData.EditBoundKeys()[i] = elem.key = newKey;
        rowData.EditLowerBounds()[i] = elem.lower = newLower;
        rowData.EditUpperBounds()[i] = elem.upper = newUpper;
        if (record && real) changedRows.Add(i);
        if (newKey == VnlBndFr) {
            minActivity[i] = maxActivity[i] = 0.0;
            minActivityInf[i] = maxActivityInf[i] = 0;
            binaryCount[i] = integerCount[i] = nonUnitCount[i] = nonIntegralCount[i] = 0;
            rowDivisor[i] = 0.0;
            emptyRows.Remove(i);
            singletonRows.Remove(i);
            equalityCandidates.Remove(i);
        } else if (oldKey == VnlBndFr) {
            RecomputeRowActivity(i);
        } else if (oldKey == VnlBndFx || newKey == VnlBndFx) {
            // Whether the row is an equation decides its candidacy.
            updateEqualityCandidate(i);
        }
    });
}

void DomainProp::OnColumnTypeChange(int32_t j, uint8_t oldType, uint8_t newType, bool mark) {
    Guarded([&] {
        if (j < 0 || j >= numCols) ThrowInternalError();
        if (oldType == newType) return;
        objSpanKnown = false;
        const auto continuous = [](uint8_t t) { return t == VnlVarTypeCont || t == VnlVarTypeSemiCont; };
        continuousCount += (continuous(newType) ? 1 : 0) - (continuous(oldType) ? 1 : 0);
        if (colTypeLog.PositionOf(j) < 0) colTypeLog.AppendNew(j, static_cast<char>(oldType));
        const int32_t dInt = (IsIntegerType(newType) ? 1 : 0) - (IsIntegerType(oldType) ? 1 : 0);
        const int32_t dBin = (newType == VnlVarTypeBin ? 1 : 0) - (oldType == VnlVarTypeBin ? 1 : 0);
        const double c = colData.GetCosts()[j];
        const Vector col = vectorOf(colMatrix, j);
        const int32_t n = colLength[j];
        work += n;
        for (int32_t e = 0; e < n; ++e) {
            const int32_t r = col.idx[e];
            const double a = col.val[e];
            rowReach[r] = -1.0;
            // Entries with a zero coefficient are in no count.
            if (a != 0.0) {
                integerCount[r] += dInt;
                binaryCount[r] += dBin;
                if (isIntegral(a, integralEps)) {
                    double& d = rowDivisor[r];
                    if (dInt == 1) {
                        if (d > 0.0)
                            d = gcdOfRounded(d, a);
                        else if (d == 0.0)
                            d = nearestInteger(std::fabs(a));
                    } else if (dInt == -1) {
                        d = -1.0;
                    }
                }
            }
            updateEqualityCandidate(r);
            if (mark) changedRows.Add(r);
        }
        // The objective counts run over the support, which holds no fixed
        // column. The objective grid was found for the integer columns of
        // the support: it is void once one joins or leaves them, whatever its
        // cost (a fractional cost that joins would leave a grid it is not on).
        if (c != 0.0 && dInt != 0 && objectiveSupport.PositionOf(j) >= 0) {
            objIntegerCount += dInt;
            if (isIntegral(c, integralEps)) objIntegralCount += dInt;
            objectiveStep = objectiveScale = 0.0;
        }
        colData.SetType(j, newType);
        if (mark) changedCols.Add(j);
    });
}

}  // namespace mipsolver
