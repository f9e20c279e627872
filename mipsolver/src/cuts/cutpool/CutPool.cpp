/*
 * Stores cuts as rows of a row-major matrix, with their bounds, ids, support hashes and methods in
 * parallel arrays where position i is the same cut throughout. Adding a cut can sort it, compare
 * it with stored cuts of the same support hash, drop it unless it is tighter than every parallel
 * one, and rescale it before it is stored. An id table and hash-linked lists refer to cuts by
 * position, so a removal compacts the arrays and then rebuilds both. Duplicate detection can only
 * be switched while the pool is empty, since cuts stored without it are in no hash list.
 */
#include "cuts/cutpool/CutPool.h"

#include <algorithm>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/cuts/cutpool/cutpool";
constexpr int32_t kPoolColumns = 1;
constexpr uint64_t kGolden = 0x9E3779B9ull;
// A parallel cut is tighter only when a side moves by more than this.
constexpr double kTighterMargin = 1e-6;

bool hasLower(uint8_t key) { return HasLowerBound(key); }
bool hasUpper(uint8_t key) { return HasUpperBound(key); }

// Unsigned arithmetic wraps modulo 2^64, so overflow is well defined here. The arguments are not
// interchangeable: h also enters multiplied and shifted.
uint64_t mix(uint64_t h, uint64_t v) { return h ^ (v + kGolden + 130u * h + (h >> 2)); }

}  // namespace

