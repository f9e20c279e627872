/*
 * Adds constants, decisions and operator nodes to a core model and returns their indices, so a
 * formula is built from its innermost parts outwards.
 */
#include "blackbox/CoreExpressions.h"

#include <vector>

#include "api/qzapi.h"
#include "kernel/BModel.h"

namespace tarvekblackbox {

uint32_t CoreExpressions::constant(double value) { return model_.doubleConstant(value); }

uint32_t CoreExpressions::intConstant(int64_t value) { return model_.intConstant(value); }

uint32_t CoreExpressions::floatDecision(double lower, double upper) {
    return apply(tarvek::QZ_OP_FLOAT, {constant(lower), constant(upper)});
}

uint32_t CoreExpressions::intDecision(int64_t lower, int64_t upper) {
    return apply(tarvek::QZ_OP_INT, {intConstant(lower), intConstant(upper)});
}

uint32_t CoreExpressions::apply(int op, std::initializer_list<uint32_t> operands) {
    // The span selects the other overload; passing the list itself would call this one again.
    return apply(op, std::span<const uint32_t>(operands.begin(), operands.size()));
}

uint32_t CoreExpressions::apply(int op, std::span<const uint32_t> operands) {
    const uint32_t expr = model_.createExpression(op);
    // Operands keep the caller's order, which matters for subtraction and powers.
    for (uint32_t operand : operands) model_.addOperand(expr, operand);
    return expr;
}

uint32_t CoreExpressions::squaredDistance(std::span<const uint32_t> x, std::span<const uint32_t> y) {
    // y needs at least as many entries as x. For x = (1, 2) and y = (4, 6), the sum is 9 + 16 =
    // 25.
    std::vector<uint32_t> squares(x.size());
    const uint32_t two = intConstant(2);
    for (size_t j = 0; j < x.size(); ++j) {
        squares[j] = apply(tarvek::QZ_OP_POW, {apply(tarvek::QZ_OP_SUB, {x[j], y[j]}), two});
    }
    return apply(tarvek::QZ_OP_SUM, squares);
}

}  // namespace tarvekblackbox
