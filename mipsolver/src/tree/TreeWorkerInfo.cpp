// What callbacks see of the worker: its information tables brought up to
// date from its counters, and the heuristic dispatch with its follow-up
// (improvement messages at the root and the improved-solution callback).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>

#include "model/Exc.h"
#include "model/LogEvent.h"
#include "heuristic/RootHeuristics.h"
#include "heuristic/SubMipHeuristic.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

// Refreshes intInfo and dbInfo for the callbacks; RunHeuristics calls it right before handing out
// pointers to both tables, so a callback reads current numbers. It needs a current node and throws
// without one.
void TreeWorker::UpdateInfoTables() {
    if (!currentNode) ThrowInternalError();
    // These items report the worker's counter plus its base value, so counters[72] = 40 with
    // baseCounters[72] = 100 shows as 140. The items of kOwn skip the base.
    const auto total = [&](int32_t i) { return counters[i] + baseCounters[i]; };
    const auto setInt = [&](int32_t item, int64_t v) { intInfo.MarkSet(item).Value() = v; };
    const auto setDb = [&](int32_t item, double v) { dbInfo.MarkSet(item).Value() = v; };
    struct Pair {
        int32_t item, counter;
    };
    static constexpr Pair kTotals[] = {
        {VnlInfoIntMipNodesLeaf, 67},         {VnlInfoIntMipNodesSolved, 72},
        {VnlInfoIntMipNodesSolvedLP, 79},     {VnlInfoIntMipTreeMaxDepth, 78},
        {VnlInfoIntMipSimIter, 39},           {VnlInfoIntMipSimPumpIter, 43},
        {VnlInfoIntSimLexIter, 41},           {VnlInfoIntMipHeurSimIter, 56},
        {VnlInfoIntMipHeurDivingSimIter, 57}, {VnlInfoIntMipHeurSubMipping, 58},
        {VnlInfoIntMipHeurSubMippingSimIter, 59}, {VnlInfoIntMipHeurSubMippingNodes, 60},
        {VnlInfoIntMipNumStrongFixes, 47},    {VnlInfoIntMipNumStrongNewBnd, 48},
        {VnlInfoIntMipNumStrongTightBnd, 49}, {VnlInfoIntMipNumDomFixes, 50},
        {VnlInfoIntMipNumDomNewBnd, 51},      {VnlInfoIntMipNumDomTightBnd, 52},
        {VnlInfoIntMipNumRCFixes, 53},        {VnlInfoIntMipNumRCNewBnd, 54},
        {VnlInfoIntMipNumRCTightBnd, 55},
    };
    // The cut items take the counters as listed, not in family order; slot
    // 111 has no name.
    static constexpr Pair kOwn[] = {
        {VnlInfoIntMipNodes, 66},
        {VnlInfoIntMipTreeCurMaxDepth, 73},
        {VnlInfoIntMipRootSimIter, 2},
        {VnlInfoIntMipRootSimPumpIter, 5},
        {VnlInfoIntMipRootInitialNumInf, 6},
        {VnlInfoIntMipRootFinalNumInf, 7},
        {VnlInfoIntMipRootCutImpliedBound, 11},
        {VnlInfoIntMipRootCutUser, 12},
        {VnlInfoIntMipRootCutImpliedSlackBound, 13},
        {VnlInfoIntMipRootCutGomory, 14},
        {VnlInfoIntMipRootCutGomoryFractional, 15},
        {VnlInfoIntMipRootCutMir, 16},
        {VnlInfoIntMipRootCutTwoMir, 17},
        {VnlInfoIntMipRootCutTightCoeff, 18},
        {VnlInfoIntMipRootCutKnapsackCoverCuts, 19},
        {VnlInfoIntMipRootCutClique, 20},
        {VnlInfoIntMipRootCutFlowCover, 21},
        {VnlInfoIntMipRootCutZeroHalf, 22},
        {111, 23},
        {VnlInfoIntMipNodeCutDantzig, 24},
        {VnlInfoIntMipNodeCutImpliedBound, 25},
        {VnlInfoIntMipNodeCutTightCoeff, 26},
        {VnlInfoIntMipNodeCutTwoMir, 27},
        {VnlInfoIntMipNodeCutFlowCover, 28},
        {VnlInfoIntMipNodeCutMir, 29},
        {VnlInfoIntMipNodeCutGomory, 30},
        {VnlInfoIntMipNodeCutUser, 31},
        {VnlInfoIntMipNodeNumCuts, 32},
        {VnlInfoIntMipNodeCutKnapsackCoverCuts, 33},
        {VnlInfoIntMipNodeCutZeroHalf, 34},
        {VnlInfoIntMipNodeCutClique, 35},
        {VnlInfoIntMipNodeCutImpliedSlackBound, 36},
        {VnlInfoIntMipRootCutDantzig, 37},
        {VnlInfoIntMipSubMipCurrentLevel, 121},
        {VnlInfoIntMipNumSol, 74},
        {VnlInfoIntMipNumSolInPool, 75},
        {VnlInfoIntMipCutsAddedRound, 134},
        {VnlInfoIntMipCutsRemovedRound, 135},
    };
    for (const Pair& p : kTotals) setInt(p.item, total(p.counter));
    for (const Pair& p : kOwn) setInt(p.item, counters[p.counter]);
    // At the root the number is the LP's present cut count; below it the value comes from
    // counters[10], because numLpCuts then describes another node's LP.
    setInt(VnlInfoIntMipRootNumCuts, currentNode->IsRoot() ? numLpCuts : counters[10]);
    setInt(VnlInfoIntMipCurrentNode, currentNode->GetNumber());
    setInt(VnlInfoIntMipCurrentWorker, index);
    // The pool test guards GetWhere(0), which needs an entry. With no accepted solution or an
    // empty pool the item is 0.
    setInt(VnlInfoIntMipIntBestFound,
           counters[74] < 1 || incumbentPool.GetNumSolutions() == 0 ? 0 : incumbentPool.GetWhere(0));

    const bool maximise = intParams.Value(VnlPrmIntObjSense) == VnlObjSenseMax;
    const double scale = dbStats[16] != 0.0 ? dbStats[16] : 1.0;
    // The worker minimises internally, so a maximisation has its sign turned back, and the scale
    // is divided out. With scale 2, an internal -10 is shown as 5 when maximising and as -5 when
    // minimising. A stored scale of 0 counts as 1, which keeps the division defined.
    const auto user = [&](double v) { return maximise ? -v / scale : v / scale; };
    setDb(VnlInfoDbMipRootInitialSumInf, dbStats[3]);
    setDb(VnlInfoDbMipRootFinalSumInf, dbStats[4]);
    setDb(VnlInfoDbMipRootInitialBound, user(dbStats[0]));
    setDb(VnlInfoDbMipRootFinalBound, user(dbStats[1]));
    const double bound = user(dbStats[7]);
    setDb(VnlInfoDbMipBoundLP, bound);
    // AddSolution raises counters[74] whenever the pool keeps a solution, so this asks whether an
    // incumbent value exists to report.
    if (counters[74] > 0) {
        setInt(VnlInfoIntMipSolSta, VnlSolStatIntFeas);
        setInt(VnlInfoIntMipIntFeas, 1);
        const double incumbent = user(dbStats[DbIncumbent]);
        setDb(VnlInfoDbMipBoundInt, incumbent);
        // The difference is taken after conversion to user values, so its order depends on the
        // sense: the bound lies above the incumbent when maximising and below it when minimising.
        const double d = maximise ? bound - incumbent : incumbent - bound;
        // A percentage of the larger magnitude. Minimising with incumbent 100 and bound 90 gives
        // 10 * 100 / 100 = 10. A bound that has passed the incumbent gives 0, and the 1e-6 floor
        // avoids dividing by zero when both values are 0.
        setDb(VnlInfoDbMipGapRel,
              std::max(d, 0.0) * 100.0 / std::max({std::fabs(incumbent), std::fabs(bound), 1e-6}));
    } else {
        setInt(VnlInfoIntMipSolSta, 0);
        setInt(VnlInfoIntMipIntFeas, 0);
        setDb(VnlInfoDbMipGapAbs, DBL_MAX);
        setDb(VnlInfoDbMipGapRel, DBL_MAX);
        // Without an incumbent the integer bound is the worst value for the sense, so any finite
        // solution improves on it.
        setDb(VnlInfoDbMipBoundInt, maximise ? -DBL_MAX : DBL_MAX);
    }
}

