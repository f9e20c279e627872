// Building and reading the problem: rows, columns, coefficients, counts, the
// problem type and the pool solutions.

#include "MipModelFrame.h"
#include "memmanager/MemPools.h"
#include "model/ArgumentChecks.h"

namespace mipsolver {

// Grows the model by n rows at the end without giving them coefficients. The row data, the current
// solution, the solution pool, both auxiliary pools and the row names have to grow by the same n
// as numRows_; leaving one out would put its length out of step with the row count.
void MipModel::AddRows(int32_t n) {
    frame([&] {
        if (debug()) {
            CheckAtLeast(n, 0);
            CheckModel();
        }
        // Zero rows is a valid request that changes nothing. A negative n also ends here when the
        // debug checks are off.
        if (n <= 0) return;
        rows_.Append(n);
        // The matrix is not touched here; the new rows are only counted. AddRows(3) followed by
        // AddRows(2) raises the counter by 5 in all.
        pendingRows_ += n;
        solution_.AddRows(n);
        solutionPool_.AddRows(n);
        auxPool1_.AddRows(n);
        auxPool2_.AddRows(n);
        rowNames_.AddSlots(n);
        numRows_ += n;
        checkModelIfDebug();
    });
}

void MipModel::AddColumns(int32_t n) {
    frame([&] {
        if (debug()) {
            CheckAtLeast(n, 0);
            CheckModel();
        }
        if (n <= 0) return;
        columns_.Append(n);
        pendingColumns_ += n;
        // The set matrix has columns of its own to keep in step, but only once there are sets and
        // the matrix has been created.
        if (setCount_ > 0 && setMatrix_) setMatrix_->AddColumns(n);
        solution_.AddColumns(n);
        solutionPool_.AddColumns(n);
        auxPool1_.AddColumns(n);
        auxPool2_.AddColumns(n);
        columnNames_.AddSlots(n);
        numColumns_ += n;
        checkModelIfDebug();
    });
}

// Appends n rows together with their keys, bounds and coefficients. The entries come as one packed
// list, with starts telling where each row begins in indices and values.
void MipModel::AddRowsWithData(int32_t n, const int32_t* keys, const double* lower, const double* upper,
                               const int64_t* starts, const int32_t* indices, const double* values) {
    frame([&] {
        if (debug()) {
            // The pointers are checked only when there is a row to read, so a call with n of 0 may
            // pass null for all six arrays.
            if (n >= 1) {
                for (const void* p : {static_cast<const void*>(keys), static_cast<const void*>(lower),
                                      static_cast<const void*>(upper), static_cast<const void*>(starts),
                                      static_cast<const void*>(indices), static_cast<const void*>(values)})
                    CheckNotNull(p);
            }
            CheckAtLeast(n, 0);
            for (int32_t k = 0; k < n; ++k) CheckIndex(keys[k], 0, 5);
            CheckNoNan(n, lower);
            CheckNoNan(n, upper);
            // Column indices are checked against the current numColumns_, so the columns have to
            // be added before the rows that refer to them.
            CheckSparseVectors(n, starts, indices, values, 0, numColumns_);
            CheckModel();
        }
        if (n <= 0) return;
        rows_.AppendWithData(n, nullptr, keys, nullptr, lower, upper, nullptr);
        // Here the matrix receives the rows at once, so pendingRows_ is left alone, unlike in
        // AddRows; raising it too would count the same rows twice.
        Matrix& matrix = GetRowMatrix();
        matrix.AppendRows(n, starts, indices, values, false);
        solution_.AddRows(n);
        solutionPool_.AddRows(n);
        auxPool1_.AddRows(n);
        auxPool2_.AddRows(n);
        rowNames_.AddSlots(n);
        numRows_ += n;
        checkModelIfDebug();
    });
}

void MipModel::AddRow(int32_t key, double lower, double upper, int32_t n, const int32_t* indices,
                      const double* values) {
    frame([&] {
        // A single row is a batch of one: its entries run from 0 to n, so a row with 3 entries
        // gives starts of {0, 3}. The nested call opens its own frame, which finds idle_ at 0 and
        // leaves resetting it to this outer one.
        const int64_t starts[2] = {0, n};
        AddRowsWithData(1, &key, &lower, &upper, starts, indices, values);
    });
}

// Besides its direct use, this is how recoverNumerical puts cleaned values into the matrix and
// later puts the old ones back.
void MipModel::SetCoefficient(int32_t i, int32_t j, double x) {
    frame([&] {
        if (debug()) {
            CheckIndex(i, 0, numRows_);
            CheckIndex(j, 0, numColumns_);
        }
        GetRowMatrix().SetCoefficient(i, j, x, true);
    });
}

void MipModel::SetObjConstant(double constant) {
    frame([&] {
        if (debug()) CheckNoNan(1, &constant);
        objConstant_ = constant;
    });
}

void MipModel::SetRow(int32_t i, int32_t count, const int32_t* indices, const double* values) {
    frame([&] {
        if (debug()) {
            // A count of 0 is allowed and needs no arrays, which makes null pointers acceptable
            // for it.
            if (count > 0) {
                CheckNotNull(indices);
                CheckNotNull(values);
            }
            CheckIndex(i, 0, numRows_);
            CheckIndex(count, 0, INT32_MAX);
            CheckIndexList(count, indices, 0, numColumns_, checkMarks_, true);
            CheckNoNan(count, values);
            CheckModel();
        }
        GetRowMatrix().SetRow(i, count, indices, values, true);
        checkModelIfDebug();
    });
}

namespace {

// The body of the count getters: the debug checks around one read.
template <class T, class Read>
void readCount(bool debug, T* out, Read&& read, MipModel& model) {
    // The read is passed as a callable so that it runs only after the pointer and the model have
    // been checked.
    if (debug) {
        CheckNotNull(out);
        model.CheckModel();
    }
    *out = read();
    // Checked once more because the read can be more than a plain load: several getters go through
    // GetRowMatrix() inside it.
    if (debug) model.CheckModel();
}

}  // namespace

void MipModel::GetNumRows(int32_t* n) {
    frame([&] { readCount(debug(), n, [&] { return numRows_; }, *this); });
}

void MipModel::GetNumColumns(int32_t* n) {
    frame([&] { readCount(debug(), n, [&] { return numColumns_; }, *this); });
}

void MipModel::GetObjConstant(double* constant) {
    frame([&] { readCount(debug(), constant, [&] { return objConstant_; }, *this); });
}

void MipModel::GetNumNonzeros(uint64_t* n) {
    frame([&] {
        readCount(debug(), n, [&] { return static_cast<uint64_t>(GetRowMatrix().GetNumNonzeros()); }, *this);
    });
}

// The row index is passed on as given, so the caller must supply a valid one; copyVector checks
// its k before calling here.
void MipModel::GetRowLength(int32_t i, int32_t* length) {
    frame([&] { readCount(debug(), length, [&] { return GetRowMatrix().GetRowLength(i); }, *this); });
}

void MipModel::GetColumnLength(int32_t j, int32_t* length) {
    frame([&] { readCount(debug(), length, [&] { return GetRowMatrix().GetColumnLength(j); }, *this); });
}

void MipModel::GetCoefficient(int32_t i, int32_t j, double* value) {
    frame([&] {
        if (debug()) {
            CheckNotNull(value);
            CheckIndex(i, 0, numRows_);
            CheckIndex(j, 0, numColumns_);
        }
        readCount(debug(), value, [&] { return GetRowMatrix().GetCoefficient(i, j); }, *this);
    });
}

// Shared body of GetRow and GetColumn. count is output only and says nothing about the room in the
// arrays, so the caller must size them beforehand, for example with GetRowLength or
// GetColumnLength.
void MipModel::copyVector(bool row, int32_t k, int32_t* count, int32_t* indices, double* values) {
    frame([&] {
        if (debug()) {
            CheckNotNull(count);
            CheckIndex(k, 0, row ? numRows_ : numColumns_);
            // The length is fetched into *count first, so that null arrays are refused only when
            // there is something to write; an empty row or column may be read with null arrays.
            if (row)
                GetRowLength(k, count);
            else
                GetColumnLength(k, count);
            if (*count > 0) {
                CheckNotNull(indices);
                CheckNotNull(values);
            }
            CheckModel();
        }
        int32_t length = 0;
        if (row)
            GetRowMatrix().GetRow(k, length, indices, values);
        else
            GetRowMatrix().GetColumn(k, length, indices, values);
        *count = length;
        checkModelIfDebug();
    });
}

void MipModel::GetRow(int32_t i, int32_t* count, int32_t* indices, double* values) {
    copyVector(true, i, count, indices, values);
}

void MipModel::GetColumn(int32_t j, int32_t* count, int32_t* indices, double* values) {
    copyVector(false, j, count, indices, values);
}

void MipModel::GetPrmInt(int32_t k, int32_t* value) {
    frame([&] {
        if (debug()) {
            CheckNotNull(value);
            CheckIndex(k, 0, kPrmIntCount);
        }
        *value = prmInt_.Value(k);
    });
}

void MipModel::GetNumSolutions(int32_t* n) {
    frame([&] {
        if (debug()) CheckNotNull(n);
        *n = solutionPool_.GetNumSolutions();
    });
}

// The type is worked out afresh from the present data on each call. One integer column, one
// integer row or one set is enough for a MIP, so runOptimizer has to ask before it turns the
// columns continuous.
void MipModel::GetProblemType(int32_t* type) {
    frame([&] {
        if (debug()) CheckNotNull(type);
        const bool mip = columns_.HasIntegers() || rows_.HasIntegers() || setCount_ > 0;
        *type = mip ? VnlProTypeMip : VnlProTypeLp;
    });
}

// Makes pool solution k the current solution and, for a MIP, measures its quality. runOptimizer
// calls it with 0 so that a MIP solve starts from the first pool entry.
void MipModel::LoadPoolSolution(int32_t k) {
    frame([&] {
        int32_t type = 0;
        int32_t count = 0;
        GetProblemType(&type);
        GetNumSolutions(&count);
        // Index 0 skips the check because it is also used with an empty pool. In that case it is
        // recorded as selected and solution_ stays as it was.
        if (k != 0) CheckIndex(k, 0, count);
        selectedSolution_ = k;
        if (count == 0) return;
        solution_ = *solutionPool_.GetSolution(k);
        if (type != VnlProTypeMip) return;
        env_.GetMemory()->Resize(static_cast<uint64_t>(numRows_), static_cast<uint64_t>(numColumns_),
                                 static_cast<uint64_t>(numRows_) + static_cast<uint64_t>(numColumns_));
        Matrix& matrix = GetRowMatrix();
        matrix.MakeColumnMajor();
        // A maximisation is measured as the minimisation the optimizer solved:
        // costs, duals and the objective constant negated, and all of them
        // given back however the measuring ends.
        const bool maximize = prmInt_.Value(VnlPrmIntObjSense) == VnlObjSenseMax;
        struct Negated {
            MipModel& model;
            bool on;
            // Negation undoes itself, so the same function serves both ways: a cost of 2.5 becomes
            // -2.5 and then 2.5 again.
            void flip() {
                if (!on) return;
                model.rows_.NegateCosts();
                model.columns_.NegateCosts();
                model.solution_.NegateDuals();
            }
            // Also runs while an exception unwinds, so the signs are back before the frame's
            // handler sees the error.
            ~Negated() { flip(); }
        } negated{*this, maximize};
        negated.flip();
        // The constant is negated only in the argument, 5 being passed as -5, so objConstant_
        // itself needs no restoring here.
        solution_.ComputeQuality(numRows_, numColumns_, rows_, columns_, matrix,
                                 maximize ? -objConstant_ : objConstant_, prmDb_.Value(VnlPrmDbSimTolPrim),
                                 prmDb_.Value(VnlPrmDbSimTolDual), prmDb_.Value(VnlPrmDbMipTolInt), maximize,
                                 infoInt_, infoDb_, true, false);
    });
}

}  // namespace mipsolver
