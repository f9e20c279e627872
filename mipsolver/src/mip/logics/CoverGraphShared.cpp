// The search for stored covers that hold more of a set of literals than their
// capacity: a k-way merge of the literals' cover lists sorted by serial.
#include "mip/logics/CoverGraph.h"

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/logics/covergraphshared";

}  // namespace

// Appends to outCovers the covers hit by at least two positions and by more than their capacity,
// and to outPositions, at the same index, the positions in vars that hit them, not variable
// numbers. Neither list is emptied first. The return value is the work spent.
int64_t CoverGraph::FindSharedCovers(int32_t offset, int32_t count, const int32_t* vars, const int32_t* senses,
                                     CoverList& outCovers, MemVector<MemVector<int32_t>>& outPositions,
                                     bool unsourcedOnly, bool otherRowsOnly, int32_t rowId, int64_t workLimit,
                                     int64_t maxResults) {
    return Guarded([&]() -> int64_t {
        const auto listAt = [&](int32_t i) -> CoverList& { return listOf(vars[i] + offset, senses[i] == 0); };
        // The merge below needs the lists in serial order, so they are sorted up front, after the
        // variable is checked.
        for (int32_t i = 0; i < count; ++i) {
            checkVariable(vars[i] + offset);
            sortList(vars[i] + offset, senses[i] == 0);
        }
        // cursor and group are sized by the pool's dimension, so a count beyond it ends the search
        // with no work reported.
        if (count < 1 || env_->GetMemory()->GetDimension(PoolRowsAndColumns) < static_cast<uint64_t>(count)) return 0;

        const auto qualifies = [&](const Cover* c) {
            if (!c->IsActive()) return false;
            // otherRowsOnly wins when both flags are set. A negative sourceRow_ means the cover
            // has no source row.
            if (otherRowsOnly) return c->sourceRow_ >= 0 && c->sourceRow_ != rowId;
            if (unsourcedOnly) return c->sourceRow_ < 0;
            return true;
        };
        int64_t work = 0;
        SmartPtr<int64_t> cursor(*env_, PoolRowsAndColumns, kFile, 1);
        SmartPtr<int32_t> group(*env_, PoolRowsAndColumns, kFile, 2);
        BinaryHeap<void*> heap(*env_, PoolRowsAndColumns);
        heap.Allocate();
        // Moves position i's cursor past the covers that do not qualify.
        const auto skip = [&](int32_t i) {
            const CoverList& list = listAt(i);
            while (cursor[i] < static_cast<int64_t>(list.size()) && !qualifies(list[cursor[i]])) {
                ++cursor[i];
                ++work;
            }
            return cursor[i] < static_cast<int64_t>(list.size());
        };
        for (int32_t i = 0; i < count; ++i) {
            cursor[i] = 0;
            if (skip(i)) heap.PushMin(i, &listAt(i)[cursor[i]]->serial_);
        }
        work += count;

        int64_t results = 0;
        const auto positionAllocator = outPositions.get_allocator();
        // The limits are tested between groups, so a group in progress is finished and the work
        // returned may pass workLimit.
        while (!heap.Empty() && work < workLimit && results < maxResults) {
            const int32_t top = heap.TopId();
            Cover* g = listAt(top)[cursor[top]];
            ++work;
            int32_t n = 0;
            // Every list is sorted by serial, so the entries of g leave the
            // heap one after the other.
            while (!heap.Empty()) {
                ++work;
                const int32_t p = heap.TopId();
                if (listAt(p)[cursor[p]] != g) break;
                group[n++] = p;
                ++cursor[p];
                // The heap orders positions by the serial under their cursor, so once the cursor
                // moves, the key has to be refreshed, or the position dropped if its list is used
                // up.
                if (skip(p))
                    heap.UpdateMin(p, &listAt(p)[cursor[p]]->serial_);
                else
                    heap.RemoveMin(p);
                ++work;
            }
            // With capacity 2, a cover found through three positions is recorded and one found
            // through two is not. The test n >= 2 keeps out a cover of capacity 0 hit by a single
            // position.
            if (n >= 2 && n > g->capacity_) {
                outCovers.push_back(g);
                outPositions.emplace_back(group.Get(), group.Get() + n,
                                          MemStl<int32_t>(positionAllocator.Manager(), positionAllocator.Module()));
                work += n;
                ++results;
            }
        }
        return work;
    });
}

}  // namespace mipsolver
