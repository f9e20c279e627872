#include "moves/FloatGradient.h"

#include <algorithm>
#include <cstring>

#include "kernel/Numeric.h"
#include "moves/ContinuousContext.h"
#include "moves/DerivativeEngine.h"
#include "moves/LineSearch.h"
#include "nodes/Dag.h"

namespace tarvek {

namespace {

// The first trial step after an improvement: a quadratic model's step for the
// same decrease along the new slope, at most 1.
double stepFromImprovement(double lastImprovement, double slope0) {
    return std::min(1.0, 1.5 * (-2 * lastImprovement / slope0));
}

}  // namespace

ContinuousMove::ContinuousMove(ContinuousContext* owner, const std::string& name)
    : Move(1, owner->dag, owner->seed), context(owner) {
    name_ = name;
    amplifiable = false;
}

bool ContinuousMove::keepsDecrease(MoveOutcome outcome) const {
    if (outcome != MoveOutcome::Improved && outcome != MoveOutcome::Accepted) return false;
    const uint32_t o = context->objective;
    return context->sign * dag_->doubleTValue(o) < context->sign * dag_->doubleValue(o);
}

bool ContinuousMove::fits(const ContinuousContext& context, uint64_t limit) {
    return ContinuousContext::applies(context.dag->graph()) && context.graphSize() <= limit;
}

// --- FloatGradient ---

bool FloatGradient::applies(const ContinuousContext& context) { return fits(context, 1100000); }

FloatGradient::FloatGradient(ContinuousContext* owner) : ContinuousMove(owner, "Gradient") {}

bool FloatGradient::perform() {
    ContinuousContext& c = *context;
    LineSearch& search = *c.lineSearch;
    c.evaluations = 0;
    c.readPoint();
    // One sweep serves the norms and the direction; with its non-finite
    // components neutralised, the slope g . d stays a number.
    c.derivativeEngine->gradient();
    c.gradientNorms();
    c.descentFromGradient();
    if (!(c.maxAbsD > 0)) return false;
    chosenSearch = LineSearch::bestIndex(search.searchScores);
    search.prepare();
    search.t0 = initialStep;
    search.t = lastImprovement > 0 ? stepFromImprovement(lastImprovement, search.slope0) : 1 / safeSqrt(c.normD2);
    switch (chosenSearch) {
        case 0: return search.expandingSearch();
        case 1: return search.armijoBacktracking();
        case 2: return search.wolfeBisection();
        default: return search.cubicSearch();
    }
}

void FloatGradient::recordOutcome(MoveOutcome outcome) {
    const bool decreased = keepsDecrease(outcome);
    Move::recordOutcome(outcome);
    ContinuousContext& c = *context;
    LineSearch& search = *c.lineSearch;
    search.recordScore(chosenSearch, search.searchScores);
    if (decreased) {
        c.f1 = c.committedObjective();
        search.recordScore(chosenSearch, search.searchScores);
        lastImprovement = c.f0 - c.f1;
        initialStep = search.t0;
    } else {
        lastImprovement = 0;
    }
}

// --- FloatDirectGradient ---

bool FloatDirectGradient::applies(const ContinuousContext& context) { return fits(context, 100000); }

FloatDirectGradient::FloatDirectGradient(ContinuousContext* owner) : FloatDirectGradient(owner, "DirectGradient") {}

FloatDirectGradient::FloatDirectGradient(ContinuousContext* owner, const std::string& name)
    : ContinuousMove(owner, name) {}

bool FloatDirectGradient::step() {
    ContinuousContext& c = *context;
    LineSearch& search = *c.lineSearch;
    c.readPoint();
    c.derivativeEngine->differenceGradient(h);
    c.gradientNorms();
    c.descentFromGradient();
    search.t0 = initialStep;
    if (c.maxAbsD > 0 && search.expandingSearch()) return true;
    h /= 1000;
    if (h < 1e-12) h = 1e-6;
    return false;
}

bool FloatDirectGradient::perform() { return step(); }

void FloatDirectGradient::recordOutcome(MoveOutcome outcome) {
    Move::recordOutcome(outcome);
    initialStep = context->lineSearch->t0;
}

// --- FloatDirectGradientSub ---

bool FloatDirectGradientSub::applies(const ContinuousContext& context) { return fits(context, UINT64_MAX); }

uint32_t FloatDirectGradientSub::windowSize(const ContinuousContext& context) {
    const uint64_t parts = std::max<uint64_t>(2, context.graphSize() / 50000);
    return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(2, context.n / parts), context.n));
}

