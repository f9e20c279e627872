/*
 * Builds a direction, meaning decisions with signed rates, in the shared FloatSumRepair and lets
 * that helper turn it into one step. Both moves choose a first decision, by targeting or at
 * random, and the way it goes. The clique then rates several operands of one of its sums, while
 * the other move rates that decision alone. The order is fixed: rates are added, repair completes
 * the direction, and apply comes last. perform does not clear old rates, so recordOutcome has to
 * run between attempts.
 */
#include "moves/MoveFloatClique.h"

#include <algorithm>

#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "moves/FloatSumRepair.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The spread of a clique scans at most this many operands of its sum.
constexpr uint32_t kSpreadScan = 40;

bool nearZero(double x) { return approxEqual(x, 0.0, kTolerance); }

}  // namespace

MoveFloatSumRepair::MoveFloatSumRepair(uint32_t percent, bool strict, FloatSumRepair* helper, const char* name)
    : Move(1, helper->dag, helper->structure->seed),
      repairHelper(helper),
      targetingPercent(percent),
      strictBounds(strict) {
    name_ = name;
}

// The reset follows success and failure alike. perform can return false after rates were added,
// and these would otherwise join the next attempt's direction.
void MoveFloatSumRepair::recordOutcome(MoveOutcome outcome) {
    Move::recordOutcome(outcome);
    repairHelper->reset();
}

double MoveFloatSumRepair::weight() { return 0.1; }

// At 0 percent the test stops before any random draw. The result is not filtered by kind or level,
// so the callers check both themselves.
uint32_t MoveFloatSumRepair::targetedDecision() {
    uint32_t d = kNone;
    int64_t target = 0;
    if (targetingPercent > 0 && drawTargeting(targetingPercent) &&
        repairHelper->structure->targeting->guidedPick(d, target)) {
        return d;
    }
    return kNone;
}

MoveFloatClique::MoveFloatClique(uint32_t percent, bool strict, FloatSumRepair* helper)
    : MoveFloatSumRepair(percent, strict, helper, "MoveFloatClique") {}

bool MoveFloatClique::perform() {
    FloatSumRepair& r = *repairHelper;
    const DagFixedFields& g = dag_->graph();
    uint32_t d = targetedDecision();
    if (d == kNone) {
        const auto n = static_cast<uint32_t>(g.decisionClasses.count(-1));
        if (n == 0) return false;
        d = g.decisionClasses.kth(randomChoice(*seed_, n), -1);
    }
    int32_t dir = 1;
    if (g.kind[d] != kindFloat || !isRelevant(d) || !r.chooseDirection(d, dir)) return false;

    // The first sum of d that has room the way d moves it.
    const DecisionSums& record = r.structure->fixedFields->recordOf(d);
    uint32_t s = kNone;
    double x = 0.0;
    for (size_t k = 0; k < record.floatSums.size() && s == kNone; ++k) {
        const uint32_t sum = record.floatSums[k];
        // Change of the sum per unit of step: a coefficient of 3 with dir -1 gives -3.
        const double e = dag_->operandCoefficient(sum, record.floatSumPositions[k]) * dir;
        if (!isRelevant(sum) || nearZero(e)) continue;
        const double v = dag_->doubleValue(sum);
        const double lo = dag_->lowerBoundAsDouble(sum);
        const double hi = dag_->upperBoundAsDouble(sum);
        // A sum within tolerance of the bound it heads for has no room, and the scan goes on to
        // d's next sum.
        if ((e < 0 && v > lo && !approxEqual(v, lo, kTolerance)) || (e > 0 && v < hi && !approxEqual(v, hi, kTolerance))) {
            s = sum;
            x = e;
        }
    }
    if (s == kNone) return false;

    // Spread the sum's change over up to m of its operands.
    const uint32_t m = 2 + randomBelow(*seed_, 10);
    const uint32_t n = dag_->operandCount(s);
    const uint32_t start = randomChoice(*seed_, n);
    const uint32_t scanned = std::min(n, kSpreadScan);
    uint32_t spread = 0;
    for (uint32_t t = 0; t < scanned && spread < m; ++t) {
        // The scan wraps around: with 50 operands and start 30 it visits positions 30 to 49, then
        // 0 to 19.
        const uint32_t j = (start + t) % n;
        const double c = dag_->operandCoefficient(s, j);
        if (nearZero(c)) continue;
        const uint32_t o = dag_->operand(s, j);
        if (!r.canMove(o, x / c)) continue;
        // Dividing by the operand's own coefficient equalises the contributions: for x = 6,
        // coefficients 2 and -3 get rates 3 and -2, and both add 6 to the sum per unit of step.
        r.addDecisionRate(o, x / c, strictBounds);
        ++spread;
    }
    if (r.rated.empty()) return false;
    if (!r.repair(4, strictBounds, allowImbalanced)) return false;
    return r.apply(*this);
}

MoveFloatMortage::MoveFloatMortage(uint32_t percent, bool strict, FloatSumRepair* helper)
    : MoveFloatSumRepair(percent, strict, helper, "MoveFloatMortage") {}

bool MoveFloatMortage::perform() {
    FloatSumRepair& r = *repairHelper;
    const DagFixedFields& g = dag_->graph();
    const uint32_t n = dag_->nbFloatDecisions();
    if (n == 0) return false;
    uint32_t d = targetedDecision();
    if (d == kNone) d = g.floatDecisions.node(randomChoice(*seed_, n));
    int32_t dir = 1;
    if (!isRelevant(d) || g.kind[d] != kindFloat || !r.chooseDirection(d, dir)) return false;
    r.addDecisionRate(d, dir, strictBounds);
    if (!r.repair(20, strictBounds, allowImbalanced)) return false;
    // Tested after the repair, because the repairing decisions count too, and before apply. A
    // balance of -1 still passes.
    if (r.boundaryBalance() < -1) return false;
    return r.apply(*this);
}

}  // namespace tarvek
