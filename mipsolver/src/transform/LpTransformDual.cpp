/*
 * Replaces a linear program by its dual for the simplex run and turns the dual's solution into one
 * for the incoming problem. DecideDual makes the choice, BuildDual creates new row data, column
 * data and a solution and turns the caller's two matrices into the dual's, and UndoDual puts the
 * matrices back and translates the result. The dual's columns lie in an order that BuildDual
 * writes and UndoDual walks: one per incoming row, one per ranged row, one per ranged column. If a
 * step fails, abandonDual tries to give the caller its matrices and dimensions back.
 */
#include <cmath>
#include <ostream>
#include <utility>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"

namespace mipsolver {

namespace {

constexpr double kInfinity = 1e30;

void setEntry(RowColData& d, int32_t k, uint8_t key, double lower, double upper) {
    d.SetBoundKey(k, key);
    d.SetLowerBound(k, lower);
    d.SetUpperBound(k, upper);
}

// Primal feasibility of the dual is dual feasibility of the incoming problem, so the two
// tolerances trade places while the dual is solved. A second call puts them back.
void swapTolerances(PrmDbTable& prm) {
    std::swap(prm.Entry(VnlPrmDbSimTolPrim).value, prm.Entry(VnlPrmDbSimTolDual).value);
}

// The incoming problem's shift point of a column: the bound its variable is
// measured from in the dual, 0 for a free column.
double shiftPoint(uint8_t key, double lower, double upper) {
    switch (key) {
        case VnlBndLo:
        case VnlBndRa:
        case VnlBndFx:
            return lower;
        case VnlBndUp:
            return upper;
        default:
            return 0.0;
    }
}

}  // namespace

void LpTransform::DualSizes(int32_t& dualRows, int32_t& dualCols, int32_t& rangedRows, int32_t& rangedCols) {
    dualRows = numCols_;
    rangedRows = 0;
    rangedCols = 0;
    for (int32_t i = 0; i < numRows_; ++i) rangedRows += rowData_->GetBoundKeys()[i] == VnlBndRa;
    for (int32_t j = 0; j < numCols_; ++j) rangedCols += colData_->GetBoundKeys()[j] == VnlBndRa;
    // A range has two finite bounds and needs a second dual variable. With 3 rows and 2 columns,
    // one of each ranged, the dual has 2 rows and 3 + 1 + 1 = 5 columns.
    dualCols = numRows_ + rangedCols + rangedRows;
    dualRows_ = dualRows;
    dualCols_ = dualCols;
}

bool LpTransform::DecideDual() {
    // A defined solution rules the dual out, whatever the parameter says.
    if (solution_->IsDefined()) return false;
    const int32_t choice = intPrm_->Value(VnlPrmIntSimProb);
    if (choice == VnlSimProbPrim) return false;
    int32_t dr, dc, rr, rc;
    DualSizes(dr, dc, rr, rc);
    // Many more rows than columns favour the dual, which has one row per incoming column. 140 rows
    // by 100 columns qualify unless the primal was asked for; 120 by 100 need the explicit choice
    // of the dual.
    if (static_cast<double>(numRows_) > 1.3 * static_cast<double>(numCols_)) return true;
    return choice == VnlSimProbDual;
}

void LpTransform::BuildDual() {
    try {
        dualized_ = false;
        env_->Log(1, 0) << "Building the dual problem" << '\n' << std::flush;
        int32_t rangedRows, rangedCols;
        DualSizes(dualRows_, dualCols_, rangedRows, rangedCols);
        dualized_ = true;
        curRows_ = dualRows_;
        curCols_ = dualCols_;

        const uint8_t* rkeys = rowData_->GetBoundKeys();
        const uint8_t* ckeys = colData_->GetBoundKeys();
        const double* rlo = rowData_->GetLowerBounds();
        const double* rup = rowData_->GetUpperBounds();
        const double* clo = colData_->GetLowerBounds();
        const double* cup = colData_->GetUpperBounds();
        const double* cost = colData_->GetCosts();

        // Rows are read from the transpose, column-major.
        int64_t extraEntries = rangedCols;
        for (int32_t i = 0; i < numRows_; ++i)
            if (rkeys[i] == VnlBndRa) extraEntries += matrixT_->GetColumnLength(i);
        matrix_->MakeColumnMajor();
        matrixT_->MakeColumnMajor();

        // Until it is replaced, each cur* pointer is still the caller's object. dropWorkingCopies
        // deletes only those that differ, so a failure between these allocations frees exactly
        // what was allocated here.
        curRowData_ = new RowColData(env_, MemModuleRowColData);
        curColData_ = new RowColData(env_, MemModuleRowColData);
        curSolution_ = new MipSolution(env_);
        curRowData_->Append(dualRows_);
        curColData_->Append(dualCols_);
        curSolution_->AddRows(dualRows_);
        curSolution_->AddColumns(dualCols_);

        MemManager& mm = env_->GetMemory()->Manager();
        // Collects for each row minus its activity at the shift points, to be added to the row's
        // bounds below.
        MemVector<double> f(static_cast<size_t>(numRows_), 0.0, MemStl<double>(&mm, MemModulePresolve));
        MemVector<double> values(static_cast<size_t>(numCols_), 0.0, MemStl<double>(&mm, MemModulePresolve));
        // The scratch arrays take one incoming row at a time, which has at most one entry per
        // column.
        MemVector<int32_t> indices(static_cast<size_t>(numCols_), 0, MemStl<int32_t>(&mm, MemModulePresolve));
        // Holds one start more than there are appended columns. The leading 0 is the start of the
        // first.
        MemVector<int64_t> appendStarts(1, 0, MemStl<int64_t>(&mm, MemModulePresolve));
        MemVector<int32_t> appendIdx(MemStl<int32_t>(&mm, MemModulePresolve));
        MemVector<double> appendVal(MemStl<double>(&mm, MemModulePresolve));
        appendStarts.reserve(static_cast<size_t>(rangedRows + rangedCols) + 1);
        appendIdx.reserve(static_cast<size_t>(extraEntries));
        appendVal.reserve(static_cast<size_t>(extraEntries));

        matrix_->FlushPending();
        matrixT_->FlushPending();

        // Shift every bounded column to 0 at its shift point.
        curObjConst_ = -objConst_;
        for (int32_t j = 0; j < numCols_; ++j) {
            // A column with bounds 2 and 5, cost 3 and coefficient 4 in some row shifts by 2: that
            // row's f drops by 8 and the constant by 6.
            const double b = shiftPoint(ckeys[j], clo[j], cup[j]);
            if (b == 0.0) continue;
            const int64_t s = matrix_->GetBegins()[j];
            for (int32_t e = 0; e < matrix_->GetLengths()[j]; ++e)
                f[matrix_->GetIndices()[s + e]] -= b * matrix_->GetValues()[s + e];
            curObjConst_ -= b * cost[j];
        }

        // Dual columns from the incoming rows; a ranged row also gives an
        // extra column and a copy of itself below the matrix.
        int32_t extra = numRows_;
        for (int32_t i = 0; i < numRows_; ++i) {
            // Continuing that example, a row with lower bound 10 gets the cost -(10 - 8) = -2. A
            // value made from a missing bound is computed as well, but the cases below do not use
            // it.
            const double fromLower = -(rlo[i] + f[i]);
            const double fromUpper = -(rup[i] + f[i]);
            // The kind of row fixes the sign of its dual variable: at least 0 for a lower bound,
            // at most 0 for an upper bound, free for an equation and fixed at 0 for a free row.
            switch (rkeys[i]) {
                case VnlBndLo:
                    setEntry(*curColData_, i, VnlBndLo, 0.0, kInfinity);
                    curColData_->SetCost(i, fromLower);
                    break;
                case VnlBndUp:
                    setEntry(*curColData_, i, VnlBndUp, -kInfinity, 0.0);
                    curColData_->SetCost(i, fromUpper);
                    break;
                case VnlBndRa: {
                    setEntry(*curColData_, i, VnlBndLo, 0.0, kInfinity);
                    curColData_->SetCost(i, fromLower);
                    // The main column stands for the lower bound and this one for the upper. Their
                    // entries are the same, so the row is copied to the append list at the same
                    // moment, which keeps the list in step with extra.
                    setEntry(*curColData_, extra, VnlBndUp, -kInfinity, 0.0);
                    curColData_->SetCost(extra, fromUpper);
                    ++extra;
                    int32_t length = 0;
                    matrixT_->GetColumn(i, length, indices.data(), values.data());
                    appendIdx.insert(appendIdx.end(), indices.begin(), indices.begin() + length);
                    appendVal.insert(appendVal.end(), values.begin(), values.begin() + length);
                    appendStarts.push_back(static_cast<int64_t>(appendIdx.size()));
                    break;
                }
                case VnlBndFx:
                    setEntry(*curColData_, i, VnlBndFr, -kInfinity, kInfinity);
                    curColData_->SetCost(i, fromLower);
                    break;
                default:
                    setEntry(*curColData_, i, VnlBndFx, 0.0, 0.0);
                    curColData_->SetCost(i, 0.0);
                    break;
            }
        }

        // Dual rows from the incoming columns; a ranged column also gives an
        // extra column with a unit row below the matrix.
        for (int32_t j = 0; j < numCols_; ++j) {
            // The kind of column fixes the sense of its dual row: at most the cost for a lower
            // bound, at least the cost for an upper bound, equal to it for a free column. A fixed
            // column leaves its row without a limit.
            switch (ckeys[j]) {
                case VnlBndLo:
                case VnlBndRa:
                    setEntry(*curRowData_, j, VnlBndUp, -kInfinity, cost[j]);
                    break;
                case VnlBndUp:
                    setEntry(*curRowData_, j, VnlBndLo, cost[j], kInfinity);
                    break;
                case VnlBndFx:
                    setEntry(*curRowData_, j, VnlBndFr, -kInfinity, kInfinity);
                    break;
                default:
                    setEntry(*curRowData_, j, VnlBndFx, cost[j], cost[j]);
                    break;
            }
            if (ckeys[j] != VnlBndRa) continue;
            appendIdx.push_back(j);
            appendVal.push_back(1.0);
            appendStarts.push_back(static_cast<int64_t>(appendIdx.size()));
            setEntry(*curColData_, extra, VnlBndUp, -kInfinity, 0.0);
            // The upper bound is measured from the shift point: bounds 2 and 5 give the cost -3.
            curColData_->SetCost(extra, -(cup[j] - clo[j]));
            ++extra;
        }
        // Every range counted by DualSizes must have received its extra column, or the data would
        // not match the matrix.
        MIP_CHECK(extra == dualCols_);
        // The transpose already stores the incoming rows as columns: it
        // becomes the dual's matrix by exchanging the two objects' contents,
        // and the copies of the ranged rows and the unit columns of the
        // ranged columns are appended to it in one call. The dual's
        // transpose is the one matrix built afresh.
        matrix_->Swap(*matrixT_);
        // Set directly after the exchange, so that a failure in the steps below makes
        // restoreIncoming put the matrices back.
        matrixHoldsDual_ = true;
        const auto appended = static_cast<int32_t>(appendStarts.size()) - 1;
        if (appended > 0) {
            matrix_->AppendMajors(appended, appendStarts.data(), appendIdx.data(), appendVal.data(), false);
            matrix_->SyncCacheSize();
        }
        matrixT_->MakeTranspose(*matrix_, true);

        MIP_CHECK(matrix_->IsColumnMajor());
        MIP_CHECK(matrix_->GetNumRows() == dualRows_ && matrix_->GetNumCols() == dualCols_);
        MIP_CHECK(curSolution_->GetNumRows() == dualRows_ && curSolution_->GetNumCols() == dualCols_);
        MIP_CHECK(curRowData_->GetCount() == dualRows_ && curColData_->GetCount() == dualCols_);

        intInfo_->MarkSet(VnlInfoIntIsDualized).value = 1;
        intInfo_->MarkSet(VnlInfoIntWasDualized).value = 1;
        env_->GetMemory()->Resize(static_cast<uint64_t>(dualRows_), static_cast<uint64_t>(dualCols_),
                                  static_cast<uint64_t>(dualRows_) + static_cast<uint64_t>(dualCols_));
        // Last in the block, because the handler does not swap back: an earlier failure leaves the
        // tolerances as they were.
        swapTolerances(*dblPrm_);
    } catch (...) {
        // No half-built dual stays behind in the caller's objects.
        abandonDual();
        // abandonDual has set these pointers to null, and they must lead to the caller's objects
        // again so that work can go on with the incoming problem. The matrix pointers need no
        // reset, since the same two objects served the dual.
        curRowData_ = rowData_;
        curColData_ = colData_;
        curSolution_ = solution_;
        curRows_ = numRows_;
        curCols_ = numCols_;
        curObjConst_ = objConst_;
        dualized_ = false;
        RaiseGuarded();
    }
}

// The incoming matrices from the dual's: without its extra columns the dual
// matrix is the incoming transpose; its transpose is the incoming matrix.
// Nothing while the incoming matrices are in place.
void LpTransform::restoreIncoming() {
    if (!matrixHoldsDual_) return;
    // A matrix operation that failed half-way may leave a cache with a list
    // count of its own.
    matrix_->SyncCacheSize();
    matrixT_->SyncCacheSize();
    matrix_->FlushPending();
    matrix_->MakeColumnMajor();
    // The extra columns were appended at the end, so the first numRows_ columns are the incoming
    // rows.
    if (matrix_->GetNumCols() > numRows_) matrix_->DeleteLastColumns(matrix_->GetNumCols() - numRows_);
    matrixT_->MakeTranspose(*matrix_, true);
    matrix_->Swap(*matrixT_);
    // Cleared last: if a step above throws, a later call runs the sequence again. Deleting columns
    // is then skipped if they are already gone.
    matrixHoldsDual_ = false;
}

void LpTransform::abandonDual() noexcept {
    try {
        restoreIncoming();
        intInfo_->MarkSet(VnlInfoIntIsDualized).value = 0;
        env_->GetMemory()->RestoreDimensions(savedDims_[0], savedDims_[1]);
    } catch (...) {
        // Already failing: the error that brought us here is the one reported.
    }
    // Outside the block, so the working copies are freed even when the restore fails.
    dropWorkingCopies();
}

void LpTransform::UndoDual() {
    if (!dualized_) return;
    try {
        // Cleared first, so a second call does nothing and the tolerances are not swapped twice.
        dualized_ = false;
        swapTolerances(*dblPrm_);
        // Read after the swap, so both have their meaning for the incoming problem again.
        const double tolP = dblPrm_->Value(VnlPrmDbSimTolPrim);
        const double tolD = dblPrm_->Value(VnlPrmDbSimTolDual);
        // The matrices are rebuilt from the values they hold now, so scaling has to be removed
        // before this call.
        restoreIncoming();

        MipSolution& d = *curSolution_;
        MipSolution& p = *solution_;
        // Copied now because the dual's solution is deleted before the status is translated.
        const int32_t st = d.GetStatus();
        const double* dx = d.GetXxConst();
        const double* drc = d.GetRcConst();
        const int8_t* dkx = d.GetKxConst();
        const double* dy = d.GetYConst();
        const double* dxs = d.GetXsConst();
        const int8_t* dks = d.GetKsConst();
        double* y = p.GetY();
        double* ys = p.GetYs();
        double* xs = p.GetXs();
        int8_t* ks = p.GetKs();
        double* x = p.GetXx();
        double* rc = p.GetRc();
        int8_t* kx = p.GetKx();
        int32_t* head = p.GetBasisHead();
        double* xb = p.GetXb();
        const uint8_t* rkeys = rowData_->GetBoundKeys();
        const uint8_t* ckeys = colData_->GetBoundKeys();
        const double* rlo = rowData_->GetLowerBounds();
        const double* rup = rowData_->GetUpperBounds();
        const double* clo = colData_->GetLowerBounds();
        const double* cup = colData_->GetUpperBounds();
        const double* cost = colData_->GetCosts();

        int32_t n = 0;
        // Records the next basic variable, rows by index and columns by numRows_ plus index. n
        // counts on past numRows_, but nothing is written beyond the end of head.
        const auto makeBasic = [&](int32_t h) {
            if (n < numRows_) head[n] = h;
            ++n;
        };
        // Walks the extra columns in the order in which BuildDual made them. It has to advance
        // once for each ranged row and each ranged column, whichever branch is taken.
        int32_t e = numRows_;
        for (int32_t i = 0; i < numRows_; ++i) {
            // Basic and nonbasic change roles between the two problems. A basic dual column puts
            // the incoming row at its bound with the column's value as dual value; a nonbasic one
            // makes the row basic with dual value 0.
            const bool basic = dkx[i] == VnlStaBa;
            if (basic) {
                y[i] = ys[i] = dx[i];
            } else {
                y[i] = ys[i] = 0.0;
                ks[i] = VnlStaBa;
                makeBasic(i);
            }
            switch (rkeys[i]) {
                case VnlBndLo:
                    if (basic) ks[i] = VnlStaLo;
                    // The dual's reduced cost is the distance from the bound: lower bound 10 and
                    // reduced cost 3 give an activity of 13.
                    xs[i] = basic ? rlo[i] : drc[i] + rlo[i];
                    break;
                case VnlBndUp:
                    if (basic) ks[i] = VnlStaUp;
                    xs[i] = basic ? rup[i] : drc[i] + rup[i];
                    break;
                case VnlBndFx:
                    if (basic) ks[i] = VnlStaFx;
                    xs[i] = basic ? rlo[i] : drc[i] + rlo[i];
                    break;
                case VnlBndFr:
                    if (basic) ks[i] = VnlStaSb;
                    xs[i] = basic ? 0.0 : drc[i];
                    break;
                default:  // ranged
                    if (basic) {
                        xs[i] = rlo[i];
                        ks[i] = VnlStaLo;
                    } else if (dkx[e] == VnlStaBa) {
                        --n;
                        y[i] = ys[i] = dx[e];
                        xs[i] = rup[i];
                        ks[i] = VnlStaUp;
                    } else {
                        xs[i] = drc[i] + rlo[i];
                    }
                    ++e;
                    break;
            }
        }
        for (int32_t j = 0; j < numCols_; ++j) {
            const bool ranged = ckeys[j] == VnlBndRa;
            // The value of a ranged column. With bounds 2 and 5 the extra cost is -3; a dual value
            // of -1 in row j gives the reduced cost -2, and -2 + 5 = 3.
            const double v = ranged ? drc[e] + cup[j] : 0.0;
            const bool extraBasic = ranged && dkx[e] == VnlStaBa;
            // The column is at a bound if the slack of its dual row is basic or, for a range, if
            // its extra column is.
            if (dks[j] == VnlStaBa || extraBasic) {
                rc[j] = cost[j] - dxs[j];
                switch (ckeys[j]) {
                    case VnlBndFx:
                    case VnlBndUp:
                        x[j] = cup[j];
                        kx[j] = VnlStaUp;
                        break;
                    case VnlBndLo:
                        x[j] = clo[j];
                        kx[j] = VnlStaLo;
                        break;
                    case VnlBndFr:
                        x[j] = 0.0;
                        kx[j] = VnlStaSb;
                        break;
                    default:  // ranged
                        // The row activity dxs includes the extra column's unit entry, so its
                        // value is added back to leave the cost minus the true matrix part.
                        rc[j] += dx[e];
                        // v tells which end was reached. A basic extra column has reduced cost 0,
                        // which makes v the upper bound; a dual value of 0 in the row makes v the
                        // lower one.
                        if (std::fabs(v - clo[j]) < tolP) {
                            x[j] = clo[j];
                            kx[j] = VnlStaLo;
                        } else {
                            x[j] = cup[j];
                            kx[j] = VnlStaUp;
                        }
                        break;
                }
            } else {
                rc[j] = 0.0;
                kx[j] = VnlStaBa;
                makeBasic(numRows_ + j);
                switch (ckeys[j]) {
                    case VnlBndLo:
                    case VnlBndFx:
                        // The dual value of the row is minus the distance from the shift point:
                        // lower bound 2 and dual value -1 give 3.
                        x[j] = clo[j] - dy[j];
                        break;
                    case VnlBndUp:
                        x[j] = cup[j] - dy[j];
                        break;
                    case VnlBndFr:
                        x[j] = -dy[j];
                        break;
                    default:
                        x[j] = v;
                        break;
                }
            }
            if (ranged) ++e;
        }
        // The values are gathered after both loops, because head mixes rows and columns and n may
        // have been taken back on the way.
        for (int32_t k = 0; k < n && k < numRows_; ++k) {
            const int32_t h = head[k];
            xb[k] = h < numRows_ ? xs[h] : x[h - numRows_];
        }
        // Unfilled slots get an index one past the last column, which no row or column has.
        for (int32_t k = n; k < numRows_; ++k) head[k] = numRows_ + numCols_;

        // This frees the dual's solution, so d and the pointers taken from it may not be used
        // below.
        dropWorkingCopies();
        MIP_CHECK(matrix_->GetNumRows() == numRows_ && matrix_->GetNumCols() == numCols_);
        intInfo_->MarkSet(VnlInfoIntIsDualized).value = 0;
        env_->GetMemory()->RestoreDimensions(savedDims_[0], savedDims_[1]);

        // The test runs on the restored matrix with the incoming tolerances. A miss keeps the
        // optimal status but makes NeedsUnscaledSolve return true.
        if (st == VnlSolStatOpt &&
            !ToleranceTest(*env_, numRows_, numCols_, *rowData_, *colData_, *matrix_, p, tolP, tolD))
            dualOffTol_ = true;
        // Primal and dual statements trade places: a dual found primal infeasible makes the
        // incoming problem dual infeasible. Optimal stays optimal, and a status not listed becomes
        // unknown.
        switch (st) {
            case VnlSolStatOpt:
                p.SetStatus(VnlSolStatOpt);
                break;
            case VnlSolStatPrimFeas:
                p.SetStatus(VnlSolStatDualFeas);
                break;
            case VnlSolStatDualFeas:
                p.SetStatus(VnlSolStatPrimFeas);
                break;
            case VnlSolStatPrimInf:
                p.SetStatus(VnlSolStatDualInf);
                break;
            case VnlSolStatDualInf:
                p.SetStatus(VnlSolStatPrimInf);
                break;
            default:
                p.SetStatus(VnlSolStatUnk);
                break;
        }
    } catch (...) {
        // Whatever failed, the caller's objects leave in their incoming state.
        abandonDual();
        RaiseGuarded();
    }
}

}  // namespace mipsolver
