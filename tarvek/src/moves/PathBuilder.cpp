/*
 * Builds chains of decisions in which each new one offsets, in a shared sum, what the previous one
 * changed, then measures and applies one common step along the chain. An entry pairs a decision
 * with its change per unit of step. Both builders repeat the same link: take a sum of the last
 * decision, take another operand of it, and scale that operand's factor by the coefficients. The
 * bound limits and the apply methods read the entries left behind, so a builder must have returned
 * true before they are used. Draws made here advance the seed the structure points to, so their
 * order shapes a seeded run.
 */
#include "moves/PathBuilder.h"

#include <cmath>
#include <limits>

#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "moves/TargetArithmetic.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Compared directly with what recordIndex and the nodes' random candidate methods return, so it
// must stay equal to their "nothing found" value.
constexpr uint32_t kNone = UINT32_MAX;

// Comparisons whose slack limits a step: equalities and the non-strict
// inequalities, in both value types.
bool isSlackComparison(uint8_t kind) {
    return isEqualityKind(kind) || kind == kindGeq || kind == kindLeq || kind == kindDoubleGeq || kind == kindDoubleLeq;
}

// Differences within the tolerance are neither positive nor negative, so rounding noise in a sum
// is not taken for slack.
bool clearlyPositive(double x) { return x > 0 && !approxEqual(x, 0.0, kTolerance); }
bool clearlyNegative(double x) { return x < 0 && !approxEqual(x, 0.0, kTolerance); }

}  // namespace

PathBuilder::PathBuilder(BasicMoveStructure* basic, Kind which) : structure(basic), dag(basic->dag), kind(which) {}

void PathBuilder::reserve(uint32_t k) {
    if (entries.capacity() < k) entries.reserve(k);
}

uint32_t& PathBuilder::seed() const { return *structure->seed; }

const DecisionSums* PathBuilder::recordOf(uint32_t decision) const {
    const uint32_t index = structure->fixedFields->recordIndex(decision);
    return index == kNone ? nullptr : &structure->fixedFields->records[index];
}

// The boolean kind draws over every boolean sum of the decision, the
// equality sums included: the LP (not a step) keeps them.
uint32_t PathBuilder::constrainedCount(const DecisionSums& record) const {
    return kind == Kind::Float ? record.nbConstrainedFloatSums
           : kind == Kind::Int ? record.nbConstrainedIntSums
                               : static_cast<uint32_t>(record.boolSums.size());
}

// Runs parallel to positionsOf: index i in both names one sum and the decision's operand position
// in it. Constrained float and integer sums are expected first, since draws stay below
// constrainedCount.
std::span<const uint32_t> PathBuilder::sumsOf(const DecisionSums& record) const {
    return kind == Kind::Float ? record.floatSums : kind == Kind::Int ? record.intSums : record.boolSums;
}

std::span<const uint32_t> PathBuilder::positionsOf(const DecisionSums& record) const {
    return kind == Kind::Float ? record.floatSumPositions
           : kind == Kind::Int ? record.intSumPositions
                               : record.boolSumPositions;
}

bool PathBuilder::isOwnKind(uint32_t node) const {
    return dag->graph().kind[node] == (kind == Kind::Float ? kindFloat : kind == Kind::Int ? kindInteger : kindBoolean);
}

// --- Chain steps ---

