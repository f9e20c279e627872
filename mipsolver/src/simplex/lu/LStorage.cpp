/*
 * Stores the L part of the factor as a sequence of etas, each a pivot index and a run of
 * index/value entries. The etas of the factorisation come first and those of later updates follow
 * in the same arrays, with etaStart_ marking where each run begins and ends. AppendEta reserves a
 * run and the caller fills it; once the factor etas are complete, BuildRowCopy sorts their entries
 * by row. Init sizes the arrays, Clear and ResetCounts empty them without freeing, and CopyFrom
 * rebuilds one storage from another.
 */
#include "simplex/lu/LStorage.h"

#include <algorithm>
#include <cstring>

#include "LuArrays.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/lstorage";

}  // namespace

LStorage::LStorage(Env* env) : env_(env) { Init(0, 0); }

LStorage::~LStorage() { Release(true); }

// With an unchanged dimension and no hint this returns at once and keeps the stored etas, so it
// does not serve to empty the storage. A nonzero hint forces new arrays even for the same n.
void LStorage::Init(int32_t n, int64_t capacityHint) {
    if (n == n_ && capacityHint == 0) return;
    Guarded([&] {
        factorEtaCount_ = updateEtaCount_ = 0;
        Release(true);
        // For n = 500 and no hint there is room for 1500 etas and 1501 starts, the extra start
        // closing the last eta.
        const int64_t capacity = std::max<int64_t>(static_cast<int64_t>(n) + 1000, capacityHint);
        etaPivot_ = luAllocate<int32_t>(kFile, env_, capacity, 118);
        etaStart_ = luAllocate<int64_t>(kFile, env_, capacity + 1, 119);
        etaCapacity_ = capacity;
        rowStart_ = luAllocate<int64_t>(kFile, env_, static_cast<int64_t>(n) + 1, 121);
        if (n > 0) {
            etaOfIndex_ = luAllocate<int32_t>(kFile, env_, n, 123);
            orderCopy_ = luAllocate<int32_t>(kFile, env_, n, 124);
            positionCopy_ = luAllocate<int32_t>(kFile, env_, n, 125);
            // -1 marks an index that has no factor eta.
            std::fill(etaOfIndex_, etaOfIndex_ + n, -1);
        }
        etaStart_[0] = rowStart_[0] = 0;
        // Release has set n_ to 0, and it is raised only after every allocation succeeded. A
        // failed attempt is therefore not mistaken for a finished one when Init is called again
        // with the same n.
        n_ = n;
        firstFactorPosition_ = n;
        rowCopyFirstPosition_ = n;
        rowCopyLastPosition_ = -1;
    });
}

// Needs the start arrays to exist, unlike ResetCounts, which accepts null ones. Arrays and
// capacities are kept for the next factorisation.
void LStorage::Clear() {
    factorEtaCount_ = updateEtaCount_ = 0;
    etaStart_[0] = 0;
    rowStart_[0] = 0;
    if (n_ > 0) std::fill(etaOfIndex_, etaOfIndex_ + n_, -1);
}

void LStorage::ResetCounts() {
    factorEtaCount_ = updateEtaCount_ = 0;
    nonzeros_ = factorNonzeros_ = 0;
    if (etaStart_) etaStart_[0] = 0;
    if (rowStart_) rowStart_[0] = 0;
}

void LStorage::ReserveEntries(int64_t need) {
    if (need <= entryCapacity_) return;
    Guarded([&] {
        // With capacity 1000 and need 1200 the new capacity is 1200 + 300 = 1500.
        const int64_t capacity = static_cast<int64_t>(static_cast<double>(need) + 0.3 * static_cast<double>(entryCapacity_));
        luReallocate(kFile, env_, entryIndex_, entryCapacity_, capacity, 185);
        // The value array grows second; should it fail, the index array is
        // already larger, which is harmless.
        luReallocate(kFile, env_, entryValue_, entryCapacity_, capacity, 186);
        entryCapacity_ = capacity;
    });
}

