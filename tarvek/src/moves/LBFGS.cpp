/*
 * Two quasi-Newton moves over the shared context: perform reads the point, sets a direction and
 * runs a line search, and recordOutcome updates the method's memory before the base class handles
 * the outcome. LBFGS keeps that memory in the context, BFGS in the diagonal H and hasStep.
 */
#include "moves/LBFGS.h"

#include "kernel/Numeric.h"
#include "moves/ContinuousContext.h"
#include "moves/DerivativeEngine.h"
#include "moves/LineSearch.h"
#include "nodes/Dag.h"

namespace tarvek {

namespace {

std::string quasiNewtonName(const ContinuousContext& context) { return formatMoveName(context.m, "steps L-BFGS"); }

}  // namespace

// --- LBFGS ---

bool LBFGS::applies(const ContinuousContext& context) { return fits(context, 991000000); }

LBFGS::LBFGS(ContinuousContext* owner) : ContinuousMove(owner, quasiNewtonName(*owner)) { owner->initMemory(); }

bool LBFGS::perform() {
    ContinuousContext& c = *context;
    LineSearch& search = *c.lineSearch;
    c.readPoint();
    c.lbfgsDirection();
    search.prepare();
    // Written as a negation so that a NaN slope is refused too.
    if (!(search.slope0 < 0)) return false;
    search.t = 1;
    return search.armijoBacktracking();
}

void LBFGS::recordOutcome(MoveOutcome outcome) {
    ContinuousContext& c = *context;
    if (keepsDecrease(outcome)) {
        // The gradient and the pair need the tentative values, so both come before
        // Move::recordOutcome.
        c.derivativeEngine->tentativeGradient();
        c.storePair();
    } else {
        c.k = 0;
    }
    Move::recordOutcome(outcome);
}

// --- BFGS ---

bool BFGS::applies(const ContinuousContext& context) { return fits(context, 1000000) && context.n <= 1000; }

BFGS::BFGS(ContinuousContext* owner) : ContinuousMove(owner, quasiNewtonName(*owner)) { owner->sizeMatrix(); }

bool BFGS::perform() {
    ContinuousContext& c = *context;
    LineSearch& search = *c.lineSearch;
    c.readPoint();
    if (hasStep) {
        c.scaledDirection();
        search.prepare();
        if (!(search.slope0 < 0)) return false;
        search.t = 1;
        return search.cubicSearch();
    }
    c.steepestDescent();
    if (!(c.maxAbsD > 0)) return false;
    search.t0 = 1 / safeSqrt(c.normD2);
    if (!search.expandingSearch()) return false;
    // expandingSearch leaves t0 at the accepted step, not the starting one: normD2 16 starts t0 at
    // 0.25, the first trial is 2500, and if only 2.5 improves, H is filled with 2.5.
    for (double& h : c.H) h = search.t0;
    return true;
}

void BFGS::recordOutcome(MoveOutcome outcome) {
    hasStep = keepsDecrease(outcome);
    Move::recordOutcome(outcome);
}

}  // namespace tarvek
