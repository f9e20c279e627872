/*
 * Searches for small sets of items whose weights together exceed a capacity, trying combinations
 * in array order. One recursive enumeration handles a fixed set size; thin entry points run it for
 * two to five items, and the combined search tries those sizes in rising order and stops at the
 * first that yields a cover. Results go straight into the caller's arrays, either as the single
 * best-scoring cover or as a list up to a given maximum. The combined search carries one work
 * counter through all sizes, so the two-item search, which resets it, has to run first.
 */
#include "cuts/SmallCover.h"

#include <cmath>

namespace mipsolver {

namespace {

// Nested loops over k-sets of items in array order, as one recursion.
class CoverEnumeration {
public:
    // The tolerance grows with the capacity: for a capacity of 99 it is 100 * 1e-4 = 0.01, so a
    // set must weigh more than 99.01 to count as a cover. The found count and the work counter are
    // references, so the caller sees them change during the search.
    CoverEnumeration(int32_t k, int32_t n, const int32_t* indices, const double* weights, double capacity,
                     const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                     double* outWeights, int64_t& work, int64_t workLimit, bool sorted)
        : k_(k), n_(n), indices_(indices), weights_(weights), capacity_(capacity),
          tolerance_((std::fabs(capacity) + 1) * 1e-4), values_(values), found_(found), maxCovers_(maxCovers),
          outIndices_(outIndices), outWeights_(outWeights), work_(work), workLimit_(workLimit), sorted_(sorted) {
        found_ = 0;
        // Starting from the first weight rather than from 0 keeps the maximum right when all
        // weights are negative.
        for (int32_t i = 0; i < n; ++i)
            if (i == 0 || weights[i] > weightMax_) weightMax_ = weights[i];
    }

    bool Run() {
        // With fewer items than the set size nothing is enumerated, and the count stays 0. A
        // search cut short by the work limit still reports the covers it recorded before.
        if (n_ >= k_) level(0, 0, 0.0);
        return found_ > 0;
    }

private:
    // Chooses item number depth + 1 from start on, the prefix weighing
    // prefix.
    void level(int32_t depth, int32_t start, double prefix) {
        const bool innermost = depth + 1 == k_;
        for (int32_t i = start; i < n_ && !stop_; ++i) {
            const double sum = prefix + weights_[i];
            // Even the heaviest completion cannot cover.
            if (sorted_ && sum + (k_ - depth - 1) * weightMax_ < capacity_) break;
            // Positions are stored here, not item indices; record translates them through
            // indices_.
            chosen_[depth] = i;
            if (!innermost) {
                // A covering prefix would make the set not minimal.
                if (sum > capacity_ + tolerance_) {
                    if (k_ == 2) break;
                    continue;
                }
                // Continuing from i + 1 keeps the positions strictly rising, so each set is tried
                // once. With weights in falling order the prefix of k - 1 items is the heaviest
                // subset of that size, so testing it alone settles whether the set is minimal.
                level(depth + 1, i + 1, sum);
                continue;
            }
            // Only complete sets are charged as work. The set that reaches the limit is still
            // tested; the next one sets stop_, which ends the loops at all depths.
            if (++work_ > workLimit_) {
                stop_ = true;
                return;
            }
            if (sum > capacity_ + tolerance_) {
                record(sum);
            } else if (sorted_) {
                break;  // later items are lighter
            }
        }
    }

