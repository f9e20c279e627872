// The engine's singleton passes: the driver over the work view's queues,
// row singletons, zero-cost and free column singletons, equations of two
// entries holding a column singleton, binary conversion, and the implied
// bounds of columns.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "numeric/Numeric.h"
#include "presolve/InternPresolve.h"
#include "presolve/Presolve.h"
#include "presolve/PresolveColumnSingleton.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveRowDoubletonWithSingleton.h"
#include "presolve/PresolveRowSingleton.h"
#include "presolve/PresolveWorkWrapper.h"
#include "presolve/PresolveZeroObjColumnSingletons.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Costs below this magnitude count as no cost.
constexpr double kZeroCost = 1e-10;
// Reduction kinds booked by the passes of this file.
constexpr int32_t kKindSingletonDriver = 41;
constexpr int32_t kKindBinaryConversion = 51;
constexpr int32_t kKindDoubletonsWithSingleton = 55;
constexpr int32_t kKindImpliedColumns = 59;
constexpr int32_t kKindImpliedSingletons = 60;
constexpr int32_t kKindNoOp = 67;

// A range narrower than tol counts as fixed too: with tol 1e-6, [3, 3 + 1e-7] is fixed and [3, 4]
// is not. The width is read only for a range key, since the other keys may carry no meaningful
// number on one side.
bool isFixedKey(uint8_t key, double lower, double upper, double tol) {
    return key == VnlBndFx || (key == VnlBndRa && upper - lower < tol);
}

}  // namespace

// ---- Driver ---------------------------------------------------------------

