/*
 * Stores sparse lines in one shared index array and a parallel value array. Line i has length_[i]
 * entries from start_[i] on and room_[i] slots set aside, and storageOrder_ links the lines in the
 * order of their slots. A line that outgrows its room takes new slots at used_ through MakeRoom,
 * which compacts and then enlarges the arrays when the tail is too short. Offsets and pointers
 * read before such a call must be fetched again. The scans at the end choose entries by magnitude
 * and by counts the caller supplies.
 */
#include "simplex/lu/UMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "LuArrays.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/umatrix";
constexpr int64_t kMaxSlots = INT32_MAX;

}  // namespace

ULineStore::ULineStore(Env* env) : env_(env) { Init(0); }

ULineStore::~ULineStore() {
    Release(true);
    storageOrder_.Clear();
}

// An unchanged dimension returns at once and keeps the old lines, so a caller that wants an empty
// store must also call Clear. Otherwise index_ and value_ are released too and capacity starts
// again from 0.
void ULineStore::Init(int32_t n) {
    if (n == n_) return;
    Guarded([&] {
        storageOrder_.Clear();
        Release(true);
        if (n > 0) nodes_ = luManager(env_).NewArray<Node>(static_cast<uint64_t>(n), kFile, 95, MemModuleLuFactor);
        start_ = luAllocateZero<int64_t>(kFile, env_, static_cast<int64_t>(n) + 1, 96);
        length_ = luAllocateZero<int32_t>(kFile, env_, static_cast<int64_t>(n) + 1, 97);
        // Cell n belongs to no line; MakeRoom books slots there that become free in front of the
        // first line.
        room_ = luAllocateZero<int32_t>(kFile, env_, static_cast<int64_t>(n) + 1, 98);
        n_ = n;
        Clear();
    });
}

// Empties the lines but keeps index_ and value_ with their capacity for reuse.
void ULineStore::Clear() {
    storageOrder_.Clear();
    used_ = 0;
    nonzeros_ = 0;
    for (int32_t i = 0; i < n_; ++i) nodes_[i].value = i;
    if (n_ >= 0 && start_) {
        std::fill(start_, start_ + n_ + 1, 0);
        std::fill(length_, length_ + n_ + 1, 0);
        std::fill(room_, room_ + n_ + 1, 0);
    }
}

// With 1000 slots used and 50 requested this gives 2050. The sum is 64-bit, so it can be compared
// with the limit before it would wrap.
int64_t ULineStore::GrownCapacity(int64_t used, int64_t request) {
    const int64_t capacity = 2 * used + request;
    if (capacity > kMaxSlots) ThrowExc(VnlRetSpace);
    return capacity;
}

void ULineStore::Reserve(int64_t capacity, bool withValues) {
    if (indexCapacity_ >= capacity) return;
    Guarded([&] {
        if (capacity > kMaxSlots) ThrowExc(VnlRetSpace);
        if (withValues) ReserveValues(capacity);
        index_ = luManager(env_).Reallocate<int32_t>(index_, static_cast<uint64_t>(indexCapacity_),
                                                   static_cast<uint64_t>(capacity), kFile, 172, MemModuleLuFactor);
        indexCapacity_ = capacity;
    });
}

// Sets exactly this capacity, even a smaller one, so a caller that must keep its values passes a
// maximum, as CopyFrom does.
void ULineStore::ReserveValues(int64_t capacity) {
    if (capacity == valueCapacity_) return;
    Guarded([&] {
        value_ = luManager(env_).Reallocate<double>(value_, static_cast<uint64_t>(valueCapacity_),
                                                  static_cast<uint64_t>(capacity), kFile, 181, MemModuleLuFactor);
        valueCapacity_ = capacity;
    });
}

