// Storage and construction of the sparse matrix: the constructors, the slot
// rule and capacities, and the storage primitives the other operations build on.
#include "matrix/Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

// Keeps each vector, a column if colwise_ is set and a row otherwise, in a slot of idx_ and val_
// that runs from begin_[k] to begin_[k + 1], with its first size_[k] places in use.
// begin_[vecnum_] ends the last slot and starts the free room, which reaches up to maxnz_.
// Appending writes into that room when it suffices; otherwise RegrowMajor computes larger tables
// and installLayout moves the entries across. vecnum_ is raised after the data is in place,
// because regrowing reads it as the old count. Merging shares work arrays whose marks must be zero
// between calls.
MemManager& Matrix::memory() const { return env_->GetMemory()->Manager(); }

int64_t* Matrix::allocBegins(int64_t n) const { return allocArray<int64_t>(n, 100); }

// Gives both tables or neither. begins gets one entry more than sizes, because the end of the last
// slot is stored too.
void Matrix::allocTables(int32_t v, int64_t*& begins, int32_t*& sizes) const {
    begins = allocBegins(int64_t{v} + 1);
    try {
        sizes = allocArray<int32_t>(v, 101);
    } catch (...) {
        // The caller sees only the exception, so the first table has to be given back here. The
        // number passed matches the one used in allocBegins.
        memory().Deallocate(begins, kFile, 100, module_);
        throw;
    }
}

// With a zero ratio the slot is exactly n and vecextra_ is ignored. With vecspare_ 0.25 and
// vecextra_ 2, a length of 10 gives ceil(12.5) + 2 = 15.
int32_t Matrix::slotRoom(int32_t n) const {
    if (vecspare_ == 0.0) return n;
    return static_cast<int32_t>(std::ceil(n * (1.0 + vecspare_))) + vecextra_;
}

// Unlike slotRoom, adds vecextra_ even at a zero ratio: length 10 with vecspare_ 0 and vecextra_ 2
// gives 12 here and 10 there. The result can therefore exceed what a regrow laid out, and
// AppendMajor cuts it at maxnz_.
int32_t Matrix::appendRoom(int32_t n) const {
    return static_cast<int32_t>(std::ceil((1.0 + vecspare_) * n)) + vecextra_;
}

// Rounds up, so a positive totalspare_ leaves at least one spare vector for a nonempty matrix: 5
// vectors at 0.5 give ceil(7.5) = 8. Zero vectors give zero, which callers handle as a separate
// case.
int32_t Matrix::vectorCapacity(int64_t v) const {
    return static_cast<int32_t>(std::ceil((1.0 + totalspare_) * static_cast<double>(v)));
}

int64_t Matrix::entryCapacity(int64_t e) const {
    return static_cast<int64_t>(std::ceil((1.0 + totalspare_) * static_cast<double>(e)));
}

// Writes n + 1 starts, so begins must have room for them. Needs of 3, 0 and 2 with no spare ratio
// give 0, 3, 3, 5; the last value is where the free room starts.
void Matrix::layoutSlots(int64_t* begins, const int32_t* needs, int32_t n) const {
    begins[0] = 0;
    for (int32_t k = 0; k < n; ++k) begins[k + 1] = begins[k] + slotRoom(needs[k]);
}

// The arrays only grow here, so sizes from earlier, larger calls are kept. New marks are zero, but
// old ones keep their value, so each user must clear the marks it set. The index and value buffers
// are sized only when work is true.
void Matrix::sizeWork(int64_t n, bool work) {
    const size_t size = static_cast<size_t>(std::max<int64_t>(n, 0));
    if (worklist_.size() < size) worklist_.resize(size);
    if (workmark_.size() < size) workmark_.resize(size, 0);
    if (work) {
        if (workidx_.size() < size) workidx_.resize(size);
        if (workval_.size() < size) workval_.resize(size);
    }
}

// ---- Construction --------------------------------------------------------

