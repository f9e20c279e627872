/*
 * Shortens rows by adding multiples of equations to them, and takes those additions back after the
 * solve. Apply runs two searches over a heap of equations, shortest first: one finds sources
 * through a graph of covers built from rows it has already handled, the other counts shared
 * columns directly. Both pick the multiplier that cancels the largest number of entries and pass
 * the pair to one common step, which edits both matrix copies, the sides, the live counts and the
 * solutions, and appends to the record. Postsolve walks that record from the last pair to the
 * first.
 */
#include "presolve/PresolveRowSparsify.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveMatrixEdit.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

// The entries of one row by column, with O(1) lookup. The list names each
// column once: an erased column stays listed (walkers test Has) and is not
// listed again when it comes back, since a column listed twice would give a
// row's support, and the covers built from it, a repeated literal.
struct RowMap {
    static constexpr uint8_t kAbsent = 0, kPresent = 1, kErased = 2;
    explicit RowMap(Env* env, int32_t n)
        : value(presolveVector<double>(env)), state(presolveVector<uint8_t>(env)), list(presolveVector<int32_t>(env)) {
        value.assign(n, 0.0);
        state.assign(n, kAbsent);
    }
    // Resets through the list, so the cost follows the row's length and not the number of columns.
    // This is enough because Set lists a column before giving it a value.
    void Clear() {
        for (int32_t j : list) state[j] = kAbsent, value[j] = 0.0;
        list.clear();
    }
    bool Has(int32_t j) const { return state[j] == kPresent; }
    double At(int32_t j) const { return value[j]; }
    void Set(int32_t j, double v) {
        if (state[j] == kAbsent) list.push_back(j);
        state[j] = kPresent;
        value[j] = v;
    }
    // Drops j from the lookup; the list keeps it until the next Clear.
    void Erase(int32_t j) {
        if (state[j] == kPresent) state[j] = kErased;
        value[j] = 0.0;
    }
    MemVector<double> value;
    MemVector<uint8_t> state;
    MemVector<int32_t> list;
};

// The most frequent value of the sorted ratios: runs within z of their first
// value; the first longest run wins.
void mostFrequent(MemVector<double>& ratios, double z, double& lambda, int32_t& count) {
    // Sorting puts equal ratios side by side and reorders the caller's vector. For {-0.5, -2, -2}
    // the runs are {-2, -2} and {-0.5}, which gives lambda -2 and count 2. An empty vector gives
    // count 0 and leaves lambda as it was.
    std::sort(ratios.begin(), ratios.end());
    count = 0;
    size_t a = 0;
    while (a < ratios.size()) {
        // The run is measured from ratios[a] and not from the previous neighbour, so a slow drift
        // cannot chain distant values into one run.
        size_t b = a + 1;
        while (b < ratios.size() && std::fabs(ratios[b] - ratios[a]) <= z) ++b;
        if (static_cast<int32_t>(b - a) > count) count = static_cast<int32_t>(b - a), lambda = ratios[a];
        a = b;
    }
}

}  // namespace

// The six arrays from sourceRows to multipliers run in parallel, with one element per applied
// pair. Once a pair exists, entryStarts holds one element more than they do, and pair k owns the
// range entryStarts[k] to entryStarts[k + 1] of savedColumns and savedValues.
PresolveRowSparsify::PresolveRowSparsify(Env* e)
    : PresolveAction(PresolveTypeRowSparsify),
      env(e),
      sourceRows(presolveVector<int32_t>(e)),
      targetRows(presolveVector<int32_t>(e)),
      targetKeys(presolveVector<uint8_t>(e)),
      oldTargetLowers(presolveVector<double>(e)),
      oldTargetUppers(presolveVector<double>(e)),
      multipliers(presolveVector<double>(e)),
      entryStarts(presolveVector<int64_t>(e)),
      savedColumns(presolveVector<int32_t>(e)),
      savedValues(presolveVector<double>(e)) {}

