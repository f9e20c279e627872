/*
 * Reads problem or node LP rows as 0-1 knapsacks and adds violated lifted cover inequalities to a
 * cut pool. SeparateKnapsackCoverCuts checks settings and limits and runs a context, whose Run
 * builds a separator, calls SeparateAll and hands the pooled cuts to the worker. SeparateAll feeds
 * matrix rows, then cliques and covers, to SeparateRow, which reduces a row to binaries with
 * positive weights, looks for covers and lifts them. Rows share the literal and complement arrays,
 * so SeparateRow must undo its flips before the next row. The finders and the lifting share
 * scratch vectors, so their contents last for one step only.
 */
#include "cuts/KnapsackCoverSeparator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "cuts/KnapsackHelp.h"
#include "cuts/SmallCover.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Work the small-cover enumeration may spend per row.
constexpr int64_t kSmallCoverWork = 1000;
// Weights below this are dropped when terms are merged.
constexpr double kMergeTolerance = 1e-10;
// A row holds at least this many entries to be read as a knapsack row.
constexpr int32_t kMinRowLength = 3;

// Both allocators draw from the environment's memory manager under the MIP cuts module, so scratch
// vectors are accounted there.
MemStl<int32_t> cutsInts(Env& env) { return MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipCuts); }
MemStl<double> cutsDoubles(Env& env) { return MemStl<double>(&env.GetMemory()->Manager(), MemModuleMipCuts); }

double weightSum(const SparseVector<double>& v) { return v.Sum(); }

}  // namespace

// useNodeLp picks one index space for the sizes, bounds, matrix and solution together: LP
// positions or problem columns. Mixing the two would pair a coefficient with another column's
// bound or value. Members initialise in the order the class declares them, so env_ and numCols_
// must be declared ahead of the members built from them. The pool's dimension is kept at 1 or more
// even without columns.
KnapsackCoverSeparator::KnapsackCoverSeparator(StructureCutWorker& worker, bool useNodeLp)
    : worker_(worker),
      useNodeLp_(useNodeLp),
      env_(worker.GetEnv()),
      numRows_(useNodeLp ? worker.GetNumLpRowsWithCuts() : worker.GetNumRows()),
      numCols_(useNodeLp ? worker.GetNumLpCols() : worker.GetNumCols()),
      rowBounds_(useNodeLp ? &worker.GetLpRowBounds() : &worker.GetGlobalRowBounds()),
      colBounds_(useNodeLp ? &worker.GetLpColBounds() : &worker.GetGlobalColBounds()),
      rowMatrix_(useNodeLp ? &worker.GetLpRowMatrix() : &worker.GetRowMatrix()),
      solution_(useNodeLp ? &worker.GetLpSolution() : &worker.GetNodeSolution()),
      logics_(&worker.GetGlobalLogics()),
      pool_(&worker.GetEnv(), 0, std::max(numCols_, 1)),
      items_(env_, worker.GetNumCols(), PoolColumns, true),
      terms_(env_, worker.GetNumCols(), PoolColumns, true),
      cover_(env_, worker.GetNumCols(), PoolColumns, true),
      rest_(env_, worker.GetNumCols(), PoolColumns, true),
      cut_(env_, worker.GetNumCols(), PoolColumns, true),
      indexWork_(cutsInts(env_)),
      weightWork_(cutsDoubles(env_)),
      profitWork_(cutsDoubles(env_)),
      solutionWork_(cutsDoubles(env_)) {}

// Solves a one-row 0-1 knapsack. Returns 1 with objective and solution filled, or 0 with both left
// untouched, so a caller must test the status before it reads the solution.
int32_t KnapsackCoverSeparator::SolveKnapsack(int32_t n, double capacity, const double* profits,
                                              const double* weights, double& objective, double* solution) {
    KnapsackHelp help(&env_);
    help.Resize(1, n);
    help.SetCapacity(0, capacity);
    help.SetProfits(profits);
    help.SetRowWeights(0, weights);
    if (!help.Solve()) return 0;
    objective = help.GetObjective();
    help.GetSolution(solution);
    return 1;
}

// Greedy cover from the heaviest items whose literal lies in the fractional range, stopping once
// their weight passes the capacity. Everything else goes to rest, so cover and rest split the
// items. On failure both lists stay partly filled and the caller must clear them.
bool KnapsackCoverSeparator::FindCoverByFractionalWeight(SparseVector<double>& items, double capacity,
                                                         const double* literals, SparseVector<double>& cover,
                                                         SparseVector<double>& rest) {
    items.Sort(false);
    double weight = 0;
    double sum = 0;
    bool complete = false;
    for (int32_t p = 0; p < items.Nnz(); ++p) {
        const auto& e = items.Items()[p];
        const double v = literals[e.index];
        if (!complete && v >= kTolerance && v <= kFractionalUpper) {
            cover.AppendNew(e.index, e.value);
            weight += e.value;
            sum += v;
            complete = weight > capacity + kCoverEpsilon;
        } else {
            rest.AppendNew(e.index, e.value);
        }
    }
    // A cover C allows at most |C| - 1 of its literals to be 1, so the point violates it when the
    // literal sum is larger. Literals 0.9, 0.8 and 0.9 sum to 2.6 against a limit of 2. A
    // single-item cover is refused.
    return complete && cover.Nnz() >= 2 && sum > cover.Nnz() - 1 + kCoverEpsilon;
}

