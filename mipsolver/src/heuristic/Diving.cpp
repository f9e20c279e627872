// Diving below the worker's node: one fractional integer column at a time is
// rounded by a local bound change, followed by propagation and a hot-started
// re-solve of the node LP; a step that makes the LP fail or the number of
// fractional columns grow too much is undone and its direction banned. Two
// cheaper pre-rounding phases may run first. Everything the dive changes in
// the node (bounds, types, the LP and its state, the propagation's switches
// and queues) is put back before it returns.
#include "heuristic/Diving.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "simplex/lu/Lu.h"
#include "tools/BinaryHeap.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// The source tag that record() hands to AddSolution along with a point found by a dive.
constexpr int32_t kSourceDiving = 6;
// An integer value this close to the LP value is taken as it is.
constexpr double kNearValue = 0.001;
// The solves stopped by the iteration limit, or by the cutoff, that end a
// dive.
constexpr int32_t kMaxLimitStops = 4;
// Pre-rounding phase B rounds at most this many times.
constexpr int32_t kPreRoundRounds = 9;

// Conflict analysis of an infeasible or cut-off LP: not part of the solver;
// the hooks learn nothing.
int32_t AnalyzeInfeasibleLp(TreeWorker&, const MipSolution&, int32_t) { return 0; }
int32_t AnalyzeCutoffLp(TreeWorker&, const MipSolution&, int32_t) { return 0; }

// An allocator object has to be passed when such a vector is built, as the members and locals
// below do, because the memory comes from the environment's manager.
template <class T>
using HeurVector = std::vector<T, MemStl<T>>;

// What a row or column looked like before the current step touched it. Positions below the number
// of rows are rows, the others columns shifted by that number: with 10 rows, position 13 is column
// 3.
struct Change {
    int32_t position;
    uint8_t type;
    uint8_t key;
    double lower;
    double upper;
};

}  // namespace

// Makes a candidate worse for a weight below 1 whatever the sign of its score: with weight 0.4 a
// score of 10 becomes 4 and a score of -10 becomes -25, where multiplying would have raised it to
// -4. A negative weight is added instead, so -1e10 puts a candidate behind ordinary ones but keeps
// the order among those that share it. The weight must not be 0 when the score is negative.
double DiveDirectionRank(double score, double weight) {
    if (weight < 0.0) return weight + score;
    return score >= 0.0 ? score * weight : score / weight;
}

// One dive below the worker's node, with its limits and switches.
class Diving {
public:
    explicit Diving(TreeWorker& w)
        : worker(w),
          env(w.GetEnv()),
          savedRowBounds(w.GetEnv(), MemModuleRowColData),
          savedColBounds(w.GetEnv(), MemModuleRowColData) {}

    // Returns 0 when nothing was accepted or recorded, 3 when at least one step was accepted, 4
    // when an LP point without fractional columns was recorded, 8 on the time limit and 9 on a
    // user stop.
    int32_t Dive(int32_t kind, const HeurVector<char>& colsInLp, bool saveLpState);
    void SaveNodeBounds();
    void RestoreNodeBounds(bool flag);

    // The fixings count roundings that propagation did not refuse, including those undone later.
    // The iteration budget is charged with every solve of the dive, pre-rounding included.
    int64_t maxFixings = INT64_MAX;
    int64_t lpIterationBudget = INT64_MAX;
    int32_t maxBacktracks = INT_MAX;
    double cutoff = DBL_MAX;
    bool offerSolutions = true;
    bool learnInferences = true;
    bool learnBranchLogs = true;
    bool learnPseudoCosts = true;
    bool propagate = true;
    // Has an effect only while alternativeScores is off; Dive combines the two into one flag.
    bool strengthenReducedCosts = true;
    bool alternativeScores = true;
    bool preRound = false;
    // favourDown is tested first and wins if both are set. With neither set, selectCandidate draws
    // a bias at random for each step.
    bool favourDown = false;
    bool favourUp = false;

private:
    template <class T>
    MemStl<T> allocator() {
        return MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipHeuristics);
    }
    int32_t collect();
    int32_t solve(int64_t limit, TreeWorker::NodeLpResult& r);
    void record(int32_t kind, double objective);
    // The column's rounding bound change with its key by the rounding rule.
    void round(int32_t position, bool down, double value);
    // Returns an index into the worker's fractional lists, not a column number, and sets direction
    // to -1 for down or 1 for up. On -1 there is no candidate and direction is left as it was.
    int32_t selectCandidate(const HeurVector<char>& colsInLp, int32_t& direction);
    bool canRound(int32_t position, bool down, double value) const;

    TreeWorker& worker;
    Env* env;
    RowColData savedRowBounds;
    RowColData savedColBounds;
    double tolInt = 1e-6;
    double tolPrim = 1e-6;
    int64_t iterations = 0;
    int32_t result = 0;
    // Indexed by column. A mark lasts for the rest of the dive, so a direction that has failed is
    // not chosen again by the main loop, and a column marked both ways is no longer a candidate.
    // This is what makes the loop move on after a refused rounding.
    HeurVector<char> downFailed{allocator<char>()};
    HeurVector<char> upFailed{allocator<char>()};
};

void Diving::SaveNodeBounds() {
    savedRowBounds.Assign(worker.GetLocalRowBounds());
    savedColBounds.Assign(worker.GetLocalColBounds());
}

