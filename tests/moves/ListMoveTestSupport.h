#pragma once

// A thread's search state over hand-built list models for the list-move
// tests: the list decisions with their shared readers, the list structure
// analysis, the list move structure, and helpers that write lists, read
// them back and check the committed state after a move.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "moves/ListMoveStructure.h"
#include "moves/Move.h"
#include "nodes/NodeFamily.h"
#include "structures/ListStructureInfo.h"
#include "MoveTestSupport.h"
#include "../nodes/ListModel.h"

namespace tarvek::testing {

class ListState : public SearchState {
public:
    explicit ListState(uint32_t seedValue = 12345) : SearchState(seedValue) {}
    ~ListState() { lists.reset(); }

    uint32_t list(uint32_t n) { return addList(b, n); }
    uint32_t count(uint32_t list) { return sharedCount(b, list); }
    uint32_t indexOf(uint32_t list, int64_t e) { return sharedIndexOf(b, list, e); }
    uint32_t group(uint8_t kind, std::vector<uint32_t> members, bool constrained = true) {
        const uint32_t g = b.node(kind, std::move(members));
        if (constrained) {
            b.constraint(g);
            bounds.emplace_back(g, 1, 1);
        }
        return g;
    }
    // Closes the model (an objective is added when none was), analyses it
    // and builds the list move structure.
    void buildLists(uint64_t neighborLimit = 5) {
        if (b.graph().objectives.empty()) b.objective(b.constant(0));
        build();
        info.build(dag->graph(), neighborLimit);
        lists = std::make_unique<ListMoveStructure>(dag.get(), &info, targeting.get(), &seed);
    }

    NodeListVar& var(uint32_t node) { return listVar(*dag, node); }
    // Commits the lists at the given contents.
    void commitLists(const std::vector<std::pair<uint32_t, std::vector<long long>>>& contents) {
        for (const auto& [node, elements] : contents) setList(*dag, node, elements);
        dag->commit();
    }
    std::vector<long long> tentative(uint32_t node) {
        NodeListVar& l = var(node);
        std::vector<long long> out;
        for (uint32_t p = 0; p < l.tentativeSize(); ++p) out.push_back(l.tentativeAt(p));
        return out;
    }
    std::vector<long long> committed(uint32_t node) { return committedList(*dag, node); }
    // Marks every list changed (after edits of the test), then commits or
    // rolls back.
    void markLists() {
        for (uint32_t i = 0; i < dag->graph().nodeCount; ++i)
            if (dag->graph().kind[i] == kindList) dag->propagation().markChanged(*dag, i);
    }
    void commitEdits() {
        markLists();
        dag->commit();
    }
    void rollbackEdits() {
        markLists();
        dag->rollback();
    }

    // After a commit or a rollback: every list holds distinct elements of
    // its domain, the Dag is settled, and every count and family node
    // agrees with the lists.
    bool settled(const std::string& where) {
        const DagFixedFields& g = dag->graph();
        if (!dag->isCorrectlyCommitted()) {
            ADD_FAILURE() << where << ": the Dag is not correctly committed";
            return false;
        }
        for (uint32_t i = 0; i < g.nodeCount; ++i) {
            if (g.kind[i] == kindList) {
                const std::vector<long long> c = committed(i);
                std::set<long long> distinct(c.begin(), c.end());
                EXPECT_EQ(distinct.size(), c.size()) << where << ": list " << i << " holds a duplicate";
                for (long long e : c) EXPECT_TRUE(e >= 0 && e < var(i).domainSize()) << where << ": element " << e;
            } else if (g.kind[i] == kindCount) {
                EXPECT_EQ(dag->value(i), static_cast<int64_t>(committed(g.operandsOf(i)[0]).size())) << where;
            } else if (g.kind[i] == kindPartition || g.kind[i] == kindDisjoint) {
                EXPECT_EQ(dag->value(i), familyHolds(i) ? 1 : 0) << where << ": family " << i;
            }
        }
        return !::testing::Test::HasFailure();
    }

    bool familyHolds(uint32_t family) {
        const DagFixedFields& g = dag->graph();
        const uint32_t n = var(g.operandsOf(family)[0]).domainSize();
        std::vector<uint32_t> holders(n, 0);
        for (uint32_t member : g.operandsOf(family))
            for (long long e : committed(member)) ++holders[static_cast<size_t>(e)];
        for (uint32_t h : holders) {
            if (g.kind[family] == kindPartition ? h != 1 : h > 1) return false;
        }
        return true;
    }

    // One attempt of a move, then the outcome (commit or rollback).
    bool attempt(Move& move, MoveOutcome outcome) {
        const bool performed = move.perform();
        if (performed) move.propagateAll();
        move.recordOutcome(performed ? outcome : MoveOutcome::Infeasible);
        return performed;
    }

    ListStructureInfo info;
    std::unique_ptr<ListMoveStructure> lists;
};

}  // namespace tarvek::testing
