/*
 * Shifts value between double operands of one float sum, with contributions that cancel. start
 * picks the sum and the first operand, then the move measures in units of the sum how much that
 * operand and its partners can take, and draws a random part of it. One move uses a single
 * partner, the other uses all the remaining double operands. In both, every check comes before the
 * first setValue, so a refused direction has changed nothing and the opposite one can be tried in
 * the same attempt.
 */
#include "moves/MoveFloatExchange.h"

#include <algorithm>
#include <cmath>

#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

bool nearZero(double x) { return approxEqual(x, 0.0, kTolerance); }

// A uniform fraction in [0, 1) in single precision.
double randomFraction(uint32_t& seed) { return static_cast<float>(randomUnit(seed)); }

}  // namespace

MoveFloatSumShift::MoveFloatSumShift(uint32_t percent, BasicMoveStructure* basic, const char* name)
    : Move(1, basic->dag, basic->seed), targetingPercent(percent), structure(basic) {
    name_ = name;
}

// The result is in units of the decision and is infinite on a side without bound. Callers multiply
// it by a coefficient to get room in units of the sum.
double MoveFloatSumShift::boundDistance(uint32_t d, int dir) const {
    const double v = dag_->doubleValue(d);
    return dir > 0 ? dag_->upperBoundAsDouble(d) - v : v - dag_->lowerBoundAsDouble(d);
}

// A false result ends the attempt, as no second sum is drawn. At least two operands are needed for
// one to make up for the other.
bool MoveFloatSumShift::start(uint32_t& sum, uint32_t& position) {
    const NodeClass& sums = structure->fixedFields->constrainedFloatSums;
    const auto m = static_cast<uint32_t>(sums.size(optimisedLevel()));
    if (m == 0) return false;
    sum = sums.node(randomChoice(*seed_, m));
    const uint32_t n = dag_->operandCount(sum);
    if (n < 2 || !isRelevant(sum)) return false;
    position = randomChoice(*seed_, n);
    if (targetingPercent > 0 && drawTargeting(targetingPercent)) {
        // The smallest operand, or the largest; the first of equals.
        const bool largest = randomCoin(*seed_);
        // This overrides the random position drawn above. The scan looks at operands of all kinds,
        // so a winner that is not a double decision makes start fail at the final test.
        double best = dag_->doubleValue(dag_->operand(sum, 0));
        position = 0;
        for (uint32_t j = 1; j < n; ++j) {
            const double v = dag_->doubleValue(dag_->operand(sum, j));
            if (largest ? v > best : v < best) {
                best = v;
                position = j;
            }
        }
    }
    return dag_->graph().kind[dag_->operand(sum, position)] == kindFloat;
}

MoveFloatExchange::MoveFloatExchange(uint32_t percent, BasicMoveStructure* basic)
    : MoveFloatSumShift(percent, basic, "FloatExchangeInSum") {}

bool MoveFloatExchange::perform() {
    uint32_t s = kNone;
    uint32_t i = kNone;
    if (!start(s, i)) return false;
    Node& node = dag_->node(s);
    // Candidates are judged by their effect on the sum: up means that operand i can raise it,
    // whichever way the decision itself has to move for that.
    const bool up = node.isIncreaseCandidate(*dag_, s, i);
    const bool down = node.isDecreaseCandidate(*dag_, s, i);
    if (up && down) {
        const int d = randomCoin(*seed_) ? 1 : -1;
        // The second direction runs only when the first has failed.
        return exchange(s, i, d) || exchange(s, i, -d);
    }
    if (up) return exchange(s, i, 1);
    if (down) return exchange(s, i, -1);
    return false;
}

