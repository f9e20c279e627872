// The engine's tightening sweep: implied column bounds from row activities,
// dominated column singletons, forcing rows and redundant row sides, in the
// order the main loop's sweep runs them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/Presolve.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveForcingRow.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveScratch.h"
#include "presolve/PresolveTightBounds.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/presolve/internpresolvetighten";
// Reduction kinds booked by the passes of this file.
constexpr int32_t kKindRowActivity = 58;
constexpr int32_t kKindSweep = 36;
// Activities and bounds beyond this are no finite values to take a side from.
constexpr double kFiniteLimit = 1e10;

template <class T>
MemVector<T> workVector(Env* env, size_t n, T value) {
    MemVector<T> v{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
    v.assign(n, value);
    return v;
}

// What the copy constructor makes of source, for the bound shift to work on:
// the scratch's store refilled in place when the run holds the scratch, else
// a store of its own in own.
RowColData& shiftCopy(PresolveScratch* scratch, std::unique_ptr<RowColData> PresolveScratch::*kept,
                      const RowColData& source, std::optional<RowColData>& own) {
    if (!scratch) return own.emplace(source);
    std::unique_ptr<RowColData>& store = scratch->*kept;
    if (!store || store->GetEnv() != source.GetEnv() || store->GetModule() != source.GetModule())
        store = std::make_unique<RowColData>(source.GetEnv(), source.GetModule());
    store->CopyFrom(source);
    return *store;
}

}  // namespace

// ---- Implied column bounds ------------------------------------------------

void InternPresolve::ComputeImpliedBounds(double* minAct, double* maxAct, int32_t* minInf, int32_t* maxInf,
                                          double* impliedLower, double* impliedUpper, int32_t* lowerSource,
                                          int32_t* upperSource, int32_t none, PresolveWorkWrapper& w,
                                          bool updateCopies) {
    const int32_t m = numRows_, n = numCols_;
    std::copy(w.rowMinActivity.begin(), w.rowMinActivity.begin() + m, minAct);
    std::copy(w.rowMaxActivity.begin(), w.rowMaxActivity.begin() + m, maxAct);
    std::copy(w.rowMinInfinite.begin(), w.rowMinInfinite.begin() + m, minInf);
    std::copy(w.rowMaxInfinite.begin(), w.rowMaxInfinite.begin() + m, maxInf);
    std::fill(lowerSource, lowerSource + n, none);
    std::fill(upperSource, upperSource + n, none);
    std::fill(impliedLower, impliedLower + n, 0.0);
    std::fill(impliedUpper, impliedUpper + n, 0.0);
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const uint8_t* colKeys = colData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const double* lo = colData_->GetLowerBounds();
    const double* up = colData_->GetUpperBounds();
    const double roundMargin = 100 * tolInt_;
    const auto candidate = [&](int32_t j, double s, double activity, bool lowerBound, int32_t source) {
        if (std::fabs(s) < 1e-9) s = 0.0;
        if (std::fabs(activity) > 1e8 && s != 0.0) s += (lowerBound ? -1 : 1) * std::fabs(activity) * 1e-9;
        if (IsIntegerType(types[j])) s = lowerBound ? std::ceil(s - roundMargin) : std::floor(s + roundMargin);
        if (lowerBound) {
            if (lowerSource[j] == none || s >= impliedLower[j]) impliedLower[j] = s, lowerSource[j] = source;
        } else if (upperSource[j] == none || s <= impliedUpper[j]) {
            impliedUpper[j] = s, upperSource[j] = source;
        }
    };
    const Matrix& rm = *matrixT_;
    for (int32_t k = 0; k < m; ++k) {
        const uint8_t rk = rowKeys[k];
        if (rk == VnlBndFr) continue;
        const int64_t b = rm.GetBegins()[k];
        const int32_t length = rm.GetLengths()[k];
        // side 0: the lower side with the maximum activity; side 1: the upper
        // side with the minimum activity.
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? !HasLowerBound(rk) : !HasUpperBound(rk)) continue;
            const int32_t c = side == 0 ? maxInf[k] : minInf[k];
            if (c < 0) ThrowExc(VnlRetPosBug);
            if (c > 1) continue;
            const double activity = side == 0 ? maxAct[k] : minAct[k];
            const double rhs = side == 0 ? rowData_->GetLowerBounds()[k] : rowData_->GetUpperBounds()[k];
            const double wgt = c == 0 ? 1.0 : 0.0;
            const int32_t source = side == 0 ? k : m + k;
            for (int32_t e = 0; e < length; ++e) {
                const int32_t j = rm.GetIndices()[b + e];
                const double a = rm.GetValues()[b + e];
                const uint8_t key = colKeys[j];
                if (key == VnlBndFx || a == 0.0) continue;
                // The lower side bounds a column from below when a > 0 (from
                // its upper bound's term), the upper side when a < 0.
                const bool lowerBound = (side == 0) == (a > 0);
                const bool termBound = lowerBound ? HasUpperBound(key) : HasLowerBound(key);
                if (!((c == 0 && termBound) || (c == 1 && !termBound))) continue;
                const double s = (rhs - activity) / a + wgt * (lowerBound ? up[j] : lo[j]);
                candidate(j, s, activity, lowerBound, source);
            }
        }
    }
    if (!updateCopies) return;
    const Matrix& cm = *matrix_;
    for (int32_t j = 0; j < n; ++j) {
        const uint8_t key = colKeys[j];
        if (key == VnlBndFx) continue;
        for (int side = 0; side < 2; ++side) {
            const int32_t source = side == 0 ? lowerSource[j] : upperSource[j];
            if (source == none) continue;
            if (source < m)
                minInf[source] = none;
            else
                maxInf[source - m] = none;
            const bool has = side == 0 ? HasLowerBound(key) : HasUpperBound(key);
            const double bound = side == 0 ? lo[j] : up[j];
            const double implied = side == 0 ? impliedLower[j] : impliedUpper[j];
            if (has && (side == 0 ? implied < bound + tolPrimal_ : implied > bound - tolPrimal_)) continue;
            const double d = has ? implied - bound : implied;
            const int64_t b = cm.GetBegins()[j];
            for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) {
                const int32_t r = cm.GetIndices()[b + e];
                const double a = cm.GetValues()[b + e];
                if (rowKeys[r] == VnlBndFr || a == 0.0) continue;
                // A lower bound enters the minimum activity where a > 0 and
                // the maximum where a < 0; an upper bound the other way.
                const bool toMin = (side == 0) == (a > 0);
                double& act = toMin ? minAct[r] : maxAct[r];
                int32_t& inf = toMin ? minInf[r] : maxInf[r];
                act += a * d;
                if (!has && inf != none) --inf;
            }
        }
    }
}

