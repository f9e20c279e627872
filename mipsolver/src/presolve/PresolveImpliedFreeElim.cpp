/*
 * Eliminates column j by solving row r for it and substituting the result into the objective and
 * the other rows of j. Apply edits the matrix, costs, row bounds, activity bounds and stored
 * solutions together, then frees and removes row r through a nested free row record and fixes j at
 * zero. The entries of row r and column j stay in the matrices. Postsolve reads them back from
 * there, reverses the fill in the other rows, and computes the value of j and the dual of r from
 * the presolved solution.
 */
#include "presolve/PresolveImpliedFreeElim.h"

#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveMatrixEdit.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "vector/SparseVector.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/presolve/presolveimpliedfreeelim";

// Adds a(R, k) x [l_k, u_k] to a row's activity bounds.
void addActivity(double a, uint8_t key, double l, double u, double& minimum, double& maximum, int32_t& minInf,
                 int32_t& maxInf) {
    // The sign of the coefficient decides which bound gives which end: a = -2 on [1, 4] adds -8 to
    // the minimum and -2 to the maximum. A missing bound is counted instead of summed, so the
    // finite part stays usable. A zero coefficient adds nothing.
    if (a > 0) {
        if (HasLowerBound(key))
            minimum += a * l;
        else
            ++minInf;
        if (HasUpperBound(key))
            maximum += a * u;
        else
            ++maxInf;
    } else if (a < 0) {
        if (HasUpperBound(key))
            minimum += a * u;
        else
            ++minInf;
        if (HasLowerBound(key))
            maximum += a * l;
        else
            ++maxInf;
    }
}

}  // namespace

