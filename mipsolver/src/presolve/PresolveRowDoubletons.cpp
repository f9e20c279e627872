/*
 * Uses an equality row with two entries, ap * x(p) + aq * x(q) = b, to substitute column p out of
 * the problem. Apply carries the bounds of p over to q, drops the row through a nested record,
 * folds column p into column q, and shifts the sides, the costs and any stored solutions to match.
 * What cannot be recomputed goes into the record and into two storage rows of the shared
 * elimination matrix. Postsolve runs these steps backwards, and RestoreSolution then rebuilds the
 * value of p, the dual of the row and a fitting basis.
 */
#include "presolve/PresolveRowDoubletons.h"

#include <cmath>
#include <utility>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveMatrixEdit.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "vector/SparseVector.h"

namespace mipsolver {

namespace {

// File label passed along with the line number when the pooled work arrays are requested.
constexpr const char* kFile = "src/presolve/presolverowdoubletons";
// Integer bounds carried over are rounded inward with this multiple of the
// integrality tolerance as margin, on both sides.
constexpr double kRoundingMargin = 100.0;
// Coefficients below this are zero in the substitution.
constexpr double kZero = 1e-12;
// Two columns stay parallel outside the row while their ratios agree to this.
constexpr double kParallel = 1e-8;
// A value within this of a bound sits on it when the basis is rebuilt.
constexpr double kOnBound = 1e-10;

}  // namespace

// The caller's first and second are updated if the columns trade places, so after the call first
// names the eliminated column. The matrix elim outlives this call through the record's pointer, as
// Postsolve reads the old coefficients from it.
void PresolveRowDoubletons::Apply(PresolveRowDoubletons* record, int32_t r, int32_t& first, double firstCoefficient,
                                  int32_t& second, double secondCoefficient, PresolveStatistics* stats,
                                  PresolveWorkWrapper& w, Matrix* elim, bool mayReorder) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    Matrix& cm = *w.colMatrix;
    Matrix& rm = *w.rowMatrix;
    Env& env = *w.env;
    const int32_t numRows = *w.numRows;
    SmartPtr<int32_t> rowsA(env, PoolRows, kFile, __LINE__);
    SmartPtr<int32_t> rowsB(env, PoolRows, kFile, __LINE__);
    SmartPtr<double> valsA(env, PoolRows, kFile, __LINE__);
    SmartPtr<double> valsB(env, PoolRows, kFile, __LINE__);
    int32_t p = first, q = second;
    double ap = firstCoefficient, aq = secondCoefficient;
    if (p == q || elim == nullptr) ThrowExc(VnlRetPosBug);
    int32_t* pRows = rowsB.Get();
    double* pVals = valsB.Get();
    int32_t* qRows = rowsA.Get();
    double* qVals = valsA.Get();
    int32_t nq = CopyMajor(cm, q, qRows, qVals);
    int32_t np = CopyMajor(cm, p, pRows, pVals);
    // The column with fewer entries is eliminated, since each of its entries causes work and
    // possible fill in q. With 5 entries in p and 2 in q they trade places; on a tie nothing
    // moves. The buffers are exchanged by pointer, so neither column is copied again.
    if (mayReorder && nq < np) {
        std::swap(p, q);
        std::swap(ap, aq);
        std::swap(pRows, qRows);
        std::swap(pVals, qVals);
        std::swap(np, nq);
        first = p;
        second = q;
    }
    record->row = r;
    record->eliminated = p;
    record->kept = q;
    record->rowKey = rows.GetBoundKeys()[r];
    record->rowLower = rows.GetLowerBounds()[r];
    record->rowUpper = rows.GetUpperBounds()[r];
    record->eliminatedKey = cols.GetBoundKeys()[p];
    record->eliminatedLower = cols.GetLowerBounds()[p];
    record->eliminatedUpper = cols.GetUpperBounds()[p];
    record->keptKey = cols.GetBoundKeys()[q];
    record->keptLower = cols.GetLowerBounds()[q];
    record->keptUpper = cols.GetUpperBounds()[q];
    record->eliminatedCoefficient = ap;
    record->keptCoefficient = aq;
    record->keptCost = cols.GetCosts()[q];
    record->eliminatedCost = cols.GetCosts()[p];
    record->objectiveConstant = *w.objConstant;
    record->elimMatrix = elim;
    // Both sides of the row must coincide, because b is taken from the lower one below, and
    // neither column may already be fixed.
    if (record->rowKey != VnlBndFx || record->keptKey == VnlBndFx || record->eliminatedKey == VnlBndFx)
        ThrowExc(VnlRetPosBug);