Matrix::Matrix(Env* env, MemModule module) : Matrix(env, module, true) {}

Matrix::Matrix(Env* env, MemModule module, bool reserveCache)
    : env_(env),
      module_(module),
      cache_(env, MemModuleMatrix, reserveCache),
      workidx_(MemStl<int32_t>(&env->GetMemory()->Manager(), module)),
      worklist_(MemStl<int32_t>(&env->GetMemory()->Manager(), module)),
      workval_(MemStl<double>(&env->GetMemory()->Manager(), module)),
      workmark_(MemStlZero<int32_t>(&env->GetMemory()->Manager(), module)) {
    Guarded([&] {
        // Even an empty matrix has one start, so begin_[vecnum_] can be read with no vectors
        // present, as the copy constructor does.
        begin_ = allocBegins(1);
        begin_[0] = 0;
    });
}

Matrix::Matrix(const Matrix& s) : Matrix(s.env_, s.module_) {
    try {
        // The delegated constructor has already made a one-entry table; it is given back before a
        // table of the right size replaces it.
        freeArray(begin_, 100);
        // nz_ counts used entries and begin_[vecnum_] counts slot places, so they are equal when
        // no slot has slack. Lengths 3 and 2 with slots ending at 5 are compact; ending at 7 they
        // are not.
        const bool compact = s.nz_ >= s.begin_[s.vecnum_];
        if (compact && s.totalspare_ == 0.0) {
            // Exact copy: no spare room anywhere, both ratios 0.
            colwise_ = s.colwise_;
            vecnum_ = s.vecnum_;
            vecdim_ = s.vecdim_;
            nz_ = s.begin_[s.vecnum_];
            vecspare_ = 0.0;
            totalspare_ = 0.0;
            maxvec_ = vecnum_;
            if (vecnum_ <= 0) {
                begin_ = allocBegins(1);
                begin_[0] = 0;
            } else {
                size_ = allocArray<int32_t>(vecnum_, 101);
                begin_ = allocBegins(int64_t{vecnum_} + 1);
                begin_[0] = 0;
                for (int32_t k = 0; k < vecnum_; ++k) {
                    begin_[k + 1] = s.begin_[k + 1];
                    // Without slack a length is the distance between neighbouring starts, so the
                    // source's size_ is not needed.
                    size_[k] = static_cast<int32_t>(s.begin_[k + 1] - s.begin_[k]);
                }
            }
            maxnz_ = begin_[vecnum_];
            if (maxnz_ > 0) {
                idx_ = allocArray<int32_t>(maxnz_, 102);
                val_ = allocArray<double>(maxnz_, 103);
                std::memcpy(idx_, s.idx_, static_cast<size_t>(maxnz_) * sizeof(int32_t));
                std::memcpy(val_, s.val_, static_cast<size_t>(maxnz_) * sizeof(double));
            }
            return;
        }
        // Copy with room: the source's slots, the source's spare settings.
        colwise_ = s.colwise_;
        vecnum_ = s.vecnum_;
        vecdim_ = s.vecdim_;
        nz_ = s.nz_;
        vecspare_ = s.vecspare_;
        totalspare_ = s.totalspare_;
        maxvec_ = vectorCapacity(vecnum_);
        if (maxvec_ <= 0) {
            begin_ = allocBegins(1);
            begin_[0] = 0;
            maxnz_ = 0;
            return;
        }
        size_ = allocArray<int32_t>(maxvec_, 101);
        begin_ = allocBegins(int64_t{maxvec_} + 1);
        std::copy(s.size_, s.size_ + vecnum_, size_);
        std::copy(s.begin_, s.begin_ + vecnum_ + 1, begin_);
        // The starts are taken over unchanged, so the slack inside slots survives, and totalspare_
        // adds room behind the last one. Slots ending at 7 with a ratio of 0.5 give ceil(10.5) =
        // 11 places.
        maxnz_ = entryCapacity(begin_[vecnum_]);
        if (maxnz_ <= 0) return;
        idx_ = allocArray<int32_t>(maxnz_, 102);
        val_ = allocArray<double>(maxnz_, 103);
        // Copies the used part of each slot and leaves the slack unset. The target is new storage,
        // so the backward order has no effect on the result.
        for (int32_t k = vecnum_ - 1; k >= 0; --k) {
            std::copy(s.idx_ + s.begin_[k], s.idx_ + s.begin_[k] + s.size_[k], idx_ + begin_[k]);
            std::copy(s.val_ + s.begin_[k], s.val_ + s.begin_[k] + s.size_[k], val_ + begin_[k]);
        }
    } catch (...) {
        // The delegated constructor has completed, so a throw from this body also runs the
        // destructor. releaseArrays sets the pointers to null, which keeps that second call from
        // releasing the same blocks again.
        releaseArrays();
        RaiseGuarded();
    }
}

