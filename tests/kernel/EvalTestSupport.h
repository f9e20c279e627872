#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"

namespace tarvek {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// A solver whose model is built expression by expression at kernel level,
// where constants may hold any word (the reserved codes, NaN, infinities), so
// that operators can be evaluated on every kind of input.
class EvalModel {
public:
    EvalModel() : solver_(std::make_unique<BSolver>()) {}

    BSolver& solver() { return *solver_; }
    BModel& model() { return solver_->model(); }
    BSolution& solution() { return solver_->solution(); }

    uint32_t make(int op, std::initializer_list<uint32_t> operands = {}) {
        const uint32_t e = model().createExpression(op);
        for (uint32_t o : operands) model().addOperand(e, o);
        return e;
    }
    uint32_t i(int64_t v) { return model().intConstant(v); }
    uint32_t d(double v) { return model().doubleConstant(v); }
    uint32_t boolVar() { return make(QZ_OP_BOOL); }
    uint32_t intVar(int64_t lo, int64_t hi) { return make(QZ_OP_INT, {i(lo), i(hi)}); }
    uint32_t floatVar(double lo, double hi) { return make(QZ_OP_FLOAT, {d(lo), d(hi)}); }
    uint32_t array(std::initializer_list<uint32_t> elements) { return make(QZ_OP_ARRAY, elements); }
    uint32_t range(int64_t a, int64_t b) { return make(QZ_OP_RANGE, {i(a), i(b)}); }

    // Closes the model with `objective` as the objective to minimise (a
    // boolean decision when none is given).
    void close(int64_t objective = -1) {
        if (model().objectiveCount() == 0) {
            model().addObjective(objective >= 0 ? static_cast<uint32_t>(objective) : boolVar(),
                                 QZ_OBJECTIVE_MINIMIZE);
        }
        model().close();
    }

    uint8_t type(uint32_t e) { return model().record(e).type; }
    uint64_t word(uint32_t e) {
        solution().computeValue(e);
        return solution().word(e);
    }
    int64_t intValue(uint32_t e) { return static_cast<int64_t>(word(e)); }
    double doubleValue(uint32_t e) { return std::bit_cast<double>(word(e)); }

private:
    std::unique_ptr<BSolver> solver_;
};

// The message of the KernelError the body throws, or "" when it throws none.
template <typename Body>
std::string kernelMessage(Body&& body, int* code = nullptr) {
    try {
        body();
    } catch (const KernelError& e) {
        if (code != nullptr) *code = e.code();
        return e.message();
    }
    return "";
}

// Two doubles are the same value: both NaN, or equal (the sign of zero aside).
inline bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace tarvek