    // Bounds that p implies on q through the row.
    const double b = record->rowLower;
    const uint8_t kp = record->eliminatedKey;
    const double lp = record->eliminatedLower, up = record->eliminatedUpper;
    const uint8_t kq = record->keptKey;
    const double lq = record->keptLower, uq = record->keptUpper;
    const bool sameSign = (ap >= 0 && aq >= 0) || (ap <= 0 && aq <= 0);
    bool useL = false, useU = false;
    double L = 0.0, U = 0.0;
    // With equal signs q falls as p grows, so the lower bound of p limits q from above. For 2 p +
    // 4 q = 12 and p in [0, 2] this gives U = (12 - 0) / 4 = 3 and L = (12 - 4) / 4 = 2. With
    // opposite signs the two bounds of p trade roles.
    if (sameSign ? HasLowerBound(kp) : HasUpperBound(kp)) {
        U = (b - ap * (sameSign ? lp : up)) / aq;
        useU = !HasUpperBound(kq) || uq > U;
    }
    if (sameSign ? HasUpperBound(kp) : HasLowerBound(kp)) {
        L = (b - ap * (sameSign ? up : lp)) / aq;
        useL = !HasLowerBound(kq) || L > lq;
    }
    const bool integer = IsIntegerType(cols.GetTypes()[q]);
    const double margin = kRoundingMargin * w.tolInt;
    const auto setKey = [&](uint8_t key) {
        const uint8_t old = cols.GetBoundKeys()[q];
        if (key == old) return;
        // The old key is reported before the new one is stored, so the notification still sees the
        // column as it was counted.
        w.OnColumnKeyChange(q, old, key, stats, false, 0, 0);
        cols.SetBoundKey(q, key);
    };
    // The row leaves and p follows q through it: a bound of q rounded past
    // its value lets p pass the bound of p it came from by aq / ap times the
    // rounding.
    if (useL) {
        if (integer) L = std::ceil(L - IntegerRoundingMargin(margin, w.tolPrimal, sameSign ? up : lp, aq / ap));
        const uint8_t key = cols.GetBoundKeys()[q];
        if (key == VnlBndUp)
            setKey(VnlBndRa);
        else if (key == VnlBndFr)
            setKey(VnlBndLo);
        cols.SetLowerBound(q, L);
    }
    if (useU) {
        if (integer) U = std::floor(U + IntegerRoundingMargin(margin, w.tolPrimal, sameSign ? lp : up, aq / ap));
        // Read again because the lower side may just have altered the key: a free q passes from Fr
        // through Lo to Ra when both sides are new.
        const uint8_t key = cols.GetBoundKeys()[q];
        if (key == VnlBndLo)
            setKey(VnlBndRa);
        else if (key == VnlBndFr)
            setKey(VnlBndUp);
        cols.SetUpperBound(q, U);
    }
    // Returning here leaves rowFreed unset, which tells Postsolve that no nested record was pushed
    // and that only the data of q needs restoring.
    if (cols.GetBoundKeys()[q] == VnlBndRa && cols.GetLowerBounds()[q] > cols.GetUpperBounds()[q] + w.tolPrimal) {
        w.engine->SetPrimalInfeasible();
        return;
    }
    w.engine->CheckColumnBounds(q);

    // The row leaves.
    w.OnRowKeyChange(r, VnlBndFx, VnlBndFr, stats, false, 0, 0);
    rows.SetBoundKey(r, VnlBndFr);
    PresolveFreeRow* freeRow = w.engine->NewFreeRow();
    // The record is not on the stack yet, so if Apply throws it has to be released here or nobody
    // would return it.
    try {
        PresolveFreeRow::Apply(freeRow, r, stats, w, true, true);
    } catch (...) {
        w.engine->ReleaseAction(freeRow);
        throw;
    }
    w.engine->PushNested(freeRow);
    w.engine->LogicsOnBoundChange(r, rows.GetTypes()[r], VnlBndFx, record->rowLower, record->rowUpper,
                                  rows.GetTypes()[r], VnlBndFr, rows.GetLowerBounds()[r], rows.GetUpperBounds()[r]);
    // From here on the nested free-row record is on the stack, and Postsolve must pop it.
    record->rowFreed = true;

    // The first storage row keeps the old coefficients of q in rows that also held p; the second
    // marks the rows where q appears for the first time. Rows without p do not change and need no
    // entry in either.
    const int32_t storage = elim->GetNumCols();
    record->firstStorageRow = storage;
    elim->AddColumns(2);

