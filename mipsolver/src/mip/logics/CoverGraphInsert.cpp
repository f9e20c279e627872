// The cover graph's insertion, lookup and removal of covers.
#include "mip/logics/CoverGraph.h"

#include <algorithm>
#include <cstring>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "smartptr/SmartPtr.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/logics/covergraphinsert";

// Whether the first count members of a sequence (indices and sign bits) are
// exactly the literals of the stored cover.
bool sameLiterals(const int32_t* members, const uint32_t* bits, int32_t count, const Cover& stored) {
    if (stored.GetNumMembers() != count) return false;
    if (!std::equal(members, members + count, stored.GetMemberIndices().begin())) return false;
    const uint32_t* storedBits = stored.GetPositiveBits().data();
    const int32_t full = count / 32;
    for (int32_t w = 0; w < full; ++w)
        if (bits[w] != storedBits[w]) return false;
    if (count % 32 == 0) return true;
    const uint32_t mask = (1U << (count % 32)) - 1U;
    return ((bits[full] ^ storedBits[full]) & mask) == 0;
}

// A literal held twice would put the cover twice in one list.
bool holdsRepeatedLiteral(const Cover& c) {
    const MemVector<int32_t>& members = c.GetMemberIndices();
    for (int32_t i = 0; i < c.GetNumMembers(); ++i)
        for (int32_t k = i + 1; k < c.GetNumMembers() && members[k] == members[i]; ++k)
            if (c.IsPositive(k) == c.IsPositive(i)) return true;
    return false;
}

}  // namespace

int32_t CoverGraph::findSlot(uint64_t key, const int32_t* members, const uint32_t* bits, int32_t count,
                             int32_t except) const {
    const auto range = keyIndex_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        const int32_t slot = it->second;
        if (slot == except) continue;
        const Cover* stored = covers_[slot];
        if (!stored || stored->key_ != key) ThrowInternalError();
        if (sameLiterals(members, bits, count, *stored)) return slot;
    }
    return -1;
}

CoverGraph::KeyIndex::iterator CoverGraph::findEntry(uint64_t key, int32_t slot) {
    const auto range = keyIndex_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == slot) return it;
    return keyIndex_.end();
}

void CoverGraph::enterStatus(int32_t slot) {
    const Cover& c = *covers_[slot];
    const CoverKey entry{c.key_, slot};
    if (c.IsTight()) AddTight(entry);
    if (c.IsViolated()) AddViolated(entry);
}

bool CoverGraph::IsDuplicate(const Cover& c) const {
    const int32_t slot = findSlot(c.key_, c.members_.data(), c.positive_.data(), c.numMembers_, -1);
    return slot >= 0 && covers_[slot]->capacity_ <= c.capacity_;
}

Cover* CoverGraph::FindEqual(const Cover& c) const {
    const int32_t slot = findSlot(c.key_, c.members_.data(), c.positive_.data(), c.numMembers_, -1);
    return slot >= 0 ? covers_[slot] : nullptr;
}

bool CoverGraph::IsDominated(const Cover& c) {
    return Guarded([&] {
        const int32_t n = c.numMembers_;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = c.members_[i];
            checkVariable(v);
            if (listOf(v, c.IsPositive(i)).empty()) return false;
            sortList(v, c.IsPositive(i));
        }
        if (env_->GetMemory()->GetDimension(PoolRowsAndColumns) < static_cast<uint64_t>(n) || n < 2) return false;

        // Walks the covers holding every literal of c in ascending serial
        // order: each position's cursor points into its list, and the
        // position with the smallest serial advances until all agree.
        BinaryHeap<void*> lowest(*env_, PoolRowsAndColumns);
        BinaryHeap<void*> highest(*env_, PoolRowsAndColumns);
        lowest.Allocate();
        highest.Allocate();
        SmartPtr<int64_t> cursor(*env_, PoolRowsAndColumns, kFile, 1);
        const auto listAt = [&](int32_t p) -> CoverList& { return listOf(c.members_[p], c.IsPositive(p)); };
        for (int32_t i = 0; i < n; ++i) {
            cursor[i] = 0;
            void* serial = &listAt(i)[0]->serial_;
            lowest.PushMin(i, serial);
            highest.PushMax(i, serial);
        }
        for (;;) {
            const Cover* u = listAt(lowest.TopId())[cursor[lowest.TopId()]];
            const Cover* g = listAt(highest.TopId())[cursor[highest.TopId()]];
            if (u == g && !(c.capacity_ < g->capacity_)) return true;
            const int32_t p = lowest.TopId();
            CoverList& list = listAt(p);
            // A cover common to all lists has at least g's serial, so the
            // lowest cursor may leap to it (one step when u is g).
            if (u == g) {
                ++cursor[p];
            } else {
                cursor[p] = std::lower_bound(list.begin() + cursor[p] + 1, list.end(), g->serial_,
                                             [](const Cover* a, int64_t serial) { return a->serial_ < serial; }) -
                            list.begin();
            }
            if (cursor[p] >= static_cast<int64_t>(list.size())) return false;
            void* serial = &list[cursor[p]]->serial_;
            lowest.UpdateMin(p, serial);
            highest.UpdateMax(p, serial);
        }
    });
}

