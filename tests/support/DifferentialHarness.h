#pragma once

// Differential test of the incremental evaluation: random decision changes on
// a closed graph, propagated to random levels (sometimes with the early
// cut-off), then committed or rolled back at random. After every step every
// evaluated node's committed value must equal a from-scratch evaluation, every
// node must be correctly committed, the violation counters must equal a
// recount, and the thread's incremental solution (committed into from time
// to time) must hold the walk's decision values.
//
// Later node families reuse it with their own random models and an extended
// reference evaluation.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/DagFixedFields.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/RootSolution.h"
#include "search/Solution.h"
#include "search/Transaction.h"
#include "ReferenceEvaluator.h"

namespace tarvek::testing {

using ReferenceFunction = std::function<std::vector<int64_t>(const DagFixedFields&, const std::vector<int64_t>&)>;

struct HarnessOptions {
    uint32_t steps = 300;
    uint32_t maxChangesPerMove = 3;
    // Percentages.
    uint32_t commitRate = 40;
    uint32_t cutOffRate = 20;
    uint32_t levelZeroFirstRate = 50;
    uint32_t transactionCommitRate = 10;
    // Rolls the transaction back instead (0 by default: never).
    uint32_t transactionRollbackRate = 0;
    // Moves that also change the collection decisions (lists, through the
    // collection hooks).
    uint32_t collectionMoveRate = 0;
};

// What a test adds to the walk for decisions that are no scalar value (list
// decisions): it keeps its own model of their committed content, which its
// reference function reads.
struct CollectionHooks {
    // Makes a random tentative change in the Dag and remembers it as pending.
    std::function<void(Dag&, uint32_t& seed)> move;
    // The move ended: the pending change becomes the committed model, or is
    // dropped.
    std::function<void(bool committed)> settle;
    // The transaction was committed (the model is the one a rollback of the
    // transaction returns to) or rolled back (the model returns to it).
    std::function<void()> transactionCommitted;
    std::function<void()> transactionRolledBack;
    // Checks the incremental solution's parts against the model.
    std::function<bool(IncrementalSolution&, const std::string& where)> checkSolution;
};

// True when two value words are the same value of the node: exact for integer
// words, NaN against NaN or within the tolerance for doubles.
inline bool sameNodeValue(const DagFixedFields& g, uint32_t node, int64_t a, int64_t b) {
    if ((g.valueType[node] & 0x7F) != valueDouble) return a == b;
    double x = wordToDouble(a);
    double y = wordToDouble(b);
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return approxEqual(x, y, 1e-6);
}

// The committed violations counted from scratch over the counted nodes.
inline ViolationCounter recountViolations(Dag& dag) {
    ViolationCounter c;
    for (uint32_t i = 0; i < dag.nodeCount(); ++i) {
        if (dag.propagation().isCounted(i)) dag.node(i).addViolation(dag, i, c);
    }
    return c;
}

inline void expectSameCounters(const ViolationCounter& expected, const ViolationCounter& actual, const std::string& where) {
    EXPECT_EQ(expected.nbViolatedConstraints, actual.nbViolatedConstraints) << where;
    EXPECT_EQ(expected.nbViolatedExpressions, actual.nbViolatedExpressions) << where;
    EXPECT_EQ(expected.nbViolatedFamilies, actual.nbViolatedFamilies) << where;
    EXPECT_EQ(expected.nbViolatedEqualities, actual.nbViolatedEqualities) << where;
    EXPECT_EQ(expected.intViolation, actual.intViolation) << where;
    EXPECT_EQ(expected.eqIntViolation, actual.eqIntViolation) << where;
    EXPECT_NEAR(expected.doubleViolation, actual.doubleViolation, 1e-6 * (1 + std::fabs(expected.doubleViolation)))
        << where;
    EXPECT_NEAR(expected.eqDoubleViolation, actual.eqDoubleViolation,
                1e-6 * (1 + std::fabs(expected.eqDoubleViolation)))
        << where;
}

class DifferentialHarness {
public:
    DifferentialHarness(const DagFixedFields& graph, ReferenceFunction reference = referenceEvaluate)
        : graph_(graph), reference_(std::move(reference)) {
        root_ = std::make_unique<RootSolution>(graph_);
        incremental_ = new IncrementalSolution(*root_);  // owned by the root
        dag_ = std::make_unique<Dag>(graph_, incremental_);
        for (uint32_t i = 0; i < graph_.nodeCount; ++i) {
            uint8_t k = graph_.kind[i];
            if (k == kindBoolean || k == kindInteger || k == kindFloat) decisions_.push_back(i);
        }
        words_.assign(graph_.nodeCount, 0);
        for (uint32_t d : decisions_) words_[d] = dag_->value(d);
    }

    ~DifferentialHarness() {
        dag_.reset();
        root_.reset();  // deletes the incremental solution layered on it
    }

    Dag& dag() { return *dag_; }
    IncrementalSolution& incremental() { return *incremental_; }
    void setCollectionHooks(CollectionHooks hooks) { hooks_ = std::move(hooks); }

    // A random value of decision d within its bounds.
    int64_t randomWord(uint32_t d, uint32_t& seed) const {
        const uint8_t kind = graph_.kind[d];
        if (kind == kindBoolean) return randomCoin(seed) ? 1 : 0;
        if (kind == kindInteger) return randomInRange(seed, graph_.lowerBound[d], graph_.upperBound[d]);
        double lo = wordToDouble(graph_.lowerBound[d]);
        double hi = wordToDouble(graph_.upperBound[d]);
        double x = lo + (hi - lo) * randomUnit(seed);
        return doubleToWord(truncate(x));
    }

