/*
 * Builds block moves out of paired flips: a decision is turned off in one sum, the walk steps to
 * another sum that holds it, and a decision shared with the receiving sum restores the balance.
 * Each perform resets flipCount and succeeds only if it ends above 0. A perform that fails halfway
 * leaves its tentative flips in place, and the Infeasible outcome recorded for it rolls them back.
 * The row moves number rows by their place in the run and turn that into a node with
 * assignmentSum.
 */
#include "moves/MoveAssignmentBlocks.h"

#include <algorithm>
#include <climits>

#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

// minLength-k-base, or k-base when both agree.
std::string runName(uint32_t minLength, uint32_t k, const std::string& base) {
    // The size k is prefixed first and minLength in front of it: 3, 5 and Mirror give 3-5-Mirror,
    // while 5 and 5 give 5-Mirror.
    const std::string name = formatMoveName(k, base);
    return minLength == k ? name : formatMoveName(minLength, name);
}

}  // namespace

// --- MoveClear ---

MoveClear::MoveClear(uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveChain(1, moveRate, percent, basic) {
    name_ = "Clear";
}

bool MoveClear::perform() {
    ChainEnd s;
    const uint32_t n = clearingStart(s);
    if (n == 0) return false;
    flipCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ChainEnd repair;
        // An operand that cannot be cleared is skipped, and so is a repair without a candidate
        // below; neither ends the move. The sum may stay partly filled or a repair may stay open,
        // which the evaluation then judges.
        if (!clearOperand(s, i, repair)) continue;
        const uint32_t c = candidate(repair);
        if (c != kNone) flipOperand(repair.node, c);
    }
    return flipCount > 0;
}

// --- MoveTransfer ---

MoveTransfer::MoveTransfer(uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveChain(1, moveRate, percent, basic) {
    name_ = "Transfer";
}

bool MoveTransfer::transferToTarget(const ChainEnd& repair) {
    if (target == kNone || capacity <= 0) return false;
    uint32_t pr = kNone;
    uint32_t pt = kNone;
    // On success pr is the operand's place in the sum to repair and pt its place in the target, so
    // the flip uses pr and the coefficient lookup pt.
    if (!structure->findSharedOperand(*seed_, repair.node, target, repair.increase, targetIncrease, pr, pt)) {
        return false;
    }
    flipDecision(dag_->operand(repair.node, pr));
    // Capacity falls by what the decision adds to the target. Starting at 5 with two coefficients
    // of 3, it goes to 2 and then -1, and the test at the top turns the next transfer away.
    capacity -= dag_->graph().kind[target] == kindScalarSum ? static_cast<int32_t>(dag_->coefficientWord(target, pt))
                                                            : 1;
    return true;
}

bool MoveTransfer::pickTarget() {
    target = structure->randomNonEmptyIndicatorSum(*seed_);
    targetIncrease = true;
    if (target == kNone) return false;
    // Room below the upper bound, in 32 bits (an unbounded sum has plenty).
    const double room = dag_->upperBoundAsDouble(target) - dag_->doubleValue(target);
    // The cap comes before the cast because converting a double beyond the int32 range is
    // undefined. A room of 2.9 gives 2, and one of 0.5 gives 0, which refuses the target.
    capacity = room >= 2147483647.0 ? INT32_MAX : (room > 0 ? static_cast<int32_t>(room) : 0);
    return capacity > 0;
}

bool MoveTransfer::perform() {
    // These fields outlive an attempt, so they are reset before anything can read the previous
    // target.
    source = ChainEnd{};
    target = kNone;
    targetIncrease = false;
    const uint32_t n = clearingStart(source);
    if (n == 0) return false;
    flipCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ChainEnd repair;
        if (!clearOperand(source, i, repair)) repair = ChainEnd{};
        // The current target is kept as long as it accepts transfers. In the first round it is
        // kNone, so the transfer fails and pickTarget supplies one.
        if (repair.node == kNone || transferToTarget(repair)) continue;
        // With no room in the drawn target the loop stops, but the flips made so far still count
        // as a move.
        if (!pickTarget()) break;
        transferToTarget(repair);
    }
    return flipCount > 0;
}

// --- MoveKScramble ---

MoveKScramble::MoveKScramble(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveChain(size, moveRate, percent, basic) {
    name_ = formatMoveName(k, "Scramble");
    positions.init(k);
}

// Draws a random permutation by taking each row offset once from positions. With 3 rows and draws
// 2, 0, 1, row 2 receives row 0's column, row 0 receives row 1's and row 1 receives row 2's. If
// each draw equals its own i, nothing flips and the move fails.
bool MoveKScramble::perform() {
    uint32_t s = 0;
    uint32_t e = 0;
    if (!pickRun(k, s, e)) return false;
    const uint32_t lo = std::min(s, e);
    const uint32_t count = std::max(s, e) - lo + 1;
    positions.clear();
    for (uint32_t i = 0; i < count; ++i) positions.insert(i);
    flipCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t item = positions.member(randomChoice(*seed_, positions.count()));
        if (item != i) {
            // Row lo + item receives the column of row lo + i.
            const ChainEnd row{assignmentSum(lo + i), false};
            const uint32_t c = candidate(row);
            if (c == kNone) return false;
            flipOperand(row.node, c);
            ChainEnd column;
            if (!stepToParent(row, c, column)) return false;
            const uint32_t d = sharedDecision(column.node, column.increase, assignmentSum(lo + item), true);
            if (d == kNone) return false;
            flipDecision(d);
        }
        // Removal also covers an item equal to i; without it a later row could draw the same
        // receiver and two columns would land in one row.
        positions.remove(item);
    }
    return flipCount > 0;
}

