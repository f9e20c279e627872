#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "model/StatusKey.h"

namespace mipsolver {

class Env;
class Matrix;
class Names;
class RowColData;
template <class T>
class InfoTable;

// One solution of a linear or mixed-integer problem in the solver's indexing:
// per row the status key, value and duals of its slack, per column its status
// key, value and reduced cost, and the basis head with the basic values. Its
// kind says which parts it holds: primal and dual (0), primal only (1) or dual
// only (2); the arrays of a missing part are empty and their accessors raise
// VnlRetPosBug. Every array allocates through the environment's memory
// manager under the module "Solutions".
//
// Writing through a mutable accessor marks the solution changed: defined,
// status unknown, derived data stale. A writer that keeps the status reads it
// first and sets it again after its last write. No operation checks indices or
// counts. Used by one thread at a time.
class MipSolution {
public:
    enum Kind : int32_t { PrimalAndDual = 0, PrimalOnly = 1, DualOnly = 2 };

    explicit MipSolution(Env* env);
    MipSolution(const MipSolution& other);
    MipSolution& operator=(const MipSolution& other);
    ~MipSolution();

    // Makes this solution a copy of other (its kind included); release gives
    // spare capacity back, without it arrays large enough are reused. A ray whose lengths differ from other's counts is
    // VnlRetPosBug, this solution then cleared and partly copied.
    void CopyFrom(const MipSolution& other, bool release);
    // Exchanges the contents of two solutions; each keeps its kind and its
    // environment, and copies the other's arrays into its own storage.
    void Swap(MipSolution& other);

    int32_t GetKind() const { return kind_; }
    int32_t GetNumRows() const { return numRows_; }
    int32_t GetNumCols() const { return numCols_; }
    Env* GetEnv() const { return env_; }

    // Mutable accessors: mark the solution changed, then return the array
    // (null when empty). Read-only accessors change nothing.
    int32_t* GetBasisHead() { return changed(primal(basisHead_)); }
    double* GetXb() { return changed(primal(xb_)); }
    int8_t* GetKs() { return changed(primal(ks_)); }
    int8_t* GetKx() { return changed(primal(kx_)); }
    double* GetXs() { return changed(primal(xs_)); }
    double* GetXx() { return changed(primal(xx_)); }
    double* GetY() { return changed(dual(y_)); }
    double* GetYs() { return changed(dual(ys_)); }
    double* GetRc() { return changed(dual(rc_)); }
    const int32_t* GetBasisHeadConst() const { return primal(basisHead_); }
    const double* GetXbConst() const { return primal(xb_); }
    const int8_t* GetKsConst() const { return primal(ks_); }
    const int8_t* GetKxConst() const { return primal(kx_); }
    const double* GetXsConst() const { return primal(xs_); }
    const double* GetXxConst() const { return primal(xx_); }
    const double* GetYConst() const { return dual(y_); }
    const double* GetYsConst() const { return dual(ys_); }
    const double* GetRcConst() const { return dual(rc_); }
    // The dual ray's row and column parts, null when not prepared.
    double* GetRowRay() { return data(rowRay_); }
    double* GetColumnRay() { return data(colRay_); }

    // The status, also stored through out when given.
    int32_t GetStatus(int32_t* out = nullptr) const {
        if (out) *out = status_;
        return status_;
    }
    void SetStatus(int32_t status) { status_ = status; }
    void SetDefined() { defined_ = 1; }
    uint8_t IsDefined() const { return defined_; }
    // The uses of a stored dual solution or ray, and its uses in a row that
    // achieved nothing; zero when made, copied with the solution.
    uint64_t GetUseCount() const { return useCount_; }
    void SetUseCount(uint64_t n) { useCount_ = n; }
    uint64_t GetIdleCount() const { return idleCount_; }
    void SetIdleCount(uint64_t n) { idleCount_ = n; }
    uint8_t HasRay() const { return hasRay_; }
    uint8_t IsKeyPartitionValid() const { return keyPartitionValid_; }
    uint8_t AreRangeStatsValid() const { return rangeStatsValid_; }

