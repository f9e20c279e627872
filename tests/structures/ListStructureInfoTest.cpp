// The analysis of list decisions at close: groups and the candidate lists of
// the add, remove and replace moves, the element facts read from index_of
// bounds, and the distance groups of functions over consecutive positions.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"
#include "kernel/TransformedModel.h"
#include "structures/ListStructureInfo.h"
#include "../nodes/ListModel.h"
#include "../support/ModelBuilder.h"

namespace tarvek::testing {
namespace {

// A hand-built graph with bounds set after the first closing stage, the way
// bound inference leaves them.
struct Graph {
    ModelBuilder b;
    // Triples of node, lower bound and upper bound. They wait here because analyse writes them
    // only after closeGraph has run; node ids index the bound arrays directly.
    std::vector<std::tuple<uint32_t, int64_t, int64_t>> bounds;
    ListStructureInfo info;

    uint32_t list(uint32_t n) { return addList(b, n); }
    // A constrained group gets the bounds [1, 1], so its node must be true. An unconstrained one
    // gets no entry, and nothing forces its partition or disjointness to hold.
    uint32_t group(uint8_t kind, std::vector<uint32_t> members, bool constrained) {
        const uint32_t g = b.node(kind, std::move(members));
        if (constrained) bounds.emplace_back(g, 1, 1);
        return g;
    }
    // The order matters: the recorded bounds go in after closeGraph, so that closeSearchData and
    // build both run on a graph that already carries them. Call it once, after all lists, groups
    // and bounds are in place, since it also adds the objective.
    void analyse(uint64_t limit = 5) {
        b.objective(b.constant(0));
        DagFixedFields& g = b.graph();
        g.closeGraph(8);
        for (const auto& [node, lo, hi] : bounds) {
            g.lowerBound[node] = lo;
            g.upperBound[node] = hi;
        }
        g.closeSearchData();
        info.build(g, limit);
    }
};

TEST(ListStructureInfoTest, AModelWithoutListsHasNothing) {
    Graph g;
    g.b.intDecision(0, 4);
    g.analyse();
    EXPECT_EQ(g.info.listCount(), 0u);
    EXPECT_EQ(g.info.maxDomainSize, 0u);
    EXPECT_FALSE(g.info.hasInterListStructure());
    EXPECT_TRUE(g.info.replaceLists.empty());
    EXPECT_TRUE(g.info.addRemoveLists.empty());
    EXPECT_TRUE(g.info.intDistanceGroups.empty());
}

// inPartition sits in a constrained partition as well as a constrained disjoint, and full must
// hold all its 3 elements, so neither is a candidate for a move. inDisjoint may still gain or lose
// elements but is no replace candidate. The unconstrained partition restricts nothing, so
// inFreePartition and free appear in both candidate lists.
TEST(ListStructureInfoTest, GroupsAndFullListsDecideTheCandidates) {
    Graph g;
    const uint32_t inPartition = g.list(4);
    const uint32_t alsoInPartition = g.list(4);
    const uint32_t inDisjoint = g.list(6);
    const uint32_t inFreePartition = g.list(4);
    const uint32_t full = g.list(3);
    const uint32_t free = g.list(2);
    g.group(kindPartition, {inPartition, alsoInPartition}, true);
    g.group(kindDisjoint, {inDisjoint, inPartition}, true);
    g.group(kindPartition, {inFreePartition, free}, false);
    // A count fixed at 3 on a list of 3 elements makes it full; [0, 2] is the whole range for the
    // 2 elements of free and decides nothing.
    g.bounds.emplace_back(sharedCount(g.b, full), 3, 3);
    g.bounds.emplace_back(sharedCount(g.b, free), 0, 2);
    g.analyse();
    EXPECT_EQ(g.info.replaceLists, (std::vector<uint32_t>{inFreePartition, free}));
    EXPECT_EQ(g.info.addRemoveLists, (std::vector<uint32_t>{inDisjoint, inFreePartition, free}));
    EXPECT_TRUE(g.info.inConstrainedPartition(inPartition));
    EXPECT_TRUE(g.info.inConstrainedDisjoint(inPartition));
    EXPECT_FALSE(g.info.inConstrainedPartition(inFreePartition));
    EXPECT_TRUE(g.info.isFull(full));
    EXPECT_EQ(g.info.maxDomainSize, 6u);
    EXPECT_TRUE(g.info.hasInterListStructure());
    // Both partitions are recorded, the unconstrained one included, so presence in this vector
    // does not mean that the group must hold.
    ASSERT_EQ(g.info.partitions.size(), 2u);
    ASSERT_EQ(g.info.disjoints.size(), 1u);
    // Memberships are indexed by the position of the list, not by its node id. The entry names
    // place 1 because inPartition was given as the second member, after inDisjoint.
    const auto& memberships = g.info.disjointMemberships[g.info.listPosition(inPartition)];
    ASSERT_EQ(memberships.size(), 1u);
    EXPECT_EQ(memberships[0].group, 0u);
    EXPECT_EQ(memberships[0].position, 1u);
}

// The bounds of index_of(L, e) and what they make of e; only bounds that
// decide it record a fact.
TEST(ListStructureInfoTest, IndexOfBoundsMakeElementsRequiredOrForbidden) {
    struct Case {
        int64_t lo, hi;
        uint32_t status;
        size_t facts;
    };
    // index_of gives -1 for an absent element, so a lower bound of 0 or more proves presence and
    // an upper bound of -1 proves absence. With [-1, 3] both remain possible.
    const std::vector<Case> cases = {
        {0, 3, ListStructureInfo::kRequired, 1},
        {2, 2, ListStructureInfo::kRequired, 1},
        {-1, -1, ListStructureInfo::kForbidden, 1},
        {kIntMinusInfinity, -1, ListStructureInfo::kForbidden, 1},
        {-1, 3, ListStructureInfo::kFree, 0},
        {kIntMinusInfinity, kIntPlusInfinity, ListStructureInfo::kFree, 0},
        {kIntUndefined, kIntUndefined, ListStructureInfo::kFree, 0},
    };
    for (const Case& c : cases) {
        Graph g;
        const uint32_t l = g.list(4);
        g.bounds.emplace_back(sharedIndexOf(g.b, l, 2), c.lo, c.hi);
        // An element outside the domain and an element that is no constant.
        g.bounds.emplace_back(sharedIndexOf(g.b, l, 9), 0, 3);
        g.bounds.emplace_back(g.b.node(kindIndexOf, {l, g.b.intDecision(0, 3)}), 0, 3);
        g.analyse();
        EXPECT_EQ(g.info.elementStatus(l, 2), c.status) << c.lo << ".." << c.hi;
        // The two extra nodes together contribute one fact in each case, so [2, 2] must give 2
        // facts and [-1, 3] just 1.
        EXPECT_EQ(g.info.indexOfFacts[0].size(), c.facts + 1) << c.lo << ".." << c.hi;
        for (int64_t e : {0, 1, 3}) EXPECT_EQ(g.info.elementStatus(l, e), ListStructureInfo::kFree);
    }
    Graph none;
    const uint32_t l = none.list(3);
    none.analyse();
    for (int64_t e : {0, 1, 2}) EXPECT_EQ(none.info.elementStatus(l, e), ListStructureInfo::kFree);
    // Without index_of nodes the status table stays empty, so elementStatus has to answer kFree
    // with no entry to read.
    EXPECT_TRUE(none.info.statusTables[0].empty());
}

// --- Distance groups, on models closed through the flat interface ---

struct FlatModel {
    // The solver belongs to this struct and is deleted with it, so a reference returned by close
    // is valid only while the FlatModel lives.
    BSolver* s = qz_create_solver();
    FlatModel() { qz_set_verbosity(s, 0); }
    ~FlatModel() { qz_delete_solver(s); }
    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    // sum over i in [0, 4) of the function.
    void sumOver(int function) { terms.push_back(make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(0), ic(4)}), function})); }
    // Gathers the collected terms in one minimised sum, which makes the functions part of the
    // model. The neighbour limit is set before qz_close because the analysis runs during closing.
    const ListStructureInfo& close(long long limit = 5) {
        const int total = make(QZ_OP_SUM);
        for (int t : terms) qz_expr_add_operand(s, total, t);
        qz_add_objective(s, total, QZ_OBJECTIVE_MINIMIZE);
        qz_set_advanced_param(s, "nearestNeighborLimit", static_cast<int>(limit));
        qz_close(s);
        return s->model().transformedModel()->listStructureInfo;
    }
    // Translates an expression index of the flat interface into a node of the transformed model.
    // It needs close to have run, as the map belongs to the model that closing produces.
    uint32_t node(int expression) {
        return static_cast<uint32_t>(s->model().transformedModel()->nodeOfExpression[static_cast<size_t>(expression)]);
    }
    std::vector<int> terms;
};

