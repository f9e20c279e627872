// The LU factorisation of a simplex basis: load with singleton pivots, column
// and row singleton passes, Markowitz elimination of the nucleus, repair of a
// singular basis, and the final relabelling by pivot rows.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "LuArrays.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/lu";

// Removes the entry of index j from vector i of a store with values, searching
// backward from the last entry; the last entry fills the hole. Returns the
// removed value; an absent entry is the internal error.
double removeEntry(ULineStore& store, int32_t i, int32_t j) {
    const int64_t s = store.Start()[i];
    int32_t* index = store.Index() + s;
    double* value = store.Value() + s;
    const int32_t last = store.Length()[i] - 1;
    for (int32_t p = last; p >= 0; --p) {
        if (index[p] != j) continue;
        const double v = value[p];
        index[p] = index[last];
        value[p] = value[last];
        store.Length()[i] = last;
        return v;
    }
    ThrowInternalError();
}

// Moves row r out of the active part (the last `active` entries) of column j's
// pattern: r swaps with the first active entry. An r not found there is the
// internal error.
void moveOutOfActivePart(ULineStore& cols, int32_t j, int32_t active, int32_t r) {
    int32_t* pattern = cols.Index() + cols.Start()[j];
    const int32_t length = cols.Length()[j];
    const int32_t first = length - active;
    int32_t p = first;
    while (p < length && pattern[p] != r) ++p;
    if (p == length) ThrowInternalError();
    pattern[p] = pattern[first];
    pattern[first] = r;
}

}  // namespace

void Lu::ClearFactor() {
    lStorage_.ResetCounts();
    uMatrix_.Clear();
    markowitz_.ClearHeaps();
    basisNnz_ = 0;
    deficientCount_ = 0;
    factorValid_ = false;
    indexedEtas_ = -1;
    denseUActive_ = false;
    denseLActive_ = false;
    denseLRowsActive_ = false;
}

int32_t Lu::Factor(int32_t* head, bool permuteWeights) {
    try {
        const int32_t n = dim_;
        requirePools();
        updateCount_ = 0;
        denseNucleusSize_ = 0;
        firstNonSlackCol_ = firstNonEmptyCol_ = firstNonEmptyRow_ = firstNonSlackRow_ = 0;
        std::copy(head, head + n, head_);
        ClearFactor();
        status_ = 0;
        markowitz_.Init(n);
        rowPerm_.Reset();
        colPerm_.Reset();

        loadBasis(dropTolerance_);
        columnSingletonPass();
        const int32_t k1 = markowitz_.k;
        firstNonEmptyCol_ = firstStepWithEntries(uMatrix_.ColumnStore(), colPerm_.Forward(), k1);
        firstNonSlackCol_ = firstNonSlackStep(firstNonEmptyCol_);
        rowSingletonPass();
        const int32_t k2 = markowitz_.k;
        firstNonEmptyRow_ = firstStepWithEntries(uMatrix_.RowStore(), rowPerm_.Forward(), k2);
        firstNonSlackRow_ = firstNonSlackStep(firstNonEmptyRow_);

        if (k2 < n) {
            markowitz_.Build(colPerm_.Inverse(), rowPerm_.Inverse(), uMatrix_.RowStore().Length());
            eliminateNucleus(dropTolerance_, markowitzTolerance_);
            if (status_ == 1)
                repairSingularBasis();
            else if (status_ != 0)
                ThrowInternalError();
            markowitz_.ClearHeaps();
        }
        finishPermutation(head);
        if (status_ == 0) {
            lStorage_.BuildRowCopy(rowPerm_.Forward(), rowPerm_.Inverse());
            buildUColumnCopy();
            if (denseNucleusSize_ > 0) keepDenseU(dropTolerance_);
        }
        uMatrix_.SetFactorNonzeros(uMatrix_.RowStore().Nonzeros());
        lStorage_.SetFactorNonzeros(lStorage_.Nonzeros());
        ++factorCount_;
        if (permuteWeights && status_ == 0 && n > 0) {
            SmartPtr<double> moved(*env_, PoolRows, kFile, 5210);
            for (int32_t i = 0; i < n; ++i) moved[reorderMap_[i]] = edgeWeights_[i];
            std::copy(moved.Get(), moved.Get() + n, edgeWeights_);
        }
        if (status_ == 0) factorValid_ = true;
        markowitz_.ClearHeaps();
        return status_;
    } catch (...) {
        markowitz_.ClearHeaps();
        factorValid_ = false;
        RaiseGuarded();
    }
}

int32_t Lu::firstStepWithEntries(const ULineStore& store, const int32_t* labels, int32_t k) const {
    for (int32_t i = 0; i < k; ++i)
        if (store.Length()[labels[i]] > 0) return i;
    return k;
}

int32_t Lu::firstNonSlackStep(int32_t limit) const {
    const int32_t* rowOfStep = rowPerm_.Forward();
    for (int32_t i = 0; i < limit; ++i)
        if (invPivot_[rowOfStep[i]] != -1.0) return i;
    return limit;
}

void Lu::recordPivot(int32_t k, int32_t column, int32_t row, double value) {
    const int32_t n = dim_;
    int32_t* rowForward = rowPerm_.Forward();
    int32_t* rowInverse = rowPerm_.Inverse();
    int32_t* colForward = colPerm_.Forward();
    int32_t* colInverse = colPerm_.Inverse();
    if (column < 0 || column >= n || row < 0 || row >= n || k < 0 || k >= n) ThrowInternalError();
    if (colInverse[column] >= 0 || rowInverse[row] >= 0 || rowForward[k] >= 0 || colForward[k] >= 0)
        ThrowInternalError();
    invPivot_[row] = 1.0 / value;
    rowInverse[row] = k;
    rowForward[k] = row;
    colInverse[column] = k;
    colForward[k] = column;
}

// ---- Phase 1: load ------------------------------------------------------------