void InternPresolve::ReduceSingletons(PresolveWorkWrapper& w, bool updateActivities, bool rowSingletons,
                                      bool freeColumnSingletons, bool zeroCostColumnSingletons,
                                      bool doubletonEquations) {
    // The engine's lists, kept between calls and at least as long as the
    // problem's dimensions.
    if (singletonRows_.size() < static_cast<size_t>(std::max(numRows_, 0)))
        singletonRows_.resize(static_cast<size_t>(numRows_));
    if (singletonCols_.size() < static_cast<size_t>(std::max(numCols_, 0)))
        singletonCols_.resize(static_cast<size_t>(numCols_));
    // Scratch lists for the passes below. The row, column and doubleton passes copy refilled
    // queues back into the list they were given, so it needs room for a whole queue and not just
    // for the count handed in.
    MemVector<int32_t>& rows = singletonRows_;
    MemVector<int32_t>& cols = singletonCols_;
    const uint8_t* colKeys = colData_->GetBoundKeys();
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const Matrix& cm = *matrix_;
    // Each round runs the enabled passes in a fixed order: free columns, zero-cost columns, row
    // singletons, equations of two entries. Rounds repeat because a reduction in a later pass can
    // queue work for an earlier one.
    for (;;) {
        if (decided()) break;
        CheckStop();
        if (stopRequested_) break;
        // Only the queues of enabled passes count as work, so entries waiting for a pass the
        // caller switched off do not start another round.
        const bool work = (freeColumnSingletons && w.freeSingletons.Nnz() > 0) ||
                          (zeroCostColumnSingletons && w.zeroCostSingletons.Nnz() > 0) ||
                          (rowSingletons && w.rowSingletons.Nnz() > 0) ||
                          (doubletonEquations && w.equalityDoubletons.Nnz() > 0);
        if (!work) break;
        // A round ends the driver when it reduced nothing: what stays queued
        // then is what every pass has declined, and would be declined again.
        const int64_t before = reductionsMade_;
        if (debugSolution_) CheckDebugSolution();

        if (freeColumnSingletons && CanContinue()) {
            // The queue is consumed from its end, and both outcomes below remove j. A path that
            // left j queued would pick the same column again forever.
            while (w.freeSingletons.Nnz() > 0) {
                if (!CanContinue() || !MayReduce()) break;
                const int32_t j = w.freeSingletons.Items()[w.freeSingletons.Nnz() - 1];
                // An entry of this queue must still have exactly one live entry and a free key.
                // Code that changes a count or a key has to keep the queue in step, or the driver
                // stops here with an error.
                if (w.ColumnCount(j) != 1 || colKeys[j] != VnlBndFr) ThrowExc(VnlRetPosBug);
                int32_t r = -1;
                double a = 0.0;
                const int64_t b = cm.GetBegins()[j];
                // The storage can still hold entries of rows that have left the problem, so the
                // live row is found by its count and not by its position in the column.
                for (int32_t e = 0; e < cm.GetLengths()[j] && r < 0; ++e)
                    if (w.RowCount(cm.GetIndices()[b + e]) > 0) r = cm.GetIndices()[b + e], a = cm.GetValues()[b + e];
                if (r < 0) ThrowExc(VnlRetPosBug);
                // A stored zero defines nothing.
                bool reduce = rowKeys[r] == VnlBndFx && std::fabs(a) > tolZero_;
                // Example with x and y integer and x the free singleton: 2x + 4y = 6 gives the
                // ratios 3 and 2 and is taken, while 2x + 3y = 6 gives 1.5 for y and is declined.
                if (reduce && mipMode_ && IsIntegerType(types[j])) {
                    // x(j) = (rhs - sum a(k) x(k)) / a is integral for every
                    // integer point only when all the ratios are integral and
                    // every other column is integer (a by magnitude: its sign
                    // does not change integrality).
                    reduce = std::fabs(a) > tolZero_ && isIntegral(rowData_->GetLowerBounds()[r] / a, tolZero_);
                    const Matrix& rm = *matrixT_;
                    const int64_t rb = rm.GetBegins()[r];
                    for (int32_t e = 0; reduce && e < rm.GetLengths()[r]; ++e) {
                        const int32_t k = rm.GetIndices()[rb + e];
                        // Columns without live entries are still stored in the row but no longer
                        // belong to the equation, so their ratios must not block the reduction.
                        if (k == j || w.ColumnCount(k) <= 0) continue;
                        reduce = isIntegral(rm.GetValues()[rb + e] / a, tolZero_) && IsIntegerType(types[k]);
                    }
                }
                if (reduce && !mipMode_ && w.hasSolution && HoldsPrimal(*solution_)) {
                    // The kept basis survives only when exactly one of the
                    // column and the row's slack is basic.
                    const bool colBasic = solution_->GetKxConst()[j] == VnlStaBa;
                    const bool slackBasic = solution_->GetKsConst()[r] == VnlStaBa;
                    // The elimination takes out one row and one column, so the basis must lose
                    // exactly one member. With both basic it would lose two, with neither basic
                    // none, and its size would no longer match the number of rows.
                    reduce = colBasic != slackBasic;
                }
                if (!reduce) {
                    w.freeSingletons.Remove(j);
                    continue;
                }
                PresolveColumnSingleton* record = NewColumnSingleton();
                ApplyOrRelease(record, [&] { PresolveColumnSingleton::Apply(record, j, runStats_, w, false); });
                Push(record);
                // The column has left; a queue entry left behind would be a
                // broken invariant.
                w.freeSingletons.Remove(j);
            }
        }

        if (zeroCostColumnSingletons && CanContinue() && w.zeroCostSingletons.Nnz() > 0) {
            int32_t n = 0;
            for (int32_t p = 0; p < w.zeroCostSingletons.Nnz(); ++p) {
                const int32_t j = w.zeroCostSingletons.Items()[p];
                if (j < 0 || j >= numCols_) ThrowExc(VnlRetPosBug);
                // An entry that no longer fits is dropped here without an error, unlike in the
                // free column and row singleton queues, where a misfit counts as a bug. The cost
                // test is written with a less-than, so a NaN cost fails it as well.
                if (w.ColumnCount(j) == 1 && !IsIntegerType(types[j]) && colKeys[j] != VnlBndFr &&
                    colKeys[j] != VnlBndFx && std::fabs(colData_->GetCosts()[j]) < kZeroCost)
                    cols[n++] = j;
            }
            // Cleared before the pass runs, because the pass reads the queue afterwards to find
            // what its own reductions added. Old entries left here would be mistaken for new ones.
            w.zeroCostSingletons.Clear();
            ReduceZeroCostColumnSingletons(n, cols.data(), w, updateActivities);
        }

        if (rowSingletons && CanContinue() && w.rowSingletons.Nnz() > 0) {
            int32_t n = 0;
            for (int32_t p = 0; p < w.rowSingletons.Nnz(); ++p) {
                const int32_t i = w.rowSingletons.Items()[p];
                if (w.RowCount(i) != 1 || rowKeys[i] == VnlBndFr) ThrowExc(VnlRetPosBug);
                // Under a primal hot start only rows with a basic slack are handed over. The
                // others stay in the queue for now, which is why the pass repeats this test on its
                // refilled list.
                if (!hotstartPrimal_ || solution_->GetKsConst()[i] == VnlStaBa) rows[n++] = i;
            }
            ReduceRowSingletons(n, rows.data(), w, updateActivities);
            // Whatever is still queued, including rows filtered out above, is discarded, so a
            // declined row is not offered again unless something queues it anew.
            w.rowSingletons.Clear();
        }

        if (doubletonEquations && CanContinue() && w.equalityDoubletons.Nnz() > 0) {
            int32_t n = 0;
            for (int32_t p = 0; p < w.equalityDoubletons.Nnz(); ++p) {
                const int32_t i = w.equalityDoubletons.Items()[p];
                if (w.RowCount(i) != 2 || rowKeys[i] != VnlBndFx) ThrowExc(VnlRetPosBug);
                // The rows are copied but the queue is left as it is: the pass asks the queue
                // whether a row is still a member before it works on it.
                rows[n++] = i;
            }
            if (n > 0) ReduceDoubletonsWithSingleton(n, rows.data(), w, updateActivities);
        }
        if (reductionsMade_ == before) break;
    }
    // Booked on every exit of the loop, also when nothing was reduced or a stop was requested.
    RecordReduction(kKindSingletonDriver);
}

// ---- Row singletons -------------------------------------------------------

