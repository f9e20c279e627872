#include "preprocess/BoundStore.h"

#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"
#include "kernel/ValueWord.h"

namespace tarvek {

namespace {

constexpr uint8_t kCollectionResult = kTypeArray | kTypeCollection | kTypeFunction | kTypeRange;

bool isIntType(uint8_t type) { return type == kTypeBool || type == kTypeInt; }

}  // namespace

BoundStore::BoundStore(BSolver& solver) : model_(&solver.model()), solver_(&solver), arrayShapes_(solver.model()) {
    reset();
}

void BoundStore::reset() {
    const BModel& model = *model_;
    const uint32_t count = model.expressionCount();
    const double inf = std::numeric_limits<double>::infinity();
    lowerBounds.assign(count, 0);
    upperBounds.assign(count, 0);
    activeBits.assign(count, true);
    fixedBits.assign(count, false);
    constraintReachedObjectives.assign(model.objectiveCount(), false);
    for (uint32_t c : model.constraints()) activeBits.reset(c);
    for (uint32_t o : model.objectives()) activeBits.reset(o);

    for (uint32_t e = 0; e < count; ++e) {
        const ExpressionRecord& record = model.record(e);
        switch (record.op) {
            case QZ_OP_CONST:
                lowerBounds[e] = upperBounds[e] = record.payload.intValue;
                fixedBits.set(e);
                activeBits.reset(e);
                continue;
            case QZ_OP_FLOAT:
                lowerBounds[e] = doubleToWord(model.constantDoubleValue(model.operand(e, 0)));
                upperBounds[e] = doubleToWord(model.constantDoubleValue(model.operand(e, 1)));
                activeBits.reset(e);
                continue;
            case QZ_OP_INT:
                lowerBounds[e] = model.constantIntValue(model.operand(e, 0));
                upperBounds[e] = model.constantIntValue(model.operand(e, 1));
                activeBits.reset(e);
                continue;
            default:
                break;
        }
        uint8_t type = record.type;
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

bool BoundStore::isDoubleStored(uint32_t expr) const {
    const ExpressionRecord& record = model_->record(expr);
    if (isIntType(record.type)) return false;
    if (record.type == kTypeDouble) return true;
    return record.elementType == kTypeDouble;
}

// Decided by the encoding of the words: the bits of the double -0.0 equal the
// undefined integer code, so an array of doubles must not be tested with the
// integer sentinel.
bool BoundStore::isUndefined(uint32_t expr) const {
    if (isDoubleStored(expr))
        return std::isnan(wordToDouble(lowerBounds[expr])) || std::isnan(wordToDouble(upperBounds[expr]));
    return lowerBounds[expr] == kIntUndefined || upperBounds[expr] == kIntUndefined;
}

bool BoundStore::isFixed(uint32_t expr) const {
    const ExpressionRecord& record = model_->record(expr);
    if ((Operator::get(record.op).resultTypes & kCollectionResult) != 0) return false;
    if (record.type == kTypeDouble || record.elementType == kTypeDouble)
        return approxEqual(wordToDouble(lowerBounds[expr]), wordToDouble(upperBounds[expr]), kTolerance);
    return lowerBounds[expr] == upperBounds[expr];
}

void BoundStore::markIfFixed(uint32_t expr) {
    if (Operator::get(model_->record(expr).op).isDecision && isFixed(expr)) fixedBits.set(expr);
}

bool BoundStore::isZero(uint32_t expr) const {
    if (!isFixed(expr)) return false;
    return isDoubleStored(expr) ? wordToDouble(lowerBounds[expr]) == 0.0 : lowerBounds[expr] == 0;
}

bool BoundStore::isOne(uint32_t expr) const {
    if (!isFixed(expr)) return false;
    return isDoubleStored(expr) ? wordToDouble(lowerBounds[expr]) == 1.0 : lowerBounds[expr] == 1;
}

double BoundStore::lowerAsDouble(uint32_t expr) const {
    return isDoubleStored(expr) ? wordToDouble(lowerBounds[expr]) : int64ToDouble(lowerBounds[expr]);
}

double BoundStore::upperAsDouble(uint32_t expr) const {
    return isDoubleStored(expr) ? wordToDouble(upperBounds[expr]) : int64ToDouble(upperBounds[expr]);
}

}  // namespace tarvek
