/*
 * Flips boolean decisions along chains of boolean sums, so that a later flip can offset what an
 * earlier one did to a sum. A start selection fills a ChainEnd, a sum with the direction it must
 * move in; walk then repeats advance, which flips an operand and steps to another sum containing
 * it. Paths leave their last end open, while cycles join two ends through one shared decision. The
 * start must be chosen before flipCount is zeroed and the walk begins, because the first flip may
 * use the presetPosition left by the start.
 */
#include "moves/MoveChain.h"

#include <algorithm>
#include <span>

#include "kernel/KernelError.h"
#include "kernel/NodeKind.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"
#include "search/StateComparison.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

// A position of list[lo .. hi) whose entry is not `excluded`: from a random
// start, the first such entry scanning forward with wrap-around; all ones
// when there is none.
uint32_t randomOtherInRange(uint32_t& seed, std::span<const uint32_t> list, uint32_t lo, uint32_t hi,
                            uint32_t excluded) {
    // An empty range leaves before the draw, so randomChoice is not asked for an index below zero.
    if (hi <= lo) return UINT32_MAX;
    const uint32_t width = hi - lo;
    uint32_t p = lo + randomChoice(seed, width);
    // Counting the scanned entries ends the loop when the range holds nothing but the excluded
    // one. For entries 7, 4, 9 with 9 excluded and a start at position 2, the scan wraps to
    // position 0 and returns it.
    for (uint32_t scanned = 0; scanned < width; ++scanned) {
        if (list[p] != excluded) return p;
        p = p + 1 == hi ? lo : p + 1;
    }
    return UINT32_MAX;
}

// A comparison that orders its two sides (every comparison but Neq).
bool isOrderingComparison(uint8_t kind) {
    // Equalities pass this test too; feasStart separates them later, because the side to raise
    // then depends on the current values.
    return isComparisonKind(kind) && kind != kindNeq && kind != kindDoubleNeq;
}

}  // namespace

