// The bodies of the implication rules, applied by the RuleEngine to the
// tentative values of a move.
#include <limits>

#include "kernel/DagFixedFields.h"
#include "nodes/Dag.h"
#include "search/RuleEngine.h"
#include "structures/RuleSet.h"

namespace tarvek {

namespace {

// Whether the rule may move v up (down) without undoing the move's own change
// of v.
bool canRaise(const Dag& dag, uint32_t v) { return dag.tValue(v) < dag.upperBound(v) && dag.tValue(v) >= dag.value(v); }
bool canLower(const Dag& dag, uint32_t v) { return dag.lowerBound(v) < dag.tValue(v) && dag.tValue(v) <= dag.value(v); }

// The common end of the two-variable rules: repair through the only variable
// that may move, leave the choice to the search when both may, fail when
// neither may.
template <typename SetFirst, typename SetSecond>
void repair(RuleEngine& engine, bool firstMay, bool secondMay, SetFirst setFirst, SetSecond setSecond) {
    if (firstMay && secondMay) return;
    if (firstMay) setFirst();
    else if (secondMay) setSecond();
    else engine.fail();
}

}  // namespace

void RuleLeq::apply(RuleEngine& engine, Dag& dag) {
    if (dag.tValue(first) <= dag.tValue(second)) return;
    repair(
        engine, canLower(dag, first), canRaise(dag, second),
        [&] { engine.setDecision(first, dag.tValue(second), this); },
        [&] { engine.setDecision(second, dag.tValue(first), this); });
}

void RuleOr::apply(RuleEngine& engine, Dag& dag) {
    if (dag.tValue(first) + dag.tValue(second) >= 1) return;
    repair(
        engine, canRaise(dag, first), canRaise(dag, second), [&] { engine.setDecision(first, 1, this); },
        [&] { engine.setDecision(second, 1, this); });
}

void RuleNand::apply(RuleEngine& engine, Dag& dag) {
    if (dag.tValue(first) + dag.tValue(second) <= 1) return;
    repair(
        engine, canLower(dag, first), canLower(dag, second), [&] { engine.setDecision(first, 0, this); },
        [&] { engine.setDecision(second, 0, this); });
}

void RuleXor::apply(RuleEngine& engine, Dag& dag) {
    if (dag.tValue(first) != dag.tValue(second)) return;
    repair(
        engine, canRaise(dag, first) || canLower(dag, first), canRaise(dag, second) || canLower(dag, second),
        [&] { engine.setDecision(first, 1 - dag.tValue(first), this); },
        [&] { engine.setDecision(second, 1 - dag.tValue(second), this); });
}

void RuleSum::apply(RuleEngine& engine, Dag& dag) {
    // 128-bit arithmetic: coefficients may be as large as the model allows and
    // a wrapped total would repair the wrong way.
    using Wide = __int128;
    const DagFixedFields& g = *dagFixedFields;
    const auto operands = g.operandsOf(sumNode);
    const auto coefficients = g.coefficientsOf(sumNode);
    const uint32_t n = static_cast<uint32_t>(operands.size());
    Wide s = coefficients[n];
    for (uint32_t k = 0; k < n; ++k) s += Wide{coefficients[k]} * dag.tValue(operands[k]);
    const Wide lb = g.lowerBound[sumNode];
    const Wide ub = g.upperBound[sumNode];
    bool below;
    Wide gap;
    if (s < lb) {
        below = true;
        gap = lb - s;
    } else if (s <= ub) {
        return;
    } else {
        below = false;
        gap = s - ub;
    }
    // An operand counts when moving it one step shrinks the gap.
    auto counts = [&](uint32_t k) {
        const uint32_t x = operands[k];
        if (coefficients[k] > 0) return (below && canRaise(dag, x)) || (!below && canLower(dag, x));
        return (!below && canRaise(dag, x)) || (below && canLower(dag, x));
    };
    Wide total = 0;
    Wide smallest = std::numeric_limits<int64_t>::max();
    for (uint32_t k = 0; k < n; ++k) {
        if (!counts(k)) continue;
        const Wide contribution = coefficients[k] > 0 ? Wide{coefficients[k]} : -Wide{coefficients[k]};
        total += contribution;
        if (contribution < smallest) smallest = contribution;
    }
    if (total < gap) {
        engine.fail();
        return;
    }
    if (total - smallest >= gap) return;
    // Every counted operand is indispensable.
    for (uint32_t k = 0; k < n; ++k) {
        if (counts(k)) engine.setDecision(operands[k], 1 - dag.tValue(operands[k]), this);
    }
}

}  // namespace tarvek
