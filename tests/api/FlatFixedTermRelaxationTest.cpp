// The relaxation the LP/MIP task builds from a flat model whose sums hold
// terms over decisions that are fixed, by their own bounds or by the rows
// the preprocessing reads. Such a term leaves the graph as a constant of its
// sum, and the relaxation's row of that sum must carry it exactly once: a
// term counted twice, or at another value, moves the row's side by a
// multiple of the term, which on a row met at equality cuts the optimum off
// (a row -0.0017144 x3 + 4.5333 x16 - 15360 x15 >= 61453.6033, with x15 and
// x16 fixed by it, holds at x3 = -2 only when its constant is 61453.5999).
//
// Each case is one constraint over free decisions of distinct coefficients
// (two floats, sometimes an integer) and fixed integers, booleans or floats,
// in the shapes the flat interface allows: a product with its constant on
// either side or split in two, a bare decision, an integer coefficient, a
// nested sum, the same decision twice, a constant operand; the fixing by
// bounds, by another row or by the row itself. The relaxation is written with "dumpGlobalLpFile" and
// read back here: the row holding the free decisions' coefficients states
// the sum's value, and its constant is compared with the one computed here
// from the model's terms.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/qzapi.h"

namespace tarvek {
namespace {

enum class Shape {
    ConstantFirst,   // PROD(c, x)
    ConstantLast,    // PROD(x, c)
    SplitConstant,   // PROD(c/4, x, 4)
    Bare,            // x itself, coefficient 1
    IntCoefficient,  // PROD(int c, x)
    Nested,          // SUM(PROD(c, x)) as an operand of the sum
};

struct Decision {
    QzOperator op;  // QZ_OP_INT, QZ_OP_BOOL or QZ_OP_FLOAT
    double lower, upper;
};

struct Term {
    double coefficient;
    int decision;
    Shape shape;
};

struct Row {
    std::vector<Term> terms;
    double constant;  // a constant operand of the sum (0: none)
    QzOperator sense;
    double rhs;
};

struct Case {
    const char* name;
    std::vector<Decision> decisions;  // 0 and 1 are the free floats
    std::vector<Row> rows;            // rows[0] is the one checked
    // The values the preprocessing must find for the fixed decisions.
    std::map<int, double> fixed;
};

// One row of an LP file: its terms by column name, and its side.
struct LpRow {
    std::map<std::string, double> terms;
    double rhs = 0.0;
    std::string sense;
};

// Reads the rows of the "Subject To" section of an LP file as the task's
// writer lays them out: " name:  + 2.5 x0 -  x1 = -3", continued on lines
// that start with a tab.
std::vector<LpRow> ReadLpRows(const std::string& file, std::string& failure) {
    std::ifstream in(file);
    std::vector<LpRow> rows;
    std::string line, text;
    bool inRows = false;
    std::vector<std::string> texts;
    while (std::getline(in, line)) {
        if (line == "Subject To") {
            inRows = true;
            continue;
        }
        if (!inRows) continue;
        if (line.empty() || (line[0] != ' ' && line[0] != '\t')) {
            if (!line.empty()) break;
            continue;
        }
        if (line[0] == '\t') {
            if (texts.empty()) {
                failure = "a continuation before any row";
                return {};
            }
            texts.back() += " " + line;
        } else {
            texts.push_back(line);
        }
    }
    for (const std::string& t : texts) {
        const size_t colon = t.find(':');
        if (colon == std::string::npos) {
            failure = "no row name in '" + t + "'";
            return {};
        }
        std::istringstream words(t.substr(colon + 1));
        LpRow row;
        std::string w;
        double sign = 1.0, number = 1.0;
        bool haveNumber = false;
        while (words >> w) {
            if (w == "+" || w == "-") {
                sign = w == "-" ? -1.0 : 1.0;
            } else if (w == "=" || w == "<=" || w == ">=") {
                row.sense = w;
                if (!(words >> row.rhs)) failure = "no side in '" + t + "'";
                break;
            } else if (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '.') {
                number = std::stod(w);
                haveNumber = true;
            } else {
                row.terms[w] += sign * (haveNumber ? number : 1.0);
                sign = 1.0;
                haveNumber = false;
            }
        }
        if (row.sense.empty()) failure = "no sense in '" + t + "'";
        rows.push_back(row);
    }
    return rows;
}

bool Near(double a, double b, double relative) {
    return std::fabs(a - b) <= relative * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Builds the case through the flat interface, closes it, writes the task's
// relaxation to file and stops the solve at once.
void WriteRelaxation(const Case& c, const std::string& file) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    std::vector<int> x;
    for (const Decision& d : c.decisions) {
        const int e = qz_create_expression(s, d.op);
        if (d.op == QZ_OP_INT) {
            qz_expr_add_operand(s, e, qz_create_int_constant(s, static_cast<long long>(d.lower)));
            qz_expr_add_operand(s, e, qz_create_int_constant(s, static_cast<long long>(d.upper)));
        } else if (d.op == QZ_OP_FLOAT) {
            qz_expr_add_operand(s, e, qz_create_double_constant(s, d.lower));
            qz_expr_add_operand(s, e, qz_create_double_constant(s, d.upper));
        }
        x.push_back(e);
    }
    const auto term = [&](const Term& t) {
        const int v = x[static_cast<size_t>(t.decision)];
        if (t.shape == Shape::Bare) return v;
        const int p = qz_create_expression(s, QZ_OP_PROD);
        switch (t.shape) {
            case Shape::ConstantFirst:
            case Shape::Nested:
                qz_expr_add_operand(s, p, qz_create_double_constant(s, t.coefficient));
                qz_expr_add_operand(s, p, v);
                break;
            case Shape::ConstantLast:
                qz_expr_add_operand(s, p, v);
                qz_expr_add_operand(s, p, qz_create_double_constant(s, t.coefficient));
                break;
            case Shape::SplitConstant:
                qz_expr_add_operand(s, p, qz_create_double_constant(s, t.coefficient / 4.0));
                qz_expr_add_operand(s, p, v);
                qz_expr_add_operand(s, p, qz_create_int_constant(s, 4));
                break;
            case Shape::IntCoefficient:
                qz_expr_add_operand(s, p, qz_create_int_constant(s, static_cast<long long>(t.coefficient)));
                qz_expr_add_operand(s, p, v);
                break;
            case Shape::Bare:
                break;
        }
        if (t.shape != Shape::Nested) return p;
        const int inner = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, inner, p);
        return inner;
    };
    for (const Row& r : c.rows) {
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        for (const Term& t : r.terms) qz_expr_add_operand(s, sum, term(t));
        if (r.constant != 0.0) qz_expr_add_operand(s, sum, qz_create_double_constant(s, r.constant));
        const int cmp = qz_create_expression(s, r.sense);
        qz_expr_add_operand(s, cmp, sum);
        qz_expr_add_operand(s, cmp, qz_create_double_constant(s, r.rhs));
        qz_add_constraint(s, cmp);
    }
    // The objective reads the free decisions with coefficients no row has.
    const int objective = qz_create_expression(s, QZ_OP_SUM);
    for (int j = 0; j < 2; ++j) {
        const int p = qz_create_expression(s, QZ_OP_PROD);
        qz_expr_add_operand(s, p, qz_create_double_constant(s, j == 0 ? 0.625 : -0.375));
        qz_expr_add_operand(s, p, x[static_cast<size_t>(j)]);
        qz_expr_add_operand(s, objective, p);
    }
    qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_set_advanced_param(s, "global", 1);
    qz_set_advanced_str_param(s, "dumpGlobalLpFile", file.c_str());
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, 0);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 1);
    qz_solve(s);
    qz_delete_solver(s);
}

