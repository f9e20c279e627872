/*
 * Walks the model from its roots in post-order, so an operand's bounds and fixed bit are settled
 * before its users are looked at. Each visited scalar goes to a fold chosen by its operator, which
 * first tries a shortcut from one deciding operand and otherwise evaluates once the operands are
 * all fixed. Results pass through fixTo, which converts the word to the expression's encoding,
 * narrows the bounds in the shared store and sets the fixed bit. Later folds and evaluations read
 * those bounds back as operand values.
 */
#include "preprocess/ConstantFinder.h"

#include <cmath>

#include "kernel/BModel.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundStore.h"
#include "preprocess/ConstantEvaluator.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

namespace {

// kNew has not been expanded, kStacked has its operands pushed above it, and kDone has been
// visited.
enum : uint8_t { kNew = 0, kStacked = 1, kDone = 2 };

// Doubles at or beyond this magnitude are outside the 64-bit integers.
constexpr double kIntegerRange = 9223372036854775808.0;

}  // namespace

ConstantFinder::ConstantFinder(Preprocessor& preprocessor)
    : preprocessor_(preprocessor), store_(preprocessor.boundStore), model_(preprocessor.model) {}

// An explicit stack replaces recursion, so a deep model cannot exhaust the call stack.
uint32_t ConstantFinder::run() {
    state_.assign(model_.expressionCount(), kNew);
    preprocessor_.copyRoots(stack_);
    while (!stack_.empty()) {
        const uint32_t r = stack_.back();
        // A shared operand can be pushed by several users before its first visit; the leftover
        // copies are dropped here. Local expressions are never visited, so no fold runs on them.
        if (store_.isLocal(r) || state_[r] == kDone) {
            stack_.pop_back();
            continue;
        }
        // Reaching a kStacked entry again means everything pushed above it is finished. The entry
        // stays on the stack and is popped as kDone in the next round.
        if (state_[r] == kStacked) {
            visit(r);
            state_[r] = kDone;
            continue;
        }
        const uint32_t* operands = model_.operands(r);
        for (uint32_t k = 0; k < model_.operandCount(r); ++k)
            if (state_[operands[k]] != kDone) stack_.push_back(operands[k]);
        state_[r] = kStacked;
    }
    return count_;
}

void ConstantFinder::visit(uint32_t r) {
    const ExpressionRecord& record = model_.record(r);
    // Skipping what is already fixed keeps the returned count to expressions fixed by this pass.
    if (!store_.hasScalarResult(record.op) || store_.fixed(r)) return;
    switch (record.op) {
        case QZ_OP_BOOL:
        case QZ_OP_FLOAT:
        case QZ_OP_INT:
            if (store_.isFixed(r)) markFixed(r);
            return;
        case QZ_OP_CONST:
            markFixed(r);
            return;
        case QZ_OP_ARGUMENT:  // a parameter of a function: no value of its own
            return;
        case QZ_OP_PROD:
            if (record.type == kTypeBool || record.type == kTypeInt) foldIntProduct(r);
            else foldDoubleProduct(r);
            return;
        case QZ_OP_AND: return foldAnd(r);
        case QZ_OP_OR: return foldOr(r);
        case QZ_OP_DIV: return foldDivision(r);
        case QZ_OP_AT: return foldAt(r);
        case QZ_OP_POW: return foldPower(r);
        default: return foldByEvaluation(r);
    }
}

// An operand fixed to 0 (or 1) decides an aggregate only when no other
// operand can be undefined: one undefined operand makes it undefined.
bool ConstantFinder::decidedBy(uint32_t r, bool one) const {
    const uint32_t* operands = model_.operands(r);
    const uint32_t n = model_.operandCount(r);
    // The value n stands for "none found". If two operands are 0, the first is the decider and the
    // second must still pass the alwaysDefined test.
    uint32_t decider = n;
    for (uint32_t k = 0; k < n && decider == n; ++k) {
        const uint32_t o = operands[k];
        if (store_.fixed(o) && (one ? store_.isOne(o) : store_.isZero(o))) decider = k;
    }
    if (decider == n) return false;
    for (uint32_t k = 0; k < n; ++k)
        if (k != decider && !preprocessor_.alwaysDefined(operands[k])) return false;
    return true;
}

void ConstantFinder::foldIntProduct(uint32_t r) {
    if (decidedBy(r, false)) fixTo(r, false, 0);
    else foldByEvaluation(r);
}

