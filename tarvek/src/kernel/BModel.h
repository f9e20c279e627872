#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/qzapi.h"
#include "kernel/ExpressionType.h"

namespace tarvek {

class BSolver;
class TransformedModel;

// Throws KernelError MODEL unless `bound` may bound an integer decision: the
// smallest 64-bit integer is the undefined value, which as a bound would
// leave the decision without a defined value (the model then ends
// inconsistent without a word). Every builder of int decisions checks it.
void checkIntDecisionBound(int64_t bound);

// The model of one solver: expression records addressed by a
// 32-bit index in creation order, one constant expression per distinct value,
// the two-way name map, decisions, constraints, objectives with directions and
// bounds, and the closed switch. Building operations check nothing beyond
// their own invariants: the flat interface checks states and arguments.
class BModel {
public:
    // Base of extra data attached to one expression.
    class BExpressionInfo {
    public:
        virtual ~BExpressionInfo() = default;
    };

    // The function and user data of a native-function expression; owned by
    // the model through the expression's payload.
    class BNativeFuncInfo : public BExpressionInfo {
    public:
        BNativeFuncInfo(QzNativeFunctionPtr f, void* data) : function(f), userData(data) {}
        QzNativeFunctionPtr function;
        void* userData;
    };

    // Flag bits of an expression record.
    static constexpr uint8_t kFlagObjective = 1;
    static constexpr uint8_t kFlagConstraint = 2;
    static constexpr uint8_t kFlagInFunction = 4;

    // Last slot of a heap operand array; operand indices never reach it.
    static constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
    // Limit of expressions, constraints, objectives and operands.
    static constexpr uint32_t kMaxCount = 1000000000u;

    // One expression, packed in 16 bytes. The payload holds a constant's value
    // (int64, or the bits of a double when the type is double), a native
    // function's BNativeFuncInfo, or the operands: inline when there are at
    // most 2, else a heap array ending with kEndMarker (slots between the last
    // operand and the marker hold 0).
    struct ExpressionRecord {
        union Payload {
            int64_t intValue;
            uint64_t bits;
            uint32_t inlineOperands[2];
            uint32_t* heapOperands;
            BNativeFuncInfo* nativeInfo;
        } payload;
        uint32_t operandCount;
        uint8_t op;           // QzOperator
        uint8_t type;         // type mask, 0 until inferred
        uint8_t elementType;  // element type for arrays and lists, else the type
        uint8_t flags;        // kFlag* bits

        bool isObjective() const { return (flags & kFlagObjective) != 0; }
        bool isConstraint() const { return (flags & kFlagConstraint) != 0; }
        bool isInFunction() const { return (flags & kFlagInFunction) != 0; }
    };

    explicit BModel(BSolver& solver);
    ~BModel();
    BModel(const BModel&) = delete;
    BModel& operator=(const BModel&) = delete;

    BSolver& solver() const { return solver_; }

    // ---- Building (open model only) ----

