/*
 * Gives type-dependent constants and tests on raw 64-bit words, and splits nested products into a
 * coefficient and a power. The word functions share one type check, which picks integer or double
 * reading and throws for other types.
 */
#include "preprocess/ValueTypeOperations.h"

#include <limits>

#include "kernel/BModel.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundStore.h"

namespace tarvek {

namespace {

enum class Domain { Integer, Double };

// The operation name serves only the error message.
Domain domainOf(uint8_t type, const char* operation) {
    if (type == kTypeBool || type == kTypeInt) return Domain::Integer;
    if (type == kTypeDouble) return Domain::Double;
    throw kernelError(QZ_ERROR_INTERNAL, operation, " not supported for the given ValueType");
}

}  // namespace

int64_t valueZero(uint8_t type) {
    return domainOf(type, "zero") == Domain::Integer ? 0 : doubleToWord(0.0);
}

int64_t valueOne(uint8_t type) {
    return domainOf(type, "one") == Domain::Integer ? 1 : doubleToWord(1.0);
}

int64_t valueMin(uint8_t type) {
    return domainOf(type, "minValue") == Domain::Integer ? kIntMinusInfinity
                                                         : doubleToWord(-std::numeric_limits<double>::infinity());
}

int64_t valueMax(uint8_t type) {
    return domainOf(type, "maxValue") == Domain::Integer ? kIntPlusInfinity
                                                         : doubleToWord(std::numeric_limits<double>::infinity());
}

bool valueIsZero(uint8_t type, int64_t word) {
    return domainOf(type, "isZero") == Domain::Integer ? word == 0 : wordToDouble(word) == 0.0;
}

int64_t countOnes(uint8_t type, std::span<const int64_t> words) {
    // Returning before the type check is what lets an empty list pass with a type that would
    // otherwise throw.
    if (words.empty()) return 0;
    const Domain domain = domainOf(type, "isOne");
    int64_t count = 0;
    // The integer 1 and the double 1.0 have different bits, so the domain must choose the
    // comparison.
    for (int64_t w : words) count += domain == Domain::Integer ? w == 1 : wordToDouble(w) == 1.0;
    return count;
}

ProductDecomposition::ProductDecomposition(const BoundStore& bounds) : bounds_(&bounds), model_(&bounds.model()) {}

// Flattens nested products with an explicit stack. For prod(prod(x, 3), x) the outer x gives
// exponent 1, the inner product is opened, 3 goes into the coefficient and the second x raises the
// exponent to 2, so the result is 3 * x^2.
bool ProductDecomposition::decompose(uint32_t e, double& coefficient, uint32_t& variable, int32_t& exponent) {
    stack_.assign(1, e);
    coefficient = 1.0;
    exponent = 0;
    bool found = false;
    while (!stack_.empty()) {
        const uint32_t f = stack_.back();
        stack_.pop_back();
        if (model_->record(f).op == QZ_OP_PROD) {
            const uint32_t n = model_->operandCount(f);
            const uint32_t* operands = model_->operands(f);
            // Factors are pushed once per occurrence with no visited mark, so a shared p = x * x
            // used as p * p correctly counts x four times.
            stack_.insert(stack_.end(), operands, operands + n);
        } else if (bounds_->isFixed(f)) {
            coefficient = bounds_->lowerAsDouble(f) * coefficient;
        } else if (found) {
            // A second distinct variable ends the search, with the outputs partly filled.
            if (f != variable) return false;
            ++exponent;
        } else {
            variable = f;
            exponent = 1;
            found = true;
        }
    }
    // A constant product has no variable, and 3 * x stops at exponent 1; both give false.
    return found && exponent >= 2;
}

}  // namespace tarvek
