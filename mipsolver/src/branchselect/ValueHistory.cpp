/*
 * Keeps, for each row and column and separately for the down and up directions, an observation
 * count and four smoothed values with their running totals. Observations pass through update,
 * which blends them into the stored values, and merging feeds another history's entries through
 * the same path after mapping their positions. A count of zero marks a variable as unobserved, and
 * the observed list names the others, so clearing and merging visit only those. Updating, clearing
 * and merging all advance the revision.
 */
#include "branchselect/ValueHistory.h"

#include <algorithm>

#include "branchselect/PseudoCost.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "numeric/Numeric.h"

namespace mipsolver {

ValueHistory::Direction::Direction(const MemStl<int32_t>& alloc)
    : count(alloc), value{MemVector<double>(alloc), MemVector<double>(alloc), MemVector<double>(alloc),
                          MemVector<double>(alloc)},
      observed(alloc) {}

ValueHistory::ValueHistory(Env* env, int32_t numRows, int32_t numColumns)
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
        for (auto& v : d->value) v.assign(n, 0.0);
        // Room for every variable, so that recording never allocates.
        d->observed.reserve(n);
    }
}

void ValueHistory::update(Direction& d, int32_t j, int32_t n, int32_t x1, int32_t x2, int32_t x3, int32_t x4,
                          double w) {
    // Advanced on every change, so a holder of an older revision can tell that the data moved.
    ++revision_;
    const double x[4] = {double(x1), double(x2), double(x3), double(x4)};
    const double c = d.count[j];
    // The first observation is stored unblended, whatever w is; only the count is scaled by w. The
    // old value is zero here, so nothing needs to leave valueTotal.
    if (c == 0.0) {
        for (int k = 0; k < 4; ++k) d.value[k][j] = x[k];
        ++d.observedCount;
        d.observed.push_back(j);
    } else {
        for (int k = 0; k < 4; ++k) {
            const double v = d.value[k][j];
            d.valueTotal[k] -= v;
            // The smoothed value 0.3 x + 0.7 v, the running mean of c
            // observations at v and n at x, (c v + n x) / (c + n), and their
            // mix 0.3 e + 0.7 m, each written as a step from its base, so
            // that repeating the stored value leaves it exact (Merge
            // truncates values: 2.9999999 would arrive as 2).
            const double smoothed = v + kSmoothingWeight * (x[k] - v);
            const double mean = v + n * (x[k] - v) / (c + n);
            const double mixed = smoothed + kMixingWeight * (mean - smoothed);
            // w scales the whole step. With v = 10, x = 20, c = 3, n = 1 and the weights above,
            // smoothed is 13, mean 12.5 and mixed 12.65; w = 0.5 would store 11.325 and a count of
            // 3.5.
            d.value[k][j] = v + w * (mixed - v);
        }
    }
    for (int k = 0; k < 4; ++k) d.valueTotal[k] += d.value[k][j];
    d.count[j] = c + n * w;
}

void ValueHistory::clear(Direction& d) {
    ++revision_;
    for (int32_t j : d.observed) {
        d.count[j] = 0.0;
        for (auto& v : d.value) v[j] = 0.0;
    }
    d.observed.clear();
    d.observedCount = 0;
    // Set to zero outright, which also drops rounding left by the repeated subtracting and adding.
    for (double& t : d.valueTotal) t = 0.0;
}

void ValueHistory::Clear() {
    clear(down_);
    clear(up_);
}

void ValueHistory::mergeDirection(Direction& d, const Direction& o, const ValueHistory& other, const int32_t* map,
                                  bool atLeastOne) {
    ++revision_;
    for (int32_t i : o.observed) {
        const int32_t j =
            HistoryMergeTarget(i, map, numRows_, numColumns_, total_, other.numRows_, other.numColumns_);
        if (j < 0) continue;
        const double oc = o.count[i];
        // A count of 0.4 would truncate to 0 and be skipped below; atLeastOne lifts it to 1 so the
        // entry still counts.
        const int32_t n = saturateToInt32(atLeastOne ? std::max(oc, 1.0) : oc);
        if (n <= 0) continue;
        // The other history's value enters as n observations at full weight.
        update(d, j, n, saturateToInt32(o.value[0][i]), saturateToInt32(o.value[1][i]),
               saturateToInt32(o.value[2][i]), saturateToInt32(o.value[3][i]), 1.0);
    }
}

void ValueHistory::merge(const ValueHistory& other, const int32_t* map, bool atLeastOne) {
    mergeDirection(down_, other.down_, other, map, atLeastOne);
    mergeDirection(up_, other.up_, other, map, atLeastOne);
}

}  // namespace mipsolver
