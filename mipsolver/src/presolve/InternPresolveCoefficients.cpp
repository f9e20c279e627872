// Coefficient tightening of a MIP: one-sided binary rows rewritten as clique
// or cover rows, coefficients of integer columns tightened against the row's
// activity bounds, and all-binary rows strengthened as knapsacks. Every
// change of a pass goes into one PresolveTightCoeff record.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveAction.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveTightCoeff.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

namespace {

// Reduction kinds booked by these passes.
constexpr int32_t kKindCoefficients = 32;
constexpr int32_t kKindBinaryRow = 40;
// Coefficients this close to +-1 already are unit coefficients.
constexpr double kUnitTolerance = 1e-10;
// A tightened coefficient smaller than this (and not zero) is round-off
// rather than structure: the change is not made.
constexpr double kSmallestCoefficient = 1e-4;
// Nor is one that grows past this.
constexpr double kLargestCoefficient = 1e7;

}  // namespace

InternPresolve::CoefficientChanges::CoefficientChanges(Env* env)
    : oldValues(MemStl<double>(&env->GetMemory()->Manager(), MemModulePresolve)),
      newValues(MemStl<double>(&env->GetMemory()->Manager(), MemModulePresolve)),
      rows(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModulePresolve)),
      columns(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModulePresolve)),
      rowLowers(MemStl<double>(&env->GetMemory()->Manager(), MemModulePresolve)),
      rowUppers(MemStl<double>(&env->GetMemory()->Manager(), MemModulePresolve)) {}

// Entry k of the six arrays together is one change, and entries stand in the order the changes
// were made. The row sides passed in are those that hold before the change.
void InternPresolve::CoefficientChanges::Add(double oldValue, double newValue, int32_t row, int32_t column,
                                             double rowLower, double rowUpper) {
    oldValues.push_back(oldValue);
    newValues.push_back(newValue);
    rows.push_back(row);
    columns.push_back(column);
    rowLowers.push_back(rowLower);
    rowUppers.push_back(rowUpper);
}

// Adds the term a * x of one column to the row's activity range (sign +1) or takes it out (sign
// -1). A missing column bound is counted instead of summed, so the sums stay finite. A changed
// coefficient takes two calls, old value out and new value in, under the same column bounds;
// otherwise sums and counts drift apart.
void InternPresolve::addActivityTerm(int32_t row, int32_t col, double a, double sign, PresolveWorkWrapper& w) {
    if (a == 0.0) return;
    const uint8_t key = colData_->GetBoundKeys()[col];
    const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
    const double l = colData_->GetLowerBounds()[col], u = colData_->GetUpperBounds()[col];
    const int32_t step = sign > 0 ? 1 : -1;
    // A positive coefficient reaches its minimum at the column's lower bound, a negative one at
    // the upper. With a = -2 and x in [0, 3] the minimum gets -6 and the maximum 0.
    const bool minFromLower = a > 0;
    if (minFromLower ? hasLo : hasUp) w.rowMinActivity[row] += sign * a * (minFromLower ? l : u);
    else w.rowMinInfinite[row] += step;
    if (minFromLower ? hasUp : hasLo) w.rowMaxActivity[row] += sign * a * (minFromLower ? u : l);
    else w.rowMaxInfinite[row] += step;
}

// Keeps the row's entry in the stored solutions in step with a coefficient that changed by delta:
// a change from 5 to 2 lowers it by 3 where the column is 1. Solutions without primal values, or
// too small to hold this row or column, are passed over.
void InternPresolve::shiftSlackValues(int32_t row, int32_t col, double delta, PresolveWorkWrapper& w) {
    if (delta == 0.0) return;
    ForEachSolution(w.solution, w.primalPool, nullptr, nullptr, [&](MipSolution& s) {
        if (!HoldsPrimal(s) || s.GetNumRows() <= row || s.GetNumCols() <= col) return;
        s.GetXs()[row] += delta * s.GetXxConst()[col];
    });
}

// Later entries of the row may change place here, so callers must not rely on entry positions
// found before the call. The counts are lowered at once, while the nonzero total is only collected
// in nonzeroDelta and booked at the end of the pass.
void InternPresolve::removeRowEntry(int32_t row, int32_t col, PresolveWorkWrapper& w, PresolveStatistics* stats,
                                    int64_t& nonzeroDelta) {
    // The column matrix keeps the entry until the record of the pass takes
    // it out; the row matrix loses it now, so that the rest of the pass no
    // longer sees it.
    matrixT_->SetCoefficient(col, row, 0.0, false);
    w.SetRowCount(row, w.RowCount(row) - 1, stats, false);
    w.SetColumnCount(col, w.ColumnCount(col) - 1, stats);
    --nonzeroDelta;
}

