/*
 * Evaluates a move over the node graph, then commits it or takes it back. Changed decisions enter
 * buckets by rank; propagate walks the ranks upward, updates tentative values and tells the
 * parents, which are scheduled in turn, one window of priority levels after another. With the
 * cut-off on, the walk stops at a violated counted node and can be resumed. commit finishes the
 * walk and makes the tentative values the committed ones; rollBackScheduled with resetQueues
 * restores the committed state instead.
 */
#include "search/Propagation.h"

#include <algorithm>
#include <cassert>

#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "search/DagListener.h"
#include "search/Random.h"
#include "search/Transaction.h"

namespace tarvek {

// The committed values must be in place already, since the violation classes and counters are
// computed from them here.
void Propagation::init(Dag& dag) {
    const DagFixedFields& g = dag.graph();
    graph_ = &g;
    const uint32_t n = g.nodeCount;
    propagatedLevel_ = 0;
    levelLimit_ = g.lastPriority;
    cutOff_ = false;
    recomputeOnDrift_ = true;
    driftDetected_ = false;
    restricted_ = true;
    flags_.assign(n, 0);
    pending_.clear();
    nextPending_.clear();
    pending_.reserve(n);
    nextPending_.reserve(n);
    const uint32_t ranks = g.rankCount();
    buckets_.assign(ranks, {});
    processed_.assign(ranks, 0);
    updated_.assign(ranks, 0);
    for (uint32_t r = 0; r < ranks; ++r) buckets_[r].reserve(g.nodesOfRank(r).size());
    changedDecisions_.clear();
    changedDecisions_.reserve(static_cast<size_t>(std::max(0, g.decisionClasses.count(-1))));
    minRank_ = UINT32_MAX;
    maxRank_ = 0;

    for (uint32_t i = 0; i < n; ++i) {
        bool body = g.argumentDependent.size() > i && g.argumentDependent.test(i);
        if (body) flags_[i] |= kBody;
        else if (g.priority[i] == 0 && !dag.isUndefinedTolerated(i)) flags_[i] |= kCounted;
    }

    violatedPartition_.initClasses(n, 3);
    for (uint32_t i = 0; i < n; ++i) {
        if ((flags_[i] & kCounted) && dag.node(i).isValueViolated(dag, i)) {
            violatedPartition_.setClass(i, isEqualityKind(g.kind[i]) ? kViolatedEquality : kViolatedOther);
        }
    }
    dag.committedViolations() = countViolations(dag);
    dag.tentativeViolations() = dag.committedViolations();
    checkViolations(dag);
#ifndef NDEBUG
    selfCheckNodes_.clear();
    selfCheckNodes_.reserve(64);
    commitsSinceRecount_ = 0;
#endif
}

ViolationCounter Propagation::countViolations(Dag& dag) const {
    ViolationCounter counter;
    for (uint32_t i = 0; i < graph_->nodeCount; ++i) {
        if (flags_[i] & kCounted) dag.node(i).addViolation(dag, i, counter);
    }
    return counter;
}

// Callers test the flag first, so a node reached through several operands is queued once. The rank
// range must cover the bucket, because the later walks visit no rank outside it.
void Propagation::schedule(uint32_t node) {
    assert(node < flags_.size() && !(flags_[node] & kScheduled));
    flags_[node] |= kScheduled;
    uint32_t r = graph_->rank[node];
    buckets_[r].push_back(node);
    minRank_ = std::min(minRank_, r);
    maxRank_ = std::max(maxRank_, r);
}

// Does nothing when the word equals the committed value or the decision is scheduled already, so
// the first value set in a move stands until commit or rollback.
void Propagation::setIntValue(Dag& dag, uint32_t node, int64_t word) {
    if (word == dag.value(node) || (flags_[node] & kScheduled)) return;
    dag.setTValue(node, word);
    schedule(node);
    changedDecisions_.push_back(node);
}

void Propagation::setDoubleValue(Dag& dag, uint32_t node, double x) {
    if (flags_[node] & kScheduled) return;
    dag.setTValue(node, doubleToWord(truncate(x)));
    schedule(node);
    changedDecisions_.push_back(node);
}

void Propagation::markChanged(Dag& dag, uint32_t node) {
    if (flags_[node] & kScheduled) return;
    schedule(node);
    if (isDecisionKind(dag.graph().kind[node])) changedDecisions_.push_back(node);
}

bool Propagation::updateNode(Dag& dag, uint32_t node) {
    Node& n = dag.node(node);
    n.update(dag, node);
    if (!(flags_[node] & kCounted)) return true;
    // A violated node ends the pass before its delta is added. The resumed pass updates this node
    // again, so the delta enters the tentative counter only once.
    if (cutOff_ && n.isTValueViolated(dag, node)) return false;
    n.addViolationDelta(dag, node, dag.tentativeViolations());
    return true;
}

bool Propagation::propagate(Dag& dag, int32_t level) {
    // A node that throws (a native function of the host, a rounding out of
    // the 64-bit range) abandons the move: the whole move is rolled back
    // before the error travels on, so that no node is left half-propagated.
    try {
        return propagateLevels(dag, level);
    } catch (...) {
        rollBackScheduled(dag, true);
        clearChangedDecisions();
        resetQueues(dag);
        throw;
    }
}

// propagatedLevel_ is the first level not yet evaluated, and a negative level means all of them.
// Calling with 0 and then with 2 runs the windows 0 to 0 and 1 to 2; a further call with 1 returns
// true at once, because 1 is below 3.
bool Propagation::propagateLevels(Dag& dag, int32_t level) {
    const uint32_t last = graph_->lastPriority;
    const uint32_t to = level < 0 ? last : std::min(static_cast<uint32_t>(level), last);
    // A pass that the cut-off interrupted is finished first, with its own
    // window, so that every parent is told exactly once.
    if (interruptedTo_ != kNoLevel) {
        const uint32_t interrupted = interruptedTo_;
        interruptedTo_ = kNoLevel;
        if (!runPass(dag, propagatedLevel_, interrupted)) return false;
    }
    if (to < propagatedLevel_) return true;
    return runPass(dag, propagatedLevel_, to);
}

bool Propagation::runPass(Dag& dag, uint32_t from, uint32_t to) {
    // These nodes were evaluated in an earlier pass and have parents in higher levels. The list is
    // emptied before the ranks are walked, so a resumed pass does not tell them twice.
    for (uint32_t node : pending_) dag.node(node).propagateChange(dag, *this, node, from, to);
    pending_.clear();

    // Parents always rank above their operands, so nodes scheduled while a
    // rank is processed land in later ranks; maxRank_ grows as they come.
    for (uint32_t r = minRank_; r <= maxRank_ && minRank_ != UINT32_MAX; ++r) {
        std::vector<uint32_t>& bucket = buckets_[r];
        // updated_ counts the entries evaluated, processed_ those whose parents were told. A later
        // window can add nodes to a rank already walked, so only the entries behind these marks
        // are new.
        const size_t start = static_cast<size_t>(processed_[r]);
        const size_t stop = bucket.size();
        if (start == stop) continue;
        // The whole rank is evaluated before its nodes tell their parents. If the third of five
        // nodes is cut off, updated_ is 2 and processed_ still 0: the resumed pass evaluates from
        // index 2, then lets all five tell their parents.
        for (size_t k = static_cast<size_t>(updated_[r]); k < stop; ++k) {
            uint32_t node = bucket[k];
            if (flags_[node] & kBody) continue;
            if (!updateNode(dag, node)) {
                updated_[r] = static_cast<int32_t>(k);
                interruptedTo_ = to;
                return false;
            }
        }
        updated_[r] = static_cast<int32_t>(stop);
        for (size_t k = start; k < stop; ++k) {
            uint32_t node = bucket[k];
            if (flags_[node] & kBody) notifyParents(dag, node, from, to);
            else dag.node(node).propagateChange(dag, *this, node, from, to);
        }
        processed_[r] = static_cast<int32_t>(stop);
    }

    // The nodes with parents above this window are told in the next pass.
    std::swap(pending_, nextPending_);
    propagatedLevel_ = to + 1;
    return true;
}

// successorCountAt is cumulative over the levels and the parents are stored in level order, so a
// window is one contiguous slice. With counts 3, 5, 5 at levels 0, 1, 2, the window 0 to 0 tells
// parents 0 to 2 and queues the node for the next pass, as 3 is below 5; the window 1 to 2 tells
// parents 3 and 4.
void Propagation::notifyParents(Dag& dag, uint32_t node, uint32_t from, uint32_t to) {
    const DagFixedFields& g = *graph_;
    const uint32_t first = from == 0 ? 0 : static_cast<uint32_t>(g.successorCountAt(node, from - 1));
    const uint32_t lastCount = static_cast<uint32_t>(g.successorCountAt(node, to));
    const uint32_t* parents = g.successors.data() + g.successorStart[node];
    const uint32_t* positions = g.successorPosition.data() + g.successorStart[node];
    for (uint32_t k = first; k < lastCount; ++k) {
        uint32_t p = parents[k];
        if (!(flags_[p] & kScheduled)) schedule(p);
        if (!(flags_[p] & kBody)) dag.node(p).childChanged(dag, p, positions[k], node);
    }
    if (lastCount < static_cast<uint32_t>(g.successorCountAt(node, g.lastPriority))) nextPending_.push_back(node);
}

// Accepts a move that is only partly evaluated: the remaining levels, an interrupted pass
// included, are evaluated first, with the cut-off disabled so that a violated node cannot stop
// them.
void Propagation::commit(Dag& dag) {
    bool savedCutOff = cutOff_;
    cutOff_ = false;
    propagate(dag, restricted_ ? static_cast<int32_t>(levelLimit_) : -1);
    cutOff_ = savedCutOff;
    // Parents above the evaluated levels are not told: they are initialised
    // again when the level limit rises.
    pending_.clear();

    for (DagListener* listener : listeners_) listener->beforeCommit(dag);

    const DagFixedFields& g = *graph_;
    const uint32_t limit = restricted_ ? std::min(levelLimit_, g.lastPriority) : g.lastPriority;
    Transaction& transaction = dag.transaction();
    if (minRank_ != UINT32_MAX) {
        for (uint32_t r = minRank_; r <= maxRank_; ++r) {
            std::vector<uint32_t>& bucket = buckets_[r];
            for (uint32_t node : bucket) {
                // Recorded before n.commit, while the old value can still be read beside the new
                // one.
                transaction.recordNodeChange(node, dag.value(node), dag.tValue(node));
                // Body nodes are released here too; a flag left set would block every later
                // attempt to schedule the node.
                flags_[node] &= static_cast<uint8_t>(~kScheduled);
                if (flags_[node] & kBody) continue;
                Node& n = dag.node(node);
                n.commit(dag, node);
#ifndef NDEBUG
                sampleForSelfCheck(node);
#endif
                if (flags_[node] & kCounted) {
                    uint32_t cls = kNotViolated;
                    if (n.isValueViolated(dag, node)) {
                        cls = isEqualityKind(g.kind[node]) ? kViolatedEquality : kViolatedOther;
                    }
                    violatedPartition_.setClass(node, cls);
                }
                // Parents up to the limit are told whether scheduled or not. Ranks are walked
                // upward, so a scheduled parent hears of its operands before its own commit.
                const uint32_t count = static_cast<uint32_t>(g.successorCountAt(node, limit));
                const uint32_t* parents = g.successors.data() + g.successorStart[node];
                const uint32_t* positions = g.successorPosition.data() + g.successorStart[node];
                for (uint32_t k = 0; k < count; ++k) {
                    uint32_t p = parents[k];
                    if (!(flags_[p] & kBody)) dag.node(p).commitChild(dag, p, positions[k], node);
                }
            }
            bucket.clear();
            processed_[r] = 0;
            updated_[r] = 0;
        }
    }
    clearRankRange();

    for (DagListener* listener : listeners_) listener->afterCommit(dag);

    // Until here the list still held the move's decisions, and the committed counter the totals
    // from before the move, so afterCommit ran with both in that state.
    changedDecisions_.clear();
    // Every commit empties the changed-decisions list, so the rules start from
    // its beginning again, whoever commits.
    dag.ruleEngine().nextChange = 0;
    pending_.clear();
    nextPending_.clear();
    interruptedTo_ = kNoLevel;
    dag.committedViolations() = dag.tentativeViolations();
    transaction.recordObjectives();
    propagatedLevel_ = 0;
    driftDetected_ = false;
#ifndef NDEBUG
    selfCheckCommit(dag);
#endif
}

#ifndef NDEBUG
void Propagation::sampleForSelfCheck(uint32_t node) {
    if (++selfCheckTurn_ % kSelfCheckSample == 0 && selfCheckNodes_.size() < selfCheckNodes_.capacity()) {
        selfCheckNodes_.push_back(node);
    }
}

// Sampled nodes are checked at every commit; the full recount waits for a number of commits that
// grows with the graph. 16000 nodes give 1000 commits, about 16 nodes per commit on average; 500
// nodes give the minimum of 64.
void Propagation::selfCheckCommit(Dag& dag) {
    for (uint32_t node : selfCheckNodes_) {
        if (!dag.node(node).isCorrectlyCommitted(dag, node) || dag.value(node) != dag.tValue(node)) {
            selfCheckNodes_.clear();
            throw kernelError(QZ_ERROR_INTERNAL, "Self-check failed: node ", node, " (",
                              graph_->nodeToString(node), ") differs from its evaluation from scratch after a commit");
        }
    }
    selfCheckNodes_.clear();
    if (++commitsSinceRecount_ < std::max<uint32_t>(64, graph_->nodeCount / 16)) return;
    commitsSinceRecount_ = 0;
    // Counts and integer totals wrap exactly like their running values;
    // the double totals gather rounding and are left out.
    const ViolationCounter fresh = countViolations(dag);
    const ViolationCounter& kept = dag.committedViolations();
    if (fresh.nbViolatedConstraints != kept.nbViolatedConstraints ||
        fresh.nbViolatedExpressions != kept.nbViolatedExpressions ||
        fresh.nbViolatedFamilies != kept.nbViolatedFamilies ||
        fresh.nbViolatedEqualities != kept.nbViolatedEqualities || fresh.intViolation != kept.intViolation ||
        fresh.eqIntViolation != kept.eqIntViolation) {
        throw kernelError(QZ_ERROR_INTERNAL, "Self-check failed: the violation counters (", kept.toString(),
                          ") differ from a count from scratch (", fresh.toString(), ")");
    }
    checkViolations(dag);
}
#endif

// With all set, every scheduled node is released; otherwise decisions keep their flag and
// tentative value. The tentative counter is not touched here, so callers restore it with
// resetQueues.
void Propagation::rollBackScheduled(Dag& dag, bool all) {
    if (minRank_ == UINT32_MAX) return;
    const DagFixedFields& g = *graph_;
    const uint32_t first = minRank_;
    const uint32_t last = maxRank_;
    clearRankRange();
    for (uint32_t r = first; r <= last; ++r) {
        std::vector<uint32_t>& bucket = buckets_[r];
        // Decisions that stay scheduled stay in their bucket, ready to be
        // evaluated again.
        size_t kept = 0;
        for (uint32_t node : bucket) {
            if (!all && isDecisionKind(g.kind[node])) {
                // Compacts in place: a bucket of decision, other, decision keeps its first and
                // third entries in order, and kept cannot overtake the reading position.
                bucket[kept++] = node;
                continue;
            }
            flags_[node] &= static_cast<uint8_t>(~kScheduled);
            if (!(flags_[node] & kBody)) dag.node(node).rollback(dag, node);
        }
        bucket.resize(kept);
        if (kept > 0) {
            minRank_ = std::min(minRank_, r);
            maxRank_ = std::max(maxRank_, r);
        }
        processed_[r] = 0;
        updated_[r] = 0;
    }
}

void Propagation::clearRankRange() {
    minRank_ = UINT32_MAX;
    maxRank_ = 0;
}

// Copying the committed counter back drops the deltas of the abandoned move. Buckets and flags
// stay as they are, so the nodes must be rolled back first.
void Propagation::resetQueues(Dag& dag) {
    interruptedTo_ = kNoLevel;
    pending_.clear();
    nextPending_.clear();
    dag.tentativeViolations() = dag.committedViolations();
    propagatedLevel_ = 0;
    driftDetected_ = false;
}

// Undoes what was derived but keeps the decisions and the changed-decisions list, so that the next
// propagate evaluates the same move again from level 0.
void Propagation::restartFromDecisions(Dag& dag) {
    rollBackScheduled(dag, false);
    resetQueues(dag);
    recomputeOnDrift_ = true;
}

void Propagation::removeListener(DagListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

void Propagation::refreshListeners(Dag& dag) {
    for (DagListener* listener : listeners_) listener->refresh(dag);
}

// The top bit splits the draws in half: one half takes the first violated class that is not empty,
// the other picks among all violated nodes. With 2 nodes in the first class and 8 in the second, a
// node of the first comes up with chance 1/4 + 1/20 = 0.3, one of the second with 1/20. Returns
// kNoPosition when nothing is violated.
uint32_t Propagation::pickViolatedNode(uint32_t& seed) const {
    uint32_t r1 = nextRandom(seed);
    if ((r1 >> 31) != 0) {
        for (uint32_t c = 0; c < 3; ++c) {
            if (violatedPartition_.classEnd(c) == 0) continue;  // empty and at the front
            if (c == kNotViolated) return kNoPosition;
            uint32_t size = violatedPartition_.classSize(c);
            if (size == 0) continue;
            uint32_t start = violatedPartition_.classStart(c);
            if (size == 1) return violatedPartition_.item(start);
            return violatedPartition_.item(start + randomBelow(seed, size));
        }
        return kNoPosition;
    }
    uint32_t violated = violatedPartition_.classEnd(kViolatedOther);
    if (violated == 0) return kNoPosition;
    if (violated < 2) return violatedPartition_.item(0);
    return violatedPartition_.item(randomBelow(seed, violated));
}

void Propagation::checkViolations(Dag& dag) const {
    dag.committedViolations().check(dag);
    const DagFixedFields& g = *graph_;
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
        if (flags_[i] & kBody) continue;
        bool violated = (flags_[i] & kCounted) && dag.node(i).isValueViolated(dag, i);
        uint32_t cls = violatedPartition_.classOf(i);
        // Equal sides are a contradiction: a violated node in kNotViolated, or one that is not
        // violated, or not counted, in another class.
        if (violated == (cls == kNotViolated)) {
            throw kernelError(QZ_ERROR_INTERNAL, "Incoherent violation state for node ", i);
        }
        if (violated && cls != (isEqualityKind(g.kind[i]) ? kViolatedEquality : kViolatedOther)) {
            throw kernelError(QZ_ERROR_INTERNAL, "Incoherent violated partition state for node ", i);
        }
    }
}

}  // namespace tarvek
