#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kernel/KernelError.h"

namespace tarvek {

// Codes shared by the LP and MPS readers and their builder.
namespace lp {
// Variable types.
inline constexpr int32_t kContinuous = 0;
inline constexpr int32_t kBinary = 1;
inline constexpr int32_t kInteger = 2;
inline constexpr int32_t kSemiContinuous = 3;
// Row senses.
inline constexpr int32_t kEqual = 0;
inline constexpr int32_t kGreaterEqual = 1;
inline constexpr int32_t kLessEqual = 2;
inline constexpr int32_t kFree = 3;
// Objective senses (any value but kMaximize minimises).
inline constexpr int32_t kMinimize = 0;
inline constexpr int32_t kMaximize = 1;
// The largest magnitude of a coefficient of a row or of the objective: the
// LP/MIP solver takes larger values for infinities, and its products of them
// lose every digit of the other terms.
inline constexpr double kMaxCoefficient = 1e20;
// Whether a coefficient is finite and within kMaxCoefficient in magnitude.
inline bool coefficientInRange(double value) { return value >= -kMaxCoefficient && value <= kMaxCoefficient; }
}  // namespace lp

// How a reader of linear and quadratic programs describes what it parses:
// variables with a type and bounds, rows with a sense, a right-hand side and
// an optional range, linear and quadratic terms, one objective with an
// optional constant. Variables and rows are numbered from 0 in creation
// order; -1 means none. buildModel is called once, at the end of the input;
// it refuses a variable it cannot build with an LpVariableError.
class LpCreator {
public:
    virtual int32_t getOrCreateVariable(const std::string& name) = 0;
    // A continuous variable in [0, +inf), neither bound marked as set.
    virtual int32_t addVariable() = 0;
    virtual int32_t findVariable(const std::string& name) const = 0;
    virtual int32_t addRow(int32_t sense) = 0;
    virtual int32_t getOrCreateRow(const std::string& name, int32_t sense) = 0;
    virtual int32_t findRow(const std::string& name) const = 0;
    // Registers the name; a name already registered now refers to this row.
    virtual void setRowName(int32_t row, const std::string& name) = 0;
    virtual void setRhs(int32_t row, double value) = 0;
    virtual void setRange(int32_t row, double value) = 0;
    virtual void addRowTerm(int32_t row, double coefficient, int32_t variable) = 0;
    virtual void addRowTerms(int32_t row, std::span<const double> coefficients, std::span<const int32_t> variables) = 0;
    virtual void addRowQuadTerm(int32_t row, double coefficient, int32_t first, int32_t second) = 0;
    virtual void addRowQuadTerms(int32_t row, std::span<const double> coefficients, std::span<const int32_t> first,
                                 std::span<const int32_t> second) = 0;
    virtual void setVariableName(int32_t variable, const std::string& name) = 0;
    virtual void setVariableType(int32_t variable, int32_t type) = 0;
    virtual void setUpperBound(int32_t variable, double value) = 0;
    virtual void setLowerBound(int32_t variable, double value) = 0;
    virtual void setObjectiveName(const std::string& name) = 0;
    virtual void setObjectiveSense(int32_t sense) = 0;
    // The objective's constant term, 0 until set; a later value replaces it.
    virtual void setObjectiveConstant(double value) = 0;
    virtual void addObjectiveTerm(double coefficient, int32_t variable) = 0;
    virtual void addObjectiveTerms(std::span<const double> coefficients, std::span<const int32_t> variables) = 0;
    virtual void addObjectiveQuadTerm(double coefficient, int32_t first, int32_t second) = 0;
    virtual void addObjectiveQuadTerms(std::span<const double> coefficients, std::span<const int32_t> first,
                                       std::span<const int32_t> second) = 0;
    virtual void buildModel() = 0;

protected:
    // Builders are destroyed through their own type.
    ~LpCreator() = default;
};

// What buildModel throws for a variable it cannot build: bounds a binary
// variable cannot take, bounds that leave a variable no value, a type it does
// not build. The builder knows no lines; the reader adds the one that set the
// variable so (VariableLines).
class LpVariableError : public KernelError {
public:
    LpVariableError(int32_t variable, bool fromBounds, std::string message)
        : KernelError(QZ_ERROR_FILE, std::move(message)), variable_(variable), fromBounds_(fromBounds) {}
    int32_t variable() const { return variable_; }
    // Whether the variable's bounds take part in the refusal, not its type alone.
    bool fromBounds() const { return fromBounds_; }

private:
    int32_t variable_;
    bool fromBounds_;
};

// The lines on which a reader last set each variable's type and bounds.
class VariableLines {
public:
    void typeSet(int32_t variable, int64_t line) { slot(types_, variable) = line; }
    void boundSet(int32_t variable, int64_t line) { slot(bounds_, variable) = line; }
    // Runs the builder's buildModel. Its refusal of a variable becomes a FILE
    // error "At line N: " and the message, N being the last line that set the
    // variable's type, or its type or bounds when they take part; a variable
    // no line set keeps the message as it is.
    void build(LpCreator& builder) const;

private:
    static int64_t& slot(std::vector<int64_t>& lines, int32_t variable) {
        const auto v = static_cast<size_t>(variable);
        if (lines.size() <= v) lines.resize(v + 1, 0);
        return lines[v];
    }
    static int64_t lineOf(const std::vector<int64_t>& lines, int32_t variable) {
        const auto v = static_cast<size_t>(variable);
        return v < lines.size() ? lines[v] : 0;
    }

    std::vector<int64_t> types_;
    std::vector<int64_t> bounds_;
};

}  // namespace tarvek