    // The vector starts as column q restricted to active rows and becomes the merged column in the
    // loop below.
    SparseVector<double> v(env, numRows, PoolRows, true);
    for (int32_t e = 0; e < nq; ++e)
        if (w.RowCount(qRows[e]) > 0) v.Add(qRows[e], qVals[e], 0.0);
    int32_t newCount = v.Nnz();
    double ratio = aq / ap;
    // ratio stays nonzero only if q is the same multiple of p in the remaining active rows. Equal
    // counts matter: the loop finds rows that hold p but not q, and with equal counts this also
    // rules out rows that hold q but not p.
    if (w.ColumnCount(p) != w.ColumnCount(q) || (w.ColumnCount(p) == 1 && w.ColumnCount(q) == 1)) ratio = 0.0;
    const double factor = aq / ap;
    for (int32_t e = 0; e < np; ++e) {
        const int32_t R = pRows[e];
        const double aRp = pVals[e];
        if (w.RowCount(R) > 0) {
            const bool present = v.PositionOf(R) >= 0;
            const double old = present ? v.GetValue(R) : 0.0;
            if (present && ratio != 0.0) {
                if (std::fabs(aRp) > kZero) {
                    // With ap = 2 and aq = 4 the ratio is 2; a row holding 3 for p and 6 for q
                    // agrees with it, one holding 3 and 5 does not.
                    if (std::fabs(ratio - old / aRp) > kParallel) ratio = 0.0;
                } else if (std::fabs(old) > kZero) {
                    ratio = 0.0;
                }
            } else if (!present && std::fabs(aRp) > kZero) {
                ratio = 0.0;
            }
            // Replacing p by (b - aq * q) / ap adds -aRp * aq / ap to the coefficient of q. With
            // aRp = 3, ap = 2, aq = 4 and an old coefficient of 5 the result is 5 - 6 = -1. The
            // tolerance for an existing entry depends on the two terms, so that a remainder left
            // by cancellation is dropped.
            v.Add(R, -aRp * factor, present ? CancellationTolerance(old, aRp * factor, kZero) : kZero);
            const bool inside = v.PositionOf(R) >= 0;
            if (present) {
                elim->SetCoefficient(R, storage, old, true);
                if (!inside) {
                    // A cancelled entry is no longer in v, and the write loop further down visits
                    // only what v holds, so it must be cleared in the matrix here. The row loses
                    // both p and q, hence the count falls by 2.
                    SetMatrixEntry(cm, rm, R, q, 0.0);
                    w.SetRowCount(R, w.RowCount(R) - 2, stats, false);
                    --newCount;
                } else {
                    w.SetRowCount(R, w.RowCount(R) - 1, stats, false);
                }
            } else if (inside) {
                // Here q takes the place of p, so the row keeps its count and only the column
                // count of q grows. The stored 1.0 is a mark; Postsolve uses the position and not
                // the value.
                elim->SetCoefficient(R, storage + 1, 1.0, true);
                ++newCount;
            } else {
                w.SetRowCount(R, w.RowCount(R) - 1, stats, false);
            }
            const uint8_t key = rows.GetBoundKeys()[R];
            const double oldLower = rows.GetLowerBounds()[R], oldUpper = rows.GetUpperBounds()[R];
            // The constant part of the substitution moves to the sides. With b = 12, aRp = 3 and
            // ap = 2 the shift is 18, so a side of 20 becomes 2.
            const double shift = b * aRp / ap;
            if (HasLowerBound(key)) rows.SetLowerBound(R, ShiftedSide(oldLower, shift));
            if (HasUpperBound(key)) rows.SetUpperBound(R, ShiftedSide(oldUpper, shift));
            w.engine->LogicsOnBoundChange(R, rows.GetTypes()[R], key, oldLower, oldUpper, rows.GetTypes()[R], key,
                                          rows.GetLowerBounds()[R], rows.GetUpperBounds()[R]);
        }
        // Stored row activities first lose the old contributions of p and q; the new contribution
        // of q is added once the merged column is in the matrix.
        ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
            if (HoldsPrimal(s)) s.GetXs()[R] -= s.GetXxConst()[p] * aRp;
        });
    }
    for (int32_t e = 0; e < nq; ++e) {
        const int32_t R = qRows[e];
        const double aRq = qVals[e];
        // Entries that did not change are taken out of v, so that only altered ones are written.
        // For this reason the new length of q is tracked in newCount and not read from v.
        if (w.RowCount(R) > 0 && v.PositionOf(R) >= 0 && std::fabs(v.GetValue(R) - aRq) < kZero) v.Remove(R);
        ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
            if (HoldsPrimal(s)) s.GetXs()[R] -= s.GetXxConst()[q] * aRq;
        });
    }
    record->ratio = ratio;
    const double cp = cols.GetCosts()[p];
    // The cost follows the same substitution: with cp = 4, b = 12, ap = 2 and aq = 4 the cost of q
    // falls by 8 and the objective constant grows by 24.
    cols.SetCost(q, cols.GetCosts()[q] - factor * cp);
    *w.objConstant += b * cp / ap;
    cols.SetCost(p, 0.0);
    for (int32_t k = 0; k < v.Nnz(); ++k) SetMatrixEntry(cm, rm, v.Items()[k].index, q, v.Items()[k].value);
    v.Release();
    w.SetColumnCount(q, newCount, stats);
    w.SetColumnCount(p, 0, stats);
    w.OnColumnKeyChange(p, record->eliminatedKey, VnlBndFx, stats, false, 0, 0);
    w.engine->UpdateLogicsForVariable(numRows + p, 1);
    {
        const int64_t begin = cm.GetBegins()[q];
        const int32_t length = cm.GetLengths()[q];
        ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
            if (!HoldsPrimal(s)) return;
            const double x = s.GetXxConst()[q];
            double* xs = s.GetXs();
            for (int32_t e = 0; e < length; ++e) xs[cm.GetIndices()[begin + e]] += x * cm.GetValues()[begin + e];
        });
    }
    // The merged column and its cost are those of q minus factor times those of p, so the reduced
    // cost combines in the same way. This must run before the cost of p is taken out of its
    // reduced cost below, as it needs the value with the cost still in it.
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (HoldsDual(s)) s.GetRc()[q] -= factor * s.GetRcConst()[p];
    });
    // p is fixed at 0 and adds nothing to the rows from now on. Its matrix column is not cleared
    // here: Postsolve reads those entries to reverse the shifts.
    cols.SetBoundKey(p, VnlBndFx);
    cols.SetLowerBound(p, 0.0);
    cols.SetUpperBound(p, 0.0);
    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
        if (HoldsDual(s)) s.GetRc()[p] -= cp;
        if (!HoldsPrimal(s)) return;
        s.GetKx()[p] = VnlStaFx;
        s.GetXx()[p] = 0.0;
    });
    // The primal part of this step covers the solution and the primal pool; this loop gives the
    // dual and ray pools the matching change of reduced cost.
    ForEachSolution(nullptr, w.dualPool, w.rayPool, nullptr, [&](MipSolution& s) {
        if (HoldsDual(s)) s.GetRc()[p] -= cp;
    });
    // A range narrower than the tolerance is fixed at the side the row did
    // not move, a bound of q as it stood: fixed at the lower side the row
    // had just set, -2.0000000831 where its upper bound -2.0000000000000013
    // was the point, q left the rows through it short of their sides, and
    // the empty row one became proved a feasible model infeasible. With
    // both sides from the row neither need be the point: the range stays,
    // unless its sides meet (an integer's rounded bounds).
    const bool sidesMeet = cols.GetUpperBounds()[q] == cols.GetLowerBounds()[q];
    if (w.engine->IsUndecided() && cols.GetBoundKeys()[q] == VnlBndRa &&
        cols.GetUpperBounds()[q] - cols.GetLowerBounds()[q] < w.tolPrimal2 &&
        (sidesMeet ||
         (!(useL && useU) && w.NarrowRangeFixes(q, cols.GetLowerBounds()[q], cols.GetUpperBounds()[q])))) {
        PresolveFixVariable* fix = w.engine->NewFixVariable();
        try {
            PresolveFixVariable::Apply(fix, q, stats, w, true, false, cols.GetBoundKeys()[q], cols.GetLowerBounds()[q],
                                       cols.GetUpperBounds()[q], sidesMeet || !useL, true, false);
        } catch (...) {
            w.engine->ReleaseAction(fix);
            throw;
        }
        // Set after the fixing has succeeded. Postsolve undoes this record before the free-row
        // one, in the reverse of the order in which they were pushed.
        record->keptFixed = true;
        w.engine->PushNested(fix);
    }
    if (cols.GetBoundKeys()[q] != VnlBndFx) w.engine->UpdateLogicsForVariable(numRows + q, 1);
    // Comes last, when the bounds of q are final, since a status is chosen by comparing its value
    // with them.
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool,
                    [&](MipSolution& s) { record->UpdateKeptStatus(s, w); });
    w.engine->RecordReduction(PresolveTypeRowDoubletons);
}

