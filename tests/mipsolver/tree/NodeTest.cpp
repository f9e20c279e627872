// Tree nodes and their storage records: links and the child limit, the child
// and sibling searches, subtree statistics, visits, and the storage forwards.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "ExcCapture.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "tree/Node.h"
#include "tree/NodeDiff.h"
#include "tree/NodeStorage.h"

namespace mipsolver::test {
namespace {

// Builds small trees by hand from nodes the fixture owns and checks links, searches, statistics
// and storage against values worked out in advance. Make appends a node and initialises it under a
// parent, so a test's tree grows in call order and a node's number is its position in the vector.
// Misuse is provoked through CodeOf, which turns the raised exception into its code, 33
// throughout. Statistics don't update themselves: the tests call the update bottom-up before
// reading a parent.
class NodeTest : public ::testing::Test {
protected:
    NodeTest() : env(&root) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(20, 20, 40);
    }
    ~NodeTest() override {
        // Children first, as the tree frees them.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            Node* n = it->get();
            // Release raises on a linked node and Unlink raises on one already unlinked, so a node
            // a test has unlinked itself must skip this step. An exception leaving a destructor
            // would end the whole test program.
            if (n->IsLinked()) Node::Unlink(n, true);
            Node::Release(n);
        }
    }
    Node* Make(Node* parent, double bound = 0.0, uint8_t status = VnlNodeTypeLeaf, uint8_t direction = 1) {
        // The node enters the vector before Init runs. When Init raises, as for the child beyond
        // the limit, that child stays linked to its parent and the destructor still finds it here.
        // The numbers count from 0 across all trees of one test.
        nodes.push_back(std::make_unique<Node>());
        return Node::Init(nodes.back().get(), &env, static_cast<int64_t>(nodes.size()) - 1, status, parent, bound,
                          direction);
    }
    RootEnv root;
    Env env;
    // Nodes are held by pointer because parents and children refer to each other by address, which
    // must not change when the vector grows.
    std::vector<std::unique_ptr<Node>> nodes;
};

TEST_F(NodeTest, RootsAndChildrenInheritWhatTheyShould) {
    Node* r = Make(nullptr, 3.0);
    EXPECT_TRUE(r->IsRoot());
    EXPECT_EQ(r->GetDepth(), 0);
    EXPECT_EQ(r->GetReducedCostCutoff(), DBL_MAX);
    EXPECT_EQ(r->GetNumSiblings(), 0);
    EXPECT_EQ(r->GetSubtreeScore(), 3.0);
    EXPECT_EQ(CodeOf([&] { r->GetSiblings(); }), 33);
    EXPECT_EQ(CodeOf([&] { r->GetLastChild(); }), 33);
    Node* f = Make(nullptr, DBL_MAX, VnlNodeTypeFakeRoot);
    EXPECT_TRUE(f->IsRoot());
    EXPECT_TRUE(f->IsFakeRoot());
    EXPECT_TRUE(f->IsBusy());
    // These are set before any child exists, since c is checked two levels further down: r's
    // values have to pass through a to reach it.
    r->SetReducedCostCutoff(12.0);
    r->SetNumFractional(4);
    r->SetSumFractionality(1.5);
    r->SetSolutionTally(2);
    Node* a = Make(r, 5.0, VnlNodeTypeLeaf, 0);
    Node* b = Make(r, 6.0);
    Node* c = Make(a, 7.0);
    EXPECT_EQ(c->GetDepth(), 2);
    EXPECT_EQ(c->GetReducedCostCutoff(), 12.0);
    EXPECT_EQ(c->GetNumFractional(), 4);
    EXPECT_EQ(c->GetSumFractionality(), 1.5);
    EXPECT_EQ(c->GetSolutionTally(), 2);
    EXPECT_TRUE(a->IsUpChild());
    EXPECT_EQ(r->GetNumChildren(), 2);
    EXPECT_EQ(r->GetLastChild(), b);
    EXPECT_EQ(a->GetNumSiblings(), 1);
    EXPECT_EQ(r->GetChildren().Front(), a);
    // The numbers so far are r 0, f 1, a 2, b 3 and c 4, so a precedes b.
    EXPECT_TRUE(a->HasSmallerSequence(*b));
    // Releasing a linked node is an inconsistency; unlinked, it goes.
    EXPECT_EQ(CodeOf([&] { Node::Release(c); }), 33);
    // Unlinking clears only the parent's side: c still names a as its parent. Whether a node is
    // linked can't be told from its parent pointer.
    Node::Unlink(c, true);
    EXPECT_EQ(c->GetParent(), a);
    EXPECT_TRUE(a->HasNoChildren());
    EXPECT_EQ(CodeOf([&] { Node::Unlink(c, true); }), 33);
}

