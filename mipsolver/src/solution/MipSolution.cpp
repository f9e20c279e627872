/*
 * Holds the primal and dual values, status keys, basis head and ray of a solution, and keeps the
 * arrays in step with the row and column counts. kind_ tells whether the primal part, the dual
 * part or both are present. basisHead_ numbers the rows first and column j as numRows_ + j, so a
 * change in the row count shifts its column references. Deletion marks the listed indices, packs
 * the survivors and cuts the tail through the RemoveLast methods. Changing the dimensions clears
 * keyPartitionValid_ and rangeStatsValid_; BuildKeyPartition sets the former again.
 */
#include "solution/MipSolution.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> emptyArray(Env* env) {
    // The allocator is bound to this environment's memory manager, which is why arrays of
    // different solutions are exchanged by copying and not by swapping their storage.
    return MemVector<T>(MemStl<T>(&env->GetMemory()->Manager(), MemModuleSolutions));
}

// The trim rule: capacity beyond trunc(1.2 n) goes down to trunc(1.05 n).
template <class T>
void trim(MemVector<T>& a, int32_t n) {
    // For n = 100 a capacity above 120 drops to 105, while 110 is left alone. The gap between the
    // two factors keeps small size changes from reallocating over and over.
    shrinkOversizedVector(a, n, 1.2, 1.05);
}

// Empties an array and gives its storage back.
template <class T>
void release(MemVector<T>& a) {
    // The array must be empty first: with n = 0 the rule then allows no capacity at all.
    a.clear();
    trim(a, 0);
}

// The elements of source in target's own storage, of exactly that length.
template <class T>
void copyExact(MemVector<T>& target, const MemVector<T>& source) {
    // The temporary uses target's allocator, so the swap exchanges storage of the same manager. If
    // the allocation throws, target still has its old elements.
    MemVector<T>(source.begin(), source.end(), target.get_allocator()).swap(target);
}

// The elements of source in target's own storage: of exactly that length, or
// in the capacity target has when it is large enough.
template <class T>
void copyArray(MemVector<T>& target, const MemVector<T>& source, bool exact) {
    if (exact)
        copyExact(target, source);
    else
        target.assign(source.begin(), source.end());
}

}  // namespace

MipSolution::MipSolution(Env* env)
    : env_(env),
      ks_(emptyArray<int8_t>(env)),
      kx_(emptyArray<int8_t>(env)),
      basisHead_(emptyArray<int32_t>(env)),
      xb_(emptyArray<double>(env)),
      xs_(emptyArray<double>(env)),
      xx_(emptyArray<double>(env)),
      y_(emptyArray<double>(env)),
      ys_(emptyArray<double>(env)),
      rc_(emptyArray<double>(env)),
      rowRay_(emptyArray<double>(env)),
      colRay_(emptyArray<double>(env)),
      marks_(emptyArray<int32_t>(env)),
      keyPartition_(emptyArray<int32_t>(env)) {}

// Copies member by member, env_ included, so the new solution works with the environment of its
// source. Assignment differs: it goes through CopyFrom, which leaves env_ alone.
MipSolution::MipSolution(const MipSolution& other) = default;

MipSolution& MipSolution::operator=(const MipSolution& other) {
    if (&other != this) CopyFrom(other, true);
    return *this;
}

MipSolution::~MipSolution() = default;

// Single list of which arrays have row length and which have column length, restricted to the
// parts that are present. Resizing, trimming and packing go through it, so a new array of either
// length belongs here. marks_, keyPartition_ and the rays have other rules and are handled by the
// callers.
template <class RowOp, class ColOp>
void MipSolution::forEachPartArray(RowOp&& rowOp, ColOp&& colOp) {
    if (primalPart()) {
        rowOp(ks_);
        rowOp(basisHead_);
        rowOp(xb_);
        rowOp(xs_);
        colOp(kx_);
        colOp(xx_);
    }
    if (dualPart()) {
        rowOp(y_);
        rowOp(ys_);
        colOp(rc_);
    }
}

