// The branch-and-cut run: set-up, the main loop of dispatch and collection
// with its stop rules, and the end of the run.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <new>
#include <ostream>

#include "matrix/Matrix.h"
#include "mip/BranchCut.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "solution/MipSolutionPool.h"
#include "tree/Node.h"
#include "tree/NodeQueue.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/branchcut";
// The module of the MIP optimizer in log lines.
constexpr int32_t kMipModule = 11;

// The progress-line intervals by log level: iterations, nodes.
void progressIntervals(int32_t level, int64_t size, int64_t& v, int64_t& u) {
    // Both tables are indexed by level minus one, and a higher level means shorter intervals and
    // more lines. Levels outside 1 to 10 get 500 iterations and 300 nodes.
    static constexpr int64_t kIters[] = {4000, 2000, 1000, 800, 500, 200, 100, 50, 10, 1};
    static constexpr int64_t kNodes[] = {1000, 800, 600, 400, 300, 100, 50, 20, 10, 1};
    if (level >= 1 && level <= 10) {
        v = kIters[level - 1];
        u = kNodes[level - 1];
    } else {
        v = 500;
        u = 300;
    }
    // Small problems iterate quickly, so up to level 6 their iteration interval is stretched:
    // level 4 with 500 rows and columns gives 800 * 50 = 40000 iterations. The node interval is
    // not scaled.
    if (level >= 1 && level <= 6) {
        if (size < 1000)
            v *= 50;
        else if (size < 10000)
            v *= 20;
        else if (size < 50000)
            v *= 10;
    }
}

// Rethrows the exception in flight to find its type, so it may be called only inside a catch
// handler; without an active exception the bare throw ends the program.
int32_t codeOfCurrentException() {
    try {
        throw;
    } catch (const Exc& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return VnlRetSpace;
    } catch (...) {
        return VnlRetPosBug;
    }
}

}  // namespace

int32_t BranchCut::callCallback(int32_t where, void* data) {
    // Without a callback the answer is 0, which callers take as permission to go on; other values
    // stop the run.
    return callback_ ? callback_(where, data, callbackOwner_) : 0;
}

bool BranchCut::tick() {
    // The callback is asked first, and the interrupt flag is read only if it lets the run
    // continue. True makes runLoop stop with the user termination code.
    if (callCallback(VnlWhereTick, callbackData_) != 0) return true;
    return env_.IsInterrupted();
}

void BranchCut::logInfo(const char* text) {
    log_->Log(VnlStrInfo, kMipModule) << text << '\n' << std::flush;
}

void BranchCut::logEvent(int32_t where, bool quiet) {
    // The event is passed to the log even when quiet is set; only the end of the line and the
    // flush are left out.
    std::ostream& line = log_->LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::MipOptimizer), where, prmInt_,
                                        prmDb_, *infoInt_, *infoDb_, quiet);
    if (!quiet) line << "" << '\n' << std::flush;
}

void BranchCut::logModuleEvent(int32_t where, bool quiet) {
    logEvent(where, quiet || prmInt_.Value(VnlPrmIntLogNoModuleMessage) != 0);
}

void BranchCut::countSetup() {
    int64_t integers = 0, binaries = 0;
    const uint8_t* types = colData_->GetTypes();
    for (int32_t j = 0; j < cols_; ++j) {
        if (IsIntegerType(types[j])) ++integers;
        if (types[j] == VnlVarTypeBin) ++binaries;
    }
    infoInt_->MarkSet(VnlInfoIntOptSizeCons).Value() = rows_;
    infoInt_->MarkSet(VnlInfoIntOptSizeVars).Value() = cols_;
    infoInt_->MarkSet(VnlInfoIntOptSizeAnz).Value() = matrix_->GetNumNonzeros();
    infoInt_->MarkSet(VnlInfoIntOptSizeInt).Value() = integers;
    infoInt_->MarkSet(VnlInfoIntOptSizeBin).Value() = binaries;
}

