/*
 * Computes derivatives of the objective, multiplied by the context's sign, either by a sweep
 * through the node graph or by trial evaluations. Each sweeping method hands a visitor to one
 * template: reverseSweep goes from the objective's rank down to 1 and then reads the adjoints of
 * all float decisions, while forwardSweep goes from one seeded decision up to the objective. The
 * sweeps share the single sweep_ store, so results are read first and the store is cleared before
 * the next sweep begins. The difference methods leave sweep_ alone and move decisions instead.
 */
#include "moves/DerivativeEngine.h"

#include <cmath>
#include <limits>
#include <span>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "moves/ContinuousContext.h"
#include "nodes/Dag.h"

namespace tarvek {

DerivativeEngine::DerivativeEngine(ContinuousContext& context)
    : dag_(context.dag),
      context_(&context),
      sweep_(context.dag->graph()),
      reverse_(*context.dag, sweep_),
      tentativeReverse_(*context.dag, sweep_),
      forward1_(*context.dag, sweep_),
      forward2_(*context.dag, sweep_) {}

template <typename Visitor>
void DerivativeEngine::reverseSweep(Visitor& visitor, std::vector<double>& out) {
    ContinuousContext& c = *context_;
    c.count(2 * uint64_t{c.n});
    const DagFixedFields& g = dag_->graph();
    sweep_.schedule(c.objective);
    // The sign enters with the seed, so the results need no later factor; the forward methods
    // multiply by it at the end instead. With sign -1 and objective 3x, x receives -3.
    sweep_.first[c.objective] = c.sign;
    // Operands rank below their users, so a rank's queue is complete when
    // its turn comes. Rank 0 holds the decisions and constants, which pass
    // nothing on.
    for (uint32_t r = g.rank[c.objective]; r >= 1; --r) {
        const std::vector<uint32_t>& queue = sweep_.queues[r];
        for (size_t q = 0; q < queue.size(); ++q) {
            const uint32_t node = queue[q];
            dag_->node(node).accept(*dag_, visitor, node);
        }
    }
    // Read before clear, which zeroes the adjoints. A decision the sweep did not reach still holds
    // 0, so out needs no separate reset.
    for (uint32_t j = 0; j < c.n; ++j) out[j] = sweep_.first[c.floatDecision(j)];
    sweep_.clear();
}

template <typename Visitor>
void DerivativeEngine::reach(Visitor& visitor, uint32_t node) {
    const DagFixedFields& g = dag_->graph();
    const std::span<const uint32_t> parents = g.successorsOf(node);
    const std::span<const uint32_t> positions = g.successorPositionsOf(node);
    for (size_t j = 0; j < parents.size(); ++j) {
        sweep_.schedule(parents[j]);
        if (visitor.accumulates(parents[j])) visitor.accumulate(parents[j], positions[j], node);
    }
}

template <typename Visitor>
void DerivativeEngine::forwardSweep(Visitor& visitor, uint32_t k) {
    const DagFixedFields& g = dag_->graph();
    const uint32_t seed = context_->floatDecision(k);
    sweep_.first[seed] = 1.0;
    // The seed is recorded but not queued, since the loop starts one rank above it. Without this
    // its 1.0 would survive clear and leak into the next sweep.
    sweep_.touch(seed);
    reach(visitor, seed);
    // Every operand of a node ranks below it: when a rank is visited, all
    // the derivatives its nodes read are final.
    const uint32_t top = g.rank[context_->objective];
    // reach may also queue parents ranked above the objective. They are not visited, yet clear
    // still resets them because schedule recorded them.
    for (uint32_t r = g.rank[seed] + 1; r <= top; ++r) {
        const std::vector<uint32_t>& queue = sweep_.queues[r];
        for (size_t q = 0; q < queue.size(); ++q) {
            const uint32_t node = queue[q];
            dag_->node(node).accept(*dag_, visitor, node);
            reach(visitor, node);
        }
    }
}

void DerivativeEngine::gradient() { reverseSweep(reverse_, context_->g); }

void DerivativeEngine::tentativeGradient() { reverseSweep(tentativeReverse_, context_->gNew); }

double DerivativeEngine::partialDerivative(uint32_t k) {
    context_->count(2);
    forwardSweep(forward1_, k);
    const double d = context_->sign * sweep_.first[context_->objective];
    sweep_.clear();
    return d;
}

std::pair<double, double> DerivativeEngine::partialDerivatives2(uint32_t k) {
    context_->count(4);
    forwardSweep(forward2_, k);
    const uint32_t o = context_->objective;
    const std::pair<double, double> d{context_->sign * sweep_.first[o], context_->sign * sweep_.second[o]};
    sweep_.clear();
    return d;
}

double DerivativeEngine::centralDifference(uint32_t node, double f0, double xk, double h) {
    ContinuousContext& c = *context_;
    if (xk + h > dag_->upperBoundAsDouble(node)) {
        c.setDecision(node, xk - h);
        return (f0 - c.evaluateTentative()) / h;
    }
    if (xk - h < dag_->lowerBoundAsDouble(node)) {
        c.setDecision(node, xk + h);
        return (c.evaluateTentative() - f0) / h;
    }
    c.setDecision(node, xk - h);
    const double below = c.evaluateTentative();
    c.setDecision(node, xk + h);
    const double above = c.evaluateTentative();
    return (above - below) / (2 * h);
}

void DerivativeEngine::differenceGradient(double h) {
    ContinuousContext& c = *context_;
    const double f0 = c.committedObjective();
    // The step grows with the point's scale: that of its smallest coordinate.
    double smallest = std::numeric_limits<double>::infinity();
    for (uint32_t i = 0; i < c.active; ++i) smallest = doubleMin(smallest, std::fabs(c.x[i]));
    // For x = (3, -0.5) and h = 1e-6 the smallest magnitude is 0.5 and the step 1.5e-6; the added
    // 1 keeps the step from vanishing when a coordinate is 0.
    const double step = (smallest + 1) * h;
    for (uint32_t i = 0; i < c.active; ++i) c.g[i] = centralDifference(c.decisions[i], f0, c.x[i], step);
}

}  // namespace tarvek
