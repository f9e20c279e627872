#include "io/QzpExporter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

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

using ExpressionRecord = BModel::ExpressionRecord;

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Below this magnitude an integral double is written with all its digits
// ("3.0"); above it the shortest text is as exact and far shorter.
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

// What the program writes before every use of a constant expression.
constexpr std::string_view kConstant = "qzModel.createConstant(";

const char* const kFormatAdvice = " Please use QZM or QZB export format instead.";

bool isIdentifier(std::string_view word) {
    if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Names the program itself gives a meaning: the solver's globals and module
// (and the local qzModel) start with "qz"; the command-line program calls the
// lifecycle functions by name; every function has its local "this".
bool isProgramName(std::string_view word) {
    if (word.substr(0, 2) == "qz") return true;
    for (std::string_view f : {"input", "model", "param", "output", "display", "this"}) {
        if (word == f) return true;
    }
    return false;
}

int64_t floorDivide(int64_t a, int64_t n) {
    int64_t q = a / n;
    if (a % n != 0 && (a < 0) != (n < 0)) --q;
    return q;
}

double doubleOf(const ExpressionRecord& r) { return std::bit_cast<double>(r.payload.bits); }
bool isDoubleConstant(const ExpressionRecord& r) { return r.op == QZ_OP_CONST && r.type == kTypeDouble; }

// The empty sum, product and logical operators, which the program folds into
// their identity (a number) whatever is written: they are written over that
// constant, as the same operator of the same value (sum(0) for sum()).
bool isEmptyIdentity(const BModel& m, uint32_t e) {
    if (m.operandCount(e) != 0) return false;
    const uint8_t op = m.record(e).op;
    return op == QZ_OP_SUM || op == QZ_OP_PROD || op == QZ_OP_AND || op == QZ_OP_OR || op == QZ_OP_XOR;
}

int64_t identityOf(uint8_t op) { return op == QZ_OP_PROD || op == QZ_OP_AND ? 1 : 0; }

// The code point at p (moved past it), or -1 where the bytes are not UTF-8 in
// its strict form (no overlong form, no surrogate, nothing past U+10FFFF):
// QZP strings are made from code points, so they hold no other bytes.
int32_t nextCodePoint(const unsigned char*& p, const unsigned char* end) {
    const unsigned lead = *p++;
    if (lead < 0x80) return static_cast<int32_t>(lead);
    // The bytes that follow the lead, and the smallest code point that needs them.
    const int follow = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    if (follow == 0) return -1;
    constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    const uint32_t least = kLeast[follow];
    uint32_t c = lead & (0x3Fu >> follow);
    if (end - p < follow) return -1;
    for (int k = 0; k < follow; ++k) {
        if ((p[k] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (p[k] & 0x3F);
    }
    p += follow;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    return static_cast<int32_t>(c);
}

// Appends the text as a QZP string literal in ASCII (escapes for the rest),
// so that it reads back the same whatever coding the program is read in;
// false when the text is not UTF-8.
bool appendQuoted(std::string_view text, std::string& out) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const int32_t c = nextCodePoint(p, end);
        switch (c) {
            case -1: return false;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    char escape[12];
                    std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
                    out += escape;
                }
        }
    }
    out += '"';
    return true;
}

