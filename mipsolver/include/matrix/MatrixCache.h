#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"

namespace mipsolver {

class Env;

// Links of the lists of the matrix cache are positions in an element array:
// kListEnd closes a list, kOffList marks an element that is on no list.
inline constexpr uint32_t kListEnd = 0xFFFFFFFFu;
inline constexpr uint32_t kOffList = 0xFFFFFFFEu;

// A pending insertion (minor index, value) in the node pool. On a vector's
// list, prev links it to the next older insertion (kListEnd for the oldest);
// a released node has prev kOffList and its index field links the free list.
struct PendingNode {
    uint32_t prev;
    int32_t index;
    double value;
};

// A vector's list: its newest node and its length. The list is walked from
// the newest node back; oldest-first order comes from gathering (GatherLists).
struct PendingList {
    uint32_t tail = kListEnd;
    uint32_t count = 0;
};

// A vector hook of the dirty list: two links and the vector it stands for.
struct VectorHook {
    uint32_t next;
    uint32_t prev;
    int32_t vector;
};

// A doubly linked list of vector hooks, or (head, tail, count) of the free list.
struct HookList {
    uint32_t head = kListEnd;
    uint32_t tail = kListEnd;
    int64_t count = 0;
};

// The pending insertions of a Matrix: for each major vector a list of
// (minor index, value) insertions in the order they were made, kept in nodes
// of one pool. A node whose insertion is superseded, applied or dropped is
// released to a free list and reused, oldest release first, before the pool
// grows. The cache never reads the matrix's storage except through the arrays
// handed to ApplyPending.
//
// An insertion writes only its own node and its list's header. Every
// operation that releases nodes first gathers the lists it works on, several
// side by side so that their cache misses overlap, and relinks what stays.
//
// The sweep arrays: a work list with room for one entry per distinct minor
// index of a list, and marks with one entry per minor index, all 0 before and
// after every call. Where they are optional, the step that needs them runs
// only when both are given.
class MatrixCache {
public:
    // Nodes of the largest pool: every position must stay below the markers.
    static constexpr int64_t kMaxNodes = kOffList - 1;

    // A cache serving 0 vectors with 75 lists and a pool of 450 nodes; with
    // reserve false, one without lists and pool, for a matrix that hands it
    // over before any insertion: it must take another cache's state (Swap)
    // before use.
    MatrixCache(Env* env, MemModule module, bool reserve = true);
    ~MatrixCache();
    MatrixCache(const MatrixCache&) = delete;
    MatrixCache& operator=(const MatrixCache&) = delete;

    int32_t GetNumVectors() const { return numlists_; }
    int64_t GetNumPending() const { return nodesused_ - nodesfreed_; }
    int32_t GetMaxLists() const { return maxlists_; }
    int64_t GetNodesUsed() const { return nodesused_; }
    int64_t GetNodesFreed() const { return nodesfreed_; }
    int64_t GetMaxNodes() const { return maxnodes_; }
    int64_t GetAddsSinceSweep() const { return addssincesweep_; }
    MemModule GetModule() const { return module_; }

    // Whether the insertions since the last sweep outnumber ten per vector
    // and half the pending insertions. The second condition spaces sweeps by
    // at least the pending count they found, so that the sweeps of a load
    // cost time linear in its insertions even when few vectors take many.
    bool IsSweepDue() const {
        return addssincesweep_ > int64_t{10} * numlists_ && 2 * addssincesweep_ > GetNumPending();
    }

    // List k, not checked, and the node array its links point into.
    const PendingList& GetList(int32_t k) const { return lists_[k]; }
    const PendingNode* Nodes() const { return nodes_; }
    // Whether vector k is on the dirty list; k below the list capacity.
    bool IsDirty(int32_t k) const { return vechooks_[k].next != kOffList; }
    // The dirty list, over the vector hooks.
    const HookList& GetDirtyList() const { return dirtylist_; }
    const VectorHook* VectorHooks() const { return vechooks_; }
    int64_t GetFreeCount() const { return freelist_.count; }

