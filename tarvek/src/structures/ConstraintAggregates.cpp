/*
 * Keeps the values of And, Or and sum nodes current while their operands change, and chooses which
 * operand to move when such a node should rise or fall. Each node holds a running aggregate, a
 * count of blocking operands or a sum, plus sets of the operands that can push it in a given
 * direction. Changes travel up: childChanged updates the aggregate and the sets, then tells the
 * parents the old value, the new value and the directions now open. Moves travel down: the flip
 * methods draw an operand and hand the request to moveChild. The constructors read operand values,
 * so the operands must hold theirs first, and check() recomputes the aggregates from scratch to
 * compare.
 */
#include "structures/ConstraintAggregates.h"

#include <type_traits>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "search/Random.h"
#include "structures/AutonomousStructure.h"

namespace tarvek {

namespace {

// Attempts of the operations that retry a random member or operand.
constexpr uint32_t kAttempts = 3;

}  // namespace

// --- And, or ---

template <typename S, bool kOr>
LogicalConstraintNode<S, kOr>::LogicalConstraintNode(AutonomousStructure& s, const StaticConstraintNode& staticNode)
    : DynamicConstraintNode(s, staticNode), n(operandCount()) {
    unblockers.init(n);
    for (uint32_t i = 0; i < n; ++i) {
        // A blocking operand fixes the result by itself: a 0 under And, a 1 under Or. And over 1,
        // 0, 0 starts with blocking = 2, Or over the same operands with 1.
        if ((childValue(i) != 0) == kOr) ++blocking;
        if (childCandidates(i, kUnblock) != 0) unblockers.add(i, n);
    }
}

// The old value must be read before the counter moves, and the parents told last, once counter and
// set both reflect the change.
template <typename S, bool kOr>
void LogicalConstraintNode<S, kOr>::childChanged(uint32_t position, int64_t oldValue, int64_t newValue,
                                                 bool canIncrease, bool canDecrease) {
    const int64_t before = getValue();
    // The operands are 0 or 1: every change turns one operand to or from blocking.
    if (((newValue != 0) == kOr) != ((oldValue != 0) == kOr)) {
        if ((newValue != 0) == kOr) ++blocking;
        else --blocking;
    }
    // Membership follows what the operand reports it can do, not whether it is blocking at the
    // moment.
    if (kUnblock ? canIncrease : canDecrease) unblockers.add(position, n);
    else unblockers.remove(position, n);
    const bool canUnblock = unblockers.count() != 0;
    // With nothing blocking, any operand could become the first blocker, so the opposite direction
    // is open as long as there is an operand at all.
    const bool canAdd = blocking == 0 && n > 0;
    // The last two arguments are "can increase" and "can decrease". Gaining a blocker raises an Or
    // but lowers an And, hence the swap.
    notifyParents(before, getValue(), kOr ? canAdd : canUnblock, kOr ? canUnblock : canAdd);
}

// Makes a single attempt towards the other value: away from blocking if something blocks,
// otherwise towards it.
template <typename S, bool kOr>
bool LogicalConstraintNode<S, kOr>::flip(uint32_t& seed, bool strict) {
    if (blocking > 0) return moveChild(unblockers.randomMember(seed, n), seed, strict, kUnblock);
    if (n == 0) return false;
    return moveChild(randomChoice(seed, n), seed, strict, !kUnblock);
}

// Success means one operand moved, not that the node changed value: And over 0, 0, 1 goes from two
// blockers to one and is still 0.
template <typename S, bool kOr>
bool LogicalConstraintNode<S, kOr>::unblock(uint32_t& seed, bool strict) {
    if (blocking == 0) {
        // Nothing blocks, so the node already has the wanted value. A strict request fails here; a
        // loose one still nudges a random operand in the unblocking direction.
        if (strict || n == 0) return false;
        return moveChild(randomChoice(seed, n), seed, false, kUnblock);
    }
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        // Tested before every draw, so that no member is drawn from an empty set.
        if (unblockers.count() == 0) return false;
        if (moveChild(unblockers.randomMember(seed, n), seed, strict, kUnblock)) return true;
    }
    return false;
}

// One blocker is enough to settle the value, so any operand will do and the draw covers all n. A
// strict call refuses when a blocker exists, since another would change nothing.
template <typename S, bool kOr>
bool LogicalConstraintNode<S, kOr>::block(uint32_t& seed, bool strict) {
    if ((blocking > 0 && strict) || n == 0) return false;
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        if (moveChild(randomChoice(seed, n), seed, strict, !kUnblock)) return true;
    }
    return false;
}

