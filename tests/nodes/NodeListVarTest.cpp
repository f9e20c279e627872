// List decisions and the list operators: which readers a move wakes, the
// tentative and committed positions of elements, at, count and index_of.

#include "nodes/NodeListVar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "nodes/NodeListOperators.h"
#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"
#include "ListModel.h"
#include "ScalarTestSupport.h"
#include "../support/Expect.h"

namespace tarvek {
namespace {

using testing::addList;
using testing::checkMessage;
using testing::committedList;
using testing::listVar;
using testing::ModelBuilder;
using testing::setList;
using testing::sharedAt;
using testing::sharedCount;
using testing::sharedIndexOf;

// A list over 0 .. 5 with the shared readers of positions 0 .. 3, of
// elements 0 .. 5 and of the length, and two general readers (an at and an
// index_of over decisions).
struct Readers {
    ModelBuilder b;
    uint32_t list = 0;
    std::vector<uint32_t> at;
    std::vector<uint32_t> indexOf;
    uint32_t count = 0;
    uint32_t position = 0, element = 0;
    uint32_t generalAt = 0, generalIndexOf = 0;
    // Declared in construction order: root is built over graph, and dag over both, so each must
    // exist before the next is made.
    std::unique_ptr<DagFixedFields> graph;
    std::unique_ptr<RootSolution> root;
    std::unique_ptr<Dag> dag;