// The counts must already be up to date, since they set the target sizes.
void MipSolution::TrimCapacity() {
    Guarded([&] {
        forEachPartArray([this](auto& a) { trim(a, numRows_); }, [this](auto& a) { trim(a, numCols_); });
        trim(marks_, numRows_ + numCols_);
        // A cleared ray keeps its storage until here.
        trim(rowRay_, static_cast<int32_t>(rowRay_.size()));
        trim(colRay_, static_cast<int32_t>(colRay_.size()));
    });
}

// Appends n rows whose slacks are basic with value 0. The old numRows_ is needed until the end,
// both to tell column references from row references and as the first new position.
void MipSolution::AddRows(int32_t n) {
    Guarded([&] {
        const int32_t m = numRows_ + n;
        if (primalPart()) {
            // Column references of a defined basis head follow the new rows.
            if (defined_ && n > 0)
                for (int32_t p = 0; p < numRows_; ++p)
                    if (basisHead_[p] >= numRows_) basisHead_[p] += n;
            ks_.resize(m, VnlStaBa);
            basisHead_.resize(m);
            // New row i takes basis position i with its own slack, matching the basic key set
            // above.
            for (int32_t i = numRows_; i < m; ++i) basisHead_[i] = i;
            xb_.resize(m, 0.0);
            xs_.resize(m, 0.0);
        }
        if (dualPart()) {
            y_.resize(m, 0.0);
            ys_.resize(m, 0.0);
        }
        // New marks are 0, which no current stamp equals once nextStamp has run, so they count as
        // unmarked.
        marks_.resize(static_cast<size_t>(numRows_) + numCols_ + n, 0);
        numRows_ = m;
        keyPartitionValid_ = 0;
        rangeStatsValid_ = 0;
    });
}

// Columns come after the rows in the basis numbering, so appending some leaves the entries of
// basisHead_ valid and no shift is needed.
void MipSolution::AddColumns(int32_t n) {
    Guarded([&] {
        const int32_t m = numCols_ + n;
        if (primalPart()) {
            kx_.resize(m, VnlStaUn);
            xx_.resize(m, 0.0);
        }
        if (dualPart()) rc_.resize(m, 0.0);
        marks_.resize(static_cast<size_t>(numRows_) + m, 0);
        numCols_ = m;
        keyPartitionValid_ = 0;
        rangeStatsValid_ = 0;
    });
}

// Undoes the shift of AddRows: with 5 rows, column 1 is number 6 and becomes 4 when 2 rows go. The
// shift compares with the old numRows_, so it has to come before the count is reduced. n must not
// exceed the row count.
void MipSolution::RemoveLastRows(int32_t n) {
    Guarded([&] {
        if (primalPart() && defined_ && n > 0)
            for (int32_t p = 0; p < numRows_; ++p)
                if (basisHead_[p] >= numRows_) basisHead_[p] -= n;
        numRows_ -= n;
        forEachPartArray([this](auto& a) { a.resize(static_cast<size_t>(numRows_)); }, [](auto&) {});
        marks_.resize(static_cast<size_t>(numRows_) + numCols_);
        keyPartitionValid_ = 0;
        rangeStatsValid_ = 0;
        // Runs last because it trims to the reduced counts.
        TrimCapacity();
    });
}

void MipSolution::RemoveLastColumns(int32_t n) {
    Guarded([&] {
        numCols_ -= n;
        forEachPartArray([](auto&) {}, [this](auto& a) { a.resize(static_cast<size_t>(numCols_)); });
        marks_.resize(static_cast<size_t>(numRows_) + numCols_);
        keyPartitionValid_ = 0;
        rangeStatsValid_ = 0;
        TrimCapacity();
    });
}

