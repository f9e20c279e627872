/*
 * Keeps pools of work arrays in three categories, sized by rows, by columns and by their sum.
 * Resize and RestoreDimensions first refuse if a category to be rebuilt still has arrays in use,
 * then rebuild it and store the new dimensions. Mark arrays pair a record with a block of marks
 * that stays attached between uses, so they need their own release step before a rebuild.
 */
#include "memmanager/MemPools.h"

#include <algorithm>

namespace mipsolver {
namespace {

// Rebuilt when the need exceeds the dimension or is below it by more than a
// tenth (compared in double precision).
bool mustRebuild(uint64_t need, uint64_t dimension) {
    // With a need of 100, a dimension of 110 is kept while 99 or 111 is rebuilt. The slack avoids
    // a rebuild at small changes.
    return need > dimension || static_cast<double>(dimension) > static_cast<double>(need) * 1.1;
}

// 1.1 times the need, truncated; VnlRetPosBug when it does not fit 64 bits.
uint64_t roomFor(uint64_t need) {
    // A need of 100 gives 110, and 5 gives 5. The limit is 2^64, beyond which the conversion back
    // to an integer would be undefined.
    const double scaled = static_cast<double>(need) * 1.1;
    if (scaled >= 18446744073709551616.0) ThrowInternalError();
    return static_cast<uint64_t>(scaled);
}

template <class T>
void bindTriple(std::array<Memblockpool<T>, 3>& triple, MemManager* manager, bool zeroInit) {
    for (Memblockpool<T>& pool : triple) pool.Init(manager, zeroInit);
}

}  // namespace

MemPools::MemPools(Env* env, const SystemHeap& heap) : env_(env), memManager_(env, heap) {
    // The fold also visits the void* triple, so the zeroing Init for that triple has to come after
    // it.
    std::apply([&](auto&... triple) { (bindTriple(triple, &memManager_, false), ...); }, plainPools_);
    // Pointer arrays arrive zeroed, like those of the zero-filled groups and
    // the marks arrays.
    bindTriple(std::get<PoolTriple<void*>>(plainPools_), &memManager_, true);
    bindTriple(intZeroPools_, &memManager_, true);
    bindTriple(doubleZeroPools_, &memManager_, true);
    bindTriple(markIntPools_, &memManager_, true);
    bindTriple(markArrayPools_, &memManager_, true);
}

MemPools::~MemPools() = default;

uint64_t MemPools::GetDimension(int32_t category) const {
    switch (category) {
        case PoolRows:
            return dim0_;
        case PoolColumns:
            return dim1_;
        case PoolRowsAndColumns:
            return dim0_ + dim1_;
        default:
            return 0;
    }
}

// With dimensions 100 and 200 and needs 120, 190 and 0, rows grow to 132, columns stay at 200 and
// category 2 is rebuilt for 332.
void MemPools::Resize(uint64_t need0, uint64_t need1, uint64_t need2) {
    Guarded([&] {
        // Every category that must be rebuilt is checked before any is, so a
        // refused resize changes nothing and category 2 never ends shorter
        // than the sum of the others.
        const bool rebuild0 = mustRebuild(need0, dim0_);
        const bool rebuild1 = mustRebuild(need1, dim1_);
        const uint64_t dimension0 = rebuild0 ? roomFor(need0) : dim0_;
        const uint64_t dimension1 = rebuild1 ? roomFor(need1) : dim1_;
        uint64_t sum;
        if (__builtin_add_overflow(dimension0, dimension1, &sum)) ThrowInternalError();
        const bool rebuild2 = rebuild0 || rebuild1 || sum < need2;
        const bool rebuild[3] = {rebuild0, rebuild1, rebuild2};
        for (int32_t c = 0; c < 3; ++c)
            if (rebuild[c] && CheckInUse(c, false)) ThrowInternalError();
        if (rebuild0) Rebuild(PoolRows, dimension0);
        if (rebuild1) Rebuild(PoolColumns, dimension1);
        if (rebuild2) Rebuild(PoolRowsAndColumns, std::max(sum, need2));
        dim0_ = dimension0;
        dim1_ = dimension1;
    });
}

// Takes the dimensions exactly, without the slack and tolerance of Resize, so category 2 becomes
// just their sum.
void MemPools::RestoreDimensions(uint64_t dim0, uint64_t dim1) {
    Guarded([&] {
        const bool rebuild0 = dim0 != dim0_;
        const bool rebuild1 = dim1 != dim1_;
        uint64_t sum;
        if (__builtin_add_overflow(dim0, dim1, &sum)) ThrowInternalError();
        const bool rebuild[3] = {rebuild0, rebuild1, rebuild0 || rebuild1};
        for (int32_t c = 0; c < 3; ++c)
            if (rebuild[c] && CheckInUse(c, false)) ThrowInternalError();
        if (rebuild0) Rebuild(PoolRows, dim0);
        if (rebuild1) Rebuild(PoolColumns, dim1);
        if (rebuild[2]) Rebuild(PoolRowsAndColumns, sum);
        dim0_ = dim0;
        dim1_ = dim1;
    });
}

void MemPools::Rebuild(int32_t category, uint64_t dimension) {
    // The marks go back to their pool before that pool is reset, and the records are still
    // readable here.
    ReleaseMarkArrays(category);
    ForEachWorkArrayTriple([&](auto& triple) { triple[category].Reset(dimension, 1); });
    markIntPools_[category].Reset(dimension, 1);
    markArrayPools_[category].Reset(1, 1);
}

// markIntPools_ is left out on purpose: its blocks stay attached to idle records, so a block
// handed out there does not mean that someone is using it.
bool MemPools::CheckInUse(int32_t category, bool raise) {
    bool inUse = markArrayPools_[category].InUse();
    ForEachWorkArrayTriple([&](auto& triple) { inUse = inUse || triple[category].InUse(); });
    if (inUse && raise) ThrowInternalError();
    return inUse;
}

void MemPools::ReleaseMarkArrays(int32_t category) {
    Memblockpool<MarkArray>& pool = markArrayPools_[category];
    assert(!pool.InUse());
    for (uint64_t i = 0; i < pool.Size(); ++i) {
        MarkArray* map = pool.GetBlock(i);
        if (!map->marks) continue;
        // GetMarkArray relies on zeroed marks under stamp 1, so a block must be cleared before it
        // returns to the pool.
        std::fill(map->marks, map->marks + map->size, 0);
        markIntPools_[category].Free(map->marks);
        *map = MarkArray{nullptr, 1, 0};
    }
}

// A record that still has its marks is returned with its old stamp and contents; only a fresh one
// gets a block here.
MarkArray* MemPools::GetMarkArray(int32_t category) {
    MarkArray* map = markArrayPools_[category].Alloc();
    if (!map || map->marks) return map;
    try {
        map->marks = markIntPools_[category].Alloc();
    } catch (...) {
        // Otherwise the record would count as in use for good and block later rebuilds of this
        // category.
        markArrayPools_[category].Free(map);
        throw;
    }
    // A zero-filled marks array under stamp 1 holds no index.
    map->size = map->marks ? static_cast<int64_t>(GetDimension(category)) : 0;
    map->stamp = 1;
    return map;
}

}  // namespace mipsolver
