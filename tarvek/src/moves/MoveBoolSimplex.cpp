#include "moves/MoveBoolSimplex.h"

#include "kernel/NodeKind.h"
#include "moves/PathBuilder.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/LpBuilder.h"

namespace tarvek {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

}  // namespace

MoveBoolPathSimplex::MoveBoolPathSimplex(uint32_t size, uint32_t moveRate, uint32_t percent, LpBuilder* builder,
                                         PathBuilder* paths)
    : MoveLpGuided(moveRate, builder), pathBuilder(paths), k(size), targetingPercent(percent) {
    name_ = formatMoveName(k, "BoolPathSimplex");
}

bool MoveBoolPathSimplex::perform() {
    PathBuilder& p = *pathBuilder;
    int32_t dir = 1;
    decision = p.start(*this, targetingPercent, dir);
    if (decision == kNone) return false;
    lpBuilder->freeDecision(decision);
    double coef = 0.0;
    sum = p.randomSumParent(kNone, decision, coef);
    if (sum == kNone) return false;
    delta = -coef * dir;
    for (uint32_t step = 1; step < k; ++step) {
        decision = p.bestOperand(sum, decision, delta > 0, coef, candidateDraws);
        if (decision == kNone) return false;
        delta /= coef;
        lpBuilder->freeDecision(decision);
        sum = p.randomSumParent(sum, decision, coef);
        if (sum == kNone) return false;
        delta = -coef * delta;
    }
    return solveFreed();
}

MoveBoolCycleSimplex::MoveBoolCycleSimplex(uint32_t size, uint32_t moveRate, uint32_t percent, LpBuilder* builder,
                                           PathBuilder* paths)
    : MoveLpGuided(moveRate, builder), pathBuilder(paths), k(size), targetingPercent(percent) {
    name_ = formatMoveName(k, "BoolCycleSimplex");
}

bool MoveBoolCycleSimplex::perform() {
    PathBuilder& p = *pathBuilder;
    int32_t dir = 1;
    decision = p.start(*this, targetingPercent, dir);
    if (decision == kNone) return false;
    p.clear();
    lpBuilder->freeDecision(decision);
    double c1 = 0.0;
    double c2 = 0.0;
    sum = p.randomSumParent(kNone, decision, c1);
    if (sum == kNone) return false;
    closingSum = p.randomSumParent(sum, decision, c2);
    if (closingSum == kNone) return false;
    delta = -c1 * dir;
    closingDelta = -c2 * dir;
    for (uint32_t step = 2; step < k; ++step) {
        double coef = 0.0;
        decision = p.bestOperand(sum, decision, delta > 0, coef, candidateDraws);
        if (decision == kNone) return false;
        delta /= coef;
        lpBuilder->freeDecision(decision);
        sum = p.randomSumParent(sum, decision, coef);
        if (sum == kNone) return false;
        delta = -coef * delta;
    }
    uint32_t inSum = kNone;
    uint32_t inClosing = kNone;
    if (!p.structure->findSharedOperand(seed(), sum, closingSum, delta > 0, closingDelta > 0, inSum, inClosing))
        return false;
    const uint32_t closing = dag().operand(closingSum, inClosing);
    delta /= dag().operandCoefficient(sum, inSum);
    // A boolean sum may hold other operands: only booleans are freed.
    if (dag().graph().kind[closing] == kindBoolean) lpBuilder->freeDecision(closing);
    return solveFreed();
}

MoveBoolPropagationSimplex::MoveBoolPropagationSimplex(LpBuilder* builder, uint32_t percent)
    : MoveLpGuided(1, builder), targetingPercent(percent) {
    name_ = "BoolPropSimplex";
}

bool MoveBoolPropagationSimplex::perform() {
    lpBuilder->selectRandomBoolDecisions(static_cast<int32_t>(sampleSize));
    return solveFreed();
}

}  // namespace tarvek
