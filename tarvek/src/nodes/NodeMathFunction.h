#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

// The one-operand mathematical functions. The operand may be boolean,
// integer or double and is read as a double (an undefined integer as NaN).
// Exp, log, sqrt, sin, cos and tan have double values; the three roundings
// have integer values and throw KernelError SOLVER when the result leaves
// the 64-bit range, with the node set in the error.
//
// The classes differ only in the function applied and in their picks, so
// they share one implementation, parameterised by a tag type.
enum class MathFunction : uint8_t { exp, log, sqrt, sin, cos, tan, ceil, floor, round };

template <MathFunction F>
struct MathFunctionValue {
    using type = double;
};
template <>
struct MathFunctionValue<MathFunction::ceil> {
    using type = long long;
};
template <>
struct MathFunctionValue<MathFunction::floor> {
    using type = long long;
};
template <>
struct MathFunctionValue<MathFunction::round> {
    using type = long long;
};

template <MathFunction F>
class NodeMathFunction final : public NodeValue<typename MathFunctionValue<F>::type> {
public:
    using T = typename MathFunctionValue<F>::type;

    void checkChildren(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;

    // The function of the operand's value x.
    static T apply(double x);
};

using NodeDoubleExp = NodeMathFunction<MathFunction::exp>;
using NodeDoubleLog = NodeMathFunction<MathFunction::log>;
using NodeDoubleSqrt = NodeMathFunction<MathFunction::sqrt>;
using NodeDoubleSin = NodeMathFunction<MathFunction::sin>;
using NodeDoubleCos = NodeMathFunction<MathFunction::cos>;
using NodeDoubleTan = NodeMathFunction<MathFunction::tan>;
using NodeDoubleCeil = NodeMathFunction<MathFunction::ceil>;
using NodeDoubleFloor = NodeMathFunction<MathFunction::floor>;
using NodeDoubleRound = NodeMathFunction<MathFunction::round>;

extern template class NodeMathFunction<MathFunction::exp>;
extern template class NodeMathFunction<MathFunction::log>;
extern template class NodeMathFunction<MathFunction::sqrt>;
extern template class NodeMathFunction<MathFunction::sin>;
extern template class NodeMathFunction<MathFunction::cos>;
extern template class NodeMathFunction<MathFunction::tan>;
extern template class NodeMathFunction<MathFunction::ceil>;
extern template class NodeMathFunction<MathFunction::floor>;
extern template class NodeMathFunction<MathFunction::round>;

}  // namespace tarvek