// Raising the stamp unmarks everything at once without touching marks_. The array is refilled with
// 0 just before the stamp would reach the 32-bit limit, since an old mark could otherwise match a
// reused stamp.
void MipSolution::nextStamp() {
    if (markStamp_ >= 2147483646) {
        std::fill(marks_.begin(), marks_.end(), 0);
        markStamp_ = 0;
    }
    ++markStamp_;
}

// Marks the listed indices with the current stamp, each once; returns how
// many were marked and the smallest of them in first (limit when none).
int32_t MipSolution::markListed(int32_t count, const int32_t* list, int32_t limit, int32_t& first) {
    // A fresh stamp makes marks of earlier calls invalid. Rows and columns both use marks_ from
    // index 0, so one call must not mix them.
    nextStamp();
    first = limit;
    int32_t marked = 0;
    for (int32_t t = 0; t < count; ++t) {
        const int32_t r = list[t];
        // A duplicate is skipped, so the result can serve as the number of entries to cut: the
        // list 4, 2, 4 gives 2, with first equal to 2.
        if (marks_[r] == markStamp_) continue;
        marks_[r] = markStamp_;
        ++marked;
        first = std::min(first, r);
    }
    return marked;
}

// Moves the unmarked entries from first on down over the marked ones.
template <class T>
static void compactUnmarked(MemVector<T>& a, const MemVector<int32_t>& marks, int32_t stamp, int32_t first,
                            int32_t n) {
    // k counts the marked entries passed so far. With 6 entries and 2 and 4 marked, entry 3 moves
    // to 2 and entry 5 to 3; positions 4 and 5 keep stale values for the caller to cut off.
    int32_t k = 0;
    for (int32_t i = first; i < n; ++i) {
        if (marks[i] == stamp)
            ++k;
        else
            a[i - k] = a[i];
    }
}

// The list may be unsorted and hold duplicates, but its indices must lie in 0..numRows_ - 1, as
// they are used unchecked.
void MipSolution::DeleteRows(int32_t count, const int32_t* list) {
    Guarded([&] {
        int32_t first;
        const int32_t d = markListed(count, list, numRows_, first);
        if (d == 0) return;
        // All row arrays are packed with the same marks before anything shrinks, so they stay
        // aligned with one another. The resize has to follow, because it also changes marks_.
        forEachPartArray([&](auto& a) { compactUnmarked(a, marks_, markStamp_, first, numRows_); }, [](auto&) {});
        RemoveLastRows(d);
    });
}

// Same steps as DeleteRows on the column arrays; an empty list changes nothing.
void MipSolution::DeleteColumns(int32_t count, const int32_t* list) {
    Guarded([&] {
        int32_t first;
        const int32_t d = markListed(count, list, numCols_, first);
        if (d == 0) return;
        forEachPartArray([](auto&) {}, [&](auto& a) { compactUnmarked(a, marks_, markStamp_, first, numCols_); });
        RemoveLastColumns(d);
    });
}

// Brings the solution to 0 rows and 0 columns while kind_ stays. Without release the arrays keep
// their storage for the next fill.
void MipSolution::Clear(bool release) {
    Guarded([&] {
        numRows_ = 0;
        numCols_ = 0;
        for (auto* a : {&xb_, &xs_, &xx_, &y_, &ys_, &rc_}) a->clear();
        ks_.clear();
        kx_.clear();
        basisHead_.clear();
        keyPartition_.clear();
        marks_.clear();
        // marks_ is empty now and later grows with zeros, so the stamps can start over.
        markStamp_ = 0;
        keyPartitionValid_ = 0;
        rangeStatsValid_ = 0;
        defined_ = 0;
        status_ = VnlSolStatUnk;
        ClearRay();
        if (release) {
            // With both counts 0 the trim rule gives all the storage back,
            // whatever the kind.
            for (auto* a : {&xb_, &xs_, &xx_, &y_, &ys_, &rc_}) trim(*a, 0);
            trim(ks_, 0);
            trim(kx_, 0);
            trim(basisHead_, 0);
            trim(marks_, 0);
            ::mipsolver::release(rowRay_);
            ::mipsolver::release(colRay_);
        }
    });
}