// Row r is used as an equality with right-hand side b, read from its lower bound, and arj must be
// nonzero. Take r: 2 x_j + 4 x_k = 10 and another row R: 3 x_j + 5 x_k <= 20. Then x_j = 5 - 2
// x_k, and R becomes -x_k <= 5. With cost 6 on j, the objective constant grows by 30 and the cost
// of k falls by 12.
void PresolveImpliedFreeElim::Apply(PresolveImpliedFreeElim* record, int32_t r, int32_t j, double arj,
                                    int32_t* costMark, MemVector<int32_t>& loggedColumns,
                                    MemVector<double>& loggedCosts, PresolveStatistics* stats, PresolveWorkWrapper& w) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    Matrix& cm = *w.colMatrix;
    Matrix& rm = *w.rowMatrix;
    Env& env = *w.env;
    const int32_t numRows = *w.numRows, numCols = *w.numCols;
    const double tol = w.tolZero;
    record->row = r;
    record->rowKey = rows.GetBoundKeys()[r];
    record->rowLower = rows.GetLowerBounds()[r];
    record->rowUpper = rows.GetUpperBounds()[r];
    record->column = j;
    record->columnKey = cols.GetBoundKeys()[j];
    record->columnLower = cols.GetLowerBounds()[j];
    record->columnUpper = cols.GetUpperBounds()[j];
    record->columnCost = cols.GetCosts()[j];
    record->pivot = arj;

    SmartPtrZero<int32_t> rowMark(env, PoolColumns, kFile, __LINE__);
    SmartPtr<int32_t> rCols(env, PoolColumns, kFile, __LINE__), otherCols(env, PoolColumns, kFile, __LINE__);
    SmartPtr<double> rVals(env, PoolColumns, kFile, __LINE__), otherVals(env, PoolColumns, kFile, __LINE__);
    SmartPtr<int32_t> jRows(env, PoolRows, kFile, __LINE__);
    SmartPtr<double> jVals(env, PoolRows, kFile, __LINE__);
    SparseVector<double> v(env, numCols, PoolColumns, true);
    // Row r and column j are copied because SetMatrixEntry changes both matrices while the loops
    // below walk over them.
    const int32_t nr = CopyMajor(rm, r, rCols.Get(), rVals.Get());
    const int32_t nj = CopyMajor(cm, j, jRows.Get(), jVals.Get());
    const double b = record->rowLower;
    const double cj = record->columnCost;
    const uint8_t* colKeys = cols.GetBoundKeys();
    const double* lower = cols.GetLowerBounds();
    const double* upper = cols.GetUpperBounds();

    // The row-r marks go back to the pool zeroed, also on an error.
    const auto clearMarks = [&] {
        for (int32_t e = 0; e < nr; ++e) rowMark[rCols[e]] = 0;
    };
    try {
        if (cj != 0.0) *w.objConstant += (b / arj) * cj;
        for (int32_t e = 0; e < nr; ++e) {
            const int32_t k = rCols[e];
            const double ark = rVals[e];
            if (w.ColumnCount(k) > 0) {
                if (cj != 0.0) {
                    // The cost of a column is logged once, before its first change, and costMark
                    // keeps later eliminations from logging an already changed value. The marks
                    // stay set on return, since they belong to the caller. Column j is logged too,
                    // as its cost is zeroed further down.
                    if (!costMark[k]) {
                        costMark[k] = 1;
                        loggedColumns.push_back(k);
                        loggedCosts.push_back(cols.GetCosts()[k]);
                    }
                    if (k != j) {
                        const double shift = cj * ark / arj;
                        cols.SetCost(k, cols.GetCosts()[k] - shift);
                        ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
                            // Reduced cost is cost minus the sum of y * a, so it moves by the same
                            // amount as the cost.
                            if (HoldsDual(s)) s.GetRc()[k] -= shift;
                        });
                    }
                }
                rowMark[k] = 1;
            }
            ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
                // Takes the dual term of row r out of the reduced costs now; the row's y must then
                // be zeroed before the free row reduction runs.
                if (HoldsDual(s)) s.GetRc()[k] += s.GetYConst()[r] * ark;
            });
        }
        for (int32_t e = 0; e < nj; ++e) {
            const int32_t R = jRows[e];
            const double aRj = jVals[e];
            if (w.RowCount(R) > 0 && R != r) {
                double minimum = 0.0, maximum = 0.0;
                int32_t minInf = 0, maxInf = 0, outside = 0;
                const int32_t nR = CopyMajor(rm, R, otherCols.Get(), otherVals.Get());
                for (int32_t f = 0; f < nR; ++f) {
                    const int32_t k = otherCols[f];
                    if (k == j || w.ColumnCount(k) <= 0) continue;
                    // Entries of R that row r can change are gathered in v. The others keep their
                    // value, so they can be counted and added to the activity bounds at once.
                    if (rowMark[k]) {
                        v.AppendNew(k, otherVals[f]);
                    } else {
                        ++outside;
                        addActivity(otherVals[f], colKeys[k], lower[k], upper[k], minimum, maximum, minInf, maxInf);
                    }
                }
                for (int32_t f = 0; f < nr; ++f) {
                    const int32_t k = rCols[f];
                    if (k == j || w.ColumnCount(k) <= 0) continue;
                    // In the example above m = -3 * 4 / 2 = -6, which turns the coefficient 5 of
                    // x_k into -1.
                    const double m = -aRj * rVals[f] / arj;
                    // Written as a negation so that a NaN is skipped along with the tiny values.
                    if (!(std::fabs(m) > tol)) continue;
                    const bool was = v.PositionOf(k) >= 0;
                    // The count goes up before the addition and down again if the entry is gone
                    // afterwards. New fill thus nets +1, a cancelled old entry -1, and a changed
                    // one 0.
                    if (!was) w.SetColumnCount(k, w.ColumnCount(k) + 1, stats);
                    v.Add(k, m, tol);
                    if (v.PositionOf(k) < 0) {
                        w.SetColumnCount(k, w.ColumnCount(k) - 1, stats);
                        // A cancelled entry is no longer in v, so the loop that writes v back
                        // would miss it; it has to be cleared in the matrices here.
                        SetMatrixEntry(cm, rm, R, k, 0.0);
                    }
                    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
                        if (HoldsPrimal(s)) s.GetXs()[R] += m * s.GetXxConst()[k];
                    });
                    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
                        if (HoldsDual(s)) s.GetRc()[k] -= s.GetYConst()[R] * m;
                    });
                }
                const uint8_t key = rows.GetBoundKeys()[R];
                // The constant part of x_j moves to the bounds of R: 3 * 10 / 2 = 15 in the
                // example, so <= 20 becomes <= 5.
                const double shift = aRj * b / arj;
                if (HasLowerBound(key)) rows.SetLowerBound(R, rows.GetLowerBounds()[R] - shift);
                if (HasUpperBound(key)) rows.SetUpperBound(R, rows.GetUpperBounds()[R] - shift);
                for (int32_t p = 0; p < v.Nnz(); ++p) {
                    const int32_t k = v.Items()[p].index;
                    const double value = v.Items()[p].value;
                    SetMatrixEntry(cm, rm, R, k, value);
                    addActivity(value, colKeys[k], lower[k], upper[k], minimum, maximum, minInf, maxInf);
                }
                // The activity bounds are built anew from the outside entries and v instead of
                // being adjusted, so they carry no rounding from earlier updates.
                w.rowMinActivity[R] = minimum;
                w.rowMaxActivity[R] = maximum;
                w.rowMinInfinite[R] = minInf;
                w.rowMaxInfinite[R] = maxInf;
                w.StampRow(R);
                // Column j is in neither v nor outside, so the new count already leaves it out.
                w.SetRowCount(R, v.Nnz() + outside, stats, false);
                // v is shared by all rows of the loop and must be empty before the next one.
                v.Clear();
            }
            ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
                // Together with the additions of m * x_k this moves the activity of R by -aRj * b
                // / arj when x satisfies row r, the same shift as its bounds.
                if (HoldsPrimal(s)) s.GetXs()[R] -= s.GetXxConst()[j] * aRj;
            });
        }
    } catch (...) {
        clearMarks();
        throw;
    }
    clearMarks();
    v.Release();

    w.OnRowKeyChange(r, record->rowKey, VnlBndFr, stats, false, 0, 0);
    rows.SetBoundKey(r, VnlBndFr);
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (!HoldsDual(s)) return;
        // PresolveFreeRow::Apply adds y * a of this row to the reduced costs. That has been done
        // above, so y must be zero by now or it would count twice.
        s.GetY()[r] = 0.0;
        s.GetYs()[r] = 0.0;
        s.GetRc()[j] -= cj;
    });
    PresolveFreeRow* freeRow = w.engine->NewFreeRow();
    try {
        PresolveFreeRow::Apply(freeRow, r, stats, w, true, true);
    } catch (...) {
        w.engine->ReleaseAction(freeRow);
        throw;
    }
    w.engine->PushNested(freeRow);
    // Column j is fixed only after the free row step, which skips fixed columns and would
    // otherwise not count the entry of j in row r. At value 0 its entries left in the matrices
    // contribute nothing.
    w.OnColumnKeyChange(j, record->columnKey, VnlBndFx, stats, false, 0, 0);
    cols.SetBoundKey(j, VnlBndFx);
    cols.SetLowerBound(j, 0.0);
    cols.SetUpperBound(j, 0.0);
    cols.SetCost(j, 0.0);
    w.engine->UpdateLogicsForVariable(r, 0);
    w.engine->UpdateLogicsForVariable(numRows + j, 1);
    w.SetColumnCount(j, 0, stats);
    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        s.GetKx()[j] = VnlStaFx;
        s.GetXx()[j] = 0.0;
    });
    w.engine->RecordReduction(PresolveTypeImpliedFreeElim);
}