FloatDirectGradientSub::FloatDirectGradientSub(ContinuousContext* owner)
    : FloatDirectGradient(owner, formatMoveName(windowSize(*owner), "DirectGradientSub")), K(windowSize(*owner)) {}

bool FloatDirectGradientSub::perform() {
    ContinuousContext& c = *context;
    c.coordinateWindow->advance(K);
    c.coordinateWindow->exchange();
    const bool found = step();
    c.active = c.n;
    c.coordinateWindow->exchange();
    return found;
}

// --- FloatConjugateGradient ---

bool FloatConjugateGradient::applies(const ContinuousContext& context) { return fits(context, 991100000); }

FloatConjugateGradient::FloatConjugateGradient(ContinuousContext* owner)
    : ContinuousMove(owner, "ConjugateGradient"),
      gradientPoint_(owner->n, 0.0),
      gradient_(owner->n, 0.0),
      failedPoint_(owner->n, 0.0),
      failedGradient_(owner->n, 0.0),
      failedDirection_(owner->n, 0.0) {
    if (owner->Y.size() != owner->m) owner->initMemory();
}

bool FloatConjugateGradient::perform() {
    ContinuousContext& c = *context;
    c.readPoint();
    normStep_ = false;
    const bool steepest = !c.hasPreviousDirection && !hasImproved;
    if (steepest && repeatsFailedSteepestDescent()) {
        restoreFailedSteepestDescent();
        return false;
    }
    const bool found = search();
    failedSteepest_ = steepest && !found;
    if (failedSteepest_) keepFailedSteepestDescent();
    return found;
}

void FloatConjugateGradient::gradientAtPoint() {
    ContinuousContext& c = *context;
    if (hasGradient_ && std::memcmp(c.x.data(), gradientPoint_.data(), c.n * sizeof(double)) == 0) {
        std::copy_n(gradient_.begin(), c.n, c.g.begin());
        return;
    }
    c.derivativeEngine->gradient();
}

bool FloatConjugateGradient::quasiNewtonSearch() {
    ContinuousContext& c = *context;
    LineSearch& line = *c.lineSearch;
    c.lbfgsDirection();
    line.prepare();
    if (!(line.slope0 < 0)) return false;
    line.t = 1;
    return armijoStep() || unresolvedStep(1);
}

bool FloatConjugateGradient::armijoStep() {
    LineSearch& line = *context->lineSearch;
    if (!line.armijoBacktracking()) return false;
    if (line.showsDecrease()) return true;
    // A decrease within the values' rounding may be a step the wrong way:
    // the step judged by the gradient's norm decides instead.
    dag_->rollback();
    line.unresolved = true;
    return false;
}

bool FloatConjugateGradient::unresolvedStep(double first) {
    LineSearch& line = *context->lineSearch;
    if (!line.unresolved) return false;
    line.t = first;
    normStep_ = line.gradientNormSearch();
    return normStep_;
}