// Writes back just the entries that differ from the saved copies. Exact comparison of the doubles
// works because the saved values are copies rather than results of a calculation. The copies
// survive the call, so Dive can restore after a pre-rounding phase and again in its clean-up.
void Diving::RestoreNodeBounds(bool flag) {
    const int32_t m = worker.GetNumRows();
    const auto restore = [&](const RowColData& saved, const RowColData& now, int32_t offset) {
        for (int32_t i = 0; i < saved.GetCount(); ++i) {
            if (saved.GetBoundKeys()[i] == now.GetBoundKeys()[i] && saved.GetTypes()[i] == now.GetTypes()[i] &&
                saved.GetLowerBounds()[i] == now.GetLowerBounds()[i] &&
                saved.GetUpperBounds()[i] == now.GetUpperBounds()[i])
                continue;
            const int32_t p = offset + i;
            worker.SetVarType(p, saved.GetTypes()[i], false, flag, false);
            worker.SetLocalBound(p, saved.GetBoundKeys()[i], saved.GetLowerBounds()[i], saved.GetUpperBounds()[i],
                                 false, flag, true, false, true);
        }
    };
    restore(savedRowBounds, worker.GetLocalRowBounds(), 0);
    restore(savedColBounds, worker.GetLocalColBounds(), m);
}

// Refills the worker's parallel lists of fractional positions, parts, widths and scores. An index
// into them holds only until the next call, so selectCandidate has to follow a fresh collection.
int32_t Diving::collect() {
    double total = 0.0;
    worker.CollectFractionals(worker.GetFracVars(), worker.GetFracLpPositions(), worker.GetFracParts(),
                              worker.GetFracWidths(), worker.GetFracScores(), total, true);
    return static_cast<int32_t>(worker.GetFracVars().size());
}

// Re-solves the worker's LP from whichever of the primal, dual and factorization starts are still
// marked valid. The iterations are charged whatever the outcome. They also enter counter 57, which
// RunDiving later weighs against counter 39 to decide whether another dive is worth its cost.
int32_t Diving::solve(int64_t limit, TreeWorker::NodeLpResult& r) {
    TreeWorker::NodeLpRequest q;
    q.iterationLimit = limit;
    q.cutoff = cutoff;
    q.quiet = worker.GetIntParams().Value(VnlPrmIntMipLogLevel) < 8;
    q.usePrimalStart = worker.IsPrimalStartValid();
    q.useDualStart = worker.IsDualStartValid();
    q.useLuStart = worker.IsLuStartValid();
    q.quadPrecision = false;
    q.internalFlags = true;
    q.perturbLevel = -1;
    q.shifting = true;
    q.scaling = -1;
    q.scalingHotstart = -1;
    q.retryLevel = 10;
    q.heuristicTries = 5;
    q.applyWorkerCutoff = true;
    const int32_t code = worker.SolveNodeLp(q, r);
    iterations += r.iterations;
    for (const int32_t c : {56, 57, 116, 117}) worker.AddCounter(c, r.iterations);
    return code;
}

// The callers have seen collect() return 0, so the current LP solution is offered as it stands.
// Slot 6 counts these successes and slot 9 keeps the value of counter 72 at the latest one;
// RunDiving reads both. Result 4 also ends the pre-rounding passes and keeps the main loop from
// taking another step.
void Diving::record(int32_t kind, double objective) {
    worker.UpdateHeurStatDb(kind, 1, objective);
    worker.AddHeurStat(kind, 6, 1);
    worker.SetHeurStat(kind, 7, worker.GetCounter(72, true));
    worker.SetHeurStat(kind, 9, worker.GetCounter(72, true));
    if (offerSolutions) worker.AddSolution(worker.GetLpSolution(), kSourceDiving, objective, false, true, true, true);
    result = 4;
}

// Rounding down moves the upper bound to the value and rounding up moves the lower bound, so just
// the side that would move is tested.
bool Diving::canRound(int32_t position, bool down, double value) const {
    const DomainProp& dp = worker.GetDomainProp();
    return down ? dp.IsUpperBoundFeasible(position, value) : dp.IsLowerBoundFeasible(position, value);
}

// Moves one bound and keeps the other, so the column can still travel further in the rounding
// direction. A column with range [0, 1] at 0.3 rounded down gets upper bound 0, which meets its
// lower bound, and the key becomes fixed; with range [0, 5] at 2.3 it becomes [0, 2] and stays a
// range.
void Diving::round(int32_t position, bool down, double value) {
    uint8_t key;
    double lower, upper;
    worker.GetLocalBound(position, key, lower, upper);
    uint8_t next = key;
    if (down) {
        upper = value;
        if (key == VnlBndLo) next = VnlBndRa;
        if (key == VnlBndRa && std::fabs(value - lower) < tolPrim) next = VnlBndFx;
        if (key == VnlBndFr) next = VnlBndUp;
    } else {
        lower = value;
        if (key == VnlBndUp) next = VnlBndRa;
        if (key == VnlBndRa && std::fabs(upper - value) < tolPrim) next = VnlBndFx;
        if (key == VnlBndFr) next = VnlBndLo;
    }
    worker.SetLocalBound(position, next, lower, upper, false, true, true, false, true);
}

