// RENS, the rounding sub-MIP of the root: while no incumbent exists, the
// integer columns of the node LP are restricted to small domains around
// their LP values (fixed where a private propagation allows), and the
// restricted problem is solved as a nested MIP with tight limits. Also the
// SINS step, which finds nothing, and what both sub-MIP heuristics share.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <ostream>
#include <utility>
#include <vector>

#include "heuristic/SubMipHeuristic.h"
#include "matrix/Matrix.h"
#include "mip/Mip.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

namespace {

constexpr int32_t kSourceRens = 12;
constexpr int32_t kClockSubMip = 12;
constexpr int32_t kCounterSolvedNodes = 72;
constexpr int32_t kCounterBatchLpIterations = 95;
constexpr int32_t kCounterBatchNodeLps = 104;
constexpr int32_t kCounterSubMipLevel = 121;
constexpr int32_t kDbObjectiveScale = 16;
// The propagation's verdict of an infeasible domain.
constexpr int32_t kPropInfeasible = 2;

// Clock 12 runs while the object lives.
struct SubMipClock {
    // Constructor and destructor pair the start and stop, so the clock also stops on an early
    // return and when an exception leaves RunRens.
    explicit SubMipClock(TreeWorker& w) : worker(w) { worker.StartClock(kClockSubMip); }
    ~SubMipClock() { worker.StopClock(kClockSubMip); }
    TreeWorker& worker;
};

// Binaries are left out on purpose: phase 1 of RensFixings narrows domains of general integers,
// while binaries wait for the fixings of phase 2.
bool isGeneralInteger(uint8_t type) { return type == VnlVarTypeInt || type == VnlVarTypeSemiInt; }

// min(|f|, 1 - |f|) for the signed fractional part f of v.
double distanceToInteger(double v) {
    // trunc rounds towards zero, so f lies in [0, 1) for either sign: 2.9 gives f = 0.9 and
    // distance 0.1, -2.3 gives 0.3 for both. The result never exceeds 0.5.
    const double f = std::fabs(v - std::trunc(v));
    return std::min(f, 1.0 - f);
}

}  // namespace

// The sizes are taken once, at construction. RensFixings does not use them; it asks the worker for
// the current LP sizes on each run.
SubMipHeuristic::SubMipHeuristic(Env* e, TreeWorker* w)
    : env(e), worker(w), numRows(w->GetNumRows()), numCols(w->GetNumCols()) {}

// Decides whether the pool of a nested solve is read at all. Reaching a node, iteration or
// solution limit still counts as a usable end; a user stop is not in the list, so RunRens then
// carries no solutions over.
bool IsAcceptedSubMipCode(int32_t code) {
    return code == VnlRetOk || code == VnlRetObjLimit || code == VnlRetSimIterLimit || code == VnlRetMaxNodes ||
           code == VnlRetMipGap || code == VnlRetMipMaxNumSol;
}

// Creates the heuristic of a slot on first use and hands the same object back later, so tuned
// ratios persist between calls. Ownership moves to the worker; the returned reference is good
// while the slot keeps the object.
SubMipHeuristic& TunedSubMipHeuristic(TreeWorker& w, int32_t slot, double columnRatio, double binaryRatio,
                                      double auxRatio, double valueLimit) {
    if (!w.GetHeuristicObject(slot)) {
        auto created = std::make_unique<SubMipHeuristic>(w.GetEnv(), &w);
        SubMipHeuristic* p = created.get();
        w.SetHeuristicObject(slot, std::move(created));
        // Confirms that the slot really holds the new object before anything relies on it.
        if (w.GetHeuristicObject(slot) != p) ThrowInternalError();
    }
    // The slot stores a more general type, so an object of another class there ends in an internal
    // error instead of a wrong cast.
    auto* h = dynamic_cast<SubMipHeuristic*>(w.GetHeuristicObject(slot));
    if (!h) ThrowInternalError();
    // A negative argument keeps the value already stored, while zero is a real setting and
    // overwrites it.
    if (columnRatio >= 0) h->columnRatio = columnRatio;
    if (binaryRatio >= 0) h->binaryRatio = binaryRatio;
    if (auxRatio >= 0) h->auxRatio = auxRatio;
    if (valueLimit >= 0) h->valueLimit = valueLimit;
    return *h;
}

