#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "memmanager/MemStl.h"
#include "presolve/Presolve.h"
#include "presolve/PresolveRecordPools.h"
#include "rowcol/RowColData.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Env;

// Work arrays and record pools that the presolve runs of one model hand on
// to each other: a run borrows them, sizes the arrays for its own problem as
// a fresh run sizes new ones, and gives them back at its end, so that a model
// solved again and again (a few-column LP per local-search move) allocates
// them once. One run at a time holds the work view's arrays; a run on another
// environment, or one that finds them held, makes its own.
class PresolveScratch {
public:
    static constexpr int kLists = 10;
    static constexpr int kDoubleArrays = 4;
    static constexpr int kIntArrays = 6;

    explicit PresolveScratch(Env* env);
    ~PresolveScratch();
    PresolveScratch(const PresolveScratch&) = delete;
    PresolveScratch& operator=(const PresolveScratch&) = delete;

    // Whether the arrays were made for runs on env.
    bool IsFor(const Env* env) const { return env == env_; }
    // Whether a work view on env may borrow the view's arrays now.
    bool Available(const Env* env) const { return env == env_ && !inUse_; }
    void SetInUse(bool inUse) { inUse_ = inUse; }

    // The candidate and active lists of the work view.
    std::array<IntIndexList::Storage, kLists> lists;
    // Its activity and dual bound arrays, and its entry counts.
    std::array<MemVector<double>, kDoubleArrays> doubles;
    std::array<MemVector<int32_t>, kIntArrays> ints;
    // The pools of the postsolve records.
    PresolveRecordPools records;
    // The row and fix lists of the dominated-singleton pass.
    std::unique_ptr<IntIndexList> dominatedRows;
    std::unique_ptr<IntIndexList> dominatedFixes;
    // The row dual fixing's arrays of that pass.
    RowDualFixingScratch dualFixing;
    // The row and column data the bound shift of a sweep works on, copies of
    // the problem's refilled in place.
    std::unique_ptr<RowColData> shiftRows;
    std::unique_ptr<RowColData> shiftCols;

private:
    Env* env_;
    bool inUse_ = false;
};

}  // namespace mipsolver
