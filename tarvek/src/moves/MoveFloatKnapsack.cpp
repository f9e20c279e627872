/*
 * Holds two moves on one randomly drawn constrained float sum. The first empties a window of
 * profitable operands and refills them greedily, best gain per weight first, until the sum meets
 * one of its bounds. The second raises one operand and lowers another by matching contributions,
 * after checking their room in other constrained sums too. The first keeps its window in
 * candidates, a buffer reserved once and reused between attempts. Both work with plain doubles, so
 * infinite bounds flow through the arithmetic and are caught by finiteness tests.
 */
#include "moves/MoveFloatKnapsack.h"

#include <algorithm>
#include <cmath>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

// --- MoveFloatKnapsack ---

MoveFloatKnapsack::MoveFloatKnapsack(uint32_t size, BasicMoveStructure* basic)
    : Move(1, basic->dag, basic->seed), structure(basic), windowSize(size) {
    name_ = "MoveFloatKnapsack";
    // A window never holds more operands than the widest sum has: the
    // reservation follows the model, however large the parameter.
    const NodeClass& sums = basic->fixedFields->constrainedFloatSums;
    // Takes the sums up to the last priority and not just those of one optimised level, so the
    // reservation need not grow when the level changes.
    const auto count = static_cast<uint32_t>(sums.size(dag_->graph().lastPriority));
    uint32_t widest = 0;
    for (uint32_t i = 0; i < count; ++i) widest = std::max(widest, dag_->operandCount(sums.node(i)));
    candidates.reserve(std::min(windowSize, widest));
}

// Clearing a vector keeps its capacity, so the next attempt fills it without allocating.
void MoveFloatKnapsack::recordOutcome(MoveOutcome outcome) {
    Move::recordOutcome(outcome);
    candidates.clear();
}

bool MoveFloatKnapsack::perform() {
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    const NodeClass& sums = fields.constrainedFloatSums;
    const auto n = static_cast<uint32_t>(sums.size(optimisedLevel()));
    if (n == 0) return false;
    const uint32_t s = sums.node(randomChoice(*seed_, n));
    const uint32_t m = dag_->operandCount(s);
    // e follows the value the sum would have: first its current value, then with the window
    // emptied, then as the candidates are filled again.
    double e = dag_->doubleValue(s);
    const int32_t dir = randomCoin(*seed_) ? -1 : 1;
    const double bound = dir > 0 ? dag_->upperBoundAsDouble(s) : dag_->lowerBoundAsDouble(s);
    const uint32_t t = std::min(windowSize, m);
    // The window does not wrap: 10 operands and a window of 4 give starts 0 to 6. An empty sum
    // gives an empty window, which fails below for lack of candidates.
    const uint32_t start = randomChoice(*seed_, m - t + 1);
    candidates.clear();
    for (uint32_t p = start; p < start + t; ++p) {
        const uint32_t b = dag_->operand(s, p);
        if (dag_->graph().kind[b] != kindFloat) continue;
        const double c = dag_->operandCoefficient(s, p);
        // Keeps operands with a negative objective weight and a positive coefficient. The sort
        // below relies on this: gains are positive and the coefficients can be multiplied across
        // without turning the comparison.
        if (!(fields.objectiveWeights[fields.recordIndex(b)] < 0) || !(c > 0)) continue;
        // Empty is the bound farthest from where the sum is heading: the lower one when it is to
        // rise, the upper one when it is to fall.
        const double empty = dir * c > 0 ? dag_->lowerBoundAsDouble(b) : dag_->upperBoundAsDouble(b);
        candidates.push_back({p, empty});
        e += (empty - dag_->doubleValue(b)) * c;
    }
    // An infinite empty value makes e infinite or undefined, so a window with such an operand is
    // refused before any value is set.
    if (!std::isfinite(e) || candidates.empty()) return false;
    auto gain = [&](const Candidate& x) {
        return -fields.objectiveWeights[fields.recordIndex(dag_->operand(s, x.position))];
    };
    // By decreasing objective gain per unit of weight, then by position.
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        // Compares gain / coefficient without dividing. Gain 6 at coefficient 2 against gain 5 at
        // coefficient 1 gives 6 against 10, so the second goes first.
        const double left = gain(a) * dag_->operandCoefficient(s, b.position);
        const double right = gain(b) * dag_->operandCoefficient(s, a.position);
        if (left != right) return left > right;
        return a.position < b.position;
    });
    size_t i = 0;
    for (; i < candidates.size(); ++i) {
        const Candidate& x = candidates[i];
        const uint32_t b = dag_->operand(s, x.position);
        const double c = dag_->operandCoefficient(s, x.position);
        const double full = dir * c > 0 ? dag_->upperBoundAsDouble(b) : dag_->lowerBoundAsDouble(b);
        const double k = (full - x.emptyValue) * c;
        const double missing = std::fabs(e - bound);
        // With bound 10 and e = 4, a candidate going from 0 to 2 at coefficient 2 adds 4, less
        // than the missing 6, and is filled. e becomes 8. The next one, from 0 to 5 at coefficient
        // 1, could add 5 where 2 are missing, so it stops at 2.
        if (std::fabs(k) < missing) {
            setValue(b, doubleToWord(full));
            e += k;
            continue;
        }
        // The partial candidate: filled just up to the bound, in the direction
        // it heads for. Toward a side without bound, with a candidate without
        // bound either, there is nothing to fill up to: no finite value, no move.
        const double partial = (x.emptyValue * c + dir * missing) / c;
        if (!std::isfinite(partial)) return false;
        setValue(b, doubleToWord(partial));
        // Steps past the partial candidate, or the loop below would set it back to empty.
        ++i;
        break;
    }
    // Candidates after the partial one stay at the empty value that e already assumes for them.
    // Nothing is left to do when all were filled.
    for (; i < candidates.size(); ++i) {
        setValue(dag_->operand(s, candidates[i].position), doubleToWord(candidates[i].emptyValue));
    }
    return true;
}