// Edits the work problem in place and logs each addition in record. A work counter is held against
// a limit set per phase, so a search may end with rows still in the heap; the additions made by
// then are complete and need no further step to be undone.
void PresolveRowSparsify::Apply(PresolveRowSparsify* record, InternPresolve& engine, PresolveWorkWrapper& w) {
    Env* env = w.env;
    record->env = env;
    Matrix& cm = *w.colMatrix;
    Matrix& rm = *w.rowMatrix;
    cm.SyncCacheSize();
    rm.SyncCacheSize();
    RowColData& rows = *w.rowData;
    const int32_t R = *w.numRows, C = *w.numCols;
    const double z = w.tolZero;
    // Live counts, kept up to date by the operations; the wrapper recounts
    // at the end.
    MemVector<int32_t> rowCount = presolveVector<int32_t>(env), colCount = presolveVector<int32_t>(env);
    rowCount.resize(R);
    colCount.resize(C);
    for (int32_t i = 0; i < R; ++i) rowCount[i] = w.RowCount(i);
    for (int32_t j = 0; j < C; ++j) colCount[j] = w.ColumnCount(j);
    // Additions made to a row so far. Zero means its entries have not been saved yet.
    MemVector<int32_t> modifications = presolveVector<int32_t>(env);
    modifications.assign(R, 0);
    // Rows with maxCount or more entries stay out of the heap. The bound is a tenth of the
    // columns, held between 100 and 10000, so 5000 columns give 500; startPhase may raise it
    // later.
    int32_t maxCount = std::max(100, std::min(10000, static_cast<int32_t>(0.1 * C)));
    const int32_t colLimit = std::max(500, static_cast<int32_t>(0.01 * C));
    RowMap mt(env, C), ms(env, C);
    MemVector<int32_t> idx = presolveVector<int32_t>(env);
    MemVector<double> val = presolveVector<double>(env);
    MemVector<double> ratios = presolveVector<double>(env);
    int64_t work = 0;

    // Reads row i (pending insertions included) into the map: entries of
    // live columns, with |a| > z when strict.
    const auto readRow = [&](int32_t i, RowMap& map, bool strict) {
        map.Clear();
        ReadStorageRow(rm, i, idx, val);
        work += static_cast<int64_t>(idx.size());
        for (size_t e = 0; e < idx.size(); ++e)
            if (colCount[idx[e]] > 0 && (!strict || std::fabs(val[e]) > z)) map.Set(idx[e], val[e]);
    };
    // t := t + lambda s, with m_t holding t's entries and m_s s's.
    const auto apply = [&](int32_t s, int32_t t, double lambda, bool keepMap) {
        engine.UpdateLogicsForVariable(t, 0);
        const uint8_t key = rows.GetBoundKeys()[t];
        record->sourceRows.push_back(s);
        record->targetRows.push_back(t);
        record->targetKeys.push_back(key);
        record->oldTargetLowers.push_back(rows.GetLowerBounds()[t]);
        record->oldTargetUppers.push_back(rows.GetUpperBounds()[t]);
        record->multipliers.push_back(lambda);
        if (record->entryStarts.empty()) record->entryStarts.push_back(0);
        // The row's entries are saved before its first change and not again: Postsolve rewrites
        // the whole row when it reaches that first pair, so later pairs get an empty range. Two
        // additions to a row of 3 entries, first in the record, give entryStarts 0, 3, 3.
        if (modifications[t] == 0) {
            for (int32_t j : mt.list)
                if (mt.Has(j)) record->savedColumns.push_back(j), record->savedValues.push_back(mt.At(j));
            work += static_cast<int64_t>(mt.list.size());
        }
        record->entryStarts.push_back(static_cast<int64_t>(record->savedColumns.size()));
        if (modifications[t] == 0) ++engine.KindCounter(InternPresolve::kCountSparsifiedRows);
        ++modifications[t];
        // The source is an equation, since the heap admits no other key, so its lower side is its
        // right-hand side. With lambda -2 and a right-hand side of 3, the sides of t move by -6.
        const double shift = lambda * rows.GetLowerBounds()[s];
        if (HasUpperBound(key)) rows.SetUpperBound(t, ShiftedSide(rows.GetUpperBounds()[t], -shift));
        if (HasLowerBound(key)) rows.SetLowerBound(t, ShiftedSide(rows.GetLowerBounds()[t], -shift));
        // The solutions follow: the target's activity moves with the rows,
        // and the source's dual gives up lambda times the target's, which
        // keeps every reduced cost (a_s y_s + a_t y_t is unchanged).
        ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& sol) {
            if (HoldsPrimal(sol)) sol.GetXs()[t] += lambda * sol.GetXsConst()[s];
            if (HoldsDual(sol)) {
                const double yt = sol.GetYConst()[t];
                sol.GetY()[s] -= lambda * yt;
                sol.GetYs()[s] -= lambda * yt;
            }
        });
        for (int32_t j : ms.list) {
            if (!ms.Has(j)) continue;
            const bool had = mt.Has(j);
            const double old = had ? mt.At(j) : 0.0;
            const double added = ms.At(j) * lambda;
            double v = added + old;
            // A sum at the round-off of its terms is an exact zero (two copies
            // of a row held apart at their twelfth digit).
            if (std::fabs(v) < z || (had && std::fabs(v) <= CancellationTolerance(old, added, z))) {
                v = 0.0;
                if (std::fabs(old) > z) --rowCount[t], --colCount[j];
            } else if (!had) {
                ++rowCount[t], ++colCount[j];
            }
            // Phase A can add several sources to one target and reads the map between them, so the
            // map has to follow the row. Phase B reads its target afresh for each addition and
            // does without.
            if (keepMap) {
                if (v == 0.0)
                    mt.Erase(j);
                else
                    mt.Set(j, v);
            }
            w.StampRow(t);
            w.StampColumn(j);
            // The column-wise copy is addressed by row then column, the row-wise copy by column
            // then row. Both must receive the same value, or reads by row and by column would
            // disagree.
            cm.SetCoefficient(t, j, v, true);
            rm.SetCoefficient(j, t, v, true);
        }
    };

    BinaryHeap<int32_t> heap(*env, PoolRowsAndColumns);
    heap.Allocate();
    // Takes equations with at least 3 and fewer than maxCount live entries. The heap keys are the
    // counts at this moment and are not updated by later additions, which is why the count is
    // tested again after a pop.
    const auto fillHeap = [&] {
        heap.Clear();
        for (int32_t i = 0; i < R; ++i)
            if (rowCount[i] > 2 && rowCount[i] < maxCount && rows.GetBoundKeys()[i] == VnlBndFx) heap.PushMin(i, rowCount[i]);
    };
    // A stop ends either phase between two rows: every pair applied so far
    // is recorded whole, and the presolve loop then abandons the run.
    const auto stopped = [&] {
        engine.CheckStop();
        return engine.IsStopRequested();
    };
    const auto startPhase = [&](int64_t& limit) {
        fillHeap();
        // The budget grows with the matrix, and the length bound with the budget available per
        // queued row. With 1000 stored nonzeros and 100 queued rows, limit is 50000 and maxCount
        // becomes at least 30 * 500 = 15000. The heap was filled under the previous bound, so the
        // raised one affects the searches and the next fill.
        limit = std::max<int64_t>(10000, 50 * cm.GetStoredNonzeros());
        if (!heap.Empty())
            maxCount = std::max(maxCount, 30 * static_cast<int32_t>(limit / heap.Count()));
        work = 0;
    };

    // Phase A: sources among the equations sharing support with p.
    {
        int64_t limit = 0;
        startPhase(limit);
        CoverGraph graph(env, R + C);
        Cover first(env, R + C), second(env, R + C);
        CoverList found{MemStl<Cover*>(&env->GetMemory()->Manager(), MemModulePresolve)};
        MemVector<MemVector<int32_t>> positions{
            MemStl<MemVector<int32_t>>(&env->GetMemory()->Manager(), MemModulePresolve)};
        BinaryHeap<int32_t> candidates(*env, PoolRowsAndColumns);
        candidates.Allocate();
        MemVector<int32_t> vars = presolveVector<int32_t>(env), senses = presolveVector<int32_t>(env);
        MemVector<int32_t> members = presolveVector<int32_t>(env), signs = presolveVector<int32_t>(env);
        while (!heap.Empty() && work < limit && !stopped()) {
            const int32_t p = heap.PopMin();
            if (rowCount[p] <= 2) continue;
            readRow(p, mt, true);
            vars.clear();
            senses.clear();
            for (int32_t j : mt.list)
                if (mt.Has(j)) vars.push_back(j), senses.push_back(mt.At(j) > 0 ? 0 : 1);
            found.clear();
            positions.clear();
            // The second pass reverses the signs, because a source can match p up to a negative
            // factor. The results of both passes collect in found and positions.
            for (int flip = 0; flip < 2; ++flip) {
                if (flip)
                    for (int32_t& sense : senses) sense = 1 - sense;
                work += graph.FindSharedCovers(R, static_cast<int32_t>(vars.size()), vars.data(), senses.data(),
                                               found, positions, false, true, p, maxCount, 100);
            }
            const auto results = static_cast<int32_t>(std::min<size_t>(found.size(), static_cast<size_t>(R)));
            // Sources sharing the most positions with p come first. The heap stores the index k,
            // which keeps a cover and its positions paired.
            candidates.Clear();
            for (int32_t k = 0; k < results; ++k)
                candidates.PushMax(k, static_cast<int32_t>(positions[k].size()));
            while (!candidates.Empty() && rowCount[p] > 2) {
                const int32_t k = candidates.PopMax();
                const Cover& cover = *found[k];
                if (cover.GetNumMembers() <= 2) continue;
                const int32_t s = cover.GetSourceRow();
                if (s < 0) ThrowExc(VnlRetPosBug);
                // At most rowCount[p] entries can cancel, while the acceptance test below wants
                // more than half of the source's entries to do so, which a source twice as long as
                // p cannot meet. With 4 entries in p, sources of 7 or more are skipped.
                if (!(rowCount[s] < 2 * rowCount[p] - 1)) continue;
                // The strict read drops entries of size z or less, so the division by ms.At(j)
                // does not meet a zero.
                readRow(s, ms, true);
                // The ratios come from the current maps and not from the positions found earlier,
                // since a previous source in this loop may already have changed p.
                ratios.clear();
                int32_t outside = 0;
                for (int32_t j : ms.list) {
                    if (!ms.Has(j)) continue;
                    // The multiplier that cancels p's entry at j.
                    if (mt.Has(j) && mt.At(j) != 0.0)
                        ratios.push_back(-(mt.At(j) / ms.At(j)));
                    else
                        ++outside;
                }
                const auto inside = static_cast<int32_t>(ratios.size());
                if (!(inside > outside && inside > 0)) continue;
                work += 2 * inside;
                double lambda = 0.0;
                int32_t c = 0;
                mostFrequent(ratios, z, lambda, c);
                // More than half of the source's entries must cancel, which makes p strictly
                // shorter. A source of 4 entries with ratios -2, -2, -2 and one column outside p
                // passes with 6 > 4: p loses three entries and gains one.
                if (2 * c > outside + inside) apply(s, p, lambda, true);
            }
            // Row p enters the graph after its own turn as a target, in its shortened form. It is
            // popped once in this phase, so it does not change again while its covers serve later
            // rows.
            first.Clear();
            second.Clear();
            members.clear();
            signs.clear();
            for (int32_t j : mt.list)
                if (mt.Has(j)) members.push_back(R + j), signs.push_back(mt.At(j) > 0 ? 1 : 0);
            if (members.size() >= 2) {
                // The copies are taken before the first SetMembers call, so the sign-reversed
                // cover starts from the unchanged arrays. Column j is member R + j, behind the row
                // numbers.
                MemVector<int32_t> m2 = members, s2 = signs;
                first.SetMembers(static_cast<int32_t>(members.size()), members.data(), signs.data(), 1, p);
                for (int32_t& sign : s2) sign = 1 - sign;
                second.SetMembers(static_cast<int32_t>(m2.size()), m2.data(), s2.data(), 1, p);
                graph.AddCover(first);
                graph.AddCover(second);
            }
        }
    }

    // Phase B: rows that share most of their support with r.
    {
        int64_t limit = 0;
        startPhase(limit);
        MemVector<int32_t> overlap = presolveVector<int32_t>(env);
        overlap.assign(R, 0);
        MemVector<int32_t> counted = presolveVector<int32_t>(env);
        RowMap mr(env, C);
        while (!heap.Empty() && work < limit && !stopped()) {
            const int32_t r = heap.PopMin();
            if (rowCount[r] <= 1) continue;
            // The overlap a target has to exceed. Outside MIP mode a row of 12 entries gives
            // ceil(9.4) = 10, so a target must share at least 11 columns. The cap at rowCount[r]
            // matters for short rows: 3 entries would otherwise give 4.
            const int32_t h = engine.IsMipMode()
                                  ? rowCount[r]
                                  : std::min(rowCount[r], static_cast<int32_t>(std::ceil(0.7 * rowCount[r] + 1)));
            readRow(r, mr, true);
            // Just the counters touched for the previous r are reset, which avoids a sweep over
            // all rows for each pop.
            for (int32_t u : counted) overlap[u] = 0;
            counted.clear();
            int32_t best = 0;
            for (int32_t j : mr.list) {
                // A column with one entry offers no partner, and very long columns are passed over
                // to save work, so overlap can be lower than the true number of shared columns.
                if (!(colCount[j] > 1 && colCount[j] < std::max(maxCount, colLimit))) continue;
                ReadStorageRow(cm, j, idx, val);
                work += static_cast<int64_t>(idx.size());
                for (size_t e = 0; e < idx.size(); ++e) {
                    const int32_t u = idx[e];
                    // A row with fewer than h live entries cannot share more than h columns with
                    // r.
                    if (u == r || rowCount[u] < h || std::fabs(val[e]) <= z) continue;
                    if (overlap[u]++ == 0) counted.push_back(u);
                    best = std::max(best, overlap[u]);
                }
            }
            if (best <= h) continue;
            // The map of r as the source, m_s.
            ms.Clear();
            for (int32_t j : mr.list)
                if (mr.Has(j)) ms.Set(j, mr.At(j));
            // Row r was kept out of counted, so it is never its own target and its map stays valid
            // through this loop.
            for (int32_t t : counted) {
                if (overlap[t] <= h) continue;
                // Read without the size filter, so tiny entries also count in the containment test
                // and reach the saved copy.
                readRow(t, mt, false);
                bool contained = true, uniform = true;
                ratios.clear();
                for (int32_t j : mt.list) {
                    if (!mt.Has(j)) continue;
                    if (!mr.Has(j)) {
                        contained = false;
                        continue;
                    }
                    const double q = -(mt.At(j) / mr.At(j));
                    // Entries whose multiplier would be 0.01 or less, or 100000 or more, in size
                    // have no vote, although they still change if the addition goes ahead.
                    if (!(std::fabs(q) > 0.01 && std::fabs(q) < 100000)) continue;
                    if (!ratios.empty() && std::fabs(q - ratios.back()) > z) uniform = false;
                    ratios.push_back(q);
                }
                if (ratios.empty()) continue;
                // If t has no column outside r and neighbouring ratios agree within z, the last
                // ratio serves as lambda and the sort is skipped.
                double lambda = ratios.back();
                auto c = static_cast<int32_t>(ratios.size());
                if (!(contained && uniform)) mostFrequent(ratios, z, lambda, c);
                work += 2 * static_cast<int64_t>(ratios.size());
                // With 12 entries in r and h = 10, at least 11 entries of t cancel and at most one
                // new one appears.
                if (c > h) apply(r, t, lambda, false);
            }
        }
    }
    heap.Destroy();

    // Row activities and counts are derived from the matrix, so the pending edits are merged
    // first. With no pair applied, nothing here has changed.
    if (!record->savedColumns.empty() || !record->targetRows.empty()) {
        cm.FlushPending();
        rm.FlushPending();
        engine.ComputeRowActivities(w.rowMinActivity.data(), w.rowMaxActivity.data(), w.rowMinInfinite.data(),
                                    w.rowMaxInfinite.data(), w, rows, *w.colData, true, true);
        w.CountAll(engine.GetRunStats(), 1);
    }
    engine.RecordReduction(PresolveTypeRowSparsify);
}