    // Appends the insertion (r, x) to list j, growing the pool when it is used
    // up (sweeping first when both sweep arrays are given). With recordZero
    // false a 0 is not recorded. j and r are not checked.
    void AddPending(int32_t r, int32_t j, double x, bool recordZero, int32_t* worklist, int32_t* marks) {
        if (nodesused_ == maxnodes_ && freelist_.count == 0) growPool(worklist, marks);
        if (!recordZero && x == 0.0) return;
        uint32_t node;
        if (freelist_.count > 0) {
            node = freelist_.head;
            freelist_.head = static_cast<uint32_t>(nodes_[node].index);
            if (--freelist_.count == 0) freelist_.tail = kListEnd;
            --nodesfreed_;
        } else {
            node = static_cast<uint32_t>(nodesused_++);
        }
        PendingList& list = lists_[j];
        nodes_[node] = {list.tail, r, x};
        if (list.count == 0) pushDirty(static_cast<uint32_t>(j));
        list.tail = node;
        ++list.count;
        ++addssincesweep_;
    }

    // Takes vector j off the dirty list; a vector not on it is VnlRetPosBug.
    void RemoveDirty(int32_t j);

    // Keeps only the newest insertion of each minor index in list j, the kept
    // ones in their order; returns the number released.
    int64_t SweepVector(int32_t j, int32_t* worklist, int32_t* marks);

    // SweepVector on every dirty vector, then restarts the count of
    // insertions since the last sweep.
    void SweepAll(int32_t* worklist, int32_t* marks);

    // Merges the insertions of list j with the stored entries idx[0..L),
    // val[0..L) of vector j into outIdx[0..M), outVal[0..M): the newest
    // insertion of a position wins and a 0 deletes; stored zeros are dropped.
    // The storage takes every change that concerns a stored position (L may
    // fall) and those insertions are released; insertions of new positions
    // stay pending. The outputs need room for L plus the list's count. With
    // gatheredAt, the slot at which the last GatherLists put list j (the list
    // unchanged since), the list is not walked again; the other lists of that
    // gather stay valid.
    void ApplyPending(int32_t j, int32_t* worklist, int32_t* marks, int32_t& L, int32_t* idx, double* val,
                      int32_t& M, int32_t* outIdx, double* outVal, int32_t gatheredAt = -1);

    // Releases every insertion of list j; with leaveDirty the vector also
    // leaves the dirty list. j at or beyond the vector count is VnlRetPosBug
    // (unless the cache serves no vector).
    void DropPending(int32_t j, bool leaveDirty);

    // Releases the insertions of list j at minor index r, oldest first; a
    // list emptied so leaves the dirty list. Returns the number released.
    int64_t DropPosition(int32_t j, int32_t r);

    // Empties every list, the dirty list and the free list; all counters but
    // the capacities restart at 0, every pool node is fresh again.
    void Reset();

    // Whether the capacities are those of a new cache: then Reset and
    // Resize(0) leave the cache as a new one is, but for the scratch.
    bool HasInitialCapacities() const { return maxlists_ == kInitialLists && maxnodes_ == kInitialNodes; }

    // Serves n vectors: the insertions of vectors n and beyond are dropped,
    // new vectors start with empty lists.
    void Resize(int32_t n);

    // Room for n lists: the capacity grows to n times the growth factor.
    void ReserveLists(int32_t n);

    // Rebuilds the pool with n nodes (n times the growth factor when n is
    // larger than the pool). Without keep the cache is reset first; with keep
    // the live insertions move to the new pool (list by list to its front
    // when released nodes are to be dropped). Released nodes do not survive.
    void ReserveNodes(int64_t n, bool keep, int32_t* worklist, int32_t* marks);

    // Exchanges everything but the environment and scratch with the other cache.
    void Swap(MatrixCache& other);

