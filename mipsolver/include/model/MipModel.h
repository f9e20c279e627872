#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "model/Env.h"
#include "model/Names.h"
#include "model/PrmTables.h"
#include "rowcol/RowColData.h"
#include "simplex/FlagHistory.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

class PresolveScratch;

// The optimizer callback: event code (VnlWhere*), event data, user pointer.
using MipCallback = int32_t (*)(int32_t where, void* data, void* user);

// One linear or mixed-integer problem: rows (constraints), columns
// (variables), coefficients, bounds, objective, parameters, information items
// and solutions. Rows and columns added reach the matrix lazily, at the next
// GetRowMatrix; coefficients are set in the matrix's deferred mode.
//
// Every operation runs in one call frame: with VnlPrmIntDebug 1 its argument
// checks and model checks run first; an out-of-memory or internal error
// (codes 2 and 33, or any exception that is no Exc) clears the model once,
// with a warning line; the outermost operation reports an error once
// (ReportExc) and rethrows it. Results come back through output pointers.
// Without debug mode nothing is checked: indices and pointers are the
// caller's. Used by one thread at a time.
class MipModel {
public:
    static constexpr int32_t kNameBufferSize = 1000;

    // An empty model with default parameters on the root environment.
    explicit MipModel(RootEnv* root);
    // A complete model built from copies of the given parts, on an
    // environment of its own that logs where logFrom does; the counts must
    // match the parts (VnlRetPosBug otherwise).
    MipModel(RootEnv* root, const EnvBase& logFrom, int32_t numRows, int32_t numColumns, const RowColData& rows,
             const RowColData& columns, double objConstant, const Matrix& matrix, const PrmIntTable& prmInt,
             const PrmDbTable& prmDb);
    ~MipModel();
    MipModel(const MipModel&) = delete;
    MipModel& operator=(const MipModel&) = delete;

    // ---- Whole model ---------------------------------------------------------

    // Removes all data; parameters, callback and sub-MIP level stay, and so
    // does the storage of the row and column data, the solution and the
    // presolve's work arrays, for the next problem.
    void Clear();
    // VnlRetPosBug at the first count of rows, columns, names, matrix or
    // solutions that differs from the model's.
    void CheckModel();
    // The coefficient matrix with the pending row and column additions applied.
    Matrix& GetRowMatrix();

    // ---- Building (rows, columns, coefficients) ----------------------------

    void AddRows(int32_t n);
    void AddColumns(int32_t n);
    // n rows with keys and bounds; row i holds the entries from starts[i] to
    // starts[i + 1] of indices and values.
    void AddRowsWithData(int32_t n, const int32_t* keys, const double* lower, const double* upper,
                         const int64_t* starts, const int32_t* indices, const double* values);
    // One row through AddRowsWithData.
    void AddRow(int32_t key, double lower, double upper, int32_t n, const int32_t* indices, const double* values);
    // a(i, j) = x, deferred.
    void SetCoefficient(int32_t i, int32_t j, double x);
    void SetObjConstant(double constant);
    // Replaces row i's entries (an index given twice yields one entry).
    void SetRow(int32_t i, int32_t count, const int32_t* indices, const double* values);

    // ---- Counts and coefficients ---------------------------------------------

    void GetNumRows(int32_t* n);
    void GetNumColumns(int32_t* n);
    void GetObjConstant(double* constant);
    void GetNumNonzeros(uint64_t* n);
    void GetRowLength(int32_t i, int32_t* length);
    void GetColumnLength(int32_t j, int32_t* length);
    void GetCoefficient(int32_t i, int32_t j, double* value);
    // Copies row i (column j) into arrays sized by GetRowLength (GetColumnLength).
    void GetRow(int32_t i, int32_t* count, int32_t* indices, double* values);
    void GetColumn(int32_t j, int32_t* count, int32_t* indices, double* values);

    // ---- Row and column data ---------------------------------------------------

    void GetColumnCosts(double* costs);
    void GetColumnCost(int32_t j, double* cost);
    void GetRowBoundKeys(int32_t* keys);
    void GetRowBoundKey(int32_t i, int32_t* key);
    void GetColumnBoundKeys(int32_t* keys);
    void GetColumnBoundKey(int32_t j, int32_t* key);
    void GetRowLowerBounds(double* lower);
    void GetRowLowerBound(int32_t i, double* lower);
    void GetColumnLowerBounds(double* lower);
    void GetColumnLowerBound(int32_t j, double* lower);
    void GetRowUpperBounds(double* upper);
    void GetRowUpperBound(int32_t i, double* upper);
    void GetColumnUpperBounds(double* upper);
    void GetColumnUpperBound(int32_t j, double* upper);
    void GetColumnTypes(int32_t* types);
    void GetColumnType(int32_t j, int32_t* type);

