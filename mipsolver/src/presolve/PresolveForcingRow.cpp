#include "presolve/PresolveForcingRow.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// The bound a column of the row goes to: the one that maximises (or
// minimises) its term. A zero coefficient leaves the choice free; the lower
// bound is taken when there is one.
bool fixAtLower(double a, bool atMaximum, uint8_t key) {
    if (a > 0) return !atMaximum;
    if (a < 0) return atMaximum;
    return HasLowerBound(key) || key == VnlBndFr;
}

}  // namespace

void PresolveForcingRow::Apply(PresolveForcingRow* record, int32_t row, bool atMaximum, PresolveStatistics* stats,
                               PresolveWorkWrapper& w, bool updateActivities) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    MipSolution* kept = w.solution;
    const bool hot = w.engine->IsHotstartPrimal() && w.hasSolution && kept && HoldsPrimal(*kept);
    record->row = row;
    record->atMaximum = atMaximum;
    record->rowKey = rows.GetBoundKeys()[row];
    record->rowLower = rows.GetLowerBounds()[row];
    record->rowUpper = rows.GetUpperBounds()[row];
    record->rowCost = rows.GetCosts()[row];
    record->fixedCount = 0;
    record->rowFreed = false;

    const auto fix = [&](int32_t j, double a) {
        const uint8_t key = cols.GetBoundKeys()[j];
        PresolveFixVariable* nested = w.engine->NewFixVariable();
        PresolveFixVariable::Apply(nested, j, stats, w, true, updateActivities, key, cols.GetLowerBounds()[j],
                                   cols.GetUpperBounds()[j], fixAtLower(a, atMaximum, key), false, false);
        w.engine->PushNested(nested);
        ++record->fixedCount;
    };

    // The fixings change the row's storage only through counts; its entries
    // stay where they are.
    const Matrix& m = *w.rowMatrix;
    const int64_t begin = m.GetBegins()[row];
    const int32_t length = m.GetLengths()[row];
    int32_t keptBasic = 0, keptColumn = -1;
    double keptCoefficient = 0.0;
    for (int32_t e = 0; e < length; ++e) {
        const int32_t j = m.GetIndices()[begin + e];
        const double a = m.GetValues()[begin + e];
        if (cols.GetBoundKeys()[j] == VnlBndFx || w.ColumnCount(j) <= 0) continue;
        if (hot && kept->GetKxConst()[j] == VnlStaBa) {
            ++keptBasic;
            keptColumn = j;
            keptCoefficient = a;
            continue;
        }
        fix(j, a);
    }
    if (keptBasic > 0) {
        const bool slackBasic = kept->GetKsConst()[row] == VnlStaBa;
        if (keptBasic == 1 && !slackBasic) {
            // The column leaves the basis and the row's slack, basic once the
            // row is free, takes its place.
            fix(keptColumn, keptCoefficient);
        } else {
            // Freeing the row would let the basic columns leave the bound the
            // row forces them to (a relaxation), and fixing them would leave
            // the kept basis short: the row stays with them.
            w.engine->RecordReduction(PresolveTypeForcingRow);
            return;
        }
    }
    rows.SetBoundKey(row, VnlBndFr);
    w.OnRowKeyChange(row, record->rowKey, VnlBndFr, stats, false, 0, 0);
    record->rowFreed = true;
    PresolveFreeRow* freeRow = w.engine->NewFreeRow();
    PresolveFreeRow::Apply(freeRow, row, stats, w, false, true);
    w.engine->PushNested(freeRow);
    w.engine->LogicsOnBoundChange(row, rows.GetTypes()[row], record->rowKey, record->rowLower, record->rowUpper,
                                  rows.GetTypes()[row], VnlBndFr, rows.GetLowerBounds()[row],
                                  rows.GetUpperBounds()[row]);
    w.engine->RecordReduction(PresolveTypeForcingRow);
}

