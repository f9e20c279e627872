/*
 * Parses the LP format by recursive descent, with one token of lookahead held in the tokenizer,
 * and passes what it finds to an LpCreator. run() picks a handler by section keyword; each handler
 * starts on a current token and leaves the first token it does not use as the current one, so
 * sections chain without a separator. Expressions collect their terms in scratch vectors, which
 * the objective or constraint that owns them hands to the builder and then clears. Types and
 * bounds go straight to the builder, while their line numbers go to variableLines_, which receives
 * the builder at END. An error throws and abandons the parse.
 */
#include "io/LpReader.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "io/LpQzCreator.h"
#include "io/LpTokenizer.h"
#include "kernel/BSolver.h"

namespace tarvek {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Starts with a space because it is appended directly to context_, as in "the constraint 'c1' is
// out of range".
constexpr const char* kCoefficientRange =
    " is out of range: coefficients must be finite and at most 1e20 in magnitude.";

}  // namespace

LpReader::LpReader(LpCreator& builder, LpTokenizer& tokenizer) : builder_(builder), tokens_(tokenizer) {}

// Does not return. Switch cases that end in a call to it therefore need no break, and code after
// it may rely on the token it tested.
void LpReader::fail(const std::string& before, const std::string& after) const {
    // The description of the current token stands between the two pieces.
    tokens_.fail(": " + before + tokens_.describe() + after);
}

// Reads the current token without advancing. The caller must already have seen a kVariable token
// and must call next() afterwards, since a later name replaces the tokenizer's text. A name not
// met before creates its variable here, whichever section it appears in.
int32_t LpReader::variable() { return builder_.getOrCreateVariable(tokens_.name()); }

// Must run after each objective or constraint: expression() appends, so terms left behind would
// also join the following row.
void LpReader::clearScratch() {
    coefficients_.clear();
    variables_.clear();
    quadCoefficients_.clear();
    quadFirst_.clear();
    quadSecond_.clear();
}