void BranchCut::Run() {
    // Prepares the statistics, parameters, workers and root node, then hands over to runLoop,
    // which also writes the end of the run. Limits and tolerances are copied into members here, so
    // later changes to those parameters do not affect the run.
    if (!hasProblem()) ThrowInternalError();
    Guarded([&] {
        // ---- Set-up ----
        runClock_.Restart();
        // The part of the earlier MIP time that the log's clock does not cover: 12 seconds before
        // and 5 on the clock carry 7 over. The difference is cut at zero, so the total cannot be
        // reduced by it.
        carriedMipTime_ = std::max(0.0, stats_.PrevMipTime() - log_->ElapsedSeconds(VnlInfoDbMipTime));
        countSetup();
        stats_.Db(MipStatistics::kDbBestBound) = -1e30;
        if (debugSolution_)
            log_->LogAt(VnlStrDebug, kMipModule, kFile, __LINE__) << "Debug sol in branch and cut initial : " << '\n'
                                                                  << std::flush;
        localPresolve_ = prmInt_.Value(VnlPrmIntMipLocalNodePresolve) != 0;
        pendingPropagation_ = false;
        numHoles_ = 0;
        holeBound_ = DBL_MAX;
        numericalNode_ = -1;
        logModuleEvent(VnlWhereOptMipBranchCutStart, restartCount_ != 0);
        // An incumbent value without a solution in the pool is dropped. Keeping it would prune
        // nodes against a solution that the run could not return.
        if (stats_.Db(MipStatistics::kDbIncumbent) < DBL_MAX && primalPool_->GetNumSolutions() == 0)
            SetDbStat(MipStatistics::kDbIncumbent, DBL_MAX);
        const double scale = stats_.Db(MipStatistics::kDbObjectiveFactor);
        const bool maximise = prmInt_.Value(VnlPrmIntObjSense) == 1;
        const double c = prmDb_.Value(VnlPrmDbMipCutOff);
        // A cutoff of magnitude 1e50 or more stands for none.
        if (std::fabs(c) < 1e50) {
            // Turns the user's cutoff into the internal minimisation: for a maximisation with
            // cutoff 30 and factor 2 the stored value is -60.
            SetDbStat(MipStatistics::kDbCutOff, scale * (maximise ? -c : c));
            // The cutoff reaches the propagation as its incumbent limit
            // (set with the statistic), which keeps the solutions at the
            // cutoff; as the objective limit it would also cut off those.
            if (stats_.Db(MipStatistics::kDbCutOff) < stats_.Db(MipStatistics::kDbIncumbent) && localPresolve_)
                pendingPropagation_ = true;
        } else {
            SetDbStat(MipStatistics::kDbCutOff, DBL_MAX);
        }
        AdoptPoolIncumbent();
        // The feasibility focus replaces only settings left on automatic. It has to come before
        // the general default below, which turns a remaining automatic node selection into the
        // adaptive one and would leave the focus nothing to replace.
        if (prmInt_.Value(VnlPrmIntMipFeasFocus) == 1) {
            if (prmInt_.Value(VnlPrmIntMipNodeSelect) == VnlMipNodeAuto)
                prmInt_.Entry(VnlPrmIntMipNodeSelect).value = VnlMipNodeDepthFirst;
            if (prmInt_.Value(VnlPrmIntMipNodeChildSelect) == VnlMipNodeChildAuto)
                prmInt_.Entry(VnlPrmIntMipNodeChildSelect).value = VnlMipNodeChildGuided;
        }
        if (prmInt_.Value(VnlPrmIntMipNodeSelect) == VnlMipNodeAuto)
            prmInt_.Entry(VnlPrmIntMipNodeSelect).value = VnlMipNodeAdaptive;
        tolAbsGap_ = prmDb_.Value(VnlPrmDbMipTolAbsGap);
        tolRelGap_ = prmDb_.Value(VnlPrmDbMipTolRelGap);
        maxSimIter_ = prmInt_.Value(VnlPrmIntMipMaxSimIter);
        maxNodes_ = prmInt_.Value(VnlPrmIntMipMaxNodes);
        threads_ = prmInt_.Value(VnlPrmIntNumThreads);
        if (threads_ == 0) {
            log_->Log(VnlStrWarning, kMipModule)
                << "MIPSolver could not detect number of available cores, defaulting to one" << '\n'
                << std::flush;
            threads_ = 1;
        }
        if (restartCount_ == 0)
            log_->Log(VnlStrInfo, kMipModule) << "Using " << 1 << " treeworker in branch and cut" << '\n'
                                              << std::flush;
        if (primalPool_->GetNumSolutions() > 0)
            log_->Log(VnlStrInfo, kMipModule) << "Reusing " << primalPool_->GetNumSolutions()
                                              << " integer solution(s) in branch and cut" << '\n'
                                              << std::flush;
        if (infeasiblePool_->GetNumSolutions() > 0)
            log_->Log(VnlStrInfo, kMipModule) << "Saving " << infeasiblePool_->GetNumSolutions()
                                              << " infeasible solution(s) in branch and cut" << '\n'
                                              << std::flush;
        if (prmInt_.Value(VnlPrmIntLogNoModuleMessage) == 0 && prmInt_.Value(VnlPrmIntMipLogLevel) > 2) {
            const std::array<int64_t, 7> counts = storeCounts();
            static constexpr const char* kLabels[7] = {
                " - Primal Solutions      : ", " - Dual Solutions        : ", " - Dual farkas rays      : ",
                " - Covers                : ", " - Cliques               : ", " - Implications          : ",
                " - Variable bounds       : "};
            if (std::any_of(std::begin(counts), std::end(counts), [](int64_t c) { return c > 0; })) {
                logInfo("Branch and cut initial   : ");
                for (int32_t k = 0; k < 7; ++k)
                    if (counts[k] > 0) log_->Log(VnlStrInfo, kMipModule) << kLabels[k] << counts[k] << '\n' << std::flush;
            }
        }
        if (prmInt_.Value(VnlPrmIntMipParallelRootSolve) == 1) {
            const int32_t rootThreads = prmInt_.Value(VnlPrmIntNumRootThreads);
            // A parameter of 0 takes all threads, other values are capped by them: with 8 threads,
            // 0 gives 8, 3 gives 3 and 12 gives 8.
            rootWorkers_ = rootThreads == 0 ? threads_ : std::min(threads_, rootThreads);
            log_->Log(VnlStrInfo, kMipModule) << "Using " << rootWorkers_
                                              << " treeworker(s) in root solves branch and cut" << '\n'
                                              << std::flush;
        }
        prmInt_.Entry(VnlPrmIntNumRootThreads).value = rootWorkers_;
        // At least one worker is created, even when rootWorkers_ is 0.
        CreateWorkers(std::max(1, rootWorkers_));

        // The node manager supplies raw memory only; Node::Init turns it into the root node. The
        // workers receive the root as their subtree before the tree does.
        Node* raw = env_.GetMemory()->Manager().Allocate<Node>(1, kFile, __LINE__, MemModuleMipTree);
        root_ = Node::Init(raw, &env_, 0, VnlNodeTypeLeaf, nullptr, DBL_MAX, 1);
        // The objective of the debug solution including the offset. updateDebugActive compares it
        // with new incumbents.
        double debugObjective = objOffset_;
        if (debugSolution_)
            for (int32_t j = 0; j < cols_; ++j) debugObjective += colData_->GetCosts()[j] * debugSolution_->GetXxConst()[j];
        debugObjective_ = debugObjective;
        debugActive_ = debugSolution_ != nullptr;
        for (int64_t i = 0; i < tree_->GetNumWorkers(); ++i) {
            TreeWorker* w = tree_->GetWorker(i);
            w->SetSubtreeRoot(root_);
            if (debugSolution_) w->SetDebugSolution(debugSolution_, debugObjective);
        }
        tree_->SetRoot(root_);

        logLevel_ = prmInt_.Value(VnlPrmIntMipLogLevel);
        // No node has been dispatched yet, and a negative value keeps the restart test in runLoop
        // switched off until one has.
        lastDispatched_ = -1;
        // Integer columns not fixed at the start, counted the way countUnfixedIntegers does it.
        // restartWanted divides the later count by this one.
        initialUnfixed_ = 0;
        for (int32_t j = 0; j < cols_; ++j)
            if (globalCols_.GetBoundKeys()[j] != VnlBndFx && IsIntegerType(globalCols_.GetTypes()[j]))
                ++initialUnfixed_;
        if (debugSolution_) {
            log_->LogAt(VnlStrDebug, kMipModule, kFile, __LINE__) << "U0 Start initial test" << '\n' << std::flush;
            // Starting bounds that already exclude the debug solution end the run here, before any
            // node is solved.
            if (!CheckDebugSolution()) ThrowInternalError();
            log_->LogAt(VnlStrDebug, kMipModule, kFile, __LINE__) << "U0 End initial test" << '\n' << std::flush;
        }

        // ---- Main loop and end ----
        bool infeasibleOrUnbounded = false;
        try {
            runLoop(infeasibleOrUnbounded);
        } catch (...) {
            // The code is read first, while the original exception is the current one. The
            // clean-up steps below have handlers of their own, so a second failure in them cannot
            // replace the first.
            const int32_t code = codeOfCurrentException();
            try {
                StopWorkers();
            } catch (...) {
            }
            try {
                if (!restartFlag_) {
                    logEvent(VnlWhereOptMipLog, false);
                    logEvent(VnlWhereOptMipStatus, false);
                }
                logModuleEvent(VnlWhereOptMipBranchCutEnd, restartFlag_);
            } catch (...) {
            }
            // Stored before the rethrow, so the code of the failure is available even though the
            // exception goes on to the caller.
            returnCode_ = code;
            throw;
        }
    });
}

