// The texts of the model: the model text, expression
// descriptions, formulas and information.
#include <bit>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/Operator.h"
#include "kernel/TransformedModel.h"

namespace tarvek {

namespace {

// The number formatter of formulas: "%.15g", "nan", "inf" or "-inf".
void appendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
    } else if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
    } else {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", value);
        out += text;
    }
}

// General notation with six significant digits ("%g").
std::string generalNotation(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string BModel::toString() const {
    std::ostringstream text;
    text << "Model: \n";
    text << "  expressions = " << expressionCount() << ", " << "operands = " << operandTotal() << "\n";
    text << "  decisions = " << decisionCount() << " (bool = " << operatorCount(QZ_OP_BOOL)
         << ", int = " << operatorCount(QZ_OP_INT) << ", float = " << operatorCount(QZ_OP_FLOAT)
         << ", list = " << operatorCount(QZ_OP_LIST) << "),\n";
    text << "  constraints = " << constraintCount() << ", " << "objectives = " << objectiveCount() << ", "
         << "constants  = " << operatorCount(QZ_OP_CONST) << "\n";
    if (transformed_)
        text << "  Preprocessing transformed " << transformed_->transformedCount << " expressions\n";
    return text.str();
}

std::string BModel::expressionToString(uint32_t expr) const {
    std::string text = "expression #" + std::to_string(expr) + " (type = " + Operator::get(record(expr).op).name;
    if (isNamed(expr)) text += ", name = " + getName(expr);
    text += ")";
    return text;
}

std::string BModel::expressionFormula(uint32_t expr, bool parenthesise, int budget) const {
    // Explicit stack of tasks, popped from the back: either a piece of text to
    // append or an expression to write with its flag and budget.
    struct Task {
        const char* text;  // non-null: append this text
        uint32_t expr;
        bool parenthesise;
        int64_t budget;
    };
    std::vector<Task> tasks{{nullptr, expr, parenthesise, budget}};
    std::string out;
    auto indexed = [&out](const Operator& op, uint32_t e) {
        out += op.name;
        out += "#";
        out += std::to_string(e);
    };
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        if (task.text != nullptr) {
            out += task.text;
            continue;
        }
        const uint32_t e = task.expr;
        if (isNamed(e)) {
            out += getName(e);
            continue;
        }
        const ExpressionRecord& r = record(e);
        const Operator& op = Operator::get(r.op);
        if (r.op == QZ_OP_CONST) {
            appendNumber(out, r.type == kTypeDouble ? constantDoubleValue(e) : static_cast<double>(r.payload.intValue));
            continue;
        }
        if (op.isDecision) {
            indexed(op, e);
            continue;
        }
        const uint32_t n = r.operandCount;
        const int64_t b = task.budget;
        if (n == 2 && b >= 2) {
            const int64_t operandBudget = (b - 2) / 2;
            const uint32_t left = operand(e, 0);
            const uint32_t right = operand(e, 1);
            if (!op.symbol.empty()) {
                const bool wrap = task.parenthesise && r.op != QZ_OP_PROD;
                if (wrap) out += "(";
                if (wrap) tasks.push_back({")", 0, false, 0});
                tasks.push_back({nullptr, right, true, operandBudget});
                tasks.push_back({" ", 0, false, 0});
                tasks.push_back({op.symbol.c_str(), 0, false, 0});
                tasks.push_back({" ", 0, false, 0});
                tasks.push_back({nullptr, left, true, operandBudget});
            } else {
                out += op.name;
                out += "(";
                tasks.push_back({")", 0, false, 0});
                tasks.push_back({nullptr, right, false, operandBudget});
                tasks.push_back({", ", 0, false, 0});
                tasks.push_back({nullptr, left, false, operandBudget});
            }
        } else if (n == 1 && b >= 1) {
            out += op.name;
            out += "(";
            tasks.push_back({")", 0, false, 0});
            tasks.push_back({nullptr, operand(e, 0), false, b - 1});
        } else if ((n == 0 || n >= 3) && b >= static_cast<int64_t>(n)) {
            out += op.name;
            out += "(";
            tasks.push_back({")", 0, false, 0});
            const int64_t operandBudget = n > 0 ? (b - 1) / static_cast<int64_t>(n) : 0;
            for (uint32_t k = n; k-- > 0;) {
                tasks.push_back({nullptr, operand(e, k), false, operandBudget});
                if (k > 0) tasks.push_back({", ", 0, false, 0});
            }
        } else {
            indexed(op, e);
        }
    }
    return out;
}

std::string BModel::expressionInfo(uint32_t expr) const {
    const ExpressionRecord& r = record(expr);
    const Operator& op = Operator::get(r.op);
    std::string text = "  decision : ";
    text += op.isDecision ? "true" : "false";
    text += ", constraint : ";
    text += r.isConstraint() ? "true" : "false";
    text += ", objective : ";
    text += r.isObjective() ? "true" : "false";
    text += "\n";
    if (r.op == QZ_OP_CONST) {
        text += "  value = ";
        text += r.type == kTypeDouble ? generalNotation(constantDoubleValue(expr)) : std::to_string(r.payload.intValue);
        text += "\n";
        return text;
    }
    // Values are shown only once a solve has built the thread environments
    // since the last close, and never while the search runs.
    const QzState state = solver_.getState();
    if (solver_.threadEnvCount() == 0 || (state != QZ_STATE_PAUSED && state != QZ_STATE_STOPPED)) return text;
    BSolution& solution = solver_.solution();
    if (solution.isViolated(expr)) {
        text += "  is violated\n";
        return text;
    }
    if (r.type != kTypeBool && r.type != kTypeInt && r.type != kTypeDouble) return text;
    solution.computeValue(expr);
    const uint64_t word = solution.word(expr);
    text += "  value = ";
    text += r.type == kTypeDouble ? generalNotation(std::bit_cast<double>(word))
                                  : std::to_string(static_cast<int64_t>(word));
    text += "\n";
    return text;
}

}  // namespace tarvek
