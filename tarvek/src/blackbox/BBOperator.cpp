/*
 * Holds the rules of the black-box operators in one table and answers questions about them by
 * index. BBModel uses the operand types and limits while operands are added and again at close.
 * Most lookups go through facts() or countFacts(), which throw on an unknown operator, while
 * createdTypeMask and isDecisionOperator answer 0 and false so that creating an expression does
 * not fail.
 */
#include "blackbox/BBOperator.h"

#include <limits>

#include "api/qzbbapi.h"
#include "blackbox/BlackboxException.h"

namespace tarvekblackbox {

namespace {

struct OperatorFacts {
    const char* name;
    uint8_t result;
    uint8_t operands;        // accepted operand types (a call's operands after the first)
    uint32_t minOperands;    // at close
    uint32_t maxOperands;
    bool decision;
};

// Leaves out BB_FUNCTION, so a native function is accepted only as the first operand of a call.
constexpr uint8_t kAny = BB_BOOLEAN | BB_INTEGER | BB_DOUBLE;
constexpr uint32_t kUnlimited = std::numeric_limits<int32_t>::max();

// Indexed by QzBBOperator.
constexpr OperatorFacts kOperators[] = {
    {"bool", BB_BOOLEAN, BB_BOOLEAN, 0, 0, true},
    {"int", BB_INTEGER, BB_BOOLEAN | BB_INTEGER, 2, 2, true},
    {"float", BB_DOUBLE, BB_INTEGER | BB_DOUBLE, 2, 2, true},
    {"const", kAny, kAny, 0, 0, false},
    {"nativeFunction", BB_FUNCTION, BB_FUNCTION, 0, 0, false},
    {"call", BB_DOUBLE, kAny, 2, kUnlimited, false},
};
constexpr int kOperatorCount = static_cast<int>(std::size(kOperators));
// The operator number is the row index, so the table must end with the call. Only the length is
// checked: swapped rows would still build.
static_assert(kOperatorCount == QZBB_OP_CALL + 1);

bool known(int op) { return op >= 0 && op < kOperatorCount; }

// The facts of a known operator; the two spellings of the unknown-operator
// message are those of the functions that give them.
const OperatorFacts& facts(int op) {
    if (!known(op)) throw blackboxException(QZBB_ERROR_INTERNAL, "Unknown operator : ", op);
    return kOperators[op];
}

const OperatorFacts& countFacts(int op) {
    if (!known(op)) throw blackboxException(QZBB_ERROR_INTERNAL, "Unknown operator ", op);
    return kOperators[op];
}

}  // namespace

const char* operatorName(int op) { return facts(op).name; }

uint8_t resultType(int op) { return facts(op).result; }

uint8_t acceptedOperandTypes(int op, uint32_t position) {
    // Looked up before the special case so that an unknown operator throws at every position.
    const OperatorFacts& f = facts(op);
    if (op == QZBB_OP_CALL && position == 0) return BB_FUNCTION;
    return f.operands;
}

uint32_t minOperands(int op) { return countFacts(op).minOperands; }

uint32_t maxOperands(int op) { return countFacts(op).maxOperands; }

uint8_t createdTypeMask(int op) {
    if (!known(op) || op == QZBB_OP_CONST || op == QZBB_OP_NATIVE_FUNCTION) return 0;
    return kOperators[op].result;
}

// The range test must come first, since it keeps an unknown operator from indexing outside the
// table.
bool isDecisionOperator(int op) { return known(op) && kOperators[op].decision; }

const char* typeMaskName(uint8_t mask) {
    static constexpr const char* kNames[] = {"boolean",
                                             "integer",
                                             "boolean or integer",
                                             "double",
                                             "boolean or double",
                                             "integer or double",
                                             "boolean, integer or double",
                                             "function"};
    if (mask < 1 || mask > 8) throw BlackboxException(QZBB_ERROR_INTERNAL, "Argument type not supported");
    // The mask itself is the index, shifted by one: 6 (integer 2 + double 4) gives kNames[5],
    // "integer or double". Function, 8, has a name only on its own; 9 is refused above.
    return kNames[mask - 1];
}

}  // namespace tarvekblackbox