    // Lists of at most this many vectors, or this many nodes unless one list
    // alone holds more, are gathered together.
    static constexpr int32_t kGatherLists = 16;
    static constexpr int64_t kGatherNodes = 1 << 16;

    // Copies the node positions of the lists of the n vectors, oldest first,
    // into one scratch array: list i at GetGathered(i). The lists are walked
    // side by side, one node of each per round, so that the cache misses of
    // the walks overlap. Valid until the next gather.
    void GatherLists(const int32_t* vectors, int32_t n);
    const uint32_t* GetGathered(int32_t i) const { return gathered_.data() + gatherStart_[i]; }

private:
    static constexpr const char* kFile = "src/matrix/matrixcache";
    // The capacities a new cache reserves: lists for 50 vectors and a pool of
    // 300 nodes, each grown by the growth factor.
    static constexpr int32_t kStartLists = 50;
    static constexpr int64_t kStartNodes = 300;
    static constexpr int32_t kInitialLists = kStartLists * 3 / 2;
    static constexpr int64_t kInitialNodes = kStartNodes * 3 / 2;

    void pushDirty(uint32_t j) {
        VectorHook& hook = vechooks_[j];
        if (hook.next != kOffList) ThrowInternalError();
        hook.next = kListEnd;
        hook.prev = dirtylist_.tail;
        if (dirtylist_.tail == kListEnd)
            dirtylist_.head = j;
        else
            vechooks_[dirtylist_.tail].next = j;
        dirtylist_.tail = j;
        ++dirtylist_.count;
    }

    // Appends a node, taken off its list, to the back of the free list.
    void release(uint32_t node) {
        PendingNode& n = nodes_[node];
        if (n.prev == kOffList) ThrowInternalError();
        n.prev = kOffList;
        n.index = static_cast<int32_t>(kListEnd);
        if (freelist_.tail == kListEnd)
            freelist_.head = node;
        else
            nodes_[freelist_.tail].index = static_cast<int32_t>(node);
        freelist_.tail = node;
        ++freelist_.count;
        ++nodesfreed_;
    }

    // List j holds the count nodes of order, oldest first.
    void relink(int32_t j, const uint32_t* order, int64_t count);

    // Grows a used-up pool to keep taking insertions; in the error frame.
    void growPool(int32_t* worklist, int32_t* marks);
    // The keep/release pass of a sweep over the count nodes of list j in
    // order (all that are left): the kept nodes are compacted in order to
    // the front of order. Returns how many were kept.
    int64_t sweepOrder(uint32_t* order, int64_t count, int32_t* worklist, int32_t* marks);
    // Calls process(i, vector) for the vectors of the dirty list, a batch at a
    // time gathered by GatherLists (so that each list is at GetGathered(i)).
    template <class Process>
    void forDirtyBatches(Process&& process);
    uint32_t* gatheredAt(int32_t i) { return gathered_.data() + gatherStart_[i]; }
    // The bodies of Resize, ReserveLists and ReserveNodes, without a frame of
    // their own.
    void resize(int32_t n);
    void reserveLists(int32_t n);
    void reserveNodes(int64_t n, bool keep, int32_t* worklist, int32_t* marks);
    MemManager& manager() const;

    Env* env_;
    int32_t numlists_ = 0;
    int32_t maxlists_ = 0;
    int64_t nodesused_ = 0;
    int64_t nodesfreed_ = 0;
    int64_t maxnodes_ = 0;
    int64_t addssincesweep_ = 0;
    double growth_ = 1.5;
    VectorHook* vechooks_ = nullptr;  // maxlists_ hooks, hook k holding k
    PendingNode* nodes_ = nullptr;    // maxnodes_ nodes
    HookList dirtylist_;
    HookList freelist_;
    PendingList* lists_ = nullptr;    // maxlists_ lists
    MemModule module_;
    // Scratch of GatherLists: node positions, and where each list starts.
    MemVector<uint32_t> gathered_;
    int64_t gatherStart_[kGatherLists + 1] = {};
};

}  // namespace mipsolver