    // n further rows: each new slack basic in its own position, values 0; the
    // column references of a defined basis head move up by n.
    void AddRows(int32_t n);
    // n further columns with unknown keys and values 0.
    void AddColumns(int32_t n);
    // Drops the last n rows (the column references of a defined basis head
    // move down by n) or columns, then trims capacity.
    void RemoveLastRows(int32_t n);
    void RemoveLastColumns(int32_t n);
    // Deletes the listed rows or columns (repeats allowed, any order); the
    // others keep their order.
    void DeleteRows(int32_t count, const int32_t* list);
    void DeleteColumns(int32_t count, const int32_t* list);

    // No rows, no columns, no values; the kind stays. With release the
    // storage is given back.
    void Clear(bool release);
    // Every key unknown and every value and dual 0; dimensions, basis head and
    // basic values stay.
    void Reset();
    // Gives back capacity beyond 1.2 times the need of each array.
    void TrimCapacity();
    // Keeps the primal part (1) or the dual part (2) only.
    void DropPart(int32_t kind);
    // Flips the sign of every dual (0 becomes -0).
    void NegateDuals();
    // The slack basis of the problem of the two stores (kind 0 only).
    void SetSlackBasis(const RowColData& rows, const RowColData& columns);
    // Ray arrays of the row and column counts, all 0; the ray counts as held.
    void PrepareRay();
    // No ray held; the arrays keep their storage for the next one.
    void ClearRay();
    // Rows, then columns, grouped by key Fx, Sb, Lo, Up, Ba (kind 0 only).
    void BuildKeyPartition();

    // Cost times value summed (basic: basic values for the basic entries)
    // plus the objective offset; VnlRetPosBug for a dual-only solution.
    double PrimalObjective(int32_t rows, int32_t cols, const RowColData& rowData, const RowColData& colData,
                           double offset, bool basic) const;
    // The priced duals plus the offset; VnlRetPosBug for a primal-only one.
    double DualObjective(int32_t rows, int32_t cols, const RowColData& rowData, const RowColData& colData,
                         double offset) const;
    // Integrality of the integer-typed entries (rows on their slack values):
    // of the basic entries only, or of every row and column.
    bool IsIntegerFeasible(const RowColData& rowData, const RowColData& colData, double tolerance,
                           bool basicOnly) const;
    int32_t CountFractionalBasics(const RowColData& rowData, const RowColData& colData, double tolerance) const;
    // The basis positions of the fractional integer-typed basic entries and
    // the absolute fractional parts of their values.
    void CollectFractionalBasics(const RowColData& rowData, const RowColData& colData, int32_t& count,
                                 int32_t* positions, double* fractions, double tolerance) const;
    // Smallest nonzero and largest magnitude of values and duals per key
    // class Fx, Sb, Lo, Up, Ba (kind 0 only).
    void ComputeStatistics();
    const double* GetRowRanges() const { return rowRanges_; }
    const double* GetColRanges() const { return colRanges_; }
    // Writes the objective and quality items of the solution into the info
    // tables and derives the basic solution status (kind 0 only). The status
    // is kept unless setStatus.
    void ComputeQuality(int32_t rows, int32_t cols, const RowColData& rowData, const RowColData& colData,
                        const Matrix& matrix, double offset, double primalTol, double dualTol, double intTol,
                        bool maximize, InfoTable<int64_t>& infoInt, InfoTable<double>& infoDb, bool primalOnly,
                        bool setStatus);
    // Writes the solution report into the log at level: primal block, then
    // the integer block (mip) or the dual block. sosCount may be null; the set
    // matrix (one set per vector) ends column-oriented.
    void PrintReport(int32_t level, int32_t rows, int32_t cols, const RowColData& rowData,
                     const RowColData& colData, const Matrix& matrix, double offset, double primalTol,
                     double dualTol, double intTol, bool mip, bool maximize, const int32_t* sosCount,
                     const int32_t* sosLimits, Matrix* sosMatrix);

