/*
 * Cancels chosen columns in a second row by adding a multiple of a pivot row to that row, and
 * later undoes it. Apply collects the touched rows, saves their original entries and right-hand
 * sides in the record, runs the row operations on working copies, then writes the result into the
 * row matrix and rebuilds the column matrix from it. Target rows and multipliers are stored per
 * pivot, in pivot order. Postsolve reads them backwards to repair the dual values and puts the
 * saved rows back, so it relies on the touched rows keeping the order Apply gave them.
 */
#include "presolve/PresolveColumnDoubletons.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveMatrixEdit.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "vector/SparseVector.h"

namespace mipsolver {

namespace {

// Coefficients below this are zero in the row operations.
constexpr double kDrop = 1e-8;

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

}  // namespace

PresolveColumnDoubletons::PresolveColumnDoubletons(Env* e)
    : PresolveAction(PresolveTypeColumnDoubletons),
      env(e),
      pivotRows(presolveVector<int32_t>(e)),
      columns(presolveVector<int32_t>(e)),
      touchedRows(presolveVector<int32_t>(e)),
      rightHandSides(presolveVector<double>(e)),
      targetRows(presolveVector<int32_t>(e)),
      multipliers(presolveVector<double>(e)) {}

PresolveColumnDoubletons::~PresolveColumnDoubletons() {
    // The record owns the saved rows that Apply allocates.
    delete savedRows;
    savedRows = nullptr;
}

// Fills the record and changes the model held by w. The order of pivots matters: a row may be the
// target of one step and the pivot of a later one, which then uses its already modified entries.
void PresolveColumnDoubletons::Apply(PresolveColumnDoubletons* record, int32_t P, const int32_t* pivots, int32_t C,
                                     const int32_t* cols, PresolveStatistics* stats, PresolveWorkWrapper& w,
                                     bool updateActivities) {
    record->env = w.env;
    Env& env = *w.env;
    RowColData& rowData = *w.rowData;
    Matrix& cm = *w.colMatrix;
    Matrix& rm = *w.rowMatrix;
    const int32_t numRows = *w.numRows, numCols = *w.numCols;
    if (C == 0) {
        w.engine->RecordReduction(PresolveTypeColumnDoubletons);
        return;
    }
    record->pivotRows.assign(pivots, pivots + P);
    record->columns.assign(cols, cols + C);
    record->touchedRows.clear();
    record->rightHandSides.clear();
    // A target of -1 or a multiplier of 0 marks a step that was not carried out, and Postsolve
    // passes over it.
    record->targetRows.assign(static_cast<size_t>(P), -1);
    record->multipliers.assign(static_cast<size_t>(P), 0.0);
    // Once per eliminator run: plain arrays, which no error path must clean.
    MemVector<int32_t> rowCounter = presolveVector<int32_t>(w.env);
    MemVector<int32_t> position = presolveVector<int32_t>(w.env);
    MemVector<uint8_t> colMark = presolveVector<uint8_t>(w.env);
    rowCounter.assign(static_cast<size_t>(numRows), 0);
    position.assign(static_cast<size_t>(numRows), -1);
    colMark.assign(static_cast<size_t>(numCols), 0);
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    int64_t total = 0;
    for (int32_t k = 0; k < C; ++k) {
        const int32_t c = cols[k];
        colMark[c] = 1;
        const int64_t begin = cm.GetBegins()[c];
        for (int32_t e = 0; e < cm.GetLengths()[c]; ++e) {
            const int32_t t = cm.GetIndices()[begin + e];
            // Free rows and rows without a positive count stay untouched, so they can serve
            // neither as pivot nor as target.
            if (rowKeys[t] == VnlBndFr || w.RowCount(t) <= 0) continue;
            // The first visit gives the row its slot in touchedRows; position maps the row index
            // back to that slot. Later visits only raise the counter.
            if (rowCounter[t] == 0) {
                w.engine->UpdateLogicsForVariable(t, 0);
                position[t] = static_cast<int32_t>(record->touchedRows.size());
                record->touchedRows.push_back(t);
                // Only the lower bound is kept, and Postsolve restores it to both sides, so
                // touched rows must be equalities.
                record->rightHandSides.push_back(rowData.GetLowerBounds()[t]);
                total += rm.GetLengths()[t];
            }
            ++rowCounter[t];
        }
    }
    const int32_t T = static_cast<int32_t>(record->touchedRows.size());
    // The marked column of pivot row p (exactly one) and its other touched
    // row; the column's mark is cleared.
    const auto pairOf = [&](int32_t p, int32_t& c, int32_t& d) {
        c = -1;
        const int64_t begin = rm.GetBegins()[p];
        for (int32_t e = 0; e < rm.GetLengths()[p]; ++e) {
            const int32_t j = rm.GetIndices()[begin + e];
            if (!colMark[j]) continue;
            // A second column still marked makes the choice ambiguous. Marks of earlier pivots are
            // already cleared, so a row may contain their columns too.
            if (c >= 0) ThrowExc(VnlRetPosBug);
            c = j;
        }
        if (c < 0) ThrowExc(VnlRetPosBug);
        colMark[c] = 0;
        d = -1;
        const int64_t cb = cm.GetBegins()[c];
        for (int32_t e = 0; e < cm.GetLengths()[c] && d < 0; ++e) {
            const int32_t i = cm.GetIndices()[cb + e];
            if (i != p && rowCounter[i] > 0) d = i;
        }
        if (d < 0) ThrowExc(VnlRetPosBug);
    };
    // Upper limit for the length of each touched row after fill-in. The steps are walked in their
    // real order, so growth passes along chains. A target with 4 entries and a pivot row with 3
    // gets room for 7, capped at the number of columns.
    MemVector<int32_t> workLength = presolveVector<int32_t>(w.env);
    workLength.resize(static_cast<size_t>(T));
    for (int32_t t = 0; t < T; ++t) workLength[t] = rm.GetLengths()[record->touchedRows[t]];
    for (int32_t k = 0; k < P; ++k) {
        int32_t c, d;
        pairOf(pivots[k], c, d);
        // An untouched pivot row has position -1, which would index outside workLength.
        if (rowCounter[pivots[k]] == 0) ThrowExc(VnlRetPosBug);
        int32_t& length = workLength[position[d]];
        length = std::min(numCols, length + workLength[position[pivots[k]]]);
    }
    // Nothing has changed so far: the saved rows and working copies follow.
    record->savedRows = new Matrix(w.env, MemModuleMatrix);
    Matrix& saved = *record->savedRows;
    // The saved matrix holds rows as its majors, so its minor dimension is the number of columns.
    saved.AddRows(numCols);
    saved.ReserveMajor(T);
    for (const int32_t t : record->touchedRows)
        saved.AppendColumn(rm.GetLengths()[t], rm.GetIndices() + rm.GetBegins()[t], rm.GetValues() + rm.GetBegins()[t],
                           false);
    saved.SyncCacheSize();
    (void)total;
    MemVector<int64_t> start = presolveVector<int64_t>(w.env);
    MemVector<int32_t> length = presolveVector<int32_t>(w.env);
    start.resize(static_cast<size_t>(T) + 1);
    length.resize(static_cast<size_t>(T));
    start[0] = 0;
    // Each row gets a fixed segment: room for 7 and 3 entries gives starts 0, 7 and 10.
    for (int32_t t = 0; t < T; ++t) start[t + 1] = start[t] + workLength[t];
    MemVector<int32_t> workIndex = presolveVector<int32_t>(w.env);
    MemVector<double> workValue = presolveVector<double>(w.env);
    workIndex.resize(static_cast<size_t>(start[T]));
    workValue.resize(static_cast<size_t>(start[T]));
    for (int32_t t = 0; t < T; ++t) {
        const int32_t i = record->touchedRows[t];
        length[t] = CopyMajor(rm, i, workIndex.data() + start[t], workValue.data() + start[t]);
    }
    // The sizing pass cleared the marks through pairOf. They are set again so that this pass finds
    // the same pairs; rm still holds the original rows.
    for (int32_t k = 0; k < C; ++k) colMark[cols[k]] = 1;
    SparseVector<double> v(env, numCols, PoolColumns, true);
    const bool dualFlag = w.engine->IsHotstartDual() && w.hasSolution && w.solution && HoldsDual(*w.solution);
    const double tD = w.tolDual;
    for (int32_t k = 0; k < P; ++k) {
        const int32_t p = pivots[k];
        int32_t c, d;
        pairOf(p, c, d);
        record->targetRows[k] = d;
        record->multipliers[k] = 0.0;
        // Both rows are read from the working copies, because earlier steps may have changed them.
        const int32_t tp = position[p], td = position[d];
        for (int32_t e = 0; e < length[td]; ++e) v.AppendNew(workIndex[start[td] + e], workValue[start[td] + e]);
        const double g = v.GetValue(c);
        if (std::fabs(g) >= kDrop) {
            double f = 0.0;
            for (int32_t e = 0; e < length[tp]; ++e)
                if (workIndex[start[tp] + e] == c) f = workValue[start[tp] + e];
            // Written as a negated comparison so that a NaN pivot also skips the step; f stays 0
            // if the pivot row has lost column c.
            bool skip = !(std::fabs(f) >= kDrop);
            if (!skip && dualFlag) {
                // The operation must keep the kept solution dual feasible.
                const MipSolution& s = *w.solution;
                const double m = -(g / f), yd = s.GetYConst()[d];
                const uint8_t* colKeys = w.colData->GetBoundKeys();
                for (int32_t e = 0; e < length[tp] && !skip; ++e) {
                    const int32_t j = workIndex[start[tp] + e];
                    // Reduced cost that column j would have after the step. Adding m times the
                    // pivot row to row d lowers it by m * a * yd.
                    const double r = s.GetRcConst()[j] - m * workValue[start[tp] + e] * yd;
                    // Without primal values there is no usable status, so only the bound key tests
                    // below decide.
                    const int8_t status = HoldsPrimal(s) ? s.GetKxConst()[j] : static_cast<int8_t>(VnlStaUn);
                    if ((status == VnlStaBa || status == VnlStaSb) && std::fabs(r) > tD) skip = true;
                    if (status == VnlStaLo && r < -tD) skip = true;
                    if (status == VnlStaUp && r > tD) skip = true;
                    const uint8_t key = colKeys[j];
                    // A fixed column accepts either sign here; a free one fails both tests unless
                    // r is within the tolerance.
                    if (key != VnlBndFx) {
                        if ((key == VnlBndUp || key == VnlBndFr) && r > tD) skip = true;
                        if ((key == VnlBndLo || key == VnlBndFr) && r < -tD) skip = true;
                    }
                }
            }
            if (!skip) {
                // With g = 6 and f = 2, m is -3, and 6 + (-3) * 2 cancels column c in row d.
                const double m = -(g / f);
                record->multipliers[k] = m;
                for (int32_t e = 0; e < length[tp]; ++e) {
                    const int32_t j = workIndex[start[tp] + e];
                    const double a = workValue[start[tp] + e];
                    v.Add(j, m * a, kDrop);
                    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
                        // The dual values stay as they are, so the reduced costs absorb the change
                        // in row d, and the row's primal value follows its new entries.
                        if (HoldsDual(s)) s.GetRc()[j] -= m * a * s.GetYConst()[d];
                        if (HoldsPrimal(s)) s.GetXs()[d] += m * a * s.GetXxConst()[j];
                    });
                    ForEachSolution(nullptr, w.dualPool, w.rayPool, nullptr, [&](MipSolution& s) {
                        if (HoldsDual(s)) s.GetRc()[j] -= m * a * s.GetYConst()[d];
                    });
                }
                // Rounding could leave a small remainder in c, so the entry is removed explicitly.
                v.Remove(c);
                // Must come before the copy, which would otherwise run into the next row's
                // segment.
                if (start[td] + v.Nnz() > start[td + 1]) ThrowExc(VnlRetPosBug);
                for (int32_t e = 0; e < v.Nnz(); ++e) {
                    workIndex[start[td] + e] = v.Items()[e].index;
                    workValue[start[td] + e] = v.Items()[e].value;
                }
                length[td] = v.Nnz();
                // Sides are combined lower with lower even for negative m, which is right only for
                // equalities. With m = -3 and sides 4 and 10, row d gets -12 + 10 = -2.
                rowData.SetLowerBound(d, m * rowData.GetLowerBounds()[p] + rowData.GetLowerBounds()[d]);
                rowData.SetUpperBound(d, m * rowData.GetUpperBounds()[p] + rowData.GetUpperBounds()[d]);
            }
        }
        v.Clear();
    }
    v.Release();
    rm.ReplaceMajors(T, record->touchedRows.data(), start.data(), workIndex.data(), workValue.data(), length.data(),
                     false);
    rm.FlushPending();
    // The column matrix is derived from the finished rows, so this must follow the replacement;
    // the counts and activities below then see both matrices in step.
    cm.MakeTranspose(rm, true);
    cm.FlushPending();
    w.CountAll(stats, 1);
    if (updateActivities)
        w.engine->ComputeRowActivities(w.rowMinActivity.data(), w.rowMaxActivity.data(), w.rowMinInfinite.data(),
                                       w.rowMaxInfinite.data(), w, *w.rowData, *w.colData, false, true);
    (void)numRows;
    w.engine->RecordReduction(PresolveTypeColumnDoubletons);
}

