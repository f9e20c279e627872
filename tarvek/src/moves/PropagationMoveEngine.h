#pragma once

#include <cstdint>
#include <vector>

#include "search/IndexedSet.h"

namespace tarvek {

class BasicMoveStructure;
class Dag;
class Move;

// The working state of the propagation moves of one thread. A direction over
// the double decisions is propagated linearly up through double sums and
// one-operand double products to the double comparisons (Eq, Geq, Leq) of
// the model; each comparison constraint that the direction would violate is
// repaired by merging in the direction of another double decision, found by a
// breadth-first search down from that comparison; the combined direction is
// applied with the largest step that keeps the decisions within their bounds
// and the moved comparisons satisfied.
//
// Per-node tables are sized once; a move touches only the nodes it reaches
// and clears exactly those. The compensation search expands each node at
// most once per search (the first, shallowest time it is reached), which
// bounds a search by the nodes below the comparison.
class PropagationMoveEngine {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit PropagationMoveEngine(BasicMoveStructure* structure);

    // rates[node] += x and the node's membership of set follows; a
    // constraint node is marked for re-examination.
    void addRate(std::vector<double>& rates, IndexedSet& set, uint32_t node, double x);
    // Queues x to be pushed from the node to its parents.
    void accumulate(uint32_t node, double x);
    // Pushes the queued rates up, smallest node first, into rates and set.
    void propagateUp(std::vector<double>& rates, IndexedSet& set);
    // The direction starts with decision d at rate x.
    void start(uint32_t decision, double x);
    // Files the marked comparisons in needRepair or out of it.
    void refreshRepair(bool strict);
    // A double decision below comparison c whose move at rate value changes
    // c by x along the path found; false when the search finds none.
    bool findCompensation(uint32_t c, double x, bool strict, double& value, uint32_t& decision);
    // Repairs the comparisons the direction violates; true when none is left.
    bool repair(bool strict);
    // Adds the compensation direction, scaled to cancel comparison e's rate.
    bool merge(uint32_t e, bool strict);
    // The largest step along the direction: 0 when no step is admissible.
    double maxStep() const;
    // Sets the moved decisions at the step through the move; false when
    // there is no finite positive step or nothing changes.
    bool apply(Move& move);
    // Back to the empty direction, after every outcome.
    void reset();
    // Whether nothing is left from a move: rates, sets, queues and marks.
    bool empty() const;

    BasicMoveStructure* structure;
    Dag* dag;
    // The move's rate of change per node and that of the current compensation.
    std::vector<double> delta;
    std::vector<double> delta2;
    // Comparison constraints whose rate changed since the last examination.
    IndexedSet touchedComparisons;
    IndexedSet needRepair;
    IndexedSet moved;
    IndexedSet moved2;
    // Comparisons that strict mode leaves to move (the one a move chose).
    IndexedSet fixedComparisons;

    // State of the current compensation search.
    double bestValue = 0.0;
    uint32_t bestNode = kNone;
    uint32_t bestDepth = 0;
    uint32_t candidateCount = 0;

private:
    struct QueueEntry {
        uint32_t node;
        uint32_t depth;
        double value;
    };
    void enqueue(uint32_t node, double value, uint32_t depth);
    // Takes the node out of the pending heap with its rate.
    uint32_t popPending(double& x);
    uint32_t& seed() const;

    // Rates still to push up: a min-heap of nodes over their pending rates.
    std::vector<uint32_t> pendingHeap;
    std::vector<double> pendingRate;
    std::vector<uint8_t> isPending;
    // The search queue: entries from head on are still to expand; every
    // entry's node stays marked until the search ends.
    std::vector<QueueEntry> queue;
    std::vector<uint8_t> queued;
};

}  // namespace tarvek