// Closes the gaps by sliding lines down in storage order. If line A has start 0, length 2, room 4
// and line B has start 4, length 3, then B moves to start 2 and used_ becomes 5. Spare room is
// lost, as room_ ends up equal to length_.
void ULineStore::Compact(bool withValues) {
    int64_t w = 0;
    const Node* node = storageOrder_.Front();
    // Lines that already lie without a gap need no copy; the first one out of place ends this
    // loop.
    while (node && start_[node->value] == w) {
        const int32_t i = node->value;
        room_[i] = length_[i];
        w += length_[i];
        node = storageOrder_.Next(node);
    }
    for (; node; node = storageOrder_.Next(node)) {
        const int32_t i = node->value;
        const int64_t s = start_[i];
        const int32_t len = length_[i];
        // Slots only ever move down, so a forward copy never overwrites an
        // entry it has yet to move.
        std::memmove(index_ + w, index_ + s, static_cast<size_t>(len) * sizeof(int32_t));
        if (withValues) std::memmove(value_ + w, value_ + s, static_cast<size_t>(len) * sizeof(double));
        start_[i] = w;
        room_[i] = len;
        w += len;
    }
    used_ = w;
    room_[n_] = 0;
}

// Leaves headroom beyond the request: with used_ 100, request 10 and a growthFactor_ of 1.5, a
// capacity below 160 grows to 210.
void ULineStore::growFor(int64_t request, bool withValues) {
    if (static_cast<double>(used_) * growthFactor_ + static_cast<double>(request) > static_cast<double>(indexCapacity_))
        Reserve(GrownCapacity(used_, request), withValues);
}

// Raises the room of line i to k, which must exceed its present room. The last line in storage is
// extended in place; another line moves to the tail, since its successor's slots stand in the way.
void ULineStore::MakeRoom(int32_t i, int32_t k, bool withValues) {
    if (room_[i] >= k) ThrowInternalError();
    if (IsLastInStorageOrder(i)) {
        int64_t extra = k - room_[i];
        if (extra > indexCapacity_ - used_) {
            Compact(withValues);
            // Compact has cut the room down to the length, so the difference grows: with length 4,
            // room 6 and k 8 it goes from 2 to 4.
            extra = k - room_[i];
            growFor(extra, withValues);
        }
        if (extra > indexCapacity_ - used_) ThrowInternalError();
        used_ += extra;
        room_[i] = k;
        return;
    }
    if (k > indexCapacity_ - used_) {
        Compact(withValues);
        growFor(k, withValues);
        if (k > indexCapacity_ - used_) ThrowInternalError();
    }
    Node& node = nodes_[i];
    if (!node.IsLinked()) ListMisuse();
    // The old slots go to the predecessor, or to the spare cell at the head.
    const Node* before = storageOrder_.Prev(&node);
    room_[before ? before->value : n_] += room_[i];
    // Read after Compact, which may have moved the line.
    const int64_t from = start_[i];
    start_[i] = used_;
    used_ += k;
    room_[i] = k;
    node.Unlink();
    storageOrder_.PushBack(node);
    const int32_t len = length_[i];
    // The new slots start at the old used_, beyond the old ones, so the ranges cannot overlap and
    // memcpy is enough.
    std::memcpy(index_ + start_[i], index_ + from, static_cast<size_t>(len) * sizeof(int32_t));
    if (withValues) std::memcpy(value_ + start_[i], value_ + from, static_cast<size_t>(len) * sizeof(double));
}

void ULineStore::CopyFrom(const ULineStore& other) {
    Guarded([&] {
        // Init returns early for an equal dimension, so the old lines have to be cleared here.
        Clear();
        growthFactor_ = other.growthFactor_;
        Init(other.n_);
        Reserve(std::max(other.valueCapacity_, other.indexCapacity_), true);
        // Reserve skips value_ when index_ is already large enough, so value_ is brought level
        // here.
        ReserveValues(std::max(valueCapacity_, indexCapacity_));
        used_ = other.used_;
        nonzeros_ = other.nonzeros_;
        std::copy(other.start_, other.start_ + n_ + 1, start_);
        std::copy(other.length_, other.length_ + n_ + 1, length_);
        std::copy(other.room_, other.room_ + n_ + 1, room_);
        for (int32_t i = 0; i < n_; ++i) {
            const int64_t s = start_[i];
            std::copy(other.index_ + s, other.index_ + s + length_[i], index_ + s);
            std::copy(other.value_ + s, other.value_ + s + length_[i], value_ + s);
            nodes_[i].value = i;
        }
        // The order is rebuilt from this store's own nodes, because a node carries the links of
        // the list it is in.
        for (const Node* node = other.storageOrder_.Front(); node; node = other.storageOrder_.Next(node))
            storageOrder_.PushBack(nodes_[node->value]);
    });
}