// ---- Dominated column singletons -----------------------------------------

void InternPresolve::ReduceDominatedSingletons(int32_t count, const int32_t* columns, PresolveWorkWrapper& w) {
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    RowColData& cols = *colData_;
    const Matrix& cm = *matrix_;
    const Matrix& rm = *matrixT_;
    const auto stop = [&] { return decided() || (CheckStop(), stopRequested_); };
    // An empty list of capacity at least n, the one of the last call when it
    // is large enough.
    const auto emptyList = [&](std::unique_ptr<IntIndexList>& list, int32_t n, int32_t category) -> IntIndexList& {
        if (!list || list->Capacity() < n) {
            list.reset();
            list = std::make_unique<IntIndexList>(*env_, n, category, false);
        } else {
            list->Clear();
        }
        return *list;
    };
    // The lists of the model's earlier runs when the scratch is this run's.
    const bool kept = scratch_ && scratch_->IsFor(env_);
    IntIndexList& rowList = emptyList(kept ? scratch_->dominatedRows : dominatedRows_, numRows_, PoolRows);
    IntIndexList& fixList = emptyList(kept ? scratch_->dominatedFixes : dominatedFixes_, numCols_, PoolColumns);
    MemVector<int32_t> schedule = workVector<int32_t>(env_, 0, 0);
    for (int32_t p = 0; p < count; ++p) {
        if (stop()) break;
        const int32_t j = columns[p];
        const int64_t b = cm.GetBegins()[j];
        for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) {
            const int32_t r = cm.GetIndices()[b + e];
            if (w.RowCount(r) > 0 && rowKeys[r] != VnlBndFr) {
                rowList.Add(r);
                break;
            }
        }
    }
    MemVector<int32_t> index = workVector<int32_t>(env_, 0, 0), marks = workVector<int32_t>(env_, 0, 0),
                       changed = workVector<int32_t>(env_, 0, 0), counters = workVector<int32_t>(env_, 0, 0);
    MemVector<double> coef = workVector<double>(env_, 0, 0.0), cost = workVector<double>(env_, 0, 0.0),
                      lower = workVector<double>(env_, 0, 0.0), upper = workVector<double>(env_, 0, 0.0);
    MemVector<uint8_t> keys = workVector<uint8_t>(env_, 0, 0);
    RowDualFixingScratch ownFixing;
    RowDualFixingScratch& fixing = kept ? scratch_->dualFixing : ownFixing;
    // Room for the longest listed row up front: the per-row arrays then
    // never grow inside the loop.
    int32_t longest = 0;
    for (int32_t p = 0; p < rowList.Nnz(); ++p) longest = std::max(longest, rm.GetLengths()[rowList.Items()[p]]);
    if (longest > 0) {
        const auto n = static_cast<size_t>(longest);
        for (MemVector<int32_t>* v : {&index, &marks, &changed, &counters}) v->reserve(n);
        for (MemVector<double>* v : {&coef, &cost, &lower, &upper}) v->reserve(n);
        keys.reserve(n);
        fixing.Reserve(n);
    }
    const bool hot = hotstartPrimal_ && w.hasSolution && solution_ && HoldsPrimal(*solution_);
    bool stopped = false;
    for (int32_t p = 0; p < rowList.Nnz() && !stopped; ++p) {
        if (stop()) {
            stopped = true;
            break;
        }
        const int32_t r = rowList.Items()[p];
        index.clear(), marks.clear(), coef.clear(), cost.clear(), lower.clear(), upper.clear(), keys.clear();
        const int64_t b = rm.GetBegins()[r];
        for (int32_t e = 0; e < rm.GetLengths()[r]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            if (w.ColumnCount(j) <= 0) continue;
            index.push_back(j);
            coef.push_back(rm.GetValues()[b + e]);
            cost.push_back(cols.GetCosts()[j]);
            keys.push_back(cols.GetBoundKeys()[j]);
            lower.push_back(cols.GetLowerBounds()[j]);
            upper.push_back(cols.GetUpperBounds()[j]);
            marks.push_back(w.ColumnCount(j) == 1 ? (IsIntegerType(cols.GetTypes()[j]) ? -1 : 1) : 0);
        }
        const int32_t n = static_cast<int32_t>(index.size());
        changed.assign(static_cast<size_t>(n), 0);
        const uint8_t rk = rowKeys[r];
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? !HasUpperBound(rk) : !HasLowerBound(rk)) continue;
            if (stop()) {
                stopped = true;
                break;
            }
            double rhs = rowData_->GetUpperBounds()[r];
            if (side == 1) {
                // Less-or-equal form of the lower side: the coefficients stay
                // negated for the rest of the row.
                for (double& a : coef) a = -a;
                rhs = -rowData_->GetLowerBounds()[r];
            }
            int32_t changes = 0;
            bool infeasible = false;
            counters.assign(static_cast<size_t>(n), 0);
            PresolveRowDualFixing(env_, rhs, marks.data(), cost.data(), keys.data(), lower.data(), upper.data(), n,
                                  coef.data(), &changes, counters.data(), &infeasible, mipMode_, tolZero_, tolPrimal_,
                                  tolDual_, fixing);
            if (infeasible) {
                SetPrimalInfeasible();
                break;
            }
            for (int32_t k = 0; k < n; ++k) {
                if (counters[k] == 0) continue;
                changed[k] = 1;
            }
        }
        if (decided() || stopped) break;
        for (int32_t k = 0; k < n; ++k) {
            if (!changed[k]) continue;
            const int32_t j = index[k];
            // A column basic in the kept solution stays as it is: fixing it
            // would leave the kept basis short. The others' changes hold
            // without it.
            if (hot && solution_->GetKxConst()[j] == VnlStaBa) continue;
            const uint8_t curKey = cols.GetBoundKeys()[j];
            if (keys[k] == VnlBndFx) {
                if (fixList.PositionOf(j) >= 0) continue;
                const double v = lower[k];
                const double l = cols.GetLowerBounds()[j], u = cols.GetUpperBounds()[j];
                // A column held at the bound its cost works against (the row
                // has no room for it) needs the row's dual to price it, and a
                // fixed column cannot move that dual in postsolve: the
                // forcing-row test, which can, takes such a row instead.
                const double c = cols.GetCosts()[j];
                const bool againstCost = (c > 0 && !(HasLowerBound(curKey) && std::fabs(l - v) < tolPrimal_)) ||
                                         (c < 0 && !(HasUpperBound(curKey) && std::fabs(u - v) < tolPrimal_));
                if (againstCost) continue;
                fixList.Add(j);
                if (HasLowerBound(curKey) && std::fabs(l - v) < tolPrimal_) {
                    schedule.push_back(j + 1);
                } else if (HasUpperBound(curKey) && std::fabs(u - v) < tolPrimal_) {
                    schedule.push_back(-(j + 1));
                } else {
                    // Fixed at a value that is neither bound (an implied
                    // upper bound closed the range): the column gets that
                    // bound first, so that the fixing takes the value.
                    if (!MayReduce()) continue;
                    PresolveTightBounds* record = NewTightBounds();
                    PresolveTightBounds::Apply(record, j, VnlBndRa, HasLowerBound(curKey) ? l : v, v, false,
                                               runStats_, w, true);
                    Push(record);
                    schedule.push_back(HasUpperBound(cols.GetBoundKeys()[j]) ? -(j + 1) : j + 1);
                }
            } else {
                if (!MayReduce()) break;
                PresolveTightBounds* record = NewTightBounds();
                PresolveTightBounds::Apply(record, j, keys[k], lower[k], upper[k], false, runStats_, w, true);
                Push(record);
                ++dominatedSingletons_;
            }
        }
    }
    if (decided() || stopped || stop()) return;
    for (const int32_t s : schedule) {
        if (!MayReduce()) break;
        const int32_t j = std::abs(s) - 1;
        const uint8_t key = cols.GetBoundKeys()[j];
        if (key == VnlBndFx) continue;
        PresolveFixVariable* record = NewFixVariable();
        ApplyOrRelease(record, [&] {
            PresolveFixVariable::Apply(record, j, runStats_, w, true, true, key, cols.GetLowerBounds()[j],
                                       cols.GetUpperBounds()[j], s > 0, false, false);
        });
        Push(record);
        ++dominatedSingletons_;
    }
}

