#include "moves/TargetingContext.h"

#include <cmath>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

namespace {

int64_t truncateToInt(double x) {
    if (std::isnan(x)) return kIntUndefined;
    return numeric_detail::saturateIntegral(std::trunc(x));
}

bool hasViolatedConstraints(const Dag& dag) {
    return dag.propagation().violatedPartition().classEnd(Propagation::kViolatedOther) != 0;
}

}  // namespace

TargetingContext::TargetingContext(Dag* evaluation, Heuristic* owner, uint32_t* randomState)
    : dag(evaluation), heuristic(owner), seed(randomState) {}

uint32_t TargetingContext::optimisedLevel() const {
    const Propagation& p = dag->propagation();
    const uint32_t last = dag->graph().lastPriority;
    return p.restricted() ? std::min(p.levelLimit(), last) : last;
}

// The interval walk starts at node i with [x, x] clamped into i's bounds and
// ends at a decision. Without the interval visitor the walk cannot start:
// nothing is found and the out value is left untouched.
bool TargetingContext::findDoubleTarget(uint32_t /*i*/, double /*x*/, uint32_t& decision, int64_t& /*value*/,
                                        double* weight) {
    decision = kNone;
    if (weight != nullptr) *weight = 1.0;
    return false;
}

bool TargetingContext::findIntTarget(uint32_t /*i*/, int64_t /*x*/, uint32_t& decision, int64_t& /*value*/,
                                     double* weight) {
    decision = kNone;
    if (weight != nullptr) *weight = 1.0;
    return false;
}

bool TargetingContext::satisfy(uint32_t /*node*/, uint32_t& decision, int64_t& /*value*/) {
    decision = kNone;
    return false;
}

int64_t TargetingContext::chooseInInterval(uint32_t i, int64_t low, int64_t high) {
    const uint8_t type = dag->type(i);
    if (type == valueDouble) {
        const double v = wordToDouble(dag->tValue(i));
        if (v < wordToDouble(low)) return low;
        if (v > wordToDouble(high)) return high;
        return randomCoin(*seed) ? low : high;
    }
    if (type == valueBoolean || type == valueInteger) {
        const int64_t v = dag->tValue(i);
        if (v < low) return low;
        if (v > high) return high;
        return randomCoin(*seed) ? low : high;
    }
    return low;
}

bool TargetingContext::trySetDecision(Move& move, uint32_t i, int64_t value, bool /*flag*/) {
    const double before = dag->doubleTValue(i);
    move.setValue(i, value);
    const double after = dag->doubleTValue(i);
    if (std::isnan(before) && std::isnan(after)) return false;
    return !approxEqual(before, after, kTolerance);
}

bool TargetingContext::setDoubleValue(Move& move, uint32_t i, double x, bool flag) {
    const int64_t value = dag->type(i) == valueDouble ? doubleToWord(x) : truncateToInt(x);
    return trySetDecision(move, i, value, flag);
}

bool TargetingContext::setIntValue(Move& move, uint32_t i, int64_t x, bool flag) {
    const int64_t value = dag->type(i) == valueDouble ? doubleToWord(static_cast<double>(x)) : x;
    return trySetDecision(move, i, value, flag);
}

bool TargetingContext::targetForObjective(uint32_t k, uint32_t& decision, int64_t& value) {
    const DagFixedFields& g = dag->graph();
    const uint32_t o = g.objectives[k];
    const bool up = g.directions[k] == 1;
    if (dag->type(o) == valueDouble) {
        const double a = dag->doubleValue(o);
        double step = up ? 1.0 : -1.0;
        if (a != 0.0 && randomCoin(*seed)) step = step * 0.05 * std::fabs(a);
        return findDoubleTarget(o, a + step, decision, value);
    }
    const int64_t a = dag->value(o);
    int64_t step = up ? 1 : -1;
    if (a != 0 && randomCoin(*seed) && a != kIntUndefined) {
        const int64_t magnitude = a < 0 ? -a : a;
        if (magnitude > 20) step = up ? magnitude / 20 : -(magnitude / 20);
    }
    return findIntTarget(o, wrappingAdd(a, step), decision, value);
}

bool TargetingContext::firstImprovableObjective(uint32_t last, uint32_t& index) {
    const DagFixedFields& g = dag->graph();
    const uint32_t count = static_cast<uint32_t>(g.objectives.size());
    for (uint32_t k = 0; k <= last && k < count; ++k) {
        const uint32_t o = g.objectives[k];
        const int32_t direction = g.directions[k];
        if (direction != 0 && direction != 1) continue;
        bool improvable;
        if (dag->type(o) == valueDouble) {
            const double t = wordToDouble(dag->tValue(o));
            const double bound = wordToDouble(direction == 1 ? g.upperBound[o] : g.lowerBound[o]);
            const bool strictly = direction == 1 ? t < bound : t > bound;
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
            if (!std::isfinite(v)) return dag->pickChange(n, decision, *seed);
            if (v < wordToDouble(dag->lowerBound(n))) return dag->pickIncrease(n, decision, *seed);
            return dag->pickDecrease(n, decision, *seed);
        }
        int64_t value = 0;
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
    if (!found || node == kNone || dag->graph().kind[node] != kindList) return false;
    list = node;
    value = target;
    return true;
}

}  // namespace tarvek