CutPool::CutPool(Env* env, uint64_t idBase, int32_t numCols)
    : env_(env),
      idBase_(idBase),
      numCols_(numCols),
      ids_(MemStl<uint64_t>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      hashes_(MemStl<uint64_t>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      methods_(MemStl<CutMethod>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      rows_(env, MemModuleMipCuts),
      matrix_(env, MemModuleMipCuts),
      idIndex_(env),
      hashLists_(env),
      nextSameHash_(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      sortWork_(MemStl<IdxPair<double>>(&env->GetMemory()->Manager(), MemModuleMipCuts)),
      removeMark_(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleMipCuts)) {
    MIP_CHECK(numCols >= 0);
    Guarded([&] {
        // The columns are fixed from the start and the matrix is turned row-major, so that each
        // cut can be appended as one row.
        matrix_.AddColumns(numCols);
        matrix_.MakeRowMajor();
        RenewIdSalt();
    });
}

CutPool::~CutPool() = default;

void CutPool::SetDetectDuplicates(bool on) {
    if (count_ > 0) ThrowInternalError();
    detect_ = on;
}

void CutPool::SetUpdateDuplicates(bool on) {
    // Updating a stored parallel cut in place is not built: no caller asks
    // for it, and a pool that silently ignored it would mislead one that did.
    if (count_ > 0 || on) ThrowInternalError();
    update_ = on;
}

void CutPool::Reserve(int32_t n) {
    if (n <= count_) return;
    Guarded([&] {
        ids_.reserve(n);
        hashes_.reserve(n);
        methods_.reserve(n);
        rows_.Reserve(n);
        matrix_.ReserveRows(n);
        idIndex_.Reserve(n);
        if (detect_) {
            hashLists_.Reserve(n);
            nextSameHash_.reserve(n);
        }
    });
}

// Each step depends on the hash so far, so the same columns in another order generally hash
// differently; callers must sort them first. Coefficients are left out, so parallel cuts with the
// same index list get the same hash.
uint64_t CutPool::SupportHash(int32_t count, const int32_t* sortedIndices) {
    uint64_t h = 0;
    for (int32_t k = 0; k < count; ++k) {
        const uint64_t i = static_cast<uint64_t>(static_cast<int64_t>(sortedIndices[k]));
        h ^= (h << 6) + (h >> 2) + kGolden + i;
    }
    return h;
}

// The id depends on the two arguments, the current number of cuts and the salt. Nothing checks it
// against the stored ids; indexCut copes with repeated ones.
uint64_t CutPool::GenerateId(uint64_t a, uint64_t b) const {
    const uint64_t n = static_cast<uint64_t>(count_);
    uint64_t h = mix(a, b + n);
    h = mix(h, n);
    return mix(h, salt_);
}

void CutPool::RenewIdSalt() { salt_ = static_cast<uint64_t>(env_->GetRandom().NextDouble() * 1e10); }

// When several cuts share the id, the newest one's position is returned. It is valid only until
// the next removal, which shifts later cuts down.
int32_t CutPool::FindById(uint64_t id) const {
    if (count_ == 0) return -1;
    const FlatTable::Slot* slot = idIndex_.Find(id);
    return slot ? slot->a : -1;
}

// Follows the chain from the oldest cut with this hash to the newest. With duplicate detection off
// the lists are never filled and the result is empty.
std::vector<uint64_t> CutPool::GetHashList(uint64_t hash) const {
    std::vector<uint64_t> ids;
    if (const FlatTable::Slot* slot = hashLists_.Find(hash))
        for (int32_t i = slot->a; i >= 0; i = nextSameHash_[i]) ids.push_back(ids_[i]);
    return ids;
}

CutPool::FlatTable::FlatTable(Env* env) : slots_(MemStl<Slot>(&env->GetMemory()->Manager(), MemModuleMipCuts)) {}

// The size is a power of two, at least 16, and never shrinks: room for 9 entries needs 18 slots
// and so gives 32. Growing moves every entry, so slot pointers and references obtained earlier
// become invalid.
void CutPool::FlatTable::Reserve(int32_t n) {
    // At most half of the slots in use keeps probe sequences short.
    if (2 * static_cast<size_t>(n) <= slots_.size()) return;
    size_t need = 16;
    while (need < 2 * static_cast<size_t>(n)) need *= 2;
    if (need <= slots_.size()) return;
    MemVector<Slot> old(slots_.get_allocator());
    old.swap(slots_);
    try {
        slots_.assign(need, Slot{0, -1, 0});
    } catch (...) {
        // Restores the old slots, so a failed allocation leaves the table usable.
        slots_.swap(old);
        throw;
    }
    // The shift ends at 64 minus the base-2 logarithm of the size, for example 60 for 16 slots.
    shift_ = 64;
    for (size_t c = need; c > 1; c /= 2) --shift_;
    used_ = 0;
    for (const Slot& slot : old)
        if (slot.a >= 0) Take(slot.key) = slot;
}

// A negative a marks a slot as empty, so keys may stay behind. The memory is kept, which lets
// rebuildIndexes refill the table without allocating.
void CutPool::FlatTable::Clear() {
    for (Slot& slot : slots_) slot.a = -1;
    used_ = 0;
}

const CutPool::FlatTable::Slot* CutPool::FlatTable::Find(uint64_t key) const {
    // A table that was never reserved has no slots, and the mask below would be meaningless for
    // it.
    if (used_ == 0) return nullptr;
    const size_t mask = slots_.size() - 1;
    // Linear probing wraps around through the mask. It ends because Take leaves at least half of
    // the slots empty. A single entry could not simply be emptied, as that would cut off keys
    // stored further along the probe path.
    for (size_t at = home(key);; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.a < 0) return nullptr;
        if (slot.key == key) return &slot;
    }
}

CutPool::FlatTable::Slot* CutPool::FlatTable::Find(uint64_t key) {
    return const_cast<Slot*>(static_cast<const FlatTable*>(this)->Find(key));
}

// Returns the slot of the key, or claims an empty one. A claimed slot still has a negative a, by
// which the caller recognises a new key; the caller must then set a to 0 or more, or the slot goes
// on counting as empty although used_ includes it.
CutPool::FlatTable::Slot& CutPool::FlatTable::Take(uint64_t key) {
    MIP_CHECK(2 * static_cast<size_t>(used_ + 1) <= slots_.size());
    const size_t mask = slots_.size() - 1;
    for (size_t at = home(key);; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.a < 0) {
            slot.key = key;
            ++used_;
            return slot;
        }
        if (slot.key == key) return slot;
    }
}

// Walks both rows in step and returns the common ratio of stored to new coefficient, so a stored
// 2x + 4y against a new x + 2y gives 2. Both rows must have their columns in the same order, which
// AddCut ensures by sorting when detection is on.
CutPool::Parallel CutPool::parallelTo(int32_t s, int32_t count, const int32_t* indices, const double* values,
                                      double zeroTol, double ratioTol) const {
    const int64_t begin = matrix_.GetBegins()[s];
    const int32_t length = matrix_.GetLengths()[s];
    const int32_t* sIdx = matrix_.GetIndices() + begin;
    const double* sVal = matrix_.GetValues() + begin;
    double r = 0.0;
    int32_t p = 0;
    int32_t q = 0;
    while (p < length && q < count) {
        while (p < length && std::fabs(sVal[p]) < zeroTol) ++p;
        while (q < count && std::fabs(values[q]) < zeroTol) ++q;
        // Skipping small coefficients may exhaust one row while the other still has a real one,
        // and then the two are not parallel.
        if ((p >= length) != (q >= count)) return {false, 0.0};
        if (p >= length) break;
        if (sIdx[p] != indices[q]) return {false, 0.0};
        // The first ratio is the reference for all later ones. With a positive zeroTol the divisor
        // cannot be zero here, since smaller coefficients were skipped.
        const double ratio = sVal[p] / values[q];
        if (r == 0.0)
            r = ratio;
        else if (std::fabs(r - ratio) > ratioTol)
            return {false, 0.0};
        ++p;
        ++q;
    }
    return {true, r};
}

// Brings the new cut's bounds to the scale of stored cut s and reports whether at least one side
// is missing there or improves by more than the margin. The scaled key and bounds are returned as
// well, because AddCut stores them if the cut is kept.
bool CutPool::tighterThan(int32_t s, double r, uint8_t key, double lower, double upper, uint8_t& newKey,
                          double& newLower, double& newUpper) const {
    newKey = key;
    newLower = lower;
    newUpper = upper;
    // A negative ratio swaps the sides. With r = -2, a new x + y <= 4 becomes -2x - 2y >= -8,
    // which is tighter than a stored lower bound of -10.
    if (r < 0) {
        switch (key) {
            case VnlBndUp:
                newKey = VnlBndLo;
                newLower = r * upper;
                break;
            case VnlBndLo:
                newKey = VnlBndUp;
                newUpper = r * lower;
                break;
            case VnlBndRa:
            case VnlBndFx:
                newLower = r * upper;
                newUpper = r * lower;
                break;
            default:
                ThrowInternalError();
        }
    } else {
        if (hasLower(key)) newLower = r * lower;
        if (hasUpper(key)) newUpper = r * upper;
    }
    const uint8_t sKey = rows_.GetBoundKeys()[s];
    // Stored keys above VnlBndFx cannot be compared with a cut that has a bound, so this is
    // treated as an internal error.
    if (sKey > VnlBndFx && (hasLower(newKey) || hasUpper(newKey))) ThrowInternalError();
    const double sLower = rows_.GetLowerBounds()[s];
    const double sUpper = rows_.GetUpperBounds()[s];
    if (hasUpper(newKey) && (!hasUpper(sKey) || newUpper < sUpper - kTighterMargin)) return true;
    if (hasLower(newKey) && (!hasLower(sKey) || newLower > sLower + kTighterMargin)) return true;
    return false;
}

// Multiplies the coefficients and the bounds named by the key by one positive factor, so the cut
// keeps its meaning and its direction. Coefficients within the zero tolerance do not influence the
// factor but are scaled too.
void CutPool::normalise(uint8_t key, double& lower, double& upper, int32_t count, double* values,
                        double zeroTol) const {
    double mx = 0.0;
    double mn = 0.0;
    bool any = false;
    for (int32_t k = 0; k < count; ++k) {
        const double a = std::fabs(values[k]);
        if (a <= zeroTol) continue;
        if (!any || a > mx) mx = a;
        if (!any || a < mn) mn = a;
        any = true;
    }
    if (!any) return;
    double f = 1.0;
    // With a small smallest coefficient the row is scaled up. For 0.001 and 2 the factor is 1000,
    // making the smallest 1. If the spread is 1e5 or more, the largest is raised to 1e5 instead:
    // 0.0001 and 50 get the factor 2000. A row already reaching 1e5 is left alone.
    if (mn < 0.01) {
        if (mx / mn < 1e5)
            f = 1.0 / mn;
        else if (mx < 1e5)
            f = 1e5 / mx;
    } else {
        // Otherwise the largest becomes 1, so 2 and 4 turn into 0.5 and 1, unless the spread is
        // too wide: for 1 and 200 the factor 0.01 makes the smallest 0.01 and the largest 2.
        f = (mn / mx > 0.01 || mx < 1.0) ? 1.0 / mx : 0.01 / mn;
    }
    if (f == 1.0) return;
    for (int32_t k = 0; k < count; ++k) values[k] *= f;
    if (hasLower(key)) lower *= f;
    if (hasUpper(key)) upper *= f;
}

// Returns false when the cut is empty, has no substantial coefficient or is not tighter than some
// stored parallel cut; the pool is then unchanged. A tighter cut is added beside the parallel
// ones, which stay stored.
bool CutPool::AddCut(CutMethod method, uint8_t key, double lower, double upper, int32_t count,
                     const int32_t* indices, const double* values, uint64_t id, bool hasId, double zeroTol,
                     double ratioTol, double /*thirdTol*/) {
    if (count < 1) return false;
    return Guarded([&] {
        if (count > numCols_) ThrowInternalError();
        // A cut without a coefficient above the zero tolerance has no scale and
        // no direction: it cannot be normalised or compared, so it is refused.
        bool substantial = false;
        for (int32_t k = 0; k < count && !substantial; ++k) substantial = std::fabs(values[k]) > zeroTol;
        if (!substantial) return false;

        SmartPtr<int32_t> idx(*env_, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(*env_, kPoolColumns, kFile, __LINE__);
        MIP_CHECK(idx.Get() && val.Get());
        uint64_t hash = 0;
        bool parallelFound = false;
        if (detect_) {
            // A stable sort by column without a temporary buffer: the caller's
            // position breaks ties, and the order array is kept across calls.
            sortWork_.resize(static_cast<size_t>(count));
            for (int32_t k = 0; k < count; ++k) sortWork_[k] = {k, 0.0};
            std::sort(sortWork_.begin(), sortWork_.end(), [&](const IdxPair<double>& a, const IdxPair<double>& b) {
                return indices[a.index] != indices[b.index] ? indices[a.index] < indices[b.index] : a.index < b.index;
            });
            for (int32_t k = 0; k < count; ++k) {
                idx[k] = indices[sortWork_[k].index];
                val[k] = values[sortWork_[k].index];
            }
            hash = SupportHash(count, idx.Get());
            const FlatTable::Slot* list = count_ > 0 ? hashLists_.Find(hash) : nullptr;
            if (list) {
                // Every stored parallel cut is compared: the new cut is kept only
                // when it is tighter than each of them, and is stored in the scale
                // of the first one.
                double firstRatio = 0.0;
                uint8_t firstKey = key;
                double firstLower = lower;
                double firstUpper = upper;
                // Equal hashes only make these cuts candidates; parallelTo decides. The scaled key
                // and bounds go into separate variables because each comparison must start from
                // the cut as it was passed in.
                for (int32_t s = list->a; s >= 0; s = nextSameHash_[s]) {
                    const Parallel par = parallelTo(s, count, idx.Get(), val.Get(), zeroTol, ratioTol);
                    if (!par.found) continue;
                    uint8_t k2;
                    double l2;
                    double u2;
                    if (!tighterThan(s, par.ratio, key, lower, upper, k2, l2, u2)) return false;
                    if (!parallelFound) {
                        parallelFound = true;
                        firstRatio = par.ratio;
                        firstKey = k2;
                        firstLower = l2;
                        firstUpper = u2;
                    }
                }
                if (parallelFound) {
                    // The bounds were already scaled by tighterThan, so only the coefficients
                    // still need the ratio. The hash stays valid, as it covers the columns alone.
                    for (int32_t k = 0; k < count; ++k) val[k] *= firstRatio;
                    key = firstKey;
                    lower = firstLower;
                    upper = firstUpper;
                }
            }
        } else {
            // Without detection the caller's order is kept and the hash stays 0.
            std::copy(indices, indices + count, idx.Get());
            std::copy(values, values + count, val.Get());
        }
        const uint64_t cutId = hasId ? id : GenerateId(idBase_, addCounter_);
        // Normalising comes after the parallel rescaling, so it sets the final magnitude, while a
        // sign change taken over from the parallel cut survives the positive factor.
        if (scale_) normalise(key, lower, upper, count, val.Get(), zeroTol);
        store(method, key, lower, upper, count, idx.Get(), val.Get(), cutId, hash);
        if (!parallelFound) RenewIdSalt();
        return true;
    });
}

// Splits the index-value pairs into two separate arrays and leaves all checks on the content, and
// the result, to AddCut.
bool CutPool::AddSparseCut(CutMethod method, uint8_t key, double lower, double upper,
                           const SparseVector<double>& row, uint64_t id, bool hasId, double zeroTol,
                           double ratioTol, double thirdTol) {
    const int32_t n = row.Nnz();
    if (n < 1) return false;
    return Guarded([&] {
        SmartPtr<int32_t> idx(*env_, kPoolColumns, kFile, __LINE__);
        SmartPtr<double> val(*env_, kPoolColumns, kFile, __LINE__);
        MIP_CHECK(n <= numCols_ && idx.Get() && val.Get());
        const IdxPair<double>* items = row.Items();
        for (int32_t k = 0; k < n; ++k) {
            idx[k] = items[k].index;
            val[k] = items[k].value;
        }
        return AddCut(method, key, lower, upper, n, idx.Get(), val.Get(), id, hasId, zeroTol, ratioTol, thirdTol);
    });
}

void CutPool::store(CutMethod method, uint8_t key, double lower, double upper, int32_t count,
                    const int32_t* indices, const double* values, uint64_t id, uint64_t hash) {
    // Every step that can fail comes first, each undone if a later one fails,
    // so that an allocation failure leaves the pool as it was.
    auto grow = [](auto& v) {
        // Doubling keeps the average cost of an addition constant. Extra capacity changes no
        // content, so it needs no undoing if a later step fails.
        if (v.size() == v.capacity()) v.reserve(std::max<size_t>(16, 2 * v.size()));
    };
    grow(ids_);
    grow(hashes_);
    grow(methods_);
    if (detect_) grow(nextSameHash_);
    idIndex_.Reserve(idIndex_.Size() + 1);
    if (detect_) hashLists_.Reserve(hashLists_.Size() + 1);
    try {
        matrix_.AppendRow(count, indices, values, false);
    } catch (...) {
        // A failed append leaves the matrix's cache sized for the row it
        // could not add.
        matrix_.SyncCacheSize();
        throw;
    }
    try {
        const int32_t type = VnlVarTypeCont;
        const int32_t k = key;
        const double cost = 0.0;
        rows_.AppendWithData(1, &type, &k, &cost, &lower, &upper, nullptr);
    } catch (...) {
        // Takes the row back out, since the matrix and the bounds must hold the same number of
        // cuts.
        matrix_.DeleteLastRows(1);
        throw;
    }
    // Nothing below allocates.
    ids_.push_back(id);
    hashes_.push_back(hash);
    methods_.push_back(method);
    // count_ is still the old number here, which is the position of the new cut.
    indexCut(count_);
    ++addCounter_;
    ++count_;
}

// Enters cut i, the newest, into the id table and its hash list; the tables
// have room for it.
void CutPool::indexCut(int32_t i) {
    FlatTable::Slot& slot = idIndex_.Take(ids_[i]);
    // In the id table a is the newest cut with the id and b counts how many share it: after cuts 3
    // and 7 with one id, a is 7 and b is 2.
    slot.b = slot.a < 0 ? 1 : slot.b + 1;
    slot.a = i;
    if (!detect_) return;
    if (static_cast<int32_t>(nextSameHash_.size()) <= i) nextSameHash_.resize(static_cast<size_t>(i) + 1);
    nextSameHash_[i] = -1;
    // In the hash table a is the first cut of the list and b the last, so appending needs no walk.
    // For cuts 2, 5 and 9 with one hash, a is 2, b is 9, and the links run 2, 5, 9, -1.
    FlatTable::Slot& list = hashLists_.Take(hashes_[i]);
    if (list.a < 0) {
        list.a = i;
    } else {
        nextSameHash_[list.b] = i;
    }
    list.b = i;
}

// Entering the cuts in rising position keeps the hash lists in order and leaves the newest cut in
// each id slot. Old links need no clearing, because indexCut overwrites the link of each cut it
// enters.
void CutPool::rebuildIndexes() {
    idIndex_.Clear();
    hashLists_.Clear();
    for (int32_t i = 0; i < count_; ++i) indexCut(i);
}

void CutPool::GetCut(int32_t i, uint8_t& key, double& lower, double& upper, int32_t& count, int32_t* indices,
                     double* values) {
    Guarded([&] {
        if (i < 0 || i >= count_ || matrix_.GetNumRows() != count_ || matrix_.IsColumnMajor())
            ThrowInternalError();
        GetCutBounds(i, key, lower, upper);
        // The row can be copied straight from the matrix arrays only when no changes are pending;
        // otherwise GetRow fetches it. The caller's arrays must have room for the whole row.
        if (matrix_.GetNumPending() == 0) {
            const int64_t begin = matrix_.GetBegins()[i];
            count = matrix_.GetLengths()[i];
            std::copy(matrix_.GetIndices() + begin, matrix_.GetIndices() + begin + count, indices);
            std::copy(matrix_.GetValues() + begin, matrix_.GetValues() + begin + count, values);
        } else {
            matrix_.GetRow(i, count, indices, values);
        }
    });
}

// The position is not checked here; GetCut checks it before calling.
void CutPool::GetCutBounds(int32_t i, uint8_t& key, double& lower, double& upper) const {
    key = rows_.GetBoundKeys()[i];
    lower = rows_.GetLowerBounds()[i];
    upper = rows_.GetUpperBounds()[i];
}

// The list may be in any order. Remaining cuts keep their relative order but move down, so
// positions held by callers become stale while ids stay the same.
void CutPool::RemoveCuts(int32_t n, const int32_t* list) {
    if (n <= 0) return;
    Guarded([&] {
        // Everything is checked before anything changes, so that a bad list
        // leaves the pool whole.
        removeMark_.assign(static_cast<size_t>(count_), 0);
        int32_t distinct = 0;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = list[k];
            if (i < 0 || i >= count_) ThrowInternalError();
            if (removeMark_[i]) {
                // With duplicate detection a cut cannot leave its hash list twice.
                if (detect_) ThrowInternalError();
                continue;
            }
            removeMark_[i] = 1;
            ++distinct;
        }
        MemVector<int32_t> rowsToDrop(MemStl<int32_t>(&env_->GetMemory()->Manager(), MemModuleMipCuts));
        rowsToDrop.reserve(static_cast<size_t>(distinct));
        // Collecting from the marks gives rising positions without repeats. As n is positive and
        // every entry was checked, at least one row is listed, so front() below is valid.
        for (int32_t i = 0; i < count_; ++i)
            if (removeMark_[i]) rowsToDrop.push_back(i);
        rows_.Remove(distinct, rowsToDrop.data());
        matrix_.DeleteRows(distinct, rowsToDrop.data());
        // One compaction pass from the first removed cut; the id table and the
        // hash lists are then rebuilt in one pass too.
        int32_t to = rowsToDrop.front();
        // Each kept cut moves down over the gaps: with five cuts and 1 and 3 removed, cut 2 goes
        // to position 1, cut 4 to position 2, and to ends at 3, the new count.
        for (int32_t i = to; i < count_; ++i) {
            if (removeMark_[i]) continue;
            ids_[to] = ids_[i];
            hashes_[to] = hashes_[i];
            methods_[to] = methods_[i];
            ++to;
        }
        ids_.resize(static_cast<size_t>(to));
        hashes_.resize(static_cast<size_t>(to));
        methods_.resize(static_cast<size_t>(to));
        count_ = to;
        rebuildIndexes();
    });
}

// Without append, out is rebuilt from the pool and left column-major. With append, out must
// already be column-major with the pool's number of columns, and the cuts are added as further
// rows.
void CutPool::GetCutMatrix(Matrix& out, bool append) {
    Guarded([&] {
        matrix_.FlushPending();
        if (!append) {
            out.MakeTranspose(matrix_, false);
            if (!out.IsColumnMajor()) out.MakeColumnMajor();
            return;
        }
        if (!out.IsColumnMajor() || out.GetNumCols() != numCols_) ThrowInternalError();
        // Pending changes of the target are settled before the pool's rows are added to it.
        if (out.GetNumPending() > 0) out.FlushPending();
        out.AppendRowsOf(matrix_);
        out.SyncCacheSize();
    });
}

void CutPool::FlushMatrix() {
    Guarded([&] { matrix_.FlushPending(); });
}

}  // namespace mipsolver
