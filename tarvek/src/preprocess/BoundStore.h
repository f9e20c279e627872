#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/ArrayShapes.h"
#include "kernel/BModel.h"
#include "kernel/Bitset.h"
#include "kernel/ExpressionType.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"

namespace tarvek {

class BSolver;

// Told after a bound of an expression was narrowed.
class BoundsListener {
public:
    virtual void onBoundsChanged(uint32_t expr) = 0;

protected:
    ~BoundsListener() = default;
};

// What a narrowing can change, copied out so that a search over sets of
// constraints can go back to it: the bounds and the fixed bits.
struct BoundSnapshot {
    std::vector<int64_t> lower;
    std::vector<int64_t> upper;
    Bitset fixed;
};

// Lower and upper bound of every model expression, with its fixed and active
// flags, the objectives already required by the constraints and the list of
// expressions whose domain became empty. The shared state of all bound
// reasoning: of one preprocessing run, or of one inconsistency computation.
//
// A bound word is an int64 in the extended integer encoding for an
// expression whose type (or, for arrays and lists, element type) is boolean or
// integer, and the bits of a double otherwise.
//
// Bounds only ever narrow, through the intersect operations below. A
// narrowing that would leave lower > upper stores nothing and records the
// expression in the emptied list instead: a non-empty list means the model is
// inconsistent. Every narrowing that tightens a bound tells the listener.
class BoundStore {
public:
    explicit BoundStore(BSolver& solver);

    // (Re)initialises every bound and flag from the model.
    void reset();
    // Computes usedBits from the model's constraints and objectives; until
    // then (and for expressions created after) every expression counts as used.
    void markUsed();
    bool isUsed(uint32_t expr) const { return expr >= usedBits.size() || usedBits.test(expr); }

    const BModel& model() const { return *model_; }
    BSolver& solver() const { return *solver_; }
    const ArrayShapes& arrayShapes() const { return arrayShapes_; }

    int64_t lower(uint32_t expr) const { return lowerBounds[expr]; }
    int64_t upper(uint32_t expr) const { return upperBounds[expr]; }
    bool fixed(uint32_t expr) const { return fixedBits.test(expr); }
    bool active(uint32_t expr) const { return activeBits.test(expr); }

    // True when the expression's words hold doubles: its type, or for
    // collections its element type, is double.
    bool isDoubleStored(uint32_t expr) const {
        const ExpressionRecord& record = model_->record(expr);
        return record.type == kTypeDouble ||
               (record.type != kTypeBool && record.type != kTypeInt && record.elementType == kTypeDouble);
    }
    // A bound is the undefined value of the expression's encoding. Decided
    // by the encoding of the words: the bits of the double -0.0 equal the
    // undefined integer code, so an array of doubles must not be tested
    // with the integer sentinel.
    bool isUndefined(uint32_t expr) const {
        if (isDoubleStored(expr))
            return std::isnan(wordToDouble(lowerBounds[expr])) || std::isnan(wordToDouble(upperBounds[expr]));
        return lowerBounds[expr] == kIntUndefined || upperBounds[expr] == kIntUndefined;
    }
    // Both bounds agree (within the tolerance for doubles); never for
    // arrays, lists, functions and ranges.
    bool isFixed(uint32_t expr) const;
    // Sets the fixed bit of a decision whose bounds agree.
    void markIfFixed(uint32_t expr) {
        if (isDecisionOperator(model_->record(expr).op) && isFixed(expr)) fixedBits.set(expr);
    }
    // Facts of the operator of an expression, from the operator registry.
    bool isDecisionOperator(uint8_t op) const { return (operatorFacts_[op] & kDecision) != 0; }
    bool hasNoOperand(uint8_t op) const { return (operatorFacts_[op] & kNoOperand) != 0; }
    // The operator's result is a scalar: no array, list, function or range.
    bool hasScalarResult(uint8_t op) const { return (operatorFacts_[op] & kCollectionResult) == 0; }
    bool isZero(uint32_t expr) const;
    bool isOne(uint32_t expr) const;
    // A bound read as a double: integer words through int64ToDouble.
    // (The largest integer is a value there: an integer never exceeds it.)
    double lowerAsDouble(uint32_t expr) const;
    double upperAsDouble(uint32_t expr) const;
    // The expression lies in a user-function body: bound reasoning leaves it
    // alone, its bounds differ per call.
    bool isLocal(uint32_t expr) const { return model_->record(expr).isInFunction(); }
    // The expression's first operand is a range: it iterates the range
    // through a function, and its bounds are not computed.
    bool iteratesRange(uint32_t expr) const;
    // The elements of the two arrays of a scalar product over their common
    // length. False when an operand is not an array expression or an
    // element is not a scalar: such a product has no bound to reason on.
    bool scalarTerms(uint32_t e, const uint32_t*& a, const uint32_t*& b, uint32_t& n) const;
    // The first breakpoint of a piecewise expression and the one matching
    // its last value. False when its arrays are not array expressions with
    // enough elements.
    bool breakpoints(uint32_t e, uint32_t& first, uint32_t& last) const;
    // The lower bound is minus infinity in the expression's encoding.
    bool isLowerMinusInfinity(uint32_t expr) const;
    // Some operand of the expression has the value type double.
    bool hasDoubleOperand(uint32_t expr) const;