void BranchCut::prepareWorker(TreeWorker& w) {
    // The worker's counters go to the driver and are reset before the driver's totals come back
    // in. Without the reset in between the same work would be added twice.
    w.SendStatistics(*this, true);
    w.SendClockTimes(*this);
    w.ResetRunCounters(false);
    // The worker's own MIP clock runs since the solve started; the base is
    // what earlier solves carried in beyond it.
    SetRunTimes(GetTimeInfo(VnlInfoDbMipBranchCutTime, false), carriedMipTime_);
    w.ReceiveDriverStatistics(*this);
    ExportStatistics(w.GetIntInfoTable(), w.GetDbInfoTable());
    tree_->ApplyWorkerActivities(&w, &rootSolution_);
    // A maximum of -DBL_MAX or a minimum of DBL_MAX means that no value has been seen yet, and
    // such limits are skipped. Known ones widen the worker's range, one call for each end.
    for (int32_t i = 0; i < rows_; ++i) {
        const auto k = static_cast<size_t>(i);
        if (rowMax_[k] > -DBL_MAX) w.WidenRowValueRange(i, rowMax_[k]);
        if (rowMin_[k] < DBL_MAX) w.WidenRowValueRange(i, rowMin_[k]);
    }
    for (int32_t j = 0; j < cols_; ++j) {
        const auto k = static_cast<size_t>(j);
        if (colMax_[k] > -DBL_MAX) w.WidenColValueRange(j, colMax_[k]);
        if (colMin_[k] < DBL_MAX) w.WidenColValueRange(j, colMin_[k]);
    }
}

void BranchCut::logProgress(int64_t pass) {
    if (logLevel_ <= 0) return;
    int64_t v = 0, u = 0;
    progressIntervals(logLevel_, static_cast<int64_t>(rows_) + cols_, v, u);
    const bool havePool = primalPool_->GetNumSolutions() > 0;
    // The sequence number tells a new best solution from the one already reported, even if their
    // objectives are equal.
    const uint64_t best = havePool ? primalPool_->GetSequenceNumber(0) : 0;
    const bool bestChanged = havePool && (!lastLineHasBest_ || best != lastLineBest_);
    const int64_t nodes = infoInt_->entries[VnlInfoIntMipNodes].value;
    const int64_t iters = infoInt_->entries[VnlInfoIntMipSimIter].value;
    // The first pass writes nothing. After it a line appears if none was written yet, if the best
    // solution changed, or if more nodes or iterations than the interval have gone by since the
    // last line.
    if (pass > 0 && (!lineWritten_ || bestChanged || nodes - lastLineNodes_ > u || iters - lastLineIters_ > v)) {
        lineWritten_ = true;
        lastLineNodes_ = nodes;
        lastLineIters_ = iters;
        if (havePool) {
            lastLineBest_ = best;
            lastLineHasBest_ = true;
        }
        logEvent(bestChanged ? VnlWhereOptMipBetterIntSolFound : VnlWhereOptMipLog, false);
    }
}

