/*
 * Keeps pivot counts and sums of gain, drop and work per row, in one half for each direction, plus
 * totals over all rows. Allocate takes the arrays from the environment's pools and zeroes them,
 * record adds one pivot to a half, and Release hands the arrays back under the same category. A
 * null pointer stands for an array that is not held, which clear, record and giveBack test for.
 */
#include "simplex/PivotLog.h"

#include <algorithm>
#include <cstdint>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/Exc.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/pivotlog";

}  // namespace

void PivotLog::Allocate() {
    Guarded([&] {
        // A second Allocate would lose the first arrays.
        Release();
        MemPools& pools = *env_->GetMemory();
        // Shorter pool arrays would be written past their end.
        MIP_CHECK(rows_ >= 0 && pools.GetDimension(category_) >= static_cast<uint64_t>(rows_));
        try {
            for (Half* half : {&toLower_, &toUpper_}) {
                half->count = pools.Get<int32_t>(category_, kFile, 47);
                half->gainSum = pools.Get<double>(category_, kFile, 48);
                half->dropSum = pools.Get<double>(category_, kFile, 49);
                half->workSum = pools.Get<double>(category_, kFile, 50);
            }
        } catch (...) {
            // Some arrays may be set by now and the rest still null; giveBack returns just those
            // that are set.
            Release();
            throw;
        }
        ClearToLower();
        ClearToUpper();
    });
}

void PivotLog::giveBack(Half& half) {
    MemPools& pools = *env_->GetMemory();
    // Cleared before they go, so that no array can go back twice.
    int32_t* count = half.count;
    double* sums[] = {half.gainSum, half.dropSum, half.workSum};
    half.count = nullptr;
    half.gainSum = half.dropSum = half.workSum = nullptr;
    if (count) pools.Put<int32_t>(count, category_, kFile, 71);
    for (double* sum : sums)
        if (sum) pools.Put<double>(sum, category_, kFile, 72);
}

void PivotLog::Release() {
    giveBack(toUpper_);
    giveBack(toLower_);
}

void PivotLog::clear(Half& half) {
    if (half.count) {
        std::fill(half.count, half.count + rows_, 0);
        std::fill(half.gainSum, half.gainSum + rows_, 0.0);
        std::fill(half.dropSum, half.dropSum + rows_, 0.0);
        std::fill(half.workSum, half.workSum + rows_, 0.0);
    }
    half.totalCount = 0;
    half.totalGain = half.totalDrop = half.totalWork = 0.0;
}

double PivotLog::record(Half& half, int32_t k, double gain, double drop, double work) {
    MIP_CHECK(half.count && k >= 0 && k < rows_);
    // A negative or NaN gain counts as zero, while drop and work go in as given: gain -3, drop 2
    // and work 5 on a row whose workSum is 10 add one to its count, leave gainSum alone and return
    // 15.
    gain = gain > 0.0 ? gain : 0.0;
    ++half.count[k];
    half.gainSum[k] += gain;
    half.dropSum[k] += drop;
    half.workSum[k] += work;
    ++half.totalCount;
    half.totalGain += gain;
    half.totalDrop += drop;
    half.totalWork += work;
    return half.workSum[k];
}

}  // namespace mipsolver
