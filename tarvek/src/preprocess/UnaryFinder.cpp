/*
 * Goes through the expressions in index order and merges those that must equal another expression
 * into it. unaryTarget() makes one step, by operator, from the fixed values and lower bounds in
 * the store, and run() repeats the step until no further target is found. Operands are read
 * through the representative table, so a merge made for an earlier expression is seen by the later
 * ones.
 */
#include "preprocess/UnaryFinder.h"

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundStore.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

UnaryFinder::UnaryFinder(Preprocessor& preprocessor)
    : preprocessor_(preprocessor), model_(preprocessor.model), store_(preprocessor.boundStore) {}

uint32_t UnaryFinder::run() {
    uint32_t count = 0;
    for (uint32_t i = 0; i < model_.expressionCount(); ++i) {
        // A chain inside one expression is followed to its end:
        // abs(sum(x, 0)) equals x.
        uint32_t t = i;
        // Kept apart from t because a failed unaryTarget() may have written its output: for sum(x,
        // y) it leaves y there and returns false. The test next != t stops the walk on an
        // expression that leads to itself.
        uint32_t next = 0;
        while (unaryTarget(t, next) && next != t) t = next;
        if (t == i) continue;
        preprocessor_.mergeInto(i, t);
        ++count;
    }
    preprocessor_.reportCount(count, " unaries found.");
    return count;
}

bool UnaryFinder::fixedTo(uint32_t r, int64_t v) const {
    if (!store_.fixed(r)) return false;
    // A fixed expression's value is its lower bound. For a double that word holds the bits, so it
    // is decoded before the comparison.
    if (store_.isDoubleStored(r)) return wordToDouble(store_.lower(r)) == static_cast<double>(v);
    return store_.lower(r) == v;
}

// The target is meaningful only on true. sum(x, 0, 0) gives x; sum(x, x) has two active slots and
// sum(0, 0) has none, so both fail.
bool UnaryFinder::singleActiveOperand(uint32_t e, int64_t neutral, uint32_t& target) const {
    const std::vector<uint32_t>& representative = preprocessor_.representative;
    uint32_t active = 0;
    const uint32_t* operands = model_.operands(e);
    for (uint32_t k = 0; k < model_.operandCount(e); ++k) {
        const uint32_t o = representative[operands[k]];
        // A single operand that is not scalar rules the whole expression out, even when another
        // one would qualify.
        if ((model_.record(o).type & kTypeScalar) == 0) return false;
        if (fixedTo(o, neutral)) continue;
        target = o;
        ++active;
    }
    return active == 1;
}

bool UnaryFinder::unaryTarget(uint32_t e, uint32_t& target) const {
    if (store_.isLocal(e) || store_.fixed(e)) return false;
    const std::vector<uint32_t>& representative = preprocessor_.representative;
    const uint32_t n = model_.operandCount(e);
    auto operand = [&](uint32_t k) { return representative[model_.operand(e, k)]; };
    switch (model_.record(e).op) {
        // The neutral value is 0 for sums and disjunctions, and 1 for products and conjunctions.
        case QZ_OP_SUM:
        case QZ_OP_OR: return singleActiveOperand(e, 0, target);
        case QZ_OP_PROD:
        case QZ_OP_AND: return singleActiveOperand(e, 1, target);
        case QZ_OP_MAX:
        case QZ_OP_MIN:
            if (n != 1) return false;
            target = operand(0);
            return true;
        case QZ_OP_SUB:
            // Only the second operand is tested: x - 0 is x, but 0 - x is not.
            if (n != 2 || !fixedTo(operand(1), 0)) return false;
            target = operand(0);
            return true;
        case QZ_OP_DIV:
            if (n != 2 || !fixedTo(operand(1), 1)) return false;
            target = operand(0);
            return true;
        case QZ_OP_IIF: {
            if (n != 3) return false;
            const uint32_t condition = operand(0);
            if (store_.fixed(condition)) {
                // An undefined condition chooses neither branch.
                if (store_.isUndefined(condition)) return false;
                // A double condition is decoded first because -0.0 has nonzero bits yet counts as
                // false.
                const bool holds = store_.isDoubleStored(condition) ? wordToDouble(store_.lower(condition)) != 0.0
                                                                     : store_.lower(condition) != 0;
                target = operand(holds ? 1 : 2);
                return true;
            }
            // Both branches alike: the value of either, once the condition
            // has one (an undefined condition makes the iif undefined).
            if (operand(1) == operand(2) && preprocessor_.alwaysDefined(condition)) {
                target = operand(1);
                return true;
            }
            // A boolean iif(c, v, 0) with v fixed and not 0 is c itself.
            const uint32_t whenTrue = operand(1);
            if (model_.record(e).type == kTypeBool && store_.fixed(whenTrue) && !store_.isUndefined(whenTrue) &&
                !fixedTo(whenTrue, 0) && fixedTo(operand(2), 0)) {
                target = condition;
                return true;
            }
            return false;
        }
        case QZ_OP_ABS: {
            if (n != 1) return false;
            const uint32_t o = operand(0);
            // The lower bound decides: with bounds 0 to 9 the absolute value is the operand
            // itself, with -1 to 9 it is not.
            const bool nonNegative = store_.isDoubleStored(o) ? store_.lowerAsDouble(o) >= 0 : store_.lower(o) >= 0;
            if (!nonNegative) return false;
            target = o;
            return true;
        }
        case QZ_OP_AT: return preprocessor_.elementAtFixedIndices(e, true, target);
        case QZ_OP_CEIL:
        case QZ_OP_FLOOR:
        case QZ_OP_ROUND: {
            if (n != 1) return false;
            // Rounding changes nothing on a boolean or an integer, so the operand's type is enough
            // and no bounds are needed.
            const uint8_t type = model_.record(operand(0)).type;
            if (type != kTypeBool && type != kTypeInt) return false;
            target = operand(0);
            return true;
        }
        default: return false;
    }
}

}  // namespace tarvek
