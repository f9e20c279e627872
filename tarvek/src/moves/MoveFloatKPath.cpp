/*
 * Runs four chain moves that differ in number type and in whether the chain is open or closed. In
 * each, the PathBuilder first builds the chain into its entries, the move then asks it for the
 * largest step, and the builder applies that step to the whole chain. Building has to come first,
 * since the step limits are read from the chain just built.
 */
#include "moves/MoveFloatKPath.h"

#include <cmath>

#include "kernel/Numeric.h"
#include "moves/PathBuilder.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"

namespace tarvek {

// The move shares the dag and seed of its builder, which is told the chain length here, ahead of
// any perform.
MoveNumericChain::MoveNumericChain(uint32_t size, uint32_t moveRate, uint32_t percent, PathBuilder* builder,
                                   uint32_t draws, const char* baseName)
    : Move(moveRate, builder->dag, builder->structure->seed),
      pathBuilder(builder),
      k(size),
      targetingPercent(percent),
      candidateDraws(draws) {
    name_ = formatMoveName(k, baseName);
    builder->reserve(k);
}

MoveFloatKPath::MoveFloatKPath(uint32_t size, uint32_t moveRate, uint32_t percent, PathBuilder* builder)
    : MoveNumericChain(size, moveRate, percent, builder, 4, "MoveFloatKPath") {}

bool MoveFloatKPath::perform() {
    PathBuilder& p = *pathBuilder;
    if (!p.buildPath(*this, k, targetingPercent, candidateDraws)) return false;
    const PathEntry first = p.entries.front();
    const PathEntry last = p.entries.back();
    // Sums inside the path are compensated by the next decision, so slack is asked for the two end
    // decisions alone.
    double t = doubleMin(p.maxStepToBounds(), p.maxStepBySlack(first.decision, first.factor));
    t = doubleMin(t, p.maxStepBySlack(last.decision, last.factor));
    if (t == 0.0 || std::isnan(t)) return false;
    // Nothing limits the path: a step of normal size.
    if (std::isinf(t)) t = std::fabs(static_cast<double>(randomGaussian(*seed_)));
    return p.applyFloatStep(*this, t);
}

MoveFloatKCycle::MoveFloatKCycle(uint32_t size, uint32_t moveRate, uint32_t percent, PathBuilder* builder)
    : MoveNumericChain(size, moveRate, percent, builder, 1, "MoveFloatCycle") {}

bool MoveFloatKCycle::perform() {
    PathBuilder& p = *pathBuilder;
    if (!p.buildCycle(*this, k, targetingPercent)) return false;
    const double t = p.maxStepToBounds();
    // A closed chain has no open end, so no slack is consulted. Unlike the open path, a step
    // without limit is refused here and not replaced by a random one.
    if (!std::isfinite(t) || t <= 0.0) return false;
    return p.applyFloatStep(*this, t);
}

MoveIntKPath::MoveIntKPath(uint32_t size, uint32_t moveRate, uint32_t percent, PathBuilder* builder)
    : MoveNumericChain(size, moveRate, percent, builder, 4, "MoveIntKPath") {}

bool MoveIntKPath::perform() {
    PathBuilder& p = *pathBuilder;
    if (!p.buildPath(*this, k, targetingPercent, candidateDraws)) return false;
    const PathEntry first = p.entries.front();
    const PathEntry last = p.entries.back();
    // An undefined step, being the smallest word, survives both minimums and is caught by the test
    // below. Infinity remains only if all three limits are infinite: limits of 7, infinity and 3
    // give 3.
    int64_t t = p.maxIntStepToBounds();
    t = std::min(t, p.maxIntStepBySlack(first.decision, first.factor));
    t = std::min(t, p.maxIntStepBySlack(last.decision, last.factor));
    // The undefined step is the smallest word; an unbounded one is no step.
    if (t < 1 || t == kIntPlusInfinity) return false;
    return p.applyIntStep(*this, t);
}

MoveIntKCycle::MoveIntKCycle(uint32_t size, uint32_t moveRate, uint32_t percent, PathBuilder* builder)
    : MoveNumericChain(size, moveRate, percent, builder, 1, "MoveIntCycle") {}

bool MoveIntKCycle::perform() {
    PathBuilder& p = *pathBuilder;
    if (!p.buildCycle(*this, k, targetingPercent)) return false;
    // The undefined step falls under t < 1 as well.
    const int64_t t = p.maxIntStepToBounds();
    if (t < 1 || t == kIntPlusInfinity) return false;
    return p.applyIntStep(*this, t);
}

}  // namespace tarvek
