// Complementation and bound substitution: before a derived row is rounded,
// every variable becomes a nonnegative distance x' from one of its bounds,
// x = ℓ + x' or x = u − x', the bound being simple or a variable bound
// x ≥ c·y + d (x ≤ c·y + d). The records kept here let the rounded row be
// written in the problem's variables again.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "cuts/CutContext.h"
#include "cuts/Cuts.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// A variable bound replaces a simple one only when it lies nearer to the
// variable's value by more than this.
constexpr double kVariableBoundGain = 1e-6;
// A variable bound whose partner is fixed and meets the variable's other
// bound within this fixes the variable.
constexpr double kFixedByVariableBound = 1e-10;
// Scores of right-hand-side flips within this of each other are equal.
constexpr double kFlipScoreTie = 1e-5;
// A right-hand side beyond this is not scaled to a fraction of one half.
constexpr double kMaxScalableSide = 1e4;
// A recorded bound that moved by more than this is an internal error.
constexpr double kRecordDrift = 1e-6;

// How many complementation candidates a retry may flip, by row length.
int32_t flipBudget(int32_t length) {
    if (length <= 9) return 1;
    if (length <= 99) return 7;
    if (length <= 999) return 20;
    return 100;
}

}  // namespace

void Cuts::FindBestLowerBound(int32_t j, bool lp, bool useVariableBounds, int32_t& boundColumn,
                              double& coefficient, double& constant, int32_t& kind, double& value) {
    const int32_t pj = lp ? context_.GetLpToColMap()[j] : j;
    const RowColData& global = context_.GetGlobalColBounds();
    kind = 0;
    boundColumn = -1;
    coefficient = 0.0;
    constant = 0.0;
    value = HasLowerBound(global.GetBoundKeys()[pj]) ? global.GetLowerBounds()[pj] : -DBL_MAX;
    const double x = columnValueArray()[j];
    // The transform rounds with the types of its own column space, which
    // may already know a column integral that the global store still calls
    // continuous: a variable bound replaces a column only where both call it
    // continuous, and its partner is an integer column in both.
    const uint8_t* ownTypes = (lp ? context_.GetLpColBounds() : global).GetTypes();
    const bool continuous = !IsIntegerType(global.GetTypes()[pj]) && !IsIntegerType(ownTypes[j]);
    const int32_t m = context_.GetNumRows();

    auto tryVariableBound = [&](const Logics* logics, int32_t vbKind) {
        if (!logics) return;
        double best = -DBL_MAX;
        int32_t partner = -1;
        double c = 0.0;
        double d = 0.0;
        logics->ClosestLowerVariableBound(m + pj, &best, &partner, &c, &d, x, context_.GetNodeSolution(), false,
                                          false, nullptr);
        if (best == -DBL_MAX || partner < m) return;
        const int32_t py = partner - m;
        // The partner is substituted after the continuous variables, so it
        // must be an integer column.
        if (!IsIntegerType(global.GetTypes()[py])) return;
        const int32_t y = lp ? context_.GetColToLpMap()[py] : py;
        if (y < 0 || y == j || (lp && y >= context_.GetNumLpColumns()) || !IsIntegerType(ownTypes[y])) return;
        if (value != -DBL_MAX && !(std::fabs(x - value) > std::fabs(x - best) + kVariableBoundGain)) return;
        value = best;
        kind = vbKind;
        boundColumn = y;
        coefficient = c;
        constant = d;
    };

    if (useVariableBounds && continuous) tryVariableBound(context_.GetLogics(true), 2);
    if (lp) {
        const RowColData& cols = context_.GetLpColBounds();
        if (HasLowerBound(cols.GetBoundKeys()[j])) {
            const double l = cols.GetLowerBounds()[j];
            if (value == -DBL_MAX || l > value) {
                value = l;
                kind = 1;
                boundColumn = -1;
            }
        }
        if (useVariableBounds && continuous) tryVariableBound(context_.GetLogics(false), 3);
    }
}