void Lu::loadBasis(double tol) {
    const int32_t n = dim_;
    ResetFactorStatistics();
    lStorage_.Clear();
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    SmartPtr<int32_t> order(*env_, PoolRows, kFile, 4610);
    if (!basisMatrix_ || !basisMatrix_->IsColumnMajor() || basisMatrix_->GetNumRows() > n) ThrowInternalError();
    const Matrix& matrix = *basisMatrix_;
    const int64_t* begins = matrix.GetBegins();
    const int32_t* lengths = matrix.GetLengths();
    const int32_t* indices = matrix.GetIndices();
    const double* values = matrix.GetValues();
    const int64_t columns = matrix.GetNumCols();

    // Counting pass: the kept entries of each position go to the column's
    // room (the kept count), its length (the layout, for two or more) and the
    // rooms of their rows. A column with an entry that is not finite is
    // loaded empty, so that the basis ends singular and the column is
    // replaced by a slack.
    int32_t* rowRoom = rows.Room();
    int32_t* colLength = cols.Length();
    int32_t* colKept = cols.Room();
    int64_t total = 0;
    basisNnz_ = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t v = head_[i];
        colLength[i] = colKept[i] = 0;
        if (v >= 0 && v < n) {
            basisNnz_ += 1;
            continue;
        }
        const int64_t j = v - n;
        if (v < 0 || j >= columns) continue;
        const int64_t b = begins[j];
        int32_t kept = 0;
        bool finite = true;
        for (int32_t p = 0; p < lengths[j]; ++p) {
            const double a = std::fabs(values[b + p]);
            finite = finite && a <= DBL_MAX;
            kept += a >= tol;
        }
        if (!finite) continue;
        colKept[i] = kept;
        basisNnz_ += kept;
        if (kept < 2) continue;
        colLength[i] = kept;
        total += kept;
        for (int32_t p = 0; p < lengths[j]; ++p)
            if (std::fabs(values[b + p]) >= tol) ++rowRoom[indices[b + p]];
    }

    // Room from S by the growth factors, and beyond S room for the updates:
    // each moves a row and a column of U to the end of their pools and adds
    // a row eta of up to n entries to L. Never less than the entries of a
    // basis of n average columns of the matrix (plus the diagonal), so that
    // a run that starts from slacks does not grow its stores step by step
    // as structurals enter. Short of that a store at least doubles; what it
    // takes stays for the next factorisations, so that a run reallocates
    // only while its fill reaches new heights. The extra room stays within a
    // store's 2^31 - 1 slots, so that it never turns a factor that fits into
    // a failure.
    const double average =
        static_cast<double>(matrix.GetStoredNonzeros()) / static_cast<double>(std::max<int64_t>(1, columns));
    const double averageBasis = static_cast<double>(n) * (1.0 + average);
    const auto want = [&](double growth, int64_t updates) {
        const double room = std::min(std::max(static_cast<double>(total + updates), averageBasis), double{INT32_MAX});
        return std::max(static_cast<int64_t>(growth * static_cast<double>(total)), static_cast<int64_t>(room));
    };
    rows.Reserve(luGrownCapacity(want(growthRowStore_, n), rows.IndexCapacity(), INT32_MAX), true);
    cols.Reserve(luGrownCapacity(want(growthColStore_, n), cols.IndexCapacity(), INT32_MAX), false);
    lStorage_.GrowEntries(want(growthL_, 2 * static_cast<int64_t>(n)));
    // The links take the same floor as the stores, so that they too stop
    // growing once the first factorisations are done.
    if (total > linkCapacity_) {
        const int64_t floor = static_cast<int64_t>(std::min(averageBasis, double{INT32_MAX}));
        const int64_t capacity = luGrownCapacity(std::max(total, floor), linkCapacity_, INT32_MAX);
        luReallocate(kFile, env_, rowSlotPartner_, 0, capacity, 4601);
        luReallocate(kFile, env_, patternSlotPartner_, 0, capacity, 4602);
        linkCapacity_ = capacity;
    }

    int64_t s = 0;
    for (int32_t r = 0; r < n; ++r) {
        rows.Start()[r] = s;
        s += rowRoom[r];
        rows.AppendToStorageOrder(r);
    }
    rows.Start()[n] = 0;
    rowRoom[n] = 0;
    rows.SetUsed(total);
    s = 0;
    for (int32_t i = 0; i < n; ++i) {
        cols.Start()[i] = s;
        s += colLength[i];
        cols.AppendToStorageOrder(i);
    }
    cols.Start()[n] = 0;
    cols.SetUsed(total);

    int32_t& k = markowitz_.k;
    k = 0;
    maxAbsKept_ = 0.0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (head_[i] >= 0 && head_[i] < n) order[count++] = i;
    for (int32_t i = n - 1; i >= 0; --i)
        if (head_[i] < 0 || head_[i] >= n) order[count++] = i;

    int32_t* active = markowitz_.activeCounts;
    const auto singleEntry = [&](int32_t i, int32_t r, double a) {
        maxAbsKept_ = std::max(maxAbsKept_, std::fabs(a));
        colLength[i] = 0;
        colKept[i] = 0;
        if (rowPerm_.Inverse()[r] < 0) recordPivot(k++, i, r, a);
    };
    for (int32_t o = 0; o < n; ++o) {
        const int32_t i = order[o];
        const int64_t v = head_[i];
        if (v >= 0 && v < n) {
            singleEntry(i, static_cast<int32_t>(v), -1.0);
            continue;
        }
        const int32_t m = colKept[i];
        active[i] = 0;
        if (m == 0) continue;
        const int64_t j = v - n;
        const int64_t b = begins[j];
        if (m == 1) {
            for (int32_t p = 0; p < lengths[j]; ++p)
                if (std::fabs(values[b + p]) >= tol) singleEntry(i, indices[b + p], values[b + p]);
            continue;
        }
        int32_t* pattern = cols.Index() + cols.Start()[i];
        int32_t placed = 0;
        for (int32_t p = 0; p < lengths[j]; ++p) {
            const double a = values[b + p];
            if (!(std::fabs(a) >= tol)) continue;
            const int32_t r = indices[b + p];
            const int64_t at = rows.Start()[r] + rows.Length()[r]++;
            rows.Index()[at] = i;
            rows.Value()[at] = a;
            const int64_t patternSlot = cols.Start()[i] + placed;
            rowSlotPartner_[at] = static_cast<int32_t>(patternSlot);
            patternSlotPartner_[patternSlot] = static_cast<int32_t>(at);
            pattern[placed++] = r;
            maxAbsKept_ = std::max(maxAbsKept_, std::fabs(a));
        }
        active[i] = m;
        colLength[i] = colKept[i] = m;
    }
}

