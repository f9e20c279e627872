#pragma once

#include <cstdint>
#include <vector>

#include "matrix/MatrixCache.h"
#include "memmanager/MemStl.h"
#include "vector/MarkArray.h"

namespace mipsolver {

class Env;

// The sparse matrix of the LP/MIP solver, stored by major vectors: columns
// when column-major (the default), rows when row-major. Each major vector k
// holds (minor index, value) entries at positions begin_[k] to
// begin_[k] + size_[k] - 1 of idx_ and val_, with free slots after them up to
// begin_[k + 1]; the room from begin_[vecnum_] to maxnz_ is free. Coefficients
// may also be pending in the embedded cache: the effective value of a position
// is its newest pending insertion, else its stored entry, else 0, and a
// pending 0 deletes.
//
// Public operations check on entry and on exit that the cache holds one list
// per major vector (VnlRetPosBug otherwise). Internal steps (storage
// primitives, TransposeInPlace, AssignStorage, AppendRowsOf, ...) skip the
// check and leave the cache's list count to their caller, who merges pending
// insertions before them and calls SyncCacheSize after. Every operation that
// can fail runs in the solver's error frame. Used by one thread at a time.
class Matrix {
public:
    static constexpr const char* kFile = "src/matrix/matrix";

    // ---- Construction (storage and construction) --------------------------

    // An empty column-major matrix whose arrays are charged to module.
    Matrix(Env* env, MemModule module);
    // The source's stored entries, orientation and dimensions (no pending
    // insertion): an exact compact copy when the source is compact and has no
    // whole-storage spare, else a copy with the source's slots. The cache
    // serves 0 vectors until SyncCacheSize.
    Matrix(const Matrix& source);
    // The sub-matrix of the listed rows and columns, in list order (a null
    // list is every row or column in order), with the given vector spare
    // settings. A repeated major index takes that vector twice; a repeated or
    // out-of-range minor index is VnlRetPosBug. The cache serves 0 vectors.
    Matrix(const Matrix& source, int32_t nrows, const int32_t* rows, int32_t ncols, const int32_t* cols,
           double vecspare, int32_t vecextra);
    virtual ~Matrix();
    Matrix& operator=(const Matrix&) = delete;

    // Holds the given compressed storage (vector k at begins[k], of length
    // lengths[k] or begins[k + 1] - begins[k]), laid out by the slot rule.
    // Expects the storage released.
    void MakeCopyEq(bool colwise, int32_t vecdim, int32_t vecnum, int64_t nz, const double* values,
                    const int32_t* indices, const int64_t* begins, const int32_t* lengths);

    // ---- Accessors ---------------------------------------------------------

    int32_t GetNumRows() const { return colwise_ ? vecdim_ : vecnum_; }
    int32_t GetNumCols() const { return colwise_ ? vecnum_ : vecdim_; }
    // Stored entries of vector k (pending insertions not counted); k unchecked.
    int32_t GetStoredLength(int32_t k) const { return size_[k]; }
    // Sizes the cache to one list per major vector.
    void SyncCacheSize() { cache_.Resize(vecnum_); }
    int64_t GetNumPending() const { return cache_.GetNumPending(); }
    void SetVectorSpareRatio(double r) { vecspare_ = r; }
    void SetTotalSpareRatio(double r) { totalspare_ = r; }

    bool IsColumnMajor() const { return colwise_; }
    int32_t GetNumVectors() const { return vecnum_; }
    int32_t GetVectorDim() const { return vecdim_; }
    int32_t GetMaxVectors() const { return maxvec_; }
    int64_t GetStoredNonzeros() const { return nz_; }
    int64_t GetMaxNonzeros() const { return maxnz_; }
    double GetVectorSpareRatio() const { return vecspare_; }
    double GetTotalSpareRatio() const { return totalspare_; }
    int32_t GetVectorExtra() const { return vecextra_; }
    const int64_t* GetBegins() const { return begin_; }
    const int32_t* GetLengths() const { return size_; }
    const int32_t* GetIndices() const { return idx_; }
    const double* GetValues() const { return val_; }
    // The stored values, to rewrite in place (no entry added or removed).
    double* EditValues() { return val_; }
    // The stored indices, to reorder entries inside their vectors in place
    // together with their values (no entry added or removed).
    int32_t* EditIndices() { return idx_; }
    const MatrixCache& GetCache() const { return cache_; }
    MemModule GetModule() const { return module_; }
    Env* GetEnv() const { return env_; }

    // ---- Storage primitives --------------------------------------------------

