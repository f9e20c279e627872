#pragma once

#include <cstdint>

#include "memmanager/MemManager.h"
#include "vector/MarkArray.h"

namespace mipsolver {

class Env;

// Links of the intrusive doubly linked lists of the matrix cache are positions
// in one element array: kListEnd closes a list, kOffList marks an element that
// is on no list (a fresh pool node carries neither until it is handed out).
inline constexpr uint32_t kListEnd = 0xFFFFFFFFu;
inline constexpr uint32_t kOffList = 0xFFFFFFFEu;

// An element of a list of the cache: two links, then its value.
template <class T>
struct VnlListHook {
    uint32_t next;
    uint32_t prev;
    T value;
};

// A list over an element array: first and last element, and the count.
struct VnlList {
    uint32_t head = kListEnd;
    uint32_t tail = kListEnd;
    int64_t count = 0;
};

// The pending insertions of a Matrix: for each major vector a list of
// (minor index, value) insertions, oldest first, kept in nodes of one pool.
// A node whose insertion is superseded, applied or dropped is released to a
// free list and reused before the pool grows. The cache never reads the
// matrix's storage except through the arrays handed to ApplyPending.
//
// The sweep arrays: a work list with room for one entry per distinct minor
// index of a list, and marks with one entry per minor index, all 0 before and
// after every call. Where they are optional, the step that needs them runs
// only when both are given.
class MatrixCache {
public:
    using Node = VnlListHook<IdxPair<double>>;
    using VectorHook = VnlListHook<int32_t>;

    // Nodes of the largest pool: every position must stay below the markers.
    static constexpr int64_t kMaxNodes = kOffList - 1;

    // A cache serving 0 vectors with 75 lists and a pool of 450 nodes.
    MatrixCache(Env* env, MemModule module);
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
    const VnlList& GetList(int32_t k) const { return lists_[k]; }
    const Node* Nodes() const { return nodes_; }
    // Whether vector k is on the dirty list; k below the list capacity.
    bool IsDirty(int32_t k) const { return vechooks_[k].next != kOffList; }
    // The dirty list, over the vector hooks.
    const VnlList& GetDirtyList() const { return dirtylist_; }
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
            unlink(nodes_, freelist_, node);
            --nodesfreed_;
        } else {
            node = static_cast<uint32_t>(nodesused_++);
            nodes_[node].next = kOffList;
        }
        nodes_[node].value = {r, x};
        VnlList& list = lists_[j];
        if (list.count == 0) pushBack(vechooks_, dirtylist_, static_cast<uint32_t>(j));
        pushBack(nodes_, list, node);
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
    // stay pending. The outputs need room for L plus the list's count.
    void ApplyPending(int32_t j, int32_t* worklist, int32_t* marks, int32_t& L, int32_t* idx, double* val,
                      int32_t& M, int32_t* outIdx, double* outVal);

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

    // Serves n vectors: the insertions of vectors n and beyond are dropped,
    // new vectors start with empty lists.
    void Resize(int32_t n);

    // Room for n lists: the capacity grows to n times the growth factor.
    void ReserveLists(int32_t n);

    // Rebuilds the pool with n nodes (n times the growth factor when n is
    // larger than the pool). Without keep the cache is reset first; with keep
    // the live insertions are compacted, list by list, to the front of the
    // new pool. Released nodes do not survive.
    void ReserveNodes(int64_t n, bool keep, int32_t* worklist, int32_t* marks);

    // Exchanges everything but the environment with the other cache.
    void Swap(MatrixCache& other);

private:
    static constexpr const char* kFile = "src/matrix/matrixcache";

    template <class Hook>
    static void pushBack(Hook* array, VnlList& list, uint32_t e) {
        if (array[e].next != kOffList) ThrowInternalError();
        array[e].next = kListEnd;
        array[e].prev = list.tail;
        if (list.tail == kListEnd)
            list.head = e;
        else
            array[list.tail].next = e;
        list.tail = e;
        ++list.count;
    }

    template <class Hook>
    static void unlink(Hook* array, VnlList& list, uint32_t e) {
        Hook& hook = array[e];
        if (hook.next == kOffList) ThrowInternalError();
        if (hook.prev == kListEnd)
            list.head = hook.next;
        else
            array[hook.prev].next = hook.next;
        if (hook.next == kListEnd)
            list.tail = hook.prev;
        else
            array[hook.next].prev = hook.prev;
        hook.next = kOffList;
        --list.count;
    }

    // Unlinks a node of list j and appends it to the free list.
    void release(VnlList& list, uint32_t node) {
        unlink(nodes_, list, node);
        pushBack(nodes_, freelist_, node);
        ++nodesfreed_;
    }

    // Grows a used-up pool to keep taking insertions; in the error frame.
    void growPool(int32_t* worklist, int32_t* marks);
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
    Node* nodes_ = nullptr;           // maxnodes_ nodes
    VnlList dirtylist_;
    VnlList freelist_;
    VnlList* lists_ = nullptr;        // maxlists_ lists
    MemModule module_;
};

}  // namespace mipsolver