// Returns when the loop ends; the end of the run is written here as well.
void BranchCut::runLoop(bool& infeasibleOrUnbounded) {
    // The stop code: 0 lets the loop go on, other values end it. A pass gives an idle worker a
    // node and then collects a finished one, and the ways out by break all lead to endRun. An
    // exception bypasses endRun and is handled in Run.
    int32_t s = 0;
    int64_t pass = 0;
    const double t = prmDb_.Value(VnlPrmDbSimTolPrim);
    // Internal objectives are scaled by this factor; the absolute gap is divided by it before it
    // meets the user's tolerance.
    const double f = stats_.Db(MipStatistics::kDbObjectiveFactor);
    const bool maximise = prmInt_.Value(VnlPrmIntObjSense) == 1;
    for (;;) {
        // 15: leave the loop?
        if (s != 0 || restartFlag_) break;
        if (debugActive_) {
            updateDebugActive(stats_.Db(MipStatistics::kDbIncumbent));
            if (debugActive_ && !CheckDebugSolution()) ThrowInternalError();
        }
        // Valid for one pass: set when a node that had been put back is dispatched, and read when
        // its result is collected further down.
        bool retry = false;
        if (tick()) {
            s = VnlRetUserTerm;
            break;
        }
        if (rootClosed()) break;
        bool dispatched = false;
        // 16, 17: dispatch unless a finished worker waits.
        if (!HasFinishedWorker()) {
            TreeWorker* w = FindIdleWorker(false);
            if (w) {
                // Worker activity, pools and statistics are brought up to date in this order
                // before the stop tests, which read the exported information table and would
                // otherwise judge old counts.
                ApplyWorkerActivity(w->GetIndex());
                SyncPoolsToWorker(*w);
                ExportStatistics(*infoInt_, *infoDb_);
                // 18: stop tests.
                const auto info = [&](int32_t item) { return infoInt_->entries[item].value; };
                // The node and iteration limits come first. The gap, stall and solution-count
                // tests are reached only when neither limit is hit.
                if (info(VnlInfoIntMipNodesSolved) >= maxNodes_) {
                    s = VnlRetMaxNodes;
                } else if (info(VnlInfoIntMipSimIter) >= maxSimIter_) {
                    s = VnlRetSimIterLimit;
                } else {
                    const int64_t found = GetIntStat(MipStatistics::kIntSolutionsFound, false);
                    const int64_t processed = processedNodes();
                    const int64_t stall = prmInt_.Value(VnlPrmIntMipStallLimit);
                    if (found > 0) {
                        // The count of processed nodes at which the best solution was found, or 0
                        // with an empty pool. The stall limit counts from there: found at node
                        // 1000 with a limit of 4000, the search stops at 5000.
                        const int64_t stamp = primalPool_->GetNumSolutions() > 0 ? primalPool_->GetStamp(0) : 0;
                        // The tests run in a fixed order and the first that holds sets the code.
                        // The relative gap is a percentage, so its tolerance is multiplied by 100:
                        // 0.0001 stops at 0.01 per cent.
                        if (processed - stamp >= stall)
                            s = VnlRetMaxNodes;
                        else if (AbsoluteGap(false, 0.0) / f <= tolAbsGap_)
                            s = VnlRetMipGap;
                        else if (RelativeGap(false, 0.0) <= 100.0 * tolRelGap_)
                            s = VnlRetMipGap;
                        else if (found >= prmInt_.Value(VnlPrmIntMipSolStopNum))
                            s = VnlRetMipMaxNumSol;
                    } else if (processed >= stall) {
                        // Without any solution the stall limit counts from the first node and
                        // reports the same code as the node limit.
                        s = VnlRetMaxNodes;
                    }
                }
                // The user's objective cuts need an integer solution and depend on the sense: a
                // maximisation stops once its value reaches the upper cut, a minimisation once it
                // falls to the lower one.
                if (s == 0 && info(VnlInfoIntMipIntFeas) == 1) {
                    const double x = infoDb_->entries[VnlInfoDbMipBoundInt].value;
                    if (maximise && x >= prmDb_.Value(VnlPrmDbMipObjUpCut)) {
                        logInfo("Mixed integer optimizer stopped due to upper objective cut");
                        s = VnlRetObjLimit;
                    } else if (!maximise && prmDb_.Value(VnlPrmDbMipObjLoCut) >= x) {
                        logInfo("Mixed integer optimizer stopped due to lower objective cut");
                        s = VnlRetObjLimit;
                    }
                }
                // Set-up requests this propagation when the cutoff lies below the incumbent.
                // Results 1, 2 and 3 close the whole tree. Result 5 means the bounds moved enough
                // for a forced strengthening, which re-solves the root LP before it uses the
                // reduced costs.
                if (s == 0 && pendingPropagation_) {
                    const int32_t r = PropagateGlobal();
                    uint8_t prune = 0;
                    bool unbounded = false;
                    if (r == 2) prune = VnlNodeTypePruneInf;
                    if (r == 3) {
                        prune = VnlNodeTypePruneInf;
                        unbounded = true;
                    }
                    if (r == 1) prune = VnlNodeTypePruneCutOff;
                    if (r == 5 && prmInt_.Value(VnlPrmIntMipReducedCostStrengthRoot) == 1)
                        strengthenAtRoot(s, prune, unbounded, true);
                    // Pruning the root closes the search, so no node is dispatched in this pass
                    // and the loop leaves at its next start. An error code from the strengthening
                    // prevents the pruning.
                    if (s == 0 && prune != 0) {
                        if (!tree_->GetRoot()->IsPruned()) tree_->PruneSubtree(tree_->GetRoot(), prune);
                        if (unbounded) infeasibleOrUnbounded = true;
                        SetFinalStatus(unbounded);
                    }
                    pendingPropagation_ = false;
                }
                if (s == 0) logProgress(pass);
                if (s == 0) {
                    // The MIP time and the time of the whole optimizer have separate limits. Both
                    // values come from the export above, so the check happens once per dispatch
                    // and not while a node is being solved.
                    if (infoDb_->entries[VnlInfoDbMipTime].value > prmDb_.Value(VnlPrmDbMipTimeLimit)) {
                        logInfo("Aborting mixed integer optimizer due to time limit reached");
                        s = VnlRetTimeLimit;
                    } else if (infoDb_->entries[VnlInfoDbOptTime].value > prmDb_.Value(VnlPrmDbOptTimeLimit)) {
                        logInfo("Aborting mixed integer optimizer due to optimizer maximum time limit reached");
                        s = VnlRetTimeLimit;
                    }
                }
                // Asked again because the propagation above may have closed the root in this same
                // pass.
                if (s == 0 && !rootClosed()) {
                    // 19, 20: the worker selects its next node.
                    prepareWorker(*w);
                    Node* node = w->SelectNextNode(false);
                    // Three outcomes: the worker has no node, the run restarts, or the node is
                    // taken. A restart is considered only for a node other than the root, and only
                    // right after node number 0 or with fewer than 20 nodes processed and a
                    // relative gap above 10 per cent.
                    if (!node) {
                        slots_[static_cast<size_t>(w->GetIndex())].state = WorkerState::NoWork;
                    } else if (lastDispatched_ >= 0 && !node->IsRoot() &&
                               (lastDispatched_ == 0 ||
                                (processedNodes() < 20 && RelativeGap(false, 0.0) > 10.0)) &&
                               restartWanted()) {
                        // 21: the root reduced the problem enough to start
                        // again on the reduced one.
                        logInfo("Restarting branch and cut optimizer due to reductions");
                        // The flag ends the loop at the start of the next pass. Clearing node
                        // keeps the selected one from being run, and it stays in its queue.
                        restartFlag_ = true;
                        node = nullptr;
                    } else {
                        // 21: the node is taken. Whether it was put back is
                        // read before it becomes busy.
                        retry = node->IsHeld();
                        // A pending request marks the next node other than the root. When its
                        // result is collected, it is treated as numerical whatever the worker
                        // reports.
                        if (numericalNodePending_ && !node->IsRoot()) {
                            numericalNodePending_ = false;
                            numericalNode_ = node->GetNumber();
                        }
                        lastDispatched_ = node->GetNumber();
                        tree_->AnnounceNodeTaken(node);
                        // Only a node without children can be solved; one that has been branched
                        // on already would get a second set.
                        if (!node->HasNoChildren()) ThrowInternalError();
                        if (!node->IsFakeRoot()) node->SetStatus(VnlNodeTypeProcess);
                        RemoveNodeFromQueues(node);
                    }
                    // 22
                    if (tick()) s = VnlRetUserTerm;
                    if (s == 0 && node) {
                        // 23: run the node.
                        w->InstallNode(node, true);
                        w->ReceiveDriverStatistics(*this);
                        const bool atRoot = node->IsRoot();
                        if (atRoot && logLevel_ > 0) {
                            // Exported before the event, because both the log line and the
                            // callback read the information tables.
                            ExportStatistics(*infoInt_, *infoDb_);
                            logEvent(VnlWhereOptMipRootSolveStart, false);
                            if (callCallback(VnlWhereOptMipRootSolveStart, callbackData_) != 0) s = VnlRetUserTerm;
                        }
                        if (s == 0) {
                            w->SetCounter(44, retry ? 10 : atRoot ? 8 : 6);
                            infoInt_->MarkSet(VnlInfoIntMipCurrentNode).Value() = node->GetNumber();
                            if (callback_) {
                                ExportStatistics(*infoInt_, *infoDb_);
                                if (callCallback(VnlWhereOptMipNodeProcessStart, callbackData_) != 0)
                                    s = VnlRetUserTerm;
                            }
                        }
                        if (s == 0) {
                            // The flag records that work was handed out, so finding no finished
                            // worker below is not taken for a deadlock.
                            RunWorker(w);
                            dispatched = true;
                        }
                    }
                }
            }
        }
        // 24: collect.
        if (tick()) {
            // A worker that has finished still holds solutions and counters nobody has collected.
            // They are saved before the loop is left, or an incumbent found just before the stop
            // would be lost.
            s = VnlRetUserTerm;
            if (TreeWorker* stopped = FindFinishedWorker()) keepStoppedWork(*stopped);
            break;
        }
        TreeWorker* done = FindFinishedWorker();
        if (!done) {
            if (!dispatched && s == 0 && !restartFlag_ && !rootClosed()) {
                // Nothing to run and nothing to collect while nodes are open:
                // the queue and the tree disagree.
                ThrowInternalError();
            }
            ++pass;
            continue;
        }
        int32_t r = GetWorkerResult(done);
        if (numericalNode_ >= 0 && done->GetCurrentNode() && done->GetCurrentNode()->GetNumber() == numericalNode_)
            r = ResultNumerical;
        // 25
        if (callback_) {
            ExportStatistics(*infoInt_, *infoDb_);
            ExportStatistics(done->GetIntInfoTable(), done->GetDbInfoTable());
            NodeEndInfo end;
            end.intInfo = &done->GetIntInfoTable();
            end.dbInfo = &done->GetDbInfoTable();
            end.driver = this;
            end.driverAgain = this;
            end.worker = done;
            if (callCallback(VnlWhereOptMipNodeProcessEnd, &end) != 0) {
                s = VnlRetUserTerm;
                break;
            }
            // A reply ends the loop without setting s, so the return code is the one that the
            // final status produces. A nonzero return of the callback, tested above, reports a
            // user termination instead.
            if (end.reply != 0) break;
        }
        // 26: close the run.
        done->StoreNodeLpState(r);
        // Gives back the threads this worker occupied. Clearing the done flag next marks its
        // result as taken, so that the same run is not collected again.
        threadsInUse_ -= done->GetIntParams().Value(VnlPrmIntNumThreads);
        slots_[static_cast<size_t>(done->GetIndex())].done.store(false);
        Node* n = done->GetCurrentNode();
        if (!n) ThrowInternalError();
        MergeValueRanges(*done);
        // Again counters are sent first and reset afterwards, so the work of this node joins the
        // run's totals once.
        done->SendStatistics(*this, false);
        done->SendClockTimes(*this);
        done->ResetRunCounters(false);
        SyncPoolsToWorker(*done);
        // 27: the root's result.
        if (n->IsRoot()) {
            // A solution whose size does not match the problem is not adopted, and rootSolution_
            // then keeps its previous content.
            const MipSolution& ns = done->GetNodeSolution();
            if (ns.GetNumRows() == rows_ && ns.GetNumCols() == cols_) {
                rootSolution_.CopyFrom(ns, false);
                rootSolutionSet_ = true;
            }
            for (int64_t i = 0; i < tree_->GetNumWorkers(); ++i) ApplyWorkerActivity(static_cast<int32_t>(i));
            // Comes before the adoption: bounds strengthened with an incumbent found at the root
            // may rightly exclude the debug solution, and the checks must be off by then.
            if (done->GetNodeSolutionPool().GetNumSolutions() > 0)
                updateDebugActive(done->GetNodeSolutionPool().GetObjective(0));
            AdoptRootResult(*done);
            if (logLevel_ > 0) {
                ExportStatistics(*infoInt_, *infoDb_);
                logEvent(VnlWhereOptMipRootSolveEnd, false);
                if (callCallback(VnlWhereOptMipRootSolveEnd, callbackData_) != 0) {
                    s = VnlRetUserTerm;
                    break;
                }
            }
        }
        // 28: act on the result.
        if (!n->IsPruned()) {
            // The switch below only records decisions in these members. They are carried out after
            // the new incumbents are in, so they must be reset for each result.
            nodePrune_ = 0;
            rootPrune_ = 0;
            putBack_ = false;
            tree_->UpdateNodeBound(n, n->GetBound());
            // At this point the root is the only node solved, so its bound is the bound of the
            // whole problem.
            if (n->IsRoot()) stats_.Db(MipStatistics::kDbBestBound) = n->GetBound();
            switch (r) {
                case ResultBranched:
                    AddIntStat(50, 1);
                    // Each branching entry of the worker gives one child. The parent becomes a
                    // fork only after they are all in the tree.
                    for (int32_t k = 0; k < done->GetNumBranchVars(); ++k) {
                        Node* child = tree_->CreateChild(done, n, done->GetBranchVar(k));
                        child->SetStatus(VnlNodeTypeLeaf);
                    }
                    n->SetStatus(VnlNodeTypeFork);
                    break;
                case ResultStop:
                    s = VnlRetUserTerm;
                    break;
                case 2:
                case 3:
                    break;
                case ResultCutOff:
                    AddIntStat(48, 1);
                    nodePrune_ = VnlNodeTypePruneCutOff;
                    break;
                case ResultInfeasible:
                    AddIntStat(49, 1);
                    nodePrune_ = VnlNodeTypePruneInf;
                    break;
                case ResultInteger:
                case ResultIntegerByBranching:
                    AddIntStat(50, 1);
                    // Only the closing of the node is noted here; the solution itself reaches the
                    // pool through takeNewIncumbents.
                    nodePrune_ = VnlNodeTypePruneInt;
                    break;
                case ResultInfeasibleOrUnbounded:
                    // The verdict concerns the problem and not just this node, so the root is
                    // pruned as well.
                    nodePrune_ = VnlNodeTypePruneInf;
                    rootPrune_ = VnlNodeTypePruneInf;
                    infeasibleOrUnbounded = true;
                    break;
                case ResultIterationLimit:
                    s = VnlRetSimIterLimit;
                    break;
                case ResultTimeLimit:
                    s = VnlRetTimeLimit;
                    break;
                case ResultNumerical:
                case ResultDelayed:
                    // Without a solved root there is no tree to continue on, so trouble there ends
                    // the run.
                    if (n->IsRoot()) {
                        s = VnlRetNumerical;
                    } else if (retry) {
                        // Still in trouble on its retry: the node is dropped
                        // and the search goes on; its parent's bound stays in
                        // the best bound as a hole in the proof, so that a
                        // closed tree proves optimality (or infeasibility)
                        // only when no hole could beat the incumbent.
                        const Node* parent = n->GetParent();
                        // The parent's bound also holds for the dropped node. The hole takes the
                        // smallest value: with an earlier hole at 11, a node bound of 12 and a
                        // parent bound of 10 it becomes 10.
                        const double parentBound = parent ? parent->GetBound() : n->GetBound();
                        holeBound_ = std::min({holeBound_, n->GetBound(), parentBound});
                        ++numHoles_;
                        nodePrune_ = VnlNodeTypePrune;
                        logInfo("Dropped a node still in numerical trouble on its retry; "
                                "its bound stays in the best bound");
                    } else {
                        // On its first trouble the node goes back into a queue. When it is
                        // dispatched again IsHeld marks it as a retry, and a second failure leads
                        // to the branch above.
                        if (r == ResultNumerical)
                            tree_->RequeueNumerical(n);
                        else
                            tree_->RequeueDelayed(n);
                        AddIntStat(51, 1);
                        n->SetStatus(r == ResultNumerical ? VnlNodeTypeNumerical : VnlNodeTypeDelay);
                        // Tells the steps after the switch that the node is still open on purpose,
                        // which exempts it from the busy check.
                        putBack_ = true;
                    }
                    break;
                default:
                    ThrowInternalError();
            }
            HarvestDualSolutions(*done);
            PruneStaleDualSolutions();
            if (!n->IsPruned()) takeNewIncumbents(*done, t, s, infeasibleOrUnbounded);
            // These three stops leave at once: the recorded prunings are not applied and the node
            // stays open, since it was not finished.
            if (s == VnlRetUserTerm || s == VnlRetTimeLimit || s == VnlRetSimIterLimit) break;
            if (s == 0) {
                // Taking the incumbents may have pruned the node already, hence the second test. A
                // node that was not put back must have left the busy state by now, as a fork or
                // pruned.
                if (nodePrune_ != 0 && !n->IsPruned()) tree_->PruneSubtree(n, nodePrune_);
                if (!putBack_ && n->IsBusy()) ThrowInternalError();
                if (rootPrune_ != 0 && !tree_->GetRoot()->IsPruned()) tree_->PruneSubtree(tree_->GetRoot(), rootPrune_);
                // The tree no longer contains dropped nodes, so their bound is mixed in here. A
                // tree bound of 15 with a hole at 10 may claim no more than 10.
                if (!rootClosed() && boundWithHoles(tree_->GetGlobalBound()) != stats_.Db(MipStatistics::kDbBestBound))
                    stats_.Db(MipStatistics::kDbBestBound) = boundWithHoles(tree_->GetGlobalBound());
            }
        }
        // 29
        if (!rootClosed())
            ApplyIdleWorkerActivities();
        else
            StopWorkers();
        // 30
        if (tick() || r == ResultStop) {
            // Reached after the result has been worked in fully, so nothing of this node is lost
            // by the stop.
            s = VnlRetUserTerm;
            break;
        }
        ++pass;
    }
    endRun(s, infeasibleOrUnbounded);
}

