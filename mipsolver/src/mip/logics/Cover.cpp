/*
 * Stores a set of literals, each a variable or its complement, of which at most capacity_ may be
 * one. SetMembers fills an empty cover in ascending index order, with one sign bit per member and
 * optional bound thresholds at the same positions. The removal methods close the gaps in all these
 * arrays together, charge a literal fixed at one to the capacity, and recompute the key. The const
 * methods only read: they test whether the cover can still bind, whether a fixing keeps it
 * feasible, and which member is most fractional.
 */
#include "mip/logics/Cover.h"

#include <algorithm>
#include <cmath>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"

namespace mipsolver {

namespace {

MemManager& managerOf(Env* env) { return env->GetMemory()->Manager(); }

int32_t wordsFor(int32_t n) { return (n + 31) / 32; }

}  // namespace

// Folds each index and then its sign bit in stored order, which is why the members are kept
// sorted. Capacity and thresholds do not enter the key, and an empty cover gives 0.
uint64_t CoverKeyOf(const int32_t* members, const uint32_t* positiveBits, int32_t count) {
    uint64_t key = 0;
    for (int32_t i = 0; i < count; ++i) {
        key = FoldCoverKey(key, static_cast<uint64_t>(static_cast<int64_t>(members[i])));
        key = FoldCoverKey(key, (positiveBits[static_cast<uint32_t>(i) >> 5] >> (i & 31)) & 1U);
    }
    return key;
}

Cover::Cover(Env* env, int32_t numVariables)
    : env_(env),
      numVariables_(numVariables),
      members_(MemStl<int32_t>(&managerOf(env), MemModuleMipTreeWorkers)),
      positive_(MemStl<uint32_t>(&managerOf(env), MemModuleMipTreeWorkers)),
      lowerThresholds_(MemStl<double>(&managerOf(env), MemModuleMipTreeWorkers)),
      upperThresholds_(MemStl<double>(&managerOf(env), MemModuleMipTreeWorkers)) {}

Cover::~Cover() = default;

// Makes the cover ready for SetMembers, which refuses a cover that has members. The capacity,
// source row, serial and fixed counts keep their values here.
void Cover::Clear() {
    numMembers_ = 0;
    numComplemented_ = 0;
    key_ = 0;
    members_.clear();
    positive_.clear();
    lowerThresholds_.clear();
    upperThresholds_.clear();
}

void Cover::Assign(const Cover& other) {
    // Clear would empty the source before it is copied.
    if (&other == this) return;
    Clear();
    Guarded([&] {
        numMembers_ = other.numMembers_;
        numComplemented_ = other.numComplemented_;
        members_.assign(other.members_.begin(), other.members_.end());
        positive_.assign(other.positive_.begin(), other.positive_.end());
        lowerThresholds_.assign(other.lowerThresholds_.begin(), other.lowerThresholds_.end());
        upperThresholds_.assign(other.upperThresholds_.begin(), other.upperThresholds_.end());
        serial_ = other.serial_;
        key_ = other.key_;
        sourceRow_ = other.sourceRow_;
        capacity_ = other.capacity_;
        numFixedZero_ = other.numFixedZero_;
        numFixedOne_ = other.numFixedOne_;
    });
}

// Null signs mean all positive; otherwise 1 means the variable itself and any other value its
// complement. The caller's indices and signs come back sorted like the cover, while the threshold
// arrays are only read.
void Cover::SetMembers(int32_t n, int32_t* indices, int32_t* signs, int32_t capacity, int32_t sourceRow,
                       const double* lowerThresholds, const double* upperThresholds) {
    if (numMembers_ > 0 || n < 0) ThrowInternalError();
    Guarded([&] {
        const bool thresholds = lowerThresholds || upperThresholds;
        // Equal indices go by sign value only when there are signs and no
        // thresholds; otherwise they keep their input order.
        const bool bySign = signs && !thresholds;
        bool sorted = true;
        for (int32_t k = 1; k < n && sorted; ++k)
            sorted = indices[k - 1] < indices[k] ||
                     (indices[k - 1] == indices[k] && (!bySign || signs[k - 1] <= signs[k]));

        // members_ first holds the sorting permutation: entry k is the input
        // position of the member that goes to position k.
        members_.resize(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) members_[k] = k;
        if (!sorted)
            std::sort(members_.begin(), members_.end(), [&](int32_t a, int32_t b) {
                if (indices[a] != indices[b]) return indices[a] < indices[b];
                if (bySign && signs[a] != signs[b]) return signs[a] < signs[b];
                // std::sort is not stable; the input position as last key keeps tied members in
                // input order.
                return a < b;
            });

        if (thresholds) {
            lowerThresholds_.resize(static_cast<size_t>(n));
            upperThresholds_.resize(static_cast<size_t>(n));
            for (int32_t k = 0; k < n; ++k) {
                const int32_t p = members_[k];
                lowerThresholds_[k] = lowerThresholds ? lowerThresholds[p] : kNoLowerThreshold;
                upperThresholds_[k] = upperThresholds ? upperThresholds[p] : kNoUpperThreshold;
            }
        }
        positive_.assign(static_cast<size_t>(wordsFor(n)), 0U);
        numComplemented_ = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (!signs || signs[members_[k]] == 1)
                positive_[static_cast<uint32_t>(k) >> 5] |= 1U << (k & 31);
            else
                ++numComplemented_;
        }

        if (!sorted) {
            // Applies the permutation to the caller's arrays in place, one
            // cycle at a time; a visited entry is marked by its complement.
            for (int32_t s = 0; s < n; ++s) {
                // A negative entry was placed by an earlier cycle, and an entry equal to its
                // position needs no move. For indices {7, 3, 5} the permutation is {1, 2, 0}: 3
                // goes to position 0, 5 to position 1, and the saved 7 closes the cycle at
                // position 2.
                if (members_[s] < 0 || members_[s] == s) continue;
                const int32_t firstIndex = indices[s];
                const int32_t firstSign = signs ? signs[s] : 0;
                int32_t k = s;
                for (;;) {
                    const int32_t next = members_[k];
                    // The complement is negative for position 0 as well, which a plain minus sign
                    // would not give.
                    members_[k] = ~next;
                    if (next == s) {
                        indices[k] = firstIndex;
                        if (signs) signs[k] = firstSign;
                        break;
                    }
                    indices[k] = indices[next];
                    if (signs) signs[k] = signs[next];
                    k = next;
                }
            }
        }
        // From here members_ holds the sorted indices, so each use of the permutation has to come
        // before.
        std::copy(indices, indices + n, members_.begin());

        key_ = CoverKeyOf(members_.data(), positive_.data(), n);
        numMembers_ = n;
        capacity_ = capacity;
        sourceRow_ = sourceRow;
    });
}