    // The constant expression of the value, created on first request; type
    // boolean for 0 and 1, integer otherwise.
    uint32_t intConstant(int64_t value);
    // The double constant of the value (0.0 and -0.0 are one constant, the
    // first value given is kept); type double. NaN and infinities are refused
    // by the flat interface.
    uint32_t doubleConstant(double value);
    // A new double constant on every call, shared with nobody (model readers
    // that do not look values up).
    uint32_t createDoubleConstant(double value);
    // A new native-function expression (type function) holding the function
    // and its user data.
    uint32_t createNativeFunction(QzNativeFunctionPtr function, void* userData);
    // A new expression of the operator without operands, listed as a decision
    // when the operator is one; an unknown id fails as Operator::get does.
    uint32_t createExpression(int op);
    // Removes the expression created last, made by createExpression; the
    // caller checks that nothing refers to it (no operand of another
    // expression, no constraint, objective or name).
    void discardLastExpression();
    // Whether some expression has `expr` among its operands (a walk over all).
    bool isOperandOfAny(uint32_t expr) const;
    // Appends an operand (amortised constant time); the caller checks it.
    void addOperand(uint32_t expr, uint32_t operand);
    // Replaces operand k (k < operandCount); the operand total is unchanged.
    void setOperand(uint32_t expr, uint32_t k, uint32_t operand);
    // Sets the operand count to n with zeroed operands (model readers).
    void setOperandCount(uint32_t expr, uint32_t n);
    // Lists the expression as a constraint unless it already is one.
    void addConstraint(uint32_t expr);
    // Removes the entry at the position of the constraint list.
    void removeConstraint(uint32_t position);
    // Unlists the expression as a constraint; nothing when it is not one.
    void removeConstraintWithExpr(uint32_t expr);
    // Appends the expression and direction to the objective list (duplicates kept).
    void addObjective(uint32_t expr, int direction);
    // Removes the entry at the position of the objective list.
    void removeObjective(uint32_t position);
    // Names the expression (a rename replaces its name); a name held by
    // another expression throws MODEL and leaves this expression unnamed.
    void setName(uint32_t expr, const std::string& name);
    bool isNamed(uint32_t expr) const;
    // The name, or the empty string when the expression has none.
    const std::string& getName(uint32_t expr) const;
    // The expression of that name, or -1.
    int64_t findName(const std::string& name) const;
    uint32_t nameCount() const { return static_cast<uint32_t>(nameToExpression_.size()); }

    // ---- Queries ----

    uint32_t expressionCount() const { return static_cast<uint32_t>(expressions_.size()); }
    const ExpressionRecord& record(uint32_t expr) const { return expressions_[expr]; }
    ExpressionRecord& record(uint32_t expr) { return expressions_[expr]; }
    uint32_t operandCount(uint32_t expr) const { return expressions_[expr].operandCount; }
    uint32_t operand(uint32_t expr, uint32_t k) const { return operands(expr)[k]; }
    // The contiguous operand slots (inline or heap); valid until the next
    // change of this expression's operands or the next expression created.
    const uint32_t* operands(uint32_t expr) const;
    // A constant's value as an integer (its payload), or as a double (an
    // integer constant converted; undefined gives NaN, the infinity codes
    // give the infinities).
    int64_t constantIntValue(uint32_t expr) const { return expressions_[expr].payload.intValue; }
    double constantDoubleValue(uint32_t expr) const;
    // The bounds of a float decision. A side at the largest double (the way
    // a user of the flat interface, which takes no infinite constant, states
    // a missing bound) is no bound: it reads as the infinity of its side,
    // so that no search carries the decision to it and no inferred bound
    // takes it for a finite end. A decision fixed at the largest double
    // keeps it.
    double floatLowerBound(uint32_t decision) const;
    double floatUpperBound(uint32_t decision) const;
    // The function and user data of a native-function expression.
    const BNativeFuncInfo& nativeFunctionInfo(uint32_t expr) const { return *expressions_[expr].payload.nativeInfo; }

    uint32_t decisionCount() const { return static_cast<uint32_t>(decisions_.size()); }
    uint32_t decision(uint32_t position) const { return decisions_[position]; }
    const std::vector<uint32_t>& decisions() const { return decisions_; }
    uint32_t constraintCount() const { return static_cast<uint32_t>(constraints_.size()); }
    uint32_t constraint(uint32_t position) const { return constraints_[position]; }
    const std::vector<uint32_t>& constraints() const { return constraints_; }
    uint32_t objectiveCount() const { return static_cast<uint32_t>(objectives_.size()); }
    uint32_t objective(uint32_t position) const { return objectives_[position]; }
    const std::vector<uint32_t>& objectives() const { return objectives_; }
    int32_t objectiveDirection(uint32_t position) const { return directions_[position]; }
    uint32_t operandTotal() const { return operandTotal_; }
    // Number of expressions created with the operator.
    uint32_t operatorCount(int op) const { return operatorCounts_[static_cast<size_t>(op)]; }

    // Bound slots, one per objective after a close: an int64 or the bits of a
    // double by the objective's type; the bound type is the type the slot was
    // last initialised for (0 when never).
    uint32_t objectiveBoundCount() const { return static_cast<uint32_t>(bounds_.size()); }
    uint64_t& objectiveBoundSlot(uint32_t position) { return bounds_[position]; }
    uint64_t objectiveBoundSlot(uint32_t position) const { return bounds_[position]; }
    uint8_t objectiveBoundType(uint32_t position) const { return boundTypes_[position]; }
    // The bound slot tightened by the bounds preprocessing found for the
    // objective (closed model); the slot itself while no graph exists.
    uint64_t objectiveBound(uint32_t position) const;

