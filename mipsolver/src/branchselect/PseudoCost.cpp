/*
 * Keeps, for each branching direction, the weighted history of objective gains and of a secondary
 * measure for all rows and columns. Beside the sums per variable it maintains running totals of
 * the variables' means, so that the average for variables with too little history needs no scan. A
 * variable enters the observed list when its count leaves zero, and clearing and merging walk that
 * list alone. Updates, clears and merges all advance the revision, which lets a reader notice that
 * a table has changed.
 */
#include "branchselect/PseudoCost.h"

#include <algorithm>
#include <atomic>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "numeric/Numeric.h"

namespace mipsolver {

// Translates a position of another table into this one, or returns -1 when it has no counterpart.
// An explicit map wins; equal shapes keep the index; otherwise rows and columns are matched
// separately. With 5 rows there and 3 here, row 4 is dropped, and position 6, the second column,
// becomes 6 - 5 + 3 = 4. The last check also drops map entries and columns outside this table.
int32_t HistoryMergeTarget(int32_t i, const int32_t* map, int32_t rows, int32_t columns, int32_t total,
                           int32_t otherRows, int32_t otherColumns) {
    int32_t j;
    if (map)
        j = map[i];
    else if (rows == otherRows && columns == otherColumns)
        j = i;
    else if (i < otherRows)
        j = i < rows ? i : -1;
    else
        j = i - otherRows + rows;
    return j >= 0 && j < total ? j : -1;
}

uint64_t NewHistoryRevisionBase() {
    // Each table counts its changes in the low 40 bits above its own base.
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough because only the uniqueness of the number matters. The first two
    // bases are 2^40 and 2^41, so the revisions of two tables stay apart for 2^40 changes.
    return next.fetch_add(1, std::memory_order_relaxed) << 40;
}

PseudoCost::Direction::Direction(const MemStl<int32_t>& alloc)
    : count(alloc),
      strongCount(alloc),
      gainSum(alloc),
      smoothedGain(alloc),
      peakGain(alloc),
      secondarySum(alloc),
      lastStamp(alloc),
      observed(alloc) {}

PseudoCost::PseudoCost(Env* env, int32_t numRows, int32_t numColumns)
    : env_(env),
      total_(numRows + numColumns),
      numRows_(numRows),
      numColumns_(numColumns),
      revision_(NewHistoryRevisionBase()),
      down_(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleMipTree)),
      up_(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleMipTree)) {
    const auto n = static_cast<size_t>(total_);
    for (Direction* d : {&down_, &up_}) {
        d->count.assign(n, 0.0);
        d->strongCount.assign(n, 0);
        d->gainSum.assign(n, 0.0);
        d->smoothedGain.assign(n, 0.0);
        d->peakGain.assign(n, 0.0);
        d->secondarySum.assign(n, 0.0);
        d->lastStamp.assign(n, -1);
        // Room for every variable, so that recording never allocates.
        d->observed.reserve(n);
    }
}

// Adds one observation of weight w, which must be positive: a count left at zero would list j
// again at the next call. The mean totals are corrected by the difference between the new and the
// old mean. With count 1, sum 4 and a new gain 2 of weight 1, the mean falls from 4 to 3 and the
// total changes by -1. The old sums are needed for this, so they are updated afterwards.
void PseudoCost::update(Direction& d, int32_t j, double g, double h, int64_t s, bool strong, double w) {
    ++revision_;
    const double c = d.count[j];
    if (c == 0.0) {
        d.meanGainTotal += g;
        d.meanSecondaryTotal += h;
        ++d.observedCount;
        d.observed.push_back(j);
        d.smoothedGain[j] = g;
    } else {
        const double G = d.gainSum[j];
        const double H = d.secondarySum[j];
        d.meanGainTotal += (G + w * g) / (c + w) - G / c;
        d.meanSecondaryTotal += (H + w * h) / (c + w) - H / c;
        d.smoothedGain[j] += w * kSmoothingWeight * (g - d.smoothedGain[j]);
    }
    d.gainSum[j] += w * g;
    d.secondarySum[j] += w * h;
    // A negative stamp means none was given and keeps the previous one.
    if (s >= 0) d.lastStamp[j] = s;
    d.count[j] = c + w;
    // The peak goes halfway towards a larger gain instead of jumping to it: two gains of 4 from
    // zero give 2 and then 3.
    if (g > d.peakGain[j]) d.peakGain[j] = (g + d.peakGain[j]) / 2;
    if (strong) {
        ++d.strongCount[j];
        ++d.strongTotal;
    }
}