void Cuts::FindBestUpperBound(int32_t j, bool lp, bool useVariableBounds, int32_t& boundColumn,
                              double& coefficient, double& constant, int32_t& kind, double& value) {
    const int32_t pj = lp ? context_.GetLpToColMap()[j] : j;
    const RowColData& global = context_.GetGlobalColBounds();
    kind = 0;
    boundColumn = -1;
    coefficient = 0.0;
    constant = 0.0;
    value = HasUpperBound(global.GetBoundKeys()[pj]) ? global.GetUpperBounds()[pj] : DBL_MAX;
    const double x = columnValueArray()[j];
    // The transform rounds with the types of its own column space, which
    // may already know a column integral that the global store still calls
    // continuous: a variable bound replaces a column only where both call it
    // continuous, and its partner is an integer column in both.
    const uint8_t* ownTypes = (lp ? context_.GetLpColBounds() : global).GetTypes();
    const bool continuous = !IsIntegerType(global.GetTypes()[pj]) && !IsIntegerType(ownTypes[j]);
    const int32_t m = context_.GetNumRows();

    auto tryVariableBound = [&](const Logics* logics, int32_t vbKind) {
        if (!logics) return;
        double best = DBL_MAX;
        int32_t partner = -1;
        double c = 0.0;
        double d = 0.0;
        logics->ClosestUpperVariableBound(m + pj, &best, &partner, &c, &d, x, context_.GetNodeSolution(), false,
                                          false, nullptr);
        if (best == DBL_MAX || partner < m) return;
        const int32_t py = partner - m;
        if (!IsIntegerType(global.GetTypes()[py])) return;
        const int32_t y = lp ? context_.GetColToLpMap()[py] : py;
        if (y < 0 || y == j || (lp && y >= context_.GetNumLpColumns()) || !IsIntegerType(ownTypes[y])) return;
        if (value != DBL_MAX && !(std::fabs(x - value) > std::fabs(x - best) + kVariableBoundGain)) return;
        value = best;
        kind = vbKind;
        boundColumn = y;
        coefficient = c;
        constant = d;
    };

    if (useVariableBounds && continuous) tryVariableBound(context_.GetLogics(true), 2);
    if (lp) {
        const RowColData& cols = context_.GetLpColBounds();
        if (HasUpperBound(cols.GetBoundKeys()[j])) {
            const double u = cols.GetUpperBounds()[j];
            if (value == DBL_MAX || u < value) {
                value = u;
                kind = 1;
                boundColumn = -1;
            }
        }
        if (useVariableBounds && continuous) tryVariableBound(context_.GetLogics(false), 3);
    }
}

const Cuts::BoundChoice& Cuts::searchBound(int32_t j, bool upper, bool lp, bool useVariableBounds) {
    if (epochLp_ != static_cast<int8_t>(lp) || epochVariableBounds_ != static_cast<int8_t>(useVariableBounds)) {
        forgetBoundChoices();
        epochLp_ = static_cast<int8_t>(lp);
        epochVariableBounds_ = static_cast<int8_t>(useVariableBounds);
    }
    const size_t slot = 2 * static_cast<size_t>(j) + (upper ? 1 : 0);
    if (slot >= boundStamps_.size()) {
        const size_t size = 2 * static_cast<size_t>(std::max(columnCapacity_, j + 1));
        boundStamps_.resize(size, 0u);
        boundChoices_.resize(size);
    }
    BoundChoice& choice = boundChoices_[slot];
    if (upper)
        FindBestUpperBound(j, lp, useVariableBounds, choice.column, choice.coefficient, choice.constant, choice.kind,
                           choice.value);
    else
        FindBestLowerBound(j, lp, useVariableBounds, choice.column, choice.coefficient, choice.constant, choice.kind,
                           choice.value);
    boundStamps_[slot] = boundEpoch_;
    return choice;
}

void Cuts::shiftSides(int32_t k, double delta) {
    if (HasUpperBound(sense_[k])) upper_[k] += delta;
    if (HasLowerBound(sense_[k])) lower_[k] += delta;
}

int32_t Cuts::writeCoefficient(int32_t k, int32_t y, double v) {
    SparseVector<double>& row = GetRow(k);
    const RowColData& cols = columnBounds();
    const uint8_t key = cols.GetBoundKeys()[y];
    if (key == VnlBndFx) {
        const double value = cols.GetLowerBounds()[y];
        // A column fixed only at this node leaves a row that holds only
        // there.
        if (nodeLp()) {
            const int32_t py = context_.GetLpToColMap()[y];
            const RowColData& global = context_.GetGlobalColBounds();
            if (global.GetBoundKeys()[py] != VnlBndFx || global.GetLowerBounds()[py] != value) local_[k] = 1;
        }
        shiftSides(k, -v * value);
        row.Remove(y);
        return 0;
    }
    const double old = row.GetValue(y);
    double upper = upper_[k];
    const int32_t r = UpdateCoefficient(row, upper, v, old, y, key, cols.GetLowerBounds()[y],
                                        cols.GetUpperBounds()[y], dbSettings_[DbZeroTolerance],
                                        dbSettings_[DbRelaxTolerance], dbSettings_[DbFailTolerance]);
    // A relaxed coefficient moved the upper side only; a lower side of the
    // row cannot be relaxed the same way and stays.
    upper_[k] = upper;
    return r;
}