// Orders items by (1 - v) / weight, largest first, so the tail holds the items that add weight to
// a cover at the least slack. An almost zero weight gets ratio 0 instead of a division. It
// overwrites profitWork_ and indexWork_, so a caller fills its own profits only afterwards.
void KnapsackCoverSeparator::sortByRatio(SparseVector<double>& items, const double* literals) {
    const int32_t n = items.Nnz();
    profitWork_.resize(static_cast<size_t>(n));
    indexWork_.resize(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) {
        const auto& e = items.Items()[p];
        profitWork_[p] = std::fabs(e.value) > kTolerance ? (1 - literals[e.index]) / e.value : 0.0;
        indexWork_[p] = p;
    }
    std::stable_sort(indexWork_.begin(), indexWork_.end(),
                     [&](int32_t a, int32_t b) { return profitWork_[a] > profitWork_[b]; });
    items.Permute(indexWork_.data());
}

// Drops the lightest item while what remains still outweighs capacity plus margin, moving it to
// rest so that it can be lifted. Weights 7, 5, 2 with capacity 10: 14 - 2 = 12 still covers, 12 -
// 5 = 7 does not, so 7 and 5 stay. With literals at most 1, dropping an item never raises the
// slack, so a violated cover stays violated. The caller passes the cover's current weight, which
// is kept up to date.
void KnapsackCoverSeparator::makeMinimal(SparseVector<double>& cover, SparseVector<double>& rest, double& weight,
                                         double capacity, double margin) {
    cover.Sort(false);
    while (cover.Nnz() > 0) {
        // Taken by value because the item is removed from the cover after its weight has been
        // used.
        const auto last = cover.Items()[cover.Nnz() - 1];
        if (!(weight - last.value > capacity + margin)) break;
        rest.AppendNew(last.index, last.value);
        weight -= last.value;
        cover.Remove(last.index);
    }
}

bool KnapsackCoverSeparator::FindCoverByRatio(SparseVector<double>& items, double capacity, const double* literals,
                                              SparseVector<double>& cover, SparseVector<double>& rest) {
    const double total = weightSum(items);
    // If all items together fit in the capacity, no subset can be a cover.
    if (total < capacity + kTolerance) return false;
    sortByRatio(items, literals);
    const int32_t n = items.Nnz();
    // The items of smallest ratio that still make a cover.
    int32_t first = n;
    double prefix = 0;
    for (int32_t p = 0; p < n; ++p) {
        // Items before p are left out, so the cover starts at the first item that can't be left
        // out as well. For sorted weights 4, 3, 5, 6 and capacity 9, total - capacity is 9 and the
        // prefixes run 4, 7, 12: first is 2 and the cover 5 + 6 = 11 exceeds 9.
        prefix += items.Items()[p].value;
        if (prefix > total - capacity - kTolerance) {
            first = p;
            break;
        }
    }
    double slack = 0;
    for (int32_t p = first; p < n; ++p) slack += 1 - literals[items.Items()[p].index];
    // A slack sum_C (1 - v) below 1 is the same as a literal sum above |C| - 1, the violation
    // test. With first == n no cover was found.
    if (first == n || slack > 1 - kTolerance) return false;
    double weight = 0;
    for (int32_t p = 0; p < n; ++p) {
        const auto& e = items.Items()[p];
        if (p >= first) {
            cover.AppendNew(e.index, e.value);
            weight += e.value;
        } else {
            rest.AppendNew(e.index, e.value);
        }
    }
    // The margin grows with the capacity, as rounding in the weight sums does: at a capacity of
    // one million the cover must exceed it by about 0.01.
    if (!(weight > capacity + (std::fabs(capacity) + 1) * 1e-8)) return false;
    makeMinimal(cover, rest, weight, capacity, 1e-12);
    return cover.Nnz() >= 2;
}

// Weight of the items the last SolveKnapsack call packed, recomputed from weightWork_ and
// solutionWork_. It has meaning only after a successful solve in FindCoverByKnapsack and before
// LiftCover reuses weightWork_.
double KnapsackCoverSeparator::packedWeight(int32_t n) const {
    double weight = 0;
    for (int32_t p = 0; p < n; ++p)
        if (solutionWork_[p] > 0.5) weight += weightWork_[p];
    return weight;
}

