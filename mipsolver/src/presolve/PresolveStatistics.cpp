/*
 * Keeps presolve counters, among them how many rows and columns have each bound key. A key change
 * moves one unit between two counters picked by KeyCounter, through a BoundKeyCounter for rows or
 * one for columns. The extra counters are cleared and copied apart from the main ones, whose total
 * goes with them.
 */
#include "presolve/PresolveStatistics.h"

#include <algorithm>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"

namespace mipsolver {

// The slots are named after rows but serve column keys too. An unknown key throws, so it can never
// index a counter.
int32_t PresolveStatistics::KeyCounter(int32_t key) {
    switch (key) {
        case VnlBndLo:
            return RowsLo;
        case VnlBndUp:
            return RowsUp;
        case VnlBndRa:
            return RowsRa;
        case VnlBndFx:
            return RowsFx;
        case VnlBndFr:
            return RowsFr;
        default:
            ThrowExc(VnlRetPosBug);
    }
}

void PresolveStatistics::ClearCounters() {
    std::fill(counters_, counters_ + kCounters, 0);
    total_ = 0;
}

void PresolveStatistics::ClearExtraCounters() { std::fill(extra_, extra_ + kExtraCounters, 0); }

void PresolveStatistics::CopyCounters(const PresolveStatistics& source) {
    std::copy(source.counters_, source.counters_ + kCounters, counters_);
    total_ = source.total_;
}

void PresolveStatistics::CopyExtraCounters(const PresolveStatistics& source) {
    std::copy(source.extra_, source.extra_ + kExtraCounters, extra_);
}

// If both keys are equal, the counter ends where it began.
void BoundKeyCounter::ChangeKey(int32_t oldKey, int32_t newKey) {
    --counters_[PresolveStatistics::KeyCounter(oldKey)];
    ++counters_[PresolveStatistics::KeyCounter(newKey)];
}

int32_t BoundKeyCounter::Count(int32_t key) const { return counters_[PresolveStatistics::KeyCounter(key)]; }

void PresolveStatistics::ChangeRowKey(int32_t oldKey, int32_t newKey) { RowKeys().ChangeKey(oldKey, newKey); }

void PresolveStatistics::ChangeColumnKey(int32_t oldKey, int32_t newKey) { ColumnKeys().ChangeKey(oldKey, newKey); }

}  // namespace mipsolver
