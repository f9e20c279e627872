/*
 * Holds insertions not yet merged into the matrix storage. Each vector has a list linked from
 * newest to oldest node through prev, all lists share one node pool, and vectors with a non-empty
 * list are chained in a doubly linked dirty list. List operations gather node positions into a
 * shared buffer, oldest first, release or keep them, and relink the survivors. Each gather
 * overwrites that buffer, so earlier results must be used up first. Replacing the pool while
 * keeping insertions copies it whole or, once nodes were released, compacts it.
 */
#include "matrix/MatrixCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {

MemManager& MatrixCache::manager() const { return env_->GetMemory()->Manager(); }

MatrixCache::MatrixCache(Env* env, MemModule module, bool reserve)
    : env_(env), module_(module), gathered_(MemStl<uint32_t>(&env->GetMemory()->Manager(), module)) {
    if (!reserve) return;
    try {
        reserveLists(kStartLists);
        reserveNodes(kStartNodes, false, nullptr, nullptr);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the tables are freed by hand.
        // nodes_ needs no release, because reserveNodes comes last and stores its new pool only on
        // success.
        manager().Deallocate(lists_, kFile, 0, module_);
        manager().Deallocate(vechooks_, kFile, 0, module_);
        RaiseGuarded();
    }
}

MatrixCache::~MatrixCache() {
    MemManager& memory = manager();
    memory.Deallocate(lists_, kFile, 0, module_);
    memory.Deallocate(nodes_, kFile, 0, module_);
    memory.Deallocate(vechooks_, kFile, 0, module_);
}

// Unlinks j in constant time but leaves its list alone; emptying that is up to the caller. With
// the chain 4, 7, 2, removing 7 links 4 and 2 directly. kOffList marks a vector outside the chain,
// so a second removal raises an error.
void MatrixCache::RemoveDirty(int32_t j) {
    if (j < 0 || j >= maxlists_) ThrowInternalError();
    VectorHook& hook = vechooks_[j];
    if (hook.next == kOffList) ThrowInternalError();
    if (hook.prev == kListEnd)
        dirtylist_.head = hook.next;
    else
        vechooks_[hook.prev].next = hook.next;
    if (hook.next == kListEnd)
        dirtylist_.tail = hook.prev;
    else
        vechooks_[hook.next].prev = hook.prev;
    hook.next = kOffList;
    hook.prev = kOffList;
    --dirtylist_.count;
}

// Segment i runs from gatherStart_[i] up to gatherStart_[i + 1]. Counts 3 and 2 give starts 0, 3,
// 5, and the rounds write slots 2 and 4, then 1 and 3, then 0. Each count must equal the number of
// linked nodes.
void MatrixCache::GatherLists(const int32_t* vectors, int32_t n) {
    if (n > kGatherLists) ThrowInternalError();
    gatherStart_[0] = 0;
    uint32_t cursor[kGatherLists];
    int64_t at[kGatherLists];
    for (int32_t i = 0; i < n; ++i) {
        const PendingList& list = lists_[vectors[i]];
        cursor[i] = list.tail;
        gatherStart_[i + 1] = gatherStart_[i] + list.count;
        at[i] = gatherStart_[i + 1];
    }
    if (gathered_.size() < static_cast<size_t>(gatherStart_[n])) gathered_.resize(static_cast<size_t>(gatherStart_[n]));
    uint32_t* out = gathered_.data();
    // One node of every unfinished list per round, newest first, written from
    // the back of the list's segment: the loads of a round do not depend on
    // each other, so their cache misses overlap.
    for (bool more = true; more;) {
        more = false;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t node = cursor[i];
            if (node == kListEnd) continue;
            out[--at[i]] = node;
            cursor[i] = nodes_[node].prev;
            more = true;
        }
    }
}