// An Or rises by gaining a blocking 1, an And by losing a blocking 0; flipToDecrease is the mirror
// image.
template <typename S, bool kOr>
bool LogicalConstraintNode<S, kOr>::flipToIncrease(uint32_t& seed, bool strict) {
    return kOr ? block(seed, strict) : unblock(seed, strict);
}

template <typename S, bool kOr>
bool LogicalConstraintNode<S, kOr>::flipToDecrease(uint32_t& seed, bool strict) {
    return kOr ? unblock(seed, strict) : block(seed, strict);
}

// Names an operand and a direction without moving anything. The two outputs are written only on
// success, and a request for the value the node already has fails.
template <typename S, bool kOr>
bool LogicalConstraintNode<S, kOr>::pickChild(uint32_t& seed, bool increase, uint32_t& childIndex,
                                              bool& childIncrease) {
    uint32_t position = kNoConstraintNode;
    const bool unblocking = increase != kOr;
    if (unblocking) {
        if (blocking == 0 || unblockers.count() == 0) return false;
        position = unblockers.randomMember(seed, n);
    } else {
        if (blocking > 0 || n == 0) return false;
        position = randomChoice(seed, n);
    }
    // The parameter hides the method of the same name, so the call needs this->.
    const uint32_t c = this->childIndex(position);
    if (c == kNoConstraintNode) return false;
    childIndex = c;
    // And and Or never fall when an operand rises, so the operand moves the same way as the node.
    childIncrease = increase;
    return true;
}

template <typename S, bool kOr>
void LogicalConstraintNode<S, kOr>::check() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if ((childValue(i) != 0) == kOr) ++count;
        const bool reports = kUnblock ? childReportsIncrease(i) : childReportsDecrease(i);
        // The test is one-sided: an operand that reports the move must be in the set, while a
        // surplus member is tolerated.
        if (reports && !unblockers.contains(i, n)) constraintCheckFailed("check() : 1 ", index_);
    }
    if (count != blocking) constraintCheckFailed("check() : 2");
}

// --- Sums ---

namespace {

// The texts of a sum's check: a missing member of the increase set (with
// the position after the index when withPosition), of the decrease set, and
// a wrong sum.
struct SumCheckTexts {
    const char* increase;
    bool withPosition;
    const char* decrease;
    const char* sum;
};

// The kinds word their messages differently, and only the two unit sums ask for the position.
template <typename Kind>
constexpr SumCheckTexts sumCheckTexts() {
    if constexpr (std::is_same_v<Kind, SumKind>) {
        return {"DynamicConstraintNodeSum::check() : 1 ", true, "DynamicConstraintNodeSum::check() : 2 ",
                "DynamicConstraintNodeSum::check() : 2"};
    } else if constexpr (std::is_same_v<Kind, DoubleSumKind>) {
        return {"check() : 1 ", true, "check() : 2 ", "DynamicConstraintNodeSum::check() : 2"};
    } else if constexpr (std::is_same_v<Kind, ScalarSumKind>) {
        return {"check() : 1 ", false, "check() : 2 ", "check() : 2"};
    } else {
        return {"DynamicConstraintNodeDoubleScalarSum::check() : 1 ", false,
                "DynamicConstraintNodeDoubleScalarSum::check() : 2 ", "DynamicConstraintNodeDoubleScalarSum::check() : 2"};
    }
}

}  // namespace

template <typename S, typename Kind>
SumConstraintNode<S, Kind>::SumConstraintNode(AutonomousStructure& s, const StaticConstraintNode& staticNode)
    : DynamicConstraintNode(s, staticNode), n(operandCount()) {
    const DagFixedFields& g = *s.graph;
    // A view into the graph's own array, not a copy: the graph must outlive the node and its
    // coefficients must stay in place.
    coefficients = g.coefficients.data() + g.coefficientStart[staticNode.node];
    increaseCandidates.init(n);
    decreaseCandidates.init(n);
    // Needs the coefficients set above. Operands without a child node still count in the sum, but
    // the loop below leaves them out of both candidate sets.
    sum = freshSum();
    for (uint32_t i = 0; i < n; ++i) {
        if (child(i) != nullptr) place(i, childCandidates(i, true) != 0, childCandidates(i, false) != 0);
    }
}

