#pragma once

#include <memory>

#include "memmanager/MemManager.h"
#include "memmanager/MemStl.h"

namespace mipsolver {

class Env;
class MipSolution;
class RowColData;

// Storage that the LP solves of one environment keep from one solve to the
// next, so that a small or hot-started solve allocates nothing once sizes it
// has seen before come again: the private copies of the row and column data
// that bound shifting works on, the scale factors and saved problem values of
// the LP transform, and a solution to keep a copy of an optimum in. Each part
// is lent to one borrower at a time; a borrower that finds its part lent out
// makes its own. Everything allocates from the environment's memory manager
// under the modules of the data it holds (the copies under their sources'
// modules, the transform's arrays under the presolve module, as the
// transform's own arrays are, the solution under the solutions module). One
// thread.
class LpSolveStore {
public:
    explicit LpSolveStore(Env* env);
    ~LpSolveStore();
    LpSolveStore(const LpSolveStore&) = delete;
    LpSolveStore& operator=(const LpSolveStore&) = delete;

    // The two stores bound shifting copies the caller's rows and columns
    // into, charged to the given modules; false while they are lent out.
    bool BorrowShiftCopies(MemModule rowModule, MemModule colModule, RowColData*& rows, RowColData*& cols);
    void ReturnShiftCopies() { shiftLent_ = false; }

    // The arrays of one scaling: row and column factors and the values the
    // scaling overwrites.
    struct TransformArrays {
        explicit TransformArrays(MemManager* manager);
        MemVector<double> rowScales;
        MemVector<double> colScales;
        MemVector<double> savedValues;
    };
    // Null while lent out.
    TransformArrays* BorrowTransformArrays();
    void ReturnTransformArrays() { transformLent_ = false; }

    // A solution to keep a copy of the current one in while a solve is tried
    // again; null while lent out.
    MipSolution* BorrowSolution();
    void ReturnSolution() { solutionLent_ = false; }

private:
    Env* env_;
    std::unique_ptr<RowColData> shiftRows_;
    std::unique_ptr<RowColData> shiftCols_;
    bool shiftLent_ = false;
    TransformArrays transform_;
    bool transformLent_ = false;
    std::unique_ptr<MipSolution> solution_;
    bool solutionLent_ = false;
};

}  // namespace mipsolver