// A column at Sb that now lies on one of its bounds gets that bound's status; other statuses are
// left alone. The lower bound is tested first, so it wins if both are within the tolerance.
void PresolveRowDoubletons::UpdateKeptStatus(MipSolution& s, PresolveWorkWrapper& w) const {
    if (!HoldsPrimal(s) || s.GetKxConst()[kept] != VnlStaSb) return;
    const RowColData& cols = *w.colData;
    const uint8_t key = cols.GetBoundKeys()[kept];
    const double x = s.GetXxConst()[kept];
    if ((key == VnlBndLo || key == VnlBndRa) && std::fabs(x - cols.GetLowerBounds()[kept]) < w.tolPrimal)
        s.GetKx()[kept] = VnlStaLo;
    else if ((key == VnlBndUp || key == VnlBndRa) && std::fabs(x - cols.GetUpperBounds()[kept]) < w.tolPrimal)
        s.GetKx()[kept] = VnlStaUp;
}

// Reverses Apply step by step: the fixing, the sides, the coefficients of q, the reduced costs,
// the row, and then the solutions. The order matters, because the reduced costs need the restored
// coefficients and RestoreSolution needs the bounds that the reduction gave to q. If Apply stopped
// early, only the data of q is put back.
void PresolveRowDoubletons::Postsolve(PresolveStatistics* stats, PostsolveContext& c) {
    RowColData& rows = *c.rowData;
    RowColData& cols = *c.colData;
    const int32_t p = eliminated, q = kept;
    if (rowFreed) {
        if (keptFixed) UndoNestedRecord(c, stats, PresolveTypeFixVariable);
        cols.SetBoundKey(p, eliminatedKey);
        cols.SetLowerBound(p, eliminatedLower);
        cols.SetUpperBound(p, eliminatedUpper);
        Matrix& cm = *c.colMatrix;
        Matrix& rm = *c.rowMatrix;
        const double b = rowLower, ap = eliminatedCoefficient;
        {
            const int64_t begin = cm.GetBegins()[p];
            const int32_t length = cm.GetLengths()[p];
            for (int32_t e = 0; e < length; ++e) {
                const int32_t R = cm.GetIndices()[begin + e];
                // Adds back what Apply took away, so a side of 2 returns to 20 for a shift of 18.
                // The stored activity needs the same amount, because the reduced row lacked the
                // constant part that p stood for.
                const double shift = b * cm.GetValues()[begin + e] / ap;
                const uint8_t key = rows.GetBoundKeys()[R];
                const double oldLower = rows.GetLowerBounds()[R], oldUpper = rows.GetUpperBounds()[R];
                if (HasLowerBound(key)) rows.SetLowerBound(R, oldLower + shift);
                if (HasUpperBound(key)) rows.SetUpperBound(R, oldUpper + shift);
                c.presolve->LogicsOnBoundChange(R, rows.GetTypes()[R], key, oldLower, oldUpper, rows.GetTypes()[R], key,
                                                rows.GetLowerBounds()[R], rows.GetUpperBounds()[R]);
                ForEachSolution(c.solution, c.pool1, nullptr, nullptr, [&](MipSolution& s) {
                    if (HoldsPrimal(s)) s.GetXs()[R] += shift;
                });
            }
        }
        {
            // The work pools are sized for the presolved problem here.
            MemVector<int32_t> idx{MemStl<int32_t>(&c.env->GetMemory()->Manager(), MemModulePresolve)};
            MemVector<double> val{MemStl<double>(&c.env->GetMemory()->Manager(), MemModulePresolve)};
            // The first storage row gives q its old coefficients back, including entries that had
            // cancelled; the second lists the fill, which is set to zero.
            ReadStorageRow(*elimMatrix, firstStorageRow, idx, val);
            for (size_t e = 0; e < idx.size(); ++e) SetMatrixEntry(cm, rm, idx[e], q, val[e]);
            ReadStorageRow(*elimMatrix, firstStorageRow + 1, idx, val);
            for (size_t e = 0; e < idx.size(); ++e) SetMatrixEntry(cm, rm, idx[e], q, 0.0);
        }
        // Computes cost minus the sum of ys times the column's entries. Starting afresh from the
        // restored coefficients and original costs avoids having to invert the update made in
        // Apply.
        const auto reducedCost = [&](const MipSolution& s, int32_t j, double cost) {
            const int64_t begin = cm.GetBegins()[j];
            const int32_t length = cm.GetLengths()[j];
            const double* ys = s.GetYsConst();
            double d = cost;
            for (int32_t e = 0; e < length; ++e) d -= ys[cm.GetIndices()[begin + e]] * cm.GetValues()[begin + e];
            return d;
        };
        ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
            if (!HoldsDual(s)) return;
            s.GetRc()[q] = reducedCost(s, q, keptCost);
            s.GetRc()[p] = reducedCost(s, p, eliminatedCost);
        });
        // The nested record brings the row back as a free one; its key and sides are then set to
        // the equality it was.
        UndoNestedRecord(c, stats, PresolveTypeFreeRow);
        *c.objConstant = objectiveConstant;
        rows.SetBoundKey(row, rowKey);
        rows.SetLowerBound(row, rowLower);
        rows.SetUpperBound(row, rowUpper);
        // Runs while cols still holds the reduced bounds of q, which RestoreSolution compares with
        // the saved ones. Moving the restoration of q before this line would make each bound look
        // like an original one.
        ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) { RestoreSolution(s, c); });
        cols.SetBoundKey(p, eliminatedKey);
        cols.SetCost(p, eliminatedCost);
        cols.SetLowerBound(p, eliminatedLower);
        cols.SetUpperBound(p, eliminatedUpper);
    }
    cols.SetBoundKey(q, keptKey);
    cols.SetCost(q, keptCost);
    cols.SetLowerBound(q, keptLower);
    cols.SetUpperBound(q, keptUpper);
    // Both columns are refreshed only now, when their keys and bounds are the original ones again.
    c.presolve->UpdateLogicsForVariable(*c.numRows + q, 1);
    c.presolve->UpdateLogicsForVariable(*c.numRows + p, 1);
}

