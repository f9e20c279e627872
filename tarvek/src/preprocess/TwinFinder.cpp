/*
 * Walks the constraints and joins the two decisions of each matching equality in a union-find held
 * in the preprocessor's representative table. Merging and bound unification go together, so the
 * surviving root carries what was known of both decisions. A last sweep over the decisions
 * flattens the links that later merges have left indirect.
 */
#include "preprocess/TwinFinder.h"

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundStore.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

TwinFinder::TwinFinder(Preprocessor& preprocessor) : preprocessor_(preprocessor), model_(preprocessor.model) {}

// Decisions that already have a pattern are left alone, and both operators must be the same, so a
// boolean is not merged with an integer.
bool TwinFinder::match(uint32_t e, uint32_t& a, uint32_t& b) const {
    const BoundStore& store = preprocessor_.boundStore;
    if (store.fixed(e) || model_.record(e).op != QZ_OP_EQ || model_.operandCount(e) != 2) return false;
    a = preprocessor_.representative[model_.operand(e, 0)];
    b = preprocessor_.representative[model_.operand(e, 1)];
    if (preprocessor_.patternTable[a] != nullptr || preprocessor_.patternTable[b] != nullptr) return false;
    const uint8_t op = model_.record(a).op;
    return op == model_.record(b).op && (op == QZ_OP_BOOL || op == QZ_OP_FLOAT || op == QZ_OP_INT);
}

uint32_t TwinFinder::find(uint32_t x) {
    const uint32_t root = preprocessor_.representativeOf(x);
    preprocessor_.mergeInto(x, root);
    preprocessor_.boundStore.unifyBounds(x, root);
    return root;
}

void TwinFinder::checkFixedPair(uint32_t e, uint32_t ra, uint32_t rb) {
    BoundStore& store = preprocessor_.boundStore;
    const bool doubleA = store.isDoubleStored(ra);
    const bool doubleB = store.isDoubleStored(rb);
    bool differ;
    // Two integer words are compared exactly; as soon as one side is a double, both are read as
    // doubles and compared with a tolerance.
    if (!doubleA && !doubleB) differ = store.lower(ra) != store.lower(rb);
    else differ = !approxEqual(store.lowerAsDouble(ra), store.lowerAsDouble(rb), kTolerance);
    if (differ) store.setUndefined(e);
}

uint32_t TwinFinder::run() {
    BoundStore& store = preprocessor_.boundStore;
    uint32_t count = 0;
    for (uint32_t e : model_.constraints()) {
        uint32_t a = 0;
        uint32_t b = 0;
        if (!match(e, a, b)) continue;
        const uint32_t ra = find(a);
        const uint32_t rb = find(b);
        // Equal roots mean that earlier twins already joined the pair, so only the constraint
        // itself is left to settle.
        if (ra != rb) {
            // A fixed root stays a root: its value is what the graph keeps.
            if (store.fixed(ra) && store.fixed(rb)) {
                checkFixedPair(e, ra, rb);
            } else if (!store.fixed(rb)) {
                preprocessor_.mergeInto(rb, ra);
                store.unifyBounds(rb, ra);
            } else {
                preprocessor_.mergeInto(ra, rb);
                store.unifyBounds(ra, rb);
            }
        }
        store.intersectInt(e, 1, 1);
        store.fixedBits.set(e);
        ++count;
    }
    preprocessor_.reportCount(count, " twins found.");
    if (count == 0) return 0;
    // Every decision points straight at its root, with the root's bounds.
    for (uint32_t d : model_.decisions()) {
        // With x == y and then w == x, y is linked to x and x to w; this step links y straight to
        // w.
        const uint32_t r = find(d);
        preprocessor_.mergeInto(d, r);
        store.unifyBounds(d, r);
    }
    return count;
}

}  // namespace tarvek
