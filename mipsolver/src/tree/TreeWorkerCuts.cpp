// Cut rounds of the tree worker: the separators in their fixed order, the
// admission of the cuts they find into the pools and the worker's registry,
// the debug-solution test of a cut, the unit solve with the node LP factor,
// and the decisions of the node loop on when to separate and when to filter.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "cuts/CutDelivery.h"
#include "cuts/FlowCoverSeparator.h"
#include "cuts/KnapsackCoverSeparator.h"
#include "cuts/SeparatorContext.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "numeric/Numeric.h"
#include "tree/TreeWorker.h"
#include "tree/TreeWorkerCuts.h"

namespace mipsolver {

namespace {

// Runs separators one after another, stores what they find in a global and a local cut pool, and
// decides from shared counters whether another round follows. RunCutRound clears a tally before
// each separator, and AdmitCut fills it while registering a cut under a fresh id. The id sets, the
// pools and the queue live in TreeWorkerCutState, which the separators reach through its access
// object. The two Decide methods read counters that RunCutRound writes, such as the number of
// rounds and the last pass, so the counter indices have to agree between them.
constexpr const char* kFile = "src/tree/treeworkercuts";
// Absolute slack on the activity of the debug solution: with an upper bound of 5, an activity of
// 5.0000005 passes and 5.00001 is reported.
constexpr double kDebugCutTolerance = 1e-6;

}  // namespace

// The two pools are built on poolEnv, while the id sets, maps and work arrays take their memory
// from the manager of env. The work arrays get at least one element, so a model without columns
// still has valid storage.
TreeWorkerCutState::TreeWorkerCutState(TreeWorker& worker, Env& env, Env& poolEnv, int32_t numRows,
                                       int32_t numCols, int32_t rowCapacity)
    : access(worker, *this),
      cutPool(&poolEnv, 0, numCols),
      localCutPool(&poolEnv, 1, numCols),
      cutQueue(access),
      activeCutIds(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      parkedCutIds(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      lpCutAdmitted(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      offLpCuts(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      nodeNewCuts(MemStl<std::pair<const uint64_t, int32_t>>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      nodeCutsEntered(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      nodeCutsLeft(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      lpCutSlot(MemStl<std::pair<const uint64_t, int32_t>>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      lpCutRecords(MemStl<LpCutRecord>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      freeCutSlots(env, rowCapacity, PoolRows, true),
      pendingLpCuts(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      exportCutIds(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      exportCutIds2(MemStl<uint64_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      cutMatrix(&env, MemModuleMipCuts),
      indices(static_cast<size_t>(std::max(numCols, 1)), 0,
              MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      values(static_cast<size_t>(std::max(numCols, 1)), 0.0,
             MemStl<double>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      deleteGlobal(MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      deleteLocal(MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)) {
    // Only the rows beyond the model's own can hold cuts: a capacity of 120 with 100 rows reserves
    // 20 entries, and a capacity at or below the row count reserves 1.
    pendingLpCuts.reserve(static_cast<size_t>(std::max(rowCapacity - numRows, 1)));
    lpCutRecords.reserve(static_cast<size_t>(std::max(rowCapacity - numRows, 1)));
}

CutPool& TreeWorker::GetCutPool() { return cuts->cutPool; }
CutPool& TreeWorker::GetLocalCutPool() { return cuts->localCutPool; }
TreeWorkerCutAccess& TreeWorker::GetCutAccess() { return cuts->access; }
const MemVector<uint64_t>& TreeWorker::GetExportCutIds() const { return cuts->exportCutIds; }
const MemVector<uint64_t>& TreeWorker::GetExportCutIds2() const { return cuts->exportCutIds2; }

// A copy of the root is excluded, and so is a worker without a current node. The log level has to
// be 9 or more.
bool TreeWorker::isCutLogging() const {
    return currentNode && currentNode->IsRoot() && !currentNode->IsRootCopy() &&
           intParams.Value(VnlPrmIntMipLogLevel) > 8;
}

// Looks in the global pool first, then in the local one. An id found in neither gives
// CutMethodEnd, so callers have to expect that value.
int32_t TreeWorker::cutMethodOf(uint64_t id) const {
    const int32_t g = cuts->cutPool.FindById(id);
    if (g >= 0) return cuts->cutPool.GetCutMethod(g);
    const int32_t l = cuts->localCutPool.FindById(id);
    if (l >= 0) return cuts->localCutPool.GetCutMethod(l);
    return CutMethodEnd;
}

// ---- The round ----------------------------------------------------------------------

int32_t TreeWorker::RunCutRound(int32_t pass, int32_t effort) {
    return Guarded([&]() -> int32_t {
        TreeWorkerCutState& s = *cuts;
        const int32_t logLevel = intParams.Value(VnlPrmIntMipLogLevel);
        // The final log line reports the growth of both pools since this point, which is a
        // different number from the separators' own counts in found.
        const int64_t before = s.cutPool.GetNumCuts() + s.localCutPool.GetNumCuts();
        ++counters[62];
        // Both Decide methods read this count of rounds; DecideFirstCutRound declines once it
        // reaches 10.
        ++counters[102];
        // Remembers where counters[72] stood, so that DecideFirstCutRound can measure how far it
        // has moved since the latest round.
        counters[45] = counters[72];
        // DecideNextCutRound compares its round number with this pass to see whether more than one
        // round has gone by since the last separation.
        counters[130] = pass;

        // The three references are views of one access object, so the separators share the same
        // pools and registry whichever interface they take.
        StructureCutWorker& structure = s.access;
        TableauCutWorker& tableau = s.access;
        CutWorker& plain = s.access;
        const auto on = [&](VnlPrmInt p) { return intParams.Value(p) != 0; };
        int64_t found = 0;
        int32_t status = CutsNothing;
        const bool perSeparator = logLevel > 8 && isCutLogging();
        // Indexed by k, so the names have to stay in the order of the switch cases below.
        static constexpr const char* kSeparatorNames[9] = {"coefficient", "implied bound", "gomory",
                                                           "mir",         "two-step mir",  "knapsack cover",
                                                           "clique",      "zero-half",     "flow cover"};
        for (int32_t k = 0; k < 9; ++k) {
            // A stop ends the round between two separators with the cuts
            // found so far.
            if (found >= INT32_MAX || EndsCutRound(status) || env.IsInterrupted()) break;
            // The loop check above has ruled out found at INT32_MAX, so the budget is at least 1.
            const int32_t budget = static_cast<int32_t>(INT32_MAX - found);
            int32_t count = 0;
            int32_t aux = 0;
            int32_t r = CutsNothing;
            // A new tally for each separator keeps the logged figures apart. AdmitCut leaves it
            // untouched unless on is set.
            s.tally = CutAdmissionTally{};
            s.tally.on = perSeparator;
            switch (k) {
                case 0:
                    // The continue applies to the for loop, not the switch: a separator that is
                    // turned off skips the status merge and the log line as well.
                    if (!on(VnlPrmIntMipCoeffCuts)) continue;
                    r = SeparateCoeffCuts(structure, pass, effort, budget, count, aux);
                    break;
                case 1:
                    if (!on(VnlPrmIntMipImpliedBoundCuts)) continue;
                    r = SeparateImpliedBoundCuts(structure, pass, effort, budget, count, aux);
                    break;
                case 2:
                    // Either of the two Gomory parameters is enough to run this separator.
                    if (!on(VnlPrmIntMipGomoryFractionalCuts) && !on(VnlPrmIntMipGomoryCuts)) continue;
                    r = SeparateGomoryCuts(tableau, pass, effort, budget, count, aux);
                    break;
                case 3:
                    if (!on(VnlPrmIntMipMIRCuts)) continue;
                    r = SeparateMirCuts(tableau, pass, effort, budget);
                    break;
                case 4:
                    if (!on(VnlPrmIntMipTwoMIRCuts)) continue;
                    r = SeparateTwoMirCuts(plain, pass, effort, budget, count, aux);
                    break;
                case 5:
                    if (!on(VnlPrmIntMipKnapsackCoverCuts)) continue;
                    r = SeparateKnapsackCoverCuts(structure, pass, effort, budget, count, aux);
                    break;
                case 6:
                    if (!on(VnlPrmIntMipCliqueCuts)) continue;
                    r = SeparateCliqueCuts(structure, pass, effort, budget);
                    break;
                case 7:
                    if (!on(VnlPrmIntMipZeroHalfCuts)) continue;
                    r = SeparateZeroHalfCuts(plain, pass, effort, budget, count, aux);
                    break;
                default:
                    if (!on(VnlPrmIntMipFlowCoverCuts)) continue;
                    r = SeparateFlowCoverCuts(structure, pass, effort, budget, count, aux);
                    break;
            }
            // A negative count is taken as 0 and the 64-bit sum is capped. With found at
            // 2147483000 and a count of 1000, the sum 2147484000 becomes 2147483647, which ends
            // the loop at its next check.
            found = std::min<int64_t>(INT32_MAX, found + std::max(count, 0));
            // The merged status, not just the latest one, is what EndsCutRound tests before the
            // next separator.
            status = CombineCutRoundStatus(status, r);
            if (perSeparator) {
                const CutAdmissionTally& t = s.tally;
                env.Log(1, 11) << "  " << kSeparatorNames[k] << " : status " << r << ", found " << count
                                 << ", offered " << t.offered << ", stored " << t.stored << ", refused by pool "
                                 << t.refusedByPool << ", id clash " << t.refusedForId << ", bound changes " << aux
                                 << ", efficacy mean "
                                 << (t.stored > 0 ? t.efficacySum / static_cast<double>(t.stored) : 0.0) << " max "
                                 << t.efficacyMax << '\n'
                                 << std::flush;
            }
        }
        // Cuts admitted outside this loop must not be tallied, and the loop may have ended early
        // with the tally still on.
        s.tally.on = false;

        if (logLevel > 8 && isCutLogging()) {
            const int64_t after = s.cutPool.GetNumCuts() + s.localCutPool.GetNumCuts();
            if (status != CutsNothing)
                lpEnv.Log(1, 11) << "Cut generation added " << after - before << " cuts to pool ( size " << after
                                 << " ) " << '\n'
                                 << std::flush;
            else
                lpEnv.Log(1, 11) << "Cut generation found no cuts for addition to cut pool ( size " << after
                                 << " ) " << '\n'
                                 << std::flush;
        }
        counters[136] = found;
        return status;
    });
}

// ---- Admission --------------------------------------------------------------------------

double TreeWorker::cutEfficacy(int32_t nnz, const int32_t* indices, const double* values, int8_t key, double lower,
                               double upper) const {
    // Efficacy is the violation at the node solution divided by the Euclidean norm of the
    // coefficients. Coefficients 3 and 4 at the point (2, 2) give activity 14; against an upper
    // bound of 10 the violation is 4, the norm 5 and the result 0.8. A satisfied cut, an empty one
    // or a missing solution gives 0.
    const double* x = nodeSolution.GetXxConst();
    if (!x || nnz <= 0) return 0.0;
    double activity = 0.0, norm = 0.0;
    for (int32_t k = 0; k < nnz; ++k) {
        activity += values[k] * x[indices[k]];
        norm += values[k] * values[k];
    }
    double violation = 0.0;
    if (HasLowerBound(static_cast<uint8_t>(key))) violation = std::max(violation, lower - activity);
    if (HasUpperBound(static_cast<uint8_t>(key))) violation = std::max(violation, activity - upper);
    // A cut whose coefficients are all zero has norm 0, and the test keeps it from dividing by
    // zero.
    return norm > 0.0 ? violation / std::sqrt(norm) : 0.0;
}

// Classes 0 and 1 go to the global pool and other classes to the local one. The result is false
// when the id clashes twice or the pool refuses the cut, and then the registry sets stay
// unchanged. The id is written even on failure, so it means something only when the result is
// true.
bool TreeWorker::AdmitCut(int32_t cutClass, int32_t method, uint64_t& id, int8_t key, double lower, double upper,
                          int32_t nnz, const int32_t* indices, const double* values, bool record) {
    return Guarded([&]() -> bool {
        TreeWorkerCutState& s = *cuts;
        // Classes 0 and 1 are tested whenever a debug solution exists, the others only while it is
        // active. The test sees the class as passed in, before the root changes it, and throws
        // before anything is stored.
        if (debugSolution && (cutClass == 0 || cutClass == 1 || IsDebugSolutionActive()))
            CheckCutAgainstDebugSolution(nnz, indices, values, key, lower, upper);
        // At the root a cut valid below the node is valid everywhere.
        if (currentNode && currentNode->IsRoot()) {
            // This has to come before the pool is chosen; the changed class is also the one
            // recorded in nodeNewCuts.
            if (cutClass == 2) cutClass = 0;
            if (cutClass == 3) cutClass = 1;
        }
        CutPool& pool = cutClass == 0 || cutClass == 1 ? s.cutPool : s.localCutPool;
        // Node number 4 gives 5, and a worker without a current node uses 1.
        const uint64_t a = static_cast<uint64_t>((currentNode ? currentNode->GetNumber() : 0) + 1);
        // counters[125] grows only when a cut is stored, so a cut refused by the pool leaves the
        // same pair of inputs to the next cut of that node.
        const uint64_t b = static_cast<uint64_t>(counters[125] + 1);
        const auto known = [&](uint64_t x) {
            return s.activeCutIds.count(x) > 0 || s.parkedCutIds.count(x) > 0 || s.lpCutAdmitted.count(x) > 0;
        };
        if (s.tally.on) ++s.tally.offered;
        id = pool.GenerateId(a, b);
        // A clash gets one retry under a renewed salt. A second clash gives the cut up instead of
        // looping.
        if (known(id)) {
            pool.RenewIdSalt();
            id = pool.GenerateId(a, b);
            if (known(id)) {
                if (s.tally.on) ++s.tally.refusedForId;
                return false;
            }
        }
        // The pool decides first and the registry follows, so a refused cut leaves no id behind in
        // the sets.
        if (!pool.AddCut(static_cast<CutMethod>(method), static_cast<uint8_t>(key), lower, upper, nnz, indices, values,
                         id, true, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol)) {
            if (s.tally.on) ++s.tally.refusedByPool;
            return false;
        }
        if (s.tally.on) {
            // Efficacy is computed for the log alone, so admission skips this work when no tally
            // is kept.
            const double e = cutEfficacy(nnz, indices, values, key, lower, upper);
            ++s.tally.stored;
            s.tally.efficacySum += e;
            s.tally.efficacyMax = std::max(s.tally.efficacyMax, e);
        }
        // The id was unknown before the pool took the cut; finding it registered now means the
        // sets are inconsistent, and going on would mix up two cuts.
        if (known(id) || s.offLpCuts.count(id) > 0) ThrowInternalError();
        // A new cut is active but not yet in the LP, so its id goes into both sets together.
        s.activeCutIds.insert(id);
        s.offLpCuts.insert(id);
        ++counters[65];
        ++counters[125];
        if (record) s.nodeNewCuts[id] = cutClass;
        // Reached only by stored cuts, since the refusals above return earlier and leave the queue
        // as it is.
        s.cutQueue.Reset();
        return true;
    });
}

void TreeWorker::CheckCutAgainstDebugSolution(int32_t nnz, const int32_t* indices, const double* values, int8_t key,
                                              double lower, double upper) {
    // The cut's column indices go straight into the solution array, so its dimensions have to
    // match the model's.
    if (!debugSolution || debugSolution->GetNumRows() != numRows || debugSolution->GetNumCols() != numCols)
        ThrowInternalError();
    const double* x = debugSolution->GetXxConst();
    double activity = 0.0;
    for (int32_t i = 0; i < nnz; ++i) activity += values[i] * x[indices[i]];
    const uint8_t k = static_cast<uint8_t>(key);
    // Ranged and fixed keys run both tests. A key outside these four kinds runs neither, and the
    // cut passes.
    const bool upperTest = k == VnlBndUp || k == VnlBndRa || k == VnlBndFx;
    const bool lowerTest = k == VnlBndLo || k == VnlBndRa || k == VnlBndFx;
    const bool aboveUpper = upperTest && activity > upper + kDebugCutTolerance;
    // The lower side is looked at only if the upper side holds, so a failing cut is reported for
    // one side.
    const bool belowLower = !aboveUpper && lowerTest && activity < lower - kDebugCutTolerance;
    if (!aboveUpper && !belowLower) return;
    if (aboveUpper)
        env.LogAt(4, 11, kFile, __LINE__) << "Cut is violating debug solution : activity : " << activity
                                          << " up : " << upper << '\n'
                                          << std::flush;
    else
        env.LogAt(4, 11, kFile, __LINE__) << "Cut is violating debug solution : activity : " << activity
                                          << " lo : " << lower << '\n'
                                          << std::flush;
    for (int32_t i = 0; i < nnz; ++i)
        env.LogAt(4, 11, kFile, __LINE__) << "-idx : " << indices[i] << " val : " << values[i] << '\n' << std::flush;
    // AdmitCut runs this check before it touches a pool, so the throw keeps the violating cut out
    // of them.
    ThrowInternalError();
}

// Solves the transposed system for the unit vector of position k, which yields row k of the basis
// inverse. Positions cover the LP rows and then the cuts: with 50 rows and 4 cuts, k runs from 0
// to 53. The factor has to have exactly that dimension, so one made before cuts were added or
// removed is rejected.
void TreeWorker::LuSolveUnit(int32_t k, SparseVector<double>& out) {
    Guarded([&] {
        if (!luStartValid) ThrowInternalError();
        const int32_t rows = numLpRows + numLpCuts;
        if (k < 0 || k >= rows || lu.GetDimension() != rows) ThrowInternalError();
        out.Clear();
        // A solve keeps statistics in the factor.
        luIsRestoredCopy = false;
        SparseVector<double> unit(lpEnv, numRows + cutRowRoom, PoolRows, true);
        unit.AppendNew(k, 1.0);
        lu.Btran(unit, out, LuSlotRowOfInverse, 1e-12, false);
    });
}

// ---- Scheduling --------------------------------------------------------------------------

int32_t TreeWorker::DecideFirstCutRound(int32_t, int32_t level) {
    const int64_t n = cuts->cutPool.GetNumCuts() + cuts->localCutPool.GetNumCuts();
    // The pools may hold up to the number of rows but at least 500 cuts: a model with 200 rows
    // stops at 500 and one with 3000 rows at 3000.
    if (level <= 0 || n >= std::max<int64_t>(numRows, 500) || counters[102] >= 10) return 0;
    // At the root, only the very first round is granted here; later ones are left to
    // DecideNextCutRound.
    if (IsAtRoot()) return counters[102] == 0 ? 6 : 0;
    if (counters[102] != 0) return 0;
    const double bound = currentNode ? currentNode->GetBound() : 0.0;
    const double root = dbStats[7];
    // The rise of the node bound over dbStats[7] in percent of the larger magnitude. A root value
    // of 100 and a bound of 104 give 400 / 104, about 3.85, which is under the limit of 5. A bound
    // below the root value counts as 0.
    const double gap =
        std::max(bound - root, 0.0) * 100.0 / std::max({1e-6, std::fabs(root), std::fabs(bound)});
    const int64_t depth = currentNode ? currentNode->GetDepth() : 0;
    const int64_t d = counters[72] - counters[45];
    // Above level 9 neither the gap nor diving matters, so this has to stand before the tests
    // below.
    if (level > 9) return 6;
    if (level >= 5) {
        if (diving) return 0;
        // Either enough movement since the last round or a shallow node will do: depth 3 qualifies
        // even with d at 0, while depth 8 with d at 4 does not.
        if (d > 5 || depth < 5) return gap < 5.0 ? 6 : 0;
        return 0;
    }
    // Levels 2 to 4 need d above 10 and give no credit for a shallow node. Level 1 falls through
    // to 0 away from the root.
    if (level >= 2) {
        if (diving || d <= 10) return 0;
        return gap < 5.0 ? 6 : 0;
    }
    return 0;
}

// Returns 0 for no further round, otherwise 5 or 6. A 0 can come with removeOnly set to 1, so the
// caller has to read both; the flag is cleared first on each call.
int32_t TreeWorker::DecideNextCutRound(int32_t round, int32_t level, uint8_t* removeOnly) {
    *removeOnly = 0;
    if (level <= 0) return 0;
    // Values of opposite sign, or a zero among them, count as having no digits in common.
    const auto digits = [](double a, double b) { return a * b > 0.0 ? correctDigits(a, b) : 0; };
    if (counters[103] > 0 && counters[132] > counters[131] && (counters[131] == 0 || counters[134] > 0)) {
        // Progress is measured against the objective's size and, once an
        // incumbent exists, against the gap to it: the size alone depends on
        // the objective's offset, so that on an objective of 1e8 with a gap
        // of 1e7 a round closing a seventh of the gap counted as none.
        const double step = dbStats[19] - dbStats[18];
        double rel = step / std::max({dbStats[18], dbStats[19], 1e-6});
        // DBL_MAX stands for no incumbent. With dbStats[18] at 90, dbStats[19] at 91 and an
        // incumbent of 100, the step is about 0.011 of the objective but 0.1 of the gap, and the
        // larger ratio is used.
        const double incumbent = dbStats[DbIncumbent];
        if (incumbent < DBL_MAX && incumbent - dbStats[18] > 1e-6)
            rel = std::max(rel, step / (incumbent - dbStats[18]));
        // A gain under 2 percent, or more than 3 digits in agreement, counts as no progress.
        // Otherwise the round is stored in counters[124], from which stalling is measured.
        if (rel < 0.02 || digits(dbStats[19], dbStats[18]) > 3)
            ++counters[123];
        else
            counters[124] = round;
    }
    const int32_t g = digits(dbStats[19], dbStats[17]);
    // Cuts admitted to the LP set but not yet among its rows.
    const int64_t pending = static_cast<int64_t>(cuts->lpCutAdmitted.size()) - numLpCuts;
    const int64_t s = counters[102];
    const int64_t f = counters[103];
    // If round 4 was the last with progress, rounds 5 and 6 are not stalled and round 7 is.
    const bool stalled = round - counters[124] >= 3 && counters[124] != round;
    const bool atRoot = IsAtRoot();
    // Ending separation may still ask for LP cuts to be removed. Away from the root this is not
    // done while diving.
    const auto stopCutting = [&] {
        if (numLpCuts > 0 && (atRoot || !diving)) *removeOnly = 1;
        return 0;
    };
    if (atRoot) {
        if (f == 0) return s > 0 ? 5 : 6;
        if (stalled) {
            // The more rounds have run, the less agreement between dbStats[19] and dbStats[17] is
            // needed to stop: 8 digits after 2 rounds, 5 after 4 and 4 after 7. 25 rounds stop it
            // regardless.
            if ((s > 0 && counters[126] == 0) || (s > 1 && g > 7) || (s > 3 && g > 4) || (s > 6 && g > 3) || f >= 60 ||
                s >= 25)
                return stopCutting();
            if (round - counters[130] > 1 || counters[131] > counters[130]) return 6;
            return stopCutting();
        }
        // Separates again only when few cuts wait: with counters[101] at 200, fewer than 10 may be
        // pending.
        if (round - counters[130] > 1 && 0.05 * static_cast<double>(counters[101]) > static_cast<double>(pending))
            return 6;
        return 5;
    }
    // Away from the root the limit on counters[103] is 10 from level 9, 5 for levels 3 to 8 and 2
    // below that.
    const int64_t limit = level > 8 ? 10 : level >= 3 ? 5 : 2;
    if (f >= limit) return stopCutting();
    int32_t c = 0;
    if (stalled) {
        if (s > 0 || f >= 60) return stopCutting();
        if (round - counters[130] > 1 || counters[131] > counters[130])
            c = 6;
        else
            return stopCutting();
    } else {
        // Unlike at the root, 6 also requires that no round has been counted yet.
        c = round - counters[130] > 1 && 0.05 * static_cast<double>(counters[101]) > static_cast<double>(pending) &&
                    s == 0
                ? 6
                : 5;
    }
    const double bound = currentNode ? currentNode->GetBound() : 0.0;
    const double root = dbStats[7];
    const double gap =
        std::max(bound - root, 0.0) * 100.0 / std::max({1e-6, std::fabs(root), std::fabs(bound)});
    // The choice in c takes effect only here: below level 10 the worker must not be diving,
    // counters[72] must be more than 10 past counters[46] and the gap under 10 percent. Otherwise
    // c is dropped and cutting stops.
    if (level > 9 || (!diving && counters[72] - counters[46] > 10 && gap < 10.0)) return c;
    return stopCutting();
}

// Judges each LP cut by its dual value, so a solution that is undefined or primal only changes
// nothing. Cut k sits at position numLpRows + k in the duals and at k in the records, so both have
// to keep the same order.
void TreeWorker::UpdateCutActivity() {
    const double tol = dbParams.Value(VnlPrmDbSimTolDual);
    if (!lpSolution.IsDefined() || lpSolution.GetKind() == MipSolution::PrimalOnly) return;
    const double* y = lpSolution.GetYConst();
    MemVector<LpCutRecord>& records = cuts->lpCutRecords;
    for (int32_t k = 0; k < numLpCuts && k < static_cast<int32_t>(records.size()); ++k) {
        LpCutRecord& r = records[static_cast<size_t>(k)];
        if (std::fabs(y[numLpRows + k]) > tol) {
            ++r.active;
            // Stores the total number of updates at the last active one, so the total minus mark
            // is the idle time since. An active count of 4 and an inactive count of 2 set mark to
            // 6; two idle updates later the total is 8 and the cut has been idle for 2.
            r.mark = r.active + r.inactive;
        } else {
            ++r.inactive;
        }
    }
}

}  // namespace mipsolver