// A finite double as a QZP number that reads back as the same bits: always
// with a point or an exponent (a double, not an integer), the shortest digits
// that give the value back, at most 17 of them.
void appendDoubleText(double x, std::string& out) {
    if (x == 0.0) {
        out += std::signbit(x) ? "-0.0" : "0.0";
        return;
    }
    int64_t integer = 0;
    if (std::fabs(x) < kExactIntegers && exactInt64(x, integer)) {
        appendInt64(out, integer);
        out += ".0";
        return;
    }
    char text[40];
    auto written = std::to_chars(text, text + sizeof text, x);
    const std::string_view shortest(text, static_cast<size_t>(written.ptr - text));
    const auto digits = std::count_if(shortest.begin(), shortest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (shortest.find_first_of(".e") == std::string_view::npos || digits > 17) {
        written = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
    }
    out.append(text, written.ptr);
}

void appendIntText(int64_t v, std::string& out) {
    // The literal 9223372036854775808 is no integer QZP reads.
    if (v == std::numeric_limits<int64_t>::min()) {
        out += "(-9223372036854775807 - 1)";
        return;
    }
    appendInt64(out, v);
}

// The sign of the zero constant a program made from the model has: that of
// the first zero bound of a float decision (decisions are made first), else
// +0.0 unless the program writes no zero but -0.0.
bool programZeroIsNegative(const BModel& m) {
    for (uint32_t d : m.decisions()) {
        if (m.record(d).op != QZ_OP_FLOAT) continue;
        for (uint32_t k = 0; k < m.operandCount(d); ++k) {
            const ExpressionRecord& r = m.record(m.operand(d, k));
            if (isDoubleConstant(r) && doubleOf(r) == 0.0) return std::signbit(doubleOf(r));
        }
    }
    // The constants the program writes: operands, constraints, objectives
    // and named ones.
    std::vector<uint8_t> written(m.expressionCount(), 0);
    for (uint32_t e = 0; e < m.expressionCount(); ++e) {
        for (uint32_t k = 0; k < m.operandCount(e); ++k) written[m.operand(e, k)] = 1;
        if (m.isNamed(e)) written[e] = 1;
    }
    for (uint32_t c : m.constraints()) written[c] = 1;
    for (uint32_t o : m.objectives()) written[o] = 1;
    bool negative = false;
    for (uint32_t e = 0; e < m.expressionCount(); ++e) {
        const ExpressionRecord& r = m.record(e);
        if (written[e] == 0 || !isDoubleConstant(r) || doubleOf(r) != 0.0) continue;
        if (!std::signbit(doubleOf(r))) return false;
        negative = true;
    }
    return negative;
}

// The bounds a float decision reads (a side at the largest double is no
// bound, BModel::floatLowerBound), before and after its infinite sides are
// written as the largest double: the same when the program keeps the
// decision where it is.
bool infiniteSidesStateable(double lower, double upper) {
    auto read = [](double l, double u) {
        return std::pair(l == -kLargest && u > l ? -kInfinity : l, u == kLargest && l < u ? kInfinity : u);
    };
    const double l = lower == -kInfinity ? -kLargest : lower == kInfinity ? kLargest : lower;
    const double u = upper == kInfinity ? kLargest : upper == -kInfinity ? -kLargest : upper;
    return read(lower, upper) == read(l, u);
}

[[noreturn]] void refuse(const BModel& m, uint32_t e, const std::string& why) {
    throw KernelError(QZ_ERROR_API, "Cannot export " + m.expressionToString(e) + " to QZP format: " + why + "." +
                                        kFormatAdvice);
}

}  // namespace

bool isReservedQzpName(std::string_view word) {
    return qzp::isLanguageWord(word) || qzp::isGlobalFunctionName(word);
}

