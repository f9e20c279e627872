#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tarvek {

class BSolver;
class LpCreator;
class LpTokenizer;

// Parses an LP file (sections MINIMIZE/MAXIMIZE, SUBJECT TO, BOUNDS, BINARY,
// GENERAL, SEMI-CONTINUOUS, END; linear terms and bracketed quadratic terms)
// and describes it to a builder, which builds the model at the end of the
// input. Errors are KernelError FILE "At line N: ...".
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
    void clearScratch();
    [[noreturn]] void fail(const std::string& before, const std::string& after = "") const;

    LpCreator& builder_;
    LpTokenizer& tokens_;
    std::vector<double> coefficients_;
    std::vector<int32_t> variables_;
    std::vector<double> quadCoefficients_;
    std::vector<int32_t> quadFirst_;
    std::vector<int32_t> quadSecond_;
    std::string label_;
};

// The reader callback of the "lp" format. A general integer variable without
// an upper bound is unbounded above, as the format means it.
void readLpFile(BSolver* solver, std::istream& in);

}  // namespace tarvek