// The callback gets a slot of the current batch and its vector. It may relink that list, but must
// not gather again, which would overwrite slots still to come, nor unlink the vector at k, where
// the walk resumes.
template <class Process>
void MatrixCache::forDirtyBatches(Process&& process) {
    int32_t batch[kGatherLists];
    uint32_t k = dirtylist_.head;
    while (k != kListEnd) {
        int32_t n = 0;
        int64_t nodes = 0;
        // The body runs before the limits are tested, so a list longer than kGatherNodes is still
        // taken, in a batch of its own.
        do {
            batch[n++] = static_cast<int32_t>(k);
            nodes += lists_[k].count;
            k = vechooks_[k].next;
        } while (k != kListEnd && n < kGatherLists && nodes + lists_[k].count <= kGatherNodes);
        GatherLists(batch, n);
        for (int32_t i = 0; i < n; ++i) process(i, batch[i]);
    }
}

// Takes node positions oldest first: order 5, 2, 9 links 9 to 2 and 2 to 5, with 9 as the tail. A
// count of zero empties the list but leaves the vector on the dirty list.
void MatrixCache::relink(int32_t j, const uint32_t* order, int64_t count) {
    // Links that stay the same are not written: a list that lost nothing
    // leaves its nodes' cache lines clean.
    uint32_t prev = kListEnd;
    for (int64_t t = 0; t < count; ++t) {
        if (nodes_[order[t]].prev != prev) nodes_[order[t]].prev = prev;
        prev = order[t];
    }
    lists_[j].tail = prev;
    lists_[j].count = static_cast<uint32_t>(count);
}

// Returns how many nodes stay. For indices 3, 5, 3 from oldest to newest, the first 3 is released
// and the other two close up in order. No mark may be positive on entry; those touched are zero
// again on return.
int64_t MatrixCache::sweepOrder(uint32_t* order, int64_t count, int32_t* worklist, int32_t* marks) {
    // From the newest node back: the first node met of each minor index stays.
    int32_t seen = 0;
    for (int64_t t = count - 1; t >= 0; --t) {
        const int32_t r = nodes_[order[t]].index;
        if (marks[r] <= 0) {
            marks[r] = 1;
            worklist[seen++] = r;
        } else {
            release(order[t]);
            order[t] = kListEnd;
        }
    }
    for (int32_t k = 0; k < seen; ++k) marks[worklist[k]] = 0;
    int64_t kept = 0;
    for (int64_t t = 0; t < count; ++t)
        if (order[t] != kListEnd) order[kept++] = order[t];
    return kept;
}

int64_t MatrixCache::SweepVector(int32_t j, int32_t* worklist, int32_t* marks) {
    const int64_t count = lists_[j].count;
    GatherLists(&j, 1);
    const int64_t kept = sweepOrder(gatheredAt(0), count, worklist, marks);
    relink(j, gatheredAt(0), kept);
    return count - kept;
}

void MatrixCache::SweepAll(int32_t* worklist, int32_t* marks) {
    // The dirty list does not change: a sweep never empties a list.
    forDirtyBatches([&](int32_t i, int32_t j) {
        const int64_t kept = sweepOrder(gatheredAt(i), lists_[j].count, worklist, marks);
        relink(j, gatheredAt(i), kept);
    });
    addssincesweep_ = 0;
}

