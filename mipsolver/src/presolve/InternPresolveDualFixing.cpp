// The engine's dual fixing: bounds on the row duals from the row keys and the
// sign conditions of continuous columns, and the fixing of columns whose
// reduced cost has a known sign over those bounds.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/presolve/internpresolvedualfixing";
// Reduction kinds booked by the passes of this file.
constexpr int32_t kKindDualFixing = 63;
constexpr int32_t kKindDominatedColumns = 64;
constexpr int32_t kKindDominatedSingletons = 65;
// Rounds of the dual bound propagation.
constexpr int32_t kPropagationRounds = 3;
// Dual bounds cross by more than this many dual tolerances: no dual solution.
constexpr double kConflictFactor = 1000.0;

// Semi-continuous columns count as continuous here, so they too give dual bounds.
bool isContinuous(uint8_t type) { return type == VnlVarTypeCont || type == VnlVarTypeSemiCont; }

}  // namespace

// Bounds the sum of a_ij * y_i over the live rows of column j, from which the callers get the
// range of its reduced cost c_j minus that sum. minSum and maxSum hold only the terms whose bound
// exists; minInf and maxInf count the others, so a sum is a true bound only when its count is 0.
// Bounds that came from column j itself count as missing, or the column would confirm its own sign
// condition.
void InternPresolve::ColumnDualActivity(int32_t j, const double* dualLower, const double* dualUpper,
                                        const int32_t* lowerSource, const int32_t* upperSource, int32_t none,
                                        PresolveWorkWrapper& w, double& minSum, double& maxSum, int32_t& minInf,
                                        int32_t& maxInf) {
    minSum = maxSum = 0.0;
    minInf = maxInf = 0;
    const int32_t self = numRows_ + j;
    const Matrix& m = *matrix_;
    const int64_t b = m.GetBegins()[j];
    for (int32_t e = 0; e < m.GetLengths()[j]; ++e) {
        const int32_t i = m.GetIndices()[b + e];
        const double a = m.GetValues()[b + e];
        // ComputeDualBounds updates these sums in place, so the entries left out here have to be
        // the ones it leaves out too: dead rows and coefficients within tolZero_.
        if (std::fabs(a) <= tolZero_ || w.RowCount(i) <= 0) continue;
        const bool hasLo = lowerSource[i] != none && lowerSource[i] != self;
        const bool hasUp = upperSource[i] != none && upperSource[i] != self;
        if (a > 0) {
            // With y_i in [1, 3], a = 2 adds 2 to minSum and 6 to maxSum.
            if (hasLo) minSum += a * dualLower[i]; else ++minInf;
            if (hasUp) maxSum += a * dualUpper[i]; else ++maxInf;
        } else {
            // A negative entry takes the opposite bounds: a = -2 over [1, 3] adds -6 to minSum and
            // -2 to maxSum.
            if (hasUp) minSum += a * dualUpper[i]; else ++minInf;
            if (hasLo) maxSum += a * dualLower[i]; else ++maxInf;
        }
    }
}

// Turns the sign condition of a column with one live row into a bound on that row's dual. Returns
// -1 when the lower bound rises, 1 when the upper bound falls and 0 when nothing changes; row
// receives the row. A column without a live row throws, so the caller tests the count first.
int32_t InternPresolve::DualBoundFromSingleton(int32_t j, int32_t& row, double* dualLower, double* dualUpper,
                                               int32_t* lowerSource, int32_t* upperSource, int32_t none,
                                               PresolveWorkWrapper& w) {
    row = -1;
    const Matrix& m = *matrix_;
    const int64_t b = m.GetBegins()[j];
    double a = 0.0;
    for (int32_t e = 0; e < m.GetLengths()[j] && row < 0; ++e)
        if (w.RowCount(m.GetIndices()[b + e]) > 0) row = m.GetIndices()[b + e], a = m.GetValues()[b + e];
    if (row < 0) ThrowExc(VnlRetPosBug);
    const int32_t i = row;
    const uint8_t key = colData_->GetBoundKeys()[j];
    const double q = colData_->GetCosts()[j] / a;
    const double T = tolDual_;
    const auto conflict = [&] {
        // Bounds that cross by less are taken as rounding: with a tolDual_ of 1e-7, the lower
        // bound has to exceed the upper one by more than 1e-4.
        if (lowerSource[i] != none && upperSource[i] != none && dualLower[i] > dualUpper[i] + kConflictFactor * T)
            SetDualInfeasible();
    };
    // A column with only an upper bound needs c - a * y <= 0, one with only a lower bound c - a *
    // y >= 0, and dividing by a negative a turns the inequality round. With c = 6, a = 2 and only
    // an upper bound, y >= 3. Other keys and entries within tolZero_ fall through to the 0 at the
    // end.
    if ((a > tolZero_ && key == VnlBndUp) || (a < -tolZero_ && key == VnlBndLo)) {
        if (lowerSource[i] == none || q > dualLower[i] + T) {
            dualLower[i] = q;
            // Sources below numRows_ stand for row slacks and numRows_ + j for column j.
            // ColumnDualActivity and the marking of columns both rely on this coding.
            lowerSource[i] = numRows_ + j;
            conflict();
            return -1;
        }
    } else if ((a > tolZero_ && key == VnlBndLo) || (a < -tolZero_ && key == VnlBndUp)) {
        if (upperSource[i] == none || q < dualUpper[i] - T) {
            dualUpper[i] = q;
            upperSource[i] = numRows_ + j;
            conflict();
            return 1;
        }
    }
    return 0;
}