// ---- Heuristic dispatch --------------------------------------------------------

// The root battery is with the heuristics (TreeWorkerHeuristics.cpp). RINS
// follows a new incumbent of most sources: not its own results, nor the
// pair-shift improvements of one, and an integral strong-branching child
// only for the first few runs below the root.
int32_t TreeWorker::RunNodeRins(int32_t round, int32_t level) {
    // The origin of the best solution decides below whether to run, so an empty pool is a caller's
    // error. RunHeuristics gets here after an improvement, or for kind 2.
    if (incumbentPool.GetNumSolutions() == 0) ThrowInternalError();
    const int32_t origin = incumbentPool.GetWhere(0);
    bool run = false;
    switch (origin) {
        case 0: case 2: case 3: case 4: case 6: case 9: case 12: case 13: case 15:
            run = true;
            break;
        case 1:
            // Origin 1 runs without limit at the root; elsewhere it stops once the run statistic
            // reaches 10.
            run = heurStats[kRinsNodeKind][4] < 10 || IsAtRoot();
            break;
        default:
            break;
    }
    if (!run) return HeurNothing;
    // The limit grows with counters[1] but stays at 100 or more: a value of 1 gives 100, a value
    // of 40 gives 2000.
    const int64_t iterations = std::max<int64_t>(50 * counters[1], 100);
    const int32_t r =
        RunRins(*this, kRinsNodeKind, round, level, 0.7, 0.7, 0.7, DBL_MAX, iterations, 1000, 100);
    // The caller learns of a better incumbent or of a code from HeurCutOff to HeurUserStop. Other
    // results are folded into HeurNothing.
    return r == HeurBetterIncumbent || (r >= HeurCutOff && r <= HeurUserStop) ? r : HeurNothing;
}