// Writes the merged vector to the output and folds insertions that hit a stored position into the
// storage. Insertions at new positions stay pending, so storage plus list still describe the same
// vector. L is updated in place, M is the output length, and marks must be zero on entry. A
// non-negative gatheredSlot names a segment already gathered for j.
void MatrixCache::ApplyPending(int32_t j, int32_t* worklist, int32_t* marks, int32_t& L, int32_t* idx,
                               double* val, int32_t& M, int32_t* outIdx, double* outVal, int32_t gatheredSlot) {
    if (numlists_ > 0 && (j < 0 || j >= numlists_)) ThrowInternalError();
    // A cache that serves no vector has no list to apply.
    const int64_t count = numlists_ > 0 ? lists_[j].count : 0;

    // The stored entries, stored zeros dropped: the output equals the storage
    // position by position, each position marked -(p + 1).
    M = 0;
    // p does not advance after a swap, because the entry brought in from the end is unchecked.
    // Entries 2:1.0, 5:0.0, 7:3.0 become 2 and 7 with L = 2, marks[2] = -1 and marks[7] = -2.
    for (int32_t p = 0; p < L;) {
        if (val[p] == 0.0) {
            std::swap(idx[p], idx[L - 1]);
            std::swap(val[p], val[L - 1]);
            --L;
            continue;
        }
        outIdx[M] = idx[p];
        outVal[M] = val[p];
        ++M;
        marks[idx[p]] = -M;
        ++p;
    }
    if (count == 0) {
        for (int32_t t = 0; t < M; ++t) marks[outIdx[t]] = 0;
        return;
    }
    if (gatheredSlot < 0) {
        GatherLists(&j, 1);
        gatheredSlot = 0;
    }
    // The list's nodes, oldest first; those that stay are compacted in place.
    uint32_t* const order = gatheredAt(gatheredSlot);

    // Insertions at stored positions change the storage and the output alike.
    int64_t left = 0;
    for (int64_t t = 0; t < count; ++t) {
        const uint32_t node = order[t];
        const int32_t r = nodes_[node].index;
        const double x = nodes_[node].value;
        const int32_t m = marks[r];
        if (m == 0) {
            order[left++] = node;
            continue;
        }
        // M equals L during this loop, so one q addresses the same entry in the storage and the
        // output.
        const int32_t q = std::abs(m) - 1;
        if (x != 0.0) {
            outVal[q] = x;
            val[q] = x;
        } else {
            outIdx[q] = outIdx[M - 1];
            outVal[q] = outVal[M - 1];
            idx[q] = idx[L - 1];
            val[q] = val[L - 1];
            marks[outIdx[q]] = -(q + 1);
            --M;
            --L;
            // Must follow the marking of the moved entry: if r was itself the last one, that has
            // just marked r again. A later insertion at r now counts as a new position.
            marks[r] = 0;
        }
        release(node);
    }

    // Insertions at new positions join the output, marked +(p + 1), and stay.
    int64_t repeats = 0;
    int64_t stay = 0;
    for (int64_t t = 0; t < left; ++t) {
        const uint32_t node = order[t];
        const int32_t r = nodes_[node].index;
        const double x = nodes_[node].value;
        const int32_t m = marks[r];
        if (m == 0 && x == 0.0) {
            release(node);
            continue;
        }
        order[stay++] = node;
        if (m == 0) {
            outIdx[M] = r;
            outVal[M] = x;
            ++M;
            marks[r] = M;
            continue;
        }
        ++repeats;
        const int32_t q = m - 1;
        if (x != 0.0) {
            outIdx[q] = r;
            outVal[q] = x;
        } else {
            // A zero that cancels an addition adds two to repeats. Its node stays in the list,
            // since it must still override the older one, which stays too.
            ++repeats;
            outIdx[q] = outIdx[M - 1];
            outVal[q] = outVal[M - 1];
            marks[outIdx[q]] = q + 1;
            --M;
            marks[r] = 0;
        }
    }
    // sweepOrder reads a positive mark as an index already met, so the marks are cleared first.
    // With 10 insertions left, 4 repeats trigger the sweep, as 4 exceeds 0.3 * 10.
    for (int32_t t = 0; t < M; ++t) marks[outIdx[t]] = 0;

    // Many repeats among what stays: drop the superseded insertions now.
    if (left > 0 && static_cast<double>(repeats) > 0.3 * static_cast<double>(left))
        stay = sweepOrder(order, stay, worklist, marks);
    relink(j, order, stay);
    if (stay == 0) RemoveDirty(j);
}

// With leaveDirty false, the emptied vector stays on the dirty list and the caller has to call
// RemoveDirty, as resize does.
void MatrixCache::DropPending(int32_t j, bool leaveDirty) {
    if (numlists_ <= 0) return;
    if (j < 0 || j >= numlists_) ThrowInternalError();
    const int64_t count = lists_[j].count;
    if (count == 0) return;
    if (leaveDirty) RemoveDirty(j);
    GatherLists(&j, 1);
    const uint32_t* order = GetGathered(0);
    for (int64_t t = 0; t < count; ++t) release(order[t]);
    lists_[j] = PendingList{};
}