void InternPresolve::ReduceRowSingletons(int32_t count, int32_t* rows, PresolveWorkWrapper& w,
                                         bool updateActivities) {
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const RowColData& cols = *colData_;
    const Matrix& rm = *matrixT_;
    int32_t n = count;
    // Works in rounds over the caller's list. After a round the list is overwritten with the rows
    // now queued, since tightening or fixing a column can leave further rows with a single entry.
    // A round without a reduction is the last.
    while (n > 0) {
        if (!CanContinue()) break;
        const int64_t before = reductionsMade_;
        for (int32_t k = 0; k < n; ++k) {
            if (!CanContinue() || !MayReduce()) break;
            const int32_t r = rows[k];
            if (r < 0 || r >= numRows_) ThrowExc(VnlRetPosBug);
            // An earlier reduction of the same round may have emptied or freed this row, so a
            // misfit is skipped here and is no error.
            if (w.RowCount(r) != 1 || rowKeys[r] == VnlBndFr) continue;
            int32_t c = -1;
            double a = 0.0;
            const int64_t b = rm.GetBegins()[r];
            for (int32_t e = 0; e < rm.GetLengths()[r] && c < 0; ++e) {
                const int32_t j = rm.GetIndices()[b + e];
                if (cols.GetBoundKeys()[j] != VnlBndFx && std::fabs(rm.GetValues()[b + e]) > tolZero_)
                    c = j, a = rm.GetValues()[b + e];
            }
            // A stored zero counts as a live entry but says nothing about
            // its column: such a row is left as it is.
            if (c < 0) {
                w.rowSingletons.Remove(r);
                continue;
            }
            // A hot start must keep the stored basis usable, so the outcome for the column is
            // worked out first, without changing anything, and the row is declined if that outcome
            // would conflict with the basis.
            if (hotstartPrimal_ || hotstartDual_) {
                // The key the column would receive, for the dual test.
                const uint8_t rk = rowKeys[r];
                const double lr = rowData_->GetLowerBounds()[r], ur = rowData_->GetUpperBounds()[r];
                uint8_t key = cols.GetBoundKeys()[c];
                double lc = cols.GetLowerBounds()[c], uc = cols.GetUpperBounds()[c];
                bool newLo = false, newUp = false;
                double lo = lc, up = uc;
                // Both helpers test against the column's original key and bounds, since key is
                // changed only after they have run. A missing bound accepts any value, an existing
                // one only a tighter value.
                const auto lower = [&](double x) {
                    if (!HasLowerBound(key) || x > lc) newLo = true, lo = x;
                };
                const auto upper = [&](double x) {
                    if (!HasUpperBound(key) || x < uc) newUp = true, up = x;
                };
                // Dividing by a negative coefficient swaps the sides: -2x >= -8 has a = -2 and a
                // lower side of -8, which becomes the upper bound x <= 4.
                if (a > 0) {
                    if (HasLowerBound(rk)) lower(lr / a);
                    if (HasUpperBound(rk)) upper(ur / a);
                } else {
                    if (HasLowerBound(rk)) upper(lr / a);
                    if (HasUpperBound(rk)) lower(ur / a);
                }
                // The new sides are merged into the old key. A column with only a lower bound
                // becomes a range as soon as the row supplies an upper one, and a free column
                // takes whichever sides the row gives it.
                if (key == VnlBndUp && newLo) key = VnlBndRa;
                else if (key == VnlBndLo && newUp) key = VnlBndRa;
                else if (key == VnlBndFr && (newLo || newUp))
                    key = newLo && newUp ? VnlBndRa : newLo ? VnlBndLo : VnlBndUp;
                // Example: x >= 0 and the row 2x = 0. The lower value 0 is not tighter, the upper
                // value 0 is new, so the key becomes a range of width 0 and then fixed.
                if (key == VnlBndRa && up - lo < tolBound_) key = VnlBndFx;
                const bool slackBasic = solution_->GetKsConst()[r] == VnlStaBa;
                // The primal case needs the row's slack to be basic, so that it leaves together
                // with the row. The dual case declines a row that would fix a column which is
                // still basic.
                if ((hotstartPrimal_ && !slackBasic) ||
                    (hotstartDual_ && key == VnlBndFx && solution_->GetKxConst()[c] == VnlStaBa)) {
                    w.rowSingletons.Remove(r);
                    continue;
                }
            }
            PresolveRowSingleton* record = NewRowSingleton();
            ApplyOrRelease(record, [&] { PresolveRowSingleton::Apply(record, r, runStats_, w, updateActivities); });
            Push(record);
        }
        // The refill is copied out before the queue is cleared, and the queue is emptied even if
        // this turns out to be the last round. A caller finds no leftovers in it.
        n = w.rowSingletons.Nnz();
        std::copy(w.rowSingletons.Items(), w.rowSingletons.Items() + n, rows);
        w.rowSingletons.Clear();
        if (reductionsMade_ == before) break;
    }
}

// ---- Zero-cost column singletons -----------------------------------------

