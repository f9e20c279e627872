/*
 * Turns the calls of the LpCreator interface into plain fields that a test compares afterwards.
 * Variables and rows are numbered by their position in two vectors, and two maps lead from names
 * to those numbers. The calls that take spans loop over their one-term forms, and the terms of
 * rows and objective end in append, which turns them into text at once. That text holds the name a
 * variable has at the moment of the call, so names have to be set before the terms that use them.
 */
#pragma once

// A builder that records what an LP or MPS reader describes, so that reader
// tests check the parse itself, apart from the model the real builder makes.
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/LpCreator.h"

namespace tarvek::iotest {

class RecordingCreator final : public LpCreator {
public:
    // The defaults describe a variable from 0 to infinity. The two flags tell a bound that was
    // given from one that was left alone: setLowerBound(v, 0.0) leaves lower at 0.0 but turns
    // lowerSet to true.
    struct Variable {
        std::string name;
        int32_t type = 0;
        double lower = 0.0;
        double upper = INFINITY;
        bool lowerSet = false;
        bool upperSet = false;
    };
    // A row does not hold its own name, which lives in rowNames alone. As with the bounds,
    // rangeSet tells a range given as 0 from no range at all.
    struct Row {
        int32_t sense = 0;
        double rhs = 0.0;
        double range = 0.0;
        bool rangeSet = false;
        std::string terms;  // "c*x" items and "c*x*y" quadratic items, in order
    };

    std::vector<Variable> variables;
    std::vector<Row> rows;
    // Holds named variables only: one made by addVariable is missing here until setVariableName is
    // called for it.
    std::map<std::string, int32_t> variableNames;
    std::map<std::string, int32_t> rowNames;
    std::string objectiveName;
    int32_t objectiveSense = 0;
    double objectiveConstant = 0.0;
    std::string objectiveTerms;
    bool built = false;

    // Asking twice for a name gives the same index, so a reader may call this wherever a name
    // occurs. With nothing recorded, "x", "y", "x" give 0, 1, 0. The name goes into both the
    // variable, for append, and the map, for lookups.
    int32_t getOrCreateVariable(const std::string& name) override {
        auto it = variableNames.find(name);
        if (it != variableNames.end()) return it->second;
        const int32_t v = addVariable();
        variables[static_cast<size_t>(v)].name = name;
        variableNames[name] = v;
        return v;
    }
    // The new variable has an empty name, so a term added before it is named reads "2*", with
    // nothing behind the star.
    int32_t addVariable() override {
        variables.emplace_back();
        return static_cast<int32_t>(variables.size() - 1);
    }
    int32_t findVariable(const std::string& name) const override {
        auto it = variableNames.find(name);
        return it == variableNames.end() ? -1 : it->second;
    }
    int32_t addRow(int32_t sense) override {
        rows.push_back(Row{sense, 0.0, 0.0, false, ""});
        return static_cast<int32_t>(rows.size() - 1);
    }
    // The sense counts only when the row is created; for a known name it is ignored and the row
    // keeps its first sense.
    int32_t getOrCreateRow(const std::string& name, int32_t sense) override {
        auto it = rowNames.find(name);
        if (it != rowNames.end()) return it->second;
        const int32_t row = addRow(sense);
        rowNames[name] = row;
        return row;
    }
    int32_t findRow(const std::string& name) const override {
        auto it = rowNames.find(name);
        return it == rowNames.end() ? -1 : it->second;
    }
    // Adds or redirects a map entry and leaves the row untouched. A row named twice is found under
    // both names, and a name used again leads to the later row.
    void setRowName(int32_t row, const std::string& name) override { rowNames[name] = row; }
    void setRhs(int32_t row, double value) override { rows[static_cast<size_t>(row)].rhs = value; }
    void setRange(int32_t row, double value) override {
        rows[static_cast<size_t>(row)].range = value;
        rows[static_cast<size_t>(row)].rangeSet = true;
    }
    void addRowTerm(int32_t row, double c, int32_t x) override { append(rows[static_cast<size_t>(row)].terms, c, x); }
    // The length of c drives the loop, so x must hold at least as many items.
    void addRowTerms(int32_t row, std::span<const double> c, std::span<const int32_t> x) override {
        for (size_t k = 0; k < c.size(); ++k) addRowTerm(row, c[k], x[k]);
    }
    void addRowQuadTerm(int32_t row, double c, int32_t x, int32_t y) override {
        append(rows[static_cast<size_t>(row)].terms, c, x, y);
    }
    void addRowQuadTerms(int32_t row, std::span<const double> c, std::span<const int32_t> x,
                         std::span<const int32_t> y) override {
        for (size_t k = 0; k < c.size(); ++k) addRowQuadTerm(row, c[k], x[k], y[k]);
    }
    // Updates the variable and the map together. An earlier name stays in the map as a second way
    // to this index, and terms already written keep the text they had.
    void setVariableName(int32_t v, const std::string& name) override {
        variables[static_cast<size_t>(v)].name = name;
        variableNames[name] = v;
    }
    void setVariableType(int32_t v, int32_t type) override { variables[static_cast<size_t>(v)].type = type; }
    void setUpperBound(int32_t v, double value) override {
        variables[static_cast<size_t>(v)].upper = value;
        variables[static_cast<size_t>(v)].upperSet = true;
    }
    void setLowerBound(int32_t v, double value) override {
        variables[static_cast<size_t>(v)].lower = value;
        variables[static_cast<size_t>(v)].lowerSet = true;
    }
    void setObjectiveName(const std::string& name) override { objectiveName = name; }
    void setObjectiveSense(int32_t sense) override { objectiveSense = sense; }
    void setObjectiveConstant(double value) override { objectiveConstant = value; }
    void addObjectiveTerm(double c, int32_t x) override { append(objectiveTerms, c, x); }
    void addObjectiveTerms(std::span<const double> c, std::span<const int32_t> x) override {
        for (size_t k = 0; k < c.size(); ++k) addObjectiveTerm(c[k], x[k]);
    }
    void addObjectiveQuadTerm(double c, int32_t x, int32_t y) override { append(objectiveTerms, c, x, y); }
    void addObjectiveQuadTerms(std::span<const double> c, std::span<const int32_t> x,
                               std::span<const int32_t> y) override {
        for (size_t k = 0; k < c.size(); ++k) addObjectiveQuadTerm(c[k], x[k], y[k]);
    }
    void buildModel() override { built = true; }

    // The terms of row i, "" when there is no such row.
    std::string row(size_t i) const { return i < rows.size() ? rows[i].terms : "(no row)"; }
    // Both lookups use at, so an unknown name throws std::out_of_range instead of adding an entry.
    // The reference is good until the next variable is added, as the vector may then move its
    // elements.
    const Variable& variable(const std::string& name) const { return variables.at(static_cast<size_t>(variableNames.at(name))); }

private:
    // Items are joined by one space and keep their sign and a coefficient of 1: "2*x" followed by
    // -1 and y becomes "2*x -1*y". A y of -1 marks a linear term; an index from 0 up adds a second
    // factor, as in "3*x*y". The stream's default format keeps six significant digits, so
    // 0.1234567 would show as 0.123457. The indices must belong to existing variables, as they are
    // not checked.
    void append(std::string& terms, double c, int32_t x, int32_t y = -1) const {
        std::ostringstream item;
        if (!terms.empty()) item << ' ';
        item << c << '*' << variables[static_cast<size_t>(x)].name;
        if (y >= 0) item << '*' << variables[static_cast<size_t>(y)].name;
        terms += item.str();
    }
};

}  // namespace tarvek::iotest