// Extracts the listed rows and columns, in list order, in the source's orientation. A null list
// stands for the first nrows rows or ncols columns. The spare settings come from the arguments,
// not from the source.
Matrix::Matrix(const Matrix& s, int32_t nrows, const int32_t* rows, int32_t ncols, const int32_t* cols,
               double vecspare, int32_t vecextra)
    : Matrix(s.env_, s.module_) {
    try {
        freeArray(begin_, 100);
        vecspare_ = vecspare;
        vecextra_ = vecextra;
        if (nrows <= 0 || ncols <= 0) {
            // No entries: a column-major matrix of empty columns, whatever the
            // source's orientation. A negative count means none.
            vecdim_ = std::max(nrows, 0);
            vecnum_ = maxvec_ = std::max(ncols, 0);
            begin_ = allocBegins(int64_t{vecnum_} + 1);
            std::fill(begin_, begin_ + vecnum_ + 1, 0);
            if (vecnum_ > 0) {
                size_ = allocArray<int32_t>(vecnum_, 101);
                std::fill(size_, size_ + vecnum_, 0);
            }
            return;
        }
        if (s.vecnum_ <= 0 || s.vecdim_ <= 0) ThrowInternalError();

        // The minor list indexes the source's vectors' entries, the major list
        // its vectors.
        colwise_ = s.colwise_;
        const int32_t nMinor = colwise_ ? nrows : ncols;
        const int32_t* minor = colwise_ ? rows : cols;
        const int32_t nMajor = colwise_ ? ncols : nrows;
        const int32_t* major = colwise_ ? cols : rows;
        vecdim_ = nMinor;
        vecnum_ = maxvec_ = nMajor;

        // Maps a source minor index to its position in the new matrix, or -1 if it is dropped. The
        // list 4, 1 gives map[4] = 0 and map[1] = 1.
        SmartArray<int32_t> map(*env_, module_, static_cast<uint64_t>(s.vecdim_), kFile, 104);
        std::fill(map.Get(), map.Get() + s.vecdim_, -1);
        for (int32_t p = 0; p < nMinor; ++p) {
            const int32_t i = minor ? minor[p] : p;
            // A mapped index is already taken, so a repeat in the minor list is an error. The
            // major list has no such test, and a vector named twice is copied twice.
            if (i < 0 || i >= s.vecdim_ || map[i] >= 0) ThrowInternalError();
            map[i] = p;
        }
        // Counts the surviving entries first, so that the arrays can be allocated once at their
        // final size.
        int64_t total = 0;
        for (int32_t k = 0; k < nMajor; ++k) {
            const int32_t m = major ? major[k] : k;
            if (m < 0 || m >= s.vecnum_) ThrowInternalError();
            for (int64_t p = s.begin_[m]; p < s.begin_[m] + s.size_[m]; ++p)
                if (map[s.idx_[p]] >= 0) ++total;
        }
        nz_ = total;
        // The estimate adds one place per vector because each slot rounds up on its own. Lengths 3
        // and 1 with vecspare_ 0.5 and vecextra_ 1 need slots of 6 and 3, so 9 places, and the
        // estimate is 6 + 2 + 2 = 10.
        const bool spare = vecspare_ != 0.0 || vecextra_ != 0;
        if (spare)
            maxnz_ = static_cast<int64_t>((1.0 + vecspare_) * static_cast<double>(nz_) +
                                          static_cast<double>(int64_t{vecextra_} * vecnum_) + vecnum_);
        else
            maxnz_ = nz_;
        maxnz_ = std::max<int64_t>(maxnz_, 1);

        begin_ = allocBegins(int64_t{vecnum_} + 1);
        begin_[0] = 0;
        idx_ = allocArray<int32_t>(maxnz_, 102);
        val_ = allocArray<double>(maxnz_, 103);
        size_ = allocArray<int32_t>(vecnum_, 101);
        for (int32_t k = 0; k < vecnum_; ++k) {
            const int32_t m = major ? major[k] : k;
            int64_t q = begin_[k];
            for (int64_t p = s.begin_[m]; p < s.begin_[m] + s.size_[m]; ++p) {
                // Entries keep the source's order within a vector. The renumbered indices need not
                // be ascending, since the minor list may be in any order.
                const int32_t mapped = map[s.idx_[p]];
                if (mapped < 0) continue;
                idx_[q] = mapped;
                val_[q] = s.val_[p];
                ++q;
            }
            const int32_t length = static_cast<int32_t>(q - begin_[k]);
            // Unlike slotRoom, this applies vecextra_ at a zero ratio too, matching the test that
            // set spare.
            const int64_t slot =
                spare ? length + static_cast<int64_t>(std::ceil(length * vecspare_)) + vecextra_ : length;
            begin_[k + 1] = begin_[k] + slot;
            if (begin_[k + 1] > maxnz_) ThrowInternalError();
            size_[k] = length;
        }
    } catch (...) {
        releaseArrays();
        RaiseGuarded();
    }
}