// ---- The entry links of the singleton passes ------------------------------------

// Until the nucleus, the stores keep the slots the load gave them, and every
// entry knows the slot of its partner in the other store. Moving a row out of
// a column's active part and taking an entry out of a row are then constant
// time, where searching the lines would be quadratic in dense rows and
// columns. The results are those of the searches: the same swaps, the same
// holes filled by the same last entries.

void Lu::swapLinkedPatternSlots(int64_t a, int64_t b) {
    int32_t* pattern = uMatrix_.ColumnStore().Index();
    std::swap(pattern[a], pattern[b]);
    std::swap(patternSlotPartner_[a], patternSlotPartner_[b]);
    rowSlotPartner_[patternSlotPartner_[a]] = static_cast<int32_t>(a);
    rowSlotPartner_[patternSlotPartner_[b]] = static_cast<int32_t>(b);
}

void Lu::moveLinkedOutOfActivePart(int64_t rowSlot, int32_t column, int32_t active) {
    const ULineStore& cols = uMatrix_.ColumnStore();
    const int64_t end = cols.Start()[column] + cols.Length()[column];
    const int64_t first = end - active;
    const int64_t at = rowSlotPartner_[rowSlot];
    if (at < first || at >= end) ThrowInternalError();
    swapLinkedPatternSlots(at, first);
}

double Lu::removeLinkedEntry(int32_t row, int64_t rowSlot) {
    ULineStore& rows = uMatrix_.RowStore();
    const int64_t last = rows.Start()[row] + --rows.Length()[row];
    if (rowSlot > last || rowSlot < rows.Start()[row]) ThrowInternalError();
    const double value = rows.Value()[rowSlot];
    rows.Index()[rowSlot] = rows.Index()[last];
    rows.Value()[rowSlot] = rows.Value()[last];
    rowSlotPartner_[rowSlot] = rowSlotPartner_[last];
    patternSlotPartner_[rowSlotPartner_[rowSlot]] = static_cast<int32_t>(rowSlot);
    return value;
}

// ---- Phase 2: column singletons (the upper triangular part) ---------------------

void Lu::columnSingletonPass() {
    const int32_t n = dim_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    int32_t* active = markowitz_.activeCounts;
    int32_t& k = markowitz_.k;
    for (int32_t i = 0; i < k; ++i) {
        if (k > n) ThrowInternalError();
        const int32_t row = rowPerm_.Forward()[i];
        if (row < 0) ThrowInternalError();
        const int32_t length = rows.Length()[row];
        for (int32_t e = 0; e < length; ++e) {
            const int64_t rowSlot = rows.Start()[row] + e;
            const int32_t h = rows.Index()[rowSlot];
            moveLinkedOutOfActivePart(rowSlot, h, active[h]);
            if (--active[h] != 1) continue;
            const int64_t lastSlot = cols.Start()[h] + cols.Length()[h] - 1;
            const int32_t hLength = cols.Length()[h];
            const int32_t w = cols.Index()[lastSlot];
            if (rowPerm_.Inverse()[w] >= 0) continue;
            const double x = removeLinkedEntry(w, patternSlotPartner_[lastSlot]);
            cols.Length()[h] = hLength - 1;
            active[h] = 0;
            recordPivot(k++, h, w, x);
        }
    }
}

// ---- Phase 3: row singletons (the lower triangular part) -------------------------

void Lu::rowSingletonPass() {
    const int32_t n = dim_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    int32_t* active = markowitz_.activeCounts;
    int32_t& k = markowitz_.k;
    SmartPtr<int32_t> queue(*env_, PoolRows, kFile, 4790);
    int32_t end = 0;
    for (int32_t r = 0; r < n; ++r)
        if (rowPerm_.Inverse()[r] < 0 && rows.Length()[r] == 1) queue[end++] = r;
    const int32_t k0 = k;
    int32_t skipped = 0;
    for (int32_t q = 0; q < end; ++q) {
        const int32_t d = queue[q];
        if (rowPerm_.Inverse()[d] >= 0 || rows.Length()[d] != 1) {
            ++skipped;
            continue;
        }
        const int64_t at = rows.Start()[d];
        const int32_t f = rows.Index()[at];
        const double x = rows.Value()[at];
        recordPivot(k0 + q - skipped, f, d, x);
        rows.Length()[d] = 0;
        const int32_t h = active[f];
        const int32_t fLength = cols.Length()[f];
        int64_t slot = h >= 2 ? lStorage_.AppendEta(h - 1, d, true) : 0;
        for (int32_t p = fLength - h; p < fLength; ++p) {
            const int64_t patternSlot = cols.Start()[f] + p;
            const int32_t idx = cols.Index()[patternSlot];
            if (idx == d) continue;
            const double a = removeLinkedEntry(idx, patternSlotPartner_[patternSlot]);
            lStorage_.EntryIndex()[slot] = idx;
            lStorage_.EntryValue()[slot] = a / x;
            ++slot;
            if (rows.Length()[idx] == 1) queue[end++] = idx;
        }
        cols.Length()[f] = fLength - h;
        active[f] = 0;
    }
    k = k0 + end - skipped;
}

// ---- Phase 5: singular basis --------------------------------------------------------