// Scores both directions of the fractional integer columns that are in the LP and keeps two
// winners: one among columns with positive lock scores on both sides, one among the rest. The
// first kind is preferred whenever it has a candidate, even if the other scored higher.
int32_t Diving::selectCandidate(const HeurVector<char>& colsInLp, int32_t& direction) {
    LcgRandom& random = env->GetRandom();
    enum Mode { Default, Down, Up } mode = Default;
    if (favourDown) {
        mode = Down;
    } else if (favourUp) {
        mode = Up;
    } else if (random.NextDouble() < 0.15 || random.NextDouble() < 0.08) {
        mode = Down;
    } else if (random.NextDouble() < 0.1) {
        mode = random.NextDouble() < 0.5 ? Down : Up;
    }
    // The direction against the bias is pushed far back but not excluded, so it is still taken
    // when nothing else can be rounded. Without a bias, rounding up is merely discounted to 0.4.
    const double downWeight = mode == Up ? -1e10 : 1.0;
    const double upWeight = mode == Down ? -1e10 : mode == Up ? 1.0 : 0.4;
    struct Slot {
        double score = -DBL_MAX;
        int32_t index = -1;
        int32_t direction = 0;
        bool binary = false;
    } locked, free;
    const int32_t m = worker.GetNumRows();
    const MemVector<int32_t>& vars = worker.GetFracVars();
    const MipSolution& node = worker.GetNodeSolution();
    const uint8_t* types = worker.GetLocalColBounds().GetTypes();
    for (int32_t k = 0; k < static_cast<int32_t>(vars.size()); ++k) {
        const int32_t p = vars[static_cast<size_t>(k)];
        if (p < m) continue;
        const int32_t j = p - m;
        if (!colsInLp[static_cast<size_t>(j)]) continue;
        const double x = node.GetXxConst()[j];
        // The next integers on either side: 2.3 gives 3 and 2. The tolerance treats a value just
        // off an integer as that integer, so both results are then a full unit away from it.
        const double up = std::floor(x + 1.0 + tolInt), dn = std::ceil(x - 1.0 - tolInt);
        const bool canUp = canRound(p, false, up), canDn = canRound(p, true, dn);
        const double dl = worker.GetDownLockScore(j), ul = worker.GetUpLockScore(j);
        const double f = worker.GetFracParts()[static_cast<size_t>(k)];
        const double width = worker.GetFracWidths()[static_cast<size_t>(k)];
        const double s = worker.GetFracScores()[static_cast<size_t>(k)];
        const bool binary = types[j] == VnlVarTypeBin;
        // With positive lock scores on both sides either direction competes for the locked slot.
        // Otherwise a direction is considered only if its own lock score is not positive; the
        // direction that is locked while its opposite is not gets dropped.
        const auto consider = [&](bool down, double score) {
            const double own = down ? dl : ul, other = down ? ul : dl;
            Slot* slot = nullptr;
            if (dl > 0.0 && ul > 0.0)
                slot = &locked;
            else if (!(own > 0.0))
                slot = &free;
            else if (!(other > 0.0))
                return;
            if (!slot) return;
            // A binary column takes the slot from a non-binary one whatever the scores. Between
            // columns of the same kind the score must be strictly higher, so the earlier one keeps
            // a tie.
            if (score > slot->score || (binary && !slot->binary)) {
                slot->score = score;
                slot->index = k;
                slot->direction = down ? -1 : 1;
                slot->binary = binary;
            }
        };
        if (!downFailed[static_cast<size_t>(j)] && canDn) {
            const double score =
                alternativeScores ? worker.DownScoreAlt(p, f, width, s) : worker.DownScore(p, f, width, s);
            consider(true, DiveDirectionRank(score, downWeight));
        }
        if (!upFailed[static_cast<size_t>(j)] && canUp) {
            const double score =
                alternativeScores ? worker.UpScoreAlt(p, 1.0 - f, width, s) : worker.UpScore(p, 1.0 - f, width, s);
            consider(false, DiveDirectionRank(score, upWeight));
        }
    }
    const Slot& winner = locked.index >= 0 ? locked : free;
    if (winner.index < 0) return -1;
    direction = winner.direction;
    return winner.index;
}