Matrix::~Matrix() { releaseArrays(); }

// Passes each array the same number it was allocated with. An exception must not leave a noexcept
// function, since that would end the program, so it is caught here and the pointers are nulled
// either way.
void Matrix::releaseArrays() noexcept {
    MemManager& mm = memory();
    try {
        mm.Deallocate(begin_, kFile, 100, module_);
        mm.Deallocate(size_, kFile, 101, module_);
        mm.Deallocate(idx_, kFile, 102, module_);
        mm.Deallocate(val_, kFile, 103, module_);
    } catch (...) {
    }
    begin_ = nullptr;
    size_ = nullptr;
    idx_ = nullptr;
    val_ = nullptr;
}

// Replaces the contents with a copy laid out by this matrix's own spare settings. The inputs must
// not point into this matrix, because its arrays are released before the inputs are fully read. nz
// is stored as given and must equal the sum of the lengths, which the compact test in the copy
// constructor relies on.
void Matrix::MakeCopyEq(bool colwise, int32_t vecdim, int32_t vecnum, int64_t nz, const double* values,
                        const int32_t* indices, const int64_t* begins, const int32_t* lengths) {
    Guarded([&] {
        colwise_ = colwise;
        vecdim_ = vecdim;
        vecnum_ = vecnum;
        nz_ = nz;
        maxvec_ = vectorCapacity(vecnum);
        if (maxvec_ <= 0) {
            freeArray(begin_, 100);
            begin_ = allocBegins(1);
            begin_[0] = 0;
            maxnz_ = 0;
            return;
        }
        freeArray(size_, 101);
        size_ = allocArray<int32_t>(maxvec_, 101);
        // Without lengths, begins must hold vecnum + 1 starts and the input must have no gaps.
        // With lengths, vecnum starts are enough and gaps are skipped.
        for (int32_t k = 0; k < vecnum; ++k)
            size_[k] = lengths ? lengths[k] : static_cast<int32_t>(begins[k + 1] - begins[k]);
        freeArray(begin_, 100);
        begin_ = allocBegins(int64_t{maxvec_} + 1);
        layoutSlots(begin_, size_, vecnum);
        maxnz_ = entryCapacity(begin_[vecnum]);
        if (maxnz_ <= 0) return;
        freeArray(idx_, 102);
        freeArray(val_, 103);
        idx_ = allocArray<int32_t>(maxnz_, 102);
        val_ = allocArray<double>(maxnz_, 103);
        // Checks that the last vector fits before anything is written; the slots before it end no
        // later than its start.
        if (vecnum > 0 && maxnz_ < begin_[vecnum - 1] + size_[vecnum - 1]) ThrowInternalError();
        for (int32_t k = vecnum - 1; k >= 0; --k) {
            std::copy(indices + begins[k], indices + begins[k] + size_[k], idx_ + begin_[k]);
            std::copy(values + begins[k], values + begins[k] + size_[k], val_ + begin_[k]);
        }
    });
}