// Builds the dual bounds in stages: from the row keys, from singleton columns, and then, if asked,
// in rounds over the longer columns. Returns the number of changes after the row stage. none must
// lie outside 0 to numRows_ + numCols_ - 1, the range of the sources. marks[j] becomes none for a
// column whose condition supports a bound; marks that are already set are never cleared here.
int32_t InternPresolve::ComputeDualBounds(double* dualLower, double* dualUpper, int32_t* lowerSource,
                                          int32_t* upperSource, int32_t* marks, int32_t none, PresolveWorkWrapper& w,
                                          bool singletons, bool propagate) {
    const int32_t m = numRows_, n = numCols_;
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const double* rowCosts = rowData_->GetCosts();
    // The zeros are placeholders: a bound exists only where its source differs from none.
    std::fill(dualLower, dualLower + m, 0.0);
    std::fill(dualUpper, dualUpper + m, 0.0);
    std::fill(lowerSource, lowerSource + m, none);
    std::fill(upperSource, upperSource + m, none);
    // The slack of row i has reduced cost c_i + y_i: at a lower bound it
    // needs y_i >= -c_i, at an upper bound y_i <= -c_i, free both.
    for (int32_t i = 0; i < m; ++i) {
        const uint8_t key = rowKeys[i];
        if (key == VnlBndLo || key == VnlBndFr) dualLower[i] = -rowCosts[i], lowerSource[i] = i;
        if (key == VnlBndUp || key == VnlBndFr) dualUpper[i] = -rowCosts[i], upperSource[i] = i;
    }
    const auto stop = [&] { return decided() || (CheckStop(), stopRequested_); };
    const uint8_t* colKeys = colData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const double T = tolDual_;
    int32_t changes = 0;
    if (singletons && !stop()) {
        bool stopped = false;
        for (int32_t j = 0; j < n; ++j) {
            if (w.ColumnCount(j) != 1 || colKeys[j] == VnlBndFr || !isContinuous(types[j])) continue;
            int32_t row = -1;
            if (DualBoundFromSingleton(j, row, dualLower, dualUpper, lowerSource, upperSource, none, w) != 0)
                ++changes;
            if (stop()) {
                stopped = true;
                break;
            }
        }
        // Only after the whole pass is it known which singletons still hold a bound; one overtaken
        // by a tighter bound stays open to fixing. A stop skips the marking, and DualFixing tests
        // for a stop again before it fixes anything.
        if (!stopped)
            for (int32_t i = 0; i < m; ++i)
                for (const int32_t s : {lowerSource[i], upperSource[i]})
                    if (s != none && s >= m) marks[s - m] = none;
    }
    if (!propagate || stop()) return changes;
    const Matrix& cm = *matrix_;
    const double* costs = colData_->GetCosts();
    bool changedBefore = true;
    for (int32_t round = 0; round < kPropagationRounds && changedBefore; ++round) {
        if (stop()) break;
        int32_t roundChanges = 0;
        for (int32_t j = 0; j < n; ++j) {
            const uint8_t key = colKeys[j];
            // A ranged or fixed column may have a reduced cost of either sign, so it says nothing
            // about the duals.
            if (key == VnlBndRa || key == VnlBndFx || !isContinuous(types[j]) || w.ColumnCount(j) < 2) continue;
            double minSum, maxSum;
            int32_t minInf, maxInf;
            ColumnDualActivity(j, dualLower, dualUpper, lowerSource, upperSource, none, w, minSum, maxSum, minInf,
                               maxInf);
            // Up or free: a_j^T y >= c_j; Lo or free: a_j^T y <= c_j.
            const bool useMax = (key == VnlBndUp || key == VnlBndFr) && maxInf <= 1;
            // With one term missing, a bound can still be derived for the row of that term; with
            // two missing, for none.
            const bool useMin = (key == VnlBndLo || key == VnlBndFr) && minInf <= 1;
            if (!useMax && !useMin) continue;
            const double c = costs[j];
            const int32_t self = m + j;
            // Whether a bound of the row is missing from the sums: no source,
            // or column j's own from an earlier pass. A bound set at this
            // entry is in the sums from then on.
            bool lowerMissing = false, upperMissing = false;
            // Moves a bound of row i; keeps the sum that holds it current.
            const auto setBound = [&](int32_t i, double a, bool lower, double q) {
                double* bound = lower ? dualLower : dualUpper;
                int32_t* source = lower ? lowerSource : upperSource;
                bool& missing = lower ? lowerMissing : upperMissing;
                const double old = bound[i];
                bound[i] = q;
                source[i] = self;
                // The new bound rests on this column's condition, so the scans must not fix the
                // column afterwards.
                marks[j] = none;
                ++roundChanges;
                // A lower bound enters the minimum sum where a > 0 and the
                // maximum where a < 0.
                const bool inMin = lower == (a > 0);
                double& sum = inMin ? minSum : maxSum;
                int32_t& inf = inMin ? minInf : maxInf;
                // A bound that was missing brings in its whole term and lowers the count, while a
                // known one adds only the difference: a = 2 with a bound moving from 1 to 3 adds
                // 4. The later entries of the column can then use the sums without a new pass.
                if (missing) {
                    sum += a * q;
                    --inf;
                } else {
                    sum += a * (q - old);
                }
                missing = false;
                if (lowerSource[i] != none && upperSource[i] != none &&
                    dualLower[i] > dualUpper[i] + kConflictFactor * T) {
                    SetDualInfeasible();
                    return false;
                }
                return true;
            };
            const int64_t b = cm.GetBegins()[j];
            for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) {
                const int32_t i = cm.GetIndices()[b + e];
                const double a = cm.GetValues()[b + e];
                if (w.RowCount(i) <= 0) continue;
                lowerMissing = lowerSource[i] == none || lowerSource[i] == self;
                upperMissing = upperSource[i] == none || upperSource[i] == self;
                const auto raises = [&](double q) { return lowerSource[i] == none || q > dualLower[i] + T; };
                const auto lowers = [&](double q) { return upperSource[i] == none || q < dualUpper[i] - T; };
                bool ok = true;
                if (useMax && maxInf <= 1) {
                    // The term a * y_i must reach c minus the largest value of the other terms. If
                    // no bound is missing, this row's own term is taken out of maxSum; if only
                    // this row's is missing, maxSum already is the rest. Coefficients 2 and 1 with
                    // duals up to 3 and 2 and c = 4 give maxSum = 8 and q = (4 - 8 + 6) / 2 = 1
                    // for the first row.
                    if (a > tolZero_ && (upperMissing || maxInf == 0)) {
                        const double q = (c - maxSum + (maxInf == 0 ? a * dualUpper[i] : 0.0)) / a;
                        if (raises(q)) ok = setBound(i, a, true, q);
                    } else if (a < -tolZero_ && (lowerMissing || maxInf == 0)) {
                        // Dividing by a negative a makes the least value of the term an upper
                        // bound on y_i.
                        const double q = (c - maxSum + (maxInf == 0 ? a * dualLower[i] : 0.0)) / a;
                        if (lowers(q)) ok = setBound(i, a, false, q);
                    }
                }
                // The mirror case for a_j^T y <= c. It may follow a change to the same row just
                // above and still be right, because setBound has brought minSum, minInf and the
                // missing flags up to date.
                if (ok && useMin && minInf <= 1) {
                    if (a < -tolZero_ && (upperMissing || minInf == 0)) {
                        const double q = (c - minSum + (minInf == 0 ? a * dualUpper[i] : 0.0)) / a;
                        if (raises(q)) ok = setBound(i, a, true, q);
                    } else if (a > tolZero_ && (lowerMissing || minInf == 0)) {
                        const double q = (c - minSum + (minInf == 0 ? a * dualLower[i] : 0.0)) / a;
                        if (lowers(q)) ok = setBound(i, a, false, q);
                    }
                }
                if (!ok) break;
            }
        }
        changes += roundChanges;
        changedBefore = roundChanges > 0;
    }
    return changes;
}

