#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "preprocess/DefiningPattern.h"

namespace tarvek {

class BModel;
class BoundStore;
class Preprocessor;

// A linear equality read as Σ d_i·x_i = K + Σ c_j·t_j over float decisions
// x_i and other expressions t_j, and, once a pivot x is chosen, the
// definition of x as K/d + Σ (c_j/d)·t_j. The equality then leaves the
// graph: every use of x reads the weighted sum.
class PivotPattern : public DefiningPattern {
public:
    explicit PivotPattern(uint32_t equality) : equality(equality) {}

    void buildReplacement(RewritingContext& context, uint32_t expression) override;
    void transferBounds(Preprocessor& preprocessor, uint32_t expression) override;

    // Moves every decision that a pattern of this pass defines to the terms.
    void dropDefinedDecisions(const std::vector<PivotPattern*>& patternOfDecision);
    // The chosen decision joins the terms; no decision is chosen any more.
    void rejectPivot();
    // Every other decision joins the terms; the chosen one is left alone.
    void acceptPivot();

    uint32_t equality;
    double constant = 0.0;
    // Position in `decisions` of the chosen decision; -1 while none is.
    int32_t pivot = -1;
    std::vector<double> decisionCoefficients;
    std::vector<double> termCoefficients;
    std::vector<uint32_t> decisions;
    std::vector<uint32_t> terms;

private:
    // Moves decision k to the terms; the last decision takes its place.
    void moveToTerms(size_t k);
};

// Reads the model's equality constraints as linear equations and defines,
// equation by equation, one float decision by the solved form of the
// others. Pivots are chosen by rules tried in turn (the only decision, the
// only unit coefficient, the only coefficient of its sign, the last
// decision); a pivot is refused when its definition would reach itself or
// another definition of this pass, could leave the decision's domain or
// lose its value, or has no finite coefficients.
class PivotPatternFinder {
public:
    explicit PivotPatternFinder(Preprocessor& preprocessor);

    // The whole pass.
    void run();

    uint32_t count = 0;

private:
    enum class Rule { singleDecision, unitCoefficient, uniqueSign, lastDecision };
    // What a rule makes of a candidate.
    enum : int32_t { kStays = -1, kDestroyed = -2 };

    void search();
    void collectCandidates();
    // Adds coefficient·root to the candidate's equation; false when the
    // expansion takes too many steps.
    bool expand(PivotPattern& candidate, uint32_t root, double coefficient);
    // Applies the rule to every candidate, then the selected ones; true when
    // it selected any.
    bool sweep(Rule rule);
    int32_t choose(Rule rule, const PivotPattern& candidate) const;
    void applySelected();
    bool hasAlias(const PivotPattern& candidate) const;
    bool closesCycle(const PivotPattern& candidate, uint32_t x);
    // The solved form has finite coefficients, a value whatever the
    // decisions are, and stays within the decision's bounds.
    bool solvesSoundly(const PivotPattern& candidate, uint32_t x);
    bool allElementsFixed(uint32_t array);
    double valueOf(uint32_t e) const;

    Preprocessor& preprocessor_;
    BoundStore& boundStore_;
    const BModel& model_;
    std::vector<PivotPattern*> patternOfDecision_;
    // Work stack of an expansion: expressions and their coefficients.
    std::vector<uint32_t> stackExpressions_;
    std::vector<double> stackCoefficients_;
    std::vector<std::unique_ptr<PivotPattern>> selected_;
    std::vector<std::unique_ptr<PivotPattern>> candidates_;
    std::vector<std::unique_ptr<PivotPattern>> kept_;
    // 0 not computed, 1 every element fixed, 255 not.
    std::vector<uint8_t> elementsFixed_;
    // Walk marks of the cycle test: an expression is visited when its stamp
    // equals the current one, so no walk clears the marks of the last.
    std::vector<uint32_t> visitStamp_;
    uint32_t stamp_ = 0;
    std::vector<uint32_t> work_;
    // The coefficient table of one candidate: float decision to coefficient,
    // dense with the list of decisions met.
    std::vector<double> tableValue_;
    std::vector<uint8_t> inTable_;
    std::vector<uint32_t> tableDecisions_;
};

}  // namespace tarvek
