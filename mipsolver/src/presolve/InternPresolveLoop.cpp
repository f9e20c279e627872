/*
 * Drives the presolve: mainLoop makes the first reductions, repeats rounds of passes, then clears
 * out empty columns and rows, compresses the problem and ends by throwing if a stop was requested.
 * Passes are known by slot letters; setSlotLimits sets how often each may run and runSlot enforces
 * it. Rows and columns are reduced through action records, and one PresolveWorkWrapper carries the
 * live counts, row activities and active lists from step to step. The activities must be computed
 * after the first reductions and before the column singletons are settled. Most steps are guarded
 * by CanContinue, so a final status or a stop lets the rest fall through quickly.
 */
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveCompress.h"
#include "presolve/PresolveEmptyColumn.h"
#include "presolve/PresolveEmptyRow.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveRowDuplicates.h"
#include "presolve/PresolveRowSparsify.h"
#include "presolve/PresolveColumnDuplicates.h"
#include "presolve/PresolveTightBounds.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Log levels above this one add the presolve's detail lines.
constexpr int32_t kDetailedLogLevel = 5;

// Run limits per main-loop slot, by mode and presolve level: LP; MIP at
// Easy, Dual, Prim; MIP at any other level.
struct SlotLimits {
    // Capital letter; its distance from 'A' is the index into slotLimit_ and slotRuns_, so 'H'
    // uses entry 7.
    char slot;
    // A limit of 0 keeps the slot from running at all in that mode.
    int32_t lp, easy, dual, prim, other;
};
// Slots without an entry here keep the limit 0. 'S' is the one entry runSlot never gets: mainLoop
// counts it itself around the logics detection. In LP mode only H, J, M, N and Q can run.
constexpr SlotLimits kSlotLimits[] = {
    {'B', 0, 0, 0, 1, 5},   {'C', 0, 0, 0, 0, 10},  {'D', 0, 0, 0, 0, 10}, {'E', 0, 1, 0, 2, 10},
    {'F', 0, 1, 1, 2, 10},  {'G', 0, 1, 1, 2, 10},  {'H', 5, 5, 0, 10, 10}, {'J', 5, 5, 5, 0, 10},
    {'M', 2, 1, 0, 2, 10},  {'N', 2, 1, 0, 2, 10},  {'O', 0, 1, 0, 1, 2},   {'Q', 3, 1, 0, 5, 5},
    {'S', 0, 0, 5, 5, 5},
};

}  // namespace

// Needs mipMode_ and the parameters to be settled. It also clears the run counts, so calling it in
// the middle of the rounds would give every slot its full allowance again.
void InternPresolve::setSlotLimits() {
    std::fill(slotLimit_, slotLimit_ + kSlots, 0);
    std::fill(slotRuns_, slotRuns_ + kSlots, 0);
    const int32_t level = intParams_->Value(VnlPrmIntPresolve);
    for (const SlotLimits& s : kSlotLimits) {
        // The presolve level matters only to a MIP. An LP takes this column whatever the level is.
        int32_t limit = s.lp;
        if (mipMode_)
            limit = level == VnlPreEasy ? s.easy : level == VnlPreDual ? s.dual : level == VnlPrePrim ? s.prim : s.other;
        slotLimit_[s.slot - 'A'] = limit;
    }
    // Has to follow the loop, which would otherwise write the table's limit for 'C' back over the
    // zero.
    if (intParams_->Value(VnlPrmIntMipPresolveRootProbing) == 0) slotLimit_['C' - 'A'] = 0;
}

