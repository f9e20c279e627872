/*
 * Searches for a set of boolean flips on a constraint tree kept beside the Dag, and copies it to
 * the Dag once the tree is no more violated than before. perform runs the scheme: a kick of a few
 * flips, then repair and chain steps until no violation is left or a limit is reached. The two
 * subclasses choose where the kick lands and which two nodes a chain step links. Tree and Dag hold
 * separate copies of the flips, so a refused attempt has to be undone in both.
 */
#include "moves/MoveBinPacking.h"

#include "kernel/DagFixedFields.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/Random.h"
#include "structures/AutonomousStructure.h"
#include "structures/ConstraintNodes.h"

namespace tarvek {

ConstraintTreeMove::ConstraintTreeMove(const char* base, uint32_t targeting, uint32_t chainLength, int32_t flips,
                                       int32_t slack, AutonomousStructure* trees)
    : Move(1, trees->dag, trees->seed),
      targetingPercent(static_cast<int32_t>(targeting)),
      k(chainLength),
      startFlips(flips),
      violationSlack(slack),
      structure(trees) {
    name_ = formatMoveName(chainLength, base);
    // collectShared and collectMovable append at most two entries.
    shared.reserve(4);
}

// Longer chains weigh less: k = 1 gives 0.5 and k = 4 gives 0.125.
double ConstraintTreeMove::weight() { return 1.0 / (2.0 * k); }

uint32_t ConstraintTreeMove::index(uint32_t m) { return randomChoice(*seed_, m); }

bool ConstraintTreeMove::perform() {
    if (refuses()) return false;
    AutonomousStructure& trees = *structure;
    const uint32_t before = trees.violated.count();
    uint32_t start = kNoConstraintNode;
    // A targeting percentage of 0 makes no draw here. A targeted start may find no decision and
    // flip nothing; the random start below then takes over.
    if (targetingPercent > 0 && static_cast<int32_t>(randomBelow(*seed_, 100)) < targetingPercent) targetedStart(start);
    if (trees.flipped.empty()) randomStart(start);

    uint32_t failures = 0;
    uint32_t steps = 0;
    // Three things end the loop: no violated node, more than maxFailures failed repairs, or the
    // step limit.
    while (failures <= static_cast<uint32_t>(maxFailures)) {
        if (trees.violated.empty()) break;
        // A kick that broke too much is taken back flip by flip.
        while (trees.flipped.count() >= static_cast<uint32_t>(startFlips) &&
               static_cast<int64_t>(trees.violated.count()) >= static_cast<int64_t>(before) + violationSlack) {
            // With 2 violations before, a slack of 3 and startFlips 2, flips are undone while at
            // least 5 nodes are violated and at least 2 flips remain.
            trees.undoRandomFlip(*seed_);
        }
        if (trees.flipped.empty()) return false;
        // Tested again because the undoing may have cleared the last violation, and a repair step
        // draws an index among the violated nodes.
        if (trees.violated.empty()) break;
        // The first minRepairSteps steps are repairs. After that a chain step is tried first, and
        // a repair replaces it when it fails; a failed chain step alone does not count as a
        // failure.
        if (static_cast<int32_t>(steps) < minRepairSteps || !chainStep(start)) {
            if (!repairStep()) ++failures;
        }
        // The test follows the increment, so up to k + 1 steps run: with k = 3 the loop leaves
        // after the fourth.
        if (++steps > k) break;
    }
    // An equal number of violations is accepted: 2 before and 2 after passes, 3 after does not. On
    // failure the flips stay in the tree until recordOutcome gets Infeasible and undoes them.
    if (trees.flipped.empty() || trees.violated.count() > before) return false;
    applyFlips();
    return true;
}

void ConstraintTreeMove::applyFlips() {
    Dag& dag = *dag_;
    Propagation& propagation = dag.propagation();
    const NodeClass& bools = dag.graph().booleanDecisions;
    // flipped holds positions in the class of boolean decisions, not Dag indices, hence the
    // translation through node(p).
    for (uint32_t p : structure->flipped) {
        const uint32_t d = bools.node(p);
        // setIntValue leaves a scheduled decision and one at its committed value alone.
        if (dag.tValue(d) == dag.value(d)) propagation.setIntValue(dag, d, 1 - dag.value(d));
    }
}

// A refused attempt reverts the tree here and the Dag in the base method. On Accepted or Improved
// the tree keeps its flips, matching what the Dag commits.
void ConstraintTreeMove::recordOutcome(MoveOutcome outcome) {
    if (outcome == MoveOutcome::Rejected || outcome == MoveOutcome::Infeasible) structure->undoFlips();
    Move::recordOutcome(outcome);
}

// Repairs the violated node with the fewest increasing candidates, the one with the least choice
// left. The scan starts at a random place and wraps, so ties fall to a random node: with 5 nodes
// and first = 3 the order is 3, 4, 0, 1, 2. The caller makes sure that at least one node is
// violated.
bool ConstraintTreeMove::repairStep() {
    const IndexedSet& violated = structure->violated;
    const uint32_t size = violated.count();
    const uint32_t first = index(size);
    DynamicConstraintNode* best = nullptr;
    uint32_t fewest = 0;
    for (uint32_t j = 0; j < size; ++j) {
        const uint32_t place = first + j < size ? first + j : first + j - size;
        DynamicConstraintNode* node = structure->nodes[violated.member(place)].get();
        const uint32_t count = node->nbIncreaseCandidates();
        if (best == nullptr || count < fewest) {
            best = node;
            fewest = count;
        }
    }
    // A node with no candidate has the lowest count and wins the scan, so the step fails even if
    // other nodes could be repaired.
    if (best == nullptr || fewest == 0) return false;
    return best->flipToIncrease(*seed_, true);
}

bool ConstraintTreeMove::descend(DynamicConstraintNode*& node, bool& direction) {
    const StaticConstraintTree& tree = *structure->tree;
    while (!node->getStaticNode().listsChildren(tree)) {
        uint32_t c = kNoConstraintNode;
        // direction is both read and written, so the direction chosen for a child guides the next
        // level down. A false return may leave node partway, and chainStep then gives up.
        if (!node->pickChild(*seed_, direction, c, direction)) return false;
        node = structure->nodes[c].get();
    }
    return true;
}

// Looks for one decision that serves both ends and flips it. Each end first descends, starting in
// the increasing direction, to a node that lists its children; an empty list stands for a node
// that is itself the decision.
bool ConstraintTreeMove::chainStep(uint32_t start) {
    DynamicConstraintNode* r = nullptr;
    DynamicConstraintNode* s = nullptr;
    if (!chainEnds(start, r, s)) return false;
    bool dirR = true;
    bool dirS = true;
    if (!descend(r, dirR) || !descend(s, dirS)) return false;
    const std::vector<uint32_t>& R = r->getStaticNode().children;
    const std::vector<uint32_t>& S = s->getStaticNode().children;
    shared.clear();
    if (R.empty() && S.empty()) {
        // Two single decisions can be linked only when they are the same node.
        if (r == s) shared.push_back(r->getStaticNode().index);
    } else if (R.empty()) {
        r->collectMovable(dirR, S, shared, 1);
    } else if (S.empty()) {
        s->collectMovable(dirS, R, shared, 1);
    } else {
        const uint32_t movesR = dirR ? r->nbIncreaseCandidates() : r->nbDecreaseCandidates();
        const uint32_t movesS = dirS ? s->nbIncreaseCandidates() : s->nbDecreaseCandidates();
        // If either end has no candidate in its wanted direction, no shared child can help it, so
        // the search for one is skipped.
        if (movesR == 0 || movesS == 0) return false;
        r->collectShared(*seed_, S, shared, 1);
    }
    if (shared.empty()) return false;
    return structure->nodes[shared[0]]->flip(*seed_, true);
}

DynamicConstraintNode* ConstraintTreeMove::targetedDecision() {
    uint32_t d = kNoConstraintNode;
    if (structure->targeting == nullptr || !structure->targeting->pickDecisionForViolation(d)) return nullptr;
    const DagFixedFields& g = dag_->graph();
    // The range test guards the read of kind[d], and the kind test guards indexOf, which needs a
    // member of the boolean class.
    if (d >= g.nodeCount || g.kind[d] != kindBoolean) return nullptr;
    return structure->boolNodes[static_cast<uint32_t>(g.booleanDecisions.indexOf(d))];
}

// Draws among all successors, including those outside the tree. The result can therefore be null
// although another parent has a tree node, which makes the climb in targetedStart end at varying
// heights.
DynamicConstraintNode* ConstraintTreeMove::randomParent(uint32_t node) {
    const DagFixedFields& g = dag_->graph();
    const auto parents = g.successorsOf(node);
    if (parents.empty()) return nullptr;
    const uint32_t c = structure->tree->nodeIndex[parents[index(static_cast<uint32_t>(parents.size()))]];
    return c == kNoConstraintNode ? nullptr : structure->nodes[c].get();
}

// --- Bin packing ---

MoveBinPacking::MoveBinPacking(uint32_t targeting, uint32_t chainLength, int32_t flips, int32_t slack,
                               AutonomousStructure* trees)
    : ConstraintTreeMove("BinPacking", targeting, chainLength, flips, slack, trees) {}

// Without nodes the random start would have an empty range to draw from.
bool MoveBinPacking::refuses() const { return structure->nodes.empty(); }

void MoveBinPacking::targetedStart(uint32_t& start) {
    DynamicConstraintNode* b = targetedDecision();
    if (b == nullptr) return;
    // Climbs to the top of a random path above the decision.
    while (DynamicConstraintNode* parent = randomParent(b->getStaticNode().node)) b = parent;
    for (int32_t f = 1; f < startFlips; ++f) b->flipToIncrease(*seed_, false);
    start = b->getStaticNode().index;
}

void MoveBinPacking::randomStart(uint32_t& start) {
    const uint32_t r = index(static_cast<uint32_t>(structure->nodes.size()));
    // The whole kick hits the same node, and start remembers it for chainEnds.
    for (int32_t f = 0; f < startFlips; ++f) structure->nodes[r]->flip(*seed_, false);
    start = r;
}

bool MoveBinPacking::chainEnds(uint32_t start, DynamicConstraintNode*& r, DynamicConstraintNode*& s) {
    const IndexedSet& violated = structure->violated;
    if (violated.empty() || start == kNoConstraintNode) return false;
    // One end stays at the kicked node through all steps, while the other is drawn anew among the
    // violated nodes.
    r = structure->nodes[start].get();
    s = structure->nodes[violated.member(index(violated.count()))].get();
    return true;
}

// --- Ejection chain ---

MoveEjectionChain::MoveEjectionChain(uint32_t targeting, uint32_t chainLength, int32_t flips, int32_t slack,
                                     AutonomousStructure* trees)
    : ConstraintTreeMove("EjectionChain", targeting, chainLength, flips, slack, trees) {}

// start is left unset because this move takes both chain ends from the violated nodes.
void MoveEjectionChain::targetedStart(uint32_t&) {
    DynamicConstraintNode* b = targetedDecision();
    if (b == nullptr) return;
    b->flip(*seed_, true);
    const uint32_t n = b->getStaticNode().node;
    if (dag_->graph().successorsOf(n).empty()) return;
    // Counting from 1 allows for the flip of the decision itself: startFlips = 3 adds at most two
    // parents, fewer when a drawn parent is outside the tree.
    for (int32_t f = 1; f < startFlips; ++f) {
        if (DynamicConstraintNode* parent = randomParent(n)) parent->flip(*seed_, true);
    }
}

void MoveEjectionChain::randomStart(uint32_t&) {
    // With no nodes nothing is flipped, and perform then returns false.
    if (structure->nodes.empty()) return;
    const uint32_t r = index(static_cast<uint32_t>(structure->nodes.size()));
    for (int32_t f = 0; f < startFlips; ++f) structure->nodes[r]->flip(*seed_, true);
}

bool MoveEjectionChain::chainEnds(uint32_t, DynamicConstraintNode*& r, DynamicConstraintNode*& s) {
    const IndexedSet& violated = structure->violated;
    const uint32_t size = violated.count();
    if (size < 2) return false;
    const uint32_t i = randomBelow(*seed_, size);
    // The offset of 1 to size - 1 keeps j different from i: with 4 violated nodes and i = 2, j is
    // 3, 0 or 1.
    const uint32_t j = (i + 1 + index(size - 1)) % size;
    r = structure->nodes[violated.member(i)].get();
    s = structure->nodes[violated.member(j)].get();
    return true;
}

}  // namespace tarvek
