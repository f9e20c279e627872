// The model object: building, queries, closing and opening.
#include "kernel/BModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "kernel/BSolver.h"
#include "kernel/EditContext.h"
#include "kernel/TransformedModel.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"
#include "kernel/TypePass.h"

namespace tarvek {

// The undefined value is reserved: constantDoubleValue turns it into NaN, which cannot bound
// anything. Both integer infinities pass.
void checkIntDecisionBound(int64_t bound) {
    if (bound == kIntUndefined) {
        throw kernelError(QZ_ERROR_MODEL, "Int boundaries cannot be ", kIntUndefined,
                          ", the undefined value (the smallest bound is ", kIntMinusInfinity, ").");
    }
}

namespace {

// Makes room for one more element before a change that must not fail half
// way, growing geometrically: reserve(size + 1) would reallocate on every
// append and make building a model quadratic.
template <typename T>
void reserveOneMore(std::vector<T>& v) {
    // A vector at capacity 8 with 8 elements grows to 16. The push_back that follows then needs no
    // allocation and, for plain integers, cannot throw.
    if (v.size() == v.capacity()) v.reserve(v.capacity() < 8 ? 8 : 2 * v.capacity());
}

}  // namespace

namespace {
// getName returns a reference, so the name of an unnamed expression needs an object that outlives
// the call.
const std::string kNoName;
}  // namespace

// One counter per operator code, all at 0; appendRecord and discardLastExpression index it by code
// without a check.
BModel::BModel(BSolver& solver) : operatorCounts_(operatorCodeCount(), 0), solver_(solver) {}

BModel::~BModel() {
    for (ExpressionRecord& r : expressions_) {
        // The payload is a union, so the operator and the operand count decide what it owns: a
        // native function owns its info object, a constant holds a plain value, and other
        // expressions own a heap block only above two operands.
        if (r.op == QZ_OP_NATIVE_FUNCTION) {
            delete r.payload.nativeInfo;
        } else if (r.op != QZ_OP_CONST && r.operandCount > 2) {
            delete[] r.payload.heapOperands;
        }
    }
}

// ---- Building ----

uint32_t BModel::appendRecord(uint8_t op, uint8_t type, uint64_t payloadBits) {
    ExpressionRecord r{};
    r.payload.bits = payloadBits;
    r.operandCount = 0;
    r.op = op;
    r.type = type;
    r.elementType = type;
    r.flags = 0;
    expressions_.push_back(r);
    // Counted after push_back has succeeded, so a failed allocation leaves the counters matching
    // the records.
    ++operatorCounts_[op];
    return static_cast<uint32_t>(expressions_.size() - 1);
}

// Equal values share one expression: a second call with 7 returns the index of the first.
uint32_t BModel::intConstant(int64_t value) {
    auto found = intConstants_.find(value);
    if (found != intConstants_.end()) return found->second;
    // 0 and 1 are typed boolean, which lets isBoolean accept them as constraints.
    const uint8_t type = (value == 0 || value == 1) ? kTypeBool : kTypeInt;
    // The table entry is made first, with the index appendRecord is about to return. If the append
    // throws, the entry is taken out again, or later calls would return an index that has no
    // record.
    auto [slot, inserted] = intConstants_.emplace(value, expressionCount());
    try {
        return appendRecord(QZ_OP_CONST, type, static_cast<uint64_t>(value));
    } catch (...) {
        intConstants_.erase(slot);
        throw;
    }
}

// Shares records by value with the same entry-first, undo-on-failure order as intConstant.
uint32_t BModel::doubleConstant(double value) {
    auto found = doubleConstants_.find(value);
    if (found != doubleConstants_.end()) return found->second;
    auto [slot, inserted] = doubleConstants_.emplace(value, expressionCount());
    try {
        return appendRecord(QZ_OP_CONST, kTypeDouble, std::bit_cast<uint64_t>(value));
    } catch (...) {
        doubleConstants_.erase(slot);
        throw;
    }
}

// Goes around the table: each call makes a new expression, and doubleConstant will not find it.
uint32_t BModel::createDoubleConstant(double value) {
    return appendRecord(QZ_OP_CONST, kTypeDouble, std::bit_cast<uint64_t>(value));
}

// The unique_ptr owns the info until the record exists. Releasing it only then means that a
// throwing append leaks nothing, and from there on the destructor deletes it.
uint32_t BModel::createNativeFunction(QzNativeFunctionPtr function, void* userData) {
    auto info = std::make_unique<BNativeFuncInfo>(function, userData);
    const uint32_t index = appendRecord(QZ_OP_NATIVE_FUNCTION, kTypeFunction, 0);
    expressions_[index].payload.nativeInfo = info.release();
    return index;
}

uint32_t BModel::createExpression(int op) {
    const Operator& oper = Operator::get(op);
    // Room in decisions_ is secured before the record is appended. An allocation failure at this
    // point leaves the model as it was, not with a decision absent from the list.
    if (oper.isDecision) reserveOneMore(decisions_);
    const uint32_t index = appendRecord(static_cast<uint8_t>(op), kTypeUnknown, 0);
    if (oper.isDecision) decisions_.push_back(index);  // cannot throw: reserved
    return index;
}

// Takes back the newest expression; the model must hold at least one, since the index is the count
// minus 1. Names, constraints, objectives and the constant tables are left alone, so it fits an
// expression that is in none of them.
void BModel::discardLastExpression() {
    const uint32_t index = expressionCount() - 1;
    ExpressionRecord& r = expressions_[index];
    operandTotal_ -= r.operandCount;
    if (r.operandCount > 2) delete[] r.payload.heapOperands;
    // Decisions are listed in creation order, so the last expression, when it is a decision, is
    // the last entry.
    if (Operator::get(r.op).isDecision) decisions_.pop_back();
    --operatorCounts_[r.op];
    expressions_.pop_back();
    // The next expression reuses this index and would otherwise inherit the depth kept for the old
    // one.
    if (arrayDepths_.size() > expressions_.size()) arrayDepths_.resize(expressions_.size());
}

// Scans the operands of the whole model, so the cost grows with the total operand count. Constants
// and native functions are passed over because their payload holds no operands.
bool BModel::isOperandOfAny(uint32_t expr) const {
    for (uint32_t e = 0; e < expressionCount(); ++e) {
        const ExpressionRecord& r = expressions_[e];
        if (r.op == QZ_OP_CONST || r.op == QZ_OP_NATIVE_FUNCTION) continue;
        const uint32_t* slots = operands(e);
        for (uint32_t k = 0; k < r.operandCount; ++k) {
            if (slots[k] == expr) return true;
        }
    }
    return false;
}

// Up to two operands live inside the record itself, so the pointer is lost when the record vector
// reallocates as well as when this expression's operands grow.
const uint32_t* BModel::operands(uint32_t expr) const {
    const ExpressionRecord& r = expressions_[expr];
    return r.operandCount <= 2 ? r.payload.inlineOperands : r.payload.heapOperands;
}

// Storage depends on the count: inline up to 2, then a heap block whose last slot holds
// kEndMarker. No capacity is stored; the block is full when the slot at index count is the marker.
// The third operand makes 4 slots with room for 3, the fourth grows them to 8 with room for 7, and
// the eighth to 16 with room for 15.
void BModel::addOperand(uint32_t expr, uint32_t operand) {
    ExpressionRecord& r = expressions_[expr];
    const uint32_t count = r.operandCount;
    if (count < 2) {
        r.payload.inlineOperands[count] = operand;
    } else if (count == 2) {
        // Two inline operands move into 4 slots: room for 3.
        uint32_t* slots = new uint32_t[4]{r.payload.inlineOperands[0], r.payload.inlineOperands[1], operand, kEndMarker};
        r.payload.heapOperands = slots;
    } else {
        uint32_t* slots = r.payload.heapOperands;
        if (slots[count] == kEndMarker) {
            // Full: grow to 2 * count + 2 slots, room for 2 * count + 1.
            const size_t size = 2 * static_cast<size_t>(count) + 2;
            uint32_t* grown = new uint32_t[size];
            std::copy(slots, slots + count, grown);
            // Spare slots are set to 0 so that none of them reads as the marker before the block
            // is really full.
            std::fill(grown + count, grown + size - 1, 0u);
            grown[size - 1] = kEndMarker;
            delete[] slots;
            slots = grown;
            r.payload.heapOperands = grown;
        }
        slots[count] = operand;
    }
    r.operandCount = count + 1;
    ++operandTotal_;
}

// k must be below the operand count; the count also selects which form of the payload is written.
void BModel::setOperand(uint32_t expr, uint32_t k, uint32_t operand) {
    ExpressionRecord& r = expressions_[expr];
    if (r.operandCount <= 2) {
        r.payload.inlineOperands[k] = operand;
    } else {
        r.payload.heapOperands[k] = operand;
    }
}

// Resizes and drops the old operands: all n slots become 0 and the caller fills them with
// setOperand. The new block is allocated before the old one is freed, so a failed allocation
// changes nothing.
void BModel::setOperandCount(uint32_t expr, uint32_t n) {
    ExpressionRecord& r = expressions_[expr];
    uint32_t* slots = nullptr;
    if (n > 2) {
        slots = new uint32_t[static_cast<size_t>(n) + 1]();
        // Marks the block as exactly full, so a later addOperand grows it instead of writing past
        // its end.
        slots[n] = kEndMarker;
    }
    if (r.operandCount > 2) delete[] r.payload.heapOperands;
    if (slots != nullptr) {
        r.payload.heapOperands = slots;
    } else {
        r.payload.inlineOperands[0] = 0;
        r.payload.inlineOperands[1] = 0;
    }
    // The total changes by n minus the old count (it is at least the old count).
    operandTotal_ = operandTotal_ - r.operandCount + n;
    r.operandCount = n;
}

// Adding a constraint twice has no effect, because the flag tells whether the expression is
// listed. The flag is set after push_back so that a failure leaves both unchanged.
void BModel::addConstraint(uint32_t expr) {
    ExpressionRecord& r = expressions_[expr];
    if (r.isConstraint()) return;
    constraints_.push_back(expr);
    r.flags |= kFlagConstraint;
}

// Later constraints move down one position and keep their order.
void BModel::removeConstraint(uint32_t position) {
    const uint32_t expr = constraints_[position];
    ExpressionRecord& r = expressions_[expr];
    if (!r.isConstraint()) return;
    r.flags &= static_cast<uint8_t>(~kFlagConstraint);
    constraints_.erase(constraints_.begin() + position);
}

// Finds the expression by a linear search; the flag test avoids that search when it is not a
// constraint.
void BModel::removeConstraintWithExpr(uint32_t expr) {
    ExpressionRecord& r = expressions_[expr];
    if (!r.isConstraint()) return;
    r.flags &= static_cast<uint8_t>(~kFlagConstraint);
    constraints_.erase(std::remove(constraints_.begin(), constraints_.end(), expr), constraints_.end());
}

// Both lists get their room before either changes, so they keep the same length even when memory
// runs out. One expression may be added several times.
void BModel::addObjective(uint32_t expr, int direction) {
    reserveOneMore(objectives_);
    reserveOneMore(directions_);
    objectives_.push_back(expr);
    directions_.push_back(direction);
    expressions_[expr].flags |= kFlagObjective;
}

void BModel::removeObjective(uint32_t position) {
    const uint32_t expr = objectives_[position];
    objectives_.erase(objectives_.begin() + position);
    directions_.erase(directions_.begin() + position);
    // The bound lists are sized by computeObjectiveBounds at close, so an objective added since
    // then has no entry in them yet.
    if (position < bounds_.size()) bounds_.erase(bounds_.begin() + position);
    if (position < boundTypes_.size()) boundTypes_.erase(boundTypes_.begin() + position);
    ExpressionRecord& r = expressions_[expr];
    // The same expression can still be an objective at another position, in which case it keeps
    // its flag.
    if (std::find(objectives_.begin(), objectives_.end(), expr) != objectives_.end()) {
        r.flags |= kFlagObjective;
    } else {
        r.flags &= static_cast<uint8_t>(~kFlagObjective);
    }
}

void BModel::setName(uint32_t expr, const std::string& name) {
    auto tryAdd = [&] {
        if (nameToExpression_.count(name) != 0 || expressionToName_.count(expr) != 0) return false;
        nameToExpression_.emplace(name, expr);
        // The two maps mirror each other, so a failure in the second insertion takes back the
        // first.
        try {
            expressionToName_.emplace(expr, name);
        } catch (...) {
            nameToExpression_.erase(name);
            throw;
        }
        return true;
    };
    if (tryAdd()) return;
    // A rename, or the same name again: drop the current name and retry.
    auto current = expressionToName_.find(expr);
    if (current != expressionToName_.end()) {
        // This erase reads the old name out of the other map's entry, so it must come before that
        // entry goes.
        nameToExpression_.erase(current->second);
        expressionToName_.erase(current);
    }
    if (tryAdd()) return;
    throw kernelError(QZ_ERROR_MODEL, "An expression with name \"", name, "\" already exists.");
}

bool BModel::isNamed(uint32_t expr) const { return expressionToName_.count(expr) != 0; }

const std::string& BModel::getName(uint32_t expr) const {
    auto it = expressionToName_.find(expr);
    return it == expressionToName_.end() ? kNoName : it->second;
}

int64_t BModel::findName(const std::string& name) const {
    auto it = nameToExpression_.find(name);
    return it == nameToExpression_.end() ? -1 : static_cast<int64_t>(it->second);
}

// ---- Queries ----

double BModel::constantDoubleValue(uint32_t expr) const {
    // Doubles are stored as their bits. Integers convert by value, apart from three reserved ones
    // that become NaN and the two infinities.
    const ExpressionRecord& r = expressions_[expr];
    if (r.type == kTypeDouble) return std::bit_cast<double>(r.payload.bits);
    const int64_t v = r.payload.intValue;
    if (v == kIntUndefined) return std::numeric_limits<double>::quiet_NaN();
    if (v == kIntMinusInfinity) return -std::numeric_limits<double>::infinity();
    if (v == kIntPlusInfinity) return std::numeric_limits<double>::infinity();
    return static_cast<double>(v);
}

double BModel::floatLowerBound(uint32_t decision) const {
    const double lower = constantDoubleValue(operand(decision, 0));
    const double upper = constantDoubleValue(operand(decision, 1));
    constexpr double kLargest = std::numeric_limits<double>::max();
    // The most negative finite double counts as no lower bound, unless the upper bound is not
    // above it. So [-max, 5] has lower bound minus infinity, while [-max, -max] keeps its single
    // finite value.
    return lower == -kLargest && upper > lower ? -std::numeric_limits<double>::infinity() : lower;
}

double BModel::floatUpperBound(uint32_t decision) const {
    const double lower = constantDoubleValue(operand(decision, 0));
    const double upper = constantDoubleValue(operand(decision, 1));
    constexpr double kLargest = std::numeric_limits<double>::max();
    // Mirrors floatLowerBound: [5, max] has upper bound infinity, and [max, max] stays a single
    // point.
    return upper == kLargest && lower < upper ? std::numeric_limits<double>::infinity() : upper;
}

bool BModel::isBoolean(uint32_t expr) const {
    const ExpressionRecord& r = expressions_[expr];
    // A known type decides. Before types are inferred, it is enough that the operator can give a
    // boolean, so an expression accepted while the model is open may be refused when it closes.
    if (r.type != kTypeUnknown) return r.type == kTypeBool;
    return (Operator::get(r.op).resultTypes & kTypeBool) != 0;
}

// Counts the array levels along first operands and keeps the result for each level passed. An
// array of arrays of numbers takes 2 steps from base 0, giving depth 2, and the write-back stores
// 2 for the outer array and 1 for the inner. A stored 0 means "not kept", and an array without
// elements counts as one level.
uint32_t BModel::arrayDepth(uint32_t expr) const {
    auto known = [&](uint32_t e) { return e < arrayDepths_.size() ? arrayDepths_[e] : 0; };
    // Down the first operands to a kept depth or to the end of the arrays.
    // Only typed expressions outside functions keep theirs: a function's
    // arrays are typed anew for each of its uses.
    uint32_t steps = 0;
    uint32_t base = 0;
    bool keep = true;
    for (uint32_t current = expr;;) {
        const ExpressionRecord& r = expressions_[current];
        // One untyped or in-function expression on the way is enough to keep nothing from this
        // walk.
        keep = keep && r.type != kTypeUnknown && !r.isInFunction();
        if (r.type != kTypeArray) break;
        if (const uint32_t d = known(current)) {
            base = d;
            break;
        }
        ++steps;
        if (r.operandCount == 0) break;
        current = operand(current, 0);
    }
    const uint32_t depth = base + steps;
    if (keep && steps > 0) {
        if (arrayDepths_.size() < expressions_.size()) arrayDepths_.resize(expressions_.size(), 0);
        uint32_t current = expr;
        // Walks the same path again and stops above the level whose depth was already known.
        for (uint32_t d = depth; d > base; --d) {
            arrayDepths_[current] = d;
            if (expressions_[current].operandCount == 0) break;
            current = operand(current, 0);
        }
    }
    return depth;
}

void BModel::checkConstraintCandidate(uint32_t expr) const {
    if (isBoolean(expr)) return;
    throw kernelError(QZ_ERROR_MODEL, "Cannot constraint ", expressionToString(expr), ": ",
                      "only boolean expressions can be constrained ",
                      "(such as 0, 1, bool, and, or, xor, not, eq, neq, geq, leq, gt, lt or if and at with boolean terms).");
}

void BModel::checkObjectiveCandidate(uint32_t expr) const {
    if ((Operator::get(expressions_[expr].op).resultTypes & kTypeScalar) != 0) return;
    throw kernelError(QZ_ERROR_MODEL, "Cannot add ", expressionToString(expr), " to the objective list: ",
                      "only boolean, integer or double expressions can be an objective.");
}

// ---- Lifecycle ----

void BModel::runTypePass() {
    EditContext context(*this);
    TypePass pass(context);
    try {
        pass.runAll();
    } catch (...) {
        // Remembers the offending expression when the pass can name one; the exception goes on
        // unchanged.
        if (pass.failed() != TypePass::kNone) closeFailure_ = pass.failed();
        throw;
    }
}

void BModel::checkObjectivesAndConstraints() const {
    if (objectives_.empty()) throw KernelError(QZ_ERROR_MODEL, "At least one objective is required in the model.");
    for (uint32_t expr : objectives_) {
        // Noted before the check, so that a throw leaves this index behind as the culprit; it is
        // cleared once everything has passed.
        closeFailure_ = expr;
        checkObjectiveCandidate(expr);
    }
    for (uint32_t expr : constraints_) {
        closeFailure_ = expr;
        checkConstraintCandidate(expr);
    }
    closeFailure_.reset();
}

void BModel::computeObjectiveBounds() {
    // resize keeps the bounds of an earlier close and gives new objectives type 0.
    bounds_.resize(objectives_.size(), 0);
    boundTypes_.resize(objectives_.size(), 0);
    for (size_t i = 0; i < objectives_.size(); ++i) {
        const ExpressionRecord& r = expressions_[objectives_[i]];
        // A constant objective is its own bound.
        if (r.op == QZ_OP_CONST) {
            bounds_[i] = r.payload.bits;
        } else if (r.type != boundTypes_[i]) {
            const bool isDouble = r.type == kTypeDouble;
            if (directions_[i] == QZ_OBJECTIVE_MINIMIZE) {
                bounds_[i] = isDouble ? std::bit_cast<uint64_t>(-std::numeric_limits<double>::infinity())
                                      : static_cast<uint64_t>(kIntMinusInfinity);
            } else if (directions_[i] == QZ_OBJECTIVE_MAXIMIZE) {
                bounds_[i] = isDouble ? std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity())
                                      : static_cast<uint64_t>(kIntPlusInfinity);
            }
        }
        boundTypes_[i] = r.type;
    }
}

