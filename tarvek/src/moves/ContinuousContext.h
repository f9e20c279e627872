#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvek {

class Dag;
class DagFixedFields;
class DerivativeEngine;
class LineSearch;
class ContinuousContext;

// A rotating window over the float decisions, for the moves that work on K
// of them at a time: each advance takes the next K in class order, wrapping.
class CoordinateWindow {
public:
    explicit CoordinateWindow(ContinuousContext& context);

    // Makes the next K decisions (K at most n) the window and the context's
    // active count K.
    void advance(uint32_t count);
    // Exchanges the context's active list with the window (the window then
    // becomes the active list); calling it again exchanges them back.
    void exchange();

    ContinuousContext* context;
    uint32_t start = 0;
    std::vector<uint32_t> list;
};

// The per-thread state of the moves on box-constrained continuous models
// (one objective, no constraint, only float decisions): the decisions, the
// objective and its direction, the current point, gradients, directions and
// the quasi-Newton memories, with the operations that evaluate and commit
// trial values. Every objective value and derivative it hands out is that of
// the objective times sign, so that every move minimises. The moves of the
// thread share its vectors; each reads the point afresh at every attempt.
class ContinuousContext {
public:
    // Whether the graph is a box-constrained continuous model.
    static bool applies(const DagFixedFields& graph);
    // Over a Dag whose graph applies; seed is the thread's random state.
    ContinuousContext(Dag* dag, uint32_t* seed);
    ~ContinuousContext();
    ContinuousContext(const ContinuousContext&) = delete;
    ContinuousContext& operator=(const ContinuousContext&) = delete;

    // --- Reading and evaluating ---

    // x_i := committed value of active decision i.
    void readPoint();
    double committedObjective() const;
    // Propagates the values set so far up to the objective, reads it and
    // rolls back; NaN when the propagation stopped before the objective.
    double evaluateTentative();
    // Propagates the values set so far up to the objective and reads it,
    // leaving the trial in place; NaN when the propagation stopped before it.
    double propagateTrial();
    // Sets a float decision, clamped into its bounds, tentatively.
    void setDecision(uint32_t node, double value);
    // Sets every active decision i to x_i + t d_i, clamped into its bounds.
    void applyStep(double t);
    // Sets the decision and commits; returns the new committed objective.
    double commitDecision(uint32_t node, double value);
    // ub - lb of the float decision at class position k.
    double decisionRange(uint32_t k) const;
    // The node of the float decision at class position k.
    uint32_t floatDecision(uint32_t k) const { return classOrder_[k]; }
    // The number of nodes plus the number of operand links of the graph.
    uint64_t graphSize() const;
    // Adds units of work to the evaluation counter and to the total.
    void count(uint64_t units) {
        evaluations += units;
        totalEvaluations += units;
    }

    // --- Gradients and directions ---

    // Neutralises non-finite components of g; sets normG2 and maxAbsG.
    void gradientNorms();
    // Zeroes non-finite components of d and those that push a decision out
    // through the bound it sits on; sets normD2 and maxAbsD.
    void projectDirection();
    // d := -g over the active decisions, projected.
    void descentFromGradient();
    // The gradient, then the projected steepest-descent direction.
    void steepestDescent();
    // After an improving step: the step's point, gradient and direction
    // become the previous ones, the new gradient the current one.
    void rotateVectors();
    // Hybrid conjugate-gradient direction (Hestenes-Stiefel bounded by
    // Dai-Yuan, never negative), steepest descent without a previous one.
    void conjugateDirection();
    // The same from the gradient g already at hand, without a sweep.
    void conjugateDirectionFromGradient();

    // --- Quasi-Newton memories ---

    // Empties the pair memory of the limited-memory method.
    void initMemory();
    // Two-loop recursion over the m stored pairs; steepest descent while
    // fewer are stored.
    void lbfgsDirection();
    // Stores the pair of the improving step now set (its step and gradient
    // difference, the oldest dropped when full), then rotates the vectors.
    void storePair();
    // Sizes the diagonal of the scaling matrix (new entries 0).
    void sizeMatrix();
    // d := -H g, projected.
    void scaledDirection();
    // Sum of the squares (safePow), NaN when an entry is NaN.
    static double sumOfSquares(const std::vector<double>& v);

    Dag* dag;
    uint32_t* seed;
    std::unique_ptr<DerivativeEngine> derivativeEngine;
    std::unique_ptr<CoordinateWindow> coordinateWindow;
    std::unique_ptr<LineSearch> lineSearch;
    // Float decisions over all levels; active ones (n outside windowed moves).
    uint32_t n = 0;
    uint32_t active = 0;
    // The active list: the float decisions in class order, or a window.
    std::vector<uint32_t> decisions;
    uint32_t objective = 0;
    // +1 for a minimised objective, -1 for a maximised one.
    int32_t sign = 1;
    // Work since the move last reset it: one unit per decision set, 2n per
    // gradient, 2 per first and 4 per second directional derivative. The
    // strategy scores divide by it.
    uint64_t evaluations = 0;
    // The same work since the context was built, never reset.
    uint64_t totalEvaluations = 0;
    // Reference value of the move and value of its latest trial.
    double f0 = 0.0;
    double f1 = 0.0;
    std::vector<double> x, xPrev;
    std::vector<double> g, gPrev, gNew;
    double maxAbsG = 0.0;
    double normG2 = 0.0;
    std::vector<double> d, dPrev;
    double maxAbsD = 0.0;
    double normD2 = 0.0;
    bool hasPreviousDirection = false;
    // The diagonal of the scaling matrix of the BFGS move: the only part of
    // it that is ever written, so the only part kept.
    std::vector<double> H;
    // Pair memory: m pairs at most, k stored, oldest first.
    uint32_t m = 3;
    uint32_t k = 0;
    std::vector<std::vector<double>> Y, S;
    std::vector<double> rho, alpha, beta;

private:
    double lowerBound(uint32_t node) const;
    double upperBound(uint32_t node) const;
    // The float decisions in class order, whatever the active list holds.
    std::vector<uint32_t> classOrder_;
};

}  // namespace tarvek
