// List solution parts: the lists of root and incremental solutions, the list
// transaction's records, commits and rollbacks, and the notices of a root
// change.

#include "search/ListSolution.h"

#include <gtest/gtest.h>

#include "search/CollectionPartFactory.h"
#include "search/IncrementalSolution.h"
#include "search/NodePartCast.h"
#include "search/Random.h"
#include "search/RootSolution.h"
#include "search/Transaction.h"
#include "../nodes/ListModel.h"

namespace tarvek {
namespace {

using testing::addList;
using testing::committedList;
using testing::listVar;
using testing::ModelBuilder;
using testing::setList;
using testing::sharedAt;
using testing::sharedCount;

constexpr uint32_t X = ListSolution::kNoElement;

// One list over 0 .. n-1 read by its count and its first element, with a
// root solution, one incremental solution and a Dag.
struct ListWorld {
    ModelBuilder b;
    uint32_t list = 0;
    std::unique_ptr<DagFixedFields> graph;
    std::unique_ptr<RootSolution> root;
    IncrementalSolution* incremental = nullptr;
    std::unique_ptr<Dag> dag;

    explicit ListWorld(uint32_t n, const std::vector<uint32_t>& rootList = {}) {
        list = addList(b, n);
        b.objective(b.sum({sharedCount(b, list), sharedAt(b, list, 0)}));
        b.close();
        graph = b.release();
        root = std::make_unique<RootSolution>(*graph);
        part(*root).resize(0, static_cast<uint32_t>(rootList.size()));
        for (uint32_t p = 0; p < rootList.size(); ++p) part(*root).setElement(p, X, rootList[p]);
        incremental = new IncrementalSolution(*root);
        dag = std::make_unique<Dag>(*graph, incremental);
    }
    ~ListWorld() {
        dag.reset();
        root.reset();
    }
    LoadableListSolution& part(LoadableSolution& s) { return *loadablePartAs<LoadableListSolution>(s.nodePart(list)); }
    ListTransaction& record() { return *partSide<ListTransaction>(dag->transaction().nodePart(list)); }
    uint32_t index() const { return structuredIndex(*graph, list); }
    void move(const std::vector<long long>& elements) {
        setList(*dag, list, elements);
        dag->propagate(-1);
        dag->commit();
    }
};

std::vector<long long> asNode(const std::vector<uint32_t>& part) {
    std::vector<long long> out;
    for (uint32_t e : part) out.push_back(e == X ? -1 : static_cast<long long>(e));
    return out;
}

TEST(ListSolutionTest, FactoriesMakeListParts) {
    ListWorld w(4);
    EXPECT_NE(dynamic_cast<RootListSolution*>(makeCollectionRootPart(*w.graph, w.list).get()), nullptr);
    EXPECT_NE(dynamic_cast<IncrementalListSolution*>(makeCollectionIncrementalPart(*w.graph, w.list).get()), nullptr);
    EXPECT_NE(dynamic_cast<ListTransaction*>(makeCollectionTransactionPart(*w.graph, w.list).get()), nullptr);
}

TEST(ListSolutionTest, PartsCopyResizeAndSetOnlyRealChanges) {
    ListWorld w(6, {2, 0});
    LoadableListSolution& inc = w.part(*w.incremental);
    EXPECT_EQ(inc.elements(), (std::vector<uint32_t>{2, 0}));
    // Attached over an empty parent list, a part is empty.
    ListWorld empty(6);
    EXPECT_EQ(empty.part(*empty.incremental).size(), 0u);

    w.incremental->setPartChanged(w.index(), false);
    inc.setElement(1, 0, 0);
    EXPECT_FALSE(w.incremental->changedParts().contains(w.index()));
    inc.resize(2, 2);
    EXPECT_FALSE(w.incremental->changedParts().contains(w.index()));
    inc.resize(2, 4);
    EXPECT_EQ(inc.elements(), (std::vector<uint32_t>{2, 0, X, X}));
    EXPECT_TRUE(w.incremental->changedParts().contains(w.index()));
}

TEST(ListSolutionTest, TransactionRecordsEachPositionOnce) {
    ListWorld w(6);
    ListTransaction& t = w.record();
    w.dag->transaction().commit();
    EXPECT_FALSE(t.hasRecords());
    t.setElement(1, 5, 5);
    EXPECT_FALSE(t.hasRecords());
    t.setElement(1, 3, 4);
    t.setElement(1, 4, 2);
    EXPECT_EQ(t.logSize(), 1u);
    // A position past the domain grows the record.
    t.setElement(40, X, 1);
    EXPECT_EQ(t.logSize(), 2u);
    t.resize(2, 3);
    t.resize(3, 5);
    EXPECT_TRUE(t.hasRecords());
    EXPECT_FALSE(w.dag->transaction().empty());
    t.rollBack(*w.dag);
    EXPECT_FALSE(t.hasRecords());
    w.dag->rollback();
    t.setElement(1, 3, 4);
    EXPECT_EQ(t.logSize(), 1u);
}

TEST(ListSolutionTest, RollbackOfAnAppendAndOfASwap) {
    ListWorld w(6);
    Transaction& t = w.dag->transaction();
    w.move({0, 1, 2});
    t.commit();
    EXPECT_EQ(w.part(*w.incremental).elements(), (std::vector<uint32_t>{0, 1, 2}));
    // Append, then roll back: the length and the elements come back.
    w.move({0, 1, 2, 5});
    t.rollBack();
    EXPECT_EQ(committedList(*w.dag, w.list), (std::vector<long long>{0, 1, 2}));
    EXPECT_EQ(listVar(*w.dag, w.list).committedPosition(5), -1);
    // Swap, then roll back.
    w.move({2, 1, 0});
    w.move({1, 2, 0});
    t.rollBack();
    EXPECT_EQ(committedList(*w.dag, w.list), (std::vector<long long>{0, 1, 2}));
    EXPECT_TRUE(w.dag->isCorrectlyCommitted());
    EXPECT_TRUE(t.empty());
}

TEST(ListSolutionTest, CommitSkipsPositionsPastAShortenedList) {
    ListWorld w(6);
    Transaction& t = w.dag->transaction();
    w.move({0, 1, 2, 3});
    t.commit();
    w.move({3, 1, 2, 0});
    w.move({3, 1});
    t.commit();
    EXPECT_EQ(w.part(*w.incremental).elements(), (std::vector<uint32_t>{3, 1}));
}

TEST(ListSolutionTest, RandomMovesWithTransactionCommitsAndRollbacks) {
    for (uint32_t seed0 : {1u, 2u, 3u, 4u, 5u}) {
        ListWorld w(7);
        Transaction& t = w.dag->transaction();
        uint32_t seed = seed0;
        std::vector<long long> committed;
        std::vector<long long> atCycleStart;
        for (int step = 0; step < 200; ++step) {
            // A random permutation prefix of the domain.
            std::vector<long long> next;
            std::vector<long long> pool = {0, 1, 2, 3, 4, 5, 6};
            const uint32_t length = randomBelow(seed, 8);
            for (uint32_t k = 0; k < length; ++k) {
                const uint32_t j = randomBelow(seed, static_cast<uint32_t>(pool.size()));
                next.push_back(pool[j]);
                pool.erase(pool.begin() + j);
            }
            setList(*w.dag, w.list, next);
            w.dag->propagate(-1);
            if (randomCoin(seed)) {
                w.dag->commit();
                committed = next;
            } else {
                w.dag->rollback();
            }
            const uint32_t r = randomBelow(seed, 10);
            if (r == 0) {
                t.commit();
                atCycleStart = committed;
                ASSERT_EQ(asNode(w.part(*w.incremental).elements()), committed) << seed0 << " " << step;
            } else if (r == 1) {
                t.rollBack();
                committed = atCycleStart;
            }
            ASSERT_EQ(committedList(*w.dag, w.list), committed) << seed0 << " " << step;
            ASSERT_TRUE(w.dag->isCorrectlyCommitted()) << seed0 << " " << step;
            ASSERT_EQ(w.dag->value(static_cast<uint32_t>(
                          static_cast<const NodeListStructure&>(*w.graph->structureOf(w.list)).countNode())),
                      static_cast<int64_t>(committed.size()));
        }
    }
}

TEST(ListSolutionTest, DifferenceToALongerSolutionListIsRestoredByRollback) {
    // The incremental solution holds a list; the Dag starts with an empty
    // one. The transaction's first cycle records the difference, so rolling
    // it back brings the solution's list into the Dag.
    ListWorld w(6, {4, 2, 5});
    EXPECT_TRUE(committedList(*w.dag, w.list).empty());
    w.dag->transaction().rollBack();
    EXPECT_EQ(committedList(*w.dag, w.list), (std::vector<long long>{4, 2, 5}));
    EXPECT_TRUE(w.dag->isCorrectlyCommitted());
}

TEST(ListSolutionTest, NestedTransactionMergesIntoTheEnclosingOne) {
    ListWorld w(6);
    Transaction& outer = w.dag->transaction();
    w.move({0, 1});
    outer.commit();
    w.move({1, 0, 2});
    {
        // A move made of several steps, committed as one into the outer
        // transaction: only the entries the outer one lacks are added.
        Transaction nested(*w.dag, nullptr);
        nested.push();
        w.move({1, 0, 2, 3});
        w.move({3, 0, 2});
        nested.commit();
        nested.pop();
    }
    EXPECT_EQ(committedList(*w.dag, w.list), (std::vector<long long>{3, 0, 2}));
    // Rolling the outer transaction back returns to its start.
    outer.rollBack();
    EXPECT_EQ(committedList(*w.dag, w.list), (std::vector<long long>{0, 1}));
    EXPECT_TRUE(w.dag->isCorrectlyCommitted());
    // And a nested rollback undoes only its own steps.
    w.move({1, 0});
    {
        Transaction nested(*w.dag, nullptr);
        nested.push();
        w.move({5});
        nested.rollBack();
        nested.pop();
    }
    EXPECT_EQ(committedList(*w.dag, w.list), (std::vector<long long>{1, 0}));
    outer.commit();
    EXPECT_EQ(w.part(*w.incremental).elements(), (std::vector<uint32_t>{1, 0}));
}

TEST(ListSolutionTest, RootChangeReachesTheIncrementalSolution) {
    ListWorld w(6);
    Transaction& t = w.dag->transaction();
    w.move({1, 2});
    t.commit();
    w.part(*w.root).copyFrom(w.part(*w.incremental));
    w.incremental->setPartChanged(w.index(), false);
    // The root's list changes (another thread's solution is kept): the
    // incremental list keeps its content and differs from the root now.
    w.part(*w.root).setElement(0, 1, 3);
    w.part(*w.root).resize(2, 3);
    w.part(*w.root).setElement(2, X, 0);
    EXPECT_TRUE(w.incremental->changedParts().contains(w.index()));
    EXPECT_EQ(w.part(*w.incremental).elements(), (std::vector<uint32_t>{1, 2}));
    // Loading the root brings its list.
    w.dag->loadSolution(*w.root);
    EXPECT_EQ(committedList(*w.dag, w.list), (std::vector<long long>{3, 2, 0}));
    EXPECT_TRUE(w.dag->isCorrectlyCommitted());
}

}  // namespace
}  // namespace tarvek
