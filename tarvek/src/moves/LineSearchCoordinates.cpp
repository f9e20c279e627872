// The one-dimensional strategies of the coordinate-search moves: each tries
// new values of one decision at a time, committing every trial at once and
// keeping it when the objective improves.
#include <cmath>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "moves/ContinuousContext.h"
#include "moves/DerivativeEngine.h"
#include "moves/LineSearch.h"
#include "nodes/Dag.h"

namespace tarvek {

namespace {

constexpr uint32_t kExtraTrials = 15;
constexpr double kRestartStep = 0.1;

// A step divided by 5, back to the restart step once it is negligible.
void shrinkStep(double& step) {
    step /= 5;
    if (step < 1e-12) step = kRestartStep;
}

}  // namespace

double LineSearch::commitAt(double v) { return context->commitDecision(node, v); }

void LineSearch::improved(double f) {
    context->f0 = f;
    value = dag->doubleValue(node);  // the point reached, within the bounds
    expand();
}

void LineSearch::runStrategy(uint32_t strategy) {
    ContinuousContext& c = *context;
    const NodeClass& floats = dag->graph().floatDecisions;
    for (uint32_t i = 0; i < c.active; ++i) {
        node = c.decisions[i];
        position = static_cast<uint32_t>(floats.indexOf(node));
        value = dag->doubleValue(node);
        c.f0 = c.committedObjective();
        switch (strategy) {
            case 0: patternStep(); break;
            case 1: derivativeStep(); break;
            case 2: differenceStep(); break;
            case 3: threePointParabola(); break;
            default: newtonParabola(); break;
        }
    }
}

void LineSearch::patternStep() {
    ContinuousContext& c = *context;
    stepT = steps[position];
    double f = commitAt(value + stepT);
    if (f < c.f0) {
        improved(f);
        return;
    }
    f = commitAt(value - stepT);
    if (f < c.f0) {
        stepT = -stepT;
        improved(f);
        return;
    }
    commitAt(value);
    shrinkStep(steps[position]);
}

void LineSearch::derivativeStep() {
    ContinuousContext& c = *context;
    stepT = -0.99 * c.derivativeEngine->partialDerivative(position);
    // No step along a vanishing or undefined derivative.
    if (!std::isfinite(stepT) || std::fabs(stepT) <= 1e-12) return;
    c.f1 = commitAt(value + stepT);
    if (c.f1 < c.f0) improved(c.f1);
    else shrink();
}

void LineSearch::differenceStep() {
    ContinuousContext& c = *context;
    const double s = steps[position];
    const double above = commitAt(value + s);
    const double below = commitAt(value - s);
    stepT = c.f0 > above || c.f0 > below ? -0.99 * (above - below) / (2 * s) : 0.0;
    if (!std::isfinite(stepT) || std::fabs(stepT) < 1e-12) {
        commitAt(value);
        shrinkStep(steps[position]);
        return;
    }
    c.f1 = commitAt(value + stepT);
    if (c.f1 < c.f0) improved(c.f1);
    else shrink();
}

void LineSearch::bracket(double w) {
    low = doubleMax(value - w, dag->lowerBoundAsDouble(node));
    high = doubleMin(value + w, dag->upperBoundAsDouble(node));
}

void LineSearch::threePointParabola() {
    ContinuousContext& c = *context;
    const double w = widths[position];
    bracket(w);
    double mid = (low + high) / 2;
    const double tol = w * 1e-6;
    double fl;
    double fm;
    double fh;
    if (std::fabs(value - low) < tol) {
        fl = c.f0;
        fm = commitAt(mid);
        fh = commitAt(high);
    } else if (std::fabs(value - high) < tol) {
        fh = c.f0;
        fm = commitAt(mid);
        fl = commitAt(low);
    } else {
        mid = value;
        fm = c.f0;
        fh = commitAt(high);
        fl = commitAt(low);
    }
    // The parabola pa x^2 + pb x + pc through the three points.
    pa = ((low - mid) * (fh - fm) - (fl - fm) * (high - mid)) /
         ((high * high - mid * mid) * (low - mid) - (low * low - mid * mid) * (high - mid));
    pb = (fh - fm - pa * (high * high - mid * mid)) / (high - mid);
    pc = fm - (pa * mid + pb) * mid;
    tryParabolaMinimum();
}

void LineSearch::newtonParabola() {
    ContinuousContext& c = *context;
    bracket(widths[position]);
    // The second-order Taylor parabola at the current value.
    const auto [first, second] = c.derivativeEngine->partialDerivatives2(position);
    pa = second / 2;
    pb = first - 2 * pa * value;
    tryParabolaMinimum();
}

void LineSearch::tryParabolaMinimum() {
    ContinuousContext& c = *context;
    const double xs = parabolaMinimum();
    c.f1 = commitAt(xs);
    stepT = (xs - value) / 2;
    if (c.f1 < c.f0) {
        improved(c.f1);
        return;
    }
    const double range = context->decisionRange(position);
    widths[position] /= 2;
    if (widths[position] < 0.001 * range) widths[position] = range;
    shrink();
}

double LineSearch::parabolaMinimum() const {
    if (pa > 0) return doubleMax(doubleMin(-pb / (2 * pa), high), low);
    // Concave or flat: the better end of the bracket.
    return pa * low * low + pb * low < pa * high * high + pb * high ? low : high;
}

void LineSearch::expand() {
    ContinuousContext& c = *context;
    const double lower = dag->lowerBoundAsDouble(node);
    const double upper = dag->upperBoundAsDouble(node);
    for (uint32_t j = 0; j < kExtraTrials; ++j) {
        // Pinned at a bound: no further trial can move the decision.
        if (doubleMin(doubleMax(lower, value + stepT), upper) == dag->doubleValue(node)) return;
        const double f = commitAt(value + stepT);
        if (!(f <= c.f0)) {
            // Back to the last point that did not worsen.
            commitAt(j == 0 ? value : value + stepT / 2);
            return;
        }
        c.f0 = f;
        stepT *= 2;
    }
}

void LineSearch::shrink() {
    ContinuousContext& c = *context;
    for (uint32_t j = 0; j < kExtraTrials; ++j) {
        const double f = commitAt(value + stepT);
        if (f < c.f0) {
            c.f0 = f;
            return;
        }
        stepT /= 2;
    }
    commitAt(value);
}

}  // namespace tarvek
