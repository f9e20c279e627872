/*
 * Sorts the rows and columns whose inverse entry is negative into bucket lists by entry count,
 * with heaps beside them for counts above 1. Init sizes the arrays and zeroes activeCounts; the
 * column counts have to be filled in before Build, which links the elements and loads the row and
 * column heaps. After that the Remove and Move methods relink single elements in the buckets and
 * leave the heaps as they are. An element sits in at most one bucket at a time, so it is unlinked
 * before it is pushed elsewhere or its array is freed.
 */
#include "simplex/lu/Markowitz.h"

#include <algorithm>

#include "LuArrays.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/markowitz";

// Unlinks every element of an element array (last to first), then gives it back.
void releaseElements(Env* env, MarkoListElem*& elements, int32_t count, int32_t line) {
    // A null array has nothing to unlink or give back, which lets Free run more than once.
    if (!elements) return;
    for (int32_t i = count - 1; i >= 0; --i) elements[i].UnlinkIfLinked();
    MarkoListElem* p = elements;
    elements = nullptr;
    luManager(env).DeleteArray(p, kFile, line, MemModuleLuFactor);
}

// Unlinks every member of every bucket, then gives the heads back.
void releaseBuckets(Env* env, MarkoBucket*& buckets, int32_t count, int32_t line) {
    if (!buckets) return;
    for (int32_t i = 0; i < count; ++i) buckets[i].Clear();
    MarkoBucket* p = buckets;
    buckets = nullptr;
    luManager(env).DeleteArray(p, kFile, line, MemModuleLuFactor);
}

}  // namespace

Markowitz::Markowitz(Env* env)
    : candidateHeap(*env, PoolRows), columnHeap(*env, PoolRows), rowHeap(*env, PoolRows), env_(env) {}

Markowitz::~Markowitz() { Free(); }

// Both callers run ClearHeaps first, so Allocate starts from destroyed heaps.
void Markowitz::allocateHeaps() {
    candidateHeap.Allocate();
    columnHeap.Allocate();
    rowHeap.Allocate();
}

void Markowitz::ClearHeaps() {
    candidateHeap.Destroy();
    columnHeap.Destroy();
    rowHeap.Destroy();
}

// The release helpers need the old n for their n + 1 lengths, so n is reset last.
void Markowitz::Free() {
    // Elements first: a bucket head is then left with nothing to unlink.
    releaseElements(env_, rowElements, n + 1, 244);
    releaseElements(env_, columnElements, n + 1, 236);
    releaseBuckets(env_, rowBuckets, n + 1, 248);
    releaseBuckets(env_, columnBuckets, n + 1, 240);
    luRelease(kFile, env_, columnMarks, 223);
    luRelease(kFile, env_, hitPositions, 224);
    luRelease(kFile, env_, activeCounts, 227);
    luRelease(kFile, env_, rowMaxima, 231);
    ClearHeaps();
    n = 0;
}

// Reallocates when the dimension changes; with the same size it keeps the arrays and just zeroes
// activeCounts and columnMarks. Bucket links and heap contents of an earlier Build survive such a
// call until the next Build clears them.
void Markowitz::Init(int32_t size) {
    Guarded([&] {
        if (size != n) {
            Free();
            rowMaxima = luAllocate<double>(kFile, env_, size, 50);
            activeCounts = luAllocate<int32_t>(kFile, env_, size, 51);
            columnMarks = luAllocate<int32_t>(kFile, env_, size, 52);
            hitPositions = luAllocate<int32_t>(kFile, env_, static_cast<int64_t>(size) + 1, 53);
            // Counts run from 0 to size, so size + 1 bucket heads are needed: for size 3 a full
            // row has count 3 and goes to rowBuckets[3].
            const uint64_t elems = static_cast<uint64_t>(size) + 1;
            columnElements = luManager(env_).NewArray<MarkoListElem>(elems, kFile, 71, MemModuleLuFactor);
            columnBuckets = luManager(env_).NewArray<MarkoBucket>(elems, kFile, 72, MemModuleLuFactor);
            rowElements = luManager(env_).NewArray<MarkoListElem>(elems, kFile, 73, MemModuleLuFactor);
            rowBuckets = luManager(env_).NewArray<MarkoBucket>(elems, kFile, 74, MemModuleLuFactor);
            k = 0;
            n = size;
            ClearHeaps();
            // Taken and given back at once: the pools carve the heaps'
            // arrays at the first factorisation of this dimension, and every
            // nucleus reuses them.
            allocateHeaps();
            ClearHeaps();
        }
        if (n > 0) {
            std::fill(activeCounts, activeCounts + n, 0);
            std::fill(columnMarks, columnMarks + n, 0);
        }
    });
}

// A negative inverse entry makes a row or column take part. Row counts come from rowLengths,
// column counts from activeCounts, and both must lie in 0..n because they index the buckets
// directly. The other elements stay unlinked with index and count -1.
void Markowitz::Build(const int32_t* columnInverse, const int32_t* rowInverse, const int32_t* rowLengths) {
    Guarded([&] {
        for (int32_t i = 0; i < n; ++i) {
            rowElements[i].UnlinkIfLinked();
            columnElements[i].UnlinkIfLinked();
            rowBuckets[i].Clear();
            columnBuckets[i].Clear();
        }
        // The loop above ends at n - 1, but bucket n may hold full rows or columns.
        rowBuckets[n].Clear();
        columnBuckets[n].Clear();
        ClearHeaps();
        allocateHeaps();
        for (int32_t i = 0; i < n; ++i) {
            MarkoListElem& row = rowElements[i];
            MarkoListElem& column = columnElements[i];
            row.index = row.count = -1;
            column.index = column.count = -1;
            if (rowInverse[i] < 0) {
                const int32_t count = rowLengths[i];
                rowBuckets[count].PushBack(row);
                row.index = i;
                row.count = count;
                rowMaxima[i] = -1.0;
                // A row of count 4 enters rowBuckets[4] and the heap with key 4; a row of count 0
                // or 1 is reachable through its bucket alone.
                if (count > 1) rowHeap.PushMin(i, count);
            }
            if (columnInverse[i] < 0) {
                const int32_t count = activeCounts[i];
                columnBuckets[count].PushBack(column);
                column.index = i;
                column.count = count;
                columnMarks[i] = 0;
                if (count > 1) columnHeap.PushMin(i, count);
            }
        }
    });
}

// The column must be in a bucket, as Unlink is called without a check. An entry that Build pushed
// into columnHeap stays there; the count of -1 shows that it is outdated.
void Markowitz::RemoveColumn(int32_t column) {
    MarkoListElem& e = columnElements[column];
    e.count = -1;
    e.Unlink();
}

void Markowitz::RemoveRow(int32_t row) {
    MarkoListElem& e = rowElements[row];
    e.count = -1;
    e.Unlink();
}

// Accepts a linked or an unlinked row. The count must lie in 0..n, and the row goes to the tail of
// its bucket even if the count is unchanged. rowHeap keeps the old key.
void Markowitz::MoveRow(int32_t row, int32_t count) {
    MarkoListElem& e = rowElements[row];
    e.UnlinkIfLinked();
    e.count = count;
    rowBuckets[count].PushBack(e);
}

void Markowitz::MoveColumn(int32_t column, int32_t count) {
    MarkoListElem& e = columnElements[column];
    e.UnlinkIfLinked();
    e.count = count;
    columnBuckets[count].PushBack(e);
}

}  // namespace mipsolver