void checkQzpExport(const BModel& m) {
    if (m.operatorCount(QZ_OP_FUNCTION) != 0 || m.operatorCount(QZ_OP_ARGUMENT) != 0) {
        throw KernelError(QZ_ERROR_API,
                          std::string("Models involving functions cannot be exported to QZP format.") + kFormatAdvice);
    }
    const bool negativeZero = programZeroIsNegative(m);
    for (uint32_t d : m.decisions()) {
        if (m.record(d).op != QZ_OP_FLOAT || m.operandCount(d) != 2) continue;
        const ExpressionRecord& lower = m.record(m.operand(d, 0));
        const ExpressionRecord& upper = m.record(m.operand(d, 1));
        for (const ExpressionRecord* r : {&lower, &upper}) {
            if (!isDoubleConstant(*r)) continue;
            const double x = doubleOf(*r);
            if (std::isnan(x)) refuse(m, d, "a QZP program has no NaN bound");
            if (x == 0.0 && std::signbit(x) != negativeZero) {
                refuse(m, d, "its bounds and those of an earlier float decision hold 0.0 and -0.0, "
                             "which are one constant in a QZP program");
            }
        }
        if (isDoubleConstant(lower) && isDoubleConstant(upper) &&
            !infiniteSidesStateable(doubleOf(lower), doubleOf(upper))) {
            refuse(m, d, "it is held at an infinity, which a QZP program cannot state (the largest double is its "
                         "word for no bound)");
        }
    }
    // Named constants, made once per value by the program, keep each its name.
    std::unordered_map<uint64_t, uint32_t> namedInts;
    std::unordered_map<uint64_t, uint32_t> namedDoubles;
    std::string scratch;
    for (uint32_t e = 0; e < m.expressionCount(); ++e) {
        if (!m.isNamed(e)) continue;
        scratch.clear();
        if (!appendQuoted(m.getName(e), scratch)) refuse(m, e, "its name is no UTF-8 text, which QZP strings hold");
        // A program names an expression through the flat interface, whose
        // names are C strings: a name would end at its first zero byte.
        if (m.getName(e).find('\0') != std::string::npos) {
            refuse(m, e, "its name holds the character U+0000, at which a name a program sets would end");
        }
        const ExpressionRecord& r = m.record(e);
        if (r.op == QZ_OP_RANGE) refuse(m, e, "a range is a value of a QZP program, and values have no name");
        std::unordered_map<uint64_t, uint32_t>* values = nullptr;
        uint64_t key = 0;
        if (isDoubleConstant(r)) {
            const double x = doubleOf(r);
            // Only finite values of the program zero's sign are constants there.
            if (!std::isfinite(x) || (x == 0.0 && std::signbit(x) != negativeZero)) continue;
            values = &namedDoubles;
            key = std::bit_cast<uint64_t>(x);
        } else if (r.op == QZ_OP_CONST) {
            values = &namedInts;
            key = static_cast<uint64_t>(r.payload.intValue);
        } else {
            continue;
        }
        const auto [at, first] = values->emplace(key, e);
        if (!first) {
            refuse(m, e, "a QZP program makes one constant of its value and that of " +
                             m.expressionToString(at->second) + ", which has a name of its own");
        }
    }
}

void checkQzpExportOf(BSolver* solver) { checkQzpExport(solver->model()); }

QzpExporter::QzpExporter(BSolver& solver, std::ostream& out)
    : model_(solver.model()), out_(out.rdbuf()), limit_(solver.param().getIntAdvancedParam("qzpExpansionLimit")) {}