// Unlike Clear, this keeps the row and column counts and the array lengths.
void MipSolution::Reset() {
    std::fill(ks_.begin(), ks_.end(), VnlStaUn);
    std::fill(kx_.begin(), kx_.end(), VnlStaUn);
    for (auto* a : {&xs_, &xx_, &y_, &ys_, &rc_}) std::fill(a->begin(), a->end(), 0.0);
    keyPartitionValid_ = 0;
    rangeStatsValid_ = 0;
    defined_ = 0;
    status_ = VnlSolStatUnk;
    ClearRay();
}

// With release the arrays get fresh storage of exact length or go through the trim rule; without
// it existing capacity is reused where it suffices. The environment stays that of this object.
void MipSolution::CopyFrom(const MipSolution& other, bool release) {
    if (&other == this) return;
    Guarded([&] {
        Clear(release);
        useCount_ = other.useCount_;
        idleCount_ = other.idleCount_;
        // Every array the counts size is copied, given back or refilled
        // below, so the counts are taken over without filling the arrays
        // with defaults first (after the clear no basis head needs shifting).
        numRows_ = other.numRows_;
        numCols_ = other.numCols_;
        copyArray(ks_, other.ks_, release);
        copyArray(kx_, other.kx_, release);
        copyArray(basisHead_, other.basisHead_, release);
        copyArray(xb_, other.xb_, release);
        // The contents come along, but Clear has set keyPartitionValid_ to 0 and it is not copied,
        // so the partition counts as stale until BuildKeyPartition runs.
        copyArray(keyPartition_, other.keyPartition_, release);
        // A ray consists of both halves at full length, as PrepareRay makes them; a half of
        // another length is an internal error. Without a ray, hasRay_ stays 0 from Clear.
        if (!other.rowRay_.empty() || !other.colRay_.empty()) {
            if (other.rowRay_.size() != static_cast<size_t>(numRows_) ||
                other.colRay_.size() != static_cast<size_t>(numCols_))
                ThrowInternalError();
            rowRay_.assign(other.rowRay_.begin(), other.rowRay_.end());
            colRay_.assign(other.colRay_.begin(), other.colRay_.end());
            hasRay_ = other.hasRay_;
        }
        if (other.kind_ == DualOnly) {
            // The parameter named release hides the function template, hence the qualified calls.
            for (auto* a : {&xs_, &xx_}) ::mipsolver::release(*a);
            ::mipsolver::release(ks_);
            ::mipsolver::release(kx_);
            ::mipsolver::release(basisHead_);
        } else {
            xs_.assign(other.xs_.begin(), other.xs_.end());
            xx_.assign(other.xx_.begin(), other.xx_.end());
            trim(xs_, numRows_);
            trim(xx_, numCols_);
        }
        if (other.kind_ != PrimalOnly) {
            y_.assign(other.y_.begin(), other.y_.end());
            ys_.assign(other.ys_.begin(), other.ys_.end());
            rc_.assign(other.rc_.begin(), other.rc_.end());
            trim(y_, numRows_);
            trim(ys_, numRows_);
            trim(rc_, numCols_);
        } else {
            for (auto* a : {&y_, &ys_, &rc_}) ::mipsolver::release(*a);
        }
        // Clear has set the stamp to 0 and the next marking raises it to 1, so none of these zeros
        // reads as marked.
        marks_.assign(static_cast<size_t>(numRows_) + numCols_, 0);
        defined_ = other.defined_;
        status_ = other.status_;
        kind_ = other.kind_;
    });
}