// ---- Forcing rows and redundant sides ------------------------------------

void InternPresolve::refreshRowActivity(int32_t row, PresolveWorkWrapper& w) {
    double minA = 0.0, maxA = 0.0;
    int32_t minI = 0, maxI = 0;
    const uint8_t* keys = colData_->GetBoundKeys();
    const double* lo = colData_->GetLowerBounds();
    const double* up = colData_->GetUpperBounds();
    const Matrix& rm = *matrixT_;
    const int64_t b = rm.GetBegins()[row];
    for (int32_t e = 0; e < rm.GetLengths()[row]; ++e) {
        const int32_t j = rm.GetIndices()[b + e];
        const double a = rm.GetValues()[b + e];
        const uint8_t key = keys[j];
        // A fixed column counts until it leaves the row: only its removal
        // moves its value into the row's sides. The step-by-step sums keep
        // a column that a bound change fixed (a range narrower than the
        // primal tolerance) at its value; left out here, the verdict read a
        // row whose last column had just been fixed as 0 against its side
        // and proved a feasible model infeasible.
        if (a == 0.0 || (key == VnlBndFx && w.ColumnCount(j) <= 0)) continue;
        const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
        if (a > 0) {
            if (hasLo) minA += a * lo[j]; else ++minI;
            if (hasUp) maxA += a * up[j]; else ++maxI;
        } else {
            if (hasLo) maxA += a * lo[j]; else ++maxI;
            if (hasUp) minA += a * up[j]; else ++minI;
        }
    }
    w.rowMinActivity[row] = minA;
    w.rowMaxActivity[row] = maxA;
    w.rowMinInfinite[row] = minI;
    w.rowMaxInfinite[row] = maxI;
}