void BModel::clearDerivedState() {
    arrayDepths_.clear();
    for (ExpressionRecord& r : expressions_) {
        // These got their types at creation and no pass infers them again, so they must survive.
        if (r.op == QZ_OP_CONST || r.op == QZ_OP_NATIVE_FUNCTION) continue;
        r.type = kTypeUnknown;
        r.elementType = kTypeUnknown;
        r.flags &= static_cast<uint8_t>(~kFlagInFunction);
    }
}

void BModel::close() {
    const size_t count = expressions_.size();
    // Gives memory back when the spare room is at least a fifth of the count: with 1000
    // expressions, from a capacity of 1200 on. Pointers to records may not survive this.
    if (5 * (expressions_.capacity() - count) >= count) expressions_.shrink_to_fit();
    // An open model holds no inferred type and no in-function flag; only the
    // objective bounds survive from an earlier close, so they are restored on
    // failure and everything else is cleared.
    std::vector<uint64_t> previousBounds = bounds_;
    std::vector<uint8_t> previousBoundTypes = boundTypes_;
    arrayDepths_.clear();
    closeFailure_.reset();
    try {
        // The order matters: the objective and constraint checks and the bounds read the types
        // that the type pass infers.
        checkCycles();
        checkFunctions();
        runTypePass();
        checkObjectivesAndConstraints();
        computeObjectiveBounds();
        closed_ = true;
        // The old transformed model is freed before the new one is built, so the two are not in
        // memory together. closed_ is already true during the build and the solver's notification.
        transformed_.reset();
        transformed_ = std::make_unique<TransformedModel>(solver_);
        solver_.onModelClosed();
    } catch (...) {
        // Returns the model to its open state. closeFailure_ is left set for the caller, and the
        // swaps cannot throw.
        closed_ = false;
        transformed_.reset();
        clearDerivedState();
        bounds_.swap(previousBounds);
        boundTypes_.swap(previousBoundTypes);
        throw;
    }
}