    // Keys and types keep the low byte of the int.
    void SetColumnCosts(const double* costs);
    void SetRowBoundKeys(const int32_t* keys);
    void SetRowBoundKey(int32_t i, int32_t key);
    void SetColumnBoundKeys(const int32_t* keys);
    void SetRowLowerBounds(const double* lower);
    void SetRowLowerBound(int32_t i, double lower);
    void SetColumnLowerBounds(const double* lower);
    void SetRowUpperBounds(const double* upper);
    void SetRowUpperBound(int32_t i, double upper);
    void SetColumnUpperBounds(const double* upper);
    void SetColumnTypes(const int32_t* types);
    void SetColumnType(int32_t j, int32_t type);

    // ---- Names ---------------------------------------------------------------

    // Names a row or column (UTF-8, zero-terminated; empty unsets it).
    // Malformed UTF-8 is VnlRetUtf8Conversion; a null name VnlRetNullPtr.
    void SetRowName(int32_t i, const char* name);
    void SetColumnName(int32_t j, const char* name);
    // Lengths in UTF-16 units (0 for an unset name).
    void GetRowNameLength(int32_t i, int32_t* length);
    void GetColumnNameLength(int32_t j, int32_t* length);
    // Copies the name with its terminating zero into a buffer of length + 1.
    void GetRowName(int32_t i, char16_t* buffer);
    void GetColumnName(int32_t j, char16_t* buffer);

    // ---- Parameters, information items, solutions ------------------------------

    void GetPrmInt(int32_t k, int32_t* value);
    // Stores value clamped to the parameter's range; a value outside writes a
    // warning (and in debug mode raises VnlRetUnSupport, storing nothing).
    void SetPrmInt(int32_t k, int32_t value);
    // The same for a double parameter; NaN is refused as below the minimum.
    void SetPrmDb(int32_t k, double value);
    // The item's value; an unset item warns once and reads its stored value.
    void GetInfoDb(int32_t i, double* value);
    void GetNumSolutions(int32_t* n);
    // VnlProTypeMip with an Int or Bin column or row, or special sets; else Lp.
    void GetProblemType(int32_t* type);
    // Makes pool solution k the current solution (k = 0 also with an empty pool).
    void LoadPoolSolution(int32_t k);
    void GetSolutionStatus(int32_t* status);
    void GetRowActivities(double* values);
    void GetRowStatusKeys(int32_t* keys);
    void GetRowDuals(double* duals);
    void GetPrimalValues(double* values);
    void GetPrimalValue(int32_t j, double* value);
    void GetColumnStatusKeys(int32_t* keys);
    void GetReducedCosts(double* costs);
    void SetCallback(MipCallback callback, void* user);

    // ---- Optimizing ---------------------------------------------------------

    // Solves the problem on the calling thread after discarding an earlier
    // stop request: the LP or MIP driver with the parameters adjusted for the
    // run and restored after it, numerical recovery of the LP driver by
    // cleaning extreme matrix entries and row bounds, then the solution
    // quality and size items. A driver's nonzero return code is raised after
    // those, so the solution and its items stay readable.
    void Optimize();

    // ---- Problem files ---------------------------------------------------------

    // Writes the problem to the named file (UTF-8): the extension chooses LP
    // (".lp") or MPS (".mps"), a further ".gz" compresses. Names asking for the
    // presolved (".pre.") or dual (".dua.") problem are VnlRetUnSupport.
    void WriteProblem(const char* name);
    void WriteProblemWide(const char16_t* name);

    // ---- The parts, for the solver's own routines (writers, drivers) --------------

