/*
 * Removes a column from an equation with three entries by solving the equation for it and
 * substituting the result into the other rows and the objective. Apply saves the bounds, costs and
 * coefficients it needs, frees the equation through a nested free-row record, and keeps the
 * overwritten entries of the two remaining columns in four storage columns of a separate matrix.
 * Postsolve puts the matrix, sides and reduced costs back, undoes the nested record, and then lets
 * RestoreSolution compute the removed value and rebuild a basis and duals for the row.
 */
#include "presolve/PresolveRowTripletons.h"

#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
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

constexpr const char* kFile = "src/presolve/presolverowtripletons";
// Coefficients below this are zero in the substitution.
constexpr double kZero = 1e-12;
// A value within this of a bound sits on it when the basis is rebuilt.
constexpr double kOnBound = 1e-10;

}  // namespace

// Row r reads a1 x[j1] + a2 x[j2] + ak x[k] = b. The bounds of k are dropped without a test that
// the row and the other two columns imply them, so the caller must pick k accordingly and pass a
// nonzero ak.
void PresolveRowTripletons::Apply(PresolveRowTripletons* record, int32_t r, int32_t j1, double a1, int32_t j2,
                                  double a2, int32_t k, double ak, PresolveStatistics* stats, PresolveWorkWrapper& w,
                                  Matrix* elim) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    Matrix& cm = *w.colMatrix;
    Matrix& rm = *w.rowMatrix;
    Env& env = *w.env;
    const int32_t numRows = *w.numRows;
    record->row = r;
    record->first = j1;
    record->second = j2;
    record->eliminated = k;
    record->rowKey = rows.GetBoundKeys()[r];
    record->rowLower = rows.GetLowerBounds()[r];
    record->rowUpper = rows.GetUpperBounds()[r];
    record->firstKey = cols.GetBoundKeys()[j1];
    record->firstLower = cols.GetLowerBounds()[j1];
    record->firstUpper = cols.GetUpperBounds()[j1];
    record->firstCoefficient = a1;
    record->firstCost = cols.GetCosts()[j1];
    record->secondKey = cols.GetBoundKeys()[j2];
    record->secondLower = cols.GetLowerBounds()[j2];
    record->secondUpper = cols.GetUpperBounds()[j2];
    record->secondCoefficient = a2;
    record->secondCost = cols.GetCosts()[j2];
    record->eliminatedKey = cols.GetBoundKeys()[k];
    record->eliminatedLower = cols.GetLowerBounds()[k];
    record->eliminatedUpper = cols.GetUpperBounds()[k];
    record->eliminatedCoefficient = ak;
    record->eliminatedCost = cols.GetCosts()[k];
    record->objectiveConstant = *w.objConstant;
    record->elimMatrix = elim;
    // Checked before the problem is touched, so a throw here leaves nothing to undo.
    if (record->rowKey != VnlBndFx || j1 == j2 || j1 == k || j2 == k || elim == nullptr) ThrowExc(VnlRetPosBug);

    SmartPtr<int32_t> rows1(env, PoolRows, kFile, __LINE__), rows2(env, PoolRows, kFile, __LINE__),
        rowsK(env, PoolRows, kFile, __LINE__);
    SmartPtr<double> vals1(env, PoolRows, kFile, __LINE__), vals2(env, PoolRows, kFile, __LINE__),
        valsK(env, PoolRows, kFile, __LINE__);
    // The three columns are copied before the row is freed and before entries are rewritten, so
    // the loops below walk stable data while the matrices change.
    const int32_t n1 = CopyMajor(cm, j1, rows1.Get(), vals1.Get());
    const int32_t n2 = CopyMajor(cm, j2, rows2.Get(), vals2.Get());
    const int32_t nk = CopyMajor(cm, k, rowsK.Get(), valsK.Get());

    w.OnRowKeyChange(r, VnlBndFx, VnlBndFr, stats, false, 0, 0);
    rows.SetBoundKey(r, VnlBndFr);
    PresolveFreeRow* freeRow = w.engine->NewFreeRow();
    // Until PushNested hands the nested record to the engine, a failure has to release it here.
    try {
        PresolveFreeRow::Apply(freeRow, r, stats, w, true, true);
    } catch (...) {
        w.engine->ReleaseAction(freeRow);
        throw;
    }
    w.engine->PushNested(freeRow);
    w.engine->LogicsOnBoundChange(r, rows.GetTypes()[r], VnlBndFx, record->rowLower, record->rowUpper,
                                  rows.GetTypes()[r], VnlBndFr, rows.GetLowerBounds()[r], rows.GetUpperBounds()[r]);
    // Set once the nested record is in place; Postsolve undoes a free-row record on the strength
    // of this flag.
    record->rowFreed = true;

    const int32_t storage = elim->GetNumCols();
    // Of the four storage columns, the first holds the former entries of j1 in rows where k
    // appears, and the second marks with 1.0 the rows where j1 is new. The third and fourth do the
    // same for j2.
    record->firstStorageRow = storage;
    elim->AddColumns(4);

    SparseVector<double> v1(env, numRows, PoolRows, true);
    SparseVector<double> v2(env, numRows, PoolRows, true);
    for (int32_t e = 0; e < n1; ++e)
        if (w.RowCount(rows1[e]) > 0) v1.Add(rows1[e], vals1[e], 0.0);
    for (int32_t e = 0; e < n2; ++e)
        if (w.RowCount(rows2[e]) > 0) v2.Add(rows2[e], vals2[e], 0.0);
    int32_t count1 = v1.Nnz(), count2 = v2.Nnz();
    const double b = record->rowLower;
    // Each row R with an entry aRk in k receives -aRk / ak times the equation. Take 2 x1 + 4 x2 +
    // 2 xk = 6 and a row R with 3 x1 + 3 xk: d1 = -3 cancels x1, d2 = -6 creates an x2 entry, and
    // the sides of R drop by 6 * 3 / 2 = 9.
    for (int32_t e = 0; e < nk; ++e) {
        const int32_t R = rowsK[e];
        const double aRk = valsK[e];
        if (w.RowCount(R) > 0) {
            const bool present1 = v1.PositionOf(R) >= 0, present2 = v2.PositionOf(R) >= 0;
            const double old1 = v1.GetValue(R), old2 = v2.GetValue(R);
            const double d1 = -aRk * a1 / ak, d2 = -aRk * a2 / ak;
            // An existing entry is judged against the round-off of the two terms being summed, a
            // new one against kZero alone.
            v1.Add(R, d1, present1 ? CancellationTolerance(old1, d1, kZero) : kZero);
            v2.Add(R, d2, present2 ? CancellationTolerance(old2, d2, kZero) : kZero);
            // Together with the subtraction of x[k] * aRk below, this moves the activity by -b *
            // aRk / ak whenever the solution satisfies the equation, exactly as the sides move.
            ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
                if (HoldsPrimal(s)) s.GetXs()[R] += d1 * s.GetXxConst()[j1] + d2 * s.GetXxConst()[j2];
            });
            const bool in1 = v1.PositionOf(R) >= 0, in2 = v2.PositionOf(R) >= 0;
            // Starts at -1 for the entry of k that row R loses. In the example above x1 leaves and
            // x2 arrives, so delta ends at -1.
            int32_t delta = -1;
            if (!present1 && in1) {
                elim->SetCoefficient(R, storage + 1, 1.0, true);
                ++count1;
                ++delta;
            }
            if (!present2 && in2) {
                elim->SetCoefficient(R, storage + 3, 1.0, true);
                ++count2;
                ++delta;
            }
            if (present1) {
                elim->SetCoefficient(R, storage, old1, true);
                if (!in1) {
                    // A cancelled entry is no longer listed in v1, so the final write of v1 would
                    // miss it; the zero has to be written now.
                    SetMatrixEntry(cm, rm, R, j1, 0.0);
                    --count1;
                    --delta;
                }
            }
            if (present2) {
                elim->SetCoefficient(R, storage + 2, old2, true);
                if (!in2) {
                    SetMatrixEntry(cm, rm, R, j2, 0.0);
                    --count2;
                    --delta;
                }
            }
            if (delta != 0) w.SetRowCount(R, w.RowCount(R) + delta, stats, false);
            const uint8_t key = rows.GetBoundKeys()[R];
            const double oldLower = rows.GetLowerBounds()[R], oldUpper = rows.GetUpperBounds()[R];
            const double shift = b * aRk / ak;
            if (HasLowerBound(key)) rows.SetLowerBound(R, ShiftedSide(oldLower, shift));
            if (HasUpperBound(key)) rows.SetUpperBound(R, ShiftedSide(oldUpper, shift));
            w.engine->LogicsOnBoundChange(R, rows.GetTypes()[R], key, oldLower, oldUpper, rows.GetTypes()[R], key,
                                          rows.GetLowerBounds()[R], rows.GetUpperBounds()[R]);
        }
        ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
            if (HoldsPrimal(s)) s.GetXs()[R] -= s.GetXxConst()[k] * aRk;
        });
    }
    // Entries that came out as they were need no write.
    for (int32_t e = 0; e < n1; ++e)
        if (v1.PositionOf(rows1[e]) >= 0 && v1.GetValue(rows1[e]) == vals1[e]) v1.Remove(rows1[e]);
    for (int32_t e = 0; e < n2; ++e)
        if (v2.PositionOf(rows2[e]) >= 0 && v2.GetValue(rows2[e]) == vals2[e]) v2.Remove(rows2[e]);
    // Column j1 becomes column j1 minus r1 times column k, and reduced costs combine in the same
    // way. The entry in row r cancels, so the row's dual plays no part.
    const double r1 = a1 / ak, r2 = a2 / ak;
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (!HoldsDual(s)) return;
        double* rc = s.GetRc();
        rc[j1] -= r1 * rc[k];
        rc[j2] -= r2 * rc[k];
    });
    const double ck = cols.GetCosts()[k];
    // Replaces ck x[k] in the objective. With ck = 4 and the equation 2 x1 + 4 x2 + 2 xk = 6, the
    // costs fall by 4 and 8 and the constant rises by 12.
    cols.SetCost(j1, cols.GetCosts()[j1] - r1 * ck);
    cols.SetCost(j2, cols.GetCosts()[j2] - r2 * ck);
    *w.objConstant += b * ck / ak;
    cols.SetCost(k, 0.0);
    for (int32_t p = 0; p < v1.Nnz(); ++p) SetMatrixEntry(cm, rm, v1.Items()[p].index, j1, v1.Items()[p].value);
    for (int32_t p = 0; p < v2.Nnz(); ++p) SetMatrixEntry(cm, rm, v2.Items()[p].index, j2, v2.Items()[p].value);
    v1.Release();
    v2.Release();
    // The counts were tracked during the substitution because v1 and v2 have since lost their
    // unchanged entries and no longer give the column lengths.
    w.SetColumnCount(j1, count1, stats);
    w.SetColumnCount(j2, count2, stats);
    // Follows the cost of k going to zero. It must come after rc[k] was used for j1 and j2, which
    // need the value with the cost included.
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (HoldsDual(s)) s.GetRc()[k] -= ck;
    });
    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
        if (!HoldsPrimal(s)) return;
        // The activities have already given up the contribution of x[k], so the value can be set
        // to zero without touching them.
        s.GetKx()[k] = VnlStaFx;
        s.GetXx()[k] = 0.0;
    });
    w.OnColumnKeyChange(k, record->eliminatedKey, VnlBndFx, stats, false, 0, 0);
    cols.SetBoundKey(k, VnlBndFx);
    cols.SetLowerBound(k, 0.0);
    cols.SetUpperBound(k, 0.0);
    // The count goes to zero while the entries of column k stay in the matrix; Postsolve reads
    // them to move the sides back.
    w.SetColumnCount(k, 0, stats);
    // Columns are numbered after the rows here, so column j is variable numRows + j.
    w.engine->UpdateLogicsForVariable(numRows + j1, 1);
    w.engine->UpdateLogicsForVariable(numRows + j2, 1);
    w.engine->UpdateLogicsForVariable(numRows + k, 1);
    w.engine->RecordReduction(PresolveTypeRowTripletons);
}