void InternPresolve::ensureWorkPools() {
    MemPools& pools = *env_->GetMemory();
    const auto rows = static_cast<uint64_t>(numRows_), cols = static_cast<uint64_t>(numCols_);
    if (pools.GetDimension(PoolRows) < rows || pools.GetDimension(PoolColumns) < cols ||
        pools.GetDimension(PoolRowsAndColumns) < rows + cols)
        pools.Resize(rows, cols, rows + cols);
}

bool InternPresolve::CheckForcingRow(int32_t i, const double* minActivity, const double* maxActivity,
                                     const int32_t* minInfinite, const int32_t* maxInfinite, bool tighten,
                                     PresolveWorkWrapper& w, PresolveStatistics* stats) {
    if (w.RowCount(i) < 1) return false;
    const uint8_t key = rowData_->GetBoundKeys()[i];
    const double lo = rowData_->GetLowerBounds()[i], up = rowData_->GetUpperBounds()[i];
    const double tol = rowForcingTolerance(i);
    // Infeasibility is declared only beyond the row's own tolerance: a row
    // the scaling multiplied holds its round-off multiplied too (a column
    // fixed within the bound tolerance moves the side of a row times 20 by
    // more than the primal tolerance), and a miss within it proves nothing.
    const double verdictTol = rowTolerance(i);
    // A side that the whole range of activities meets within the tolerance
    // forces nothing: every point of the columns' box meets it, and fixing
    // the columns at one end of that range would cut off the points at the
    // other, which other rows may need (a column whose term spans 8e-7 in
    // this row, fixed at its lower bound, forced a second row's integers to
    // their upper bounds and cut the optimum off).
    const auto forcedAtMax = [&] {
        return HasLowerBound(key) && maxInfinite[i] == 0 && maxActivity[i] <= lo + tol &&
               !(minInfinite[i] == 0 && minActivity[i] >= lo - tol);
    };
    const auto forcedAtMin = [&] {
        return HasUpperBound(key) && minInfinite[i] == 0 && up - tol <= minActivity[i] &&
               !(maxInfinite[i] == 0 && maxActivity[i] <= up + tol);
    };
    if (forcedAtMax() || forcedAtMin()) {
        // The sums are kept up to date step by step; a verdict is taken on
        // the row's exact range.
        if (minActivity == w.rowMinActivity.data() && maxActivity == w.rowMaxActivity.data()) refreshRowActivity(i, w);
        const bool atMax = forcedAtMax(), atMin = !atMax && forcedAtMin();
        // A continuous column fixed and gone from the row left its value in
        // the sides, and that value is only as good as the primal tolerance
        // it was fixed within (a range that closed below it): times an entry
        // of 1e4 its error is far beyond the row's own tolerance, and the
        // miss it makes proves nothing. Integer columns are fixed at whole
        // values and leave no error.
        double fixedSlack = 0.0;
        // The room the row leaves its activity short of the forced end lets
        // a column of entry a move room / |a| from its end: the row forces
        // only the columns that room keeps within the primal tolerance of
        // it. A tiny entry beside ordinary ones gets a move the size of its
        // whole range (t = 1e-9 x with x in [-50, 50] and t held 5e-8 from
        // its bound left room 1e-7, and x fixed at -50 made the model
        // infeasible where x = 50 is its optimum).
        bool forcesEveryColumn = true;
        if (atMax || atMin) {
            const double room = std::max(0.0, atMax ? maxActivity[i] - lo : up - minActivity[i]);
            const Matrix& rm = *matrixT_;
            const int64_t b = rm.GetBegins()[i];
            const uint8_t* colKeys = colData_->GetBoundKeys();
            const uint8_t* types = colData_->GetTypes();
            for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
                const int32_t j = rm.GetIndices()[b + e];
                const double a = std::fabs(rm.GetValues()[b + e]);
                if (colKeys[j] == VnlBndFx && w.ColumnCount(j) <= 0 && !IsIntegerType(types[j]))
                    fixedSlack += a * tolPrimal_;
                else if (colKeys[j] != VnlBndFx && w.ColumnCount(j) > 0 && room > a * tolPrimal_)
                    forcesEveryColumn = false;
            }
        }
        if (atMax && maxActivity[i] < lo - verdictTol - fixedSlack) {
            SetPrimalInfeasible();
            return false;
        }
        if (atMin && minActivity[i] > up + verdictTol + fixedSlack) {
            SetPrimalInfeasible();
            return false;
        }
        if ((atMax || atMin) && forcesEveryColumn && MayReduce()) {
            PresolveForcingRow* record = NewForcingRow();
            ApplyOrRelease(record, [&] { PresolveForcingRow::Apply(record, i, atMax, stats, w, true); });
            if (record->fixedCount == 0 && !record->rowFreed) {
                // Kept as it was (a primal hotstart's basis needs it).
                ReleaseAction(record);
            } else {
                Push(record);
                ++forcingRows_;
                return true;
            }
        }
    }
    if (!tighten || key == VnlBndFr || key == VnlBndFx || !MayReduce()) return false;
    double newLo = lo, newUp = up;
    bool lowerChanged = false, upperChanged = false;
    if (key == VnlBndLo || key == VnlBndRa) {
        if (minInfinite[i] == 0 && minActivity[i] > lo + tol) {
            if (key == VnlBndRa && minActivity[i] > up + verdictTol) {
                SetPrimalInfeasible();
                return false;
            }
            newLo = minActivity[i], lowerChanged = true;
        }
    } else if (key == VnlBndUp && std::fabs(minActivity[i]) < kFiniteLimit && minInfinite[i] == 0) {
        newLo = minActivity[i], lowerChanged = true;
    }
    if (key == VnlBndUp || key == VnlBndRa) {
        if (maxInfinite[i] == 0 && maxActivity[i] < up - tol) {
            if (key == VnlBndRa && maxActivity[i] < lo - verdictTol) {
                SetPrimalInfeasible();
                return false;
            }
            newUp = maxActivity[i], upperChanged = true;
        }
    } else if (key == VnlBndLo && std::fabs(maxActivity[i]) < kFiniteLimit && maxInfinite[i] == 0) {
        newUp = maxActivity[i], upperChanged = true;
    }
    if (!lowerChanged && !upperChanged) return false;
    uint8_t newKey = key;
    if (lowerChanged && newKey == VnlBndUp) newKey = VnlBndRa;
    if (upperChanged && newKey == VnlBndLo) newKey = VnlBndRa;
    if (newKey == VnlBndRa && std::fabs(newUp - newLo) < tol) newKey = VnlBndFx, newUp = newLo;
    const bool worth = newKey != key || (HasLowerBound(newKey) && newLo > lo + tol) ||
                       (HasUpperBound(newKey) && newUp < up - tol);
    if (!worth) return false;
    PresolveTightBounds* record = NewTightBounds();
    PresolveTightBounds::Apply(record, i, newKey, newLo, newUp, true, stats, w, false);
    Push(record);
    return true;
}

