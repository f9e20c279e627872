#pragma once

#include <cstdint>

#include "vector/SparseVector.h"

namespace mipsolver {

class Env;
class LcgRandom;
class Logics;
class Matrix;
class MipSolution;
class RowColData;

// What the derivation of tableau cuts reads of its tree worker, and the two
// row post-processing steps it runs on every derived row. The workspace works
// either on the node LP (its rows, cut rows included, and its columns) or on
// the worker's problem; the context serves both index spaces. Every matrix is
// row-major with its pending insertions merged, and every store is read only.
class CutContext {
public:
    virtual ~CutContext() = default;

    virtual Env& GetEnv() = 0;

    // ---- The worker's problem ------------------------------------------------
    virtual int32_t GetNumRows() const = 0;
    virtual int32_t GetNumColumns() const = 0;
    virtual const Matrix& GetRowMatrix() const = 0;
    virtual const RowColData& GetGlobalRowBounds() const = 0;
    virtual const RowColData& GetGlobalColBounds() const = 0;
    // The node solution over the problem's positions (rows, then columns).
    virtual const MipSolution& GetNodeSolution() const = 0;
    // Every entry of the problem row is an integer column with an integral
    // coefficient and its sides are integral, so its activity is integral.
    virtual bool IsIntegralRow(int32_t row) const = 0;
    // The worker's global or local store of variable bounds; null when it has
    // none.
    virtual const Logics* GetLogics(bool global) const = 0;

    // ---- The node LP ------------------------------------------------------------
    virtual int32_t GetNumLpRows() const = 0;
    virtual int32_t GetNumLpColumns() const = 0;
    virtual const Matrix& GetLpRowMatrix() const = 0;
    virtual const RowColData& GetLpRowBounds() const = 0;
    virtual const RowColData& GetLpColBounds() const = 0;
    // Values and statuses of the node LP's rows and columns.
    virtual const MipSolution& GetLpSolution() const = 0;
    // LP column to problem column, and back (a negative value, or one at or
    // above the LP's column count, for a column not in the LP).
    virtual const int32_t* GetLpToColMap() const = 0;
    virtual const int32_t* GetColToLpMap() const = 0;
    // LP row to problem row; a negative value, or one at or above the
    // problem's row count, marks a cut row.
    virtual const int32_t* GetLpToRowMap() const = 0;

    // ---- Settings and randomness ----------------------------------------------
    virtual double GetFeasibilityTolerance() const = 0;
    virtual double GetIntegralityTolerance() const = 0;
    virtual LcgRandom& GetRandom() = 0;

    // ---- Row post-processing -----------------------------------------------------
    // Both act on a row of sense, sides and coefficients over the columns of
    // the given store, keep the set of points of that box that satisfy it,
    // and may change its sides, coefficients and length.
    virtual void ScaleRowToIntegral(SparseVector<double>& row, uint8_t& sense, double& lower, double& upper,
                                    const RowColData& columns, double integralityTolerance, double threshold) = 0;
    virtual void TightenRowCoefficients(SparseVector<double>& row, uint8_t& sense, double& lower, double& upper,
                                        const RowColData& columns, double feasibilityTolerance,
                                        double threshold) = 0;
    // Single-row bound propagation: writes every bound of a column that the
    // row implies and that improves it significantly, into the node's bounds
    // (local) or the global ones, and adds the number written to count. With
    // lpIndexed the row is over node-LP columns.
    virtual void TightenBoundsFromRow(const SparseVector<double>& row, uint8_t sense, double lower, double upper,
                                      bool local, bool lpIndexed, int32_t& count) = 0;
};

}  // namespace mipsolver