int64_t MatrixCache::DropPosition(int32_t j, int32_t r) {
    const int64_t count = lists_[j].count;
    if (count == 0) return 0;
    GatherLists(&j, 1);
    uint32_t* order = gatheredAt(0);
    int64_t kept = 0;
    for (int64_t t = 0; t < count; ++t) {
        if (nodes_[order[t]].index == r)
            release(order[t]);
        else
            order[kept++] = order[t];
    }
    relink(j, order, kept);
    if (kept == 0) RemoveDirty(j);
    return count - kept;
}

void MatrixCache::Reset() {
    // Only dirty vectors hold insertions; lists beyond the vector count are empty.
    for (uint32_t k = dirtylist_.head; k != kListEnd;) {
        const uint32_t next = vechooks_[k].next;
        lists_[k] = PendingList{};
        vechooks_[k].next = kOffList;
        vechooks_[k].prev = kOffList;
        k = next;
    }
    dirtylist_ = HookList{};
    freelist_ = HookList{};
    nodesused_ = 0;
    nodesfreed_ = 0;
    addssincesweep_ = 0;
}

void MatrixCache::Resize(int32_t n) {
    Guarded([&] { resize(n); });
}

void MatrixCache::resize(int32_t n) {
    if (n < 0) ThrowInternalError();
    if (n == numlists_) return;
    // Vectors cut off by shrinking lose their insertions: going from 10 to 7 drops lists 7, 8 and
    // 9. This precedes the change of numlists_, against which DropPending checks its argument.
    for (int32_t k = n; k < numlists_; ++k) {
        if (lists_[k].count == 0) continue;
        DropPending(k, false);
        RemoveDirty(k);
    }
    reserveLists(n);
    numlists_ = n;
}

void MatrixCache::ReserveLists(int32_t n) {
    Guarded([&] { reserveLists(n); });
}

void MatrixCache::reserveLists(int32_t n) {
    if (maxlists_ >= n) return;
    const double wanted = std::trunc(static_cast<double>(n) * growth_);
    if (!(wanted <= static_cast<double>(INT32_MAX))) ThrowInternalError();
    const int32_t capacity = static_cast<int32_t>(wanted);
    for (uint32_t k = dirtylist_.head; k != kListEnd; k = vechooks_[k].next)
        if (static_cast<int64_t>(k) >= n) ThrowInternalError();

    MemManager& memory = manager();
    PendingList* lists = memory.Allocate<PendingList>(static_cast<uint64_t>(capacity), kFile, 1, module_);
    VectorHook* hooks;
    try {
        hooks = memory.Allocate<VectorHook>(static_cast<uint64_t>(capacity), kFile, 2, module_);
    } catch (...) {
        memory.Deallocate(lists, kFile, 1, module_);
        throw;
    }
    // The lists and the dirty links move as they are: links are positions.
    for (int32_t k = 0; k < capacity; ++k) {
        if (k < maxlists_) {
            lists[k] = lists_[k];
            hooks[k] = vechooks_[k];
        } else {
            lists[k] = PendingList{};
            hooks[k] = {kOffList, kOffList, k};
        }
    }
    memory.Deallocate(lists_, kFile, 1, module_);
    memory.Deallocate(vechooks_, kFile, 2, module_);
    lists_ = lists;
    vechooks_ = hooks;
    maxlists_ = capacity;
}

void MatrixCache::growPool(int32_t* worklist, int32_t* marks) {
    Guarded([&] {
        // nodesused_ + 1 ensures progress when truncation cancels the growth. reserveNodes scales
        // the request again: with growth_ at 1.5 and 100 nodes, 150 is asked for and 225
        // allocated, if the other bounds are smaller.
        const int64_t grown = static_cast<int64_t>(static_cast<double>(maxnodes_) * growth_);
        reserveNodes(std::max({nodesused_ + 1, grown, int64_t{2} * numlists_}), true, worklist, marks);
    });
}

