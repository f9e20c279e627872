/*
 * Tightens column bounds from linear rows by activity arguments, in three separate routines. One
 * derives the best bounds that the rows imply for a single column and leaves the model alone. The
 * second propagates bounds over a randomly drawn queue of rows: a visit sums the row's activity,
 * tightens its columns and queues the rows they touch, until the queue or the visit budget runs
 * out or a row proves infeasible; the result is then relaxed towards the reference or replaced by
 * it. The third fixes columns of one less-or-equal row by comparing their cost per unit of
 * activity.
 */
#include "presolve/Presolve.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/PresolveWorkWrapper.h"
#include "presolve/RowActivityBounds.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"
#include "vector/MarkArray.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/presolve/presolve";

// A column's bounds as a row's activity sums read them, side by side in one
// pooled record (value1 the lower, value2 the upper bound; the index unused):
// a bound its key lacks, or one beyond the infinity, is held as an infinite
// value, so that the sums read one record per entry instead of the key and
// both bound arrays.
using PackedBounds = IdxTriplet<double>;

// A stored bound counts only if the key has it, so a number left behind a missing bound never
// reaches the sums. A column with a lower bound only and stored values 2 and 7 packs as 2 and plus
// infinity.
PackedBounds packBounds(int32_t col, double infinity, const ColumnBoundArrays& columns) {
    const uint8_t key = columns.keys[col];
    const double lb = columns.lowers[col];
    const double ub = columns.uppers[col];
    return {col, HasLowerBound(key) && lb >= -infinity ? lb : -__builtin_inf(),
            HasUpperBound(key) && ub <= infinity ? ub : __builtin_inf()};
}

// RowActivityBounds over packed bounds: the same terms added in the same
// order, so the same sums.
void packedRowActivity(int32_t row, const PackedBounds* packed, const Matrix& rowMatrix, RowActivity& act) {
    const int64_t begin = rowMatrix.GetBegins()[row];
    const int32_t length = rowMatrix.GetStoredLength(row);
    const int32_t* cols = rowMatrix.GetIndices() + begin;
    const double* vals = rowMatrix.GetValues() + begin;
    constexpr double inf = __builtin_inf();
    double maxActivity = 0.0, minActivity = 0.0;
    int32_t maxInfinite = 0, minInfinite = 0;
    // Infinite terms are counted, not added, so the finite rest stays usable when a single term is
    // infinite. For 2x - 3y with x in [0, 4] and y at least 1, the greatest activity is 8 - 3 = 5,
    // and the least is 0 with one infinite term.
    for (int32_t k = 0; k < length; ++k) {
        const double a = vals[k];
        const PackedBounds p = packed[cols[k]];
        if (a > 0.0) {
            if (p.value2 != inf) maxActivity += a * p.value2; else ++maxInfinite;
            if (p.value1 != -inf) minActivity += a * p.value1; else ++minInfinite;
        } else if (a < 0.0) {
            if (p.value1 != -inf) maxActivity += a * p.value1; else ++maxInfinite;
            if (p.value2 != inf) minActivity += a * p.value2; else ++minInfinite;
        }
    }
    act.maxActivity = maxActivity;
    act.maxInfinite = maxInfinite;
    act.minActivity = minActivity;
    act.minInfinite = minInfinite;
}

// Bounds beyond this count as infinite in the propagation.
constexpr double kInfinity = 1e15;
// A bound that moves by less than this is no tightening worth relaxing.
constexpr double kSignificantMove = 0.001;
// How far mode 1 gives a tightened bound back.
constexpr double kModeOneRelaxation = 0.1;
// Widths of the random relaxation by the column's number of entries.
constexpr double kRelaxationWidth[] = {3.6, 3.0, 2.6, 2.2, 2.0, 1.6, 1.2, 1.0, 0.5, 0.01, 1e-4};
// A range narrower than this can be closed to a fixed column, and a value this near a bound counts
// as lying on it.
constexpr double kFixWidth = 1e-12;

// The comparison is exact, so the smallest move makes a column differ from the reference, and the
// number stored behind a missing bound takes part too.
bool sameBounds(uint8_t ka, double la, double ua, uint8_t kb, double lb, double ub) {
    return ka == kb && la == lb && ua == ub;
}

}  // namespace