void LpReader::run() {
    // Loads the first token. From here on the loop reads kind() without advancing, because each
    // section has already stepped to the token that ended it.
    if (tokens_.next() == lptok::kEnd) tokens_.fail(": The file is empty.");
    for (;;) {
        const int kind = tokens_.kind();
        switch (kind) {
            case lptok::kEnd:
                // Without END the file was cut short: a lost section (the
                // general integers, a bound) would leave another program.
                fail("The END keyword is expected but ", " was found.");
            // The one normal way out. Text after END is not parsed.
            case lptok::kEndKeyword:
                variableLines_.build(builder_);
                return;
            case lptok::kMinimize:
            case lptok::kMaximize:
                objectiveSection();
                break;
            case lptok::kSubjectTo:
                // These tokens can begin a row or belong to one. A stray ']' is in the list so
                // that it reaches constraint(), which reports the missing relational operator,
                // instead of the less precise section name message below. The loop advances
                // because constraint() either consumes tokens or throws.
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
                // The list has no separators and may span lines; it ends at the first token that
                // is not a plain name, normally the next section keyword. That token stays current
                // for the outer switch.
                while (tokens_.next() == lptok::kVariable) {
                    const int32_t x = variable();
                    builder_.setVariableType(x, type);
                    variableLines_.typeSet(x, tokens_.line());
                }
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
    // A second section would add its terms to the first and change its
    // sense: the file would state two objectives and solve a third.
    if (objectiveLine_ != 0) {
        tokens_.fail(": Only one objective is supported, but a second objective section (" + tokens_.describe() +
                     ") was found; the first is at line " + std::to_string(objectiveLine_) + ".");
    }
    // Line and sense must be taken before next(), which replaces the current token and may move to
    // another line. Line numbers start at 1, so 0 can stand for "no objective yet".
    objectiveLine_ = tokens_.line();
    const bool maximize = tokens_.kind() == lptok::kMaximize;
    label_.clear();
    bool named = false;
    if (tokens_.next() == lptok::kLabel) {
        label_ = tokens_.name();
        named = true;
        tokens_.next();
    }
    context_ = named ? "the objective '" + label_ + "'" : "the objective";
    inObjective_ = true;
    // May find no terms: MINIMIZE directly followed by SUBJECT TO gives an objective with empty
    // term lists.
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
        // The label is copied because the names inside the expression overwrite the tokenizer's
        // text before setRowName() needs it.
        label_ = tokens_.name();
        named = true;
        tokens_.next();
    }
    context_ = named ? "the constraint '" + label_ + "'" : "a constraint";
    inObjective_ = false;
    // The variables must stand on the left. In "1 <= x + y" the leading 1 is taken as the start of
    // a term and refused as a constant, so a row with limits on both sides cannot be written in
    // one line.
    expression();
    int32_t sense = lp::kEqual;
    switch (tokens_.kind()) {
        case lptok::kEqual: sense = lp::kEqual; break;
        case lptok::kGreaterEqual: sense = lp::kGreaterEqual; break;
        case lptok::kLessEqual: sense = lp::kLessEqual; break;
        default: fail("A relational operator ('=', '>=', '<=', '>', '<') is expected but ", " was found.");
    }
    bool negative = false;
    // One minus sign is accepted before the number, but no plus sign: "x >= -3" is read, "x >= +3"
    // is refused.
    if (tokens_.next() == lptok::kMinus) {
        negative = true;
        tokens_.next();
    }
    if (tokens_.kind() != lptok::kNumber) fail("A number is expected on the right side of the constraint but ", " was found.");
    const double rhs = negative ? -tokens_.number() : tokens_.number();
    // As a bound must leave its variable a value: "x >= inf" is a row no
    // point meets (an infinity on the side the row does not bound is no limit).
    if ((rhs == kInfinity && sense != lp::kLessEqual) || (rhs == -kInfinity && sense != lp::kGreaterEqual)) {
        // For example "x <= inf" and "x >= -inf" pass as rows without a limit, while "x = inf", "x
        // >= inf" and "x <= -inf" end here.
        tokens_.fail(": The right-hand side of " + context_ + " cannot be " + (rhs > 0 ? "+infinity." : "-infinity."));
    }
    tokens_.next();
    // The row is added once its whole text has been accepted, because addRow() needs the sense,
    // which follows the terms. The index it returns ties the terms, right-hand side and name to
    // this row.
    const int32_t row = builder_.addRow(sense);
    builder_.addRowTerms(row, coefficients_, variables_);
    builder_.addRowQuadTerms(row, quadCoefficients_, quadFirst_, quadSecond_);
    builder_.setRhs(row, rhs);
    if (named) builder_.setRowName(row, label_);
    clearScratch();
}

// Appends the terms of an expression to the scratch vectors and stops at the first token that
// cannot continue it. The first term may omit its sign; later ones need '+' or '-'. For "3 x - [ x
// ^ 2 ] / 2" the linear part receives 3 for x and the quadratic part -0.5 for x, x. An empty
// expression is accepted.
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
            // bracket() expects the token after '[' to be current, here as for a leading bracket
            // above.
            tokens_.next();
            bracket(sign);
        } else {
            linearTerm(sign);
        }
    }
}

// Reads an optional number and a variable, so "x" counts as 1 x. The sign has been consumed by
// expression(), and a second one, as in "- - x", is refused. A variable that occurs twice yields
// two entries; nothing is merged here.
void LpReader::linearTerm(double sign) {
    double coefficient = 1.0;
    std::string text;
    int64_t numberLine = 0;
    if (tokens_.kind() == lptok::kNumber) {
        coefficient = tokens_.number();
        text = tokens_.numberText();
        // Kept because the next token may be on a later line; a value other than 0 also records
        // that a number was read.
        numberLine = tokens_.line();
        tokens_.next();
    }
    if (tokens_.kind() != lptok::kVariable) {
        const int after = tokens_.kind();
        // A number that ends its term is a constant, which the format has
        // not: "x + y + 7" and "x + 3 >= 4" are refused where the number stands.
        if (numberLine != 0 && after != lptok::kTimes && after != lptok::kCaret && after != lptok::kDivide &&
            after != lptok::kOpenBracket) {
            tokens_.failAt(numberLine, ": A constant term ('" + text + "') is not supported " +
                                           (inObjective_ ? "in " : "on the left side of ") + context_ +
                                           ": a number must be followed by a variable name, but " + tokens_.describe() +
                                           " was found.");
        }
        // Reached when no number was read, or when an operator or '[' follows it: "3 * x" is
        // refused with this message, not as a constant.
        fail("A variable name or a number is expected in linear expression but ", " was found.");
    }
    if (!lp::coefficientInRange(coefficient)) {
        tokens_.fail(": The coefficient '" + text + "' of the variable '" + tokens_.name() + "' in " + context_ +
                     kCoefficientRange);
    }
    // The two vectors run in parallel, so both pushes belong together. variable() has to be called
    // before next() while the name is still current.
    coefficients_.push_back(sign * coefficient);
    variables_.push_back(variable());
    tokens_.next();
}

