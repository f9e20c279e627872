// The node queue: its orderings under clustered keys, the tolerant composite
// order, the selection state rules and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "TreeWorkerWorld.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "tree/NodeQueue.h"

namespace mipsolver::test {
namespace {

WorkerProblem Small() {
    WorkerProblem p;
    for (int32_t j = 0; j < 3; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, -1.0 - j);
    p.AddRow(VnlBndUp, -1e30, 1.5);
    for (int32_t j = 0; j < 3; ++j) p.Set(0, j, 1.0);
    return p;
}

int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exc& e) {
        return e.code;
    }
    return 0;
}

struct NodeQueueTest : ::testing::Test {
    NodeQueueTest() : world(Small()), w(world.AddWorker()), q(w.GetNodeQueue()) {}
    // Free-standing nodes: sequence numbers 1, 2, ...
    Node* MakeNode() {
        nodes.push_back(std::make_unique<Node>(nullptr, static_cast<int64_t>(nodes.size()) + 1));
        return nodes.back().get();
    }
    TreeWorkerWorld world;
    TreeWorker& w;
    NodeQueue& q;
    std::vector<std::unique_ptr<Node>> nodes;
};

TEST_F(NodeQueueTest, CompositeOrderAgreesWithinTheTolerances) {
    EXPECT_FALSE(NodeQueue::KeysDiffer(100.0, 100.0005));  // relative 5e-6
    EXPECT_FALSE(NodeQueue::KeysDiffer(0.0, 5e-9));        // absolute below 1e-8
    EXPECT_TRUE(NodeQueue::KeysDiffer(1.0, 1.00002));
    const NodeQueueElem a{nullptr, 100.0, 3.0, 0, 0, 7.0, 1, 0};
    const NodeQueueElem b{nullptr, 100.0005, 2.0, 0, 0, 9.0, 2, 1};
    EXPECT_TRUE(NodeQueue::ComesBefore(b, a));  // k0 agrees: k1 decides
    const NodeQueueElem c{nullptr, 100.0, 3.0, 0, 0, 5.0, 3, 2};
    EXPECT_TRUE(NodeQueue::ComesBefore(c, a));  // k0 to k3 agree: k4 exactly
    EXPECT_FALSE(NodeQueue::ComesBefore(a, a));
}

// The exact first element of the composite index is not always the one the
// tolerant order puts first; the tolerant walk over the leading run finds it.
TEST_F(NodeQueueTest, TheBestCompositeIsFoundInTheLeadingRun) {
    Node* first = MakeNode();
    Node* second = MakeNode();
    Node* far = MakeNode();
    q.Insert(first, 1.0, 5.0, 0, 0, 0);
    q.Insert(second, 1.000001, 1.0, 0, 0, 0);  // k0 agrees, smaller k1
    q.Insert(far, 2.0, 0.0, 0, 0, 0);
    EXPECT_EQ(q.GetElements().get<1>().begin()->node, first);
    EXPECT_EQ(q.TakeBestComposite(), second);
    EXPECT_EQ(q.TakeBestByKey1(), far);
    // A node put back after a delay (k0 = 1e50) comes last in the composite
    // order but by its own k1 in the k1 order.
    Node* held = MakeNode();
    q.Insert(held, 1e50, -1.0, 0, 0, 0);
    EXPECT_EQ(q.TakeBestComposite(), second);
    EXPECT_EQ(q.TakeBestByKey1(), held);
}

// 10^5 inserts and removes with keys clustered inside the tolerance: every
// lookup finds its node, and the orderings stay consistent with a reference.
TEST_F(NodeQueueTest, ClusteredKeysSurviveAHundredThousandInsertsAndRemoves) {
    constexpr int32_t kNodes = 2000;
    for (int32_t i = 0; i < kNodes; ++i) MakeNode();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(0.0, 1e-7);
    std::set<Node*> queued;
    std::vector<double> firstKey(kNodes + 1);
    int64_t operations = 0;
    while (operations < 100000) {
        Node* node = nodes[rng() % kNodes].get();
        if (queued.count(node) && rng() % 2 == 0) {
            q.Remove(node, false);  // a failed lookup raises
            queued.erase(node);
        } else {
            const double k0 = 50.0 + jitter(rng) * (rng() % 3);
            q.Insert(node, k0, 50.0 + jitter(rng), 50.0 + jitter(rng), 50.0 + jitter(rng), static_cast<double>(rng() % 5));
            firstKey[static_cast<size_t>(node->GetNumber())] = k0;
            queued.insert(node);
        }
        ++operations;
        if (operations % 9973 == 0) {
            ASSERT_EQ(q.GetSize(), static_cast<int64_t>(queued.size()));
            for (Node* n : queued) {
                ASSERT_TRUE(q.Contains(n));
                ASSERT_EQ(q.GetFirstKey(n), firstKey[static_cast<size_t>(n->GetNumber())]);
            }
            if (!queued.empty()) {
                Node* best = q.TakeBestComposite();
                ASSERT_TRUE(queued.count(best));
                double minK1 = DBL_MAX;
                for (const NodeQueueElem& e : q.GetElements()) minK1 = std::min(minK1, e.k1);
                Node* byK1 = q.TakeBestByKey1();
                ASSERT_EQ(q.GetElements().get<0>().find(byK1->GetNumber())->k1, minK1);
            }
        }
    }
    for (Node* n : queued) q.Remove(n, false);
    EXPECT_EQ(q.GetSize(), 0);
    EXPECT_TRUE(q.GetElements().empty());
}

