#pragma once

#include <cstdint>

#include "preprocess/ValueTypeOperations.h"

namespace tarvek {

class BModel;
class BoundStore;

// The backward bound rules: the operands of an expression narrowed from the
// expression's own bounds (a constraint forced true, a bounded sum, a known
// product). A rule acts only on an expression that must be defined in every
// solution: the operands of one that may be undefined are not bound by its
// range. Like the forward rules, they narrow through the store only.
class BackwardBoundRules {
public:
    explicit BackwardBoundRules(BoundStore& store);

    // Applies e's backward rule; nothing for an expression local to a
    // function body or whose active bit is set.
    void apply(uint32_t e);

    // x's lower bound is minus infinity or its upper bound plus infinity.
    bool hasInfiniteBound(uint32_t x) const;
    // The comparison e sets the bounds of a decision against an expression
    // with its fixed bit: once imposed, the decision's bounds say all it
    // says.
    bool isBoundOnDecision(uint32_t e) const;

    // Narrows x from e = c * x^k; integral tells whether k is the exact
    // exponent (a fractional one only makes the base non-negative).
    void invertPower(uint32_t e, double c, uint32_t x, int32_t k, bool integral);
    // Narrows x and y from x * y in [lo, hi], each from the other's bounds
    // as they were on entry.
    void invertProduct(uint32_t x, uint32_t y, double lo, double hi);
    // Recognises e = v * b with b its only operand that is not fixed, a
    // boolean; v is the product of the fixed operands in e's encoding.
    bool booleanFactor(uint32_t e, int64_t& v, uint32_t& b) const;

private:
    void sum(uint32_t e);
    void sub(uint32_t e);
    void extreme(uint32_t e, bool maximum);
    void comparison(uint32_t e);
    void logical(uint32_t e);
    void abs(uint32_t e);
    void modulo(uint32_t e);
    void at(uint32_t e);
    void rounding(uint32_t e);
    void piecewise(uint32_t e);

    // Products, division, powers and scalar products.
    void product(uint32_t e);
    void scalar(uint32_t e);
    void divide(uint32_t e);
    void pow(uint32_t e);

    BoundStore& store_;
    const BModel& model_;
    ProductDecomposition decomposition_;
};

}  // namespace tarvek