MoveChain::MoveChain(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : Move(moveRate, basic->dag, basic->seed), k(size), targetingPercent(percent), structure(basic) {
    // k is unsigned and a path walks k - 1 steps, so a zero would wrap to a huge step count.
    if (size == 0) throw KernelError(QZ_ERROR_INTERNAL, "Invalid k-chain. k must be >= 1");
    name_ = formatMoveName(k, "Path");
}

// --- Primitives ---

bool MoveChain::flipOperand(uint32_t node, uint32_t position) {
    const uint32_t d = dag_->operand(node, position);
    // Both refusals come before anything is changed, so a false result means no flip was made and
    // flipCount is as it was.
    if (dag_->propagation().isScheduled(d) || !isRelevant(d)) return false;
    flip(d);
    ++flipCount;
    return true;
}

// Unlike flipOperand this does not test relevance; it refuses just the decisions that are already
// scheduled.
bool MoveChain::flipDecision(uint32_t decision) {
    if (dag_->propagation().isScheduled(decision)) return false;
    flip(decision);
    ++flipCount;
    return true;
}

// The draw is an operand position within the sum, not a node, and it can be kNone, which has to be
// tested before the position is used.
uint32_t MoveChain::candidate(const ChainEnd& end) {
    Node& n = dag_->node(end.node);
    return end.increase ? n.randomIncreaseCandidate(*dag_, end.node, *seed_)
                        : n.randomDecreaseCandidate(*dag_, end.node, *seed_);
}

uint32_t MoveChain::nextPosition(const ChainEnd& end) {
    // The preset is the position of the targeted decision within the start sum, so it is
    // meaningful for the first flip alone. Once flipCount is above zero the current end is another
    // sum and positions are drawn at random.
    if (flipCount == 0 && presetPosition != -1) return static_cast<uint32_t>(presetPosition);
    return candidate(end);
}

bool MoveChain::stepToParent(const ChainEnd& from, uint32_t position, ChainEnd& to) {
    const uint32_t d = dag_->operand(from.node, position);
    const DecisionSums& record = structure->fixedFields->recordOf(d);
    const auto n = static_cast<uint32_t>(record.boolSums.size());
    // walk passes the same ChainEnd as from and to, so whatever is needed of from has to be read
    // before to.node is written below.
    const uint32_t fromNode = from.node;
    // Equality sums sit at the end of boolSums, from nbNonEqualitySums on, and are tried first;
    // the other sums serve as a fallback. With sums 5, 8, 12, a split at 2 and a chain coming from
    // 12, the first range offers nothing and the second yields 5 or 8.
    uint32_t j = randomOtherInRange(*seed_, record.boolSums, record.nbNonEqualitySums, n, fromNode);
    if (j == kNone) j = randomOtherInRange(*seed_, record.boolSums, 0, record.nbNonEqualitySums, fromNode);
    if (j == kNone) return false;
    to.node = record.boolSums[j];
    // to.node is already overwritten when this fails, so callers must go by the result, not by the
    // node.
    if (!isRelevant(to.node)) return false;
    // d had the value that makes it a decrease candidate there: its flip took
    // one unit from the sum, which then needs an increase.
    to.increase = dag_->node(to.node).isDecreaseCandidate(*dag_, to.node, record.boolSumPositions[j]);
    return true;
}

bool MoveChain::advance(const ChainEnd& from, ChainEnd& to) {
    const uint32_t position = nextPosition(from);
    // The order matters: the flip precedes the step, so a decision without a second usable sum has
    // already been flipped when this returns false.
    return position != kNone && flipOperand(from.node, position) && stepToParent(from, position, to);
}

// Zero steps succeed with end equal to start. A failed walk sets end.node to kNone, which lets
// callers ignore the result and test the node later, as the cycle and feasibility moves do.
bool MoveChain::walk(const ChainEnd& start, uint32_t steps, ChainEnd& end) {
    end = start;
    for (uint32_t s = 0; s < steps; ++s) {
        if (!advance(end, end)) {
            end.node = kNone;
            return false;
        }
    }
    return true;
}

uint32_t MoveChain::sharedDecision(uint32_t a, bool wantA, uint32_t b, bool wantB) {
    uint32_t pa = kNone;
    uint32_t pb = kNone;
    if (!structure->findSharedOperand(*seed_, a, b, wantA, wantB, pa, pb)) return kNone;
    // The two positions found name the same decision, so looking it up through the first sum is
    // enough.
    return dag_->operand(a, pa);
}

bool MoveChain::closeThrough(uint32_t a, bool wantA, uint32_t b, bool wantB) {
    const uint32_t d = sharedDecision(a, wantA, b, wantB);
    // One flip serves both ends at once. It fails when they share no suitable decision or when the
    // one drawn is already scheduled.
    return d != kNone && flipDecision(d);
}

// --- Targeted starts ---

bool MoveChain::targetedDecision(uint32_t& decision) {
    uint32_t d = kNone;
    if (!structure->targeting->pickDecisionForViolation(d) || d == kNone) return false;
    // The targeting may pick a decision of another kind, which a chain of flips cannot use; the
    // output is left untouched in that case.
    if (dag_->graph().kind[d] != kindBoolean) return false;
    decision = d;
    return true;
}

// Draws a parent from positions lo to hi - 1 of the decision's sums; callers make sure that this
// range is not empty.
bool MoveChain::pickParent(uint32_t decision, uint32_t lo, uint32_t hi, ChainEnd& out) {
    const DecisionSums& record = structure->fixedFields->recordOf(decision);
    const uint32_t i = lo + randomChoice(*seed_, hi - lo);
    const uint32_t node = record.boolSums[i];
    if (!isRelevant(node)) {
        out = ChainEnd{};
        return false;
    }
    out.node = node;
    // Recording the position makes the first flip hit the targeted decision itself, and the
    // direction below is the one in which that flip moves the sum.
    presetPosition = static_cast<int32_t>(record.boolSumPositions[i]);
    out.increase = dag_->node(node).isIncreaseCandidate(*dag_, node, record.boolSumPositions[i]);
    return true;
}

bool MoveChain::pickInequalityParent(uint32_t decision, ChainEnd& out) {
    const DecisionSums& record = structure->fixedFields->recordOf(decision);
    if (record.nbNonEqualitySums == 0) return false;
    return pickParent(decision, 0, record.nbNonEqualitySums, out);
}

bool MoveChain::pickEqualityParent(uint32_t decision, ChainEnd& out) {
    const DecisionSums& record = structure->fixedFields->recordOf(decision);
    const auto n = static_cast<uint32_t>(record.boolSums.size());
    if (record.nbNonEqualitySums == n) return false;
    return pickParent(decision, record.nbNonEqualitySums, n, out);
}

bool MoveChain::pickAnyParent(uint32_t decision, ChainEnd& out) {
    const DecisionSums& record = structure->fixedFields->recordOf(decision);
    const auto n = static_cast<uint32_t>(record.boolSums.size());
    if (n == 0) return false;
    // With two or more equality sums the draw is limited to them. For 5 sums of which 3 are no
    // equalities the range is 3 to 4; for 4 sums with the same split just one equality is left,
    // and all 4 take part.
    if (n - record.nbNonEqualitySums >= 2) return pickParent(decision, record.nbNonEqualitySums, n, out);
    return pickParent(decision, 0, n, out);
}

// --- Start selections ---

bool MoveChain::pathStart(ChainEnd& out) {
    presetPosition = -1;
    out = ChainEnd{};
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    const auto level = static_cast<int32_t>(optimisedLevel());
    const auto count = static_cast<uint32_t>(fields.nonEqualitySums.count(level));
    if (count == 0) return false;
    uint32_t d = kNone;
    // The random draw is tested before the search for a decision, so targeting costs nothing when
    // it is not chosen; a targeted start that fails falls through to the random one.
    if (targetingPercent > 0 && drawTargeting(targetingPercent) && targetedDecision(d) &&
        pickInequalityParent(d, out)) {
        return true;
    }
    presetPosition = -1;
    out.node = fields.nonEqualitySums.kth(randomChoice(*seed_, count), level);
    if (out.node != kNone && !isRelevant(out.node)) out.node = kNone;
    out.increase = randomCoin(*seed_);
    return out.node != kNone;
}

bool MoveChain::anySumStart(ChainEnd& out) {
    presetPosition = -1;
    out = ChainEnd{};
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    if (fields.boolSums.count(-1) == 0) return false;
    uint32_t d = kNone;
    if (targetingPercent > 0 && drawTargeting(targetingPercent) && targetedDecision(d) && pickAnyParent(d, out)) {
        return true;
    }
    presetPosition = -1;
    const auto count = static_cast<uint32_t>(fields.boolSums.count(static_cast<int32_t>(optimisedLevel())));
    if (count == 0) return false;
    const uint32_t node = structure->kthBoolSum(randomChoice(*seed_, count));
    // The index counts the sums at the optimised level but is mapped over all
    // levels: a sum above the level is no start.
    if (node == kNone || !isRelevant(node)) return false;
    Node& n = dag_->node(node);
    out.node = node;
    // Heads for the side with fewer candidates: with 10 operands, 4 increase candidates give 10 >=
    // 8 and the sum is raised, while 6 give 10 >= 12, which is false, and it is lowered.
    out.increase = dag_->operandCount(node) >= 2 * n.nbIncreaseCandidates(*dag_, node);
    return true;
}

// Same scheme as pathStart, but drawn from the equality sums, for models in which MoveKCycle finds
// that these dominate.
bool MoveChain::equalityCycleStart(ChainEnd& out) {
    presetPosition = -1;
    out = ChainEnd{};
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    const auto level = static_cast<int32_t>(optimisedLevel());
    const auto count = static_cast<uint32_t>(fields.equalitySums.count(level));
    if (count == 0) return false;
    uint32_t d = kNone;
    if (targetingPercent > 0 && drawTargeting(targetingPercent) && targetedDecision(d) &&
        pickEqualityParent(d, out)) {
        return true;
    }
    presetPosition = -1;
    out.node = fields.equalitySums.kth(randomChoice(*seed_, count), level);
    out.increase = randomCoin(*seed_);
    return out.node != kNone;
}

bool MoveChain::clearStart(ChainEnd& out) {
    out = ChainEnd{};
    const BasicMoveFixedFields& fields = *structure->fixedFields;
    if (fields.orSums.size(optimisedLevel()) == 0) return false;
    presetPosition = -1;
    if (targetingPercent > 0 && drawTargeting(targetingPercent)) {
        // A parent drawn for the targeted decision need not belong to orSums, hence the repeated
        // tries; a missing decision or parent ends them early.
        for (int attempt = 0; attempt < 4; ++attempt) {
            uint32_t d = kNone;
            if (!targetedDecision(d) || !pickInequalityParent(d, out)) break;
            if (fields.orSums.contains(out.node)) return true;
        }
    }
    // A rejected try may have left the position of a decision in some other sum, which would be
    // wrong for the sum drawn here.
    presetPosition = -1;
    out.node = structure->randomNonEmptyIndicatorSum(*seed_);
    out.increase = false;
    return out.node != kNone;
}

uint32_t MoveChain::clearingStart(ChainEnd& source) {
    if (!clearStart(source)) return 0;
    // A targeted start carries the direction of its decision, which may be an increase, whereas
    // clearing lowers the sum.
    source.increase = false;
    return dag_->node(source.node).nbDecreaseCandidates(*dag_, source.node);
}

bool MoveChain::clearOperand(const ChainEnd& source, uint32_t i, ChainEnd& repair) {
    // i counts the decrease candidates of the source, not its operands; b is the operand position
    // it maps to.
    const uint32_t b = dag_->node(source.node).decreaseCandidate(*dag_, source.node, i);
    return flipOperand(source.node, b) && stepToParent(source, b, repair);
}

// --- Runs of assignment sums ---

uint32_t MoveChain::assignmentSum(uint32_t position) const {
    return structure->fixedFields->assignmentSums.node(position);
}

bool MoveChain::pickRun(uint32_t minLength, uint32_t& first, uint32_t& last) {
    uint32_t length = k;
    // Draws a length between minLength and k inclusive: for 2 and 5 that is 2 plus 0 to 3. When
    // minLength is not below k, the length is k.
    if (minLength < k) length = minLength + randomChoice(*seed_, k - minLength + 1);
    pickAssignmentRun(length, first, last);
    return first != last;
}

bool MoveChain::forkTrunk(const ChainEnd& start, ChainEnd& fork) {
    flipCount = 0;
    // Each branch later adds two flips, so the trunk takes k - 2 to give k flips from the start to
    // a tip. For k = 4 and 3 branches that is 2 + 3 * 2 = 8 flips at most. The test keeps k = 1
    // from wrapping.
    return walk(start, k >= 2 ? k - 2 : 0, fork);
}

bool MoveChain::shareEndOperand(uint32_t a, uint32_t b) const {
    const uint32_t na = dag_->operandCount(a);
    const uint32_t nb = dag_->operandCount(b);
    // Without operands there is no last position, and the subtraction below would wrap.
    if (na == 0 || nb == 0) return false;
    const uint32_t a0 = dag_->operand(a, 0), a1 = dag_->operand(a, na - 1);
    const uint32_t b0 = dag_->operand(b, 0), b1 = dag_->operand(b, nb - 1);
    // Compares just the first and last operands, so a decision shared in the middle goes
    // unnoticed: 1, 2, 3 and 3, 4 match, while 1, 2, 3 and 2, 5 do not.
    return a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1;
}

void MoveChain::pickAssignmentRun(uint32_t maxLength, uint32_t& first, uint32_t& last) {
    // Equal ends stand for no run, which is what pickRun tests; each early return relies on this.
    first = last = 0;
    const auto b = static_cast<uint32_t>(structure->fixedFields->assignmentSums.size(optimisedLevel()));
    if (b <= 1) return;
    const uint32_t s = randomChoice(*seed_, b);
    const int64_t dir = randomCoin(*seed_) ? 1 : -1;
    const uint32_t length = std::min(maxLength, b);
    int64_t end = static_cast<int64_t>(s) + dir * (static_cast<int64_t>(length) - 1);
    // The run is cut at the ends of the list: of 10 sums, a start at 8 going up with length 5
    // would reach 12 and stops at 9.
    end = std::clamp<int64_t>(end, 0, b - 1);
    if (end == s) return;
    uint32_t accepted = s;
    // The bound one past the end can be -1 when going down to 0, hence the signed positions.
    for (int64_t p = static_cast<int64_t>(s); p != end + dir; p += dir) {
        const uint32_t sum = assignmentSum(static_cast<uint32_t>(p));
        // A run is made of sums with exactly one decrease candidate whose neighbours share no end
        // operand. The first sum that breaks this ends the run, and those accepted before it are
        // kept.
        if (dag_->node(sum).nbDecreaseCandidates(*dag_, sum) != 1) break;
        if (p != s && shareEndOperand(assignmentSum(static_cast<uint32_t>(p - dir)), sum)) break;
        accepted = static_cast<uint32_t>(p);
    }
    if (accepted == s) return;
    // Going down, first is greater than last, so users of the run must handle both orders.
    first = s;
    last = accepted;
}

// --- MoveKPath ---

MoveKPath::MoveKPath(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveChain(size, moveRate, percent, basic) {
    name_ = formatMoveName(k, "Path");
}

bool MoveKPath::perform() {
    ChainEnd start;
    if (!pathStart(start)) return false;
    flipCount = 0;
    ChainEnd end;
    if (!walk(start, k - 1, end)) return false;
    // The last flip leaves the path open: its sums change.
    const uint32_t position = nextPosition(end);
    // The walk made k - 1 flips and this is the k-th. For k = 1 it is the first, which is why the
    // position comes from nextPosition and can still be the preset. A refused flip here is
    // accepted as long as an earlier one was made.
    if (position != kNone) flipOperand(end.node, position);
    return flipCount > 0;
}

// --- MoveKCycle ---

MoveKCycle::MoveKCycle(uint32_t size, uint32_t moveRate, uint32_t percent, BasicMoveStructure* basic)
    : MoveChain(size, moveRate, percent, basic) {
    name_ = formatMoveName(k, "Cycle");
}

bool MoveKCycle::perform() {
    ChainEnd start;
    const bool started =
        structure->fixedFields->equalitySumsDominate ? equalityCycleStart(start) : anySumStart(start);
    if (!started) return false;
    flipCount = 0;
    const uint32_t a = start.node;
    const bool c = start.increase;
    const bool roomier = dag_->operandCount(a) >= 2 * dag_->node(a).nbIncreaseCandidates(*dag_, a);
    ChainEnd end;
    ChainEnd closing;
    // Both branches aim at k flips: for k = 4, three steps and the closing flip, or two steps, a
    // second flip in the start sum and the closing one. With k = 2 the other branch walks no step
    // first, so its advance would spend the preset in the opposite direction; a targeted start
    // therefore stays here.
    if (c == roomier || (k <= 2 && presetPosition != -1)) {
        walk(start, k - 1, end);
        closing = ChainEnd{a, !c};
    } else {
        // The start sum takes a second flip the other way and the cycle
        // closes through that decision's other sum.
        if (!walk(start, k - 2, end)) return false;
        if (!advance(ChainEnd{a, !c}, closing)) return false;
    }
    // The first branch does not look at the result of its walk; a failed one shows up here as
    // kNone.
    if (end.node == kNone) return false;
    return closeThrough(closing.node, closing.increase, end.node, end.increase) && flipCount > 0;
}

// --- MoveKLForkPath ---

MoveKLForkPath::MoveKLForkPath(uint32_t size, uint32_t forks, uint32_t moveRate, uint32_t percent,
                               BasicMoveStructure* basic)
    : MoveChain(size, moveRate, percent, basic), l(forks) {
    name_ = formatMoveName(k, formatMoveName(l, "ForkPath"));
}

bool MoveKLForkPath::perform() {
    ChainEnd start;
    ChainEnd fork;
    if (!pathStart(start) || !forkTrunk(start, fork)) return false;
    for (uint32_t branch = 0; branch < l; ++branch) {
        ChainEnd next;
        // Every branch leaves from the same fork, which stays unchanged because the new end goes
        // to next. When the trunk has no steps, the first branch is the one that uses the preset.
        if (!advance(fork, next)) return false;
        const uint32_t last = candidate(next);
        if (last == kNone) return false;
        // A refused flip just leaves this branch one flip shorter, whereas a missing candidate
        // above fails the move.
        flipOperand(next.node, last);
    }
    return flipCount > 0;
}

// --- MoveKLForkCycle ---

MoveKLForkCycle::MoveKLForkCycle(uint32_t size, uint32_t forks, uint32_t moveRate, uint32_t percent,
                                 BasicMoveStructure* basic)
    : MoveChain(size, moveRate, percent, basic), l(forks) {
    name_ = formatMoveName(k, formatMoveName(l, "ForkCycle"));
}

bool MoveKLForkCycle::perform() {
    ChainEnd start;
    ChainEnd fork;
    if (!anySumStart(start) || !forkTrunk(start, fork)) return false;
    for (uint32_t branch = 0; branch < l; ++branch) {
        ChainEnd next;
        if (!advance(fork, next)) return false;
        // Each branch returns to the start sum against the direction it was first moved in, so one
        // branch without a shared decision fails the whole move.
        if (!closeThrough(start.node, !start.increase, next.node, next.increase)) return false;
    }
    return flipCount > 0;
}

// --- MoveKFeasPath ---

MoveKFeasPath::MoveKFeasPath(uint32_t size, uint32_t moveRate, BasicMoveStructure* basic)
    : MoveChain(size, moveRate, 100, basic) {
    name_ = formatMoveName(k, "FeasPath");
}

bool MoveKFeasPath::feasStart(ChainEnd& out) {
    out = ChainEnd{};
    const Propagation& propagation = dag_->propagation();
    if (propagation.violatedPartition().classEnd(Propagation::kViolatedOther) == 0) return false;
    const uint32_t v = propagation.pickViolatedNode(*seed_);
    if (v == kNone) return false;
    const NodeClassList& boolSums = structure->fixedFields->boolSums;
    uint32_t chosen = v;
    // A violated node that is no such comparison is taken as the chosen sum itself and must pass
    // the boolSums test at the end.
    if (isOrderingComparison(dag_->graph().kind[v])) {
        const uint32_t left = dag_->operand(v, 0);
        const uint32_t right = dag_->operand(v, 1);
        const bool a = isNodeViolated(*dag_, left);
        const bool b = isNodeViolated(*dag_, right);
        const bool inLeft = boolSums.contains(left);
        const bool inRight = boolSums.contains(right);
        if (!inLeft && !inRight) return false;
        // With both sides violated, a side that is a boolean sum is preferred and a coin settles
        // it when both are. With one side violated that side is taken, even if the last test then
        // rejects it.
        if (a) {
            if (b && !inLeft) chosen = right;
            else if (b && inRight) chosen = randomCoin(*seed_) ? left : right;
            else chosen = left;
        } else if (b) {
            chosen = right;
        } else {
            // Neither side is violated: the comparison is repaired by raising
            // the side that must grow (p) or lowering the one that must
            // shrink (q).
            const uint8_t kind = dag_->graph().kind[v];
            // The defaults fit a left side that must not exceed the right: for 5 <= 3 the right
            // side is raised or the left one lowered. The reverse comparisons swap the roles, and
            // an equality such as 2 == 4 raises the smaller side.
            uint32_t p = right;
            uint32_t q = left;
            if (kind == kindGeq || kind == kindGt || kind == kindDoubleGeq || kind == kindDoubleGt) {
                p = left;
                q = right;
            } else if (isEqualityKind(kind)) {
                const bool leftSmaller = dag_->doubleValue(left) <= dag_->doubleValue(right);
                p = leftSmaller ? left : right;
                q = leftSmaller ? right : left;
            }
            const bool eligibleP = boolSums.contains(p) && !dag_->isAtUpperBound(p);
            const bool eligibleQ = boolSums.contains(q) && !dag_->isAtLowerBound(q);
            // The coin is tossed just when both sides can still move; otherwise the eligible one
            // is taken.
            if (eligibleP && (!eligibleQ || randomCoin(*seed_))) {
                out = ChainEnd{p, true};
                return true;
            }
            if (eligibleQ) {
                out = ChainEnd{q, false};
                return true;
            }
            return false;
        }
    }
    if (!boolSums.contains(chosen)) return false;
    // A sum below its lower bound has to grow; any other chosen sum is lowered.
    out = ChainEnd{chosen, isBelowLowerBound(*dag_, chosen)};
    return true;
}

bool MoveKFeasPath::perform() {
    const Propagation& propagation = dag_->propagation();
    if (propagation.violatedPartition().classEnd(Propagation::kViolatedOther) == 0) return false;
    ChainEnd c;
    // A draw can land on a violated node that offers no boolean sum to work on, so several are
    // allowed before giving up.
    for (int draw = 0; draw < 5 && c.node == kNone; ++draw) feasStart(c);
    if (c.node == kNone) return false;
    // The two ends must close in the same direction: the halves alternate
    // directions at every step and differ in length by one for even k.
    const bool needIncrease = (k % 2 == 1) ? c.increase : !c.increase;
    ChainEnd f;
    for (int draw = 0; draw < 5; ++draw) {
        feasStart(f);
        if (f.node != kNone && f.increase == needIncrease) break;
    }
    // Two different starts are required, since the chain is meant to join two separate sums.
    if (f.node == kNone || f.node == c.node) return false;
    flipCount = 0;
    ChainEnd first;
    ChainEnd second;
    walk(c, k / 2, first);  // ceil((k - 1) / 2)
    walk(f, (k - 1) / 2, second);
    // The closing flip brings the total to k, for instance 2 + 1 + 1 for k = 4, and needs both
    // halves to have reached an end.
    if (first.node == kNone || second.node == kNone) return false;
    return closeThrough(first.node, first.increase, second.node, second.increase) && flipCount > 0;
}

}  // namespace tarvek