// The order matters: matrix entries come first because the reduced costs are summed over them, and
// the solutions are completed after the nested record has been undone.
void PresolveRowTripletons::Postsolve(PresolveStatistics* stats, PostsolveContext& c) {
    RowColData& rows = *c.rowData;
    RowColData& cols = *c.colData;
    Matrix& cm = *c.colMatrix;
    Matrix& rm = *c.rowMatrix;
    const int32_t j1 = first, j2 = second, k = eliminated;
    {
        // The work pools are sized for the presolved problem here.
        MemVector<int32_t> idx{MemStl<int32_t>(&c.env->GetMemory()->Manager(), MemModulePresolve)};
        MemVector<double> val{MemStl<double>(&c.env->GetMemory()->Manager(), MemModulePresolve)};
        for (int32_t t = 0; t < 2; ++t) {
            const int32_t j = t == 0 ? j1 : j2;
            // Writes back the former entries, including those that had cancelled, and then zeroes
            // the rows that were marked as new.
            ReadStorageRow(*elimMatrix, firstStorageRow + 2 * t, idx, val);
            for (size_t e = 0; e < idx.size(); ++e) SetMatrixEntry(cm, rm, idx[e], j, val[e]);
            ReadStorageRow(*elimMatrix, firstStorageRow + 2 * t + 1, idx, val);
            for (size_t e = 0; e < idx.size(); ++e) SetMatrixEntry(cm, rm, idx[e], j, 0.0);
        }
    }
    // The dual part of a reduced cost, summed over the restored column. It uses ys, which
    // RestoreSolution keeps equal to y plus the row's cost.
    const auto slackSum = [&](const MipSolution& s, int32_t j) {
        const int64_t begin = cm.GetBegins()[j];
        const int32_t length = cm.GetLengths()[j];
        const double* ys = s.GetYsConst();
        double sum = 0.0;
        for (int32_t e = 0; e < length; ++e) sum += ys[cm.GetIndices()[begin + e]] * cm.GetValues()[begin + e];
        return sum;
    };
    const double b = rowLower, ak = eliminatedCoefficient;
    {
        // Adds back what the substitution took from the sides and activities. If row r itself
        // appears in the column, its values are overwritten below from the record.
        const int64_t begin = cm.GetBegins()[k];
        const int32_t length = cm.GetLengths()[k];
        for (int32_t e = 0; e < length; ++e) {
            const int32_t R = cm.GetIndices()[begin + e];
            const double shift = b * cm.GetValues()[begin + e] / ak;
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
    const auto restoreReducedCost = [&](int32_t j, double cost) {
        ForEachSolution(c.solution, c.pool1, c.pool2, nullptr, [&](MipSolution& s) {
            if (HoldsDual(s)) s.GetRc()[j] = cost - slackSum(s, j);
        });
        // The last pool gets reduced costs without the cost term, just the negated dual part.
        ForEachSolution(nullptr, c.pool3, nullptr, nullptr, [&](MipSolution& s) {
            if (HoldsDual(s)) s.GetRc()[j] = -slackSum(s, j);
        });
    };
    restoreReducedCost(k, eliminatedCost);
    restoreReducedCost(j2, secondCost);
    restoreReducedCost(j1, firstCost);
    // The reduced costs are computed before this point, and RestoreSolution starts row r with ys =
    // 0, so the row's share enters them there and is not counted twice.
    if (rowFreed) UndoNestedRecord(c, stats, PresolveTypeFreeRow);
    *c.objConstant = objectiveConstant;
    rows.SetBoundKey(row, rowKey);
    rows.SetLowerBound(row, rowLower);
    rows.SetUpperBound(row, rowUpper);
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) { RestoreSolution(s, c); });
    cols.SetBoundKey(j1, firstKey);
    cols.SetCost(j1, firstCost);
    cols.SetLowerBound(j1, firstLower);
    cols.SetUpperBound(j1, firstUpper);
    cols.SetBoundKey(j2, secondKey);
    cols.SetCost(j2, secondCost);
    cols.SetLowerBound(j2, secondLower);
    cols.SetUpperBound(j2, secondUpper);
    cols.SetBoundKey(k, eliminatedKey);
    cols.SetCost(k, eliminatedCost);
    cols.SetLowerBound(k, eliminatedLower);
    cols.SetUpperBound(k, eliminatedUpper);
}

