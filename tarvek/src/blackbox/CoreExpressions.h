#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace tarvek {
class BModel;
}

namespace tarvekblackbox {

// Builds expressions of a core solver's open model (a surrogate sub-problem):
// decisions with constant bounds, constants shared by value, and operator
// expressions with their operands.
class CoreExpressions {
public:
    explicit CoreExpressions(tarvek::BModel& model) : model_(model) {}

    tarvek::BModel& model() const { return model_; }

    uint32_t constant(double value);
    uint32_t intConstant(int64_t value);
    // A "float" decision in [lower, upper] and an "int" decision in [lower, upper].
    uint32_t floatDecision(double lower, double upper);
    uint32_t intDecision(int64_t lower, int64_t upper);
    // An expression of the core operator (a QzOperator) over the operands.
    uint32_t apply(int op, std::initializer_list<uint32_t> operands);
    uint32_t apply(int op, std::span<const uint32_t> operands);

    // sum over j of pow(sub(x[j], y[j]), 2).
    uint32_t squaredDistance(std::span<const uint32_t> x, std::span<const uint32_t> y);

private:
    tarvek::BModel& model_;
};

}  // namespace tarvekblackbox
