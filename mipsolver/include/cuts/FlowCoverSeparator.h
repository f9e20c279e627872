#pragma once

#include <cstdint>

#include "cuts/StructureCutWorker.h"
#include "cuts/cutpool/CutPool.h"
#include "memmanager/MemStl.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Logics;
class Matrix;
class MipSolution;
class RowColData;

// Simple generalized flow cover cuts from single rows, for one separation
// call. A row side sum a_j x_j <= b is read as a single-node flow set: each
// variable is a flow y_j = |a_j| x_j into the node (a_j > 0) or out of it,
// bounded by a capacity times a binary indicator (the column itself when
// binary, the binary of a variable upper bound x_j <= c z, or the constant 1).
// A flow cover (C1 inflows, C2 outflows with excess lambda > 0) is chosen
// greedily at the LP point, and the cut (Van Roy and Wolsey) is expressed
// back in the columns and kept in a private pool.
class FlowCoverSeparator {
public:
    static constexpr int32_t kPoolLimit = 1500;
    static constexpr double kMinViolation = 0.06;

    // Row-side classes: only 4 to 9 are separated.
    enum RowSideClass : int32_t {
        RowSideEmpty = 0,
        RowSideVariableUpper = 1,
        RowSideVariableLower = 2,
        RowSideMixed = 4,
        RowSideNoBinary = 6,
        RowSideSingleBinaryInflow = 8,
        RowSideUnusable = 10,
    };

    // On the node LP (rows with cut rows, LP columns and bounds, LP solution;
    // cuts local) or on the worker's problem (global bounds, node solution;
    // cuts global).
    FlowCoverSeparator(StructureCutWorker& worker, bool useNodeLp);
    FlowCoverSeparator(const FlowCoverSeparator&) = delete;
    FlowCoverSeparator& operator=(const FlowCoverSeparator&) = delete;

    // The class of the lower side of row r at r, of its upper side at
    // numRows + r.
    void ClassifyRows();
    // The class of a side in upper-bounded form (sense 1).
    int32_t ClassifyRowSide(int32_t count, const int32_t* columns, const double* coefficients, int32_t sense,
                            double rhs) const;
    // Every row side of class 4 to 9 into the pool, until it holds 1500 cuts.
    void SeparateAll();
    // One side (sense 1: bounded above by rhs; 0: below). On success the cut
    // sum cut_j x_j <= cutRhs is in cut, its violation at the point in
    // violation, and the result is 1.
    int32_t SeparateRow(int32_t count, const int32_t* columns, const double* coefficients, int32_t sense, double rhs,
                        double& cutRhs, SparseVector<double>& cut, double& violation);
    // The best lower (upper) bound of a non-binary column of the space: its
    // simple bound, or a variable bound x >= c z (x <= c z) on a binary z of
    // the global or local store. partner is z's column in the space, or -1.
    void FindVariableLowerBound(int32_t column, int32_t& partner, double& coefficient, double& constant,
                                int32_t& kind, double& value) const;
    void FindVariableUpperBound(int32_t column, int32_t& partner, double& coefficient, double& constant,
                                int32_t& kind, double& value) const;

    // Why row sides gave no cut, counted over the call for the root cut log.
    enum Outcome : int32_t {
        Produced = 0,
        RefusedEmpty,
        RefusedNoFraction,       // no fractional variable at the LP point
        RefusedNegativeLower,    // a flow variable may be negative
        RefusedNoUpper,          // a flow variable has no (variable) upper bound
        RefusedTarget,           // knapsack target too large
        RefusedNoCover,          // the cover cannot be completed
        RefusedNoCoverPlus,      // no cover item above the excess
        RefusedCapacity,         // capacities too large to trust
        RefusedWeak,             // violation at most the minimum
        OutcomeCount
    };
    int64_t GetOutcomeCount(int32_t k) const { return outcomes_[k]; }

    CutPool& GetPool() { return pool_; }
    const MemVector<int32_t>& GetRowSideClasses() const { return rowSideClass_; }
    int32_t GetNumRows() const { return numRows_; }
    int32_t GetNumCols() const { return numCols_; }

private:
    void findVariableBound(int32_t column, bool upper, int32_t& partner, double& coefficient, double& constant,
                           int32_t& kind, double& value) const;

    bool useNodeLp_;
    Env& env_;
    StructureCutWorker& worker_;
    int32_t numRows_;
    int32_t numCols_;
    const RowColData* rowBounds_;
    const RowColData* colBounds_;
    const Matrix* rowMatrix_;
    const Logics* globalLogics_;
    const Logics* localLogics_;
    const MipSolution* solution_;
    CutPool pool_;
    int32_t poolLimit_ = kPoolLimit;
    double tolerance_;
    int64_t outcomes_[OutcomeCount] = {};
    int32_t refuse(Outcome why) {
        ++outcomes_[why];
        return 0;
    }
    double minViolation_ = kMinViolation;
    MemVector<int32_t> rowSideClass_;

    // Per-item work arrays of one row side.
    MemVector<int32_t> code_;
    MemVector<double> capacity_;
    MemVector<double> indicatorValue_;
    MemVector<double> flowValue_;
    MemVector<int32_t> indicator_;
    MemVector<int32_t> status_;
    MemVector<double> ratio_;
    MemVector<int32_t> inCover_;
    MemVector<double> alpha_;
    MemVector<double> beta_;
    MemVector<double> sorted_;
    MemVector<double> coefficients_;
    MemVector<std::pair<int32_t, double>> entries_;
};

// The cut round's flow cover entry; status 2 when the worker took a cut, else
// 0.
int32_t SeparateFlowCoverCuts(StructureCutWorker& worker, int32_t round, int32_t effort, int32_t budget,
                              int32_t& cuts, int32_t& progress);

}  // namespace mipsolver
