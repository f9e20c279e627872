#include "moves/LineSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/Numeric.h"
#include "moves/ContinuousContext.h"
#include "moves/DerivativeEngine.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Sufficient-decrease and curvature constants of the Wolfe conditions.
constexpr double kDecrease = 1e-4;
constexpr double kCurvature = 0.96;
constexpr uint32_t kTrials = 30;
// The relative spacing of the objective's values (truncate keeps 37 of the
// 52 fraction bits).
constexpr double kObjectiveResolution = 0x1p-37;
// Four units of that spacing: the rounding a sum of truncated terms carries.
constexpr double kObjectiveNoise = 0x1p-35;
// The bracketing searches give up once the lower end of the bracket passes
// the largest double below 1e9.
const double kLargestLow = std::nextafter(1e9, 0.0);

}  // namespace

LineSearch::LineSearch(ContinuousContext& owner)
    : dag(owner.dag),
      context(&owner),
      widths(owner.n),
      steps(owner.n, 0.1),
      strategyScores(kStrategies, kInfinity),
      searchScores(kSearches, kInfinity) {
    for (uint32_t k = 0; k < owner.n; ++k) widths[k] = owner.decisionRange(k);
}

void LineSearch::prepare() {
    ContinuousContext& c = *context;
    c.f0 = c.committedObjective();
    slope0 = 0.0;
    for (uint32_t i = 0; i < c.n; ++i) slope0 += c.g[i] * c.d[i];
}

double LineSearch::trial() {
    context->f1 = context->propagateTrial();
    return context->f1;
}

bool LineSearch::sufficientDecrease() const { return context->f1 <= context->f0 + t * kDecrease * slope0; }

bool LineSearch::curvatureHolds() {
    ContinuousContext& c = *context;
    c.derivativeEngine->tentativeGradient();
    slopeT = 0.0;
    for (uint32_t i = 0; i < c.n; ++i) slopeT -= c.g[i] * c.gNew[i];
    return slopeT >= kCurvature * slope0;
}

bool LineSearch::expandingSearch() {
    ContinuousContext& c = *context;
    c.f0 = c.committedObjective();
    t0 *= 10000;
    for (uint32_t pass = 0; pass < 5; ++pass) {
        uint32_t improving = 0;
        while (improving < kTrials) {
            c.applyStep(t0);
            c.f1 = c.evaluateTentative();
            if (!(c.f1 < c.f0)) break;  // a NaN trial improves nothing
            c.f0 = c.f1;
            t0 *= 2;
            ++improving;
        }
        if (improving > 0) {
            // The last improving step, also when every trial of the pass improved.
            t0 /= 2;
            c.applyStep(t0);
            return true;
        }
        t0 /= 1000;
    }
    baseStep /= 1000;
    if (baseStep < 1e-8) baseStep = 0.1;
    t0 = baseStep / c.maxAbsD;
    return false;
}

bool LineSearch::armijoBacktracking() {
    ContinuousContext& c = *context;
    // The smallest decrease of the objective that a trial can show: its
    // values are truncated to 37 significant bits.
    const double resolution = std::fabs(c.f0) * kObjectiveResolution;
    unresolved = false;
    for (uint32_t j = 0; j < kTrials; ++j) {
        c.applyStep(t);
        trial();
        if (sufficientDecrease()) return true;
        dag->rollback();
        t /= 2;
        // A step whose first-order decrease is below the resolution cannot
        // show one, nor can any shorter step: near a stationary point the
        // remaining halvings would only compare rounding.
        if (slope0 < 0 && -slope0 * t < resolution) {
            unresolved = true;
            return false;
        }
    }
    return false;
}

bool LineSearch::showsDecrease() const {
    return context->f0 - context->f1 > std::fabs(context->f0) * kObjectiveNoise;
}

