#pragma once

#include <cstdint>

#include "tools/BinaryHeap.h"
#include "tools/IntrusiveList.h"

namespace mipsolver {

class Env;

// The count-bucket element of one row or column of the active submatrix.
struct MarkoListElem : ListHook {
    int32_t index = -1;  // the row or column it stands for; -1 while not filed
    int32_t count = -1;  // the count under which it is filed; -1 while in no bucket
};

using MarkoBucket = IntrusiveList<MarkoListElem>;

// The bookkeeping of the Markowitz pivot search over the active submatrix of
// an LU factorisation: per row and column its count, filed in the count bucket
// of that count (an intrusive list per count value); rows and columns of count
// 2 or more also in a row heap and a column heap keyed by count; rows already
// examined in a candidate heap keyed by an estimate of their best pivot's cost,
// where they stay until they change. The search itself is Lu::FindMarkowitzPivot.
//
// Invariants at every search: a row or column without pivot is filed in the
// bucket of its count; the heaps hold only rows and columns without pivot of
// count at least 2 (they may lack some); a row in the candidate heap has not
// changed since it was examined; buckets 1 are empty. The heaps hold pool
// arrays only from Build to ClearHeaps, within one factorisation, so that the
// pools can be resized between factorisations.
class Markowitz {
public:
    explicit Markowitz(Env* env);
    ~Markowitz();
    Markowitz(const Markowitz&) = delete;
    Markowitz& operator=(const Markowitz&) = delete;

    // Sizes the arrays for n (reallocating only when n changes, when the
    // heaps' pool arrays are also taken once and given back, so that the
    // pools hold them before the first nucleus) and zeroes the active counts
    // and column marks.
    void Init(int32_t n);
    // Unlinks every element and gives every array back; n 0.
    void Free();
    // Files every row and column without pivot (row counts from the row
    // lengths, column counts from the active counts) and takes new heaps.
    void Build(const int32_t* columnInverse, const int32_t* rowInverse, const int32_t* rowLengths);
    // Empties the three heaps and gives their arrays back.
    void ClearHeaps();
    // The element leaves its bucket (count -1).
    void RemoveColumn(int32_t column);
    void RemoveRow(int32_t row);
    // Files the element in the bucket of the count (unlinking it first when
    // it is linked).
    void MoveRow(int32_t row, int32_t count);
    void MoveColumn(int32_t column, int32_t count);

    int32_t n = 0;
    int32_t* columnMarks = nullptr;
    // The positions in a row that meet the pivot row, for one row update
    // (n + 1 entries).
    int32_t* hitPositions = nullptr;
    int32_t* activeCounts = nullptr;
    double* rowMaxima = nullptr;
    int32_t k = 0;
    MarkoListElem* columnElements = nullptr;
    MarkoBucket* columnBuckets = nullptr;
    MarkoListElem* rowElements = nullptr;
    MarkoBucket* rowBuckets = nullptr;
    BinaryHeap<double> candidateHeap;
    BinaryHeap<int32_t> columnHeap;
    BinaryHeap<int32_t> rowHeap;

private:
    void allocateHeaps();
    Env* env_;
};

}  // namespace mipsolver
