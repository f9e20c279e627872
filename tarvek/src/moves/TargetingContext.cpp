/*
 * Turns a wanted value of a node into a decision with a value, writes such values into a move, and
 * picks a target from the violated constraints or else from an improvable objective. The find
 * methods start a walk that finishWalk ends at a decision or a settable compound node, where
 * chooseInInterval takes one end of the interval found. Writes go through trySetDecision, which
 * splits the value of a compound node over its operands. The visitors are shared members, so one
 * walk has to finish before the next begins, and the random draws advance a common seed.
 */
#include "moves/TargetingContext.h"

#include <cmath>

#include "kernel/Bitset.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "moves/TargetArithmetic.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

namespace {

bool hasViolatedConstraints(const Dag& dag) {
    return dag.propagation().violatedPartition().classEnd(Propagation::kViolatedOther) != 0;
}

// Whether two values read as doubles differ, NaN being equal to NaN.
bool differ(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return false;
    return !approxEqual(a, b, kTolerance);
}

}  // namespace

TargetingContext::TargetingContext(Dag* evaluation, Heuristic* owner, uint32_t* randomState, const Bitset* marks)
    : settable(marks),
      dag(evaluation),
      heuristic(owner),
      seed(randomState),
      satVisitor(this, evaluation, randomState),
      betweenVisitor(evaluation, randomState) {}

uint32_t TargetingContext::optimisedLevel() const {
    const Propagation& p = dag->propagation();
    const uint32_t last = dag->graph().lastPriority;
    // While propagation is restricted, levels beyond its limit do not count: a limit of 2 with a
    // last priority of 5 gives 2. The pick methods take 0 to mean that there is no objective to
    // work on.
    return p.restricted() ? std::min(p.levelLimit(), last) : last;
}

// Without marks no node is settable, so walks do not stop at compound nodes and trySetDecision
// writes directly.
bool TargetingContext::isSettable(uint32_t i) const { return settable != nullptr && settable->test(i); }

// --- Walks ---

bool TargetingContext::finishWalk(uint32_t& decision, int64_t& value, double* weight) {
    FindBetweenVisitor& walk = betweenVisitor;
    while (!walk.done()) {
        const uint32_t c = static_cast<uint32_t>(walk.cursor);
        // The test comes before the step, since a step would carry the walk past the compound node
        // that trySetDecision can handle as a whole.
        if (stopAtCompound && isSettable(c)) walk.stopAtNode(c);
        else walk.step();
    }
    // decision and weight are written even when the walk fails, so callers must go by the return
    // value; value is written only when chooseInInterval succeeds.
    decision = walk.decision;
    if (weight != nullptr) *weight = walk.weight;
    if (!walk.found) return false;
    return chooseInInterval(walk.decision, walk.dlo, walk.dhi, value);
}

// An infinite or undefined target ends the search at once.
bool TargetingContext::findDoubleTarget(uint32_t i, double x, uint32_t& decision, int64_t& value, double* weight) {
    betweenVisitor.startDouble(i, x, x);
    if (std::isinf(x)) betweenVisitor.fail();
    return finishWalk(decision, value, weight);
}

bool TargetingContext::findIntTarget(uint32_t i, int64_t x, uint32_t& decision, int64_t& value, double* weight) {
    betweenVisitor.startInt(i, x, x);
    if (!target::isFinite(x)) betweenVisitor.fail();
    return finishWalk(decision, value, weight);
}

bool TargetingContext::satisfy(uint32_t n, uint32_t& decision, int64_t& value) {
    satVisitor.start(n);
    while (!satVisitor.done()) satVisitor.step();
    decision = satVisitor.decision;
    if (!satVisitor.found) return false;
    value = satVisitor.value;
    return true;
}

