#pragma once

// The dynamic constraint nodes of the aggregates: and, or and the four sums,
// each over the subset kind S that its operand count selects (a word inside
// the node up to 64 operands, fixed words up to 1024, an allocated array
// beyond), like the aggregate nodes of the evaluation.

#include <cstdint>
#include <vector>

#include "nodes/Subset.h"
#include "nodes/SubsetKinds.h"
#include "structures/DynamicConstraintNode.h"

namespace tarvek {

// The logical and (kOr false) or or (kOr true) of boolean operands. It counts
// its blocking operands, those that hold it at its weak value (the false
// operands of an and, the true ones of an or), and keeps the operands that
// can still move away from blocking (raised for an and, lowered for an or).
// An and is true without blocking operands, an or with some; the or is the
// and's mirror image throughout.
template <typename S, bool kOr>
class LogicalConstraintNode final : public DynamicConstraintNode {
public:
    LogicalConstraintNode(AutonomousStructure& structure, const StaticConstraintNode& staticNode);

    void childChanged(uint32_t position, int64_t oldValue, int64_t newValue, bool canIncrease,
                      bool canDecrease) override;
    int64_t getValue() const override { return (blocking > 0) == kOr ? 1 : 0; }
    bool flip(uint32_t& seed, bool strict) override;
    bool flipToIncrease(uint32_t& seed, bool strict) override;
    bool flipToDecrease(uint32_t& seed, bool strict) override;
    uint32_t nbIncreaseCandidates() const override { return kOr ? addable() : unblockers.count(); }
    uint32_t nbDecreaseCandidates() const override { return kOr ? unblockers.count() : addable(); }
    bool pickChild(uint32_t& seed, bool increase, uint32_t& childIndex, bool& childIncrease) override;
    void check() const override;

    uint32_t n;
    // The number of blocking operands.
    uint32_t blocking = 0;
    // The positions whose operand last reported it can move away from
    // blocking (at creation: had a candidate that way).
    S unblockers;

private:
    // The direction in which an operand stops blocking: up for an and.
    static constexpr bool kUnblock = !kOr;
    // The ways to add a blocking operand: every operand, unless one blocks.
    uint32_t addable() const { return blocking > 0 ? 0 : n; }
    // Moves the node away from its weak value through the unblockers (up to
    // three attempts), or, when nothing blocks and strict is not set,
    // further through a random operand.
    bool unblock(uint32_t& seed, bool strict);
    // Makes a random operand block (up to three attempts).
    bool block(uint32_t& seed, bool strict);
};

template <typename S>
using DynamicConstraintNodeAnd = LogicalConstraintNode<S, false>;
template <typename S>
using DynamicConstraintNodeOr = LogicalConstraintNode<S, true>;

// What tells the four sums apart: the value type, whether operands carry
// coefficients (and how a coefficient's sign is read), how flip draws its
// operand, and the texts of the check.
struct SumKind;
struct ScalarSumKind;
struct DoubleSumKind;
struct DoubleScalarSumKind;

// A sum of operands, weighted or not, plus a constant term: the current sum
// and the positions through which it can still be raised (an operand that
// can rise under a positive coefficient or fall under a negative one) or
// lowered.
template <typename S, typename Kind>
class SumConstraintNode final : public DynamicConstraintNode {
public:
    using Value = typename Kind::Value;

    SumConstraintNode(AutonomousStructure& structure, const StaticConstraintNode& staticNode);

    void childChanged(uint32_t position, int64_t oldValue, int64_t newValue, bool canIncrease,
                      bool canDecrease) override;
    void childChangedDouble(uint32_t position, double oldValue, double newValue, bool canIncrease,
                            bool canDecrease) override;
    int64_t getValue() const override;
    double getDoubleValue() const override { return static_cast<double>(sum); }
    bool flip(uint32_t& seed, bool strict) override;
    bool flipToIncrease(uint32_t& seed, bool strict) override;
    bool flipToDecrease(uint32_t& seed, bool strict) override;
    uint32_t nbIncreaseCandidates() const override { return increaseCandidates.count(); }
    uint32_t nbDecreaseCandidates() const override { return decreaseCandidates.count(); }
    bool pickChild(uint32_t& seed, bool increase, uint32_t& childIndex, bool& childIncrease) override;
    void check() const override;

    // The sign of the coefficient at position i: 1, -1 or 0.
    int sign(uint32_t i) const;

    uint32_t n;
    // The coefficient row of the graph node: n coefficients then the
    // constant term (unit sums: the constant term alone).
    const int64_t* coefficients;
    Value sum;
    S increaseCandidates;
    S decreaseCandidates;

private:
    // The constant term plus every operand's term, in operand order.
    Value freshSum() const;
    // Sets the position's memberships from what its operand can do.
    void place(uint32_t position, bool canIncrease, bool canDecrease);
    void report(Value oldSum);
    // Flips below a member of the set (up to three attempts), or, when the
    // set is empty and strict is not set, below a random operand.
    bool flipTowards(uint32_t& seed, bool strict, bool increase);
};

template <typename S>
using DynamicConstraintNodeSum = SumConstraintNode<S, SumKind>;
template <typename S>
using DynamicConstraintNodeScalarSum = SumConstraintNode<S, ScalarSumKind>;
template <typename S>
using DynamicConstraintNodeDoubleSum = SumConstraintNode<S, DoubleSumKind>;
template <typename S>
using DynamicConstraintNodeDoubleScalarSum = SumConstraintNode<S, DoubleScalarSumKind>;

struct SumKind {
    using Value = int64_t;
    static constexpr bool kWeighted = false;
};
struct ScalarSumKind {
    using Value = int64_t;
    static constexpr bool kWeighted = true;
};
struct DoubleSumKind {
    using Value = double;
    static constexpr bool kWeighted = false;
};
struct DoubleScalarSumKind {
    using Value = double;
    static constexpr bool kWeighted = true;
};

#define TARVEK_EXTERN_AGGREGATES(S)                                      \
    extern template class LogicalConstraintNode<S, false>;               \
    extern template class LogicalConstraintNode<S, true>;                \
    extern template class SumConstraintNode<S, SumKind>;                 \
    extern template class SumConstraintNode<S, ScalarSumKind>;           \
    extern template class SumConstraintNode<S, DoubleSumKind>;           \
    extern template class SumConstraintNode<S, DoubleScalarSumKind>;
TARVEK_SUBSET_KINDS(TARVEK_EXTERN_AGGREGATES)
#undef TARVEK_EXTERN_AGGREGATES

}  // namespace tarvek