void Lu::repairSingularBasis() {
    const int32_t n = dim_;
    ULineStore& rows = uMatrix_.RowStore();
    const int32_t* colInverse = colPerm_.Inverse();
    for (int32_t r = 0; r < n; ++r) {
        int32_t* index = rows.Index() + rows.Start()[r];
        double* value = rows.Value() + rows.Start()[r];
        int32_t kept = 0;
        for (int32_t p = 0; p < rows.Length()[r]; ++p) {
            if (colInverse[index[p]] < 0) continue;
            index[kept] = index[p];
            value[kept++] = value[p];
        }
        rows.Length()[r] = kept;
    }
    rows.Compact(true);
    int32_t& k = markowitz_.k;
    for (int32_t d = 0; d < deficientCount_; ++d) {
        const LuDeficientPair& pair = deficientPairs_[d];
        head_[pair.position] = pair.row;
        recordPivot(k++, pair.position, pair.row, -1.0);
    }
    if (k != n) ThrowInternalError();
}

// ---- Phase 6: order, relabelling and the column copy of U -----------------------------

void Lu::finishPermutation(int32_t* head) {
    const int32_t n = dim_;
    const int32_t* rowForward = rowPerm_.Forward();
    const int32_t* colInverse = colPerm_.Inverse();
    for (int32_t i = 0; i < n; ++i) reorderMap_[i] = rowForward[colInverse[i]];

    // The column store's vectors take their new labels: lengths and rooms
    // move, and the rooms are laid out again in step order. Their contents
    // are rebuilt from the row store when the factor is complete.
    ULineStore& cols = uMatrix_.ColumnStore();
    {
        SmartPtr<int32_t> length(*env_, PoolRows, kFile, 5012);
        SmartPtr<int32_t> room(*env_, PoolRows, kFile, 5013);
        for (int32_t i = 0; i < n; ++i) {
            length[reorderMap_[i]] = cols.Length()[i];
            room[reorderMap_[i]] = cols.Room()[i];
        }
        const ULineStore::Node* first = cols.StorageOrder().Front();
        int64_t s = first ? cols.Start()[first->value] : 0;
        cols.ClearStorageOrder();
        for (int32_t k = 0; k < n; ++k) {
            const int32_t label = rowForward[k];
            cols.Start()[label] = s;
            cols.Length()[label] = length[label];
            cols.Room()[label] = room[label];
            s += room[label];
            cols.AppendToStorageOrder(label);
        }
        cols.SetUsed(s);
    }
    // U labelled by pivot rows on both sides: column c of the row store
    // becomes the row of its step.
    uMatrix_.RowStore().RemapIndices(reorderMap_);
    for (int32_t i = 0; i < n; ++i) head_[reorderMap_[i]] = head[i];
    std::copy(head_, head_ + n, head);
    std::copy(rowPerm_.Forward(), rowPerm_.Forward() + n, colPerm_.Forward());
    std::copy(rowPerm_.Inverse(), rowPerm_.Inverse() + n, colPerm_.Inverse());
    for (int32_t d = 0; d < deficientCount_; ++d)
        deficientPairs_[d].position = reorderMap_[deficientPairs_[d].position];
}

void Lu::buildUColumnCopy() {
    const int32_t n = dim_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    cols.ReserveValues(cols.IndexCapacity());
    std::fill(cols.Length(), cols.Length() + n, 0);
    maxAbsU_ = 0.0;
    int64_t entries = 0;
    for (int32_t r = 0; r < n; ++r) {
        const int64_t s = rows.Start()[r];
        const int32_t length = rows.Length()[r];
        entries += length;
        for (int32_t p = 0; p < length; ++p) {
            const int32_t c = rows.Index()[s + p];
            const double a = rows.Value()[s + p];
            // The rooms relabelled from the elimination's patterns hold every
            // entry; growing is only a safeguard.
            if (cols.Length()[c] == cols.Room()[c]) cols.MakeRoomWithValues(c, cols.Length()[c] + 1);
            const int64_t at = cols.Start()[c] + cols.Length()[c]++;
            cols.Index()[at] = r;
            cols.Value()[at] = a;
            maxAbsU_ = std::max(maxAbsU_, std::fabs(a));
        }
    }
    rows.SetNonzeros(n + entries);
    cols.SetNonzeros(n + entries);
}

// ---- Phase 4: the nucleus -------------------------------------------------------------

void Lu::eliminateNucleus(double tol, double u) {
    const int32_t n = dim_;
    Markowitz& mk = markowitz_;
    // The density of the active submatrix is looked at before the first
    // search and then each time an eighth of what remained has gone, which
    // keeps the counting linear in n per factorisation, give or take a log.
    int32_t nextDensityCheck = n - mk.k;
    while (mk.k < n - 1) {
        if (!mk.rowBuckets[1].Empty()) {
            pivotRowSingletons();
        } else if (!mk.columnBuckets[1].Empty()) {
            pivotColumnSingletons();
        } else {
            const int32_t remaining = n - mk.k;
            if (remaining <= nextDensityCheck) {
                if (nucleusIsDense()) {
                    eliminateDenseNucleus(tol);
                    break;
                }
                nextDensityCheck = remaining - std::max(1, remaining / 8);
            }
            int32_t r, c, p;
            if (!findMarkowitzPivot(u, r, c, p)) break;
            eliminate(r, c, p, tol);
            if (mk.rowElements[r].count != -1 || mk.columnElements[c].count != -1) ThrowInternalError();
        }
    }
    // The last 1 by 1 step.
    if (mk.k < n && !mk.rowBuckets[1].Empty() && !mk.columnBuckets[1].Empty()) {
        ULineStore& rows = uMatrix_.RowStore();
        ULineStore& cols = uMatrix_.ColumnStore();
        const int32_t r = mk.rowBuckets[1].Front()->index;
        const int32_t c = mk.columnBuckets[1].Front()->index;
        const int64_t at = rows.Start()[r];
        if (rows.Length()[r] < 1 || rows.Index()[at] != c) ThrowInternalError();
        rows.Length()[r] = 0;
        --cols.Length()[c];
        recordPivot(mk.k, c, r, rows.Value()[at]);
        mk.RemoveRow(r);
        mk.RemoveColumn(c);
        ++mk.k;
    }
    if (mk.k < n) pairLeftovers();
}

