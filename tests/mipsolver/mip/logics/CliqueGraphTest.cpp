/*
 * Checks what a clique graph deduces once one variable is set to 0 or 1. A clique is a set of
 * literals, x or 1 - x, of which at most one may be 1, so one literal at 1 forces the others to 0.
 * The tests store cliques through the fixture, then query the graph with collectors that append
 * the forced variables or with a lookup of the bound implied on one variable.
 */
#include "mip/logics/CliqueGraph.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <utility>
#include <vector>

#include "ExcCapture.h"
#include "LogicsTestSupport.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

class CliqueGraphTest : public ::testing::Test {
protected:
    LogicsWorld world{16};
    Env& env = world.env;

    // Literals become parallel index and sign arrays: {x1, 1 - x3} gives indices {1, 3} and signs
    // {1, -1}.
    bool addClique(CliqueGraph& graph, std::vector<Lit> lits, int32_t row = -1) {
        std::vector<int32_t> indices, signs;
        for (const Lit& l : lits) {
            indices.push_back(l.v);
            signs.push_back(l.positive ? 1 : -1);
        }
        Clique clique(&env, graph.GetNumVariables());
        clique.SetMembers(static_cast<int32_t>(lits.size()), indices.data(), signs.data(), row);
        EXPECT_EQ(clique.GetCapacity(), 1);
        return graph.AddClique(clique);
    }
};

using Collector = void (CliqueGraph::*)(int32_t, MemVector<int32_t>&, MemVector<double>&) const;

std::vector<std::pair<int32_t, double>> collect(Env& env, const CliqueGraph& graph, Collector collector, int32_t j) {
    MemVector<int32_t> indices(MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleOther));
    MemVector<double> values(MemStl<double>(&env.GetMemory()->Manager(), MemModuleOther));
    // The marker pair shows whether a collector appends or overwrites; the copy below starts at
    // index 1 to leave it out.
    indices.push_back(99);
    values.push_back(-1.0);
    (graph.*collector)(j, indices, values);
    EXPECT_EQ(indices.size(), values.size());
    EXPECT_EQ(indices[0], 99);  // earlier entries stay
    std::vector<std::pair<int32_t, double>> out;
    for (size_t k = 1; k < indices.size(); ++k) out.emplace_back(indices[k], values[k]);
    return out;
}

using Pairs = std::vector<std::pair<int32_t, double>>;

TEST_F(CliqueGraphTest, CollectorsReportEachForcedVariableOnce) {
    CliqueGraph graph(&env, 16);
    ASSERT_TRUE(addClique(graph, {pos(1), pos(2), neg(3)}, 4));
    EXPECT_EQ(graph.GetCovers()[0]->GetSourceRow(), 4);
    // x1 = 1 uses up the clique: x2 must be 0, and 1 - x3 must be 0, so x3 is 1. x1 = 0 forces
    // nothing.
    EXPECT_EQ(collect(env, graph, &CliqueGraph::CollectOneImpliesZero, 1), (Pairs{{2, 0.0}}));
    EXPECT_EQ(collect(env, graph, &CliqueGraph::CollectOneImpliesOne, 1), (Pairs{{3, 1.0}}));
    EXPECT_TRUE(collect(env, graph, &CliqueGraph::CollectZeroImpliesZero, 1).empty());
    EXPECT_TRUE(collect(env, graph, &CliqueGraph::CollectZeroImpliesOne, 1).empty());
    // x3 = 0 makes 1 - x3 one: x1 and x2 go to 0.
    EXPECT_EQ(collect(env, graph, &CliqueGraph::CollectZeroImpliesZero, 3), (Pairs{{1, 0.0}, {2, 0.0}}));
    EXPECT_TRUE(collect(env, graph, &CliqueGraph::CollectZeroImpliesOne, 3).empty());

    CliqueGraph two(&env, 16);
    ASSERT_TRUE(addClique(two, {pos(1), pos(2)}));
    ASSERT_TRUE(addClique(two, {pos(1), pos(2), pos(4)}));
    ASSERT_TRUE(addClique(two, {neg(1), neg(5), pos(6)}));
    // x2 shares two cliques with x1 but is reported once.
    EXPECT_EQ(collect(env, two, &CliqueGraph::CollectOneImpliesZero, 1), (Pairs{{2, 0.0}, {4, 0.0}}));
    EXPECT_EQ(collect(env, two, &CliqueGraph::CollectZeroImpliesOne, 1), (Pairs{{5, 1.0}}));
    EXPECT_EQ(collect(env, two, &CliqueGraph::CollectZeroImpliesZero, 1), (Pairs{{6, 0.0}}));

    // A variable held by no clique, and one outside the graph.
    EXPECT_TRUE(collect(env, two, &CliqueGraph::CollectOneImpliesZero, 9).empty());
    // Valid indices end at 15 here, so 16 is an error, while the unused variable 9 gives an empty
    // result.
    EXPECT_EQ(CodeOf([&] { collect(env, two, &CliqueGraph::CollectOneImpliesOne, 16); }), VnlRetPosBug);
}