void InternPresolve::ReduceZeroCostColumnSingletons(int32_t count, int32_t* columns, PresolveWorkWrapper& w,
                                                    bool updateActivities) {
    const uint8_t* types = colData_->GetTypes();
    const Matrix& cm = *matrix_;
    // Counted over all rounds and not reset, and compared with the size of the refill to decide
    // whether another round is worthwhile.
    int32_t passedOver = 0;
    int32_t n = count;
    while (n > 0) {
        if (!CanContinue()) break;
        const int64_t before = reductionsMade_;
        for (int32_t k = 0; k < n; ++k) {
            if (!CanContinue() || !MayReduce()) break;
            const int32_t j = columns[k];
            if (j < 0 || j >= numCols_) ThrowExc(VnlRetPosBug);
            // The conditions of the driver are tested again, because a reduction earlier in the
            // round can have changed the column's count or key, and because refilled columns have
            // been checked only for their type.
            if (w.ColumnCount(j) != 1 || IsIntegerType(types[j]) || colData_->GetBoundKeys()[j] == VnlBndFx ||
                !(std::fabs(colData_->GetCosts()[j]) < kZeroCost)) {
                ++passedOver;
                continue;
            }
            int32_t r = -1;
            double a = 0.0;
            const int64_t b = cm.GetBegins()[j];
            for (int32_t e = 0; e < cm.GetLengths()[j] && r < 0; ++e) {
                const int32_t i = cm.GetIndices()[b + e];
                // A coefficient no larger than tolLoose_ is not accepted as a pivot. The column
                // then finds no row and is passed over.
                if (w.RowCount(i) > 0 && std::fabs(cm.GetValues()[b + e]) > tolLoose_) r = i, a = cm.GetValues()[b + e];
            }
            // The row must have no cost of its own and must still restrict something; a free row
            // is passed over.
            if (r < 0 || !(std::fabs(rowData_->GetCosts()[r]) < kZeroCost) ||
                rowData_->GetBoundKeys()[r] == VnlBndFr) {
                ++passedOver;
                continue;
            }
            // A primal hot start accepts only a nonbasic column in a row whose slack is basic.
            if (hotstartPrimal_ &&
                (solution_->GetKxConst()[j] == VnlStaBa || solution_->GetKsConst()[r] != VnlStaBa)) {
                ++passedOver;
                continue;
            }
            PresolveZeroObjColumnSingletons* record = NewZeroObjColumnSingletons();
            ApplyOrRelease(record, [&] {
                PresolveZeroObjColumnSingletons::Apply(record, j, r, a, runStats_, w, updateActivities);
            });
            Push(record);
            // The key is read again because absorbing the column can leave the row without sides.
            // In x + s >= 4 with s >= 0 unbounded above and free of cost, some s fits every x, so
            // the row restricts nothing and is removed at once.
            if (rowData_->GetBoundKeys()[r] == VnlBndFr) {
                PresolveFreeRow* freeRow = NewFreeRow();
                ApplyOrRelease(freeRow, [&] { PresolveFreeRow::Apply(freeRow, r, runStats_, w, false, true); });
                UpdateLogicsForVariable(r, 0);
                Push(freeRow);
            }
        }
        // The refill keeps only continuous columns, since an integer column would be passed over
        // again in the next round.
        n = 0;
        for (int32_t p = 0; p < w.zeroCostSingletons.Nnz(); ++p) {
            const int32_t j = w.zeroCostSingletons.Items()[p];
            if (!IsIntegerType(types[j])) columns[n++] = j;
        }
        // A round that reduced nothing leaves the queue to the driver; so
        // does one whose refill holds only what was passed over.
        if (reductionsMade_ == before || n == passedOver) break;
        // Cleared only when another round follows. On the exits above, the queue keeps its entries
        // for the driver.
        w.zeroCostSingletons.Clear();
    }
}

// ---- Equations of two entries with a column singleton --------------------