    // The inferred type is boolean; before inference, the operator can give a boolean.
    bool isBoolean(uint32_t expr) const;
    // 0 when not an array; 1 for an array without operands; else 1 plus the
    // depth of its first operand. The depths of typed arrays outside functions
    // are kept until the model is reopened, so that the arrays of a chain
    // nested n deep cost n steps in all, not n^2.
    uint32_t arrayDepth(uint32_t expr) const;
    // Throws the "Cannot constraint ..." error unless isBoolean holds.
    void checkConstraintCandidate(uint32_t expr) const;
    // Throws the "Cannot add ... to the objective list" error unless the
    // operator can give a boolean, integer or double.
    void checkObjectiveCandidate(uint32_t expr) const;

    // ---- Lifecycle ----

    // Runs the checks of the model and closes it; on failure the model stays
    // open exactly as before the call and the error is rethrown.
    void close();
    // Reopens a closed model: discards what closing derived.
    void open();
    bool isClosed() const { return closed_; }
    // The kernel graph and what preprocessing found, present while closed.
    TransformedModel* transformedModel() const { return transformed_.get(); }
    // The expression whose check failed the last close, when a check of one
    // expression failed it (an operand check, an objective or a constraint).
    std::optional<uint32_t> closeFailure() const { return closeFailure_; }
    // Throws MODEL "A cycle of length ..." when the operand graph has a cycle.
    void checkCycles() const;
    // The user-function checks; on success the in-function flags
    // are written (when the model has a function or argument expression).
    void checkFunctions();

    // ---- Text ----

    // "Model: " and the counts, one line each.
    std::string toString() const;
    // "expression #<i> (type = <operator>[, name = <name>])".
    std::string expressionToString(uint32_t expr) const;
    // The expression written out within a size budget (callers pass false, 100).
    std::string expressionFormula(uint32_t expr, bool parenthesise, int budget) const;
    // The information text behind qz_expr_info.
    std::string expressionInfo(uint32_t expr) const;

private:
    // Types every expression whose in-function flag is clear, running the
    // operand checks of their operators.
    void runTypePass();
    void checkObjectivesAndConstraints() const;
    void computeObjectiveBounds();
    // Clears the types, element types and in-function flags of every
    // expression but the constants and native functions.
    void clearDerivedState();
    // Appends a record and counts its operator; returns its index.
    uint32_t appendRecord(uint8_t op, uint8_t type, uint64_t payloadBits);

    struct DoubleKeyHash {
        size_t operator()(double v) const noexcept { return std::hash<double>()(v == 0.0 ? 0.0 : v); }
    };

    std::unordered_map<int64_t, uint32_t> intConstants_;
    std::unordered_map<double, uint32_t, DoubleKeyHash> doubleConstants_;
    std::unordered_map<std::string, uint32_t> nameToExpression_;
    std::unordered_map<uint32_t, std::string> expressionToName_;
    std::unique_ptr<TransformedModel> transformed_;
    std::vector<ExpressionRecord> expressions_;
    std::vector<int32_t> directions_;
    // arrayDepth's kept answers, 0 when unknown; cleared with the types.
    mutable std::vector<uint32_t> arrayDepths_;
    std::vector<uint32_t> decisions_;
    std::vector<uint32_t> constraints_;
    std::vector<uint32_t> objectives_;
    std::vector<uint64_t> bounds_;
    std::vector<uint8_t> boundTypes_;
    std::vector<uint32_t> operatorCounts_;
    uint32_t operandTotal_ = 0;
    mutable std::optional<uint32_t> closeFailure_;
    bool closed_ = false;
    BSolver& solver_;
};

using ExpressionRecord = BModel::ExpressionRecord;
static_assert(sizeof(ExpressionRecord) == 16, "the expression record packs into 16 bytes");

}  // namespace tarvek