bool QzpExporter::hasUsableName(uint32_t e) const {
    if (!model_.isNamed(e)) return false;
    const std::string& name = model_.getName(e);
    return isIdentifier(name) && !isReservedQzpName(name) && !isProgramName(name);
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

bool QzpExporter::stateable(uint32_t c) const {
    const ExpressionRecord& r = model_.record(c);
    if (r.type != kTypeDouble) return true;
    const double x = doubleOf(r);
    return std::isfinite(x) && (x != 0.0 || std::signbit(x) == negativeZero_);
}

void QzpExporter::appendNumber(uint32_t c, std::string& out) const {
    const ExpressionRecord& r = model_.record(c);
    if (r.type == kTypeDouble) {
        appendDoubleText(doubleOf(r), out);
    } else {
        appendIntText(r.payload.intValue, out);
    }
}

void QzpExporter::appendConstant(uint32_t c, bool literal, std::string& out) const {
    if (!stateable(c)) {
        // Expressions of the value, which the program evaluates rather than
        // folds (their operands are constant expressions, not numbers).
        const double x = doubleOf(model_.record(c));
        const char* zero = negativeZero_ ? "-0.0)" : "0.0)";
        if (std::isnan(x)) {
            out += "sqrt(";
            out += kConstant;
            out += "-1.0))";
        } else if (x == kInfinity) {
            out += "exp(";
            out += kConstant;
            out += "1000.0))";
        } else if (x == -kInfinity) {
            out += "log(";
            out += kConstant;
            out += zero;
            out += ')';
        } else if (std::signbit(x)) {
            // -0.0 where the program's zero is 0.0: -1 * 0.0.
            out += "prod(";
            out += kConstant;
            out += "-1.0), ";
            out += kConstant;
            out += zero;
            out += ')';
        } else {
            // 0.0 where the program's zero is -0.0: -0.0 - -0.0.
            out += "sub(";
            out += kConstant;
            out += zero;
            out += ", ";
            out += kConstant;
            out += zero;
            out += ')';
        }
        return;
    }
    if (!literal) out += kConstant;
    appendNumber(c, out);
    if (!literal) out += ')';
}

void QzpExporter::appendBound(uint32_t decision, uint32_t k, std::string& out) const {
    const ExpressionRecord& r = model_.record(model_.operand(decision, k));
    if (r.type == kTypeDouble && std::isinf(doubleOf(r))) {
        // checkQzpExport made sure that the largest double holds the decision
        // where the infinity did.
        appendDoubleText(doubleOf(r) > 0 ? kLargest : -kLargest, out);
        return;
    }
    appendNumber(model_.operand(decision, k), out);
}

bool QzpExporter::byLabel(uint32_t e, int64_t budget, int depth) const {
    const ExpressionRecord& r = model_.record(e);
    if (r.op == QZ_OP_CONST || r.op == QZ_OP_RANGE) return false;
    return depth > kMaxInlineDepth || model_.isNamed(e) || usedTwice_[e] != 0 ||
           budget < static_cast<int64_t>(model_.operandCount(e)) || Operator::get(r.op).isDecision != 0;
}

bool QzpExporter::infix(uint32_t e, int64_t operandBudget, int depth) const {
    const ExpressionRecord& r = model_.record(e);
    const uint32_t n = model_.operandCount(e);
    if (Operator::get(r.op).symbol.empty() || n == 0) return false;
    if (model_.record(model_.operand(e, 0)).op == QZ_OP_RANGE) return false;
    switch (r.op) {
        case QZ_OP_SUM:
        case QZ_OP_PROD:
            if (n < 2) return false;
            // a + b yields a new sum that the next "+" grows in place: a sum
            // written inline as the first or second operand would be grown
            // too and lose its own expression.
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t o = model_.operand(e, k);
                if (writtenOperator(o) == r.op && !byLabel(o, operandBudget, depth + 1)) return false;
            }
            return true;
        case QZ_OP_SUB: {
            if (n != 2) return false;
            // a - 3 is read as a + -3.
            const uint32_t right = model_.operand(e, 1);
            return !(model_.record(right).op == QZ_OP_CONST && stateable(right));
        }
        default:
            return n == 2;
    }
}

uint8_t QzpExporter::writtenOperator(uint32_t e) const {
    const ExpressionRecord& r = model_.record(e);
    if (r.op != QZ_OP_CONST || stateable(e)) return r.op;
    const double x = doubleOf(r);
    if (std::isnan(x)) return QZ_OP_SQRT;
    if (std::isinf(x)) return x > 0 ? QZ_OP_EXP : QZ_OP_LOG;
    return std::signbit(x) ? QZ_OP_PROD : QZ_OP_SUB;
}

bool QzpExporter::literalAt(uint32_t e, uint32_t k, bool infixForm) const {
    const ExpressionRecord& r = model_.record(e);
    const uint32_t c = model_.operand(e, k);
    const ExpressionRecord& operand = model_.record(c);
    if (operand.op != QZ_OP_CONST || !stateable(c)) return false;
    // A number must be a kind the operator takes there; an expression always passes.
    const uint8_t kinds = Operator::get(r.op).acceptedTypes(k);
    const bool isDouble = operand.type == kTypeDouble;
    const int64_t v = operand.payload.intValue;
    if (isDouble ? (kinds & kTypeDouble) == 0 : (kinds & kTypeInt) == 0 && ((kinds & kTypeBool) == 0 || (v != 0 && v != 1))) {
        return false;
    }
    const bool zero = isDouble ? doubleOf(operand) == 0.0 : v == 0;
    const bool one = isDouble ? doubleOf(operand) == 1.0 : v == 1;
    // Where the program folds a number, the constant is an expression: two
    // numbers make a number; x + 0, x * 0, x - 0 and x / 1 make x or 0; an
    // n-ary or unary builder folds any number it is given.
    switch (r.op) {
        case QZ_OP_SUM:
        case QZ_OP_PROD:
            if (!infixForm || zero) return false;
            return k != 0 || model_.operandCount(e) < 2 || !literalAt(e, 1, true);
        case QZ_OP_SUB:
            return k == 0 || (!zero && !literalAt(e, 0, infixForm));
        case QZ_OP_DIV:
            return k == 0 || (!one && !literalAt(e, 0, infixForm));
        case QZ_OP_MOD:
        case QZ_OP_DIST:
        case QZ_OP_POW:
        case QZ_OP_EQ:
        case QZ_OP_NEQ:
        case QZ_OP_GEQ:
        case QZ_OP_LEQ:
        case QZ_OP_GT:
        case QZ_OP_LT:
            return k == 0 || !literalAt(e, 0, infixForm);
        case QZ_OP_IIF:
        case QZ_OP_AT:
            return k != 0;
        case QZ_OP_MAX:
        case QZ_OP_MIN:
        case QZ_OP_AND:
        case QZ_OP_OR:
        case QZ_OP_XOR:
        case QZ_OP_NOT:
        case QZ_OP_ABS:
        case QZ_OP_CEIL:
        case QZ_OP_FLOOR:
        case QZ_OP_ROUND:
        case QZ_OP_SQRT:
        case QZ_OP_LOG:
        case QZ_OP_EXP:
        case QZ_OP_COS:
        case QZ_OP_SIN:
        case QZ_OP_TAN:
            return false;
        default:
            return true;
    }
}