TEST_F(NodeTest, ANodeReceivesAtMost127ChildrenInItsLife) {
    Node* r = Make(nullptr);
    for (int32_t k = 0; k < 127; ++k) Make(r);
    EXPECT_EQ(r->GetNumCreatedChildren(), 127);
    // Unlinking does not lower the count: the next attachment still fails,
    // and the failed child stays linked and counted.
    Node::Unlink(r->GetLastChild(), true);
    Node::Unlink(r->GetLastChild(), true);
    EXPECT_EQ(r->GetNumChildren(), 125);
    // Two places look free by the current child count, yet the created count of 127 decides. The
    // failed attachment raises the current count from 125 to 126 and leaves the created count
    // alone.
    EXPECT_EQ(CodeOf([&] { Make(r); }), 33);
    EXPECT_EQ(r->GetNumChildren(), 126);
    EXPECT_EQ(r->GetNumCreatedChildren(), 127);
    // A child that is linked already cannot be added again.
    EXPECT_EQ(CodeOf([&] { Node::AddChild(r, r->GetLastChild()); }), 33);
}

TEST_F(NodeTest, ChildSearchesPreferTheBoundThenFewerFractionals) {
    struct Case {
        double b1, b2;
        int32_t f1, f2;
        int32_t best;  // 1 or 2
    };
    // Bounds 0.0005 apart count as equal here and bounds 0.002 apart do not. In the last row the
    // second child wins on its bound of 10.0 although it has 9 fractionals against 1.
    const Case cases[] = {
        {10.0, 10.0005, 5, 3, 2},  // within the tie distance: fewer fractionals
        {10.0, 10.0005, 3, 5, 1},
        {10.0, 10.0005, 3, 3, 1},  // a tie keeps the first
        {10.0, 10.002, 9, 1, 1},   // beyond it: the bound
        {10.002, 10.0, 1, 9, 2},
    };
    for (const Case& c : cases) {
        Node* p = Make(nullptr);
        Node* x = Make(p, c.b1);
        Node* y = Make(p, c.b2);
        x->SetNumFractional(c.f1);
        y->SetNumFractional(c.f2);
        EXPECT_EQ(p->GetBestChild(), c.best == 1 ? x : y) << c.b1 << " " << c.b2;
        EXPECT_EQ(p->GetBestOpenLeafChild(), c.best == 1 ? x : y);
    }
    // Busy and pruned children are no candidates; a child with children is
    // no open leaf.
    Node* p = Make(nullptr);
    // The busy child at 1.0 and the pruned one at 2.0 have the smallest bounds, so a search that
    // failed to pass over them would return one of them instead of the fork at 3.0.
    Node* busy = Make(p, 1.0, VnlNodeTypeProcess);
    Node* pruned = Make(p, 2.0);
    pruned->SetStatus(VnlNodeTypePruneInf);
    Node* fork = Make(p, 3.0);
    Make(fork, 3.0);
    Node* leaf = Make(p, 4.0);
    EXPECT_EQ(p->GetBestChild(), fork);
    EXPECT_EQ(p->GetBestOpenLeafChild(), leaf);
    EXPECT_EQ(p->CountOpenLeafChildren(), 1);
    // A node does not count itself. For leaf, the siblings are busy, pruned or have a child, which
    // leaves none; for fork, only leaf is open.
    EXPECT_EQ(leaf->CountOpenSiblings(), 0);
    EXPECT_EQ(fork->CountOpenSiblings(), 1);
    EXPECT_EQ(fork->GetBestOpenSibling(), leaf);
    EXPECT_EQ(leaf->GetBestOpenSibling(), nullptr);
    EXPECT_EQ(busy->CountOpenSiblings(), 1);
    EXPECT_EQ(Make(nullptr)->GetBestChild(), nullptr);
}