    Readers() {
        // The node ids handed out here are used later as indexes into the dag, so the tests can
        // address a reader directly.
        list = addList(b, 6);
        for (int p = 0; p < 4; ++p) at.push_back(sharedAt(b, list, p));
        for (int e = 0; e < 6; ++e) indexOf.push_back(sharedIndexOf(b, list, e));
        count = sharedCount(b, list);
        // Both decisions run from -1 to 7, wider than the list's domain of 0 to 5, so the general
        // readers can be given arguments that fall outside on either side.
        position = b.intDecision(-1, 7);
        element = b.intDecision(-1, 7);
        generalAt = b.node(kindListAt, {list, position});
        generalIndexOf = b.node(kindIndexOf, {list, element});
        std::vector<uint32_t> all = at;
        all.insert(all.end(), indexOf.begin(), indexOf.end());
        all.push_back(count);
        all.push_back(generalAt);
        all.push_back(generalIndexOf);
        // The sum ties the thirteen readers to one objective, which makes them part of the graph
        // that is closed below.
        b.objective(b.sum(all));
        b.close();
        graph = b.release();
        root = std::make_unique<RootSolution>(*graph);
        dag = std::make_unique<Dag>(*graph, new IncrementalSolution(*root));
    }
    // Tears down against the order of construction: dag first, then the root solution it was built
    // over. The graph goes last, with the remaining members.
    ~Readers() {
        dag.reset();
        root.reset();
    }
    // Runs one whole move: tentative elements, propagation to the readers, then commit. Tests
    // start from the state it leaves, where tentative and committed values agree.
    void commitList(const std::vector<long long>& elements) {
        setList(*dag, list, elements);
        dag->propagate(-1);
        dag->commit();
    }
    // Ask this between propagate and commit or rollback, since it describes the move in progress.
    bool scheduled(uint32_t node) const { return dag->propagation().isScheduled(node); }
};

TEST(NodeListVarTest, SwapWakesThePositionsAndElementsItTouches) {
    Readers r;
    r.commitList({3, 1, 4, 0});
    NodeListVar& l = listVar(*r.dag, r.list);
    // Swap positions 0 and 2.
    l.setTValue(0, 4);
    // Between the two writes the list is {4, 1, 4, 0}, with element 4 held twice. This write
    // pushes 4 out of position 2, yet must keep its new position 0, which the committed positions
    // below confirm.
    l.setTValue(2, 3);
    // The values were written on the list itself rather than through the dag, so the list has to
    // be marked by hand before propagate can carry the change to its readers.
    r.dag->propagation().markChanged(*r.dag, r.list);
    r.dag->propagate(-1);
    // The move turns {3, 1, 4, 0} into {4, 1, 3, 0}. Positions 1 and 3 keep their elements, and
    // elements 2 and 5 are absent before and after, so their readers must sleep.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(r.scheduled(r.at[static_cast<size_t>(p)]), p == 0 || p == 2) << p;
    for (int e = 0; e < 6; ++e) EXPECT_EQ(r.scheduled(r.indexOf[static_cast<size_t>(e)]), e == 3 || e == 4) << e;
    // A swap keeps the length at 4, so the count has nothing to recompute.
    EXPECT_FALSE(r.scheduled(r.count));
    // The general readers are told of every change.
    EXPECT_TRUE(r.scheduled(r.generalAt));
    EXPECT_TRUE(r.scheduled(r.generalIndexOf));
    EXPECT_EQ(r.dag->tValue(r.at[0]), 4);
    EXPECT_EQ(r.dag->tValue(r.indexOf[3]), 2);
    r.dag->commit();
    EXPECT_EQ(committedList(*r.dag, r.list), (std::vector<long long>{4, 1, 3, 0}));
    EXPECT_EQ(l.committedPosition(4), 0);
    EXPECT_EQ(l.committedPosition(3), 2);
    EXPECT_TRUE(l.isCorrectlyCommitted(*r.dag, r.list));
    EXPECT_TRUE(r.dag->isCorrectlyCommitted());
}

// The list grows from {2} to {2, 5}. Position 1 goes from -1 to 5 and element 5 from absent to
// position 1, while position 2 reads -1 both before and after.
TEST(NodeListVarTest, AppendWakesTheCountAndNotThePositionsPastTheEnd) {
    Readers r;
    r.commitList({2});
    NodeListVar& l = listVar(*r.dag, r.list);
    l.pushBack(5);
    r.dag->propagation().markChanged(*r.dag, r.list);
    r.dag->propagate(-1);
    EXPECT_TRUE(r.scheduled(r.count));
    EXPECT_TRUE(r.scheduled(r.at[1]));
    EXPECT_FALSE(r.scheduled(r.at[2]));
    EXPECT_FALSE(r.scheduled(r.at[0]));
    EXPECT_TRUE(r.scheduled(r.indexOf[5]));
    EXPECT_FALSE(r.scheduled(r.indexOf[2]));
    EXPECT_EQ(r.dag->tValue(r.count), 2);
    // Rolled back, the count is 1 again.
    r.dag->rollback();
    // value gives the committed count and tSize the list's tentative length. Both must say 1,
    // which shows that the pushed element is gone from the tentative side too.
    EXPECT_EQ(r.dag->value(r.count), 1);
    EXPECT_EQ(l.tSize(*r.dag, r.list), 1);
}

TEST(NodeListVarTest, TentativeAndCommittedPositions) {
    Readers r;
    r.commitList({0, 1, 2});
    NodeListVar& l = listVar(*r.dag, r.list);
    // Remove element 2 (shorten) and move element 0 to the front's place of 1.
    l.setTSize(2);
    // The tentative list passes through {1, 1} here and reaches {1, 0} with the next write, so the
    // position of element 1 must survive being overwritten at position 1.
    l.setTValue(0, 1);
    l.setTValue(1, 0);
    // positionOf follows the tentative list and committedPosition the committed one, so they
    // disagree about element 2 until the commit.
    EXPECT_EQ(l.positionOf(2), -1);
    EXPECT_EQ(l.committedPosition(2), 2);
    EXPECT_EQ(l.positionOf(0), 1);
    EXPECT_EQ(l.positionOf(1), 0);
    EXPECT_EQ(l.positionOf(5), -1);
    // Element 5 above is in the domain but not in the list, whereas 6 and -1 lie outside the
    // domain. The answer is -1 in each case, so callers need no range check first.
    EXPECT_EQ(l.positionOf(6), -1);
    EXPECT_EQ(l.positionOf(-1), -1);
    r.dag->propagation().markChanged(*r.dag, r.list);
    r.dag->propagate(-1);
    r.dag->commit();
    EXPECT_EQ(committedList(*r.dag, r.list), (std::vector<long long>{1, 0}));
    EXPECT_EQ(l.committedPosition(2), -1);
    EXPECT_TRUE(l.isCorrectlyCommitted(*r.dag, r.list));
}

TEST(NodeListVarTest, AtCountAndIndexOfReadings) {
    Readers r;
    r.commitList({4, 2});
    Dag& dag = *r.dag;
    struct Case {
        int64_t position;
        int64_t expected;
    };
    // With the list {4, 2}, position 1 reads 2 and position 2, one past the end, reads -1. An
    // undefined position is different: it gives an undefined reading instead of -1.
    for (const Case& c : std::vector<Case>{{0, 4}, {1, 2}, {2, -1}, {-1, -1}, {7, -1}, {kIntUndefined, kIntUndefined}}) {
        // The decision's bounds do not reach the undefined value: write it
        // directly as a tentative value.
        if (c.position == kIntUndefined) {
            dag.setTValue(r.position, kIntUndefined);
            dag.propagation().markChanged(dag, r.position);
            dag.propagate(-1);
            EXPECT_EQ(dag.tValue(r.generalAt), kIntUndefined);
            dag.rollback();
            // Brings the tentative position back in line with the committed one, which is 7 from
            // the preceding row, before the element loop starts new moves.
            dag.setTValue(r.position, dag.value(r.position));
            continue;
        }
        dag.setDecisionValue(r.position, c.position);
        dag.propagate(-1);
        dag.commit();
        EXPECT_EQ(dag.value(r.generalAt), c.expected) << c.position;
    }
    // The position field now carries an element and expected its place in {4, 2}. Element 3 is
    // merely absent, while -1, 6 and 7 are outside the domain; the reading is -1 for these four.
    for (const Case& c : std::vector<Case>{{4, 0}, {2, 1}, {3, -1}, {-1, -1}, {6, -1}, {7, -1}}) {
        dag.setDecisionValue(r.element, c.position);
        dag.propagate(-1);
        dag.commit();
        EXPECT_EQ(dag.value(r.generalIndexOf), c.expected) << c.position;
    }
    EXPECT_EQ(dag.value(r.count), 2);
    EXPECT_EQ(dag.value(r.at[2]), -1);
    // On an empty list the length is 0 and even position 0 is past the end, so its reader falls
    // back to -1.
    r.commitList({});
    EXPECT_EQ(dag.value(r.count), 0);
    EXPECT_EQ(dag.value(r.at[0]), -1);
    EXPECT_EQ(dag.value(r.indexOf[4]), -1);
}

TEST(NodeListVarTest, CheckedWriteRefusesHolesAndForeignElements) {
    Readers r;
    r.commitList({1, 2, 3});
    NodeListVar& l = listVar(*r.dag, r.list);
    EXPECT_FALSE(l.setTElement(1, -1));  // a hole inside the list
    EXPECT_FALSE(l.setTElement(1, 6));   // outside the domain
    // The length is 3, so the writable positions are 0 to 2. Growing the list is left to pushBack,
    // as in the append test.
    EXPECT_FALSE(l.setTElement(3, 0));   // past the tentative length
    // A refused write must leave no trace, or a later commit or rollback would have something to
    // process.
    EXPECT_TRUE(l.delta.empty());
    EXPECT_TRUE(l.setTElement(1, 0));
    EXPECT_EQ(l.tentativeAt(1), 0);
    r.dag->rollback();
    // A committed write of -1 empties the position and never maps an element.
    l.setValue(0, -1);
    EXPECT_EQ(l.committedPosition(1), -1);
    EXPECT_EQ(l.committed[0], -1);
    // Writing the element back restores its mapping, so the emptied position can be used again.
    l.setValue(0, 1);
    EXPECT_EQ(l.committedPosition(1), 0);
}

TEST(NodeListVarTest, ReaderAboveTheWindowIsWokenInTheNextPass) {
    // An at-node that only the second objective needs lives on an upper level:
    // the list wakes it when the propagation reaches that level.
    ModelBuilder b;
    uint32_t list = addList(b, 4);
    uint32_t at0 = sharedAt(b, list, 0);
    uint32_t x = b.intDecision(0, 3);
    // Objective 0 needs x alone; at0 is reached through the sum of objective 1, which is what
    // lifts its priority above 0.
    b.objective(b.sum({x}), 0);
    std::vector<uint32_t> upper;
    for (int k = 0; k < 110; ++k) upper.push_back(b.binary(kindLeq, at0, b.constant(k % 4)));
    b.objective(b.sum(upper), 1);
    // g is a reference obtained from the builder, not an owned graph as release gives in Readers,
    // so b must outlive root and dag.
    DagFixedFields& g = b.close(true);
    const uint32_t level = g.priority[at0];
    // With level 0 the first pass below would be called with -1, the argument the other tests use
    // for an ordinary full propagation, and the check would prove nothing.
    ASSERT_GT(level, 0u);
    RootSolution root(g);
    Dag dag(g, new IncrementalSolution(root));
    setList(dag, list, {2});
    dag.propagate(static_cast<int32_t>(level) - 1);
    EXPECT_FALSE(dag.propagation().isScheduled(at0));
    // Nothing is written between the two passes, so the list's change has to be remembered from
    // the first one until at0's level comes into reach.
    dag.propagate(static_cast<int32_t>(level));
    EXPECT_TRUE(dag.propagation().isScheduled(at0));
    EXPECT_EQ(dag.tValue(at0), 2);
    dag.commit();
    EXPECT_EQ(dag.value(at0), 2);
    EXPECT_TRUE(dag.isCorrectlyCommitted());
}

TEST(NodeListVarTest, DumpListsValuesAndPositions) {
    Readers r;
    r.commitList({1, 0});
    NodeListVar& l = listVar(*r.dag, r.list);
    // Left unpropagated and uncommitted on purpose for the dump: committed {1, 0} against
    // tentative {2, 0} differs at position 0, hence the 0 for isCorrectlyCommitted. Element 2
    // gains position 0 and element 1 loses it.
    l.setTValue(0, 2);
    std::ostringstream out;
    l.print(*r.dag, r.list, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("PosInNodes= " + std::to_string(r.list) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Operator= list\n"), std::string::npos);
    EXPECT_NE(text.find("isCorrectlyCommitted=0\n"), std::string::npos);
    EXPECT_NE(text.find("Value 0: 1 -> 2\n"), std::string::npos);
    EXPECT_NE(text.find("value!=tValue at position 0\n"), std::string::npos);
    EXPECT_NE(text.find("IndexOf 2: -1 -> 0\n"), std::string::npos);
    EXPECT_NE(text.find("IndexOf 1: 0 -> -1\n"), std::string::npos);
    r.dag->rollback();
}

TEST(NodeListVarTest, OperandChecks) {
    struct Case {
        // Adds the faulty node to the given builder and returns its id, which checkMessage then
        // examines.
        std::function<uint32_t(ModelBuilder&)> build;
        std::string message;
    };
    // Messages are compared in full, including the double space in "Child #2 of  list_at". The
    // integer list made by addList is refused by kindDoubleListAt with the same wording as a child
    // that is no list.
    const std::vector<Case> cases = {
        {[](ModelBuilder& b) { return b.node(kindListAt, {addList(b, 3)}); },
         "Node list_at must have exactly two children."},
        {[](ModelBuilder& b) { return b.node(kindListAt, {b.intDecision(0, 2), b.constant(0)}); },
         "Child #1 of list_at must be a list."},
        {[](ModelBuilder& b) { return b.node(kindListAt, {addList(b, 3), b.floatDecision(0, 1)}); },
         "Child #2 of  list_at must have an integer domain."},
        {[](ModelBuilder& b) { return b.node(kindDoubleListAt, {addList(b, 3), b.constant(0)}); },
         "Child #1 of double_list_at must be a list."},
        {[](ModelBuilder& b) { return b.node(kindCount, {addList(b, 3), addList(b, 3)}); },
         "Node count must have exactly one child."},
        {[](ModelBuilder& b) { return b.node(kindCount, {b.intDecision(0, 2)}); },
         "Child #1 of count must be a countable set."},
        {[](ModelBuilder& b) { return b.node(kindIndexOf, {addList(b, 3)}); },
         "Node index_of must have exactly two children."},
        {[](ModelBuilder& b) { return b.node(kindIndexOf, {b.constant(1), b.constant(0)}); },
         "Child #1 of index_of must be a list."},
        {[](ModelBuilder& b) { return b.node(kindIndexOf, {addList(b, 3), b.floatDecision(0, 1)}); },
         "Child #2 of  index_of must have an integer domain."},
    };
    for (const Case& c : cases) {
        // A fresh builder for each case keeps one faulty node from affecting the next check.
        ModelBuilder b;
        uint32_t node = c.build(b);
        EXPECT_EQ(checkMessage(b, node), c.message);
    }
}

}  // namespace
}  // namespace tarvek
