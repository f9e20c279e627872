/*
 * Holds the steps that patterns share while building a replacement: ask for missing expressions,
 * look up finished nodes, hand over the result. nodeOfRepresentative throws when no node exists,
 * so a pattern calls it only after requestMissing has returned true. truncateAll stands apart and
 * works on plain values.
 */
#include "preprocess/DefiningPattern.h"

#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/ValueWord.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

void truncateAll(std::span<double> values) {
    for (double& v : values) v = truncate(v);
}

bool DefiningPattern::requestMissing(RewritingContext& context, std::span<const uint32_t> needed) {
    Preprocessor& preprocessor = context.preprocessor;
    bool ready = true;
    // The loop does not stop at the first miss, so one call requests everything still missing.
    for (uint32_t e : needed) {
        const uint32_t r = preprocessor.representativeOf(e);
        if (preprocessor.stateOf(r) == stateDone) continue;
        context.request(r);
        ready = false;
    }
    return ready;
}

uint32_t DefiningPattern::nodeOfRepresentative(RewritingContext& context, uint32_t e) {
    Preprocessor& preprocessor = context.preprocessor;
    const int32_t n = preprocessor.nodeOf(preprocessor.representativeOf(e));
    if (n < 0)
        throw kernelError(QZ_ERROR_INTERNAL, "No kernel node was built for ", context.model.expressionToString(e),
                          ", needed by the pattern of ", context.model.expressionToString(context.top().expression));
    return static_cast<uint32_t>(n);
}

void DefiningPattern::finishWithRoot(RewritingContext& context, uint32_t node) {
    context.dag.auxiliaryRoots.push_back(node);
    context.finish(node);
}

}  // namespace tarvek