void MipSolution::Swap(MipSolution& other) {
    if (&other == this) return;
    Guarded([&] {
        // Through copies: each solution allocates from its own environment.
        auto exchange = [](auto& a, auto& b) {
            auto copyOfA = a;
            copyExact(a, b);
            // copyExact keeps each array on its own allocator. The copy of a is needed because the
            // line before has already replaced its contents.
            copyExact(b, copyOfA);
        };
        std::swap(numRows_, other.numRows_);
        std::swap(numCols_, other.numCols_);
        std::swap(defined_, other.defined_);
        std::swap(status_, other.status_);
        std::swap(hasRay_, other.hasRay_);
        exchange(ks_, other.ks_);
        exchange(kx_, other.kx_);
        exchange(basisHead_, other.basisHead_);
        for (auto [a, b] : {std::pair{&xb_, &other.xb_}, {&xs_, &other.xs_}, {&xx_, &other.xx_}, {&y_, &other.y_},
                            {&ys_, &other.ys_}, {&rc_, &other.rc_}, {&rowRay_, &other.rowRay_},
                            {&colRay_, &other.colRay_}})
            exchange(*a, *b);
        // The marks mean something just together with their stamp, so the two change places as a
        // pair.
        exchange(marks_, other.marks_);
        std::swap(markStamp_, other.markStamp_);
        exchange(keyPartition_, other.keyPartition_);
        std::swap(keyPartitionValid_, other.keyPartitionValid_);
        std::swap(rangeStatsValid_, other.rangeStatsValid_);
        std::swap(rowKeyCounts_, other.rowKeyCounts_);
        std::swap(rowRanges_, other.rowRanges_);
        std::swap(colKeyCounts_, other.colKeyCounts_);
        std::swap(colRanges_, other.colRanges_);
    });
}

// Keeps the part named by kind and gives back the storage of the other one. PrimalAndDual is
// refused, since dropping cannot bring a part back.
void MipSolution::DropPart(int32_t kind) {
    Guarded([&] {
        if (kind == PrimalOnly) {
            for (auto* a : {&y_, &ys_, &rc_}) ::mipsolver::release(*a);
        } else if (kind == DualOnly) {
            for (auto* a : {&xb_, &xs_, &xx_}) ::mipsolver::release(*a);
            ::mipsolver::release(basisHead_);
            ::mipsolver::release(ks_);
            ::mipsolver::release(kx_);
        } else {
            ThrowInternalError();
        }
        // Set after the arrays are gone, so a refused kind leaves the old value in place.
        kind_ = kind;
    });
}

// Flips the signs of y_, ys_ and rc_ when the dual part exists; the validity flags are cleared in
// either case.
void MipSolution::NegateDuals() {
    if (dualPart()) {
        for (int32_t i = 0; i < numRows_; ++i) {
            y_[i] = -y_[i];
            ys_[i] = -ys_[i];
        }
        for (int32_t j = 0; j < numCols_; ++j) rc_[j] = -rc_[j];
    }
    keyPartitionValid_ = 0;
    rangeStatsValid_ = 0;
}

// Makes each row's slack basic and places each column at a bound according to its bound key. Both
// parts must be present and the arrays already sized, as nothing is resized here; rows and columns
// must supply at least numRows_ and numCols_ entries.
void MipSolution::SetSlackBasis(const RowColData& rows, const RowColData& columns) {
    if (kind_ != PrimalAndDual) ThrowInternalError();
    const double* rowCosts = rows.GetCosts();
    for (int32_t i = 0; i < numRows_; ++i) {
        ks_[i] = VnlStaBa;
        xb_[i] = 0.0;
        // With a row cost of 3, y_ becomes -3.
        y_[i] = -rowCosts[i];
        ys_[i] = 0.0;
        basisHead_[i] = i;
    }
    const uint8_t* keys = columns.GetBoundKeys();
    const double* lowers = columns.GetLowerBounds();
    const double* uppers = columns.GetUpperBounds();
    for (int32_t j = 0; j < numCols_; ++j) {
        const double l = lowers[j];
        const double u = uppers[j];
        switch (keys[j]) {
            case VnlBndLo:
                kx_[j] = VnlStaLo;
                xx_[j] = l;
                break;
            case VnlBndUp:
                kx_[j] = VnlStaUp;
                xx_[j] = u;
                break;
            case VnlBndRa:
                // The bound of smaller magnitude; a tie goes to the upper one.
                if (std::fabs(u) > std::fabs(l)) {
                    kx_[j] = VnlStaLo;
                    xx_[j] = l;
                } else {
                    kx_[j] = VnlStaUp;
                    xx_[j] = u;
                }
                break;
            case VnlBndFx:
                kx_[j] = VnlStaFx;
                xx_[j] = l;
                break;
            case VnlBndFr:
                // A free column has no bound to rest on, so it becomes superbasic at 0.
                kx_[j] = VnlStaSb;
                xx_[j] = 0.0;
                break;
            default:
                // An unknown bound key leaves xx_ as it was.
                kx_[j] = VnlStaUn;
                break;
        }
    }
}