// True while the free members outnumber the room left. With 5 members, capacity 2 and one literal
// fixed at one, 4 free against room 1 is active; with three more fixed at zero, 1 free against 1
// is not.
bool Cover::IsActive() const {
    const int32_t free = numMembers_ - numFixedOne_ - numFixedZero_;
    return free > 0 && numFixedOne_ <= capacity_ && capacity_ > 0 && numFixedOne_ < capacity_ &&
           free > capacity_ - numFixedOne_;
}

bool Cover::RemoveMember(int32_t j, bool wasCounted, bool literalIsOne) {
    return RemoveMember(j, wasCounted, literalIsOne, -1);
}

// A negative sign accepts either form of j; 0 asks for the complement and 1 for the variable
// itself. If nothing matches, the members stay and only the triviality test decides the result.
bool Cover::RemoveMember(int32_t j, bool wasCounted, bool literalIsOne, int32_t sign) {
    return Guarded([&] {
        int32_t position = -1;
        for (int32_t i = 0; i < numMembers_ && position < 0; ++i)
            if (members_[i] == j && (sign < 0 || static_cast<int32_t>(IsPositive(i)) == sign)) position = i;
        return removeMemberAt(position, wasCounted, literalIsOne);
    });
}

bool Cover::removeMemberAt(int32_t position, bool wasCounted, bool literalIsOne) {
    if (position >= 0) {
        if (!IsPositive(position)) --numComplemented_;
        if (wasCounted) UncountFixing(literalIsOne);
        members_.erase(members_.begin() + position);
        if (!lowerThresholds_.empty()) lowerThresholds_.erase(lowerThresholds_.begin() + position);
        if (!upperThresholds_.empty()) upperThresholds_.erase(upperThresholds_.begin() + position);
        // Shifts the bits above the position down by one, word by word.
        const int32_t words = wordsFor(numMembers_);
        const int32_t w0 = position >> 5;
        const uint32_t below = (1U << (position & 31)) - 1U;
        uint32_t word = positive_[w0];
        // Bits under the position stay and those above drop by one: in binary, removing position 1
        // from 1011 gives 101.
        word = (word & below) | ((word >> 1) & ~below);
        for (int32_t w = w0; w < words; ++w) {
            // Bit 0 of the next word moves to bit 31 here, and is read before that word is shifted
            // in its turn.
            const uint32_t carry = w + 1 < words ? positive_[w + 1] & 1U : 0U;
            positive_[w] = (w == w0 ? word : positive_[w] >> 1) | (carry << 31);
        }
        if (literalIsOne) --capacity_;
        --numMembers_;
        positive_.resize(static_cast<size_t>(wordsFor(numMembers_)));
    }
    key_ = CoverKeyOf(members_.data(), positive_.data(), numMembers_);
    return isTrivialAfterRemoval();
}

// True means the cover no longer restricts anything: it is empty and not exceeded, or one literal
// is left with capacity for it. A single literal with capacity 0 gives false, as it is still
// forced to zero. The empty case also resets the fixed counts.
bool Cover::isTrivialAfterRemoval() {
    if (numMembers_ == 0) {
        if (numFixedOne_ > capacity_) return false;
        ResetFixedCounts();
        return true;
    }
    if (numMembers_ == 1) return numFixedOne_ <= capacity_ && capacity_ >= 1;
    return false;
}

