/*
 * Builds, clears and checks the model and handles its errors. Row and column counts are kept in
 * the model and repeated in its data, names, matrix and solutions; CheckModel compares them. Added
 * rows and columns may wait as pending counts until GetRowMatrix applies them to the matrix. When
 * an operation fails, onError adds to the trace, clears the model for memory or internal errors,
 * and reports at the outermost call.
 */
#include "model/MipModel.h"

#include <new>

#include "MipModelFrame.h"
#include "memmanager/MemPools.h"
#include "model/ArgumentChecks.h"
#include "model/ExcReport.h"
#include "presolve/PresolveScratch.h"

namespace mipsolver {
namespace {

constexpr const char16_t* kDefaultProblemName = u"VARNEL_PROBLEM";
constexpr const char16_t* kDefaultObjectiveName = u"VARNEL_OBJ";

const char* const kOutOfMemoryLine =
    "The function Clear() was called on the model instance i.e removing all data, due to running out of memory";
const char* const kInternalErrorLine =
    "The function Clear() was called on the model instance i.e removing all data, due to a possible bug was "
    "detected";

// Makes an empty vector that allocates from the environment's memory manager, so the environment
// must be constructed first.
MemVector<int32_t> intVector(Env& env, MemModule module) {
    return MemVector<int32_t>(MemStl<int32_t>(&env.GetMemory()->Manager(), module));
}

}  // namespace

MipModel::MipModel(RootEnv* root)
    : rootEnv_(root),
      env_(root),
      problemName_(kDefaultProblemName),
      objectiveName_(kDefaultObjectiveName),
      rowNames_(&env_),
      columnNames_(&env_),
      rows_(&env_, MemModuleRowColData),
      columns_(&env_, MemModuleRowColData),
      matrix_(&env_, MemModuleMatrix),
      auxMatrix_(&env_, MemModuleMatrix),
      lu_(&env_, &matrix_),
      solution_(&env_),
      solutionPool_(&env_),
      auxPool1_(&env_),
      auxPool2_(&env_),
      setList_(intVector(env_, MemModuleOther)),
      checkMarks_(intVector(env_, MemModuleOther)) {
    // Comes first because the random seed and the pool capacity below are read from the parameter
    // table.
    initParameters();
    env_.SetRandomSeed(prmInt_.Value(VnlPrmIntRandomSeed));
    matrix_.SetVectorSpareRatio(0.1);
    matrix_.SetTotalSpareRatio(0.1);
    sizePools(prmInt_.Value(VnlPrmIntMipMaxSol));
    nameBuffer_ = std::make_unique<char16_t[]>(kNameBufferSize);
}

MipModel::MipModel(RootEnv* root, const EnvBase& logFrom, int32_t numRows, int32_t numColumns,
                   const RowColData& rows, const RowColData& columns, double objConstant, const Matrix& matrix,
                   const PrmIntTable& prmInt, const PrmDbTable& prmDb)
    : rootEnv_(root),
      env_(root, logFrom),
      problemName_(kDefaultProblemName),
      objectiveName_(kDefaultObjectiveName),
      rowNames_(&env_),
      columnNames_(&env_),
      rows_(&env_, MemModuleRowColData),
      columns_(&env_, MemModuleRowColData),
      matrix_(&env_, MemModuleMatrix),
      auxMatrix_(&env_, MemModuleMatrix),
      lu_(&env_, &matrix_),
      solution_(&env_),
      solutionPool_(&env_),
      auxPool1_(&env_),
      auxPool2_(&env_),
      setList_(intVector(env_, MemModuleOther)),
      checkMarks_(intVector(env_, MemModuleApi)) {
    initParameters();
    // Replaces the defaults just set, so the pool capacity further down follows the source model's
    // parameters.
    prmInt_.CopyValuesFrom(prmInt);
    prmDb_.CopyValuesFrom(prmDb);
    matrix_.SetVectorSpareRatio(0.1);
    matrix_.SetTotalSpareRatio(0.1);
    nameBuffer_ = std::make_unique<char16_t[]>(kNameBufferSize);
    matrix_.FlushPending();
    auxMatrix_.FlushPending();
    // The dimensions are set up first; the matrix and the row and column data are then filled by
    // assignment.
    AddRows(numRows);
    AddColumns(numColumns);
    Guarded([&] {
        // Applies the rows and columns still pending from the two calls above. Left pending, they
        // would be added on top of the assigned matrix later.
        GetRowMatrix();
        matrix_.Assign(matrix);
        matrix_.SyncCacheSize();
        rows_.Assign(rows);
        columns_.Assign(columns);
    });
    objConstant_ = objConstant;
    sizePools(prmInt_.Value(VnlPrmIntMipMaxSol));
    // Confirms that the counts passed in agree with the data copied.
    CheckModel();
}

MipModel::~MipModel() = default;

void MipModel::initParameters() {
    prmInt_.SetDefaults();
    prmDb_.SetDefaults();
    savedPrmInt_.SetDefaults();
    savedPrmDb_.SetDefaults();
    infoInt_.Init();
    infoDb_.Init();
}

void MipModel::sizePools(int32_t capacity) {
    solutionPool_.SetCapacity(capacity);
    auxPool1_.SetSense(1);
    auxPool2_.SetSense(1);
    auxPool1_.SetCapacity(capacity);
    auxPool2_.SetCapacity(capacity);
}

// Rethrows the current exception to sort it by type, so it must be called from a catch handler.
// Every path leaves by throwing.
void MipModel::onError(bool topLevel) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // Replaced at once by the out-of-memory error: neither cleared nor
        // reported here.
        if (topLevel) idle_ = 1;
        throw Exc::WithTrace(VnlRetSpace);
    } catch (Exc& error) {
        error.AddTrace("", "", 0);
        if (error.code == VnlRetSpace) clearOnError(kOutOfMemoryLine);
        if (error.code == VnlRetPosBug) clearOnError(kInternalErrorLine);
        if (topLevel) {
            // The outermost call is over, so the model is marked idle again before the report is
            // written.
            idle_ = 1;
            ReportExc(&error, env_);
        }
        throw;
    } catch (...) {
        // A foreign exception is treated as an internal error: the model is cleared and the caller
        // receives VnlRetPosBug.
        clearOnError(kInternalErrorLine);
        if (topLevel) {
            const Exc internal(VnlRetPosBug);
            idle_ = 1;
            ReportExc(&internal, env_);
        }
        throw Exc::WithTrace(VnlRetPosBug);
    }
}

