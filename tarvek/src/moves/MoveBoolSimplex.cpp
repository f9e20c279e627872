/*
 * Specialises LP-guided moves to boolean decisions: the cycle move passes the boolean kind to its
 * base, while the propagation move has the shared builder select its random sample first and then
 * calls solveFreed to re-optimise it.
 */
#include "moves/MoveBoolSimplex.h"

#include "kernel/NodeKind.h"
#include "search/LpBuilder.h"

namespace tarvek {

MoveBoolCycleSimplex::MoveBoolCycleSimplex(uint32_t size, uint32_t moveRate, uint32_t percent, LpBuilder* builder,
                                           PathBuilder* paths)
    : MoveCycleSimplex(size, moveRate, percent, builder, paths, "BoolCycleSimplex", kindBoolean, 1) {}

MoveBoolPropagationSimplex::MoveBoolPropagationSimplex(LpBuilder* builder, uint32_t percent)
    : MoveLpGuided(1, builder), targetingPercent(percent) {
    name_ = "BoolPropSimplex";
}

bool MoveBoolPropagationSimplex::perform() {
    lpBuilder->selectRandomBoolDecisions(static_cast<int32_t>(sampleSize));
    return solveFreed();
}

}  // namespace tarvek