// --- MoveKRoll ---

MoveKRoll::MoveKRoll(uint32_t shortest, uint32_t size, uint32_t shift, uint32_t moveRate, uint32_t percent,
                     BasicMoveStructure* basic)
    : MoveChain(size, moveRate, percent, basic), step(shift), minLength(shortest) {
    // The shift is part of the base name, so lengths 3 to 5 with a step of 2 read 3-5-2-Roll.
    name_ = runName(minLength, k, formatMoveName(step, "Roll"));
}

// Follows one chain until its first wrap. In rows 2 to 6 with delta 2, starting at 2, the
// transfers are 2 to 4, 4 to 6 and 6 to 3, then it stops since 3 is below the first target 4. The
// chain from 3 does 3 to 5 and 5 to 2, so both together serve all five rows. A negative delta
// mirrors this.
bool MoveKRoll::rollChain(uint32_t s, uint32_t e, uint32_t l, int32_t delta) {
    const int64_t width = std::abs(static_cast<int64_t>(e) - static_cast<int64_t>(s));
    uint32_t row = assignmentSum(l);
    // Signed 64-bit, because a backward roll can step below 0 before the wrap brings it back.
    int64_t g = static_cast<int64_t>(l) + delta;
    const int64_t firstTarget = g;
    while (true) {
        const ChainEnd current{row, false};
        const uint32_t h = candidate(current);
        if (h == kNone) return false;
        flipOperand(row, h);
        ChainEnd column;
        if (!stepToParent(current, h, column)) return false;
        const uint32_t receiver = assignmentSum(static_cast<uint32_t>(g));
        const uint32_t d = sharedDecision(column.node, column.increase, receiver, true);
        if (d == kNone) return false;
        // A decision already moved by an earlier chain of the roll stays as it is.
        if (!dag_->propagation().isScheduled(d)) {
            flip(d);
            ++flipCount;
        }
        row = receiver;
        if ((delta >= 1 && g < firstTarget) || (delta < 0 && g > firstTarget)) return true;
        g += delta;
        if (delta >= 1 && g > static_cast<int64_t>(e)) g -= width + 1;
        if (delta < 0 && g < static_cast<int64_t>(e)) g += width + 1;
    }
}

bool MoveKRoll::perform() {
    uint32_t s = 0;
    uint32_t e = 0;
    if (!pickRun(minLength, s, e)) return false;
    // Rolling by more than half the run equals a shorter roll the other way, so the shift is
    // capped: 6 rows allow at most 3.
    const uint32_t half = (std::max(s, e) - std::min(s, e) + 1) / 2;
    uint32_t shift = std::min(step, half);
    // For a step of 5 on 6 rows the cap gives 3, and the draw then picks 1, 2 or 3.
    if (step > 3) shift = 1 + randomChoice(*seed_, shift);
    const int32_t dir = e < s ? -1 : 1;
    flipCount = 0;
    // One chain per shifted row is needed, since each ends at its first wrap and leaves the other
    // rows to the next start.
    for (uint32_t j = 0; j < shift; ++j) {
        const auto l = static_cast<uint32_t>(static_cast<int64_t>(s) + static_cast<int64_t>(j) * dir);
        if (!rollChain(s, e, l, static_cast<int32_t>(shift) * dir)) return false;
    }
    return flipCount > 0;
}

// --- MoveKMirror ---

MoveKMirror::MoveKMirror(uint32_t shortest, uint32_t size, uint32_t moveRate, uint32_t percent,
                         BasicMoveStructure* basic)
    : MoveChain(size, moveRate, percent, basic), minLength(shortest) {
    name_ = runName(minLength, k, "Mirror");
}

bool MoveKMirror::perform() {
    uint32_t s = 0;
    uint32_t e = 0;
    if (!pickRun(minLength, s, e)) return false;
    uint32_t i = std::min(s, e);
    uint32_t j = std::max(s, e);
    flipCount = 0;
    // Swaps pairs from the ends inward. For rows 4 to 8 the pairs are 4 with 8 and 5 with 7; row 6
    // in the middle keeps its column.
    while (i < j) {
        const ChainEnd ri{assignmentSum(i), false};
        const ChainEnd rj{assignmentSum(j), false};
        const uint32_t a = candidate(ri);
        if (a == kNone) return false;
        flipOperand(ri.node, a);
        const uint32_t b = candidate(rj);
        if (b == kNone) return false;
        flipOperand(rj.node, b);
        ChainEnd columnA;
        ChainEnd columnB;
        if (!stepToParent(ri, a, columnA) || !stepToParent(rj, b, columnB)) return false;
        // Row i takes row j's column and row j takes row i's.
        const uint32_t x = sharedDecision(ri.node, true, columnB.node, columnB.increase);
        const uint32_t y = sharedDecision(rj.node, true, columnA.node, columnA.increase);
        // Both decisions must exist before either is flipped on, as a single one would complete
        // just half of the swap.
        if (x == kNone || y == kNone) return false;
        flipDecision(x);
        flipDecision(y);
        ++i;
        --j;
    }
    return flipCount > 0;
}

}  // namespace tarvek