// Recomputes the sum from the operands' current values; used to start the running sum and to
// verify it.
template <typename S, typename Kind>
typename Kind::Value SumConstraintNode<S, Kind>::freshSum() const {
    // A weighted sum stores its constant after the n coefficients, a unit sum stores it alone.
    // With coefficients 2, -3 and then 5, operands 4 and 1 give 5 + 8 - 3 = 10.
    const int64_t constant = coefficients[Kind::kWeighted ? n : 0];
    if constexpr (std::is_same_v<Value, int64_t>) {
        int64_t s = constant;
        for (uint32_t i = 0; i < n; ++i) {
            s = wrappingAdd(s, Kind::kWeighted ? wrappingMul(coefficients[i], childValue(i)) : childValue(i));
        }
        return s;
    } else {
        // Double coefficients and constants are kept as 64-bit words and must be converted before
        // any arithmetic.
        double s = wordToDouble(constant);
        for (uint32_t i = 0; i < n; ++i) {
            s = Kind::kWeighted ? childDoubleValue(i) * wordToDouble(coefficients[i]) + s : s + childDoubleValue(i);
        }
        return s;
    }
}

// Direction in which the sum moves when operand i rises. An operand of sign 0 enters neither
// candidate set, though its product still counts in the sum.
template <typename S, typename Kind>
int SumConstraintNode<S, Kind>::sign(uint32_t i) const {
    if constexpr (!Kind::kWeighted) {
        return 1;
    } else if constexpr (std::is_same_v<Value, int64_t>) {
        return coefficients[i] > 0 ? 1 : coefficients[i] < 0 ? -1 : 0;
    } else {
        // A coefficient within 1e-6 of zero (or NaN) counts as zero.
        const double c = wordToDouble(coefficients[i]);
        return c >= kTolerance ? 1 : c <= -kTolerance ? -1 : 0;
    }
}

// Files an operand under the directions in which it can push the sum. With coefficient -3, an
// operand that can only decrease belongs to increaseCandidates alone. The removals matter as much
// as the additions, because the operand's earlier abilities may be gone.
template <typename S, typename Kind>
void SumConstraintNode<S, Kind>::place(uint32_t position, bool canIncrease, bool canDecrease) {
    const int s = sign(position);
    if ((s > 0 && canIncrease) || (s < 0 && canDecrease)) increaseCandidates.add(position, n);
    else increaseCandidates.remove(position, n);
    if ((s < 0 && canIncrease) || (s > 0 && canDecrease)) decreaseCandidates.add(position, n);
    else decreaseCandidates.remove(position, n);
}

// Call it after both the sum and the candidate sets are updated, as it reads the new state and
// takes only the old sum from the caller.
template <typename S, typename Kind>
void SumConstraintNode<S, Kind>::report(Value oldSum) {
    const bool up = increaseCandidates.count() != 0;
    const bool down = decreaseCandidates.count() != 0;
    if constexpr (std::is_same_v<Value, int64_t>) notifyParents(oldSum, sum, up, down);
    else notifyParentsDouble(oldSum, sum, up, down);
}

template <typename S, typename Kind>
void SumConstraintNode<S, Kind>::childChanged(uint32_t position, int64_t oldValue, int64_t newValue,
                                              bool canIncrease, bool canDecrease) {
    const Value oldSum = sum;
    if constexpr (std::is_same_v<Kind, SumKind>) {
        sum = wrappingAdd(sum, wrappingSub(newValue, oldValue));
    } else if constexpr (std::is_same_v<Kind, ScalarSumKind>) {
        // Only the difference is applied: an operand going from 4 to 1 under coefficient -3 adds
        // (1 - 4) * -3 = 9.
        sum = wrappingAdd(sum, wrappingMul(wrappingSub(newValue, oldValue), coefficients[position]));
    } else if constexpr (std::is_same_v<Kind, DoubleSumKind>) {
        // An integer operand inside a double sum: the difference is taken in integers, then
        // converted.
        sum = sum + static_cast<double>(wrappingSub(newValue, oldValue));
    } else {
        // The weighted double sum leaves integer changes to the base class and touches neither its
        // sum nor its sets here.
        DynamicConstraintNode::childChanged(position, oldValue, newValue, canIncrease, canDecrease);
        return;
    }
    place(position, canIncrease, canDecrease);
    report(oldSum);
}

// Counterpart of childChanged for double operands. For the integer sums the body is empty, so a
// call has no effect.
template <typename S, typename Kind>
void SumConstraintNode<S, Kind>::childChangedDouble(uint32_t position, double oldValue, double newValue,
                                                    bool canIncrease, bool canDecrease) {
    if constexpr (std::is_same_v<Value, double>) {
        const Value oldSum = sum;
        if constexpr (Kind::kWeighted) sum = (newValue - oldValue) * wordToDouble(coefficients[position]) + sum;
        else sum = sum + (newValue - oldValue);
        place(position, canIncrease, canDecrease);
        report(oldSum);
    }
}