void LStorage::GrowEntries(int64_t need) {
    // ReserveEntries adds 0.3 x the capacity to what it is asked for.
    if (need > entryCapacity_) ReserveEntries(std::max(need, entryCapacity_ + 7 * entryCapacity_ / 10));
}

void LStorage::growEtas(int64_t capacity) {
    Guarded([&] {
        // etaStart_ stays one longer than etaPivot_ because every eta also needs its end.
        luReallocate(kFile, env_, etaStart_, etaCapacity_ + 1, capacity + 1, 203);
        luReallocate(kFile, env_, etaPivot_, etaCapacity_, capacity, 204);
        etaCapacity_ = capacity;
    });
}

// Opens an eta of k entries and returns the position of the first; the caller then writes
// entryIndex_ and entryValue_ from there up to k places on. Growth can move the arrays, so
// pointers into them must be fetched after this call. Factor etas have to be appended before any
// update eta, since BuildRowCopy takes the first factorEtaCount_ etas as the factor.
int64_t LStorage::AppendEta(int32_t k, int32_t pivot, bool isFactorEta) {
    const int32_t e = factorEtaCount_ + updateEtaCount_;
    if (std::max<int64_t>(n_, e) >= etaCapacity_) growEtas(std::max<int64_t>(n_, e) + 1000);
    // Empty etas are refused before any count or start is changed.
    if (k < 1) ThrowInternalError();
    const int64_t s = etaStart_[e];
    GrowEntries(s + k);
    etaPivot_[e] = pivot;
    if (isFactorEta) {
        etaOfIndex_[pivot] = e;
        ++factorEtaCount_;
    } else {
        ++updateEtaCount_;
    }
    // The end of this eta is the start of the next: s = 40 and k = 3 store 43.
    etaStart_[e + 1] = s + k;
    if (s + k > entryCapacity_ || factorEtaCount_ + updateEtaCount_ > etaCapacity_) ThrowInternalError();
    return s;
}

// Transposes the factor etas by a counting sort: count the entries of each row, turn the counts
// into starts, then place the entries. Update etas are left out.
void LStorage::BuildRowCopy(const int32_t* order, const int32_t* position) {
    Guarded([&] {
        const int32_t n = n_;
        const int64_t total = etaStart_[factorEtaCount_];
        if (total > rowCapacity_) {
            // The old contents are rebuilt below, so nothing is copied. The
            // copy takes the capacity of the entry arrays that hold its etas,
            // and so grows at most as often as they do.
            const int64_t capacity = std::max(luGrownCapacity(total, rowCapacity_), entryCapacity_);
            luRelease(kFile, env_, rowPivot_, 395);
            luRelease(kFile, env_, rowValue_, 396);
            // Set to 0 while the arrays are gone, so that a failed allocation leaves a capacity
            // that makes the next call allocate again.
            rowCapacity_ = 0;
            rowPivot_ = luAllocate<int32_t>(kFile, env_, capacity, 397);
            rowValue_ = luAllocate<double>(kFile, env_, capacity, 398);
            rowCapacity_ = capacity;
        }
        rowStart_[n] = 0;
        for (int32_t i = 0; i < n; ++i) {
            rowStart_[i] = 0;
            orderCopy_[i] = order[i];
            positionCopy_[i] = position[i];
        }
        for (int64_t p = 0; p < total; ++p) ++rowStart_[entryIndex_[p]];
        firstFactorPosition_ = n;
        for (int32_t e = 0; e < factorEtaCount_; ++e)
            firstFactorPosition_ = std::min(firstFactorPosition_, positionCopy_[etaPivot_[e]]);
        // Counts into starts from the top: row i starts after the rows before it.
        rowCopyRowCount_ = 0;
        rowCopyFirstPosition_ = n;
        rowCopyLastPosition_ = -1;
        // Row counts 2, 0, 3 give total 5 and, going down from the last row, starts 2, 2, 0. The
        // empty row 1 starts where row 2 does and has length 0.
        int64_t running = total;
        for (int32_t i = n - 1; i >= 0; --i) {
            const int64_t count = rowStart_[i];
            if (count > 0) {
                ++rowCopyRowCount_;
                rowCopyFirstPosition_ = std::min(rowCopyFirstPosition_, positionCopy_[i]);
                rowCopyLastPosition_ = std::max(rowCopyLastPosition_, positionCopy_[i]);
            }
            running -= count;
            rowStart_[i] = running;
        }
        rowStart_[n] = total;
        // Counts the entries already placed in each row. Its length is that of the row pool, which
        // therefore has to be at least n.
        SmartPtr<int32_t> cursor(*env_, PoolRows, kFile, 412);
        std::fill(cursor.Get(), cursor.Get() + n, 0);
        nonzeros_ = 0;
        for (int32_t e = 0; e < factorEtaCount_; ++e) {
            const int32_t pivot = etaPivot_[e];
            nonzeros_ += etaStart_[e + 1] - etaStart_[e];
            for (int64_t p = etaStart_[e]; p < etaStart_[e + 1]; ++p) {
                const int32_t i = entryIndex_[p];
                const int64_t at = rowStart_[i] + cursor[i]++;
                // The row copy keeps the pivot index of the eta, not the eta number. Within a row
                // the entries stand in eta order, because the etas are walked in that order.
                rowPivot_[at] = pivot;
                rowValue_[at] = entryValue_[p];
            }
        }
    });
}