bool LineSearch::gradientNormSearch() {
    ContinuousContext& c = *context;
    // Few halvings: the search runs where a unit quasi-Newton step or a short
    // gradient step is about right, and each trial costs a gradient.
    constexpr uint32_t kHalvings = 4;
    // The objective's values carry rounding of a few units of their last
    // kept bit: a trial within them is no rise.
    const double noise = std::fabs(c.f0) * kObjectiveNoise;
    for (uint32_t j = 0; j < kHalvings; ++j) {
        c.applyStep(t);
        if (trial() <= c.f0 + noise) {
            c.derivativeEngine->tentativeGradient();
            double norm2 = 0.0;
            for (uint32_t i = 0; i < c.active; ++i) {
                if (std::isfinite(c.gNew[i])) norm2 += c.gNew[i] * c.gNew[i];
            }
            if (norm2 < c.normG2) return true;
        }
        dag->rollback();
        t /= 2;
    }
    return false;
}

template <typename Next>
bool LineSearch::bracketSearch(Next next) {
    ContinuousContext& c = *context;
    double lo = 0.0;
    double hi = kInfinity;
    double best = c.f0;
    double bestT = 0.0;
    for (uint32_t j = 0; j < kTrials; ++j) {
        c.applyStep(t);
        if (hi - lo < 1e-9) return true;
        if (lo > kLargestLow) return false;
        if (trial() < best) {
            best = c.f1;
            bestT = t;
        }
        if (next(lo, hi)) return true;
        dag->rollback();
    }
    if (!(best < c.f0)) return false;
    t = bestT;
    c.f1 = best;
    c.applyStep(t);
    return true;
}

bool LineSearch::wolfeBisection() {
    return bracketSearch([this](double& lo, double& hi) {
        if (sufficientDecrease()) {
            if (curvatureHolds()) return true;
            lo = t;
            t = std::isinf(hi) ? 2 * lo : (lo + hi) / 2;
        } else {
            hi = t;
            t = (lo + hi) / 2;
        }
        return false;
    });
}

bool LineSearch::cubicSearch() {
    ContinuousContext& c = *context;
    // The previous trial: step, value, slope.
    double tp = 0.0;
    double fp = c.f0;
    double sp = slope0;
    return bracketSearch([&](double& lo, double& hi) {
        c.derivativeEngine->tentativeGradient();
        slopeT = 0.0;
        for (uint32_t i = 0; i < c.n; ++i) slopeT -= c.g[i] * c.gNew[i];
        // Minimiser of the cubic through the previous and the current trial.
        const double d1 = slopeT + sp - 3 * (c.f1 - fp) / (t - tp);
        double d2 = safeSqrt(doubleMax(d1 * d1 - slopeT * sp, 0.0));
        if (!(t - tp > 0)) d2 = -d2;
        const double tc = t + (d1 + d2 - slopeT) / (sp - slopeT + 2 * d2);
        tp = t;
        fp = c.f1;
        sp = slopeT;
        if (!sufficientDecrease()) {
            hi = t;
            const double w = 0.2 * (t - lo);
            t = std::isnan(tc) ? (lo + t) / 2 : doubleMax(doubleMin(tc, t - w), lo + w);
            return false;
        }
        if (slopeT >= kCurvature * slope0) return true;
        lo = t;
        if (std::isnan(tc)) t = std::isinf(hi) ? 2 * t : (t + hi) / 2;
        else t = doubleMax(tc, 1.2 * t);
        return false;
    });
}

void LineSearch::recordScore(uint32_t index, std::vector<double>& scores) {
    ContinuousContext& c = *context;
    const double r = (c.f0 - c.f1) / (std::fabs(c.f0) + std::fabs(c.f1));
    double score;
    if (!(c.f0 == 0.0 && c.f1 == 0.0) && (r >= 1e-16 || std::isnan(r))) {
        // Work is counted from 1: an attempt that did none scores its whole decrease.
        score = r / static_cast<double>(std::max<uint64_t>(c.evaluations, 1));
    } else {
        score = static_cast<double>(static_cast<float>(randomUnit(*c.seed))) * 1e-16;
    }
    scores[index] = score;
}

uint32_t LineSearch::bestIndex(const std::vector<double>& scores) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < scores.size(); ++i) {
        if (scores[i] > scores[best]) best = i;
    }
    return best;
}

}  // namespace tarvek