TEST_F(NodeTest, SubtreeStatisticsAndVisitsSkipBusyNodes) {
    Node* r = Make(nullptr, 1.0);
    Node* a = Make(r, 2.0);
    Node* b = Make(r, 3.0, VnlNodeTypeProcess);
    Node* c = Make(a, 4.0);
    Node* d = Make(a, 5.0);
    // The order matters: a parent's figures are computed from those its children hold at that
    // moment. The two leaves come first, then a, then r.
    c->UpdateSubtreeStats();
    d->UpdateSubtreeStats();
    a->UpdateSubtreeStats();
    EXPECT_EQ(a->GetSubtreeSize(), 2);
    EXPECT_EQ(a->GetSubtreeLeaves(), 2);
    EXPECT_EQ(a->GetSubtreeHeight(), 2);
    EXPECT_EQ(a->GetSubtreeScore(), 4.0);
    r->UpdateSubtreeStats();
    EXPECT_EQ(r->GetSubtreeSize(), 4);  // two children, a's two; b is busy
    EXPECT_EQ(r->GetSubtreeLeaves(), 2);
    EXPECT_EQ(r->GetSubtreeHeight(), 3);
    // The busy child b has the smaller bound, 3.0, so a score of 4.0 shows that it was left out.
    // It still counts as one of r's two children in the size.
    EXPECT_EQ(r->GetSubtreeScore(), 4.0);
    // A busy node changes nothing.
    const int64_t size = b->GetSubtreeSize();
    b->UpdateSubtreeStats();
    b->AddVisit();
    EXPECT_EQ(b->GetSubtreeSize(), size);
    EXPECT_EQ(b->GetNumVisits(), 0);
    a->AddVisit();
    EXPECT_EQ(a->GetNumVisits(), 1);
    // Children none of which counts: score DBL_MAX, size the child count,
    // no leaves, height 1.
    Node* q = Make(nullptr, 1.0);
    Make(q, 2.0, VnlNodeTypeProcess);
    Make(q, 2.0, VnlNodeTypeProcess);
    q->UpdateSubtreeStats();
    EXPECT_EQ(q->GetSubtreeScore(), DBL_MAX);
    EXPECT_EQ(q->GetSubtreeSize(), 2);
    EXPECT_EQ(q->GetSubtreeLeaves(), 0);
    EXPECT_EQ(q->GetSubtreeHeight(), 1);
}

TEST_F(NodeTest, SelectChildByScoreTakesTheSmallestValueFirstOfEquals) {
    Node* p = Make(nullptr, 0.0);
    Node* x = Make(p, 8.0);
    Node* y = Make(p, 6.0);
    Node* z = Make(p, 6.0);
    x->SetSubtreeScore(1.0);
    y->SetSubtreeScore(2.0);
    z->SetSubtreeScore(2.0);
    EXPECT_EQ(p->SelectChildByScore(2.0, 1, 0.01, 0.02, 0.05, 0.0007, 0.03, true), y);
    EXPECT_EQ(p->SelectChildByScore(-2.0, 1, 0.01, 0.02, 0.05, 0.0007, 0.03, false), x);
    // Visits lower a value: with equal scores, z (visited often) loses.
    x->SetSubtreeScore(2.0);
    for (int32_t k = 0; k < 50; ++k) p->AddVisit();
    for (int32_t k = 0; k < 50; ++k) z->AddVisit();
    EXPECT_EQ(p->SelectChildByScore(1.0, 1, 0.0, 0.0, 0.0, 0.1, 0.0, false), x);
    // With y pruned and x in process, z is the only candidate left, whatever the weights give.
    y->SetStatus(VnlNodeTypePruneBound);
    x->SetStatus(VnlNodeTypeProcess);
    EXPECT_EQ(p->SelectChildByScore(1.0, 1, 0.01, 0.02, 0.05, 0.0007, 0.03, true), z);
    EXPECT_EQ(x->SelectChildByScore(1.0, 1, 0.01, 0.02, 0.05, 0.0007, 0.03, true), nullptr);
}