uint32_t PathBuilder::start(Move& move, uint32_t targetingPercent, int32_t& dir) {
    // A targeted decision gets the direction of its target, upwards on a tie. The integer kind
    // also accepts a targeted boolean, which is why applyIntStep has to handle entries that are
    // not integers.
    const DagFixedFields& g = dag->graph();
    const uint32_t n = kind == Kind::Float ? dag->nbFloatDecisions()
                       : kind == Kind::Int ? dag->nbIntDecisions()
                                           : dag->nbBoolDecisions();
    if (kind != Kind::Float && n == 0) return kNone;
    if (targetingPercent > 0 && move.drawTargeting(targetingPercent)) {
        uint32_t d = kNone;
        int64_t target = 0;
        if (structure->targeting->guidedPick(d, target) && d != kNone) {
            const uint8_t k = g.kind[d];
            const double v = dag->doubleValue(d);
            if (kind == Kind::Float && k == kindFloat) {
                const double x = wordToDouble(target);
                dir = (v <= x || approxEqual(v, x, kTolerance)) ? 1 : -1;
                return d;
            }
            if (kind == Kind::Bool && k == kindBoolean) {
                dir = dag->value(d) != 0 ? -1 : 1;
                return d;
            }
            if (kind == Kind::Int && (k == kindInteger || k == kindBoolean)) {
                const double x = int64ToDouble(target);
                dir = (x >= v || approxEqual(v, x, kTolerance)) ? 1 : -1;
                return d;
            }
        }
    }
    if (n == 0) return kNone;
    const uint32_t r = randomChoice(seed(), n);
    if (kind == Kind::Bool) {
        // A boolean heads away from its value.
        const uint32_t b = g.booleanDecisions.node(r);
        dir = dag->value(b) != 0 ? -1 : 1;
        return b;
    }
    const uint32_t d = kind == Kind::Float ? g.floatDecisions.node(r) : g.integerDecisions.node(r);
    bool atLower;
    bool atUpper;
    if (kind == Kind::Float) {
        const double v = dag->doubleValue(d);
        atLower = approxEqual(v, dag->lowerBoundAsDouble(d), kTolerance);
        atUpper = approxEqual(v, dag->upperBoundAsDouble(d), kTolerance);
    } else {
        atLower = dag->value(d) == dag->lowerBound(d);
        atUpper = dag->value(d) == dag->upperBound(d);
    }
    // At a bound only one direction leaves room to move. A decision whose bounds coincide goes up,
    // as the lower test comes first.
    if (atLower) dir = 1;
    else if (atUpper) dir = -1;
    else dir = randomCoin(seed()) ? -1 : 1;
    return d;
}

uint32_t PathBuilder::randomSumParent(uint32_t excluded, uint32_t decision, double& coef) {
    const DecisionSums* record = recordOf(decision);
    if (record == nullptr) return kNone;
    const uint32_t m = constrainedCount(*record);
    if (m == 0) return kNone;
    const std::span<const uint32_t> sums = sumsOf(*record);
    uint32_t c = randomChoice(seed(), m);
    if (sums[c] == excluded) {
        if (m < 2) return kNone;
        // The offset lies between 1 and m - 1, so the second draw cannot land on the excluded sum
        // again. With m = 4, c = 2 and a draw of 1, c becomes (2 + 1 + 1) % 4 = 0.
        c = (c + 1 + randomChoice(seed(), m - 1)) % m;
    }
    coef = dag->operandCoefficient(sums[c], positionsOf(*record)[c]);
    // A decision with no weight in the sum cannot compensate anything there.
    if (coef == 0.0) return kNone;
    return sums[c];
}

uint32_t PathBuilder::candidateOperand(uint32_t sum, uint32_t excluded, bool increase, double& coef) {
    Node& node = dag->node(sum);
    uint32_t c = increase ? node.randomIncreaseCandidate(*dag, sum, seed())
                          : node.randomDecreaseCandidate(*dag, sum, seed());
    if (c == kNone) return kNone;
    const uint32_t n = dag->operandCount(sum);
    // The replacement is drawn among all the other operands, not among the node's candidates for
    // this direction.
    if (dag->operand(sum, c) == excluded) c = (c + 1 + randomChoice(seed(), n - 1)) % n;
    const uint32_t d = dag->operand(sum, c);
    // An operand of another kind ends the attempt, as does a zero coefficient, because the caller
    // divides by it.
    if (!isOwnKind(d)) return kNone;
    coef = dag->operandCoefficient(sum, c);
    if (coef == 0.0) return kNone;
    return d;
}

uint32_t PathBuilder::bestOperand(uint32_t sum, uint32_t excluded, bool increase, double& coef, uint32_t draws) {
    const uint32_t tries = 1 + randomChoice(seed(), draws);
    const std::vector<double>& weights = structure->fixedFields->objectiveWeights;
    uint32_t best = kNone;
    double bestScore = 0.0;
    for (uint32_t t = 0; t < tries; ++t) {
        double c = 0.0;
        const uint32_t d = candidateOperand(sum, excluded, increase, c);
        if (d == kNone) continue;
        // The score is the objective change per unit change of the sum. Raising the sum favours
        // the lowest score and lowering it the highest, since the decision then moves the other
        // way. Weight 6 with coefficient 2 scores 3, weight 4 with coefficient 4 scores 1: an
        // increase takes the second, a decrease the first.
        const double score = weights[structure->fixedFields->recordIndex(d)] / c;
        if (best == kNone || (increase ? score < bestScore : score > bestScore)) {
            best = d;
            bestScore = score;
            coef = c;
        }
    }
    return best;
}