void MipModel::clearOnError(const char* why) {
    if (clearedOnError_) return;
    // Set before clearing, so that a failure inside the clearing cannot clear
    // again; the error being handled is the one that goes on.
    clearedOnError_ = 1;
    // Logging has its own try block, so a failure to write the warning does not prevent the
    // clearing.
    try {
        std::ostream& log = env_.Log(VnlStrWarning, 0);
        log << why << '\n';
        log.flush();
    } catch (...) {
    }
    try {
        frame([&] { reset(true); });
    } catch (...) {
    }
    // A completed reset sets the flag back to 0. Setting it again keeps later handlers of the same
    // error from clearing once more; the next successful Clear lifts it.
    clearedOnError_ = 1;
}

void MipModel::Clear() {
    frame([&] { reset(false); });
}

void MipModel::reset(bool release) {
    problemName_ = kDefaultProblemName;
    objectiveName_ = kDefaultObjectiveName;
    numRows_ = 0;
    numColumns_ = 0;
    rowNames_.Clear();
    columnNames_.Clear();
    rows_.Clear(release);
    columns_.Clear(release);
    objConstant_ = 0.0;
    // Applies pending rows and columns, which zeroes their counts, before the matrix is emptied.
    // Otherwise the next access would add them to the cleared matrix.
    GetRowMatrix();
    matrix_.Clear();
    auxMatrix_.Clear();
    lu_.Reset(0);
    solution_.Clear(release);
    selectedSolution_ = 0;
    solutionPool_.Clear();
    auxPool1_.Clear();
    auxPool2_.Clear();
    // Swapping with an empty vector gives the storage back, which a plain clear() need not do. The
    // temporary takes the same allocator, as swap requires.
    MemVector<int32_t>(checkMarks_.get_allocator()).swap(checkMarks_);
    infoInt_.Clear();
    infoDb_.Clear();
    setCount_ = 0;
    MemVector<int32_t>(setList_.get_allocator()).swap(setList_);
    setMatrix_.reset();
    if (release) presolveScratch_.reset();
    clearedOnError_ = 0;
}

void MipModel::CheckModel() {
    frame([&] {
        if (rows_.GetCount() != numRows_) ThrowInternalError();
        Matrix& matrix = GetRowMatrix();
        if (matrix.GetNumRows() != numRows_) ThrowInternalError();
        if (solution_.GetNumRows() != numRows_) ThrowInternalError();
        // Every stored solution must match the current dimensions, so a change of size has to deal
        // with the pools too.
        for (const MipSolutionPool* pool : {&solutionPool_, &auxPool1_, &auxPool2_}) {
            for (int32_t k = 0; k < pool->GetNumSolutions(); ++k) {
                const MipSolution* s = pool->GetSolution(k);
                if (s->GetNumRows() != numRows_) ThrowInternalError();
                if (s->GetNumCols() != numColumns_) ThrowInternalError();
            }
        }
        if (rowNames_.GetCount() != numRows_) ThrowInternalError();
        if (columns_.GetCount() != numColumns_) ThrowInternalError();
        if (matrix.GetNumCols() != numColumns_) ThrowInternalError();
        if (solution_.GetNumCols() != numColumns_) ThrowInternalError();
        if (columnNames_.GetCount() != numColumns_) ThrowInternalError();
    });
}

Matrix& MipModel::GetRowMatrix() {
    Guarded([&] {
        if (pendingRows_ > 0) {
            matrix_.AddRows(pendingRows_);
            // Zeroed after the call succeeds, so a failed addition stays pending.
            pendingRows_ = 0;
        }
        if (pendingColumns_ > 0) {
            matrix_.AddColumns(pendingColumns_);
            pendingColumns_ = 0;
        }
    });
    return matrix_;
}

void MipModel::SetCallback(MipCallback callback, void* user) {
    // An idle value of 1 means that no other call is in progress. A nested call leaves the flag
    // alone, so the outer call still counts as the outermost.
    const bool topLevel = idle_ == 1;
    if (topLevel) idle_ = 0;
    callback_ = callback;
    callbackUser_ = user;
    if (topLevel) idle_ = 1;
}

}  // namespace mipsolver
