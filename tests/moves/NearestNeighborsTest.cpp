// The nearest-neighbour learners: the rules that keep the few cheapest
// neighbours of each element, the draws, and learning from the evaluations
// of a function that reads a list at two positions.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>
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
template <typename T = long long>
struct LearnerOf {
    ListState s;
    DistanceGroup group;
    std::unique_ptr<NearestNeighbors<T>> learner;
    LearnerOf(uint32_t n, uint32_t limit) {
        group.lists = {s.list(n)};
        s.buildLists();
        group.dagFixedFields = &s.dag->graph();
        group.domainSize = n;
        group.neighborLimit = limit;
        learner = std::make_unique<NearestNeighbors<T>>(group, *s.dag);
    }
};
using Learner = LearnerOf<>;

// The rule a row follows, written out: a known neighbour keeps the smaller
// cost, a new one is appended while there is room, else it replaces the
// costliest entry that costs more (the first of equals); comparisons are
// those of T, so a NaN cost is only ever appended.
template <typename T>
void recordByTheRule(std::vector<std::pair<uint32_t, T>>& row, uint32_t limit, uint32_t b, T c) {
    for (auto& [e, cost] : row) {
        if (e != b) continue;
        if (c < cost) cost = c;
        return;
    }
    if (row.size() < limit) {
        row.emplace_back(b, c);
        return;
    }
    size_t worst = row.size();
    for (size_t k = 0; k < row.size(); ++k)
        if (row[k].second > c && (worst == row.size() || row[k].second > row[worst].second)) worst = k;
    if (worst != row.size()) row[worst] = {b, c};
}

// Random costs, repeated neighbours and NaN: the rows the learner keeps
// (turning most links away without reading the row once it is full) are the
// rows of the rule, entry for entry and in order.
template <typename T>
void expectRowsFollowTheRule(uint32_t limit, uint32_t seed) {
    constexpr uint32_t n = 6;
    LearnerOf<T> l(n, limit);
    NearestNeighbors<T>& learner = *l.learner;
    std::vector<std::vector<std::pair<uint32_t, T>>> rows(n);
    uint32_t state = seed;
    auto below = [&state](uint32_t m) {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint32_t>((static_cast<uint64_t>(state) * m) >> 32);
    };
    const uint32_t width = std::min(limit, n - 1);
    for (int step = 0; step < 3000; ++step) {
        const uint32_t a = below(n);
        const uint32_t b = below(n);
        T c = static_cast<T>(below(40));
        if constexpr (std::is_floating_point_v<T>) {
            if (below(20) == 0) c = std::numeric_limits<T>::quiet_NaN();
            else c += static_cast<T>(0.5);
        }
        learner.recordSuccessor(a, b, c);
        if (a != b) recordByTheRule(rows[a], width, b, c);
        const auto kept = learner.successorsOf(a);
        ASSERT_EQ(kept.size(), rows[a].size()) << "step " << step;
        for (size_t k = 0; k < kept.size(); ++k) {
            ASSERT_EQ(kept[k].element, rows[a][k].first) << "step " << step << ", entry " << k;
            const T x = kept[k].cost;
            const T y = rows[a][k].second;
            ASSERT_TRUE(x == y || (x != x && y != y)) << "step " << step << ", entry " << k;
        }
    }
}

TEST(NearestNeighborsTest, RowsFollowTheRuleOfTheCheapestNeighbours) {
    for (uint32_t limit : {1u, 2u, 3u, 5u, 9u}) {
        expectRowsFollowTheRule<long long>(limit, limit);
        expectRowsFollowTheRule<double>(limit, 100 + limit);
    }
}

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