    // Without values the score is the weight of the set. With values it is the amount by which
    // their sum exceeds k - 1, less the tolerance: for two items with values 0.9 and 0.8 and a
    // capacity of 9, it is 1.7 - (1 + 0.001) = 0.699.
    void record(double weightSum) {
        double score = weightSum;
        if (values_) {
            score = 0;
            for (int32_t d = 0; d < k_; ++d) score += values_[indices_[chosen_[d]]];
            score -= (k_ - 1) + tolerance_;
        }
        int32_t slot = 0;
        // A maximum of 0 or less selects best-cover mode: slot 0 is overwritten by each better
        // cover, and because best_ starts at 0, a cover with a score of 0 or below is never
        // reported. With a positive maximum the score is not tested.
        if (maxCovers_ <= 0) {
            if (!(score > best_)) return;
            best_ = score;
            found_ = 1;
        } else {
            slot = found_++;
        }
        for (int32_t d = 0; d < k_; ++d) {
            // Covers lie one after another, k_ entries each, so the third cover of size 3 fills
            // entries 6 to 8. In list mode a non-null array therefore needs room for maxCovers_ *
            // k_ entries.
            if (outIndices_) outIndices_[slot * k_ + d] = indices_[chosen_[d]];
            if (outWeights_) outWeights_[slot * k_ + d] = weights_[chosen_[d]];
        }
        if (maxCovers_ > 0 && found_ >= maxCovers_) stop_ = true;
    }

    int32_t k_;
    int32_t n_;
    const int32_t* indices_;
    const double* weights_;
    double capacity_;
    double tolerance_;
    const double* values_;
    int32_t& found_;
    int32_t maxCovers_;
    int32_t* outIndices_;
    double* outWeights_;
    int64_t& work_;
    int64_t workLimit_;
    bool sorted_;
    double weightMax_ = 0;
    double best_ = 0;
    bool stop_ = false;
    int32_t chosen_[5] = {};
};

}  // namespace

bool FindCoverOfTwo(int32_t n, const int32_t* indices, const double* weights, double capacity,
                    const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                    double* outWeights, int64_t& work, int64_t workLimit, bool sorted) {
    // Only this size resets the counter; the larger ones add to what they are given.
    work = 0;
    return CoverEnumeration(2, n, indices, weights, capacity, values, found, maxCovers, outIndices, outWeights,
                            work, workLimit, sorted)
        .Run();
}

bool FindCoverOfThree(int32_t n, const int32_t* indices, const double* weights, double capacity,
                      const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                      double* outWeights, int64_t& work, int64_t workLimit, bool sorted) {
    return CoverEnumeration(3, n, indices, weights, capacity, values, found, maxCovers, outIndices, outWeights,
                            work, workLimit, sorted)
        .Run();
}

bool FindCoverOfFour(int32_t n, const int32_t* indices, const double* weights, double capacity,
                     const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                     double* outWeights, int64_t& work, int64_t workLimit, bool sorted) {
    return CoverEnumeration(4, n, indices, weights, capacity, values, found, maxCovers, outIndices, outWeights,
                            work, workLimit, sorted)
        .Run();
}

bool FindCoverOfFive(int32_t n, const int32_t* indices, const double* weights, double capacity,
                     const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                     double* outWeights, int64_t& work, int64_t workLimit, bool sorted) {
    return CoverEnumeration(5, n, indices, weights, capacity, values, found, maxCovers, outIndices, outWeights,
                            work, workLimit, sorted)
        .Run();
}

bool FindSmallCover(int32_t n, const int32_t* indices, const double* weights, double capacity,
                    const double* values, int32_t& size, int32_t* outIndices, double* outWeights,
                    int64_t workLimit, bool sorted) {
    using Finder = bool (*)(int32_t, const int32_t*, const double*, double, const double*, int32_t&, int32_t,
                            int32_t*, double*, int64_t&, int64_t, bool);
    static constexpr Finder kFinders[] = {FindCoverOfTwo, FindCoverOfThree, FindCoverOfFour, FindCoverOfFive};
    size = 0;
    int64_t work = 0;
    for (int32_t s = 0; s < 4; ++s) {
        // A larger size is not started once the smaller ones have used up the limit.
        if (s > 0 && work >= workLimit) break;
        int32_t found = 0;
        // Passing 0 as the maximum asks for the best cover of this size. A size without a result
        // writes nothing to the output arrays, which need room for up to five entries.
        if (kFinders[s](n, indices, weights, capacity, values, found, 0, outIndices, outWeights, work, workLimit,
                        sorted)) {
            size = s + 2;
            return true;
        }
    }
    return false;
}

}  // namespace mipsolver