// ---- Storage primitives ----------------------------------------------------

void Matrix::ReleaseStorage(bool keepCache) {
    Guarded([&] {
        freeArray(begin_, 100);
        freeArray(size_, 101);
        freeArray(idx_, 102);
        freeArray(val_, 103);
        if (!keepCache) {
            cache_.Reset();
            cache_.Resize(0);
        }
    });
}

// Installs a new layout: the old entries are copied to the new starts, the old
// arrays given back last, so the peak is the old plus the new storage.
void Matrix::installLayout(int64_t* begins, int32_t* sizes, int32_t newMaxvec, int64_t newMaxnz, bool keepCache) {
    int32_t* idx = nullptr;
    double* val = nullptr;
    try {
        idx = allocArray<int32_t>(newMaxnz, 102);
        val = allocArray<double>(newMaxnz, 103);
    } catch (...) {
        MemManager& mm = memory();
        mm.Deallocate(idx, kFile, 102, module_);
        mm.Deallocate(begins, kFile, 100, module_);
        mm.Deallocate(sizes, kFile, 101, module_);
        throw;
    }
    for (int32_t k = 0; k < vecnum_; ++k) {
        std::copy(idx_ + begin_[k], idx_ + begin_[k] + size_[k], idx + begins[k]);
        std::copy(val_ + begin_[k], val_ + begin_[k] + size_[k], val + begins[k]);
    }
    // Has to follow the copy loop, which still reads the old arrays.
    ReleaseStorage(keepCache);
    begin_ = begins;
    size_ = sizes;
    idx_ = idx;
    val_ = val;
    maxvec_ = newMaxvec;
    maxnz_ = newMaxnz;
}

// Makes slots for k further vectors and records their lengths, but writes no entries for them and
// leaves vecnum_ alone. The caller fills the slots and then raises the count. Capacities never
// shrink: with 3 vectors, k = 2 and totalspare_ 0.5, the new one is the larger of maxvec_ and 8.
void Matrix::RegrowMajor(int32_t k, const int32_t* lengths, bool keepCache) {
    Guarded([&] {
        const int32_t total = vecnum_ + k;
        const int32_t newMaxvec = std::max(maxvec_, vectorCapacity(total));
        int64_t* begins;
        int32_t* sizes;
        allocTables(newMaxvec, begins, sizes);
        if (vecnum_ > 0) std::copy(size_, size_ + vecnum_, sizes);
        std::copy(lengths, lengths + k, sizes + vecnum_);
        layoutSlots(begins, sizes, total);
        installLayout(begins, sizes, newMaxvec, std::max(maxnz_, entryCapacity(begins[total])), keepCache);
    });
}