// Returns the tighter of the stored bound and the one from the transformed model. When maximizing,
// a stored 50 with a computed upper bound of 40 gives 40, and a stored 30 stays 30; minimizing
// takes the larger of the lower bounds.
uint64_t BModel::objectiveBound(uint32_t position) const {
    const uint64_t slot = bounds_[position];
    if (!transformed_ || position >= transformed_->objectiveLowerBounds.size()) return slot;
    const int64_t lo = transformed_->objectiveLowerBounds[position];
    const int64_t hi = transformed_->objectiveUpperBounds[position];
    const bool maximise = directions_[position] == QZ_OBJECTIVE_MAXIMIZE;
    // For double objectives the 64-bit slots hold double bits, so they are compared as doubles and
    // returned as bits.
    if (expressions_[objectives_[position]].type == kTypeDouble) {
        const double u = std::bit_cast<double>(slot);
        if (maximise) return u > std::bit_cast<double>(hi) ? static_cast<uint64_t>(hi) : slot;
        return std::bit_cast<double>(lo) > u ? static_cast<uint64_t>(lo) : slot;
    }
    const auto u = static_cast<int64_t>(slot);
    if (maximise) return hi < u ? static_cast<uint64_t>(hi) : slot;
    return u < lo ? static_cast<uint64_t>(lo) : slot;
}

// Drops the inferred types but leaves the objective bounds for the next close. The solver is
// notified while the transformed model still exists, and only then is it released.
void BModel::open() {
    closed_ = false;
    clearDerivedState();
    solver_.onModelOpened();
    transformed_.reset();
}

}  // namespace tarvek