bool QzpExporter::renderExpression(uint32_t e, bool top, bool parenthesise, int64_t budget, std::string& out) {
    return render(e, top, parenthesise, false, budget, 0, out);
}

bool QzpExporter::render(uint32_t e, bool top, bool parenthesise, bool insideProduct, int64_t budget, int depth,
                         std::string& out) {
    const ExpressionRecord& r = model_.record(e);
    const uint32_t n = model_.operandCount(e);
    if (r.op == QZ_OP_CONST) {
        // Reached at top level only: an operand constant is its parent's to write.
        appendConstant(e, false, out);
        return true;
    }
    if (r.op == QZ_OP_RANGE && n == 2) {
        // Numbers make a range of the program, which becomes a range of the
        // model where it is used; a bound that is an expression makes one
        // at once.
        auto bound = [&](uint32_t b) {
            if (model_.record(b).op != QZ_OP_CONST) return render(b, true, false, false, limit_, depth + 1, out);
            appendNumber(b, out);
            return true;
        };
        bool complete = bound(model_.operand(e, 0));
        out += "..";
        const uint32_t upper = model_.operand(e, 1);
        if (model_.record(upper).op == QZ_OP_SUM && model_.operandCount(upper) == 2) {
            const ExpressionRecord& one = model_.record(model_.operand(upper, 1));
            if (one.op == QZ_OP_CONST && one.type != kTypeDouble && one.payload.intValue == 1) {
                return bound(model_.operand(upper, 0)) && complete;
            }
        }
        complete = bound(upper) && complete;
        out += "-1";
        return complete;
    }
    const Operator& op = Operator::get(r.op);
    if (!top && byLabel(e, budget, depth)) {
        if (declared_[e] != 0) {
            appendLabel(e, out);
            return true;
        }
        pending_.push_front(e);
        return false;
    }
    if (isEmptyIdentity(model_, e)) {
        out += op.name;
        out += '(';
        out += kConstant;
        appendInt64(out, identityOf(r.op));
        out += "))";
        return true;
    }
    const int64_t operandBudget = n > 0 ? floorDivide(budget - 1, n) : budget;
    const bool infixForm = infix(e, operandBudget, depth);
    bool complete = true;
    auto operand = [&](uint32_t k, bool parenthesiseOperand) {
        const uint32_t o = model_.operand(e, k);
        if (op.isDecision != 0 && model_.record(o).op == QZ_OP_CONST) {
            // Bounds are numbers the decision builders keep as they are.
            appendBound(e, k, out);
            return;
        }
        if (model_.record(o).op == QZ_OP_CONST) {
            appendConstant(o, literalAt(e, k, infixForm), out);
            return;
        }
        complete = render(o, false, parenthesiseOperand, r.op == QZ_OP_PROD, operandBudget, depth + 1, out) &&
                   complete;
    };
    if (infixForm) {
        // "*" binds tighter than every other infix symbol: a product needs
        // parentheses only as an operand of a product, whose "*" would
        // otherwise take its factors for its own.
        const bool open = parenthesise && (r.op != QZ_OP_PROD || insideProduct);
        if (open) out += '(';
        for (uint32_t k = 0; k < n; ++k) {
            if (k > 0) {
                out += ' ';
                out += op.symbol;
                out += ' ';
            }
            operand(k, true);
        }
        if (open) out += ')';
        return complete;
    }
    out += op.name;
    out += '(';
    for (uint32_t k = 0; k < n; ++k) {
        if (k > 0) out += ", ";
        operand(k, false);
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
        if (!render(d, true, false, false, limit_, 0, text)) continue;
        if (!hasUsableName(d)) numbers_[d] = newNumber();
        std::string declaration = "    ";
        appendLabel(d, declaration);
        const size_t labelEnd = declaration.size();
        declaration += " <- ";
        declaration += text;
        declaration += ';';
        line(declaration);
        if (model_.isNamed(d)) {
            declaration.resize(labelEnd);
            declaration += ".name = ";
            appendQuoted(model_.getName(d), declaration);
            declaration += ';';
            line(declaration);
        }
        declared_[d] = 1;
        pending_.pop_front();
    }
}