// Widens existing slots so that vector k can take more[k] further entries. With no spare ratio,
// length 3 and more 2 give a slot of 5 whose recorded length is still 3.
void Matrix::RegrowVectors(const int32_t* more) {
    Guarded([&] {
        const int32_t newMaxvec = std::max(maxvec_, vectorCapacity(vecnum_));
        int64_t* begins;
        int32_t* sizes;
        allocTables(newMaxvec, begins, sizes);
        // The layout's needs are the grown lengths; the lengths stay.
        for (int32_t k = 0; k < vecnum_; ++k) sizes[k] = size_[k] + more[k];
        layoutSlots(begins, sizes, vecnum_);
        // sizes held the grown lengths for layoutSlots; the true lengths must be back before the
        // table becomes size_.
        if (vecnum_ > 0) std::copy(size_, size_ + vecnum_, sizes);
        installLayout(begins, sizes, newMaxvec, std::max(maxnz_, entryCapacity(begins[vecnum_])), true);
    });
}

// env_ and the work arrays stay with their objects. Arrays are later released through the holder's
// env_, so both matrices must use the same memory manager. module_ travels with the arrays because
// it is passed again on release.
void Matrix::SwapContents(Matrix& other) {
    if (&other == this) return;
    std::swap(module_, other.module_);
    std::swap(colwise_, other.colwise_);
    std::swap(vecspare_, other.vecspare_);
    std::swap(vecextra_, other.vecextra_);
    std::swap(totalspare_, other.totalspare_);
    std::swap(idx_, other.idx_);
    std::swap(val_, other.val_);
    std::swap(begin_, other.begin_);
    std::swap(size_, other.size_);
    std::swap(vecnum_, other.vecnum_);
    std::swap(vecdim_, other.vecdim_);
    std::swap(nz_, other.nz_);
    std::swap(maxvec_, other.maxvec_);
    std::swap(maxnz_, other.maxnz_);
    cache_.Swap(other.cache_);
}

// Hands the emptied cache to fresh and takes fresh's in exchange. A later SwapContents between the
// two exchanges the caches again, which brings the emptied one back.
void Matrix::lendEmptiedCache(Matrix& fresh) {
    cache_.Reset();
    cache_.Resize(0);
    cache_.Swap(fresh.cache_);
}

// A negative count keeps that dimension, and a smaller one is an error. For a column-wise 3 by 2
// matrix, a request for 5 by 4 sets vecdim_ to 5 and adds k = 2 empty columns. The minor dimension
// needs no storage.
void Matrix::ExtendDimensions(int32_t rows, int32_t columns, bool keepPending) {
    Guarded([&] {
        const int32_t newRows = rows < 0 ? GetNumRows() : rows;
        const int32_t newCols = columns < 0 ? GetNumCols() : columns;
        if (newRows < GetNumRows() || newCols < GetNumCols()) ThrowInternalError();
        vecdim_ = colwise_ ? newRows : newCols;
        const int32_t k = (colwise_ ? newCols : newRows) - vecnum_;
        if (k < 1) return;
        if (maxvec_ >= vecnum_ + k) {
            // Empty slots at the start of the free room, which stays put.
            for (int32_t v = vecnum_; v < vecnum_ + k; ++v) {
                size_[v] = 0;
                begin_[v + 1] = begin_[vecnum_];
            }
        } else {
            SmartArray<int32_t> zeros(*env_, module_, static_cast<uint64_t>(k), kFile, 105);
            RegrowMajor(k, zeros.Get(), keepPending);
        }
        vecnum_ += k;
    });
}

