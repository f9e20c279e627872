#include "io/LpReader.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "io/LpQzCreator.h"
#include "io/LpTokenizer.h"
#include "kernel/BSolver.h"

namespace tarvek {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

LpReader::LpReader(LpCreator& builder, LpTokenizer& tokenizer) : builder_(builder), tokens_(tokenizer) {}

void LpReader::fail(const std::string& before, const std::string& after) const {
    // The description of the current token stands between the two pieces.
    tokens_.fail(": " + before + tokens_.describe() + after);
}

int32_t LpReader::variable() { return builder_.getOrCreateVariable(tokens_.name()); }

void LpReader::clearScratch() {
    coefficients_.clear();
    variables_.clear();
    quadCoefficients_.clear();
    quadFirst_.clear();
    quadSecond_.clear();
}

void LpReader::run() {
    tokens_.next();
    for (;;) {
        const int kind = tokens_.kind();
        switch (kind) {
            case lptok::kEnd:
            case lptok::kEndKeyword:
                builder_.buildModel();
                return;
            case lptok::kMinimize:
            case lptok::kMaximize:
                objectiveSection();
                break;
            case lptok::kSubjectTo:
                for (int k = tokens_.next(); k == lptok::kNumber || k == lptok::kVariable || k == lptok::kLabel ||
                                             k == lptok::kPlus || k == lptok::kMinus || k == lptok::kOpenBracket ||
                                             k == lptok::kCloseBracket;
                     k = tokens_.kind()) {
                    constraint();
                }
                break;
            case lptok::kBinary:
            case lptok::kGeneral:
            case lptok::kSemiContinuous: {
                const int32_t type = kind == lptok::kBinary    ? lp::kBinary
                                     : kind == lptok::kGeneral ? lp::kInteger
                                                               : lp::kSemiContinuous;
                while (tokens_.next() == lptok::kVariable) builder_.setVariableType(variable(), type);
                break;
            }
            case lptok::kSos:
                tokens_.fail(": Special Ordered Sets are not supported.");
            case lptok::kBound:
                for (int k = tokens_.next();
                     k == lptok::kNumber || k == lptok::kMinus || k == lptok::kPlus || k == lptok::kVariable;
                     k = tokens_.kind()) {
                    bound();
                }
                break;
            default:
                fail(" A section name (such as MINIMIZE, MAXIMIZE, SUBJECT TO) is expected but ", " was found");
        }
    }
}

void LpReader::objectiveSection() {
    const bool maximize = tokens_.kind() == lptok::kMaximize;
    label_.clear();
    bool named = false;
    if (tokens_.next() == lptok::kLabel) {
        label_ = tokens_.name();
        named = true;
        tokens_.next();
    }
    expression();
    builder_.addObjectiveTerms(coefficients_, variables_);
    builder_.addObjectiveQuadTerms(quadCoefficients_, quadFirst_, quadSecond_);
    builder_.setObjectiveSense(maximize ? lp::kMaximize : lp::kMinimize);
    if (named) builder_.setObjectiveName(label_);
    clearScratch();
}

void LpReader::constraint() {
    label_.clear();
    bool named = false;
    if (tokens_.kind() == lptok::kLabel) {
        label_ = tokens_.name();
        named = true;
        tokens_.next();
    }
    expression();
    int32_t sense = lp::kEqual;
    switch (tokens_.kind()) {
        case lptok::kEqual: sense = lp::kEqual; break;
        case lptok::kGreaterEqual: sense = lp::kGreaterEqual; break;
        case lptok::kLessEqual: sense = lp::kLessEqual; break;
        default: fail("A relational operator ('=', '>=', '<=', '>', '<') is expected but ", " was found.");
    }
    bool negative = false;
    if (tokens_.next() == lptok::kMinus) {
        negative = true;
        tokens_.next();
    }
    if (tokens_.kind() != lptok::kNumber) fail("A number is expected on the right side of the constraint but ", " was found.");
    const double rhs = negative ? -tokens_.number() : tokens_.number();
    tokens_.next();
    const int32_t row = builder_.addRow(sense);
    builder_.addRowTerms(row, coefficients_, variables_);
    builder_.addRowQuadTerms(row, quadCoefficients_, quadFirst_, quadSecond_);
    builder_.setRhs(row, rhs);
    if (named) builder_.setRowName(row, label_);
    clearScratch();
}

void LpReader::expression() {
    const int first = tokens_.kind();
    if (first == lptok::kNumber || first == lptok::kVariable) {
        linearTerm(1.0);
    } else if (first == lptok::kOpenBracket) {
        tokens_.next();
        bracket(1.0);
    }
    while (tokens_.kind() == lptok::kPlus || tokens_.kind() == lptok::kMinus) {
        const double sign = tokens_.kind() == lptok::kMinus ? -1.0 : 1.0;
        if (tokens_.next() == lptok::kOpenBracket) {
            tokens_.next();
            bracket(sign);
        } else {
            linearTerm(sign);
        }
    }
}

void LpReader::linearTerm(double sign) {
    double coefficient = 1.0;
    if (tokens_.kind() == lptok::kNumber) {
        coefficient = tokens_.number();
        tokens_.next();
    }
    if (tokens_.kind() != lptok::kVariable) {
        fail("A variable name or a number is expected in linear expression but ", " was found.");
    }
    coefficients_.push_back(sign * coefficient);
    variables_.push_back(variable());
    tokens_.next();
}

void LpReader::bracket(double sign) {
    const size_t start = quadCoefficients_.size();
    if (tokens_.kind() == lptok::kVariable || tokens_.kind() == lptok::kNumber) quadraticTerm(1.0);
    while (tokens_.kind() == lptok::kPlus || tokens_.kind() == lptok::kMinus) {
        const double termSign = tokens_.kind() == lptok::kMinus ? -1.0 : 1.0;
        tokens_.next();
        quadraticTerm(termSign);
    }
    const char* const unclosed = "In the quadratic expression, a sign ('+', '-') is expected but ";
    if (tokens_.kind() != lptok::kCloseBracket) fail(unclosed, " was found.");
    double factor = sign;
    if (tokens_.next() == lptok::kDivide) {
        if (tokens_.next() != lptok::kNumber) fail(unclosed, " was found.");
        factor *= 1.0 / tokens_.number();
        tokens_.next();
    }
    for (size_t k = start; k < quadCoefficients_.size(); ++k) quadCoefficients_[k] *= factor;
}

void LpReader::quadraticTerm(double sign) {
    double coefficient = 1.0;
    if (tokens_.kind() == lptok::kNumber) {
        coefficient = tokens_.number();
        tokens_.next();
    }
    if (tokens_.kind() != lptok::kVariable) fail("A variable name is expected in quadratic expression but ", " was found.");
    const int32_t first = variable();
    int32_t second = first;
    switch (tokens_.next()) {
        case lptok::kCaret:
            if (tokens_.next() != lptok::kNumber) {
                fail("A number is expected after '^' in quadratic expression but ", " was found.");
            }
            if (tokens_.number() != 2.0) {
                std::ostringstream exponent;
                exponent << tokens_.number();
                tokens_.fail(": Only squared terms are supported in quadratic expressions. But '" + exponent.str() +
                             " was found.");
            }
            break;
        case lptok::kTimes:
            if (tokens_.next() != lptok::kVariable) {
                fail("A variable name is expected after '*' in quadratic expression but ", " was found.");
            }
            second = variable();
            break;
        default:
            // A product needs its second factor: "x ^ 2" or "x * y".
            fail("In the quadratic expression, '^' or '*' is expected after a variable but ", " was found.");
    }
    quadCoefficients_.push_back(sign * coefficient);
    quadFirst_.push_back(first);
    quadSecond_.push_back(second);
    tokens_.next();
}

double LpReader::signedNumber() {
    bool negative = false;
    if (tokens_.kind() == lptok::kMinus) {
        negative = true;
        tokens_.next();
    } else if (tokens_.kind() == lptok::kPlus) {
        // "+inf" and "+infinity", as LP writers (ours included) write an
        // absent upper bound; a plus sign before a finite number stays refused.
        tokens_.next();
        if (tokens_.kind() != lptok::kNumber || !std::isinf(tokens_.number())) {
            tokens_.fail(": A number is expected for the bound, but '+' was found.");
        }
    }
    if (tokens_.kind() != lptok::kNumber) fail("A number is expected for the bound, but ", " was found.");
    const double value = tokens_.number();
    tokens_.next();
    return negative ? -value : value;
}

void LpReader::bound() {
    if (tokens_.kind() != lptok::kVariable) {
        // a op x, or a op x op b
        const double a = signedNumber();
        const int op = tokens_.kind();
        if (op != lptok::kEqual && op != lptok::kGreaterEqual && op != lptok::kLessEqual) {
            fail("'>=', '<=', or '=' is expected for the bound, but ", " was found.");
        }
        if (tokens_.next() != lptok::kVariable) fail("A variable name is expected for the bound, but ", " was found.");
        const int32_t x = variable();
        const int second = tokens_.next();
        if (second == lptok::kGreaterEqual || second == lptok::kLessEqual) {
            if (second != op) tokens_.fail(": The syntax 'a <= x >= b' or 'a >= x <= b' is not allowed for the bounds.");
            tokens_.next();
            const double b = signedNumber();
            builder_.setLowerBound(x, op == lptok::kLessEqual ? a : b);
            builder_.setUpperBound(x, op == lptok::kLessEqual ? b : a);
        } else if (op == lptok::kLessEqual) {
            builder_.setLowerBound(x, a);
        } else if (op == lptok::kGreaterEqual) {
            builder_.setUpperBound(x, a);
        } else {
            builder_.setLowerBound(x, a);
            builder_.setUpperBound(x, a);
        }
        return;
    }
    const int32_t x = variable();
    switch (tokens_.next()) {
        case lptok::kFree:
            builder_.setLowerBound(x, -kInfinity);
            builder_.setUpperBound(x, kInfinity);
            tokens_.next();
            break;
        case lptok::kEqual: {
            if (tokens_.next() != lptok::kNumber) fail("A number is expected for the bound, but ", " was found.");
            builder_.setLowerBound(x, tokens_.number());
            builder_.setUpperBound(x, tokens_.number());
            tokens_.next();
            break;
        }
        case lptok::kGreaterEqual:
            tokens_.next();
            builder_.setLowerBound(x, signedNumber());
            break;
        case lptok::kLessEqual:
            tokens_.next();
            builder_.setUpperBound(x, signedNumber());
            break;
        default:
            fail("FREE keyword, '<=', '>', '>=' or '<' is expected for the bound, but ", " was found");
    }
}

void readLpFile(BSolver* solver, std::istream& in) {
    LpQzCreator builder(*solver, kInfinity);
    LpTokenizer tokenizer(in);
    LpReader(builder, tokenizer).run();
}

}  // namespace tarvek
