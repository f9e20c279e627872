/*
 * Builds a direction over decisions that keeps float sums from being pushed past a bound, and
 * takes the longest step along it. addDecisionRate carries a rate into the sums, and updateSumRate
 * turns it into a limit on maxStep or an imbalanced mark unless it cancels out. repair rates
 * further decisions to cancel the marked sums, and apply sets values at the resulting step. The
 * rates, sets and maxStep are shared, so apply belongs after a successful repair and reset before
 * the next direction.
 */
#include "moves/FloatSumRepair.h"

#include <cmath>
#include <limits>

#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Below this room a sum counts as touching its bound.
constexpr double kRoom = 2e-6;

bool nearZero(double x) { return approxEqual(x, 0.0, kTolerance); }

// Whether x is at the lower or the upper bound.
bool atBound(double x, double lower, double upper) {
    return approxEqual(x, lower, kTolerance) || approxEqual(x, upper, kTolerance);
}

}  // namespace

FloatSumRepair::FloatSumRepair(BasicMoveStructure* basic)
    : structure(basic), dag(basic->dag), maxStep(kInf) {
    const auto sums = static_cast<uint32_t>(basic->fixedFields->floatSums.count(-1));
    const uint32_t nodes = dag->nodeCount();
    sumRates.assign(sums, 0.0);
    decisionRates.assign(nodes, 0.0);
    rated.init(nodes);
    imbalanced.init(sums);
    changedSums.init(sums);
}

uint32_t& FloatSumRepair::seed() const { return *structure->seed; }

// Refusing decisions already rated means every round of repair uses up a candidate. A zero or NaN
// x fails both comparisons and is refused.
bool FloatSumRepair::canMove(uint32_t d, double x) const {
    if (rated.contains(d) || !structure->isRelevant(d)) return false;
    return (x < 0 && !dag->isAtLowerBound(d)) || (x > 0 && !dag->isAtUpperBound(d));
}

void FloatSumRepair::setDecisionRate(uint32_t d, double x) {
    decisionRates[d] = x;
    rated.insert(d);
    if (nearZero(x)) return;
    const double bound = x > 0 ? dag->upperBoundAsDouble(d) : dag->lowerBoundAsDouble(d);
    // Distance and rate have the same sign, so the quotient is a step length: value 3, upper bound
    // 10 and rate 2 allow 3.5.
    maxStep = doubleMin((bound - dag->doubleValue(d)) / x, maxStep);
}

void FloatSumRepair::updateSumRate(uint32_t p, double x, bool strictBounds) {
    if (nearZero(x)) {
        // Nothing of a cancelled rate is left for the next move.
        sumRates[p] = 0.0;
        imbalanced.remove(p);
        changedSums.remove(p);
        return;
    }
    sumRates[p] = x;
    changedSums.insert(p);
    const uint32_t s = structure->kthFloatSum(p);
    const double v = dag->doubleValue(s);
    const double lo = dag->lowerBoundAsDouble(s);
    const double hi = dag->upperBoundAsDouble(s);
    const double magnitude = std::fabs(x);
    const bool above = v > hi && !approxEqual(v, hi, kTolerance);
    const bool below = v < lo && !approxEqual(v, lo, kTolerance);
    if (above || below) {
        // A sum outside its bounds is not repaired: it may head back towards
        // its nearer bound up to reaching it, never further out.
        imbalanced.remove(p);
        const bool inward = (above && x < 0) || (below && x > 0);
        // With v 12, hi 10 and x -4 the step may be at most 0.5. A NaN maxStep fails the isfinite
        // test in repair.
        maxStep = inward ? doubleMin(maxStep, (above ? v - hi : lo - v) / magnitude) : kNaN;
        return;
    }
    const double room = x > 0 ? hi - v : v - lo;
    // A value within tolerance past its bound has negative room and lands here, so it yields no
    // negative step. With strictBounds a sum at either bound is imbalanced even when its rate
    // leads inward.
    if (room < kRoom || (strictBounds && atBound(v, lo, hi))) {
        imbalanced.insert(p);
        return;
    }
    imbalanced.remove(p);
    maxStep = doubleMin(maxStep, room / magnitude);
}

void FloatSumRepair::addDecisionRate(uint32_t d, double x, bool strictBounds) {
    setDecisionRate(d, x);
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    const uint32_t index = fields.recordIndex(d);
    if (index == kNone) return;
    const DecisionSums& record = fields.records[index];
    for (size_t k = 0; k < record.floatSums.size(); ++k) {
        const uint32_t s = record.floatSums[k];
        if (!structure->isRelevant(s)) continue;
        const uint32_t p = fields.floatSums.positionOf(s);
        const double c = dag->operandCoefficient(s, record.floatSumPositions[k]);
        // Contributions add up over the decisions: coefficient 2 at rate 1, then coefficient 1 at
        // rate -2, leaves 0, which clears the sum.
        updateSumRate(p, sumRates[p] + c * x, strictBounds);
    }
}

