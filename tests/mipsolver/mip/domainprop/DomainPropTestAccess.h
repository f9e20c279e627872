#pragma once

// What the tests and the benchmark read of a DomainProp's members, and the
// loading steps until the propagation driver's Load exists.

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"

namespace mipsolver {

struct DomainPropTestAccess {
    // Loads the object from the stores it was built over.
    static void Load(DomainProp& d) { d.Load(d.rowSource, d.colSource); }

    // TEMPORARY, until the propagation driver exists: what a propagation
    // call does with the object's logs at its start (the changed sets, type
    // logs and dual logs emptied) and the implication step with the unfixed
    // binaries (consumed), for callers that loop over changes.
    static void StartPropagationCall(DomainProp& d) {
        d.changedRows.Clear();
        d.changedCols.Clear();
        d.rowTypeLog.Clear();
        d.colTypeLog.Clear();
        d.dualMinLog.Clear();
        d.dualMaxLog.Clear();
        d.dualMinInfLog.Clear();
        d.dualMaxInfLog.Clear();
        d.unfixedBinaries.clear();
    }

    // Empty when the entry offset maps are built and every entry of both
    // matrices sits where they say; else what differs.
    static std::string EntryOffsetMismatch(const DomainProp& d) {
        if (!d.entryOffsetsKnown) return "entry offsets not known";
        const Matrix& cm = *d.colMatrix;
        const Matrix& rm = *d.rowMatrix;
        for (int32_t j = 0; j < d.numCols; ++j)
            for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) {
                const int64_t slot = cm.GetBegins()[j] + e;
                const int32_t i = cm.GetIndices()[slot];
                const int32_t q = d.rowOffsetOfColEntry[static_cast<size_t>(slot)];
                if (q < 0 || q >= rm.GetLengths()[i] || rm.GetIndices()[rm.GetBegins()[i] + q] != j)
                    return "column " + std::to_string(j) + " entry " + std::to_string(e);
                if (d.colOffsetOfRowEntry[static_cast<size_t>(rm.GetBegins()[i] + q)] != e)
                    return "row " + std::to_string(i) + " entry " + std::to_string(q);
            }
        return {};
    }

#define DOMAINPROP_FIELD(name) \
    static const auto& name(const DomainProp& d) { return d.name; }
    DOMAINPROP_FIELD(numIntegerVars)
    DOMAINPROP_FIELD(numBinaryVars)
    DOMAINPROP_FIELD(rowLength)
    DOMAINPROP_FIELD(colLength)
    DOMAINPROP_FIELD(minActivity)
    DOMAINPROP_FIELD(maxActivity)
    DOMAINPROP_FIELD(minActivityInf)
    DOMAINPROP_FIELD(maxActivityInf)
    DOMAINPROP_FIELD(minNegRange)
    DOMAINPROP_FIELD(maxPosRange)
    DOMAINPROP_FIELD(dualLower)
    DOMAINPROP_FIELD(dualUpper)
    DOMAINPROP_FIELD(dualLowerSource)
    DOMAINPROP_FIELD(dualUpperSource)
    DOMAINPROP_FIELD(dualMinActivity)
    DOMAINPROP_FIELD(dualMaxActivity)
    DOMAINPROP_FIELD(dualMinInf)
    DOMAINPROP_FIELD(dualMaxInf)
    DOMAINPROP_FIELD(nonUnitCount)
    DOMAINPROP_FIELD(integerCount)
    DOMAINPROP_FIELD(binaryCount)
    DOMAINPROP_FIELD(nonIntegralCount)
    DOMAINPROP_FIELD(fixedActivity)
    DOMAINPROP_FIELD(rowDivisor)
    DOMAINPROP_FIELD(colTypeLog)
    DOMAINPROP_FIELD(equalityCandidates)
    DOMAINPROP_FIELD(singletonRows)
    DOMAINPROP_FIELD(singletonCols)
    DOMAINPROP_FIELD(emptyRows)
    DOMAINPROP_FIELD(emptyCols)
    DOMAINPROP_FIELD(rowQueue)
    DOMAINPROP_FIELD(colQueue)
    DOMAINPROP_FIELD(changedRows)
    DOMAINPROP_FIELD(changedCols)
    DOMAINPROP_FIELD(dualMinLog)
    DOMAINPROP_FIELD(dualMaxLog)
    DOMAINPROP_FIELD(dualMinInfLog)
    DOMAINPROP_FIELD(dualMaxInfLog)
    DOMAINPROP_FIELD(dualCandidates)
    DOMAINPROP_FIELD(objectiveSupport)
    DOMAINPROP_FIELD(objectiveOffset)
    DOMAINPROP_FIELD(objMinActivity)
    DOMAINPROP_FIELD(objMaxActivity)
    DOMAINPROP_FIELD(objMinInf)
    DOMAINPROP_FIELD(objMaxInf)
    DOMAINPROP_FIELD(objectiveStep)
    DOMAINPROP_FIELD(objectiveScale)
    DOMAINPROP_FIELD(objIntegerCount)
    DOMAINPROP_FIELD(objIntegralCount)
    DOMAINPROP_FIELD(objectiveChanged)
    DOMAINPROP_FIELD(unfixedBinaries)
    DOMAINPROP_FIELD(probeTrailRows)
    DOMAINPROP_FIELD(rowMatrix)
    DOMAINPROP_FIELD(divisorSwitch)
    DOMAINPROP_FIELD(colMatrix)
    DOMAINPROP_FIELD(rowTypeLog)
    DOMAINPROP_FIELD(objectiveScaleMark)
#undef DOMAINPROP_FIELD

