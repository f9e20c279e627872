// The Logics store: construction, recording of implications and variable
// bounds, fixing and removal of variables, merge and the debug check.
#include "mip/logics/Logics.h"

#include <algorithm>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// An implied value of a binary within this of 0 or 1 is taken as that value;
// a variable bound whose coefficient is within it of 0 says nothing new.
constexpr double kImplicationTolerance = 1e-5;

// The sum is formed in 64 bits, where two int32_t values cannot overflow, and checked before it is
// narrowed: 2000000000 + 2000000000 throws instead of wrapping.
int32_t checkedSum(int32_t m, int32_t n) {
    const int64_t sum = static_cast<int64_t>(m) + n;
    if (m < 0 || n < 0 || sum > INT32_MAX) ThrowInternalError();
    return static_cast<int32_t>(sum);
}

}  // namespace

// Variables 0 to numRows_ - 1 stand for the rows, and the columns follow. The tables take
// numVariables_ in their initialisers, so it has to be declared ahead of them in the class. A
// table's second argument is the implying value or, for variable bounds, the side.
Logics::Logics(Env* env, int32_t numRows, int32_t numColumns)
    : env_(env),
      numVariables_(checkedSum(numRows, numColumns)),
      numRows_(numRows),
      numColumns_(numColumns),
      implicationsAtZero_(env, 0, numVariables_),
      implicationsAtOne_(env, 1, numVariables_),
      backwardImplicationsAtZero_(env, 0, numVariables_),
      backwardImplicationsAtOne_(env, 1, numVariables_),
      cliqueGraph_(env, numVariables_),
      coverGraph_(env, numVariables_),
      lowerVariableBounds_(env, 0, numVariables_),
      upperVariableBounds_(env, 1, numVariables_),
      backwardLowerVariableBounds_(env, 0, numVariables_),
      backwardUpperVariableBounds_(env, 1, numVariables_),
      scratchClique_(env, numVariables_),
      batchFixings_(MemStl<VariableFixing>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      batchMarks_(MemStl<uint8_t>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers)) {}

void Logics::Clear() {
    implicationsAtZero_.Clear();
    implicationsAtOne_.Clear();
    backwardImplicationsAtZero_.Clear();
    backwardImplicationsAtOne_.Clear();
    cliqueGraph_.Clear();
    coverGraph_.Clear();
    lowerVariableBounds_.Clear();
    upperVariableBounds_.Clear();
    backwardLowerVariableBounds_.Clear();
    backwardUpperVariableBounds_.Clear();
}

// Records that x_a = 0 bounds x_b by w, from below for side 0 and from above for side 1. type,
// key, lower and upper describe b. AddImplication2 does the same for x_a = 1.
uint8_t Logics::AddImplication(int32_t a, int32_t side, int32_t b, uint8_t type, uint8_t key, double lower,
                               double upper, double w, bool asClique) {
    const uint8_t result = addImplication(0, a, side, b, type, key, lower, upper, w, asClique);
    selfCheck();
    return result;
}

uint8_t Logics::AddImplication2(int32_t a, int32_t side, int32_t b, uint8_t type, uint8_t key, double lower,
                                double upper, double w, bool asClique) {
    const uint8_t result = addImplication(1, a, side, b, type, key, lower, upper, w, asClique);
    selfCheck();
    return result;
}

