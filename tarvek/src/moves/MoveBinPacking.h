#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"

namespace tarvek {

class AutonomousStructure;
class DynamicConstraintNode;

// The constraint-guided moves over boolean decisions. They flip decisions
// in the thread's constraint trees first, ahead of the Dag: a start of a few
// flips kicks the solution, then repair steps (flips chosen through the trees
// that raise a violated constraint) and chain steps (a flip of a decision
// shared by two nodes, one of them violated) undo what the kick broke. When
// the trees end with no more violated constraints than before, every flip is
// handed to the Dag at once; otherwise the move fails and its flips are
// taken back.
class ConstraintTreeMove : public Move {
public:
    // k: the longest chain (steps after the first); startFlips: flips of a
    // start, and the number of pending flips from which flips are taken back
    // while the violations grew by violationSlack or more.
    ConstraintTreeMove(const char* base, uint32_t targetingPercent, uint32_t k, int32_t startFlips,
                       int32_t violationSlack, AutonomousStructure* structure);

    bool perform() override;
    // Takes the flips back from the trees for a rejected or failed move.
    void recordOutcome(MoveOutcome outcome) override;
    // 1 / (2k).
    double weight() override;

    int32_t targetingPercent;
    uint32_t k;
    int32_t minRepairSteps = 1;
    int32_t startFlips;
    int32_t violationSlack;
    int32_t maxFailures = 10;
    AutonomousStructure* structure;
    // Static indices shared by the two ends of a chain step.
    std::vector<uint32_t> shared;

protected:
    // Whether the move fails at once (bin packing over empty trees).
    virtual bool refuses() const { return false; }
    // The start from a decision the targeting search picks for a violation.
    virtual void targetedStart(uint32_t& start) = 0;
    // The start from a random node of the trees.
    virtual void randomStart(uint32_t& start) = 0;
    // The two nodes a chain step links; false when there are none.
    virtual bool chainEnds(uint32_t start, DynamicConstraintNode*& r, DynamicConstraintNode*& s) = 0;
    // The static node of the decision the targeting search picks, null when
    // there is none or it has no node in the trees.
    DynamicConstraintNode* targetedDecision();
    // index(m): a uniform index below m, no draw when m < 2.
    uint32_t index(uint32_t m);
    // The dynamic node of a random parent of graph node n, null when n has
    // no parent or the drawn one is no node of the trees.
    DynamicConstraintNode* randomParent(uint32_t node);

private:
    // Raises the violated node with the fewest ways to rise.
    bool repairStep();
    // Links the two ends through a decision they share and flips it.
    bool chainStep(uint32_t start);
    // Descends from a node towards increase while its static node lists no
    // children; false when a node has no child to step down to.
    bool descend(DynamicConstraintNode*& node, bool& direction);
    // Sets every pending flip in the Dag.
    void applyFlips();
};

// Starts from a node of the trees (a random one, or the highest node above
// a decision the targeting picks, raised), then links that start with a
// violated node. Named "k-BinPacking".
class MoveBinPacking final : public ConstraintTreeMove {
public:
    MoveBinPacking(uint32_t targetingPercent, uint32_t k, int32_t startFlips, int32_t violationSlack,
                   AutonomousStructure* structure);

protected:
    bool refuses() const override;
    void targetedStart(uint32_t& start) override;
    void randomStart(uint32_t& start) override;
    bool chainEnds(uint32_t start, DynamicConstraintNode*& r, DynamicConstraintNode*& s) override;
};

// Starts by flipping a decision the targeting picks and some of its parents,
// or a random node strictly, then links two violated nodes. Named
// "k-EjectionChain".
class MoveEjectionChain final : public ConstraintTreeMove {
public:
    MoveEjectionChain(uint32_t targetingPercent, uint32_t k, int32_t startFlips, int32_t violationSlack,
                      AutonomousStructure* structure);

protected:
    void targetedStart(uint32_t& start) override;
    void randomStart(uint32_t& start) override;
    bool chainEnds(uint32_t start, DynamicConstraintNode*& r, DynamicConstraintNode*& s) override;
};

}  // namespace tarvek
