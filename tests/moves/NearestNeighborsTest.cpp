// The nearest-neighbour learners: the rules that keep the few cheapest
// neighbours of each element, the draws, and learning from the evaluations
// of a function that reads a list at two positions.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "moves/NearestNeighbors.h"
#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"
#include "structures/ListStructureInfo.h"
#include "ListMoveTestSupport.h"

namespace tarvek::testing {
namespace {

using Entries = std::vector<std::pair<uint32_t, long long>>;

Entries entries(const std::vector<NearestNeighbors<long long>::Entry>& row) {
    Entries out;
    for (const auto& e : row) out.emplace_back(e.element, e.cost);
    return out;
}

// A learner over a group of domain n with no function to listen to.
struct Learner {
    ListState s;
    DistanceGroup group;
    std::unique_ptr<NearestNeighbors<long long>> learner;
    Learner(uint32_t n, uint32_t limit) {
        group.lists = {s.list(n)};
        s.buildLists();
        group.dagFixedFields = &s.dag->graph();
        group.domainSize = n;
        group.neighborLimit = limit;
        learner = std::make_unique<NearestNeighbors<long long>>(group, *s.dag);
    }
};

TEST(NearestNeighborsTest, TheCheapestNeighboursAreKept) {
    Learner l(8, 2);
    NearestNeighbors<long long>& n = *l.learner;
    n.recordSuccessor(0, 1, 5);
    n.recordSuccessor(0, 1, 3);
    n.recordSuccessor(0, 1, 4);
    EXPECT_EQ(entries(n.successorsOf(0)), (Entries{{1, 3}}));
    // {(a, 4), (b, 9)}: c at 5 takes b's place; d at 10 changes nothing.
    n.recordSuccessor(2, 3, 4);
    n.recordSuccessor(2, 4, 9);
    n.recordSuccessor(2, 5, 5);
    EXPECT_EQ(entries(n.successorsOf(2)), (Entries{{3, 4}, {5, 5}}));
    n.recordSuccessor(2, 6, 10);
    EXPECT_EQ(entries(n.successorsOf(2)), (Entries{{3, 4}, {5, 5}}));
    // Of two equally costly entries the first goes.
    n.recordPredecessor(7, 1, 6);
    n.recordPredecessor(7, 2, 6);
    n.recordPredecessor(7, 3, 1);
    EXPECT_EQ(entries(n.predecessorsOf(7)), (Entries{{3, 1}, {2, 6}}));
}

TEST(NearestNeighborsTest, ElementsOutsideTheDomainAreNeverLearntNorDrawn) {
    Learner l(4, 3);
    NearestNeighbors<long long>& n = *l.learner;
    for (auto [a, b] : std::initializer_list<std::pair<int64_t, int64_t>>{{-1, 2}, {2, -1}, {4, 1}, {1, 4}, {1, 1}})
        n.recordSuccessor(a, b, 1);
    for (uint32_t e = 0; e < 4; ++e) EXPECT_TRUE(n.successorsOf(e).empty());
    uint32_t seed = 1;
    EXPECT_EQ(n.randomSuccessor(seed, 4), -1);
    EXPECT_EQ(n.randomSuccessor(seed, -3), -1);
    EXPECT_EQ(seed, 1u);
    n.recordSuccessor(1, 2, 1);
    EXPECT_EQ(n.randomSuccessor(seed, 1), 2);
    EXPECT_EQ(seed, 1u);  // one entry: no draw
    n.recordSuccessor(1, 3, 1);
    const int64_t drawn = n.randomSuccessor(seed, 1);
    EXPECT_TRUE(drawn == 2 || drawn == 3);
    EXPECT_NE(seed, 1u);
}

TEST(NearestNeighborsTest, ALimitOfZeroKeepsNothing) {
    Learner l(4, 0);
    l.learner->recordSuccessor(0, 1, 1);
    l.learner->recordPredecessor(1, 0, 1);
    uint32_t seed = 1;
    EXPECT_EQ(l.learner->randomSuccessor(seed, 0), -1);
    EXPECT_EQ(l.learner->randomPredecessor(seed, 1), -1);
}

// f(i) = D[L[i + first]][L[i + second]] over a list of 6 with costs
// 10 * a + b; the learner hears every evaluation of f.
struct Learning {
    BSolver* s = qz_create_solver();
    int list = 0;
    ~Learning() {
        learner.reset();
        dag.reset();
        root.reset();
        qz_delete_solver(s);
    }
    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    int shifted(int i, long long k) { return k == 0 ? i : make(QZ_OP_SUM, {i, ic(k)}); }

