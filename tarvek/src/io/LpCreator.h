#pragma once

#include <cstdint>
#include <span>
#include <string>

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
// an optional range, linear and quadratic terms, one objective. Variables and
// rows are numbered from 0 in creation order; -1 means none. buildModel is
// called once, at the end of the input.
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

}  // namespace tarvek