std::vector<Case> Cases() {
    const Decision a{QZ_OP_FLOAT, -50.0, 50.0}, b{QZ_OP_FLOAT, -50.0, 50.0};
    // The row of the wide model: x15 and x16 (here 4 and 3) are fixed by the
    // row itself, x3 (here 2) is free between -4 and -2, and the free floats
    // of the next cases make up at most 4, less than x16 one lower loses.
    const Row wide{{{-0.0017144, 2, Shape::ConstantFirst},
                    {4.5333, 3, Shape::ConstantFirst},
                    {-15360.0, 4, Shape::ConstantFirst},
                    {1.75, 0, Shape::ConstantFirst},
                    {-2.25, 1, Shape::ConstantFirst}},
                   0.0,
                   QZ_OP_GEQ,
                   61453.6033288 + 3.0};
    const Decision narrow{QZ_OP_FLOAT, -1.0, 1.0};
    std::vector<Case> cases = {
        {"a fixed integer, constant first",
         {a, b, {QZ_OP_INT, -2, -2}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {-0.0017144, 2, Shape::ConstantFirst}},
           0.0, QZ_OP_GEQ, 3.5}},
         {{2, -2.0}}},
        {"a fixed integer, constant last",
         {a, b, {QZ_OP_INT, -4, -4}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {37.5, 2, Shape::ConstantLast}},
           0.0, QZ_OP_LEQ, 12.0}},
         {{2, -4.0}}},
        {"a fixed integer under a split constant",
         {a, b, {QZ_OP_INT, -3, -3}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {-0.0017144, 2, Shape::SplitConstant}},
           0.0, QZ_OP_GEQ, -7.0}},
         {{2, -3.0}}},
        {"a bare fixed integer and a fixed boolean",
         {a, b, {QZ_OP_INT, -2, -2}, {QZ_OP_BOOL, 0, 1}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {1.0, 2, Shape::Bare},
            {-6.5, 3, Shape::ConstantFirst}},
           0.0, QZ_OP_GEQ, -20.0},
          {{{1.0, 3, Shape::Bare}}, 0.0, QZ_OP_GEQ, 1.0}},
         {{2, -2.0}, {3, 1.0}}},
        {"an integer coefficient over a fixed integer",
         {a, b, {QZ_OP_INT, -7, -7}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {-13.0, 2, Shape::IntCoefficient}},
           0.0, QZ_OP_LEQ, 90.0}},
         {{2, -7.0}}},
        {"a fixed integer inside a nested sum",
         {a, b, {QZ_OP_INT, -2, -2}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {-0.0017144, 2, Shape::Nested}},
           0.0, QZ_OP_GEQ, 1.25}},
         {{2, -2.0}}},
        {"the same fixed integer twice, with a constant",
         {a, b, {QZ_OP_INT, -2, -2}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-0.0017144, 2, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst},
            {0.0421, 2, Shape::ConstantLast}},
           -11.125, QZ_OP_LEQ, 40.0}},
         {{2, -2.0}}},
        {"a fixed integer in two rows",
         {a, b, {QZ_OP_INT, -2, -2}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {-0.0017144, 2, Shape::ConstantFirst}},
           0.0, QZ_OP_GEQ, 3.5},
          {{{0.5, 0, Shape::Bare}, {0.3, 1, Shape::Bare}, {815.0, 2, Shape::ConstantFirst}}, 0.0, QZ_OP_LEQ, 60.0}},
         {{2, -2.0}}},
        {"a float fixed by its bounds beside a fixed integer",
         {a, b, {QZ_OP_FLOAT, 0.375, 0.375}, {QZ_OP_INT, 6, 6}},
         {{{{1.75, 0, Shape::ConstantFirst}, {3.7, 2, Shape::ConstantLast}, {-2.25, 1, Shape::ConstantFirst},
            {-0.0017144, 3, Shape::SplitConstant}},
           0.5, QZ_OP_GEQ, -9.0}},
         {{2, 0.375}, {3, 6.0}}},
        {"integers fixed by another row",
         {a, b, {QZ_OP_INT, -4, -2}, {QZ_OP_INT, -5, 5}},
         {{{{1.75, 0, Shape::ConstantFirst}, {-2.25, 1, Shape::ConstantFirst}, {-0.0017144, 2, Shape::ConstantFirst},
            {4.5333, 3, Shape::ConstantFirst}},
           0.0, QZ_OP_GEQ, -60.0},
          {{{1.0, 2, Shape::Bare}, {-1.0, 3, Shape::ConstantFirst}}, 0.0, QZ_OP_GEQ, 3.0}},
         {{2, -2.0}, {3, -5.0}}},
        {"integers fixed by the row they sit in",
         {narrow, narrow, {QZ_OP_INT, -4, -2}, {QZ_OP_INT, 0, 3}, {QZ_OP_INT, -4, -3}},
         {wide},
         {{3, 3.0}, {4, -4.0}}},
        {"integers fixed by bounds and by the row they sit in",
         {narrow, narrow, {QZ_OP_INT, -2, -2}, {QZ_OP_INT, 0, 3}, {QZ_OP_INT, -4, -3}},
         {wide},
         {{2, -2.0}, {3, 3.0}, {4, -4.0}}},
    };
    return cases;
}