void InternPresolve::ReduceDoubletonsWithSingleton(int32_t count, int32_t* rows, PresolveWorkWrapper& w,
                                                   bool updateActivities) {
    const RowColData& cols = *colData_;
    const Matrix& rm = *matrixT_;
    int32_t dropped = 0;
    int32_t n = count;
    const auto basicSlack = [&](int32_t r) { return solution_->GetKsConst()[r] == VnlStaBa; };
    const auto basicColumn = [&](int32_t j) { return solution_->GetKxConst()[j] == VnlStaBa; };
    // Without stored dual values the result is 0, so the comparisons with tolDual_ below never
    // hold a row back.
    const auto rowDual = [&](int32_t r) {
        return HoldsDual(*solution_) ? std::fabs(solution_->GetYConst()[r]) : 0.0;
    };
    // A range that is merely narrow is fixed only if the work view agrees through
    // NarrowRangeFixes. A column with the fixed key needs no such consent.
    const auto fixed = [&](int32_t j) {
        return isFixedKey(cols.GetBoundKeys()[j], cols.GetLowerBounds()[j], cols.GetUpperBounds()[j], tolBound_) &&
               (cols.GetBoundKeys()[j] == VnlBndFx ||
                w.NarrowRangeFixes(j, cols.GetLowerBounds()[j], cols.GetUpperBounds()[j]));
    };
    const auto integral = [&](int32_t j) { return IsIntegerType(cols.GetTypes()[j]); };
    // The basis tests concern continuous problems only; in integer mode the stored solution is not
    // consulted.
    const bool hot = !mipMode_ && (hotstartPrimal_ || hotstartDual_);
    const auto fix = [&](int32_t j) {
        PresolveFixVariable* record = NewFixVariable();
        ApplyOrRelease(record, [&] {
            PresolveFixVariable::Apply(record, j, runStats_, w, true, updateActivities, cols.GetBoundKeys()[j],
                                       cols.GetLowerBounds()[j], cols.GetUpperBounds()[j], true, false, false);
        });
        Push(record);
    };
    const auto eliminate = [&](int32_t j) {
        PresolveColumnSingleton* record = NewColumnSingleton();
        ApplyOrRelease(record, [&] { PresolveColumnSingleton::Apply(record, j, runStats_, w, updateActivities); });
        Push(record);
    };
    while (n > 0) {
        if (!CanContinue()) break;
        const int64_t before = reductionsMade_;
        for (int32_t k = 0; k < n; ++k) {
            if (!CanContinue() || !MayReduce()) break;
            const int32_t r = rows[k];
            // A row that an earlier reduction took off the queue is no longer an equation of two
            // entries, although it is still in the copied list.
            if (w.equalityDoubletons.PositionOf(r) < 0) {
                ++dropped;
                continue;
            }
            if (w.RowCount(r) != 2 || rowData_->GetBoundKeys()[r] != VnlBndFx) continue;
            // s becomes the first column whose only live entry is in this row, o the other one.
            // With x in three rows and y in this one only, s is y and o is x. If both are
            // singletons, the first stored is s and the second is o.
            int32_t s = -1, o = -1, entries = 0;
            double as = 0.0, ao = 0.0;
            const int64_t b = rm.GetBegins()[r];
            for (int32_t e = 0; e < rm.GetLengths()[r]; ++e) {
                const int32_t j = rm.GetIndices()[b + e];
                const double a = rm.GetValues()[b + e];
                // Columns that have left and negligible coefficients are not counted, so one of s
                // and o can stay at -1 although the row count says 2. Such a row is given up
                // further down.
                if (w.ColumnCount(j) < 1 || std::fabs(a) <= 0.5 * tolLoose_) continue;
                ++entries;
                if (w.ColumnCount(j) == 1 && s < 0)
                    s = j, as = a;
                else
                    o = j, ao = a;
            }
            // The row is an equation, so its lower side is the right-hand side.
            const double rhs = rowData_->GetLowerBounds()[r];
            // The elimination of `col` through the row keeps integrality when
            // the other column and every ratio are integral.
            const auto keepsIntegrality = [&](int32_t col, double a, int32_t otherCol, double otherA) {
                // Solving for col gives rhs / a minus otherA / a times the other column. For
                // integers s and o, 2s + 6o = 8 gives s = 4 - 3o and passes, while 3s + 6o = 8
                // fails on 8/3. A continuous col needs no test.
                return !mipMode_ || !integral(col) ||
                       (isIntegral(rhs / a, tolZero_) && isIntegral(otherA / a, tolZero_) && integral(otherCol));
            };
            // Simpler reductions come first: a fixed column is substituted, and a free singleton
            // is eliminated together with the row. Setting o or s to -1 marks that column as dealt
            // with, which later makes the row leave this queue.
            if (o >= 0 && fixed(o)) {
                bool skip = false;
                if (hot) {
                    skip = basicSlack(r) == basicColumn(o) || (hotstartPrimal_ && !basicSlack(r)) ||
                           (hotstartDual_ && rowDual(r) > tolDual_);
                }
                if (!skip) {
                    fix(o);
                    o = -1;
                }
            } else if (o >= 0 && cols.GetBoundKeys()[o] == VnlBndFr && w.ColumnCount(o) == 1) {
                // Here both columns occur in this row only, so the roles are swapped: o is
                // eliminated and s is the column that stays.
                bool go = s >= 0 && keepsIntegrality(o, ao, s, as);
                if (go && !mipMode_ && hotstartPrimal_) go = basicSlack(r) != basicColumn(o);
                if (go) {
                    eliminate(o);
                    o = -1;
                }
            }
            // If o was eliminated through the row just now, s has lost its only entry. The count
            // test keeps the steps below from working on a row that is gone.
            if (s >= 0 && w.ColumnCount(s) > 0) {
                if (fixed(s)) {
                    bool skip = false;
                    if (hot) {
                        skip = (hotstartPrimal_ && basicSlack(r) == basicColumn(s)) ||
                               (hotstartDual_ && !basicSlack(r) && rowDual(r) > tolDual_);
                    }
                    if (!skip) {
                        fix(s);
                        s = -1;
                    }
                } else if (cols.GetBoundKeys()[s] == VnlBndFr) {
                    bool go = o < 0 || keepsIntegrality(s, as, o, ao);
                    if (go && !mipMode_ && hotstartPrimal_) go = basicSlack(r) != basicColumn(s);
                    if (go) {
                        eliminate(s);
                        s = -1;
                    }
                }
            }
            // Used for rows this reduction cannot take. Removing the row from the queue keeps it
            // out of the next refill.
            const auto giveUp = [&]() {
                w.equalityDoubletons.Remove(r);
                ++dropped;
            };
            // One side has been dealt with or was never found, so the row no longer links two
            // columns and the reduction below has nothing to work on.
            if (o < 0 || s < 0 || w.ColumnCount(s) <= 0) {
                giveUp();
                continue;
            }
            // From here on the row must hold two different columns, with s occurring nowhere else.
            // Anything else means that counts and matrix disagree.
            if (entries != 2 || s == o || w.ColumnCount(s) != 1) ThrowExc(VnlRetPosBug);
            // A fixed column or a free singleton left in place (a skipped
            // fixing, or an elimination that would lose integrality) makes
            // the row nothing this reduction can take.
            if (fixed(o) || fixed(s) || cols.GetBoundKeys()[s] == VnlBndFr ||
                (cols.GetBoundKeys()[o] == VnlBndFr && w.ColumnCount(o) == 1)) {
                giveUp();
                continue;
            }
            bool go = keepsIntegrality(s, as, o, ao);
            // The row and s leave together, so exactly one of the slack and s must be basic, as
            // for the free column singletons in the driver.
            if (go && !mipMode_ && hotstartPrimal_) go = basicSlack(r) != basicColumn(s);
            if (go && !mipMode_ && hotstartDual_ && basicSlack(r)) go = !(rowDual(r) > tolDual_);
            if (!go) {
                giveUp();
                continue;
            }
            // The equation turns the bounds of s into limits on o, which is why the keys and
            // bounds of both columns are passed. With s in [0, 4] and s + 2o = 10, o must lie in
            // [3, 5].
            PresolveRowDoubletonWithSingleton* record = NewRowDoubletonWithSingleton();
            ApplyOrRelease(record, [&] {
                PresolveRowDoubletonWithSingleton::Apply(record, r, s, cols.GetBoundKeys()[s], cols.GetLowerBounds()[s],
                                                         cols.GetUpperBounds()[s], as, o, cols.GetBoundKeys()[o],
                                                         cols.GetLowerBounds()[o], cols.GetUpperBounds()[o], ao,
                                                         runStats_, w, updateActivities);
            });
            Push(record);
        }
        // The list is refilled from the queue without clearing it, because the next round again
        // asks the queue whether each row is still a member.
        n = w.equalityDoubletons.Nnz();
        std::copy(w.equalityDoubletons.Items(), w.equalityDoubletons.Items() + n, rows);
        if (reductionsMade_ == before || n == dropped) break;
    }
    RecordReduction(kKindDoubletonsWithSingleton);
}