// The returning row needs one more basic variable. It is p or q if the row's slack is nonbasic, or
// the row itself if both columns stay nonbasic. The choice depends on where q sits: off its
// bounds, on a bound of its own, or on one that the reduction made from a bound of p.
void PresolveRowDoubletons::RestoreSolution(MipSolution& s, PostsolveContext& c) const {
    const RowColData& rows = *c.rowData;
    const RowColData& cols = *c.colData;
    const double tP = c.tolPrimal, tD = c.tolDual;
    const int32_t r = row, p = eliminated, q = kept;
    const double ap = eliminatedCoefficient, aq = keptCoefficient, b = rowLower;
    const double cr = rows.GetCosts()[r];
    // Bounds of q as the reduction left them (q is restored after this).
    const double qLower = cols.GetLowerBounds()[q], qUpper = cols.GetUpperBounds()[q];
    // A bound was made by the reduction if q had none on that side, or if it tightened by more
    // than the tolerance. A smaller move counts as the original bound.
    const bool lowerMade = !HasLowerBound(keptKey) || qLower > keptLower + tP;
    const bool upperMade = !HasUpperBound(keptKey) || qUpper < keptUpper - tP;
    if (!HoldsPrimal(s)) {
        double* y = s.GetY();
        double* ys = s.GetYs();
        double* rc = s.GetRc();
        // The row starts with ys at 0, as if it were still absent, and then takes on whatever
        // reduced cost has to move.
        y[r] = -cr;
        ys[r] = 0.0;
        if (std::fabs(rc[q]) < tD) {
            y[r] += rc[q] / aq;
            ys[r] = y[r] + cr;
            rc[q] = 0.0;
            rc[p] = 0.0;
            return;
        }
        // Without a primal part the sign of the reduced cost shows which bound q leans on. If the
        // reduction made that bound, the row's dual brings the reduced cost of q to zero,
        // otherwise that of p.
        const bool toQ = (rc[q] > tD && lowerMade) || (rc[q] < -tD && upperMade);
        const int32_t k = toQ ? q : p, o = toQ ? p : q;
        const double ak = toQ ? aq : ap, ao = toQ ? ap : aq;
        // With rc = 8 and ak = 4 the dual rises by 2, and a coefficient of 2 in the other column
        // lowers its reduced cost by 4.
        const double h = rc[k] / ak;
        y[r] += h;
        ys[r] = y[r] + cr;
        rc[k] = 0.0;
        rc[o] -= h * ao;
        return;
    }
    const bool duals = HoldsDual(s);
    double* xx = s.GetXx();
    int8_t* kx = s.GetKx();
    int8_t* ks = s.GetKs();
    double* y = duals ? s.GetY() : nullptr;
    double* ys = duals ? s.GetYs() : nullptr;
    double* rc = duals ? s.GetRc() : nullptr;
    // The row determines p: with b = 12, aq = 4, ap = 2 and q = 2.5 it is (12 - 10) / 2 = 1. The
    // row counts as basic until one of the cases below puts a column in its place.
    xx[p] = (b - aq * xx[q]) / ap;
    s.GetXs()[r] = b;
    ks[r] = VnlStaBa;
    if (duals) {
        y[r] = -cr;
        ys[r] = 0.0;
    }
    // Row r takes the reduced cost h x a of column j (the other column o
    // pays h x a_o), and j becomes basic in the row's place.
    const auto carry = [&](int32_t j, double aj, int32_t o, double ao) {
        kx[j] = VnlStaBa;
        ks[r] = VnlStaFx;
        if (!duals) return;
        const double h = rc[j] / aj;
        y[r] += h;
        ys[r] = y[r] + cr;
        rc[j] = 0.0;
        rc[o] -= h * ao;
    };
    const double d = duals ? rc[q] : 0.0;
    // q rests on a bound of its own and stays nonbasic. If p happens to lie on a bound too, it is
    // also nonbasic and the row stays basic; otherwise p enters the basis and the row becomes Fx.
    const auto onGenuineBound = [&] {
        if (HasLowerBound(eliminatedKey) && std::fabs(xx[p] - eliminatedLower) < kOnBound)
            kx[p] = VnlStaLo;
        else if (HasUpperBound(eliminatedKey) && std::fabs(xx[p] - eliminatedUpper) < kOnBound)
            kx[p] = VnlStaUp;
        else
            carry(p, ap, q, aq);
    };
    // The bound of q does not exist in the restored problem, so q becomes basic and p takes the
    // bound from which it was derived. With equal signs a lower bound of q came from the upper
    // bound of p, and with opposite signs from the lower one.
    const auto madeBound = [&](bool fromLower) {
        kx[q] = VnlStaBa;
        ks[r] = VnlStaFx;
        if (duals) {
            const double h = rc[q] / aq;
            y[r] += h;
            ys[r] = y[r] + cr;
            rc[q] = 0.0;
            rc[p] -= h * ap;
        }
        int8_t status = VnlStaSb;
        switch (eliminatedKey) {
            case VnlBndRa:
                status = (aq * ap >= 0) == fromLower ? VnlStaUp : VnlStaLo;
                break;
            case VnlBndLo:
            case VnlBndFx:
                status = VnlStaLo;
                break;
            case VnlBndUp:
                status = VnlStaUp;
                break;
            default:
                status = VnlStaSb;
                break;
        }
        kx[p] = status;
    };
    switch (kx[q]) {
        case VnlStaBa:
        case VnlStaSb:
            kx[p] = VnlStaBa;
            ks[r] = VnlStaFx;
            if (duals) {
                // rc_p falls to 0 with rc_q when the solution is optimal;
                // moved by the same multiple it stays consistent otherwise.
                y[r] += d / aq;
                ys[r] = y[r] + cr;
                rc[q] = 0.0;
                rc[p] -= d / aq * ap;
            }
            // Here p and q are both basic. If one is a multiple of the other in the remaining rows
            // as well as in this one, such a basis would be singular, so one of them has to leave
            // it.
            if (std::fabs(ratio) > kOnBound && kx[q] == VnlStaBa) repairParallel(s, c);
            break;
        case VnlStaLo:
            if (HasLowerBound(keptKey) && qLower <= keptLower + tP)
                onGenuineBound();
            else
                madeBound(true);
            break;
        case VnlStaUp:
            if (HasUpperBound(keptKey) && qUpper >= keptUpper - tP)
                onGenuineBound();
            else
                madeBound(false);
            break;
        default:
            break;
    }
    // Both columns nonbasic means that the row is basic. The statuses chosen from the primal
    // values may then contradict the signs of the reduced costs, and one exchange is tried to mend
    // that.
    if (duals && kx[q] != VnlStaBa && kx[p] != VnlStaBa) {
        const int8_t sq = kx[q];
        // At Lo a reduced cost may not be clearly negative, at Up not clearly positive, and at Sb
        // it must be close to zero.
        const auto infeasible = [&](int8_t status, double dj) {
            return ((status == VnlStaLo || status == VnlStaSb) && dj < -tD) ||
                   ((status == VnlStaUp || status == VnlStaSb) && dj > tD);
        };
        // A column whose reduced cost does not fit its bound enters the
        // basis in the row's place when the other column's reduced cost,
        // moved by the same multiple of the row, then fits its own status
        // (q may sit on a genuine bound and on one the reduction made).
        const auto fitsAfter = [&](int32_t j, double aj, int32_t o, double ao) {
            return !infeasible(kx[o], rc[o] - rc[j] / aj * ao);
        };
        if (infeasible(kx[q], rc[q]) && fitsAfter(q, aq, p, ap)) carry(q, aq, p, ap);
        if (infeasible(kx[p], rc[p]) && fitsAfter(p, ap, q, aq)) {
            // Gives q its earlier status again, so that p alone takes the row's place in the
            // basis.
            kx[q] = sq;
            carry(p, ap, q, aq);
        }
    }
    // A nonbasic Fx status is only right for a fixed column.
    const auto cleanUp = [&](int32_t j, uint8_t savedKey) {
        if (savedKey == VnlBndFx || kx[j] != VnlStaFx) return;
        const double x = xx[j];
        if ((savedKey == VnlBndLo || savedKey == VnlBndRa) && std::fabs(x - cols.GetLowerBounds()[j]) < tP)
            kx[j] = VnlStaLo;
        else if ((savedKey == VnlBndUp || savedKey == VnlBndRa) && std::fabs(x - cols.GetUpperBounds()[j]) < tP)
            kx[j] = VnlStaUp;
        else
            kx[j] = VnlStaSb;
    };
    cleanUp(p, eliminatedKey);
    cleanUp(q, keptKey);
}