    // Five log lines of one row (index, name when names are given, status
    // key, value, slack dual) or one column (reduced cost last); kind 0 only.
    void PrintConstraint(int32_t level, int32_t i, const Names* names);
    void PrintVariable(int32_t level, int32_t j, const Names* names);

    const int32_t* GetKeyPartition() const { return data(keyPartition_); }
    const int32_t* GetRowKeyCounts() const { return rowKeyCounts_; }
    const int32_t* GetColKeyCounts() const { return colKeyCounts_; }
    int32_t GetMarkStamp() const { return markStamp_; }
    // Capacities, for the checks of the trim rule.
    size_t RowCapacity() const { return primalPart() ? xs_.capacity() : y_.capacity(); }
    size_t ColumnCapacity() const { return primalPart() ? xx_.capacity() : rc_.capacity(); }

private:
    template <class T>
    using Array = MemVector<T>;

    bool primalPart() const { return kind_ != DualOnly; }
    bool dualPart() const { return kind_ != PrimalOnly; }
    template <class T>
    static T* data(Array<T>& a) {
        return a.empty() ? nullptr : a.data();
    }
    template <class T>
    static const T* data(const Array<T>& a) {
        return a.empty() ? nullptr : a.data();
    }
    template <class T>
    T* primal(Array<T>& a) {
        if (!primalPart()) ThrowInternalError();
        return data(a);
    }
    template <class T>
    const T* primal(const Array<T>& a) const {
        if (!primalPart()) ThrowInternalError();
        return data(a);
    }
    template <class T>
    T* dual(Array<T>& a) {
        if (!dualPart()) ThrowInternalError();
        return data(a);
    }
    template <class T>
    const T* dual(const Array<T>& a) const {
        if (!dualPart()) ThrowInternalError();
        return data(a);
    }
    template <class T>
    T* changed(T* p) {
        keyPartitionValid_ = 0;
        rangeStatsValid_ = 0;
        defined_ = 1;
        status_ = VnlSolStatUnk;
        return p;
    }
    // Applies op to each array that holds one entry per row or per column,
    // of the parts the kind has.
    template <class RowOp, class ColOp>
    void forEachPartArray(RowOp&& rowOp, ColOp&& colOp);
    // A new stamp for a deletion's marks.
    void nextStamp();
    int32_t markListed(int32_t count, const int32_t* list, int32_t limit, int32_t& first);

    Env* env_;
    int32_t kind_ = PrimalAndDual;
    int32_t numRows_ = 0;
    int32_t numCols_ = 0;
    uint8_t defined_ = 0;
    int32_t status_ = VnlSolStatUnk;
    Array<int8_t> ks_;
    Array<int8_t> kx_;
    Array<int32_t> basisHead_;
    Array<double> xb_;
    Array<double> xs_;
    Array<double> xx_;
    Array<double> y_;
    Array<double> ys_;
    Array<double> rc_;
    uint8_t hasRay_ = 0;
    Array<double> rowRay_;
    Array<double> colRay_;
    Array<int32_t> marks_;
    int32_t markStamp_ = 0;
    uint8_t keyPartitionValid_ = 0;
    uint8_t rangeStatsValid_ = 0;
    Array<int32_t> keyPartition_;
    int32_t rowKeyCounts_[5] = {};
    double rowRanges_[20] = {};
    int32_t colKeyCounts_[5] = {};
    double colRanges_[20] = {};
    uint64_t useCount_ = 0;
    uint64_t idleCount_ = 0;
};

// min(f, 1 - f) for the fractional part f of |x|.
double fractionality(double x);

// Shuffles [first, last) in place with the environment's generator
// (Fisher-Yates from the last position down); fewer than two elements draw
// nothing.
void ShuffleInts(int32_t* first, int32_t* last, Env& env);

}  // namespace mipsolver