TEST_F(NodeQueueTest, MisuseIsAnInternalError) {
    Node* a = MakeNode();
    EXPECT_EQ(CodeOf([&] { q.Remove(a, false); }), VnlRetPosBug);
    q.Remove(a, true);  // tolerated
    EXPECT_EQ(CodeOf([&] { q.GetFirstKey(a); }), VnlRetPosBug);
    q.Insert(a, 1, 2, 3, 4, 5);
    EXPECT_EQ(CodeOf([&] { q.SetNodeSelect(VnlMipNodeBestFirst); }), VnlRetPosBug);
    q.Remove(a, false);
    EXPECT_EQ(CodeOf([&] { q.SetNodeSelect(9); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { q.NextNode(false); }), VnlRetPosBug);
    q.SetNodeSelect(VnlMipNodeAdaptive);
    EXPECT_EQ(q.GetNodeSelect(), VnlMipNodeAdaptive);
    // A re-insert takes the new keys and keeps one element.
    q.Insert(a, 1, 2, 3, 4, 5);
    q.Insert(a, 6, 2, 3, 4, 5);
    EXPECT_EQ(q.GetSize(), 1);
    EXPECT_EQ(q.GetFirstKey(a), 6.0);
}

TEST_F(NodeQueueTest, SearchPhaseAndStallRule) {
    const auto phase = [&](int64_t alive, int64_t open) {
        w.SetCounter(66, alive);
        w.SetCounter(67, open);
        return q.GetSearchPhase();
    };
    EXPECT_EQ(phase(10000, 1), 1);
    EXPECT_EQ(phase(10001, 4000), 2);
    EXPECT_EQ(phase(10001, 2500), 3);
    EXPECT_EQ(phase(10001, 2000), 1);
    // Root bound 0, incumbent 100, reference bound 50, last bound 60:
    // r1 = 0.6, r2 = 0.2, ratio 3 > 1.25.
    w.SetDbCounter(7, 0.0);
    w.SetDbCounter(8, 100.0);
    EXPECT_FALSE(q.IsStalling());  // no reference yet
    q.SetReference(50.0, 0, 1);
    q.SetLast(60.0, 0, 1);
    EXPECT_TRUE(q.IsStalling());
    q.SetLast(52.0, 0, 1);  // r1 = 0.52, r2 = 0.1 (raised): ratio 5.2
    EXPECT_TRUE(q.IsStalling());
    q.SetLast(0.0, 0, 1);  // r1 = 0.1, r2 = 0.1: ratio 1
    EXPECT_FALSE(q.IsStalling());
    w.SetDbCounter(8, DBL_MAX);
    q.SetLast(60.0, 0, 1);
    EXPECT_FALSE(q.IsStalling());  // no incumbent
}

TEST_F(NodeQueueTest, ScoreChildWeighsEightPairsWithOneDraw) {
    const double values[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const double references[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Each pair gives 1 - 1 / 2 = 0.5; pairs 5 and 8 count negatively.
    const double sum = 0.5 * (0.0005 + 0.05 + 0.1 + 0.8 - 0.1 + 0.8 + 0.8 - 0.1);
    LcgRandom replay = q.GetEnv().GetRandom();
    const double u = replay.NextDouble();
    EXPECT_DOUBLE_EQ(q.ScoreChild(values, references), (1.0 + 0.1 * u) * sum);
    const double none[8] = {};
    EXPECT_EQ(q.ScoreChild(values, none), 0.0);  // references near 0 are skipped
}

// With an empty queue the node selection returns the current node and
// changes nothing.
TEST_F(NodeQueueTest, AnEmptyQueueSelectsTheCurrentNode) {
    Node* root = world.tree->GetRoot();
    const int64_t before = q.GetQueueSelections();
    EXPECT_EQ(q.SelectNode(root, 3), root);
    EXPECT_EQ(q.GetQueueSelections(), before);
    EXPECT_EQ(w.SelectNextNode(false), nullptr);
    EXPECT_EQ(CodeOf([&] { q.SelectDive(); }), VnlRetPosBug);  // no subtree root
}

}  // namespace
}  // namespace mipsolver::test