// Picks one of three stores for an implication. A non-binary b gives a variable bound. A binary b
// gives a clique when asClique is set, else an entry in the forward and backward tables, which
// turns into a clique when the same implication comes a second time. Returns 0 when nothing was
// stored.
uint8_t Logics::addImplication(int32_t v, int32_t a, int32_t side, int32_t b, uint8_t type, uint8_t key,
                               double lower, double upper, double w, bool asClique) {
    if (a == b || (side != 0 && side != 1)) ThrowInternalError();
    if (static_cast<uint32_t>(a) >= static_cast<uint32_t>(numVariables_) ||
        static_cast<uint32_t>(b) >= static_cast<uint32_t>(numVariables_))
        ThrowInternalError();
    return Guarded([&]() -> uint8_t {
        if (type != VnlVarTypeBin) {
            // x_a = v bounds b: a variable bound of b on x_a that gives w at
            // x_a = v and b's own bound at the other value.
            if (side == 0 ? !HasLowerBound(key) : !HasUpperBound(key)) return 0;
            // With v = 1, side 1, an own upper bound of 10 and w = 4, the coefficient is 4 - 10 =
            // -6 and the constant 10: x_b <= 10 - 6 x_a, which is 4 at x_a = 1 and 10 at x_a = 0.
            // The second case needs b's own bound, so without one nothing is stored.
            const double r = side == 0 ? lower : upper;
            const double coefficient = v == 0 ? r - w : w - r;
            const double constant = v == 0 ? w : r;
            if (std::fabs(coefficient) <= kImplicationTolerance) return 0;
            return AddVariableBound(b, side, a, coefficient, constant);
        }
        // A binary bounded below by 0.3 must be 1 and one bounded above by 0.7 must be 0; the
        // tolerance stops a lower bound of 0.000001 from being rounded up to 1. Results other than
        // 0 and 1, such as a lower bound of 2, throw.
        const double h = side == 0 ? std::ceil(w - kImplicationTolerance) : std::floor(w + kImplicationTolerance);
        if (h != 0.0 && h != 1.0) ThrowInternalError();
        // x_b >= 0 and x_b <= 1 hold anyway.
        if ((side == 0 && h == 0.0) || (side == 1 && h == 1.0)) return 0;
        if (!asClique) {
            // From here h is 1 for side 0 and 0 for side 1, so a repeated implication matches its
            // entry exactly in Contains.
            ImplicationTable& forward = v == 0 ? implicationsAtZero_ : implicationsAtOne_;
            ImplicationTable& backward = v == 0 ? backwardImplicationsAtZero_ : backwardImplicationsAtOne_;
            if (!backward.Contains(b, side, a, h)) {
                // After a promotion the forward entry is still there, so a third offer finds no
                // backward entry, is refused by forward.Add and returns 0.
                const bool stored = forward.Add(a, side, b, h);
                if (stored) backward.Add(b, side, a, h);
                return stored ? 1 : 0;
            }
            // Offered again: the implication is promoted to a clique, and
            // only its forward entry stays in the tables.
            if (side == 0)
                backward.RemoveLowerEntry(b, a);
            else
                backward.RemoveUpperEntry(b, a);
        }
        // x_a = v and x_b = 1 - h cannot hold together: a's literal is 1 at
        // x_a = v, b's at x_b = 1 - h, so the signs are (v, side).
        int32_t members[2] = {a, b};
        // For x_a = 1 forcing x_b = 0 the signs are (1, 1), the clique x_a + x_b <= 1. For x_a = 0
        // forcing x_b = 1 they are (0, 0), which reads (1 - x_a) + (1 - x_b) <= 1.
        int32_t signs[2] = {v, side};
        scratchClique_.Clear();
        scratchClique_.SetMembers(2, members, signs, -1);
        return cliqueGraph_.AddClique(scratchClique_) ? 1 : 0;
    });
}

// Records x >= a * y + b for side 0 and x <= a * y + b for side 1. The forward table files it
// under x, the backward one under y with the same numbers. When the forward table refuses the
// bound, the backward one must stay untouched too, as CheckConsistency expects them in step.
uint8_t Logics::AddVariableBound(int32_t x, int32_t side, int32_t y, double a, double b) {
    if (side != 0 && side != 1) ThrowInternalError();
    VariableBoundsTable& forward = side == 0 ? lowerVariableBounds_ : upperVariableBounds_;
    VariableBoundsTable& backward = side == 0 ? backwardLowerVariableBounds_ : backwardUpperVariableBounds_;
    if (!forward.Add(x, y, a, b)) return 0;
    backward.Add(y, x, a, b);
    return 1;
}