void Cuts::scaleSlot(int32_t k, double factor) {
    SparseVector<double>& row = GetRow(k);
    IdxPair<double>* items = row.Items();
    for (int32_t p = 0; p < row.Nnz(); ++p) items[p].value *= factor;
    if (HasUpperBound(sense_[k])) upper_[k] *= factor;
    if (HasLowerBound(sense_[k])) lower_[k] *= factor;
    scale_ *= factor;
}

double Cuts::fractionalPart(double x) const {
    return std::max(0.0, x - std::floor(x + context_.GetIntegralityTolerance()));
}

int32_t Cuts::Transform(int32_t k, bool retryMode) {
    const bool cg = k == SlotCg || k == SlotStrongCg;
    status_[k] = transform(k, retryMode, cg);
    return status_[k];
}

int32_t Cuts::transform(int32_t k, bool retryMode, bool cg) {
    SparseVector<double>& row = GetRow(k);
    candidates_->Clear();
    recordOf_->Clear();
    records_.clear();
    variableBounds_.clear();
    retry_[k] = 0;
    const int32_t budget = flipBudget(row.Nnz());
    int32_t flips = 0;
    bool firstInterior = true;

    const RowColData& cols = columnBounds();
    const uint8_t* keys = cols.GetBoundKeys();
    const uint8_t* types = cols.GetTypes();
    const double* lo = cols.GetLowerBounds();
    // Statuses are those of the node LP; on the global problem none is known.
    const ColumnView view{&cols, columnValueArray(), nodeLp() ? context_.GetLpSolution().GetKxConst() : nullptr,
                          context_.GetFeasibilityTolerance()};

    // Fixed variables are constants.
    MemVector<int32_t>& continuous = scratchA_;
    MemVector<int32_t>& integer = scratchB_;
    continuous.clear();
    integer.clear();
    for (int32_t p = row.Nnz() - 1; p >= 0; --p) {
        if (p >= row.Nnz()) continue;
        const IdxPair<double> e = row.Items()[p];
        if (keys[e.index] == VnlBndFx) {
            shiftSides(k, -e.value * lo[e.index]);
            row.Remove(e.index);
        }
    }
    for (int32_t p = 0; p < row.Nnz(); ++p) {
        const int32_t j = row.Items()[p].index;
        if (!IsIntegerType(types[j])) continuous.push_back(j);
    }
    std::sort(continuous.begin(), continuous.end());
    for (const int32_t j : continuous) {
        const int32_t s = substituteVariable(k, j, view, retryMode, cg, firstInterior, flips, budget);
        if (s != StatusUsable) return s;
    }
    // Variable-bound substitutions have moved terms onto integer columns,
    // so the integer queue is read only now.
    for (int32_t p = 0; p < row.Nnz(); ++p) {
        const int32_t j = row.Items()[p].index;
        if (IsIntegerType(types[j])) integer.push_back(j);
    }
    std::sort(integer.begin(), integer.end());
    for (const int32_t j : integer) {
        const int32_t s = substituteVariable(k, j, view, retryMode, cg, firstInterior, flips, budget);
        if (s != StatusUsable) return s;
    }

    repairRightHandSide(k);
    const double f0 = fractionalPart(upper_[k]);
    if (f0 > dbSettings_[DbMaxFraction] || f0 < dbSettings_[DbMinFraction]) return StatusBadFraction;
    return StatusUsable;
}