// A decision may appear only once: limits and new values are computed entry by entry from its
// current value, so two entries for it would not combine into one move.
bool PathBuilder::push(uint32_t decision, double factor) {
    for (const PathEntry& e : entries) {
        if (e.decision == decision) return false;
    }
    entries.push_back({decision, factor});
    return true;
}

// On entry delta is the change the sum needs per unit of step; on success d, sum and delta
// describe the next link. If the first decision moves by 1 with coefficient 2, delta is -2; an
// operand with coefficient 4 gets factor -0.5, and 2 * 1 + 4 * -0.5 = 0. If its next sum has
// coefficient 3, delta becomes 1.5.
bool PathBuilder::extend(uint32_t& d, uint32_t& sum, double& delta, uint32_t draws) {
    double coef = 0.0;
    d = bestOperand(sum, d, delta > 0, coef, draws);
    if (d == kNone) return false;
    delta = delta / coef;
    if (!push(d, delta)) return false;
    sum = randomSumParent(sum, d, coef);
    if (sum == kNone) return false;
    delta = -coef * delta;
    return true;
}

// Success gives k entries for k of at least 1. The sum drawn after the last entry is left
// uncompensated, yet it must exist or the build fails. After a failure the entries may be a
// partial chain, or the previous one if no start was found.
bool PathBuilder::buildPath(Move& move, uint32_t k, uint32_t targetingPercent, uint32_t draws) {
    int32_t dir = 1;
    uint32_t d = start(move, targetingPercent, dir);
    if (d == kNone) return false;
    clear();
    push(d, dir);
    double coef = 0.0;
    uint32_t sum = randomSumParent(kNone, d, coef);
    if (sum == kNone) return false;
    double delta = -coef * dir;
    for (uint32_t step = 1; step < k; ++step) {
        if (!extend(d, sum, delta, draws)) return false;
    }
    return true;
}

bool PathBuilder::buildCycle(Move& move, uint32_t k, uint32_t targetingPercent) {
    int32_t dir = 1;
    uint32_t d = start(move, targetingPercent, dir);
    if (d == kNone) return false;
    clear();
    push(d, dir);
    double c1 = 0.0;
    double c2 = 0.0;
    uint32_t sum = randomSumParent(kNone, d, c1);
    if (sum == kNone) return false;
    // The first decision needs two different sums: the chain leaves through one and returns
    // through the other.
    const uint32_t closingSum = randomSumParent(sum, d, c2);
    if (closingSum == kNone) return false;
    const double closingDelta = -c2 * dir;
    double delta = -c1 * dir;
    // The start and the closing decision take two of the k places, leaving k - 2 extensions.
    for (uint32_t step = 2; step < k; ++step) {
        if (!extend(d, sum, delta, 1)) return false;
    }
    uint32_t inSum = kNone;
    uint32_t inClosing = kNone;
    if (!structure->findSharedOperand(seed(), sum, closingSum, delta > 0, closingDelta > 0, inSum, inClosing)) {
        return false;
    }
    const double c = dag->operandCoefficient(sum, inSum);
    if (c == 0.0) return false;
    // The factor balances the open sum; closingDelta only gave the search its direction. The push
    // fails if the shared operand is already in the chain.
    return push(dag->operand(closingSum, inClosing), delta / c);
}

// --- Steps ---

double PathBuilder::maxStepToBounds() const {
    double t = kInf;
    for (const PathEntry& e : entries) {
        const double bound = e.factor > 0 ? dag->upperBoundAsDouble(e.decision) : dag->lowerBoundAsDouble(e.decision);
        // The bound is chosen by the factor's sign, so the ratio is not negative while the value
        // is within its bounds. Value 3, lower bound 0 and factor -0.5 allow a step of 6.
        t = doubleMin(t, (bound - dag->doubleValue(e.decision)) / e.factor);
    }
    return t;
}

