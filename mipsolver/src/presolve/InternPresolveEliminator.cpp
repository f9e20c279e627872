// The substitution steps of the eliminator: which column doubletons, row
// doubletons, row tripletons and implied-free columns go, in which order,
// and through which row. The records do the substitutions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "numeric/Numeric.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveColumnDoubletons.h"
#include "presolve/PresolveEliminator.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveImpliedFreeElimBlock.h"
#include "presolve/PresolveRowDoubletons.h"
#include "presolve/PresolveRowTripletons.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

// Reduction kinds the steps book.
constexpr int32_t kKindColumnDoubletons = 61;
// A column doubleton is eliminated through its row only where its entry
// there is at least this share of its entry in the other row.
constexpr double kPivotShare = 1e-3;
constexpr int32_t kKindImpliedFreeBlock = 9;
// Two coefficients of a doubleton further apart than this never substitute
// one column by the other.
constexpr double kRatioLimit = 1e8;
// No substitution creates a coefficient beyond this.
constexpr double kGrowthLimit = 1e4;
// Integer columns push a doubleton back in the order by this factor each.
constexpr double kIntegerPenalty = 100.0;
// The random part of the doubleton order: up to 10 % of the key.
constexpr double kDoubletonNoise = 0.1;
// A tripleton column of more entries than this is not eliminated (LP mode).
constexpr int32_t kTripletonColumnLength = 10;
// Columns of 2 to this many live entries are tried by the implied-free
// block, through an equation of fill below this.
constexpr int32_t kBlockMaxColumnLength = 6;
constexpr int32_t kBlockFill = 7;
// The fill limit handed to the block.
constexpr int32_t kBlockFillLimit = 6;
// The random part of the block order: up to 1 % of the key.
constexpr double kBlockNoise = 0.01;
// At most this many block candidates are needed to hand the block over.
constexpr int32_t kBlockMinCap = 50;

// Gives n copies of value in the environment's presolve memory; n = 0 gives an empty vector to be
// filled by push_back.
template <class T>
MemVector<T> scratch(Env* env, size_t n, T value = T()) {
    MemVector<T> v{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
    v.assign(n, value);
    return v;
}

// The largest magnitude of a column over its rows of positive live length.
double columnMax(const Matrix& m, int32_t j, PresolveWorkWrapper& w) {
    // The result is 0 for a column without live entries. The callers' caches use 0 for "not
    // computed yet", so such a column is simply scanned again.
    double largest = 0.0;
    const int64_t b = m.GetBegins()[j];
    for (int32_t e = 0; e < m.GetLengths()[j]; ++e)
        if (w.RowCount(m.GetIndices()[b + e]) > 0) largest = std::max(largest, std::fabs(m.GetValues()[b + e]));
    return largest;
}

}  // namespace

void InternPresolve::RunEliminator(PresolveWorkWrapper& w) {
    // Below every record of the run, so that the elimination matrix outlives
    // them; on an error the stack's teardown frees it.
    PresolveEliminator* record = NewEliminator();
    PushNested(record);
    PresolveEliminator::Apply(record, *this, w);
}

// ---- Column doubletons -----------------------------------------------------