    // Gives the four arrays back; unless keepCache, the cache is emptied and
    // sized to 0 lists.
    void ReleaseStorage(bool keepCache);
    // Re-lays the storage by the slot rule for k further vectors of the given
    // lengths, entered but not filled; vecnum_ is the caller's to raise.
    void RegrowMajor(int32_t k, const int32_t* lengths, bool keepCache);
    // Re-lays the storage so that vector k has room for more[k] further
    // entries; entries, lengths and pending insertions stay.
    void RegrowVectors(const int32_t* more);
    // Exchanges contents, settings, module and caches; env_ and the scratch
    // vectors stay. Both matrices must share the environment.
    void SwapContents(Matrix& other);
    // At least the given numbers of rows and columns (negative: unchanged);
    // fewer than there are is VnlRetPosBug. New major vectors are empty.
    void ExtendDimensions(int32_t rows, int32_t columns, bool keepPending);
    // Appends one major vector (zeros stored too). With merge, repeated
    // indices become one entry at the first place with the last value.
    // Indices at or above vecdim_ raise it; a negative one is VnlRetPosBug.
    void AppendMajor(int32_t length, const int32_t* indices, const double* values, bool merge);
    // Appends n major vectors given in compressed form (starts has n + 1).
    void AppendMajors(int32_t n, const int64_t* starts, const int32_t* indices, const double* values, bool merge);
    // The stored value at (row, col), 0 when absent; pending insertions are
    // not looked at. A position outside the matrix is VnlRetPosBug.
    double GetStoredCoefficient(int32_t row, int32_t col) const;

    // ---- Orientation, transposition and whole-matrix operations --------------

    // Converts to the other orientation, keeping the coefficients; every
    // vector comes out sorted.
    void SwitchOrientation();
    // Reinterprets the major vectors as the other orientation: the matrix
    // becomes its transpose without moving any entry.
    void SetOrientationFlag(bool colwise);
    // Exchanges two matrices after merging both.
    void Swap(Matrix& other);
    // Appends the transpose of other as new rows; other keeps its
    // coefficients and ends column-major. This matrix's number of columns
    // must equal other's number of rows.
    void AppendTransposeOf(Matrix& other);
    // Becomes the storage transpose of source: its transpose, column-major,
    // with colwise true; its coefficients in the other orientation with false.
    void MakeTranspose(Matrix& source, bool colwise);
    // A copy of source's coefficients, its pending insertions merged first.
    void CopyFrom(Matrix& source);
    // A copy of source's stored entries (its pending insertions ignored).
    void Assign(const Matrix& source);
    // Empty and column-major; the spare ratios stay.
    void Clear();

    // Internal: the storage transpose of source, flagged column-major when
    // colwise, else opposite to the source. The cache is not touched.
    void MakeTransposeOf(const Matrix& source, bool colwise);
    // Internal: the storage transpose of this matrix; pending insertions are
    // dropped and the cache left with 0 lists.
    void TransposeInPlace(bool colwise);
    // Internal: the source's stored entries, orientation, dimensions and spare
    // settings; pending insertions dropped, cache left with 0 lists.
    void AssignStorage(const Matrix& source);
    // Internal: other's rows below this matrix's rows (same number of columns,
    // else VnlRetPosBug).
    void AppendRowsOf(const Matrix& other);
    // Internal: removes the free room inside the slots.
    void Compact();
    // Internal: a new array of vecdim_ counts of stored entries per minor
    // index, from the memory manager under module_; the caller gives it back
    // with ReleaseCounts.
    int32_t* CountMinorEntries() const;
    void ReleaseCounts(int32_t* counts) const;

    // ---- Adding and appending rows and columns ---------------------------

    // n empty rows; pending insertions kept.
    void AddRows(int32_t n);
    // n empty columns; a row-major matrix merges its pending insertions first.
    void AddColumns(int32_t n);
    // Room for n major vectors.
    void ReserveMajor(int32_t n);
    // Room for n rows of a row-major matrix (merges in either orientation).
    void ReserveRows(int32_t n);
    void AppendColumn(int32_t length, const int32_t* rows, const double* values, bool merge);
    void AppendRow(int32_t length, const int32_t* columns, const double* values, bool merge);
    void AppendRows(int32_t n, const int64_t* starts, const int32_t* columns, const double* values, bool merge);

    // ---- Deleting rows and columns ----------------------------------------

    // Survivors are renumbered consecutively and keep their order; lists hold
    // distinct valid numbers in any order.
    void DeleteRows(int32_t n, const int32_t* list);
    void DeleteLastRows(int32_t n);
    void DeleteColumns(int32_t n, const int32_t* list);
    void DeleteLastColumns(int32_t n);
    void DeleteLastMajor(int32_t n);
    void DeleteMajorList(int32_t n, const int32_t* list);
    void DeleteLastMinor(int32_t n);
    void DeleteMinorList(int32_t n, const int32_t* list);