void MatrixCache::ReserveNodes(int64_t n, bool keep, int32_t* worklist, int32_t* marks) {
    Guarded([&] { reserveNodes(n, keep, worklist, marks); });
}

// With keep false the insertions are dropped even if the size stays the same. Given work arrays, a
// sweep precedes the size test, so superseded insertions need no room.
void MatrixCache::reserveNodes(int64_t n, bool keep, int32_t* worklist, int32_t* marks) {
    if (!keep) Reset();
    if (n == maxnodes_) return;
    if (n > maxnodes_) n = static_cast<int64_t>(static_cast<double>(n) * growth_);
    if (n < 0) ThrowInternalError();
    if (worklist && marks) SweepAll(worklist, marks);
    // A pool too small for the live insertions would be written past its end.
    if (keep && n < GetNumPending()) ThrowInternalError();
    int64_t longest = 0;
    for (uint32_t k = dirtylist_.head; k != kListEnd; k = vechooks_[k].next) {
        if (static_cast<int64_t>(k) >= numlists_) ThrowInternalError();
        longest = std::max<int64_t>(longest, lists_[k].count);
    }
    if (n > kMaxNodes) ThrowExc(VnlRetSpace);
    // The gathers of the compaction must not allocate once lists move.
    if (keep && freelist_.count > 0) {
        const int64_t gather = std::min(GetNumPending(), std::max(kGatherNodes, longest));
        if (gathered_.size() < static_cast<size_t>(gather)) gathered_.resize(static_cast<size_t>(gather));
    }

    MemManager& memory = manager();
    PendingNode* nodes = memory.Allocate<PendingNode>(static_cast<uint64_t>(n), kFile, 3, module_);
    uint32_t copied = 0;
    if (keep && freelist_.count == 0) {
        // Every used node is live: copied as a block, each keeps its position
        // and the lists their links.
        copied = static_cast<uint32_t>(nodesused_);
        if (copied > 0) std::memcpy(static_cast<void*>(nodes), nodes_, sizeof(PendingNode) * copied);
    } else if (keep) {
        // Each dirty vector's insertions become consecutive nodes, in order.
        forDirtyBatches([&](int32_t i, int32_t k) {
            PendingList& list = lists_[k];
            const uint32_t* order = GetGathered(i);
            // Lists of 2 and 3 insertions take nodes 0 to 1 and 2 to 4, with previous links end,
            // 0, end, 2, 3 and tails 1 and 4.
            for (uint32_t t = 0; t < list.count; ++t, ++copied)
                nodes[copied] = {t == 0 ? kListEnd : copied - 1, nodes_[order[t]].index, nodes_[order[t]].value};
            // The list now refers to the new pool while nodes_ is still the old one, so nothing
            // may throw until nodes_ is replaced below.
            list.tail = copied - 1;
        });
    }
    freelist_ = HookList{};
    nodesused_ = copied;
    nodesfreed_ = 0;
    maxnodes_ = n;
    memory.Deallocate(nodes_, kFile, 3, module_);
    nodes_ = nodes;
}

// gathered_ and gatherStart_ are not exchanged, so lists must be gathered again after a swap.
// module_ goes along with the arrays because they are deallocated under it.
void MatrixCache::Swap(MatrixCache& other) {
    std::swap(numlists_, other.numlists_);
    std::swap(maxlists_, other.maxlists_);
    std::swap(nodesused_, other.nodesused_);
    std::swap(nodesfreed_, other.nodesfreed_);
    std::swap(maxnodes_, other.maxnodes_);
    std::swap(addssincesweep_, other.addssincesweep_);
    std::swap(growth_, other.growth_);
    std::swap(lists_, other.lists_);
    std::swap(module_, other.module_);
    std::swap(vechooks_, other.vechooks_);
    std::swap(nodes_, other.nodes_);
    std::swap(dirtylist_, other.dirtylist_);
    std::swap(freelist_, other.freelist_);
}

}  // namespace mipsolver
