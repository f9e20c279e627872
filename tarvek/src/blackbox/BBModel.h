#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/qzbbapi.h"

namespace tarvekblackbox {

// The native function of a model with the user data given with it.
struct BBNativeFuncInfo {
    QzBBNativeFunctionPtr function;
    void* userData;
};

// One expression of a black-box model.
struct BBExpressionRecord {
    // A constant's value (an int64, or the bits of a double by the type
    // mask); for a native function made by createNativeFunction, its
    // position among the model's native functions.
    uint64_t payload = 0;
    std::vector<uint32_t> operands;
    // The operator as given: an int, so that no value outside the table
    // turns into a valid operator.
    int32_t op = 0;
    uint8_t typeMask = 0;  // BBTypeMask
};

// The problem of a black-box solver: decisions (bool, and int and float
// bounded by two constants), one native function, one call of it whose
// operands are the native function and then distinct decisions, and that call
// as the single objective. Built while the solver is MODELING, checked once
// at close, then read only. Expression indexes are positions in creation
// order and stay valid for the life of the model.
//
// Every error is a BlackboxException; each check comes before the change it
// guards, so a refused operation leaves the model as it was.
class BBModel {
public:
    explicit BBModel(BBSolver& solver) : solver_(solver) {}
    BBModel(const BBModel&) = delete;
    BBModel& operator=(const BBModel&) = delete;

    BBSolver& solver() const { return solver_; }

    // A new constant. NaN and infinities are refused with MODEL, as the core
    // refuses them: nothing downstream can use them as bounds.
    uint32_t createIntConstant(int64_t value);
    uint32_t createDoubleConstant(double value);
    // A native-function expression holding the function and its user data.
    uint32_t createNativeFunction(QzBBNativeFunctionPtr function, void* userData);
    // An expression of the operator without operands; bool, int and float
    // expressions are appended to the decisions. Any operator is stored; one
    // outside the table fails when it is used.
    uint32_t createExpression(int op);
    // Appends the operand after the type, bound and count rules (MODEL).
    void addOperand(uint32_t expr, uint32_t operand);
    // Makes the expression the objective with its direction (0 minimises,
    // any other value maximises).
    void addObjective(uint32_t expr, int direction);

    // The checks at close; throws the first failure.
    void check() const;

    // "expression #3 (type = float)".
    std::string expressionName(uint32_t expr) const;

    // ---- Read access ----
    uint32_t expressionCount() const { return static_cast<uint32_t>(records_.size()); }
    int op(uint32_t expr) const { return records_[expr].op; }
    uint8_t typeMask(uint32_t expr) const { return records_[expr].typeMask; }
    uint32_t operandCount(uint32_t expr) const { return static_cast<uint32_t>(records_[expr].operands.size()); }
    uint32_t operand(uint32_t expr, uint32_t k) const { return records_[expr].operands[k]; }
    // A constant's value as an integer (the payload of an integer constant)
    // and as a double (an integer constant converted).
    int64_t constantIntValue(uint32_t expr) const { return static_cast<int64_t>(records_[expr].payload); }
    double constantDoubleValue(uint32_t expr) const;
    // The function of a native-function expression made by createNativeFunction.
    const BBNativeFuncInfo& nativeFunction(uint32_t expr) const;
    uint32_t nativeFunctionCount() const { return static_cast<uint32_t>(nativeFunctions_.size()); }

    const std::vector<uint32_t>& decisions() const { return decisions_; }
    uint32_t objectiveCount() const { return static_cast<uint32_t>(objectives_.size()); }
    uint32_t objective() const { return objectives_.front(); }
    int32_t objectiveDirection() const { return directions_.front(); }

    bool isClosed() const { return closed_; }
    void setClosed() { closed_ = true; }

private:
    uint32_t appendRecord(int op, uint8_t typeMask, uint64_t payload);
    void checkOperandCounts() const;
    void checkCall(uint32_t call) const;

    BBSolver& solver_;
    std::vector<BBExpressionRecord> records_;
    std::vector<uint32_t> decisions_;
    std::vector<uint32_t> objectives_;
    std::vector<int32_t> directions_;
    std::vector<BBNativeFuncInfo> nativeFunctions_;
    bool closed_ = false;
};

}  // namespace tarvekblackbox