// Returns false when no index repeats, leaving mergedLength unset and the caller's arrays valid.
// Otherwise the merged vector is in workidx_ and workval_, so the input must not lie there.
// Indices 4, 2, 4 with values 1, 2, 3 become 4, 2 with values 3, 2.
bool Matrix::mergeRepeats(int32_t length, const int32_t* indices, const double* values, int32_t bound,
                          int32_t& mergedLength) {
    sizeWork(bound, false);
    int32_t* marks = workmark_.data();
    bool repeated = false;
    int32_t scanned = 0;
    for (; scanned < length; ++scanned) {
        const int32_t i = indices[scanned];
        if (i < 0 || i >= bound) {
            // The marks set so far are cleared before throwing, or a later call would take them
            // for repeats.
            for (int32_t p = 0; p < scanned; ++p) marks[indices[p]] = 0;
            ThrowInternalError();
        }
        if (marks[i] != 0) {
            repeated = true;
            break;
        }
        marks[i] = 1;
    }
    // Clears through the index list rather than the whole array, so the cost follows the vector's
    // length and not bound.
    for (int32_t p = 0; p < scanned; ++p) marks[indices[p]] = 0;
    if (!repeated) return false;

    // Every index once, at its first place, with its last value; the mark
    // holds the merged position plus one.
    for (int32_t p = 0; p < length; ++p)
        if (indices[p] < 0 || indices[p] >= bound) ThrowInternalError();
    sizeWork(std::max(bound, length), true);
    // Resizing may have moved the marks, so the pointer is fetched again.
    marks = workmark_.data();
    int32_t m = 0;
    for (int32_t p = 0; p < length; ++p) {
        const int32_t i = indices[p];
        if (marks[i] == 0) {
            workidx_[m] = i;
            workval_[m] = values[p];
            // Storing the position plus one leaves zero free to mean unseen. In the example
            // marks[4] becomes 1, and the second 4 overwrites workval_[0].
            marks[i] = ++m;
        } else {
            workval_[marks[i] - 1] = values[p];
        }
    }
    for (int32_t p = 0; p < m; ++p) marks[workidx_[p]] = 0;
    mergedLength = m;
    return true;
}

void Matrix::AppendMajor(int32_t length, const int32_t* indices, const double* values, bool merge) {
    Guarded([&] {
        // Room is checked for the unmerged length, which is never less than the merged one. A
        // regrow releases the old arrays, so the input must not point into them.
        if (vecnum_ == maxvec_ || maxnz_ - begin_[vecnum_] < length) RegrowMajor(1, &length, true);
        int32_t L = length;
        if (merge) {
            // Appending may raise vecdim_, so the marks cover every index given.
            int32_t bound = vecdim_;
            for (int32_t p = 0; p < length; ++p) bound = std::max(bound, indices[p] + 1);
            if (mergeRepeats(length, indices, values, bound, L)) {
                indices = workidx_.data();
                values = workval_.data();
            }
        }
        const int64_t start = begin_[vecnum_];
        size_[vecnum_] = L;
        std::copy(indices, indices + L, idx_ + start);
        std::copy(values, values + L, val_ + start);
        // The slot gets its spare room but may not pass the end of storage. With start 10, length
        // 4, room 7 and maxnz_ 15, it ends at 15 instead of 17.
        begin_[vecnum_ + 1] = std::min(start + appendRoom(L), maxnz_);
        // An empty vector has no largest index to read, and it leaves vecdim_ as it is.
        if (L > 0) vecdim_ = std::max(vecdim_, *std::max_element(indices, indices + L) + 1);
        ++vecnum_;
        nz_ += L;
    });
}

