#pragma once

#include <cstdint>
#include <memory>

#include "cuts/StructureCutWorker.h"
#include "cuts/cutpool/CutPool.h"
#include "memmanager/MemStl.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Logics;
class Matrix;
class MipSolution;
class RowColData;

// Lifted knapsack cover cuts from rows, cliques and covers, for one separation
// call. A knapsack row is a set of binary literals with positive weights and
// a capacity: sum a_j l_j <= b with l_j = x_j, or 1 - x_j for a complemented
// column. Preparing a row substitutes variable and simple bounds for the
// other columns, complements negative weights, fixes literals heavier than
// the capacity and detects rows that no point of the node satisfies. A cover
// is found by small-cover enumeration, a fractional greedy rule, a ratio rule
// or an exact knapsack, made minimal and lifted (Gu, Nemhauser and
// Savelsbergh's superadditive lifting); the cut goes to the private pool.
class KnapsackCoverSeparator {
public:
    static constexpr double kTolerance = 1e-7;
    static constexpr double kCoverEpsilon = 1e-5;
    static constexpr double kFractionalUpper = 0.9999999;
    static constexpr int32_t kPoolLimit = 500;
    static constexpr int32_t kMaxExactItems = 25;

    // On the node LP (rows with cut rows, LP columns and bounds, LP solution;
    // cuts local) or on the worker's problem (global bounds, node solution;
    // cuts global).
    KnapsackCoverSeparator(StructureCutWorker& worker, bool useNodeLp);
    KnapsackCoverSeparator(const KnapsackCoverSeparator&) = delete;
    KnapsackCoverSeparator& operator=(const KnapsackCoverSeparator&) = delete;

    void SetPoolLimit(int32_t limit) { poolLimit_ = limit; }
    void SetMaxExactItems(int32_t n) { maxExactItems_ = n; }

    // Solves max profit.x over binaries with weights.x <= capacity through
    // KnapsackHelp; 1 with the objective and the 0/1 solution, else 0.
    int32_t SolveKnapsack(int32_t n, double capacity, const double* profits, const double* weights,
                          double& objective, double* solution);
    // The three cover rules over the items K (column, weight > 0) with the
    // literal values per column; C and R (the items outside C) are filled even
    // on failure. K may be reordered.
    bool FindCoverByFractionalWeight(SparseVector<double>& items, double capacity, const double* literals,
                                     SparseVector<double>& cover, SparseVector<double>& rest);
    bool FindCoverByRatio(SparseVector<double>& items, double capacity, const double* literals,
                          SparseVector<double>& cover, SparseVector<double>& rest);
    bool FindCoverByKnapsack(SparseVector<double>& items, double capacity, const double* literals,
                             SparseVector<double>& cover, SparseVector<double>& rest);
    // The cover inequality sum_C l_j <= |C| - 1 lifted over R, in literals:
    // cut holds the coefficients (1 on C). False when the cover's excess is
    // below the tolerance or an item of R cannot be lifted.
    bool LiftCover(double capacity, SparseVector<double>& cover, const SparseVector<double>& rest,
                   SparseVector<double>& cut);
    // Lifts (unless R is empty), expresses the cut in the columns and stores
    // it in the pool; whether the pool took it.
    bool AddLiftedCover(SparseVector<double>& items, double capacity, const int32_t* complemented,
                        SparseVector<double>& cover, SparseVector<double>& rest);

    // Every row of the space, then the cliques and covers of the global store.
    void SeparateAll();
    // One row (sense 1: bounded above by rhs; else below). The complement
    // flags are all 0 and the literals the solution's values again on return.
    bool SeparateRow(const SparseVector<double>& row, double& rhs, int32_t sense, int32_t* complemented,
                     double* literals);
    // Builds the knapsack row K of a row (rhs becomes its capacity); V gets
    // every substituted term. 1 when K is ready for separation, else 0 (also
    // after fixings or an infeasible row).
    int32_t PrepareKnapsackRow(const SparseVector<double>& row, int32_t sense, double& rhs, int32_t* complemented,
                               double* literals, SparseVector<double>& items, SparseVector<double>& terms);

    CutPool& GetPool() { return pool_; }
    bool IsInfeasible() const { return infeasible_; }
    bool HasFixed() const { return fixed_; }
    int32_t GetFixCount() const { return fixCount_; }
    int32_t GetNumCols() const { return numCols_; }
    int32_t GetNumRows() const { return numRows_; }

private:
    // Sorts the vector by ratio (1 - v)/a, largest first.
    void sortByRatio(SparseVector<double>& items, const double* literals);
    // Moves the lightest items of C to R while C stays a cover by margin.
    static void makeMinimal(SparseVector<double>& cover, SparseVector<double>& rest, double& weight,
                            double capacity, double margin);
    void fixLiteral(int32_t column, bool complemented);
    // The weight of the exact rule's packing (weights and 0/1 solution in the
    // work arrays).
    double packedWeight(int32_t n) const;

    // Lowers the exact rule's packing capacity below KnapsackHelp's capacity
    // rounding (a scaled slack of 1e-6) and its 1e-6 check tolerance.
    static constexpr double kPackingMargin = 1e-5;

    StructureCutWorker& worker_;
    bool useNodeLp_;
    Env& env_;
    int32_t numRows_;
    int32_t numCols_;
    const RowColData* rowBounds_;
    const RowColData* colBounds_;
    const Matrix* rowMatrix_;
    const MipSolution* solution_;
    const Logics* logics_;
    CutPool pool_;
    int32_t poolLimit_ = kPoolLimit;
    int32_t maxExactItems_ = kMaxExactItems;
    bool infeasible_ = false;
    bool fixed_ = false;
    int32_t fixCount_ = 0;

    SparseVector<double> items_;
    SparseVector<double> terms_;
    SparseVector<double> cover_;
    SparseVector<double> rest_;
    SparseVector<double> cut_;
    MemVector<int32_t> indexWork_;
    MemVector<double> weightWork_;
    MemVector<double> profitWork_;
    MemVector<double> solutionWork_;
};

// The knapsack cover separator's state kept in the worker's slot 10: three
// vectors of zeros over the worker's positions, which separation does not
// otherwise use.
class KnapsackSeparatorContext : public SeparatorState {
public:
    KnapsackSeparatorContext(Env& env, StructureCutWorker& worker);
    ~KnapsackSeparatorContext() override;

    // One separation call: 4 when the last knapsack row proved the node
    // infeasible, 2 when the worker took a cut, 1 when the last row fixed
    // binaries (fixes then added to progress), else 0.
    int32_t Run(int32_t budget, int64_t exactLimit, int32_t& cuts, int32_t& progress, bool useNodeLp);

private:
    Env& env_;
    StructureCutWorker& worker_;
    MemVector<int32_t> first_;
    MemVector<int32_t> second_;
    MemVector<int32_t> third_;
};

// The cut round's knapsack cover entry (the level is VnlPrmIntMipTwoMIRCuts;
// cuts go to the worker tagged CutMethodDantzig). Status as Run.
int32_t SeparateKnapsackCoverCuts(StructureCutWorker& worker, int32_t round, int32_t effort, int32_t budget,
                                  int32_t& cuts, int32_t& progress);
// The cut round's clique entry: clique inequalities come out of the knapsack
// cover pass, so it separates nothing and returns 0.
int32_t SeparateCliqueCuts(StructureCutWorker& worker, int32_t round, int32_t effort, int32_t budget);

}  // namespace mipsolver