// ---- Binary conversion and the no-op pass --------------------------------

int32_t InternPresolve::ConvertToBinaries(PresolveWorkWrapper& w, bool updateActivities) {
    int32_t converted = 0;
    // The comma expression calls CheckStop before the flag is read. If the problem is already
    // decided, the stop check is not made and no column is visited.
    if (!decided() && (CheckStop(), !stopRequested_)) {
        for (int32_t j = 0; j < numCols_; ++j) {
            if (!MayReduce()) break;
            const uint8_t type = colData_->GetTypes()[j];
            const double l = colData_->GetLowerBounds()[j], u = colData_->GetUpperBounds()[j];
            // Only a range of width 1 has two integer values to map onto 0 and 1: [3, 4]
            // qualifies, [0, 2] does not. The negated comparison also rejects a NaN width.
            if (colData_->GetBoundKeys()[j] != VnlBndRa || !(std::fabs(u - l - 1) < tolPrimal_)) continue;
            // A semi-integer column also takes the value 0: shifted onto
            // [0, 1] from l > 0 it would lose it.
            if (type != VnlVarTypeInt && !(type == VnlVarTypeSemiInt && std::fabs(l) < tolPrimal_)) continue;
            PresolveConvert2Bin* record = NewConvert2Bin();
            ApplyOrRelease(record, [&] { PresolveConvert2Bin::Apply(record, j, runStats_, w, updateActivities); });
            Push(record);
            ++converted;
        }
    }
    RecordReduction(kKindBinaryConversion);
    return converted;
}

// Changes nothing in the problem: it gives the stop check a chance to run, books its kind and
// reports zero reductions.
int32_t InternPresolve::NoOpPass() {
    if (!decided()) CheckStop();
    RecordReduction(kKindNoOp);
    return 0;
}

// ---- Implied bounds of columns -------------------------------------------

bool InternPresolve::IsColumnImpliedFree(int32_t j, const double* minActivity, const double* maxActivity,
                                         const int32_t* minInfinite, const int32_t* maxInfinite, int32_t marker,
                                         PresolveWorkWrapper& w, bool readPending, bool strict) {
    // Tells whether the rows alone already enforce every bound the column has, so that it could be
    // treated as free. A fixed or already free column answers false. Nothing is changed here.
    const uint8_t key = colData_->GetBoundKeys()[j];
    if (key == VnlBndFx || key == VnlBndFr) return false;
    int32_t rowLo = -1, rowUp = -1;
    double impLo = 0.0, impUp = 0.0;
    PresolveImpliedColumnBounds(j, minActivity, maxActivity, minInfinite, maxInfinite, &rowLo, &rowUp, &impLo, &impUp,
                                w, readPending);
    const double l = colData_->GetLowerBounds()[j], u = colData_->GetUpperBounds()[j];
    const bool lowerSide = key == VnlBndLo || key == VnlBndRa;
    const bool upperSide = key == VnlBndUp || key == VnlBndRa;
    // A bound is implied when the row behind it is not the marker row and the row's value is at
    // least as tight, up to tolPrimal_. For l = 0, an implied lower value of 0.5 passes and one of
    // -1 fails.
    if (lowerSide && (rowLo == marker || impLo < l - tolPrimal_)) return false;
    if (upperSide && (rowUp == marker || impUp > u + tolPrimal_)) return false;
    if (!strict) return true;
    // The strict test also wants an implied bound that reaches zero. With l = -5 and an implied
    // lower value of -3 the plain answer is true and the strict one false. For a range, one of the
    // two sides is enough.
    const bool loNearZero = impLo > -tolPrimal_;
    const bool upNearZero = impUp < tolPrimal_;
    if (key == VnlBndLo) return loNearZero;
    if (key == VnlBndUp) return upNearZero;
    return loNearZero || upNearZero;
}

