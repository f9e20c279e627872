/*
 * Picks a node of the Dag, at random or by targeting, and changes decisions around it so that a
 * balance or a sum is kept, or a comparison is brought to equality. The boolean move flips one
 * lowering and one raising decision per drawn balance node. The sum move measures the room of two
 * operands, applies a common step to both with shift, and tries the opposite direction when the
 * first one gives no step. The comparison move leaves the choice of the decision to the shared
 * targeting context.
 */
#include "moves/MoveKBalance.h"

#include <cmath>
#include <utility>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

}  // namespace

// --- MoveKBalance ---

MoveKBalance::MoveKBalance(uint32_t size, uint32_t moveRate, BasicMoveStructure* basic)
    : Move(moveRate, basic->dag, basic->seed), k(size), structure(basic) {
    name_ = formatMoveName(k, "Balance");
    indices.reserve(k);
}

// Nodes are drawn by their rank at the optimised level, and a node is skipped when it is not
// relevant or has no decision for one of the two directions. One flipped pair is enough for
// success, so a k-move may change fewer than k nodes.
bool MoveKBalance::perform() {
    const NodeClassList& nodes = structure->fixedFields->balanceNodes;
    const int32_t level = static_cast<int32_t>(optimisedLevel());
    const uint32_t n = static_cast<uint32_t>(nodes.count(level));
    if (n < k) return false;
    drawIndices(n, k, indices);
    bool flipped = false;
    for (uint32_t p : indices) {
        const uint32_t c = nodes.kth(p, level);
        if (!isRelevant(c)) continue;
        uint32_t down = kNone;
        uint32_t up = kNone;
        if (!dag_->pickDecrease(c, down, *structure->seed)) continue;
        if (!dag_->pickIncrease(c, up, *structure->seed)) continue;
        // A single decision cannot both lower and raise the node, so the pair must be distinct.
        if (down == up) continue;
        flip(down);
        flip(up);
        flipped = true;
    }
    return flipped;
}

// --- MoveFloatBalance ---

MoveFloatBalance::MoveFloatBalance(uint32_t percent, BasicMoveStructure* basic)
    : Move(1, basic->dag, basic->seed), targetingPercent(percent), structure(basic) {
    name_ = "FloatBalance";
}

// The result is zero or more while the value lies within its bounds, because sa and bound - v then
// have the same sign. With a = 2, s = -1 and x = 5 in [0, 10], sa is -2, the step heads for 0 and
// the room is -2 * (0 - 5) = 10.
double MoveFloatBalance::room(double a, int32_t s, uint32_t x) const {
    const double v = dag_->doubleValue(x);
    const double sa = s * a;
    const double bound = sa > 0 ? dag_->upperBoundAsDouble(x) : dag_->lowerBoundAsDouble(x);
    return sa * (bound - v);
}

// Turns a weighted step back into a change of x: a = 2, s = -1, l = 10 moves x from 5 to 5 + 10 /
// -2 = 0. The coefficient must not be zero.
void MoveFloatBalance::shift(double a, int32_t s, uint32_t x, double l) {
    setDoubleDecision(x, dag_->doubleValue(x) + l / (s * a));
}

// The smaller room limits both decisions. With cb = 2, b = 1 in [0, 4], cp = 3, p = 5 in [0, 10]
// and s = +1, the rooms are 6 and 15, so l = 6 moves b to 4 and p to 3, and 2b + 3p stays 17.
bool MoveFloatBalance::balancedStep(double cb, uint32_t b, double cp, uint32_t p, int32_t s) {
    double l = doubleMin(room(cb, s, b), room(cp, -s, p));
    // A zero coefficient times an infinite distance is NaN, and a step near zero means that one
    // decision already sits at the bound it heads for.
    if (std::isnan(l) || approxEqual(l, 0.0, kTolerance)) return false;
    // Neither decision bounds the step: a normal one.
    if (std::isinf(l)) l = std::fabs(static_cast<double>(randomGaussian(*seed_)));
    // A step no finite value takes (a huge room over a tiny coefficient) is none.
    if (!std::isfinite(dag_->doubleValue(b) + l / (s * cb)) || !std::isfinite(dag_->doubleValue(p) + l / (-s * cp)))
        return false;
    // Neither decision is written before this point, so a refused direction leaves both as they
    // were and perform can try the other one.
    shift(cb, s, b, l);
    shift(cp, -s, p, l);
    return true;
}

