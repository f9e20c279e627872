/*
 * Keeps a thread's dynamic constraint trees in step with the Dag's boolean decisions. Static nodes
 * are turned into dynamic ones in build, after which beforeCommit feeds them each committed
 * boolean change. Flips made in the trees ahead of the Dag are held in one set until a commit
 * absorbs them or an undo reports the committed value again. A second set holds the false
 * constraints of the optimised levels, which refresh adapts when the level changes.
 */
#include "structures/AutonomousStructure.h"

#include <algorithm>

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "search/Random.h"
#include "structures/ConstraintNodes.h"

namespace tarvek {

AutonomousStructure::AutonomousStructure(Dag* evaluation, TargetingContext* targetingContext,
                                         const StaticConstraintTree* constraintTree, uint32_t* randomState)
    : dag(evaluation),
      graph(&evaluation->graph()),
      tree(constraintTree),
      seed(randomState),
      targeting(targetingContext) {
    dag->propagation().addListener(this);
    if (tree->enabled) {
        try {
            build();
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the listener
            // must be removed here or the propagation would keep a dangling pointer.
            dag->propagation().removeListener(this);
            throw;
        }
    }
}

AutonomousStructure::~AutonomousStructure() { dag->propagation().removeListener(this); }

void AutonomousStructure::build() {
    nodes.clear();
    boolNodes.clear();
    nodes.reserve(tree->staticNodes.size());
    violated.init(static_cast<uint32_t>(tree->staticNodes.size()));
    flipped.init(static_cast<uint32_t>(tree->boolNodes.size()));
    // Static nodes must come with children before parents, since a parent reads its children's
    // report flags when it is created.
    for (const auto& s : tree->staticNodes) {
        nodes.push_back(s->createDynamicNode(*this));
        DynamicConstraintNode& d = *nodes.back();
        // What its parents, made next, read from it at their creation.
        d.reportsIncrease = d.nbIncreaseCandidates() != 0;
        d.reportsDecrease = d.nbDecreaseCandidates() != 0;
    }
    boolNodes.reserve(tree->boolNodes.size());
    for (const StaticConstraintNodeBool* b : tree->boolNodes) {
        boolNodes.push_back(b == nullptr ? nullptr : static_cast<DynamicConstraintNodeBool*>(nodes[b->index].get()));
    }
    // Needs all nodes in place, as it reads their values to fill the violated set.
    refresh(*dag);
}

bool AutonomousStructure::committedBool(uint32_t p) const {
    return dag->value(graph->booleanDecisions.node(p)) != 0;
}

void AutonomousStructure::beforeCommit(Dag& evaluation) {
    // A disabled tree has no nodes, and boolNodes is then empty too, so the loop below could not
    // index it.
    if (nodes.empty()) return;
#ifndef NDEBUG
    // With 3200 nodes the check runs at every 200th commit; up to 1024 nodes it runs at every
    // 64th.
    if (++commitsSinceCheck_ >= std::max<uint32_t>(64, static_cast<uint32_t>(nodes.size() / 16))) {
        commitsSinceCheck_ = 0;
        check();
    }
#endif
    const NodeClass& bools = graph->booleanDecisions;
    // Outside the constraint-guided moves nothing is flipped in the trees.
    const bool anyFlipped = !flipped.empty();
    for (uint32_t d : evaluation.propagation().changedDecisions()) {
        if (graph->kind[d] != kindBoolean) continue;
        // The commit has not happened yet: value is still the old state and tValue the one about
        // to be committed.
        const bool before = evaluation.value(d) != 0;
        const bool after = evaluation.tValue(d) != 0;
        if (before == after) continue;
        const auto p = static_cast<uint32_t>(bools.indexOf(d));
        DynamicConstraintNodeBool* b = boolNodes[p];
        if (b == nullptr || (anyFlipped && flipped.contains(p))) continue;  // a flip is in the trees already
        b->notifyParents(before, after, !after, after);
    }
    // Cleared only after the loop, which needs the set to tell which changes the trees already
    // hold.
    flipped.clear();
}

void AutonomousStructure::afterCommit(Dag&) {}

void AutonomousStructure::refresh(Dag& evaluation) {
    const Propagation& p = evaluation.propagation();
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const uint32_t c = tree->staticNodes[i]->node;
        // A constraint of priority 2 leaves the set under a level limit of 1, even while it is
        // false.
        if (p.restricted() && graph->priority[c] > p.levelLimit()) {
            violated.remove(i);
        } else if (graph->constraintIndex[c] != -1 && nodes[i]->getValue() == 0) {
            violated.insert(i);
        }
    }
}

void AutonomousStructure::notifyUndo(uint32_t p) {
    // Flips never reach the Dag, so its committed value is what the trees must return to, and the
    // value being left is its opposite.
    const bool v = committedBool(p);
    boolNodes[p]->notifyParents(!v, v, !v, v);
}

void AutonomousStructure::undoFlips() {
    for (uint32_t p : flipped) notifyUndo(p);
    flipped.clear();
}

void AutonomousStructure::undoRandomFlip(uint32_t& state) {
    // The draw needs a nonempty set. The position is read before the removal, which changes the
    // set's members.
    const uint32_t p = flipped.member(randomChoice(state, flipped.count()));
    notifyUndo(p);
    flipped.remove(p);
}

void AutonomousStructure::check() const {
    for (const auto& n : nodes) n->check();
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const uint32_t c = tree->staticNodes[i]->node;
        if (graph->constraintIndex[c] == -1) {
            if (violated.contains(i)) {
                throw kernelError(QZ_ERROR_INTERNAL, "AutonomousStructure::check : node ", i,
                                  " is no constraint but is in the violated set");
            }
            continue;
        }
        const Propagation& p = dag->propagation();
        // Constraints beyond the level limit are not compared, because refresh takes them out
        // whatever their value.
        const bool relevant = !p.restricted() || graph->priority[c] <= p.levelLimit();
        if (relevant && violated.contains(i) != (nodes[i]->getValue() == 0)) {
            throw kernelError(QZ_ERROR_INTERNAL, "AutonomousStructure::check : the violated set disagrees with node ",
                              i);
        }
    }
}

}  // namespace tarvek