uint32_t FloatSumRepair::pickImbalancedSum() {
    const uint32_t m = imbalanced.count();
    if (m == 0) return kNone;
    const uint32_t start = randomChoice(seed(), m);
    const uint32_t scanned = m < 5 ? m : 5;
    uint32_t best = kNone;
    uint32_t fewest = UINT32_MAX;
    for (uint32_t t = 0; t < scanned; ++t) {
        const uint32_t p = imbalanced.member((start + t) % m);
        const uint32_t operands = dag->operandCount(structure->kthFloatSum(p));
        if (operands < fewest) {
            fewest = operands;
            best = p;
        }
    }
    return best;
}

uint32_t FloatSumRepair::pickCompensatingDecision(uint32_t p, double& x) {
    const double a = sumRates[p];
    const uint32_t s = structure->kthFloatSum(p);
    const uint32_t n = dag->operandCount(s);
    if (n == 0) return kNone;
    const uint32_t start = randomChoice(seed(), n);
    uint32_t best = kNone;
    double bestWeight = 0.0;
    uint32_t improvements = 0;
    for (uint32_t t = 0; t < n; ++t) {
        const uint32_t j = (start + t) % n;
        const double g = dag->operandCoefficient(s, j);
        // An operand without weight in the sum cannot compensate it.
        if (nearZero(g)) continue;
        const uint32_t o = dag->operand(s, j);
        // The rate -a / g cancels a: a = 6 and g = -2 give 3, and 6 + -2 * 3 is 0. The search
        // stops at the fifth improvement, so the largest coefficient may go unseen.
        if (std::fabs(g) <= bestWeight || !canMove(o, -a / g)) continue;
        best = o;
        bestWeight = std::fabs(g);
        x = -a / g;
        if (++improvements == 5) break;
    }
    return best;
}

bool FloatSumRepair::repair(uint32_t maxIterations, bool strictBounds, bool allowImbalanced) {
    uint32_t idle = 0;
    while (!imbalanced.empty() && idle < maxIterations) {
        const uint32_t p = pickImbalancedSum();
        if (p == kNone) break;
        double x = 0.0;
        const uint32_t d = pickCompensatingDecision(p, x);
        if (d == kNone) break;
        const uint32_t before = imbalanced.count();
        addDecisionRate(d, x, strictBounds);
        // Compensating one sum can unbalance another that shares the decision; such a swap leaves
        // the count unchanged and is idle. A good round does not reset idle, which adds up over
        // the whole call.
        if (imbalanced.count() >= before) ++idle;
    }
    // A zero step would move nothing; the step is never negative.
    if (!std::isfinite(maxStep) || maxStep <= 0.0) return false;
    // The present rate of an imbalanced sum put no limit on maxStep, so with allowImbalanced the
    // step may carry it past its bound.
    if (!imbalanced.empty() && !allowImbalanced) return false;
    return !rated.empty();
}

int32_t FloatSumRepair::boundaryBalance() const {
    int32_t balance = 0;
    auto count = [&](double v, double r, double lo, double hi) {
        // Arriving at a bound counts 1, leaving one -1, and staying at one 0. Sums are projected
        // from their rates without evaluating the model, so maxStep must be finite here.
        balance += static_cast<int32_t>(atBound(v + r * maxStep, lo, hi)) - static_cast<int32_t>(atBound(v, lo, hi));
    };
    for (uint32_t d : rated) {
        count(dag->doubleValue(d), decisionRates[d], dag->lowerBoundAsDouble(d), dag->upperBoundAsDouble(d));
    }
    for (uint32_t p : changedSums) {
        const uint32_t s = structure->kthFloatSum(p);
        count(dag->doubleValue(s), sumRates[p], dag->lowerBoundAsDouble(s), dag->upperBoundAsDouble(s));
    }
    return balance;
}

bool FloatSumRepair::apply(Move& move) {
    // Checking all doubles before setting any lets a failure leave the move untouched.
    for (uint32_t d : rated) {
        if (dag->type(d) == valueDouble && !std::isfinite(dag->doubleValue(d) + decisionRates[d] * maxStep))
            return false;
    }
    for (uint32_t d : rated) {
        if (dag->type(d) == valueDouble) {
            move.setValue(d, doubleToWord(dag->doubleValue(d) + decisionRates[d] * maxStep));
        } else if (!dag->propagation().isScheduled(d)) {
            move.flip(d);
        }
    }
    return true;
}

void FloatSumRepair::reset() {
    // Must run before changedSums is cleared, since that set names the rates to zero.
    // decisionRates keeps stale entries, which are read only for members of rated.
    for (uint32_t p : changedSums) sumRates[p] = 0.0;
    imbalanced.clear();
    changedSums.clear();
    rated.clear();
    maxStep = kInf;
}

bool FloatSumRepair::chooseDirection(uint32_t d, int32_t& dir) {
    const bool up = canMove(d, 1.0);
    const bool down = canMove(d, -1.0);
    if (up && down) {
        dir = randomCoin(seed()) ? 1 : -1;
        return true;
    }
    if (down) {
        dir = -1;
        return true;
    }
    dir = 1;
    return up;
}

bool FloatSumRepair::empty() const {
    // A NaN maxStep also differs from kInf, so it counts as left over.
    if (!rated.empty() || !imbalanced.empty() || !changedSums.empty() || maxStep != kInf) return false;
    for (double r : sumRates)
        if (r != 0.0) return false;
    return true;
}

}  // namespace tarvek
