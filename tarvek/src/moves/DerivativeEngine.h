#pragma once

#include <cstdint>
#include <utility>

#include "moves/DifferentiationVisitors.h"

namespace tarvek {

class ContinuousContext;
class Dag;

// Derivatives of the direction-adjusted objective with respect to the float
// decisions: the gradient by one reverse sweep (at the committed or the
// tentative values), the first or first and second derivative along one
// decision by a forward sweep, and central differences from trial
// evaluations. A sweep visits only the nodes between the decisions and the
// objective, rank by rank, and clears only what it touched.
class DerivativeEngine {
public:
    explicit DerivativeEngine(ContinuousContext& context);

    // g_j := the derivative along the float decision at class position j.
    void gradient();
    // The same at the tentative values, into gNew.
    void tentativeGradient();
    // The derivative along the float decision at class position k.
    double partialDerivative(uint32_t k);
    // The first and second derivatives along it.
    std::pair<double, double> partialDerivatives2(uint32_t k);
    // Difference quotient along one decision at value xk, f0 being the
    // committed objective: one-sided at a bound, central otherwise.
    double centralDifference(uint32_t node, double f0, double xk, double h);
    // Central-difference gradient over the active decisions into g; the
    // caller has read the point.
    void differenceGradient(double h);

    // The sweeps' storage (for tests and benchmarks).
    const DerivativeSweep& sweep() const { return sweep_; }

private:
    template <typename Visitor>
    void reverseSweep(Visitor& visitor, std::vector<double>& out);
    template <typename Visitor>
    void forwardSweep(Visitor& visitor, uint32_t k);
    // Schedules the parents of a node whose derivatives are final and hands
    // them to the sums among them.
    template <typename Visitor>
    void reach(Visitor& visitor, uint32_t node);

    Dag* dag_;
    ContinuousContext* context_;
    DerivativeSweep sweep_;
    NodeVisitorReverseAD reverse_;
    NodeVisitorTReverseAD tentativeReverse_;
    NodeVisitorForwardAD1 forward1_;
    NodeVisitorForwardAD2 forward2_;
};

}  // namespace tarvek