    Env& GetEnv() { return env_; }
    RootEnv* GetRootEnv() const { return rootEnv_; }
    const PrmIntTable& GetPrmIntTable() const { return prmInt_; }
    const PrmDbTable& GetPrmDbTable() const { return prmDb_; }
    const RowColData& GetRowData() const { return rows_; }
    const RowColData& GetColumnData() const { return columns_; }
    Names& GetRowNames() { return rowNames_; }
    Names& GetColumnNames() { return columnNames_; }
    const std::u16string& GetObjectiveName() const { return objectiveName_; }
    const std::u16string& GetProblemName() const { return problemName_; }
    double ObjConstant() const { return objConstant_; }
    int32_t NumRows() const { return numRows_; }
    int32_t NumColumns() const { return numColumns_; }
    MipSolution& GetSolution() { return solution_; }
    MipSolutionPool& GetSolutionPool() { return solutionPool_; }
    InfoIntTable& GetInfoInt() { return infoInt_; }
    InfoDbTable& GetInfoDb() { return infoDb_; }
    bool IsIdle() const { return idle_ == 1; }
    int32_t GetSubMipLevel() const { return subMipLevel_; }
    void SetSubMipLevel(int32_t level) { subMipLevel_ = level; }
    // The number of restarts above a solve of this model (a restart model
    // carries its parent's depth plus one).
    int32_t GetRestartDepth() const { return restartDepth_; }
    void SetRestartDepth(int32_t depth) { restartDepth_ = depth; }
    // The origin code of pool solution i.
    int32_t GetSolutionWhere(int32_t i) const { return solutionPool_.GetWhere(i); }

private:
    // Runs work in the call frame.
    template <class Work>
    void frame(Work&& work);
    // The frame's error path, from inside a catch-all handler.
    [[noreturn]] void onError(bool topLevel);
    // Writes the warning line of a clearing and clears the model once.
    void clearOnError(const char* why);
    // Empties the model; release also gives back the storage of the row and
    // column data, of the solution and of the presolve's work arrays, which a
    // model cleared to be filled again keeps (the clearing after running out
    // of memory releases).
    void reset(bool release);
    bool debug() const { return prmInt_.Value(VnlPrmIntDebug) == 1; }
    void checkModelIfDebug() {
        if (debug()) CheckModel();
    }
    // The shared body of the whole-array readers and writers.
    template <class T, class Source>
    void copyOut(int32_t count, T* dst, Source&& source);
    // Row k (row) or column k into the caller's arrays.
    void copyVector(bool row, int32_t k, int32_t* count, int32_t* indices, double* values);
    void setName(Names& names, int32_t count, int32_t i, const char* name);
    void getName(Names& names, int32_t count, int32_t i, char16_t* buffer);
    void initParameters();
    void runOptimizer();
    // Debug validation of the bound data: VnlRetBoundError at the first row,
    // then column, whose bounds contradict its key.
    void validateBounds();
    // Refuses (VnlRetNan) a coefficient or cost that is not finite and a NaN
    // bound, naming the row or column in an Info line.
    void validateNumbers();
    // One LP driver run over the model; its return code.
    int32_t runDriver(bool mip);
    // Cleaning rounds, then a dumped restart, after the LP driver returned
    // VnlRetNumerical; the final return code.
    int32_t recoverNumerical();
    void logInfo(const std::string& text);
    // Writes the presolved problem, or the dual of the presolved LP, to file.
    void writeReduced(const std::u16string& file, bool dualMode);
    void sizePools(int32_t capacity);

    uint8_t idle_ = 1;
    uint8_t clearedOnError_ = 0;
    RootEnv* rootEnv_;
    Env env_;
    std::u16string problemName_;
    std::u16string objectiveName_;
    int32_t numRows_ = 0;
    int32_t numColumns_ = 0;
    PrmIntTable prmInt_;
    PrmDbTable prmDb_;
    PrmIntTable savedPrmInt_;
    PrmDbTable savedPrmDb_;
    Names rowNames_;
    Names columnNames_;
    RowColData rows_;
    RowColData columns_;
    double objConstant_ = 0.0;
    Matrix matrix_;
    Matrix auxMatrix_;
    int32_t pendingRows_ = 0;
    int32_t pendingColumns_ = 0;
    FlagHistory<33> simplexRunHistory_;
    FlagHistory<30> mipRunHistory_;
    Lu lu_;
    MipSolution solution_;
    int32_t selectedSolution_ = 0;
    MipSolutionPool solutionPool_;
    MipSolutionPool auxPool1_;
    MipSolutionPool auxPool2_;
    std::unique_ptr<MipSolution> refSolution_;
    int32_t setCount_ = 0;
    MemVector<int32_t> setList_;
    std::unique_ptr<Matrix> setMatrix_;
    InfoIntTable infoInt_;
    InfoDbTable infoDb_;
    int32_t subMipLevel_ = 0;
    int32_t restartDepth_ = 0;
    MipCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
    MemVector<int32_t> checkMarks_;
    std::unique_ptr<char16_t[]> nameBuffer_;
    // The LP driver's presolve work arrays, kept from solve to solve (made
    // at the first; Clear keeps them, as it keeps the environment).
    std::unique_ptr<PresolveScratch> presolveScratch_;
};

}  // namespace mipsolver