    // ---- Replacing rows and columns ----------------------------------------

    // The vector loses its stored and pending entries and takes the given
    // nonzero ones: those that fit its slot are stored, the rest pending.
    // Indices must lie in [0, vecdim_) (VnlRetPosBug otherwise).
    void SetColumn(int32_t j, int32_t length, const int32_t* rows, const double* values, bool merge);
    void SetRow(int32_t i, int32_t length, const int32_t* columns, const double* values, bool merge);
    // The listed vectors, the k-th from starts[k], of length lengths[k] (or
    // starts[k + 1] - starts[k] without lengths).
    void SetColumns(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* rows,
                    const double* values, const int32_t* lengths, bool merge);
    void SetRows(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* columns,
                 const double* values, bool merge);
    void ReplaceMajor(int32_t j, int32_t length, const int32_t* indices, const double* values, bool merge);
    void ReplaceMajors(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* indices,
                       const double* values, const int32_t* lengths, bool merge);
    // Writes the nonzero entries into vector j's slot until it is full;
    // returns the number of input entries walked.
    int32_t RewriteMajorInPlace(int32_t j, int32_t length, const int32_t* indices, const double* values);

    // ---- Coefficients and flushing -------------------------------------------

    // Sets a(i, j): deferred as a pending insertion, or written at once
    // (dropping the position's pending insertions). A position outside the
    // matrix is VnlRetPosBug on both paths.
    void SetCoefficient(int32_t i, int32_t j, double x, bool deferred);
    // Internal: writes a(i, j) into the storage; a 0 removes the entry unless
    // keepZero. A new entry goes in ascending index order.
    void StoreCoefficient(int32_t i, int32_t j, double x, bool keepZero);
    // The effective value of a(i, j); nothing is merged.
    double GetCoefficient(int32_t i, int32_t j) const;
    // Merges all pending insertions, then the stored entry count.
    int64_t GetNumNonzeros();
    // Merges all pending insertions into freshly laid-out storage.
    void FlushPending();
    // Internal: keeps only the newest pending insertion of each position.
    void SweepPending();
    // Merges, then frees the cache's node pool.
    void ReleaseCache();
    // Internal: capacities of at least v vectors and n entries, exactly.
    void Reserve(int32_t v, int64_t n);
    void ReserveEntries(int64_t n) { Reserve(maxvec_, n); }
    // Merges, then sizes the node pool for a fifth of n and the storage for n.
    void ReserveNonzeros(int64_t n);

    // ---- Vector extraction and orientation on demand -------------------------

    // Column j (row i) with its pending insertions applied, into caller arrays
    // with room for its stored entries and pending insertions; the matrix is
    // switched to column-major (row-major) first.
    void GetColumn(int32_t j, int32_t& length, int32_t* rows, double* values);
    void GetRow(int32_t i, int32_t& length, int32_t* columns, double* values);
    // Internal: major vector j with its pending insertions applied.
    void GetMajorVector(int32_t j, int32_t& length, int32_t* indices, double* values);
    // The entry count after merging everything, in the needed orientation.
    int32_t GetColumnLength(int32_t j);
    int32_t GetRowLength(int32_t i);
    void MakeColumnMajor();
    void MakeRowMajor();

    // ---- Sorting, shuffling and parallel columns ----------------------------

    // Sorts the stored entries of the listed major vectors (all with a null
    // list) by minor index; vectors already in order are not touched.
    void SortVectors(int32_t n, const int32_t* list);
    void SortVector(int32_t j, MemVector<IdxPair<double>>& buffer);
    // Permutes the stored entries of every major vector at random (the
    // environment's generator).
    void ShuffleVectors();
    // Groups of candidate columns equal, or equal up to sign, on the listed
    // rows (single-entry columns grouped by their row): group g is
    // members[starts[g]] to members[starts[g + 1] - 1], its first member the
    // reference with factor 1, every other member m with reference = factor
    // x m on those rows.
    void FindParallelColumns(int32_t nCand, const int32_t* cand, int32_t nRows, const int32_t* rows,
                             int32_t& count, int32_t* starts, int32_t* members, double* factors);
    void FindParallelVectors(int32_t nCand, const int32_t* cand, int32_t nMinor, const int32_t* minor,
                             int32_t& count, int32_t* starts, int32_t* members, double* factors);

private:
    // The cache check of the public operations.
    void checkCache() const {
        if (cache_.GetNumVectors() != vecnum_) ThrowInternalError();
    }
    // Room of a vector of n entries by the slot rule.
    int32_t slotRoom(int32_t n) const;
    // Room of an appended vector of n entries (vecextra_ always added).
    int32_t appendRoom(int32_t n) const;
    int32_t vectorCapacity(int64_t v) const;
    int64_t entryCapacity(int64_t e) const;
    // Lays begins out by the slot rule for vectors needing the given room.
    void layoutSlots(int64_t* begins, const int32_t* needs, int32_t n) const;
    // Takes the new starts and lengths (given back on failure), copies every
    // vector's entries to its new start in new entry arrays and installs them.
    void installLayout(int64_t* begins, int32_t* sizes, int32_t newMaxvec, int64_t newMaxnz, bool keepCache);
    // Gives the four arrays back without failing (destructor, failed build).
    void releaseArrays() noexcept;
    // Major and minor index of a position (row, col).
    void locate(int32_t row, int32_t col, int32_t& major, int32_t& minor) const {
        major = colwise_ ? col : row;
        minor = colwise_ ? row : col;
    }

