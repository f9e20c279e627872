/*
 * Finds a subset of the items whose weight comes as close to the capacity as possible without
 * exceeding it. It starts from the leading items that fit together, then alternately allows one
 * more item after that break to be added and one more before it to be dropped. The reachable sums
 * are held in two sorted lists, whose best pair is searched after each round. Each sum remembers
 * the item that created it, and the chosen items are recovered from these links at the end. All
 * steps draw on one work limit, and reaching it abandons the solve.
 */
#include "cuts/BalancedSubsetSum.h"

#include <utility>

#include "memmanager/MemPools.h"
#include "model/Exc.h"

namespace mipsolver {

BalancedSubsetSum::BalancedSubsetSum(Env* env)
    : items_(MemStl<Item>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      left_(MemStl<Entry>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      right_(MemStl<Entry>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      next_(MemStl<Entry>(&env->GetMemory()->Manager(), MemModuleMipCuts)) {}

// Once the limit is reached status_ stays false until the next Solve, so callers can return at
// once and let the failure pass up through Run.
bool BalancedSubsetSum::work(int64_t units) {
    workCounter_ += units;
    if (workCounter_ >= workLimit_) status_ = false;
    return status_;
}

// Guarantees that a sentinel can be appended without reallocating the list.
void BalancedSubsetSum::checkSpareSlot(const List& list) { MIP_CHECK(list.capacity() > list.size()); }

void BalancedSubsetSum::prepareNext(int64_t count) {
    next_.clear();
    next_.reserve(static_cast<size_t>(count));
}

// The order of the items decides where the break falls. If the work limit stops the run, best is 0
// and all results stay 0, because only BuildSolution sets them.
void BalancedSubsetSum::Solve(int32_t n, const int64_t* weights, int32_t* result, int64_t capacity, int32_t& best) {
    workCounter_ = 0;
    left_.clear();
    right_.clear();
    left_.reserve(1);
    right_.reserve(1);
    checkSpareSlot(left_);
    checkSpareSlot(right_);
    items_.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        // Keeps a pointer into the caller's result array, which BuildSolution writes through.
        items_[i] = {weights[i], &result[i]};
        result[i] = 0;
    }
    status_ = true;
    count_ = n;
    workCounter_ += 2 * int64_t{n};
    capacity_ = capacity;
    bestSum_ = -1;
    Run();
    best = 0;
    // The best sum's low 32 bits, as a signed value.
    if (status_) best = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(bestSum_)));
}

void BalancedSubsetSum::Run() {
    checkSpareSlot(left_);
    checkSpareSlot(right_);
    Start();
    if (!status_) return;
    checkSpareSlot(left_);
    checkSpareSlot(right_);
    for (;;) {
        FindBestPair();
        if (!status_) return;
        if (bestSum_ == capacity_) break;
        // Tested after the search, so the lists from the last round are still searched once before
        // the loop ends.
        if (leftCursor_ < 0 && rightCursor_ >= count_) break;
        if (rightCursor_ < count_) {
            AddRightItem(rightCursor_++);
            if (!status_) return;
        }
        if (leftCursor_ >= 0) {
            RemoveLeftItem(leftCursor_--);
            if (!status_) return;
        }
        if (!work(1)) return;
    }
    BuildSolution();
}

// With capacity 10 and weights 4, 5, 3, 6 the first two fit, so the break is at 2, the prefix
// weighs 9 and the total is 18. The left list starts as {9} and the right as {0}.
void BalancedSubsetSum::Start() {
    int64_t remaining = capacity_;
    int32_t position = 0;
    while (position < count_ && items_[position].weight <= remaining) {
        remaining -= items_[position].weight;
        ++position;
        if (!work(1)) return;
    }
    breakPosition_ = position;
    prefixWeight_ = capacity_ - remaining;
    leftCursor_ = position - 1;
    rightCursor_ = position;
    totalWeight_ = prefixWeight_;
    for (int32_t i = position; i < count_; ++i) {
        totalWeight_ += items_[i].weight;
        if (!work(1)) return;
    }
    // One slot for the first sum and one for the sentinel.
    left_.reserve(2);
    right_.reserve(2);
    left_.push_back({prefixWeight_, kNone});
    right_.push_back({0, kNone});
}

void BalancedSubsetSum::FindBestPair() {
    // The sentinel sits in the spare slot for the search only: no left sum
    // (all non-negative) fits with it, so the right pointer stops there.
    checkSpareSlot(right_);
    right_.push_back({capacity_ + 1, kNone});
    const int64_t rightCount = static_cast<int64_t>(right_.size());
    int64_t best = -1;
    int64_t bestLeft = -1;
    int64_t bestRight = -1;
    int64_t r = 0;
    const int64_t leftCount = static_cast<int64_t>(left_.size());
    bool counted = true;
    // Left sums fall while right sums rise, so r never has to go back: an earlier right sum paired
    // with a smaller left sum cannot beat a pair already seen.
    for (int64_t a = 0; a < leftCount && counted; ++a) {
        const int64_t sum = left_[a].sum;
        while (r < rightCount && sum + right_[r].sum <= capacity_) {
            if (sum + right_[r].sum > best) {
                best = sum + right_[r].sum;
                bestLeft = a;
                bestRight = r;
            }
            ++r;
            if (!(counted = work(1))) break;
        }
        if (counted) counted = work(1);
    }
    // Removed before the status test, so the list is restored even when the search was cut short.
    right_.pop_back();
    if (!status_) return;
    bestSum_ = best;
    bestLeft_ = bestLeft;
    bestRight_ = bestRight;
}

void BalancedSubsetSum::AddRightItem(int32_t item) {
    const int64_t length = static_cast<int64_t>(right_.size());
    if (!work(2 * length)) return;
    // The merge yields at most twice the old length; the extra slot holds the next sentinel once
    // the lists are swapped.
    prepareNext(2 * length + 1);
    const int64_t w = items_[item].weight;
    checkSpareSlot(right_);
    right_.push_back({capacity_ + 1, kNone});
    // Merge R with R + w in increasing order; an unshifted sum wins over an
    // equal shifted one, so every sum keeps its first creator.
    next_.push_back(right_[0]);
    size_t unshifted = 1;
    size_t shifted = 0;
    for (;;) {
        const int64_t s = right_[shifted].sum + w;
        const Entry& e = right_[unshifted];
        if (!work(1)) return;
        if (s < e.sum) {
            // Equal sums are stored once, which keeps the list strictly increasing. Shifted sums
            // above the capacity never get here, as the sentinel is smaller or equal.
            if (s != next_.back().sum) next_.push_back({s, item});
            ++shifted;
        } else {
            if (e.sum > capacity_) break;
            next_.push_back(e);
            ++unshifted;
        }
    }
    std::swap(right_, next_);
    checkSpareSlot(right_);
}

void BalancedSubsetSum::RemoveLeftItem(int32_t item) {
    const int64_t length = static_cast<int64_t>(left_.size());
    if (!work(2 * length)) return;
    prepareNext(2 * length + 1);
    // No left sum below the limit reaches the best sum again: the items right
    // of the break weigh only total - prefix together.
    int64_t limit = static_cast<int64_t>(bestSum_) - (totalWeight_ - prefixWeight_);
    // If the best sum is 20 and the items after the break weigh 6, the limit is 14: a left sum of
    // 13 could reach only 19.
    if (limit < 0) limit = 0;
    const int64_t w = items_[item].weight;
    checkSpareSlot(left_);
    left_.push_back({limit - 1, kNone});
    // Merge A with A - w in decreasing order.
    next_.push_back(left_[0]);
    size_t unshifted = 1;
    size_t shifted = 0;
    for (;;) {
        const Entry& e = left_[unshifted];
        const int64_t s = left_[shifted].sum - w;
        if (!work(1)) return;
        if (e.sum < s) {
            if (s != next_.back().sum) next_.push_back({s, item});
            ++shifted;
        } else {
            if (e.sum < limit) break;
            next_.push_back(e);
            ++unshifted;
        }
    }
    std::swap(left_, next_);
    checkSpareSlot(left_);
}

// In the example from Start the best pair is 4 and 6. Left sum 4 was created by dropping the 5,
// which leads back to 9, and right sum 6 by adding the 6, which leads back to 0. The result is 4 +
// 6 = 10.
void BalancedSubsetSum::BuildSolution() {
    for (int32_t i = 0; i < breakPosition_; ++i) *items_[i].result = 1;
    // Each entry came from the entry its creator's weight away, which lies
    // earlier in its list: follow the chains back to the list heads.
    int64_t b = left_[bestLeft_].sum;
    // An entry's predecessor was in the list before its creator was merged in, so no item can
    // appear twice on a chain.
    for (int64_t k = bestLeft_; k >= 0 && b != prefixWeight_; --k) {
        if (left_[k].sum != b) continue;
        const int32_t creator = left_[k].creator;
        MIP_CHECK(creator != kNone);
        *items_[creator].result = 0;
        b += items_[creator].weight;
    }
    b = right_[bestRight_].sum;
    for (int64_t k = bestRight_; k >= 0 && b != 0; --k) {
        if (right_[k].sum != b) continue;
        const int32_t creator = right_[k].creator;
        MIP_CHECK(creator != kNone);
        *items_[creator].result = 1;
        b -= items_[creator].weight;
    }
}

}  // namespace mipsolver