void InternPresolve::FindImpliedColumns(int32_t& freeCount, int32_t& boundedCount, int32_t minLength,
                                        int32_t maxLength, const double* minActivity, const double* maxActivity,
                                        const int32_t* minInfinite, const int32_t* maxInfinite, int32_t excludedRow,
                                        PresolveWorkWrapper& w, bool zeroTest, bool apply) {
    freeCount = 0;
    boundedCount = 0;
    const double tol = tolPrimal_, dtol = tolDual_;
    const bool hasPrimal = solution_ && w.hasSolution && HoldsPrimal(*solution_);
    const bool hasDual = solution_ && w.hasSolution && HoldsDual(*solution_);
    for (int32_t j = 0; j < numCols_; ++j) {
        if (decided() || (CheckStop(), stopRequested_)) break;
        if (!MayReduce()) break;
        const uint8_t key = colData_->GetBoundKeys()[j];
        const int32_t length = w.ColumnCount(j);
        // Only continuous columns with one or two bounds are considered, and only when their live
        // length lies in the requested window, both ends included.
        if (IsIntegerType(colData_->GetTypes()[j]) || key == VnlBndFx || key == VnlBndFr || length < minLength ||
            length > maxLength)
            continue;
        int32_t rowLo = -1, rowUp = -1;
        double impLo = 0.0, impUp = 0.0;
        PresolveImpliedColumnBounds(j, minActivity, maxActivity, minInfinite, maxInfinite, &rowLo, &rowUp, &impLo,
                                    &impUp, w, false);
        const double l = colData_->GetLowerBounds()[j], u = colData_->GetUpperBounds()[j];
        const bool lowerSide = key == VnlBndLo || key == VnlBndRa;
        const bool upperSide = key == VnlBndUp || key == VnlBndRa;
        // A bound counts as implied when an actual row other than excludedRow supports it. With l
        // = 2, an implied value of 2.5 makes the lower bound redundant, while 1 does not.
        bool lowerImplied = lowerSide && rowLo != excludedRow && rowLo >= 0 && l - tol <= impLo;
        bool upperImplied = upperSide && rowUp != excludedRow && rowUp >= 0 && impUp <= u + tol;
        if (hotstartPrimal_ && hasPrimal) {
            // A bound at which the kept solution sits stays.
            const int8_t status = solution_->GetKxConst()[j];
            if (status == VnlStaLo) lowerImplied = false;
            if (status == VnlStaUp) upperImplied = false;
        }
        if (hotstartDual_ && hasDual) {
            // A reduced cost clearly above zero rests on the lower bound and one clearly below
            // zero on the upper bound. Dropping that bound would leave the kept dual values
            // without support.
            const double d = solution_->GetRcConst()[j];
            if (d > dtol) lowerImplied = false;
            if (d < -dtol) upperImplied = false;
        }
        // With apply false nothing is changed and both counts stay at zero, because they count
        // reductions carried out and not candidates.
        if (!apply || (!lowerImplied && !upperImplied)) continue;
        const bool nearZero = (lowerSide && impLo > -tol) || (upperSide && impUp < tol);
        bool makeFree = false, dropLower = false;
        // With both bounds implied, the column is made free only if the zero test is on and an
        // implied bound reaches zero. Otherwise one bound goes, the one of smaller magnitude: [1,
        // 10] loses its lower bound, [-10, 2] its upper, and a tie loses the lower.
        if (lowerImplied && upperImplied) {
            if (zeroTest && nearZero)
                makeFree = true;
            else
                dropLower = !(std::fabs(u) < std::fabs(l));
        } else if (lowerImplied) {
            // With a single implied side the column becomes free only if it has no other bound;
            // otherwise the bound that is not implied must stay.
            makeFree = !upperSide;
            dropLower = true;
        } else {
            makeFree = !lowerSide;
            dropLower = false;
        }
        if (makeFree) {
            PresolveImpliedFreeVar* record = NewImpliedFreeVar();
            ApplyOrRelease(record, [&] { PresolveImpliedFreeVar::Apply(record, j, runStats_, w, true); });
            Push(record);
            ++freeCount;
        } else {
            PresolveImpliedBndVar* record = NewImpliedBndVar();
            // The index counts rows first and columns after them: with 10 rows, column 3 is passed
            // as 13.
            ApplyOrRelease(record,
                           [&] { PresolveImpliedBndVar::Apply(record, numRows_ + j, dropLower, runStats_, w, true); });
            Push(record);
            ++boundedCount;
        }
    }
    RecordReduction(kKindImpliedColumns);
}

void InternPresolve::ImpliedBoundsOnSingletons(int32_t& freeCount, int32_t& boundedCount, const double* minActivity,
                                               const double* maxActivity, const int32_t* minInfinite,
                                               const int32_t* maxInfinite, PresolveWorkWrapper& w, bool) {
    freeCount = 0;
    boundedCount = 0;
    // The window 1 to 1 selects columns with a single live entry, and -1 excludes no row. The call
    // books its own kind as well, so one run of this pass records two kinds.
    FindImpliedColumns(freeCount, boundedCount, 1, 1, minActivity, maxActivity, minInfinite, maxInfinite, -1, w, true,
                       true);
    RecordReduction(kKindImpliedSingletons);
}

