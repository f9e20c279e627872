#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "search/DagListener.h"
#include "search/IndexedSet.h"
#include "structures/DynamicConstraintNode.h"

namespace tarvek {

class Dag;
class DagFixedFields;
class DynamicConstraintNodeBool;
class TargetingContext;

// The per-thread working copy of the constraint trees: one dynamic node per
// static node, the boolean decisions that a constraint-guided move has
// flipped in the trees ahead of the Dag, and the constraint nodes that are
// false in the trees. As a listener of the Dag it takes every committed
// change of a boolean decision into the trees (moves, transaction rollbacks,
// solution loads), so that between moves the trees hold the committed state.
class AutonomousStructure : public DagListener {
public:
    // Registers with the Dag's propagation and builds the dynamic nodes when
    // the tree is enabled.
    AutonomousStructure(Dag* dag, TargetingContext* targeting, const StaticConstraintTree* tree, uint32_t* seed);
    ~AutonomousStructure() override;
    AutonomousStructure(const AutonomousStructure&) = delete;
    AutonomousStructure& operator=(const AutonomousStructure&) = delete;

    // (Re)creates the dynamic nodes from the committed state and both sets.
    void build();

    // Reports every boolean decision the commit changes and that is not
    // flipped in the trees already; then no flip is pending.
    void beforeCommit(Dag& dag) override;
    void afterCommit(Dag& dag) override;
    // The optimisation level changed: the violated set holds the false
    // constraints of the optimised levels.
    void refresh(Dag& dag) override;

    // Takes back every pending flip.
    void undoFlips();
    // Takes back one pending flip drawn at random (one must be pending).
    void undoRandomFlip(uint32_t& seed);

    // Runs every dynamic node's check and checks the violated set against
    // the nodes' values; throws KernelError INTERNAL on a disagreement.
    void check() const;

    // The committed value of the boolean decision at position p, as 0 or 1.
    bool committedBool(uint32_t p) const;

    Dag* dag;
    const DagFixedFields* graph;
    const StaticConstraintTree* tree;
    uint32_t* seed;
    TargetingContext* targeting;
    std::vector<std::unique_ptr<DynamicConstraintNode>> nodes;
    // Per boolean decision (position in the class of boolean decisions): its
    // dynamic node, null when it has none.
    std::vector<DynamicConstraintNodeBool*> boolNodes;
    // Positions of the boolean decisions flipped in the trees and neither
    // committed nor undone yet.
    IndexedSet flipped;
    // Static indices of the model constraints whose value is 0 in the trees.
    IndexedSet violated;

private:
    // Tells the parents of the decision at position p that it went back to
    // its committed value.
    void notifyUndo(uint32_t p);
#ifndef NDEBUG
    // Test builds recheck the whole structure every so many commits.
    uint32_t commitsSinceCheck_ = 0;
#endif
};

}  // namespace tarvek
