#pragma once

#include <memory>
#include <vector>

#include "search/Solution.h"

namespace tarvek {

class Dag;

// The change log of a Dag's commits since the transaction was last committed:
// for every decision, auxiliary value and structured node that changed, the
// value it had in the solution below. Committing pushes the Dag's committed
// values of exactly those entries into the solution below (the thread's
// incremental solution, or an enclosing transaction); rolling back restores
// them in the Dag. Transactions nest: a move that tries several steps as one
// pushes its own transaction and commits or rolls it back as a whole.
class Transaction : public Solution {
public:
    // A logged entry: its index and its value in the solution below.
    struct LogEntry {
        uint32_t index;
        int64_t previous;
    };

    // Over the Dag and the solution below (null for a transaction that is
    // pushed later); records what differs between them.
    Transaction(Dag& dag, LoadableSolution* below);
    ~Transaction() override;

    void changeDecision(uint32_t i, int64_t previous, int64_t value) override;
    void changeAuxiliary(uint32_t i, int64_t previous, int64_t value) override;
    const Solution* parent() const override { return below_; }
    Solution* parent() override { return below_; }
    void forEachDecisionDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    void forEachAuxiliaryDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    void forEachPartDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    const NodeSolution* nodePart(uint32_t node) const override;
    NodeSolution* nodePart(uint32_t node) override;
    // A structured node's part changed: logs it once.
    void setPartChanged(uint32_t k, bool changed);

    // Called by the Dag's commit for every committed node, before it commits.
    void recordNodeChange(uint32_t node, int64_t committedWord, int64_t tentativeWord);
    // Copies the Dag's committed objectives and violations into the snapshot.
    void recordObjectives();
    // Pushes the logged entries' committed values into the solution below.
    void commit();
    // Restores the logged entries' previous values in the Dag and commits
    // that restoration without logging it.
    void rollBack();

    // Makes this transaction the Dag's current one, on top of the previous.
    void push();
    // Gives the Dag its previous transaction back (after commit or rollBack).
    void pop();
    // Whether this transaction is pushed on the Dag's stack (between push and pop).
    bool pushed() const { return pushedOver_ != nullptr; }
    // The end of a pushed transaction on an error path: rolls back what it
    // logged, as far as the nodes let it, and pops it. Never throws, so that
    // the stack stays sound whatever failed inside the move.
    void abandon() noexcept;

    bool empty() const { return decisionLog_.empty() && auxiliaryLog_.empty() && partLog_.empty(); }
    size_t decisionLogSize() const { return decisionLog_.size(); }
    // The decisions changed since the last commit, in order of change.
    const std::vector<LogEntry>& decisionLog() const { return decisionLog_; }
    // Whether decision i (its index among all decisions) changed since the last commit.
    bool isDecisionLogged(uint32_t i) const { return decisionRecorded_[i] != 0; }
    bool recording() const { return recording_; }

private:
    void log(std::vector<LogEntry>& entries, std::vector<uint8_t>& recorded, uint32_t i, int64_t previous);
    void recordDifferences();

    Dag* dag_;
    Solution* below_;
    // The Dag's transaction this one was pushed on, given back by pop.
    Transaction* pushedOver_ = nullptr;
    bool recording_ = true;
    std::vector<uint8_t> decisionRecorded_;
    std::vector<uint8_t> auxiliaryRecorded_;
    std::vector<uint8_t> partRecorded_;
    std::vector<LogEntry> decisionLog_;
    std::vector<LogEntry> auxiliaryLog_;
    std::vector<uint32_t> partLog_;
    std::vector<std::unique_ptr<NodeTransaction>> parts_;
};

}  // namespace tarvek