// Finds the cover of least slack by an exact knapsack over the items that stay out of it. Fails if
// all items fit, if the solver fails, if the packing is still too heavy after the second solve, or
// if the cover is not violated.
bool KnapsackCoverSeparator::FindCoverByKnapsack(SparseVector<double>& items, double capacity,
                                                 const double* literals, SparseVector<double>& cover,
                                                 SparseVector<double>& rest) {
    const double total = weightSum(items);
    if (total < kTolerance + capacity) return false;
    sortByRatio(items, literals);
    const int32_t n = items.Nnz();
    profitWork_.resize(static_cast<size_t>(n));
    weightWork_.resize(static_cast<size_t>(n));
    solutionWork_.resize(static_cast<size_t>(n));
    double profitSum = 0;
    for (int32_t p = 0; p < n; ++p) {
        // An item's profit is the slack it would add to the cover, so it must be set after
        // sortByRatio, which leaves ratios in profitWork_.
        profitWork_[p] = 1 - literals[items.Items()[p].index];
        weightWork_[p] = items.Items()[p].value;
        profitSum += profitWork_[p];
    }
    // The packing is what stays out of the cover: the cover of least slack
    // sum_C (1 - v) leaves out the most profit.
    // The items left out weigh more than the capacity only when the packing
    // stays strictly below total - capacity. KnapsackHelp rounds a scaled
    // capacity a hair below an integer up to it and admits a packing a hair
    // over: on integral rows the packing then reaches total - capacity and
    // leaves out a set of exactly the capacity's weight, no cover. Such an
    // answer is solved again with the capacity moved below that rounding.
    const double packCapacity = total - capacity - kTolerance;
    double objective = 0;
    int32_t status =
        SolveKnapsack(n, packCapacity, profitWork_.data(), weightWork_.data(), objective, solutionWork_.data());
    // Example: weights 4, 3, 5, 6 and capacity 9 give a total of 18. Packing 4 + 5 = 9 leaves 3 +
    // 6 = 9, which fits and is no cover; packing 3 + 5 = 8 leaves 4 + 6 = 10, which is one. The
    // status is tested first because a failed solve writes no solution.
    if (status != 0 && packedWeight(n) > packCapacity)
        status = SolveKnapsack(n, packCapacity - kPackingMargin, profitWork_.data(), weightWork_.data(), objective,
                               solutionWork_.data());
    // profitSum - objective is the slack of the items not packed. At 1 or more the point satisfies
    // the cover inequality and there is nothing to cut off.
    if (status == 0 || packedWeight(n) > packCapacity || !(profitSum - objective < 0.99999999)) return false;
    double weight = 0;
    for (int32_t p = 0; p < n; ++p) {
        const auto& e = items.Items()[p];
        if (solutionWork_[p] > 0.5) {
            rest.AppendNew(e.index, e.value);
        } else {
            cover.AppendNew(e.index, e.value);
            weight += e.value;
        }
    }
    makeMinimal(cover, rest, weight, capacity, 0.0);
    return true;
}

// Builds the cut's left side over literals: coefficient 1 on the cover, and on rest items a step
// or interpolated value taken from their weight. The right side |C| - 1 is the caller's. Returns
// false if the cover doesn't exceed the capacity or, in the first branch, if a rest item is
// heavier than the last breakpoint. Reuses weightWork_ and profitWork_, so the finder's data in
// them is gone afterwards.
bool KnapsackCoverSeparator::LiftCover(double capacity, SparseVector<double>& cover,
                                       const SparseVector<double>& rest, SparseVector<double>& cut) {
    // Heaviest first: mu, a1 and the branch test below rely on this order.
    cover.Sort(false);
    const int32_t r = cover.Nnz();
    const auto* a = cover.Items();
    // lambda is the cover's excess over the capacity, so mu[r] - lambda equals the capacity
    // itself.
    const double lambda = weightSum(cover) - capacity;
    if (lambda < kTolerance) return false;
    cut.Clear();
    for (int32_t h = 0; h < r; ++h) cut.AppendNew(a[h].index, 1.0);
    if (r < 2) return true;
    // mu[h] = a_1 + ... + a_h.
    weightWork_.assign(static_cast<size_t>(r) + 1, 0.0);
    for (int32_t h = 1; h <= r; ++h) weightWork_[h] = weightWork_[h - 1] + a[h - 1].value;
    const double* mu = weightWork_.data();
    const double a1 = a[0].value;
    bool lifted = true;
    // Example: cover 10, 4, 3 with capacity 14 has lambda 3 and breakpoints 7, 11, 14. As 10 - 3 =
    // 7 is at least 4, this branch applies: weight 6 gets no coefficient, weight 9 gets 1 and
    // weight 12 gets 2.
    if (a1 - lambda >= a[1].value - kTolerance) {
        // The lifting function itself is superadditive.
        for (int32_t p = 0; p < rest.Nnz(); ++p) {
            const double w = rest.Items()[p].value;
            if (w <= a1 - lambda + kTolerance) continue;
            int32_t h = 2;
            while (h <= r && !(w <= mu[h] - lambda + kTolerance)) ++h;
            if (h > r) {
                lifted = false;
                continue;
            }
            if (h - 1 != 0) cut.AppendNew(rest.Items()[p].index, h - 1);
        }
        return lifted;
    }
    // Gu, Nemhauser and Savelsbergh's superadditive lower bound of the
    // lifting function. Both branches compare a weight with a breakpoint
    // mu_h - lambda formed from sums of weights: a weight that equals the
    // breakpoint but exceeds its rounded value would get the next step's
    // coefficient and the cut would cut off the point that packs it. The
    // function is non-decreasing, so taking the lower step within the
    // tolerance stays valid.
    profitWork_.assign(static_cast<size_t>(r) + 1, 0.0);
    double* rho = profitWork_.data();
    // rho[h] is the width of the ramp after breakpoint h. rho[1] is above the tolerance here,
    // because the branch above took the cases with a1 - lambda close to or above the second
    // weight, so the division by it below is well defined.
    for (int32_t h = 1; h < r; ++h) rho[h] = std::max(0.0, a[h].value - (a1 - lambda));
    rho[r] = 0;
    for (int32_t p = 0; p < rest.Nnz(); ++p) {
        const double w = rest.Items()[p].value;
        double g = 0;
        for (int32_t h = 1; h <= r; ++h) {
            if (w <= mu[h] - lambda + kTolerance) {
                g = h - 1;
                break;
            }
            if (w < mu[h] - lambda + rho[h]) {
                // Example: cover 8, 7, 6 with capacity 16 has lambda 5, breakpoints 3, 10, 16 and
                // rho 4, 3, 0. Weight 5 lies on the first ramp, 3 to 7, and gets 1 - (7 - 5) / 4 =
                // 0.5. Weight 8 is on the flat part up to 10 and gets 1. Weight 12 is on the
                // second ramp and gets 2 - (13 - 12) / 4 = 1.75.
                g = h - (mu[h] - lambda + rho[h] - w) / rho[1];
                if (!(std::fabs(g) > kTolerance)) g = 0;
                break;
            }
        }
        if (g != 0) cut.AppendNew(rest.Items()[p].index, g);
    }
    return true;
}