void InternPresolve::FindColumnDoubletons(int32_t& counter, const double* minActivity, const double* maxActivity,
                                          const int32_t* minInfinite, const int32_t* maxInfinite,
                                          PresolveWorkWrapper& w, PresolveStatistics* stats, bool option) {
    // Works in three steps: collect the continuous columns whose two live entries both lie in
    // equations, match each row with at most one of them through a heap, and hand all pairs to a
    // single record. Each column ends up in at most one pair.
    const Matrix& cm = *matrix_;
    const Matrix& rm = *matrixT_;
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const double tol = tolLoose_;
    const bool primal = hotstartPrimal_ && solution_ && w.hasSolution && HoldsPrimal(*solution_);
    MemVector<int32_t> rowCandidates = scratch<int32_t>(env_, numRows_, 0);
    MemVector<uint8_t> selected = scratch<uint8_t>(env_, numCols_, 0);
    MemVector<int32_t> pairRows = scratch<int32_t>(env_, 0);
    MemVector<int32_t> pairCols = scratch<int32_t>(env_, 0);
    // Entries in free rows do not count, so a column's live entries here can be fewer than its
    // ColumnCount.
    const auto live = [&](int32_t i, double a) {
        return std::fabs(a) > tol && rowKeys[i] != VnlBndFr && w.RowCount(i) > 0;
    };
    int32_t chosen = 0;
    for (int32_t j = 0; j < numCols_; ++j) {
        if (w.ColumnCount(j) != 2 || IsIntegerType(colData_->GetTypes()[j])) continue;
        const uint8_t key = colData_->GetBoundKeys()[j];
        // A bounded column qualifies only if the row activities already imply its bounds, since
        // the substitution drops the column and its bounds with it.
        if (key != VnlBndFr && !IsColumnImpliedFree(j, minActivity, maxActivity, minInfinite, maxInfinite, -1, w,
                                                    false, true))
            continue;
        if (primal) {
            const int8_t status = solution_->GetKxConst()[j];
            // With a starting basis, the column has to be nonbasic and, by the test on basicSlacks
            // below, both row slacks basic.
            if (status == VnlStaBa || status == VnlStaSb) continue;
        }
        int32_t entries = 0, equations = 0, basicSlacks = 0, rowsOf[2] = {-1, -1};
        const int64_t begin = cm.GetBegins()[j];
        for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) {
            const int32_t i = cm.GetIndices()[begin + e];
            if (!live(i, cm.GetValues()[begin + e])) continue;
            // Only two rows are stored, but the counting goes on, so that a third live entry makes
            // the test below fail.
            if (entries < 2) rowsOf[entries] = i;
            ++entries;
            if (rowKeys[i] == VnlBndFx) ++equations;
            if (primal && solution_->GetKsConst()[i] == VnlStaBa) ++basicSlacks;
        }
        if (entries != 2 || equations != 2 || (primal && basicSlacks != 2)) continue;
        if (!MayReduce()) break;
        // From here on, rowCandidates[i] is the number of selected columns in row i; the matching
        // keeps it so for the rows still in the heap.
        ++rowCandidates[rowsOf[0]];
        ++rowCandidates[rowsOf[1]];
        selected[j] = 1;
        ++chosen;
        // The implied-free record goes on the stack now, ahead of the record that takes the pairs,
        // and it is made even if the matching later leaves this column out.
        if (key != VnlBndFr) {
            PresolveImpliedFreeVar* record = NewImpliedFreeVar();
            try {
                PresolveImpliedFreeVar::Apply(record, j, runStats_, w, true);
            } catch (...) {
                ReleaseAction(record);
                throw;
            }
            Push(record);
        }
    }
    if (chosen > 0) {
        BinaryHeap<int32_t> heap(*env_, PoolRows);
        heap.Allocate();
        try {
            // Rows with the fewest candidates choose first, as they have the fewest ways to get a
            // partner. Take column x in rows A and B, and y in B and C: the counts are 1, 2, 1. If
            // A comes first it takes x, B drops to 1, and whichever of B and C comes next takes y.
            for (int32_t i = 0; i < numRows_; ++i)
                if (rowCandidates[i] > 0) heap.PushMin(i, rowCandidates[i]);
            while (!heap.Empty()) {
                const int32_t r = heap.PopMin();
                // Zero marks the row as done. The search for a column's other row below relies on
                // it to pass over r itself.
                rowCandidates[r] = 0;
                int32_t partner = -1;
                const int64_t begin = rm.GetBegins()[r];
                for (int32_t e = 0; e < rm.GetLengths()[r]; ++e) {
                    const int32_t j = rm.GetIndices()[begin + e];
                    if (!selected[j]) continue;
                    // Each selected column of r is used up here, as partner or not: once r is
                    // eliminated through one column, the others no longer have their two original
                    // rows.
                    selected[j] = 0;
                    int32_t other = -1;
                    double otherEntry = 0.0;
                    const int64_t cb = cm.GetBegins()[j];
                    for (int32_t f = 0; f < cm.GetLengths()[j] && other < 0; ++f) {
                        const int32_t i = cm.GetIndices()[cb + f];
                        if (std::fabs(cm.GetValues()[cb + f]) > tol && rowCandidates[i] != 0)
                            other = i, otherEntry = cm.GetValues()[cb + f];
                    }
                    // Cannot happen while the counts are right: a column still selected is counted
                    // in both its rows, so the other row is not yet 0.
                    if (other < 0) ThrowExc(VnlRetPosBug);
                    // The other row takes r times otherEntry / a_rj: a pivot
                    // far below the column's other entry blows the other row
                    // up (0.135 beside 80840 left entries of 1.7e10, and an
                    // LP that no factor solved).
                    if (partner < 0 && std::fabs(rm.GetValues()[begin + e]) >= kPivotShare * std::fabs(otherEntry))
                        partner = j;
                    // The other row has lost a candidate, so its heap key must follow; at 0 it has
                    // no column left to be matched with and leaves the heap.
                    if (--rowCandidates[other] == 0)
                        heap.RemoveMin(other);
                    else
                        heap.UpdateMin(other, rowCandidates[other]);
                }
                if (partner >= 0) {
                    pairRows.push_back(r);
                    pairCols.push_back(partner);
                }
            }
        } catch (...) {
            // The heap is destroyed by hand on both the error path and the normal one.
            heap.Destroy();
            throw;
        }
        heap.Destroy();
    }
    const int32_t pairs = static_cast<int32_t>(pairRows.size());
    // In LP mode the pairs must exceed 0.1 % of the columns: with 5500 columns the limit is 5 and
    // 6 pairs are needed. In MIP mode one pair is enough.
    const int32_t limit = std::max(0, static_cast<int32_t>(0.001 * numCols_));
    if ((pairs > limit || (mipMode_ && pairs > 0)) && !decided() && (CheckStop(), !stopRequested_) && MayReduce()) {
        PresolveColumnDoubletons* record = NewColumnDoubletons();
        try {
            PresolveColumnDoubletons::Apply(record, pairs, pairRows.data(), pairs, pairCols.data(), stats, w, option);
        } catch (...) {
            ReleaseAction(record);
            throw;
        }
        Push(record);
        counter += pairs;
    }
    RecordReduction(kKindColumnDoubletons);
}