// Each output array may be null and is then skipped. Variables with a count below the threshold
// report the direction's average in place of their own mean. The threshold must be at least 1, or
// an unobserved variable would be divided by its zero count.
void PseudoCost::getBatch(const Direction& d, int32_t n, const int32_t* indices, int64_t* counts,
                          int64_t* strongCounts, double* gainMeans, double* secondaryMeans, int64_t* stamps,
                          int32_t threshold) const {
    const double avgGain = average(d.meanGainTotal, d);
    const double avgSecondary = average(d.meanSecondaryTotal, d);
    // Counts are reported as at least 1, so an unobserved variable looks like one with a single
    // observation here.
    if (counts)
        for (int32_t i = 0; i < n; ++i) counts[i] = saturateToInt32(std::max(d.count[indices[i]], 1.0));
    if (strongCounts)
        for (int32_t i = 0; i < n; ++i) strongCounts[i] = d.strongCount[indices[i]];
    if (gainMeans)
        for (int32_t i = 0; i < n; ++i) {
            const int32_t j = indices[i];
            gainMeans[i] = d.count[j] < threshold ? avgGain : d.gainSum[j] / d.count[j];
        }
    if (secondaryMeans)
        for (int32_t i = 0; i < n; ++i) {
            const int32_t j = indices[i];
            secondaryMeans[i] = d.count[j] < threshold ? avgSecondary : d.secondarySum[j] / d.count[j];
        }
    if (stamps)
        for (int32_t i = 0; i < n; ++i) stamps[i] = d.lastStamp[indices[i]];
}

// Resets the observed entries alone, as the others still hold their initial values; the cost
// follows the history and not the size of the model.
void PseudoCost::clear(Direction& d) {
    ++revision_;
    for (int32_t j : d.observed) {
        d.count[j] = 0.0;
        d.strongCount[j] = 0;
        d.gainSum[j] = 0.0;
        d.smoothedGain[j] = 0.0;
        d.peakGain[j] = 0.0;
        d.secondarySum[j] = 0.0;
        d.lastStamp[j] = -1;
    }
    d.observed.clear();
    d.observedCount = 0;
    d.meanGainTotal = 0.0;
    d.meanSecondaryTotal = 0.0;
    d.strongTotal = 0;
}

void PseudoCost::Clear() {
    clear(down_);
    clear(up_);
}

// Each observed variable of other arrives as the whole part of its count in
// observations of weight 1 that all carry its means.
void PseudoCost::merge(Direction& d, const Direction& o, const PseudoCost& other, const int32_t* map) {
    ++revision_;
    for (int32_t i : o.observed) {
        const int32_t j =
            HistoryMergeTarget(i, map, numRows_, numColumns_, total_, other.numRows_, other.numColumns_);
        if (j < 0) continue;
        const double oc = o.count[i];
        // The fraction of a count is lost: 2.7 arrives as 2 observations and 0.5 as none. The
        // means below still divide by the full count, so they are not distorted.
        const int64_t whole = saturateToInt64(oc);
        if (whole <= 0) continue;
        const auto n = static_cast<double>(whole);
        const double m1 = o.gainSum[i] / oc;
        const double m2 = o.secondarySum[i] / oc;
        const double c = d.count[j];
        if (c == 0.0) {
            d.meanGainTotal += m1;
            d.meanSecondaryTotal += m2;
            ++d.observedCount;
            d.observed.push_back(j);
            d.smoothedGain[j] = m1;
        } else {
            const double G = d.gainSum[j];
            const double H = d.secondarySum[j];
            d.meanGainTotal += (G + n * m1) / (c + n) - G / c;
            d.meanSecondaryTotal += (H + n * m2) / (c + n) - H / c;
            // The smoothed gain takes one step however many observations arrive.
            d.smoothedGain[j] = kSmoothingWeight * m1 + (1 - kSmoothingWeight) * d.smoothedGain[j];
        }
        d.gainSum[j] += n * m1;
        d.secondarySum[j] += n * m2;
        if (o.lastStamp[i] >= 0) d.lastStamp[j] = o.lastStamp[i];
        d.strongCount[j] += o.strongCount[i];
        d.strongTotal += o.strongCount[i];
        d.count[j] = c + n;
        // The peak is compared with the combined mean, since the single gains of the other table
        // are no longer known.
        const double m = d.gainSum[j] / d.count[j];
        if (m > d.peakGain[j]) d.peakGain[j] = (m + d.peakGain[j]) / 2;
    }
}

void PseudoCost::Merge(const PseudoCost& other, const int32_t* map) {
    merge(down_, other.down_, other, map);
    merge(up_, other.up_, other, map);
}

}  // namespace mipsolver