// Lifts the cover, maps the cut from literals back to columns and puts it in the pool. With no
// rest items there is nothing to lift, so the plain cover inequality is used. Must run while
// complemented still describes this row.
bool KnapsackCoverSeparator::AddLiftedCover(SparseVector<double>& /*items*/, double capacity,
                                            const int32_t* complemented, SparseVector<double>& cover,
                                            SparseVector<double>& rest) {
    if (rest.Nnz() == 0) {
        cut_.Clear();
        for (int32_t p = 0; p < cover.Nnz(); ++p) cut_.AppendNew(cover.Items()[p].index, 1.0);
    } else if (!LiftCover(capacity, cover, rest, cut_)) {
        return false;
    }
    double rhs = cover.Nnz() - 1;
    for (int32_t p = 0; p < cut_.Nnz(); ++p) {
        auto& e = cut_.Items()[p];
        // Example: x + (1 - y) + z <= 2 becomes x - y + z <= 1.
        if (complemented[e.index]) {
            // g (1 - x) <= ... becomes -g x <= ... - g.
            rhs -= e.value;
            e.value = -e.value;
        }
    }
    return pool_.AddSparseCut(CutMethodDantzig, VnlBndUp, -DBL_MAX, rhs, cut_, 0, false, CutPool::kZeroTol,
                              CutPool::kRatioTol, CutPool::kThirdTol);
}

// Sets a literal to 0: the column goes to 0, or to 1 if it is complemented. A fixing found on the
// node LP tightens the local bounds only, since it rests on that node's data; otherwise both the
// global and the local bound move. Bound positions count rows first, so columns start at m, and an
// LP position must be mapped to its problem column.
void KnapsackCoverSeparator::fixLiteral(int32_t column, bool complemented) {
    const int32_t m = worker_.GetNumRows();
    double value = complemented ? 1.0 : 0.0;
    if (useNodeLp_) {
        const int32_t position = m + worker_.GetLpToColMap()[column];
        if (complemented)
            worker_.TightenLocalLower(position, value, worker_.IsAtRoot(), false, true, true);
        else
            worker_.TightenLocalUpper(position, value, worker_.IsAtRoot(), false, true, true);
        return;
    }
    const int32_t position = m + column;
    if (complemented) {
        worker_.TightenGlobalLower(position, value, true);
        worker_.TightenLocalLower(position, value, false, false, true, false);
    } else {
        worker_.TightenGlobalUpper(position, value, true);
        worker_.TightenLocalUpper(position, value, false, false, true, false);
    }
}