// Solves each row for column j with the other columns at their extreme activity. The activities
// and infinite counts must belong to the current column bounds, because the column's own term is
// taken out again with those bounds. A side that no row bounds keeps row -1 and the value -1e50 or
// 1e50.
void PresolveImpliedColumnBounds(int32_t j, const double* minActivity, const double* maxActivity,
                                 const int32_t* minInfinite, const int32_t* maxInfinite, int32_t* lowerRow,
                                 int32_t* upperRow, double* impliedLower, double* impliedUpper,
                                 PresolveWorkWrapper& w, bool) {
    // The matrices are flushed whenever a pass reads them, so the stored
    // column holds every entry.
    *impliedLower = -1e50;
    *impliedUpper = 1e50;
    *lowerRow = *upperRow = -1;
    const RowColData& rows = *w.rowData;
    const RowColData& cols = *w.colData;
    const uint8_t key = cols.GetBoundKeys()[j];
    const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
    const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
    const Matrix& m = *w.colMatrix;
    const int64_t b = m.GetBegins()[j];
    const auto lower = [&](double c, int32_t i) {
        // The first candidate gets in whatever its value. After that only a strictly better one
        // wins, so among equal candidates the earliest row in the column stays recorded.
        if (*lowerRow < 0 || c > *impliedLower) *impliedLower = c, *lowerRow = i;
    };
    const auto upper = [&](double c, int32_t i) {
        if (*upperRow < 0 || c < *impliedUpper) *impliedUpper = c, *upperRow = i;
    };
    for (int32_t e = 0; e < m.GetLengths()[j]; ++e) {
        const int32_t i = m.GetIndices()[b + e];
        const double a = m.GetValues()[b + e];
        const uint8_t rk = rows.GetBoundKeys()[i];
        // A free row has no side that could imply a bound, and a zero coefficient must not reach
        // the divisions below.
        if (rk == VnlBndFr || a == 0.0) continue;
        // Each formula below needs its infinite count to be 0, or 1 when the column itself is the
        // infinite term. With two or more in both activities none applies.
        if (minInfinite[i] > 1 && maxInfinite[i] > 1) continue;
        const double L = rows.GetLowerBounds()[i], U = rows.GetUpperBounds()[i];
        if (a > 0) {
            if (HasLowerBound(rk)) {
                // Adding u takes the column's own term out of the greatest activity. For 2x + y >=
                // 5 with x <= 4 and y <= 3 that activity is 11, so x >= (5 - 11) / 2 + 4 = 1.
                if (hasUp && maxInfinite[i] == 0) lower((L - maxActivity[i]) / a + u, i);
                else if (!hasUp && maxInfinite[i] == 1) lower((L - maxActivity[i]) / a, i);
            }
            if (HasUpperBound(rk)) {
                if (hasLo && minInfinite[i] == 0) upper((U - minActivity[i]) / a + l, i);
                else if (!hasLo && minInfinite[i] == 1) upper((U - minActivity[i]) / a, i);
            }
        } else {
            // Dividing by a negative coefficient turns the inequality round, so the row's lower
            // side now gives an upper bound. The column enters the greatest activity at its lower
            // bound, hence l instead of u.
            if (HasLowerBound(rk)) {
                if (hasLo && maxInfinite[i] == 0) upper((L - maxActivity[i]) / a + l, i);
                else if (!hasLo && maxInfinite[i] == 1) upper((L - maxActivity[i]) / a, i);
            }
            if (HasUpperBound(rk)) {
                if (hasUp && minInfinite[i] == 0) lower((U - minActivity[i]) / a + u, i);
                else if (!hasUp && minInfinite[i] == 1) lower((U - minActivity[i]) / a, i);
            }
        }
    }
}