    // ---- Narrowing ----

    // Integer narrowing to [a, b]. Nothing when a or b or a bound of the
    // expression is undefined. The listener hears of it when a or b is
    // strictly tighter than the bound it meets, also when the domain empties.
    void intersectInt(uint32_t expr, int64_t a, int64_t b);
    // Double narrowing to [a, b]: a bound within 1e-6 of the current one does
    // not count; crossing bounds within 1e-6 of each other are stored
    // swapped rather than reported empty. Nothing when a, b or a bound of the
    // expression is NaN.
    void intersectDouble(uint32_t expr, double a, double b);
    // intersectDouble without the undefined test, the fixed marking and the
    // listener.
    void intersectDoubleQuiet(uint32_t expr, double a, double b);
    // Narrows an integer expression by a double range: inwards to the
    // integers of [a, b] below 1e9 in magnitude, outwards above, where a
    // double no longer tells neighbouring integers apart.
    void intersectRounded(uint32_t expr, double a, double b);
    // Narrowing by a double range in the expression's own encoding:
    // intersectDouble for a double-stored expression, else intersectRounded.
    void intersectDoubleRange(uint32_t expr, double a, double b);
    // Each of the two expressions narrowed by the other's bounds, i first.
    void unifyBounds(uint32_t i, uint32_t j);
    // Sets or clears the active bit; clearing it on an undefined expression
    // records the expression as emptied (it must be defined but cannot be).
    void setActive(uint32_t expr, bool mayBeUndefined);
    // Makes an expression that may be undefined undefined; one that must be
    // defined is recorded as emptied instead. Nobody is told.
    void setUndefined(uint32_t expr);

    // Copies the bounds and fixed bits out, and puts copied ones back.
    void saveBounds(BoundSnapshot& snapshot) const;
    void restoreBounds(const BoundSnapshot& snapshot);

    BoundsListener* listener = nullptr;
    std::vector<uint32_t> emptied;
    Bitset fixedBits;
    Bitset constraintReachedObjectives;
    std::vector<int64_t> lowerBounds;
    std::vector<int64_t> upperBounds;
    Bitset activeBits;
    // The expressions a constraint or an objective reads, directly or
    // through other expressions: only these make the model inconsistent
    // when they cannot be evaluated.
    Bitset usedBits;

private:
    // Operator facts read on every narrowing, copied from the registry.
    enum : uint8_t { kDecision = 1, kCollectionResult = 2, kNoOperand = 4 };
    std::array<uint8_t, 256> operatorFacts_{};

    const BModel* model_;
    BSolver* solver_;
    ArrayShapes arrayShapes_;
};

}  // namespace tarvek