// Expects p and q both basic and parallel. A move along the row's line leaves the row activities
// as they are, so one column can be set on a bound, or at 0 if it has none on the chosen side,
// while the other makes up for it.
void PresolveRowDoubletons::repairParallel(MipSolution& s, PostsolveContext& c) const {
    const RowColData& cols = *c.colData;
    const int32_t r = row, p = eliminated, q = kept;
    const double ap = eliminatedCoefficient, aq = keptCoefficient;
    double* xx = s.GetXx();
    int8_t* kx = s.GetKx();
    // These are still the bounds that the reduction gave to q, whereas the bounds of p come from
    // the record.
    const uint8_t kq = cols.GetBoundKeys()[q];
    const double lq = cols.GetLowerBounds()[q], uq = cols.GetUpperBounds()[q];
    const double xq = xx[q], xp = xx[p];
    double Bq = 0.0, Bp = 0.0;
    int8_t sq = VnlStaSb, sp = VnlStaSb;
    const bool pLo = HasLowerBound(eliminatedKey), pUp = HasUpperBound(eliminatedKey);
    const bool lowerSide = HasLowerBound(kq) || (kq == VnlBndFr && xq >= 0);
    const bool upperSide = kq == VnlBndUp || (kq == VnlBndFr && xq < 0);
    // Picks a target for each column. If there is no suitable bound, the target stays 0 with
    // status Sb, as for a free q, whose sign then selects the side.
    if (lowerSide) {
        if (HasLowerBound(kq)) Bq = lq, sq = VnlStaLo;
        if (ap * aq > 0) {
            if (pLo) Bp = eliminatedLower, sp = VnlStaLo;
        } else if (pUp) {
            Bp = eliminatedUpper, sp = VnlStaUp;
        }
    } else if (upperSide) {
        if (kq == VnlBndUp) Bq = uq, sq = VnlStaUp;
        if (ap * aq > 0) {
            if (pUp) Bp = eliminatedUpper, sp = VnlStaUp;
        } else if (pLo) {
            Bp = eliminatedLower, sp = VnlStaLo;
        }
    } else {
        return;
    }
    // Each distance is divided by the column's own coefficient before comparing. With p = 1, ap =
    // 2, q = 2.5, aq = 4 and both targets at 0 this is 0.5 against 0.625, so p moves. A tie moves
    // q.
    const bool moveP = std::fabs((xp - Bp) / ap) < std::fabs((xq - Bq) / aq);
    const int32_t m = moveP ? p : q, o = moveP ? q : p;
    const double am = moveP ? ap : aq, ao = moveP ? aq : ap;
    const double Bm = moveP ? Bp : Bq;
    kx[m] = moveP ? sp : sq;
    // Must come before the next line, since it needs the old value of the moved column. In the
    // same numbers p goes from 1 to 0 and q from 2.5 to 3, and 2 p + 4 q stays 12.
    xx[o] -= am * (Bm - xx[m]) / ao;
    xx[m] = Bm;
    // The moved column has left the basis, so the row enters it and the number of basic variables
    // stays the same.
    s.GetKs()[r] = VnlStaBa;
}

}  // namespace mipsolver
