/*
 * Manages the life of a basis factor: its work arrays, the row and column permutations, L, U and
 * the Markowitz workspace. Reset brings all of them to one dimension, CopyFrom duplicates another
 * factor and Release returns everything to dimension 0. Beside this the code keeps solve
 * statistics, each counted once for the current period and once as a running total, clamps the
 * pivoting parameters to their ranges, and derives a few measures from the factor. The arrays are
 * only reallocated when the dimension changes.
 */
#include "simplex/lu/Lu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "LuArrays.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/lu";

// Words of the two-level bitmap of n positions: one per 64 positions, then
// one summary word per 64 of those.
int64_t bitmapWords(int32_t n) {
    // For n = 5000 this is 79 words of positions plus 2 summary words, 81 in all. LuBitmap expects
    // the summary words right behind the others, so both have to round in the same way.
    const int64_t level1 = (static_cast<int64_t>(n) + 63) / 64;
    return level1 + (level1 + 63) / 64;
}

}  // namespace

// ---- Statistics ------------------------------------------------------------

void LuSolveStats::Add(int32_t slot, int32_t group, int32_t counter, int64_t value) {
    // Notes that the slot holds data, which lets ResetEverySlot pass over slots without any. The
    // slot number has to be below 32 to fit the mask.
    touched_ |= uint32_t{1} << slot;
    LuCounter& c = counters_[slot][group][counter];
    const int64_t before = c.low;
    const int64_t high = c.high;
    // Wrapping addition on the unsigned form of the low word.
    c.low = static_cast<int64_t>(static_cast<uint64_t>(c.low) + static_cast<uint64_t>(value));
    if (value < 0) c.high -= 1;
    if (c.low < before) c.high = high + 1;
}

// Clears only the counters below LuTotalOffset; the running totals behind them survive, and the
// slot stays marked as touched.
void LuSolveStats::ResetPeriod(int32_t slot) {
    for (auto& group : counters_[slot])
        for (int32_t k = 0; k < LuTotalOffset; ++k) group[k] = LuCounter{};
}

void LuSolveStats::ResetAll(int32_t slot) {
    for (auto& group : counters_[slot])
        for (LuCounter& c : group) c = LuCounter{};
}

void LuSolveStats::ResetEverySlot() {
    // The memset below is valid only for a trivially copyable counter, and the one-bit-per-slot
    // mask only for up to 32 slots. Both are checked at compile time.
    static_assert(std::is_trivially_copyable_v<LuCounter>);
    static_assert(kLuStatSlots <= 32);
    for (int32_t s = 0; s < kLuStatSlots; ++s) {
        if ((touched_ >> s & 1u) != 0) std::memset(static_cast<void*>(counters_[s]), 0, sizeof(counters_[s]));
    }
    touched_ = 0;
}

void Lu::RecordSolve(int32_t slot, int32_t group, int64_t nzIn, int64_t nzOut, int64_t nzTouch) {
    // Every amount goes to the period counter and to its total, LuTotalOffset further on. A solve
    // with nzIn = 12 raises both LuNzIn entries by 12.
    const auto add = [&](int32_t counter, int64_t value) {
        stats_.Add(slot, group, counter, value);
        stats_.Add(slot, group, counter + LuTotalOffset, value);
    };
    add(LuCalls, 1);
    // Counts of zero or less are left out, while the call itself has already been counted.
    if (nzIn > 0) add(LuNzIn, nzIn);
    if (nzOut > 0) add(LuNzOut, nzOut);
    if (nzTouch > 0) add(LuNzTouch, nzTouch);
}

void Lu::recordForm(int32_t slot, int32_t group, int32_t mode) {
    // Any mode that is neither dense nor semi-sparse is booked as a depth-first solve.
    const int32_t counter = mode == LuModeDense ? LuDense : mode == LuModeSemiSparse ? LuSemiSparse : LuDfs;
    stats_.Add(slot, group, counter, 1);
    stats_.Add(slot, group, counter + LuTotalOffset, 1);
}

// Starts a new period in every slot and keeps the totals, whereas ResetSolveStatistics wipes those
// as well.
void Lu::ResetFactorStatistics() {
    for (int32_t s = 0; s < kLuStatSlots; ++s) stats_.ResetPeriod(s);
}

void Lu::ResetSolveStatistics() {
    stats_.ResetEverySlot();
}

// ---- Life cycle ----------------------------------------------------------------

Lu::Lu(Env* env, const Matrix* basisMatrix)
    : env_(env),
      basisMatrix_(basisMatrix),
      rowPerm_(env),
      colPerm_(env),
      lStorage_(env),
      uMatrix_(env),
      markowitz_(env) {
    Reset(0);
    ResetSolveStatistics();
    // The stores of U hold growth factors of their own, so each change of the members has to be
    // passed on, as SetGrowthFactors and CopyFrom also do.
    uMatrix_.RowStore().SetGrowthFactor(growthRowStore_);
    uMatrix_.ColumnStore().SetGrowthFactor(growthColStore_);
}

Lu::~Lu() { Release(); }