// The floor of 100 applies before the factor 30, so the limit is at least 3000; counters[1] = 250
// gives 7500. Results are filtered as in RunNodeRins.
int32_t TreeWorker::RunNodeSins(int32_t round, int32_t level) {
    StartClock(14);
    const int32_t r = RunSins(*this, round, level, std::max<int64_t>(counters[1], 100) * 30, 1000, 100);
    StopClock(14);
    return r == HeurBetterIncumbent || (r >= HeurCutOff && r <= HeurUserStop) ? r : HeurNothing;
}

// Runs the heuristic chosen by kind, then compares the pool's best objective with the one at
// entry. An improvement can bring a log message, a follow-up RINS and the callback, in that order.
int32_t TreeWorker::RunHeuristics(int32_t kind, int32_t round, int32_t level) {
    StartClock(ClockHeuristics);
    // An empty pool counts as DBL_MAX, so a first solution passes the improvement tests below.
    const auto best = [&] { return incumbentPool.GetNumSolutions() > 0 ? incumbentPool.GetObjective(0) : DBL_MAX; };
    const double before = best();
    // Returns true when the callback asks to stop, with outcome set to 9. Otherwise it returns
    // false, though for kinds other than 2 a nonzero context.result has replaced outcome. Callers
    // test that a callback is set first.
    const auto betterEvent = [&](int32_t& outcome) {
        UpdateInfoTables();
        CallbackContext context;
        context.where = VnlWhereOptMipBetterIntSolFound;
        context.intInfo = &intInfo;
        context.dbInfo = &dbInfo;
        context.env = &env;
        context.worker = this;
        if (callback(VnlWhereOptMipBetterIntSolFound, &context, callbackUserData) != 0) return (outcome = 9), true;
        if (kind == 2) {
            if (context.result == 9) return (outcome = 9), true;
        } else if (context.result != 0) {
            outcome = context.result;
        }
        return false;
    };
    int32_t outcome = HeurNothing;
    switch (kind) {
        case 1:
        case 6:
            outcome = RunRootHeuristics(round, level);
            break;
        case 2:
            // For kind 2 the callback comes before the search, and a stop request skips RINS.
            // Without a stop, outcome is overwritten by the RINS result.
            if (!callback || !betterEvent(outcome)) outcome = RunNodeRins(round, level);
            break;
        case 3:
            outcome = RunNodeSins(round, level);
            break;
        case 10:
            outcome = RunIdleHeuristic(*this, round, level);
            break;
        default:
            break;
    }
    const bool atRoot = currentNode && currentNode->IsRoot() && !currentNode->IsRootCopy();
    const bool maximise = intParams.Value(VnlPrmIntObjSense) == VnlObjSenseMax;
    const double scale = dbStats[16] != 0.0 ? dbStats[16] : 1.0;
    const auto message = [&](double b) {
        if (intParams.Value(VnlPrmIntMipLogLevel) <= 8) return;
        lpEnv.Log(1, 11) << "Heuristics found a new incumbent with objective " << std::scientific
                         << std::setprecision(7) << std::setw(14) << (maximise ? -b / scale : b / scale) << '\n'
                         << std::flush;
    };
    // Holds the objective last reported, so the second message needs a further gain. From 120 to
    // 100 logs 100; RINS then reaching 95 logs 95, while RINS finding nothing logs no more.
    double logged = before;
    if (atRoot && best() < before - 1e-6) {
        logged = best();
        message(logged);
    }
    const bool rootDone = currentNode && currentNode->IsRoot() && (outcome == 1 || outcome == 6);
    // The improvement test stands before the call because RunNodeRins throws on an empty pool. Of
    // its result only a cutoff changes outcome; a better solution shows through best().
    if (kind != 2 && !rootDone && best() < before - 1e-6 && RunNodeRins(round, level) == HeurCutOff)
        outcome = HeurCutOff;
    if (atRoot && best() < logged - 1e-6) message(best());
    // Kind 2 already had its callback above. The others get one call after the follow-up, so it
    // sees the final incumbent, and its answer may still change outcome.
    if (kind != 2 && callback && best() < before - 1e-6) betterEvent(outcome);
    StopClock(ClockHeuristics);
    return outcome;
}

}  // namespace mipsolver