bool FloatConjugateGradient::search() {
    ContinuousContext& c = *context;
    LineSearch& line = *c.lineSearch;
    gradientAtPoint();
    c.gradientNorms();
    // With three pairs of its own kept steps the move takes the
    // limited-memory quasi-Newton step, which converges in far fewer steps
    // than the conjugate direction with a backtracking search; the conjugate
    // direction fills the memory and takes over when that step fails.
    if (c.k == c.m) {
        if (quasiNewtonSearch()) return true;
        c.k = 0;
    }
    c.conjugateDirectionFromGradient();
    line.prepare();
    if (!(line.slope0 < 0)) return false;
    // A step judged by the gradient's norm decreased nothing the objective
    // shows: the next one starts as after a failure.
    const double first = hasImproved && lastImprovement > 0 ? stepFromImprovement(lastImprovement, line.slope0)
                                                            : std::min(1.0, 1 / safeSqrt(c.normD2));
    if (!(first > 0)) return false;
    line.t = first;
    return armijoStep() || unresolvedStep(first);
}

bool FloatConjugateGradient::repeatsFailedSteepestDescent() const {
    const ContinuousContext& c = *context;
    if (!failedSteepest_ || c.active != c.n) return false;
    // Bitwise: a NaN never repeats, and -0 is not 0 to every operation.
    const double objective = c.committedObjective();
    return std::memcmp(&objective, &failedObjective_, sizeof objective) == 0 &&
           std::memcmp(c.x.data(), failedPoint_.data(), c.n * sizeof(double)) == 0;
}

void FloatConjugateGradient::keepFailedSteepestDescent() {
    const ContinuousContext& c = *context;
    const LineSearch& line = *c.lineSearch;
    std::copy_n(c.x.begin(), c.n, failedPoint_.begin());
    failedObjective_ = c.committedObjective();
    std::copy_n(c.g.begin(), c.n, failedGradient_.begin());
    std::copy_n(c.d.begin(), c.n, failedDirection_.begin());
    failedF0_ = c.f0;
    failedF1_ = c.f1;
    failedStep_ = line.t;
    failedSlope_ = line.slope0;
    failedNormD2_ = c.normD2;
    failedMaxAbsD_ = c.maxAbsD;
}

void FloatConjugateGradient::restoreFailedSteepestDescent() {
    ContinuousContext& c = *context;
    LineSearch& line = *c.lineSearch;
    // What the attempt would have left: its direction marked as computed
    // (the failure then clears the mark), its gradient, direction and values.
    c.hasPreviousDirection = true;
    std::copy_n(failedGradient_.begin(), c.n, c.g.begin());
    std::copy_n(failedDirection_.begin(), c.n, c.d.begin());
    c.f0 = failedF0_;
    c.f1 = failedF1_;
    line.t = failedStep_;
    line.slope0 = failedSlope_;
    c.normD2 = failedNormD2_;
    c.maxAbsD = failedMaxAbsD_;
}

void FloatConjugateGradient::recordOutcome(MoveOutcome outcome) {
    ContinuousContext& c = *context;
    const bool kept = outcome == MoveOutcome::Improved || outcome == MoveOutcome::Accepted;
    const bool progressed = keepsDecrease(outcome) || (normStep_ && kept);
    if (progressed) {
        // The gradient at the new point: the next attempt starts from it, and
        // with the step it makes the pair of the quasi-Newton memory.
        if (!normStep_) c.derivativeEngine->tentativeGradient();
        c.f1 = c.sign * dag_->doubleTValue(c.objective);
        for (uint32_t i = 0; i < c.n; ++i) gradientPoint_[i] = dag_->doubleTValue(c.floatDecision(i));
        std::copy_n(c.gNew.begin(), c.n, gradient_.begin());
        hasGradient_ = true;
        // storePair also rotates: the step's gradient and direction become
        // the previous ones of the conjugate direction.
        c.storePair();
        // A pair without positive curvature would make the quasi-Newton
        // direction an ascent one.
        if (!(c.rho[std::min(c.k, c.m) - 1] > 0)) c.k = 0;
    }
    Move::recordOutcome(outcome);
    if (progressed) {
        hasImproved = true;
        lastImprovement = c.f0 - c.f1;
    } else {
        lastImprovement = 0;
        hasImproved = false;
        c.hasPreviousDirection = false;
        c.k = 0;
    }
}

}  // namespace tarvek
