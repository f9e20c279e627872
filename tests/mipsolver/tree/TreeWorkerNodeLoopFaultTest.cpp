// The node loop's ways out: a branching that never decides ends within the
// round limit, a stop before the first LP solve is a stop and not a solved
// node, node results are learnt under the right node type; and the user
// callback's node events with their action field.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "DepthFirstHarness.h"
#include "ExcCapture.h"

namespace mipsolver::test {
namespace {

// A knapsack whose root LP is fractional: max 5a + 4b + 3c + 2d (as min of
// the negation), 2a + 3b + 4c + 5d <= 7, binaries.
WorkerProblem Knapsack() {
    WorkerProblem p;
    const double cost[] = {-5, -4, -3, -2};
    const double weight[] = {2, 3, 4, 5};
    for (int32_t j = 0; j < 4; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, cost[j]);
    const int32_t r = p.AddRow(VnlBndUp, -1e30, 7);
    for (int32_t j = 0; j < 4; ++j) p.Set(r, j, weight[j]);
    return p;
}

// What the callback saw and what it answers.
struct Script {
    int32_t ticks = 0;
    int32_t branchReply = 0;
    int32_t stopAtTick = -1;  // the tick (from 1) at which it asks to stop
    int32_t stopAtEvent = -1;
    int32_t actionAtEvent = -1;
    int32_t actionValue = 0;
    std::vector<int32_t> events;
    std::vector<int32_t> actions;
    // Between a solve's start event (33 or 35) and its end (36).
    bool inSolve = false;
    int32_t solveTicks = 0;
};

int32_t ScriptCallback(int32_t where, void* data, void* user) {
    // The simplex polls the same callback during its solves with the user
    // data as the record and no third argument: not a round of the loop.
    if (!user) return 0;
    Script& s = *static_cast<Script*>(user);
    // Nor are the polls of the heuristics that run on the LP solution
    // inside a solve; they are asked to stop, so that they find no incumbent
    // (which would settle the small knapsack at once) and the loop is seen
    // as it runs without them.
    if (where == VnlWhereTick && s.inSolve) {
        ++s.solveTicks;
        return 1;
    }
    if (where == VnlWhereTick) {
        ++s.ticks;
        // Far past any round limit: the loop spins.
        if (s.ticks > 100000) return 1;
        return s.ticks == s.stopAtTick ? 1 : 0;
    }
    if (where == VnlWhereOptMipBranchDecision) {
        static_cast<BranchDecisionInfo*>(data)->reply = s.branchReply;
        return 0;
    }
    auto* context = static_cast<TreeWorker::CallbackContext*>(data);
    if (where == VnlWhereOptMipRootSolveStart || where == VnlWhereOptMipNodeOptStart) s.inSolve = true;
    if (where == VnlWhereOptMipNodeOptEnd) s.inSolve = false;
    s.events.push_back(where);
    s.actions.push_back(context->action);
    if (where == s.actionAtEvent) context->action = s.actionValue;
    return where == s.stopAtEvent ? 1 : 0;
}

TreeWorker& WorkerWithScript(TreeWorkerWorld& world, Script& script) {
    // The knapsack's cuts would solve it at the root; these cases need the
    // branching to decide. Without dives, whose LP solves and finds would mix
    // with the loop's. Nor sub-MIPs, whose nodes tick the callback too.
    world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
    world.intPrm.Entry(VnlPrmIntMipSubMippingLevel).value = 0;
    world.intPrm.Entry(VnlPrmIntMipRootHeuristicDiving).value = 0;
    world.intPrm.Entry(VnlPrmIntMipLocalNodeHeuristicDiving).value = 0;
    TreeWorkerSetup setup = world.Setup();
    setup.callback = ScriptCallback;
    setup.callbackUserData = &script;
    TreeWorker& w = *world.tree->AddWorker(setup);
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
    w.BuildNodeLp();
    return w;
}

// The root processed and branched, then the worker on its first child.
Node* FirstChild(TreeWorkerWorld& world, TreeWorker& w) {
    EXPECT_EQ(w.ProcessNodes(), TreeWorker::NodeBranched);
    w.StoreNodeLpState(TreeWorker::NodeBranched);
    EXPECT_GE(w.GetNumBranchVars(), 1);
    Node* child = world.tree->CreateChild(world.tree->GetRoot(), w.GetBranchVar(0));
    w.InstallNode(child, true);
    return child;
}

// A branching that keeps answering "bounds changed" (5) or "nothing" (10)
// is given the round limit, one last LP solve and one last branching with
// the stop set; then the node ends as trouble instead of spinning. At the
// root the limit is 500 rounds, below it 50.
TEST(NodeLoopFaults, UndecidedBranchingEndsWithinRoundLimit) {
    for (int32_t reply : {5, 10})
        for (bool atRoot : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "reply " << reply << (atRoot ? " at the root" : " below it"));
            TreeWorkerWorld world(Knapsack());
            Script script;
            TreeWorker& w = WorkerWithScript(world, script);
            if (!atRoot) FirstChild(world, w);
            script.ticks = 0;
            script.branchReply = reply;
            const int32_t r = w.ProcessNodes();
            const int32_t maxRounds = atRoot ? 500 : 50;
            EXPECT_LE(script.ticks, maxRounds + 2);
            EXPECT_GE(script.ticks, maxRounds);
            EXPECT_EQ(r, TreeWorker::NodeTrouble);
            EXPECT_EQ(w.GetNumBranchVars(), 0);
            EXPECT_FALSE(w.IsRunning());
        }
}

// The same with a user stop during those rounds: the node ends as stopped.
TEST(NodeLoopFaults, UndecidedBranchingStoppedByTheUserEndsStopped) {
    TreeWorkerWorld world(Knapsack());
    Script script;
    TreeWorker& w = WorkerWithScript(world, script);
    script.branchReply = 5;
    script.stopAtTick = 3;
    EXPECT_EQ(w.ProcessNodes(), TreeWorker::NodeStopped);
    EXPECT_LE(script.ticks, 5);
}

// A tick callback that stops in the first round leaves the node unsolved
// (no LP was solved in this call): result 1, no incumbent, not 6. At the
// root of a fresh worker and at a child whose candidate lists are the
// parent's.
TEST(NodeLoopFaults, StopBeforeFirstLpSolveIsAStop) {
    for (bool atRoot : {true, false}) {
        SCOPED_TRACE(atRoot ? "root" : "child");
        TreeWorkerWorld world(Knapsack());
        Script script;
        TreeWorker& w = WorkerWithScript(world, script);
        if (!atRoot) FirstChild(world, w);
        const int32_t poolBefore = w.GetIncumbentPool().GetNumSolutions();
        script.ticks = 0;
        script.stopAtTick = 1;
        EXPECT_EQ(w.ProcessNodes(), TreeWorker::NodeStopped);
        EXPECT_EQ(script.ticks, 1);
        EXPECT_EQ(w.GetIncumbentPool().GetNumSolutions(), poolBefore);
        EXPECT_EQ(w.GetNumBranchVars(), 0);
        // No LP solve was started.
        EXPECT_TRUE(script.events.empty() || atRoot == false);
    }
}

// Node results are learnt as node types: branched as processed, pruned by
// bound as cut off, both infeasible kinds as infeasible, both solved kinds
// as integral; stops, limits and trouble are not learnt at all.
TEST(NodeLoopFaults, NodeResultsAreLearntAsNodeTypes) {
    struct Row {
        int32_t result, type;
    };
    const Row table[] = {
        {TreeWorker::NodeBranched, TreeWorker::NodeTypeProcess},
        {TreeWorker::NodeStopped, -1},
        {TreeWorker::NodeBranchGaveUp, -1},
        {TreeWorker::NodeAbandoned, -1},
        {TreeWorker::NodePrunedByBound, TreeWorker::NodeTypePruneCutOff},
        {TreeWorker::NodeInfeasible, TreeWorker::NodeTypePruneInf},
        {TreeWorker::NodeSolved, TreeWorker::NodeTypePruneInt},
        {TreeWorker::NodeSolvedByBranching, TreeWorker::NodeTypePruneInt},
        {TreeWorker::NodeInfeasible2, TreeWorker::NodeTypePruneInf},
        {TreeWorker::NodeIterationLimit, -1},
        {TreeWorker::NodeTimeLimit, -1},
        {TreeWorker::NodeTrouble, -1},
    };
    for (const Row& row : table) EXPECT_EQ(TreeWorker::NodeTypeOfResult(row.result), row.type) << row.result;
}

// At a child: a stopped node leaves no pseudocost observation of its
// branching; a processed one leaves exactly one, and a pruned-by-bound one
// records its bound gain (as a cut-off node, not as a delayed one, whose
// inference flag c3 would be 1).
TEST(NodeLoopFaults, StoppedChildIsNotLearnt) {
    TreeWorkerWorld world(Knapsack());
    Script script;
    TreeWorker& w = WorkerWithScript(world, script);
    Node* child = FirstChild(world, w);
    const int32_t v = child->GetBranchIndex();
    script.ticks = 0;
    script.stopAtTick = 1;
    ASSERT_EQ(w.ProcessNodes(), TreeWorker::NodeStopped);
    int64_t count, strong, stamp;
    double gain, second;
    const auto observed = [&] {
        if (child->IsDownBranch())
            w.GetOwnPseudoCosts().GetDown(v, count, strong, gain, second, stamp, 0);
        else
            w.GetOwnPseudoCosts().GetUp(v, count, strong, gain, second, stamp, 0);
        return count;
    };
    EXPECT_EQ(observed(), 0);
    script.stopAtTick = -1;
    const int32_t r = w.ProcessNodes();
    EXPECT_TRUE(r == TreeWorker::NodeBranched || r == TreeWorker::NodeSolved || r == TreeWorker::NodeInfeasible ||
                r == TreeWorker::NodePrunedByBound)
        << r;
    EXPECT_EQ(observed(), 1);
    double c1, c2, c3, c4;
    if (child->IsDownBranch())
        w.GetOwnBranchLogs().GetDown(v, count, c1, c2, c3, c4);
    else
        w.GetOwnBranchLogs().GetUp(v, count, c1, c2, c3, c4);
    EXPECT_EQ(c3, 0.0);
}

// ---- Callback events and the action field -------------------------------------------

// The root's first solve is announced with 33 and closed with 36 carrying
// the outcome (5, optimal); a child's with 35 and 36. A stop asked at 35
// skips the solve: 36 follows with action 2 and the node ends stopped. An
// action written at 35 is taken as the outcome without a solve (6:
// infeasible gives result 5; 8: cut off gives 4); one written at 36
// replaces the outcome of the solve.
TEST(NodeLoopCallbacks, NodeEventsAndActionField) {
    struct Case {
        const char* name;
        bool atRoot;
        int32_t stopAt;
        int32_t actionAt;
        int32_t action;
        int32_t result;
        std::vector<int32_t> firstEvents, firstActions;
    };
    const std::vector<Case> cases = {
        {"root plain", true, -1, -1, 0, TreeWorker::NodeBranched, {33, 36}, {0, 5}},
        {"child plain", false, -1, -1, 0, -1, {35, 36}, {0, 5}},
        {"stop at 35", false, 35, -1, 0, TreeWorker::NodeStopped, {35, 36}, {0, 2}},
        {"stop at 33", true, 33, -1, 0, TreeWorker::NodeStopped, {33, 36}, {0, 2}},
        {"action 6 at 35", false, -1, 35, 6, TreeWorker::NodeInfeasible, {35, 36}, {0, 6}},
        {"action 8 at 35", false, -1, 35, 8, TreeWorker::NodePrunedByBound, {35, 36}, {0, 8}},
        {"action 6 at 36", false, -1, 36, 6, TreeWorker::NodeInfeasible, {35, 36}, {0, 5}},
        {"stop at 36", false, 36, -1, 0, TreeWorker::NodeStopped, {35, 36}, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeWorkerWorld world(Knapsack());
        Script script;
        TreeWorker& w = WorkerWithScript(world, script);
        if (!c.atRoot) FirstChild(world, w);
        script.events.clear();
        script.actions.clear();
        script.stopAtEvent = c.stopAt;
        script.actionAtEvent = c.actionAt;
        script.actionValue = c.action;
        const int32_t r = w.ProcessNodes();
        if (c.result >= 0) {
            EXPECT_EQ(r, c.result);
        }
        ASSERT_GE(script.events.size(), 2u);
        EXPECT_EQ(std::vector<int32_t>(script.events.begin(), script.events.begin() + 2), c.firstEvents);
        EXPECT_EQ(std::vector<int32_t>(script.actions.begin(), script.actions.begin() + 2), c.firstActions);
    }
}

// Without reduced-cost strengthening at local nodes a node whose optimal LP
// is fractional branches one round later (the flag that its LP changed is
// cleared at the next round start); with it, in the same round.
TEST(NodeLoopCallbacks, StrengtheningSwitchDelaysBranchingByOneRound) {
    for (int32_t rcs : {1, 0}) {
        TreeWorkerWorld world(Knapsack());
        world.intPrm.Entry(VnlPrmIntMipReducedCostStrengthNode).value = rcs;
        Script script;
        TreeWorker& w = WorkerWithScript(world, script);
        FirstChild(world, w);
        script.ticks = 0;
        script.events.clear();
        EXPECT_EQ(w.ProcessNodes(), TreeWorker::NodeBranched) << rcs;
        EXPECT_EQ(script.ticks, rcs == 1 ? 1 : 2) << rcs;
        // One LP solve either way: the later round only branches.
        EXPECT_EQ(script.events, (std::vector<int32_t>{35, 36})) << rcs;
    }
}

// The node loop refuses to start in tentative mode: Exc 33, and the worker
// is not left running.
TEST(NodeLoopCallbacks, TentativeModeIsRefused) {
    TreeWorkerWorld world(Knapsack());
    Script script;
    TreeWorker& w = WorkerWithScript(world, script);
    w.SetTentative(true);
    EXPECT_EQ(CodeOf([&] { w.ProcessNodes(); }), 33);
    EXPECT_FALSE(w.IsRunning());
}

}  // namespace
}  // namespace mipsolver::test
