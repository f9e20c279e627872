/*
 * Holds a lower and an upper bound for each expression of a model as 64-bit words, doubles being
 * encoded in the word, and narrows them by intersection. The bounds start from the model's
 * constants, decision ranges and types, and from then on the intersect methods only tighten them.
 * An intersection that leaves nothing keeps the old bounds and adds the expression to emptied,
 * which is how a contradiction reaches the callers. The loud forms also update the fixed bits and
 * notify the listener. Bounds and fixed bits can be saved and restored together.
 */
#include "preprocess/BoundStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"
#include "kernel/ValueWord.h"

namespace tarvek {

namespace {

// Expressions with one of these result types stand for several values, so isFixed never reports
// them as fixed.
constexpr uint8_t kCollectionTypes = kTypeArray | kTypeCollection | kTypeFunction | kTypeRange;

}  // namespace

BoundStore::BoundStore(BSolver& solver) : model_(&solver.model()), solver_(&solver), arrayShapes_(solver.model()) {
    for (int op = 0; op < static_cast<int>(operatorCodeCount()); ++op) {
        const Operator& o = Operator::get(op);
        // These facts depend on the operator alone, so they are packed into one byte per operator
        // code and looked up by record.op.
        operatorFacts_[static_cast<size_t>(op)] = static_cast<uint8_t>(
            (o.isDecision ? kDecision : 0) | ((o.resultTypes & kCollectionTypes) != 0 ? kCollectionResult : 0) |
            (o.maxOperands == 0 ? kNoOperand : 0));
    }
    reset();
}

void BoundStore::reset() {
    const BModel& model = *model_;
    const uint32_t count = model.expressionCount();
    const double inf = std::numeric_limits<double>::infinity();
    lowerBounds.assign(count, 0);
    upperBounds.assign(count, 0);
    // A set active bit means that the expression may be undefined. Everything starts that way;
    // constraints, objectives, constants and the int and float decisions have the bit cleared,
    // since they must have a value.
    activeBits.assign(count, true);
    fixedBits.assign(count, false);
    constraintReachedObjectives.assign(model.objectiveCount(), false);
    for (uint32_t c : model.constraints()) activeBits.reset(c);
    for (uint32_t o : model.objectives()) activeBits.reset(o);
    // Use marks from before are dropped here; markUsed sizes and fills them again.
    usedBits.assign(0, false);

    for (uint32_t e = 0; e < count; ++e) {
        const ExpressionRecord& record = model.record(e);
        switch (record.op) {
            case QZ_OP_CONST:
                // The payload word is copied without conversion, so the constant keeps the
                // encoding it has in the model.
                lowerBounds[e] = upperBounds[e] = record.payload.intValue;
                fixedBits.set(e);
                activeBits.reset(e);
                continue;
            case QZ_OP_FLOAT:
                lowerBounds[e] = doubleToWord(model.floatLowerBound(e));
                upperBounds[e] = doubleToWord(model.floatUpperBound(e));
                activeBits.reset(e);
                continue;
            case QZ_OP_INT:
                // The range of an integer decision is given by its two operands, both constants.
                // The continue keeps the type defaults below from overwriting it.
                lowerBounds[e] = model.constantIntValue(model.operand(e, 0));
                upperBounds[e] = model.constantIntValue(model.operand(e, 1));
                activeBits.reset(e);
                continue;
            default:
                break;
        }
        uint8_t type = record.type;
        // An expression that is not itself a bool, int or double takes the widest range of its
        // element type, so its bounds describe its elements. If that is none of the three either,
        // both words stay 0.
        if (type != kTypeBool && type != kTypeInt && type != kTypeDouble) type = record.elementType;
        if (type == kTypeBool) {
            lowerBounds[e] = 0;
            upperBounds[e] = 1;
        } else if (type == kTypeInt) {
            lowerBounds[e] = kIntMinusInfinity;
            upperBounds[e] = kIntPlusInfinity;
        } else if (type == kTypeDouble) {
            lowerBounds[e] = doubleToWord(-inf);
            upperBounds[e] = doubleToWord(inf);
        }
    }
    arrayShapes_.compute();
}

// Reads the current bounds, not the fixed bit. Doubles are compared with tolerance and integers
// exactly. An integer expression set undefined has two equal words and so passes as well.
bool BoundStore::isFixed(uint32_t expr) const {
    const ExpressionRecord& record = model_->record(expr);
    if ((operatorFacts_[record.op] & kCollectionResult) != 0) return false;
    if (record.type == kTypeDouble || record.elementType == kTypeDouble)
        return approxEqual(wordToDouble(lowerBounds[expr]), wordToDouble(upperBounds[expr]), kTolerance);
    return lowerBounds[expr] == upperBounds[expr];
}

bool BoundStore::isZero(uint32_t expr) const {
    if (!isFixed(expr)) return false;
    // Only the lower bound is compared, and exactly, so a double fixed within tolerance around 0
    // but with a lower bound just below it does not count as zero.
    return isDoubleStored(expr) ? wordToDouble(lowerBounds[expr]) == 0.0 : lowerBounds[expr] == 0;
}

bool BoundStore::isOne(uint32_t expr) const {
    if (!isFixed(expr)) return false;
    return isDoubleStored(expr) ? wordToDouble(lowerBounds[expr]) == 1.0 : lowerBounds[expr] == 1;
}

double BoundStore::lowerAsDouble(uint32_t expr) const {
    return isDoubleStored(expr) ? wordToDouble(lowerBounds[expr]) : lowerBoundToDouble(lowerBounds[expr]);
}

double BoundStore::upperAsDouble(uint32_t expr) const {
    return isDoubleStored(expr) ? wordToDouble(upperBounds[expr]) : upperBoundToDouble(upperBounds[expr]);
}

bool BoundStore::iteratesRange(uint32_t expr) const {
    // The operand count is tested first, as an expression without operands has no operand 0 to
    // read.
    return model_->operandCount(expr) > 0 && model_->record(model_->operand(expr, 0)).type == kTypeRange;
}

bool BoundStore::isLowerMinusInfinity(uint32_t expr) const {
    if (isDoubleStored(expr)) return wordToDouble(lowerBounds[expr]) == -std::numeric_limits<double>::infinity();
    return lowerBounds[expr] == kIntMinusInfinity;
}

bool BoundStore::hasDoubleOperand(uint32_t expr) const {
    const uint32_t* operands = model_->operands(expr);
    for (uint32_t k = 0; k < model_->operandCount(expr); ++k)
        if (model_->record(operands[k]).type == kTypeDouble) return true;
    return false;
}

bool BoundStore::scalarTerms(uint32_t e, const uint32_t*& a, const uint32_t*& b, uint32_t& n) const {
    const uint32_t left = model_->operand(e, 0);
    const uint32_t right = model_->operand(e, 1);
    if (model_->record(left).op != QZ_OP_ARRAY || model_->record(right).op != QZ_OP_ARRAY) return false;
    // Terms are paired by position up to the shorter array: lengths 4 and 3 give three terms. The
    // outputs point into the model's own operand lists and are meaningful only when the result is
    // true.
    n = std::min(model_->operandCount(left), model_->operandCount(right));
    a = model_->operands(left);
    b = model_->operands(right);
    for (uint32_t i = 0; i < n; ++i)
        if ((model_->record(a[i]).type & kTypeScalar) == 0 || (model_->record(b[i]).type & kTypeScalar) == 0) return false;
    return true;
}

bool BoundStore::breakpoints(uint32_t e, uint32_t& first, uint32_t& last) const {
    const uint32_t xs = model_->operand(e, 0);
    const uint32_t ys = model_->operand(e, 1);
    const uint32_t m = model_->operandCount(ys);
    // The abscissas may outnumber the ordinates, but not the reverse. last is the abscissa paired
    // with the last ordinate: with 5 xs and 3 ys it is the third x.
    if (model_->record(xs).op != QZ_OP_ARRAY || model_->record(ys).op != QZ_OP_ARRAY || m == 0 ||
        model_->operandCount(xs) < m)
        return false;
    first = model_->operand(xs, 0);
    last = model_->operand(xs, m - 1);
    return true;
}

// ---- Narrowing ----

void BoundStore::intersectInt(uint32_t expr, int64_t a, int64_t b) {
    // An undefined side would enter max and min as a plain number, so it is turned away here, as
    // is an expression already undefined.
    if (a == kIntUndefined || b == kIntUndefined || isUndefined(expr)) return;
    const int64_t lower = lowerBounds[expr];
    const int64_t upper = upperBounds[expr];
    const int64_t newLower = std::max(lower, a);
    const int64_t newUpper = std::min(upper, b);
    if (newUpper < newLower) {
        // The old bounds stay when nothing is left: [0, 5] met with [7, 9] remains [0, 5], and
        // only the entry in emptied records the conflict.
        emptied.push_back(expr);
    } else {
        lowerBounds[expr] = newLower;
        upperBounds[expr] = newUpper;
        markIfFixed(expr);
    }
    // The test uses the bounds from before the update, so the listener is also told of a narrowing
    // that emptied the expression.
    if ((a > lower || b < upper) && listener != nullptr) listener->onBoundsChanged(expr);
}

namespace {

// The double narrowing shared by the loud and the quiet form; true when a
// bound moved by more than the tolerance.
bool narrowDouble(BoundStore& store, uint32_t expr, double a, double b) {
    const double lower = wordToDouble(store.lowerBounds[expr]);
    const double upper = wordToDouble(store.upperBounds[expr]);
    // A move within the tolerance is dropped, so repeated rules cannot keep shifting a bound by
    // tiny steps and waking the listener each time.
    const bool raise = a > lower && !approxEqual(a, lower, kTolerance);
    const bool lowerUpper = b < upper && !approxEqual(b, upper, kTolerance);
    const double newLower = raise ? a : lower;
    const double newUpper = lowerUpper ? b : upper;
    if (newLower <= newUpper) {
        store.lowerBounds[expr] = doubleToWord(newLower);
        // Bounds that cross by no more than the tolerance count as meeting. They are stored
        // swapped to keep lower <= upper: a lower of 3 + d over an upper of 3 becomes [3, 3 + d].
        store.upperBounds[expr] = doubleToWord(newUpper);
    } else if (approxEqual(newLower, newUpper, kTolerance)) {
        store.lowerBounds[expr] = doubleToWord(newUpper);
        store.upperBounds[expr] = doubleToWord(newLower);
    } else {
        store.emptied.push_back(expr);
    }
    return raise || lowerUpper;
}

}  // namespace

void BoundStore::intersectDouble(uint32_t expr, double a, double b) {
    if (std::isnan(a) || std::isnan(b) || isUndefined(expr)) return;
    const size_t emptiedBefore = emptied.size();
    const bool changed = narrowDouble(*this, expr, a, b);
    // narrowDouble reports movement, not failure, so growth of emptied is what shows an empty
    // result. The fixed bit is updated only when the bounds were stored.
    if (emptied.size() == emptiedBefore) markIfFixed(expr);
    if (changed && listener != nullptr) listener->onBoundsChanged(expr);
}

// Narrows without updating the fixed bit or calling the listener, so a caller that needs either
// must see to it. An empty result is still added to emptied.
void BoundStore::intersectDoubleQuiet(uint32_t expr, double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return;
    narrowDouble(*this, expr, a, b);
}

void BoundStore::intersectRounded(uint32_t expr, double a, double b) {
    constexpr double kExactIntegers = 1e9;
    // Up to 1e9 in magnitude the range is rounded inwards, so [1.5, 4.5] becomes [2, 4]. Beyond
    // that it is rounded outwards, which gives up a little tightness so that error in a large
    // double does not cut off a valid integer.
    const int64_t lower = std::fabs(a) > kExactIntegers ? floorToInt64(a) : ceilToInt64(a);
    const int64_t upper = std::fabs(b) > kExactIntegers ? ceilToInt64(b) : floorToInt64(b);
    intersectInt(expr, lower, upper);
}

void BoundStore::intersectDoubleRange(uint32_t expr, double a, double b) {
    if (isDoubleStored(expr)) intersectDouble(expr, a, b);
    else intersectRounded(expr, a, b);
}

void BoundStore::unifyBounds(uint32_t i, uint32_t j) {
    // One direction: to by from's bounds, in to's encoding; an integer
    // target takes a double range rounded outwards.
    auto narrow = [this](uint32_t to, uint32_t from) {
        if (isDoubleStored(to)) {
            intersectDouble(to, lowerAsDouble(from), upperAsDouble(from));
        } else if (isDoubleStored(from)) {
            intersectInt(to, floorToInt64(wordToDouble(lowerBounds[from])), ceilToInt64(wordToDouble(upperBounds[from])));
        } else {
            intersectInt(to, lowerBounds[from], upperBounds[from]);
        }
    };
    // The second call sees what the first one narrowed: i in [0, 5] and j in [3, 9] both end as
    // [3, 5].
    narrow(i, j);
    narrow(j, i);
}

void BoundStore::markUsed() {
    const BModel& model = *model_;
    usedBits.assign(model.expressionCount(), false);
    std::vector<uint32_t> queue(model.constraints().begin(), model.constraints().end());
    queue.insert(queue.end(), model.objectives().begin(), model.objectives().end());
    while (!queue.empty()) {
        const uint32_t e = queue.back();
        queue.pop_back();
        // A shared operand can be queued several times before it is first visited. This test
        // expands it once, which keeps the walk linear in the operand links.
        if (usedBits.test(e)) continue;
        usedBits.set(e);
        const uint32_t* operands = model.operands(e);
        for (uint32_t k = 0; k < model.operandCount(e); ++k) {
            if (!usedBits.test(operands[k])) queue.push_back(operands[k]);
        }
    }
}

void BoundStore::setActive(uint32_t expr, bool mayBeUndefined) {
    if (mayBeUndefined) {
        activeBits.set(expr);
        return;
    }
    activeBits.reset(expr);
    // An expression that is already undefined and now must be defined is a contradiction, but it
    // counts only if the expression is used.
    if (isUndefined(expr) && isUsed(expr)) emptied.push_back(expr);
}

void BoundStore::setUndefined(uint32_t expr) {
    // An expression that must be defined and cannot be makes the model
    // inconsistent, but only where a constraint or an objective reads it: an
    // unused ceil(1e308) changes nothing.
    if (!activeBits.test(expr) && isUsed(expr)) {
        emptied.push_back(expr);
        return;
    }
    // Undefined is written to both bounds in the expression's own encoding, NaN for doubles and
    // kIntUndefined otherwise. The listener is not called.
    const int64_t undefined = isDoubleStored(expr) ? doubleToWord(std::numeric_limits<double>::quiet_NaN()) : kIntUndefined;
    lowerBounds[expr] = upperBounds[expr] = undefined;
}

// Active bits, used bits and emptied are not part of the snapshot, so entries in emptied outlive a
// restore unless the caller removes them.
void BoundStore::saveBounds(BoundSnapshot& snapshot) const {
    snapshot.lower = lowerBounds;
    snapshot.upper = upperBounds;
    snapshot.fixed = fixedBits;
}

void BoundStore::restoreBounds(const BoundSnapshot& snapshot) {
    // The vectors are replaced whole, so the snapshot must come from the same set of expressions.
    // The listener is not told that the bounds have widened again.
    lowerBounds = snapshot.lower;
    upperBounds = snapshot.upper;
    fixedBits = snapshot.fixed;
}

}  // namespace tarvek