// Fixes columns at the bound their reduced cost points to. Over the dual bounds in w it lies
// between c - maxSum and c - minSum, so ComputeDualBounds must have filled those bounds with the
// same marks before.
void InternPresolve::fixDominatedScan(int32_t& count, const int32_t* marks, int32_t none, PresolveWorkWrapper& w,
                                      PresolveStatistics* stats, bool singletons) {
    int32_t atLower = 0, atUpper = 0;
    const RowColData& cols = *colData_;
    const bool hot = hotstartPrimal_ && w.hasSolution && solution_ && HoldsPrimal(*solution_);
    const double T = tolDual_;
    for (int32_t j = 0; j < numCols_; ++j) {
        if (decided() || (CheckStop(), stopRequested_)) break;
        const int32_t length = w.ColumnCount(j);
        // Empty columns belong to neither scan.
        if (singletons ? length != 1 : length < 2) continue;
        const uint8_t key = cols.GetBoundKeys()[j];
        // A marked column supports a dual bound. Fixing it would take away the condition on which
        // that bound, and other fixings made from it, depend.
        if (key == VnlBndFx || key == VnlBndFr || marks[j] == none) continue;
        // Fixing would put a column at a bound that is basic in the starting solution.
        if (hot && solution_->GetKxConst()[j] == VnlStaBa) continue;
        if (!MayReduce()) break;
        double minSum, maxSum;
        int32_t minInf, maxInf;
        // The sources are compared with a literal -1, so the bounds must have been built with none
        // = -1, as DualFixing does.
        ColumnDualActivity(j, w.dualLower.data(), w.dualUpper.data(), w.dualLowerSource.data(),
                           w.dualUpperSource.data(), -1, w, minSum, maxSum, minInf, maxInf);
        const double c = cols.GetCosts()[j];
        const auto fix = [&](bool lower) {
            PresolveFixVariable* record = NewFixVariable();
            ApplyOrRelease(record, [&] {
                PresolveFixVariable::Apply(record, j, stats, w, true, true, key, cols.GetLowerBounds()[j],
                                           cols.GetUpperBounds()[j], lower, false, false);
            });
            Push(record);
        };
        // A reduced cost that is never negative lets a column sit at its
        // lower bound (one never positive, at its upper bound) even where it
        // can be 0. The tie is taken exactly: admitting a slightly wrong sign
        // would cost that much per unit the column could move, without limit
        // for a one-sided column.
        if (maxInf == 0) {
            // With c = 5 and maxSum = 3 the reduced cost is at least 2, so the column goes to its
            // lower bound.
            const double dmin = c - maxSum;
            if (dmin > T || (dmin >= 0.0 && key == VnlBndLo)) {
                if (HasLowerBound(key)) {
                    fix(true);
                    ++atLower;
                    continue;
                }
                // The reduced cost is positive at every dual solution and the
                // column has no lower bound to sit at.
                SetDualInfeasible();
                break;
            }
        }
        if (minInf == 0) {
            // With c = 1 and minSum = 4 the reduced cost is at most -3, so the column goes to its
            // upper bound; without one, no dual solution can meet its sign condition.
            const double dmax = c - minSum;
            if (dmax < -T || (dmax <= 0.0 && key == VnlBndUp)) {
                if (HasUpperBound(key)) {
                    fix(false);
                    ++atUpper;
                    continue;
                }
                SetDualInfeasible();
                break;
            }
        }
    }
    // count is set, not added to, and covers this scan alone, while dualFixings_ sums over the
    // scans.
    count = atLower + atUpper;
    dualFixings_ += count;
    RecordReduction(singletons ? kKindDominatedSingletons : kKindDominatedColumns);
}

