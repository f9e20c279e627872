/*
 * Records a batch of changed matrix coefficients and can put the old ones back. Apply copies the
 * caller's parallel arrays and writes the new values into the column matrix, where a new value of
 * zero goes through SetCoefficient. Postsolve restores the old values in both matrices, re-inserts
 * entries that are no longer stored, resets the row bounds and then corrects row activities and
 * statuses in the solutions. Both directions work on a sorted copy of the changes, so the recorded
 * arrays keep their original order, which the bound restoration relies on.
 */
#include "presolve/PresolveTightCoeff.h"

#include <algorithm>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

// Gathers the parallel arrays into one sortable list, each item with its position k in the record.
// The list is allocated through the record's env, which must therefore be set first.
MemVector<TightCoeffChange> changesOf(const PresolveTightCoeff& r) {
    MemVector<TightCoeffChange> list = presolveVector<TightCoeffChange>(r.env);
    list.resize(r.rows.size());
    for (size_t k = 0; k < r.rows.size(); ++k)
        list[k] = {static_cast<int32_t>(k), r.rows[k],         r.columns[k],     r.oldValues[k],
                   r.newValues[k],          r.oldRowLowers[k], r.oldRowUppers[k]};
    return list;
}

// The changes, sorted by major vector and then minor index, one major vector
// at a time: fn(first, end, major vector) with the vector's entries sorted.
template <class Major, class F>
void byVector(MemVector<TightCoeffChange>& list, Matrix& m, Major majorOf, F&& fn) {
    // One buffer serves the sorting of all the vectors visited. The list must already be sorted by
    // the same major index, or a vector would come up in several separate groups.
    MemVector<IdxPair<double>> buffer{MemStl<IdxPair<double>>(&m.GetEnv()->GetMemory()->Manager(), m.GetModule())};
    size_t a = 0;
    while (a < list.size()) {
        size_t b = a;
        const int32_t major = majorOf(list[a]);
        while (b < list.size() && majorOf(list[b]) == major) ++b;
        m.SortVector(major, buffer);
        fn(a, b, major);
        a = b;
    }
}

}  // namespace

PresolveTightCoeff::PresolveTightCoeff(Env* e)
    : PresolveAction(PresolveTypeTightCoeff),
      env(e),
      rows(presolveVector<int32_t>(e)),
      columns(presolveVector<int32_t>(e)),
      oldValues(presolveVector<double>(e)),
      newValues(presolveVector<double>(e)),
      oldRowLowers(presolveVector<double>(e)),
      oldRowUppers(presolveVector<double>(e)) {}

void PresolveTightCoeff::Apply(PresolveTightCoeff* record, int64_t n, const int32_t* rows, const int32_t* columns,
                               const double* oldValues, const double* newValues, const double* oldRowLowers,
                               const double* oldRowUppers, PresolveWorkWrapper& w) {
    record->env = w.env;
    const auto copy = [&](auto& to, const auto* from) { to.assign(from, from + n); };
    copy(record->rows, rows);
    copy(record->columns, columns);
    copy(record->oldValues, oldValues);
    copy(record->newValues, newValues);
    copy(record->oldRowLowers, oldRowLowers);
    copy(record->oldRowUppers, oldRowUppers);
    MemVector<TightCoeffChange> list = changesOf(*record);
    // Being stable, the sort leaves changes that compare equal in the order they were recorded.
    std::stable_sort(list.begin(), list.end(), CompareByColumn);
    Matrix& cm = *w.colMatrix;
    MemVector<int32_t> zeroed = presolveVector<int32_t>(w.env);
    byVector(
        list, cm, [](const TightCoeffChange& c) { return c.col; },
        [&](size_t a, size_t b, int32_t j) {
            const int64_t begin = cm.GetBegins()[j];
            const int64_t end = begin + cm.GetLengths()[j];
            int64_t p = begin;
            zeroed.clear();
            for (size_t k = a; k < b; ++k) {
                // Rows come ascending, so the cursor only moves forward.
                while (p < end && cm.GetIndices()[p] < list[k].row) ++p;
                // Each change must name an entry that is stored in the column; a missing one is an
                // internal error and throws. The cursor stays on a match, so it is still in place
                // if the next change has the same row.
                if (p == end || cm.GetIndices()[p] != list[k].row) ThrowExc(VnlRetPosBug);
                if (list[k].newValue == 0.0) {
                    cm.EditValues()[p] = 0.0;
                    zeroed.push_back(list[k].row);
                } else {
                    cm.EditValues()[p] = list[k].newValue;
                }
            }
            // Zeros are handed to SetCoefficient only after the walk, because the cursor p and the
            // limit end are positions taken before it and must not be used once entries may have
            // moved.
            for (auto it = zeroed.rbegin(); it != zeroed.rend(); ++it) cm.SetCoefficient(*it, j, 0.0, false);
        });
    w.engine->RecordReduction(PresolveTypeTightCoeff);
}