// Runs a slot's pass when its limit allows; a slot whose reduction is not
// built yet only counts its runs. Returns whether it ran.
bool InternPresolve::runSlot(char slot, int32_t) {
    const int32_t k = slot - 'A';
    // A used-up slot is refused here, before CanContinue is asked.
    if (slotRuns_[k] >= slotLimit_[k]) return false;
    if (!CanContinue()) return false;
    // Counted before the work, so a pass that finds nothing or is cut short still uses up one run.
    // Slot H below relies on the count already including the current run.
    ++slotRuns_[k];
    if (slot == 'B' && slotWrapper_ && mipMode_) {
        int32_t lowerTightened = 0, fixed = 0, tightened = 0;
        TightenKnapsackRows(*slotWrapper_, lowerTightened, fixed, tightened);
    }
    if (slot == 'D') NoOpPass();
    if (slot == 'E' && slotWrapper_) ScaleToIntegers(*slotWrapper_);
    if (slot == 'F' && slotWrapper_) ConvertToBinaries(*slotWrapper_, true);
    if (slot == 'G' && slotWrapper_) FindImpliedIntegers(*slotWrapper_);
    if (slot == 'H' && slotWrapper_) {
        // Implied bounds take over from the bound shift after the first
        // sweep of an LP.
        int32_t tightened = 0, coefficients = 0;
        // With the current run counted, the first sweep sees 1 and passes false, the second sees 2
        // and passes true. In a MIP the argument stays false.
        TighteningSweep(*slotWrapper_, runStats_, true, slotRuns_[k] > 1 && !mipMode_, false, tightened, coefficients,
                        false);
        // Summed over all sweeps; logSummary reports the total.
        numTightCoef_ += coefficients;
    }
    if (slot == 'J' && slotWrapper_) DualFixing(*slotWrapper_, runStats_);
    if (slot == 'M' && slotWrapper_ && MayReduce()) {
        PresolveColumnDuplicates* record = NewColumnDuplicates();
        // The record is pushed before Apply fills it, the reverse of the Remove methods below,
        // where Push follows a completed Apply. Slots N and O keep the same order.
        Push(record);
        PresolveColumnDuplicates::Apply(record, runStats_, *slotWrapper_);
    }
    if (slot == 'N' && slotWrapper_ && MayReduce()) {
        PresolveRowDuplicates* record = NewRowDuplicates();
        Push(record);
        PresolveRowDuplicates::Apply(record, runStats_, *slotWrapper_);
    }
    if (slot == 'O' && slotWrapper_ && MayReduce()) {
        PresolveRowSparsify* record = NewRowSparsify();
        Push(record);
        PresolveRowSparsify::Apply(record, *this, *slotWrapper_);
    }
    if (slot == 'Q' && slotWrapper_) RunEliminator(*slotWrapper_);
    // True means the run was counted, not that the problem changed. The main loop uses the answer
    // only to decide on a log notice and on the follow-up to dual fixing.
    return true;
}