int32_t InternPresolve::CheckImpliedRow(int32_t i, const double* minActivity, const double* maxActivity,
                                        const int32_t* minInfinite, const int32_t* maxInfinite,
                                        PresolveWorkWrapper& w, PresolveStatistics* stats, bool useLower,
                                        bool useUpper, bool allowFree, bool allowBounded) {
    const uint8_t key = rowData_->GetBoundKeys()[i];
    if (w.RowCount(i) < 1 || key == VnlBndFr) return 0;
    const double lo = rowData_->GetLowerBounds()[i], up = rowData_->GetUpperBounds()[i];
    const double tol = tolPrimal_;
    bool lowerRedundant = useLower && HasLowerBound(key) && minInfinite[i] == 0 && lo - tol <= minActivity[i];
    bool upperRedundant = useUpper && HasUpperBound(key) && maxInfinite[i] == 0 && maxActivity[i] <= up + tol;
    if (!lowerRedundant && !upperRedundant) return 0;
    if (!allowFree && lowerRedundant && upperRedundant) {
        if (std::fabs(up) < std::fabs(lo))
            lowerRedundant = false;
        else
            upperRedundant = false;
    }
    bool makeFree;
    if (lowerRedundant && upperRedundant)
        makeFree = true;
    else if (lowerRedundant)
        makeFree = !HasUpperBound(key);
    else
        makeFree = !HasLowerBound(key);
    if (!MayReduce()) return 0;
    if (makeFree) {
        PresolveImpliedFreeRow* record = NewImpliedFreeRow();
        PresolveImpliedFreeRow::Apply(record, i, stats, w);
        Push(record);
        ++impliedFreeRows_;
        return 2;
    }
    if (!allowBounded) return 0;
    PresolveImpliedBndRow* record = NewImpliedBndRow();
    PresolveImpliedBndRow::Apply(record, i, lowerRedundant, stats, w);
    Push(record);
    ++droppedRowSides_;
    return lowerRedundant ? -1 : 1;
}