void BranchCut::takeNewIncumbents(TreeWorker& w, double t, int32_t& s, bool& infeasibleOrUnbounded) {
    MipSolutionPool& found = w.GetNodeSolutionPool();
    const int32_t n = found.GetNumSolutions();
    if (n == 0) return;
    // The first solution of the worker's pool supplies the new incumbent value, and the tree is
    // pruned with it before the solutions move to the driver's pool.
    const double b = found.GetObjective(0);
    // Read before the statistic is overwritten; the test for a real improvement further down needs
    // the old value.
    const double old = stats_.Db(MipStatistics::kDbIncumbent);
    updateDebugActive(b);
    if (old > b) SetDbStat(MipStatistics::kDbIncumbent, b);
    if (!rootClosed()) {
        const int64_t alive = tree_->GetNumAliveNodes();
        // The limit lies a tenth of the tolerance below the new value, so nodes that could at best
        // equal the incumbent are closed too. The drop in living nodes is added to the counter
        // that cut-off results also use.
        tree_->PruneByBound(b - 0.1 * t, t);
        AddIntStat(48, alive - tree_->GetNumAliveNodes());
    }
    // Improvements within the tolerance are not worth the strengthening, and a root closed by the
    // pruning above has nothing left to tighten.
    if (!rootClosed() && old > b + t && prmInt_.Value(VnlPrmIntMipReducedCostStrengthRoot) == 1)
        // A new incumbent tightens from the root LP as it stands: a forced
        // call would only re-solve an LP the incumbent does not change.
        strengthenAtRoot(s, rootPrune_, infeasibleOrUnbounded, false);
    if (tree_->GetIncumbentValue() > b) tree_->SetIncumbentValue(b);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t origin = found.GetWhere(k);
        // Solutions are counted by origin: 0 and 1 have a counter each, all others share the
        // third.
        AddIntStat(origin == 0 ? 62 : origin == 1 ? 63 : 64, 1);
        // The statuses are adjusted on a copy, which leaves the worker's pool as it was. User
        // data, stamp and origin travel with the solution.
        MipSolution copy(*found.GetSolution(k));
        AdjustSolutionStatuses(copy);
        primalPool_->Insert(copy, *rowData_, *colData_, objOffset_, found.GetUserData(k), found.GetStamp(k), origin,
                            true);
    }
}