void PresolveRowSparsify::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    Matrix& cm = *c.colMatrix;
    Matrix& rm = *c.rowMatrix;
    cm.FlushPending();
    rm.FlushPending();
    cm.SyncCacheSize();
    rm.SyncCacheSize();
    const auto n = static_cast<int64_t>(targetRows.size());
    if (n == 0) return;
    env = c.env;
    RowColData& rows = *c.rowData;
    const RowColData& cols = *c.colData;
    RowMap map(env, *c.numCols);
    MemVector<int32_t> idx = presolveVector<int32_t>(env);
    MemVector<double> val = presolveVector<double>(env);
    // The order must be reversed. If one pair added s to t and a later one added t to u, the dual
    // of t has to be corrected from u before it is used to correct s.
    for (int64_t k = n - 1; k >= 0; --k) {
        const int32_t t = targetRows[k], s = sourceRows[k];
        const double lambda = multipliers[k];
        c.presolve->UpdateLogicsForVariable(t, 0);
        // An empty range marks a repeated addition to t. The entries then wait for the pair that
        // saved them, while sides and duals are still undone here.
        if (entryStarts[k + 1] > entryStarts[k]) {
            map.Clear();
            ReadStorageRow(rm, t, idx, val);
            for (size_t e = 0; e < idx.size(); ++e) map.Set(idx[e], val[e]);
            for (int64_t e = entryStarts[k]; e < entryStarts[k + 1]; ++e) {
                const int32_t j = savedColumns[e];
                // Once the saved columns are erased, the map holds what t has now but did not have
                // in the saved copy.
                map.Erase(j);
                cm.SetCoefficient(t, j, savedValues[e], true);
                rm.SetCoefficient(j, t, savedValues[e], true);
            }
            for (int32_t j : map.list) {
                // The saved copy left out columns without live entries, so a leftover is not
                // always fill-in; entries in fixed columns are kept.
                if (!map.Has(j) || cols.GetBoundKeys()[j] == VnlBndFx) continue;
                cm.SetCoefficient(t, j, 0.0, true);
                rm.SetCoefficient(j, t, 0.0, true);
            }
            // Later restores that read this row again read it with its
            // pending entries merged, as the sparsification itself does: a
            // flush per record would lay out both matrices again each time,
            // seconds on a model with thousands of sparsified rows.
        }
        const uint8_t key = targetKeys[k];
        // The activity moves back by as much as the sides do, because the source is an equation.
        // With an old lower side of 4, lambda -2 and a source side of 3, the current side is -2
        // and delta is 6.
        double delta = 0.0;
        if (HasLowerBound(key))
            delta = oldTargetLowers[k] - rows.GetLowerBounds()[t];
        else if (HasUpperBound(key))
            delta = oldTargetUppers[k] - rows.GetUpperBounds()[t];
        if (HasUpperBound(key)) rows.SetUpperBound(t, oldTargetUppers[k]);
        if (HasLowerBound(key)) rows.SetLowerBound(t, oldTargetLowers[k]);
        // t = t' - lambda s: the source's dual takes back lambda times t's,
        // and the reduced costs stay as they are.
        ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& sol) {
            if (HoldsDual(sol)) {
                const double yt = sol.GetYConst()[t];
                sol.GetY()[s] += lambda * yt;
                sol.GetYs()[s] += lambda * yt;
            }
        });
        ForEachSolution(c.solution, c.pool1, nullptr, nullptr, [&](MipSolution& sol) {
            if (HoldsPrimal(sol)) sol.GetXs()[t] += delta;
        });
    }
    cm.FlushPending();
    rm.FlushPending();
}

}  // namespace mipsolver