// f(i) = |L[i] - L[i + k]| (the reads as given).
int distanceFunction(FlatModel& m, int list, std::initializer_list<long long> offsets) {
    const int i = m.make(QZ_OP_ARGUMENT);
    std::vector<int> reads;
    for (long long k : offsets) reads.push_back(m.make(QZ_OP_AT, {list, k == 0 ? i : m.make(QZ_OP_SUM, {i, m.ic(k)})}));
    int body = reads[0];
    // Nests to the left: {0, 1, 2} becomes dist(dist(L[i], L[i + 1]), L[i + 2]). A repeated offset
    // still has a read expression of its own.
    for (size_t r = 1; r < reads.size(); ++r) body = m.make(QZ_OP_DIST, {body, reads[r]});
    return m.make(QZ_OP_FUNCTION, {i, body});
}

TEST(ListStructureInfoTest, AFunctionOverConsecutivePositionsFormsADistanceGroup) {
    FlatModel m;
    const int l = m.make(QZ_OP_LIST, {m.ic(6)});
    m.sumOver(distanceFunction(m, l, {0, 1}));
    const ListStructureInfo& info = m.close();
    ASSERT_EQ(info.intDistanceGroups.size(), 1u);
    const DistanceGroup& group = info.intDistanceGroups[0];
    ASSERT_EQ(group.functions.size(), 1u);
    EXPECT_EQ(group.lists, (std::vector<uint32_t>{m.node(l)}));
    EXPECT_EQ(group.domainSize, 6u);
    EXPECT_EQ(group.neighborLimit, 5u);
    const DagFixedFields& g = *info.dagFixedFields;
    ASSERT_TRUE(g.isFunctionNode(group.functions[0]));
    // functionBody takes the index of the function among g.functions, not its node id, hence the
    // lookup. The two At positions count within that body.
    std::span<const uint32_t> body = g.functionBody(static_cast<uint32_t>(g.functions.indexOf(group.functions[0])));
    ASSERT_LT(group.secondAtPosition, body.size());
    EXPECT_EQ(g.kind[body[group.firstAtPosition]], kindListAt);
    EXPECT_EQ(g.kind[body[group.secondAtPosition]], kindListAt);
    EXPECT_NE(group.firstAtPosition, group.secondAtPosition);
    EXPECT_TRUE(info.doubleDistanceGroups.empty());
}