    // Merges repeated indices of a vector into the scratch vectors; returns
    // whether any index repeated (the input is then replaced by the scratch
    // vectors). The marks cover `bound` indices; an index outside is
    // VnlRetPosBug.
    bool mergeRepeats(int32_t length, const int32_t* indices, const double* values, int32_t bound,
                      int32_t& mergedLength);
    // Sizes the scratch vectors of the sweep (and of merging when work) to
    // at least n; new marks are 0.
    void sizeWork(int64_t n, bool work);

    MemManager& memory() const;
    int64_t* allocBegins(int64_t n) const;
    // New start and length tables for v vectors (both or neither).
    void allocTables(int32_t v, int64_t*& begins, int32_t*& sizes) const;
    // Counts the stored entries per minor index into counts (vecdim_ entries).
    void countMinorEntries(int32_t* counts) const;
    template <class T>
    T* allocArray(int64_t n, int32_t line) const;
    template <class T>
    void freeArray(T*& p, int32_t line) const;

    void appendRowsColumnMajor(const Matrix& other);
    void appendRowsRowMajor(const Matrix& other);
    void deleteMajorList(int32_t n, const int32_t* sorted);
    void resetMajorSide();
    void resetMinorSide();
    // Drops the entries whose mapped minor index is negative and renumbers
    // the others, keeping their order.
    template <class Map>
    void renumberMinor(Map&& map);
    void replaceList(int32_t n, const int32_t* list, const int64_t* starts, const int32_t* indices,
                     const double* values, const int32_t* lengths, bool merge);
    // An empty matrix; with reserveCache false its cache is unreserved, for
    // a matrix that takes another's cache before any insertion.
    Matrix(Env* env, MemModule module, bool reserveCache);
    // Whether this matrix's cache, still at the capacities of a new one, is
    // emptied and kept rather than exchanged for a new matrix's.
    bool keepsCache() const { return cache_.HasInitialCapacities(); }
    // Empties this matrix's cache and gives it to fresh, a matrix made with
    // an unreserved cache, so that exchanging the contents with fresh hands
    // it back.
    void lendEmptiedCache(Matrix& fresh);
    // SetColumn (columns) or SetRow.
    void setVector(bool columns, int32_t j, int32_t length, const int32_t* indices, const double* values,
                   bool merge);
    // Pending insertions above which the replacing operations merge.
    int64_t pendingThreshold() const;

    Env* env_;
    bool colwise_ = true;
    int32_t vecnum_ = 0;
    int32_t maxvec_ = 0;
    int32_t vecdim_ = 0;
    double totalspare_ = 0.15;
    int64_t nz_ = 0;
    int64_t maxnz_ = 0;
    double vecspare_ = 0.15;
    int32_t vecextra_ = 0;
    int64_t* begin_ = nullptr;
    int32_t* size_ = nullptr;
    int32_t* idx_ = nullptr;
    double* val_ = nullptr;
    MemModule module_;
    MatrixCache cache_;
    MemVector<int32_t> workidx_;
    MemVector<int32_t> worklist_;
    MemVector<double> workval_;
    std::vector<int32_t, MemStlZero<int32_t>> workmark_;
};

template <class T>
T* Matrix::allocArray(int64_t n, int32_t line) const {
    if (n < 0) ThrowInternalError();
    return memory().template Allocate<T>(static_cast<uint64_t>(n), kFile, line, module_);
}

template <class T>
void Matrix::freeArray(T*& p, int32_t line) const {
    T* array = p;
    p = nullptr;
    memory().Deallocate(array, kFile, line, module_);
}

}  // namespace mipsolver