// ---- Implied-free block ----------------------------------------------------

void InternPresolve::EliminateImpliedFreeBlock(PresolveWorkWrapper& w, int32_t& counter, bool /*option*/) {
    // Collects short continuous columns that are free or implied free and have a sparse equation
    // to go through, orders them by estimated fill and passes the list to one record. That record
    // gets only the columns; the rows found here serve as a test and for the order.
    const Matrix& cm = *matrix_;
    const Matrix& rm = *matrixT_;
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    // In MIP mode a row with a live integer entry rules out its columns: the
    // substitution would make integer columns carry continuous ones.
    MemVector<int32_t> rowIntegers = scratch<int32_t>(env_, mipMode_ ? numRows_ : 0, 0);
    if (mipMode_)
        for (int32_t i = 0; i < numRows_; ++i) {
            const int64_t begin = rm.GetBegins()[i];
            for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
                const int32_t j = rm.GetIndices()[begin + e];
                if (w.ColumnCount(j) > 0 && IsIntegerType(types[j])) ++rowIntegers[i];
            }
        }
    // In MIP mode a starting solution is not taken into account.
    const bool hot = !mipMode_ && solution_ && w.hasSolution && (hotstartPrimal_ || hotstartDual_);
    MemVector<int32_t> candidates = scratch<int32_t>(env_, 0);
    MemVector<std::pair<double, int32_t>> pairs = scratch<std::pair<double, int32_t>>(env_, 0);
    LcgRandom& random = env_->GetRandom();
    for (int32_t j = 0; j < numCols_; ++j) {
        const int32_t c = w.ColumnCount(j);
        if (c < 2 || c > kBlockMaxColumnLength || IsIntegerType(types[j])) continue;
        int32_t best = kBlockFill;
        bool candidate = false, basicRowSeen = false, nonbasicRowSeen = false, ruledOut = false;
        const int64_t begin = cm.GetBegins()[j];
        for (int32_t e = 0; e < cm.GetLengths()[j]; ++e) {
            const int32_t i = cm.GetIndices()[begin + e];
            if (std::fabs(cm.GetValues()[begin + e]) <= tolLoose_ || w.RowCount(i) <= 0) continue;
            // One such row is enough to drop the column, even if another of its rows would do as
            // pivot, because the substitution reaches all rows of the column. rowIntegers is empty
            // in LP mode, hence the test of mipMode_ first.
            if (mipMode_ && rowIntegers[i] > 0) {
                ruledOut = true;
                break;
            }
            const int32_t r = w.RowCount(i);
            // Up to (c - 1) * (r - 1) entries can arise in the other rows, and about c + r
            // disappear. A column of 3 entries and a row of 4 give 6 - 7 = -1; with 6 and 5 it is
            // 20 - 11 = 9, which is too much.
            const int32_t fill = (c - 1) * (r - 1) - c - r;
            // The strict comparison keeps the first of several rows of equal fill.
            if (!(fill < best) || rowKeys[i] != VnlBndFx || rowData_->GetCosts()[i] != 0.0) continue;
            if (!hot) {
                candidate = true;
                // With a starting solution a row qualifies only if its dual is zero within
                // tolDual_. The basic and nonbasic rows seen are noted for the status test further
                // down.
                best = fill;
            } else if (HoldsDual(*solution_) && std::fabs(solution_->GetYConst()[i]) < tolDual_) {
                candidate = true;
                best = fill;
                if (HoldsPrimal(*solution_) && solution_->GetKsConst()[i] == VnlStaBa)
                    basicRowSeen = true;
                else
                    nonbasicRowSeen = true;
            }
        }
        if (ruledOut || !candidate) continue;
        if (colData_->GetBoundKeys()[j] != VnlBndFr &&
            !IsColumnImpliedFree(j, w.rowMinActivity.data(), w.rowMaxActivity.data(), w.rowMinInfinite.data(),
                                 w.rowMaxInfinite.data(), -1, w, true, true))
            continue;
        if (hot) {
            // The reduced cost of the column has to vanish like the row duals above.
            if (!HoldsDual(*solution_) || !(std::fabs(solution_->GetRcConst()[j]) < tolDual_)) continue;
            const bool basic = HoldsPrimal(*solution_) && solution_->GetKxConst()[j] == VnlStaBa;
            // Row and column leave together, so exactly one of slack and column may be basic: a
            // basic column needs a nonbasic row and a nonbasic column a basic one.
            if (basic ? !nonbasicRowSeen : !basicRowSeen) continue;
        }
        candidates.push_back(j);
        // The noise only breaks ties: a fill of 5 gives a key from 5 to 5.05, still below a fill
        // of 6, and negative fills come first.
        pairs.push_back({(1.0 + kBlockNoise * random.NextDouble()) * best, j});
    }
    // LP mode needs more candidates than 1 % of the rows, capped at 50: 2050 rows give a limit of
    // 20, 10000 rows one of 50. In MIP mode one candidate is enough.
    const int32_t limit = std::min(static_cast<int32_t>(0.01 * numRows_), kBlockMinCap);
    const int32_t k = static_cast<int32_t>(candidates.size());
    if ((k > limit || (mipMode_ && k >= 1)) && MayReduce()) {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (int32_t p = 0; p < k; ++p) candidates[p] = pairs[p].second;
        PresolveImpliedFreeElimBlock* record = NewImpliedFreeElimBlock();
        // Unlike the other steps, this one pushes the record before Apply, so the stack already
        // owns it if Apply throws.
        Push(record);
        PresolveImpliedFreeElimBlock::Apply(record, k, candidates.data(), kBlockFillLimit, runStats_, w);
        // Counts the columns handed over, not those the record really eliminates.
        counter += k;
    }
    RecordReduction(kKindImpliedFreeBlock);
}

