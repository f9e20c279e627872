#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"

namespace tarvek {

class ContinuousContext;

// The moves of a box-constrained continuous model share its context; each
// attempt reads the point afresh, sets the trial values of a step along a
// descent direction and lets the heuristic judge them. perform returns false,
// with nothing left set, when no descent step was found.
class ContinuousMove : public Move {
public:
    ContinuousMove(ContinuousContext* context, const std::string& name);

    // The applicability test of the moves: a box-constrained continuous
    // model whose graph (nodes plus operand links) is at most limit large.
    static bool fits(const ContinuousContext& context, uint64_t limit);
    // Whether the outcome keeps a step that lowers the objective: Improved,
    // or Accepted for a decrease below the heuristic's tolerance (which is
    // still a step of the method: its memory stays valid). Read before the
    // commit.
    bool keepsDecrease(MoveOutcome outcome) const;

    ContinuousContext* context;
};

// Steepest descent along the exact gradient with one of four line searches
// (expanding, Armijo, Wolfe bisection, cubic), chosen by their scores.
class FloatGradient : public ContinuousMove {
public:
    static bool applies(const ContinuousContext& context);
    explicit FloatGradient(ContinuousContext* context);
    bool perform() override;
    void recordOutcome(MoveOutcome outcome) override;

    uint32_t chosenSearch = 0;
    double lastImprovement = 0.0;
    double initialStep = 1.0;
};

// Steepest descent along a central-difference gradient with the expanding
// search; the difference step shrinks after every failure.
class FloatDirectGradient : public ContinuousMove {
public:
    static bool applies(const ContinuousContext& context);
    explicit FloatDirectGradient(ContinuousContext* context);
    bool perform() override;
    void recordOutcome(MoveOutcome outcome) override;

    double h = 1e-6;
    double initialStep = 1.0;

protected:
    FloatDirectGradient(ContinuousContext* context, const std::string& name);
    // The attempt over the context's active decisions.
    bool step();
};

// The same over a rotating window of K decisions, K falling as the graph grows.
class FloatDirectGradientSub : public FloatDirectGradient {
public:
    // With FloatDirectGradient's test: the window has no size bound.
    static bool applies(const ContinuousContext& context);
    // K = max(2, n div max(2, size div 50000)), at most n.
    static uint32_t windowSize(const ContinuousContext& context);
    explicit FloatDirectGradientSub(ContinuousContext* context);
    bool perform() override;

    uint32_t K;
};

// Hybrid conjugate-gradient directions with Armijo backtracking; the first
// step after a failure is a steepest-descent step.
//
// A steepest-descent attempt depends on nothing but the committed point, so
// once one has failed, the same attempt from the same point would fail again
// trial for trial: until the point moves, the move hands back the failure and
// the state it left without evaluating anything (at a local minimum the walk
// would otherwise pay a gradient and up to thirty trials for every attempt).
class FloatConjugateGradient : public ContinuousMove {
public:
    static bool applies(const ContinuousContext& context);
    explicit FloatConjugateGradient(ContinuousContext* context);
    bool perform() override;
    void recordOutcome(MoveOutcome outcome) override;

    double lastImprovement = 0.0;
    bool hasImproved = false;

private:
    // The attempt itself, from the point just read.
    bool search();
    // The gradient at the point just read into the context's g: the one the
    // last kept step computed while the walk is still there, else a sweep.
    void gradientAtPoint();
    // The quasi-Newton step over the pairs of the move's own kept steps.
    bool quasiNewtonSearch();
    // Armijo backtracking from the step set, taken only when its decrease
    // shows above the rounding of the objective's values.
    bool armijoStep();
    // Where the objective's values cannot show a decrease along the
    // direction just searched, a step judged by the gradient's norm.
    bool unresolvedStep(double first);

    // The step now set was judged by the gradient's norm (gNew holds the
    // gradient there) rather than by a decrease of the objective.
    bool normStep_ = false;
    // The gradient the last kept step computed at the point it reached.
    bool hasGradient_ = false;
    std::vector<double> gradientPoint_;
    std::vector<double> gradient_;
    // Whether the attempt about to start is the failed steepest-descent
    // attempt again: same decisions and same objective, bit for bit.
    bool repeatsFailedSteepestDescent() const;
    // Keeps, or puts back, what a failed steepest-descent attempt leaves in
    // the context and its line search.
    void keepFailedSteepestDescent();
    void restoreFailedSteepestDescent();

    // The failed steepest-descent attempt, while failedSteepest_ holds: its
    // point and committed objective, then the gradient, direction and search
    // state it left.
    bool failedSteepest_ = false;
    std::vector<double> failedPoint_;
    double failedObjective_ = 0.0;
    std::vector<double> failedGradient_;
    std::vector<double> failedDirection_;
    double failedF0_ = 0.0;
    double failedF1_ = 0.0;
    double failedStep_ = 0.0;
    double failedSlope_ = 0.0;
    double failedNormD2_ = 0.0;
    double failedMaxAbsD_ = 0.0;
};

}  // namespace tarvek