// Returns the step at which operand j of comparison p meets the other side, when j changes by x
// per unit. For 4 <= 10 and x = 2 that is 3; for x = -2 it is infinite. A violated inequality sets
// no limit, whereas a violated equality does. Slack within the tolerance also yields infinity, so
// a tight comparison does not force a zero step.
double PathBuilder::slackRatio(uint32_t p, uint32_t j, double x) const {
    const uint8_t k = dag->graph().kind[p];
    if (approxEqual(x, 0.0, kTolerance) || !isSlackComparison(k)) return kInf;
    const double v = dag->doubleValue(dag->operand(p, j));
    const double w = dag->doubleValue(dag->operand(p, 1 - j));
    if (!isEqualityKind(k) && dag->value(p) == 0) return kInf;
    const double diff = w - v;
    if ((clearlyPositive(diff) && clearlyPositive(x)) || (clearlyNegative(diff) && clearlyNegative(x))) return diff / x;
    return kInf;
}

// Looks at this decision alone: compensation by other entries of the chain is not counted in the
// ratios.
template <typename Visit>
void PathBuilder::forEachSlackRatio(uint32_t decision, double factor, Visit visit) const {
    const DecisionSums* record = recordOf(decision);
    if (record == nullptr) return;
    const DagFixedFields& g = dag->graph();
    const uint32_t m = constrainedCount(*record);
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t s = sumsOf(*record)[i];
        const double c = dag->operandCoefficient(s, positionsOf(*record)[i]);
        const auto parents = g.successorsOf(s);
        const auto positions = g.successorPositionsOf(s);
        for (size_t q = 0; q < parents.size(); ++q) visit(slackRatio(parents[q], positions[q], c * factor));
    }
}

double PathBuilder::maxStepBySlack(uint32_t decision, double factor) const {
    double t = kInf;
    forEachSlackRatio(decision, factor, [&](double ratio) { t = doubleMin(t, ratio); });
    return t;
}

int64_t PathBuilder::maxIntStepToBounds() const {
    int64_t t = kIntPlusInfinity;
    for (const PathEntry& e : entries) {
        const double bound = e.factor > 0 ? dag->upperBoundAsDouble(e.decision) : dag->lowerBoundAsDouble(e.decision);
        // Rounding down keeps the step within the limit: value 1, upper bound 4 and factor 2 give
        // 1.5, hence 1.
        t = std::min(t, floorToInt64((bound - dag->doubleValue(e.decision)) / e.factor));
    }
    return t;
}

int64_t PathBuilder::maxIntStepBySlack(uint32_t decision, double factor) const {
    int64_t t = kIntPlusInfinity;
    forEachSlackRatio(decision, factor, [&](double ratio) {
        // Infinite ratios mean no limit and are skipped before the conversion to an integer.
        if (std::isfinite(ratio)) t = std::min(t, floorToInt64(ratio));
    });
    return t;
}

bool PathBuilder::applyFloatStep(Move& move, double t) {
    // All values are checked before the first one is set, so a refusal leaves the move untouched.
    for (const PathEntry& e : entries) {
        if (dag->type(e.decision) == valueDouble && !std::isfinite(dag->doubleValue(e.decision) + e.factor * t))
            return false;
    }
    for (const PathEntry& e : entries) {
        if (dag->type(e.decision) == valueDouble) {
            move.setValue(e.decision, doubleToWord(dag->doubleValue(e.decision) + e.factor * t));
        } else {
            // A decision that is not a double is flipped whatever the size of t.
            move.flip(e.decision);
        }
    }
    return true;
}

bool PathBuilder::applyIntStep(Move& move, int64_t t) {
    const double step = static_cast<double>(t);
    for (const PathEntry& e : entries) {
        const double x = dag->doubleValue(e.decision) + e.factor * step;
        const uint8_t kind = dag->graph().kind[e.decision];
        if (kind == kindFloat && !std::isfinite(x)) return false;
        // Factors may be fractional, so the value is rounded to the nearest integer, halves
        // upwards: 3 - 0.5 * 3 = 1.5 becomes 2. The second loop must round the same way, or it
        // would set a value this check did not see.
        if (kind == kindInteger && !target::isFinite(floorToInt64(x + 0.5))) return false;
    }
    for (const PathEntry& e : entries) {
        const double x = dag->doubleValue(e.decision) + e.factor * step;
        switch (dag->graph().kind[e.decision]) {
            case kindFloat:
                move.setValue(e.decision, doubleToWord(x));
                break;
            case kindInteger:
                move.setValue(e.decision, floorToInt64(x + 0.5));
                break;
            default:
                move.flip(e.decision);
                break;
        }
    }
    return true;
}

}  // namespace tarvek