// Pairs every row left without a pivot with a column left without one: the
// rows of bucket 0 with the columns of bucket 0 in list order, then any
// others (which a basis with entries that no pivot test accepts can leave) in
// index order.
void Lu::pairLeftovers() {
    const int32_t n = dim_;
    Markowitz& mk = markowitz_;
    SmartPtr<int32_t> rowList(*env_, PoolRows, kFile, 5440);
    SmartPtr<int32_t> columnList(*env_, PoolRows, kFile, 5441);
    int32_t rowCount = 0, columnCount = 0;
    for (MarkoListElem* e = mk.rowBuckets[0].Front(); e; e = mk.rowBuckets[0].Next(e)) rowList[rowCount++] = e->index;
    for (MarkoListElem* e = mk.columnBuckets[0].Front(); e; e = mk.columnBuckets[0].Next(e))
        columnList[columnCount++] = e->index;
    const int32_t* rowInverse = rowPerm_.Inverse();
    const int32_t* colInverse = colPerm_.Inverse();
    for (int32_t i = 0; i < n; ++i) {
        if (rowInverse[i] < 0 && mk.rowElements[i].count != 0) rowList[rowCount++] = i;
        if (colInverse[i] < 0 && mk.columnElements[i].count != 0) columnList[columnCount++] = i;
    }
    if (rowCount != columnCount || rowCount != n - mk.k) ThrowInternalError();
    for (int32_t d = 0; d < rowCount; ++d) {
        deficientPairs_[d] = LuDeficientPair{rowList[d], columnList[d]};
        mk.rowElements[rowList[d]].UnlinkIfLinked();
        mk.rowElements[rowList[d]].count = -1;
        mk.columnElements[columnList[d]].UnlinkIfLinked();
        mk.columnElements[columnList[d]].count = -1;
    }
    deficientCount_ = rowCount;
    status_ = 1;
}

void Lu::pivotRowSingletons() {
    Markowitz& mk = markowitz_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    while (MarkoListElem* e = mk.rowBuckets[1].Front()) {
        const int32_t r = e->index;
        mk.RemoveRow(r);
        const int64_t at = rows.Start()[r];
        const int32_t c = rows.Index()[at];
        const double x = rows.Value()[at];
        recordPivot(mk.k++, c, r, x);
        rows.Length()[r] = 0;
        mk.columnElements[c].UnlinkIfLinked();
        mk.columnElements[c].count = -1;
        const int32_t o = mk.activeCounts[c];
        const int32_t cLength = cols.Length()[c] - o;
        cols.Length()[c] = cLength;
        mk.activeCounts[c] = 0;
        if (o >= 2) {
            int64_t slot = lStorage_.AppendEta(o - 1, r, true);
            for (int32_t p = cLength; p < cLength + o; ++p) {
                const int32_t a = cols.Index()[cols.Start()[c] + p];
                if (a == r) continue;
                if (rowPerm_.Inverse()[a] >= 0) ThrowInternalError();
                const double value = removeEntry(rows, a, c);
                lStorage_.EntryIndex()[slot] = a;
                lStorage_.EntryValue()[slot] = value / x;
                ++slot;
                const int32_t f = rows.Length()[a];
                mk.MoveRow(a, f);
                if (f > 1)
                    mk.rowHeap.UpdateMin(a, f);
                else
                    mk.rowHeap.RemoveMin(a);
                mk.candidateHeap.RemoveMin(a);
                mk.rowMaxima[a] = -1.0;
            }
        }
        e->index = -1;
        mk.candidateHeap.RemoveMin(r);
        mk.rowHeap.RemoveMin(r);
        mk.columnHeap.RemoveMin(c);
        mk.columnElements[c].index = -1;
    }
}

void Lu::pivotColumnSingletons() {
    Markowitz& mk = markowitz_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    while (MarkoListElem* e = mk.columnBuckets[1].Front()) {
        const int32_t c = e->index;
        mk.RemoveColumn(c);
        const int32_t r = cols.Index()[cols.Start()[c] + --cols.Length()[c]];
        mk.activeCounts[c] = 0;
        mk.RemoveRow(r);
        const int32_t last = rows.Length()[r] - 1;
        rows.Length()[r] = last;
        int32_t* index = rows.Index() + rows.Start()[r];
        double* value = rows.Value() + rows.Start()[r];
        for (int32_t p = last; p >= 0; --p) {
            const int32_t w = index[p];
            if (w == c) {
                recordPivot(mk.k++, c, r, value[p]);
                mk.candidateHeap.RemoveMin(r);
                mk.rowHeap.RemoveMin(r);
                mk.columnHeap.RemoveMin(c);
                index[p] = index[last];
                value[p] = value[last];
                continue;
            }
            // Row r leaves the active part of column w.
            const int32_t count = --mk.activeCounts[w];
            moveOutOfActivePart(cols, w, count + 1, r);
            mk.MoveColumn(w, count);
            if (count < 2)
                mk.columnHeap.RemoveMin(w);
            else
                mk.columnHeap.UpdateMin(w, count);
        }
        e->index = -1;
        mk.rowElements[r].index = -1;
    }
}