// ---- Row doubletons --------------------------------------------------------

void InternPresolve::EliminateRowDoubletons(int32_t count, int32_t* rows, int32_t& counter, Matrix* elimMatrix,
                                            PresolveWorkWrapper& w, bool /*option*/) {
    // Ranks the given rows once, then makes passes over them. In each pass a row starts a chain:
    // after a substitution the kept column leads on to its next doubleton. The caller's rows array
    // is overwritten and must have room for every row listed in w.rowDoubletons.
    const Matrix& rm = *matrixT_;
    const Matrix& cm = *matrix_;
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const double tol = tolLoose_;
    // The first two live entries of row i (column, coefficient); false when
    // there are fewer.
    const auto liveEntries = [&](int32_t i, int32_t& a, double& va, int32_t& b, double& vb) {
        // Stops at the second live entry and does not look for a third, so callers test RowCount
        // == 2 as well.
        a = b = -1;
        const int64_t begin = rm.GetBegins()[i];
        for (int32_t e = 0; e < rm.GetLengths()[i]; ++e) {
            const int32_t j = rm.GetIndices()[begin + e];
            const double v = rm.GetValues()[begin + e];
            if (w.ColumnCount(j) <= 0 || std::fabs(v) <= tol) continue;
            if (a < 0) {
                a = j, va = v;
            } else {
                b = j, vb = v;
                return true;
            }
        }
        return false;
    };
    // The start value marks rows that never got a rank. It lies above chainBound, so chains do not
    // enter such rows: with 100 rows it is 200 against a bound of 150.
    MemVector<double> priority = scratch<double>(env_, numRows_, 2.0 * numRows_);
    MemVector<double> colMax = scratch<double>(env_, numCols_, 0.0);
    {
        MemVector<std::pair<double, int32_t>> ranking = scratch<std::pair<double, int32_t>>(env_, 0);
        LcgRandom& random = env_->GetRandom();
        int32_t k = 0;
        // A rejected row is replaced by the last one and k stays, so the row moved in is tested
        // next. At the end ranking has exactly count members, which the copy back needs.
        while (k < count) {
            const int32_t i = rows[k];
            int32_t a, b;
            double va = 0, vb = 0;
            // The ratio is tested both ways because either column may be the one to go.
            if (w.RowCount(i) == 2 && rowKeys[i] == VnlBndFx && liveEntries(i, a, va, b, vb) &&
                std::fabs(va / vb) < kRatioLimit && std::fabs(vb / va) < kRatioLimit) {
                double key = (w.ColumnCount(a) + w.ColumnCount(b)) * (1.0 + kDoubletonNoise * random.NextDouble());
                // Short columns come first, as eliminating them changes few rows. Two columns of 2
                // and 3 entries give a key from 5 to 5.5; one integer column makes it 500 to 550.
                if (IsIntegerType(types[b])) key *= kIntegerPenalty;
                if (IsIntegerType(types[a])) key *= kIntegerPenalty;
                priority[i] = key;
                ranking.push_back({key, i});
                ++k;
            } else {
                rows[k] = rows[--count];
            }
        }
        std::stable_sort(ranking.begin(), ranking.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (int32_t p = 0; p < count; ++p) rows[p] = ranking[p].second;
    }
    // Integer penalties can lift a ranked row above this bound too. With 100 rows, a key of 500 is
    // not followed by a chain, though the row still gets its own turn in the pass.
    const double chainBound = 1.5 * numRows_;
    const auto maxOf = [&](int32_t j) {
        // Computed on first use and then kept for the whole call.
        if (colMax[j] == 0.0) colMax[j] = columnMax(cm, j, w);
        return colMax[j];
    };
    while (count > 0) {
        if (decided() || (CheckStop(), stopRequested_)) break;
        int32_t failures = 0;
        for (int32_t k = 0; k < count; ++k) {
            if (decided() || (CheckStop(), stopRequested_)) break;
            int32_t r = rows[k];
            // An earlier chain of this pass may already have used or changed the row.
            if (w.RowCount(r) != 2 || rowKeys[r] != VnlBndFx) {
                ++failures;
                continue;
            }
            // N is the column that is kept and L its coefficient. At the start both are unknown;
            // on later rows of a chain they are carried over from the step before.
            int32_t N = -1;
            double L = 0.0;
            const int32_t start = r;
            for (;;) {
                int32_t O = -1;
                double m = 0.0;
                {
                    const int64_t begin = rm.GetBegins()[r];
                    for (int32_t e = 0; e < rm.GetLengths()[r]; ++e) {
                        const int32_t j = rm.GetIndices()[begin + e];
                        const double v = rm.GetValues()[begin + e];
                        if (w.ColumnCount(j) <= 0 || std::fabs(v) <= tol) continue;
                        // In a chain N is already known, so the other live entry becomes O, the
                        // column to be eliminated.
                        if (j == N) continue;
                        if (O < 0) {
                            O = j, m = v;
                        } else if (N < 0) {
                            N = j, L = v;
                        }
                    }
                }
                const auto giveUp = [&] { ++failures; };
                // The row count was 2, but a coefficient within tol leaves no usable pair.
                if (N < 0 || O < 0) {
                    giveUp();
                    break;
                }
                if (!(std::fabs(L / m) < kRatioLimit && std::fabs(m / L) < kRatioLimit)) {
                    giveUp();
                    break;
                }
                {
                    // Replacing x_O by (rhs - L * x_N) / m adds L / m times each entry of O to
                    // column N. In 2 x_O + 6 x_N = 4 the factor is 3, so a largest entry of 50 in
                    // O can add 150. growthN is the same measure for removing N instead.
                    const double growthO = std::fabs(L / m) * maxOf(O);
                    const double growthN = std::fabs(m / L) * maxOf(N);
                    if (growthN > kGrowthLimit) {
                        giveUp();
                        break;
                    }
                    // growthN is within the limit at this point, so swapping always leaves an
                    // elimination with acceptable growth. Of two acceptable ones, the smaller
                    // growth wins.
                    if (growthO > kGrowthLimit || growthO > growthN) {
                        std::swap(O, N);
                        std::swap(m, L);
                    }
                }
                const bool intO = IsIntegerType(types[O]), intN = IsIntegerType(types[N]);
                const double rhs = rowData_->GetLowerBounds()[r];
                // An integer column must not be expressed by a continuous one, or its integrality
                // would be lost. The continuous column goes instead if its growth allows it.
                if (intO && !intN) {
                    if (std::fabs(m / L) * maxOf(N) < kGrowthLimit) {
                        std::swap(O, N);
                        std::swap(m, L);
                    } else {
                        giveUp();
                        break;
                    }
                } else if (intO && intN) {
                    // x_O has to come out integer for every integer x_N, which holds if rhs / m
                    // and L / m are integral. 2 x_O + 6 x_N = 4 gives x_O = 2 - 3 x_N. With 6 x_O
                    // + 2 x_N = 4 this fails, but solving for x_N works, so the two are swapped.
                    if (!(isIntegral(rhs / m, tolZero_) && isIntegral(L / m, tolZero_))) {
                        if (isIntegral(rhs / L, tolZero_) && isIntegral(m / L, tolZero_) &&
                            std::fabs(m / L) * maxOf(N) < kGrowthLimit) {
                            std::swap(O, N);
                            std::swap(m, L);
                        } else {
                            giveUp();
                            break;
                        }
                    }
                }
                // The record is told that either column could go only on the first row of a chain
                // and between continuous columns. The starting basis below may take this freedom
                // away.
                bool freeChoice = r == start && !IsIntegerType(types[O]) && !IsIntegerType(types[N]);
                if (!mipMode_ && solution_ && w.hasSolution && (hotstartPrimal_ || hotstartDual_)) {
                    bool skip = false;
                    if (hotstartPrimal_ && HoldsPrimal(*solution_)) {
                        const int8_t* kx = solution_->GetKxConst();
                        const bool slackBasic = solution_->GetKsConst()[r] == VnlStaBa;
                        // True if exactly one of column j and the slack of r is basic. The
                        // eliminated column must satisfy this: row and column leave together and
                        // have to take exactly one basic member with them, or the basis would no
                        // longer fit the number of rows.
                        const auto differs = [&](int32_t j) { return (kx[j] == VnlStaBa) != slackBasic; };
                        if (freeChoice && !differs(O) && differs(N)) {
                            std::swap(O, N);
                            std::swap(m, L);
                            freeChoice = false;
                        } else if (!differs(N)) {
                            // N could not be eliminated under this basis, so only O remains and
                            // there is nothing left to choose.
                            freeChoice = false;
                        }
                        if (!differs(O)) skip = true;
                    }
                    if (!skip && hotstartDual_ && HoldsDual(*solution_)) {
                        const double* rc = solution_->GetRcConst();
                        // The row's dual has to be zero. If its slack is basic, the reduced cost
                        // that N has after the substitution must vanish too: rc[N] = 1, L / m = 2
                        // and rc[O] = 0.5 give 0 and pass.
                        if (std::fabs(solution_->GetYConst()[r]) > tolDual_ ||
                            (solution_->GetKsConst()[r] == VnlStaBa &&
                             std::fabs(rc[N] - (L / m) * rc[O]) > tolDual_))
                            skip = true;
                    }
                    if (skip) {
                        giveUp();
                        break;
                    }
                }
                // A refusal ends the whole step, not just this chain.
                if (!MayReduce()) return;
                PresolveRowDoubletons* record = NewRowDoubletons();
                try {
                    PresolveRowDoubletons::Apply(record, r, O, m, N, L, runStats_, w, elimMatrix, freeChoice);
                } catch (...) {
                    ReleaseAction(record);
                    throw;
                }
                Push(record);
                ++counter;
                // A kept column that has become fixed has nothing more to pass on.
                if (decided() || colData_->GetBoundKeys()[N] == VnlBndFx) break;
                // Follow the kept column into its next ranked doubleton.
                int32_t next = -1;
                double best = 0.0, coefficient = 0.0;
                const int64_t begin = cm.GetBegins()[N];
                for (int32_t e = 0; e < cm.GetLengths()[N]; ++e) {
                    const int32_t i = cm.GetIndices()[begin + e];
                    const double v = cm.GetValues()[begin + e];
                    // Only rows ranked at the start can continue the chain; doubletons that arose
                    // on the way wait for the next pass.
                    if (std::fabs(v) <= tol || w.RowCount(i) != 2 || rowKeys[i] != VnlBndFx ||
                        !(priority[i] < chainBound))
                        continue;
                    if (next < 0 || priority[i] < best) next = i, best = priority[i], coefficient = v;
                }
                if (next < 0) break;
                // N stays the kept column. Its coefficient in the new row comes from the column
                // copy, because the row scan above passes over N.
                r = next;
                L = coefficient;
            }
        }
        if (decided() || stopRequested_) break;
        // Later passes take the rows in the order of the list in w, without a new ranking.
        count = 0;
        for (int32_t p = 0; p < w.rowDoubletons.Nnz(); ++p) {
            const int32_t i = w.rowDoubletons.Items()[p];
            if (w.RowCount(i) == 2 && rowKeys[i] == VnlBndFx) rows[count++] = i;
        }
        // Ends when every remaining doubleton is matched by a failure, so another pass would gain
        // nothing. Of 5 rows with 2 substituted and 3 failed, 3 remain and the loop stops; if a
        // new doubleton has appeared, there are 4 and it goes on.
        if (count == failures) break;
    }
}

// ---- Row tripletons --------------------------------------------------------

void InternPresolve::EliminateRowTripletons(int32_t count, int32_t* rows, int32_t& counter, Matrix* elimMatrix,
                                            PresolveWorkWrapper& w, bool /*option*/) {
    // For each equation of three live entries, picks the shortest of its columns that can be
    // written through the other two without losing bounds or integrality. As with the doubletons,
    // passes repeat until none brings progress, and rows must have room for every row listed in
    // w.rowTripletons.
    const Matrix& rm = *matrixT_;
    const Matrix& cm = *matrix_;
    const uint8_t* rowKeys = rowData_->GetBoundKeys();
    const uint8_t* colKeys = colData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const double* lower = colData_->GetLowerBounds();
    const double* upper = colData_->GetUpperBounds();
    const double tol = tolLoose_;
    MemVector<double> colMax = scratch<double>(env_, numCols_, 0.0);
    // In MIP mode the column length is practically unlimited, as no column has more live rows than
    // numRows_.
    const int32_t maxColLength = mipMode_ ? numRows_ : kTripletonColumnLength;
    while (count > 0) {
        if (decided() || (CheckStop(), stopRequested_)) break;
        int32_t failures = 0;
        for (int32_t k = 0; k < count; ++k) {
            if (decided() || (CheckStop(), stopRequested_)) break;
            const int32_t r = rows[k];
            if (w.RowCount(r) != 3 || rowKeys[r] != VnlBndFx || rowData_->GetCosts()[r] != 0.0) {
                ++failures;
                continue;
            }
            int32_t c[3];
            double a[3];
            int32_t live = 0;
            {
                const int64_t begin = rm.GetBegins()[r];
                for (int32_t e = 0; e < rm.GetLengths()[r]; ++e) {
                    const int32_t j = rm.GetIndices()[begin + e];
                    const double v = rm.GetValues()[begin + e];
                    if (w.ColumnCount(j) <= 0 || std::fabs(v) <= tol) continue;
                    // A fourth usable entry sets live to 4, so the test after the loop rejects the
                    // row just as it does one with fewer than three.
                    if (live == 3) {
                        live = 4;
                        break;
                    }
                    c[live] = j, a[live] = v, ++live;
                }
            }
            if (live != 3) {
                ++failures;
                continue;
            }
            const double rhs = rowData_->GetLowerBounds()[r];
            int64_t best = std::numeric_limits<int64_t>::max();
            int32_t e = -1, o1 = -1, o2 = -1;
            double ae = 0, a1 = 0, a2 = 0;
            for (int32_t t = 0; t < 3; ++t) {
                const int32_t ce = c[t];
                // The positions of the other two columns: 1 and 2 for t = 0, 0 and 2 for t = 1, 0
                // and 1 for t = 2.
                const int32_t i1 = t == 0 ? 1 : 0, i2 = t == 2 ? 1 : 2;
                const double r1 = a[i1] / a[t], r2 = a[i2] / a[t];
                if (colMax[ce] == 0.0) colMax[ce] = columnMax(cm, ce, w);
                // Column ce is spread over both others, so both ratios count: a largest entry of
                // 60 and a ratio of 200 give 12000, beyond the limit. Written as a negation, the
                // test also rejects NaN.
                if (!(colMax[ce] * std::fabs(r2) <= kGrowthLimit && colMax[ce] * std::fabs(r1) <= kGrowthLimit))
                    continue;
                // An integer column may go only if the other two are integer and all its factors
                // are integral, as in 2x + 4y - 6z = 8, where x = 4 - 2y + 3z. A continuous column
                // has no such condition.
                if (IsIntegerType(types[ce]) &&
                    !(IsIntegerType(types[c[i1]]) && IsIntegerType(types[c[i2]]) && std::fabs(a[t]) > tolZero_ &&
                      isIntegral(r2, tolZero_) && isIntegral(r1, tolZero_) && isIntegral(rhs / a[t], tolZero_)))
                    continue;
                // The range that the row gives column ce, from rhs / a minus the ratios times the
                // bounds of the other two. For x + 2y - z = 5 with y in [0, 2] and z in [0, 3], x
                // lies between 5 - 4 + 0 = 1 and 5 - 0 + 3 = 8.
                double lo = rhs / a[t], up = lo;
                bool loInf = false, upInf = false;
                for (const auto& [o, ratio] : {std::pair<int32_t, double>{c[i2], r2}, {c[i1], r1}}) {
                    const uint8_t key = colKeys[o];
                    const bool hasLo = HasLowerBound(key), hasUp = HasUpperBound(key);
                    // A positive ratio lowers x as the other column grows, so its upper bound sets
                    // lo; a negative ratio exchanges the two. One missing bound is enough to leave
                    // that side of x open.
                    if (ratio >= 0) {
                        if (hasUp) lo -= ratio * upper[o]; else loInf = true;
                        if (hasLo) up -= ratio * lower[o]; else upInf = true;
                    } else {
                        if (hasLo) lo -= ratio * lower[o]; else loInf = true;
                        if (hasUp) up -= ratio * upper[o]; else upInf = true;
                    }
                }
                const uint8_t key = colKeys[ce];
                // Each bound of the column must be absent or implied by the row within tolPrimal_,
                // since it disappears with the column. In the example above, [0, 10] passes and
                // [2, 10] does not.
                const bool lowerOk = !HasLowerBound(key) || (!loInf && lower[ce] <= lo + tolPrimal_);
                const bool upperOk = !HasUpperBound(key) || (!upInf && up - tolPrimal_ <= upper[ce]);
                const int32_t length = w.ColumnCount(ce);
                // Short columns touch fewer rows; at equal length the first one is kept.
                if (lowerOk && upperOk && length <= maxColLength && length < best) {
                    best = length;
                    e = ce, o1 = c[i1], o2 = c[i2];
                    ae = a[t], a1 = a[i1], a2 = a[i2];
                }
            }
            if (e >= 0 && !mipMode_ && solution_ && w.hasSolution && (hotstartPrimal_ || hotstartDual_)) {
                bool skip = false;
                if (hotstartPrimal_ && HoldsPrimal(*solution_)) {
                    const bool slackBasic = solution_->GetKsConst()[r] == VnlStaBa;
                    // As with the doubletons, exactly one of the column and the row's slack must
                    // be basic. If the chosen column fails here, the row is given up and no other
                    // of its columns is tried.
                    if ((solution_->GetKxConst()[e] == VnlStaBa) == slackBasic) skip = true;
                }
                if (!skip && hotstartDual_ && HoldsDual(*solution_)) {
                    const double* rc = solution_->GetRcConst();
                    if (std::fabs(solution_->GetYConst()[r]) > tolDual_) skip = true;
                    // Without a primal part there are no column statuses, and only the row's dual
                    // is tested.
                    const int8_t* kx = HoldsPrimal(*solution_) ? solution_->GetKxConst() : nullptr;
                    for (const auto& [o, ratio] : {std::pair<int32_t, double>{o2, a2 / ae}, {o1, a1 / ae}}) {
                        if (skip || !kx) break;
                        // The reduced cost column o has after the substitution. It must suit the
                        // status of o: zero if basic or VnlStaSb, not negative at the lower bound,
                        // not positive at the upper one, each within tolDual_.
                        const double d = rc[o] - ratio * rc[e];
                        const int8_t s = kx[o];
                        if (((s == VnlStaBa || s == VnlStaSb) && std::fabs(d) > tolDual_) ||
                            (s == VnlStaLo && d < -tolDual_) || (s == VnlStaUp && d > tolDual_))
                            skip = true;
                    }
                }
                if (skip) e = -1;
            }
            if (e < 0) {
                ++failures;
                continue;
            }
            if (!MayReduce()) return;
            PresolveRowTripletons* record = NewRowTripletons();
            try {
                PresolveRowTripletons::Apply(record, r, o2, a2, o1, a1, e, ae, runStats_, w, elimMatrix);
            } catch (...) {
                ReleaseAction(record);
                throw;
            }
            Push(record);
            ++counter;
        }
        if (decided() || stopRequested_) break;
        count = 0;
        for (int32_t p = 0; p < w.rowTripletons.Nnz(); ++p) {
            const int32_t i = w.rowTripletons.Items()[p];
            // Rows with a cost are not filtered out here; they fail again in the next pass and so
            // appear on both sides of the comparison below.
            if (w.RowCount(i) == 3 && rowKeys[i] == VnlBndFx) rows[count++] = i;
        }
        if (count == failures) break;
    }
}

}  // namespace mipsolver