// Turns a row into sum of weight * literal <= rhs with positive weights over binaries, changing
// rhs, complemented and literals in place. Other columns are replaced by a variable bound on a
// binary or by a constant bound. items receives the binary part, terms the whole row. Returns 1 if
// the row can be separated; 0 also covers an infeasible row and a row that yielded fixings, which
// infeasible_ and fixed_ tell apart.
int32_t KnapsackCoverSeparator::PrepareKnapsackRow(const SparseVector<double>& row, int32_t sense, double& rhs,
                                                   int32_t* complemented, double* literals,
                                                   SparseVector<double>& items, SparseVector<double>& terms) {
    if (row.Nnz() == 0) return 0;
    items.Clear();
    terms.Clear();
    double s = 1;
    // A >= row is negated, so the rest of the method deals with <= only.
    if (sense != 1) {
        s = -1;
        rhs = -rhs;
    }
    const uint8_t* types = colBounds_->GetTypes();
    const uint8_t* keys = colBounds_->GetBoundKeys();
    const double* lowers = colBounds_->GetLowerBounds();
    const double* uppers = colBounds_->GetUpperBounds();
    const int32_t m = worker_.GetNumRows();
    // Variable bounds are judged over the node's (node LP) or the global
    // column bounds of the problem.
    const RowColData& partnerBounds = useNodeLp_ ? worker_.GetLocalColBounds() : worker_.GetGlobalColBounds();
    const int32_t* lpToCol = worker_.GetLpToColMap();
    const int32_t* colToLp = worker_.GetColToLpMap();
    const MipSolution& node = worker_.GetNodeSolution();
    for (int32_t p = 0; p < row.Nnz(); ++p) {
        const int32_t j = row.Items()[p].index;
        const double a = s * row.Items()[p].value;
        if (keys[j] == VnlBndFx) {
            rhs -= a * lowers[j];
            continue;
        }
        if (types[j] == VnlVarTypeBin) {
            items.Add(j, a, kMergeTolerance);
            terms.Add(j, a, kMergeTolerance);
            continue;
        }
        // A positive coefficient needs a lower bound on the column and a negative one an upper
        // bound: only these make the replaced row a relaxation that the same points satisfy.
        double best = a > 0 ? -DBL_MAX : DBL_MAX;
        int32_t partner = -1;
        double c = 0;
        double d = 0;
        if (a != 0) {
            // The logics number rows first and problem columns from m on, so LP positions are
            // mapped on the way in and the partner is mapped back below.
            const int32_t x = m + (useNodeLp_ ? lpToCol[j] : j);
            if (a > 0)
                logics_->BestLowerVariableBound(x, &best, &partner, &c, &d, node, false, false, &partnerBounds);
            else
                logics_->BestUpperVariableBound(x, &best, &partner, &c, &d, node, false, false, &partnerBounds);
        }
        // The column is bounded by c * z + d. A fixed z makes that a constant; otherwise a * d
        // moves to the right side and z enters as an item of weight a * c, merged with any item z
        // already has.
        if (partner >= m && std::fabs(best) < DBL_MAX) {
            const int32_t z = partner - m;
            if (partnerBounds.GetBoundKeys()[z] == VnlBndFx) {
                rhs -= a * (c * partnerBounds.GetLowerBounds()[z] + d);
                continue;
            }
            const int32_t zs = useNodeLp_ ? colToLp[z] : z;
            if (zs < 0 || zs >= numCols_) ThrowInternalError();
            if (types[zs] != VnlVarTypeBin) {
                colBounds_->Print(0, zs, "Unkown name");
                partnerBounds.Print(0, z, "Unkown name");
                ThrowInternalError();
            }
            rhs -= a * d;
            items.Add(zs, a * c, kMergeTolerance);
            terms.Add(zs, a * c, kMergeTolerance);
            continue;
        }
        terms.Add(j, a, kMergeTolerance);
        if (a < -kTolerance) {
            // Without a finite bound on the needed side the column can't be removed, so the row is
            // given up.
            if (keys[j] != VnlBndUp && keys[j] != VnlBndRa) return 0;
            rhs -= a * uppers[j];
        } else if (a > kTolerance) {
            if (keys[j] != VnlBndLo && keys[j] != VnlBndRa) return 0;
            rhs -= a * lowers[j];
        }
    }
    bool fractional = false;
    for (int32_t p = 0; p < items.Nnz() && !fractional; ++p) {
        const double v = literals[items.Items()[p].index];
        fractional = v > kTolerance && v < kFractionalUpper;
    }
    // A row with no fractional literal leaves here, before the infeasibility test and the fixings.
    if (!fractional) return 0;
    for (int32_t p = 0; p < items.Nnz(); ++p) {
        auto& e = items.Items()[p];
        if (!(e.value < -kTolerance)) continue;
        // complemented must be all zero on entry; a leftover mark would flip a literal twice.
        if (complemented[e.index] != 0 || types[e.index] != VnlVarTypeBin) ThrowInternalError();
        complemented[e.index] = 1;
        // Example: 5x - 3y <= 1 becomes 5x + 3(1 - y) <= 4.
        rhs -= e.value;
        e.value = -e.value;
        literals[e.index] = 1 - literals[e.index];
    }
    // All weights are nonnegative up to tolerance by now, so a negative right side fails even with
    // every literal at 0.
    if (rhs < -kTolerance) {
        infeasible_ = true;
        return 0;
    }
    const double feasTol = worker_.GetDbParams().Value(VnlPrmDbSimTolPrim);
    int32_t fixes = 0;
    for (int32_t p = 0; p < items.Nnz(); ++p) {
        const auto& e = items.Items()[p];
        // An item heavier than the whole capacity can't be taken, so its literal is 0 in any
        // feasible point. The row then ends without a cut, since the bounds it was built on have
        // changed.
        if (!(e.value > rhs + feasTol)) continue;
        fixLiteral(e.index, complemented[e.index] != 0);
        ++fixes;
    }
    if (fixes > 0) {
        fixCount_ += fixes;
        fixed_ = true;
        return 0;
    }
    return 1;
}

