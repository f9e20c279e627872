// The node loop: one installed node processed in rounds of node presolve,
// heuristics, node-LP solve and branching, steered by flags carried from
// round to round, until the node is branched, pruned, solved or stopped.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "mip/BranchCut.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "tree/TreeWorker.h"
#include "tree/TreeWorkerCuts.h"

namespace mipsolver {

namespace {

// The largest finite double stands for "none": tests of the form value < kNoValue ask whether an
// incumbent, a cutoff or a time limit has been set at all.
constexpr double kNoValue = 1.7976931348623157e308;

// The cut effort of a node from the cut switches.
int32_t cutLevelOf(int32_t cuts, int32_t localCuts, bool atRoot) {
    int32_t level = 0;
    // The levels do not rise with the switch: 3 gives 10 while 4 gives 8, and a value outside 1 to
    // 4 gives 0. The root uses this level unchanged.
    switch (cuts) {
        case 1:
            level = 2;
            break;
        case 2:
            level = 5;
            break;
        case 3:
            level = 10;
            break;
        case 4:
            level = 8;
            break;
        default:
            level = 0;
            break;
    }
    if (atRoot) return level;
    // Below the root the local switch can only lower the global level. With cuts 3 and localCuts 1
    // the result is min(10, 2) = 2; with cuts 1 and localCuts 3 it is min(2, 6) = 2. Local values
    // 0 and 4 give 0 whatever the global switch says, and a value outside 0 to 4 keeps the global
    // level.
    switch (localCuts) {
        case 0:
        case 4:
            return 0;
        case 1:
            return std::min(level, 2);
        case 2:
            return std::min(level, 5);
        case 3:
            return std::min(level, 6);
        default:
            return level;
    }
}

// The node-start copy of a store: types, keys and bounds entry by entry when
// the sizes agree, so that no node allocates for it.
void copyBounds(RowColData& target, const RowColData& source) {
    const int32_t n = source.GetCount();
    // Stores of different size cannot be matched entry by entry, so the whole source is assigned;
    // this is the path on which the target changes its size.
    if (target.GetCount() != n) {
        target.Assign(source);
        return;
    }
    const uint8_t* types = source.GetTypes();
    const uint8_t* keys = source.GetBoundKeys();
    const double* lowers = source.GetLowerBounds();
    const double* uppers = source.GetUpperBounds();
    for (int32_t i = 0; i < n; ++i) {
        // Each setter is called only for an entry that differs, so a node whose bounds moved
        // little since the last copy costs mainly comparisons.
        if (target.GetTypes()[i] != types[i]) target.SetType(i, types[i]);
        if (target.GetBoundKeys()[i] != keys[i]) target.SetBoundKey(i, keys[i]);
        if (!(target.GetLowerBounds()[i] == lowers[i])) target.SetLowerBound(i, lowers[i]);
        if (!(target.GetUpperBounds()[i] == uppers[i])) target.SetUpperBound(i, uppers[i]);
    }
}

}  // namespace

int32_t TreeWorker::CutLevelOf(int32_t cuts, int32_t localCuts, bool atRoot) {
    return cutLevelOf(cuts, localCuts, atRoot);
}

// Reports an event to the user callback and returns true when the callback asks to stop. The info
// tables are refreshed first because the context hands out pointers to them. action works both
// ways: the caller's value goes in, and what the callback leaves there comes back, even when a
// stop is asked for.
bool TreeWorker::callNodeEvent(int32_t where, int32_t& action) {
    UpdateInfoTables();
    CallbackContext context;
    context.where = where;
    context.action = action;
    context.intInfo = &intInfo;
    context.dbInfo = &dbInfo;
    context.env = &env;
    context.worker = this;
    const bool stopAsked = callback(where, &context, callbackUserData) != 0;
    action = context.action;
    return stopAsked;
}

// processNodes sets running at its start and clears it only at its normal end, so an exception has
// to clear it here before it is passed on. No value is returned after RaiseGuarded, so control
// must leave through that call.
int32_t TreeWorker::ProcessNodes() {
    try {
        return processNodes();
    } catch (...) {
        running = false;
        RaiseGuarded();
    }
}

// res is the running verdict on the node: 0 while it is undecided, and a nonzero value ends the
// rounds at the next test. A branching that leaves children keeps res at 0 and ends the loop
// through finished instead.
int32_t TreeWorker::processNodes() {
    // ---- Node start -------------------------------------------------------------
    StartClock(ClockNodeLoop);
    running = true;
    branchVars.clear();
    branching.Reset();
    ownPseudoCosts.Clear();
    ownInferences.Clear();
    ownBranchLogs.Clear();
    treeLogics.Clear();
    // A dive keeps the local structures of the call before it, since they are not searched for
    // again below while diving.
    if (!diving) localLogics.Clear();
    if (!currentNode) ThrowInternalError();
    if (debugSolution) traceNodeStart();
    if (tentativeMode) ThrowInternalError();
    GetCutState().cutQueue.SetBuilt(false);

    Node* const startNode = currentNode;
    const bool atRoot = startNode->IsRoot();
    // Snapshot of the bounds as the node starts, taken before pending global changes, reduced
    // costs or propagation can tighten the local ones.
    copyBounds(nodeStartRowBounds, localRowBounds);
    copyBounds(nodeStartColBounds, localColBounds);
    // Nodes at depth 5 or more lend the worker's arrays to the propagation; at depth 0 to 4 the
    // pointers are cleared, so that none set by an earlier, deeper node stays attached.
    if (startNode->GetDepth() > 4)
        domainProp->SetCounterArrays(&rowValueMin, &rowValueMax, &colValueMin, &colValueMax);
    else
        domainProp->SetCounterArrays(nullptr, nullptr, nullptr, nullptr);
    ResetRunCounters(true);
    // Columns 0 and 2 are left out on purpose of the reset list, so their contents carry over from
    // node to node.
    for (auto& row : cutStats)
        for (int32_t s : {1, 3, 4, 5, 6, 7}) row[s] = 0;
    for (int32_t h = 0; h < kNumHeuristics; ++h) {
        heurStats[h][2] = -10000;
        for (int32_t level = 0; level < kNumHeurLevels; ++level) heurLevelStats[h][level][2] = -10000;
    }
    ++nodeStamp;

    // Per-call state.
    int32_t res = 0;
    int32_t round = 0;
    int32_t lpSolves = 0;
    int32_t branchCalls = 0;
    // Reaching the limit does not cut the loop off at once. Below the root, round 49 sets stop and
    // may still solve an LP, round 50 may still branch, and round 51 ends the node.
    const int64_t maxRounds = atRoot ? 500 : 50;
    const int32_t presolveParam = intParams.Value(VnlPrmIntMipLocalNodePresolve);
    // A positive parameter counts as level 10 at the root. A negative one still enables presolve,
    // but as its level is not above 0 it does not start pending below the root; there it runs once
    // a bound change asks for it.
    const int32_t presolveLevel = atRoot && presolveParam > 0 ? 10 : presolveParam;
    const bool presolveEnabled = presolveParam != 0;
    bool presolvePending = presolveEnabled;
    // These flags carry the work from one round to the next. An LP is solved when resolveLp is set
    // and presolvePending is not; a branching needs readyToBranch and no pending presolve. A step
    // that changes bounds or rows must set the matching flags, or the round goes on with an
    // outdated LP point.
    bool resolveLp = true;
    // Whether the LP was solved again once for an integral point the
    // incumbent check refused.
    bool refusedPointResolved = false;
    bool stop = false;
    bool readyToBranch = false;
    bool lpChangedSinceRcs = false;
    bool cutsAdded = false;
    const bool rcsNode = intParams.Value(VnlPrmIntMipReducedCostStrengthNode) == 1;
    const int32_t cutLevel =
        cutLevelOf(intParams.Value(VnlPrmIntMipCuts), intParams.Value(VnlPrmIntMipLocalNodeCuts), atRoot);
    // This is separate from cutLevel: below the root a local switch of 4 passes this test although
    // its level is 0, so the cut decisions are still asked, with level 0.
    const bool cutsEnabled =
        atRoot ? intParams.Value(VnlPrmIntMipCuts) != 0 : intParams.Value(VnlPrmIntMipLocalNodeCuts) != 0;
    bool deepPresolve = false;
    int32_t deepPresolveCount = 0;
    // The zero keeps deep presolve from being requested below the root.
    const int32_t deepPresolveMax = atRoot ? 10 : 0;
    // The variable and direction that created this node. The inference records and the branch log
    // at the node's end are booked under them, so they are fixed before any work is done.
    int32_t branchVar = -1;
    const bool branchDirection = startNode->IsDownBranch();
    double lpObjective = 0.0;
    int64_t lpIterations = 0;
    double totalFractionality = 0.0;
    // Read once, so the cutoff put into each LP request of this call comes from the incumbent at
    // node start. The prune test reads the current DbCutoff instead and sees later improvements.
    const double cutoffBase = dbStats[DbIncumbent];
    const double primalTol = dbParams.Value(VnlPrmDbSimTolPrim);
    int32_t lpTimeoutCount = 0, lpInfeasibleCount = 0, lpCutoffCount = 0;
    // What ends a stopped node: one LP solve and one branching are allowed
    // after the stop, and a stop from the user or an interrupt reads as a
    // stop rather than as trouble.
    bool userStop = false;
    // Becomes true with the first optimal LP of this call; until then the branching phase may not
    // judge the candidate lists.
    bool optimalLpSolved = false;
    int32_t lpSolvesAfterStop = 0;
    int32_t branchCallsAfterStop = 0;

    nodeSolutionPool.Clear();
    nodeDualPool.Clear();
    nodeFarkasPool.Clear();
    // Until an LP of this node is optimal, both statistics show the bound inherited from the tree.
    dbStats[11] = dbStats[12] = startNode->GetBound();

    SaveStartStatuses(rowStatus.empty() ? nullptr : rowStatus.data(), colStatus.empty() ? nullptr : colStatus.data());
    // Changes waiting from outside the node are applied first, so that the stored proofs are
    // tested against up-to-date bounds. Code 5 already proves the node infeasible and is counted
    // like an infeasible LP in the branch log.
    if (ApplyPendingGlobalChanges() == 5) {
        res = NodeInfeasible;
        lpInfeasibleCount = 1;
    } else {
        res = diving ? CheckStoredDualProofs(10, 10, true) : CheckStoredDualProofs(INT32_MAX, INT32_MAX, true);
    }
    if (!atRoot) {
        branchVar = startNode->GetBranchIndex();
        if (!startNode->HasBranchList()) {
            const BranchChange& c = startNode->GetBranchBounds();
            // The branching bounds are compared with the bounds now in force, which may have
            // tightened since the node was created. A conflict ends the node before its LP is
            // built.
            if (BranchBoundConflicts(branchVar, c.keyAfter, c.lowerAfter, c.upperAfter, primalTol))
                res = NodeInfeasible;
        } else {
            for (const BranchChange& c : startNode->GetBranchBoundList())
                if (BranchBoundConflicts(c.position, c.keyAfter, c.lowerAfter, c.upperAfter, primalTol))
                    res = NodeInfeasible;
        }
        // The flag is cleared only after a check that found nothing, so a failing check is
        // repeated at the next node that gets this far.
        if (res == 0 && crossCheckPending) {
            res = CheckLocalBoundOrder();
            if (res == 0) crossCheckPending = false;
        }
        presolvePending = presolveLevel > 0;
    }

    // Logical structures of the node.
    const MipSolution* debugForDetection = debugSolution && IsDebugSolutionActive() ? debugSolution : nullptr;
    if (debugForDetection) CheckLogicsDebug();
    // The order matters: cliques and covers must be found before they can be extended. The
    // searches run on the local bounds, which at the root are the bounds of the whole tree.
    if (atRoot) {
        Logics& L = globalLogics;
        L.FindVariableBounds(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10);
        L.FindImplications(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10);
        L.FindCliques(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10);
        L.ExtendCliques(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10,
                        primalTol);
        L.FindCovers(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10);
        L.ExtendCovers(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10,
                       primalTol);
        // A stored root solution is taken over only when it is defined and its dimensions still
        // match the model; otherwise the vectors would not line up with the rows and columns.
        if (rootSolution.GetNumRows() == numRows && rootSolution.GetNumCols() == numCols &&
            rootSolution.IsDefined()) {
            nodeSolution.CopyFrom(rootSolution, false);
            CopyNodeToLpSolution();
        }
        // treeLogics was emptied at node start, so after this merge it holds what the global
        // structures contain.
        treeLogics.Merge(globalLogics, nullptr, nullptr);
    } else if (!diving) {
        // Found under this node's bounds, these structures hold only in its subtree and therefore
        // go to localLogics, not to the global set. Covers are not searched for here.
        Logics& L = localLogics;
        L.FindVariableBounds(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10);
        L.FindImplications(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10);
        L.FindCliques(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10);
        L.ExtendCliques(&env, numRows, numCols, localRowBounds, localColBounds, colMatrix, rowMatrix, 1e-10,
                        primalTol);
    }
    if (debugForDetection) CheckLogicsDebug();
    CopyNodeToLpSolution();

    // Node presolve: cover propagation, then domain propagation with the
    // logical structures; returns the propagation code.
    const auto nodePresolve = [&](bool deep) {
        int32_t coverCount = 0;
        const int32_t p1 = PropagateCovers(coverCount, INT64_MAX);
        // The switch belongs to the shared propagation object, so the former value is put back on
        // the normal path and on the exception path alike; otherwise later propagations would run
        // with a setting they did not choose.
        const bool savedUse = domainProp->GetUseLogics();
        domainProp->SetUseLogics(true);
        int32_t c[4] = {0, 0, 0, 0};
        int32_t p = 0;
        try {
            p = PropagateNode(c[0], c[1], c[2], c[3], 0, deep);
        } catch (...) {
            domainProp->SetUseLogics(savedUse);
            throw;
        }
        domainProp->SetUseLogics(savedUse);
        // The cover result counts only when domain propagation reports nothing: with p1 = 5 and p
        // = 0 the code is 5, with p1 = 5 and p = 1 it stays 1.
        if (p == 0) p = p1;
        c[3] += coverCount;
        // Effects are credited to the branching that created the node. The root has no such
        // branching and its branchVar is -1, hence the test.
        if ((p == 1 || p == 2 || p == 3 || p == 5) && !atRoot)
            RecordInference(branchVar, branchDirection, c[0], c[1], c[2], c[3], 1, 1, false, true);
        return p;
    };
    const auto anyChange = [](const int64_t* ch) {
        int64_t sum = 0;
        for (int32_t k = 0; k < 6; ++k) sum += ch[k];
        return sum > 0;
    };

    // ---- Preparation of a node other than the root --------------------------------
    if (!atRoot && res == 0) {
        // Leaving this node's LP consistent takes a fixed order: the rows and bounds are built,
        // the edge weights loaded and the basis factored, and only then are duals and primals
        // recomputed from that factor. The objective goes to dbStats[13], the value the prune test
        // compares.
        BuildNodeLp();
        BuildNodeLp();
        ResetRefLpCutIds();
        LoadEdgeWeights();
        FactorNodeLp(false);
        RecomputeNodeLpDuals(false);
        RecomputeNodeLpPrimals(true);
        dbStats[13] = lpSolution.PrimalObjective(numLpRows + numLpCuts, numLpCols, lpRowBounds, lpColBounds,
                                                 lpObjOffset, false);
        bool runPresolve = presolveEnabled && presolvePending;
        // Reduced costs can fix or tighten something only against a finite objective limit, so an
        // incumbent or a cutoff must exist.
        if (rcsNode && (dbStats[DbIncumbent] < kNoValue || GetDbCounter(DbCutoff) < kNoValue)) {
            int64_t ch[6] = {};
            res = ReducedCostStrengthening(ch, true, true, true, true, 0.2, true, -1, -1);
            // Bounds tightened here are worth propagating even if presolve was not pending, as
            // with a negative presolve parameter; with the parameter at 0 it stays off.
            if (res == 0 && anyChange(ch)) runPresolve = presolveEnabled;
        }
        if (res == 0 && runPresolve) {
            const int32_t p = nodePresolve(false);
            if (p == 1 || p == 2 || p == 3) traceCutOff(27468, p);
            // Cleared so that round 0 can go to its LP without repeating the presolve just done.
            presolvePending = false;
            if (p == 2)
                res = NodeInfeasible;
            else if (p == 3)
                res = NodeInfeasible2;
            else if (p == 1)
                res = NodePrunedByBound;
            else if (p == 5)
                res = CheckStoredDualProofs(10, 10, true);
        }
        // Strengthening and presolve may have moved bounds since the first build, so the LP is
        // rebuilt before the rounds begin.
        BuildNodeLp();
        BuildNodeLp();
    }
    LoadEdgeWeights();

    // ---- Rounds ------------------------------------------------------------------------
    const auto pruneTest = [&] {
        // Uses the latest LP objective, so dbStats[13] must be set before the call. An objective
        // equal to the cutoff does not prune: with cutoff 100, a value of 100 stays open and
        // 100.001 is pruned. Without a cutoff nothing finite can exceed the limit. res is set here
        // but not cleared.
        if (dbStats[13] - 1e-12 > GetDbCounter(DbCutoff)) res = NodePrunedByBound;
    };
    // A heuristic call site: the outcome codes that act alike everywhere,
    // then the site's own reading of 4, 5 and 6 (a: ignore 4, b: prune test
    // else lpChangedSinceRcs, c: prune test; 5 sets presolvePending and, with
    // resolve, resolveLp; 6 prunes unless ignored). Returns the outcome.
    enum class On4 { Ignore, PruneOrChanged, Prune };
    const auto site = [&](int32_t kind, int32_t arg, On4 on4, bool presolveOn5, bool resolveOn5, bool prune6) {
        // Ending outcomes are passed on through res, so a caller has to test res after the call
        // before it goes on with the node.
        const int32_t o = RunHeuristics(kind, round, arg);
        switch (o) {
            case HeurNodeDone:
                res = NodeSolved;
                break;
            case HeurBetterIncumbent:
                if (on4 == On4::PruneOrChanged) {
                    pruneTest();
                    if (res == 0) lpChangedSinceRcs = true;
                } else if (on4 == On4::Prune) {
                    pruneTest();
                }
                break;
            case HeurBoundsChanged:
                // With presolve switched off the flag must stay clear, because nothing would clear
                // it again and it blocks both the LP solve and the branching.
                if (presolveOn5 && presolveEnabled) presolvePending = true;
                if (resolveOn5) resolveLp = true;
                break;
            case HeurCutOff:
                if (prune6) res = NodePrunedByBound;
                break;
            case HeurInfeasible:
                res = NodeInfeasible;
                break;
            case HeurTimeLimit:
                res = NodeTimeLimit;
                break;
            case HeurUserStop:
                res = NodeStopped;
                break;
            default:
                break;
        }
        return o;
    };
    const auto bestIncumbent = [&] {
        // An empty pool gives the largest double, so a first incumbent compares as an improvement
        // like any other.
        return incumbentPool.GetNumSolutions() > 0 ? incumbentPool.GetObjective(0) : kNoValue;
    };
    const auto storeOptimalLp = [&](bool full) {
        // A node's bound may not fall below the one inherited from its parent: with 12 inherited
        // and an LP value of 11.5 it stays 12. The root takes the LP value as it is.
        const double bound = atRoot ? lpObjective : std::max(startNode->GetBound(), lpObjective);
        startNode->SetBound(bound);
        const int32_t fc = static_cast<int32_t>(fracVars.size());
        startNode->SetFractionalCount(fc);
        startNode->SetFractionality(totalFractionality);
        // The first round's figures are kept apart, so that the effect of later rounds can be
        // measured against them. dbStats[11] takes the raw LP value here, while dbStats[12] takes
        // the bound after the maximum.
        if (round == 0) {
            if (atRoot) {
                counters[6] = fc;
                dbStats[3] = totalFractionality;
                dbStats[0] = lpObjective;
            }
            counters[100] = fc;
            dbStats[14] = totalFractionality;
            dbStats[11] = lpObjective;
        }
        dbStats[12] = bound;
        counters[101] = fc;
        dbStats[15] = totalFractionality;
        if (full && atRoot) {
            dbStats[1] = bound;
            counters[7] = fc;
            dbStats[4] = totalFractionality;
        }
    };

    // A verdict reached during preparation skips the rounds but still runs the node end, which
    // logs the outcome.
    bool finished = res != 0;
    while (!finished) {
        // ---- Round start ----
        if (res != 0) break;
        // The node can be marked as pruned while it is being worked on. The mark is looked at only
        // when the deterministic switch is 0, so that otherwise its moment of arrival has no
        // influence on the run.
        if (intParams.Value(VnlPrmIntMipDeterministic) == 0 && currentNode->IsPruned()) {
            res = NodeAbandoned;
            break;
        }
        if (dbParams.Value(VnlPrmDbMipTimeLimit) < kNoValue) {
            const double t = GetMipSeconds();
            dbInfo.MarkSet(VnlInfoDbMipTime).Value() = t;
            if (t > dbParams.Value(VnlPrmDbMipTimeLimit))
                res = NodeTimeLimit;
            else if (dbInfo.entries[VnlInfoDbOptTime].value > dbParams.Value(VnlPrmDbOptTimeLimit))
                res = NodeTimeLimit;
            if (res != 0) break;
        }
        // From round 1 on, the root LP is rebuilt to take in what the round before changed; round
        // 0 starts from the LP as it stands on entry.
        if (atRoot && round >= 1) {
            BuildNodeLp();
            BuildNodeLp();
        }
        // A stop does not leave at once. If readyToBranch is already set, the node may still
        // branch once, so that the finished LP work is not lost; otherwise the test below ends it.
        if (callback && callback(VnlWhereTick, callbackOwner, callbackUserData) != 0) {
            stop = userStop = true;
            resolveLp = false;
        }
        if (env.IsInterrupted()) {
            stop = userStop = true;
            resolveLp = false;
        }
        // In the last regular round presolve is dropped and one LP solve is forced if none has
        // happened since the stop, so that the closing branching has a current LP point.
        if (round + 1 >= maxRounds) {
            stop = true;
            presolvePending = false;
            resolveLp = lpSolvesAfterStop == 0;
        }
        if (lpSolves + 1 >= maxRounds || counters[99] + 1 >= INT64_MAX || counters[98] + 1 >= INT64_MAX) stop = true;
        // A stopped node that has had its last branching, or has neither an
        // LP solve nor a branching left to do, ends with what it has.
        if (stop && (branchCallsAfterStop > 0 || (!resolveLp && !readyToBranch) || round >= maxRounds + 1)) {
            // Running into a round or iteration limit is reported as trouble, while a stop from
            // the callback or an interrupt is reported as a stop.
            res = userStop ? NodeStopped : NodeTrouble;
            break;
        }
        if (stop && lpSolvesAfterStop > 0) resolveLp = false;

        // Runs only after something changed since the last strengthening, because the same LP,
        // bounds and cutoff would give the same result. Changed bounds make the LP point outdated
        // and call for another solve.
        if (rcsNode && lpChangedSinceRcs && !stop &&
            (dbStats[DbIncumbent] < kNoValue || GetDbCounter(DbCutoff) < kNoValue)) {
            int64_t ch[6] = {};
            const int32_t r = ReducedCostStrengthening(ch, true, true, true, true, 0.2, true, -1, -1);
            if (r != 0) {
                res = r;
                break;
            }
            if (anyChange(ch)) {
                if (presolveEnabled) presolvePending = true;
                resolveLp = true;
            }
        }
        lpChangedSinceRcs = false;

        // Code 0 means there is nothing left to derive, so the node may branch after its LP. Codes
        // 2 and 3 end the node. With code 5 the stored proofs are tested again first, as they may
        // refute the node without an LP, and then the LP is solved anew.
        if (presolveEnabled && presolvePending && !stop) {
            const int32_t p = nodePresolve(deepPresolve);
            counters[133] = round;
            if (p == 5) {
                const int32_t q = CheckStoredDualProofs(10, 10, true);
                if (q != 0) {
                    res = q;
                    break;
                }
            }
            if (p == 0) {
                readyToBranch = true;
            } else if (p == 2) {
                res = NodeInfeasible;
                resolveLp = false;
            } else if (p == 3) {
                res = NodeInfeasible2;
                resolveLp = false;
            } else if (p == 5) {
                resolveLp = true;
            }
            presolvePending = false;
            if (res != 0) break;
        }

        if (resolveLp && !stop) {
            // The last heuristics before the solve; kind 5 follows a cut pass and kind 0 is the
            // ordinary case. If they change bounds, presolve becomes pending again.
            site(cutsAdded ? 5 : 0, cutsAdded ? 6 : 0, On4::Ignore, true, false, true);
            if (res != 0) break;
        }

        bool toBranching = true;  // false: straight to the branching's sub-step 2
        // If the heuristics just above made presolve pending, the solve waits a round so that
        // presolve comes first; resolveLp stays set meanwhile.
        if (resolveLp && !presolvePending) {
            // ---- Node-LP solve ----
            ++lpSolves;
            if (stop) ++lpSolvesAfterStop;
            const int32_t logLevel = intParams.Value(VnlPrmIntMipLogLevel);
            const bool quiet = !(round == 0 && logLevel >= (atRoot ? 4 : 8));
            // Taken before the solve, because the solve itself can add an incumbent and the
            // comparison afterwards must notice it.
            const double incumbentBefore = bestIncumbent();
            if (cutsAdded) StartClock(6);
            // The root event is sent for the first root LP only; later root solves are announced
            // like those of any other node.
            const int32_t where = atRoot && round == 0 ? VnlWhereOptMipRootSolveStart : VnlWhereOptMipNodeOptStart;
            int32_t outcome = LpUndecided;
            NodeLpResult lr;
            bool solve = true;
            // The callback may take the place of the solve: a nonzero action becomes the LP
            // outcome and SolveNodeLp is not called. lr then keeps its initial values for the
            // steps that follow.
            if (callback) {
                int32_t action = 0;
                if (callNodeEvent(where, action)) {
                    outcome = LpUserStop;
                    solve = false;
                } else if (action != 0) {
                    outcome = action;
                    solve = false;
                }
            }
            if (solve) {
                // Bounds may have tightened since the last test, and testing a stored proof costs
                // far less than an LP. A hit ends the node without a solve.
                const int32_t q = CheckStoredDualProofs(10, 10, true);
                if (q != 0) {
                    res = q;
                    break;
                }
                SparseVector<char> keys(env, numLpCols, PoolColumns, true);
                SparseVector<double> lowers(env, numLpCols, PoolColumns, true);
                SparseVector<double> uppers(env, numLpCols, PoolColumns, true);
                // The worker now holds pointers to these three local vectors. They must be
                // detached on each way out of the solve, or the worker would keep pointers to
                // destroyed objects.
                AttachCaptureSets(&keys, &lowers, &uppers);
                captureCount = 0;
                NodeLpRequest request;
                request.iterationLimit = INT64_MAX;
                // A new solution has to beat the incumbent by more than the tolerance: with an
                // incumbent of 100 and a tolerance of 1e-6 the limit is 99.999999.
                request.cutoff = cutoffBase - primalTol;
                request.quiet = quiet;
                request.usePrimalStart = primalStartValid;
                request.useDualStart = dualStartValid;
                request.useLuStart = luStartValid;
                request.quadPrecision = false;
                request.internalFlags = true;
                request.perturbLevel = -1;
                request.shifting = true;
                request.scaling = -1;
                request.scalingHotstart = -1;
                request.retryLevel = static_cast<int32_t>(counters[44]);
                request.lpSolutionCurrent = false;
                request.heuristicTries = 5;
                request.applyWorkerCutoff = true;
                try {
                    outcome = SolveNodeLp(request, lr);
                    // Bounds captured during an optimal solve are applied, and if there were any
                    // the LP is solved a second time, since its first point ignores them. The
                    // start flags are read again because the first solve may have changed which
                    // starts are valid. lr and outcome then describe the second solve.
                    if (outcome == LpOptimal) {
                        ApplyLpBoundSets(keys, lowers, uppers, atRoot);
                        if (captureCount > 0) {
                            request.usePrimalStart = primalStartValid;
                            request.useDualStart = dualStartValid;
                            request.useLuStart = luStartValid;
                            outcome = SolveNodeLp(request, lr);
                        }
                    }
                } catch (...) {
                    AttachCaptureSets(nullptr, nullptr, nullptr);
                    throw;
                }
                AttachCaptureSets(nullptr, nullptr, nullptr);
                if (outcome == LpInfeasible || outcome == LpUnbounded || outcome == LpCutoff)
                    traceCutOff(28706, outcome);
            }
            lpObjective = lr.objective;
            lpIterations = lr.iterations;
            if (callback) {
                // The outcome is offered to the callback, which may replace it; an action left at
                // 0 keeps the solver's own outcome.
                int32_t action = outcome;
                if (callNodeEvent(VnlWhereOptMipNodeOptEnd, action))
                    outcome = LpUserStop;
                else if (action != 0)
                    outcome = action;
            }
            if (env.IsInterrupted()) stop = userStop = true;
            counters[132] = round;
            // One solve is booked under several counters. A root solve in round 2 after a cut pass
            // with 30 iterations adds 30 to counters 96, 40 and 3, to 99 and 5, and to 95, 39 and
            // 2. In round 0 the counters 94, 38 and 1 take the place of 99 and 5. Counter 99 also
            // feeds the stop test at the round start.
            const int64_t it = lpIterations;
            ++counters[104];
            dbStats[13] = lpObjective;
            if (atRoot) dbStats[2] = dbStats[7] = lpObjective;
            if (cutsAdded) {
                StopClock(6);
                counters[96] += it;
                counters[40] += it;
                if (atRoot) counters[3] += it;
            }
            if (round == 0) {
                counters[94] = it;
                counters[38] += it;
                if (atRoot) counters[1] += it;
            } else {
                counters[99] += it;
                if (atRoot) counters[5] += it;
            }
            counters[95] += it;
            counters[39] += it;
            if (atRoot) counters[2] += it;
            // One row of the root table after the first solve and after
            // each solve that follows a cut pass, so that the rounds can be
            // compared: cuts entered and left, cut rows, bound, iterations.
            if (atRoot && (round == 0 || cutsAdded) && !startNode->IsRootCopy()) {
                UpdateInfoTables();
                // Flushed, so that the row stands under the root table's
                // header and not where the worker's buffer next fills.
                env.LogEvent(2, static_cast<int32_t>(LogEventKind::MipOptimizer), 5, intParams, dbParams, intInfo,
                             dbInfo, false)
                    << "" << '\n'
                    << std::flush;
            }
            // The request is served. Whatever changes bounds, rows or cuts from here on has to
            // raise it again.
            resolveLp = false;

            if (outcome == LpUserStop) {
                res = NodeStopped;
                break;
            }
            // These counts go to the branching call and, at the end, into the branch log of the
            // variable that led to this node.
            if (outcome == LpTimeLimit || outcome == LpNumerical) ++lpTimeoutCount;
            if (outcome == LpInfeasible) ++lpInfeasibleCount;
            if (outcome == LpCutoff) ++lpCutoffCount;
            if (outcome == LpOptimal) {
                optimalLpSolved = true;
                // dbStats[13] was set from this solve just above, so the test judges the new
                // objective. A pruned node skips the collection of fractional variables.
                pruneTest();
                lpChangedSinceRcs = true;
                if (res == 0) {
                    CollectFractionals(fracVars, fracLpPositions, fracParts, fracWidths, fracScores,
                                       totalFractionality, true);
                    // With fractional variables left and an objective limit known, the new reduced
                    // costs may tighten bounds. If presolve is enabled, such a change puts the
                    // branching off until presolve has run.
                    if (!fracVars.empty() && rcsNode && !stop &&
                        (dbStats[DbIncumbent] < kNoValue || GetDbCounter(DbCutoff) < kNoValue)) {
                        int64_t ch[6] = {};
                        res = ReducedCostStrengthening(ch, true, true, true, true, 0.2, true, -1, -1);
                        if (res == 0 && anyChange(ch)) {
                            if (presolveEnabled) presolvePending = true;
                            resolveLp = true;
                            readyToBranch = false;
                        }
                        startNode->SetEstimate(dbStats[DbIncumbent]);
                        readyToBranch = !presolvePending;
                    } else {
                        readyToBranch = true;
                    }
                }
            }
            // What ends the loop after the solve.
            if (res == NodeStopped || res == NodeBranchGaveUp || res == NodeAbandoned || res == NodeInfeasible2 ||
                res == NodeTimeLimit || res == NodeTrouble)
                break;
            if (atRoot && res == NodeInfeasible) break;
            // A root that ends here still records its LP value as the final bound; the statistics
            // would otherwise show the state before this solve.
            if (atRoot && (res == NodePrunedByBound || res == NodeSolved)) {
                if (outcome == LpOptimal) storeOptimalLp(false);
                break;
            }
            // An incumbent the solve found is reported and followed by RINS
            // even when it has just ended the node.
            if (incumbentPool.GetNumSolutions() > 0 && bestIncumbent() < incumbentBefore - 1e-6)
                site(2, 6, On4::PruneOrChanged, true, false, true);
            if (res != 0) break;
            if (outcome != LpOptimal) {
                // A dual feasible point gives a valid lower bound even when the solve broke off
                // early, so the node keeps it. Without dual feasibility the objective proves
                // nothing.
                if (outcome != LpInfeasible && lr.dualFeasible)
                    startNode->SetBound(atRoot ? lpObjective : std::max(startNode->GetBound(), lpObjective));
                switch (outcome) {
                    case LpTimeLimit:
                        res = NodeTimeLimit;
                        break;
                    case LpNumerical:
                        res = NodeTrouble;
                        break;
                    case LpInfeasible:
                        res = NodeInfeasible;
                        break;
                    case LpUnbounded:
                        res = NodeInfeasible2;
                        break;
                    case LpCutoff:
                        res = NodePrunedByBound;
                        break;
                    case LpIterationLimit:
                        res = NodeIterationLimit;
                        break;
                    default:
                        // Reached by an outcome outside the listed ones, for example an unknown
                        // code a callback put in place of the solver's own.
                        ThrowInternalError();
                }
                break;
            }
            storeOptimalLp(true);
            if (atRoot) {
                // The latest optimal root point is kept for later use. A root copy keeps its edge
                // weights to itself and does not overwrite those in branchCut.
                rootSolution.CopyFrom(nodeSolution, false);
                StoreEdgeWeights();
                if (!startNode->IsRootCopy() && branchCut)
                    branchCut->StoreRootEdgeWeights(edgeWeights.data(), static_cast<int64_t>(edgeWeights.size()));
            }
            if (!stop) site(cutsAdded ? 6 : 1, 6, On4::PruneOrChanged, true, true, true);
            // Cleared only now, because the clock, the counters and the kind of the heuristic
            // calls above depend on whether this solve followed a cut pass.
            if (cutsAdded) {
                counters[139] = counters[101];
                dbStats[19] = dbStats[12];
                UpdateCutActivity();
                cutsAdded = false;
            }
            if (res != 0) break;
            // Cuts need a fractional point that is still current, so a pending solve or presolve
            // comes first. After two branching calls at this node no further cuts are tried.
            if (!fracVars.empty() && branchCalls < 2 && !resolveLp && !presolvePending && !stop && cutsEnabled) {
                // Up to two passes of separation or filtering; a second one
                // only when the first one's filtering asks to separate.
                bool separateNext = false;
                bool filterNext = false;
                uint8_t removeOnly = 0;
                // For example, pass 0 is told to filter only, and FilterCuts answers
                // CutsStopCutting: separateNext is set and pass 1 runs the separation. Without
                // that answer the loop ends after pass 0.
                for (int32_t pass = 0; pass < 2 && res == 0; ++pass) {
                    if (DecideFirstCutRound(round, cutLevel) == 6) separateNext = true;
                    int32_t c2 = 0;
                    if (!filterNext) {
                        c2 = DecideNextCutRound(round, cutLevel, &removeOnly);
                        if (c2 == 5) filterNext = true;
                    }
                    if (separateNext || c2 == 6) {
                        site(7, 6, On4::Prune, true, true, true);
                        if (res != 0) break;
                        const int32_t sep = RunCutRound(round, cutLevel);
                        switch (sep) {
                            case CutsOtherChange:
                                if (presolveEnabled) presolvePending = true;
                                resolveLp = true;
                                readyToBranch = false;
                                break;
                            // New cuts sit in the pools and are not yet in the LP, so the
                            // filtering step of the same pass follows.
                            case CutsAddedToPools:
                            case 5:
                                filterNext = true;
                                break;
                            case CutsLpChanged:
                                // Deep presolve is asked for at the root when the LP changed and
                                // counters[102] is a multiple of 5, with at most ten requests per
                                // call.
                                if (atRoot && presolveEnabled && counters[102] % 5 == 0 &&
                                    deepPresolveCount < deepPresolveMax) {
                                    deepPresolve = true;
                                    ++deepPresolveCount;
                                }
                                cutsAdded = true;
                                resolveLp = true;
                                readyToBranch = false;
                                break;
                            case CutsInfeasible:
                                res = NodeInfeasible;
                                break;
                            case CutsStop:
                                res = NodeStopped;
                                break;
                            default:
                                break;
                        }
                        if (res != 0) break;
                        site(8, 0, On4::Prune, true, true, true);
                        separateNext = false;
                        if (res != 0) break;
                    } else if (!filterNext) {
                        break;
                    }
                    if (filterNext) {
                        site(9, 6, On4::Prune, true, true, true);
                        if (res != 0) break;
                        // removeOnly holds what DecideNextCutRound wrote through its pointer
                        // earlier in this pass.
                        const int32_t t = FilterCuts(round, removeOnly != 0);
                        filterNext = false;
                        if (t == CutsLpChanged) {
                            cutsAdded = true;
                            resolveLp = true;
                            readyToBranch = false;
                        } else if (t == CutsStopCutting) {
                            separateNext = true;
                        }
                        site(10, 0, On4::Prune, false, true, true);
                        if (res != 0) break;
                    }
                    if (!separateNext) break;
                }
                if (res != 0) break;
            }
            // If another solve or presolve is due, the current point is about to be replaced, so
            // neither its integrality nor its statistics are judged now.
            toBranching = !(resolveLp || presolvePending);
        }

        // ---- Branching phase ----
        if (toBranching) {
            if (!optimalLpSolved) {
                // No LP was solved at this node in this call: the candidate
                // lists belong to another solve and prove nothing.
                if (stop) {
                    res = NodeStopped;
                    break;
                }
            } else {
                const int32_t fc = static_cast<int32_t>(fracVars.size());
                startNode->SetFractionalCount(fc);
                startNode->SetFractionality(totalFractionality);
                if (fc == 0) {
                    const double before = bestIncumbent();
                    // With no fractional variable left the LP point is itself a candidate
                    // solution. The return value matters, because the pool may refuse the point.
                    const bool kept = AddSolution(nodeSolution, 0, lpObjective, true, false, true, true);
                    if (incumbentPool.GetNumSolutions() > 0 && bestIncumbent() + 1e-6 < before) {
                        site(2, 6, On4::PruneOrChanged, true, false, true);
                        if (res != 0) break;
                    }
                    // The node is solved by its LP point only when that point
                    // became an incumbent or one as good exists (within the
                    // margin the driver prunes by). A point the re-check
                    // refused proves nothing about the node: an LP point
                    // older than the bounds in force (a column left above a
                    // bound that reduced costs tightened), an activity off
                    // its bounds by more than the tolerance, an integer off
                    // its grid by more than the primal tolerance though
                    // within the integrality one. The LP is solved once
                    // more; refused again, the node's bound stays open as a
                    // node in numerical trouble.
                    const double cutoff = GetDbCounter(DbCutoff);
                    // Example with a tolerance of 1e-6: cutoff 1000 gives max(1e-7, 1e-6) = 1e-6,
                    // and cutoff 10 gives max(1e-7, 1e-8) = 1e-7. The relative part takes over for
                    // large objectives.
                    const double margin = std::max(0.1 * dbParams.Value(VnlPrmDbSimTolPrim), 1e-9 * std::fabs(cutoff));
                    if (kept || lpObjective >= cutoff - margin) {
                        res = NodeSolved;
                    } else if (!refusedPointResolved) {
                        // Remembered for the rest of the call, so a second refusal cannot start an
                        // endless chain of solves.
                        refusedPointResolved = true;
                        resolveLp = true;
                        readyToBranch = false;
                    } else {
                        res = NodeTrouble;
                    }
                }
                dbStats[12] = startNode->GetBound();
                counters[101] = fc;
                dbStats[15] = totalFractionality;
                if (atRoot) {
                    dbStats[1] = startNode->GetBound();
                    counters[7] = fc;
                    dbStats[4] = totalFractionality;
                }
                if (res != 0) break;
            }
        }
        bool branchNow = readyToBranch;
        if (branchNow && !stop) {
            const int32_t o = site(3, 6, On4::Prune, true, true, true);
            // Changed bounds make the fractional point outdated, so the branching is called off
            // and the flags set by the call lead to presolve or a new solve in the next round.
            if (o == HeurBoundsChanged) {
                readyToBranch = false;
                branchNow = false;
            }
            if (res != 0) break;
        }
        // Without strengthening at nodes, a branching right after an optimal LP waits one round:
        // the next round start clears lpChangedSinceRcs, readyToBranch is still set, and the
        // branching then goes ahead unless something else intervenes.
        if (branchNow && (presolvePending || (lpChangedSinceRcs && !rcsNode))) branchNow = false;
        if (branchNow) {
            if (atRoot) rootSolution.CopyFrom(nodeSolution, false);
            int64_t iterations = 0;
            bool propagateInBranching = true;
            int32_t code = 0;
            bool called = false;
            if (!stop) {
                readyToBranch = false;
                int32_t coverCount = 0;
                const int32_t q = PropagateCovers(coverCount, INT64_MAX);
                // The cover result is translated into Branch's codes so that one switch serves
                // both: 5 stays 5 and returns to presolve, 2 becomes 7 (infeasible), 1 becomes 6
                // (pruned by bound). Branch is called only if 0 remains.
                code = q == 5 ? 5 : q == 2 ? 7 : q == 1 ? 6 : 0;
                // Propagation inside the branching gets more selective as rounds go by: rounds 0
                // to 3 need level 2, later ones level 6. A root with presolve on has level 10 and
                // keeps it throughout.
                propagateInBranching = round <= 3 ? presolveLevel >= 2 : presolveLevel >= 6;
            } else {
                propagateInBranching = false;
            }
            if (code == 0) {
                if (stop) ++branchCallsAfterStop;
                code = Branch(fracVars, fracParts, fracWidths, fracScores, totalFractionality, iterations,
                              lpTimeoutCount, lpInfeasibleCount, lpCutoffCount, 0, propagateInBranching, stop,
                              branchCalls, 6);
                called = true;
                // Iterations spent in branching join the totals 95 and 39 that the node's own LP
                // solves use. Counter 98 is one of those checked for the stop at the round start.
                for (int32_t c : {98, 42, 95, 39}) counters[c] += iterations;
                dbStats[12] = startNode->GetBound();
                if (atRoot) {
                    counters[4] += iterations;
                    counters[2] += iterations;
                    dbStats[1] = startNode->GetBound();
                }
                ++branchCalls;
            }
            (void)called;
            bool endAfterJ = false;
            // A decision that leaves no child has decided nothing.
            if (code == 0 && branching.GetNumChildren() == 0) code = 10;
            switch (code) {
                case 0:
                    CollectChildren();
                    finished = true;
                    break;
                case 1:
                    res = NodeStopped;
                    break;
                case 2:
                    res = NodeTimeLimit;
                    break;
                case 3:
                    res = NodeBranchGaveUp;
                    break;
                case 4:
                    res = NodeAbandoned;
                    break;
                case 6:
                    res = NodePrunedByBound;
                    break;
                case 7:
                    res = NodeInfeasible;
                    break;
                case 9:
                    res = NodeSolvedByBranching;
                    break;
                case 5:
                    // The branching found something short of a decision, so the node returns to
                    // presolve and its LP before it tries again.
                    resolveLp = true;
                    if (presolveEnabled) presolvePending = true;
                    break;
                // Unlike the other ending codes, 8 and 11 still pass through the heuristics at the
                // end of the round before the node ends.
                case 8:
                    res = NodeInfeasible2;
                    endAfterJ = true;
                    break;
                case 11:
                    res = NodeTrouble;
                    endAfterJ = true;
                    break;
                default:
                    break;
            }
            readyToBranch = false;
            if (finished) break;
            if (res != 0 && !endAfterJ) break;
        }
        if (!stop) {
            // The heuristics may overwrite a verdict from the branching with one of their own;
            // without one, the earlier verdict stands. A HeurCutOff is ignored at this call,
            // unlike at the earlier ones.
            const int32_t saved = res;
            site(4, 6, On4::Prune, true, true, false);
            if (saved != 0 && res == 0) res = saved;
            if (res != 0) break;
        }
        if (res != 0) break;
        ++round;
    }

    // ---- Node end ------------------------------------------------------------------------
    if (!atRoot) {
        if (startNode->IsDownBranch())
            ownBranchLogs.UpdateDown(branchVar, 1, lpTimeoutCount, lpInfeasibleCount, lpCutoffCount, 0, 1.0);
        else
            ownBranchLogs.UpdateUp(branchVar, 1, lpTimeoutCount, lpInfeasibleCount, lpCutoffCount, 0, 1.0);
    }
    const int32_t outcomeType = NodeTypeOfResult(res);
    // A negative type marks a result that has no outcome class and is not recorded.
    if (outcomeType >= 0) RecordNodeOutcome(outcomeType);
    running = false;
    result = res;
    if (debugSolution) traceNodeEnd(res);
    PurgeDualPools();
    // The last LP solution gets a final heuristic try, for an infeasible node only if it carries a
    // ray. The verdict is already fixed at this point, so a solution found here does not change
    // the code returned.
    if (res == NodeInfeasible && lpSolution.HasRay())
        TryLpSolutionHeuristic(lpSolution, 18, 0.0, true, true, true);
    else if (res == NodeBranched)
        TryLpSolutionHeuristic(lpSolution, 17, 0.0, true, true, true);
    if (debugSolution) checkIncumbentPoolDebug();
    StopClock(ClockNodeLoop);
    return res;
}

}  // namespace mipsolver