// Reads quadratic terms up to ']' and an optional "/ number", then applies the outer sign and the
// divisor to them. For "- [ 4 x * y ] / 2" the factor goes from -1 to -0.5 and the stored
// coefficient from 4 to -2.
void LpReader::bracket(double sign) {
    const int64_t line = tokens_.line();
    // An expression may hold several brackets. Terms before this index belong to earlier ones and
    // already carry their own factor, so the loop below must not scale them again.
    const size_t start = quadCoefficients_.size();
    quadNames_.clear();
    if (tokens_.kind() == lptok::kVariable || tokens_.kind() == lptok::kNumber) quadraticTerm(1.0);
    while (tokens_.kind() == lptok::kPlus || tokens_.kind() == lptok::kMinus) {
        const double termSign = tokens_.kind() == lptok::kMinus ? -1.0 : 1.0;
        tokens_.next();
        quadraticTerm(termSign);
    }
    const char* const unclosed = "In the quadratic expression, a sign ('+', '-') is expected but ";
    if (tokens_.kind() != lptok::kCloseBracket) fail(unclosed, " was found.");
    double factor = sign;
    // Looks one token past ']'. If it is not '/', it stays current and expression() decides what
    // it means.
    if (tokens_.next() == lptok::kDivide) {
        if (tokens_.next() != lptok::kNumber) fail(unclosed, " was found.");
        factor *= 1.0 / tokens_.number();
        tokens_.next();
    }
    // The range is checked after scaling, as the scaled value is what the builder gets: 1.5e20
    // divided by 2 is 7.5e19 and passes, while 1.5e20 without a divisor is refused.
    for (size_t k = start; k < quadCoefficients_.size(); ++k) {
        quadCoefficients_[k] *= factor;
        // A coefficient beyond the range, or one divided by 0.
        if (!lp::coefficientInRange(quadCoefficients_[k])) {
            char value[40];
            std::snprintf(value, sizeof value, "%.*g", 17, quadCoefficients_[k]);
            // quadNames_ was emptied when this bracket began, so its index counts from start.
            const auto& [first, second] = quadNames_[k - start];
            tokens_.failAt(line, std::string(": The coefficient '") + value + "' of the variables '" + first +
                                     "' and '" + second + "' in " + context_ + kCoefficientRange);
        }
    }
    quadNames_.clear();
}

// Reads an optional number and then "x ^ 2" or "x * y". A square is stored as a product of the
// variable with itself, so the builder sees one form. The coefficient is not range checked here,
// since the divisor after the bracket is still unknown.
void LpReader::quadraticTerm(double sign) {
    double coefficient = 1.0;
    if (tokens_.kind() == lptok::kNumber) {
        coefficient = tokens_.number();
        tokens_.next();
    }
    if (tokens_.kind() != lptok::kVariable) fail("A variable name is expected in quadratic expression but ", " was found.");
    const int32_t first = variable();
    // Copied now because the second factor's name replaces the tokenizer's.
    const std::string firstName = tokens_.name();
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
    // After "^ 2" the current token is a number, which leaves the last name in place, so both
    // names are the same variable. After '*' this is the second factor.
    quadNames_.emplace_back(firstName, tokens_.name());
    tokens_.next();
}

// Reads a bound value and steps past it. "-5" gives -5, "-inf" gives minus infinity and "+inf"
// plus infinity.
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