void PresolveForcingRow::Postsolve(PresolveStatistics* stats, PostsolveContext& c) {
    PresolveActionStack& stack = *c.actionStack;
    if (rowFreed) {
        if (stack.empty() || stack.back()->GetType() != PresolveTypeFreeRow) ThrowExc(VnlRetPosBug);
        PresolveAction* nested = stack.back();
        stack.pop_back();
        nested->Postsolve(stats, c);
        c.presolve->ReleaseAction(nested);
    }
    MemVector<int32_t> fixed{MemStl<int32_t>(&c.env->GetMemory()->Manager(), MemModulePresolve)};
    fixed.reserve(static_cast<size_t>(fixedCount));
    for (int32_t k = 0; k < fixedCount; ++k) {
        if (stack.empty() || stack.back()->GetType() != PresolveTypeFixVariable) ThrowExc(VnlRetPosBug);
        auto* nested = static_cast<PresolveFixVariable*>(stack.back());
        stack.pop_back();
        fixed.push_back(nested->column);
        nested->Postsolve(stats, c);
        c.presolve->ReleaseAction(nested);
    }
    std::sort(fixed.begin(), fixed.end());
    RowColData& rows = *c.rowData;
    rows.SetBoundKey(row, rowKey);
    rows.SetLowerBound(row, rowLower);
    rows.SetUpperBound(row, rowUpper);
    // A row that stayed was solved with the problem: its dual and status are
    // the solve's, and the fixed columns keep what their own steps gave them.
    if (!rowFreed) return;
    const Matrix& m = *c.rowMatrix;
    const int64_t begin = m.GetBegins()[row];
    const int32_t length = m.GetLengths()[row];
    const int32_t numRows = *c.numRows;
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        restoreSolution(s, numRows, length, m.GetIndices() + begin, m.GetValues() + begin, fixed.data(),
                        static_cast<int32_t>(fixed.size()));
    });
}

void PresolveForcingRow::restoreSolution(MipSolution& s, int32_t rows, int32_t count, const int32_t* columns,
                                         const double* coefficients, const int32_t* fixed, int32_t fixedSize) const {
    // Values alone need nothing more: the nested steps put the columns back
    // at their bounds and the row's activity and basic slack in place.
    if (!HoldsDual(s)) return;
    const auto isFixed = [&](int32_t j) { return std::binary_search(fixed, fixed + fixedSize, j); };
    double* d = s.GetRc();
    const auto shift = [&](double b) {
        if (b == 0.0) return;
        for (int32_t e = 0; e < count; ++e) d[columns[e]] -= b * coefficients[e];
        s.GetY()[row] += b;
        s.GetYs()[row] += b;
    };
    const double ys = s.GetYsConst()[row];
    if (!HoldsPrimal(s)) {
        double e = 0.0;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t j = columns[k];
            const double a = coefficients[k];
            if (!isFixed(j) || a == 0.0) continue;
            // Without statuses the side says where each column sits: at the
            // maximum, a column with a > 0 is at its upper bound and needs
            // d <= 0, one with a < 0 at its lower bound needs d >= 0; at the
            // minimum the other way round.
            const bool wrongSign = atMaximum ? d[j] * a > 0 : d[j] * a < 0;
            if (wrongSign) e = std::max(e, std::fabs(d[j] / a));
        }
        if (rowKey != VnlBndFx) {
            if (atMaximum && ys < 0) e = std::max(e, -ys);
            if (!atMaximum && ys > 0) e = std::max(e, ys);
        }
        shift(atMaximum ? e : -e);
        return;
    }
    int8_t* kx = s.GetKx();
    int8_t* ks = s.GetKs();
    // The fixed column whose reduced cost has the wrong sign by the most per
    // unit of coefficient; shifting the row dual by that much puts every
    // other one right too.
    int32_t h = -1;
    double e = 0.0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t j = columns[k];
        const double a = coefficients[k];
        if (!isFixed(j) || a == 0.0) continue;
        if (!((kx[j] == VnlStaLo && d[j] < 0) || (kx[j] == VnlStaUp && d[j] > 0))) continue;
        const double ratio = std::fabs(d[j] / a);
        if (h < 0 || ratio > e) h = rows + j, e = ratio;
    }
    // The row's activity stays the one the nested steps rebuilt from the
    // values: the bound it was forced to, within the tolerance the test
    // allowed.
    if (rowKey == VnlBndFx) {
        if (h >= 0)
            ks[row] = VnlStaFx;
        else
            h = row;
    } else if (atMaximum) {
        ks[row] = VnlStaLo;
        if (ys < 0 && (h < 0 || -ys > e)) h = row, e = -ys;
    } else {
        ks[row] = VnlStaUp;
        if (ys > 0 && (h < 0 || ys > e)) h = row, e = ys;
    }
    if (h < rows) {
        ks[row] = VnlStaBa;
    } else {
        kx[h - rows] = VnlStaBa;
    }
    shift(atMaximum ? e : -e);
}

}  // namespace mipsolver
