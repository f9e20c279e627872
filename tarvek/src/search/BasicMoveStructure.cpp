/*
 * Keeps the set of or sums at 0 in step with a Dag and finds decisions shared by two sums. The
 * constructor registers with the propagation and fills the set; beforeCommit then updates the sums
 * of the changed decisions from tentative values, and refresh rebuilds the whole set.
 * findSharedOperand first tries the cheap case of a sum with a single candidate, then walks both
 * sorted operand lists from a random start, with lowerBoundOperand skipping stretches that cannot
 * match.
 */
#include "search/BasicMoveStructure.h"

#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/Random.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

BasicMoveStructure::BasicMoveStructure(Dag* evaluation, TargetingContext* targetingContext,
                                       const BasicMoveFixedFields* fields, uint32_t* randomState)
    : dag(evaluation), fixedFields(fields), seed(randomState), targeting(targetingContext) {
    boundedSums_ = static_cast<uint32_t>(fields->orSums.size(dag->graph().lastPriority));
    zeroSums.init(boundedSums_);
    dag->propagation().addListener(this);
    for (uint32_t i = 0; i < boundedSums_; ++i) update(i);
}

// The propagation was given a raw pointer to this object, so the Dag must outlive it.
BasicMoveStructure::~BasicMoveStructure() { dag->propagation().removeListener(this); }

bool BasicMoveStructure::isRelevant(uint32_t node) const {
    const Propagation& p = dag->propagation();
    return !p.restricted() || dag->level(node) <= p.levelLimit();
}

void BasicMoveStructure::update(uint32_t i) {
    const uint32_t node = fixedFields->orSums.node(i);
    if (isRelevant(node)) {
        const bool zero = dag->type(node) == valueDouble ? wordToDouble(dag->tValue(node)) == 0.0
                                                          : dag->tValue(node) == 0;
        if (zero) {
            zeroSums.insert(i);
            return;
        }
    }
    // Reached both for a sum that is not 0 and for one above the level limit, so being outside the
    // set can mean either; randomNonEmptyIndicatorSum has to tell them apart.
    zeroSums.remove(i);
}

void BasicMoveStructure::beforeCommit(Dag& evaluation) {
    if (boundedSums_ == 0) return;
    const DagFixedFields& g = evaluation.graph();
    for (uint32_t d : evaluation.propagation().changedDecisions()) {
        if (g.kind[d] != kindBoolean) continue;
        for (uint32_t s : fixedFields->recordOf(d).boolSums) {
            if (!isRelevant(s)) continue;
            const uint32_t p = fixedFields->boolSums.positionOf(s);
            // The or sums come first among the boolean sums, so a position below boundedSums_ is
            // valid in both numberings. A sum shared by several changed decisions is simply
            // recomputed for each.
            if (p < boundedSums_) update(p);
        }
    }
}

// --- The shared-operand search ---

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Budget of the merge walk: pairs that fail the flags and probes that miss.
constexpr uint32_t kScanBudget = 1023;

}  // namespace