// Takes down the node's state, runs the pre-rounding phases if asked, then the main loop, and
// leaves through cleanUp on a normal return as well as on an exception raised inside the try
// block.
int32_t Diving::Dive(int32_t kind, const HeurVector<char>& colsInLp, bool saveLpState) {
    TreeWorker& w = worker;
    DomainProp& dp = w.GetDomainProp();
    const int32_t m = w.GetNumRows();
    const int32_t n = w.GetNumCols();
    tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    tolPrim = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    result = 0;
    iterations = 0;

    SaveNodeBounds();
    const bool wasDiving = w.IsTentative();
    w.SetTentative(true);
    MipSolution entrySolution(w.GetLpEnv());
    Lu entryLu(w.GetLpEnv(), &w.GetLpColMatrix());
    MemVector<double> entryWeights(allocator<double>());
    bool entryPrimal = false, entryDual = false, entryLuValid = false;
    // The main loop saves the LP state again after each accepted step, so the saved state stops
    // being the one at entry. This separate export keeps the entry state for a caller that wants
    // exactly that back.
    if (saveLpState) w.ExportLpState(entrySolution, entryLu, entryWeights, entryPrimal, entryDual, entryLuValid);
    w.SaveLpState(true, false);
    dp.SaveQueues();
    const bool rowSwitch = dp.GetRowSwitch(), altRowSwitch = dp.GetAltRowSwitch();
    const bool continuousPass = dp.GetContinuousPass(), continuousRounds = dp.GetContinuousRounds();
    const bool probeSwitch = dp.GetProbeSwitch();
    Logics* globalLogics = dp.GetLogics(true);
    Logics* localLogics = dp.GetLogics(false);
    const MemVector<double>* counterArrays[4];
    dp.GetCounterArrays(&counterArrays[0], &counterArrays[1], &counterArrays[2], &counterArrays[3]);
    // Stays false when the node has no fractional column. The clean-up then leaves the propagation
    // switches alone, since none was changed.
    bool switchesSet = false;

    const auto restoreLp = [&] {
        if (saveLpState) {
            w.ImportLpState(entrySolution, entryLu, entryWeights, entryPrimal, entryDual, entryLuValid);
        } else {
            w.RestoreLpState(true);
            w.RepairFixedStatuses();
        }
    };
    // The bounds and the LP go back before the propagation queues, so that whatever those calls
    // may have queued is replaced by the saved content. The collection in between makes the
    // fractional lists describe the restored LP instead of the last dive step.
    const auto cleanUp = [&] {
        if (switchesSet) {
            dp.SetRowSwitch(rowSwitch);
            dp.SetAltRowSwitch(altRowSwitch);
            dp.SetContinuousPass(continuousPass);
            dp.SetContinuousRounds(continuousRounds);
            dp.SetProbeSwitch(probeSwitch);
            dp.SetLogics(globalLogics, true);
            dp.SetLogics(localLogics, false);
            dp.SetCounterArrays(counterArrays[0], counterArrays[1], counterArrays[2], counterArrays[3]);
        }
        RestoreNodeBounds(true);
        restoreLp();
        collect();
        dp.RestoreQueues();
        w.SetTentative(wasDiving);
    };

    try {
        const int32_t nStart = collect();
        const MipSolution& lp = w.GetLpSolution();
        double objRef = lp.PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(), w.GetLpRowBounds(),
                                           w.GetLpColBounds(), w.GetLpObjOffset(), false);
        // The number of fractional columns after the latest accepted step. It can rise a little,
        // because a slightly larger count may be accepted too.
        int32_t best = nStart;
        const bool rc = strengthenReducedCosts && !alternativeScores;
        if (nStart >= 1) {
            dp.SetRowSwitch(false);
            dp.SetAltRowSwitch(true);
            dp.SetContinuousPass(false);
            dp.SetContinuousRounds(false);
            dp.SetProbeSwitch(false);
            dp.SetCounterArrays(nullptr, nullptr, nullptr, nullptr);
            switchesSet = true;
            downFailed.assign(static_cast<size_t>(n), 0);
            upFailed.assign(static_cast<size_t>(n), 0);

            // An average per unit of counter 72; the added ones prevent a division by zero and a
            // result of 0. With counter 95 at 30000 and counter 72 at 9, r is 3001, so a solve may
            // take 30010 iterations below the root and the minimum of 10000 at the root.
            const int64_t r = w.GetCounter(95, false) / (w.GetCounter(72, true) + 1) + 1;
            const int64_t perSolve = std::max<int64_t>(10000, w.IsAtRoot() ? r / 2 : 10 * r);
            // The number of steps granted before progress is demanded: 200 fractional columns give
            // 10 steps, 40 would give 2 and are raised to 5.
            const int64_t stepLimit =
                std::min<int64_t>(maxFixings, std::max<int64_t>(5, static_cast<int64_t>(std::ceil(0.05 * nStart))));
            const MipSolution& node = w.GetNodeSolution();
            TreeWorker::NodeLpResult lr;

            if (preRound) {
                // Phase A: every integer column to a rounding its rows allow,
                // one LP solve.
                bool infeasible = false;
                int32_t fixed = 0;
                const uint8_t* types = w.GetLocalColBounds().GetTypes();
                for (int32_t j = 0; j < n && !infeasible; ++j) {
                    if (!IsIntegerType(types[j])) continue;
                    const int32_t p = m + j;
                    const double x = node.GetXxConst()[j];
                    // Both give the nearest integer, 2 for 2.3 and 3 for 2.7, and differ only
                    // close to a half: 2.5 gives 3 and 2. Such a tie goes to the value of smaller
                    // magnitude below, so 2.5 becomes 2 and -2.5 becomes -2.
                    const double up = std::floor(x + 0.5 + tolInt), dn = std::ceil(x - 0.5 - tolInt);
                    const bool canUp = canRound(p, false, up), canDn = canRound(p, true, dn);
                    double v;
                    if (!canUp && !canDn) {
                        infeasible = true;
                        break;
                    } else if (!canUp) {
                        v = dn;
                    } else if (!canDn) {
                        v = up;
                    } else if (std::fabs(x - up) < kNearValue) {
                        v = up;
                    } else if (std::fabs(x - dn) < kNearValue) {
                        v = dn;
                    } else {
                        v = std::fabs(up) <= std::fabs(dn) ? up : dn;
                    }
                    // The column is fixed at once, so the feasibility tests of the later columns
                    // run after this change and the order of the columns matters.
                    w.SetLocalBound(p, VnlBndFx, v, v, false, true, true, false, true);
                    ++fixed;
                }
                // If a column had no admissible rounding, the LP is not solved, but the columns
                // fixed before it still have to be released.
                if (fixed > 0) {
                    if (!infeasible) {
                        // Five times the average, kept between 1000 and 50000: r = 100 gives 1000,
                        // r = 20000 gives 50000.
                        const int32_t code = solve(std::min<int64_t>(std::max<int64_t>(5 * r, 1000), 50000), lr);
                        if (code == TreeWorker::LpUserStop) result = 9;
                        if (code == TreeWorker::LpTimeLimit) result = 8;
                        if (code == TreeWorker::LpOptimal && collect() == 0) record(kind, lr.objective);
                    }
                    // This also runs after a success; the solution has already been handed over by
                    // record().
                    RestoreNodeBounds(true);
                    restoreLp();
                }
                // Phase B: rounds of every fractional column by its domain
                // width, each followed by a solve.
                const int64_t limitB = lpIterationBudget == INT64_MAX
                                           ? INT64_MAX
                                           : 1000 + static_cast<int64_t>(0.3 * static_cast<double>(lpIterationBudget));
                const MipSolution& rootSolution = w.GetRootSolution();
                // The bounds are not restored between passes, so each pass rounds what the
                // previous roundings and their solve left fractional. A recorded solution or a
                // failed solve ends the passes.
                for (int32_t pass = 1; pass <= kPreRoundRounds && result != 9 && result != 4; ++pass) {
                    if (collect() == 0) break;
                    BinaryHeap<double> heap(*env, PoolColumns);
                    heap.Allocate();
                    const RowColData& cols = w.GetLocalColBounds();
                    for (const int32_t p : w.GetFracVars()) {
                        if (p < m) continue;
                        const int32_t j = p - m;
                        const uint8_t key = cols.GetBoundKeys()[j];
                        // A missing bound counts as 1e30 in size, which sends unbounded columns to
                        // the end. The narrowest domains are rounded first, and the random amount
                        // varies the order among columns of similar width.
                        const double lo = HasLowerBound(key) ? cols.GetLowerBounds()[j] : -1e30;
                        const double up = HasUpperBound(key) ? cols.GetUpperBounds()[j] : 1e30;
                        heap.PushMin(j, (up - lo) + env->GetRandom().NextDouble());
                    }
                    bool end = false;
                    while (!heap.Empty() && !end) {
                        const int32_t j = heap.PopMin();
                        const int32_t p = m + j;
                        const double x = node.GetXxConst()[j];
                        const double xr = rootSolution.GetXxConst() ? rootSolution.GetXxConst()[j] : x;
                        const double up = std::floor(x + 1.0 + tolInt), dn = std::ceil(x - 1.0 - tolInt);
                        const bool canUp = canRound(p, false, up), canDn = canRound(p, true, dn);
                        bool down;
                        if (!canUp && !canDn) {
                            end = true;
                            break;
                        } else if (!canUp || !canDn) {
                            // Exactly one direction is possible here, so canDn alone names it.
                            down = canDn;
                        } else if (std::fabs(x - up) < kNearValue) {
                            down = false;
                        } else if (std::fabs(x - dn) < kNearValue) {
                            down = true;
                        } else if (favourDown) {
                            down = true;
                        } else if (favourUp) {
                            down = false;
                        } else {
                            // Follows the drift of the LP value since the root: a column at 2.6
                            // that stood at 2.2 in the root goes up, one that fell or stayed goes
                            // down. Without a root solution xr equals x, which means down.
                            down = !(x > xr + 1e-6);
                        }
                        round(p, down, down ? dn : up);
                    }
                    heap.Destroy();
                    if (end) break;
                    const int32_t code = solve(limitB, lr);
                    if (code == TreeWorker::LpUserStop) {
                        result = 9;
                        break;
                    }
                    if (code == TreeWorker::LpTimeLimit) {
                        result = 8;
                        break;
                    }
                    if (code == TreeWorker::LpNumerical || code == TreeWorker::LpInfeasible ||
                        code == TreeWorker::LpCutoff || code == TreeWorker::LpIterationLimit || !lr.primalFeasible)
                        break;
                    if (collect() == 0) record(kind, lr.objective);
                }
                // The main loop starts from the node's own bounds and LP again; nothing of the
                // pre-rounding is carried over except the iterations spent and the result.
                RestoreNodeBounds(true);
                restoreLp();
            }

            // The main loop: one rounding per step.
            HeurVector<Change> changes{allocator<Change>()};
            // The roundings kept so far, as three parallel lists (position,
            // value at rounding time, direction) for the learning calls.
            HeurVector<int32_t> pathPositions{allocator<int32_t>()};
            HeurVector<double> pathValues{allocator<double>()};
            HeurVector<int32_t> pathDirections{allocator<int32_t>()};
            const auto pushPath = [&](int32_t p, double x, int32_t direction) {
                pathPositions.push_back(p);
                pathValues.push_back(x);
                pathDirections.push_back(direction);
            };
            const auto popPath = [&] {
                pathPositions.pop_back();
                pathValues.pop_back();
                pathDirections.pop_back();
            };
            const auto pathLength = [&] { return static_cast<int32_t>(pathPositions.size()); };
            // The tables learn from a dive only below a tree deep enough that
            // the path is short against it.
            const auto mayLearn = [&] {
                // With counter 78 at 100, paths of up to 9 roundings are learned from and one of
                // 10 is not. While the counter is 0 the test fails even for an empty path.
                return 0.1 * static_cast<double>(w.GetCounter(78, true)) > static_cast<double>(pathLength());
            };
            HeurVector<char> recordedRow(static_cast<size_t>(m), 0, allocator<char>());
            HeurVector<char> recordedCol(static_cast<size_t>(n), 0, allocator<char>());
            MemVector<int32_t> indices(static_cast<size_t>(std::max(m, n)), 0, allocator<int32_t>());
            MemVector<uint8_t> types(static_cast<size_t>(std::max(m, n)), 0, allocator<uint8_t>());
            MemVector<uint8_t> keys(static_cast<size_t>(std::max(m, n)), 0, allocator<uint8_t>());
            MemVector<double> lowers(static_cast<size_t>(std::max(m, n)), 0.0, allocator<double>());
            MemVector<double> uppers(static_cast<size_t>(std::max(m, n)), 0.0, allocator<double>());
            // Only the first state seen for a position in a step is kept. The rounded column is
            // entered before its bound moves, so a later report of the same column by the
            // propagation cannot replace the original bounds that an undo needs.
            const auto remember = [&](int32_t p, uint8_t type, uint8_t key, double lo, double up) {
                HeurVector<char>& seen = p < m ? recordedRow : recordedCol;
                const size_t i = static_cast<size_t>(p < m ? p : p - m);
                if (seen[i]) return;
                seen[i] = 1;
                changes.push_back({p, type, key, lo, up});
            };
            int64_t steps = 0, fixings = 0;
            int32_t backtracks = 0, iterationStops = 0, cutoffStops = 0;
            int32_t roundedColumn = -1;
            int32_t roundedDirection = 0;
            bool exhausted = false;
            // Result 3 means that a step was accepted and the dive may go on; any other nonzero
            // result ends it.
            while (result == 0 || result == 3) {
                if (exhausted) break;
                // After the granted steps, the dive must have removed at least half a fractional
                // column per step on average. Starting from 200, after 20 steps it goes on only if
                // at most 190 are left.
                if (steps > stepLimit && best > nStart - 0.5 * static_cast<double>(steps)) break;
                ++steps;
                // Clears just the flags that the last step set, instead of both whole arrays. It
                // has to run before the list is emptied, because the list is what tells which
                // flags they are.
                for (const Change& c : changes) {
                    if (c.position < m)
                        recordedRow[static_cast<size_t>(c.position)] = 0;
                    else
                        recordedCol[static_cast<size_t>(c.position - m)] = 0;
                }
                changes.clear();
                collect();
                int32_t direction = 0;
                const int32_t k = selectCandidate(colsInLp, direction);
                bool stop = false;
                if (k < 0) {
                    exhausted = true;
                } else {
                    const int32_t p = w.GetFracVars()[static_cast<size_t>(k)];
                    const int32_t j = p - m;
                    const double x = node.GetXxConst()[j];
                    uint8_t key;
                    double lo, up;
                    w.GetLocalBound(p, key, lo, up);
                    const uint8_t type = w.GetLocalColBounds().GetTypes()[j];
                    // The old bounds and the path entry must be in place before the rounding: the
                    // undo reads the first, the learning calls read the second.
                    remember(p, type, key, lo, up);
                    pushPath(p, x, direction);
                    roundedColumn = j;
                    roundedDirection = direction;
                    const bool down = direction < 0;
                    round(p, down, down ? std::ceil(x - 1.0 - tolInt) : std::floor(x + 1.0 + tolInt));
                    bool conflict = false;
                    if (propagate) {
                        // The logics are switched on for this propagation alone; the former
                        // setting is put back after both outcomes.
                        const bool useLogics = dp.GetUseLogics();
                        dp.SetUseLogics(true);
                        int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
                        const int32_t status = dp.DoDomainPropagation(&c1, &c2, &c3, &c4);
                        // Learning comes before the conflict is handled, while the rounding that
                        // caused it is still at the end of the path.
                        if (learnInferences && mayLearn())
                            w.LearnInferencesFromPath(c1, c2, c3, c4, pathLength(), pathPositions.data(),
                                                      pathValues.data(), pathDirections.data());
                        // Status values other than 0 and 5 count as a conflict. The rounding is
                        // then taken back on the spot and its direction banned, without counting
                        // as a fixing or as a backtrack. The LP is still solved afterwards, now
                        // without this rounding.
                        if (status != 0 && status != 5) {
                            conflict = true;
                            w.SetLocalBound(p, key, lo, up, false, true, true, false, true);
                            popPath();
                            (down ? downFailed : upFailed)[static_cast<size_t>(j)] = 1;
                            // At this point the list holds just the rounded column. Emptying it
                            // means that the next step will not find this flag to clear, so it is
                            // reset by hand.
                            changes.clear();
                            recordedCol[static_cast<size_t>(j)] = 0;
                        } else {
                            ++fixings;
                            // The arrays are sized for the larger of rows and columns and reused
                            // for both calls. Their content is taken as the state before the
                            // propagation, since an undo writes it back. Columns come numbered
                            // from 0 and are shifted by m when they are remembered.
                            const int32_t nr = dp.GetChangedRows(indices.data(), types.data(), keys.data(),
                                                                 lowers.data(), uppers.data());
                            for (int32_t e = 0; e < nr; ++e)
                                remember(indices[static_cast<size_t>(e)], types[static_cast<size_t>(e)],
                                         keys[static_cast<size_t>(e)], lowers[static_cast<size_t>(e)],
                                         uppers[static_cast<size_t>(e)]);
                            const int32_t nc = dp.GetChangedColumns(indices.data(), types.data(), keys.data(),
                                                                    lowers.data(), uppers.data());
                            for (int32_t e = 0; e < nc; ++e)
                                remember(m + indices[static_cast<size_t>(e)], types[static_cast<size_t>(e)],
                                         keys[static_cast<size_t>(e)], lowers[static_cast<size_t>(e)],
                                         uppers[static_cast<size_t>(e)]);
                            // Carries the tightenings over to the worker so that the following
                            // solve sees them; what they replace has been remembered above.
                            w.ApplyChangesToWorker(dp, true, false);
                        }
                        dp.SetUseLogics(useLogics);
                    } else {
                        ++fixings;
                    }
                    const int64_t limit =
                        lpIterationBudget == INT64_MAX ? perSolve : std::min(lpIterationBudget - iterations, perSolve);
                    const int32_t code = solve(limit, lr);
                    // The LP point is also tried as a start for another solution, with a different
                    // code for an infeasible LP that has a ray. Other solves qualify only after
                    // more than 20 iterations.
                    if (lr.dualFeasible && code != TreeWorker::LpCutoff) {
                        if (code == TreeWorker::LpInfeasible && w.GetLpSolution().HasRay())
                            w.TryLpSolutionHeuristic(w.GetLpSolution(), 18, 0.0, true, true, true);
                        else if (lr.iterations > 20)
                            w.TryLpSolutionHeuristic(w.GetLpSolution(), 17, 0.0, true, true, true);
                    }
                    const bool conflicts = w.GetIntParams().Value(VnlPrmIntMipConflictAnalysis) == 1;
                    if (code == TreeWorker::LpInfeasible && conflicts && w.GetLpSolution().HasRay())
                        AnalyzeInfeasibleLp(w, w.GetLpSolution(), 2);
                    if (code == TreeWorker::LpCutoff && conflicts && w.GetLpSolution().HasRay())
                        AnalyzeCutoffLp(w, w.GetLpSolution(), 2);
                    if (code == TreeWorker::LpUserStop) {
                        result = 9;
                        break;
                    }
                    if (code == TreeWorker::LpTimeLimit) {
                        result = 8;
                        break;
                    }
                    // A solve stopped because the whole budget is gone ends the dive at once. One
                    // stopped by the limit of a single solve is treated as a failed step further
                    // down.
                    if (code == TreeWorker::LpIterationLimit && iterations > lpIterationBudget) break;
                    if (learnBranchLogs && mayLearn()) {
                        const int32_t used = static_cast<int32_t>(std::min<int64_t>(lr.iterations, INT32_MAX));
                        w.LearnBranchLogsFromPath(1, code == TreeWorker::LpNumerical, code == TreeWorker::LpInfeasible,
                                                  code == TreeWorker::LpCutoff, used, pathLength(),
                                                  pathPositions.data(), pathValues.data(), pathDirections.data());
                    }
                    bool undo = false;
                    if (conflict) {
                        // Propagation already put the rounding back.
                    } else if (code == TreeWorker::LpNumerical || code == TreeWorker::LpInfeasible) {
                        undo = true;
                    } else if (code == TreeWorker::LpIterationLimit) {
                        // The fourth such stop in a dive ends it, and stops need not be
                        // consecutive. Cutoffs have their own count, so three of each kind do not
                        // end the dive.
                        if (++iterationStops >= kMaxLimitStops) stop = true;
                        undo = true;
                    } else if (code == TreeWorker::LpCutoff) {
                        if (++cutoffStops >= kMaxLimitStops) stop = true;
                        undo = true;
                    } else if (!lr.primalFeasible) {
                        undo = true;
                    } else {
                        const int32_t now = collect();
                        // Must run before best and objRef are replaced, because both arguments
                        // measure the change against the previous accepted step. From 20
                        // fractional columns to 15 gives -0.25; a falling objective counts as 0.
                        if (learnPseudoCosts && mayLearn())
                            w.LearnPseudoCostsFromPath(
                                std::max(lr.objective - objRef, 0.0),
                                static_cast<double>(now - best) / static_cast<double>(std::max(best, 1)),
                                pathLength(), pathPositions.data(), pathValues.data(), pathDirections.data());
                        // With the alternative scores off, a step that does not reduce the count
                        // may pass too. For best = 100 the random margin reaches at most 5
                        // percent, so 103 is accepted on some draws and 106 on none.
                        const bool accept =
                            now < best ||
                            (!alternativeScores && (1.0 + 0.05 * env->GetRandom().NextDouble()) * best > now);
                        if (accept) {
                            // From now on an undo returns to this LP, not to the one before the
                            // dive.
                            w.SaveLpState(true, false);
                            best = now;
                            objRef = lr.objective;
                            result = 3;
                            if (now == 0) {
                                record(kind, lr.objective);
                                stop = true;
                            } else if (rc) {
                                // The propagation of the next steps works on the
                                // tightened bounds: it is told of them, or its
                                // working bounds would part from the node's.
                                int64_t counts[6] = {0, 0, 0, 0, 0, 0};
                                const int32_t proof =
                                    w.ReducedCostStrengthening(counts, false, false, true, true, 0.2, true, -1, -1);
                                // A nonzero return ends the dive although the step itself was
                                // accepted, so the result stays 3.
                                if (proof != 0) stop = true;
                            }
                        } else {
                            undo = true;
                        }
                    }
                    if (undo && !stop) {
                        // The failed rounding leaves the path, which keeps the path equal to the
                        // roundings in force.
                        popPath();
                        ++backtracks;
                        // The steps before this one stay in force: the list covers the changes of
                        // the current step alone. The rounded column is banned in the direction
                        // just tried, or the next selection could pick the same rounding again.
                        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
                            w.SetVarType(it->position, it->type, false, true, false);
                            w.SetLocalBound(it->position, it->key, it->lower, it->upper, false, true, true, false,
                                            true);
                            if (it->position >= m) {
                                const bool up = it->position - m == roundedColumn && roundedDirection > 0;
                                (up ? upFailed : downFailed)[static_cast<size_t>(it->position - m)] = 1;
                            }
                        }
                        // The next solve then starts from the last accepted LP rather than from
                        // the failed one. This comes after the bounds have been put back.
                        w.RestoreLpState(true);
                    } else if (undo) {
                        // The dive ends here; the clean-up puts everything back.
                    }
                }
                if (stop) break;
                // With maxBacktracks at 5, the fifth undone step is the last. Refused propagations
                // do not add to backtracks or fixings, but their solves do use up iterations.
                if (!(backtracks < maxBacktracks && fixings < maxFixings && iterations < lpIterationBudget)) break;
            }
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    return result;
}