// Carries integer sums only; a double sum answers 0 here whatever it holds.
template <typename S, typename Kind>
int64_t SumConstraintNode<S, Kind>::getValue() const {
    if constexpr (std::is_same_v<Value, int64_t>) return sum;
    else return 0;
}

template <typename S, typename Kind>
bool SumConstraintNode<S, Kind>::flip(uint32_t& seed, bool strict) {
    if (n == 0) return false;
    // The weighted sums draw among their listed children, the unit sums
    // among all operands.
    const uint32_t range = Kind::kWeighted ? static_cast<uint32_t>(getStaticNode().children.size()) : n;
    DynamicConstraintNode* c = child(randomChoice(seed, range));
    return c != nullptr && c->flip(seed, strict);
}

// Shared body of flipToIncrease and flipToDecrease. While candidates exist it draws only among
// them, and if its attempts fail it gives up rather than trying other operands.
template <typename S, typename Kind>
bool SumConstraintNode<S, Kind>::flipTowards(uint32_t& seed, bool strict, bool increase) {
    S& candidates = increase ? increaseCandidates : decreaseCandidates;
    if (candidates.count() != 0) {
        for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
            if (candidates.count() == 0) return false;
            const uint32_t i = candidates.randomMember(seed, n);
            // A member under a positive coefficient moves the way the sum should.
            if (moveChild(i, seed, strict, (sign(i) > 0) == increase)) return true;
        }
        return false;
    }
    if (strict || n == 0) return false;
    const uint32_t p = randomChoice(seed, n);
    // A loose request may pick an operand that is no candidate. One of sign 0 is treated like a
    // negative one here and moves against the direction asked for the sum.
    return moveChild(p, seed, false, (sign(p) > 0) == increase);
}

template <typename S, typename Kind>
bool SumConstraintNode<S, Kind>::flipToIncrease(uint32_t& seed, bool strict) {
    return flipTowards(seed, strict, true);
}

template <typename S, typename Kind>
bool SumConstraintNode<S, Kind>::flipToDecrease(uint32_t& seed, bool strict) {
    return flipTowards(seed, strict, false);
}

template <typename S, typename Kind>
bool SumConstraintNode<S, Kind>::pickChild(uint32_t& seed, bool increase, uint32_t& childIndex,
                                           bool& childIncrease) {
    const S& candidates = increase ? increaseCandidates : decreaseCandidates;
    if (candidates.count() == 0) return false;
    const uint32_t i = candidates.randomMember(seed, n);
    childIndex = this->childIndex(i);
    // Members have a nonzero sign, so this is true exactly when raising the operand pushes the sum
    // the requested way: to lower the sum, an operand under -3 must increase.
    childIncrease = increase ? sign(i) > 0 : sign(i) < 0;
    return true;
}

template <typename S, typename Kind>
void SumConstraintNode<S, Kind>::check() const {
    constexpr SumCheckTexts texts = sumCheckTexts<Kind>();
    for (uint32_t i = 0; i < n; ++i) {
        const int si = sign(i);
        const bool up = childReportsIncrease(i);
        const bool down = childReportsDecrease(i);
        // As for And and Or, only missing members are reported, not surplus ones.
        if (((si > 0 && up) || (si < 0 && down)) && !increaseCandidates.contains(i, n)) {
            constraintCheckFailed(texts.increase, index_, texts.withPosition ? i : kNoConstraintNode);
        }
        if (((si < 0 && up) || (si > 0 && down)) && !decreaseCandidates.contains(i, n)) {
            constraintCheckFailed(texts.decrease, index_);
        }
    }
    const Value s = freshSum();
    bool same = false;
    // Wrapping integer updates agree exactly with a fresh computation, even past overflow. Double
    // updates gather rounding errors, so they are compared within a tolerance.
    if constexpr (std::is_same_v<Value, int64_t>) same = s == sum;
    else same = approxEqual(sum, s, kTolerance);
    if (!same) constraintCheckFailed(texts.sum);
}

// The template bodies live in this source file, so each set type S needs its classes instantiated
// explicitly here; a type left out of the list would fail at link time.
#define TARVEK_AGGREGATES(S)                                 \
    template class LogicalConstraintNode<S, false>;          \
    template class LogicalConstraintNode<S, true>;           \
    template class SumConstraintNode<S, SumKind>;            \
    template class SumConstraintNode<S, ScalarSumKind>;      \
    template class SumConstraintNode<S, DoubleSumKind>;      \
    template class SumConstraintNode<S, DoubleScalarSumKind>;
TARVEK_SUBSET_KINDS(TARVEK_AGGREGATES)
#undef TARVEK_AGGREGATES

}  // namespace tarvek