// Vector k is given by places starts[k] to starts[k + 1], so starts has n + 1 entries; starts[0]
// need not be zero.
void Matrix::AppendMajors(int32_t n, const int64_t* starts, const int32_t* indices, const double* values,
                          bool merge) {
    Guarded([&] {
        if (n <= 0) return;
        MemVector<int64_t> mergedStarts(MemStl<int64_t>(&memory(), module_));
        MemVector<int32_t> mergedIdx(MemStl<int32_t>(&memory(), module_));
        MemVector<double> mergedVal(MemStl<double>(&memory(), module_));
        const int64_t* st = starts;
        if (merge) {
            int32_t bound = vecdim_;
            for (int64_t p = starts[0]; p < starts[n]; ++p) bound = std::max(bound, indices[p] + 1);
            bool any = false;
            // This pass only looks for a first repeat and drops the merged result. Without one,
            // the caller's arrays are used directly and no copy is made.
            for (int32_t k = 0; k < n && !any; ++k) {
                int32_t merged;
                any = mergeRepeats(static_cast<int32_t>(starts[k + 1] - starts[k]), indices + starts[k],
                                   values + starts[k], bound, merged);
            }
            if (any) {
                mergedStarts.resize(static_cast<size_t>(n) + 1);
                mergedIdx.reserve(static_cast<size_t>(starts[n] - starts[0]));
                mergedVal.reserve(static_cast<size_t>(starts[n] - starts[0]));
                mergedStarts[0] = 0;
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t length = static_cast<int32_t>(starts[k + 1] - starts[k]);
                    int32_t merged;
                    if (mergeRepeats(length, indices + starts[k], values + starts[k], bound, merged)) {
                        // The next mergeRepeats call overwrites the work arrays, so each merged
                        // vector is saved before moving on.
                        mergedIdx.insert(mergedIdx.end(), workidx_.begin(), workidx_.begin() + merged);
                        mergedVal.insert(mergedVal.end(), workval_.begin(), workval_.begin() + merged);
                    } else {
                        mergedIdx.insert(mergedIdx.end(), indices + starts[k], indices + starts[k + 1]);
                        mergedVal.insert(mergedVal.end(), values + starts[k], values + starts[k + 1]);
                    }
                    mergedStarts[k + 1] = static_cast<int64_t>(mergedIdx.size());
                }
                st = mergedStarts.data();
                indices = mergedIdx.data();
                values = mergedVal.data();
            }
        }
        const int64_t total = st[n] - st[0];
        auto lengthOf = [&](int32_t k) { return static_cast<int32_t>(st[k + 1] - st[k]); };
        if (maxvec_ < vecnum_ + n || maxnz_ < begin_[vecnum_] + total) {
            SmartArray<int32_t> lengths(*env_, module_, static_cast<uint64_t>(n), kFile, 106);
            for (int32_t k = 0; k < n; ++k) lengths[k] = lengthOf(k);
            // Sets the lengths and starts of the new vectors, so the loop after it copies only
            // entries. Slots made this way get the slotRoom slack, unlike those packed into
            // existing free room.
            RegrowMajor(n, lengths.Get(), true);
            for (int32_t k = 0; k < n; ++k) {
                std::copy(indices + st[k], indices + st[k + 1], idx_ + begin_[vecnum_ + k]);
                std::copy(values + st[k], values + st[k + 1], val_ + begin_[vecnum_ + k]);
            }
        } else {
            // Packed into the free room, each with an empty slot.
            for (int32_t k = 0; k < n; ++k) {
                const int64_t start = begin_[vecnum_ + k];
                size_[vecnum_ + k] = lengthOf(k);
                std::copy(indices + st[k], indices + st[k + 1], idx_ + start);
                std::copy(values + st[k], values + st[k + 1], val_ + start);
                begin_[vecnum_ + k + 1] = start + lengthOf(k);
            }
        }
        // Must run before vecnum_ and nz_ only in the sense that all three describe the finished
        // append; total is tested because an empty range has no largest element.
        if (total > 0) vecdim_ = std::max(vecdim_, *std::max_element(indices + st[0], indices + st[n]) + 1);
        vecnum_ += n;
        nz_ += total;
    });
}

// Scans the vector from its start, so the cost grows with its length and no index order is
// assumed. A missing entry and a stored zero both give 0.0, and cache_ is not consulted.
double Matrix::GetStoredCoefficient(int32_t row, int32_t col) const {
    return Guarded([&] {
        int32_t major, minor;
        locate(row, col, major, minor);
        if (major < 0 || major >= vecnum_) ThrowInternalError();
        if (minor < 0 || minor >= vecdim_) ThrowInternalError();
        for (int64_t p = begin_[major]; p < begin_[major] + size_[major]; ++p)
            if (idx_[p] == minor) return val_[p];
        return 0.0;
    });
}

}  // namespace mipsolver