// Reads one bound and leaves the token after it current. The form is decided by the first token: a
// variable means "x op b" or "x free", anything else means the value comes first.
void LpReader::bound() {
    boundLine_ = tokens_.line();
    if (tokens_.kind() != lptok::kVariable) {
        // a op x, or a op x op b
        const double a = signedNumber();
        // With the value first the operator reads from the other side: "2 <= x" sets the lower
        // bound and "2 >= x" the upper one.
        const int op = tokens_.kind();
        if (op != lptok::kEqual && op != lptok::kGreaterEqual && op != lptok::kLessEqual) {
            fail("'>=', '<=', or '=' is expected for the bound, but ", " was found.");
        }
        if (tokens_.next() != lptok::kVariable) fail("A variable name is expected for the bound, but ", " was found.");
        const int32_t x = variable();
        const int second = tokens_.next();
        const std::string name = tokens_.name();
        if (second == lptok::kGreaterEqual || second == lptok::kLessEqual) {
            // Both operators must point the same way. "2 <= x <= 5" gives lower 2 and upper 5; "5
            // >= x >= 2" gives the same pair, with a and b swapped below.
            if (second != op) tokens_.fail(": The syntax 'a <= x >= b' or 'a >= x <= b' is not allowed for the bounds.");
            tokens_.next();
            const double b = signedNumber();
            setLower(x, name, op == lptok::kLessEqual ? a : b);
            setUpper(x, name, op == lptok::kLessEqual ? b : a);
        } else if (op == lptok::kLessEqual) {
            setLower(x, name, a);
        } else if (op == lptok::kGreaterEqual) {
            setUpper(x, name, a);
        } else {
            // Fixing a variable at either infinity fails: setLower() refuses +infinity and
            // setUpper() refuses -infinity.
            setLower(x, name, a);
            setUpper(x, name, a);
        }
        return;
    }
    const int32_t x = variable();
    const std::string name = tokens_.name();
    switch (tokens_.next()) {
        case lptok::kFree:
            builder_.setLowerBound(x, -kInfinity);
            builder_.setUpperBound(x, kInfinity);
            variableLines_.boundSet(x, boundLine_);
            // FREE has no value after it, so this case steps past the keyword itself; in the
            // others signedNumber() does so.
            tokens_.next();
            break;
        case lptok::kEqual: {
            // A negative value too: the writers put a fixed column as "x = -3".
            tokens_.next();
            const double value = signedNumber();
            setLower(x, name, value);
            setUpper(x, name, value);
            break;
        }
        case lptok::kGreaterEqual:
            tokens_.next();
            setLower(x, name, signedNumber());
            break;
        case lptok::kLessEqual:
            tokens_.next();
            setUpper(x, name, signedNumber());
            break;
        default:
            fail("FREE keyword, '<=', '>', '>=' or '<' is expected for the bound, but ", " was found");
    }
}

void LpReader::setLower(int32_t x, const std::string& name, double value) {
    if (value == kInfinity) {
        // Uses the line where the bound began, as the tokenizer has already moved to the token
        // after the value. Minus infinity is accepted and means no lower bound.
        tokens_.failAt(boundLine_, ": The lower bound of the variable '" + name + "' cannot be +infinity.");
    }
    builder_.setLowerBound(x, value);
    variableLines_.boundSet(x, boundLine_);
}

void LpReader::setUpper(int32_t x, const std::string& name, double value) {
    if (value == -kInfinity) {
        tokens_.failAt(boundLine_, ": The upper bound of the variable '" + name + "' cannot be -infinity.");
    }
    builder_.setUpperBound(x, value);
    variableLines_.boundSet(x, boundLine_);
}

void readLpFile(BSolver* solver, std::istream& in) {
    // Infinity replaces the creator's default of 1.0 for integer upper bounds. The reader keeps
    // references to the builder and the tokenizer, so both are locals that outlive it; solver must
    // not be null.
    LpQzCreator builder(*solver, kInfinity);
    LpTokenizer tokenizer(in);
    LpReader(builder, tokenizer).run();
}

}  // namespace tarvek