void BranchCut::keepStoppedWork(TreeWorker& w) {
    // Its counters (the solutions it found, the root's bounds) join the
    // run's, and the incumbents go to the pool as the collection takes them,
    // without the pruning and strengthening that would work on after the stop.
    w.SendStatistics(*this, false);
    // Sending and then resetting follows the order of the normal collection, so a later collection
    // of this worker could not count the same work again.
    w.SendClockTimes(*this);
    w.ResetRunCounters(false);
    MipSolutionPool& found = w.GetNodeSolutionPool();
    const int32_t n = found.GetNumSolutions();
    if (n > 0) {
        const double b = found.GetObjective(0);
        updateDebugActive(b);
        // Both incumbent values move only downwards, so a worker's solution that is worse than the
        // present one still enters the pool without loosening the limit.
        if (stats_.Db(MipStatistics::kDbIncumbent) > b) SetDbStat(MipStatistics::kDbIncumbent, b);
        if (tree_->GetIncumbentValue() > b) tree_->SetIncumbentValue(b);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t origin = found.GetWhere(k);
            AddIntStat(origin == 0 ? 62 : origin == 1 ? 63 : 64, 1);
            MipSolution copy(*found.GetSolution(k));
            AdjustSolutionStatuses(copy);
            primalPool_->Insert(copy, *rowData_, *colData_, objOffset_, found.GetUserData(k), found.GetStamp(k),
                                origin, true);
        }
    }
    // The root's node holds the bound of its last solved LP (cuts included),
    // a bound of the whole problem; the best bound is still the root's
    // initial one until the root's result is taken.
    const Node* node = w.GetCurrentNode();
    // The best bound is only raised. It starts at -1e30, so a stop during the root can still
    // report the bound of the root LP and a finite gap.
    if (node && node->IsRoot() && !node->IsPruned() && node->GetBound() > stats_.Db(MipStatistics::kDbBestBound))
        stats_.Db(MipStatistics::kDbBestBound) = node->GetBound();
}