// With a factor fixed to 0 and another ranging over [0, inf], unbounded is set and the evaluation
// then gives up on the unfixed factor, so nothing is fixed. With the range [0, 5] and a factor
// that is always defined, the product becomes 0.0.
void ConstantFinder::foldDoubleProduct(uint32_t r) {
    bool zero = false;
    bool infinite = false;
    bool unbounded = false;
    const uint32_t* operands = model_.operands(r);
    for (uint32_t k = 0; k < model_.operandCount(r); ++k) {
        const uint32_t o = operands[k];
        const uint8_t type = model_.record(o).type;
        if (store_.fixed(o)) {
            if (store_.isZero(o)) zero = true;
            else if (type == kTypeDouble && std::isinf(store_.lowerAsDouble(o))) infinite = true;
        } else if (type != kTypeBool && type != kTypeInt &&
                   (std::isinf(store_.lowerAsDouble(o)) || std::isinf(store_.upperAsDouble(o)))) {
            unbounded = true;
        }
    }
    // 0 times an infinity is undefined; 0 times an operand that may be
    // infinite is not known.
    if (zero && infinite) store_.setUndefined(r);
    else if (zero && !unbounded && decidedBy(r, false)) fixTo(r, true, doubleToWord(0.0));
    else foldByEvaluation(r);
}

void ConstantFinder::foldAnd(uint32_t r) {
    if (decidedBy(r, false)) fixTo(r, false, 0);
    else foldByEvaluation(r);
}

void ConstantFinder::foldOr(uint32_t r) {
    if (decidedBy(r, true)) fixTo(r, false, 1);
    else foldByEvaluation(r);
}

// For 0 / x, x in [2, 5] gives 0.0, while x in [-1, 3] leaves the quotient open. A zero numerator
// never reaches the evaluation, even when the divisor is fixed.
void ConstantFinder::foldDivision(uint32_t r) {
    const uint32_t numerator = model_.operand(r, 0);
    if (!(store_.fixed(numerator) && store_.isZero(numerator))) {
        foldByEvaluation(r);
        return;
    }
    const uint32_t divisor = model_.operand(r, 1);
    const double lower = store_.lowerAsDouble(divisor);
    const double upper = store_.upperAsDouble(divisor);
    const bool awayFromZero = (lower > 0 && !approxEqual(lower, 0, kTolerance)) ||
                              (upper < 0 && !approxEqual(upper, 0, kTolerance));
    if (awayFromZero && preprocessor_.alwaysDefined(divisor)) fixTo(r, true, doubleToWord(0.0));
}

void ConstantFinder::foldAt(uint32_t r) {
    uint32_t element = 0;
    if (!preprocessor_.elementAtFixedIndices(r, false, element) || !store_.fixed(element)) return;
    // A fixed element has both bounds at its value, so the lower one is enough; its own encoding
    // tells fixTo how to read the word.
    fixTo(r, store_.isDoubleStored(element), store_.lower(element));
}

void ConstantFinder::foldPower(uint32_t r) {
    const uint32_t exponent = model_.operand(r, 1);
    // x^0 is 1 for every x; r is not known to be a constant for that alone.
    if (store_.fixed(exponent) && store_.isZero(exponent)) store_.intersectDouble(r, 1, 1);
    // If the base is not fixed this returns without effect, and r keeps its narrowed bounds but
    // gets no fixed bit.
    foldByEvaluation(r);
}

void ConstantFinder::foldByEvaluation(uint32_t r) {
    const uint32_t* operands = model_.operands(r);
    for (uint32_t k = 0; k < model_.operandCount(r); ++k) {
        const uint32_t o = operands[k];
        if (!store_.hasScalarResult(model_.record(o).op) || !store_.fixed(o)) return;
    }
    EvaluationResult result;
    try {
        // The lower bounds serve as the value table, which is valid only because the loop above
        // required each operand to be fixed.
        evaluateExpression(result, model_, r, store_.lowerBounds);
    } catch (const KernelError& error) {
        // An operation that cannot be carried out (a rounding out of the
        // integer range) fails when the graph evaluates it, if it
        // ever does: it may lie in a branch that no solution takes.
        if (error.code() == QZ_ERROR_SOLVER) return;
        throw;
    }
    fixTo(r, result.resultType == kTypeDouble, result.resultValue);
}

void ConstantFinder::fixTo(uint32_t r, bool valueIsDouble, int64_t word) {
    if (store_.isDoubleStored(r)) {
        // An undefined integer converts to NaN, so the one test below covers both encodings.
        const double v = valueIsDouble ? wordToDouble(word) : int64ToDouble(word);
        if (std::isnan(v)) {
            store_.setUndefined(r);
            return;
        }
        store_.intersectDouble(r, v, v);
    } else {
        if (valueIsDouble) {
            // An integer expression holds only integers: anything else is not
            // a value it can take, and nothing is fixed.
            const double v = wordToDouble(word);
            if (std::isnan(v)) {
                store_.setUndefined(r);
                return;
            }
            // 3.0 passes and becomes 3; 2.5 fails the first test and an infinity the second. The
            // range test must precede the cast, which is undefined behaviour for a double that
            // does not fit.
            if (v != std::trunc(v) || !(std::fabs(v) < kIntegerRange)) return;
            word = static_cast<int64_t>(v);
        }
        if (word == kIntUndefined) {
            store_.setUndefined(r);
            return;
        }
        store_.intersectInt(r, word, word);
    }
    markFixed(r);
}

void ConstantFinder::markFixed(uint32_t r) {
    store_.fixedBits.set(r);
    ++count_;
}

}  // namespace tarvek
