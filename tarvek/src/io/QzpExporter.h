#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

class BModel;
class BSolver;

// Writes a solver's model as a QZP program: one function model() that
// rebuilds the same expressions, constraints and objectives, so that the
// program, run, gives back the same model: the same decisions in the same
// order, the same constants bit for bit, the same names and the same values.
// Small expressions are written inline where they are used; shared, named,
// decision and large ones are declared once as variables ("label <-
// definition;") and referred to by their label: the expression's name when it
// is an identifier no part of the program uses, else a generated "n_" label.
// Names are set as strings (label.name = "...";). The advanced parameter
// qzpExpansionLimit bounds how much is written inline.
//
// The program folds numbers (sum(x, 0) is x, and log(0) a number no constant
// may be) and grows the sum "a + b" makes with each further "+". A constant
// is therefore written as a number only where the program keeps it as it is,
// elsewhere as a constant expression (qzModel.createConstant(3)); a sum or
// product is written with "+" or "*" only where no operand would be grown
// into it. An infinite constant, which no program can make, is an expression
// of that value (exp of 1000 for +inf); an infinite float bound is the
// largest double, the program's word for no bound; an empty sum is the sum
// of its constant 0, which the program makes.
class QzpExporter {
public:
    // Inline nesting deeper than this is declared instead, whatever the limit:
    // the rendering recurses once per level.
    static constexpr int kMaxInlineDepth = 1000;

    QzpExporter(BSolver& solver, std::ostream& out);
    // Refuses what checkQzpExport refuses before writing anything.
    void exportModel();

    // Writes the text of one expression into out; false when an operand that
    // must be referred to by its label is not declared yet (it is then queued
    // in front of the pending declarations).
    bool renderExpression(uint32_t e, bool top, bool parenthesise, int64_t budget, std::string& out);

private:
    bool render(uint32_t e, bool top, bool parenthesise, bool insideProduct, int64_t budget, int depth,
                std::string& out);
    // Whether e, met as an operand with that budget and depth, is referred to
    // by its label rather than written inline.
    bool byLabel(uint32_t e, int64_t budget, int depth) const;
    // Whether the operator of e is written with its infix symbol, given the
    // operands' budget: only where the program then builds exactly e.
    bool infix(uint32_t e, int64_t operandBudget, int depth) const;
    // Whether operand k of e, a constant, is written as a number (else as a
    // constant expression), in the form chosen for e.
    bool literalAt(uint32_t e, uint32_t k, bool infixForm) const;
    // The operator the program builds for e where it is written inline: a
    // constant it cannot make is an expression of another operator.
    uint8_t writtenOperator(uint32_t e) const;
    // A constant as a number (literal) or as a constant expression.
    void appendConstant(uint32_t c, bool literal, std::string& out) const;
    void appendNumber(uint32_t c, std::string& out) const;
    // Operand k (a constant number) of a decision.
    void appendBound(uint32_t decision, uint32_t k, std::string& out) const;
    // Whether the constant can be made as a constant by the program at all.
    bool stateable(uint32_t c) const;
    // Renders e at top level, declaring what it needs first.
    std::string renderTop(uint32_t e);
    // The label of e, declared now when it is not yet.
    std::string declaredLabel(uint32_t e);
    // Writes the declarations of the pending queue until it is empty.
    void declarePending();
    bool hasUsableName(uint32_t e) const;
    // The label of a declared expression, or of one with a usable name.
    void appendLabel(uint32_t e, std::string& out) const;
    uint32_t newNumber();
    void line(std::string_view text);

    const BModel& model_;
    std::ostream out_;
    int32_t limit_;
    // The sign of the one zero constant the program makes (0.0 and -0.0 are
    // one constant there): the zeros of the other sign are expressions.
    bool negativeZero_ = false;
    std::deque<uint32_t> pending_;
    std::vector<uint32_t> numbers_;
    std::vector<uint8_t> declared_;
    std::vector<uint8_t> used_;
    std::vector<uint8_t> usedTwice_;
    uint32_t nextNumber_ = 0;
};

// Whether QZP refuses the word as a variable name: its keywords, its reserved
// words, the "is" operator and the global functions every module starts with.
bool isReservedQzpName(std::string_view word);

// Throws KernelError (code API) when the model holds what a QZP program cannot
// state: a function, a float decision held at an infinity, a name that is not
// UTF-8, named constants the program would make one, a named range, or zero
// bounds of both signs. Writes nothing; the command-line program asks it
// before the solve whose model it is to save.
void checkQzpExport(const BModel& model);

// The writer callback of the "qzp" format.
void exportQzp(BSolver* solver, std::ostream& out);
// The check of the "qzp" format: checkQzpExport of the solver's model.
void checkQzpExportOf(BSolver* solver);

}  // namespace tarvek