// Takes j out of its partners' lists, which it finds through j's own lists instead of scanning the
// variables. For that reason j's lists are cleared last.
void Logics::removeFromImplications(int32_t j) {
    for (int32_t v = 0; v < 2; ++v) {
        ImplicationTable& forward = v == 0 ? implicationsAtZero_ : implicationsAtOne_;
        ImplicationTable& backward = v == 0 ? backwardImplicationsAtZero_ : backwardImplicationsAtOne_;
        // The list walked and the entries removed belong to different tables, so the walk is not
        // disturbed.
        for (int32_t side = 0; side < 2; ++side) {
            // The implying variables of j lose j from their forward lists, the
            // variables j implies lose j from their backward lists.
            for (const int32_t a : backward.Get(side, j).GetIndices()) {
                if (a == j) continue;
                if (side == 0)
                    forward.RemoveLowerEntry(a, j);
                else
                    forward.RemoveUpperEntry(a, j);
            }
            for (const int32_t b : forward.Get(side, j).GetIndices()) {
                if (b == j) continue;
                if (side == 0)
                    backward.RemoveLowerEntry(b, j);
                else
                    backward.RemoveUpperEntry(b, j);
            }
        }
    }
    for (ImplicationTable* table :
         {&implicationsAtZero_, &implicationsAtOne_, &backwardImplicationsAtZero_, &backwardImplicationsAtOne_}) {
        table->ClearLower(j);
        table->ClearUpper(j);
    }
}

void Logics::removeFromVariableBounds(int32_t j) {
    for (int32_t side = 0; side < 2; ++side) {
        VariableBoundsTable& forward = side == 0 ? lowerVariableBounds_ : upperVariableBounds_;
        VariableBoundsTable& backward = side == 0 ? backwardLowerVariableBounds_ : backwardUpperVariableBounds_;
        // A partner with two entries appears twice in the other list, so
        // both of its entries go.
        for (const int32_t x : backward.Get(j).GetIndices())
            if (x != j) forward.RemoveEntry(x, j);
        for (const int32_t y : forward.Get(j).GetIndices())
            if (y != j) backward.RemoveEntry(y, j);
    }
    for (VariableBoundsTable* table : {&lowerVariableBounds_, &upperVariableBounds_, &backwardLowerVariableBounds_,
                                       &backwardUpperVariableBounds_})
        table->ClearVariable(j);
}

// Takes a fixed variable out of the store. For a binary the implications go at once, unless
// graphsOnly is set, while the graphs follow now or, in an open batch, when it ends. A non-binary
// has just its variable bounds to lose, and keepVariableBounds spares those.
void Logics::FixVariable(int32_t j, double x, bool isBinary, bool wasCounted, bool graphsOnly,
                         bool keepVariableBounds) {
    if (static_cast<uint32_t>(j) >= static_cast<uint32_t>(numVariables_)) ThrowInternalError();
    Guarded([&] {
        if (isBinary) {
            if (!graphsOnly) removeFromImplications(j);
            if (batchOpen_) {
                // A second fixing of the same binary finds it gone already.
                if (batchMarks_[j] == 0) {
                    // The first value and wasCounted given for j in a batch are the ones used.
                    batchMarks_[j] = 1;
                    batchFixings_.push_back({j, x, wasCounted});
                }
            } else {
                cliqueGraph_.FixAndRemoveVariable(j, x, wasCounted, false);
                coverGraph_.FixAndRemoveVariable(j, x, wasCounted, false);
            }
        }
        if (!keepVariableBounds) removeFromVariableBounds(j);
    });
    selfCheck();
}

// Batches do not nest. The marks are sized once and reused, which works because EndFixingBatch
// resets those that were set. batchOpen_ is raised last, so a failed allocation leaves no batch
// open.
void Logics::BeginFixingBatch() {
    if (batchOpen_) ThrowInternalError();
    Guarded([&] {
        if (batchMarks_.size() < static_cast<size_t>(numVariables_))
            batchMarks_.assign(static_cast<size_t>(numVariables_), 0);
        batchFixings_.clear();
    });
    batchOpen_ = true;
}

// Both graphs get the whole list in one call. The marks are reset through the list, so that step
// costs as much as there are fixings, not variables.
void Logics::EndFixingBatch() {
    if (!batchOpen_) ThrowInternalError();
    batchOpen_ = false;
    Guarded([&] {
        for (const VariableFixing& f : batchFixings_) batchMarks_[f.variable] = 0;
        cliqueGraph_.FixAndRemoveVariables(batchFixings_.data(), batchFixings_.size());
        coverGraph_.FixAndRemoveVariables(batchFixings_.data(), batchFixings_.size());
        batchFixings_.clear();
    });
    selfCheck();
}

