#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/LpCreator.h"

namespace tarvek {

class BModel;
class BSolver;

// Records a linear or quadratic program as a reader describes it, then turns
// it into the solver's model: one decision per variable, one constraint per
// row (two for a ranged row), one objective, the names, and closes the model.
// What the file describes is added to what the model already holds.
class LpQzCreator final : public LpCreator {
public:
    // Makes the shared constants in the model at once. integerUpperDefault is
    // the upper bound of an integer variable whose upper bound is never set.
    explicit LpQzCreator(BSolver& solver, double integerUpperDefault = 1.0);

    int32_t getOrCreateVariable(const std::string& name) override;
    int32_t addVariable() override;
    int32_t findVariable(const std::string& name) const override;
    int32_t addRow(int32_t sense) override;
    int32_t getOrCreateRow(const std::string& name, int32_t sense) override;
    int32_t findRow(const std::string& name) const override;
    void setRowName(int32_t row, const std::string& name) override;
    void setRhs(int32_t row, double value) override { rows_.rhs[static_cast<size_t>(row)] = value; }
    void setRange(int32_t row, double value) override;
    void addRowTerm(int32_t row, double coefficient, int32_t variable) override;
    void addRowTerms(int32_t row, std::span<const double> coefficients, std::span<const int32_t> variables) override;
    void addRowQuadTerm(int32_t row, double coefficient, int32_t first, int32_t second) override;
    void addRowQuadTerms(int32_t row, std::span<const double> coefficients, std::span<const int32_t> first,
                         std::span<const int32_t> second) override;
    void setVariableName(int32_t variable, const std::string& name) override;
    void setVariableType(int32_t variable, int32_t type) override { variables_.type[static_cast<size_t>(variable)] = type; }
    void setUpperBound(int32_t variable, double value) override;
    void setLowerBound(int32_t variable, double value) override;
    void setObjectiveName(const std::string& name) override { objective_.name = name; }
    void setObjectiveSense(int32_t sense) override { objective_.sense = sense; }
    void setObjectiveConstant(double value) override { objective_.constant = value; }
    void addObjectiveTerm(double coefficient, int32_t variable) override;
    void addObjectiveTerms(std::span<const double> coefficients, std::span<const int32_t> variables) override;
    void addObjectiveQuadTerm(double coefficient, int32_t first, int32_t second) override;
    void addObjectiveQuadTerms(std::span<const double> coefficients, std::span<const int32_t> first,
                               std::span<const int32_t> second) override;
    void buildModel() override;

    // The constant expression for a coefficient, right-hand side or bound:
    // shared for 0, +inf and small multiples of 1/4, new otherwise.
    uint32_t constantFor(double value);

private:
    static constexpr size_t kQuarterCacheSize = 1024;
    static constexpr int64_t kNone = -1;

    struct QuadTerm {
        int32_t first;
        int32_t second;
        double coefficient;
    };
    // Linear and quadratic terms of a row or of the objective.
    struct Terms {
        std::vector<double> coefficients;
        std::vector<int32_t> variables;
        std::vector<QuadTerm> quadratic;
    };
    struct Variables {
        std::vector<int64_t> decision;
        std::vector<int32_t> type;
        std::vector<double> lower;
        std::vector<double> upper;
        std::vector<uint8_t> lowerSet;
        std::vector<uint8_t> upperSet;
    };
    struct Rows {
        std::vector<int64_t> expression;
        std::vector<int32_t> sense;
        std::vector<double> rhs;
        std::vector<double> range;
        std::vector<uint8_t> rangeSet;
        std::vector<Terms> terms;
    };

    void buildVariable(size_t v);
    // The name the file gave variable v, for messages ("" for none).
    std::string variableName(size_t v) const;
    void buildRow(size_t row);
    void giveNames();
    // The expression of a linear part plus a quadratic part.
    uint32_t termsExpression(const Terms& terms);
    uint32_t productExpression(const QuadTerm& term);
    uint32_t newExpression(int op, std::initializer_list<uint32_t> operands);
    uint32_t decisionOf(int32_t variable) const {
        return static_cast<uint32_t>(variables_.decision[static_cast<size_t>(variable)]);
    }
    uint32_t integerBound(int64_t value);

    BModel& model_;
    uint32_t one_;
    uint32_t zero_;
    uint32_t zeroDouble_;
    uint32_t infDouble_;
    uint32_t infInt_;
    double integerUpperDefault_;
    std::array<int64_t, kQuarterCacheSize> nonNegative_;
    std::array<int64_t, kQuarterCacheSize> negative_;
    struct {
        int64_t expression = kNone;
        int32_t sense = lp::kMinimize;
        std::string name;
        Terms terms;
        double constant = 0.0;
    } objective_;
    Variables variables_;
    Rows rows_;
    std::unordered_map<std::string, int32_t> variablesByName_;
    std::unordered_map<std::string, int32_t> rowsByName_;
};

}  // namespace tarvek