void PresolveImpliedFreeElim::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    RowColData& rows = *c.rowData;
    RowColData& cols = *c.colData;
    Matrix& cm = *c.colMatrix;
    Matrix& rm = *c.rowMatrix;
    const int32_t r = row, j = column;
    const double arj = pivot, b = rowLower, cj = columnCost, tol = c.tolZero;
    // Keys come back first because the code below depends on them: fixed columns and free rows are
    // passed over, and row r must count as a live row when the reduced cost of j is summed.
    cols.SetBoundKey(j, columnKey);
    cols.SetLowerBound(j, columnLower);
    cols.SetUpperBound(j, columnUpper);
    cols.SetCost(j, columnCost);
    rows.SetBoundKey(r, rowKey);
    rows.SetLowerBound(r, rowLower);
    rows.SetUpperBound(r, rowUpper);
    c.presolve->UpdateLogicsForVariable(r, 0);
    c.presolve->UpdateLogicsForVariable(*c.numRows + j, 1);
    // The work pools are sized for the presolved problem here.
    MemManager* mm = &c.env->GetMemory()->Manager();
    MemVector<int32_t> rCols{MemStl<int32_t>(mm, MemModulePresolve)}, jRows{MemStl<int32_t>(mm, MemModulePresolve)};
    MemVector<double> rVals{MemStl<double>(mm, MemModulePresolve)}, jVals{MemStl<double>(mm, MemModulePresolve)};
    MemVector<int32_t> otherCols{MemStl<int32_t>(mm, MemModulePresolve)};
    MemVector<double> otherVals{MemStl<double>(mm, MemModulePresolve)};
    MemVector<uint8_t> mark{MemStl<uint8_t>(mm, MemModulePresolve)};
    MemVector<double> dense{MemStl<double>(mm, MemModulePresolve)};
    MemVector<int32_t> present{MemStl<int32_t>(mm, MemModulePresolve)};
    const auto read = [&](const Matrix& m, int32_t k, MemVector<int32_t>& idx, MemVector<double>& val) {
        const int32_t n = m.GetLengths()[k];
        idx.resize(static_cast<size_t>(n));
        val.resize(static_cast<size_t>(n));
        CopyMajor(m, k, idx.data(), val.data());
    };
    read(rm, r, rCols, rVals);
    read(cm, j, jRows, jVals);
    const uint8_t* colKeys = cols.GetBoundKeys();
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        if (!HoldsDual(s)) return;
        // Starts the dual of r with the cost share of j; the loop over the other rows then
        // subtracts (aRj / arj) * y_R. In the example with y_R = 1 this gives 3 - 1.5 = 1.5, and
        // the reduced cost of j is 6 - 2 * 1.5 - 3 * 1 = 0, as fits a basic column.
        s.GetY()[r] += cj / arj;
        s.GetYs()[r] += cj / arj;
    });
    mark.assign(static_cast<size_t>(*c.numCols), 0);
    dense.assign(static_cast<size_t>(*c.numCols), 0.0);
    if (cj != 0.0) *c.objConstant -= (b / arj) * cj;
    for (size_t e = 0; e < rCols.size(); ++e) {
        const int32_t k = rCols[e];
        if (colKeys[k] == VnlBndFx || k == j) continue;
        if (cj != 0.0) cols.SetCost(k, cols.GetCosts()[k] + cj * rVals[e] / arj);
        // The mark of a column is 0 if it is not an eligible column of row r, 1 if it is but has
        // no entry in the current row R, 2 if dense holds its value, and 3 if its value cancelled
        // out.
        mark[k] = 1;
    }
    for (size_t e = 0; e < jRows.size(); ++e) {
        const int32_t R = jRows[e];
        const double aRj = jVals[e];
        if (rows.GetBoundKeys()[R] == VnlBndFr || R == r) continue;
        read(rm, R, otherCols, otherVals);
        // The entries of R in r's columns, as a dense scatter over the marks.
        present.clear();
        for (size_t f = 0; f < otherCols.size(); ++f) {
            const int32_t k = otherCols[f];
            if (k == j || colKeys[k] == VnlBndFx || !mark[k]) continue;
            dense[k] = otherVals[f];
            mark[k] = 2;
            present.push_back(k);
        }
        for (size_t f = 0; f < rCols.size(); ++f) {
            const int32_t k = rCols[f];
            if (colKeys[k] == VnlBndFx || k == j) continue;
            // The sign is opposite to Apply, so the fill is taken out again: -1 + 6 = 5 in the
            // example. An entry that had cancelled is absent from R and is created anew.
            const double m = aRj * rVals[f] / arj;
            if (!(std::fabs(m) > tol)) continue;
            if (mark[k] == 2) {
                dense[k] += m;
                if (std::fabs(dense[k]) < tol) {
                    dense[k] = 0.0;
                    mark[k] = 3;
                }
            } else if (mark[k] == 3) {
                // A column in state 3 is already listed in present, so it is not pushed a second
                // time.
                dense[k] = m;
                mark[k] = 2;
            } else {
                dense[k] = m;
                mark[k] = 2;
                present.push_back(k);
            }
            // Only state 2 is written back below, so an entry that has cancelled must leave the
            // matrices here.
            if (mark[k] != 2) SetMatrixEntry(cm, rm, R, k, 0.0);
        }
        const uint8_t key = rows.GetBoundKeys()[R];
        const double shift = b * aRj / arj;
        if (HasLowerBound(key)) rows.SetLowerBound(R, rows.GetLowerBounds()[R] + shift);
        if (HasUpperBound(key)) rows.SetUpperBound(R, rows.GetUpperBounds()[R] + shift);
        ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
            if (!HoldsDual(s)) return;
            s.GetY()[r] -= (aRj / arj) * s.GetYConst()[R];
            s.GetYs()[r] -= (aRj / arj) * s.GetYsConst()[R];
        });
        for (const int32_t k : present) {
            if (mark[k] == 2) SetMatrixEntry(cm, rm, R, k, dense[k]);
            // Brings dense and mark back to their state before this row, touching just the columns
            // used, so the next R starts clean without a sweep over all columns.
            dense[k] = 0.0;
            mark[k] = 1;
        }
    }
    const auto restore = [&](MipSolution& s) {
        const double* y = HoldsDual(s) ? s.GetYConst() : nullptr;
        if (!HoldsPrimal(s)) {
            double t = 0.0;
            // A solution without primal part needs just the reduced cost of j. Row r takes part in
            // the sum, as its key is restored and its dual is final by now.
            for (size_t e = 0; e < jRows.size(); ++e)
                if (rows.GetBoundKeys()[jRows[e]] != VnlBndFr) t += jVals[e] * y[jRows[e]];
            s.GetRc()[j] = cj - t;
            return;
        }
        const double* xx = s.GetXxConst();
        double sum = 0.0;
        for (size_t e = 0; e < rCols.size(); ++e)
            if (colKeys[rCols[e]] != VnlBndFx && rCols[e] != j) sum += xx[rCols[e]] * rVals[e];
        s.GetKx()[j] = VnlStaBa;
        // Solves row r for x_j: with x_k = 1 in the example this is (10 - 4) / 2 = 3.
        s.GetXx()[j] = (b - sum) / arj;
        s.GetKs()[r] = VnlStaFx;
        s.GetXs()[r] = b;
        double t = 0.0;
        for (size_t e = 0; e < jRows.size(); ++e) {
            const int32_t R = jRows[e];
            if (rows.GetBoundKeys()[R] == VnlBndFr) continue;
            if (y) t += jVals[e] * y[R];
            // Reverses the shift of the activity. In the example R goes from -1 to 14, which
            // equals 3 * 3 + 5 * 1. Row r is left out because its activity has just been set to b.
            if (R != r) s.GetXs()[R] += jVals[e] * b / arj;
        }
        if (y) s.GetRc()[j] = cj - t;
    };
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, restore);
}

}  // namespace mipsolver
