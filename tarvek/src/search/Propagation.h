#pragma once

#include <cstdint>
#include <vector>

#include "nodes/ViolationCounter.h"
#include "search/IndexedSet.h"

namespace tarvek {

class Dag;
class DagFixedFields;
class DagListener;

// The incremental evaluation of one move over a thread's Dag. A move writes
// tentative values into a few decisions through the setters, which schedule
// them; propagate re-evaluates only the nodes that depend on them, rank by
// rank and only up to the requested priority level, keeping the tentative
// violation counter current; commit accepts the move, reports every
// re-evaluated node to the Dag's current transaction and keeps a partition of
// the violated nodes; Dag::rollback rejects it.
//
// Counted nodes, the only ones that enter the violation counters and the
// violated-node partition: nodes that the propagation evaluates (not inside
// a user-function body), of priority level 0, and neither tolerant of an
// undefined value nor detached (nodes that the constraints and objectives
// reach only through conditional branches, or not at all). The same rule
// serves the initial count, every delta, the cut-off and the checks.
//
// Worklists are a byte flag per node plus one bucket per rank, reserved at
// init to the rank's size: a move allocates nothing.
class Propagation {
public:
    // Classes of the violated-node partition.
    static constexpr uint32_t kViolatedEquality = 0;
    static constexpr uint32_t kViolatedOther = 1;
    static constexpr uint32_t kNotViolated = 2;

    Propagation() = default;
    Propagation(const Propagation&) = delete;
    Propagation& operator=(const Propagation&) = delete;

    // Sizes the worklists for the Dag's graph, counts the committed
    // violations, builds the violated-node partition and checks them.
    void init(Dag& dag);

    // Decision setters; each schedules the decision. setIntValue ignores the
    // committed value and a decision already scheduled in this move;
    // setDoubleValue stores truncate(x) and ignores only a scheduled decision.
    void setIntValue(Dag& dag, uint32_t node, int64_t word);
    void setDoubleValue(Dag& dag, uint32_t node, double x);
    // Schedules a node whose tentative state the caller wrote directly.
    void markChanged(Dag& dag, uint32_t node);

    bool isScheduled(uint32_t node) const { return (flags_[node] & kScheduled) != 0; }
    // Sets the node's scheduled flag and appends it to its rank's bucket; the
    // caller has checked that it was not scheduled.
    void schedule(uint32_t node);
    // Asks for the node's propagateChange again with the next window of
    // levels (a node that wakes its readers itself, when some lie above
    // the current window).
    void defer(uint32_t node) { nextPending_.push_back(node); }

    // Evaluates the scheduled nodes up to the given priority level (-1: the
    // last level). Returns false when the cut-off stopped at a violated
    // counted node. When a node throws, the move is rolled back (as
    // Dag::rollback does) and the exception passes on.
    bool propagate(Dag& dag, int32_t level);
    // Accepts the move: propagates to the level limit, reports each changed
    // node to the Dag's current transaction, commits the nodes rank by rank
    // (each parent sees commitChild before its own commit), then the counters
    // and the transaction's snapshot.
    void commit(Dag& dag);
    // Rolls back the scheduled nodes; with all false the decisions stay
    // scheduled, in their buckets, with their tentative values.
    void rollBackScheduled(Dag& dag, bool all);
    // Forgets the decisions changed in this move (their rollback is done).
    void clearChangedDecisions() { changedDecisions_.clear(); }
    // Empties the pending lists, resets the tentative counter to the
    // committed one and the propagated level to 0.
    void resetQueues(Dag& dag);
    // Rolls back everything but the changed decisions and schedules them
    // again, for a new evaluation of the same move.
    void restartFromDecisions(Dag& dag);
    // The default parent notification: schedules the parents of the node
    // whose level lies in [from, to] and tells them; remembers the node when
    // it has parents above the window.
    void notifyParents(Dag& dag, uint32_t node, uint32_t from, uint32_t to);

    void addListener(DagListener* listener) { listeners_.push_back(listener); }
    void removeListener(DagListener* listener);
    void refreshListeners(Dag& dag);