TEST_F(NodeTest, StorageIsMadeOnFirstNeedAndRequiredReadsFailWithoutIt) {
    Node* r = Make(nullptr);
    Node* n = Make(r);
    EXPECT_FALSE(n->HasStorage());
    EXPECT_FALSE(n->HasDiff());
    EXPECT_EQ(CodeOf([&] { n->GetBranchIndex(); }), 33);
    EXPECT_EQ(CodeOf([&] { n->HasBranchList(); }), 33);
    EXPECT_EQ(CodeOf([&] { n->GetDiff(); }), 33);
    // Compressing must not create a record as a side effect, which the next check confirms.
    n->CompressDiff(3, 3);  // nothing to do
    EXPECT_FALSE(n->HasStorage());
    // The first branching creates the storage record but neither a list nor a difference record,
    // so reading those two still raises. The new key VnlBndFx is what makes the branching a fixing
    // one.
    n->SetBranchSingle(4, 0.5, VnlBndRa, 0, 1, VnlBndFx, 1, 1);
    EXPECT_TRUE(n->IsBranchFixing());
    EXPECT_EQ(n->GetBranchIndex(), 4);
    EXPECT_EQ(n->GetBranchValue(), 0.5);
    EXPECT_EQ(CodeOf([&] { n->GetBranchList(); }), 33);
    EXPECT_EQ(CodeOf([&] { n->GetDiff(); }), 33);
    n->CompressDiff(3, 3);
    EXPECT_FALSE(n->HasDiff());
    // A node cut creates the record and its difference record first.
    Node* m = Make(r);
    const int32_t idx[1] = {1};
    const double val[1] = {2.0};
    EXPECT_TRUE(m->AddCut(2, 3, 2, 0, 9, VnlBndUp, 0, 1, 1, idx, val));
    ASSERT_TRUE(m->HasDiff());
    EXPECT_TRUE(m->GetDiff().HasCutPool2());
    m->AddCutActivated(2, 3, 0, 9);
    EXPECT_EQ(m->GetDiff().GetCutActivations().Size(), 1);
}

TEST_F(NodeTest, AStorageRecordHoldsOneBranchingForm) {
    NodeStorage s(&env);
    EXPECT_FALSE(s.HasList());
    EXPECT_FALSE(s.HasDiff());
    EXPECT_EQ(s.GetIndex(), -1);
    uint8_t k0, k1;
    double l0, u0, l1, u1;
    // An empty record answers with free keys and zero bounds instead of raising, unlike the list
    // and the difference record, which are required reads.
    s.GetSingle(k0, l0, u0, k1, l1, u1);
    EXPECT_EQ(k0, VnlBndFr);
    EXPECT_EQ(k1, VnlBndFr);
    EXPECT_EQ(l0 + u0 + l1 + u1, 0.0);
    EXPECT_EQ(CodeOf([&] { s.GetList(); }), 33);
    EXPECT_EQ(CodeOf([&] { s.GetDiff(); }), 33);
    s.Free();  // nothing attached: nothing happens
    NodeDiff& d = s.CreateDiff(3, 4);
    EXPECT_EQ(&s.CreateDiff(3, 4), &d);
    const int32_t idx[2] = {1, 5};
    const double val[2] = {0.5, 1.5};
    const uint8_t ok[2] = {VnlBndRa, VnlBndLo}, nk[2] = {VnlBndFx, VnlBndRa};
    const double ol[2] = {0, 1}, ou[2] = {1, 0}, nl[2] = {1, 1}, nu[2] = {1, 2};
    // Index and value have to go in before the list, because SetIndexValue raises once a list is
    // attached.
    s.SetIndexValue(1, 0.5);
    s.SetList(2, idx, val, ok, ol, ou, nk, nl, nu);
    const BranchVarList& l = s.GetList();
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_EQ(l.GetIndices()[1], 5);
    EXPECT_EQ(l.GetValues()[1], 1.5);
    EXPECT_EQ(l.GetOldKeys()[1], VnlBndLo);
    EXPECT_EQ(l.GetNewUppers()[1], 2);
    // With a list attached, no other branching goes in and the list stays.
    EXPECT_EQ(CodeOf([&] { s.SetList(1, idx, val, ok, ol, ou, nk, nl, nu); }), 33);
    EXPECT_EQ(CodeOf([&] { s.SetSingle(1, 0, VnlBndRa, 0, 1, VnlBndFx, 1, 1); }), 33);
    EXPECT_EQ(CodeOf([&] { s.SetIndexValue(2, 0); }), 33);
    EXPECT_EQ(CodeOf([&] { s.GetSingle(k0, l0, u0, k1, l1, u1); }), 33);
    EXPECT_EQ(&s.GetList(), &l);
    EXPECT_EQ(s.GetList().GetCount(), 2);
    // Free drops the list and the difference record together, so l and d are not read after it.
    s.Free();
    EXPECT_FALSE(s.HasDiff());
    EXPECT_FALSE(s.HasList());
}

}  // namespace
}  // namespace mipsolver::test
