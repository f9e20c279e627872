#include "matrix/MatrixCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {

MemManager& MatrixCache::manager() const { return env_->GetMemory()->Manager(); }

MatrixCache::MatrixCache(Env* env, MemModule module) : env_(env), module_(module) {
    try {
        reserveLists(50);
        reserveNodes(300, false, nullptr, nullptr);
    } catch (...) {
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

void MatrixCache::RemoveDirty(int32_t j) {
    if (j < 0 || j >= maxlists_) ThrowInternalError();
    unlink(vechooks_, dirtylist_, static_cast<uint32_t>(j));
}

int64_t MatrixCache::SweepVector(int32_t j, int32_t* worklist, int32_t* marks) {
    VnlList& list = lists_[j];
    int64_t released = 0;
    int32_t seen = 0;
    uint32_t node = list.tail;
    while (node != kListEnd) {
        const uint32_t older = nodes_[node].prev;
        const int32_t r = nodes_[node].value.index;
        if (marks[r] <= 0) {
            marks[r] = 1;
            worklist[seen++] = r;
        } else {
            release(list, node);
            ++released;
        }
        node = older;
    }
    for (int32_t k = 0; k < seen; ++k) marks[worklist[k]] = 0;
    return released;
}

void MatrixCache::SweepAll(int32_t* worklist, int32_t* marks) {
    for (uint32_t k = dirtylist_.head; k != kListEnd; k = vechooks_[k].next)
        SweepVector(static_cast<int32_t>(k), worklist, marks);
    addssincesweep_ = 0;
}

void MatrixCache::ApplyPending(int32_t j, int32_t* worklist, int32_t* marks, int32_t& L, int32_t* idx,
                               double* val, int32_t& M, int32_t* outIdx, double* outVal) {
    if (numlists_ > 0 && (j < 0 || j >= numlists_)) ThrowInternalError();
    // A cache that serves no vector has no list to apply.
    VnlList* list = numlists_ > 0 ? &lists_[j] : nullptr;
    const bool wasDirty = list && list->count > 0;

    // The stored entries, stored zeros dropped: the output equals the storage
    // position by position, each position marked -(p + 1).
    M = 0;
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
    if (!list) {
        for (int32_t t = 0; t < M; ++t) marks[outIdx[t]] = 0;
        return;
    }

    // Insertions at stored positions change the storage and the output alike.
    for (uint32_t node = list->head; node != kListEnd;) {
        const uint32_t newer = nodes_[node].next;
        const int32_t r = nodes_[node].value.index;
        const double x = nodes_[node].value.value;
        const int32_t m = marks[r];
        if (m != 0) {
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
                marks[r] = 0;
            }
            release(*list, node);
        }
        node = newer;
    }

    // Insertions at new positions join the output, marked +(p + 1), and stay.
    int64_t visited = 0;
    int64_t repeats = 0;
    for (uint32_t node = list->head; node != kListEnd;) {
        const uint32_t newer = nodes_[node].next;
        const int32_t r = nodes_[node].value.index;
        const double x = nodes_[node].value.value;
        const int32_t m = marks[r];
        ++visited;
        if (m == 0) {
            if (x == 0.0) {
                release(*list, node);
            } else {
                outIdx[M] = r;
                outVal[M] = x;
                ++M;
                marks[r] = M;
            }
        } else {
            ++repeats;
            const int32_t q = m - 1;
            if (x != 0.0) {
                outIdx[q] = r;
                outVal[q] = x;
            } else {
                ++repeats;
                outIdx[q] = outIdx[M - 1];
                outVal[q] = outVal[M - 1];
                marks[outIdx[q]] = q + 1;
                --M;
                marks[r] = 0;
            }
        }
        node = newer;
    }
    for (int32_t t = 0; t < M; ++t) marks[outIdx[t]] = 0;

    // Many repeats among what stays: drop the superseded insertions now.
    if (visited > 0 && static_cast<double>(repeats) > 0.3 * static_cast<double>(visited))
        SweepVector(j, worklist, marks);
    if (wasDirty && list->count == 0) RemoveDirty(j);
}

void MatrixCache::DropPending(int32_t j, bool leaveDirty) {
    if (numlists_ <= 0) return;
    if (j < 0 || j >= numlists_) ThrowInternalError();
    VnlList& list = lists_[j];
    if (list.count == 0) return;
    if (leaveDirty) RemoveDirty(j);
    while (list.head != kListEnd) release(list, list.head);
}

int64_t MatrixCache::DropPosition(int32_t j, int32_t r) {
    VnlList& list = lists_[j];
    if (list.count == 0) return 0;
    int64_t released = 0;
    for (uint32_t node = list.head; node != kListEnd;) {
        const uint32_t newer = nodes_[node].next;
        if (nodes_[node].value.index == r) {
            release(list, node);
            ++released;
        }
        node = newer;
    }
    if (list.count == 0) RemoveDirty(j);
    return released;
}

void MatrixCache::Reset() {
    // Only dirty vectors hold insertions; lists beyond the vector count are empty.
    for (uint32_t k = dirtylist_.head; k != kListEnd;) {
        const uint32_t next = vechooks_[k].next;
        lists_[k] = VnlList{};
        vechooks_[k].next = kOffList;
        k = next;
    }
    dirtylist_ = VnlList{};
    freelist_ = VnlList{};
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
    VnlList* lists = memory.Allocate<VnlList>(static_cast<uint64_t>(capacity), kFile, 1, module_);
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
            lists[k] = VnlList{};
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
        const int64_t grown = static_cast<int64_t>(static_cast<double>(maxnodes_) * growth_);
        reserveNodes(std::max({nodesused_ + 1, grown, int64_t{2} * numlists_}), true, worklist, marks);
    });
}