std::string QzpExporter::renderTop(uint32_t e) {
    std::string text;
    while (!render(e, true, false, false, limit_, 0, text)) {
        text.clear();
        declarePending();
    }
    return text;
}

std::string QzpExporter::declaredLabel(uint32_t e) {
    if (declared_[e] == 0) {
        pending_.push_front(e);
        declarePending();
    }
    std::string label;
    appendLabel(e, label);
    return label;
}

void QzpExporter::exportModel() {
    checkQzpExport(model_);
    // The declarations follow operands until they end: a cycle would never end.
    model_.checkCycles();
    negativeZero_ = programZeroIsNegative(model_);
    const uint32_t count = model_.expressionCount();
    // An expression met more than once, as an operand or in a constraint or
    // objective line, is declared: written twice, it would be made twice.
    used_.assign(count, 0);
    usedTwice_.assign(count, 0);
    auto meet = [&](uint32_t e) {
        if (used_[e] != 0) usedTwice_[e] = 1;
        used_[e] = 1;
    };
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t* operands = model_.operands(e);
        for (uint32_t k = 0; k < model_.operandCount(e); ++k) meet(operands[k]);
    }
    std::vector<uint8_t> mentioned(used_);
    for (uint32_t c : model_.constraints()) {
        if (mentioned[c] != 0) usedTwice_[c] = 1;
        mentioned[c] = 1;
    }
    for (uint32_t o : model_.objectives()) {
        if (mentioned[o] != 0) usedTwice_[o] = 1;
        mentioned[o] = 1;
    }
    pending_.clear();
    declared_.assign(count, 0);
    numbers_.assign(count, std::numeric_limits<uint32_t>::max());
    // Decisions first and in the model's order, which the program's solution
    // files then share; then what nothing else writes: expressions no other
    // one uses, and the named constants, which are written inline where used.
    for (uint32_t d : model_.decisions()) pending_.push_back(d);
    for (uint32_t e = 0; e < count; ++e) {
        const ExpressionRecord& r = model_.record(e);
        if (r.op == QZ_OP_CONST ? model_.isNamed(e) : mentioned[e] == 0) pending_.push_back(e);
    }
    line("use qz;");
    line("");
    line("function model() {");
    line("    local qzModel = qz.current.model;");
    declarePending();
    auto statement = [&](uint32_t e) {
        return model_.isNamed(e) || usedTwice_[e] != 0 || declared_[e] != 0 ? declaredLabel(e) : renderTop(e);
    };
    for (uint32_t c : model_.constraints()) line("    constraint " + statement(c) + ";");
    for (uint32_t k = 0; k < model_.objectiveCount(); ++k) {
        const uint32_t e = model_.objective(k);
        const char* keyword = model_.objectiveDirection(k) == QZ_OBJECTIVE_MAXIMIZE ? "    maximize " : "    minimize ";
        line(keyword + statement(e) + ";");
    }
    line("}");
}

void exportQzp(BSolver* solver, std::ostream& out) { QzpExporter(*solver, out).exportModel(); }

}  // namespace tarvek