// Takes the end nearest to the tentative value, or either end by a coin when that value lies
// inside. For [3, 8], a value of 1 gives 3, 12 gives 8, and 5 gives 3 or 8.
bool TargetingContext::chooseInInterval(uint32_t i, int64_t low, int64_t high, int64_t& value) {
    const uint8_t type = dag->type(i);
    const bool isDouble = type == valueDouble;
    if (!isDouble && type != valueBoolean && type != valueInteger) {
        value = low;
        return true;
    }
    const auto finite = [&](int64_t end) { return isDouble ? std::isfinite(wordToDouble(end)) : target::isFinite(end); };
    int64_t chosen = 0;
    if (isDouble) {
        const double v = wordToDouble(dag->tValue(i));
        if (v < wordToDouble(low)) chosen = low;
        else if (v > wordToDouble(high)) chosen = high;
        else chosen = randomCoin(*seed) ? low : high;
    } else {
        const int64_t v = dag->tValue(i);
        if (v < low) chosen = low;
        else if (v > high) chosen = high;
        else chosen = randomCoin(*seed) ? low : high;
    }
    // An infinite end is no value to set, so the other end replaces it: [-inf, 8] gives 8 however
    // the coin falls. With both ends infinite there is nothing to choose.
    if (!finite(chosen)) chosen = chosen == low ? high : low;
    if (!finite(chosen)) return false;
    value = chosen;
    return true;
}

// --- Setting a decision or a pseudo-decision ---

bool TargetingContext::trySetDecision(Move& move, uint32_t i, int64_t value, bool excludeCurrent) {
    // A plain node takes the word as it is. The result compares its tentative with its committed
    // value, so setting what it already had reports false.
    if (!isSettable(i)) {
        move.setValue(i, value);
        return differ(dag->doubleTValue(i), dag->doubleValue(i));
    }
    const double x = dag->type(i) == valueDouble ? wordToDouble(value) : static_cast<double>(value);
    const uint8_t kind = dag->graph().kind[i];
    if (kind == kindAt || kind == kindDoubleAt) return setAtPseudoDecision(move, i, x, excludeCurrent);
    return setProductPseudoDecision(move, i, x);
}

// b * y (times the product's constant): b off for 0, else b on and y at x
// over the constant.
bool TargetingContext::setProductPseudoDecision(Move& move, uint32_t n, double x) {
    // The boolean may be on either side. When operand 0 is not one, operand 1 is taken as b
    // without a test; with two booleans, operand 0 is b.
    const uint32_t first = dag->operand(n, 0);
    const bool firstIsBoolean = dag->graph().kind[first] == kindBoolean;
    const uint32_t b = firstIsBoolean ? first : dag->operand(n, 1);
    const uint32_t y = firstIsBoolean ? dag->operand(n, 1) : first;
    const double k = dag->wordAsDouble(n, dag->coefficientWord(n, 0));
    if (approxEqual(x, 0.0, kTolerance)) {
        // Setting a boolean flips it, so b is touched only when it has to change. y keeps its
        // value while b is off.
        if (dag->tValue(b) != 0) move.setIntDecision(b, 0);
    } else {
        if (dag->tValue(b) == 0) move.setIntDecision(b, 1);
        // With k = 2 and x = 6, y becomes 3. Under a constant of 0 no y can reach x, so y is left
        // alone and the division avoided.
        if (k != 0.0) move.setDoubleDecision(y, x / k);
    }
    // Computed from the operands' tentative values, so the answer does not depend on n having been
    // evaluated again since the change.
    return differ(k * dag->doubleTValue(b) * dag->doubleTValue(y), dag->doubleValue(n));
}

// A[i]: the index moves to the element nearest to x; an element that is a
// decision then takes x itself.
bool TargetingContext::setAtPseudoDecision(Move& move, uint32_t n, double x, bool excludeCurrent) {
    const uint32_t a = dag->operand(n, 0);
    if (!isConstArrayKind(dag->graph().kind[a])) return setAtExpressionArray(move, n, x, excludeCurrent);
    const uint32_t index = dag->operand(n, 1);
    const int64_t current = dag->value(index);
    // For the constants 10, 20, 35 and x = 30 the nearest is index 2. If that is the committed
    // index and excludeCurrent is set, the choice falls on index 1.
    const int64_t k = nearestIndex(a, dag->lowerBound(index), dag->upperBound(index), x,
                                   excludeCurrent ? current : kIntUndefined);
    if (k != current) move.setIntDecision(index, k);
    return differ(dag->arrayElementDoubleTValue(a, dag->tValue(index)), dag->doubleValue(n));
}