void MatrixCache::ReserveNodes(int64_t n, bool keep, int32_t* worklist, int32_t* marks) {
    Guarded([&] { reserveNodes(n, keep, worklist, marks); });
}

void MatrixCache::reserveNodes(int64_t n, bool keep, int32_t* worklist, int32_t* marks) {
    if (!keep) Reset();
    if (n == maxnodes_) return;
    if (n > maxnodes_) n = static_cast<int64_t>(static_cast<double>(n) * growth_);
    if (n < 0) ThrowInternalError();
    if (worklist && marks) SweepAll(worklist, marks);
    // A pool too small for the live insertions would be written past its end.
    if (keep && n < GetNumPending()) ThrowInternalError();
    for (uint32_t k = dirtylist_.head; k != kListEnd; k = vechooks_[k].next)
        if (static_cast<int64_t>(k) >= numlists_) ThrowInternalError();
    if (n > kMaxNodes) ThrowExc(VnlRetSpace);

    MemManager& memory = manager();
    Node* nodes = memory.Allocate<Node>(static_cast<uint64_t>(n), kFile, 3, module_);
    uint32_t copied = 0;
    if (keep) {
        // Each dirty vector's insertions become consecutive nodes, in order.
        for (uint32_t k = dirtylist_.head; k != kListEnd; k = vechooks_[k].next) {
            VnlList& list = lists_[k];
            if (list.count == 0) continue;
            const uint32_t first = copied;
            for (uint32_t node = list.head; node != kListEnd; node = nodes_[node].next) {
                nodes[copied] = {copied + 1, copied == first ? kListEnd : copied - 1, nodes_[node].value};
                ++copied;
            }
            nodes[copied - 1].next = kListEnd;
            list.head = first;
            list.tail = copied - 1;
        }
    }
    freelist_ = VnlList{};
    nodesused_ = copied;
    nodesfreed_ = 0;
    maxnodes_ = n;
    memory.Deallocate(nodes_, kFile, 3, module_);
    nodes_ = nodes;
}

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
