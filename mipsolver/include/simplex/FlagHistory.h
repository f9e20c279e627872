#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "simplex/RunRecord.h"

namespace mipsolver {

// The last 1000 run records of an optimizer with per-flag statistics: when a
// flag was last raised and last not raised (the records' iteration fields),
// how many held records raised it, how many pushed records raised it since the
// totals were last cleared. The model owns one for the simplex (33 flags) and
// one for the MIP optimizer (30 flags); runs push one record per pass and base
// their escalation rules on the statistics. Storage is taken once; a push
// allocates nothing.
template <int Flags>
class FlagHistory {
public:
    static constexpr int kCapacity = 1000;
    static constexpr int kFlags = Flags;
    using Record = FlagRecord<Flags>;

    FlagHistory() : ring_(kCapacity) { Reset(true); }
    FlagHistory(const FlagHistory&) = delete;
    FlagHistory& operator=(const FlagHistory&) = delete;

    // Takes other's records and counters (a MIP solve keeps its own copy of
    // its caller's ring).
    void CopyFrom(const FlagHistory& other) {
        ring_ = other.ring_;
        first_ = other.first_;
        size_ = other.size_;
        lastRaised_ = other.lastRaised_;
        lastNotRaised_ = other.lastNotRaised_;
        raisedInWindow_ = other.raisedInWindow_;
        raisedTotal_ = other.raisedTotal_;
        pushedSinceReset_ = other.pushedSinceReset_;
    }

    void Push(const Record& record) {
        for (int i = 0; i < Flags; ++i) {
            if (record.raised.test(static_cast<size_t>(i))) {
                ++raisedInWindow_[i];
                ++raisedTotal_[i];
                lastRaised_[i] = record.iteration;
            } else {
                lastNotRaised_[i] = record.iteration;
            }
        }
        if (size_ == kCapacity) {
            const Record& oldest = ring_[first_];
            for (int i = 0; i < Flags; ++i)
                if (oldest.raised.test(static_cast<size_t>(i))) --raisedInWindow_[i];
            ring_[first_] = record;
            first_ = (first_ + 1) % kCapacity;
        } else {
            ring_[(first_ + size_) % kCapacity] = record;
            ++size_;
        }
        if (pushedSinceReset_ < kCapacity) ++pushedSinceReset_;
    }

    // Every held record becomes the empty record (the ring keeps its size);
    // the window counts and the last-raised marks are cleared, the totals
    // only with clearTotals.
    void Reset(bool clearTotals) {
        // Only the records pushed since the last reset can differ from the
        // empty record: they are the newest ones.
        const int32_t dirty = std::min(pushedSinceReset_, size_);
        for (int32_t k = size_ - dirty; k < size_; ++k) ring_[(first_ + k) % kCapacity].Reset();
        pushedSinceReset_ = 0;
        raisedInWindow_.fill(0);
        lastRaised_.fill(-1);
        lastNotRaised_.fill(-1);
        if (clearTotals) raisedTotal_.fill(0);
    }

    int32_t LastRaised(int32_t flag) const { return lastRaised_.at(static_cast<size_t>(flag)); }
    int32_t LastNotRaised(int32_t flag) const { return lastNotRaised_.at(static_cast<size_t>(flag)); }
    int32_t RaisedInWindow(int32_t flag) const { return raisedInWindow_.at(static_cast<size_t>(flag)); }
    int32_t RaisedTotal(int32_t flag) const { return raisedTotal_.at(static_cast<size_t>(flag)); }
    int32_t Size() const { return size_; }
    // The k-th held record, oldest first.
    const Record& At(int32_t k) const { return ring_[(first_ + k) % kCapacity]; }

private:
    std::vector<Record> ring_;
    int32_t first_ = 0;
    int32_t size_ = 0;
    std::array<int32_t, Flags> lastRaised_;
    std::array<int32_t, Flags> lastNotRaised_;
    std::array<int32_t, Flags> raisedInWindow_;
    std::array<int32_t, Flags> raisedTotal_;
    // Pushes since the last Reset, at most the capacity.
    int32_t pushedSinceReset_ = 0;
};

}  // namespace mipsolver
