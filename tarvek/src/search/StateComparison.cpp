/*
 * Ranks a Dag's tentative state against a reference, and tests the committed values of single
 * nodes. Violations are ranked by one walk, compareViolationRecords, whose sign isStateWorse and
 * isStateBetter read in opposite ways. For objectives and lower bounds the node's type decides
 * whether the stored word is compared as it is or decoded to a double first.
 */
#include "search/StateComparison.h"

#include <cmath>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"

namespace tarvek {

namespace {

// +1 when a ranks above b (worse for a "worse" walk), -1 below, 0 equal.
template <typename T>
int order(T a, T b) {
    // With a NaN both comparisons are false, so the result is 0, the same as for equal values.
    return a > b ? 1 : (a < b ? -1 : 0);
}

bool isDoubleObjective(const Dag& dag, uint32_t node) { return dag.type(node) == valueDouble; }

}  // namespace

// The lexicographic walk. Doubles compare exactly, and a NaN on either side
// decides nothing.
int compareViolationRecords(const ViolationCounter& t, const ViolationCounter& r) {
    if (int c = order(t.nbViolatedFamilies, r.nbViolatedFamilies)) return c;
    if (int c = order(t.nbViolatedEqualities, r.nbViolatedEqualities)) return c;
    // The counts are equal here, so testing t alone speaks for both records. With two violated
    // equalities on each side and integer totals of 5 and 3 the result is 1, even if t violates
    // fewer constraints.
    if (t.nbViolatedEqualities != 0) {
        if (int c = order(t.eqIntViolation, r.eqIntViolation)) return c;
        return order(t.eqDoubleViolation, r.eqDoubleViolation);
    }
    if (int c = order(t.nbViolatedConstraints, r.nbViolatedConstraints)) return c;
    if (int c = order(t.nbViolatedExpressions, r.nbViolatedExpressions)) return c;
    if (t.nbViolatedExpressions == 0) return 0;
    if (int c = order(t.intViolation, r.intViolation)) return c;
    return order(t.doubleViolation, r.doubleViolation);
}

bool isObjectiveWorse(const Dag& dag, uint32_t i, int64_t reference) {
    const DagFixedFields& g = dag.graph();
    const uint32_t o = g.objectives[i];
    const int32_t d = g.directions[i];
    if (!isDoubleObjective(dag, o)) {
        const int64_t t = dag.tValue(o);
        // Direction 0 minimizes and 1 maximizes; with another direction an objective is neither
        // worse nor better.
        return (d == 0 && t > reference) || (d == 1 && t < reference);
    }
    // An objective that is not a finite number (undefined, or a sum that
    // overflowed on the way to an unbounded side) has no value: worse than
    // any finite one, better than none.
    const double t = wordToDouble(dag.tValue(o));
    const double r = wordToDouble(reference);
    if (!std::isfinite(t) || !std::isfinite(r)) return !std::isfinite(t) && std::isfinite(r);
    // The strict comparison and the tolerance test must both hold, so two values within the
    // tolerance are neither worse nor better.
    if (d == 0) return t > r && !approxEqual(t, r, kTolerance);
    if (d == 1) return t < r && !approxEqual(t, r, kTolerance);
    return false;
}

bool isObjectiveBetter(const Dag& dag, uint32_t i, int64_t reference) {
    const DagFixedFields& g = dag.graph();
    const uint32_t o = g.objectives[i];
    const int32_t d = g.directions[i];
    if (!isDoubleObjective(dag, o)) {
        const int64_t t = dag.tValue(o);
        return (d == 0 && t < reference) || (d == 1 && t > reference);
    }
    const double t = wordToDouble(dag.tValue(o));
    const double r = wordToDouble(reference);
    // Mirrors the test in isObjectiveWorse: with two non-finite values both functions return
    // false, so they rank equal, even plus against minus infinity.
    if (!std::isfinite(t) || !std::isfinite(r)) return std::isfinite(t) && !std::isfinite(r);
    if (d == 0) return t < r && !approxEqual(t, r, kTolerance);
    if (d == 1) return t > r && !approxEqual(t, r, kTolerance);
    return false;
}

bool isStateWorse(const Dag& dag, const ViolationCounter& reference) {
    return compareViolationRecords(dag.tentativeViolations(), reference) > 0;
}

bool isStateBetter(const Dag& dag, const ViolationCounter& reference) {
    return compareViolationRecords(dag.tentativeViolations(), reference) < 0;
}

bool isNodeViolated(Dag& dag, uint32_t i) {
    if (dag.level(i) != 0 || !dag.propagation().isCounted(i)) return false;
    return dag.node(i).isValueViolated(dag, i);
}

bool isBelowLowerBound(const Dag& dag, uint32_t i) {
    const uint8_t type = dag.type(i);
    if (type == valueDouble) {
        const double v = wordToDouble(dag.value(i));
        const double lower = wordToDouble(dag.lowerBound(i));
        return v < lower && !approxEqual(v, lower, kTolerance);
    }
    // Booleans and integers compare exactly, without the tolerance used for doubles; a node of
    // another type reports false.
    if (type == valueBoolean || type == valueInteger) return dag.value(i) < dag.lowerBound(i);
    return false;
}

}  // namespace tarvek