// Drops the members whose mark equals stamp in one compacting pass. The arrays marks, values and
// counted are indexed by variable, not by position.
bool Cover::RemoveFixedMembers(const uint32_t* marks, uint32_t stamp, const double* values, const uint8_t* counted) {
    return Guarded([&] {
        const bool thresholds = !lowerThresholds_.empty() || !upperThresholds_.empty();
        int32_t kept = 0;
        for (int32_t i = 0; i < numMembers_; ++i) {
            const int32_t v = members_[i];
            const bool positive = IsPositive(i);
            if (marks[v] == stamp) {
                const bool atOne = LiteralIsOne(positive, values[v]);
                if (!positive) --numComplemented_;
                if (counted[v]) UncountFixing(atOne);
                if (atOne) --capacity_;
                continue;
            }
            // Member i moves down to position kept <= i: its bit is read
            // before the write, which touches no bit above kept.
            members_[kept] = v;
            if (!lowerThresholds_.empty()) lowerThresholds_[kept] = lowerThresholds_[i];
            if (!upperThresholds_.empty()) upperThresholds_[kept] = upperThresholds_[i];
            uint32_t& word = positive_[static_cast<uint32_t>(kept) >> 5];
            const uint32_t bit = 1U << (kept & 31);
            word = positive ? word | bit : word & ~bit;
            ++kept;
        }
        members_.resize(static_cast<size_t>(kept));
        if (thresholds) {
            if (!lowerThresholds_.empty()) lowerThresholds_.resize(static_cast<size_t>(kept));
            if (!upperThresholds_.empty()) upperThresholds_.resize(static_cast<size_t>(kept));
        }
        // The bits above the last member are 0, as after a single removal:
        // equal covers compare their whole bit words.
        positive_.resize(static_cast<size_t>(wordsFor(kept)));
        // When kept is a multiple of 32 the last word is full and the mask would be 0, wiping it;
        // with kept 0 there is no last word at all.
        if ((kept & 31) != 0) positive_.back() &= (1U << (kept & 31)) - 1U;
        numMembers_ = kept;
        key_ = CoverKeyOf(members_.data(), positive_.data(), numMembers_);
        return isTrivialAfterRemoval();
    });
}

// Counts the literals that are at one if j takes the value x. Members below m are rows and the
// others are columns shifted by m; a row other than j can be judged only in a cover with
// thresholds.
bool Cover::IsFeasibleAfterFixing(int32_t j, double x, int32_t m, const uint8_t* rowKeys, const double* rowLowers,
                                  const double* rowUppers, const uint8_t* columnKeys, const double* columnLowers,
                                  const double* columnUppers) const {
    const bool noThresholds = lowerThresholds_.empty() && upperThresholds_.empty();
    int32_t atOne = 0;
    for (int32_t i = 0; i < numMembers_; ++i) {
        const int32_t v = members_[i];
        const bool positive = IsPositive(i);
        if (v == j) {
            if (positive ? x == 1.0 : x == 0.0) ++atOne;
            continue;
        }
        if (noThresholds && v < m) ThrowInternalError();
        const bool row = v < m;
        const int32_t at = row ? v : v - m;
        const uint8_t key = row ? rowKeys[at] : columnKeys[at];
        const double lower = row ? rowLowers[at] : columnLowers[at];
        const double upper = row ? rowUppers[at] : columnUppers[at];
        // A lower threshold goes first, then an upper one: a lower bound of 4 meets a lower
        // threshold of 3, and an upper bound of 2 meets an upper threshold of 2. With neither, the
        // variable must be fixed at the value that makes its literal one.
        bool one;
        if (!lowerThresholds_.empty() && lowerThresholds_[i] != kNoLowerThreshold)
            one = HasLowerBound(key) && lower >= lowerThresholds_[i];
        else if (!upperThresholds_.empty() && upperThresholds_[i] != kNoUpperThreshold)
            one = HasUpperBound(key) && upperThresholds_[i] >= upper;
        else
            one = key == VnlBndFx && lower == (positive ? 1.0 : 0.0);
        if (one) ++atOne;
    }
    return capacity_ >= 0 && atOne <= capacity_;
}

void Cover::MostFractionalMember(int32_t m, const double* rowValues, const double* columnValues, int32_t* count,
                                 int32_t* best, int32_t excluded) const {
    constexpr double kFractional = 1e-6;
    int32_t n = 0;
    int32_t chosen = -1;
    double bestDistance = 0.0;
    for (int32_t i = 0; i < numMembers_; ++i) {
        const int32_t v = members_[i];
        const double value = v < m ? rowValues[v] : columnValues[v - m];
        const double f = std::fabs(value - std::trunc(value));
        // Distance to the nearest integer: 0.7 gives 0.3 and 1.9 gives 0.1.
        const double d = std::min(f, 1.0 - f);
        if (d < kFractional) continue;
        ++n;
        // The excluded variable is counted but never chosen. On equal distance the earlier member
        // stays, and best is -1 if there is no candidate.
        if (v != excluded && d > bestDistance) {
            chosen = v;
            bestDistance = d;
        }
    }
    *count = n;
    *best = chosen;
}

}  // namespace mipsolver
