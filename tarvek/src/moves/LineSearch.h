#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class ContinuousContext;
class Dag;

// The step searches of the gradient and quasi-Newton moves along the
// context's direction d from its point x, the one-dimensional strategies of
// the coordinate-search moves, and the scores by which both choose among
// their alternatives. One per thread, owned by the context; its steps,
// widths and scores persist across attempts.
//
// A step search that succeeds leaves its trial values set in the Dag for the
// heuristic to judge; one that fails leaves nothing set (the heuristic then
// rolls back), except that the bisection and cubic searches that fail at
// their step-size bound leave their last trial unpropagated.
class LineSearch {
public:
    // Number of coordinate strategies and of step searches.
    static constexpr uint32_t kStrategies = 5;
    static constexpr uint32_t kSearches = 4;

    explicit LineSearch(ContinuousContext& context);

    // f0 := committed objective; slope0 := g . d.
    void prepare();
    // From t0 (first multiplied by 10000), doubles the step while trials
    // improve; up to five passes, each 1000 times smaller than the last.
    // Leaves the last improving step set (not propagated); on failure makes
    // the restart step smaller and t0 that step over maxAbsD.
    bool expandingSearch();
    // Halves t until the trial decreases the objective enough (Armijo);
    // leaves that trial set and propagated. Along a descent direction it
    // gives up once the step's first-order decrease falls below what the
    // truncated objective can show (37 significant bits of f0).
    bool armijoBacktracking();
    // From the trial step t, halves it until a trial does not raise the
    // objective and lowers the gradient's norm below sqrt(normG2): the test
    // that still tells progress where the objective's values cannot show a
    // decrease. Leaves that trial set and propagated, its gradient in gNew.
    bool gradientNormSearch();
    // Whether the trial's decrease f0 - f1 exceeds the rounding the
    // objective's values carry (four units of their last kept bit).
    bool showsDecrease() const;
    // Bisection on the Wolfe conditions (sufficient decrease, curvature).
    bool wolfeBisection();
    // The Wolfe bracketing with cubic interpolation of the next step.
    bool cubicSearch();
    // f1 <= f0 + t * 1e-4 * slope0 at the current trial.
    bool sufficientDecrease() const;
    // The gradient at the trial point; whether -(g . gNew) >= 0.96 slope0.
    bool curvatureHolds();

    // Scores the latest attempt of entry index of a score list by its
    // relative decrease per unit of work; a tiny random score when it
    // decreased nothing.
    void recordScore(uint32_t index, std::vector<double>& scores);
    // The index of the largest score, the lower index on ties (untried
    // entries, at plus infinity, come first in index order).
    static uint32_t bestIndex(const std::vector<double>& scores);
    uint32_t bestStrategy() const { return bestIndex(strategyScores); }

    // --- Coordinate strategies: one pass over the active decisions, each
    // trial committed at once (the caller records the commits) ---

    // Runs strategy 0 to 4 (pattern, derivative, difference, three-point
    // parabola, Newton parabola) over every active decision in turn.
    void runStrategy(uint32_t strategy);
    void patternStep();
    void derivativeStep();
    void differenceStep();
    void threePointParabola();
    void newtonParabola();
    // After an improving step: doubles the step while trials do not worsen.
    void expand();
    // After a failing step: halves the step until a trial improves.
    void shrink();
    // The minimiser of pa x^2 + pb x on [low, high].
    double parabolaMinimum() const;

    Dag* dag;
    ContinuousContext* context;
    // Step of the current coordinate strategy.
    double stepT = 0.0;
    // Step of the expanding search, left at the step it found.
    double t0 = 1.0;
    // Trial step of the other searches.
    double t = 1.0;
    // The coordinate under a strategy: node, class position, value before the step.
    uint32_t node = 0;
    uint32_t position = 0;
    double value = 0.0;
    // Per decision: bracket half-widths and steps of the strategies.
    std::vector<double> widths;
    std::vector<double> steps;
    // Restart step of the expanding search; 0.1, the value every restart
    // takes, until a failed search first makes it smaller.
    double baseStep = 0.1;
    double slope0 = 0.0;
    double slopeT = 0.0;
    // Whether the latest Armijo backtracking gave up because no step along
    // its direction could show a decrease in the objective's values.
    bool unresolved = false;
    double pa = 0.0;
    double pb = 0.0;
    double pc = 0.0;
    double low = 0.0;
    double high = 0.0;
    std::vector<double> strategyScores;
    std::vector<double> searchScores;

private:
    // The objective after committing the coordinate at v.
    double commitAt(double v);
    // The improving end of a strategy's step: f0 and the point move there, then expand.
    void improved(double f);
    // The bracket [value - w, value + w] within the decision's bounds.
    void bracket(double w);
    // Commits the parabola's minimiser and keeps it, or narrows the bracket.
    void tryParabolaMinimum();
    // Propagates the trial now set; f1 := its objective.
    double trial();
    // The Wolfe bracketing: up to 30 trials at t, keeping the best; next
    // (lo, hi) judges the trial propagated, narrows the bracket and sets the
    // next t, true when the trial is taken. The search gives up once the
    // bracket is below 1e-9 wide (the trial left set unpropagated) or its low
    // end passes 1e9; after the trials, the best one is left set when it
    // improved.
    template <typename Next>
    bool bracketSearch(Next next);
};

}  // namespace tarvek