// Restores the right-hand sides, then the dual values, then the matrix rows.
void PresolveColumnDoubletons::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    const int32_t T = static_cast<int32_t>(touchedRows.size());
    // Also returns before savedRows is dereferenced, since Apply allocates none when it gets no
    // columns.
    if (T == 0) return;
    RowColData& rowData = *c.rowData;
    for (int32_t t = 0; t < T; ++t) {
        const int32_t i = touchedRows[t];
        c.presolve->UpdateLogicsForVariable(i, 0);
        const double b = rowData.GetLowerBounds()[i], s = rightHandSides[t];
        rowData.SetLowerBound(i, s);
        rowData.SetUpperBound(i, s);
        // Row values move with the right-hand side: going from -2 back to 10 adds 12, which undoes
        // the -12 the step contributed when the pivot row holds at 4.
        ForEachSolution(c.solution, c.pool1, nullptr, nullptr, [&](MipSolution& x) {
            if (HoldsPrimal(x)) x.GetXs()[i] += s - b;
        });
    }
    // Backwards, because the dual value of d must be final before it is passed on. If step 0 adds
    // row 1 to row 2 and step 1 adds row 2 to row 3, row 2 must first receive its share from row
    // 3.
    for (int32_t k = static_cast<int32_t>(pivotRows.size()) - 1; k >= 0; --k) {
        const int32_t p = pivotRows[k], d = targetRows[k];
        const double m = multipliers[k];
        if (m == 0.0 || d < 0) continue;
        ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& x) {
            if (!HoldsDual(x)) return;
            const double yd = x.GetYConst()[d];
            // Row d contained m times row p, so p takes over m * yd. This offsets the restored row
            // d, and the reduced costs need no change.
            x.GetY()[p] += m * yd;
            x.GetYs()[p] += m * yd;
        });
    }
    Matrix& rm = *c.rowMatrix;
    Matrix& cm = *c.colMatrix;
    const Matrix& saved = *savedRows;
    MemVector<int64_t> start = presolveVector<int64_t>(c.env);
    MemVector<int32_t> length = presolveVector<int32_t>(c.env);
    for (int32_t t = 0; t < T; ++t) {
        // Slot t of the saved matrix belongs to touchedRows[t], as both were filled in the same
        // order.
        start.push_back(saved.GetBegins()[t]);
        length.push_back(saved.GetLengths()[t]);
    }
    rm.ReplaceMajors(T, touchedRows.data(), start.data(), saved.GetIndices(), saved.GetValues(), length.data(), false);
    rm.FlushPending();
    cm.MakeTranspose(rm, true);
    cm.FlushPending();
}

}  // namespace mipsolver
