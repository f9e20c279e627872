#pragma once

// A thread's search state over a small hand-built model, for the move tests:
// the graph with its rules and classification, a Dag over an incremental
// solution, the targeting context and the basic move structure; and the
// consistency check of the differential tests applied to the state a move
// leaves after its commit or rollback.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "moves/TargetingContext.h"
#include "nodes/ConstArrayShapes.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"
#include "structures/BasicMoveFixedFields.h"
#include "../support/DifferentialHarness.h"
#include "../support/ModelBuilder.h"
#include "../support/ReferenceEvaluator.h"

namespace tarvek::testing {

class SearchState {
public:
    explicit SearchState(uint32_t seedValue = 12345) : seed(seedValue) {}
    ~SearchState() {
        structure.reset();
        targeting.reset();
        dag.reset();
        root.reset();  // deletes the incremental solution layered on it
    }

    // Closes the model, extracts the rules and builds the thread's state.
    // The propagation is left unrestricted: every level is optimised.
    void build(int32_t rulesSize = 0, bool levelsByObjective = false) {
        DagFixedFields& g = b.close(levelsByObjective);
        for (const auto& [node, lower, upper] : bounds) {
            g.lowerBound[node] = lower;
            g.upperBound[node] = upper;
        }
        g.buildRules(rulesSize);
        fields.build(g, static_cast<int32_t>(g.constraints.size()));
        shapes = std::make_unique<ConstArrayShapes>(g);
        shapes->computeAll();
        g.constArrayShapes = shapes.get();
        root = std::make_unique<RootSolution>(g);
        incremental = new IncrementalSolution(*root);
        dag = std::make_unique<Dag>(g, incremental);
        dag->propagation().setRestricted(false);
        targeting = std::make_unique<TargetingContext>(dag.get(), nullptr, &seed, &shapes->decisionTerms);
        structure = std::make_unique<BasicMoveStructure>(dag.get(), targeting.get(), &fields, &seed);
    }

    // Commits the decisions at the given values (a plain move of the test).
    void commitValues(std::initializer_list<std::pair<uint32_t, int64_t>> values) {
        for (auto [d, v] : values) dag->setDecisionValue(d, v);
        dag->commit();
    }

    // The committed state agrees with a from-scratch evaluation of the
    // committed decision values, every node and counter is correctly
    // committed and no tentative change or pending rule position is left.
    bool consistent(const std::string& where) {
        const DagFixedFields& g = dag->graph();
        std::vector<int64_t> words(g.nodeCount, 0);
        for (uint32_t i = 0; i < g.nodeCount; ++i) words[i] = dag->value(i);
        const std::vector<int64_t> expected = referenceEvaluate(g, words);
        const Propagation& p = dag->propagation();
        for (uint32_t i = 0; i < g.nodeCount; ++i) {
            if (!p.isEvaluated(i)) continue;
            // A restricted propagation leaves the levels above its limit alone.
            if (p.restricted() && dag->level(i) > p.levelLimit()) continue;
            if (!sameNodeValue(g, i, expected[i], dag->value(i))) {
                ADD_FAILURE() << where << ": node " << i << " holds " << dag->value(i) << ", expected " << expected[i];
                return false;
            }
        }
        if (!dag->isCorrectlyCommitted()) {
            ADD_FAILURE() << where << ": the Dag is not correctly committed";
            return false;
        }
        expectSameCounters(recountViolations(*dag), dag->committedViolations(), where);
        dag->propagation().checkViolations(*dag);
        EXPECT_TRUE(dag->propagation().changedDecisions().empty()) << where;
        EXPECT_EQ(dag->ruleEngine().nextChange, 0u) << where;
        return !::testing::Test::HasFailure();
    }

    // Sets every listed decision and commits: the state a test starts from.
    void commitAll(const std::vector<uint32_t>& decisions, const std::vector<int64_t>& words) {
        for (size_t k = 0; k < decisions.size(); ++k) dag->setDecisionValue(decisions[k], words[k]);
        dag->commit();
    }

    // Attempts of moves drawn at random, each propagated up to the level
    // (-1: every level) and decided at random (a failed propagation is
    // Infeasible), the state checked against a from-scratch evaluation after
    // every commit or rollback. Counts, per move, the attempts whose perform
    // built a change.
    std::vector<uint32_t> walk(const std::vector<std::unique_ptr<Move>>& moves, uint32_t walkSeed, uint32_t steps,
                               const std::string& label, int32_t level = -1) {
        std::vector<uint32_t> performed(moves.size(), 0);
        for (uint32_t step = 0; step < steps; ++step) {
            walkSeed = walkSeed * 1664525u + 1013904223u;
            const uint32_t m = static_cast<uint32_t>((static_cast<uint64_t>(walkSeed) * moves.size()) >> 32);
            Move& move = *moves[m];
            MoveOutcome outcome = MoveOutcome::Infeasible;
            if (move.perform()) {
                ++performed[m];
                walkSeed = walkSeed * 1664525u + 1013904223u;
                const bool propagated = level < 0 ? move.propagateAll() : move.propagate(static_cast<uint32_t>(level));
                if (propagated) outcome = static_cast<MoveOutcome>(walkSeed >> 30);
            }
            move.recordOutcome(outcome);
            if (!consistent(label + " step " + std::to_string(step) + " " + move.name())) return performed;
        }
        return performed;
    }

    ModelBuilder b;
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> bounds;
    BasicMoveFixedFields fields;
    std::unique_ptr<ConstArrayShapes> shapes;
    std::unique_ptr<RootSolution> root;
    IncrementalSolution* incremental = nullptr;
    std::unique_ptr<Dag> dag;
    std::unique_ptr<TargetingContext> targeting;
    std::unique_ptr<BasicMoveStructure> structure;
    uint32_t seed;
};

// The value words of double coefficients, as a weighted double sum stores them.
inline std::vector<int64_t> doubleWords(std::initializer_list<double> values) {
    std::vector<int64_t> words;
    for (double v : values) words.push_back(doubleToWord(v));
    return words;
}

}  // namespace tarvek::testing