bool MoveFloatExchange::exchange(uint32_t s, uint32_t i, int d) {
    const uint32_t x = dag_->operand(s, i);
    const double c = dag_->operandCoefficient(s, i);
    if (nearZero(c)) return false;
    // With a negative coefficient the decision moves against d, hence the sign of d * c.
    // Multiplying by c turns the distance into room in the sum: 3 units left at coefficient 2 give
    // room 6.
    double room = std::fabs(boundDistance(x, d * c > 0 ? 1 : -1) * c);
    if (approxEqual(room, 0.0, kTolerance)) return false;
    Node& node = dag_->node(s);
    // The partner must push the sum the other way, so raising through x asks for a decrease
    // candidate. One draw is made, and an unsuitable partner fails this direction.
    const uint32_t j = d == 1 ? node.randomDecreaseCandidate(*dag_, s, *seed_)
                              : node.randomIncreaseCandidate(*dag_, s, *seed_);
    if (j == kNone || j == i) return false;
    const uint32_t y = dag_->operand(s, j);
    // The same decision twice in the sum cannot move both ways.
    if (y == x || dag_->graph().kind[y] != kindFloat) return false;
    const double f = dag_->operandCoefficient(s, j);
    if (nearZero(f)) return false;
    room = std::min(room, std::fabs(boundDistance(y, d * f > 0 ? -1 : 1) * f));
    // The room is infinite when neither side has a bound, and a fraction of it would give no
    // usable amount.
    if (approxEqual(room, 0.0, kTolerance) || !std::isfinite(room)) return false;
    // The amount is shared in units of the sum. With d = 1, coefficients 2 and 4 and a = 2, x
    // rises by 1 and y falls by 0.5: contributions of +2 and -2.
    const double a = randomFraction(*seed_) * room;
    // The room of one side over the other's tiny coefficient can carry that
    // side past the finite values: no exchange then.
    if (!std::isfinite(dag_->doubleValue(x) + a / (d * c)) || !std::isfinite(dag_->doubleValue(y) - a / (d * f)))
        return false;
    setValue(x, doubleToWord(dag_->doubleValue(x) + a / (d * c)));
    setValue(y, doubleToWord(dag_->doubleValue(y) - a / (d * f)));
    return true;
}

MoveFloatIncreaseInSum::MoveFloatIncreaseInSum(uint32_t percent, BasicMoveStructure* basic)
    : MoveFloatSumShift(percent, basic, "FloatIncreaseInSum") {}

bool MoveFloatIncreaseInSum::perform() {
    uint32_t s = kNone;
    uint32_t i = kNone;
    if (!start(s, i)) return false;
    return increaseInSum(s, i, -1) || increaseInSum(s, i, 1);
}

// dir is the sign of the change in operand i's contribution, not in its value: with h = -2 and dir
// = -1 the decision goes up.
bool MoveFloatIncreaseInSum::increaseInSum(uint32_t s, uint32_t i, int dir) {
    const DagFixedFields& g = dag_->graph();
    const uint32_t n = dag_->operandCount(s);
    const uint32_t x = dag_->operand(s, i);
    const double h = dag_->operandCoefficient(s, i);
    if (nearZero(h)) return false;
    uint32_t others = n - 1;
    // Counts the double operands besides i, which start has already checked to be one. Five
    // operands, one of them not double, leave 3.
    for (uint32_t j = 0; j < n; ++j) others -= g.kind[dag_->operand(s, j)] != kindFloat;
    double room = std::fabs(boundDistance(x, dir * h > 0 ? 1 : -1) * h);
    if (approxEqual(room, 0.0, kTolerance) || others < 1) return false;
    const double spread = static_cast<double>(others);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t y = dag_->operand(s, j);
        if (j == i || g.kind[y] != kindFloat) continue;
        const double c = dag_->operandCoefficient(s, j);
        // Each of the others takes an equal share a / others, so its own room is scaled up to
        // limit the total: with 3 others, a room of 2 in one of them allows a up to 6.
        const double r = std::fabs(boundDistance(y, dir * c > 0 ? -1 : 1) * c * spread);
        // Even shares need room in all the others, so a single operand at its bound refuses the
        // direction.
        if (approxEqual(r, 0.0, kTolerance)) return false;
        room = std::min(room, r);
    }
    const double a = randomFraction(*seed_) * room;
    if (!std::isfinite(a)) return false;
    // A share no finite value takes (a huge room over a tiny coefficient) is none.
    if (!std::isfinite(dag_->doubleValue(x) + a / (dir * h))) return false;
    // A separate pass over all shares before any value is set, so a refusal at a late operand
    // leaves the earlier ones untouched.
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t y = dag_->operand(s, j);
        if (j == i || g.kind[y] != kindFloat) continue;
        if (!std::isfinite(dag_->doubleValue(y) - a / (dir * dag_->operandCoefficient(s, j) * spread))) return false;
    }
    setValue(x, doubleToWord(dag_->doubleValue(x) + a / (dir * h)));
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t y = dag_->operand(s, j);
        if (j == i || g.kind[y] != kindFloat) continue;
        setValue(y, doubleToWord(dag_->doubleValue(y) - a / (dir * dag_->operandCoefficient(s, j) * spread)));
    }
    return true;
}

}  // namespace tarvek
