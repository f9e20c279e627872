#pragma once

#include <cstdint>
#include <limits>

#include "memmanager/MemStl.h"
#include "model/Env.h"

namespace mipsolver {

// The subset-sum problem (the largest weight sum of a subset of items that
// stays within a capacity) solved balanced around the greedy break item: the
// items are taken in their given order while they fit, and two lists of
// reachable sums grow alternately, one item at a time on each side of the
// break: the left list removes items from the greedy prefix, the right list
// adds items from the break on. The best pair of one sum from each list is
// searched after every step. Work is counted in merge comparisons, pair-search
// steps and item passes; at the work limit the search ends without a
// solution. Weights and capacity must be non-negative.
class BalancedSubsetSum {
public:
    explicit BalancedSubsetSum(Env* env);

    // Solves for n items. On success result[i] is 1 for the chosen items and 0
    // for the others, and best is the best sum truncated to 32 bits; at the
    // work limit best is 0 (and result holds nothing meaningful).
    void Solve(int32_t n, const int64_t* weights, int32_t* result, int64_t capacity, int32_t& best);

    // Whether the last search ran to its end.
    bool GetStatus() const { return status_; }
    void SetWorkLimit(int64_t limit) { workLimit_ = limit; }
    // The work the last search counted.
    int64_t GetWorkCounter() const { return workCounter_; }

private:
    struct Item {
        int64_t weight;
        int32_t* result;
    };
    // A reachable sum and the item whose step produced it (-1 for none).
    struct Entry {
        int64_t sum;
        int32_t creator;
    };
    using List = MemVector<Entry>;

    static constexpr int32_t kNone = -1;

    // Counts work; false (and the status false) once the limit is reached.
    bool work(int64_t units);
    // A list must keep a free slot behind its last entry for a sentinel.
    static void checkSpareSlot(const List& list);
    // Empties the spare list and makes room for count entries plus the slot.
    void prepareNext(int64_t count);

    void Run();
    void Start();
    void FindBestPair();
    void AddRightItem(int32_t item);
    void RemoveLeftItem(int32_t item);
    void BuildSolution();

    int32_t count_ = 0;
    int64_t capacity_ = 0;
    int64_t bestSum_ = -1;  // exact: a double would round sums beyond 2^53
    MemVector<Item> items_;
    int32_t leftCursor_ = 0;
    int32_t rightCursor_ = 0;
    int32_t breakPosition_ = 0;
    int64_t totalWeight_ = 0;
    int64_t prefixWeight_ = 0;
    List left_;
    List right_;
    List next_;  // the storage each merge writes into, swapped with the merged list
    int64_t bestLeft_ = -1;   // positions of the best pair's entries
    int64_t bestRight_ = -1;
    bool status_ = true;
    int64_t workLimit_ = std::numeric_limits<int64_t>::max();
    int64_t workCounter_ = 0;
};

}  // namespace mipsolver