// The source must be another object, as Init frees this one's arrays before anything is read.
void LStorage::CopyFrom(const LStorage& other) {
    Guarded([&] {
        Init(other.n_, other.etaCapacity_);
        ReserveEntries(other.entryCapacity_);
        nonzeros_ = other.nonzeros_;
        factorNonzeros_ = other.factorNonzeros_;
        factorEtaCount_ = other.factorEtaCount_;
        updateEtaCount_ = other.updateEtaCount_;
        firstFactorPosition_ = other.firstFactorPosition_;
        const int32_t etas = other.EtaCount();
        std::copy(other.etaStart_, other.etaStart_ + etas + 1, etaStart_);
        const int64_t entries = other.etaStart_[etas];
        std::copy(other.entryIndex_, other.entryIndex_ + entries, entryIndex_);
        std::copy(other.entryValue_, other.entryValue_ + entries, entryValue_);
        std::copy(other.etaPivot_, other.etaPivot_ + etas, etaPivot_);
        if (n_ > 0) std::copy(other.etaOfIndex_, other.etaOfIndex_ + n_, etaOfIndex_);
        // Comes last because it reads the counts, starts, pivots and entries copied above. The row
        // copy is rebuilt here instead of being copied.
        if (n_ > 0) BuildRowCopy(other.orderCopy_, other.positionCopy_);
        // The row copy recounts the factorisation's entries; the updates'
        // entries come on top, as in the source.
        nonzeros_ = other.nonzeros_;
    });
}

// A final release leaves the start arrays null. Otherwise both come back with the single entry 0,
// so that an empty storage can still be asked for etaStart_[0].
void LStorage::Release(bool final) {
    luRelease(kFile, env_, etaPivot_, 450);
    luRelease(kFile, env_, etaStart_, 451);
    luRelease(kFile, env_, entryIndex_, 452);
    luRelease(kFile, env_, entryValue_, 453);
    luRelease(kFile, env_, etaOfIndex_, 454);
    luRelease(kFile, env_, rowStart_, 455);
    luRelease(kFile, env_, rowPivot_, 456);
    luRelease(kFile, env_, rowValue_, 457);
    luRelease(kFile, env_, orderCopy_, 458);
    luRelease(kFile, env_, positionCopy_, 459);
    if (!final) {
        Guarded([&] {
            etaStart_ = luAllocate<int64_t>(kFile, env_, 1, 462);
            etaStart_[0] = 0;
            rowStart_ = luAllocate<int64_t>(kFile, env_, 1, 464);
            rowStart_[0] = 0;
        });
    }
    factorEtaCount_ = updateEtaCount_ = 0;
    etaCapacity_ = entryCapacity_ = rowCapacity_ = 0;
    n_ = 0;
    rowCopyRowCount_ = rowCopyFirstPosition_ = rowCopyLastPosition_ = 0;
}

}  // namespace mipsolver
