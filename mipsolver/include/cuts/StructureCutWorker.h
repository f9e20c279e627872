#pragma once

#include <cstdint>
#include <memory>

#include "cuts/TableauCutWorker.h"
#include "cuts/cutpool/CutWorker.h"
#include "model/PrmTables.h"

namespace mipsolver {

class Logics;
class Matrix;
class MipSolution;
class RowColData;

// What the structure separators (implied-bound, coefficient, flow cover and
// knapsack cover cuts) ask of their tree worker beyond cut delivery: the
// parameters, the per-family settings, statistics and state objects, the
// fractional candidates, the logical structures, and the problem and node LP
// they read. Positions are rows first, then m + column, as in CutWorker.
class StructureCutWorker : public CutWorker {
public:
    // ---- Parameters, node and clocks -------------------------------------------
    virtual int32_t GetIntParameter(VnlPrmInt parameter) const = 0;
    // Activity clock 5, cut separation.
    virtual void StartCutClock() = 0;
    virtual void StopCutClock() = 0;
    // Rows the worker has room for (cuts included); positions are this plus
    // the columns.
    virtual int32_t GetRowCapacity() const = 0;

    // ---- Per-family tables ----------------------------------------------------
    virtual int64_t GetSepIntSetting(int32_t method, int32_t item) const = 0;
    virtual double GetSepDbSetting(int32_t method, int32_t item) const = 0;
    // Statistic 1: the calls of the family that passed its gates since the
    // node loop last started.
    virtual int64_t GetSepRounds(int32_t method) const = 0;
    virtual void AddSepRound(int32_t method) = 0;
    // The family's state object, owned by the worker; null when none.
    virtual SeparatorState* GetSeparator(int32_t method) = 0;
    virtual void SetSeparator(int32_t method, std::unique_ptr<SeparatorState> state) = 0;

    // ---- Fractional candidates --------------------------------------------------
    // Refills the candidate lists from the node LP solution, visiting the LP
    // variables in random order.
    virtual void CollectFractionals() = 0;
    // The fractional integer candidates of the node LP solution (counter 101).
    virtual int64_t GetFractionalCount() const = 0;
    // The candidate positions (rows first, then m + column).
    virtual int32_t GetFracCount() const = 0;
    virtual const int32_t* GetFracVars() const = 0;

    // ---- Logical structures -------------------------------------------------------
    // Implications, variable bounds, cliques and covers valid in the whole
    // tree, and those valid in the current subtree.
    virtual const Logics& GetGlobalLogics() const = 0;
    virtual const Logics& GetLocalLogics() const = 0;
    // Checks the store against the worker's debug solution, when it has one.
    virtual void CheckLogicsAgainstDebugSolution(const Logics& logics) const = 0;

    // ---- The worker's problem -----------------------------------------------------
    // Row-major, pending insertions merged.
    virtual const Matrix& GetRowMatrix() const = 0;
    virtual const RowColData& GetGlobalRowBounds() const = 0;
    virtual const RowColData& GetLocalRowBounds() const = 0;

    // ---- The node LP ----------------------------------------------------------------
    // Rows of the node LP, its cut rows included, and its columns.
    virtual int32_t GetNumLpRowsWithCuts() const = 0;
    virtual int32_t GetNumLpCols() const = 0;
    virtual const RowColData& GetLpRowBounds() const = 0;
    // Row-major, over node-LP columns.
    virtual const Matrix& GetLpRowMatrix() const = 0;
    // Values, activities and duals of the node LP solution, node-LP indexing.
    virtual const MipSolution& GetLpSolution() const = 0;
    // Problem column to node-LP column; a negative value, or one at or above
    // the LP's column count, for a column not in the LP.
    virtual const int32_t* GetColToLpMap() const = 0;
};

}  // namespace mipsolver