// Configures the nested MIP between its Build and its Optimize call. The rins flag changes two
// things: which bound feeds the cutoff, and whether diving at local nodes stays as it was.
void SetSubMipParameters(TreeWorker& w, Mip& sub, bool rins, int64_t maxSimIter, int64_t maxNodes,
                         int32_t stallLimit) {
    const PrmIntTable& own = w.GetIntParams();
    const PrmDbTable& ownDb = w.GetDbParams();
    PrmIntTable& p = *sub.GetIntParams();
    PrmDbTable& d = *sub.GetDoubleParams();
    const auto set = [&](int32_t k, int32_t v) { p.Entry(k).value = v; };
    // The nested solve stays silent unless the worker's MIP log level is above 6 and its general
    // logging is on.
    if (!(own.Value(VnlPrmIntMipLogLevel) > 6 && own.Value(VnlPrmIntLogLevel) > 0)) {
        set(VnlPrmIntLogLevel, 0);
        set(VnlPrmIntLogNoModuleMessage, 1);
        set(VnlPrmIntLogPrefix, 0);
        set(VnlPrmIntSimLogLevel, 0);
        set(VnlPrmIntMipLogLevel, 0);
    }
    set(VnlPrmIntPresolve, 2);
    // Nesting never adds threads: the automatic count (0) becomes one.
    set(VnlPrmIntNumThreads, 1);
    set(VnlPrmIntMipDeterministic, own.Value(VnlPrmIntMipDeterministic));
    set(VnlPrmIntMipBranchSelect, 4);
    set(VnlPrmIntMipStrongInit, 0);
    set(VnlPrmIntMipLocalNodeProbing, 0);
    set(VnlPrmIntMipPresolveRootProbing, 0);
    set(VnlPrmIntMipCuts, 0);
    // The sub-problem is the worker's, already in minimisation form: the
    // cutoff below is in its sense.
    set(VnlPrmIntObjSense, VnlObjSenseMin);
    // A zero scale counts as 1, which keeps the division in the cutoff defined. The same s is
    // handed to the nested MIP as its objective factor at the end.
    const double s = w.GetDbCounter(kDbObjectiveScale) != 0.0 ? w.GetDbCounter(kDbObjectiveScale) : 1.0;
    const double limit = w.GetDbCounter(TreeWorker::DbIncumbentLimit);
    // RENS runs without an incumbent, so it takes the limit alone; with rins the incumbent value
    // tightens it further.
    const double bound = rins ? std::min(w.GetDbCounter(TreeWorker::DbIncumbent), limit) : limit;
    // The cutoff sits slightly below the bound, so that solutions merely equal to it are not worth
    // finding. With bound 500, tolerance 1e-6 and s = 2 it becomes (500 - 0.0001) / 2 = 249.99995.
    // A bound of DBL_MAX means there is none, and the entry is left alone.
    if (bound < DBL_MAX) d.Entry(VnlPrmDbMipCutOff).value = (bound - 100.0 * ownDb.Value(VnlPrmDbSimTolPrim)) / s;
    // The nested MIP must not start RENS, SINS, RINS or the pump itself; otherwise each level
    // could open a further one.
    for (const int32_t k : {VnlPrmIntMipRootHeuristicRens, VnlPrmIntMipRootHeuristicSins,
                            VnlPrmIntMipRootHeuristicRins, VnlPrmIntMipLocalNodeHeuristicRens,
                            VnlPrmIntMipLocalNodeHeuristicSins, VnlPrmIntMipLocalNodeHeuristicRins,
                            VnlPrmIntMipRootNodeHeuristicPump, VnlPrmIntMipLocalNodeHeuristicPump})
        set(k, 0);
    if (!rins) set(VnlPrmIntMipLocalNodeHeuristicDiving, 0);
    const double timeLimit = ownDb.Value(VnlPrmDbMipTimeLimit);
    // The nested solve gets what is left of the worker's time: with a limit of 60 and 45 seconds
    // used, 15 remain. An unlimited worker leaves the entry untouched.
    if (timeLimit < DBL_MAX)
        d.Entry(VnlPrmDbOptTimeLimit).value = timeLimit - w.GetMipSeconds();
    // The node and iteration limits arrive as 64-bit numbers while `set` takes 32-bit ones, hence
    // the separate setter.
    SetSaturatedParameter(p, VnlPrmIntMipMaxNodes, maxNodes);
    SetSaturatedParameter(p, VnlPrmIntMipMaxSimIter, maxSimIter);
    SetSaturatedParameter(p, VnlPrmIntMipStallLimit, stallLimit);
    sub.SetObjectiveFactor(s);
}

