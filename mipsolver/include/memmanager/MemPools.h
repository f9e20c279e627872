#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <tuple>

#include "memmanager/MemManager.h"
#include "memmanager/Memblockpool.h"
#include "rowcol/RowColElem.h"
#include "tools/BinaryHeapElem.h"
#include "vector/MarkArray.h"

namespace mipsolver {

class Env;

// Work-array categories: one entry per row, per column, or per row and column.
enum : int32_t {
    PoolRows = 0,
    PoolColumns = 1,
    PoolRowsAndColumns = 2,
};

// The memory object of an environment: its memory manager, and block pools
// whose blocks are whole work arrays of a category's dimension, for the
// element types of the solver's work arrays. A routine takes an array with Get
// and gives it back with Put, as a rule through a scoped holder; arrays are
// reused last in, first out, so inner loops allocate nothing once the pools are
// warm. Used by one thread at a time.
class MemPools {
public:
    explicit MemPools(Env* env, const SystemHeap& heap = CHeap());
    // Detaches the marks arrays, then gives every chunk back to the memory
    // manager, arrays still handed out included.
    ~MemPools();
    MemPools(const MemPools&) = delete;
    MemPools& operator=(const MemPools&) = delete;

    MemManager& Manager() { return memManager_; }
    const MemManager& Manager() const { return memManager_; }
    Env* GetEnv() const { return env_; }

    // The element count of the arrays of a category: rows, columns, or their
    // sum for category 2 (whose arrays may be longer); 0 for any other value.
    uint64_t GetDimension(int32_t category) const;

    // Sizes the categories for need0 rows, need1 columns and need2 entries of
    // category 2. Categories 0 and 1 are rebuilt to 1.1 times their need when
    // it exceeds their dimension or falls below it by more than a tenth;
    // category 2 whenever one of them is rebuilt or it is too small. A category
    // that must be rebuilt while one of its arrays is handed out raises
    // VnlRetPosBug, and then nothing changes.
    void Resize(uint64_t need0, uint64_t need1, uint64_t need2);
    // Gives categories 0 and 1 exactly the dimensions read earlier with
    // GetDimension (category 2 their sum), rebuilding only those that differ,
    // so that a temporary Resize leaves no trace; refused like Resize.
    void RestoreDimensions(uint64_t dim0, uint64_t dim1);

    // An array of the category, or null while the category's dimension is 0.
    // A MarkArray comes with a marks array of the category's dimension, no
    // index present.
    template <class T>
    T* Get(int32_t category, const char* /*file*/, int32_t /*line*/) {
        assert(category >= 0 && category < 3);
        if constexpr (std::is_same_v<T, MarkArray>)
            return GetMarkArray(category);
        else
            return std::get<PoolTriple<T>>(plainPools_)[category].Alloc();
    }

    // Gives an array of Get<T> back to its category; null is ignored. A
    // MarkArray keeps its marks array.
    template <class T>
    void Put(T* array, int32_t category, const char* /*file*/, int32_t /*line*/) {
        assert(category >= 0 && category < 3);
        if constexpr (std::is_same_v<T, MarkArray>)
            markArrayPools_[category].Free(array);
        else
            std::get<PoolTriple<T>>(plainPools_)[category].Free(array);
    }

    // An int or double array that reads all zero. It must come back all zero.
    template <class T>
    T* GetZero(int32_t category, const char* /*file*/, int32_t /*line*/) {
        assert(category >= 0 && category < 3);
        return ZeroPools<T>()[category].Alloc();
    }

    template <class T>
    void PutZero(T* array, int32_t category, const char* /*file*/, int32_t /*line*/) {
        assert(category >= 0 && category < 3);
        ZeroPools<T>()[category].Free(array);
    }

    // Whether an array of the category is handed out (a MarkArray included;
    // the marks arrays attached to MarkArrays count with them). With raise set
    // it raises VnlRetPosBug instead of answering true.
    bool CheckInUse(int32_t category, bool raise);

    // Detaches the marks arrays of every MarkArray of the category and gives
    // them back zeroed. Requires that no MarkArray of the category is out.
    void ReleaseMarkArrays(int32_t category);

private:
    template <class T>
    using PoolTriple = std::array<Memblockpool<T>, 3>;

    template <class T>
    PoolTriple<T>& ZeroPools() {
        static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, double>);
        if constexpr (std::is_same_v<T, int32_t>)
            return intZeroPools_;
        else
            return doubleZeroPools_;
    }

    MarkArray* GetMarkArray(int32_t category);
    void Rebuild(int32_t category, uint64_t dimension);

    // Calls visit on the pool triple of every work-array group (not on those
    // of the MarkArrays and their marks arrays).
    template <class Visit>
    void ForEachWorkArrayTriple(Visit&& visit) {
        std::apply([&](auto&... triple) { (visit(triple), ...); }, plainPools_);
        visit(intZeroPools_);
        visit(doubleZeroPools_);
    }

    Env* env_;
    MemManager memManager_;
    uint64_t dim0_ = 0;
    uint64_t dim1_ = 0;
    // The plain work arrays, one pool triple per element type.
    std::tuple<PoolTriple<int32_t>, PoolTriple<int64_t>, PoolTriple<double>, PoolTriple<char>,
               PoolTriple<IdxPair<int32_t>>, PoolTriple<IdxPair<char>>, PoolTriple<IdxPair<uint64_t>>,
               PoolTriple<IdxPair<int64_t>>, PoolTriple<IdxPair<double>>, PoolTriple<IdxTriplet<double>>,
               PoolTriple<IdxFivelet<double>>, PoolTriple<RowColElem>, PoolTriple<void*>,
               PoolTriple<BinaryHeapElem<int32_t>>, PoolTriple<BinaryHeapElem<double>>,
               PoolTriple<BinaryHeapElem<void*>>>
        plainPools_;
    PoolTriple<int32_t> intZeroPools_;
    PoolTriple<double> doubleZeroPools_;
    PoolTriple<int32_t> markIntPools_;  // the marks arrays of the MarkArrays
    PoolTriple<MarkArray> markArrayPools_;
};

}  // namespace mipsolver