int32_t Cuts::substituteVariable(int32_t k, int32_t j, const ColumnView& view, bool retryMode, bool cg,
                                 bool& firstInterior, int32_t& flips, int32_t budget) {
    SparseVector<double>& row = GetRow(k);
    const double m = row.GetValue(j);
    if (m == 0.0) return StatusUsable;
    const RowColData& cols = *view.bounds;
    const bool lp = nodeLp();
    const bool integer = IsIntegerType(cols.GetTypes()[j]);
    const bool fixed = cols.GetBoundKeys()[j] == VnlBndFx;
    const double x = view.values[j];
    const int8_t sigma = view.statuses ? view.statuses[j] : static_cast<int8_t>(VnlStaUn);
    const double delta = view.feasibilityTolerance;
    const double tau = dbSettings_[DbZeroTolerance];
    const bool useVb = intSettings_[IntVariableBounds] == 1;

    const BoundChoice& lowerChoice = bestBound(j, false, lp, useVb);
    const int32_t lCol = lowerChoice.column, lKind = lowerChoice.kind;
    const double lC = lowerChoice.coefficient, lD = lowerChoice.constant, l = lowerChoice.value;
    const BoundChoice& upperChoice = bestBound(j, true, lp, useVb);
    const int32_t uCol = upperChoice.column, uKind = upperChoice.kind;
    const double uC = upperChoice.coefficient, uD = upperChoice.constant, u = upperChoice.value;
    const bool hasL = l != -DBL_MAX;
    const bool hasU = u != DBL_MAX;
    if (!hasL && !hasU) return StatusUnbounded;

    bool interior = false;
    if (!(cg && !integer) && lKind <= 1 && uKind <= 1 && hasL && hasU && u - l > delta && !fixed) {
        candidates_->Add(j);
        if (std::fabs(x - l) >= delta && std::fabs(u - x) >= delta) {
            interior = true;
            retry_[k] = 1;
        }
    }

    bool lower;
    if (cg && !integer) {
        // A Chvátal-Gomory derivation drops continuous terms, which needs
        // them nonnegative.
        if (hasL && hasU)
            lower = m >= 0.0;
        else if (hasL) {
            if (m < 0.0) return StatusCgComplement;
            lower = true;
        } else {
            if (m > 0.0) return StatusCgComplement;
            lower = false;
        }
    } else if (sigma == VnlStaBa) {
        lower = hasL;
    } else if (!hasL) {
        lower = false;
    } else if (!hasU) {
        lower = true;
    } else {
        const double dl = std::fabs(x - l);
        const double du = std::fabs(x - u);
        const bool tieChoice = lKind <= uKind;
        const bool tie = !(dl < du - 100.0 * tau) && !(dl > du + 100.0 * tau);
        lower = tie ? tieChoice : dl < du - 100.0 * tau;
        if (retryMode && interior && (flips < budget || tie)) {
            // A second derivation complements differently, so that it may
            // give another cut: the first interior variable always flips,
            // the others by a fair coin.
            const bool flip = firstInterior || context_.GetRandom().NextDouble() < 0.5;
            firstInterior = false;
            lower = tieChoice;
            if (flip) {
                lower = !tieChoice;
                ++flips;
            }
        }
    }

    const int32_t kind = lower ? lKind : uKind;
    if (kind == 1 || kind == 3) local_[k] = 1;
    Record rec{j, lower ? -(kind + 1) : kind + 1, lower ? l : u, -1, l, u, lKind, uKind};
    if (kind <= 1) {
        shiftSides(k, -m * rec.bound);
        if (!lower) row.Set(j, -m);
    } else {
        const int32_t y = lower ? lCol : uCol;
        const double c = lower ? lC : uC;
        const double d = lower ? lD : uD;
        const RowColData& c2 = cols;
        if (c2.GetBoundKeys()[y] == VnlBndFx) {
            // The partner's value fixes the bound; when it meets the other
            // simple bound the variable is fixed in effect.
            const double value = c * c2.GetLowerBounds()[y] + d;
            const uint8_t key = c2.GetBoundKeys()[j];
            const bool opposite = lower ? HasUpperBound(key) : HasLowerBound(key);
            const double other = lower ? c2.GetUpperBounds()[j] : c2.GetLowerBounds()[j];
            if (opposite && std::fabs(value - other) <= kFixedByVariableBound) {
                shiftSides(k, -m * value);
                row.Remove(j);
                return StatusUsable;
            }
        }
        shiftSides(k, -m * d);
        if (!lower) row.Set(j, -m);
        rec.vb = static_cast<int32_t>(variableBounds_.size());
        variableBounds_.push_back({y, c, d});
        const int32_t r = writeCoefficient(k, y, row.GetValue(y) + c * m);
        if (r != 0) return r;
    }
    recordOf_->Set(j, static_cast<int32_t>(records_.size()));
    records_.push_back(rec);
    return StatusUsable;
}

void Cuts::applyFlip(int32_t k, int32_t j, double newSide) {
    Record& rec = records_[recordOf_->GetValue(j)];
    const bool wasLower = rec.code < 0;
    const int32_t newKind = wasLower ? rec.upperKind : rec.lowerKind;
    rec.code = wasLower ? newKind + 1 : -(newKind + 1);
    rec.bound = wasLower ? rec.upper : rec.lower;
    shiftSides(k, newSide - upper_[k]);
    SparseVector<double>& row = GetRow(k);
    row.Set(j, -row.GetValue(j));
    if (newKind == 1) local_[k] = 1;
}

