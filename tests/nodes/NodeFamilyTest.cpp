// Partition and disjoint families over list decisions, their where tables and
// the where node.

#include "nodes/NodeFamily.h"

#include <gtest/gtest.h>

#include "nodes/ViolationCounter.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/RootSolution.h"
#include "ListModel.h"
#include "ScalarTestSupport.h"

namespace tarvek {
namespace {

using testing::addList;
using testing::checkMessage;
using testing::committedList;
using testing::ModelBuilder;
using testing::setList;

// A family of the given kind over m lists of domain n, a where node over it
// and an element decision, the family being a constraint.
struct Family {
    // The builder owns the model until release() hands the closed graph over.
    ModelBuilder b;
    std::vector<uint32_t> lists;
    // Ids into the Dag. where stays 0 when the fixture is built without a where node, so whereOf()
    // has no meaning then.
    uint32_t family = 0;
    uint32_t element = 0;
    uint32_t where = 0;
    // Declared in order of dependence: root refers to *graph and the Dag's solution refers to
    // *root, so graph must outlive root and root must outlive dag.
    std::unique_ptr<DagFixedFields> graph;
    std::unique_ptr<RootSolution> root;
    std::unique_ptr<Dag> dag;

    // Builds the model, closes it and sets up the solutions. The lists start empty, and tests fill
    // them through move().
    Family(uint8_t kind, uint32_t m, uint32_t n, bool withWhere = true) {
        for (uint32_t k = 0; k < m; ++k) lists.push_back(addList(b, n));
        // The lists are the operands in creation order, so index k in lists is also the number the
        // where table answers.
        family = b.node(kind, lists);
        b.constraint(family);
        // Reaches one step beyond the elements 0 to n - 1 on both sides, which lets a test ask for
        // the place of -1 and of n.
        element = b.intDecision(-1, static_cast<int64_t>(n));
        if (withWhere) where = b.node(kindWhere, {family, element});
        // Without a where node the objective falls back to the element decision.
        b.objective(withWhere ? b.sum({where}) : b.sum({element}));
        b.close();
        graph = b.release();
        root = std::make_unique<RootSolution>(*graph);
        dag = std::make_unique<Dag>(*graph, new IncrementalSolution(*root));
    }
    // Tears down users before what they refer to: the Dag first, then the root solution, and the
    // graph last as a member.
    ~Family() {
        dag.reset();
        root.reset();
    }
    // An unchecked cast, valid because the fixture is only built with family kinds.
    NodeFamily& node() { return static_cast<NodeFamily&>(dag->node(family)); }
    // Replaces the whole contents of the named lists and leaves the others as they are. With
    // commit set to false the move stays open, so the caller can read tentative state and must
    // then commit or roll back.
    void move(std::initializer_list<std::pair<uint32_t, std::vector<long long>>> contents, bool commit = true) {
        for (const auto& [k, elements] : contents) setList(*dag, lists[k], elements);
        dag->propagate(-1);
        if (commit) dag->commit();
    }
    // Commits the element decision in order to read the answer, which also commits any move still
    // open. To see the where node during an open move, read its tValue instead.
    int64_t whereOf(int64_t e) {
        dag->setDecisionValue(element, e);
        dag->propagate(-1);
        dag->commit();
        return dag->value(where);
    }
};

TEST(NodeFamilyTest, PartitionOfTwoLists) {
    Family f(kindPartition, 2, 3);
    f.move({{0, {0, 1}}, {1, {2}}});
    EXPECT_EQ(f.dag->value(f.family), 1);
    EXPECT_EQ(f.dag->committedViolations().nbViolatedFamilies, 0u);
    // Moving element 2 into the first list keeps it a partition.
    f.move({{0, {0, 2, 1}}, {1, {}}});
    // Element 2 sits between 0 and 1 here; only membership counts for the family, not the order
    // inside a list.
    EXPECT_EQ(f.dag->value(f.family), 1);
    // Removing element 2 breaks it: one violating element, counted as a
    // violated family.
    f.move({{0, {0, 1}}});
    EXPECT_EQ(f.dag->value(f.family), 0);
    // Element 2 is now held by no list, and a partition asks for exactly one holder.
    EXPECT_EQ(f.node().committedViolations(), 1u);
    EXPECT_TRUE(f.node().violating().contains(2));
    EXPECT_EQ(f.dag->committedViolations().nbViolatedFamilies, 1u);
    EXPECT_EQ(f.dag->committedViolations().nbViolatedConstraints, 1u);
    // The missing element is the one a move should place; a single
    // candidate costs no draw.
    uint32_t seed = 9;
    EXPECT_EQ(f.node().randomFreeElement(seed), 2);
    EXPECT_EQ(seed, 9u);
    // An element in two lists is violating but not free.
    f.move({{0, {0, 1, 2}}, {1, {1}}});
    EXPECT_TRUE(f.node().violating().contains(1));
    // Element 1 has two holders and the other elements one each, so nothing is left to place and
    // the answer is -1.
    EXPECT_EQ(f.node().randomFreeElement(seed), -1);
    EXPECT_TRUE(f.node().isCorrectlyCommitted(*f.dag, f.family));
}

TEST(NodeFamilyTest, DisjointListsAndFreeElements) {
    Family f(kindDisjoint, 2, 4);
    // Empty lists are already disjoint: an element without a holder is allowed here, unlike in a
    // partition.
    EXPECT_EQ(f.dag->value(f.family), 1);
    auto& d = static_cast<NodeDisjoint&>(f.node());
    EXPECT_EQ(d.freeElements().count(), 4u);
    f.move({{0, {1, 3}}, {1, {1}}});
    EXPECT_EQ(f.dag->value(f.family), 0);
    // Element 1 is held twice and 3 once, which leaves 0 and 2 free. Being held twice breaks the
    // family but does not make an element free.
    EXPECT_EQ(d.freeElements().count(), 2u);
    EXPECT_TRUE(d.freeElements().contains(0));
    EXPECT_TRUE(d.freeElements().contains(2));
    uint32_t seed = 3;
    const int32_t e = d.randomFreeElement(seed);
    EXPECT_TRUE(e == 0 || e == 2);
    // With two candidates a draw is needed, so the seed must have advanced.
    EXPECT_NE(seed, 3u);
    f.move({{1, {0}}});
    EXPECT_EQ(f.dag->value(f.family), 1);
    // List 0 still holds 1 and 3 and list 1 now holds 0, so only 2 remains.
    EXPECT_EQ(d.freeElements().count(), 1u);
    EXPECT_TRUE(d.freeElements().contains(2));
    EXPECT_TRUE(f.node().isCorrectlyCommitted(*f.dag, f.family));
}

TEST(NodeFamilyTest, SwapBetweenListsMovesTheWhereEntriesOfBoth) {
    Family f(kindPartition, 2, 4);
    f.move({{0, {0, 1}}, {1, {2, 3}}});
    // The where() calls below read this table, so the test stops here if the family does not keep
    // it.
    ASSERT_TRUE(f.node().keepsWhere());
    EXPECT_EQ(f.whereOf(1), 0);
    EXPECT_EQ(f.whereOf(3), 1);
    // Swap 1 and 3: the partition stays true, the where node follows.
    f.dag->setDecisionValue(f.element, 1);
    // The last whereOf() left the element at 3; it is committed at 1 so that the where node
    // watches an element that the swap moves.
    f.dag->propagate(-1);
    f.dag->commit();
    // Left uncommitted so that tentative and committed tables can be told apart.
    f.move({{0, {0, 3}}, {1, {2, 1}}}, false);
    EXPECT_EQ(f.dag->tValue(f.family), 1);
    EXPECT_EQ(f.node().where(1), 1);
    EXPECT_EQ(f.node().where(3), 0);
    // The family's value is 1 before and after the swap, so the where node has to be scheduled
    // because the table changed, not because the value did.
    EXPECT_TRUE(f.dag->propagation().isScheduled(f.where));
    EXPECT_EQ(f.dag->tValue(f.where), 1);
    // Rolled back, every table is the committed one again.
    f.dag->rollback();
    EXPECT_EQ(f.node().where(1), 0);
    EXPECT_EQ(f.node().where(3), 1);
    EXPECT_EQ(f.node().tentativeViolations(), f.node().committedViolations());
    // The counts are compared per element, since equal violation totals could hide two counts that
    // differ.
    for (uint32_t e = 0; e < 4; ++e) EXPECT_EQ(f.node().tentativeCount(e), f.node().committedCount(e));
    EXPECT_TRUE(f.node().isCorrectlyCommitted(*f.dag, f.family));
}

TEST(NodeFamilyTest, WhereOfElementsOutsideTheDomain) {
    Family f(kindDisjoint, 2, 3);
    f.move({{1, {2}}});
    EXPECT_EQ(f.whereOf(2), 1);
    EXPECT_EQ(f.whereOf(0), -1);
    // -1 and 3 lie just outside the elements 0 to 2 and get the same answer as an element in no
    // list.
    EXPECT_EQ(f.whereOf(-1), -1);
    EXPECT_EQ(f.whereOf(3), -1);
    auto& w = static_cast<NodeFamilyWhere&>(f.dag->node(f.where));
    // Undefined is written straight into the tentative value, and the where node is evaluated by
    // hand without a propagation.
    f.dag->setTValue(f.element, kIntUndefined);
    EXPECT_EQ(w.computeTValue(*f.dag, f.where), -1);
    // Puts the committed value back so that the Dag is left consistent.
    f.dag->setTValue(f.element, f.dag->value(f.element));
}

TEST(NodeFamilyTest, FirstListWinsWhenSeveralHoldAnElement) {
    Family f(kindDisjoint, 3, 3);
    f.move({{1, {0}}, {2, {0}}});
    // Lists 1 and 2 both hold element 0, and the lower index is reported.
    EXPECT_EQ(f.whereOf(0), 1);
    // Removing it from list 1 leaves list 2, which did not change.
    f.move({{1, {}}});
    // List 2 is not part of this move, so the new holder has to be found among the unchanged lists
    // too.
    EXPECT_EQ(f.whereOf(0), 2);
    f.move({{0, {0}}});
    // Gaining a holder with a lower index also changes the answer, from 2 to 0.
    EXPECT_EQ(f.whereOf(0), 0);
    EXPECT_TRUE(f.node().isCorrectlyCommitted(*f.dag, f.family));
}

TEST(NodeFamilyTest, SecondUpdateOfAMoveCountsItsChangesOnce) {
    // A propagation resumed after a cut-off updates the nodes of the cut
    // rank again.
    Family f(kindPartition, 2, 3);
    f.move({{0, {0, 1}}});
    f.move({{1, {2}}}, false);
    // The propagation inside move() has already updated the family, so this is the second update
    // of the same open move.
    f.node().update(*f.dag, f.family);
    // If the change were added twice the count would be 2, and the partition would wrongly see
    // element 2 as violating.
    EXPECT_EQ(f.node().tentativeCount(2), 1u);
    EXPECT_EQ(f.node().tentativeViolations(), 0u);
    EXPECT_EQ(f.dag->tValue(f.family), 1);
    EXPECT_EQ(f.node().where(2), 1);
    f.dag->commit();
    EXPECT_TRUE(f.node().isCorrectlyCommitted(*f.dag, f.family));
}

// Compares the incremental tables with a plain recount after each random move, for both family
// kinds.
TEST(NodeFamilyTest, RandomMovesAgainstACountOfTheLists) {
    for (uint8_t kind : {kindPartition, kindDisjoint}) {
        Family f(kind, 3, 6);
        uint32_t seed = 41 + kind;
        // Mirror of the committed lists, empty at the start like the lists themselves.
        std::vector<std::vector<long long>> committed(3);
        for (int step = 0; step < 300; ++step) {
            // Each element goes to no list or to one or two random lists.
            std::vector<std::vector<long long>> next(3);
            for (long long e = 0; e < 6; ++e) {
                // Draws 0 to 2 choose that single list, 3 puts the element in lists 0 and 2, and 4
                // to 7 leave it out. Missing and doubled elements both occur this way.
                const uint32_t r = randomBelow(seed, 8);
                if (r < 3) next[r].push_back(e);
                if (r == 3) {
                    next[0].push_back(e);
                    next[2].push_back(e);
                }
            }
            for (auto& l : next) {
                // Elements were pushed in ascending order; shuffling from the back varies their
                // positions as well.
                for (size_t k = l.size(); k > 1; --k) std::swap(l[k - 1], l[randomBelow(seed, static_cast<uint32_t>(k))]);
            }
            // This list is set for certain and the others by coin toss. A list that is not set
            // takes its committed contents in next, so next describes the full tentative state.
            const uint32_t changed = randomBelow(seed, 3);
            for (uint32_t k = 0; k < 3; ++k)
                if (k == changed || randomCoin(seed)) setList(*f.dag, f.lists[k], next[k]);
                else next[k] = committed[k];
            f.dag->propagate(-1);
            // The tentative tables match a count of the tentative lists.
            uint32_t broken = 0;
            for (uint32_t e = 0; e < 6; ++e) {
                uint32_t holders = 0;
                int32_t first = -1;
                for (uint32_t k = 0; k < 3; ++k) {
                    if (std::find(next[k].begin(), next[k].end(), e) != next[k].end()) {
                        ++holders;
                        // Lists are scanned upwards, so the first hit is the lowest index, which
                        // is what where() must answer.
                        if (first == -1) first = static_cast<int32_t>(k);
                    }
                }
                ASSERT_EQ(f.node().tentativeCount(e), holders) << step;
                ASSERT_EQ(f.node().where(e), first) << step << " element " << e;
                // The family kind decides which holder counts are broken: 0 breaks a partition but
                // not a disjoint family, while 2 breaks both.
                broken += f.node().isViolatingCount(holders) ? 1 : 0;
            }
            ASSERT_EQ(f.node().tentativeViolations(), broken);
            ASSERT_EQ(f.dag->tValue(f.family), broken == 0 ? 1 : 0);
            if (randomCoin(seed)) {
                f.dag->commit();
                // Updated only on commit; after a rollback the earlier mirror is still the right
                // one.
                committed = next;
            } else {
                f.dag->rollback();
            }
            ASSERT_TRUE(f.node().isCorrectlyCommitted(*f.dag, f.family)) << step;
            ASSERT_TRUE(f.dag->isCorrectlyCommitted()) << step;
        }
    }
}

TEST(NodeFamilyTest, OperandChecks) {
    struct Case {
        // Returns the id of the node whose operands are to be rejected.
        std::function<uint32_t(ModelBuilder&)> build;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[](ModelBuilder& b) { return b.node(kindPartition, {}); }, "Node partition must have at least one child."},
        {[](ModelBuilder& b) { return b.node(kindDisjoint, {addList(b, 3), b.intDecision(0, 2)}); },
         "Child 1 of disjoint must be a list"},
        {[](ModelBuilder& b) { return b.node(kindPartition, {addList(b, 3), addList(b, 4)}); },
         "Child 1 of partition has a different range that other children."},
        {[](ModelBuilder& b) { return b.node(kindWhere, {b.node(kindPartition, {addList(b, 2)})}); },
         "Node where must have exactly two children."},
        {[](ModelBuilder& b) { return b.node(kindWhere, {addList(b, 2), b.constant(0)}); },
         "Child #1 of where must be a family."},
        {[](ModelBuilder& b) { return b.node(kindWhere, {b.node(kindPartition, {addList(b, 2)}), b.floatDecision(0, 1)}); },
         "Child #2 of  where must have an integer domain."},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, so one invalid node cannot affect the next check.
        ModelBuilder b;
        uint32_t node = c.build(b);
        // The whole message is compared, wording and spacing included.
        EXPECT_EQ(checkMessage(b, node), c.message);
    }
}

}  // namespace
}  // namespace tarvek