// At an unchanged dimension the arrays and their contents stay, edge weights included, and the L
// storage returns from its Init without dropping its etas.
void Lu::Reset(int32_t n) {
    if (n < 0) ThrowInternalError();
    Guarded([&] {
        if (n != dim_) {
            // Release sets dim_ to 0, and dim_ becomes n only after all allocations. If one fails,
            // the next Reset to the same n sees a different dimension, frees the partial set and
            // starts over.
            Release();
            if (n > 0) {
                pivotRowWork_ = luAllocate<double>(kFile, env_, n, 410);
                invPivot_ = luAllocate<double>(kFile, env_, n, 411);
                head_ = luAllocate<int32_t>(kFile, env_, n, 412);
                deficientPairs_ = luAllocate<LuDeficientPair>(kFile, env_, n, 413);
                reorderMap_ = luAllocate<int32_t>(kFile, env_, n, 414);
                edgeWeights_ = luAllocate<double>(kFile, env_, n, 415);
                etaListHead_ = luAllocate<int32_t>(kFile, env_, n, 416);
                std::fill(edgeWeights_, edgeWeights_ + n, 1.0);
                std::fill(head_, head_ + n, 0);
                // The work row of the elimination is zero between steps.
                std::fill(pivotRowWork_, pivotRowWork_ + n, 0.0);
            }
            // The solves rely on finding this bitmap all zero and leave it so. It is obtained with
            // AllocateZero and must go back through DeallocateZero.
            semiSparseMarks_ = luManager(env_).AllocateZero<uint64_t>(static_cast<uint64_t>(bitmapWords(n)), kFile, 420,
                                                                   MemModuleLuFactor);
            if (n > 0) reserveDenseBlock(n);
            if (n == 0) weightStatus_ = 5;
            dim_ = n;
        }
        colPerm_.Resize(dim_);
        rowPerm_.Resize(dim_);
        uMatrix_.Init(dim_);
        lStorage_.Init(dim_, 0);
    });
}

void Lu::Release() {
    weightStatus_ = 5;
    luRelease(kFile, env_, pivotRowWork_, 450);
    luRelease(kFile, env_, invPivot_, 451);
    luRelease(kFile, env_, deficientPairs_, 452);
    luRelease(kFile, env_, reorderMap_, 453);
    luRelease(kFile, env_, edgeWeights_, 454);
    uint64_t* marks = semiSparseMarks_;
    semiSparseMarks_ = nullptr;
    luManager(env_).DeallocateZero<uint64_t>(marks, kFile, 456, MemModuleLuFactor);
    luRelease(kFile, env_, head_, 457);
    luRelease(kFile, env_, rowSlotPartner_, 458);
    luRelease(kFile, env_, patternSlotPartner_, 459);
    // Capacities are zeroed together with their arrays; a leftover value would make later code
    // take a null array for one with room.
    linkCapacity_ = 0;
    luRelease(kFile, env_, denseBlock_, 460);
    denseCapacity_ = 0;
    releaseDenseU();
    luRelease(kFile, env_, etaListHead_, 461);
    luRelease(kFile, env_, etaNodeEta_, 462);
    luRelease(kFile, env_, etaNodeNext_, 463);
    etaNodeCapacity_ = 0;
    etaNodeCount_ = 0;
    indexedEtas_ = -1;
    luRelease(kFile, env_, etaMarks_, 464);
    etaMarkWords_ = 0;
    rowPerm_.Release();
    colPerm_.Release();
    markowitz_.Free();
    // Not a final release: L keeps one-entry start arrays and remains usable as an empty storage.
    lStorage_.Release(false);
    uMatrix_.Release();
    dim_ = 0;
    deficientCount_ = 0;
}

void Lu::CopyFrom(const Lu& other) {
    Guarded([&] {
        ClearFactor();
        Reset(other.dim_);
        factorValid_ = other.factorValid_;
        status_ = other.status_;
        // Only the pointer is taken over, so both factors refer to the same basis matrix, which
        // has to outlive them.
        basisMatrix_ = other.basisMatrix_;
        const int32_t n = dim_;
        // Without a valid factor in the source, the permutations, L, U and pivots are not copied.
        // Parameters, edge weights and statistics are still taken over.
        if (factorValid_) {
            std::copy(other.head_, other.head_ + n, head_);
            basisNnz_ = other.basisNnz_;
            updateCount_ = other.updateCount_;
            firstNonSlackCol_ = other.firstNonSlackCol_;
            firstNonEmptyCol_ = other.firstNonEmptyCol_;
            firstNonEmptyRow_ = other.firstNonEmptyRow_;
            firstNonSlackRow_ = other.firstNonSlackRow_;
            updateLimit_ = other.updateLimit_;
            markowitzTolerance_ = other.markowitzTolerance_;
            dropTolerance_ = other.dropTolerance_;
            searchLimit_ = other.searchLimit_;
            maxAbsU_ = other.maxAbsU_;
            rowPerm_.CopyFrom(other.rowPerm_);
            colPerm_.CopyFrom(other.colPerm_);
            lStorage_.CopyFrom(other.lStorage_);
            uMatrix_.CopyFrom(other.uMatrix_);
            std::copy(other.invPivot_, other.invPivot_ + n, invPivot_);
        }
        factorCount_ = other.factorCount_;
        // The Markowitz workspace is dropped, not copied.
        markowitz_.Free();
        maxAbsKept_ = other.maxAbsKept_;
        if (factorValid_) {
            deficientCount_ = other.deficientCount_;
            // Only the first deficientCount_ pairs carry data, so the count has to be set before
            // this copy.
            std::copy(other.deficientPairs_, other.deficientPairs_ + deficientCount_, deficientPairs_);
            std::copy(other.reorderMap_, other.reorderMap_ + n, reorderMap_);
        }
        if (n > 0) std::copy(other.edgeWeights_, other.edgeWeights_ + n, edgeWeights_);
        growthRowStore_ = other.growthRowStore_;
        growthColStore_ = other.growthColStore_;
        growthL_ = other.growthL_;
        denseThreshold_ = other.denseThreshold_;
        denseBlockMinimum_ = other.denseBlockMinimum_;
        uMatrix_.RowStore().SetGrowthFactor(growthRowStore_);
        uMatrix_.ColumnStore().SetGrowthFactor(growthColStore_);
        stats_ = other.stats_;
    });
}