bool CoverGraph::AddCover(const Cover& c) {
    if (c.numMembers_ <= 1) return false;
    for (const int32_t v : c.members_) checkVariable(v);
    if (holdsRepeatedLiteral(c)) ThrowInternalError();
    const bool result = Guarded([&] {
        if (IsDuplicate(c) || IsDominated(c)) return false;

        const int32_t equal = findSlot(c.key_, c.members_.data(), c.positive_.data(), c.numMembers_, -1);
        if (equal >= 0) {
            // The duplicate test has made sure that the stored capacity is larger.
            Cover* b = covers_[equal];
            if (b->sourceRow_ != c.sourceRow_) {
                UnregisterSource(b->sourceRow_, static_cast<uint64_t>(equal));
                RegisterSource(c.sourceRow_, static_cast<uint64_t>(equal));
            }
            b->capacity_ = c.capacity_;
            b->sourceRow_ = c.sourceRow_;
            enterStatus(equal);
            return true;
        }

        const int32_t slot = static_cast<int32_t>(covers_.size());
        Cover* stored = newCover();
        try {
            stored->Assign(c);
            covers_.push_back(stored);
        } catch (...) {
            destroy(stored);
            throw;
        }
        stored->serial_ = nextSerial_;
        stored->sourceRow_ = c.sourceRow_;
        stored->capacity_ = c.capacity_;
        ++numCovers_;
        ++nextSerial_;
        keyIndex_.emplace(stored->key_, slot);
        RegisterSource(stored->sourceRow_, static_cast<uint64_t>(slot));
        enterStatus(slot);
        // The new cover has the largest serial, so a sorted list stays sorted.
        for (int32_t i = 0; i < stored->numMembers_; ++i)
            listOf(stored->members_[i], stored->IsPositive(i)).push_back(stored);
        removePrefixes(*stored);
        return true;
    });
    selfCheck();
    return result;
}

void CoverGraph::removePrefixes(const Cover& added) {
    const int32_t n = added.numMembers_;
    uint64_t h = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        h = FoldCoverKey(h, static_cast<uint64_t>(static_cast<int64_t>(added.members_[i])));
        h = FoldCoverKey(h, added.IsPositive(i) ? 1U : 0U);
        if (i < 2) continue;
        // h is the key of the first i + 1 literals.
        const int32_t slot = findSlot(h, added.members_.data(), added.positive_.data(), i + 1, -1);
        if (slot >= 0) removeSlot(slot, -1, false, false, true);
    }
}

Cover* CoverGraph::FindCover(const CoverKey& entry) const {
    const auto range = keyIndex_.equal_range(entry.key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second != entry.slot) continue;
        Cover* c = covers_[entry.slot];
        if (!c || c->key_ != entry.key) ThrowInternalError();
        return c;
    }
    return nullptr;
}

void CoverGraph::RemoveCover(Cover* c, int32_t j, bool eraseKey, int32_t slot) {
    if (!c) ThrowInternalError();
    Guarded([&] {
        bool found = false;
        if (slot < 0) {
            // The stored cover itself, else the stored cover of equal literals.
            const int64_t own = c->serial_;
            if (own >= 0 && own < static_cast<int64_t>(covers_.size()) && covers_[own] == c &&
                findEntry(c->key_, static_cast<int32_t>(own)) != keyIndex_.end())
                slot = static_cast<int32_t>(own);
            else
                slot = findSlot(c->key_, c->members_.data(), c->positive_.data(), c->numMembers_, -1);
            if (slot < 0) return;
            found = true;
        } else if (static_cast<size_t>(slot) >= covers_.size() || !covers_[slot] || covers_[slot]->key_ != c->key_) {
            ThrowInternalError();
        }
        removeSlot(slot, j, true, true, eraseKey && found);
    });
    selfCheck();
}

void CoverGraph::removeSlot(int32_t slot, int32_t j, bool skipComplemented, bool skipPositive, bool eraseKey) {
    Cover* s = covers_[slot];
    tightKeys_.erase({s->key_, slot});
    violatedKeys_.erase({s->key_, slot});
    UnregisterSource(s->sourceRow_, static_cast<uint64_t>(slot));
    for (int32_t i = 0; i < s->numMembers_; ++i) {
        const int32_t v = s->members_[i];
        const bool positive = s->IsPositive(i);
        sortedFlagOf(v, positive) = 0;
        if (v == j && (positive ? skipPositive : skipComplemented)) continue;
        CoverList& list = listOf(v, positive);
        const auto it = std::find(list.begin(), list.end(), s);
        if (it == list.end()) continue;
        *it = list.back();
        list.pop_back();
    }
    if (eraseKey) {
        const auto entry = findEntry(s->key_, slot);
        if (entry != keyIndex_.end()) keyIndex_.erase(entry);
    }
    --numCovers_;
    covers_[slot] = nullptr;
    destroy(s);
}

}  // namespace mipsolver