// Decides whether a dive is worthwhile now, gives it a budget and runs one dive, or up to three
// the first time. Slot 0 counts the dives, slot 1 holds counter 72 at the previous run and slot 2
// the round of that run. A return of 0 can mean that no dive took place.
int32_t RunDiving(TreeWorker& w, int32_t round, int32_t, int32_t kind) {
    const bool atRoot = w.IsAtRoot();
    const PrmIntTable& prm = w.GetIntParams();
    if (atRoot && prm.Value(VnlPrmIntMipRootHeuristicDiving) == 0) return 0;
    if (!atRoot && prm.Value(VnlPrmIntMipLocalNodeHeuristicDiving) == 0) return 0;
    double total = 0.0;
    w.CollectFractionals(w.GetFracVars(), w.GetFracLpPositions(), w.GetFracParts(), w.GetFracWidths(),
                         w.GetFracScores(), total, true);
    const auto h = static_cast<int64_t>(w.GetFracVars().size());
    if (h == 0) return 0;
    const double counter39 = static_cast<double>(w.GetCounter(39, true));
    const double counter57 = static_cast<double>(w.GetCounter(57, true));
    const double counter72 = static_cast<double>(w.GetCounter(72, true));
    const double perNode = counter39 / (counter72 + 1.0);
    // Below the root the budget grows with the number of fractional columns: with counter 39 at
    // 9900, counter 72 at 98 and h = 20 it is 3 * 100 * 20 = 6000. At the root the same average
    // would give 50, which is raised to 1000.
    int64_t budget = atRoot ? std::max<int64_t>(1000, static_cast<int64_t>(0.5 * perNode))
                            : std::max<int64_t>(500, static_cast<int64_t>(3.0 * perNode * static_cast<double>(h)));
    const auto stat = [&](int32_t i) { return w.GetHeurStat(kind, i); };
    if (atRoot) {
        const int64_t dives = stat(0);
        // A first run of kDivingKind at the root can use up all three dives in one call. Other
        // kinds take one per call, with more than 10 rounds in between.
        if (dives >= 3) return 0;
        if (dives != 0 && !(stat(2) + 10 < round && w.GetCounter(102, false) % 5 == 0)) return 0;
    } else {
        if (w.IsDiving()) return 0;
        const Node* node = w.GetCurrentNode();
        const double counter67 = static_cast<double>(w.GetCounter(67, true));
        // Spaces the runs out as the counters grow. With the last run at 900, counter 67 at 400
        // and counter 72 at 1000 the threshold is 900 + 40 + 50 = 990, so a dive is allowed. Nodes
        // of depth 0 or 1 skip this spacing.
        if (!(counter72 > static_cast<double>(stat(1)) + std::max(10.0, 0.1 * counter67) +
                              std::min(0.05 * counter72, 100.0) ||
              (node && node->GetDepth() < 2)))
            return 0;
        // After ten dives the success rate counts as well. The work in counter 57 must stay below
        // a tenth of counter 39, and below a smaller share where the dives have seldom succeeded.
        // A recent success, judged by slot 9, lifts the stricter limit for dives with a better
        // record.
        if (stat(0) >= 10) {
            if (!(counter39 > 10.0 * counter57)) return 0;
            const bool havePool = w.GetIncumbentPool().GetNumSolutions() > 0;
            if (stat(6) == 0 && havePool) {
                if (!(counter39 > 20.0 * counter57)) return 0;
                // With solutions in the pool but none recorded by these dives, the test is the
                // hardest, and a dive that passes it gets twice the budget.
                budget *= 2;
            } else if (static_cast<double>(stat(6)) / static_cast<double>(stat(0)) < 0.1 && havePool) {
                if (!(counter39 > 15.0 * counter57)) return 0;
            } else if (!(counter72 <= static_cast<double>(stat(9)) + std::max(100.0, 0.1 * counter72)) &&
                       !(counter39 > 15.0 * counter57)) {
                return 0;
            }
        }
    }
    // Both flags read slots that are about to be overwritten, so they must be taken before the
    // SetHeurStat and AddHeurStat calls. Pre-rounding is left out when counter 72 has not moved
    // since the last run.
    const bool first = stat(0) == 0 && kind == kDivingKind;
    const bool preRound = stat(1) != w.GetCounter(72, true);
    w.SetHeurStat(kind, 1, w.GetCounter(72, true));
    w.SetHeurStat(kind, 3, w.GetCounter(104, false));
    w.SetHeurStat(kind, 2, round);
    Env* env = w.GetEnv();
    HeurVector<char> colsInLp(static_cast<size_t>(w.GetNumCols()), 0,
                              MemStl<char>(&env->GetMemory()->Manager(), MemModuleMipHeuristics));
    for (int32_t j = 0; j < w.GetNumCols(); ++j)
        colsInLp[static_cast<size_t>(j)] = w.GetColToLpMap()[static_cast<size_t>(j)] < w.GetNumLpCols() ? 1 : 0;
    const double cutoff = std::min(w.GetDbCounter(TreeWorker::DbCutoff), w.GetDbCounter(TreeWorker::DbIncumbent));
    // A fresh object per dive means no bans or counts carry over, and each dive gets the full
    // budget instead of a share. With the alternative scores off, Dive uses reduced cost
    // strengthening and tolerates a small rise in the fractional count.
    const auto dive = [&](bool pre, bool down, bool up) {
        Diving d(w);
        d.maxFixings = 2 * h;
        d.lpIterationBudget = budget;
        d.maxBacktracks = 5;
        d.cutoff = cutoff;
        d.alternativeScores = false;
        d.preRound = pre;
        d.favourDown = down;
        d.favourUp = up;
        d.SaveNodeBounds();
        const int32_t r = d.Dive(kind, colsInLp, true);
        w.AddHeurStat(kind, 4, 1);
        w.AddHeurStat(kind, 0, 1);
        return r;
    };
    int32_t outcome = dive(preRound, false, false);
    // The first run adds one dive biased down and one biased up, unless a limit has already
    // stopped the search. A limit hit in the second dive cancels the third.
    if (first && outcome != 8 && outcome != 9) {
        const int32_t second = dive(false, true, false);
        const int32_t third = second == 8 || second == 9 ? second : dive(false, false, true);
        // A stop code outranks a recorded solution: results of 0, 4 and 9 give 9. A mere 3 from
        // the extra dives is not passed on, so the first dive's result stands in that case.
        if (second == 4 || third == 4) outcome = 4;
        if (second == 8 || second == 9) outcome = second;
        else if (third == 8 || third == 9) outcome = third;
    }
    return outcome;
}

}  // namespace mipsolver