uint32_t BasicMoveStructure::lowerBoundOperand(uint32_t node, uint32_t value, uint32_t lo, uint32_t hi) const {
    const auto operands = dag->graph().operandsOf(node);
    // This test also bounds the gallop below: p stops at hi at the latest, where the operand is
    // known to reach value. It reads operands[hi], so callers must keep empty lists out.
    if (operands[hi] < value) return kNone;
    // Galloping: lo, lo + 2, lo + 6, lo + 14, ... until an operand reaches value.
    uint32_t step = 2;
    uint32_t p = lo;
    while (operands[p] < value) {
        lo = p + 1;
        // Compares the remaining distance, so that p + step can neither pass hi nor wrap. With lo
        // 0 and hi 9 the probes are 0, 2, 6, 9.
        p = (hi - p > step) ? p + step : hi;
        step *= 2;
    }
    hi = p;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (operands[mid] == value) return mid;
        if (operands[mid] < value) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

int BasicMoveStructure::uniqueCandidate(uint32_t x, uint32_t y, bool wantX, bool wantY, uint32_t& positionX,
                                        uint32_t& positionY) {
    Node& nx = dag->node(x);
    const uint32_t count = wantX ? nx.nbIncreaseCandidates(*dag, x) : nx.nbDecreaseCandidates(*dag, x);
    if (count != 1) return -1;
    const uint32_t c = wantX ? nx.increaseCandidate(*dag, x, 0) : nx.decreaseCandidate(*dag, x, 0);
    const uint32_t decision = dag->operand(x, c);
    const uint32_t last = dag->operandCount(y);
    if (last == 0) return 0;
    const uint32_t q = lowerBoundOperand(y, decision, 0, last - 1);
    if (q == kNone || dag->operand(y, q) != decision) return 0;
    if (dag->node(y).isIncreaseCandidate(*dag, y, q) != wantY) return 0;
    positionX = c;
    positionY = q;
    return 1;
}

// Each list jumps in turn to the other's current operand. With x holding 3, 8, 12 and y holding 5,
// 8, y stops at 5, x jumps to 8 at a cost of 1, and the next round meets at 8 in both.
bool BasicMoveStructure::scanSharedOperand(uint32_t from, uint32_t to, uint32_t x, uint32_t y, bool wantX,
                                           bool wantY, uint32_t& positionX, uint32_t& positionY) {
    const uint32_t ny = dag->operandCount(y);
    if (ny == 0 || from > to) return false;
    Node& nx = dag->node(x);
    Node& nodeY = dag->node(y);
    auto flagsHold = [&](uint32_t i, uint32_t j) {
        return nx.isIncreaseCandidate(*dag, x, i) == wantX && nodeY.isIncreaseCandidate(*dag, y, j) == wantY;
    };
    uint32_t i = from;
    uint32_t j = 0;
    uint32_t spent = 0;
    while (i <= to && j < ny && spent <= kScanBudget) {
        // From the x side: y advances to x's operand.
        j = lowerBoundOperand(y, dag->operand(x, i), j, ny - 1);
        // The lists are sorted, so once y has nothing as large as x's operand, no later operand of
        // x can match either.
        if (j == kNone) return false;
        if (dag->operand(y, j) == dag->operand(x, i)) {
            if (flagsHold(i, j)) {
                positionX = i;
                positionY = j;
                return true;
            }
            ++spent;
            ++i;
            ++j;
            continue;
        }
        // From the y side: x advances to y's operand.
        i = lowerBoundOperand(x, dag->operand(y, j), i, to);
        if (i == kNone) return false;
        if (dag->operand(x, i) == dag->operand(y, j)) {
            if (flagsHold(i, j)) {
                positionX = i;
                positionY = j;
                return true;
            }
            spent += 2;
            ++i;
            ++j;
        } else {
            ++spent;
        }
    }
    return false;
}

bool BasicMoveStructure::findSharedOperand(uint32_t& seedCell, uint32_t x, uint32_t y, bool wantX, bool wantY,
                                           uint32_t& positionX, uint32_t& positionY) {
    positionX = kNone;
    positionY = kNone;
    Node& nx = dag->node(x);
    if (x == y) {
        if (wantX != wantY) return false;
        const uint32_t c =
            wantX ? nx.randomIncreaseCandidate(*dag, x, seedCell) : nx.randomDecreaseCandidate(*dag, x, seedCell);
        if (c == kNone) return false;
        positionX = positionY = c;
        return true;
    }
    int decided = uniqueCandidate(x, y, wantX, wantY, positionX, positionY);
    if (decided >= 0) return decided == 1;
    // Sums, wishes and outputs are swapped together, so each position still lands in the output of
    // its own sum.
    decided = uniqueCandidate(y, x, wantY, wantX, positionY, positionX);
    if (decided >= 0) return decided == 1;
    const uint32_t c =
        wantX ? nx.randomIncreaseCandidate(*dag, x, seedCell) : nx.randomDecreaseCandidate(*dag, x, seedCell);
    if (c == kNone) return false;
    const uint32_t last = dag->operandCount(x) - 1;
    if (scanSharedOperand(c, last, x, y, wantX, wantY, positionX, positionY)) return true;
    // Continues with the positions before the random start, on a fresh budget. The test on c keeps
    // c - 1 from wrapping to the largest uint32_t.
    if (c > 0 && scanSharedOperand(0, c - 1, x, y, wantX, wantY, positionX, positionY)) return true;
    positionX = positionY = kNone;
    return false;
}

uint32_t BasicMoveStructure::kthBoolSum(uint32_t r) const { return fixedFields->boolSums.kth(r, -1); }

uint32_t BasicMoveStructure::kthFloatSum(uint32_t r) const { return fixedFields->floatSums.kth(r, -1); }

uint32_t BasicMoveStructure::randomNonEmptyIndicatorSum(uint32_t& seedCell) const {
    const uint32_t nonEmpty = boundedSums_ - zeroSums.count();
    if (nonEmpty == 0) return kNone;
    // Items from zeroSums.count() on are the positions outside the set: with 10 sums of which 4
    // are in it, the draw covers items 4 to 9.
    const uint32_t i = zeroSums.item(zeroSums.count() + randomChoice(seedCell, nonEmpty));
    const uint32_t node = fixedFields->orSums.node(i);
    return isRelevant(node) ? node : kNone;
}

void BasicMoveStructure::afterCommit(Dag&) {}

void BasicMoveStructure::refresh(Dag&) {
    for (uint32_t i = 0; i < boundedSums_; ++i) update(i);
}

}  // namespace tarvek