int32_t Cuts::repairRightHandSide(int32_t k) {
    const double beta = upper_[k];
    const double f0 = fractionalPart(beta);
    const double phiMin = dbSettings_[DbMinFraction];
    const double phiMax = dbSettings_[DbMaxFraction];
    if ((f0 >= phiMin && f0 <= phiMax) || candidates_->Nnz() == 0) return StatusUsable;

    SparseVector<double>& row = GetRow(k);
    const RowColData& cols = columnBounds();
    const uint8_t* types = cols.GetTypes();
    const double* x = columnValueArray();
    const double tau = dbSettings_[DbZeroTolerance];
    const double delta = context_.GetFeasibilityTolerance();
    const bool lp = nodeLp();
    const double smallest = std::max(phiMin, 100.0 * delta);

    int32_t first = -1;
    double firstK = 0.0;
    double firstGamma = DBL_MAX;
    double firstSide = 0.0;
    int32_t second = -1;
    double secondK = 0.0;
    double secondSide = 0.0;
    for (int32_t p = 0; p < candidates_->Nnz(); ++p) {
        const int32_t j = candidates_->Items()[p];
        const double c = row.GetValue(j);
        if (!(std::fabs(c) > tau)) continue;
        const int32_t r = recordOf_->PositionOf(j) >= 0 ? recordOf_->GetValue(j) : -1;
        if (r < 0) ThrowInternalError();
        const Record& rec = records_[r];
        const bool atLower = rec.code < 0;
        if (rec.vb >= 0 || std::fabs(rec.bound - (atLower ? rec.lower : rec.upper)) > kRecordDrift)
            ThrowInternalError();
        const int32_t newKind = atLower ? rec.upperKind : rec.lowerKind;
        if (lp && newKind == 1) continue;
        const double oldBound = atLower ? rec.lower : rec.upper;
        const double newBound = atLower ? rec.upper : rec.lower;
        const double side = beta + (rec.lower - rec.upper) * c;
        const double f = fractionalPart(side);
        double alpha, gamma;
        if (IsIntegerType(types[j])) {
            alpha = gamma = std::fabs(c);
        } else {
            alpha = fractionalPart(c);
            gamma = fractionalPart(-c);
        }
        const double score =
            (f - std::fabs(x[j] - newBound) * gamma) - (f0 - std::fabs(x[j] - oldBound) * alpha);
        if (f >= phiMin && f <= phiMax) {
            if (score > firstK || (std::fabs(score - firstK) < kFlipScoreTie && gamma < firstGamma)) {
                first = j;
                firstK = score;
                firstGamma = gamma;
                firstSide = side;
            }
        }
        const double a = std::fabs(side);
        if (a > smallest && a < kMaxScalableSide && score > 0.0 && (second < 0 || score > secondK)) {
            second = j;
            secondK = score;
            secondSide = side;
        }
    }
    if (first >= 0) {
        applyFlip(k, first, firstSide);
        return StatusUsable;
    }
    const double a = std::fabs(beta);
    if (a > smallest && a < kMaxScalableSide) {
        scaleSlot(k, 0.5 / a);
    } else if (second >= 0) {
        applyFlip(k, second, secondSide);
        scaleSlot(k, 0.5 / std::fabs(secondSide));
    }
    return StatusUsable;
}

int32_t Cuts::UndoTransformation(int32_t k) {
    SparseVector<double>& row = GetRow(k);
    if (row.Nnz() == 0) return StatusEmpty;
    const RowColData& cols = columnBounds();
    const uint8_t* types = cols.GetTypes();
    // Integer variables first: a variable bound of a continuous variable
    // puts its term on the integer partner, in the partner's own variable.
    MemVector<int32_t>& order = scratchA_;
    order.clear();
    for (int32_t r = 0; r < static_cast<int32_t>(records_.size()); ++r) order.push_back(r);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const int32_t ja = records_[a].column;
        const int32_t jb = records_[b].column;
        const bool ia = IsIntegerType(types[ja]);
        const bool ib = IsIntegerType(types[jb]);
        if (ia != ib) return ia;
        return ja > jb;
    });
    for (const int32_t r : order) {
        const Record& rec = records_[r];
        const int32_t j = rec.column;
        const double g = row.GetValue(j);
        if (g == 0.0) continue;
        const bool lower = rec.code < 0;
        if (!lower) row.Set(j, -g);
        if (rec.vb < 0) {
            shiftSides(k, lower ? g * rec.bound : -g * rec.bound);
            continue;
        }
        const VariableBoundRecord& vb = variableBounds_[rec.vb];
        shiftSides(k, lower ? g * vb.constant : -g * vb.constant);
        const double e = row.GetValue(vb.column);
        const int32_t s = writeCoefficient(k, vb.column, lower ? e - vb.coefficient * g : e + vb.coefficient * g);
        if (s != 0) return s;
    }
    return StatusUsable;
}

}  // namespace mipsolver