// The map must cover each index stored in a line; values and entry order stay as they are.
void ULineStore::RemapIndices(const int32_t* map) {
    for (int32_t i = 0; i < n_; ++i) {
        int32_t* p = index_ + start_[i];
        for (int32_t k = 0; k < length_[i]; ++k) p[k] = map[p[k]];
    }
}

void ULineStore::releaseNodes() {
    storageOrder_.Clear();
    // Every hook was just unlinked; one still linked is a bug, caught in
    // debug builds, never thrown from a release path.
    AssertNoneLinked(nodes_, n_);
    luRelease(kFile, env_, nodes_, 260);
}

// With final false, one-cell zero arrays are put back so that cell n_ = 0 can still be read. The
// nodes go before n_ is reset, because their check needs the count.
void ULineStore::Release(bool final) {
    luRelease(kFile, env_, value_, 251);
    luRelease(kFile, env_, index_, 252);
    luRelease(kFile, env_, start_, 253);
    luRelease(kFile, env_, length_, 254);
    luRelease(kFile, env_, room_, 255);
    if (!final) {
        Guarded([&] {
            start_ = luAllocateZero<int64_t>(kFile, env_, 1, 258);
            length_ = luAllocateZero<int32_t>(kFile, env_, 1, 259);
            room_ = luAllocateZero<int32_t>(kFile, env_, 1, 260);
        });
    }
    releaseNodes();
    n_ = 0;
    used_ = 0;
    indexCapacity_ = 0;
    valueCapacity_ = 0;
}

// The line must have an entry, as the first is read unconditionally. The reported index is -1 when
// the first entry is the largest: magnitudes 5, 3, 5 give 5 and -1, since a tie does not replace
// it.
double ULineStore::MaxAbsInVector(int32_t i, int32_t* index) const {
    const int64_t s = start_[i];
    double best = std::fabs(value_[s]);
    int32_t at = -1;
    for (int32_t k = 1; k < length_[i]; ++k) {
        const double a = std::fabs(value_[s + k]);
        if (a > best) {
            best = a;
            at = index_[s + k];
        }
    }
    if (index) *index = at;
    return best;
}

// The count limit applies from the second entry on; the first takes part whatever its count.
double ULineStore::MaxAbsInVectorBounded(int32_t i, int32_t countLimit, const int32_t* counts, int32_t* index) const {
    const int64_t s = start_[i];
    double best = std::fabs(value_[s]);
    int32_t at = -1;
    for (int32_t k = 1; k < length_[i]; ++k) {
        const double a = std::fabs(value_[s + k]);
        if (a > best && counts[index_[s + k]] <= countLimit) {
            best = a;
            at = index_[s + k];
        }
    }
    if (index) *index = at;
    return best;
}

// Prefers the smallest count, then the largest magnitude; a full tie keeps the earlier entry. With
// threshold 0.1 and magnitude and count pairs (5, 3), (0.5, 2), (0.05, 1), the last is rejected
// and the second wins.
ULineStore::Pivot ULineStore::BestPivotInVector(int32_t i, double threshold, const int32_t* counts) const {
    // The count n_ + 1 loses to any count up to n_, and an index of -1 tells the caller that no
    // entry qualified.
    Pivot best{-1, -1, -1.0, n_ + 1};
    const int64_t s = start_[i];
    for (int32_t k = 0; k < length_[i]; ++k) {
        const double a = std::fabs(value_[s + k]);
        // A NaN fails the first test, an infinity the second.
        if (!(a >= threshold) || !(a <= DBL_MAX)) continue;
        const int32_t j = index_[s + k];
        const int32_t c = counts[j];
        if (c < best.count || (c == best.count && a > best.magnitude)) best = Pivot{j, k, a, c};
    }
    return best;
}

}  // namespace mipsolver
