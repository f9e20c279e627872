#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "io/LpCreator.h"

namespace tarvek {

class BSolver;
class LpTokenizer;

// Parses an LP file (sections MINIMIZE/MAXIMIZE, SUBJECT TO, BOUNDS, BINARY,
// GENERAL, SEMI-CONTINUOUS, END; linear terms and bracketed quadratic terms)
// and describes it to a builder, which builds the model at END. A file that
// ends before END was cut short and is refused, like an empty one. A file
// holds one objective section, and its expressions no constant term.
// Coefficients are finite and at most lp::kMaxCoefficient in magnitude; an
// infinite bound, an infinite right-hand side must leave the variable, the
// row a value. Errors are KernelError FILE "At line N: ...".
class LpReader {
public:
    LpReader(LpCreator& builder, LpTokenizer& tokenizer);
    void run();

private:
    void objectiveSection();
    void constraint();
    void expression();
    void linearTerm(double sign);
    void bracket(double sign);
    void quadraticTerm(double sign);
    void bound();
    // An optional '-' and a number (the bound messages).
    double signedNumber();
    int32_t variable();
    // Set a bound of variable x (named name) after refusing a lower bound of
    // +infinity or an upper bound of -infinity.
    void setLower(int32_t x, const std::string& name, double value);
    void setUpper(int32_t x, const std::string& name, double value);
    void clearScratch();
    [[noreturn]] void fail(const std::string& before, const std::string& after = "") const;

    LpCreator& builder_;
    LpTokenizer& tokens_;
    VariableLines variableLines_;
    // The line of the objective section, 0 before it.
    int64_t objectiveLine_ = 0;
    std::vector<double> coefficients_;
    std::vector<int32_t> variables_;
    std::vector<double> quadCoefficients_;
    std::vector<int32_t> quadFirst_;
    std::vector<int32_t> quadSecond_;
    std::string label_;
    // What the expression being parsed belongs to, for messages: "the
    // objective", "the constraint 'c1'", "a constraint".
    std::string context_;
    // Whether that is the objective (a constant term there has its own message).
    bool inObjective_ = false;
    // The variables of the current bracket's terms, for messages.
    std::vector<std::pair<std::string, std::string>> quadNames_;
    // The line on which the bound being parsed starts.
    int64_t boundLine_ = 0;
};

// The reader callback of the "lp" format. A general integer variable without
// an upper bound is unbounded above, as the format means it.
void readLpFile(BSolver* solver, std::istream& in);

}  // namespace tarvek
