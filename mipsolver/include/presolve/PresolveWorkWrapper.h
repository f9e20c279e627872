#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PostsolveContext.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Env;
class InternPresolve;
class Matrix;
class MipSolution;
class MipSolutionPool;
class PresolveScratch;
class PresolveStatistics;
class RowColData;

// The work view of one presolve run, shared by the passes and the
// reductions: pointers into the engine's problem, the live entry counts of
// rows and columns, the row activity bounds, and the candidate lists of the
// reductions. A row counts its entries in columns that are not fixed (a free
// row counts none); a column its entries in rows that are not free (a fixed
// column counts none). Reductions change counts and keys only through the
// operations below, which keep the lists, the statistics and the engine's
// change stamps in step.
class PresolveWorkWrapper {
public:
    // Built by the engine after its start-up checks; sizes from the engine.
    explicit PresolveWorkWrapper(InternPresolve& engine);
    ~PresolveWorkWrapper();
    PresolveWorkWrapper(const PresolveWorkWrapper&) = delete;
    PresolveWorkWrapper& operator=(const PresolveWorkWrapper&) = delete;

    // Recounts every row and column, rebuilds the lists (the zero-cost
    // singletons and the active lists stay) and refills statistics block
    // `which` (0 first, 1 current) of stats.
    void CountAll(PresolveStatistics* stats, int32_t which);
    // A row now has newCount live entries (force: update even when unchanged).
    void SetRowCount(int32_t row, int32_t newCount, PresolveStatistics* stats, bool force);
    // A column now has newCount live entries.
    void SetColumnCount(int32_t col, int32_t newCount, PresolveStatistics* stats);
    // Bookkeeping after the caller changed a column's key (and, with
    // typeChanged, its type) in the column data.
    void OnColumnKeyChange(int32_t col, uint8_t oldKey, uint8_t newKey, PresolveStatistics* stats, bool typeChanged,
                           uint8_t oldType, uint8_t newType);
    // The same for a row.
    void OnRowKeyChange(int32_t row, uint8_t oldKey, uint8_t newKey, PresolveStatistics* stats, bool typeChanged,
                        uint8_t oldType, uint8_t newType);
    // Marks a row or a column changed at the engine's current stamp.
    void StampRow(int32_t row);
    void StampColumn(int32_t col);

    // Whether a column whose range [lower, upper] is below the primal
    // tolerance may be taken as fixed: only while no row that still binds
    // moves by more than that tolerance wherever in the range the column is
    // put. Bounds derived through a row of large coefficients pin a column
    // of 2350 x to within 4e-7, and fixing it at one end moved its row by
    // 1e-3, which a column of 0.0014 x had to make up, and an integer beside
    // it lost its feasible value.
    bool NarrowRangeFixes(int32_t col, double lower, double upper) const;

    int32_t RowCount(int32_t row) const { return rowCounts_[row]; }
    int32_t ColumnCount(int32_t col) const { return colCounts_[col]; }

    // Pointers into the engine.
    Env* env;
    InternPresolve* engine;
    bool hasSolution;
    int32_t* numRows;
    int32_t* numCols;
    int64_t* numNonzeros;
    int32_t* presolvedNumRows;
    int32_t* presolvedNumCols;
    int64_t* presolvedNumNonzeros;
    int32_t* numBinaries;
    int32_t* numIntegers;
    int32_t* numImpliedIntegers;
    RowColData* rowData;
    RowColData* colData;
    double* objConstant;
    MipSolution* solution;
    MipSolutionPool* primalPool;
    MipSolutionPool* dualPool;
    MipSolutionPool* rayPool;
    // The matrix by columns and by rows.
    Matrix* colMatrix;
    Matrix* rowMatrix;
    PresolveActionStack* actionStack;
    double tolPrimal;
    double tolDual;
    double tolInt;
    double tolPrimal2;
    double tolZero;
    double tolCoarse;

    // The model's scratch the run borrowed, null when its arrays are its own.
    PresolveScratch* Scratch() const { return scratch_; }

private:
    PresolveScratch* scratch_;

public:
    // Candidate lists.
    IntIndexList rowSingletons;
    IntIndexList rowDoubletons;
    IntIndexList equalityDoubletons;
    IntIndexList rowTripletons;
    IntIndexList colSingletons;
    IntIndexList zeroCostSingletons;
    IntIndexList freeSingletons;
    IntIndexList colDoubletons;
    IntIndexList activeRows;
    IntIndexList activeCols;

    // Row activity bounds: finite parts and counts of infinite contributions.
    MemVector<double> rowMinActivity;
    MemVector<double> rowMaxActivity;
    MemVector<int32_t> rowMinInfinite;
    MemVector<int32_t> rowMaxInfinite;
    // Row dual bounds of the dual fixing, rebuilt by each of its runs, with
    // the source of each bound (the row itself, rows + column, -1: none).
    MemVector<double> dualLower;
    MemVector<double> dualUpper;
    MemVector<int32_t> dualLowerSource;
    MemVector<int32_t> dualUpperSource;

    int32_t nonEmptyRows = 0;
    int32_t nonEmptyCols = 0;
    int32_t initialRows;
    int32_t initialCols;
    int64_t initialNonzeros;

private:
    // Whether some column of the row other than `except` has count 1.
    bool rowHasSingletonColumn(int32_t row, int32_t except) const;
    // The first row of the column with count 2 and key Fx, or -1.
    int32_t firstEqualityDoubletonRow(int32_t col) const;

    MemVector<int32_t> rowCounts_;
    MemVector<int32_t> colCounts_;
};

}  // namespace mipsolver