// Row r first enters as a basic row with no dual weight. Where that does not fit, a column takes
// its place in the basis, so the row adds exactly one basic member.
void PresolveRowTripletons::RestoreSolution(MipSolution& s, PostsolveContext& c) const {
    const double cr = c.rowData->GetCosts()[row];
    const int32_t r = row, j1 = first, j2 = second, k = eliminated;
    const double a1 = firstCoefficient, a2 = secondCoefficient, ak = eliminatedCoefficient, b = rowLower;
    // A solution without primal values is taken to hold duals. It gets the neutral dual y = -cr,
    // which makes ys zero and leaves the reduced costs unchanged.
    if (!HoldsPrimal(s)) {
        s.GetY()[r] = -cr;
        s.GetYs()[r] = 0.0;
        return;
    }
    const bool duals = HoldsDual(s);
    double* xx = s.GetXx();
    int8_t* kx = s.GetKx();
    int8_t* ks = s.GetKs();
    double* y = duals ? s.GetY() : nullptr;
    double* ys = duals ? s.GetYs() : nullptr;
    double* rc = duals ? s.GetRc() : nullptr;
    xx[k] = (b - a1 * xx[j1] - a2 * xx[j2]) / ak;
    s.GetXs()[r] = b;
    ks[r] = VnlStaBa;
    if (duals) {
        y[r] = -cr;
        ys[r] = 0.0;
    }
    // Column j takes the row's place in the basis; the row's dual absorbs
    // j's reduced cost h x a_j, and the other two columns pay h times theirs.
    const auto carry = [&](int32_t j, double aj) {
        kx[j] = VnlStaBa;
        ks[r] = VnlStaFx;
        if (!duals) return;
        // With a = (2, 4, 2) and rc = (6, 4, 0), carrying the first column gives h = 3 and rc =
        // (0, -8, -6).
        const double h = rc[j] / aj;
        y[r] += h;
        ys[r] = y[r] + cr;
        if (j != j1) rc[j1] -= h * a1;
        if (j != j2) rc[j2] -= h * a2;
        if (j != k) rc[k] -= h * ak;
        rc[j] = 0.0;
    };
    kx[k] = VnlStaUn;
    // A basic j1 can absorb the change in x[k], so k becomes basic beside it. The reduced cost of
    // the substituted column, rc[j1] - a1 / ak * rc[k], is zero for a basic j1, so the h that
    // clears rc[j1] clears rc[k] as well; setting it to 0.0 just removes round-off.
    if (kx[j1] == VnlStaBa) {
        kx[k] = VnlStaBa;
        ks[r] = VnlStaFx;
        if (duals) {
            const double g = rc[j1];
            y[r] += g / a1;
            ys[r] = y[r] + cr;
            rc[j1] = 0.0;
            rc[j2] -= (g / a1) * a2;
            rc[k] = 0.0;
        }
    } else if (kx[j2] == VnlStaBa) {
        kx[k] = VnlStaBa;
        ks[r] = VnlStaFx;
        if (duals) {
            const double f = rc[j2];
            y[r] += f / a2;
            ys[r] = y[r] + cr;
            rc[j2] = 0.0;
            rc[j1] -= (f / a2) * a1;
            rc[k] = 0.0;
        }
    }
    // Neither remaining column is basic. On a bound, k can be nonbasic and the row stays basic;
    // strictly between its bounds, or with none, k has to be basic itself.
    if (kx[k] == VnlStaUn) {
        if (HasLowerBound(eliminatedKey) && std::fabs(xx[k] - eliminatedLower) < kOnBound)
            kx[k] = VnlStaLo;
        else if (HasUpperBound(eliminatedKey) && std::fabs(xx[k] - eliminatedUpper) < kOnBound)
            kx[k] = VnlStaUp;
        else
            carry(k, ak);
    }
    // Past this point all three columns are nonbasic and the row is basic, so one exchange between
    // the row and a column is still open to repair a reduced cost of the wrong sign.
    if (!duals || kx[j1] == VnlStaBa || kx[j2] == VnlStaBa || kx[k] == VnlStaBa) return;
    const int8_t s1 = kx[j1], s2 = kx[j2];
    const double tD = c.tolDual;
    // At a lower bound a reduced cost below -tD is wrong, at an upper bound one above tD, and with
    // status VnlStaSb either. A fixed column accepts both signs.
    const auto infeasible = [&](int32_t j) {
        return ((kx[j] == VnlStaLo || kx[j] == VnlStaSb) && rc[j] < -tD) ||
               ((kx[j] == VnlStaUp || kx[j] == VnlStaSb) && rc[j] > tD);
    };
    // With a = (1, 1, 1), the three columns at their lower bounds and rc = (-3, 5, 2), j1 is
    // carried with h = -3 and rc becomes (0, 8, 5), which leaves no wrong sign.
    if (infeasible(j1) && rc[j1] * rc[k] < 0) carry(j1, a1);
    if (infeasible(j2) && rc[j2] * rc[k] < 0) {
        // The row has a single place to give, so j1 returns to its earlier status before j2 takes
        // over. The dual keeps adding up, as carry works from the current reduced costs.
        kx[j1] = s1;
        carry(j2, a2);
    }
    // Carrying j2 sets rc[j2] to zero and makes this product zero, so k is tried just when j2 was
    // not carried.
    if (infeasible(k) && rc[k] * rc[j2] < 0) {
        kx[j1] = s1;
        kx[j2] = s2;
        carry(k, ak);
    }
}

}  // namespace mipsolver