// Takes the old coefficient v and its change d. The sign of v picks the column bound, so v must be
// the value before the change; the new one may be 0. In 5x + 3y <= 6 with binaries, x going from 5
// to 2 moves the upper side by -3 * 1, which gives 2x + 3y <= 3. A side whose matching column
// bound is missing stays where it is.
void InternPresolve::moveRowBounds(int32_t row, int32_t col, double v, double d) {
    const uint8_t rk = rowData_->GetBoundKeys()[row];
    const uint8_t ck = colData_->GetBoundKeys()[col];
    const double l = colData_->GetLowerBounds()[col], u = colData_->GetUpperBounds()[col];
    // The row's side moves by the change times the bound the column takes
    // where that side is tight, so that no integer point is lost.
    const bool lowerFromLower = v > 0;
    if (HasLowerBound(rk) && (lowerFromLower ? HasLowerBound(ck) : HasUpperBound(ck)))
        rowData_->SetLowerBound(row, rowData_->GetLowerBounds()[row] + d * (lowerFromLower ? l : u));
    if (HasUpperBound(rk) && (lowerFromLower ? HasUpperBound(ck) : HasLowerBound(ck)))
        rowData_->SetUpperBound(row, rowData_->GetUpperBounds()[row] + d * (lowerFromLower ? u : l));
}

// Frees one side of the row, the lower one when lower is true, through a record of its own. The
// rewrites hold for one-sided rows, so callers do this for a redundant side before they change the
// first coefficient.
void InternPresolve::dropRowSide(int32_t row, bool lower, PresolveWorkWrapper& w, PresolveStatistics* stats) {
    PresolveImpliedBndVar* record = NewImpliedBndVar();
    ApplyOrRelease(record, [&] { PresolveImpliedBndVar::Apply(record, row, lower, stats, w, true); });
    PushNested(record);
}