// Closes the batch if Finish was not called. An exception leaving a destructor would end the
// program, so errors are dropped here; a caller who needs to see them calls Finish.
Logics::FixingBatch::~FixingBatch() {
    if (!logics_) return;
    try {
        logics_->EndFixingBatch();
    } catch (...) {
    }
}

// logics_ is cleared first so that the destructor does not end the batch again, even when
// EndFixingBatch throws. A second call has no store left to work on and must not be made.
void Logics::FixingBatch::Finish() {
    Logics* logics = logics_;
    logics_ = nullptr;
    logics->EndFixingBatch();
}

// Forgets j without giving it a value. A binary leaves the graphs at once, even inside an open
// batch.
void Logics::RemoveVariable(int32_t j, bool isBinary, bool keepCovers) {
    if (static_cast<uint32_t>(j) >= static_cast<uint32_t>(numVariables_)) ThrowInternalError();
    Guarded([&] {
        if (isBinary) {
            removeFromImplications(j);
            cliqueGraph_.RemoveVariable(j, keepCovers);
            coverGraph_.RemoveVariable(j, keepCovers);
        }
        removeFromVariableBounds(j);
    });
    selfCheck();
}

// Tells the graphs of a value without taking j out of the store; UnfixBinary is the way back, with
// the same x. A binary queued in the open batch is passed over, as the batch already holds its
// fixing.
void Logics::FixBinary(int32_t j, double x, bool isBinary) {
    if (!isBinary || (batchOpen_ && batchMarks_[j] != 0)) return;
    cliqueGraph_.FixVariable(j, x);
    coverGraph_.FixVariable(j, x);
}

void Logics::UnfixBinary(int32_t j, double x, bool isBinary) {
    if (!isBinary || (batchOpen_ && batchMarks_[j] != 0)) return;
    cliqueGraph_.UnfixVariable(j, x);
    coverGraph_.UnfixVariable(j, x);
}

void Logics::ClearSourceRow(int32_t r) {
    cliqueGraph_.ClearSourceRow(r);
    coverGraph_.ClearSourceRow(r);
}

// Rebuilds the graphs' fixed counts from the column bounds or, with removeFromGraphs, takes the
// fixed binaries out. The counts are reset first, which is why FixVariable gets wasCounted =
// false; its last two arguments keep the implications and variable bounds.
void Logics::RemoveFixedColumns(const RowColData& columns, bool removeFromGraphs) {
    if (columns.GetCount() != numColumns_) ThrowInternalError();
    cliqueGraph_.ResetFixedCounts();
    coverGraph_.ResetFixedCounts();
    const uint8_t* keys = columns.GetBoundKeys();
    const uint8_t* types = columns.GetTypes();
    const double* lowers = columns.GetLowerBounds();
    // Many fixed columns leave the graphs together.
    const bool batch = removeFromGraphs && !batchOpen_;
    // Inside a batch the caller has opened, the fixings join it and the caller ends it.
    if (batch) BeginFixingBatch();
    for (int32_t c = 0; c < numColumns_; ++c) {
        if (keys[c] != VnlBndFx || types[c] != VnlVarTypeBin) continue;
        const int32_t j = numRows_ + c;
        if (removeFromGraphs) {
            FixVariable(j, lowers[c], true, false, true, true);
        } else {
            cliqueGraph_.FixVariable(j, lowers[c]);
            coverGraph_.FixVariable(j, lowers[c]);
        }
    }
    if (batch) EndFixingBatch();
}