// ---- Bookkeeping used by the reductions -----------------------------------

void InternPresolve::UpdateRowActivities(int32_t j, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                                         double newLower, double newUpper, PresolveWorkWrapper& w) {
    // Values are compared only on sides that both keys have. A different number on a side without
    // a bound is no change, while any change of key is.
    const bool changed = oldKey != newKey || (HasLowerBound(oldKey) && HasLowerBound(newKey) && oldLower != newLower) ||
                         (HasUpperBound(oldKey) && HasUpperBound(newKey) && oldUpper != newUpper);
    if (!changed) return;
    lastRowChangeStamp_ = stamp_;
    StampColumn(j);
    // Adds (sign +1) or takes out (sign -1) one column's share of a row's activity range. A
    // negative coefficient swaps the bounds: a = -2 on [1, 3] gives -6 to the minimum and -2 to
    // the maximum.
    const auto contribute = [&](int32_t i, double a, uint8_t key, double l, double u, int sign) {
        const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
        if (a > 0) {
            // A missing bound is counted and not added to the sum, so the finite part stays exact
            // and can be used again once the bound appears.
            if (hasLo) w.rowMinActivity[i] += sign * a * l; else w.rowMinInfinite[i] += sign;
            if (hasUp) w.rowMaxActivity[i] += sign * a * u; else w.rowMaxInfinite[i] += sign;
        } else if (a < 0) {
            if (hasLo) w.rowMaxActivity[i] += sign * a * l; else w.rowMaxInfinite[i] += sign;
            if (hasUp) w.rowMinActivity[i] += sign * a * u; else w.rowMinInfinite[i] += sign;
        }
    };
    const Matrix& m = *matrix_;
    const int64_t b = m.GetBegins()[j];
    for (int32_t e = 0; e < m.GetLengths()[j]; ++e) {
        const int32_t i = m.GetIndices()[b + e];
        const double a = m.GetValues()[b + e];
        // A free row's sums are kept too (nothing reads them), but its
        // change is no news to the passes.
        if (rowData_->GetBoundKeys()[i] != VnlBndFr) StampRow(i);
        // The old share must go out with the same key and bounds it came in with, or sums and
        // counts drift. With a = 2 and a lower bound moving from 1 to 3, the minimum loses 2 and
        // gains 6. If there was no lower bound before, the infinite count drops by one instead of
        // the loss of 2.
        contribute(i, a, oldKey, oldLower, oldUpper, -1);
        contribute(i, a, newKey, newLower, newUpper, +1);
    }
}

void InternPresolve::DeclareBoundConflict() {
    SetPrimalInfeasible();
    if (solution_) solution_->SetStatus(VnlSolStatPrimInf);
}

// The tolerance grows with the largest side noted for the row. The side is kept in unscaled terms,
// so the result is multiplied by the row's scale: a side of 99 and a scale of 0.5 give 50 times
// the share of tolPrimal_. Without saved data it is plain tolPrimal_.
double InternPresolve::StatedRowTolerance(int32_t i) const {
    const auto k = static_cast<size_t>(i);
    if (!origSaved_ || k >= statedRowSide_.size()) return tolPrimal_;
    const double side = statedRowSide_[k];
    const double scale = k < rowScales_.size() ? std::fabs(rowScales_[k]) : 1.0;
    return kSideToleranceShare * tolPrimal_ * (1.0 + side) * scale;
}

// Never tighter than tolPrimal_, however small the row's sides or scale are.
double InternPresolve::RowSideTolerance(int32_t i) const { return std::max(tolPrimal_, StatedRowTolerance(i)); }

// Keeps the largest side seen for the row, divided by the scale so that it is comparable across
// scalings. A side of -40 with scale 4 counts as 10 and replaces a noted 7. Infinite and NaN sides
// are ignored, and a zero scale is read as 1 to avoid a division by zero.
void InternPresolve::NoteStatedSide(int32_t i, double side) {
    const auto k = static_cast<size_t>(i);
    if (!origSaved_ || k >= statedRowSide_.size() || !(std::fabs(side) < kInfiniteSide)) return;
    const double scale = k < rowScales_.size() && rowScales_[k] != 0.0 ? std::fabs(rowScales_[k]) : 1.0;
    statedRowSide_[k] = std::max(statedRowSide_[k], std::fabs(side) / scale);
}

// Only a column with both bounds can conflict, and bounds that cross by no more than tolPrimal_
// are accepted: with 1e-6, a lower bound of 5 and an upper bound of 5 - 1e-7 pass, while an upper
// bound of 4.9 does not.
void InternPresolve::CheckColumnBounds(int32_t j) {
    if (colData_->GetBoundKeys()[j] != VnlBndRa ||
        !(colData_->GetLowerBounds()[j] > colData_->GetUpperBounds()[j] + tolPrimal_))
        return;
    if (intParams_->Value(VnlPrmIntLogLevel) > 0)
        env_->Log(VnlStrInfo, 0) << "Primal infeasible due to bound conflict found i.e variable " << j
                                 << " has a larger lower bound than upper." << '\n'
                                 << std::flush;
    if (solution_) solution_->SetStatus(VnlSolStatPrimInf);
}

}  // namespace mipsolver