// Separates one row in up to two stages: first a whole-row, small or greedy cover, then a ratio or
// exact one. rhs comes back changed, so pass a copy. Returns whether the pool grew.
bool KnapsackCoverSeparator::SeparateRow(const SparseVector<double>& row, double& rhs, int32_t sense,
                                         int32_t* complemented, double* literals) {
    infeasible_ = false;
    fixed_ = false;
    const int32_t before = pool_.GetNumCuts();
    // Cleared here because PrepareKnapsackRow returns before its own clearing on an empty row, and
    // the restoring loop at the end would then walk the previous row's items.
    items_.Clear();
    cover_.Clear();
    rest_.Clear();
    const bool prepared = PrepareKnapsackRow(row, sense, rhs, complemented, literals, items_, terms_) == 1;
    // Each entry adds at most one term, so equal counts mean that none was fixed away, merged or
    // cancelled; other rows are not separated.
    if (prepared && !infeasible_ && terms_.Nnz() == row.Nnz()) {
        items_.Sort(false);
        const double capacity = rhs;
        const int32_t n = items_.Nnz();
        const double total = weightSum(items_);
        const double lightest = n > 0 ? items_.Items()[n - 1].value : 0.0;
        bool haveCover = false;
        bool secondStage = true;
        // Example: weights 5, 4, 3 with capacity 10 total 12, but 9 without the lightest, so
        // dropping any item makes the rest fit.
        if (total > capacity + kTolerance && capacity + kTolerance > total - lightest) {
            // The whole row is a minimal cover.
            double sum = 0;
            for (int32_t p = 0; p < n; ++p) sum += literals[items_.Items()[p].index];
            if (sum > n - 1 + kTolerance) {
                for (int32_t p = 0; p < n; ++p) cover_.AppendNew(items_.Items()[p].index, items_.Items()[p].value);
                haveCover = true;
            }
        }
        if (!haveCover) {
            indexWork_.resize(static_cast<size_t>(std::max(n, 5)));
            weightWork_.resize(static_cast<size_t>(std::max(n, 5)));
            for (int32_t p = 0; p < n; ++p) {
                indexWork_[p] = items_.Items()[p].index;
                weightWork_[p] = items_.Items()[p].value;
            }
            int32_t size = 0;
            int32_t chosen[5];
            double chosenWeights[5];
            if (FindSmallCover(n, indexWork_.data(), weightWork_.data(), capacity, literals, size, chosen,
                               chosenWeights, kSmallCoverWork, true)) {
                for (int32_t p = 0; p < n; ++p) {
                    const auto& e = items_.Items()[p];
                    if (std::find(chosen, chosen + size, e.index) != chosen + size)
                        cover_.AppendNew(e.index, e.value);
                    else
                        rest_.AppendNew(e.index, e.value);
                }
                haveCover = true;
            } else {
                cover_.Clear();
                rest_.Clear();
                haveCover = FindCoverByFractionalWeight(items_, capacity, literals, cover_, rest_);
            }
        }
        // The second stage runs if no cover was found or if this call returns true; a false result
        // ends the row.
        if (haveCover) secondStage = AddLiftedCover(items_, capacity, complemented, cover_, rest_);
        if (secondStage) {
            cover_.Clear();
            rest_.Clear();
            // Rows with more items than the exact limit use the greedy ratio order, which needs a
            // sort instead of a knapsack solve.
            const bool found = items_.Nnz() > maxExactItems_
                                   ? FindCoverByRatio(items_, capacity, literals, cover_, rest_)
                                   : FindCoverByKnapsack(items_, capacity, literals, cover_, rest_);
            if (found) AddLiftedCover(items_, capacity, complemented, cover_, rest_);
        }
    }
    // Undoes the flips for the next row. The finders may have reordered items_, but they keep its
    // members, so each complemented column is still found here.
    for (int32_t p = 0; p < items_.Nnz(); ++p) {
        const int32_t j = items_.Items()[p].index;
        if (complemented[j]) {
            literals[j] = 1 - literals[j];
            complemented[j] = 0;
        }
    }
    return pool_.GetNumCuts() > before;
}