void InternPresolve::FixDominatedColumns(int32_t& count, const int32_t* marks, int32_t none, PresolveWorkWrapper& w,
                                         PresolveStatistics* stats) {
    fixDominatedScan(count, marks, none, w, stats, false);
}

void InternPresolve::FixDominatedSingletonColumns(int32_t& count, const int32_t* marks, int32_t none,
                                                  PresolveWorkWrapper& w, PresolveStatistics* stats) {
    fixDominatedScan(count, marks, none, w, stats, true);
}

void InternPresolve::DualFixing(PresolveWorkWrapper& w, PresolveStatistics* stats) {
    const auto started = std::chrono::steady_clock::now();
    const auto stop = [&] { return decided() || (CheckStop(), stopRequested_); };
    if (!stop()) {
        ensureWorkPools();
        SmartPtr<int32_t> marks(*env_, PoolColumns, kFile, 901);
        std::fill(marks.Get(), marks.Get() + numCols_, 0);
        int32_t fixed = 0;
        // The first pass uses row keys and singletons only, the second adds propagation. The
        // bounds are rebuilt in between because fixings may change the live counts, but the marks
        // of the first pass stay in force.
        for (const bool propagate : {false, true}) {
            if (stop()) break;
            ComputeDualBounds(w.dualLower.data(), w.dualUpper.data(), w.dualLowerSource.data(),
                              w.dualUpperSource.data(), marks.Get(), -1, w, true, propagate);
            if (stop()) break;
            FixDominatedColumns(fixed, marks.Get(), -1, w, stats);
            if (stop()) break;
            FixDominatedSingletonColumns(fixed, marks.Get(), -1, w, stats);
        }
    }
    RecordReduction(kKindDualFixing);
    dualFixingSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace mipsolver