// Runs once, ahead of the rounds and before the row activities are summed. The order goes from
// cheap certain facts to reductions that build on them: bound conflicts, integer rounding, free
// rows, fixed columns, then singletons.
void InternPresolve::startReductions(PresolveWorkWrapper& wrapper) {
    status_ = 0;
    if (wrapper.hasSolution) {
        // A hotstart solution that an earlier solve left infeasible or
        // unbounded says nothing about this problem.
        const int32_t s = solution_->GetStatus();
        // Any other status of the hotstart solution is taken over as the starting status_.
        if (s != VnlSolStatPrimInf && s != VnlSolStatDualInf && s != VnlSolStatIntInf && s != VnlSolStatIntUnBndInf)
            status_ = s;
    } else if (solution_ && solution_->GetKind() == MipSolution::PrimalAndDual) {
        solution_->SetSlackBasis(*rowData_, *colData_);
    }
    // Counted before anything is removed, and copied so that both statistics entries start from
    // the same figures.
    wrapper.CountAll(runStats_, 0);
    runStats_[1].CopyCounters(runStats_[0]);
    runStats_[1].CopyExtraCounters(runStats_[0]);
    if (!CanContinue()) return;
    CheckBoundConflicts();
    if (!CanContinue()) return;
    if (mipMode_) {
        // Rounding comes before the conversion so that it works on whole bounds: an integer column
        // with bounds -0.3 and 1.4 arrives there with 0 and 1.
        RoundIntegerBounds(wrapper, true);
        if (CanContinue()) ConvertToBinaries(wrapper, true);
    }
    // One buffer serves the rows first and the columns after; it lives in the environment's own
    // memory manager.
    MemVector<int32_t> list{MemStl<int32_t>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    if (CanContinue()) {
        // The indices are gathered before any row is removed, so the removals do not disturb the
        // scan.
        for (int32_t i = 0; i < numRows_; ++i)
            if (rowData_->GetBoundKeys()[i] == VnlBndFr) list.push_back(i);
        RemoveFreeRows(static_cast<int32_t>(list.size()), list.data(), wrapper, false);
    }
    if (CanContinue()) {
        list.clear();
        for (int32_t j = 0; j < numCols_; ++j) {
            const uint8_t key = colData_->GetBoundKeys()[j];
            // A range narrower than tolBound_ counts as fixed even though its key still says
            // range. RemoveFixedColumns repeats this test, so the two conditions must stay alike.
            if (key == VnlBndFx ||
                (key == VnlBndRa && colData_->GetUpperBounds()[j] - colData_->GetLowerBounds()[j] < tolBound_))
                list.push_back(j);
        }
        RemoveFixedColumns(static_cast<int32_t>(list.size()), list.data(), wrapper, false);
    }
    // The driver makes its own stop test.
    ReduceSingletons(wrapper, false, true, true, false, true);
}

// Sums each row's smallest and largest activity afresh from the column bounds. Infinite
// contributions are counted, not added, so the finite part stays usable. For x - 2y with x in [1,
// 4] and y >= 0, the minimum is 1 with one infinite term, the maximum 4 with none. With
// detectChanges, the columns of rows whose values moved are stamped too.
void InternPresolve::ComputeRowActivities(double* minActivity, double* maxActivity, int32_t* minInfinite,
                                          int32_t* maxInfinite, PresolveWorkWrapper& wrapper,
                                          const RowColData& /*rowData*/, const RowColData& colData, bool /*readThrough*/,
                                          bool detectChanges) {
    const int32_t rows = numRows_;
    MemVector<double> oldMin{MemStl<double>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    MemVector<double> oldMax{MemStl<double>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    MemVector<int32_t> oldMinInf{MemStl<int32_t>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    MemVector<int32_t> oldMaxInf{MemStl<int32_t>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    if (detectChanges) {
        // The old values must be copied before the fills below, because the results overwrite the
        // same arrays.
        oldMin.assign(minActivity, minActivity + rows);
        oldMax.assign(maxActivity, maxActivity + rows);
        oldMinInf.assign(minInfinite, minInfinite + rows);
        oldMaxInf.assign(maxInfinite, maxInfinite + rows);
    }
    std::fill(minActivity, minActivity + rows, 0.0);
    std::fill(maxActivity, maxActivity + rows, 0.0);
    std::fill(minInfinite, minInfinite + rows, 0);
    std::fill(maxInfinite, maxInfinite + rows, 0);
    // The sums walk the matrix by columns, so each column's bounds are read once; the change
    // marking further down walks it by rows.
    const Matrix& m = *wrapper.colMatrix;
    for (int32_t j = 0; j < numCols_; ++j) {
        const uint8_t key = colData.GetBoundKeys()[j];
        // Fixed columns add nothing, so the results cover the unfixed columns alone.
        if (key == VnlBndFx) continue;
        const bool hasLo = key == VnlBndLo || key == VnlBndRa;
        const bool hasUp = key == VnlBndUp || key == VnlBndRa;
        const double l = colData.GetLowerBounds()[j], u = colData.GetUpperBounds()[j];
        const int64_t b = m.GetBegins()[j];
        // Only the first GetLengths()[j] entries from the column's begin are live; the walk must
        // not run on to the next column's begin.
        for (int32_t e = 0; e < m.GetLengths()[j]; ++e) {
            const int32_t i = m.GetIndices()[b + e];
            const double a = m.GetValues()[b + e];
            // A positive coefficient takes the minimum from the lower bound and the maximum from
            // the upper one; a negative coefficient swaps them. An entry of value 0 touches
            // neither the sums nor the counts.
            if (a > 0) {
                if (hasLo) minActivity[i] += a * l; else ++minInfinite[i];
                if (hasUp) maxActivity[i] += a * u; else ++maxInfinite[i];
            } else if (a < 0) {
                if (hasLo) maxActivity[i] += a * l; else ++maxInfinite[i];
                if (hasUp) minActivity[i] += a * u; else ++minInfinite[i];
            }
        }
    }
    if (!detectChanges) return;
    // Movements below this are round-off of the sums, not changes.
    constexpr double kActivityChange = 1e-6;
    const Matrix& rm = *wrapper.rowMatrix;
    for (int32_t i = 0; i < rows; ++i) {
        // The infinite counts are compared exactly and the sums with a tolerance. One bound
        // becoming finite is therefore a change even when its contribution is 0.
        const bool changed = minInfinite[i] != oldMinInf[i] || maxInfinite[i] != oldMaxInf[i] ||
                             std::fabs(minActivity[i] - oldMin[i]) > kActivityChange ||
                             std::fabs(maxActivity[i] - oldMax[i]) > kActivityChange;
        if (!changed) continue;
        StampRow(i);
        lastColChangeStamp_ = stamp_;
        const int64_t b = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            // The stamp tells when a column was last touched, the count how often: a column in
            // three changed rows goes up by 3 here.
            colChangeStamp_[j] = stamp_;
            ++colChangeCount_[j];
        }
    }
}

// Brings the bounds of binary and integer columns to whole values, with one record for each column
// changed. A column left without any whole value makes the model infeasible. Continuous and other
// column types are passed over.
void InternPresolve::RoundIntegerBounds(PresolveWorkWrapper& wrapper, bool updateActivities) {
    int32_t fixes = 0, binaryFixes = 0;
    // Both column kinds go through here, so fixes minus binaryFixes is the number of general
    // integers changed.
    const auto apply = [&](int32_t j, uint8_t key, double l, double u, bool binary) {
        PresolveTightBounds* record = NewTightBounds();
        ApplyOrRelease(record, [&] {
            PresolveTightBounds::Apply(record, j, key, l, u, false, runStats_, wrapper, updateActivities);
        });
        Push(record);
        ++fixes;
        if (binary) ++binaryFixes;
    };
    // A null text sets the status without a log line; the cases where rounding makes the bounds
    // cross use that.
    const auto infeasible = [&](const char* text) {
        if (text) logLine(text);
        SetPrimalInfeasible();
    };
    // The comma expression refreshes stopRequested_ before reading it, and is skipped once the
    // status is final. This is done once for the whole scan; within it, status_ and MayReduce are
    // tested at each column.
    const bool go = !isFinal(status_) && (CheckStop(), !stopRequested_);
    // The floor keeps the strict comparisons below working when tolInt_ is 0: an exact 0 is below
    // 1e-20 but not below 0.
    const double t = std::max(tolInt_, 1e-20);
    for (int32_t j = 0; go && j < numCols_ && !isFinal(status_); ++j) {
        if (!MayReduce()) break;
        const uint8_t type = colData_->GetTypes()[j];
        const uint8_t key = colData_->GetBoundKeys()[j];
        const double lo = colData_->GetLowerBounds()[j];
        const double up = colData_->GetUpperBounds()[j];
        if (type == VnlVarTypeBin) {
            const bool at0 = std::fabs(lo) < t && std::fabs(up) < t;
            const bool at1 = std::fabs(lo - 1) < t && std::fabs(up - 1) < t;
            // A binary already fixed is only checked, never moved: it must sit at 0 or 1 within t.
            if (key == VnlBndFx) {
                if (!at0 && !at1)
                    infeasible("Presolve declared the model infeasible due to a binary variable fixed on a invalid "
                               "value.");
                continue;
            }
            // Both bounds already meet at 0 or at 1, so the column is left as it is and gets no
            // record.
            if (key == VnlBndRa && (at0 || at1)) continue;
            // These stand in for a side the key does not have, so a binary with only a lower bound
            // ends with the upper bound 1.
            double l = 0.0, m = 1.0;
            if (key == VnlBndLo || key == VnlBndRa) {
                if (lo > tolInt_ + 1) {
                    infeasible("Presolve declared the model infeasible due to a binary variable with a infeasible "
                               "lower bound.");
                    continue;
                }
                // A binary takes 0 or 1 only: a fractional lower bound
                // (0.67 from a row over the other columns) leaves 1. Kept
                // as it was, the column was held at 0.67, a point no
                // integer solution has, and the search proved a feasible
                // model infeasible.
                if (lo > 0) l = std::ceil(lo - tolInt_);
            }
            if (key == VnlBndUp || key == VnlBndRa) {
                if (up < -tolInt_) {
                    infeasible("Presolve declared the model infeasible due to a binary variable with a infeasible "
                               "upper bound.");
                    continue;
                }
                // With tolInt_ at 1e-6, an upper bound of 0.4 becomes 0, while 0.9999999 is taken
                // as 1.
                if (up < 1) m = std::floor(up + tolInt_);
            }
            // Both bounds can pass their own tests and still cross: 0.3 and 0.7 round to 1 and 0,
            // which leaves no value.
            if (l > m) {
                infeasible(nullptr);
                continue;
            }
            // Both values are 0 or 1 by now, so they either coincide and fix the column or span
            // the full range.
            const uint8_t newKey = std::fabs(m - l) < tolPrimal_ ? VnlBndFx : VnlBndRa;
            // A column that already ranges over 0 to 1 within tolInt_ is not touched, which spares
            // a record that would change nothing.
            const bool off = std::fabs(up - 1) > tolInt_ || std::fabs(lo) > tolInt_;
            if (key != VnlBndRa || newKey == VnlBndFx || off) apply(j, newKey, l, m, true);
        } else if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) {
            bool changed = false;
            // A missing side is passed on as -1e30 or 1e30; the key, which is kept, says that it
            // is not there.
            double nl = HasLowerBound(key) ? lo : -1e30;
            double nu = HasUpperBound(key) ? up : 1e30;
            if (HasLowerBound(key)) {
                const double c = std::ceil(lo - tolInt_);
                // A bound moves only if it is further than the tolerance from a whole number. With
                // tolInt_ at 1e-6, 2.3 becomes 3 but 2.0000001 stays as it is and is not snapped
                // to 2.
                if (c - tolInt_ > lo) nl = c, changed = true;
            }
            if (HasUpperBound(key)) {
                const double f = std::floor(up + tolInt_);
                if (up > f + tolInt_) nu = f, changed = true;
            }
            if (!changed) continue;
            // Reached only when a bound had to move, which for a fixed column means that its value
            // is fractional.
            if (key == VnlBndFx) {
                infeasible("Presolve declared the model infeasible due to a integer variable fixed on a fractional "
                           "value.");
                continue;
            }
            uint8_t newKey = key;
            if (key == VnlBndRa) {
                // Bounds 2.3 and 3.4 both round to 3 and fix the column, while 2.3 and 2.7 round
                // to 3 and 2 and leave no value.
                if (std::fabs(nl - nu) < tolPrimal_) newKey = VnlBndFx;
                if (nl > nu + tolPrimal_) {
                    infeasible(nullptr);
                    continue;
                }
            }
            apply(j, newKey, nl, nu, false);
        }
    }
    if (intParams_->Value(VnlPrmIntLogLevel) > 0) {
        if (binaryFixes > 0)
            env_->Log(VnlStrWarning, 0) << "Presolve detected and fixed " << binaryFixes
                                        << " binary variables with incorrect bounds." << '\n'
                                        << std::flush;
        if (fixes - binaryFixes > 0)
            env_->Log(VnlStrInfo, 0) << "Presolve detected and fixed " << fixes - binaryFixes
                                     << " integer variable with fractional bounds." << '\n'
                                     << std::flush;
    }
    RecordReduction(54);
}

// Stops early when the run may not go on and leaves the remaining rows of the list alone. The list
// may be out of date: each row's key is read again before it is used.
void InternPresolve::RemoveFreeRows(int32_t count, const int32_t* rows, PresolveWorkWrapper& wrapper,
                                    bool updateLengths) {
    for (int32_t k = 0; k < count; ++k) {
        if (!CanContinue() || !MayReduce()) return;
        const int32_t i = rows[k];
        if (rowData_->GetBoundKeys()[i] != VnlBndFr) continue;
        PresolveFreeRow* record = NewFreeRow();
        ApplyOrRelease(record, [&] { PresolveFreeRow::Apply(record, i, runStats_, wrapper, false, updateLengths); });
        Push(record);
        // The logics store must drop the row as well, or it would go on naming it as the source of
        // its facts.
        UpdateLogicsForVariable(i, 0);
    }
}

void InternPresolve::RemoveFixedColumns(int32_t count, const int32_t* cols, PresolveWorkWrapper& wrapper,
                                        bool updateLengths) {
    for (int32_t k = 0; k < count; ++k) {
        if (!CanContinue() || !MayReduce()) return;
        const int32_t j = cols[k];
        const uint8_t key = colData_->GetBoundKeys()[j];
        if (!(key == VnlBndFx ||
              (key == VnlBndRa && tolBound_ > colData_->GetUpperBounds()[j] - colData_->GetLowerBounds()[j])))
            continue;
        PresolveFixVariable* record = NewFixVariable();
        ApplyOrRelease(record, [&] {
            PresolveFixVariable::Apply(record, j, runStats_, wrapper, updateLengths, false, 0, 0.0, 0.0, true, false,
                                       false);
        });
        Push(record);
    }
}

// Removes listed columns that have no live entries left. Entries that have since become non-empty
// are no harm, as the count is taken again for each one.
void InternPresolve::RemoveEmptyColumns(int32_t count, const int32_t* cols, PresolveWorkWrapper& wrapper) {
    for (int32_t k = 0; k < count; ++k) {
        if (!CanContinue() || !MayReduce()) return;
        const int32_t j = cols[k];
        if (wrapper.ColumnCount(j) != 0) continue;
        // A fixed column without cost has nothing left to settle. One that is fixed but still
        // carries a cost goes through.
        if (colData_->GetBoundKeys()[j] == VnlBndFx && colData_->GetCosts()[j] == 0.0) continue;
        PresolveEmptyColumn* record = NewEmptyColumn();
        ApplyOrRelease(record, [&] { PresolveEmptyColumn::Apply(record, j, runStats_, wrapper); });
        Push(record);
    }
}

void InternPresolve::RemoveEmptyRows(int32_t count, const int32_t* rows, PresolveWorkWrapper& wrapper) {
    for (int32_t k = 0; k < count; ++k) {
        if (!CanContinue() || !MayReduce()) return;
        const int32_t i = rows[k];
        // A free row restricts nothing, so only empty rows that still have a side need a record.
        if (wrapper.RowCount(i) != 0 || rowData_->GetBoundKeys()[i] == VnlBndFr) continue;
        PresolveEmptyRow* record = NewEmptyRow();
        ApplyOrRelease(record, [&] { PresolveEmptyRow::Apply(record, i, runStats_, wrapper); });
        Push(record);
    }
}

namespace {

// The rows and columns still in the problem: rows not free or with live
// entries, columns not fixed or with live entries.
void rebuildActiveLists(PresolveWorkWrapper& w) {
    // Rebuilt from nothing in index order, so the lists are right only until the next reduction;
    // the callers refresh them after a batch of singleton reductions.
    w.activeRows.Clear();
    w.activeCols.Clear();
    // A free row that still has entries stays listed, and so does a fixed column with entries
    // below: they are not yet out of the matrix.
    for (int32_t i = 0; i < *w.numRows; ++i)
        if (w.rowData->GetBoundKeys()[i] != VnlBndFr || w.RowCount(i) > 0) w.activeRows.Add(i);
    for (int32_t j = 0; j < *w.numCols; ++j)
        if (w.colData->GetBoundKeys()[j] != VnlBndFx || w.ColumnCount(j) > 0) w.activeCols.Add(j);
}

}  // namespace

// Reads the row activities held in the wrapper, so ComputeRowActivities must have filled them
// beforehand.
void InternPresolve::settleColumnSingletons(PresolveWorkWrapper& wrapper) {
    // A column that loses one of two implied bounds is looked at once more,
    // for the other.
    for (int32_t pass = 0; pass < 2 && CanContinue(); ++pass) {
        int32_t freed = 0, bounded = 0;
        ImpliedBoundsOnSingletons(freed, bounded, wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(),
                                  wrapper.rowMinInfinite.data(), wrapper.rowMaxInfinite.data(), wrapper, true);
        // The second pass is worth making only if the first gave some column a new bound; the
        // number of freed columns does not matter here.
        if (bounded == 0) break;
    }
    if (CanContinue()) ReduceSingletons(wrapper, true, true, true, true, true);
    rebuildActiveLists(wrapper);
}

// The rounds alternate primal passes, dual passes, merging and elimination, with singleton
// reductions in between because each pass can leave new singletons. If neither primal nor dual
// reductions are allowed, the rounds are skipped, but the final removal of empty columns and rows
// and the compression still take place.
void InternPresolve::mainLoop() {
    PresolveWorkWrapper wrapper(*this);
    // runSlot reaches the wrapper through this member. It points to a local object, so it is set
    // back to null once the rounds are over.
    slotWrapper_ = &wrapper;
    std::fill(slotRuns_, slotRuns_ + kSlots, 0);
    rounds_ = 0;
    startReductions(wrapper);
    NotifyLog();
    // Computed only now because the first reductions change bounds and remove rows and columns;
    // the tightening and singleton steps read these sums.
    ComputeRowActivities(wrapper.rowMinActivity.data(), wrapper.rowMaxActivity.data(), wrapper.rowMinInfinite.data(),
                         wrapper.rowMaxInfinite.data(), wrapper, *rowData_, *colData_, false, true);
    rebuildActiveLists(wrapper);
    if (CanContinue() && (primalReductions_ || dualReductions_)) {
        setSlotLimits();
        NotifyLog();
        // The column singletons settle before the first round. A continuous
        // column alone in an equation that costs nothing, or whose bounds
        // its row implies, stands for the row's sides or for the objective
        // (a relaxation with an activity column in every row and the
        // objective as a column is made of them). Left to the later rounds,
        // implied-integer detection makes such columns integer and keeps
        // them, and row sparsification adds their rows to each other as
        // equations: two parallel one-sided rows end as one range whose two
        // sides coefficient tightening cannot work on, and an objective
        // column leaves the costs to one column and the node LPs degenerate.
        if (mipMode_ && primalReductions_ && CanContinue()) settleColumnSingletons(wrapper);
        // What the rows say about the variables, before the first round.
        const bool logicsSteps = mipMode_ && logics_ && slotLimit_['S' - 'A'] > 0;
        // The debug solution is left out of this first detection; the later ones check against it.
        if (logicsSteps && CanContinue()) findLogics(false);
        const auto below = [&](char slot) { return slotRuns_[slot - 'A'] < slotLimit_[slot - 'A']; };
        // For an LP whose H and J run once in each round, both reach their limit of 5 while
        // rounds_ is 4. The loop then ends halfway through that fifth round, before slots M, N, O
        // and Q.
        for (;;) {
            if (!CanContinue()) break;
            // Called with true only from the fourth round on, when rounds_ is 3 or more.
            if (rounds_ > 2) reduceSingletons(wrapper, true);
            for (char slot : {'B', 'C', 'D', 'E', 'F', 'G'})
                if (runSlot(slot, 0)) NotifyLog();
            if (primalReductions_ && runSlot('H', 0)) NotifyLog();
            // Singletons left by the tightening go first, so that dual fixing works on what
            // remains.
            reduceSingletons(wrapper, false);
            if (dualReductions_ && runSlot('J', 0)) {
                // The singletons the first fixing left may make more columns
                // dominated: a second fixing in the same run takes them.
                NotifyLog();
                reduceSingletons(wrapper, false);
                // Called directly and not through runSlot, so this second fixing does not count
                // against J's limit.
                if (CanContinue()) DualFixing(wrapper, runStats_);
            }
            reduceSingletons(wrapper, false);
            rebuildActiveLists(wrapper);
            // At least three full rounds are made unless the run is stopped, even when H and J
            // have nothing left. A slot whose kind of reduction is switched off counts as used up.
            if (rounds_ > 2 && (!primalReductions_ || !below('H')) && (!dualReductions_ || !below('J'))) break;
            for (char slot : {'M', 'N', 'O'}) {
                runSlot(slot, 0);
                if (CanContinue()) NotifyLog();
            }
            reduceSingletons(wrapper, false);
            runSlot('Q', 0);
            if (CanContinue()) NotifyLog();
            reduceSingletons(wrapper, false);
            if (below('S')) {
                if (CanContinue() && mipMode_ && logics_) {
                    // If the reductions have cut off the known solution, the run ends here, before
                    // new facts are drawn from the faulty state.
                    if (debugSolution_ && !CheckDebugSolution()) ThrowExc(VnlRetPosBug);
                    findLogics(true);
                }
                // Counted whether or not the detection ran, so the limit bounds the rounds and not
                // the successful detections.
                ++slotRuns_['S' - 'A'];
            }
            NotifyLog();
            ++rounds_;
            // A new stamp for each round lets the change marks of this round be told from older
            // ones.
            ++stamp_;
        }
        // And once more over what the rounds left.
        if (logicsSteps && logics_ && CanContinue()) findLogics(true);
    }
    NotifyLog();
    slotWrapper_ = nullptr;
    // What the singleton reductions took, at a log level above the default.
    if (intParams_->Value(VnlPrmIntLogLevel) > kDetailedLogLevel)
        env_->LogAt(VnlStrDebug, 0, "src/presolve/internpresolve", __LINE__)
        << "Singleton reductions: row singletons " << kindCount_[PresolveTypeRowSingleton]
        << ", zero-cost column singletons " << kindCount_[PresolveTypeZeroObjColumnSingletons]
        << ", free column singletons " << kindCount_[PresolveTypeColumnSingleton]
        << ", doubletons with a singleton " << kindCount_[PresolveTypeRowDoubletonWithSingleton]
        << ", binary conversions " << kindCount_[PresolveTypeConvert2Bin] << '\n'
        << std::flush;
    if (intParams_->Value(VnlPrmIntLogLevel) > kDetailedLogLevel)
        env_->LogAt(VnlStrDebug, 0, "src/presolve/internpresolve", __LINE__)
        << "Tightening reductions: forcing rows " << forcingRows_ << ", dropped row sides " << droppedRowSides_
        << ", free rows " << impliedFreeRows_ << ", dominated singletons " << dominatedSingletons_
        << ", dual fixings " << dualFixings_ << ", sweep seconds " << sweepSeconds_ << ", dual fixing seconds "
        << dualFixingSeconds_ << '\n'
        << std::flush;
    // What the eliminator (slot Q) took, by kind.
    if (intParams_->Value(VnlPrmIntLogLevel) > kDetailedLogLevel)
        env_->LogAt(VnlStrDebug, 0, "src/presolve/internpresolve", __LINE__)
        << "Eliminations: column doubletons " << kindCount_[kCountColumnDoubletons] << ", row doubletons "
        << kindCount_[kCountRowDoubletons] << ", row tripletons " << kindCount_[kCountRowTripletons]
        << ", implied free columns " << kindCount_[kCountImpliedFree] << '\n'
        << std::flush;
    // What the duplicate passes (slots M, N) and sparsification (slot O)
    // took.
    if (intParams_->Value(VnlPrmIntLogLevel) > kDetailedLogLevel)
        env_->LogAt(VnlStrDebug, 0, "src/presolve/internpresolve", __LINE__)
        << "Duplicates: rows merged " << kindCount_[kCountDuplicateRows] << ", columns merged "
        << kindCount_[PresolveTypeColumnDupElim] << ", dominated columns fixed " << kindCount_[kCountDominatedColumns]
        << "; sparsified rows " << kindCount_[kCountSparsifiedRows] << '\n'
        << std::flush;
    // The factor the presolved objective carries (slot E), and the MIP
    // strengthening passes.
    if (intParams_->Value(VnlPrmIntLogLevel) > kDetailedLogLevel)
        env_->LogAt(VnlStrDebug, 0, "src/presolve/internpresolve", __LINE__)
        << "Strengthening: objective scale " << std::setprecision(17) << objectiveScale_ << std::setprecision(6)
        << ", coefficient passes "
        << kindCount_[PresolveTypeTightCoeff] << '\n'
        << std::flush;
    // The passes can leave columns and rows with no entries. They are settled here, ahead of
    // compression, columns first and then rows.
    if (CanContinue()) {
        MemVector<int32_t> list{MemStl<int32_t>(&env_->GetMemory()->Manager(), MemModulePresolve)};
        for (int32_t j = 0; j < numCols_; ++j)
            if (wrapper.ColumnCount(j) == 0 &&
                (colData_->GetBoundKeys()[j] != VnlBndFx || colData_->GetCosts()[j] != 0.0))
                list.push_back(j);
        RemoveEmptyColumns(static_cast<int32_t>(list.size()), list.data(), wrapper);
        list.clear();
        for (int32_t i = 0; i < numRows_; ++i)
            if (wrapper.RowCount(i) == 0 && rowData_->GetBoundKeys()[i] != VnlBndFr) list.push_back(i);
        if (CanContinue()) RemoveEmptyRows(static_cast<int32_t>(list.size()), list.data(), wrapper);
    }
    // CheckStop runs only if the status is not final yet; either case has the outcome written
    // before the compression is considered.
    if (isFinal(status_) || (CheckStop(), stopRequested_)) writeOutcome();
    if (CanContinue()) {
        // Hotstarts have a compression parameter of their own.
        const int32_t compress = intParams_->Value(hotstart_ ? VnlPrmIntPresolveCompressHotstart
                                                             : VnlPrmIntPresolveCompress);
        bool doCompress = compress != VnlPreCompressOff;
        // With hotstart presolve off, compression must pay for itself: rows, columns or nonzeros
        // have to shrink by more than a tenth. Of 1000 rows, 899 left is enough and 950 is not.
        if (hotstart_ && doCompress)
            doCompress = intParams_->Value(VnlPrmIntPresolveHotstart) != VnlPreOff ||
                         presolvedNumRows_ < 0.9 * numRows_ || presolvedNumCols_ < 0.9 * numCols_ ||
                         presolvedNumNonzeros_ < 0.9 * numNonzeros_;
        if (doCompress) {
            PresolveCompress* record = NewCompress();
            // The compression must be the last step: indices held before it refer to the old
            // numbering, and no reduction in this method follows it.
            actionStack_.push_back(record);
            PresolveCompress::Apply(record, runStats_, wrapper);
        }
        if (!hotstart_ && solution_) solution_->Reset();
    }
    // Asked again so that a stop that came during the compression is noticed too.
    if (!isFinal(status_)) CheckStop();
    if (stopRequested_) {
        // The user is told why the run ended whatever the log level says.
        const int32_t level = env_->GetLogLevel();
        if (level < 1) env_->SetLogLevel(1);
        // The MIP time limit ends the solve here with the line branch and
        // cut would write.
        const char* line = timeLimitReached_ ? "Aborting mixed integer optimizer due to time limit reached"
                                             : "Abort presolve due to user request";
        env_->Log(VnlStrInfo, 0) << line << '\n' << std::flush;
        // The user's level must be restored before the throw, which leaves the method at once.
        if (level < 1) env_->SetLogLevel(level);
        ThrowExc(timeLimitReached_ ? VnlRetTimeLimit : VnlRetUserTerm);
    }
}

}  // namespace mipsolver