bool MoveFloatBalance::perform() {
    const uint32_t n = dag_->nbScalarDecisions();
    if (n == 0) return false;
    uint32_t b = kNone;
    if (targetingPercent > 0 && drawTargeting(targetingPercent)) {
        int64_t unused = 0;
        if (!structure->targeting->guidedPick(b, unused)) b = kNone;
    }
    if (b == kNone) {
        const uint32_t e = randomChoice(*seed_, n);
        b = dag_->graph().scalarDecisionClasses.kth(e, static_cast<int32_t>(optimisedLevel()));
    }
    if (!isRelevant(b)) return false;
    const uint32_t index = structure->fixedFields->recordIndex(b);
    if (index == kNone) return false;
    const DecisionSums& record = structure->fixedFields->records[index];
    if (record.floatSums.empty()) return false;
    const uint32_t entry = randomChoice(*seed_, static_cast<uint32_t>(record.floatSums.size()));
    const uint32_t sum = record.floatSums[entry];
    const uint32_t i = record.floatSumPositions[entry];
    const uint32_t m = dag_->operandCount(sum);
    // The partner is found by going forward from i and wrapping once: with m = 4 and i = 2, a draw
    // of 2 gives 5, which becomes 1. With two operands no draw is needed, as i = 1 gives 2, which
    // becomes 0.
    uint32_t j = i + 1 + (m >= 3 ? randomBelow(*seed_, m - 1) : 0);
    if (j >= m) j -= m;
    const uint32_t partner = dag_->operand(sum, j);
    // The step is written straight into the partner, which works for a decision but not for an
    // operand computed from other nodes.
    if (!isDecisionKind(dag_->graph().kind[partner])) return false;
    if (!isRelevant(partner)) return false;
    const double cb = dag_->operandCoefficient(sum, i);
    const double cp = dag_->operandCoefficient(sum, j);
    if (balancedStep(cb, b, cp, partner, +1)) return true;
    return balancedStep(cb, b, cp, partner, -1);
}

// --- MoveFloatTight ---

MoveFloatTight::MoveFloatTight(uint32_t percent, BasicMoveStructure* basic)
    : Move(1, basic->dag, basic->seed), structure(basic), targetingPercent(percent) {
    name_ = "MoveFloatTight";
}

// The scan has no early exit and ends on the drawn item itself: with c = 3 and s = 1 it visits 2,
// 0, 1. The last match is kept, so the drawn node wins whenever it is a double comparison.
uint32_t MoveFloatTight::pickViolatedComparison() {
    const IndexedSet& violated = dag_->propagation().violatedPartition();
    const uint32_t c = violated.classEnd(Propagation::kViolatedOther);
    if (c == 0) return kNone;
    const uint32_t s = randomChoice(*seed_, c);
    uint32_t found = kNone;
    for (uint32_t step = 1; step <= c; ++step) {
        const uint32_t node = violated.item((s + step) % c);
        const uint8_t kind = dag_->graph().kind[node];
        if (kind == kindDoubleEq || kind == kindDoubleLeq || kind == kindDoubleGeq) found = node;
    }
    return found;
}

bool MoveFloatTight::perform() {
    const NodeClass& comparisons = structure->fixedFields->doubleComparisons;
    const uint32_t a = static_cast<uint32_t>(comparisons.size(optimisedLevel()));
    if (a == 0) return false;
    uint32_t c = kNone;
    if (targetingPercent > 0 && drawTargeting(targetingPercent)) c = pickViolatedComparison();
    // Also reached when targeting was drawn but found no violated double comparison.
    if (c == kNone) c = comparisons.node(randomChoice(*seed_, a));
    if (!isRelevant(c)) return false;
    const uint32_t t = randomCoin(*seed_) ? 1 : 0;
    uint32_t side = dag_->operand(c, t);
    uint32_t other = dag_->operand(c, 1 - t);
    const uint8_t sideKind = dag_->graph().kind[side];
    // A constant cannot be moved, so it serves as the target and the other operand becomes the
    // side to change.
    if (isConstantKind(sideKind)) std::swap(side, other);
    const double target = dag_->doubleValue(other);
    if (approxEqual(dag_->doubleValue(side), target, kTolerance)) return false;
    uint32_t decision = kNone;
    int64_t value = 0;
    TargetingContext& targeting = *structure->targeting;
    if (!targeting.findDoubleTarget(side, target, decision, value)) return false;
    targeting.trySetDecision(*this, decision, value, false);
    return true;
}

}  // namespace tarvek