void InternPresolve::RowActivityReductions(const double* minActivity, const double* maxActivity,
                                           const int32_t* minInfinite, const int32_t* maxInfinite,
                                           PresolveWorkWrapper& w, PresolveStatistics* stats, bool tighten,
                                           bool doImplied, bool doForcing) {
    const auto stop = [&] { return decided() || (CheckStop(), stopRequested_); };
    if (doForcing)
        for (int32_t i = 0; i < numRows_; ++i) {
            if (stop()) break;
            CheckForcingRow(i, minActivity, maxActivity, minInfinite, maxInfinite, tighten, w, stats);
        }
    const bool hot = hotstartPrimal_ && w.hasSolution && solution_ && HoldsPrimal(*solution_);
    if (doImplied)
        for (int32_t i = 0; i < numRows_; ++i) {
            if (stop()) break;
            if (hot && solution_->GetKsConst()[i] != VnlStaBa) continue;
            CheckImpliedRow(i, minActivity, maxActivity, minInfinite, maxInfinite, w, stats, true, true, true,
                            !tighten);
        }
    RecordReduction(kKindRowActivity);
}

// ---- The sweep -----------------------------------------------------------

int32_t InternPresolve::recordShiftedBounds(const RowColData& rowCopy, const RowColData& colCopy,
                                            PresolveWorkWrapper& w, PresolveStatistics* stats) {
    int32_t count = 0;
    const auto differs = [&](const RowColData& data, const RowColData& copy, int32_t k) {
        const uint8_t key = data.GetBoundKeys()[k], ckey = copy.GetBoundKeys()[k];
        if (key != ckey) return true;
        if (HasLowerBound(key) && copy.GetLowerBounds()[k] > data.GetLowerBounds()[k] + tolPrimal_) return true;
        return HasUpperBound(key) && copy.GetUpperBounds()[k] < data.GetUpperBounds()[k] - tolPrimal_;
    };
    for (int32_t i = 0; i < numRows_ && MayReduce(); ++i) {
        if (!differs(*rowData_, rowCopy, i)) continue;
        PresolveTightBounds* record = NewTightBounds();
        ApplyOrRelease(record, [&] {
            PresolveTightBounds::Apply(record, i, rowCopy.GetBoundKeys()[i], rowCopy.GetLowerBounds()[i],
                                       rowCopy.GetUpperBounds()[i], true, stats, w, false);
        });
        Push(record);
        ++count;
    }
    for (int32_t j = 0; j < numCols_ && MayReduce(); ++j) {
        if (!differs(*colData_, colCopy, j)) continue;
        const uint8_t oldKey = colData_->GetBoundKeys()[j];
        PresolveTightBounds* record = NewTightBounds();
        ApplyOrRelease(record, [&] {
            PresolveTightBounds::Apply(record, j, colCopy.GetBoundKeys()[j], colCopy.GetLowerBounds()[j],
                                       colCopy.GetUpperBounds()[j], false, stats, w, true);
        });
        Push(record);
        ++count;
        const uint8_t key = colData_->GetBoundKeys()[j];
        if (key != VnlBndFx || oldKey == VnlBndFx) continue;
        PresolveFixVariable* fix = NewFixVariable();
        const double l = colData_->GetLowerBounds()[j], u = colData_->GetUpperBounds()[j];
        ApplyOrRelease(fix, [&] {
            PresolveFixVariable::Apply(fix, j, stats, w, true, true, key, l, u,
                                       oldKey == VnlBndLo || oldKey == VnlBndRa, false, false);
        });
        PushNested(fix);
    }
    return count;
}