// Closes a run that ended without an exception. Workers stop first, so that the exported figures
// and the final status are taken from a search at rest.
void BranchCut::endRun(int32_t s, bool infeasibleOrUnbounded) {
    // 33
    StopWorkers();
    ExportStatistics(*infoInt_, *infoDb_);
    SetFinalStatus(infeasibleOrUnbounded);
    // A stop code takes precedence over the return code left by the final status; with s at 0 that
    // code stands.
    if (s != 0) returnCode_ = s;
    // After a restart decision the search goes on in another run, so the closing lines of the
    // whole solve are not written yet.
    if (!restartFlag_) {
        logEvent(VnlWhereOptMipLog, false);
        logEvent(VnlWhereOptMipStatus, false);
    }
    // 34
    if (returnCode_ == VnlRetMaxNodes) {
        // Stops by the stall limit carry the same code and produce this message as well.
        logInfo("Mixed integer optimizer stopped due to maximum node limit");
    } else if (returnCode_ == VnlRetMipGap) {
        const double f = stats_.Db(MipStatistics::kDbObjectiveFactor);
        // The code does not say which tolerance was met, so both gaps are computed again. The
        // absolute one is tested first, as in runLoop, and is the one reported when both hold.
        if (tolAbsGap_ >= AbsoluteGap(false, 0.0) / f)
            logInfo("Mixed integer optimizer stopped due to absolute gap limit");
        else if (100.0 * tolRelGap_ >= RelativeGap(false, 0.0))
            logInfo("Mixed integer optimizer stopped due to relative gap limit");
    }
    // 35, 36
    if (prmInt_.Value(VnlPrmIntLogNoModuleMessage) == 0 && logLevel_ > 2) {
        const std::array<int64_t, 7> counts = storeCounts();
        static constexpr const char* kLabels[7] = {" - Primal Solutions  : ", " - Dual Solutions    : ",
                                                   " - Dual farkas rays  : ", " - Covers            : ",
                                                   " - Cliques           : ", " - Implications      : ",
                                                   " - Variable bounds   : "};
        if (std::any_of(std::begin(counts), std::end(counts), [](int64_t c) { return c > 0; })) {
            logInfo("Branch and cut end   : ");
            for (int32_t k = 0; k < 7; ++k)
                if (counts[k] > 0) log_->Log(VnlStrInfo, kMipModule) << kLabels[k] << counts[k] << '\n' << std::flush;
        }
    }
    logModuleEvent(VnlWhereOptMipBranchCutEnd, restartFlag_);
}

std::array<int64_t, 7> BranchCut::storeCounts() const {
    // The order is tied to the label tables in Run and endRun: position 3, for example, is the
    // number of covers and must meet the label for covers. A change here has to be made in both
    // tables.
    return {primalPool_->GetNumSolutions(),          dualPool_->GetNumSolutions(),
            farkasPool_->GetNumSolutions(),          logics_.GetCoverGraph().GetNumCovers(),
            logics_.GetCliqueGraph().GetNumCovers(), logics_.NumImplications(),
            logics_.NumVariableBounds()};
}

}  // namespace mipsolver