    // A random violated counted node of the committed state, all ones when none.
    uint32_t pickViolatedNode(uint32_t& seed) const;
    // Checks the committed counter and the partition against the nodes;
    // throws KernelError INTERNAL on a disagreement.
    void checkViolations(Dag& dag) const;
    // The violation counter of the committed state counted from scratch over
    // the counted nodes.
    ViolationCounter countViolations(Dag& dag) const;

    // Whether the node enters the violation counters.
    bool isCounted(uint32_t node) const { return (flags_[node] & kCounted) != 0; }
    // Whether the propagation evaluates the node (false inside function bodies).
    bool isEvaluated(uint32_t node) const { return (flags_[node] & kBody) == 0; }

    const std::vector<uint32_t>& changedDecisions() const { return changedDecisions_; }
    const IndexedSet& violatedPartition() const { return violatedPartition_; }

    uint32_t propagatedLevel() const { return propagatedLevel_; }
    uint32_t levelLimit() const { return levelLimit_; }
    void setLevelLimit(uint32_t level) { levelLimit_ = level; }
    bool restricted() const { return restricted_; }
    void setRestricted(bool on) { restricted_ = on; }
    bool cutOff() const { return cutOff_; }
    void setCutOff(bool on) { cutOff_ = on; }
    bool recomputeOnDrift() const { return recomputeOnDrift_; }
    void setRecomputeOnDrift(bool on) { recomputeOnDrift_ = on; }
    bool driftDetected() const { return driftDetected_; }
    void setDriftDetected(bool on) { driftDetected_ = on; }

    // Whether any node is scheduled in the current move.
    bool hasScheduled() const { return minRank_ <= maxRank_; }

private:
#ifndef NDEBUG
    // Self-checks of a test build: after every commit one committed node in
    // kSelfCheckSample is compared with a from-scratch evaluation, and every
    // so many commits (more apart on larger graphs) the violation counters
    // and the partition are recounted from scratch. A disagreement throws
    // KernelError INTERNAL "Self-check failed: ...".
    static constexpr uint32_t kSelfCheckSample = 8;
    void sampleForSelfCheck(uint32_t node);
    void selfCheckCommit(Dag& dag);
    std::vector<uint32_t> selfCheckNodes_;
    uint32_t selfCheckTurn_ = 0;
    uint32_t commitsSinceRecount_ = 0;
#endif
    bool propagateLevels(Dag& dag, int32_t level);
    bool updateNode(Dag& dag, uint32_t node);
    // One pass over the scheduled nodes telling parents of levels [from, to].
    bool runPass(Dag& dag, uint32_t from, uint32_t to);

    static constexpr uint32_t kNoLevel = UINT32_MAX;
    void clearRankRange();

    const DagFixedFields* graph_ = nullptr;
    uint32_t propagatedLevel_ = 0;
    // Target level of a pass the cut-off interrupted, kNoLevel when none.
    uint32_t interruptedTo_ = kNoLevel;
    uint32_t levelLimit_ = 0;
    bool cutOff_ = false;
    bool recomputeOnDrift_ = true;
    bool driftDetected_ = false;
    bool restricted_ = true;
    // Per rank: entries of the bucket already updated (their violation
    // deltas counted) and entries already propagated to their parents. They
    // differ only after a cut-off, so that evaluating the move further never
    // counts a node's delta twice.
    std::vector<int32_t> updated_;
    std::vector<int32_t> processed_;
    std::vector<std::vector<uint32_t>> buckets_;
    // Ranks that may hold scheduled nodes in this move: the loops over ranks
    // visit only [minRank_, maxRank_], so a move costs what it reaches.
    uint32_t minRank_ = UINT32_MAX;
    uint32_t maxRank_ = 0;
    std::vector<uint32_t> pending_;
    std::vector<uint32_t> nextPending_;
    std::vector<uint32_t> changedDecisions_;
    IndexedSet violatedPartition_;
    std::vector<DagListener*> listeners_;
    // Per node, one byte: scheduled in this move, counted, inside a function
    // body (one cache line serves all three tests of a node).
    static constexpr uint8_t kScheduled = 1;
    static constexpr uint8_t kCounted = 2;
    static constexpr uint8_t kBody = 4;
    std::vector<uint8_t> flags_;
};

}  // namespace tarvek
