// RINS, the improvement sub-MIP: the integer columns on which several
// reference solutions (LP solutions and incumbents) agree are fixed, checked
// by a private propagation, and the rest of the problem is solved as a nested
// MIP under a cutoff below the incumbent.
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
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

namespace {

// Runs one RINS attempt from the decision to try it to the return of its solutions. RunRins checks
// the nesting level, the parameters and the effort spent so far, exports the problem into arrays
// and lets RinsFixings narrow them. RinsFixings chooses at least two reference vectors, visits the
// columns in random order, fixes integer columns on which the references agree, and keeps the
// arrays and a private propagator in step. If few enough columns stay free, RunRins solves the
// narrowed problem and adds what it finds to the worker. The worker's statistics per kind link the
// calls: RunRins writes them and decideRun reads them next time.
constexpr int32_t kSourceRins = 11;
constexpr int32_t kClockSubMip = 12;
constexpr int32_t kCounterTreeLpIterations = 39;
constexpr int32_t kCounterSubMipLpIterations = 59;
constexpr int32_t kCounterSolvedNodes = 72;
constexpr int32_t kCounterBatchLpIterations = 95;
constexpr int32_t kCounterBatchNodeLps = 104;
constexpr int32_t kCounterSubMipLevel = 121;
constexpr int32_t kPropInfeasible = 2;
constexpr int32_t kMaxReferences = 50;
// What makes a column disagree with the main reference for sure.
constexpr double kApart = 1000.0;

// Stops the clock on each way out of the scope, be it an early return or an exception from the
// nested solve. It holds a reference, so the worker must outlive it.
struct SubMipClock {
    explicit SubMipClock(TreeWorker& w) : worker(w) { worker.StartClock(kClockSubMip); }
    ~SubMipClock() { worker.StopClock(kClockSubMip); }
    TreeWorker& worker;
};

bool isGeneralInteger(uint8_t type) { return type == VnlVarTypeInt || type == VnlVarTypeSemiInt; }

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return v > 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5); }

// Highest share of sub-MIP work allowed after this many nodes without a run. The limits are
// exclusive: 200 nodes still give 0.1, 201 give 0.2. Past 20000 nodes the sub-MIPs may have used
// up to twice the tree's iterations.
double threshold(int64_t since) {
    if (since > 20000) return 2.0;
    if (since > 1000) return 0.5;
    if (since > 500) return 0.4;
    if (since > 200) return 0.2;
    return 0.1;
}

// Whether the run decision lets a RINS call of the kind go on.
bool decideRun(TreeWorker& w, int32_t kind, int32_t budget) {
    const int64_t numSols = w.GetIncumbentPool().GetNumSolutions();
    const int64_t nodes = w.GetCounter(kCounterSolvedNodes, false);
    const double lpIters = static_cast<double>(w.GetCounter(kCounterTreeLpIterations, true));
    const double subIters = static_cast<double>(w.GetCounter(kCounterSubMipLpIterations, true));
    // RunRins keeps these slots: 0 counts the attempts that passed this decision, 1 holds the node
    // count when the last one began, 4 counts solves that ended with an accepted code, and 6 those
    // among them that gave a solution.
    const int64_t runs = w.GetHeurStat(kind, 0);
    const int64_t lastNodes = w.GetHeurStat(kind, 1);
    const int64_t ended = w.GetHeurStat(kind, 4);
    const int64_t found = w.GetHeurStat(kind, 6);
    const int64_t since = nodes - lastNodes;
    // The added 800 prevents a division by zero and softens the ratio early on: 400 sub-MIP
    // iterations against 1200 in the tree give 400 / 2000 = 0.2.
    const double effort = subIters / (lpIters + 800.0);
    const bool atRoot = w.IsAtRoot();
    if (kind == kRinsNodeKind) {
        if (budget <= 3) return false;
        if (atRoot) return subIters / (lpIters + 1000.0) < 0.5;
        // From the tenth run on, success in at most a tenth of the ended solves shuts this kind
        // off away from the root: 1 found out of 10 ended is already refused.
        if (runs >= 10 && static_cast<double>(found) / static_cast<double>(std::max<int64_t>(1, ended)) <= 0.1)
            return false;
        if (runs == 0) return true;
        const double t = since < 50 ? 0.05 : threshold(since);
        // After more than 100 runs, it also gives up when under a tenth of them got as far as an
        // accepted solve, since the others failed in the fixing or the solve.
        if (runs > 100 && static_cast<double>(ended) / static_cast<double>(std::max<int64_t>(1, runs)) < 0.1)
            return false;
        return t > effort;
    }
    if (w.IsDiving() && !atRoot) return false;
    // A solve held to its root node never solves the hundred nodes that
    // space the runs once an incumbent exists: its root would run RINS once,
    // around its first LP solution, and never around the solutions its cut
    // rounds reach. There the root may run it at every call, while the
    // sub-MIPs' share of the LP work stays below the threshold.
    const bool rootOnly = atRoot && w.GetIntParams().Value(VnlPrmIntMipMaxNodes) <= 1;
    // Away from the root, 60 nodes since the last start are enough only while there is no
    // incumbent; with one, more than 100 are needed.
    const bool eligible = since > 100 || (atRoot && lastNodes < 5 && (numSols == 0 || rootOnly)) ||
                          (!atRoot && since > 50 && numSols == 0);
    if (!eligible) return false;
    if (runs == 0) return true;
    // Without an incumbent the effort is not held against the run, however much the sub-MIPs have
    // used.
    return threshold(since) > effort || numSols == 0;
}

}  // namespace