// Narrows the domains in `a` and returns true when the restricted problem is small enough to
// solve. `a` holds the domains being built and `prop` the propagation's view of them: sync pushes
// one column from `a` to `prop`, refresh pulls everything back. False means an infeasible domain,
// a stop, or too many columns still free; `a` may then be half changed and should not be built
// from.
bool SubMipHeuristic::RensFixings(SubMipArrays& a) {
    TreeWorker& w = *worker;
    const int32_t m = w.GetNumLpRowsWithCuts();
    const int32_t n = w.GetNumLpCols();
    const double tauI = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const double tauP = w.GetDbParams().Value(VnlPrmDbSimTolPrim);

    // Pending changes go into the worker's matrices first, so that the copies below include them.
    w.GetLpColMatrix().FlushPending();
    w.GetLpRowMatrix().FlushPending();
    Matrix colMatrix(w.GetLpColMatrix());
    Matrix rowMatrix(w.GetLpRowMatrix());
    // The node LP keeps its rows as the columns of the transpose; the
    // propagation reads them as a row-major matrix.
    colMatrix.SyncCacheSize();
    rowMatrix.SyncCacheSize();
    if (rowMatrix.IsColumnMajor()) {
        rowMatrix.SetOrientationFlag(false);
        rowMatrix.SyncCacheSize();
    }
    RowColData rows(w.GetLpRowBounds());
    RowColData cols(w.GetLpColBounds());
    // The copied bound stores are cut to the m rows and n columns of the LP, matching the sizes
    // given to the propagation.
    if (rows.GetCount() > m) rows.Shrink(rows.GetCount() - m);
    if (cols.GetCount() > n) cols.Shrink(cols.GetCount() - n);
    // The propagation numbers rows and columns in one sequence: column j is addressed as m + j in
    // the calls below.
    DomainProp prop(w.GetEnv(), m, n, &rows, &cols, w.GetObjOffset(), &colMatrix, &rowMatrix, &w.GetIntParams(),
                    &w.GetDbParams());
    prop.Load(&rows, &cols);
    w.WatchStops(prop);
    const MipSolution& lp = w.GetLpSolution();
    prop.SetRowFilter(&lp);
    const double* x = lp.GetXxConst();
    const double* rc = lp.GetRcConst();

    // At least 1, because the seed is also the divisor of the modulo. Seed 7 with an iteration
    // count of 100 gives 7 + 100 % 7 = 9, so equal seeds and counts repeat the same scores, while
    // another count can vary them.
    const int32_t seed = std::max(1, w.GetIntParams().Value(VnlPrmIntRandomSeed));
    LcgRandom g(static_cast<uint32_t>(seed + w.GetCounter(kCounterBatchLpIterations, false) % seed));

    // The LP value moved into the current domain, since propagation may have tightened the bounds
    // past it: x = 3.4 with an upper bound of 2 yields 2.
    const auto clipped = [&](int32_t j) {
        double v = x[j];
        const uint8_t key = static_cast<uint8_t>(a.colKeys[j]);
        if (HasLowerBound(key)) v = std::max(v, a.colLowers[j]);
        if (HasUpperBound(key)) v = std::min(v, a.colUppers[j]);
        return v;
    };
    int32_t numFree = 0, freeBin = 0, freeGen = 0;
    // Goes by the bound key, so a ranged column with equal bounds still counts as free. numFree
    // includes continuous columns and can therefore exceed freeBin + freeGen.
    const auto recount = [&] {
        numFree = freeBin = freeGen = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (static_cast<uint8_t>(a.colKeys[j]) == VnlBndFx) continue;
            ++numFree;
            const auto type = static_cast<uint8_t>(a.colTypes[j]);
            if (type == VnlVarTypeBin) ++freeBin;
            if (isGeneralInteger(type)) ++freeGen;
        }
    };
    // Unfixed binaries and general integers, with the fractional ones among them. They are counted
    // before phase 1, which can turn general integers into binaries.
    int32_t b0 = 0, fb0 = 0, i0 = 0, fi0 = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (static_cast<uint8_t>(a.colKeys[j]) == VnlBndFx) continue;
        const auto type = static_cast<uint8_t>(a.colTypes[j]);
        const bool fractional = distanceToInteger(x[j]) > tauI;
        if (type == VnlVarTypeBin) {
            ++b0;
            fb0 += fractional;
        } else if (isGeneralInteger(type)) {
            ++i0;
            fi0 += fractional;
        }
    }
    recount();
    const int32_t n0 = numFree;
    // Number of bound changes between two propagations: 5% of the columns, at least 10. 1000
    // columns give 50.
    const int32_t period = std::max(10, static_cast<int32_t>(0.05 * n));
    // Targets for the columns left free, never below the number of fractional ones. With 400 free
    // columns and a ratio of 0.5 the limit is 200, unless more than 200 integers are fractional.
    const int32_t limitAll = std::max(static_cast<int32_t>(n0 * columnRatio), fi0 + fb0);
    // The floor of 20 keeps the later comparison with limitBin - 10 at 10 or more.
    const int32_t limitBin = std::max({static_cast<int32_t>(b0 * binaryRatio), fb0, 20});

    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // A Fisher-Yates shuffle drawn from the environment's generator, not from g. The order matters
    // because bounds propagated for early columns restrict the later ones.
    for (int32_t k = n - 1; k >= 1; --k) std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(env->RandomInt(k + 1))]);

    bool infeasible = false;
    // The time limit and a stop end the fixings as an infeasible domain
    // does: no sub-MIP follows.
    bool stopped = false;
    int64_t applied = 0;
    const auto propagate = [&] {
        int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        return prop.DoDomainPropagation(&c0, &c1, &c2, &c3);
    };
    // Overwrites all of `a` with the propagated state, so a change not yet passed through sync
    // would be lost. The recount also replaces the counters that phase 2 lowers by hand.
    const auto refresh = [&] {
        const RowColData& pr = *prop.GetRowData();
        const RowColData& pc = *prop.GetColumnData();
        for (int32_t i = 0; i < m; ++i) {
            a.rowTypes[i] = static_cast<int8_t>(pr.GetTypes()[i]);
            a.rowKeys[i] = static_cast<int8_t>(pr.GetBoundKeys()[i]);
            a.rowLowers[i] = pr.GetLowerBounds()[i];
            a.rowUppers[i] = pr.GetUpperBounds()[i];
        }
        for (int32_t j = 0; j < n; ++j) {
            a.colTypes[j] = static_cast<int8_t>(pc.GetTypes()[j]);
            a.colKeys[j] = static_cast<int8_t>(pc.GetBoundKeys()[j]);
            a.colLowers[j] = pc.GetLowerBounds()[j];
            a.colUppers[j] = pc.GetUpperBounds()[j];
        }
        recount();
    };
    // Passes column j to the propagation if it differs, and propagates from time to time. Bounds
    // are compared only where the key says they exist, as the stored number means nothing
    // otherwise.
    const auto sync = [&](int32_t j) {
        const RowColData& pc = *prop.GetColumnData();
        const auto type = static_cast<uint8_t>(a.colTypes[j]);
        const auto key = static_cast<uint8_t>(a.colKeys[j]);
        if (pc.GetTypes()[j] != type) prop.SetType(m + j, type, true);
        const bool same = pc.GetBoundKeys()[j] == key &&
                          (!HasLowerBound(key) || pc.GetLowerBounds()[j] == a.colLowers[j]) &&
                          (!HasUpperBound(key) || pc.GetUpperBounds()[j] == a.colUppers[j]);
        if (same) return;
        prop.SetBound(m + j, key, a.colLowers[j], a.colUppers[j], true, true);
        ++applied;
        // With a period of 10 the first propagation follows the 9th change and the next one the
        // 19th. Time and stop requests are polled here too, so they are noticed with that delay.
        if ((applied + 1) % period != 0) return;
        if (w.IsPastTimeOrStopped())
            stopped = true;
        else if (propagate() == kPropInfeasible)
            infeasible = true;
        else
            refresh();
    };
    // A general integer whose domain has shrunk to [0, 1] becomes a binary, so later recounts and
    // the binary limit include it.
    const auto binaryTest = [&](int32_t j) {
        if (std::fabs(a.colUppers[j] - 1.0) < tauI && std::fabs(a.colLowers[j]) < tauI)
            a.colTypes[j] = static_cast<int8_t>(VnlVarTypeBin);
    };

    // Phase 1: the domains of the general integers around their LP values.
    for (const int32_t j : order) {
        if (infeasible || stopped) break;
        const auto type = static_cast<uint8_t>(a.colTypes[j]);
        const auto key = static_cast<uint8_t>(a.colKeys[j]);
        if (isGeneralInteger(type) && key != VnlBndFx) {
            const bool hasLower = HasLowerBound(key), hasUpper = HasUpperBound(key);
            // Read anew for each column, because a refresh during the loop may have moved its
            // bounds.
            const double v = clipped(j);
            double iU = 0.0, iL = 0.0, step = 1.0;
            // The upper end comes first in this call, then the lower one. The step stays 1 unless
            // the call changes it.
            prop.GetImpliedRange(m + j, &iU, &iL, &step);
            if (distanceToInteger(v) > tauI) {
                // v is fractional here, so the two differ by 1: 7.4 gives 7 and 8.
                const double lo = std::floor(v + tauI), hi = std::ceil(v - tauI);
                // The domain is widened on each side by a tenth of the distance to the bound, or
                // of |v| where there is no bound. For v = 7.4 in [0, 50], wd = floor(0.7) = 0 and
                // wu = floor(4.2) = 4, giving [7, 12]; a free column at 37.5 gets [34, 41].
                double wd = hasLower ? std::floor((lo - a.colLowers[j]) * 0.1 - tauI) : std::floor(std::fabs(v) * 0.1);
                double wu = hasUpper ? std::floor((a.colUppers[j] - hi) * 0.1 - tauI) : std::floor(std::fabs(v) * 0.1);
                // When the rounded value lies on the bound, subtracting the tolerance makes the
                // floor -1; the maximum brings it back to 0.
                wd = std::max(wd, 0.0);
                wu = std::max(wu, 0.0);
                double lower = lo - wd, upper = hi + wu;
                if (step > 1.0 + tauP) {
                    upper = upper > 0 ? std::ceil(upper / step) * step : std::floor(upper / step) * step;
                    if (hasUpper) upper = std::min(upper, a.colUppers[j]);
                }
                bool change = true;
                // A domain that does not meet the implied range would leave the column no value to
                // take. If the narrow one misses it as well, the column keeps its bounds.
                if (lower - tauP > iU || iL > upper + tauP) {
                    // The narrow domain around the value itself.
                    lower = lo;
                    upper = hi;
                    change = !(lo - tauP > iU || iL > hi + tauP);
                }
                // Both new bounds are checked before either is written, so a refused column stays
                // entirely unchanged.
                if (change && prop.IsLowerBoundFeasible(m + j, lower) && prop.IsUpperBoundFeasible(m + j, upper)) {
                    a.colLowers[j] = hasLower ? std::max(lower, a.colLowers[j]) : lower;
                    a.colUppers[j] = hasUpper ? std::min(upper, a.colUppers[j]) : upper;
                    // Both bounds are finite from here on, so the key becomes a range even for a
                    // column that had one bound or none.
                    a.colKeys[j] = static_cast<int8_t>(VnlBndRa);
                    binaryTest(j);
                }
            } else {
                // An integral value still gets room of one step to each side, within the bounds: 4
                // becomes [3, 5], and 0 with a lower bound of 0 becomes [0, 1], which binaryTest
                // then makes a binary.
                const double upper = hasUpper ? std::min(v + step, a.colUppers[j]) : v + step;
                const double lower = hasLower ? std::max(v - step, a.colLowers[j]) : v - step;
                if (iL - tauP <= upper && lower <= iU + tauP) {
                    a.colUppers[j] = upper;
                    a.colLowers[j] = lower;
                    a.colKeys[j] = static_cast<int8_t>(VnlBndRa);
                    binaryTest(j);
                }
            }
        }
        // Runs for every column reached; one that did not change returns early and does not
        // advance the period.
        sync(j);
    }
    if (infeasible || stopped) return false;
    // The last changes of the loop may not have been propagated yet. Everything is queued again so
    // that phase 2 starts from complete domains.
    prop.RebuildAndQueueAll();
    if (propagate() == kPropInfeasible) return false;
    refresh();

    // Phase 2: fixings, the most promising first.
    if (freeBin + freeGen > 0) {
        std::vector<std::pair<double, int32_t>> candidates;
        for (int32_t j = 0; j < n; ++j) {
            const auto type = static_cast<uint8_t>(a.colTypes[j]);
            if (!IsIntegerType(type)) continue;
            const auto key = static_cast<uint8_t>(a.colKeys[j]);
            // Propagation may have shrunk further general integers to [0, 1]. Their bounds already
            // match those of `prop` after the refresh, so the sync transfers just the type.
            if (type != VnlVarTypeBin && key == VnlBndRa && std::fabs(a.colLowers[j]) < tauP &&
                std::fabs(a.colUppers[j] - 1.0) < tauP) {
                a.colTypes[j] = static_cast<int8_t>(VnlVarTypeBin);
                sync(j);
            }
            const double u = g.NextDouble();
            // The factor 1e15 makes integrality dominate: a binary 0.2 away from an integer scores
            // about -2e14. Among integral values a large reduced cost leads, with up to 10% of
            // noise: |rc| = 3 and u = 0.5 give 1.05 * 4 = 4.2.
            double score = (1.0 + 0.1 * u) * (1.0 + std::fabs(rc[j])) - 1e15 * distanceToInteger(clipped(j));
            // Wide domains are penalised: an integral general integer with score 4.2 and width 2
            // drops to -84, behind the binaries with distance zero.
            if (static_cast<uint8_t>(a.colTypes[j]) != VnlVarTypeBin && static_cast<uint8_t>(a.colKeys[j]) == VnlBndRa)
                score *= -10.0 * (a.colUppers[j] - a.colLowers[j]);
            candidates.emplace_back(score, j);
        }
        // Equal scores keep their column order, so the sequence of fixings is reproducible.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& p, const auto& q) { return p.first > q.first; });
        for (const auto& [score, j] : candidates) {
            // Stops as soon as the binary part of the final test is met. General integers are
            // fixed on the way, as their scores bring them up, but have no stopping rule of their
            // own.
            if (infeasible || stopped || freeBin <= limitBin - 10) break;
            const bool binary = static_cast<uint8_t>(a.colTypes[j]) == VnlVarTypeBin;
            const auto lowerCounts = [&] {
                (binary ? freeBin : freeGen) -= 1;
                --numFree;
            };
            if (static_cast<uint8_t>(a.colKeys[j]) == VnlBndFx) {
                lowerCounts();
                continue;
            }
            double iU = 0.0, iL = 0.0, step = 1.0;
            prop.GetImpliedRange(m + j, &iU, &iL, &step);
            const auto admissible = [&](double t) { return iL - tauP <= t && t <= iU + tauP; };
            const double v = clipped(j);
            const double d = distanceToInteger(v);
            // Values to try in turn; the first inside the implied range is taken. 2.3 tries 2, 3
            // and 0, while exactly 2.5 tries 3, 2 and 0. If none fits, the column stays free.
            std::vector<double> tries;
            if (d < tauI) tries.push_back(v);
            if (d < 0.5) {
                tries.push_back(std::floor(v + tauI));
                tries.push_back(std::ceil(v - tauI));
            } else {
                tries.push_back(std::ceil(v - tauI));
                tries.push_back(std::floor(v + tauI));
            }
            tries.push_back(0.0);
            for (const double t : tries) {
                if (!admissible(t)) continue;
                a.colLowers[j] = a.colUppers[j] = t;
                a.colKeys[j] = static_cast<int8_t>(VnlBndFx);
                // The counters go down before sync, because a propagation inside it recounts from
                // the arrays; lowering them afterwards would subtract this column twice.
                lowerCounts();
                sync(j);
                break;
            }
        }
    }
    if (infeasible || stopped) return false;
    // Two full passes: the second queues everything again and starts from the domains the first
    // one tightened. The refresh leaves `a` ready for Build.
    for (int32_t round = 0; round < 2; ++round) {
        prop.RebuildAndQueueAll();
        if (propagate() == kPropInfeasible) return false;
        refresh();
    }
    // Rejects a problem that is still too large. With limitAll = 200, 195 free columns and 40 free
    // integers fail, since 195 > 190 and 40 > 10; with 10 free integers the first test passes, but
    // the binaries must still meet their own limit.
    return !((numFree > limitAll - 10 && freeBin + freeGen > 10) || freeBin > limitBin - 10);
}