bool TargetingContext::setAtExpressionArray(Move& move, uint32_t n, double x, bool excludeCurrent) {
    // The current element first: when it can take x, nothing else moves.
    if (excludeCurrent && setAtExpressionArray(move, n, x, false)) return true;
    const uint32_t a = dag->operand(n, 0);
    const uint32_t index = dag->operand(n, 1);
    const int64_t current = dag->value(index);
    const int64_t k = nearestIndex(a, dag->lowerBound(index), dag->upperBound(index), x,
                                   excludeCurrent ? current : kIntUndefined);
    if (k != current) move.setIntDecision(index, k);
    // The index is checked before it is narrowed to an operand position, since nearestIndex gives
    // INT32_MAX when nothing qualifies. An element that is no decision keeps its value.
    if (dag->graph().isValidIndex(a, k)) {
        const uint32_t element = dag->operand(a, static_cast<uint32_t>(k));
        if (isDecisionKind(dag->graph().kind[element])) move.setDoubleDecision(element, x);
    }
    return differ(dag->arrayElementDoubleTValue(a, dag->tValue(index)), dag->doubleValue(n));
}

int64_t TargetingContext::nearestIndex(uint32_t a, int64_t L, int64_t H, double x, int64_t excluded) const {
    const DagFixedFields& g = dag->graph();
    const bool constants = isConstArrayKind(g.kind[a]);
    const int64_t size = constants ? g.coefficientCount(a) : g.operandCount(a);
    // An undefined bound leaves that side to the array's own limit. An empty range skips the loop,
    // and the result is INT32_MAX.
    const int64_t from = L == kIntUndefined ? 0 : std::max<int64_t>(L, 0);
    const int64_t to = H == kIntUndefined ? size - 1 : std::min<int64_t>(H, size - 1);
    int64_t best = INT32_MAX;
    double bestDistance = 0.0;
    for (int64_t k = from; k <= to; ++k) {
        if (k == excluded) continue;
        double reach;
        if (constants) {
            const int64_t word = g.coefficientsOf(a)[static_cast<size_t>(k)];
            reach = g.kind[a] == kindDoubleConstArray ? wordToDouble(word) : static_cast<double>(word);
        } else {
            // The value of the element's range nearest to x.
            const uint32_t e = dag->operand(a, static_cast<uint32_t>(k));
            // An element ranging over [2, 6] reaches 6 for x = 9, at distance 3, and x itself for
            // x = 4.
            reach = x;
            if (reach < dag->lowerBoundAsDouble(e)) reach = dag->lowerBoundAsDouble(e);
            if (reach > dag->upperBoundAsDouble(e)) reach = dag->upperBoundAsDouble(e);
        }
        const double distance = std::fabs(x - reach);
        // The first candidate is taken unconditionally, so the initial distance of 0 is never
        // compared. The strict comparison keeps the lowest index on ties.
        if (best == INT32_MAX || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

bool TargetingContext::setDoubleValue(Move& move, uint32_t i, double x, bool excludeCurrent) {
    const int64_t value = dag->type(i) == valueDouble ? doubleToWord(x) : target::fromDouble(x);
    return trySetDecision(move, i, value, excludeCurrent);
}

bool TargetingContext::setIntValue(Move& move, uint32_t i, int64_t x, bool excludeCurrent) {
    const int64_t value = dag->type(i) == valueDouble ? doubleToWord(static_cast<double>(x)) : x;
    return trySetDecision(move, i, value, excludeCurrent);
}

// --- Objectives and violations ---

bool TargetingContext::targetForObjective(uint32_t k, uint32_t& decision, int64_t& value) {
    const DagFixedFields& g = dag->graph();
    const uint32_t o = g.objectives[k];
    const bool up = g.directions[k] == 1;
    if (dag->type(o) == valueDouble) {
        const double a = dag->doubleValue(o);
        double step = up ? 1.0 : -1.0;
        // The target lies one unit or 5 percent beyond the committed value: upward from 200, at
        // 201 or 210. At 0 the relative step would vanish, so no coin is drawn.
        if (a != 0.0 && randomCoin(*seed)) step = step * 0.05 * std::fabs(a);
        return findDoubleTarget(o, a + step, decision, value);
    }
    const int64_t a = dag->value(o);
    int64_t step = up ? 1 : -1;
    if (a != 0 && randomCoin(*seed) && a != kIntUndefined) {
        const int64_t magnitude = a < 0 ? target::negate(a) : a;
        // A magnitude of 100 gives a step of 5. Small ones keep the unit step, because 7 / 20
        // would be 0 and the target would equal the current value.
        if (magnitude > 20) step = up ? magnitude / 20 : -(magnitude / 20);
    }
    return findIntTarget(o, target::add(a, step), decision, value);
}

bool TargetingContext::firstImprovableObjective(uint32_t last, uint32_t& index) {
    const DagFixedFields& g = dag->graph();
    const uint32_t count = static_cast<uint32_t>(g.objectives.size());
    // last is inclusive, and index stays untouched when nothing is improvable. The test asks
    // whether the tentative value is still short of the bound on the side of the objective's
    // direction.
    for (uint32_t k = 0; k <= last && k < count; ++k) {
        const uint32_t o = g.objectives[k];
        const int32_t direction = g.directions[k];
        if (direction != 0 && direction != 1) continue;
        bool improvable;
        if (dag->type(o) == valueDouble) {
            const double t = wordToDouble(dag->tValue(o));
            const double bound = wordToDouble(direction == 1 ? g.upperBound[o] : g.lowerBound[o]);
            const bool strictly = direction == 1 ? t < bound : t > bound;
            // A double objective within tolerance of its bound counts as finished; otherwise a
            // rounding difference could keep later objectives from their turn.
            improvable = strictly && !approxEqual(t, bound, kTolerance);
        } else {
            const int64_t t = dag->tValue(o);
            improvable = direction == 1 ? t < g.upperBound[o] : t > g.lowerBound[o];
        }
        if (improvable) {
            index = k;
            return true;
        }
    }
    return false;
}

bool TargetingContext::pickDecisionForViolation(uint32_t& decision) {
    if (hasViolatedConstraints(*dag)) {
        const uint32_t n = dag->propagation().pickViolatedNode(*seed);
        if (n == kNone) return false;
        const uint8_t type = dag->type(n);
        if (type == valueBoolean || type == valueInteger) {
            if (dag->value(n) < dag->lowerBound(n)) return dag->pickIncrease(n, decision, *seed);
            return dag->pickDecrease(n, decision, *seed);
        }
        if (type == valueDouble) {
            const double v = dag->doubleValue(n);
            // NaN would fail the comparison below and be treated as too high, so non-finite values
            // are sorted out first and get a pick without a direction.
            if (!std::isfinite(v)) return dag->pickChange(n, decision, *seed);
            if (v < wordToDouble(dag->lowerBound(n))) return dag->pickIncrease(n, decision, *seed);
            return dag->pickDecrease(n, decision, *seed);
        }
        int64_t value = 0;
        // The value found by satisfy is dropped, as the caller receives a decision alone. That is
        // enough for a boolean, whose change is a flip; other kinds are refused.
        return satisfy(n, decision, value) && dag->graph().kind[decision] == kindBoolean;
    }
    uint32_t k = 0;
    if (optimisedLevel() != 0 && firstImprovableObjective(currentObjective(), k)) {
        const uint32_t o = dag->graph().objectives[k];
        if (dag->graph().directions[k] == 1) return dag->pickIncrease(o, decision, *seed);
        return dag->pickDecrease(o, decision, *seed);
    }
    return false;
}

bool TargetingContext::guidedPick(uint32_t& decision, int64_t& value) {
    // While the committed counter is nonzero, a failed attempt at a violation ends the call;
    // objectives are not tried in its place.
    if (dag->committedViolations().nbViolatedExpressions != 0) {
        const uint32_t n = dag->propagation().pickViolatedNode(*seed);
        if (n == kNone) return false;
        return satisfy(n, decision, value);
    }
    uint32_t k = 0;
    if (optimisedLevel() != 0 && firstImprovableObjective(currentObjective(), k))
        return targetForObjective(k, decision, value);
    return false;
}

bool TargetingContext::pickListTarget(uint32_t& list, int64_t& value) {
    // Locals take the search's answer, because satisfy and targetForObjective can write the
    // decision even when they fail. list and value thus change only on success.
    uint32_t node = kNone;
    int64_t target = 0;
    bool found;
    if (dag->committedViolations().nbViolatedExpressions != 0) {
        const uint32_t n = dag->propagation().pickViolatedNode(*seed);
        found = n != kNone && satisfy(n, node, target);
    } else {
        uint32_t k = 0;
        if (optimisedLevel() == 0 || !firstImprovableObjective(currentObjective(), k)) return false;
        found = targetForObjective(k, node, target);
    }
    // kNone has to be ruled out before node indexes the kind table.
    if (!found || node == kNone || dag->graph().kind[node] != kindList) return false;
    list = node;
    value = target;
    return true;
}

}  // namespace tarvek