// --- MoveFloatBinPacking ---

MoveFloatBinPacking::MoveFloatBinPacking(uint32_t limit, BasicMoveStructure* basic)
    : Move(1, basic->dag, basic->seed), structure(basic), scanLimit(limit) {
    name_ = "MoveFloatBinPacking";
}

// Measures, in units of the decision, how far the operand can go in direction dir. Its own bound
// comes first, then the slack of other constrained sums divided by its coefficient there: 3 to the
// bound, and a slack of 4 at coefficient 2, give 2. Zero means it cannot serve.
double MoveFloatBinPacking::room(uint32_t s, uint32_t position, int32_t dir) {
    const uint32_t b = dag_->operand(s, position);
    if (dag_->graph().kind[b] != kindFloat) return 0.0;
    const double v = dag_->doubleValue(b);
    double r = dir > 0 ? dag_->upperBoundAsDouble(b) - v : v - dag_->lowerBoundAsDouble(b);
    if (approxEqual(r, 0.0, kTolerance)) return 0.0;
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    const DecisionSums& record = fields.recordOf(b);
    const uint32_t q = record.nbConstrainedFloatSums;
    if (q == 0) return r;
    // Constrained sums occupy the first q entries of the record. At most scanLimit of them are
    // tested, from a random start, so the result reflects those sums alone.
    const uint32_t first = randomChoice(*seed_, q);
    const uint32_t scans = std::min(scanLimit, q);
    for (uint32_t k = 0; k < scans; ++k) {
        const uint32_t e = (first + k) % q;
        const uint32_t d = record.floatSums[e];
        // The sum being rearranged is skipped, because the other operand makes up for the change
        // there.
        if (d == s) continue;
        const double c = dag_->operandCoefficient(d, record.floatSumPositions[e]);
        // A decision without weight in a sum is never a divisor: it cannot move.
        if (c == 0.0) return 0.0;
        const double slack = dir * c > 0 ? (dag_->upperBoundAsDouble(d) - dag_->doubleValue(d)) / c
                                         : (dag_->doubleValue(d) - dag_->lowerBoundAsDouble(d)) / c;
        r = doubleMin(r, slack);
        if (r == 0.0) return 0.0;
    }
    return r;
}

// Takes the first operand with room, from a random start. exclude is a decision and not a
// position, so a decision that occurs twice is passed over at both places. amount carries the sign
// of dir, and both outputs are left alone on failure.
bool MoveFloatBinPacking::pickOperand(uint32_t s, int32_t dir, uint32_t exclude, uint32_t& position, double& amount) {
    const uint32_t k = dag_->operandCount(s);
    const uint32_t first = randomChoice(*seed_, k);
    const uint32_t scans = std::min(scanLimit, k);
    for (uint32_t i = 0; i < scans; ++i) {
        const uint32_t p = (first + i) % k;
        if (dag_->operand(s, p) == exclude) continue;
        const double x = room(s, p, dir);
        if (x > 0) {
            position = p;
            amount = dir * x;
            return true;
        }
    }
    return false;
}

bool MoveFloatBinPacking::perform() {
    const NodeClass& sums = structure->fixedFields->constrainedFloatSums;
    const auto n = static_cast<uint32_t>(sums.size(optimisedLevel()));
    if (n == 0) return false;
    const uint32_t s = sums.node(randomChoice(*seed_, n));
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    double l = 0.0;
    double m = 0.0;
    // No decision has the number UINT32_MAX, so the first pick excludes nothing. The second
    // excludes c1, which cannot go both ways.
    if (!pickOperand(s, 1, UINT32_MAX, p1, l)) return false;
    const uint32_t c1 = dag_->operand(s, p1);
    if (!pickOperand(s, -1, c1, p2, m)) return false;
    const uint32_t c2 = dag_->operand(s, p2);
    const double f = dag_->operandCoefficient(s, p1);
    const double h = dag_->operandCoefficient(s, p2);
    if (f == 0.0 || h == 0.0) return false;
    // With f = 2, l = 5, h = 3 and m = -2 the contributions are 10 and -6. The second is smaller,
    // so it moves fully and the first moves by 3: +6 and -6. With l = 1 they are 2 and -6, and the
    // second moves by -2/3.
    double move1;
    double move2;
    // The smaller of the two transfers, so that both stay within their room.
    if (!(f * l + h * m <= 0)) {
        move1 = -(h * m) / f;
        move2 = m;
    } else {
        move1 = l;
        move2 = -(f * l) / h;
    }
    const double x1 = dag_->doubleValue(c1) + move1;
    // If both amounts are infinite the comparison above is undefined and takes its first branch,
    // where move1 becomes infinite. The attempt ends here, before any value is set.
    if (!std::isfinite(x1)) return false;
    setValue(c1, doubleToWord(x1));
    const double x2 = dag_->doubleValue(c2) + move2;
    if (!std::isfinite(x2)) return false;
    setValue(c2, doubleToWord(x2));
    return true;
}

}  // namespace tarvek
