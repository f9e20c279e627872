// The bound inference passes of the preprocessor: which expressions must be
// defined, and which bounds every expression can take, before any
// structural rewriting.
#include "preprocess/BoundSweeps.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

void Preprocessor::inferNaNs() { RequiredMarker(boundStore).markFromConstraints(); }

void Preprocessor::computeBounds(bool markFixed) {
    ForwardSweep sweep(boundStore, markFixed);
    // An empty order walks again, which visits nothing again.
    if (!forwardOrder_.empty())
        sweep.replay(forwardOrder_);
    else
        sweep.run(roots, &forwardOrder_);
}

void Preprocessor::inferBoundsFromConstraints() {
    BackwardSweep sweep(boundStore);
    sweep.seedConstraints();
    sweep.run();
}

void Preprocessor::markObjectives() { RequiredMarker(boundStore).markFromObjectives(); }

void Preprocessor::inferBoundsFromObjectives() {
    BackwardSweep sweep(boundStore);
    sweep.seedObjectives();
    sweep.run();
}

}  // namespace tarvek