// A negative startRows starts from all rows, otherwise the first startRows entries of the queue
// are the start. changedCount is raised but not reset, so the caller must set it first. After an
// infeasible end the bounds are the reference's again, while changedList and directionMarks keep
// what was recorded until then.
void PresolveBoundShift(Env* env, int32_t startRows, int32_t* queue, int32_t* changedCount, int32_t* changedList,
                        int32_t* directionMarks, int32_t rows, int32_t cols, const RowColData* referenceRows,
                        const RowColData* referenceCols, RowColData* workRows, RowColData* workCols,
                        const Matrix* colMatrix, const Matrix* rowMatrix, MipSolution* solution, int32_t workFactor,
                        int32_t mode, double tol, bool integerRounding) {
    // Done before the early return, so that the marks are cleared even when there are no columns
    // to work on.
    if (directionMarks) std::fill(directionMarks, directionMarks + rows, 0);
    if (rows <= 0 || cols <= 0) return;
    SmartPtr<int32_t> rowMark(*env, PoolRows, kFile, 101);
    SmartPtr<int32_t> colStamp(*env, PoolColumns, kFile, 102);
    SmartPtr<int32_t> colListed(*env, PoolColumns, kFile, 103);
    SmartPtr<int32_t> rowChanged(*env, PoolColumns, kFile, 104);
    SmartPtr<int32_t> colMoved(*env, PoolColumns, kFile, 105);
    std::fill(rowMark.Get(), rowMark.Get() + rows, 0);
    std::fill(colStamp.Get(), colStamp.Get() + cols, 0);
    // Visit stamps start at 1, so zero matches no visit and the array needs no clearing between
    // rows.
    std::fill(colMoved.Get(), colMoved.Get() + cols, 0);
    std::fill(colListed.Get(), colListed.Get() + cols, 0);

    int32_t count = startRows < 0 ? rows : startRows;
    if (startRows < 0)
        for (int32_t i = 0; i < rows; ++i) queue[i] = i;
    // The mark is 1 while a row waits in the queue. With distinct start rows no row is ever queued
    // twice, and the queue never needs more than rows entries.
    for (int32_t p = 0; p < count; ++p) rowMark[queue[p]] = 1;

    // These pointers write straight into the arrays of workCols without going through its setters,
    // which is why all columns are set once more at the end.
    ColumnBoundArrays bounds{workCols->GetTypes(), workCols->EditBoundKeys(), workCols->EditLowerBounds(),
                             workCols->EditUpperBounds()};
    const uint8_t* rowKeys = workRows->GetBoundKeys();
    const double* rowLower = workRows->GetLowerBounds();
    const double* rowUpper = workRows->GetUpperBounds();
    // The packed reach of every column, renewed at each tightening: most
    // entries of a visited row are skipped on it alone.
    SmartPtr<double> colReach(*env, PoolColumns, kFile, 106);
    SmartPtr<PackedBounds> packed(*env, PoolColumns, kFile, 107);
    for (int32_t j = 0; j < cols; ++j) {
        colReach[j] = TighteningReach(j, kInfinity, bounds, integerRounding);
        packed[j] = packBounds(j, kInfinity, bounds);
    }
    // The product is formed in 64 bits, so it cannot overflow. With 1000 rows and a factor of 10
    // at most 10000 rows are visited; free rows taken from the queue do not count.
    const int64_t maxVisits = static_cast<int64_t>(rows) * workFactor;
    int64_t visits = 0;
    int32_t changes = 0, infeasible = 0, stamp = 0;
    bool tightened = false;
    LcgRandom& random = env->GetRandom();
    while (count > 0 && visits < maxVisits && infeasible == 0) {
        const double u = random.NextDouble();
        // The clamp keeps the position valid even if the product reaches count. With 5 rows
        // waiting and a draw of 0.5, position 2 is taken, swapped with the last and removed
        // without shifting the others.
        const int32_t p = std::clamp(static_cast<int32_t>(count * u), 0, count - 1);
        std::swap(queue[p], queue[count - 1]);
        const int32_t i = queue[--count];
        // Cleared when the row leaves the queue, so that a tightening from another row can queue
        // it again.
        rowMark[i] = 0;
        const uint8_t rk = rowKeys[i];
        if (rk == VnlBndFr) continue;
        ++visits;
        RowActivity act;
        packedRowActivity(i, packed.Get(), *rowMatrix, act);
        // Taking one column out still leaves an infinite term in both activities, so no entry of
        // this row can yield a bound.
        if (act.maxInfinite >= 2 && act.minInfinite >= 2) continue;
        const RowSides sides{HasLowerBound(rk), HasUpperBound(rk), rowLower[i], rowUpper[i]};
        // The row misses its lower side even at its greatest activity. The margin has a relative
        // and an absolute part: with tol 1e-6 and a lower side of 10 the limit is 9.9999, so an
        // activity of 9.9 is infeasible while 9.99995 passes.
        if (act.maxInfinite == 0 && sides.hasLower &&
            act.maxActivity + 1e-8 * std::fabs(act.maxActivity) < sides.lower - 100 * tol) {
            infeasible = 1;
            break;
        }
        if (act.minInfinite == 0 && sides.hasUpper &&
            sides.upper + 100 * tol < act.minActivity - 1e-8 * std::fabs(act.minActivity)) {
            infeasible = 1;
            break;
        }
        ++stamp;
        int32_t rowCount = 0;
        ChangedColumns changed{&rowCount, rowChanged.Get(), colStamp.Get(), stamp};
        const int64_t b = rowMatrix->GetBegins()[i];
        const int32_t length = rowMatrix->GetStoredLength(i);
        // Most entries cannot tighten: a quick test on the row's slack skips
        // them; the slack is taken again after every tightening.
        RowSlack slack(act, sides, kInfinity);
        if (slack.Idle()) continue;
        bool open = slack.HasOpenSide();
        double bar = slack.Bar();
        const double* rowValues = rowMatrix->GetValues() + b;
        const int32_t* rowIndices = rowMatrix->GetIndices() + b;
        for (int32_t e = 0; e < length; ++e) {
            const double a = rowValues[e];
            if (a == 0.0) continue;
            const int32_t j = rowIndices[e];
            // A row with an open side takes the test that looks at the column's bounds. Otherwise
            // the column's stored reach is held against one number for the whole row.
            if (open ? !MayTightenFromRowEntry(j, a, kInfinity, bounds, slack, integerRounding)
                     : !MayTightenFromReach(a, colReach[j], bar))
                continue;
            // The old bounds are saved because the tightening overwrites them in place, and both
            // the requeueing and the direction marks compare against them.
            const double lowerBefore = bounds.lowers[j], upperBefore = bounds.uppers[j];
            const uint8_t keyBefore = bounds.keys[j];
            bool fromLower = false, fromUpper = false;
            if (TightenFromRowEntry(changed, j, a, tol, changes, infeasible, fromLower, fromUpper, kInfinity, bounds,
                                    act, sides, integerRounding) != 0)
                break;
            // Both cached values must follow each change of the bounds. A stale reach could skip a
            // column that can tighten, and a stale packed record would give later rows a wrong
            // activity.
            colReach[j] = TighteningReach(j, kInfinity, bounds, integerRounding);
            packed[j] = packBounds(j, kInfinity, bounds);
            if (fromLower || fromUpper) {
                slack = RowSlack(act, sides, kInfinity);
                open = slack.HasOpenSide();
                bar = slack.Bar();
                // A bound that moved by less than the tolerance, relative to
                // its size, changes no other row's activity by more than the
                // tolerance allows for: its rows are not looked at again for
                // it (the bound stays as tightened).
                // A bound where there was none always counts.
                const auto far = [&](double before, double now) {
                    // With tol 1e-6 a bound going from 1000 to 1000.0005 stays within the allowed
                    // 0.001 and wakes no row, while a move to 1000.01 does.
                    return std::fabs(now - before) > tol * std::max(1.0, std::fabs(now));
                };
                const uint8_t keyNow = bounds.keys[j];
                const bool lowerMoved = HasLowerBound(keyBefore) ? far(lowerBefore, bounds.lowers[j])
                                                                 : HasLowerBound(keyNow);
                const bool upperMoved = HasUpperBound(keyBefore) ? far(upperBefore, bounds.uppers[j])
                                                                 : HasUpperBound(keyNow);
                if (lowerMoved || upperMoved) colMoved[j] = stamp;
            }
            if (directionMarks && (fromLower || fromUpper)) {
                const bool upperMoved = bounds.uppers[j] != upperBefore || (!HasUpperBound(keyBefore) &&
                                                                           HasUpperBound(bounds.keys[j]));
                const bool lowerMoved = bounds.lowers[j] != lowerBefore || (!HasLowerBound(keyBefore) &&
                                                                           HasLowerBound(bounds.keys[j]));
                // The mark belongs to the row that did the tightening: 1 if it has only raised
                // lower bounds, -1 if only lowered upper bounds, 2 once it has done both. Here any
                // change counts, however small.
                int32_t& mark = directionMarks[i];
                if (upperMoved) mark = mark == 0 ? -1 : mark == 1 ? 2 : mark;
                if (lowerMoved) mark = mark == 0 ? 1 : mark == -1 ? 2 : mark;
            }
        }
        // The columns of this row are no longer listed, since the restore below runs over all
        // columns and not over the list.
        if (infeasible != 0) break;
        for (int32_t k = 0; k < rowCount; ++k) {
            const int32_t j = rowChanged[k];
            tightened = true;
            // Several rows may tighten the same column; the flag lets it into changedList once per
            // call.
            if (!colListed[j]) {
                colListed[j] = 1;
                changedList[(*changedCount)++] = j;
            }
            if (colMoved[j] != stamp) continue;
            const int64_t cb = colMatrix->GetBegins()[j];
            const int32_t cl = colMatrix->GetStoredLength(j);
            for (int32_t e = 0; e < cl; ++e) {
                const int32_t r = colMatrix->GetIndices()[cb + e];
                // The visited row is not queued for its own changes, a waiting row needs no second
                // place, and a free row could tighten nothing.
                if (r == i || rowMark[r] || rowKeys[r] == VnlBndFr) continue;
                rowMark[r] = 1;
                queue[count++] = r;
            }
        }
    }

    if (infeasible != 0) {
        // Nothing of the propagation stays: the caller sees its data as the
        // reference holds them.
        for (int32_t i = 0; i < rows; ++i) {
            workRows->SetBoundKey(i, referenceRows->GetBoundKeys()[i]);
            workRows->SetLowerBound(i, referenceRows->GetLowerBounds()[i]);
            workRows->SetUpperBound(i, referenceRows->GetUpperBounds()[i]);
        }
        for (int32_t j = 0; j < cols; ++j) {
            workCols->SetBoundKey(j, referenceCols->GetBoundKeys()[j]);
            workCols->SetLowerBound(j, referenceCols->GetLowerBounds()[j]);
            workCols->SetUpperBound(j, referenceCols->GetUpperBounds()[j]);
        }
    } else if (tightened) {
        const uint8_t* refKeys = referenceCols->GetBoundKeys();
        const double* refLower = referenceCols->GetLowerBounds();
        const double* refUpper = referenceCols->GetUpperBounds();
        uint8_t* keys = bounds.keys;
        double* lo = bounds.lowers;
        double* up = bounds.uppers;
        for (int32_t p = 0; p < *changedCount; ++p) {
            const int32_t j = changedList[p];
            if (sameBounds(keys[j], lo[j], up[j], refKeys[j], refLower[j], refUpper[j])) continue;
            const uint8_t rk = refKeys[j];
            const double l0 = refLower[j], u0 = refUpper[j];
            // Mode 0 keeps the tightened bounds, mode 1 gives back a fixed amount and any other
            // mode a random one. Only modes 0 and 1 turn a collapsed range into a fixed column.
            if (mode == 0) {
                if (keys[j] == VnlBndRa && up[j] - lo[j] < kFixWidth) {
                    keys[j] = VnlBndFx;
                    // A lower bound that still equals the reference is kept to the last digit;
                    // otherwise both sides take the upper value.
                    if (lo[j] == l0)
                        up[j] = lo[j];
                    else
                        lo[j] = up[j];
                }
            } else if (mode == 1) {
                if (keys[j] == VnlBndRa && rk != VnlBndFx) {
                    bool relax = false;
                    if (rk == VnlBndRa) {
                        // Both sides have moved: a reference of [0, 10] tightened to [2, 5] opens
                        // again to [1.9, 5.1].
                        if (lo[j] - l0 > kSignificantMove && u0 - up[j] > kSignificantMove) {
                            relax = true;
                        } else if (std::fabs(u0) != std::fabs(l0)) {
                            // Otherwise the side whose reference bound is larger in magnitude
                            // decides for both. With reference [0, 10], a range of [0, 5] becomes
                            // [0, 5.1], but [2, 10] stays because its upper side has not moved.
                            // Equal magnitudes give no relaxation.
                            const double d = std::fabs(u0) < std::fabs(l0) ? lo[j] - l0 : u0 - up[j];
                            relax = d > kSignificantMove;
                        }
                    } else if (rk == VnlBndLo) {
                        relax = lo[j] - l0 > kSignificantMove;
                    } else if (rk == VnlBndUp) {
                        relax = u0 - up[j] > kSignificantMove;
                    }
                    if (relax) {
                        up[j] += kModeOneRelaxation;
                        // What is given back never passes a reference bound; a side that the
                        // reference leaves open has no such stop.
                        if (HasUpperBound(rk)) up[j] = std::min(up[j], u0);
                        lo[j] -= kModeOneRelaxation;
                        if (HasLowerBound(rk)) lo[j] = std::max(lo[j], l0);
                    } else if (up[j] - lo[j] < kFixWidth) {
                        keys[j] = VnlBndFx;
                        lo[j] = up[j];
                    }
                } else if (rk == VnlBndLo) {
                    // With a reference bound of 0, a tightened 3 goes back to 2.9, and 0.05 goes
                    // back to 0 and not below it.
                    if (lo[j] - l0 > kSignificantMove) lo[j] = std::max(l0, lo[j] - kModeOneRelaxation);
                } else if (rk == VnlBndUp) {
                    if (u0 - up[j] > kSignificantMove) up[j] = std::min(u0, up[j] + kModeOneRelaxation);
                }
            } else if (keys[j] == VnlBndRa && rk != VnlBndFx) {
                const int32_t n = colMatrix->GetStoredLength(j);
                // The more entries a column has, the less it is opened, and ten or more entries
                // share the last width. With 3 entries the width is 2.2 and a draw of 0.5 gives
                // delta = 1.25 * 2.2 = 2.75, so [4, 5] in a reference of [0, 10] becomes [1.25,
                // 7.75].
                const double width = kRelaxationWidth[std::min(n, 10)];
                const double delta = (1 + 0.5 * random.NextDouble()) * width;
                // Where the reference has no bound to stop at, only a tenth of delta is given:
                // with the same numbers 5 becomes 5.275.
                up[j] = HasUpperBound(rk) ? std::min(u0, up[j] + delta) : up[j] + 0.1 * delta;
                lo[j] = HasLowerBound(rk) ? std::max(l0, lo[j] - delta) : lo[j] - 0.1 * delta;
            }
        }
        // This has to follow the relaxation, so that a column marked at a bound takes that bound's
        // final value and a column that was closed above gets the fixed status.
        if (solution && solution->GetKind() != MipSolution::DualOnly) {
            int8_t* kx = solution->GetKx();
            double* xx = solution->GetXx();
            for (int32_t p = 0; p < *changedCount; ++p) {
                const int32_t j = changedList[p];
                if (sameBounds(keys[j], lo[j], up[j], refKeys[j], refLower[j], refUpper[j])) continue;
                switch (kx[j]) {
                    case VnlStaLo:
                        if (keys[j] == VnlBndFx) kx[j] = VnlStaFx;
                        xx[j] = lo[j];
                        break;
                    case VnlStaUp:
                        if (keys[j] == VnlBndFx) {
                            kx[j] = VnlStaFx;
                            xx[j] = lo[j];
                        } else {
                            xx[j] = up[j];
                        }
                        break;
                    case VnlStaSb:
                        if (keys[j] == VnlBndFx) {
                            kx[j] = VnlStaFx;
                            xx[j] = lo[j];
                        } else {
                            // A value on or beyond a new bound is put on it and takes its status.
                            // With bounds [2, 5] a value of 1 becomes 2 at lower, 7 becomes 5 at
                            // upper, and 3 stays as it is.
                            if (HasLowerBound(keys[j]) && xx[j] <= lo[j] + kFixWidth) kx[j] = VnlStaLo, xx[j] = lo[j];
                            if (HasUpperBound(keys[j]) && up[j] - kFixWidth <= xx[j]) kx[j] = VnlStaUp, xx[j] = up[j];
                        }
                        break;
                    default:
                        break;
                }
            }
        }
    }
    if (infeasible == 0) {
        // The arrays were written directly: their interleaved elements
        // follow.
        for (int32_t j = 0; j < cols; ++j) {
            workCols->SetBoundKey(j, bounds.keys[j]);
            workCols->SetLowerBound(j, bounds.lowers[j]);
            workCols->SetUpperBound(j, bounds.uppers[j]);
        }
    }
    for (int32_t p = 0; p < count; ++p) rowMark[queue[p]] = 0;
}

}  // namespace mipsolver

