// The worker's side of the primal heuristics: the LP-solution step after an
// optimal node-LP solve (lock rounding, shift-and-repair, greedy rounding
// with repair, each on a work copy of the LP solution), the pair-shift
// improvement of a new incumbent, and the root battery.
#include <algorithm>
#include <cfloat>

#include "heuristic/Diving.h"
#include "heuristic/HeurTools.h"
#include "heuristic/LpHeuristicSwitch.h"
#include "heuristic/LpRounding.h"
#include "heuristic/Probing.h"
#include "heuristic/RootHeuristics.h"
#include "heuristic/SubMipHeuristic.h"
#include "model/StatusKey.h"
#include "smartptr/SmartPtr.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/tree/treeworkerheuristics";

// Solution sources of the incumbent pool.
enum : int32_t {
    SourceLockRounding = 2,
    SourceGreedyRepair = 3,
    SourceShiftRepair = 4,
    SourcePairShift = 14,
};

// Effort above which the two repairing heuristics run too.
constexpr int32_t kRepairEffort = 3;

// The primal part of from (values, keys, basic values and status) into to,
// both of the same dimensions.
void restorePrimal(const MipSolution& from, MipSolution& to) {
    const int32_t m = from.GetNumRows(), n = from.GetNumCols();
    const int32_t status = from.GetStatus();
    std::copy(from.GetXsConst(), from.GetXsConst() + m, to.GetXs());
    std::copy(from.GetKsConst(), from.GetKsConst() + m, to.GetKs());
    std::copy(from.GetXbConst(), from.GetXbConst() + m, to.GetXb());
    std::copy(from.GetXxConst(), from.GetXxConst() + n, to.GetXx());
    std::copy(from.GetKxConst(), from.GetKxConst() + n, to.GetKx());
    to.SetStatus(status);
}

}  // namespace

int32_t TreeWorker::RunLpHeuristics(MipSolution& lpSol, int32_t effort, const double* knownObjective) {
    if (effort <= 0 || !LpHeuristicsEnabled()) return HeurNothing;
    const int32_t lpRows = numLpRows + numLpCuts;
    LpRoundingData data;
    data.env = &env;
    data.dbParams = &dbParams;
    data.numRows = numRows;
    data.numLpRows = lpRows;
    data.numLpCols = numLpCols;
    data.lpToRow = lpToRow.data();
    data.lpToCol = lpToCol.data();
    data.lpRows = &lpRowBounds;
    data.lpCols = &lpColBounds;
    data.lpColMatrix = &lpColMatrix;
    data.lpRowMatrix = &lpRowMatrix;
    data.domainProp = domainProp.get();
    data.problemColLengths = colMatrix.GetLengths();
    data.callback = callback;
    data.callbackContext = callbackOwner;
    data.callbackUserData = callbackUserData;

    const double tolInt = dbParams.Value(VnlPrmDbMipTolInt);
    SmartPtr<int32_t> positions(env, PoolRows, kFile, 40);
    int32_t count = 0;
    MipSolution& w = lpRoundingWork;
    // Each heuristic starts from a fresh copy of the LP solution and the list
    // of its fractional basics. A heuristic that fails leaves the copy as it
    // was (lock rounding with 0, shift-and-repair with anything but 4), and
    // the list changes only with the LP solution, so both are renewed only
    // when they differ from what a fresh one would give.
    bool copyStale = true;
    bool listStale = true;
    // After the first full copy a heuristic can have written only the
    // primal values and keys (and the basic values): putting those back
    // makes the copy equal to a fresh one for everything the heuristics and
    // the offers read, at a fraction of a full copy's cost.
    bool copied = false;
    const auto refill = [&] {
        if (copyStale && copied) {
            restorePrimal(lpSol, w);
        } else if (copyStale) {
            w.CopyFrom(lpSol, false);
            copied = true;
        }
        if (listStale) w.CollectFractionalBasics(lpRowBounds, lpColBounds, count, positions.Get(), nullptr, tolInt);
        copyStale = listStale = false;
    };
    const auto objectiveOf = [&](const MipSolution& s) {
        return s.PrimalObjective(lpRows, numLpCols, lpRowBounds, lpColBounds, lpObjOffset, false);
    };
    const auto bound = [&] { return std::min(GetDbCounter(DbCutoff), GetDbCounter(DbIncumbent)); };
    refill();
    if (count == 0) return HeurNothing;
    const double z0 = knownObjective ? *knownObjective : objectiveOf(lpSol);
    int32_t outcome = HeurNothing;
    const int32_t lock = LockRounding(data, count, positions.Get(), w);
    if (lock == RoundAllSameObjective || lock == RoundPartSameObjective) {
        // The LP solution becomes the rounded copy: the copy is current, the
        // list is not. Its basic values no longer follow the basis, so the
        // next solve takes them from the factor, not from this solution.
        lpSol.CopyFrom(w, false);
        if (&lpSol == &lpSolution) primalStartValid = false;
        outcome = lock;
        listStale = true;
    } else if (lock != RoundNothing) {
        copyStale = true;
        if (lock == RoundCandidate) {
            const double z = objectiveOf(w);
            if (z < bound()) {
                AddSolution(w, SourceLockRounding, z, false, true, true, true);
                outcome = HeurBetterIncumbent;
            }
        }
    }
    if (effort <= kRepairEffort || outcome == RoundAllSameObjective || outcome == HeurBetterIncumbent) return outcome;

    refill();
    // A repaired point is written into the copy only when it beats the
    // bound, so that the copy stays fresh for greedy rounding otherwise.
    double shifted = 0.0;
    if (RunShiftRepair(data, w, lpObjOffset, bound(), shifted) == RoundCandidate) {
        AddSolution(w, SourceShiftRepair, shifted, false, true, true, true);
        return HeurBetterIncumbent;
    }
    if (count > 0) {
        refill();
        const double cutoff = bound();
        if (GreedyRepairRounding(data, count, positions.Get(), w, z0, cutoff) == RoundCandidate) {
            const double z = objectiveOf(w);
            if (z < bound()) {
                AddSolution(w, SourceGreedyRepair, z, false, true, true, true);
                outcome = HeurBetterIncumbent;
            }
        }
    }
    return outcome;
}

