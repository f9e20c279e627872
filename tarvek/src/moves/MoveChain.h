#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"

namespace tarvek {

class BasicMoveStructure;

// The current end of a chain: the sum node it stands in (all ones: none) and
// the kind of operand the chain flips next there: an increase candidate (a
// boolean at 0) when increase is true, a decrease candidate (at 1) otherwise.
struct ChainEnd {
    uint32_t node = UINT32_MAX;
    bool increase = false;
};

// Base of the moves that flip chains of boolean decisions through boolean
// sums. A chain enters a sum by flipping one operand and leaves it through
// that decision's other sum, where the next flip goes the opposite way, so
// every sum the chain crosses keeps its value and only the ends change. The
// candidates of a sum are those of its committed state; a decision flips at
// most once per attempt.
class MoveChain : public Move {
public:
    // Throws KernelError INTERNAL "Invalid k-chain. k must be >= 1" for k = 0.
    MoveChain(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);

    uint32_t k;
    uint32_t targetingPercent;
    // The operand position a targeted start fixes for the first flip; -1 when none.
    int32_t presetPosition = -1;
    BasicMoveStructure* structure;
    // Decisions flipped by the current perform.
    int32_t flipCount = 0;

protected:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Flips operand `position` of the node; false when it is already changed
    // by this move or lies above the optimised level.
    bool flipOperand(uint32_t node, uint32_t position);
    // Flips a decision given directly; false when already changed.
    bool flipDecision(uint32_t decision);
    // A random candidate position of the end's kind; all ones when none.
    uint32_t candidate(const ChainEnd& end);
    // The preset position for the first flip of a targeted start, else a candidate.
    uint32_t nextPosition(const ChainEnd& end);
    // Moves from `from` through its operand at `position` to another boolean
    // sum of that decision (equality sums first), whose direction compensates
    // the flip. `to` may be `from`.
    bool stepToParent(const ChainEnd& from, uint32_t position, ChainEnd& to);
    // One link of a chain: flips the next operand of `from` (its preset
    // position or a candidate) and steps through it to a parent. `to` may
    // be `from`.
    bool advance(const ChainEnd& from, ChainEnd& to);
    // `steps` links from start; the end is all ones after a failure.
    bool walk(const ChainEnd& start, uint32_t steps, ChainEnd& end);
    // A decision shared by sums a and b, an increase candidate in a exactly
    // when wantA and in b exactly when wantB (the shared-operand search);
    // all ones when none is found.
    uint32_t sharedDecision(uint32_t a, bool wantA, uint32_t b, bool wantB);
    // Flips that shared decision; false when there is none or it is already changed.
    bool closeThrough(uint32_t a, bool wantA, uint32_t b, bool wantB);

    // --- Targeted starts: a boolean sum of the decision, which fixes the first flip ---
    bool pickParent(uint32_t decision, uint32_t lo, uint32_t hi, ChainEnd& out);
    bool pickInequalityParent(uint32_t decision, ChainEnd& out);
    bool pickEqualityParent(uint32_t decision, ChainEnd& out);
    bool pickAnyParent(uint32_t decision, ChainEnd& out);
    // A decision for a targeted start: a violated constraint or an objective
    // traced to a boolean decision that belongs to a boolean sum.
    bool targetedDecision(uint32_t& decision);

    // --- Start selections ---
    // A non-equality boolean sum, a random direction.
    bool pathStart(ChainEnd& out);
    // Any boolean sum, in the direction it has more room for.
    bool anySumStart(ChainEnd& out);
    // An equality boolean sum, a random direction.
    bool equalityCycleStart(ChainEnd& out);
    // An or sum with operands at 1, to be lowered.
    bool clearStart(ChainEnd& out);
    // The clear start with the number of its operands at 1 (0: no start).
    uint32_t clearingStart(ChainEnd& source);
    // Turns off the i-th operand at 1 of the source and steps to another sum
    // of that decision, which must make up for it; false when the flip or
    // the step fails.
    bool clearOperand(const ChainEnd& source, uint32_t i, ChainEnd& repair);

    // --- Runs of assignment sums (positions in their class) ---
    // A run of consecutive assignment sums each holding exactly one operand
    // at 1, from a random position in a random direction, at most maxLength
    // long: (first, last), or (0, 0) when no run of two exists.
    void pickAssignmentRun(uint32_t maxLength, uint32_t& first, uint32_t& last);
    // Whether a's first or last operand is b's first or last operand: where
    // the rows of one assignment meet the columns of another.
    bool shareEndOperand(uint32_t a, uint32_t b) const;
    uint32_t assignmentSum(uint32_t position) const;
    // A run of minLength to k rows (its length drawn between them); false
    // when there is none.
    bool pickRun(uint32_t minLength, uint32_t& first, uint32_t& last);
    // The trunk of a fork: k - 2 links from the start; flipCount restarts.
    bool forkTrunk(const ChainEnd& start, ChainEnd& fork);
};

// A path of k flips from a non-equality boolean sum: the first sum and the
// last decision's other sums change, every sum in between keeps its value.
class MoveKPath : public MoveChain {
public:
    MoveKPath(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;
};

// A closed chain of k flips: every sum keeps its value. Odd k finds no
// closing decision and fails.
class MoveKCycle : public MoveChain {
public:
    MoveKCycle(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;
};

// A path of k - 2 flips that ends in a fork of l branches of two flips each.
class MoveKLForkPath : public MoveChain {
public:
    MoveKLForkPath(uint32_t k, uint32_t l, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    uint32_t l;
};

// A path of k - 2 flips from a sum, whose last sum forks into l branches
// each closed back on the start sum.
class MoveKLForkCycle : public MoveChain {
public:
    MoveKLForkCycle(uint32_t k, uint32_t l, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    uint32_t l;
};

// Two half paths grown from the sides of violated comparisons over boolean
// sums, joined in the middle by one shared decision.
class MoveKFeasPath : public MoveChain {
public:
    MoveKFeasPath(uint32_t k, uint32_t rate, BasicMoveStructure* structure);
    bool perform() override;

    // A side of a random violated constraint that a chain can repair, with
    // the direction it needs.
    bool feasStart(ChainEnd& out);
};

}  // namespace tarvek