    // Checks the committed state against the reference; false on a mismatch.
    bool check(const std::string& where) {
        Dag& dag = *dag_;
        std::vector<int64_t> expected = reference_(graph_, words_);
        for (uint32_t i = 0; i < graph_.nodeCount; ++i) {
            if (!dag.propagation().isEvaluated(i)) continue;
            if (!sameNodeValue(graph_, i, expected[i], dag.value(i))) {
                ADD_FAILURE() << where << ": node " << i << " (" << graph_.nodeToString(i) << ") holds "
                              << dag.value(i) << ", expected " << expected[i];
                return false;
            }
            if (!dag.node(i).isCorrectlyCommitted(dag, i)) {
                ADD_FAILURE() << where << ": node " << i << " (" << graph_.nodeToString(i)
                              << ") is not correctly committed";
                return false;
            }
        }
        if (!dag.isCorrectlyCommitted()) {
            ADD_FAILURE() << where << ": the Dag is not correctly committed";
            return false;
        }
        expectSameCounters(recountViolations(dag), dag.committedViolations(), where);
        dag.propagation().checkViolations(dag);
        return !::testing::Test::HasFailure();
    }

    // Runs the random walk; stops at the first failed check.
    void run(uint32_t seed, const HarnessOptions& options = {}) {
        Dag& dag = *dag_;
        ASSERT_TRUE(check("after construction"));
        if (decisions_.empty() && !hooks_.move) return;
        std::vector<int64_t> cycleWords = words_;
        std::vector<std::pair<uint32_t, int64_t>> pending;
        for (uint32_t step = 0; step < options.steps; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            pending.clear();
            uint32_t changes = decisions_.empty() ? 0 : 1 + randomBelow(seed, options.maxChangesPerMove);
            if (hooks_.move && randomBelow(seed, 100) < options.collectionMoveRate) hooks_.move(dag, seed);
            for (uint32_t c = 0; c < changes; ++c) {
                uint32_t d = decisions_[randomBelow(seed, static_cast<uint32_t>(decisions_.size()))];
                if (dag.propagation().isScheduled(d)) continue;  // the first change of a move wins
                int64_t w = randomWord(d, seed);
                dag.setDecisionValue(d, w);
                if (dag.propagation().isScheduled(d)) pending.emplace_back(d, dag.tValue(d));
            }
            bool cutOff = randomBelow(seed, 100) < options.cutOffRate;
            dag.propagation().setCutOff(cutOff);
            bool feasible = true;
            if (randomBelow(seed, 100) < options.levelZeroFirstRate) feasible = dag.propagate(0);
            if (feasible) feasible = dag.propagate(-1);
            dag.propagation().setCutOff(false);
            if (randomBelow(seed, 100) < options.commitRate) {
                dag.commit();
                for (auto [d, w] : pending) words_[d] = w;
                if (hooks_.settle) hooks_.settle(true);
            } else {
                dag.rollback();
                if (hooks_.settle) hooks_.settle(false);
            }
            if (!check(where)) return;
            const uint32_t draw = randomBelow(seed, 100);
            if (draw < options.transactionCommitRate) {
                dag.transaction().commit();
                cycleWords = words_;
                if (hooks_.transactionCommitted) hooks_.transactionCommitted();
                if (!checkSolution(where)) return;
            } else if (draw < options.transactionCommitRate + options.transactionRollbackRate) {
                dag.transaction().rollBack();
                words_ = cycleWords;
                if (hooks_.transactionRolledBack) hooks_.transactionRolledBack();
                if (!check(where + " after a transaction rollback")) return;
            }
        }
        dag.transaction().commit();
        checkSolution("final transaction commit");
    }

    // The incremental solution holds the walk's decision values and summary.
    bool checkSolution(const std::string& where) {
        for (uint32_t d : decisions_) {
            uint32_t k = decisionIndex(graph_, d);
            if (!sameNodeValue(graph_, d, words_[d], incremental_->decisionValue(k))) {
                ADD_FAILURE() << where << ": incremental solution holds " << incremental_->decisionValue(k)
                              << " for decision node " << d << ", the walk " << words_[d];
                return false;
            }
        }
        EXPECT_EQ(incremental_->violation(), dag_->committedViolations()) << where;
        EXPECT_EQ(incremental_->nbObjectiveValues(), graph_.objectives.size()) << where;
        for (size_t k = 0; k < graph_.objectives.size(); ++k) {
            EXPECT_EQ(incremental_->objectiveValues()[k], dag_->value(graph_.objectives[k])) << where;
        }
        if (hooks_.checkSolution && !hooks_.checkSolution(*incremental_, where)) return false;
        return !::testing::Test::HasFailure();
    }

private:
    const DagFixedFields& graph_;
    ReferenceFunction reference_;
    std::unique_ptr<RootSolution> root_;
    IncrementalSolution* incremental_ = nullptr;
    std::unique_ptr<Dag> dag_;
    std::vector<uint32_t> decisions_;
    std::vector<int64_t> words_;
    CollectionHooks hooks_;
};

}  // namespace tarvek::testing
