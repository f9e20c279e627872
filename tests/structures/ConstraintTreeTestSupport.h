#pragma once

// A kernel graph built by hand with its constraint trees, a Dag over it and
// one thread's autonomous structure; and a from-scratch evaluation of the
// tree nodes' values, written apart from the node classes.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"
#include "structures/AutonomousStructure.h"
#include "structures/ConstraintNodes.h"
#include "structures/StaticConstraintTree.h"
#include "../support/ModelBuilder.h"

namespace tarvek::testing {

struct TreeFixture {
    ModelBuilder b;
    StaticConstraintTree tree;
    std::unique_ptr<RootSolution> root;
    IncrementalSolution* incremental = nullptr;
    std::unique_ptr<Dag> dag;
    std::unique_ptr<AutonomousStructure> structure;
    uint32_t seed = 12345;

    // Closes the graph, builds the trees (unless disabled), a Dag over an
    // incremental solution with every level evaluated, and the structure. A
    // graph without objective gets one (the Dag needs it): the first node.
    void close(bool enabled = true) {
        if (b.graph().objectives.empty()) b.objective(0);
        b.close();
        tree.enabled = enabled;
        if (enabled) tree.build(b.graph());
        root = std::make_unique<RootSolution>(b.graph());
        incremental = new IncrementalSolution(*root);  // owned by the root
        dag = std::make_unique<Dag>(b.graph(), incremental);
        dag->propagation().setRestricted(false);
        structure = std::make_unique<AutonomousStructure>(dag.get(), nullptr, &tree, &seed);
    }
    ~TreeFixture() {
        structure.reset();
        dag.reset();
        root.reset();
    }

    const DagFixedFields& graph() { return b.graph(); }
    // The dynamic node of a graph node (which must have one).
    DynamicConstraintNode& dyn(uint32_t node) {
        const uint32_t i = tree.nodeIndex.at(node);
        EXPECT_NE(i, kNoConstraintNode) << "node " << node << " has no static node";
        return *structure->nodes.at(i);
    }
    uint32_t index(uint32_t node) { return tree.nodeIndex.at(node); }
    // Commits new values of boolean decisions in the Dag.
    void commit(std::initializer_list<std::pair<uint32_t, int64_t>> values) {
        for (auto [d, v] : values) dag->setDecisionValue(d, v);
        dag->propagate(-1);
        dag->commit();
    }
    bool isFlipped(uint32_t decisionNode) {
        return structure->flipped.contains(static_cast<uint32_t>(graph().booleanDecisions.indexOf(decisionNode)));
    }
};

// The value of every graph node with the trees' semantics, from decision
// words (booleans only matter) and constants: integers exact, double
// comparisons within 1e-6 of equality. Words of double nodes are doubles.
inline std::vector<double> referenceTreeValues(const DagFixedFields& g, const std::vector<int64_t>& decisions,
                                               std::vector<int64_t>& integers) {
    std::vector<double> d(g.nodeCount, 0.0);
    integers.assign(g.nodeCount, 0);
    auto isDouble = [&](uint32_t n) { return (g.valueType[n] & 0x7F) == valueDouble; };
    for (uint32_t r = 0; r < g.rankCount(); ++r) {
        for (uint32_t i : g.nodesOfRank(r)) {
            const auto ops = g.operandsOf(i);
            const auto c = g.coefficientsOf(i);
            auto x = [&](size_t k) { return isDouble(ops[k]) ? d[ops[k]] : static_cast<double>(integers[ops[k]]); };
            auto slack = [&] { return x(1) - x(0); };
            int64_t v = 0;
            double y = 0;
            switch (g.kind[i]) {
                case kindBoolean: v = decisions[i]; break;
                case kindConstant: v = c.back(); break;
                case kindDoubleConstant: y = wordToDouble(c.back()); break;
                case kindAnd:
                    v = 1;
                    for (uint32_t o : ops) v = v && integers[o] != 0;
                    break;
                case kindOr:
                    for (uint32_t o : ops) v = v || integers[o] != 0;
                    break;
                case kindSum:
                case kindScalarSum: {
                    const bool weighted = g.kind[i] == kindScalarSum;
                    uint64_t s = static_cast<uint64_t>(c.back());
                    for (size_t k = 0; k < ops.size(); ++k)
                        s += static_cast<uint64_t>(integers[ops[k]]) * static_cast<uint64_t>(weighted ? c[k] : 1);
                    v = static_cast<int64_t>(s);
                    break;
                }
                case kindDoubleSum:
                case kindDoubleScalarSum: {
                    const bool weighted = g.kind[i] == kindDoubleScalarSum;
                    y = wordToDouble(c.back());
                    for (size_t k = 0; k < ops.size(); ++k) y += x(k) * (weighted ? wordToDouble(c[k]) : 1.0);
                    break;
                }
                case kindLeq: v = integers[ops[0]] <= integers[ops[1]]; break;
                case kindGeq: v = integers[ops[0]] >= integers[ops[1]]; break;
                case kindEq: v = integers[ops[0]] == integers[ops[1]]; break;
                case kindDoubleLeq: v = slack() >= 0 || std::fabs(slack()) < 1e-6; break;
                case kindDoubleGeq: v = slack() <= 0 || std::fabs(slack()) < 1e-6; break;
                case kindDoubleEq: v = std::fabs(slack()) < 1e-6; break;
                default: break;  // outside the trees
            }
            integers[i] = v;
            d[i] = isDouble(i) ? y : static_cast<double>(v);
        }
    }
    return d;
}

// Checks every dynamic node against the reference with the flipped
// decisions flipped, the violated set against the false constraint nodes,
// and every node's check. False (with a failure recorded) on a mismatch.
inline bool checkTrees(AutonomousStructure& s, const std::string& where) {
    const DagFixedFields& g = *s.graph;
    std::vector<int64_t> words(g.nodeCount, 0);
    for (uint32_t p = 0; p < static_cast<uint32_t>(g.booleanDecisions.size(g.lastPriority)); ++p) {
        const uint32_t n = g.booleanDecisions.node(p);
        words[n] = (s.dag->value(n) != 0) != s.flipped.contains(p) ? 1 : 0;
    }
    std::vector<int64_t> integers;
    const std::vector<double> expected = referenceTreeValues(g, words, integers);
    for (const auto& node : s.nodes) {
        const uint32_t n = node->getStaticNode().node;
        const uint32_t i = node->getStaticNode().index;
        if ((g.valueType[n] & 0x7F) == valueDouble) {
            if (!approxEqual(node->getDoubleValue(), expected[n], 1e-6)) {
                ADD_FAILURE() << where << ": node " << i << " holds " << node->getDoubleValue() << ", expected "
                              << expected[n];
                return false;
            }
        } else if (node->getValue() != integers[n]) {
            ADD_FAILURE() << where << ": node " << i << " (" << g.nodeToString(n) << ") holds " << node->getValue()
                          << ", expected " << integers[n];
            return false;
        }
        const bool falseConstraint = g.constraintIndex[n] != -1 && integers[n] == 0;
        if (s.violated.contains(i) != falseConstraint) {
            ADD_FAILURE() << where << ": node " << i << " is " << (falseConstraint ? "" : "not ")
                          << "a false constraint but the violated set says otherwise";
            return false;
        }
    }
    try {
        s.check();
    } catch (const std::exception& e) {
        ADD_FAILURE() << where << ": " << e.what();
        return false;
    }
    return true;
}

}  // namespace tarvek::testing