    Learning(long long first, long long second) {
        qz_set_verbosity(s, 0);
        const int costs = make(QZ_OP_ARRAY);
        for (int a = 0; a < 6; ++a) {
            const int row = make(QZ_OP_ARRAY);
            for (int b = 0; b < 6; ++b) qz_expr_add_operand(s, row, ic(10 * a + b));
            qz_expr_add_operand(s, costs, row);
        }
        list = make(QZ_OP_LIST, {ic(6)});
        const int i = make(QZ_OP_ARGUMENT);
        const int f = make(QZ_OP_FUNCTION, {i, make(QZ_OP_AT, {costs, make(QZ_OP_AT, {list, shifted(i, first)}),
                                                               make(QZ_OP_AT, {list, shifted(i, second)})})});
        qz_add_objective(s, make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(0), ic(3)}), f}), QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
        TransformedModel& kernel = *s->model().transformedModel();
        const ListStructureInfo& info = kernel.listStructureInfo;
        if (info.intDistanceGroups.empty()) return;
        root = std::make_unique<RootSolution>(kernel.graph);
        dag = std::make_unique<Dag>(kernel.graph, new IncrementalSolution(*root));
        listNode = info.intDistanceGroups[0].lists[0];
        function = info.intDistanceGroups[0].functions[0];
        learner = std::make_unique<NearestNeighbors<long long>>(info.intDistanceGroups[0], *dag);
        setList(*dag, listNode, {5, 3, 0, 4, 1, 2});
        dag->commit();
    }
    void call(int64_t i) { dag->callFunction(function, std::vector<int64_t>{i}); }

    std::unique_ptr<RootSolution> root;
    std::unique_ptr<Dag> dag;
    std::unique_ptr<NearestNeighbors<long long>> learner;
    uint32_t listNode = 0;
    uint32_t function = 0;
};

TEST(NearestNeighborsTest, EvaluationsTeachThePairInTheOrderOfItsPositions) {
    {
        // L[i] then L[i + 1]: at i = 1, 3 precedes 0 at cost 30.
        Learning m(0, 1);
        ASSERT_NE(m.learner, nullptr);
        m.call(1);
        EXPECT_EQ(entries(m.learner->successorsOf(3)), (Entries{{0, 30}}));
        EXPECT_EQ(entries(m.learner->predecessorsOf(0)), (Entries{{3, 30}}));
    }
    {
        // L[i + 1] read before L[i]: the pair still goes by position, 0
        // after 3, at the cost D[0][3] = 3.
        Learning m(1, 0);
        ASSERT_NE(m.learner, nullptr);
        m.call(1);
        EXPECT_EQ(entries(m.learner->successorsOf(3)), (Entries{{0, 3}}));
    }
    {
        // Positions 3 apart teach nothing.
        Learning m(0, 3);
        ASSERT_NE(m.learner, nullptr);
        m.call(0);
        m.call(2);
        for (uint32_t e = 0; e < 6; ++e) {
            EXPECT_TRUE(m.learner->successorsOf(e).empty());
            EXPECT_TRUE(m.learner->predecessorsOf(e).empty());
        }
    }
}

}  // namespace
}  // namespace tarvek::testing
