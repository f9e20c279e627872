/*
 * Builds a black-box problem as a growing list of expression records and checks it as a whole. The
 * create functions append records and return their positions, addOperand links them under the
 * rules of the operator table, and addObjective notes the goal. Rules that concern one new operand
 * are enforced at once; those that need the finished model, such as fewest operands or a single
 * call, wait for check(). Expression indexes are used without a range check, so callers must pass
 * valid ones.
 */
#include "blackbox/BBModel.h"

#include <bit>
#include <cmath>
#include <sstream>

#include "blackbox/BBOperator.h"
#include "blackbox/BlackboxException.h"

namespace tarvekblackbox {

namespace {

// Doubles in messages: the stream's default format (six significant digits).
std::string defaultDouble(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

double BBModel::constantDoubleValue(uint32_t expr) const {
    const BBExpressionRecord& r = records_[expr];
    // The type mask decides how the payload is read. Float bounds may be integer constants, so a
    // payload of 3 with an integer mask becomes 3.0.
    if (r.typeMask == BB_DOUBLE) return std::bit_cast<double>(r.payload);
    return static_cast<double>(static_cast<int64_t>(r.payload));
}

const BBNativeFuncInfo& BBModel::nativeFunction(uint32_t expr) const {
    // The payload is a position only for expressions made by createNativeFunction. One made by
    // createExpression has payload 0, which would select the first function; checkCall refuses
    // such an expression.
    return nativeFunctions_[static_cast<size_t>(records_[expr].payload)];
}

uint32_t BBModel::appendRecord(int op, uint8_t typeMask, uint64_t payload) {
    BBExpressionRecord r;
    r.op = op;
    r.typeMask = typeMask;
    r.payload = payload;
    records_.push_back(std::move(r));
    return static_cast<uint32_t>(records_.size() - 1);
}

uint32_t BBModel::createIntConstant(int64_t value) {
    return appendRecord(QZBB_OP_CONST, BB_INTEGER, static_cast<uint64_t>(value));
}

uint32_t BBModel::createDoubleConstant(double value) {
    if (std::isnan(value)) throw BlackboxException(QZBB_ERROR_MODEL, "Cannot use NaN (Not a Number) as a double constant.");
    if (std::isinf(value)) throw BlackboxException(QZBB_ERROR_MODEL, "Cannot use infinity as a double constant.");
    return appendRecord(QZBB_OP_CONST, BB_DOUBLE, std::bit_cast<uint64_t>(value));
}

uint32_t BBModel::createNativeFunction(QzBBNativeFunctionPtr function, void* userData) {
    // Room is reserved before the record is appended, so a failed allocation cannot leave a record
    // whose payload points at no function.
    nativeFunctions_.reserve(nativeFunctions_.size() + 1);
    const uint32_t expr = appendRecord(QZBB_OP_NATIVE_FUNCTION, BB_FUNCTION, nativeFunctions_.size());
    nativeFunctions_.push_back({function, userData});  // cannot throw: reserved
    return expr;
}

uint32_t BBModel::createExpression(int op) {
    const bool decision = isDecisionOperator(op);
    if (decision) decisions_.reserve(decisions_.size() + 1);
    // A native function or constant created this way gets type mask 0. checkCall relies on this to
    // tell an empty native-function expression from a usable one.
    const uint32_t expr = appendRecord(op, createdTypeMask(op), 0);
    if (decision) decisions_.push_back(expr);  // cannot throw: reserved
    return expr;
}

void BBModel::addOperand(uint32_t expr, uint32_t operand) {
    const BBExpressionRecord& r = records_[expr];
    const BBExpressionRecord& o = records_[operand];
    // The number of operands so far is also the position of the new one: 0 is the lower bound of
    // an int or float, 1 the upper.
    const auto count = static_cast<uint32_t>(r.operands.size());
    const uint8_t accepted = acceptedOperandTypes(r.op, count);
    auto typeError = [&] {
        return blackboxException(QZBB_ERROR_MODEL, "Operand ", count, " of ", expressionName(expr), " must be ",
                                 typeMaskName(accepted));
    };
    // Tests the result type of the operand's operator and not its own type mask. A constant's
    // operator covers boolean, integer and double, so any constant passes for a float, and for an
    // int too, which is why the int branch looks at the mask again.
    if ((accepted & resultType(o.op)) == 0) throw typeError();
    const bool constant = o.op == QZBB_OP_CONST;
    if (r.op == QZBB_OP_FLOAT) {
        if (!constant) throw BlackboxException(QZBB_ERROR_MODEL, "Float boundaries must be constant");
        if (count == 1) {
            const double lower = constantDoubleValue(r.operands[0]);
            const double upper = constantDoubleValue(operand);
            // Equal bounds are allowed and fix the variable to one value. Constants are never NaN,
            // so this comparison can be relied on.
            if (lower > upper) {
                throw blackboxException(QZBB_ERROR_MODEL, "Float boundaries are inconsistent (", defaultDouble(lower),
                                        " > ", defaultDouble(upper), ").");
            }
        }
    } else if (r.op == QZBB_OP_INT) {
        if (!constant) throw BlackboxException(QZBB_ERROR_MODEL, "Int boundaries must be constant");
        // A double constant would be read as the integer of its bits.
        if (o.typeMask == BB_DOUBLE) throw typeError();
        if (count == 1) {
            const int64_t lower = constantIntValue(r.operands[0]);
            const int64_t upper = constantIntValue(operand);
            if (lower > upper) {
                throw blackboxException(QZBB_ERROR_MODEL, "Int boundaries are inconsistent (", lower, " > ", upper, ").");
            }
        }
    }
    // Comes after the type and bound rules, so a third bound of an int that is not a constant is
    // reported as such and not as one operand too many.
    const uint32_t most = maxOperands(r.op);
    if (most < count + 1) {
        throw blackboxException(QZBB_ERROR_MODEL, "Number of operands is too large for ", expressionName(expr), ": ",
                                "at most ", most, " operands are expected ", "but ", count + 1, " provided.");
    }
    // The only change in this function, made after every check that can throw. It goes through
    // records_ because r is a const reference.
    records_[expr].operands.push_back(operand);
}

void BBModel::addObjective(uint32_t expr, int direction) {
    // Both reservations come before both insertions, so the two lists keep the same length even if
    // memory runs out. A second objective is accepted here and refused by check().
    objectives_.reserve(objectives_.size() + 1);
    directions_.reserve(directions_.size() + 1);
    objectives_.push_back(expr);
    directions_.push_back(direction);
}

void BBModel::check() const {
    if (objectives_.size() != 1) throw BlackboxException(QZBB_ERROR_MODEL, "Exactly one objective is required in the model.");
    if (records_[objectives_[0]].op != QZBB_OP_CALL) {
        throw BlackboxException(QZBB_ERROR_MODEL, "Objective should be of type Call.");
    }
    if (decisions_.empty()) throw BlackboxException(QZBB_ERROR_MODEL, "At least one decision is required");
    // Must run before checkCall, which reads the call's first operand without looking at the
    // count; a call needs at least two operands.
    checkOperandCounts();
    if (nativeFunctions_.size() != 1) {
        throw BlackboxException(QZBB_ERROR_MODEL, "Exactly one native function expression must be in the model");
    }
    uint32_t calls = 0;
    for (const BBExpressionRecord& r : records_) calls += r.op == QZBB_OP_CALL ? 1 : 0;
    // The objective is already known to be a call, so this fails only when there is a further call
    // besides it.
    if (calls != 1) throw BlackboxException(QZBB_ERROR_MODEL, "Exactly one function call expression must be in the model");
    checkCall(objectives_[0]);
}

void BBModel::checkOperandCounts() const {
    for (uint32_t e = 0; e < expressionCount(); ++e) {
        const int op = records_[e].op;
        const uint32_t count = operandCount(e);
        // createExpression stores any operator number, and one outside the table throws here as an
        // unknown operator. An int with only its lower bound fails the test below with 1 operand
        // against 2.
        const uint32_t least = minOperands(op);
        if (count < least) {
            throw blackboxException(QZBB_ERROR_MODEL, "Number of operands is too small for ", expressionName(e), ": ",
                                    "at least ", least, " operands are expected ", "but ", count, " provided.");
        }
        const uint32_t most = maxOperands(op);
        if (count > most) {
            throw blackboxException(QZBB_ERROR_MODEL, "Number of operands is too large for ", expressionName(e), ": ",
                                    "at most ", most, " operands are expected ", "but ", count, " provided.");
        }
    }
}

void BBModel::checkCall(uint32_t call) const {
    const std::vector<uint32_t>& operands = records_[call].operands;
    // A native-function expression made by createExpression holds no
    // function: the solve could not call it.
    const BBExpressionRecord& function = records_[operands[0]];
    if (function.op != QZBB_OP_NATIVE_FUNCTION || function.typeMask != BB_FUNCTION) {
        throw BlackboxException(QZBB_ERROR_MODEL,
                                "First operand of function call expression should be a native function expression");
    }
    for (size_t k = 1; k < operands.size(); ++k) {
        // addOperand lets constants and calls through because their types fit; only here are they
        // refused as arguments.
        if (!isDecisionOperator(records_[operands[k]].op)) {
            throw BlackboxException(QZBB_ERROR_MODEL,
                                    "All operands of a function call expression should be decisions except the first one");
        }
    }
    std::vector<uint8_t> seen(records_.size(), 0);
    for (size_t k = 1; k < operands.size(); ++k) {
        // The old count is tested and then raised. For operands (f, 1, 2, 1) the last step finds 1
        // and throws. BBCallBack would otherwise give expression 1 two slots that the optimiser
        // could set to different values.
        if (seen[operands[k]]++ != 0) {
            throw blackboxException(QZBB_ERROR_MODEL, "Expression ", operands[k],
                                    " is used more than one time in the blackbox call");
        }
    }
}

std::string BBModel::expressionName(uint32_t expr) const {
    // operatorName throws for an operator outside the table, so no name can be built for such an
    // expression.
    return "expression #" + std::to_string(expr) + " (type = " + operatorName(records_[expr].op) + ")";
}

}  // namespace tarvekblackbox
