// A propagation call ends part way when its owner's clock says the time is up
// or a stop is asked: a clique of thousands of binaries, one of them fixed at
// 1, fixes the others one at a time (each a walk of the long row), which
// once ran to the end past any limit. What the stopped call derived is
// valid and the object consistent; the covers it left go to the next call,
// which ends where an unstopped call ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../logics/LogicsTestSupport.h"
#include "DomainPropWorld.h"
#include "mip/logics/Logics.h"

namespace mipsolver::test {
namespace {

constexpr int32_t kColumns = 3000;

// At most one of the binaries: a row and the clique of its columns.
Problem cliqueRow() {
    Problem p;
    p.AddRow(VnlBndUp, -kInf, 1.0);
    for (int32_t j = 0; j < kColumns; ++j) {
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, 0.0);
        p.Set(0, j, 1.0);
    }
    return p;
}

int32_t fixedAtZero(const DomainProp& d) {
    const RowColData& c = *d.GetColumnData();
    int32_t count = 0;
    for (int32_t j = 0; j < c.GetCount(); ++j)
        count += c.GetBoundKeys()[j] == VnlBndFx && c.GetUpperBounds()[j] == 0.0 ? 1 : 0;
    return count;
}

// How the owner asks for the stop: through the poll's answer, or through the
// root environment's interrupt, which the poll raises.
struct StopCase {
    const char* name;
    bool byInterrupt;
};

struct Poll {
    RootEnv* root;
    bool byInterrupt;
    int32_t calls = 0;
    // Answers no at the call's start, then stops at the next look.
    static bool look(void* data) {
        auto& p = *static_cast<Poll*>(data);
        if (++p.calls < 2) return false;
        if (!p.byInterrupt) return true;
        p.root->SetInterrupt(true);
        return false;
    }
};

class DomainPropStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(DomainPropStopTest, AStoppedCliqueFixingLeavesTheRestForTheNextCall) {
    const Problem p = cliqueRow();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    Logics store(&w.env, p.m, p.n);
    std::vector<Lit> clique;
    for (int32_t j = 0; j < p.n; ++j) clique.push_back({p.m + j, true});
    ASSERT_TRUE(addCover(store.GetCoverGraph(), clique, 1));
    d.SetLogics(&store, true);
    d.SetUseLogics(true);
    Poll poll{&w.root, GetParam().byInterrupt};
    d.SetStopPoll(&Poll::look, &poll);

    d.SetBound(p.m + 0, VnlBndFx, 1.0, 1.0, true, true);
    int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    const int32_t stopped = d.DoDomainPropagation(&c1, &c2, &c3, &c4);
    EXPECT_EQ(stopped, PropChanged);
    const int32_t partWay = fixedAtZero(d);
    EXPECT_GT(partWay, 0);
    EXPECT_LT(partWay, kColumns - 1);
    EXPECT_EQ(Mismatch(d, p, w), "");

    // The stop is over: the next call fixes the rest.
    w.root.SetInterrupt(false);
    d.SetStopPoll(nullptr, nullptr);
    d.DoDomainPropagation(&c1, &c2, &c3, &c4);
    EXPECT_EQ(fixedAtZero(d), kColumns - 1);
    EXPECT_EQ(Mismatch(d, p, w), "");
}

INSTANTIATE_TEST_SUITE_P(Stops, DomainPropStopTest,
                         ::testing::Values(StopCase{"ThePollSaysStop", false}, StopCase{"TheRootIsInterrupted", true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mipsolver::test