void Lu::eliminate(int32_t r, int32_t c, int32_t p, double tol) {
    Markowitz& mk = markowitz_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    double x;
    {
        int32_t* index = rows.Index() + rows.Start()[r];
        double* value = rows.Value() + rows.Start()[r];
        if (index[p] != c) ThrowInternalError();
        const int32_t last = --rows.Length()[r];
        x = value[p];
        index[p] = index[last];
        value[p] = value[last];
        recordPivot(mk.k++, c, r, x);
    }
    const int32_t active = mk.activeCounts[c];
    int64_t slot = active >= 2 ? lStorage_.AppendEta(active - 1, r, true) : 0;

    // Scatter the pivot row and move r out of its columns' active parts.
    {
        const int64_t s = rows.Start()[r];
        const int32_t length = rows.Length()[r];
        for (int32_t e = 0; e < length; ++e) {
            const int32_t j = rows.Index()[s + e];
            mk.columnMarks[j] = 1;
            pivotRowWork_[j] = rows.Value()[s + e];
            mk.columnElements[j].UnlinkIfLinked();
            mk.columnElements[j].count = -1;
            moveOutOfActivePart(cols, j, mk.activeCounts[j]--, r);
        }
    }
    // Every other row of the pivot column; the stores may move meanwhile.
    // The pivot column is marked too, so that one pass over a row finds it
    // with the entries that meet the pivot row.
    const int32_t cFirst = cols.Length()[c] - active;
    mk.columnMarks[c] = 2;
    for (int32_t e = 0; e < active; ++e) {
        const int32_t q = cols.Index()[cols.Start()[c] + cFirst + e];
        if (q != r) slot = updateRow(q, slot, r, c, x, tol);
    }
    mk.columnMarks[c] = 0;
    cols.Length()[c] = cFirst;
    mk.activeCounts[c] = 0;

    const int64_t s = rows.Start()[r];
    const int32_t length = rows.Length()[r];
    for (int32_t e = 0; e < length; ++e) {
        const int32_t j = rows.Index()[s + e];
        pivotRowWork_[j] = 0.0;
        mk.columnMarks[j] = 0;
        const int32_t count = mk.activeCounts[j];
        if (!mk.columnElements[j].IsLinked()) mk.MoveColumn(j, count);
        if (count < 2)
            mk.columnHeap.RemoveMin(j);
        else
            mk.columnHeap.UpdateMin(j, count);
    }
    mk.rowElements[r].UnlinkIfLinked();
    mk.rowElements[r].count = -1;
    mk.columnElements[c].UnlinkIfLinked();
    mk.columnElements[c].count = -1;
    mk.candidateHeap.RemoveMin(r);
    mk.rowHeap.RemoveMin(r);
    mk.columnHeap.RemoveMin(c);
}

int64_t Lu::updateRow(int32_t q, int64_t slot, int32_t r, int32_t c, double x, double tol) {
    Markowitz& mk = markowitz_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    int32_t pending = rows.Length()[r];  // pivot-row entries not met in q yet
    double t;
    {
        int32_t* index = rows.Index() + rows.Start()[q];
        double* value = rows.Value() + rows.Start()[q];
        const int32_t* marks = mk.columnMarks;
        int32_t* hit = mk.hitPositions;
        // The positions of the marked entries, the pivot column's among
        // them, in one pass over the row.
        const int32_t qLength = rows.Length()[q];
        int32_t hits = 0;
        int32_t h = -1;
#pragma GCC unroll 4
        for (int32_t e = 0; e < qLength; ++e) {
            const int32_t mark = marks[index[e]];
            if (mark == 0) continue;
            if (mark == 2) h = hits;
            hit[hits++] = e;
        }
        if (h < 0) ThrowInternalError();
        const int32_t p = hit[h];
        if (index[p] != c) ThrowInternalError();
        const int32_t last = --rows.Length()[q];
        t = value[p] / x;
        lStorage_.EntryIndex()[slot] = q;
        lStorage_.EntryValue()[slot] = t;
        index[p] = index[last];
        value[p] = value[last];
        // The last entry took position p, in the place of the pivot
        // column's in the ascending list when it is marked; otherwise that
        // place is skipped.
        if (p != last && hit[hits - 1] == last) {
            hit[h] = p;
            --hits;
        } else {
            if (p == last) --hits;
            else hit[h] = -1;
        }
        // Entries that meet the pivot row are updated from the row's end,
        // where every entry beyond is done; cancelled ones leave the row and
        // the column pattern.
        for (int32_t g = hits - 1; g >= 0; --g) {
            const int32_t e = hit[g];
            if (e < 0) continue;
            const int32_t j = index[e];
            mk.columnMarks[j] = 0;
            --pending;
            const double w = value[e] - t * pivotRowWork_[j];
            if (std::fabs(w) >= tol) {
                value[e] = w;
                continue;
            }
            const int32_t end = --rows.Length()[q];
            index[e] = index[end];
            value[e] = value[end];
            --mk.activeCounts[j];
            int32_t* pattern = cols.Index() + cols.Start()[j];
            const int32_t jLast = --cols.Length()[j];
            int32_t at = jLast;
            while (pattern[at] != q) --at;
            pattern[at] = pattern[jLast];
        }
    }
    if (rows.Room()[q] < rows.Length()[q] + pending) rows.MakeRoom(q, rows.Length()[q] + pending, true);

    // Fill-in from the pivot row's entries that q did not have. Only the
    // column store moves from here on: the rows are read and written in
    // place.
    const int32_t length = rows.Length()[r];
    const int32_t* rIndex = rows.Index() + rows.Start()[r];
    const double* rValue = rows.Value() + rows.Start()[r];
    int32_t* qIndex = rows.Index() + rows.Start()[q];
    double* qValue = rows.Value() + rows.Start()[q];
    int32_t qLength = rows.Length()[q];
    int32_t* marks = mk.columnMarks;
    for (int32_t e = 0; e < length; ++e) {
        const int32_t j = rIndex[e];
        if (!marks[j]) {
            marks[j] = 1;
            continue;
        }
        const double f = -(t * rValue[e]);
        if (std::fabs(f) >= tol) {
            qIndex[qLength] = j;
            qValue[qLength] = f;
            ++qLength;
            if (cols.Room()[j] == cols.Length()[j]) {
                // A column that fills in tends to fill in again at the next
                // steps: a move takes room for a quarter more, at least four,
                // so that the column moves a few times per factorisation
                // instead of at every fill, and the store is compacted less
                // often. Where lines sit leaves the factor's values alone.
                const int32_t jLength = cols.Length()[j];
                cols.MakeRoom(j, jLength + 1 + std::max(4, jLength / 4), false);
            }
            cols.Index()[cols.Start()[j] + cols.Length()[j]++] = q;
            ++mk.activeCounts[j];
        }
        const int32_t count = mk.activeCounts[j];
        if (count < 2)
            mk.columnHeap.RemoveMin(j);
        else
            mk.columnHeap.UpdateMin(j, count);
    }

    rows.Length()[q] = qLength;
    if (mk.rowElements[q].IsLinked()) mk.MoveRow(q, qLength);
    if (qLength >= 1)
        mk.rowHeap.UpdateMin(q, qLength);
    else
        mk.rowHeap.RemoveMin(q);
    mk.candidateHeap.RemoveMin(q);
    mk.rowMaxima[q] = -1.0;
    return slot + 1;
}

