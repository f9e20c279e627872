#pragma once

#include <cstdint>

namespace mipsolver {

// Five counters of entries per bound key, in the order Lo, Up, Ra, Fr, Fx,
// inside a statistics block; moves one entry between them on a key change.
class BoundKeyCounter {
public:
    explicit BoundKeyCounter(int32_t* counters) : counters_(counters) {}
    // One entry leaves the old key's counter and enters the new one's. A key
    // outside Lo .. Fr raises error 33: a bad old key before any change, a
    // bad new key after the decrement.
    void ChangeKey(int32_t oldKey, int32_t newKey);
    int32_t Count(int32_t key) const;

private:
    int32_t* counters_;
};

// The shape of a problem under presolve: rows and columns per bound key,
// rows and columns by length class, the longest row and column, and twelve
// further counters of the engine. The indices of the counters are the
// enumerators below; the extra counters are indexed 0 .. 11 apart.
class PresolveStatistics {
public:
    enum Counter : int32_t {
        RowsLo = 0,
        RowsUp = 1,
        RowsRa = 2,
        RowsFr = 3,
        RowsFx = 4,
        RowsEmpty = 5,
        RowsSingleton = 6,
        RowsDoubleton = 7,
        RowsTripleton = 8,
        ColsLo = 9,
        ColsUp = 10,
        ColsRa = 11,
        ColsFr = 12,
        ColsFx = 13,
        ColsEmpty = 14,
        ColsSingleton = 15,
        ColsDoubleton = 16,
        MaxRowLength = 17,
        MaxColLength = 18,
    };
    static constexpr int32_t kCounters = 19;
    static constexpr int32_t kExtraCounters = 12;
    // Extra counters that compression lowers and postsolve raises again: the
    // rows and the columns the engine removed.
    static constexpr int32_t kExtraRemovedRows = 4;
    static constexpr int32_t kExtraRemovedCols = 11;

    // The counter of a row bound key (Lo, Up, Ra, Fx, Fr); VnlRetPosBug
    // (error 33) for any other byte. Columns add ColsLo.
    static int32_t KeyCounter(int32_t key);

    // Counters and total to 0; the extra counters stay.
    void ClearCounters();
    void ClearExtraCounters();
    // The counters with the total, or the extra counters, of source.
    void CopyCounters(const PresolveStatistics& source);
    void CopyExtraCounters(const PresolveStatistics& source);

    // Counters 0 .. 18 are indexed as they are, the extra counters by
    // kCounters + 0 .. 11; indices are not checked.
    int32_t GetCounter(int32_t index) const { return slot(index); }
    void SetCounter(int32_t index, int32_t value) { slot(index) = value; }
    void IncrementCounter(int32_t index) { ++slot(index); }
    void DecrementCounter(int32_t index) { --slot(index); }
    int64_t GetTotal() const { return total_; }
    void SetTotal(int64_t total) { total_ = total; }

    // A row changed its bound key: one row leaves the old key's counter and
    // enters the new one's. A key outside Lo .. Fr raises error 33; for a bad
    // new key the old key's counter is already lowered.
    void ChangeRowKey(int32_t oldKey, int32_t newKey);
    // The same for a column (counters ColsLo .. ColsFx).
    void ChangeColumnKey(int32_t oldKey, int32_t newKey);
    // The per-key counters of the rows and of the columns.
    BoundKeyCounter RowKeys() { return BoundKeyCounter(counters_ + RowsLo); }
    BoundKeyCounter ColumnKeys() { return BoundKeyCounter(counters_ + ColsLo); }

private:
    int32_t& slot(int32_t index) { return index < kCounters ? counters_[index] : extra_[index - kCounters]; }
    int32_t slot(int32_t index) const { return index < kCounters ? counters_[index] : extra_[index - kCounters]; }

    int32_t counters_[kCounters] = {};
    int64_t total_ = 0;
    int32_t extra_[kExtraCounters] = {};
};

}  // namespace mipsolver