void KnapsackCoverSeparator::SeparateAll() {
    fixCount_ = 0;
    fixed_ = false;
    infeasible_ = false;
    MemVector<int32_t> complemented(static_cast<size_t>(numCols_), 0, cutsInts(env_));
    const double* values = solution_->GetXxConst();
    // A copy, because SeparateRow flips entries in place while the solution must stay as it is.
    MemVector<double> literals(values, values + numCols_, cutsDoubles(env_));
    SparseVector<double> row(env_, worker_.GetNumCols(), PoolColumns, true);

    const uint8_t* keys = rowBounds_->GetBoundKeys();
    const double* lowers = rowBounds_->GetLowerBounds();
    const double* uppers = rowBounds_->GetUpperBounds();
    const double* activities = solution_->GetXsConst();
    const double* duals = solution_->GetYConst();
    const int64_t* begins = rowMatrix_->GetBegins();
    const int32_t* lengths = rowMatrix_->GetLengths();
    const int32_t* indices = rowMatrix_->GetIndices();
    const double* coefficients = rowMatrix_->GetValues();
    for (int32_t i = 0; i < numRows_; ++i) {
        if (pool_.GetNumCuts() > poolLimit_) break;
        if (keys[i] == VnlBndFr || lengths[i] < kMinRowLength) continue;
        row.Clear();
        row.AppendPairs(lengths[i], indices + begins[i], coefficients + begins[i]);
        int32_t sense = 1;
        // Only one side of a two-sided row is used. An equality follows the sign of its dual, if
        // there are duals. A range takes the side nearer to the activity: for [2, 10] and activity
        // 9 the upper side is chosen, and a tie also goes to the upper side.
        switch (keys[i]) {
            case VnlBndFx:
                sense = duals && duals[i] < 0 ? 0 : 1;
                break;
            case VnlBndRa:
                sense = std::fabs(activities[i] - lowers[i]) < std::fabs(uppers[i] - activities[i]) ? 0 : 1;
                break;
            case VnlBndLo:
                sense = 0;
                break;
            default:
                break;
        }
        double rhs = sense == 1 ? uppers[i] : lowers[i];
        SeparateRow(row, rhs, sense, complemented.data(), literals.data());
    }

    worker_.CheckLogicsAgainstDebugSolution(*logics_);

    // Cliques, then covers, as knapsack rows over their literals.
    const int32_t m = worker_.GetNumRows();
    const int32_t* colToLp = worker_.GetColToLpMap();
    const double* nodeValues = worker_.GetNodeSolution().GetXxConst();
    const CoverGraph* graphs[2] = {&logics_->GetCliqueGraph(), &logics_->GetCoverGraph()};
    for (const CoverGraph* graph : graphs) {
        for (const Cover* cover : graph->GetCovers()) {
            if (!cover || cover->GetNumMembers() <= 2) continue;
            row.Clear();
            double capacity = cover->GetCapacity();
            bool usable = true;
            const auto& members = cover->GetMemberIndices();
            for (int32_t k = 0; k < cover->GetNumMembers() && usable; ++k) {
                const int32_t v = members[k];
                // An index below m names a row, not a column, so the cover can't be written over
                // column literals.
                if (v < m) {
                    usable = false;
                    break;
                }
                const int32_t column = v - m;
                const bool positive = cover->IsPositive(k);
                // Under the node LP a problem column may have no position; it is then taken out of
                // the row below as a constant.
                const int32_t position = useNodeLp_ ? colToLp[column] : column;
                if (position >= 0 && position < numCols_) {
                    if (positive) {
                        row.Add(position, 1.0, 0.0);
                    } else {
                        // A negated literal 1 - x gives -x and moves 1 to the right: x + (1 - y) +
                        // z <= 1 becomes x - y + z <= 0. PrepareKnapsackRow complements y again
                        // and gets the capacity 1 back.
                        row.Add(position, -1.0, 0.0);
                        capacity -= 1;
                    }
                } else {
                    // The literal's value at the node solution is subtracted from the capacity, so
                    // the remaining members share what is left.
                    capacity -= positive ? nodeValues[column] : 1 - nodeValues[column];
                }
            }
            if (!usable || row.Nnz() == 0) continue;
            SeparateRow(row, capacity, 1, complemented.data(), literals.data());
        }
    }
    row.Release();
}

KnapsackSeparatorContext::KnapsackSeparatorContext(Env& env, StructureCutWorker& worker)
    : env_(env),
      worker_(worker),
      first_(MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      second_(MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)),
      third_(MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)) {
    const size_t n = static_cast<size_t>(worker.GetRowCapacity()) + static_cast<size_t>(worker.GetNumCols());
    first_.assign(n, 0);
    second_.assign(n, 0);
    third_.assign(n, 0);
}

KnapsackSeparatorContext::~KnapsackSeparatorContext() = default;

// Runs one separation pass and returns 4 for an infeasible row, 2 if the worker accepted a cut, 1
// if there were only fixings and 0 otherwise. cuts and progress are added to, not reset. A budget
// or exact limit of 0 or less keeps the separator's own default, and the exact limit is capped at
// kMaxExactItems.
int32_t KnapsackSeparatorContext::Run(int32_t budget, int64_t exactLimit, int32_t& cuts, int32_t& progress,
                                      bool useNodeLp) {
    KnapsackCoverSeparator separator(worker_, useNodeLp);
    if (budget > 0) separator.SetPoolLimit(budget);
    if (exactLimit > 0)
        separator.SetMaxExactItems(static_cast<int32_t>(std::min<int64_t>(exactLimit, KnapsackCoverSeparator::kMaxExactItems)));
    separator.SeparateAll();
    // Only the last knapsack row's verdict reaches the round.
    if (separator.IsInfeasible()) return 4;
    CutPool& pool = separator.GetPool();
    const int32_t* lpToCol = worker_.GetLpToColMap();
    MemVector<int32_t> columns(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleMipCuts));
    MemVector<double> values(MemStl<double>(&env_.GetMemory()->Manager(), MemModuleMipCuts));
    int32_t accepted = 0;
    for (int32_t i = 0; i < pool.GetNumCuts(); ++i) {
        uint8_t key = 0;
        double lower = 0;
        double upper = 0;
        int32_t length = 0;
        columns.resize(static_cast<size_t>(separator.GetNumCols()));
        values.resize(static_cast<size_t>(separator.GetNumCols()));
        pool.GetCut(i, key, lower, upper, length, columns.data(), values.data());
        // The pool's cuts use LP positions here, while AddCut is given problem columns in both
        // modes.
        if (useNodeLp)
            for (int32_t k = 0; k < length; ++k) columns[k] = lpToCol[columns[k]];
        uint64_t id = 0;
        accepted += worker_.AddCut(useNodeLp ? 2 : 0, CutMethodDantzig, id, key, lower, upper, length,
                                   columns.data(), values.data(), 1) == 1
                        ? 1
                        : 0;
    }
    cuts += accepted;
    if (accepted > 0) return 2;
    if (separator.HasFixed()) {
        progress += separator.GetFixCount();
        return 1;
    }
    return 0;
}