// Narrows the exported arrays in place and tells whether the result is small enough to solve. On
// false the arrays may already be partly fixed, so they no longer describe the worker's problem.
bool SubMipHeuristic::RinsFixings(int32_t kind, SubMipArrays& a) {
    TreeWorker& w = *worker;
    const int32_t m = w.GetNumRows();
    const int32_t n = w.GetNumCols();
    int32_t numBin = 0, numGen = 0;
    for (int32_t j = 0; j < n; ++j) {
        const auto type = static_cast<uint8_t>(a.colTypes[j]);
        numBin += type == VnlVarTypeBin;
        numGen += isGeneralInteger(type);
    }
    const int64_t runs = w.GetHeurStat(kind, 0);
    // The number of columns meant to stay free, never below 5: 1000 columns at a ratio of 0.25
    // give 250.
    const int32_t columnLimit = std::max(5, static_cast<int32_t>(n * columnRatio));
    const int32_t binaryLimit = std::max(5, static_cast<int32_t>(numBin * binaryRatio));

    // Copies, not references, because two of the variants below write snapped values into the
    // chosen LP solution.
    MipSolution root(w.GetRootSolution());
    MipSolution node(w.GetNodeSolution());
    // Pending changes are flushed before the matrices are copied, as the propagator works on these
    // copies alone.
    w.GetColMatrix().FlushPending();
    w.GetRowMatrix().FlushPending();
    Matrix colMatrix(w.GetColMatrix());
    Matrix rowMatrix(w.GetRowMatrix());
    colMatrix.SyncCacheSize();
    rowMatrix.SyncCacheSize();
    // The propagator is given these private copies, so bounds tightened for the trial fixings do
    // not go into the worker's global stores.
    RowColData rows(w.GetGlobalRowBounds());
    RowColData cols(w.GetGlobalColBounds());
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const double tol = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    // At least 1, because the next line divides by it. The iteration counter then shifts the start
    // value between calls: seed 7 with a counter of 17 gives 7 + 3 = 10.
    const int32_t seed = std::max(1, w.GetIntParams().Value(VnlPrmIntRandomSeed));
    LcgRandom g(static_cast<uint32_t>(seed + w.GetCounter(kCounterBatchLpIterations, false) % seed));
    MipSolution h(w.GetEnv());
    h.AddRows(m);
    h.AddColumns(n);
    MipSolutionPool& pool = w.GetIncumbentPool();
    const int32_t numSols = pool.GetNumSolutions();
    const auto fits = [&](const MipSolution& s) { return s.GetNumRows() == m && s.GetNumCols() == n; };
    // An LP reference not (yet) kept falls back to the other one.
    MipSolution* rootRef = fits(root) ? &root : &node;
    MipSolution* nodeRef = fits(node) ? &node : &root;
    // Testing one pointer covers both: rootRef fails to fit only when neither solution has the
    // right size, and if one fits, both pointers lead to a fitting one.
    if (!fits(*rootRef)) return false;

    // Shuffles the pool indices from 1 up. Index 0 is left out because the callers already have it
    // among the references. The calls are guarded by numSols > 1, so the list has at least one
    // entry.
    const auto permutedPool = [&] {
        std::vector<int32_t> order(static_cast<size_t>(numSols - 1));
        std::iota(order.begin(), order.end(), 1);
        for (int32_t k = static_cast<int32_t>(order.size()) - 1; k >= 1; --k)
            std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(env->RandomInt(k + 1))]);
        return order;
    };
    std::vector<MipSolution*> refs;
    if (numSols >= 1) {
        const auto poolSolution = [&](int32_t i) {
            MipSolution* s = pool.GetSolution(i);
            MIP_CHECK(fits(*s));
            return s;
        };
        if (kind == kRinsNodeKind) {
            refs = {rootRef, poolSolution(0)};
            if (numSols > 1) {
                const std::vector<int32_t> order = permutedPool();
                // Up to five extra references: a draw of 0.43 gives ceil(2.15) = 3, cut to 2 if
                // the pool holds three solutions. Subtracting 2 leaves room for the two references
                // already chosen. Each further one can only make agreement rarer and so leave more
                // columns free.
                const int32_t c = std::min({static_cast<int32_t>(std::ceil(5.0 * g.NextDouble())), numSols - 1,
                                            kMaxReferences - 2});
                for (int32_t k = 0; k < c; ++k) refs.push_back(poolSolution(order[static_cast<size_t>(k)]));
            }
        } else {
            refs = {nodeRef, poolSolution(0)};
            if (numSols > 1) {
                const int64_t b = w.GetCounter(kCounterBatchLpIterations, false);
                // Each test draws its own number, so the chances multiply: with three or more
                // solutions this branch has 0.2, the next 0.8 * 0.05 = 0.04, the last 0.038, and
                // in about 72 percent of the calls the reference stays at pool index 0. The modulo
                // 3 needs numSols > 2 to remain a valid index.
                if (g.NextDouble() < 0.2 && numSols > 2) {
                    refs[1] = poolSolution(static_cast<int32_t>(b % 3));
                } else if (g.NextDouble() < 0.05) {
                    refs[1] = poolSolution(static_cast<int32_t>(b % numSols));
                } else if (g.NextDouble() < 0.05) {
                    const std::vector<int32_t> order = permutedPool();
                    const int32_t c = std::min({static_cast<int32_t>(std::ceil(3.0 * g.NextDouble())), numSols - 1,
                                                kMaxReferences - 2});
                    for (int32_t k = 0; k < c; ++k) refs.push_back(poolSolution(order[static_cast<size_t>(k)]));
                }
            }
        }
    } else {
        // No incumbent: the second reference is made from the first, with
        // the columns to keep free moved far away from it.
        MipSolution& r0 = g.NextDouble() < 0.6 ? *rootRef : *nodeRef;
        // The order matters: the first reference supplies the value a column is fixed at, the
        // others are only compared with it.
        refs = {&r0, &h};
        for (int32_t i = 0; i < m; ++i) {
            const auto key = static_cast<uint8_t>(a.rowKeys[i]);
            if (key == VnlBndFx) {
                h.GetKs()[i] = VnlStaFx;
                h.GetXs()[i] = a.rowLowers[i];
                continue;
            }
            // Picks the value nearest zero that the row's bounds allow: [3, 8] gives 3, [-5, -2]
            // gives -2 and [-1, 4] gives 0.
            double v = 0.0;
            if (HasLowerBound(key) && a.rowLowers[i] > 0.0)
                v = a.rowLowers[i];
            else if (HasUpperBound(key) && a.rowUppers[i] < 0.0)
                v = a.rowUppers[i];
            h.GetKs()[i] = VnlStaBa;
            h.GetXs()[i] = v;
        }
        std::vector<std::pair<double, int32_t>> byKey;
        const double* rc = r0.GetRcConst();
        for (int32_t j = 0; j < n; ++j) {
            h.GetKx()[j] = r0.GetKxConst()[j];
            h.GetXx()[j] = r0.GetXxConst()[j];
            const auto type = static_cast<uint8_t>(a.colTypes[j]);
            // Raises the sort key of integer columns. With a draw of 0.5 and a reduced cost of -3,
            // a binary gets 0.5 * 4 * 10 = 20, a general integer 6 and any other column 2, so
            // binaries and columns of large reduced cost tend to come late.
            const double weight = type == VnlVarTypeBin ? 10.0 : isGeneralInteger(type) ? 3.0 : 1.0;
            byKey.emplace_back(g.NextDouble() * (std::fabs(rc ? rc[j] : 0.0) + 1.0) * weight, j);
        }
        // Equal keys keep their column order, so the result depends on the draws alone and not on
        // the sorting routine.
        std::stable_sort(byKey.begin(), byKey.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        int8_t* kx = h.GetKx();
        double* xx = h.GetXx();
        const auto apart = [&](int32_t j) {
            kx[j] = VnlStaUn;
            xx[j] += kApart;
        };
        // Columns fixed beforehand take their fixed value and are passed over, so they use up
        // neither a flip nor a place in the quota.
        const auto fixedInArrays = [&](int32_t j) {
            if (static_cast<uint8_t>(a.colKeys[j]) != VnlBndFx) return false;
            kx[j] = VnlStaFx;
            xx[j] = a.colLowers[j];
            return true;
        };
        // The first run of a kind always keeps variant 3, since the others require runs > 0. Here
        // too each test draws anew, so the later chances apply only if the earlier tests failed.
        int32_t variant = 3;
        if (g.NextDouble() < 0.1 && runs > 0)
            variant = 0;
        else if (g.NextDouble() < 0.2 && runs > 0 && numBin > 0)
            variant = 1;
        else if (g.NextDouble() < 0.1 && runs > 0)
            variant = 2;
        int32_t flips = 0, q1 = 0, q2 = 0;
        for (const auto& entry : byKey) {
            // A named copy, not a structured binding: the lambdas below
            // capture it.
            const auto j = entry.second;
            if (fixedInArrays(j)) continue;
            const auto type = static_cast<uint8_t>(a.colTypes[j]);
            const auto colKey = static_cast<uint8_t>(a.colKeys[j]);
            const double lower = a.colLowers[j], upper = a.colUppers[j];
            switch (variant) {
                case 0: {
                    // Flip: binaries (at least one) and some general
                    // integers move to their other bound.
                    const auto flipBetween = [&] {
                        // Only a value within tol of one bound is moved. One strictly between them
                        // stays as it is and does not count as a flip.
                        if (std::fabs(xx[j] - lower) <= tol) {
                            xx[j] = upper;
                            kx[j] = VnlStaUp;
                            ++flips;
                        } else if (std::fabs(xx[j] - upper) <= tol) {
                            xx[j] = lower;
                            kx[j] = VnlStaLo;
                            ++flips;
                        }
                    };
                    if (type == VnlVarTypeBin) {
                        // While no flip has succeeded, each binary is tried whatever its draw, so
                        // the first one found at a bound is certain to move.
                        if (g.NextDouble() < 0.95 * binaryRatio || flips == 0) flipBetween();
                    } else if (isGeneralInteger(type) &&
                               (colKey == VnlBndRa || colKey == VnlBndLo || colKey == VnlBndUp)) {
                        if (g.NextDouble() >= 0.95 * auxRatio) break;
                        if (colKey == VnlBndRa) {
                            flipBetween();
                        } else if (colKey == VnlBndLo && std::fabs(xx[j] - lower) > tol) {
                            // With a single bound there is no other side to go to, so the value
                            // moves onto that bound, and only if it is not there yet.
                            xx[j] = lower;
                            kx[j] = VnlStaLo;
                            ++flips;
                        } else if (colKey == VnlBndUp && std::fabs(xx[j] - upper) > tol) {
                            xx[j] = upper;
                            kx[j] = VnlStaUp;
                            ++flips;
                        }
                    }
                    break;
                }
                case 1:
                    // Binaries at one agree; everything else stays free.
                    if (type == VnlVarTypeBin && std::fabs(xx[j] - upper) <= 10.0 * tol) {
                        kx[j] = VnlStaUp;
                        xx[j] = upper;
                        // The main reference is snapped as well, so both hold the very same number
                        // and the agreement test sees no leftover of up to 10 * tol.
                        r0.GetKx()[j] = VnlStaUp;
                        r0.GetXx()[j] = upper;
                    } else {
                        apart(j);
                    }
                    break;
                case 2:
                    // Integer columns at integral values agree.
                    if (IsIntegerType(type) && std::fabs(xx[j] - roundHalfAway(xx[j])) <= 10.0 * tol) {
                        // Rounding may step past a bound that is not integral, so the result is
                        // pulled back into the column's range.
                        double v = roundHalfAway(xx[j]);
                        if (HasLowerBound(colKey)) v = std::max(v, lower);
                        if (HasUpperBound(colKey)) v = std::min(v, upper);
                        kx[j] = VnlStaSb;
                        xx[j] = v;
                        r0.GetKx()[j] = VnlStaSb;
                        r0.GetXx()[j] = v;
                    } else {
                        apart(j);
                    }
                    break;
                // With 10 general integers, 20 binaries and an auxRatio of 0.5 the limits are 4
                // and 9, so the first 13 integer columns not yet fixed keep the first reference's
                // value.
                default:
                    // Quota: the first integer columns in key order agree.
                    if (IsIntegerType(type) && numGen * auxRatio - 1.0 > q1)
                        ++q1;
                    else if (IsIntegerType(type) && numBin * auxRatio - 1.0 > q2)
                        ++q2;
                    else
                        apart(j);
                    break;
            }
        }
    }

    DomainProp prop(w.GetEnv(), m, n, &rows, &cols, w.GetObjOffset(), &colMatrix, &rowMatrix, &w.GetIntParams(),
                    &w.GetDbParams());
    prop.Load(&rows, &cols);
    w.WatchStops(prop);
    // Number of changes between two propagations: 10 up to about 10000 columns, 50 at 50000.
    const int32_t every = std::max(10, static_cast<int32_t>(0.001 * n));
    int64_t changes = 0;
    bool infeasible = false;
    // A propagation and a copy of every column each so many fixings: a pass
    // of seconds on 10^5 columns, which the time limit and a stop end (with
    // no sub-MIP to solve).
    bool stopped = false;
    // The four counters are required by the call but dropped; only the return code matters here.
    const auto propagate = [&] {
        int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        return prop.DoDomainPropagation(&c0, &c1, &c2, &c3);
    };
    // Brings the propagator's tightened bounds into the arrays, so that later columns are clipped
    // and tested against them and the sub-MIP starts from them.
    const auto copyBack = [&](bool withRows) {
        if (withRows) {
            const RowColData& pr = *prop.GetRowData();
            for (int32_t i = 0; i < m; ++i) {
                a.rowTypes[i] = static_cast<int8_t>(pr.GetTypes()[i]);
                a.rowKeys[i] = static_cast<int8_t>(pr.GetBoundKeys()[i]);
                a.rowLowers[i] = pr.GetLowerBounds()[i];
                a.rowUppers[i] = pr.GetUpperBounds()[i];
            }
        }
        const RowColData& pc = *prop.GetColumnData();
        for (int32_t j = 0; j < n; ++j) {
            a.colTypes[j] = static_cast<int8_t>(pc.GetTypes()[j]);
            a.colKeys[j] = static_cast<int8_t>(pc.GetBoundKeys()[j]);
            a.colLowers[j] = pc.GetLowerBounds()[j];
            a.colUppers[j] = pc.GetUpperBounds()[j];
        }
    };
    // A random visiting order, because each fixing can tighten columns that come later: another
    // order may lead to another set of fixings.
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    for (int32_t k = n - 1; k >= 1; --k)
        std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(env->RandomInt(k + 1))]);
    for (const int32_t j : order) {
        if (infeasible || stopped) break;
        const auto type = static_cast<uint8_t>(a.colTypes[j]);
        if (IsIntegerType(type)) {
            const auto key = static_cast<uint8_t>(a.colKeys[j]);
            // The references may lie outside bounds tightened since they were found. If a column
            // now ends at 3, the values 4 and 5 both become 3 and count as agreeing.
            const auto clip = [&](double v) {
                if (HasLowerBound(key)) v = std::max(v, a.colLowers[j]);
                if (HasUpperBound(key)) v = std::min(v, a.colUppers[j]);
                return v;
            };
            const double z = clip(refs[0]->GetXxConst()[j]);
            bool agree = true;
            for (size_t r = 1; r < refs.size() && agree; ++r)
                agree = std::fabs(z - clip(refs[r]->GetXxConst()[j])) <= tolInt;
            if (agree) {
                // Agreement says nothing about integrality: references that share 0.4 lead to a
                // fixing at 0.
                const double v = roundHalfAway(z);
                double high = 0.0, low = 0.0, step = 1.0;
                // The propagator numbers the rows first, hence m + j for column j. A value that
                // the bounds or the implied range rule out is not fixed, which would only make the
                // next propagation fail; the column then keeps its range.
                prop.GetImpliedRange(m + j, &high, &low, &step);
                if (prop.IsLowerBoundFeasible(m + j, v) && prop.IsUpperBoundFeasible(m + j, v) && v - tol <= high &&
                    low <= v + tol) {
                    a.colLowers[j] = a.colUppers[j] = v;
                    a.colKeys[j] = static_cast<int8_t>(VnlBndFx);
                }
            }
        }
        // Reached by continuous columns too: whatever the arrays hold that differs from the
        // propagator's state is passed on, not just new fixings.
        const RowColData& pc = *prop.GetColumnData();
        const auto newType = static_cast<uint8_t>(a.colTypes[j]);
        const auto newKey = static_cast<uint8_t>(a.colKeys[j]);
        if (pc.GetTypes()[j] != newType) prop.SetType(m + j, newType, true);
        // A bound is compared only if the key says it exists, as the stored number has no meaning
        // otherwise. Columns already in step are skipped and do not count towards the next
        // propagation.
        if (pc.GetBoundKeys()[j] == newKey && (!HasLowerBound(newKey) || pc.GetLowerBounds()[j] == a.colLowers[j]) &&
            (!HasUpperBound(newKey) || pc.GetUpperBounds()[j] == a.colUppers[j]))
            continue;
        prop.SetBound(m + j, newKey, a.colLowers[j], a.colUppers[j], true, true);
        ++changes;
        // With every = 10 this first holds after 9 changes, then after 19. The stop test comes
        // first, so no long propagation begins once time is up.
        if ((changes + 1) % every == 0) {
            if (w.IsPastTimeOrStopped())
                stopped = true;
            else if (propagate() == kPropInfeasible)
                infeasible = true;
            else
                copyBack(true);
        }
    }
    if (infeasible || stopped) return false;
    // The loop can end with up to every - 1 changes not yet propagated, so everything is queued
    // once more before the outcome is judged.
    prop.RebuildAndQueueAll();
    if (propagate() == kPropInfeasible) return false;
    copyBack(true);
    // A second round works from the bounds the first one tightened. It can still prove the fixings
    // infeasible; only its column results are taken over.
    prop.RebuildAndQueueAll();
    if (propagate() == kPropInfeasible) return false;
    copyBack(false);

    int32_t numFree = 0, freeBin = 0, freeGen = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (static_cast<uint8_t>(a.colKeys[j]) == VnlBndFx) continue;
        ++numFree;
        const auto type = static_cast<uint8_t>(a.colTypes[j]);
        freeBin += type == VnlVarTypeBin;
        freeGen += isGeneralInteger(type);
    }
    if (freeBin > binaryLimit - 10) return false;
    // Too many free columns are tolerated when hardly any are integer: with a limit of 250, 300
    // free columns are refused only if more than 10 of them are binary or general integer.
    return !(numFree > columnLimit + 10 && freeBin + freeGen > 10);
}