// Takes over the other store's content, under the maps if given. Forward and backward tables go
// through the same map, which keeps them mirrored.
void Logics::Merge(const Logics& other, const int32_t* variableMap, const int32_t* rowMap) {
    // The callers give both maps or neither.
    if ((variableMap == nullptr) != (rowMap == nullptr)) ThrowInternalError();
    Guarded([&] {
        // Both counts have to match, not just their sum: a store of 3 rows and 5 columns and one
        // of 4 and 4 both have 8 variables, yet variable 3 is a column in the first and a row in
        // the second.
        if (other.numRows_ == numRows_ && other.numColumns_ == numColumns_) {
            implicationsAtZero_.Merge(other.implicationsAtZero_, variableMap);
            implicationsAtOne_.Merge(other.implicationsAtOne_, variableMap);
            backwardImplicationsAtZero_.Merge(other.backwardImplicationsAtZero_, variableMap);
            backwardImplicationsAtOne_.Merge(other.backwardImplicationsAtOne_, variableMap);
            cliqueGraph_.Merge(other.cliqueGraph_, variableMap, rowMap);
            coverGraph_.Merge(other.coverGraph_, variableMap, rowMap);
            lowerVariableBounds_.Merge(other.lowerVariableBounds_, variableMap);
            upperVariableBounds_.Merge(other.upperVariableBounds_, variableMap);
            backwardLowerVariableBounds_.Merge(other.backwardLowerVariableBounds_, variableMap);
            backwardUpperVariableBounds_.Merge(other.backwardUpperVariableBounds_, variableMap);
            // This leaves just the lambda, so selfCheck below still runs.
            return;
        }
        const int32_t m = numRows_;
        const int32_t n = numColumns_;
        const int32_t otherRows = other.numRows_;
        // Implications on variables with no place in this store are dropped here, where the
        // equal-shape merge above throws.
        implicationsAtZero_.MergeTranslated(other.implicationsAtZero_, m, n, otherRows, variableMap);
        implicationsAtOne_.MergeTranslated(other.implicationsAtOne_, m, n, otherRows, variableMap);
        backwardImplicationsAtZero_.MergeTranslated(other.backwardImplicationsAtZero_, m, n, otherRows, variableMap);
        backwardImplicationsAtOne_.MergeTranslated(other.backwardImplicationsAtOne_, m, n, otherRows, variableMap);
        cliqueGraph_.MergeTranslated(other.cliqueGraph_, m, n, otherRows, other.numColumns_, variableMap, rowMap);
        coverGraph_.MergeTranslated(other.coverGraph_, m, n, otherRows, other.numColumns_, variableMap, rowMap);
        lowerVariableBounds_.MergeTranslated(other.lowerVariableBounds_, m, n, otherRows, variableMap);
        upperVariableBounds_.MergeTranslated(other.upperVariableBounds_, m, n, otherRows, variableMap);
        backwardLowerVariableBounds_.MergeTranslated(other.backwardLowerVariableBounds_, m, n, otherRows,
                                                     variableMap);
        backwardUpperVariableBounds_.MergeTranslated(other.backwardUpperVariableBounds_, m, n, otherRows,
                                                     variableMap);
    });
    selfCheck();
}

void Logics::selfCheck() {
#ifndef NDEBUG
    // A full recheck every N changes, N growing with the store, keeps the
    // checking cost per change bounded.
    // The check walks every variable's tables as well.
    const int64_t size = numVariables_ + NumImplications() + NumVariableBounds();
    if (++changesSinceCheck_ < std::max<int64_t>(16, size / 4)) return;
    changesSinceCheck_ = 0;
    CheckConsistency();
#endif
}