namespace {

constexpr int32_t kKnapsackSlot = CutMethodDantzig;

int32_t separateKnapsack(StructureCutWorker& worker, int32_t effort, int32_t budget, int32_t& cuts,
                         int32_t& progress) {
    const int32_t level = worker.GetIntParameter(VnlPrmIntMipTwoMIRCuts);
    const double candidates = static_cast<double>(worker.GetFractionalCount());
    const bool root = worker.IsAtRoot();
    const int64_t maxCalls = worker.GetSepIntSetting(kKnapsackSlot, root ? 0 : 5);
    // The second operand is at least 5, so the limit is 0 or less only when the setting itself is.
    const int64_t cutLimit =
        std::min<int64_t>(worker.GetSepIntSetting(kKnapsackSlot, root ? 3 : 8),
                          std::max<int64_t>(5, static_cast<int64_t>(
                                                   candidates * worker.GetSepDbSetting(kKnapsackSlot, root ? 0 : 1))));
    const int64_t exactLimit = worker.GetSepIntSetting(kKnapsackSlot, root ? 4 : 9);
    const bool useNodeLp = worker.GetSepIntSetting(kKnapsackSlot, 12) > 0;
    const bool cutsOn = worker.GetIntParameter(root ? VnlPrmIntMipCuts : VnlPrmIntMipLocalNodeCuts) != 0;
    if (effort <= 0 || worker.GetSepRounds(kKnapsackSlot) >= maxCalls || cutLimit <= 0 || level == 0 || !cutsOn)
        return 0;
    worker.StartCutClock();
    // Stops the clock on every way out, including an exception thrown by Run.
    struct ClockGuard {
        StructureCutWorker& w;
        ~ClockGuard() { w.StopCutClock(); }
    } guard{worker};
    // The context is made on the first call and stays in the worker's slot for later ones. The
    // cast also gives null if the slot holds another type, and the slot is then replaced.
    KnapsackSeparatorContext* context = dynamic_cast<KnapsackSeparatorContext*>(worker.GetSeparator(kKnapsackSlot));
    if (!context) {
        auto created = std::make_unique<KnapsackSeparatorContext>(worker.GetEnv(), worker);
        KnapsackSeparatorContext* raw = created.get();
        worker.SetSeparator(kKnapsackSlot, std::move(created));
        if (worker.GetSeparator(kKnapsackSlot) != raw) ThrowInternalError();
        context = raw;
    }
    const int32_t status = context->Run(budget, exactLimit, cuts, progress, useNodeLp);
    // Counted only after Run returns normally; calls turned away by the checks above don't use up
    // the call limit.
    worker.AddSepRound(kKnapsackSlot);
    return status;
}

}  // namespace

// Keeps foreign exceptions inside: an Exc passes through unchanged, an allocation failure becomes
// error 2 and anything else an internal error. The Exc handler must come first, or the catch-all
// would replace its error.
int32_t SeparateKnapsackCoverCuts(StructureCutWorker& worker, int32_t /*round*/, int32_t effort, int32_t budget,
                                  int32_t& cuts, int32_t& progress) {
    try {
        return separateKnapsack(worker, effort, budget, cuts, progress);
    } catch (const Exc&) {
        throw;
    } catch (const std::bad_alloc&) {
        ThrowExc(2);
    } catch (...) {
        ThrowInternalError();
    }
}

// Returns 0 on every path and only runs the cut clock; clique literals are separated as knapsack
// rows in SeparateAll.
int32_t SeparateCliqueCuts(StructureCutWorker& worker, int32_t /*round*/, int32_t effort, int32_t /*budget*/) {
    const bool cutsOn =
        worker.GetIntParameter(worker.IsAtRoot() ? VnlPrmIntMipCuts : VnlPrmIntMipLocalNodeCuts) != 0;
    if (effort > 0 && cutsOn) {
        worker.StartCutClock();
        worker.StopCutClock();
    }
    return 0;
}

}  // namespace mipsolver
