// The pick operations of the Dag: moves ask the graph for a boolean decision
// whose change pushes a node in a direction; node classes recurse through
// these entry points, which bound the nesting depth.
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

namespace {

// Restores the depth however the nested pick ends.
class DepthGuard {
public:
    explicit DepthGuard(uint32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    // A reference, so that the destructor lowers the Dag's own counter and not a copy.
    uint32_t& depth_;
};

}  // namespace

bool Dag::pickIncrease(uint32_t i, uint32_t& decision, uint32_t& seed) {
    // Tested before the guard exists, so a refused call leaves the depth unchanged. Calls entering
    // at depths 0 to 500 go on; one entering at 501 is refused.
    if (pickDepth_ > kMaxPickDepth) return false;
    DepthGuard guard(pickDepth_);
    // The type is looked up only after the node reports success, since decision need not hold a
    // node index before that. When the result is false, decision may still have been written and
    // must not be used.
    return nodes_[i]->pickIncrease(*this, i, decision, seed) && type(decision) != valueDouble;
}

bool Dag::pickDecrease(uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (pickDepth_ > kMaxPickDepth) return false;
    DepthGuard guard(pickDepth_);
    return nodes_[i]->pickDecrease(*this, i, decision, seed) && type(decision) != valueDouble;
}

// Shares its depth counter with the other two entry points, so a recursion that alternates between
// directions is bounded as well.
bool Dag::pickChange(uint32_t i, uint32_t& decision, uint32_t& seed) {
    if (pickDepth_ > kMaxPickDepth) return false;
    DepthGuard guard(pickDepth_);
    return nodes_[i]->pickChange(*this, i, decision, seed) && type(decision) != valueDouble;
}

bool Dag::pickIncreaseRandomOperand(uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t n = operandCount(i);
    if (n == 0) return false;
    if (n == 1) return pickIncrease(operand(i, 0), decision, seed);
    // With two operands, one already at its upper bound is passed over in favour of the other
    // without a draw. With three or more, the operand is drawn without looking at bounds.
    if (n == 2) {
        uint32_t a = operand(i, 0);
        uint32_t b = operand(i, 1);
        if (value(a) >= upperBound(a)) return pickIncrease(b, decision, seed);
        if (value(b) >= upperBound(b)) return pickIncrease(a, decision, seed);
    }
    return pickIncrease(operand(i, randomBelow(seed, n)), decision, seed);
}

bool Dag::pickChangeRandomOperand(uint32_t i, uint32_t& decision, uint32_t& seed) {
    const uint32_t n = operandCount(i);
    if (n == 0) return false;
    uint32_t op = operand(i, randomChoice(seed, n));
    // The coin comes first in the test, so it is drawn even for an operand at its upper bound.
    // Such an operand is always asked to decrease; otherwise the coin picks the direction.
    if (randomCoin(seed) || isAtUpperBound(op)) return pickDecrease(op, decision, seed);
    return pickIncrease(op, decision, seed);
}

// The difference is a - b, so it falls when a falls or b rises. If b is at its upper bound only a
// is asked; if a is at its lower bound b is asked without a coin; otherwise the coin decides.
bool Dag::pickDecreaseDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    uint32_t a = operand(i, 0);
    uint32_t b = operand(i, 1);
    if (value(b) >= upperBound(b)) return pickDecrease(a, decision, seed);
    if (lowerBound(a) < value(a) && randomCoin(seed)) return pickDecrease(a, decision, seed);
    return pickIncrease(b, decision, seed);
}

// Mirror image of the decrease: a - b grows when b falls or a rises, so the two operands swap
// roles in the bound tests.
bool Dag::pickIncreaseDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    uint32_t a = operand(i, 0);
    uint32_t b = operand(i, 1);
    if (value(a) >= upperBound(a)) return pickDecrease(b, decision, seed);
    if (lowerBound(b) < value(b) && randomCoin(seed)) return pickDecrease(b, decision, seed);
    return pickIncrease(a, decision, seed);
}

// Moves a - b towards zero. For a = 2 and b = 5 the difference is -3, so it is increased; for a =
// 5 and b = 2 it is decreased. Equal operands leave nothing to narrow, and an undefined operand
// leads to the decrease.
bool Dag::pickNarrowDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    int64_t a = value(operand(i, 0));
    int64_t b = value(operand(i, 1));
    bool defined = a != kIntUndefined && b != kIntUndefined;
    if (defined && a == b) return false;
    if (defined && a < b) return pickIncreaseDifference(i, decision, seed);
    return pickDecreaseDifference(i, decision, seed);
}

bool Dag::pickWidenDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    int64_t a = value(operand(i, 0));
    int64_t b = value(operand(i, 1));
    bool defined = a != kIntUndefined && b != kIntUndefined;
    // From equality either direction widens the gap, so any change of either operand will do.
    if (defined && a == b) return pickChangeRandomOperand(i, decision, seed);
    // For a = 2 and b = 5 the difference of -3 is pushed further down. An undefined operand skips
    // both tests and ends in the increase.
    if (defined && a < b) return pickDecreaseDifference(i, decision, seed);
    return pickIncreaseDifference(i, decision, seed);
}

bool Dag::pickDecreaseDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    uint32_t a = operand(i, 0);
    uint32_t b = operand(i, 1);
    // Bounds are asked through the helpers because a double's word holds its bits, and these do
    // not order like the numbers once negative values occur.
    if (isAtUpperBound(b)) return pickDecrease(a, decision, seed);
    if (!isAtLowerBound(a) && randomCoin(seed)) return pickDecrease(a, decision, seed);
    return pickIncrease(b, decision, seed);
}

bool Dag::pickIncreaseDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    uint32_t a = operand(i, 0);
    uint32_t b = operand(i, 1);
    if (isAtUpperBound(a)) return pickDecrease(b, decision, seed);
    if (!isAtLowerBound(b) && randomCoin(seed)) return pickDecrease(b, decision, seed);
    return pickIncrease(a, decision, seed);
}

bool Dag::pickNarrowDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    double a = doubleValue(operand(i, 0));
    double b = doubleValue(operand(i, 1));
    // Operands within the tolerance count as equal, so there is no gap left to narrow.
    if (approxEqual(a, b, kTolerance)) return false;
    if (b > a) return pickIncreaseDoubleDifference(i, decision, seed);
    return pickDecreaseDoubleDifference(i, decision, seed);
}

bool Dag::pickWidenDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed) {
    double a = doubleValue(operand(i, 0));
    double b = doubleValue(operand(i, 1));
    if (approxEqual(a, b, kTolerance)) return pickChangeRandomOperand(i, decision, seed);
    // For a = 1.5 and b = 4.0 the difference of -2.5 is lowered further. A NaN operand makes this
    // comparison false, so past the equality test it leads to the increase.
    if (b > a) return pickDecreaseDoubleDifference(i, decision, seed);
    return pickIncreaseDoubleDifference(i, decision, seed);
}

}  // namespace tarvek