// Returns 0 when a check refuses the run, when the fixings fail, or when the solve brings nothing
// to report. A call that fails an early check leaves the statistics as they were.
int32_t RunRins(TreeWorker& w, int32_t kind, int32_t pass, int32_t budget, double columnRatio, double binaryRatio,
                double auxRatio, double valueLimit, int64_t maxSimIter, int64_t maxNodes, int32_t stallLimit) {
    const PrmIntTable& prm = w.GetIntParams();
    const bool atRoot = w.IsAtRoot();
    if (budget <= 0) return 0;
    // Bounds the nesting of sub-MIPs: at a limit of 1, a worker at level 1 or deeper returns at
    // once.
    if (w.GetCounter(kCounterSubMipLevel, false) >= prm.Value(VnlPrmIntMipSubMippingLevel)) return 0;
    if (prm.Value(atRoot ? VnlPrmIntMipRootHeuristicRins : VnlPrmIntMipLocalNodeHeuristicRins) == 0) return 0;
    // Started only after the cheap refusals, so those cost no clock calls, while the decision
    // itself is timed.
    SubMipClock clock(w);
    if (!decideRun(w, kind, budget)) return 0;

    // Both kinds use the heuristic obtained under kRinsRootKind; the kind still decides the
    // references and most of the statistics slots.
    SubMipHeuristic* h = &TunedSubMipHeuristic(w, kRinsRootKind, columnRatio, binaryRatio, auxRatio, valueLimit);

    int32_t result = 0;
    {
        // Must live until the end of this block, because mapping the solutions back and copying
        // the branching statistics both go through it.
        RinsSubMip sub(*w.GetEnv(), w, w.GetCallback());
        SubMipArrays arrays;
        arrays.ExportProblem(w);
        // Recorded before the fixings are tried, so a failed attempt also restarts the node
        // distance that decideRun measures.
        w.SetHeurStat(kind, 1, w.GetCounter(kCounterSolvedNodes, false));
        w.SetHeurStat(kind, 3, w.GetCounter(kCounterBatchNodeLps, false));
        w.SetHeurStat(kRinsRootKind, 2, pass);
        const bool logging = prm.Value(VnlPrmIntMipLogLevel) > 8;
        if (h->RinsFixings(kind, arrays)) {
            if (logging)
                w.GetEnv()->Log(1, 11) << (atRoot ? "Starting sub-mip root improvement heuristic"
                                                  : "Starting sub-mip node improvement heuristic")
                                       << '\n'
                                       << std::flush;
            sub.Build(arrays);
            Mip& mip = *sub.GetMip();
            mip.GetSolution()->Reset();
            SetSubMipParameters(w, mip, true, maxSimIter, maxNodes, stallLimit);
            try {
                mip.Optimize();
            } catch (const Exc& e) {
                // These three codes must reach the caller. Any other failure stays within the
                // nested MIP as its return code, which the acceptance test below then judges like
                // a normal ending.
                if (e.code == VnlRetSpace || e.code == VnlRetUserTerm || e.code == VnlRetPosBug) throw;
                mip.SetReturnCode(e.code);
            }
            // A stop the user asked for inside the nested solve ends the
            // worker's node as well.
            if (mip.GetReturnCode() == VnlRetUserTerm) result = TreeWorker::HeurUserStop;
            if (IsAcceptedSubMipCode(mip.GetReturnCode())) {
                int32_t numInt = 0, numBin = 0;
                // Rows carry a variable type just as columns do, so both stores are counted.
                for (const RowColData* store : {&w.GetGlobalRowBounds(), &w.GetGlobalColBounds()}) {
                    const int32_t count = store == &w.GetGlobalRowBounds() ? w.GetNumRows() : w.GetNumCols();
                    for (int32_t k = 0; k < count; ++k) {
                        numInt += IsIntegerType(store->GetTypes()[k]);
                        numBin += store->GetTypes()[k] == VnlVarTypeBin;
                    }
                }
                const InfoIntTable& info = *mip.GetInfoIntTable();
                // The conversion to double keeps the ratios below from being integer divisions:
                // 200 remaining rows out of 1000 give 0.2, not 0. Their divisors are at least 1,
                // so a problem without binaries or rows does not divide by zero.
                const auto item = [&](int32_t k) {
                    return static_cast<double>(info.entries[static_cast<size_t>(k)].value);
                };
                w.SetHeurStat(kind, 5, w.GetCounter(kCounterSolvedNodes, false));
                w.UpdateHeurStatDb(kind, 2, item(VnlInfoIntOptSizeCons) / std::max(1, w.GetNumRows()));
                w.UpdateHeurStatDb(kind, 3, item(VnlInfoIntOptSizeVars) / std::max(1, w.GetNumCols()));
                w.UpdateHeurStatDb(kind, 4, item(VnlInfoIntOptSizeInt) / std::max(1, numInt));
                w.UpdateHeurStatDb(kind, 5, item(VnlInfoIntOptSizeBin) / std::max(1, numBin));
                w.UpdateHeurStatDb(kind, 6, item(VnlInfoIntMipNodesSolved));
                w.UpdateHeurStatDb(kind, 7, item(VnlInfoIntMipSimIter));
                w.UpdateHeurStatDb(kind, 8, item(VnlInfoIntMipNodesSolvedLP));
                MipSolutionPool& pool = *mip.GetPrimalPool();
                const int32_t found = pool.GetNumSolutions();
                if (found >= 1) {
                    w.UpdateHeurStatDb(kind, 1, pool.GetObjective(0));
                    w.AddHeurStat(kind, 6, 1);
                    w.SetHeurStat(kind, 7, w.GetCounter(kCounterSolvedNodes, false));
                    // Goes from the last index down, so the solution at index 0, whose objective
                    // was just recorded, is handed over last. Each is mapped back first, since the
                    // worker needs it in its own rows and columns.
                    for (int32_t i = found - 1; i >= 0; --i)
                        w.AddSolution(sub.MapSolutionBack(*pool.GetSolution(i)), kSourceRins, pool.GetObjective(i),
                                      false, false, true, false);
                    MipSolutionPool& incumbents = w.GetIncumbentPool();
                    // Read after the additions, so it shows what the worker's pool really took in.
                    // For an empty pool DBL_MAX keeps the comparison from reporting an improvement
                    // on a finite value.
                    const double best = incumbents.GetNumSolutions() > 0 ? incumbents.GetObjective(0) : DBL_MAX;
                    if (w.GetDbCounter(TreeWorker::DbIncumbent) > best) {
                        w.SetDbCounter(TreeWorker::DbIncumbent, best);
                        w.UpdateHeurStatDb(kind, 0, best);
                        w.AddHeurStat(kind, 8, 1);
                        w.SetHeurStat(kind, 9, w.GetCounter(kCounterSolvedNodes, false));
                    }
                    result = TreeWorker::HeurBetterIncumbent;
                }
                // Done for each accepted ending, so a solve without a solution still passes on
                // what it learned about branching.
                sub.CopyBranchingStats(true, true, true);
                if (logging)
                    w.GetEnv()->Log(1, 11) << "- heuristic found " << found << " solutions(s)." << '\n'
                                           << (atRoot ? "Ending sub-mip improvement heuristic, continue working on "
                                                        "root node.."
                                                      : "Ending sub-mip node improvement heuristic.")
                                           << '\n'
                                           << std::flush;
                // Together with the run count below, this gives decideRun the share of attempts
                // that got through to an accepted solve.
                w.AddHeurStat(kind, 4, 1);
            }
        }
    }
    // Also counts attempts whose fixings failed, but not one left by a rethrown exception.
    w.AddHeurStat(kind, 0, 1);
    return result;
}

}  // namespace mipsolver
