#include "io/QzpExporter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "io/IoText.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Operator.h"
#include "modeler/QzpWords.h"

namespace tarvek {

namespace {

bool isIdentifier(std::string_view word) {
    if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

int64_t floorDivide(int64_t a, int64_t n) {
    int64_t q = a / n;
    if (a % n != 0 && (a < 0) != (n < 0)) --q;
    return q;
}

// Below this magnitude a constant is written as a quotient by kTinyScale.
constexpr double kSmallestReadable = 1e-290;
constexpr double kTinyScale = 1e30;

void appendConstant(const ExpressionRecord& r, std::string& out) {
    if (r.type != kTypeDouble) {
        appendInt64(out, r.payload.intValue);
        return;
    }
    const double x = std::bit_cast<double>(r.payload.bits);
    int64_t integer = 0;
    if (std::isnan(x)) {
        out += "nan";
    } else if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
    } else if (exactInt64(x, integer)) {
        appendInt64(out, integer);
        out += ".0";
    } else if (std::fabs(x) < kSmallestReadable) {
        // QZP reads no number whose power of ten is below -307, which six
        // digits of a value below about 1e-302 need: the program divides it.
        out += '(';
        appendRoundTripDouble(out, x * kTinyScale);
        out += " / 1e+30)";
    } else {
        appendRoundTripDouble(out, x);
    }
}

}  // namespace

bool isReservedQzpName(std::string_view word) {
    return qzp::isLanguageWord(word) || qzp::isGlobalFunctionName(word);
}

QzpExporter::QzpExporter(BSolver& solver, std::ostream& out)
    : model_(solver.model()), out_(out.rdbuf()), limit_(solver.param().getIntAdvancedParam("qzpExpansionLimit")) {}

bool QzpExporter::hasUsableName(uint32_t e) const {
    if (!model_.isNamed(e)) return false;
    const std::string& name = model_.getName(e);
    return isIdentifier(name) && !isReservedQzpName(name);
}

void QzpExporter::appendLabel(uint32_t e, std::string& out) const {
    if (hasUsableName(e)) {
        out += model_.getName(e);
    } else {
        out += "n_";
        appendInt64(out, numbers_[e]);
    }
}

uint32_t QzpExporter::newNumber() {
    uint32_t k = nextNumber_;
    const uint32_t count = model_.expressionCount();
    while (k <= count && model_.findName("n_" + std::to_string(k)) >= 0) ++k;
    nextNumber_ = k + 1;
    return k;
}

void QzpExporter::line(std::string_view text) {
    out_ << text << '\n';
    out_.flush();
    if (!out_) throwStreamRefused();
}

bool QzpExporter::renderExpression(uint32_t e, bool top, bool parenthesise, int64_t budget, std::string& out) {
    return render(e, top, parenthesise, budget, 0, out);
}

bool QzpExporter::render(uint32_t e, bool top, bool parenthesise, int64_t budget, int depth, std::string& out) {
    const ExpressionRecord& r = model_.record(e);
    const uint32_t n = model_.operandCount(e);
    if (n == 0 && (r.op == QZ_OP_SUM || r.op == QZ_OP_OR)) {
        out += '0';
        return true;
    }
    if (n == 0 && (r.op == QZ_OP_PROD || r.op == QZ_OP_AND)) {
        out += '1';
        return true;
    }
    if (r.op == QZ_OP_CONST) {
        appendConstant(r, out);
        return true;
    }
    if (r.op == QZ_OP_RANGE && n == 2) {
        bool complete = render(model_.operand(e, 0), true, false, limit_, depth + 1, out);
        out += "..";
        const uint32_t upper = model_.operand(e, 1);
        if (model_.record(upper).op == QZ_OP_SUM && model_.operandCount(upper) == 2) {
            const ExpressionRecord& one = model_.record(model_.operand(upper, 1));
            if (one.op == QZ_OP_CONST && one.type != kTypeDouble && one.payload.intValue == 1) {
                return render(model_.operand(upper, 0), true, false, limit_, depth + 1, out) && complete;
            }
        }
        complete = render(upper, true, false, limit_, depth + 1, out) && complete;
        out += "-1";
        return complete;
    }
    const Operator& op = Operator::get(r.op);
    const bool tooDeep = depth > kMaxInlineDepth;
    if (tooDeep || (!top && (hasUsableName(e) || usedTwice_[e] != 0 || budget < static_cast<int64_t>(n) ||
                             op.isDecision != 0))) {
        if (declared_[e] != 0) {
            appendLabel(e, out);
            return true;
        }
        pending_.push_front(e);
        return false;
    }
    const int64_t operandBudget = n > 0 ? floorDivide(budget - 1, n) : budget;
    bool complete = true;
    if (!op.symbol.empty() && n > 0 && model_.record(model_.operand(e, 0)).op != QZ_OP_RANGE) {
        // "*" binds tighter than every other infix symbol: a product needs no parentheses.
        const bool open = parenthesise && r.op != QZ_OP_PROD;
        if (open) out += '(';
        for (uint32_t k = 0; k < n; ++k) {
            if (k > 0) {
                out += ' ';
                out += op.symbol;
                out += ' ';
            }
            complete = render(model_.operand(e, k), false, true, operandBudget, depth + 1, out) && complete;
        }
        if (open) out += ')';
        return complete;
    }
    out += op.name;
    out += '(';
    for (uint32_t k = 0; k < n; ++k) {
        if (k > 0) out += ", ";
        complete = render(model_.operand(e, k), false, false, operandBudget, depth + 1, out) && complete;
    }
    out += ')';
    return complete;
}

void QzpExporter::declarePending() {
    std::string text;
    while (!pending_.empty()) {
        const uint32_t d = pending_.front();
        if (declared_[d] != 0) {
            pending_.pop_front();
            continue;
        }
        text.clear();
        // An incomplete rendering queued the operands it needs in front of d.
        if (!render(d, true, false, limit_, 0, text)) continue;
        const ExpressionRecord& r = model_.record(d);
        if (used_[d] == 0 && r.isConstraint()) {
            line("    constraint " + text + ";");
        } else if (used_[d] == 0 && !hasUsableName(d) && r.isObjective()) {
            // The objective line writes it.
        } else {
            if (!hasUsableName(d)) numbers_[d] = newNumber();
            std::string declaration = "    ";
            appendLabel(d, declaration);
            declaration += " <- ";
            declaration += text;
            declaration += ';';
            line(declaration);
            declared_[d] = 1;
        }
        pending_.pop_front();
    }
}

std::string QzpExporter::renderTop(uint32_t e) {
    std::string text;
    if (declared_[e] != 0) {
        appendLabel(e, text);
        return text;
    }
    while (!render(e, true, false, limit_, 0, text)) {
        text.clear();
        declarePending();
    }
    return text;
}

void QzpExporter::exportModel() {
    const uint32_t count = model_.expressionCount();
    if (model_.operatorCount(QZ_OP_FUNCTION) != 0) {
        throw KernelError(QZ_ERROR_API,
                          "Models involving functions cannot be exported to QZP format. "
                          "Please use QZM or QZB export format instead.");
    }
    // The declarations follow operands until they end: a cycle would never end.
    model_.checkCycles();
    used_.assign(count, 0);
    usedTwice_.assign(count, 0);
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t* operands = model_.operands(e);
        for (uint32_t k = 0; k < model_.operandCount(e); ++k) {
            if (used_[operands[k]] != 0) usedTwice_[operands[k]] = 1;
            used_[operands[k]] = 1;
        }
    }
    pending_.clear();
    declared_.assign(count, 0);
    numbers_.assign(count, std::numeric_limits<uint32_t>::max());
    for (uint32_t e = 0; e < count; ++e) {
        if (used_[e] == 0) pending_.push_back(e);
    }
    line("function model() {");
    declarePending();
    for (uint32_t c : model_.constraints()) {
        if (used_[c] != 0) line("    constraint " + renderTop(c) + ";");
    }
    for (uint32_t k = 0; k < model_.objectiveCount(); ++k) {
        const uint32_t e = model_.objective(k);
        const char* keyword = model_.objectiveDirection(k) == QZ_OBJECTIVE_MAXIMIZE ? "    maximize " : "    minimize ";
        line(keyword + renderTop(e) + ";");
    }
    line("}");
}

void exportQzp(BSolver* solver, std::ostream& out) { QzpExporter(*solver, out).exportModel(); }

}  // namespace tarvek