// Sizes both halves to the present counts and fills them with zeros for the caller to write into.
// CopyFrom relies on these lengths.
void MipSolution::PrepareRay() {
    Guarded([&] {
        rowRay_.assign(static_cast<size_t>(numRows_), 0.0);
        colRay_.assign(static_cast<size_t>(numCols_), 0.0);
        hasRay_ = 1;
    });
}

// The ray's storage stays for the next ray (Clear with release gives it back).
void MipSolution::ClearRay() {
    rowRay_.clear();
    colRay_.clear();
    hasRay_ = 0;
}

// Groups row and column indices by status key with a counting sort. Rows fill keyPartition_ from 0
// and columns from numRows_, where a column is stored by its own index without an offset. The
// counts per group are kept, as a reader needs them to find where a group begins.
void MipSolution::BuildKeyPartition() {
    if (kind_ != PrimalAndDual) ThrowInternalError();
    Guarded([&] {
        std::fill(std::begin(rowKeyCounts_), std::end(rowKeyCounts_), 0);
        std::fill(std::begin(colKeyCounts_), std::end(colKeyCounts_), 0);
        const int32_t n = numRows_ + numCols_;
        keyPartition_.resize(static_cast<size_t>(n), 0);
        trim(keyPartition_, n);
        // Group g of a key: Fx, Sb, Lo, Up, Ba; -1 for keys not counted.
        auto group = [](int8_t key) {
            switch (key) {
                case VnlStaFx:
                    return 0;
                case VnlStaSb:
                    return 1;
                case VnlStaLo:
                    return 2;
                case VnlStaUp:
                    return 3;
                case VnlStaBa:
                    return 4;
                default:
                    return -1;
            }
        };
        auto partition = [&](const MemVector<int8_t>& keys, int32_t count, int32_t base, int32_t* counts) {
            if (count <= 0) return;
            for (int32_t i = 0; i < count; ++i)
                if (group(keys[i]) >= 0) ++counts[group(keys[i])];
            int32_t next[5];
            int32_t position = base;
            // Turns counts into start positions. Row keys Ba, Lo, Ba count 1 in Lo and 2 in Ba, so
            // Lo starts at 0 and Ba at 1, and the result is 1, 0, 2.
            for (int g = 0; g < 5; ++g) next[g] = position, position += counts[g];
            for (int32_t i = 0; i < count; ++i)
                if (group(keys[i]) >= 0) keyPartition_[next[group(keys[i])]++] = i;
        };
        partition(ks_, numRows_, 0, rowKeyCounts_);
        partition(kx_, numCols_, numRows_, colKeyCounts_);
        keyPartitionValid_ = 1;
    });
}

// Fisher-Yates shuffle from the back: once position i has been swapped it is not visited again. A
// range of 0 or 1 elements draws no random number. The length must fit in 32 bits because of the
// cast.
void ShuffleInts(int32_t* first, int32_t* last, Env& env) {
    const int64_t n = last - first;
    for (int64_t i = n - 1; i >= 1; --i) std::swap(first[i], first[env.RandomInt(static_cast<int32_t>(i + 1))]);
}

}  // namespace mipsolver