namespace mipsolver {

namespace {

// Values beyond this are no finite bound or activity.
constexpr double kFiniteLimit = 1e10;
// Written for a bound the key lacks when a column is mirrored. It lies beyond kFiniteLimit, so it
// cannot pass for a finite bound.
constexpr double kMissingBound = 1e30;

// Stable sort that takes no temporary buffer for the short lists most rows
// give (std::stable_sort always asks for one); any stable sort yields the
// same order.
template <class T, class Less>
void stableSortSmall(std::vector<T>& v, Less less) {
    constexpr size_t kInsertionLimit = 32;
    if (v.size() > kInsertionLimit) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    for (size_t i = 1; i < v.size(); ++i) {
        T item = v[i];
        size_t j = i;
        // The strict comparison stops at an equal item, so ties keep their order: ratios -1, -3,
        // -1 at positions 0, 1, 2 come out as positions 1, 0, 2.
        for (; j > 0 && less(item, v[j - 1]); --j) v[j] = v[j - 1];
        v[j] = item;
    }
}

// One phase of the row dual fixing. `decreasing` is the second phase:
// candidates that use the row by moving down.
void rowDualFixingPhase(bool decreasing, double rhs, const int32_t* flags, double* costs, uint8_t* keys,
                        double* lowers, double* uppers, int32_t count, const double* coefficients, int32_t* changes,
                        int32_t* counters, bool* infeasible, bool allowImpliedUpper, double tolA, double tolF,
                        double tolC, std::vector<double>& a, std::vector<uint8_t>& flipped,
                        std::vector<std::pair<double, int32_t>>& order) {
    // The work arrays are filled afresh for each phase, while costs, keys and bounds are the
    // caller's own arrays and are edited in place.
    a.assign(coefficients, coefficients + count);
    flipped.assign(static_cast<size_t>(count), 0);
    order.clear();
    // J is the least and K the greatest activity of the other columns. Candidates enter both at
    // their lower bounds and are moved up one by one in the loop over the sorted order. infJ and
    // infK count the terms left out as infinite.
    double J = 0.0, K = 0.0;
    int32_t infJ = 0, infK = 0;
    // Replaces x by -x: cost, coefficient and bounds change sign and the bounds trade places, so
    // an upper bound of -2 becomes a lower bound of 2. This lets the loop treat every candidate as
    // one that starts at a nonnegative lower bound. Doing it twice restores the column, except
    // that the number behind a missing bound ends as plus or minus 1e30.
    const auto flip = [&](int32_t k) {
        costs[k] = -costs[k];
        const double l = HasLowerBound(keys[k]) ? lowers[k] : -kMissingBound;
        const double u = HasUpperBound(keys[k]) ? uppers[k] : kMissingBound;
        lowers[k] = -u;
        uppers[k] = -l;
        if (keys[k] == VnlBndLo) keys[k] = VnlBndUp;
        else if (keys[k] == VnlBndUp) keys[k] = VnlBndLo;
        a[k] = -a[k];
        flipped[k] = 1;
    };
    // The counts never fall, so once both are positive no test below can decide anything. The scan
    // stops early, and the candidate loop is skipped by the same condition.
    for (int32_t k = 0; k < count && !(infJ > 0 && infK > 0); ++k) {
        const uint8_t key = keys[k];
        const double c = costs[k], ak = a[k];
        bool candidate = false;
        if (flags[k] == 1 && key != VnlBndFx && key != VnlBndFr) {
            const bool hasLo = key == VnlBndLo || key == VnlBndRa;
            const bool hasUp = key == VnlBndUp || key == VnlBndRa;
            const bool lowerInRange = hasLo && lowers[k] >= 0 && lowers[k] < kFiniteLimit;
            const bool upperInRange = hasUp && uppers[k] <= 0 && uppers[k] > -kFiniteLimit;
            if (!decreasing) {
                // Raising such a column lowers the cost but uses up the row, like an item put into
                // a knapsack.
                if (ak > tolA && c < -tolC && lowerInRange) candidate = true;
                else if (ak < -tolA && c > tolC && upperInRange) flip(k), candidate = true;
            } else {
                // Here raising the column adds cost but makes room in the row, so the question is
                // which columns the row needs at their upper bounds.
                if (ak < -tolA && c > tolC && lowerInRange) candidate = true;
                else if (ak > tolA && c < -tolC && upperInRange) flip(k), candidate = true;
            }
        }
        if (candidate) {
            // Cost per unit of row activity: a cost of -3 with coefficient 2 gives -1.5. Mirroring
            // changes both signs and leaves the ratio as it was.
            order.emplace_back(costs[k] / a[k], k);
            J += a[k] * lowers[k];
            K += a[k] * lowers[k];
            continue;
        }
        const bool hasLo = HasLowerBound(keys[k]) && lowers[k] > -kFiniteLimit;
        const bool hasUp = HasUpperBound(keys[k]) && uppers[k] < kFiniteLimit;
        if (a[k] > 0) {
            if (hasLo) J += a[k] * lowers[k]; else ++infJ;
            if (hasUp) K += a[k] * uppers[k]; else ++infK;
        } else if (a[k] < 0) {
            if (hasUp) J += a[k] * uppers[k]; else ++infJ;
            if (hasLo) K += a[k] * lowers[k]; else ++infK;
        }
    }
    // J counts the candidates already taken at their upper bounds, which
    // is where the dual argument puts them, not where the row must have
    // them; the least activity of the row counts them where their bounds
    // now allow.
    double least = J;
    if (!order.empty() && (infJ == 0 || infK == 0)) {
        // The best candidate must come first. The first phase starts with the greatest saving per
        // unit (-1.5 before -1), the second with the cheapest room (-0.5 before -2).
        if (decreasing)
            stableSortSmall(order, [](const auto& x, const auto& y) { return x.first > y.first; });
        else
            stableSortSmall(order, [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [ratio, k] : order) {
            (void)ratio;
            const double A = decreasing ? -std::fabs(a[k]) : std::fabs(a[k]);
            const double l = lowers[k];
            if (keys[k] == VnlBndLo) {
                // A candidate without an upper bound could take any amount, so neither it nor the
                // worse ones after it can be decided unless the row supplies a limit. That limit
                // needs a finite least activity.
                if (decreasing || !allowImpliedUpper || infJ > 0) break;
                // The room left by the others at J, turned into a bound. For 2x + y <= 10 with
                // costs -3 and -1, x >= 0 and y in [0, 4], x comes first and gets u = 10 / 2 = 5.
                // It is then fixed there, J and K rise to 10, and y, finding no room, is fixed at
                // 0.
                double u = (rhs - J + A * l) / A;
                if (u < l - tolF) {
                    // Only a row that cannot hold the candidate at its lower
                    // bound with every other column at its least is
                    // infeasible. Otherwise the better candidates before it
                    // take all the room at their upper bounds, and the
                    // candidate stays at its lower bound.
                    if ((rhs - least + A * l) / A < l - tolF) {
                        // The crossed bounds stay in the caller's arrays together with the
                        // infeasible flag.
                        keys[k] = VnlBndRa;
                        uppers[k] = u;
                        *infeasible = true;
                        break;
                    }
                    u = l;
                }
                keys[k] = VnlBndRa;
                uppers[k] = u;
                if (u - l <= tolF) {
                    keys[k] = VnlBndFx;
                    lowers[k] = u;
                }
                ++counters[k];
                ++*changes;
            } else if (keys[k] != VnlBndRa && keys[k] != VnlBndFx) {
                // Candidates are taken only with a lower bound or a range, so any other key at
                // this point is an internal error.
                ThrowExc(VnlRetPosBug);
            }
            const double u = uppers[k];
            const double lo = lowers[k];
            if (!decreasing) {
                // K holds this candidate at its lower bound. If the row still has room with the
                // upper bound put in its place and the other columns at their greatest, nothing
                // keeps the candidate from going up.
                if (infK == 0 && A * u <= rhs - K + A * lo + tolF) {
                    keys[k] = VnlBndFx, lowers[k] = u, ++counters[k], ++*changes;
                } else if (infJ == 0 && rhs <= J + tolF) {
                    // The better candidates and the least of the other columns already fill the
                    // row, so this one stays down.
                    keys[k] = VnlBndFx, uppers[k] = lo, ++counters[k], ++*changes;
                }
            } else {
                // A is negative here. If the row still reaches rhs with this column up and the
                // other columns at their least, its full help is needed and it is fixed up. If
                // even K stays within rhs, no help is needed and it is fixed down.
                if (infJ == 0 && A * u >= rhs - J + A * lo - tolF) {
                    keys[k] = VnlBndFx, lowers[k] = u, ++counters[k], ++*changes;
                } else if (infK == 0 && rhs >= K - tolF) {
                    keys[k] = VnlBndFx, uppers[k] = lo, ++counters[k], ++*changes;
                }
            }
            // lo was read before the fixing. lowers[k] may by now equal the upper bound, and using
            // it would make the step zero. For x in the example above the step is 2 * 5 - 2 * 0 =
            // 10.
            const double taken = A * uppers[k] - A * lo;
            J += taken;
            K += taken;
            // Fixed at its upper bound, the candidate's least is there too
            // (fixed at its lower bound it takes nothing).
            if (keys[k] == VnlBndFx) least += taken;
        }
    }
    // Reached from every exit of the loop above, the infeasible one included, so the caller gets
    // each column back in its own sign.
    for (int32_t k = 0; k < count; ++k)
        if (flipped[k]) {
            const uint8_t key = keys[k];
            flip(k);
            if (key == VnlBndFx) keys[k] = VnlBndFx;
        }
}

}  // namespace

void PresolveRowDualFixing(Env* env, double rhs, const int32_t* candidateFlags, double* costs, uint8_t* keys,
                           double* lowers, double* uppers, int32_t count, const double* coefficients,
                           int32_t* changeCount, int32_t* changeCounters, bool* infeasible, bool allowImpliedUpper,
                           double tolCoefficient, double tolFix, double tolCost) {
    // The work vectors live for this call only. A caller that goes through many rows can keep one
    // scratch and use the other overload, with the same result.
    RowDualFixingScratch scratch;
    PresolveRowDualFixing(env, rhs, candidateFlags, costs, keys, lowers, uppers, count, coefficients, changeCount,
                          changeCounters, infeasible, allowImpliedUpper, tolCoefficient, tolFix, tolCost, scratch);
}

// Keys and bounds are edited in place, and costs come back unchanged. changeCount counts steps,
// not columns: a column that first gets an implied upper bound and is then fixed counts twice, in
// its changeCounters entry too.
void PresolveRowDualFixing(Env*, double rhs, const int32_t* candidateFlags, double* costs, uint8_t* keys,
                           double* lowers, double* uppers, int32_t count, const double* coefficients,
                           int32_t* changeCount, int32_t* changeCounters, bool* infeasible, bool allowImpliedUpper,
                           double tolCoefficient, double tolFix, double tolCost, RowDualFixingScratch& scratch) {
    *changeCount = 0;
    *infeasible = false;
    std::fill(changeCounters, changeCounters + count, 0);
    rowDualFixingPhase(false, rhs, candidateFlags, costs, keys, lowers, uppers, count, coefficients, changeCount,
                       changeCounters, infeasible, allowImpliedUpper, tolCoefficient, tolFix, tolCost,
                       scratch.coefficients, scratch.flipped, scratch.order);
    // Only the first phase can raise this flag. The second must not run on the crossed bounds it
    // leaves.
    if (*infeasible) return;
    // Starts from the bounds the first phase left, so what was tightened there already enters
    // these activities, and the counters go on from their values.
    rowDualFixingPhase(true, rhs, candidateFlags, costs, keys, lowers, uppers, count, coefficients, changeCount,
                       changeCounters, infeasible, allowImpliedUpper, tolCoefficient, tolFix, tolCost,
                       scratch.coefficients, scratch.flipped, scratch.order);
}

}  // namespace mipsolver