// Throws when one of the rules the other methods rely on is broken: the entry totals, the list
// order, the index range or the pairing of forward with backward tables.
void Logics::CheckConsistency() const {
    const auto check = [](bool ok) {
        if (!ok) ThrowInternalError();
    };
    for (int32_t v = 0; v < 2; ++v) {
        const ImplicationTable& forward = GetImplications(v);
        const ImplicationTable& backward = GetBackwardImplications(v);
        for (const ImplicationTable* t : {&forward, &backward}) {
            int64_t total = 0;
            for (int32_t i = 0; i < numVariables_; ++i)
                for (int32_t side = 0; side < 2; ++side) {
                    const ImplicationElem& l = t->Get(side, i);
                    total += l.Size();
                    for (int32_t k = 0; k < l.Size(); ++k) {
                        check(l.GetIndices()[k] >= 0 && l.GetIndices()[k] < numVariables_);
                        // The order is strict, as ImplicationElem::Add keeps one entry per
                        // variable.
                        check(k == 0 || l.GetIndices()[k - 1] < l.GetIndices()[k]);
                    }
                }
            check(total == t->GetTotal());
        }
        // A backward entry stands for its forward one; a forward entry may
        // have lost its backward one to a promotion to a clique.
        for (int32_t b = 0; b < numVariables_; ++b)
            for (int32_t side = 0; side < 2; ++side) {
                const ImplicationElem& l = backward.Get(side, b);
                for (int32_t k = 0; k < l.Size(); ++k)
                    check(forward.Contains(l.GetIndices()[k], side, b, l.GetValues()[k]));
            }
    }
    for (int32_t side = 0; side < 2; ++side) {
        const VariableBoundsTable& forward = GetVariableBounds(side);
        const VariableBoundsTable& backward = GetBackwardVariableBounds(side);
        for (const VariableBoundsTable* t : {&forward, &backward}) {
            int64_t total = 0;
            for (int32_t i = 0; i < numVariables_; ++i) {
                const VariableBoundsElem& l = t->Get(i);
                total += l.Size();
                for (int32_t k = 0; k < l.Size(); ++k) {
                    const int32_t p = l.GetIndices()[k];
                    check(p >= 0 && p < numVariables_);
                    if (k == 0 || l.GetIndices()[k - 1] != p) continue;
                    // Two variables may share two bounds on one side, such as x >= 2y + 1 and x >=
                    // -3y + 4. The one with a coefficient at or above 0 comes first, the negative
                    // one second, and there is no third.
                    check(l.GetIndices()[k - 1] <= p && l.GetCoefficients()[k - 1] >= 0 && l.GetCoefficients()[k] < 0);
                    check(k < 2 || l.GetIndices()[k - 2] != p);
                }
                for (int32_t k = 1; k < l.Size(); ++k) check(l.GetIndices()[k - 1] <= l.GetIndices()[k]);
            }
            check(total == t->GetTotal());
        }
        // Every entry has its mirror: the same bound filed under the other
        // variable.
        for (int32_t x = 0; x < numVariables_; ++x) {
            const VariableBoundsElem& l = forward.Get(x);
            for (int32_t k = 0; k < l.Size(); ++k) {
                // The numbers are compared exactly, since AddVariableBound hands the same a and b
                // to both tables.
                const VariableBoundsElem& mirror = backward.Get(l.GetIndices()[k]);
                bool found = false;
                for (int32_t q = 0; q < mirror.Size() && !found; ++q)
                    found = mirror.GetIndices()[q] == x && mirror.GetCoefficients()[q] == l.GetCoefficients()[k] &&
                            mirror.GetConstants()[q] == l.GetConstants()[k];
                check(found);
            }
        }
        // The search above starts from forward entries; equal totals then leave no room for a
        // backward entry without its forward one.
        check(forward.GetTotal() == backward.GetTotal());
    }
    cliqueGraph_.CheckConsistency();
    coverGraph_.CheckConsistency();
}

void Logics::CheckDebugSolution(const MipSolution& solution) const {
    // The checks read a value for every variable of the store.
    if (solution.GetNumRows() != numRows_ || solution.GetNumCols() != numColumns_) ThrowInternalError();
    const int32_t m = numRows_;
    const int32_t n = numColumns_;
    // The last two arguments say whether the implying value is 0 and whether the table is a
    // backward one, for which the implication check returns at once.
    implicationsAtZero_.CheckDebugSolution(m, solution, true, false);
    implicationsAtOne_.CheckDebugSolution(m, solution, false, false);
    backwardImplicationsAtZero_.CheckDebugSolution(m, solution, true, true);
    backwardImplicationsAtOne_.CheckDebugSolution(m, solution, false, true);
    lowerVariableBounds_.CheckDebugSolution(m, n, solution, false);
    upperVariableBounds_.CheckDebugSolution(m, n, solution, false);
    backwardLowerVariableBounds_.CheckDebugSolution(m, n, solution, true);
    backwardUpperVariableBounds_.CheckDebugSolution(m, n, solution, true);
    cliqueGraph_.CheckDebugSolution(m, n, solution);
    coverGraph_.CheckDebugSolution(m, n, solution);
}

}  // namespace mipsolver