void PresolveTightCoeff::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    env = c.env;
    if (rows.empty()) return;
    MemVector<TightCoeffChange> list = changesOf(*this);
    MemVector<TightCoeffChange> reinsert = presolveVector<TightCoeffChange>(env);
    // Puts the old value back where the entry is still stored (searching
    // from the vector's end, the changes walked last to first); the rest is
    // re-inserted.
    const auto pass = [&](Matrix& m, auto majorOf, auto minorOf, bool collect) {
        byVector(list, m, majorOf, [&](size_t a, size_t b, int32_t major) {
            const int64_t begin = m.GetBegins()[major];
            int64_t p = begin + m.GetLengths()[major] - 1;
            for (size_t k = b; k-- > a;) {
                const TightCoeffChange& ch = list[k];
                // Apply accepts only changes to stored entries, so an old value of zero is treated
                // as an internal error.
                if (ch.oldValue == 0.0) ThrowExc(VnlRetPosBug);
                bool found = false;
                // A change to zero is not searched for; it counts as not found and goes to the
                // re-insertion list.
                if (ch.newValue != 0.0) {
                    while (p >= begin && m.GetIndices()[p] > minorOf(ch)) --p;
                    if (p >= begin && m.GetIndices()[p] == minorOf(ch)) {
                        m.EditValues()[p] = ch.oldValue;
                        found = true;
                    }
                }
                // Only one of the two passes collects, so a missing entry is listed once although
                // it is put into both matrices below. This relies on the two matrices storing the
                // same entries.
                if (collect && !found) reinsert.push_back(ch);
            }
        });
    };
    std::stable_sort(list.begin(), list.end(), CompareByColumn);
    pass(*c.colMatrix, [](const TightCoeffChange& ch) { return ch.col; },
         [](const TightCoeffChange& ch) { return ch.row; }, false);
    // The row pass needs the list grouped by row, as byVector handles runs of equal major index.
    std::stable_sort(list.begin(), list.end(), CompareByRow);
    pass(*c.rowMatrix, [](const TightCoeffChange& ch) { return ch.row; },
         [](const TightCoeffChange& ch) { return ch.col; }, true);
    if (!reinsert.empty()) {
        for (auto it = reinsert.rbegin(); it != reinsert.rend(); ++it) {
            // SetCoefficient takes the minor index before the major one, hence row, column here
            // and column, row for the row matrix. The insertions are completed by FlushPending
            // after the loop.
            c.colMatrix->SetCoefficient(it->row, it->col, it->oldValue, true);
            c.rowMatrix->SetCoefficient(it->col, it->row, it->oldValue, true);
        }
        c.colMatrix->FlushPending();
        c.rowMatrix->FlushPending();
    }
    // Walking back leaves each row with the bounds of its first change.
    RowColData& rowData = *c.rowData;
    // If a row was recorded twice, with upper bounds 10 and then 8, it is set to 8 first and ends
    // at 10. Sides that the row's key lacks are left alone.
    for (size_t k = rows.size(); k-- > 0;) {
        const uint8_t key = rowData.GetBoundKeys()[rows[k]];
        if (HasLowerBound(key)) rowData.SetLowerBound(rows[k], oldRowLowers[k]);
        if (HasUpperBound(key)) rowData.SetUpperBound(rows[k], oldRowUppers[k]);
    }
    // This comes after the bounds are back, since the statuses are judged against the restored
    // ones.
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3,
                    [&](MipSolution& s) { RestoreRowActivities(c, s); });
}

void PresolveTightCoeff::RestoreRowActivities(PostsolveContext& c, MipSolution& s) const {
    if (!HoldsPrimal(s)) return;
    double* xs = s.GetXs();
    const double* x = s.GetXxConst();
    int8_t* ks = s.GetKs();
    const RowColData& rowData = *c.rowData;
    const double tol = c.tolPrimal;
    for (size_t k = 0; k < rows.size(); ++k) {
        const int32_t i = rows[k];
        // Takes out the effect of the change on the row's value: if a coefficient went from 5 to 3
        // and the column is at 2, a value of 6 becomes 6 - (3 - 5) * 2 = 10. Several changes in
        // one row add up.
        xs[i] -= (newValues[k] - oldValues[k]) * x[columns[k]];
        if (ks[i] == VnlStaBa) continue;
        const uint8_t key = rowData.GetBoundKeys()[i];
        const double lo = rowData.GetLowerBounds()[i], up = rowData.GetUpperBounds()[i];
        bool off = false;
        // A row is off when its value lies inside its bounds by more than the tolerance. With a
        // lower bound 4, a value of 4.5 is off while 3.9 is not; a range must be away from both
        // ends, and a row with neither bound is off whatever its value.
        switch (key) {
            case VnlBndLo: off = xs[i] - lo > tol; break;
            case VnlBndUp: off = up - xs[i] > tol; break;
            case VnlBndRa:
            case VnlBndFx: off = xs[i] - lo > tol && up - xs[i] > tol; break;
            default: off = true; break;
        }
        if (off) ks[i] = VnlStaSb;
    }
}

}  // namespace mipsolver