// Checks the gates, restricts the LP, solves the nested MIP and hands its solutions to the worker.
// Returns 0 when nothing came of it, HeurBetterIncumbent once the nested pool holds a solution,
// and HeurUserStop after a user stop.
int32_t RunRens(TreeWorker& w, int32_t pass, int32_t budget, double columnRatio, double binaryRatio, double auxRatio,
                double valueLimit, int64_t maxSimIter, int64_t maxNodes, int32_t stallLimit) {
    SubMipClock clock(w);
    const int32_t m = w.GetNumLpRowsWithCuts();
    const int32_t n = w.GetNumLpCols();
    int32_t numInt = 0, numBin = 0;
    // Rows carry a type as well, so both stores are counted. The totals serve as denominators of
    // the size ratios recorded after the solve.
    for (const RowColData* store : {&w.GetLpRowBounds(), &w.GetLpColBounds()}) {
        const int32_t count = store == &w.GetLpRowBounds() ? m : n;
        for (int32_t k = 0; k < count; ++k) {
            numInt += IsIntegerType(store->GetTypes()[k]);
            numBin += store->GetTypes()[k] == VnlVarTypeBin;
        }
    }
    const PrmIntTable& prm = w.GetIntParams();
    const bool atRoot = w.IsAtRoot();
    if (budget < 1) return 0;
    // Bounds the depth of nesting: a worker already at the permitted level starts no further
    // sub-MIP.
    if (w.GetCounter(kCounterSubMipLevel, false) >= prm.Value(VnlPrmIntMipSubMippingLevel)) return 0;
    if (atRoot && prm.Value(VnlPrmIntMipRootHeuristicRens) == 0) return 0;
    if (!atRoot && prm.Value(VnlPrmIntMipLocalNodeHeuristicRens) == 0) return 0;
    if (!atRoot) return 0;
    if (w.GetIncumbentPool().GetNumSolutions() > 0) return 0;
    // Entry 4 is raised after an accepted nested solve, so RENS does not run again after one.
    // Attempts that failed in the fixings or ended with another code leave it at zero and may be
    // repeated.
    if (w.GetHeurStat(kRensKind, 4) != 0) return 0;

    SubMipHeuristic* h = &TunedSubMipHeuristic(w, kRensKind, columnRatio, binaryRatio, auxRatio, valueLimit);

    int32_t result = 0;
    {
        RensSubMip sub(*w.GetEnv(), w, w.GetCallback());
        SubMipArrays arrays;
        // The arrays take the LP's data here, RensFixings narrows them, and Build makes the nested
        // problem from the result.
        arrays.ExportLp(w);
        w.SetHeurStat(kRensKind, 1, w.GetCounter(kCounterSolvedNodes, false));
        w.SetHeurStat(kRensKind, 3, w.GetCounter(kCounterBatchNodeLps, false));
        w.SetHeurStat(kRensKind, 2, pass);
        // Must precede RensFixings, which reads values and reduced costs from the LP solution.
        w.CopyNodeToLpSolution();
        const bool logging = prm.Value(VnlPrmIntMipLogLevel) > 8;
        if (h->RensFixings(arrays)) {
            if (logging) w.GetEnv()->Log(1, 11) << "Starting sub-mip root rounding heuristic" << '\n' << std::flush;
            sub.Build(arrays);
            Mip& mip = *sub.GetMip();
            SetSubMipParameters(w, mip, false, maxSimIter, maxNodes, stallLimit);
            mip.GetSolution()->Reset();
            try {
                mip.Optimize();
            } catch (const Exc& e) {
                // These three codes are passed on to the caller. Any other becomes the nested
                // MIP's return code and is judged below like a normal end.
                if (e.code == VnlRetSpace || e.code == VnlRetUserTerm || e.code == VnlRetPosBug) throw;
                mip.SetReturnCode(e.code);
            }
            // A stop the user asked for inside the nested solve ends the
            // worker's node as well.
            if (mip.GetReturnCode() == VnlRetUserTerm) result = TreeWorker::HeurUserStop;
            if (IsAcceptedSubMipCode(mip.GetReturnCode())) {
                const InfoIntTable& info = *mip.GetInfoIntTable();
                // Converted to double, so the size ratios below are not integer divisions: 30 of
                // 120 rows give 0.25. The maximum with 1 covers a count of zero.
                const auto item = [&](int32_t k) { return static_cast<double>(info.entries[static_cast<size_t>(k)].value); };
                w.SetHeurStat(kRensKind, 5, w.GetCounter(kCounterSolvedNodes, false));
                w.UpdateHeurStatDb(kRensKind, 2, item(VnlInfoIntOptSizeCons) / std::max(1, m));
                w.UpdateHeurStatDb(kRensKind, 3, item(VnlInfoIntOptSizeVars) / std::max(1, n));
                w.UpdateHeurStatDb(kRensKind, 4, item(VnlInfoIntOptSizeInt) / std::max(1, numInt));
                w.UpdateHeurStatDb(kRensKind, 5, item(VnlInfoIntOptSizeBin) / std::max(1, numBin));
                w.UpdateHeurStatDb(kRensKind, 6, item(VnlInfoIntMipNodesSolved));
                w.UpdateHeurStatDb(kRensKind, 7, item(VnlInfoIntMipSimIter));
                w.UpdateHeurStatDb(kRensKind, 8, item(VnlInfoIntMipNodesSolvedLP));
                MipSolutionPool& pool = *mip.GetPrimalPool();
                const int32_t found = pool.GetNumSolutions();
                if (found > 0) {
                    w.UpdateHeurStatDb(kRensKind, 1, pool.GetObjective(0));
                    w.AddHeurStat(kRensKind, 6, 1);
                    w.SetHeurStat(kRensKind, 7, w.GetCounter(kCounterSolvedNodes, false));
                    // Goes backwards so that entry 0, whose objective is the one recorded above,
                    // is added last.
                    for (int32_t i = found - 1; i >= 0; --i)
                        w.AddSolution(sub.MapSolutionBack(*pool.GetSolution(i)), kSourceRens, pool.GetObjective(i),
                                      false, true, true, true);
                    MipSolutionPool& incumbents = w.GetIncumbentPool();
                    // Read from the worker's own pool after the additions, so a solution that did
                    // not get into it cannot lower the incumbent value.
                    const double best = incumbents.GetNumSolutions() > 0 ? incumbents.GetObjective(0) : DBL_MAX;
                    if (best < w.GetDbCounter(TreeWorker::DbIncumbent)) {
                        w.SetDbCounter(TreeWorker::DbIncumbent, best);
                        w.UpdateHeurStatDb(kRensKind, 0, best);
                        w.AddHeurStat(kRensKind, 8, 1);
                        w.SetHeurStat(kRensKind, 9, w.GetCounter(kCounterSolvedNodes, false));
                    }
                    result = TreeWorker::HeurBetterIncumbent;
                }
                // Done after any accepted end, even if no solution was found, so the branching
                // information of the nested tree is still used.
                sub.CopyBranchingStats(true, true, true);
                if (logging)
                    w.GetEnv()->Log(1, 11) << "- heuristic found " << found << " solutions(s)." << '\n'
                                           << "Ending sub-mip root rounding heuristic, continue working on root node.."
                                           << '\n'
                                           << std::flush;
                w.AddHeurStat(kRensKind, 4, 1);
            }
        }
    }
    // Counts each attempt that passed the gates and ended without an exception, including those
    // stopped by the fixings.
    w.AddHeurStat(kRensKind, 0, 1);
    return result;
}

// The tuning arguments are unnamed because nothing here depends on them. Besides the clock, the
// one effect is saving the queues of the worker's own propagation; the result 0 reports nothing
// found.
int32_t RunSins(TreeWorker& w, int32_t, int32_t, int64_t, int64_t, int32_t) {
    SubMipClock clock(w);
    w.GetDomainProp().SaveQueues();
    return 0;
}

}  // namespace mipsolver