    static int32_t DeriveFromObjective(DomainProp& d, IntIndexList& changed, SparseVector<char>& keyLog,
                                       SparseVector<double>& lowerLog, SparseVector<double>& upperLog) {
        return d.PropagateObjectiveRow(changed, keyLog, lowerLog, upperLog);
    }
    // Gives the logged columns their old values back, as a caller of the
    // single-row derivation does after a conflict.
    static void RestoreLogged(DomainProp& d, const IntIndexList& changed, const SparseVector<char>& keyLog,
                              const SparseVector<double>& lowerLog, const SparseVector<double>& upperLog) {
        d.restoreLoggedColumns(changed, keyLog, lowerLog, upperLog);
    }
    static void SetNoRounding(DomainProp& d, bool on) { d.noRounding = on; }
    static void SetMinActivity(DomainProp& d, int32_t i, double value) { d.minActivity[i] = value; }
    static void SetFixedActivity(DomainProp& d, int32_t i, double value) { d.fixedActivity[i] = value; }
    static void LeaveSingletonList(DomainProp& d, int32_t i) { d.singletonRows.Remove(i); }
    static void SetPropagationCalls(DomainProp& d, int64_t calls) { d.counters[0] = calls; }

    // The propagation steps alone, without the driver's frame (no reset after
    // a conflict, no dual step), run to a fixpoint or to a result of 1 to 3:
    // implications, covers and cliques, then the rows (implied integers,
    // the queued rows with their changes replayed, the objective row, empty
    // and singleton rows), then empty columns. Returns the last result.
    static int32_t RunSteps(DomainProp& d, bool withEmptyColumns, int32_t maxRounds = 50) {
        const int32_t total = d.numRows + d.numCols;
        IntIndexList changed(*d.env, total, PoolRowsAndColumns, true);
        SparseVector<char> keyLog(*d.env, total, PoolRowsAndColumns, true);
        SparseVector<double> lowerLog(*d.env, total, PoolRowsAndColumns, true);
        SparseVector<double> upperLog(*d.env, total, PoolRowsAndColumns, true);
        bool any = false;
        for (int32_t round = 0; round < maxRounds; ++round) {
            bool progress = false;
            int32_t a = 0, b = 0, c = 0, e = 0, fixes = 0;
            int32_t r = d.PropagateImplications(&a, &b, &c, &e, INT64_MAX, round == 0);
            if (r != 0 && r != 5) return r;
            progress |= r == 5;
            r = d.PropagateLogics(&fixes, INT64_MAX);
            if (r != 0 && r != 5) return r;
            progress |= r == 5;
            r = d.DetectImpliedIntegers();
            if (r != 0 && r != 5) return r;
            progress |= r == 5;
            for (int32_t guard = 0; d.rowQueue.Nnz() > 0 && guard < 100 * (d.numRows + 1); ++guard) {
                const int32_t row = d.rowQueue.Items()[0];
                d.rowQueue.RemoveAt(0);
                changed.Clear();
                keyLog.Clear();
                lowerLog.Clear();
                upperLog.Clear();
                r = d.PropagateSingleRow(row, changed, keyLog, lowerLog, upperLog);
                if (r == 2) {
                    d.restoreLoggedColumns(changed, keyLog, lowerLog, upperLog);
                    return r;
                }
                // Replay the derived bounds as bound changes.
                for (int32_t p = 0; p < changed.Nnz(); ++p) {
                    const int32_t q = changed.Items()[p];
                    const int32_t j = q - d.numRows;
                    uint8_t k = d.colData.GetBoundKeys()[j];
                    const double l = d.colData.GetLowerBounds()[j];
                    double u = d.colData.GetUpperBounds()[j];
                    if (k == VnlBndRa && u - l < d.feasTol) k = VnlBndFx, u = l;
                    d.ChangeBound(q, static_cast<uint8_t>(keyLog.GetValue(q)), lowerLog.GetValue(q),
                                  upperLog.GetValue(q), k, l, u, true, true);
                    progress = true;
                }
            }
            if (d.objectiveChanged) {
                r = d.PropagateObjectiveRow(changed, keyLog, lowerLog, upperLog);
                if (r == 2) d.restoreLoggedColumns(changed, keyLog, lowerLog, upperLog);
                if (r != 0 && r != 5) return r;
                progress |= r == 5;
            }
            r = d.ProcessEmptyRows();
            if (r != 0 && r != 5) return r;
            progress |= r == 5;
            r = d.ProcessSingletonRows();
            if (r != 0 && r != 5) return r;
            progress |= r == 5;
            if (withEmptyColumns) {
                r = d.FixEmptyColumns();
                if (r != 0 && r != 5) return r;
                progress |= r == 5;
            }
            any |= progress;
            if (!progress && d.rowQueue.Nnz() == 0) break;
        }
        return any ? 5 : 0;
    }

    // Forgets the rows' and the objective's kept largest reaches, so that the
    // next derivations walk their rows.
    static void ForgetKeptReaches(DomainProp& d) {
        std::fill(d.rowReach.begin(), d.rowReach.end(), -1.0);
        d.objSpanKnown = false;
    }

    // The object's setting of a field, for the tests that set up a case.
    static void SetObjectiveChanged(DomainProp& d, bool on) { d.objectiveChanged = on; }
    static void SetRowDivisor(DomainProp& d, int32_t i, double value) { d.rowDivisor[i] = value; }
};

}  // namespace mipsolver