// ---- The dense nucleus ------------------------------------------------------------------

// Whether the active submatrix is dense enough that finishing it with a dense
// LU costs less than going on sparsely: the rows without pivot hold at least
// a share denseThreshold_ of the square's cells, and the square fits the
// size cap.
bool Lu::nucleusIsDense() const {
    const int32_t n = dim_;
    const int64_t remaining = n - markowitz_.k;
    if (remaining < kDenseMinimum || remaining > kDenseMaximum || denseThreshold_ > 1.0) return false;
    const ULineStore& rows = uMatrix_.RowStore();
    const int32_t* rowInverse = rowPerm_.Inverse();
    int64_t entries = 0;
    for (int32_t r = 0; r < n; ++r)
        if (rowInverse[r] < 0) entries += rows.Length()[r];
    return static_cast<double>(entries) >= denseThreshold_ * static_cast<double>(remaining * remaining);
}

// Finishes the nucleus with a dense LU: the active rows and columns are
// gathered into a contiguous column-major block, eliminated with partial
// pivoting (the largest magnitude of the pivot column, so that every
// multiplier is at most 1), and the factors go back to the L etas and the rows
// of U in the form the solves and updates read. A column whose largest
// remaining magnitude is below the drop tolerance takes no pivot; the rows
// and columns left are paired for the repair as after a sparse elimination.
void Lu::eliminateDenseNucleus(double tol) {
    const int32_t n = dim_;
    Markowitz& mk = markowitz_;
    ULineStore& rows = uMatrix_.RowStore();
    ULineStore& cols = uMatrix_.ColumnStore();
    const int32_t* rowInverse = rowPerm_.Inverse();
    const int32_t* colInverse = colPerm_.Inverse();
    SmartPtr<int32_t> rowOf(*env_, PoolRows, kFile, 5701);
    SmartPtr<int32_t> colOf(*env_, PoolRows, kFile, 5702);
    SmartPtr<int32_t> localColumn(*env_, PoolRows, kFile, 5703);
    int32_t nr = 0, nc = 0;
    for (int32_t r = 0; r < n; ++r)
        if (rowInverse[r] < 0) rowOf[nr++] = r;
    for (int32_t c = 0; c < n; ++c) {
        if (colInverse[c] >= 0) continue;
        localColumn[c] = nc;
        colOf[nc++] = c;
    }
    if (nr != nc || nr != n - mk.k) ThrowInternalError();
    denseNucleusSize_ = nr;
    const int64_t size = static_cast<int64_t>(nr) * nr;
    if (size > denseCapacity_) {
        const int64_t most = static_cast<int64_t>(kDenseMaximum) * kDenseMaximum;
        const int64_t capacity = luGrownCapacity(size, denseCapacity_, most);
        // Half as much again after the block holds its L part row by row
        // (denseLRows).
        luReallocate(kFile, env_, denseBlock_, 0, capacity + capacity / 2, 5704);
        denseCapacity_ = capacity;
    }
    double* a = denseBlock_;
    std::fill(a, a + size, 0.0);
    for (int32_t i = 0; i < nr; ++i) {
        const int32_t r = rowOf[i];
        const int64_t s = rows.Start()[r];
        for (int32_t e = 0; e < rows.Length()[r]; ++e)
            a[static_cast<int64_t>(localColumn[rows.Index()[s + e]]) * nr + i] = rows.Value()[s + e];
    }
    const auto at = [&](int32_t i, int32_t j) -> double& { return a[static_cast<int64_t>(j) * nr + i]; };

    // Right-looking elimination; rows and columns swap physically, so that
    // every update runs down a contiguous column.
    int32_t end = nc;
    int32_t s = 0;
    while (s < end) {
        double best = 0.0;
        int32_t p = -1;
        for (int32_t i = s; i < nr; ++i) {
            const double v = std::fabs(at(i, s));
            if (v > best) {
                best = v;
                p = i;
            }
        }
        if (!(best >= tol) || best > DBL_MAX) {
            // No pivot in this column: it waits at the end for the repair.
            --end;
            if (s != end) {
                std::swap_ranges(&at(0, s), &at(0, s) + nr, &at(0, end));
                std::swap(colOf[s], colOf[end]);
            }
            continue;
        }
        if (p != s) {
            for (int32_t j = 0; j < nc; ++j) std::swap(at(s, j), at(p, j));
            std::swap(rowOf[s], rowOf[p]);
        }
        double* pivotColumn = &at(0, s);
        const double inverse = 1.0 / pivotColumn[s];
        for (int32_t i = s + 1; i < nr; ++i) pivotColumn[i] *= inverse;
        for (int32_t j = s + 1; j < end; ++j) {
            double* column = &at(0, j);
            const double u = column[s];
            if (u == 0.0) continue;
            luSubtractMultiple(column + s + 1, pivotColumn + s + 1, nr - s - 1, u);
        }
        ++s;
    }

    // The factors in step order: per step its pivot, its L eta and its row of
    // U; per column of U its pattern (the rows pivoted before it), so that
    // the column copy finds the room the sparse elimination would leave.
    if (n > denseULabelCapacity_) reserveDenseBlock(n);
    std::fill(denseUColumn_, denseUColumn_ + n, -1);
    denseULow_ = mk.k;
    denseUHigh_ = mk.k + end - 1;
    for (int32_t step = 0; step < end; ++step) {
        const int32_t r = rowOf[step];
        const int32_t c = colOf[step];
        // U's columns take the labels of their pivot rows.
        denseUColumn_[r] = step;
        recordPivot(mk.k++, c, r, at(step, step));
        const double* multipliers = &at(0, step);
        int32_t count = 0;
        for (int32_t i = step + 1; i < nr; ++i) count += std::fabs(multipliers[i]) >= tol;
        if (count > 0) {
            int64_t slot = lStorage_.AppendEta(count, r, true);
            for (int32_t i = step + 1; i < nr; ++i) {
                if (!(std::fabs(multipliers[i]) >= tol)) continue;
                lStorage_.EntryIndex()[slot] = rowOf[i];
                lStorage_.EntryValue()[slot] = multipliers[i];
                ++slot;
            }
        }
        int32_t length = 0;
        for (int32_t j = step + 1; j < end; ++j) length += std::fabs(at(step, j)) >= tol;
        rows.Length()[r] = 0;
        if (rows.Room()[r] < length) rows.MakeRoom(r, length, true);
        int32_t* index = rows.Index() + rows.Start()[r];
        double* value = rows.Value() + rows.Start()[r];
        int32_t placed = 0;
        for (int32_t j = step + 1; j < end; ++j) {
            const double v = at(step, j);
            if (!(std::fabs(v) >= tol)) continue;
            index[placed] = colOf[j];
            value[placed++] = v;
        }
        rows.Length()[r] = placed;
    }
    // Rows left without pivot were eliminated by every pivot taken; what they
    // hold in the columns left is dropped by the repair.
    for (int32_t i = end; i < nr; ++i) rows.Length()[rowOf[i]] = 0;
    for (int32_t j = 0; j < nc; ++j) {
        const int32_t c = colOf[j];
        const int32_t kept = cols.Length()[c] - mk.activeCounts[c];
        // A column left without pivot keeps no entry of the block.
        const int32_t above = j < end ? j : 0;
        int32_t count = 0;
        for (int32_t step = 0; step < above; ++step) count += std::fabs(at(step, j)) >= tol;
        cols.Length()[c] = kept;
        if (cols.Room()[c] < kept + count) cols.MakeRoom(c, kept + count, false);
        int32_t* pattern = cols.Index() + cols.Start()[c];
        int32_t placed = kept;
        for (int32_t step = 0; step < above; ++step)
            if (std::fabs(at(step, j)) >= tol) pattern[placed++] = rowOf[step];
        cols.Length()[c] = placed;
        mk.activeCounts[c] = 0;
    }
    for (int32_t i = 0; i < nr; ++i) {
        const int32_t r = rowOf[i];
        mk.rowElements[r].UnlinkIfLinked();
        mk.rowElements[r].count = -1;
        mk.candidateHeap.RemoveMin(r);
        mk.rowHeap.RemoveMin(r);
    }
    for (int32_t j = 0; j < nc; ++j) {
        const int32_t c = colOf[j];
        mk.columnElements[c].UnlinkIfLinked();
        mk.columnElements[c].count = -1;
        mk.columnHeap.RemoveMin(c);
    }
}

