#pragma once

#include <cstdint>

namespace mipsolver {

// Minimal covers of two to five items of a knapsack row sum w_j x_j <= b over
// binaries: sets whose weights exceed b + (|b| + 1) 1e-4, found by nested
// loops over the items in array order. With sorted set the weights are in
// non-increasing order, which prunes the loops and makes every recorded set
// minimal. Each set examined counts one unit of work; past the limit the
// enumeration stops with what it has.
//
// With values (the LP point), a cover scores sum of its values - (k - 1) - t,
// positive when the point violates its cover inequality; without, its weight.
// maxCovers <= 0 keeps the single best set of positive score; maxCovers > 0
// appends covering sets in enumeration order until that many were found.
// outIndices / outWeights receive k entries per set (either may be null).
// FindCoverOfTwo resets the work counter; the others continue it.
bool FindCoverOfTwo(int32_t n, const int32_t* indices, const double* weights, double capacity,
                    const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                    double* outWeights, int64_t& work, int64_t workLimit, bool sorted);
bool FindCoverOfThree(int32_t n, const int32_t* indices, const double* weights, double capacity,
                      const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                      double* outWeights, int64_t& work, int64_t workLimit, bool sorted);
bool FindCoverOfFour(int32_t n, const int32_t* indices, const double* weights, double capacity,
                     const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                     double* outWeights, int64_t& work, int64_t workLimit, bool sorted);
bool FindCoverOfFive(int32_t n, const int32_t* indices, const double* weights, double capacity,
                     const double* values, int32_t& found, int32_t maxCovers, int32_t* outIndices,
                     double* outWeights, int64_t& work, int64_t workLimit, bool sorted);

// The best cover of the smallest size from two to five, one work counter over
// all sizes; size is 0 when none was found. The out arrays hold five entries.
bool FindSmallCover(int32_t n, const int32_t* indices, const double* weights, double capacity,
                    const double* values, int32_t& size, int32_t* outIndices, double* outWeights,
                    int64_t workLimit, bool sorted);

}  // namespace mipsolver