bool TreeWorker::OfferImprovedSolution(const MipSolution& solution) {
    if (!LpHeuristicsEnabled()) return false;
    const int64_t workLimit =
        std::max<int64_t>(10 * colMatrix.GetStoredNonzeros(), 30 * (static_cast<int64_t>(numRows) + numCols));
    SmartPtr<double> rowValues(env, PoolRows, kFile, 120);
    SmartPtr<double> colValues(env, PoolColumns, kFile, 121);
    if (!PairShiftImprove(env, numRows, numCols, globalRowBounds, globalColBounds, colMatrix, solution,
                          rowValues.Get(), colValues.Get(), dbParams.Value(VnlPrmDbSimTolPrim), workLimit))
        return false;
    MipSolution improved(&env);
    improved.AddRows(numRows);
    improved.AddColumns(numCols);
    double objective = objOffset;
    const double* cost = globalColBounds.GetCosts();
    for (int32_t j = 0; j < numCols; ++j) {
        improved.GetXx()[j] = colValues[j];
        improved.GetKx()[j] = VnlStaSb;
        objective += cost[j] * colValues[j];
    }
    for (int32_t i = 0; i < numRows; ++i) {
        improved.GetXs()[i] = rowValues[i];
        improved.GetKs()[i] = VnlStaSb;
    }
    improved.SetDefined();
    return AddSolution(improved, SourcePairShift, objective, false, false, true, false);
}

int32_t TreeWorker::RunTimedDiving(int32_t round, int32_t level) {
    StartClock(ClockDiving);
    const int32_t r = RunDiving(*this, round, level, kDivingKind);
    StopClock(ClockDiving);
    return r;
}

// The battery keeps one code: a member's 4 or 6 to 9 (probing's 5 too)
// replaces it; diving runs unless it is 6 to 9, probing when it is 0 or 4,
// every later member while it is 0 or 4.
int32_t TreeWorker::RunRootHeuristics(int32_t round, int32_t level) {
    int32_t kept = HeurNothing;
    const auto take = [&](int32_t r) {
        if (r == HeurBetterIncumbent || (r >= HeurCutOff && r <= HeurUserStop)) kept = r;
    };
    const auto open = [&] { return kept == HeurNothing || kept == HeurBetterIncumbent; };
    const int64_t c1 = GetCounter(1, false);
    const int64_t rinsIterations = std::max<int64_t>(50 * c1, 100);
    const int64_t rensIterations = std::max<int64_t>(c1, 100) * 50;
    const auto rins = [&] {
        return RunRins(*this, kRinsRootKind, round, level, 0.6, 0.4, 0.3, DBL_MAX, rinsIterations, 800, 100);
    };
    take(RunSins(*this, round, level, std::max<int64_t>(c1, 100) * 30, 1000, 100));
    if (!(kept >= HeurCutOff && kept <= HeurUserStop)) take(RunTimedDiving(round, level));
    if (open()) {
        const int32_t r = RunProbing(*this, round, level);
        if (r >= HeurBetterIncumbent && r <= HeurUserStop) kept = r;
    }
    if (open()) take(rins());
    if (open()) take(RunIdleHeuristic(*this, round, level));
    if (open()) {
        const int32_t r = RunRens(*this, round, level, 0.6, 0.3, 0.2, DBL_MAX, rensIterations, 500, 30);
        take(r);
        if (r == HeurBetterIncumbent && open()) take(rins());
    }
    if (open()) take(RunRootPump(*this, round, level));
    return kept;
}

}  // namespace mipsolver
