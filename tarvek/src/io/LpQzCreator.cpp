/*
 * Turns a linear or quadratic program, described piece by piece, into expressions of a solver
 * model. While the input is read, the calls only store variables, rows and terms in parallel
 * columns indexed by creation order, so bounds, types and names may arrive in any order and
 * replace earlier ones. buildModel then creates everything in one pass: decisions first, then the
 * rows and the objective that refer to them, then the names, and it closes the model last. Numeric
 * constants are shared through a small cache to keep the model compact.
 */
#include "io/LpQzCreator.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"

namespace tarvek {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

// The constants are created through model_, and members are initialized in declaration order, so
// model_ has to be declared before them.
LpQzCreator::LpQzCreator(BSolver& solver, double integerUpperDefault)
    : model_(solver.model()),
      one_(model_.intConstant(1)),
      zero_(model_.intConstant(0)),
      zeroDouble_(model_.doubleConstant(0.0)),
      infDouble_(model_.doubleConstant(kInfinity)),
      infInt_(model_.intConstant(kIntPlusInfinity)),
      integerUpperDefault_(integerUpperDefault) {
    // kNone marks a value that has no constant yet; constantFor fills the slot at its first use.
    nonNegative_.fill(kNone);
    negative_.fill(kNone);
}

// ---- Collecting ----

int32_t LpQzCreator::getOrCreateVariable(const std::string& name) {
    auto found = variablesByName_.find(name);
    if (found != variablesByName_.end()) return found->second;
    const int32_t v = addVariable();
    variablesByName_.emplace(name, v);
    return v;
}

// The new index is the position in every column of variables_, so each column must grow by one
// here; one left out would shift all later variables in it.
int32_t LpQzCreator::addVariable() {
    variables_.decision.push_back(kNone);
    variables_.type.push_back(lp::kContinuous);
    variables_.lower.push_back(0.0);
    variables_.upper.push_back(kInfinity);
    variables_.lowerSet.push_back(0);
    variables_.upperSet.push_back(0);
    return static_cast<int32_t>(variables_.type.size() - 1);
}

int32_t LpQzCreator::findVariable(const std::string& name) const {
    auto found = variablesByName_.find(name);
    return found == variablesByName_.end() ? -1 : found->second;
}

int32_t LpQzCreator::addRow(int32_t sense) {
    rows_.expression.push_back(kNone);
    rows_.sense.push_back(sense);
    rows_.rhs.push_back(0.0);
    rows_.range.push_back(0.0);
    rows_.rangeSet.push_back(0);
    rows_.terms.emplace_back();
    return static_cast<int32_t>(rows_.sense.size() - 1);
}

// The sense counts only for a new row: an existing one keeps the sense it was created with.
int32_t LpQzCreator::getOrCreateRow(const std::string& name, int32_t sense) {
    auto found = rowsByName_.find(name);
    if (found != rowsByName_.end()) return found->second;
    const int32_t row = addRow(sense);
    rowsByName_.emplace(name, row);
    return row;
}

int32_t LpQzCreator::findRow(const std::string& name) const {
    auto found = rowsByName_.find(name);
    return found == rowsByName_.end() ? -1 : found->second;
}

// Assignment replaces an existing entry, where emplace would keep it. A row that loses its name
// this way is still built, but findRow no longer finds it by that name.
void LpQzCreator::setRowName(int32_t row, const std::string& name) { rowsByName_[name] = row; }

void LpQzCreator::setRange(int32_t row, double value) {
    rows_.range[static_cast<size_t>(row)] = value;
    // The flag tells a range of 0 from no range: buildRow makes an equality of the first and keeps
    // the sense for the second.
    rows_.rangeSet[static_cast<size_t>(row)] = 1;
}

void LpQzCreator::addRowTerm(int32_t row, double coefficient, int32_t variable) {
    Terms& terms = rows_.terms[static_cast<size_t>(row)];
    terms.coefficients.push_back(coefficient);
    terms.variables.push_back(variable);
}

// Terms are appended as they come: a variable given twice stays two terms, which add up in the
// scalar product.
void LpQzCreator::addRowTerms(int32_t row, std::span<const double> coefficients, std::span<const int32_t> variables) {
    Terms& terms = rows_.terms[static_cast<size_t>(row)];
    terms.coefficients.insert(terms.coefficients.end(), coefficients.begin(), coefficients.end());
    terms.variables.insert(terms.variables.end(), variables.begin(), variables.end());
}

void LpQzCreator::addRowQuadTerm(int32_t row, double coefficient, int32_t first, int32_t second) {
    rows_.terms[static_cast<size_t>(row)].quadratic.push_back({first, second, coefficient});
}

void LpQzCreator::addRowQuadTerms(int32_t row, std::span<const double> coefficients, std::span<const int32_t> first,
                                  std::span<const int32_t> second) {
    // The coefficients set the count, so first and second must be at least as long.
    for (size_t k = 0; k < coefficients.size(); ++k) addRowQuadTerm(row, coefficients[k], first[k], second[k]);
}

void LpQzCreator::setVariableName(int32_t variable, const std::string& name) { variablesByName_[name] = variable; }

void LpQzCreator::setUpperBound(int32_t variable, double value) {
    variables_.upper[static_cast<size_t>(variable)] = value;
    // The flag tells a given bound from the default: an integer variable whose upper bound was set
    // to infinity does not get integerUpperDefault_.
    variables_.upperSet[static_cast<size_t>(variable)] = 1;
}

void LpQzCreator::setLowerBound(int32_t variable, double value) {
    variables_.lower[static_cast<size_t>(variable)] = value;
    variables_.lowerSet[static_cast<size_t>(variable)] = 1;
}

void LpQzCreator::addObjectiveTerm(double coefficient, int32_t variable) {
    objective_.terms.coefficients.push_back(coefficient);
    objective_.terms.variables.push_back(variable);
}

void LpQzCreator::addObjectiveTerms(std::span<const double> coefficients, std::span<const int32_t> variables) {
    for (size_t k = 0; k < coefficients.size(); ++k) addObjectiveTerm(coefficients[k], variables[k]);
}

void LpQzCreator::addObjectiveQuadTerm(double coefficient, int32_t first, int32_t second) {
    objective_.terms.quadratic.push_back({first, second, coefficient});
}

void LpQzCreator::addObjectiveQuadTerms(std::span<const double> coefficients, std::span<const int32_t> first,
                                        std::span<const int32_t> second) {
    for (size_t k = 0; k < coefficients.size(); ++k) addObjectiveQuadTerm(coefficients[k], first[k], second[k]);
}

// ---- Building ----

uint32_t LpQzCreator::constantFor(double value) {
    if (value == kInfinity) return infDouble_;
    if (value == 0.0) return zeroDouble_;
    // Multiples of 1/4 below 256 in magnitude share one constant per value.
    // The range is tested before the conversion: a larger value does not fit.
    const double y = 4.0 * value;
    // The value 2.25 gives y = 9 and slot 9 of nonNegative_; -0.5 gives y = -2 and slot 2 of
    // negative_. For 0.1, y is 0.4 but floor(0.9) is 0, so it gets a constant of its own, as do
    // NaN and minus infinity, which fail the range test.
    if (y > -static_cast<double>(kQuarterCacheSize) && y < static_cast<double>(kQuarterCacheSize) &&
        std::floor(y + 0.5) == y) {
        const auto i = static_cast<int32_t>(y);
        int64_t& slot = i >= 0 ? nonNegative_[static_cast<size_t>(i)] : negative_[static_cast<size_t>(-i)];
        if (slot == kNone) slot = model_.createDoubleConstant(value);
        return static_cast<uint32_t>(slot);
    }
    return model_.createDoubleConstant(value);
}

// The two most common bounds reuse the constants made by the constructor.
uint32_t LpQzCreator::integerBound(int64_t value) {
    if (value == kIntPlusInfinity) return infInt_;
    if (value == 0) return zero_;
    return model_.intConstant(value);
}

uint32_t LpQzCreator::newExpression(int op, std::initializer_list<uint32_t> operands) {
    const uint32_t e = model_.createExpression(op);
    for (uint32_t operand : operands) model_.addOperand(e, operand);
    return e;
}

// Searches the whole map, since names are indexed only from name to variable; it serves the error
// messages alone. A variable created by addVariable and never named gives the empty string.
std::string LpQzCreator::variableName(size_t v) const {
    for (const auto& [name, index] : variablesByName_) {
        if (static_cast<size_t>(index) == v) return name;
    }
    return "";
}

void LpQzCreator::buildVariable(size_t v) {
    // Working copies: the cases below adjust them, and noValue, which captures by reference,
    // reports the adjusted values.
    double lower = variables_.lower[v];
    double upper = variables_.upper[v];
    const bool lowerSet = variables_.lowerSet[v] != 0;
    const bool upperSet = variables_.upperSet[v] != 0;
    const auto variable = static_cast<int32_t>(v);
    const auto named = [&] {
        const std::string name = variableName(v);
        return name.empty() ? std::string() : " (variable '" + name + "')";
    };
    // Bounds that leave the variable no value would otherwise make a decision
    // the model refuses only when it closes, without saying which file line.
    const auto noValue = [&](const char* kind) {
        std::ostringstream message;
        message << "The bounds [" << lower << ", " << upper << "] of the " << kind << "variable";
        const std::string name = variableName(v);
        if (!name.empty()) message << " '" << name << "'";
        message << " leave it no value";
        throw LpVariableError(variable, true, message.str());
    };
    uint32_t decision = 0;
    switch (variables_.type[v]) {
        case lp::kContinuous:
            // A negative upper bound alone drops the default lower bound of 0: an upper bound of
            // -5 gives [-inf, -5] rather than an empty domain. An upper bound of exactly 0 keeps
            // the lower one and fixes the variable at 0.
            if (upper < 0.0 && !lowerSet) lower = -kInfinity;
            if (lower > upper) noValue("");
            decision = newExpression(QZ_OP_FLOAT, {constantFor(lower), constantFor(upper)});
            break;
        case lp::kInteger: {
            if (!upperSet) upper = integerUpperDefault_;
            const int64_t low = ceilToInt64(lower);
            const int64_t high = floorToInt64(upper);
            // Compared after rounding to integers: [0.2, 0.8] is a valid interval but becomes low
            // 1 and high 0, with no integer in it.
            if (low > high) noValue("integer ");
            decision = newExpression(QZ_OP_INT, {integerBound(low), integerBound(high)});
            break;
        }
        case lp::kBinary:
            // Only bounds that were set are tested, because the default upper bound of infinity
            // would fail for every binary variable.
            if ((lowerSet && lower < 0.0) || (upperSet && upper > 1.0)) {
                std::ostringstream message;
                message << "Bounds of binary variable must be [0, 1] but [" << lower << ", " << upper
                        << "] was found" << named();
                throw LpVariableError(variable, true, message.str());
            }
            decision = newExpression(QZ_OP_BOOL, {});
            // A boolean decision takes no bounds as operands, so equal bounds, such as [1, 1],
            // become a constraint that fixes it.
            if (lowerSet && upperSet && lower == upper) {
                model_.addConstraint(newExpression(QZ_OP_EQ, {decision, ceilToInt64(lower) != 0 ? one_ : zero_}));
            }
            break;
        case lp::kSemiContinuous:
            throw LpVariableError(variable, false, "Semi-continuous variables are not supported" + named());
        default:
            throw LpVariableError(variable, false, "Unknown variable type" + named());
    }
    // Rows, objective and names reach the decision through this entry, so it must be filled before
    // any of them is built.
    variables_.decision[v] = decision;
}

void LpQzCreator::buildRow(size_t row) {
    const int32_t sense = rows_.sense[row];
    // A free row constrains nothing. Its expression stays kNone, which makes giveNames pass over
    // its name.
    if (sense == lp::kFree) return;
    int op = 0;
    switch (sense) {
        case lp::kEqual: op = QZ_OP_EQ; break;
        case lp::kGreaterEqual: op = QZ_OP_GEQ; break;
        case lp::kLessEqual: op = QZ_OP_LEQ; break;
        default: throw KernelError(QZ_ERROR_FILE, "Unknown operator type");
    }
    const uint32_t d = termsExpression(rows_.terms[row]);
    // Frees the collected terms as soon as they are expressions, so that a large program is not
    // held twice; the row cannot be built again afterwards.
    rows_.terms[row] = Terms{};
    const double b = rows_.rhs[row];
    const double range = rows_.range[row];
    uint32_t first = 0;
    if (rows_.rangeSet[row] == 0 || range == 0.0) {
        // A range of 0 leaves the single value b, whatever the sense, hence the equality.
        first = newExpression(rows_.rangeSet[row] != 0 ? QZ_OP_EQ : op, {d, constantFor(b)});
        model_.addConstraint(first);
    } else {
        // A ranged row holds d between b and b + |R| (>=), b - |R| and b (<=),
        // or b and b + R with the sign of R (=); the bound on b comes first.
        int secondOp = QZ_OP_LEQ;
        double other = b + std::fabs(range);
        // With b = 10 and a range of 4 or -4, >= gives 10 to 14 and <= gives 6 to 10. For =, 4
        // gives 10 to 14 and -4 gives 6 to 10.
        if (sense == lp::kGreaterEqual) {
            op = QZ_OP_GEQ;
        } else if (sense == lp::kLessEqual) {
            op = QZ_OP_LEQ;
            secondOp = QZ_OP_GEQ;
            other = b - std::fabs(range);
        } else if (range > 0.0) {
            op = QZ_OP_GEQ;
            other = b + range;
        } else {
            op = QZ_OP_LEQ;
            secondOp = QZ_OP_GEQ;
            other = b + range;
        }
        first = newExpression(op, {d, constantFor(b)});
        model_.addConstraint(first);
        model_.addConstraint(newExpression(secondOp, {d, constantFor(other)}));
    }
    // For a ranged row, this is the constraint on b, the only one of the two to carry the row's
    // name.
    rows_.expression[row] = first;
}

uint32_t LpQzCreator::productExpression(const QuadTerm& term) {
    const uint32_t product = newExpression(QZ_OP_PROD, {decisionOf(term.first), decisionOf(term.second)});
    // A coefficient of 1 is left out, so x * y has two operands and 3 * x * y has three. A square
    // simply names the same decision twice.
    if (term.coefficient != 1.0) model_.addOperand(product, constantFor(term.coefficient));
    return product;
}

// Returns one expression for the linear and quadratic terms together. It can be a decision itself,
// when the only term is a variable with coefficient 1, so a caller must not name or extend the
// result without checking its kind.
uint32_t LpQzCreator::termsExpression(const Terms& terms) {
    const size_t n = terms.coefficients.size();
    uint32_t linear = 0;
    if (n == 0) {
        // No linear term still needs an expression to compare or optimize; the quadratic part, if
        // any, is added to this sum.
        linear = newExpression(QZ_OP_SUM, {zero_});
    } else if (n == 1) {
        linear = terms.coefficients[0] == 1.0
                     ? decisionOf(terms.variables[0])
                     : newExpression(QZ_OP_PROD, {constantFor(terms.coefficients[0]), decisionOf(terms.variables[0])});
    } else {
        // One scalar product of two arrays whatever the length, sized once.
        const uint32_t coefficients = model_.createExpression(QZ_OP_ARRAY);
        model_.setOperandCount(coefficients, static_cast<uint32_t>(n));
        for (size_t k = 0; k < n; ++k) {
            model_.setOperand(coefficients, static_cast<uint32_t>(k), constantFor(terms.coefficients[k]));
        }
        const uint32_t decisions = model_.createExpression(QZ_OP_ARRAY);
        model_.setOperandCount(decisions, static_cast<uint32_t>(n));
        for (size_t k = 0; k < n; ++k) {
            model_.setOperand(decisions, static_cast<uint32_t>(k), decisionOf(terms.variables[k]));
        }
        linear = newExpression(QZ_OP_SCALAR, {coefficients, decisions});
    }
    if (terms.quadratic.empty()) return linear;

    uint32_t quadratic = 0;
    if (terms.quadratic.size() == 1) {
        const QuadTerm& term = terms.quadratic.front();
        // The single product stands without a sum around it; a zero coefficient needs no product
        // at all.
        quadratic = term.coefficient == 0.0 ? zeroDouble_ : productExpression(term);
    } else {
        quadratic = model_.createExpression(QZ_OP_SUM);
        for (const QuadTerm& term : terms.quadratic) {
            if (term.coefficient != 0.0) model_.addOperand(quadratic, productExpression(term));
        }
    }
    // Extends a sum that already exists instead of nesting it in another. A linear part that is a
    // sum was created above for this call alone, so adding to it changes no other expression.
    if (model_.record(linear).op == QZ_OP_SUM) {
        model_.addOperand(linear, quadratic);
        return linear;
    }
    if (model_.record(quadratic).op == QZ_OP_SUM) {
        model_.addOperand(quadratic, linear);
        return quadratic;
    }
    // Reached when neither part is a sum, as for 2 * x + x * y: the sum then holds both products.
    return newExpression(QZ_OP_SUM, {linear, quadratic});
}

// Variables take precedence over rows, and rows over the objective: a name used twice goes to the
// first of these, and the other stays unnamed. Needs the expressions of all three, so it runs
// after they are built.
void LpQzCreator::giveNames() {
    for (const auto& [name, v] : variablesByName_) model_.setName(decisionOf(v), name);
    for (const auto& [name, row] : rowsByName_) {
        const int64_t e = rows_.expression[static_cast<size_t>(row)];
        if (e == kNone || variablesByName_.count(name) != 0) continue;
        model_.setName(static_cast<uint32_t>(e), name);
    }
    const std::string& name = objective_.name;
    if (!name.empty() && variablesByName_.count(name) == 0 && rowsByName_.count(name) == 0) {
        model_.setName(static_cast<uint32_t>(objective_.expression), name);
    }
}

// Decisions come first because terms look them up by index. A variable that is refused throws
// before any row is built and leaves the model open, with the decisions made so far.
void LpQzCreator::buildModel() {
    for (size_t v = 0; v < variables_.type.size(); ++v) buildVariable(v);
    for (size_t row = 0; row < rows_.sense.size(); ++row) buildRow(row);
    uint32_t objective = termsExpression(objective_.terms);
    if (objective_.constant != 0.0) {
        const uint32_t constant = constantFor(objective_.constant);
        // With no terms and a constant of 5, the sum that holds zero gains 5 as an operand; 2 * x
        // + 5 gets a new sum around the product and the constant.
        if (model_.record(objective).op == QZ_OP_SUM) {
            model_.addOperand(objective, constant);
        } else {
            objective = newExpression(QZ_OP_SUM, {objective, constant});
        }
    }
    // An objective that is one column with coefficient 1 would be that
    // column's decision itself, and naming the objective would take the
    // column's name away: it gets an expression of its own.
    if (Operator::get(model_.record(objective).op).isDecision) objective = newExpression(QZ_OP_SUM, {objective});
    objective_.expression = objective;
    model_.addObjective(static_cast<uint32_t>(objective_.expression),
                        objective_.sense == lp::kMaximize ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    // Reads objective_.expression, so it follows its assignment, and it must precede close, which
    // ends the construction of the model.
    giveNames();
    model_.close();
}

}  // namespace tarvek