void InternPresolve::TighteningSweep(PresolveWorkWrapper& w, PresolveStatistics* stats, bool withActivityStep,
                                     bool useImpliedBounds, bool refreshActivities, int32_t& tightenCount,
                                     int32_t& coefCount, bool noCoefficients) {
    const auto started = std::chrono::steady_clock::now();
    const auto guard = [&] { return !decided() && (CheckStop(), !stopRequested_); };
    tightenCount = 0;
    coefCount = 0;
    if (refreshActivities)
        ComputeRowActivities(w.rowMinActivity.data(), w.rowMaxActivity.data(), w.rowMinInfinite.data(),
                             w.rowMaxInfinite.data(), w, *rowData_, *colData_, false, false);
    const auto fixFromCovers = [&] {
        if (!mipMode_ || !guard()) return;
        int32_t fixed = 0;
        if (FixFromCovers(w, fixed) == 2) SetPrimalInfeasible();
        tightenCount += fixed;
    };
    fixFromCovers();
    if (guard()) {
        MemVector<int32_t> singles = workVector<int32_t>(env_, 0, 0);
        const uint8_t* keys = colData_->GetBoundKeys();
        for (int32_t j = 0; j < numCols_; ++j)
            if (w.ColumnCount(j) == 1 && keys[j] != VnlBndFx && keys[j] != VnlBndFr) singles.push_back(j);
        ReduceDominatedSingletons(static_cast<int32_t>(singles.size()), singles.data(), w);
    }
    if (guard())
        RowActivityReductions(w.rowMinActivity.data(), w.rowMaxActivity.data(), w.rowMinInfinite.data(),
                              w.rowMaxInfinite.data(), w, stats, mipMode_, true, true);
    if (guard()) ReduceSingletons(w, true, true, true, false, true);
    int32_t freeCount = 0, boundedCount = 0;
    if (guard())
        ImpliedBoundsOnSingletons(freeCount, boundedCount, w.rowMinActivity.data(), w.rowMaxActivity.data(),
                                  w.rowMinInfinite.data(), w.rowMaxInfinite.data(), w, true);
    if (guard()) ReduceSingletons(w, true, true, true, false, true);
    if (withActivityStep && guard()) {
        const int32_t m = numRows_, n = numCols_;
        ensureWorkPools();
        SmartPtr<double> minAct(*env_, PoolRows, kFile, 801), maxAct(*env_, PoolRows, kFile, 802);
        SmartPtr<int32_t> minInf(*env_, PoolRows, kFile, 803), maxInf(*env_, PoolRows, kFile, 804);
        SmartPtr<double> colLower(*env_, PoolColumns, kFile, 805), colUpper(*env_, PoolColumns, kFile, 806);
        SmartPtr<int32_t> lowerSource(*env_, PoolColumns, kFile, 807), upperSource(*env_, PoolColumns, kFile, 808);
        if (useImpliedBounds) {
            ComputeImpliedBounds(minAct.Get(), maxAct.Get(), minInf.Get(), maxInf.Get(), colLower.Get(),
                                 colUpper.Get(), lowerSource.Get(), upperSource.Get(), -1, w, true);
        } else {
            // The copies the shift works on: the scratch's, refilled in
            // place, when the run holds it (a move's LP sweeps again and
            // again), else new ones.
            std::optional<RowColData> ownRows, ownCols;
            RowColData& rowCopy = shiftCopy(w.Scratch(), &PresolveScratch::shiftRows, *rowData_, ownRows);
            RowColData& colCopy = shiftCopy(w.Scratch(), &PresolveScratch::shiftCols, *colData_, ownCols);
            SmartPtr<int32_t> queue(*env_, PoolRows, kFile, 809), codes(*env_, PoolRows, kFile, 810);
            int32_t changedCount = 0;
            PresolveBoundShift(env_, -1, queue.Get(), &changedCount, lowerSource.Get(), codes.Get(), m, n, rowData_,
                               colData_, &rowCopy, &colCopy, matrix_, matrixT_, nullptr, 10, 0, tolPrimal_,
                               mipMode_);
            // In a MIP the shifted bounds rest on integrality, which an LP
            // relaxation does not see: they become reductions of their own,
            // so that what the redundancy test below drops stays implied.
            // Outside MIP mode they only feed the activities.
            if (mipMode_ && guard()) tightenCount += recordShiftedBounds(rowCopy, colCopy, w, stats);
            ComputeRowActivities(minAct.Get(), maxAct.Get(), minInf.Get(), maxInf.Get(), w, rowCopy, colCopy, false,
                                 false);
            // A row that tightened a bound may not be found redundant through
            // that bound: neither of its sides is used.
            for (int32_t i = 0; i < m; ++i)
                if (codes[i] != 0) minInf[i] = maxInf[i] = -1;
        }
        const bool hot = hotstartPrimal_ && w.hasSolution && solution_ && HoldsPrimal(*solution_);
        const uint8_t* rowKeys = rowData_->GetBoundKeys();
        for (int32_t i = 0; i < m; ++i) {
            if (decided() || (CheckStop(), stopRequested_)) break;
            if (rowKeys[i] == VnlBndFr || rowKeys[i] == VnlBndFx) continue;
            if (hot && solution_->GetKsConst()[i] != VnlStaBa) continue;
            CheckImpliedRow(i, minAct.Get(), maxAct.Get(), minInf.Get(), maxInf.Get(), w, stats, true, true, true,
                            !mipMode_);
        }
        if (guard())
            ImpliedBoundsOnSingletons(freeCount, boundedCount, minAct.Get(), maxAct.Get(), minInf.Get(), maxInf.Get(),
                                      w, true);
    }
    if (mipMode_ && !noCoefficients && guard()) coefCount += TightenCoefficients(w, stats);
    if (std::fabs(dblParams_->Value(VnlPrmDbMipCutOff)) < 1e30) {
        int32_t cutoffCount = 0;
        TightenByObjectiveCutoff(w, stats, cutoffCount);
        tightenCount += cutoffCount;
    }
    fixFromCovers();
    if (guard()) ReduceSingletons(w, true, true, true, false, true);
    RecordReduction(kKindSweep);
    sweepSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace mipsolver