// ---- Parameters ----------------------------------------------------------------

void Lu::SetMarkowitzTolerance(double x) {
    // Limits the tolerance to 1e-5 through 0.95. The negated comparison is also true for NaN,
    // which thus becomes 0.95 instead of being stored.
    if (!(x < 0.95))
        markowitzTolerance_ = 0.95;
    else if (x <= 1e-5)
        markowitzTolerance_ = 1e-5;
    else
        markowitzTolerance_ = x;
}

void Lu::SetSearchLimit(int32_t k) {
    // The result lies between 1 and the dimension: with dim_ = 20, a k of 50 gives 20 and a k of 0
    // gives 1. At dimension 0 it is still 1.
    const int32_t limit = std::min(dim_, k);
    searchLimit_ = limit < 2 ? 1 : limit;
}

void Lu::SetEdgeWeights(const double* weights) {
    // The caller's array must hold dim_ values.
    if (dim_ > 0) std::copy(weights, weights + dim_, edgeWeights_);
}

void Lu::SetEdgeWeightsAndStatus(const double* weights, int32_t status) {
    SetEdgeWeights(weights);
    weightStatus_ = status;
}

void Lu::ResetPivotingParameters() {
    updateLimit_ = 300;
    // Depends on the current dimension, so this belongs after Reset: dimension 25 gives 25,
    // dimension 1000 gives 40.
    searchLimit_ = std::max(1, std::min(dim_, 40));
    markowitzTolerance_ = 0.008;
}

void Lu::SetGrowthFactors(double rowStore, double columnStore, double l) {
    growthRowStore_ = rowStore;
    growthColStore_ = columnStore;
    growthL_ = l;
    uMatrix_.RowStore().SetGrowthFactor(rowStore);
    uMatrix_.ColumnStore().SetGrowthFactor(columnStore);
}

int32_t Lu::MatchesBasis(const MipSolution&) const { return 0; }

// ---- Measures ------------------------------------------------------------------

double Lu::EstimateCondition() const {
    double largest = 1.0;
    // An invPivot_ entry of 0.25 counts as 4. Starting from 1.0 keeps the factor from dropping
    // below 1, and at dimension 0 the result is maxAbsKept_ alone.
    for (int32_t i = 0; i < dim_; ++i) largest = std::max(largest, std::fabs(1.0 / invPivot_[i]));
    return largest * maxAbsKept_;
}

int32_t Lu::HypersparseLimit() const {
    const double n = dim_;
    double limit;
    // The share of n falls as n grows while the cap rises: 5000 gives 300, 9999 is capped at 400,
    // 10000 gives 500 and 200000 is capped at 4000. Below 17 the truncation yields 0.
    if (dim_ < 10000)
        limit = std::min(std::trunc(0.06 * n), 400.0);
    else if (dim_ < 50000)
        limit = std::min(std::trunc(0.05 * n), 1600.0);
    else if (dim_ < 100000)
        limit = std::min(std::trunc(0.04 * n), 2000.0);
    else
        limit = std::min(std::trunc(0.03 * n), 4000.0);
    return static_cast<int32_t>(limit);
}

bool Lu::IsBitmapClear() const {
    // Checks the summary words too, since a leftover summary bit would count as a dirty bitmap
    // even with all position words zero.
    const int64_t words = bitmapWords(dim_);
    for (int64_t w = 0; w < words; ++w)
        if (semiSparseMarks_[w] != 0) return false;
    return true;
}

void Lu::requirePools() const {
    // Work arrays taken from the row pool, such as the cursor in LStorage::BuildRowCopy, have the
    // pool's length and not dim_. A larger pool is fine, a smaller one would be overrun.
    if (env_->GetMemory()->GetDimension(PoolRows) < static_cast<uint64_t>(dim_)) ThrowInternalError();
}

}  // namespace mipsolver