// The offsets {0, 0, 1} create three read expressions but only two distinct positions, so the
// group must still form and its two reads must differ.
TEST(ListStructureInfoTest, ASecondReadOfOnePositionIsTheSameRead) {
    FlatModel m;
    const int l = m.make(QZ_OP_LIST, {m.ic(6)});
    m.sumOver(distanceFunction(m, l, {0, 0, 1}));
    const ListStructureInfo& info = m.close();
    ASSERT_EQ(info.intDistanceGroups.size(), 1u);
    EXPECT_NE(info.intDistanceGroups[0].firstAtPosition, info.intDistanceGroups[0].secondAtPosition);
}

TEST(ListStructureInfoTest, WhatRegistersNoDistanceGroup) {
    {
        // Three distinct positions.
        FlatModel m;
        const int l = m.make(QZ_OP_LIST, {m.ic(6)});
        m.sumOver(distanceFunction(m, l, {0, 1, 2}));
        EXPECT_TRUE(m.close().intDistanceGroups.empty());
    }
    {
        // Two different lists.
        FlatModel m;
        const int l = m.make(QZ_OP_LIST, {m.ic(6)});
        const int k = m.make(QZ_OP_LIST, {m.ic(6)});
        const int i = m.make(QZ_OP_ARGUMENT);
        // The positions i and i + 1 are consecutive, so only the differing lists keep this
        // function from forming a group.
        m.sumOver(m.make(QZ_OP_FUNCTION, {i, m.make(QZ_OP_DIST, {m.make(QZ_OP_AT, {l, i}),
                                                                 m.make(QZ_OP_AT, {k, m.make(QZ_OP_SUM, {i, m.ic(1)})})})}));
        EXPECT_TRUE(m.close().intDistanceGroups.empty());
    }
    {
        // A limit of 0.
        FlatModel m;
        const int l = m.make(QZ_OP_LIST, {m.ic(6)});
        m.sumOver(distanceFunction(m, l, {0, 1}));
        // The same function forms a group under the default limit of 5, so the limit alone makes
        // the difference.
        EXPECT_TRUE(m.close(0).intDistanceGroups.empty());
    }
}

TEST(ListStructureInfoTest, EquivalentFunctionsOverListsOfOneSizeShareAGroup) {
    FlatModel m;
    const int l = m.make(QZ_OP_LIST, {m.ic(6)});
    const int k = m.make(QZ_OP_LIST, {m.ic(6)});
    const int other = m.make(QZ_OP_LIST, {m.ic(7)});
    m.sumOver(distanceFunction(m, l, {0, 1}));
    m.sumOver(distanceFunction(m, k, {0, 1}));
    m.sumOver(distanceFunction(m, other, {0, 1}));
    const ListStructureInfo& info = m.close();
    ASSERT_EQ(info.intDistanceGroups.size(), 2u);
    // No order of the groups is assumed: the one with two lists is taken as the shared one, and
    // its lists are sorted before they are compared.
    const bool firstShared = info.intDistanceGroups[0].lists.size() == 2;
    const DistanceGroup& shared = info.intDistanceGroups[firstShared ? 0 : 1];
    const DistanceGroup& alone = info.intDistanceGroups[firstShared ? 1 : 0];
    std::vector<uint32_t> lists = shared.lists;
    std::sort(lists.begin(), lists.end());
    std::vector<uint32_t> expected{m.node(l), m.node(k)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lists, expected);
    EXPECT_EQ(shared.functions.size(), 2u);
    EXPECT_EQ(alone.lists, (std::vector<uint32_t>{m.node(other)}));
    EXPECT_EQ(alone.domainSize, 7u);
}

}  // namespace
}  // namespace tarvek::testing