// Treats the row as a knapsack over literals, x or 1 - x, with positive weights, and shrinks the
// weights from the largest down. Returns how many coefficients changed, each with one entry in
// changes, or 0 when the row is left as it was.
int32_t InternPresolve::StrengthenBinaryRow(int32_t row, CoefficientChanges& changes, int64_t& nonzeroDelta,
                                            PresolveWorkWrapper& w, PresolveStatistics* stats) {
    RecordReduction(kKindBinaryRow);
    if (decided() || (CheckStop(), stopRequested_)) return 0;
    const uint8_t rk = rowData_->GetBoundKeys()[row];
    if (w.RowCount(row) == 0 || rk == VnlBndFr) return 0;
    const Matrix& rm = *matrixT_;
    struct Pair {
        int32_t code;
        double weight;
    };
    MemVector<Pair> pairs{MemStl<Pair>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    double sumPos = 0.0, sumNeg = 0.0;
    {
        const int64_t b = rm.GetBegins()[row];
        for (int32_t e = 0; e < rm.GetLengths()[row]; ++e) {
            const int32_t j = rm.GetIndices()[b + e];
            const double a = rm.GetValues()[b + e];
            if (w.ColumnCount(j) <= 0 || colData_->GetBoundKeys()[j] == VnlBndFx || std::fabs(a) <= tolZero_)
                continue;
            // One free column that is not binary ends the attempt; nothing has been changed up to
            // here.
            if (colData_->GetTypes()[j] != VnlVarTypeBin) return 0;
            // The sign of the code tells whether the literal is x or 1 - x. The offset of 1 lets
            // column 0 carry a sign too: a coefficient of -8 on column 0 gives code -1 and weight
            // 8.
            pairs.push_back({a > 0 ? j + 1 : -(j + 1), std::fabs(a)});
            (a > 0 ? sumPos : sumNeg) += std::fabs(a);
        }
    }
    if (pairs.empty()) return 0;
    const double lo = rowData_->GetLowerBounds()[row], up = rowData_->GetUpperBounds()[row];
    bool lessEqual;
    // A row with two sides qualifies only when one of them is redundant: the smallest activity,
    // -sumNeg, already meets the lower side, or the largest, sumPos, the upper side.
    if (HasUpperBound(rk) && (rk == VnlBndUp || -sumNeg >= lo - tolPrimal_))
        lessEqual = true;
    else if (HasLowerBound(rk) && (rk == VnlBndLo || up + tolPrimal_ >= sumPos))
        lessEqual = false;
    else
        return 0;
    // The order lets the loop below stop at the first weight that fails: a smaller weight leaves a
    // larger total of the others, so it would fail as well.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.weight > y.weight; });
    // Writing negative terms with 1 - x adds sumNeg to the upper side. A >= row is negated first,
    // which turns every literal around: 3x - 2y >= 1 becomes 3(1 - x) + 2y <= 2, with capacity 3 -
    // 1.
    double capacity = lessEqual ? up + sumNeg : sumPos - lo;
    if (!lessEqual)
        for (Pair& p : pairs) p.code = -p.code;
    double total = sumPos + sumNeg;
    // Every literal the pass rewrites takes the row's excess, its weights'
    // total past its capacity, as its weight. An excess within round-off
    // (9x - 8y <= 8.9999999999, a row stated again with its twelfth digit
    // off) is a row no point breaks past its tolerance, and weights of it
    // would state the round-off as structure: the pair x = 1, y = 0, which
    // meets the row, was cut off and a point 16 short was proved optimal.
    const double excess = total - capacity;
    // An excess of zero or less goes on: no point can break the row then, and the loop gives the
    // weights 0, which takes their entries out.
    if (excess > 0.0 && excess < std::max(kSmallestCoefficient, tolPrimal_)) return 0;
    MemVector<double> newWeights{MemStl<double>(&env_->GetMemory()->Manager(), MemModulePresolve)};
    // While the other weights together stay below the capacity, the largest
    // literal cannot break the row when it is 0: its weight and the capacity
    // shrink by the slack.
    for (const Pair& p : pairs) {
        const double others = total - p.weight;
        if (!(capacity - tolPrimal_ > others)) break;
        // For 5x + 3y <= 6 the first weight becomes 5 - (6 - 3) = 2, leaving total 5 and capacity
        // 3; the second becomes 3 - (3 - 2) = 2 with capacity 2. The row is now 2x + 2y <= 2.
        // Weight and capacity shrink alike, so the excess, here 2, stays the same throughout.
        const double weight = std::max(0.0, p.weight - (capacity - others));
        const double d = p.weight - weight;
        total -= d;
        capacity -= d;
        newWeights.push_back(weight);
    }
    const int32_t counted = static_cast<int32_t>(newWeights.size());
    if (counted == 0) return 0;
    // The redundant side goes only once a change is certain, and before the loop, so that
    // moveRowBounds shifts just the side the weights were computed for.
    if (lessEqual && HasLowerBound(rk)) dropRowSide(row, true, w, stats);
    if (!lessEqual && HasUpperBound(rk)) dropRowSide(row, false, w, stats);
    for (int32_t k = 0; k < counted; ++k) {
        const int32_t j = std::abs(pairs[k].code) - 1;
        double s = newWeights[k];
        // These two negations give s the sign of the original coefficient. In a >= row the codes
        // were turned around, so a coefficient of +3 has a negative code and is negated twice.
        if (!lessEqual) s = -s;
        if (pairs[k].code < 0) s = -s;
        // Looked up by column, since a removal earlier in this loop may have moved the entry.
        const double v = rowEntry(row, j);
        const double rowLo = rowData_->GetLowerBounds()[row], rowUp = rowData_->GetUpperBounds()[row];
        addActivityTerm(row, j, v, -1.0, w);
        if (std::fabs(s) < tolZero_) {
            s = 0.0;
            UpdateLogicsForVariable(row, 0);
            removeRowEntry(row, j, w, stats, nonzeroDelta);
        } else {
            setRowEntry(row, j, s);
        }
        addActivityTerm(row, j, s, 1.0, w);
        StampRow(row);
        StampColumn(j);
        moveRowBounds(row, j, v, s - v);
        shiftSlackValues(row, j, s - v, w);
        changes.Add(v, s, row, j, rowLo, rowUp);
    }
    return counted;
}

// Searches the row from its start. The entry must exist; a missing one is an internal error and
// throws.
double InternPresolve::rowEntry(int32_t row, int32_t col) const {
    const Matrix& rm = *matrixT_;
    const int64_t b = rm.GetBegins()[row];
    for (int32_t e = 0; e < rm.GetLengths()[row]; ++e)
        if (rm.GetIndices()[b + e] == col) return rm.GetValues()[b + e];
    ThrowExc(VnlRetPosBug);
}

// Overwrites the value in the row matrix only and keeps the entry's place. A coefficient that
// becomes zero goes through removeRowEntry instead, which also keeps the counts right.
void InternPresolve::setRowEntry(int32_t row, int32_t col, double value) {
    Matrix& rm = *matrixT_;
    const int64_t b = rm.GetBegins()[row];
    for (int32_t e = 0; e < rm.GetLengths()[row]; ++e)
        if (rm.GetIndices()[b + e] == col) {
            rm.EditValues()[b + e] = value;
            return;
        }
    ThrowExc(VnlRetPosBug);
}

// Works through the rows, each in rounds until a round changes nothing, and returns the number of
// changed coefficients. The row matrix, row sides and activities are updated at once, so later
// rules see the new row; the collected changes are handed to one record at the end.
int32_t InternPresolve::TightenCoefficients(PresolveWorkWrapper& w, PresolveStatistics* stats) {
    const auto stop = [&] { return decided() || (CheckStop(), stopRequested_); };
    int64_t result = 0, nonzeroDelta = 0;
    CoefficientChanges changes(env_);
    const double P = tolPrimal_;
    const Matrix& rm = *matrixT_;
    const uint8_t* colKeys = colData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const bool go = !stop() && MayReduce();
    for (int32_t r = 0; go && r < numRows_; ++r) {
        if (stop()) break;
        if (w.RowCount(r) == 0 || rowData_->GetBoundKeys()[r] == VnlBndFr) continue;
        // The maintained sums drift with round-off over many reductions;
        // the rules below take the row's exact range.
        refreshRowActivity(r, w);
        for (int32_t round = 0;; ++round) {
            if (round > 0 && stop()) break;
            int32_t roundChanges = 0;
            const uint8_t rk = rowData_->GetBoundKeys()[r];
            const bool hasLo = HasLowerBound(rk), hasUp = HasUpperBound(rk);
            // References into the wrapper's arrays: calls to addActivityTerm for this row change
            // these values too.
            double& O = w.rowMinActivity[r];
            double& W = w.rowMaxActivity[r];
            int32_t& g = w.rowMinInfinite[r];
            int32_t& f = w.rowMaxInfinite[r];
            bool qualifies = rk != VnlBndFr && ((g == 0 && hasLo) || (f == 0 && hasUp));
            bool lowerRedundant = false, upperRedundant = false;
            if (qualifies) {
                // A side is redundant when the activity range alone meets it within the tolerance.
                // This needs a finite activity on that side, hence the test that no infinite term
                // is counted.
                lowerRedundant = hasLo && g == 0 && rowData_->GetLowerBounds()[r] - O < P;
                upperRedundant = hasUp && f == 0 && rowData_->GetUpperBounds()[r] - W > -P;
                // With two sides that can both bind, a coefficient changed to suit one would alter
                // what the other demands, so the row is left to StrengthenBinaryRow's own test.
                if (hasLo && hasUp && !lowerRedundant && !upperRedundant) qualifies = false;
            }
            if (qualifies) {
                int32_t n = 0, nUnit = 0, nBin = 0, p = 0, q = 0;
                double U = 0, R = 0, amax = 0, s1 = DBL_MAX, s2 = DBL_MAX;
                const int64_t b = rm.GetBegins()[r];
                for (int32_t e = 0; e < rm.GetLengths()[r]; ++e) {
                    const int32_t j = rm.GetIndices()[b + e];
                    const double a = rm.GetValues()[b + e];
                    if (w.ColumnCount(j) <= 0 || colKeys[j] == VnlBndFx || a == 0.0) continue;
                    ++n;
                    const double m = std::fabs(a);
                    if (std::fabs(m - 1) < kUnitTolerance) ++nUnit;
                    if (types[j] == VnlVarTypeBin) ++nBin;
                    if (a > 0) U += a, ++p; else R += m, ++q;
                    amax = std::max(amax, m);
                    // s1 and s2 end as the two smallest magnitudes. If even these exceed the
                    // capacity together, so does any other pair.
                    if (m < s1) s2 = s1, s1 = m;
                    else if (m < s2) s2 = m;
                }
                const double lo = rowData_->GetLowerBounds()[r], up = rowData_->GetUpperBounds()[r];
                bool packUpper = false, coverUpper = false, packLower = false, coverLower = false;
                if (n >= 2 && nUnit != n && nBin == n) {
                    const bool fixedOrRanged = rk == VnlBndRa || rk == VnlBndFx;
                    if (rk == VnlBndUp || (fixedOrRanged && lowerRedundant)) {
                        // c is the capacity once negative terms use 1 - x. Clique: 3x + 4y <= 5
                        // has 3 + 4 > 5 while each weight fits alone, so it becomes x + y <= 1.
                        // Cover: 3x + 4y + 5z <= 10 needs a reduction of 2 from its full sum,
                        // which any one variable at 0 delivers, so it becomes x + y + z <= 2.
                        const double c = up + R;
                        packUpper = c > P && s1 + s2 > c + P && amax <= c + P;
                        coverUpper = U - up > P && s1 > U - up - P;
                    } else if (rk == VnlBndLo || (fixedOrRanged && upperRedundant)) {
                        // The same two tests for a >= row, where a positive term counts as 1 - x
                        // in the clique form and as x in the cover form.
                        const double c = U - lo;
                        packLower = c > P && s1 + s2 > c + P && amax <= c + P;
                        coverLower = lo + R > P && s1 > lo + R - P;
                    }
                }
                if (packUpper || coverUpper || packLower || coverLower) {
                    // A clique row (at most one literal at 1) or a cover row
                    // (at least one) over the row's literals.
                    if (lowerRedundant && (packUpper || coverUpper)) dropRowSide(r, true, w, stats);
                    if (upperRedundant && (packLower || coverLower)) dropRowSide(r, false, w, stats);
                    O = W = 0.0;
                    g = f = 0;
                    for (int32_t e = 0; e < rm.GetLengths()[r]; ++e) {
                        const int32_t j = rm.GetIndices()[b + e];
                        const double a = rm.GetValues()[b + e];
                        if (w.ColumnCount(j) <= 0 || colKeys[j] == VnlBndFx || a == 0.0) continue;
                        const double s = a > 0 ? 1.0 : -1.0;
                        matrixT_->EditValues()[b + e] = s;
                        // The row's sides are set only after this loop, so every entry of this
                        // rewrite records the same old sides.
                        changes.Add(a, s, r, j, rowData_->GetLowerBounds()[r], rowData_->GetUpperBounds()[r]);
                        shiftSlackValues(r, j, s - a, w);
                        StampColumn(j);
                        ++result;
                    }
                    StampRow(r);
                    // With unit coefficients on free binaries the range runs from minus the number
                    // of negative entries to the number of positive ones.
                    O = -q;
                    W = p;
                    // The constants come from turning 1 - x literals back into x. For 3x - 4y <= 1
                    // the clique x + (1 - y) <= 1 gives x - y <= 0, that is 1 - q with q = 1.
                    if (packLower) rowData_->SetLowerBound(r, p - 1);
                    else if (coverLower) rowData_->SetLowerBound(r, 1 - q);
                    else if (packUpper) rowData_->SetUpperBound(r, 1 - q);
                    else rowData_->SetUpperBound(r, p - 1);
                } else {
                    roundChanges += tightenRowCoefficients(r, lowerRedundant, upperRedundant, changes, nonzeroDelta,
                                                           w, stats);
                    result += roundChanges;
                }
            }
            // Tried in the first round only. A success counts as a change of the round, so the
            // other rules look at the row once more.
            if (round == 0 && w.RowCount(r) > 1 && rowData_->GetBoundKeys()[r] != VnlBndFr) {
                const int32_t k = StrengthenBinaryRow(r, changes, nonzeroDelta, w, stats);
                if (k > 0) result += k, ++roundChanges;
            }
            if (roundChanges == 0) break;
        }
    }
    if (result > 0) {
        // Each counted change must have exactly one entry, since the record reads result elements
        // from every array.
        if (result != static_cast<int64_t>(changes.rows.size())) ThrowExc(VnlRetPosBug);
        PresolveTightCoeff* record = NewTightCoeff();
        ApplyOrRelease(record, [&] {
            PresolveTightCoeff::Apply(record, result, changes.rows.data(), changes.columns.data(),
                                      changes.oldValues.data(), changes.newValues.data(), changes.rowLowers.data(),
                                      changes.rowUppers.data(), w);
        });
        Push(record);
        presolvedNumNonzeros_ += nonzeroDelta;
    } else {
        RecordReduction(kKindCoefficients);
    }
    return static_cast<int32_t>(result);
}

// Shrinks coefficients of integer columns one at a time. It rests on integrality: a column off its
// bound is off by at least 1, so a coefficient larger than needed to satisfy the side with one
// step can be cut to just that need. The flags are cleared for the caller as well once the
// redundant sides are dropped.
int32_t InternPresolve::tightenRowCoefficients(int32_t r, bool& lowerRedundant, bool& upperRedundant,
                                               CoefficientChanges& changes, int64_t& nonzeroDelta,
                                               PresolveWorkWrapper& w, PresolveStatistics* stats) {
    const double P = tolPrimal_, Z = tolZero_;
    const Matrix& rm = *matrixT_;
    const uint8_t* colKeys = colData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    double& O = w.rowMinActivity[r];
    double& W = w.rowMaxActivity[r];
    int32_t& g = w.rowMinInfinite[r];
    int32_t& f = w.rowMaxInfinite[r];
    int32_t made = 0;
    for (int32_t i = 0; i < rm.GetLengths()[r]; ++i) {
        const int64_t b = rm.GetBegins()[r];
        const int32_t j = rm.GetIndices()[b + i];
        const double v = rm.GetValues()[b + i];
        if (w.ColumnCount(j) <= 0 || colKeys[j] == VnlBndFx || !IsIntegerType(types[j])) continue;
        const uint8_t rk = rowData_->GetBoundKeys()[r];
        const bool hasLo = HasLowerBound(rk), hasUp = HasUpperBound(rk);
        const double lo = rowData_->GetLowerBounds()[r], up = rowData_->GetUpperBounds()[r];
        double cand;
        bool fired = false;
        if (v > 100 * Z) {
            cand = -DBL_MAX;
            // One step up from the lower bound already meets the lower side, so only the gap lo -
            // O is needed. In 5x + 3y >= 2 with binaries, 5 + 0 > 2 and x gets 2.
            if (hasLo && g == 0 && v + O > lo + P && !lowerRedundant &&
                (!hasUp || upperRedundant || (f == 0 && up > W - v)))
                cand = lo - O, fired = true;
            // The upper side mirrors this: with the column one below its upper bound the row
            // cannot be broken. In 5x + 3y <= 6, 6 > 8 - 5 and x gets 8 - 6 = 2.
            if (hasUp && f == 0 && up > W - v + P && !upperRedundant &&
                (!hasLo || lowerRedundant || (g == 0 && v + O > lo)))
                cand = std::max(cand, W - up), fired = true;
        } else if (v < -100 * Z) {
            cand = DBL_MAX;
            if (hasLo && g == 0 && O - lo > v + P && !lowerRedundant &&
                (!hasUp || upperRedundant || (f == 0 && up > v + W)))
                cand = O - lo, fired = true;
            // For a negative coefficient the largest activity has the column at its lower bound.
            // In -5x + 3y <= 1 with binaries, 1 > -5 + 3 and x gets 1 - 3 = -2.
            if (hasUp && f == 0 && up > v + W + P && !upperRedundant &&
                (!hasLo || lowerRedundant || (g == 0 && O - v > lo)))
                cand = std::min(cand, up - W), fired = true;
        } else {
            continue;
        }
        if (!fired) continue;
        if (std::fabs(cand) < std::fabs(v)) {
            if (std::fabs(cand) < Z) cand = 0.0;
            else if (std::fabs(cand) < kSmallestCoefficient) continue;
        } else if (std::fabs(cand) > kLargestCoefficient) {
            continue;
        }
        ++made;
        UpdateLogicsForVariable(r, 0);
        if (lowerRedundant) dropRowSide(r, true, w, stats), lowerRedundant = false;
        if (upperRedundant) dropRowSide(r, false, w, stats), upperRedundant = false;
        // Read after the drops above and before moveRowBounds below, so the entry holds the sides
        // this very change starts from.
        const double rowLo = rowData_->GetLowerBounds()[r], rowUp = rowData_->GetUpperBounds()[r];
        addActivityTerm(r, j, v, -1.0, w);
        if (std::fabs(cand) < Z) {
            // The row's last entry moves into this place; it is looked at in
            // the row's next round, against the row as this round leaves it.
            cand = 0.0;
            removeRowEntry(r, j, w, stats, nonzeroDelta);
        } else {
            matrixT_->EditValues()[b + i] = cand;
        }
        addActivityTerm(r, j, cand, 1.0, w);
        changes.Add(v, cand, r, j, rowLo, rowUp);
        StampRow(r);
        StampColumn(j);
        // The side moves by the same amount as the activity it is compared with, so their gap is
        // kept. That is why the redundancy found before the loop still holds for the entries that
        // follow.
        moveRowBounds(r, j, v, cand - v);
        shiftSlackValues(r, j, cand - v, w);
    }
    return made;
}

}  // namespace mipsolver