// ---- Markowitz pivot search ---------------------------------------------------------

void Lu::examineRow(int32_t r, double costFactor, double u, double& bound) {
    Markowitz& mk = markowitz_;
    const ULineStore& rows = uMatrix_.RowStore();
    double m = rows.MaxAbsInVector(r, nullptr);
    // Large row maxima loosen the threshold test.
    if (m > 100000.0)
        m *= 0.01;
    else if (m > 1000.0)
        m *= 0.05;
    else if (m > 10.0)
        m *= 0.1;
    else if (m > 0.01)
        m *= 0.5;
    else if (m > 0.001)
        m *= 0.8;
    mk.rowMaxima[r] = m;
    const ULineStore::Pivot best = rows.BestPivotInVector(r, u * m, mk.activeCounts);
    const double cost = static_cast<double>(best.count - 1) * costFactor;
    const double key = std::min(m / best.magnitude, 0.99) * cost;
    mk.candidateHeap.PushMin(r, key);
    bound = std::min(bound, cost);
    mk.rowHeap.RemoveMin(r);
}

bool Lu::findMarkowitzPivot(double u, int32_t& row, int32_t& column, int32_t& position) {
    Markowitz& mk = markowitz_;
    const ULineStore& rows = uMatrix_.RowStore();
    const ULineStore& cols = uMatrix_.ColumnStore();
    row = column = position = -1;
    const double n = dim_;
    double bound = mk.candidateHeap.Empty() ? n * n : mk.candidateHeap.TopKey();
    for (;;) {
        const bool noRows = mk.rowHeap.Empty();
        const bool noColumns = mk.columnHeap.Empty();
        const double f = noRows ? 0.0 : mk.rowHeap.TopKey();
        const double h = noColumns ? 0.0 : mk.columnHeap.TopKey();
        if ((noRows && noColumns) || (!noRows && !noColumns && (h - 1.0) * (f - 1.0) >= bound)) {
            if (mk.candidateHeap.Empty()) return false;
            const int32_t r = mk.candidateHeap.PopMin();
            const ULineStore::Pivot best = rows.BestPivotInVector(r, u * mk.rowMaxima[r], mk.activeCounts);
            if (best.index < 0) continue;
            mk.columnHeap.RemoveMin(best.index);
            row = r;
            column = best.index;
            position = best.offset;
            return true;
        }
        if (noColumns || (!noRows && f <= h)) {
            examineRow(mk.rowHeap.TopId(), f - 1.0, u, bound);
            continue;
        }
        const int32_t l = mk.columnHeap.TopId();
        const int32_t* pattern = cols.Index() + cols.Start()[l];
        const int32_t length = cols.Length()[l];
        for (int32_t p = length - mk.activeCounts[l]; p < length; ++p) {
            const int32_t r = pattern[p];
            if (mk.rowHeap.Contains(r) && bound > (rows.Length()[r] - 1.0) * (h - 1.0))
                examineRow(r, h - 1.0, u, bound);
        }
        mk.columnHeap.RemoveMin(l);
    }
}

}  // namespace mipsolver
