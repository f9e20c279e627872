#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

class ConstArrayShapes;

// A piecewise-linear function of operand 2, given by the constant arrays of
// its breakpoints X (operand 0, non-decreasing) and of its values Y (operand
// 1, same length, at least two). Between breakpoints the value is
// interpolated; outside [X[0], X[n-1]] it is undefined (NaN); at a repeated
// breakpoint it is the value of the last occurrence. The picks steer the
// argument by the shape of Y, which the graph's ConstArrayShapes holds.
class NodePiecewise final : public NodeValue<double> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    double computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;

    // The function of breakpoints x and values y (n of each) at v.
    static double interpolate(const int64_t* x, const int64_t* y, uint32_t n, bool xDouble, bool yDouble, double v);

private:
    bool pickDirected(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed, bool down);
};

}  // namespace tarvek