TEST_F(CliqueGraphTest, ImpliedBounds) {
    CliqueGraph graph(&env, 16);
    addClique(graph, {pos(1), pos(2), neg(3)});
    // The arguments are the set variable, whether it is 1, whether the upper bound is wanted, and
    // the variable asked about. Without an implication the result is DBL_MAX for an upper bound
    // and -DBL_MAX for a lower one.
    EXPECT_EQ(graph.GetImpliedBound(1, true, true, 2), 0.0);
    EXPECT_EQ(graph.GetImpliedBound(1, true, false, 3), 1.0);
    EXPECT_EQ(graph.GetImpliedBound(1, true, false, 2), -DBL_MAX);
    EXPECT_EQ(graph.GetImpliedBound(1, false, true, 2), DBL_MAX);
    EXPECT_EQ(graph.GetImpliedBound(3, false, true, 1), 0.0);
    EXPECT_EQ(graph.GetImpliedBound(9, true, true, 1), DBL_MAX);
    EXPECT_EQ(CodeOf([&] { graph.GetImpliedBound(1, true, true, 16); }), VnlRetPosBug);

    // Many cliques: the merge walk finds the one shared clique wherever it is
    // in the two lists, also after removals unsorted them.
    CliqueGraph many(&env, 16);
    // Each xk shares exactly one clique with x1 and one with x2.
    for (int32_t k = 4; k < 16; ++k) {
        addClique(many, {pos(1), pos(k)});
        addClique(many, {pos(2), neg(k)});
    }
    addClique(many, {pos(1), pos(2), pos(3)});
    for (int32_t k = 4; k < 16; ++k) {
        EXPECT_EQ(many.GetImpliedBound(1, true, true, k), 0.0);
        EXPECT_EQ(many.GetImpliedBound(2, true, false, k), 1.0);
        EXPECT_EQ(many.GetImpliedBound(1, true, false, k), -DBL_MAX);
    }
    EXPECT_EQ(many.GetImpliedBound(1, true, true, 2), 0.0);
    // The first clique added, {x1, x4}, goes: x1 = 1 no longer bounds x4 but still bounds x5.
    many.RemoveCover(many.GetCovers()[0], -1, true, -1);
    many.RemoveCover(many.GetCovers()[6], -1, true, -1);
    EXPECT_EQ(many.GetImpliedBound(1, true, true, 2), 0.0);
    EXPECT_EQ(many.GetImpliedBound(1, true, true, 4), DBL_MAX);
    EXPECT_EQ(many.GetImpliedBound(1, true, true, 5), 0.0);
    EXPECT_EQ(many.GetImpliedBound(2, true, true, 3), 0.0);
    many.CheckConsistency();
}

}  // namespace
}  // namespace mipsolver::test