TEST(FlatFixedTermRelaxationTest, EachFixedTermIsFoldedOnceIntoItsRow) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("tarvek_fixed_terms_" + std::to_string(::getpid()) + ".lp"))
                                 .string();
    const std::vector<Case> all = Cases();
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        WriteRelaxation(c, file);
        ASSERT_TRUE(std::filesystem::exists(file)) << "no relaxation written";
        std::string failure;
        const std::vector<LpRow> rows = ReadLpRows(file, failure);
        ASSERT_TRUE(failure.empty()) << failure;
        const Row& model = c.rows[0];
        // The row's free coefficients and the constant of its fixed terms.
        std::map<int, double> free;
        double constant = model.constant;
        for (const Term& t : model.terms) {
            const auto at = c.fixed.find(t.decision);
            if (at == c.fixed.end()) free[t.decision] += t.coefficient;
            else constant += t.coefficient * at->second;
        }
        const LpRow* found = nullptr;
        for (const LpRow& r : rows) {
            size_t held = 0;
            for (const auto& [decision, coefficient] : free) {
                bool has = false;
                for (const auto& [name, value] : r.terms) has = has || Near(value, coefficient, 1e-9);
                held += has ? 1 : 0;
            }
            if (held == free.size()) {
                ASSERT_EQ(found, nullptr) << "two rows hold the free coefficients";
                found = &r;
            }
        }
        ASSERT_NE(found, nullptr) << "no row holds the free coefficients";
        // The row states the sum's value: its free terms, a -1 for the
        // value's column, and the fixed terms' constant on the other side.
        EXPECT_EQ(found->sense, "=");
        ASSERT_EQ(found->terms.size(), free.size() + 1);
        int values = 0;
        for (const auto& [name, value] : found->terms) values += value == -1.0 ? 1 : 0;
        EXPECT_EQ(values, 1);
        EXPECT_TRUE(Near(-found->rhs, constant, 1e-9)) << "the row's constant is " << std::setprecision(17)
                                                      << -found->rhs << ", its fixed terms make " << constant;
    }
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tarvek
