/*
 * Runs the forward rules over a bound store of its own, which starts from the inferred bounds of
 * the boolean, integer and float decisions and from no other inferred bound.
 */
#include "preprocess/ProvenBounds.h"

#include "kernel/BModel.h"
#include "preprocess/BoundSweeps.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

ProvenBounds::ProvenBounds(Preprocessor& preprocessor) : store_(preprocessor.solver) {
    const BoundStore& inferred = preprocessor.boundStore;
    // Every expression may be undefined until the forward rules show it is not.
    store_.activeBits.assign(preprocessor.model.expressionCount(), true);
    // What was inferred for compound expressions is left behind, so the sweep derives their bounds
    // afresh.
    for (uint32_t d : preprocessor.model.decisions()) {
        const uint8_t op = preprocessor.model.record(d).op;
        if (op != QZ_OP_BOOL && op != QZ_OP_INT && op != QZ_OP_FLOAT) continue;
        store_.lowerBounds[d] = inferred.lower(d);
        store_.upperBounds[d] = inferred.upper(d);
        store_.markIfFixed(d);
    }
    ForwardSweep(store_, false).run(preprocessor.roots);
}

}  // namespace tarvek
