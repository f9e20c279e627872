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

// Whether the first count members of a sequence (indices and sign bits) are
// exactly the literals of the stored cover.
bool sameLiterals(const int32_t* members, const uint32_t* bits, int32_t count, const Cover& stored) {
    // The member count is compared first, so the index comparison never runs past the stored
    // cover's members.
    if (stored.GetNumMembers() != count) return false;
    if (!std::equal(members, members + count, stored.GetMemberIndices().begin())) return false;
    const uint32_t* storedBits = stored.GetPositiveBits().data();
    // The sign bits are packed 32 to a word. With 35 members, full is 1: one whole word is
    // compared, then the 3 low bits of the next.
    const int32_t full = count / 32;
    for (int32_t w = 0; w < full; ++w)
        if (bits[w] != storedBits[w]) return false;
    // Without a partial word, bits[full] would lie past the words that hold the count signs.
    if (count % 32 == 0) return true;
    // The mask drops the bits beyond count: for 35 members it is (1 << 3) - 1 = 7. When
    // removePrefixes passes a shorter count, those higher bits hold signs of literals outside the
    // prefix and must not spoil the match.
    const uint32_t mask = (1U << (count % 32)) - 1U;
    return ((bits[full] ^ storedBits[full]) & mask) == 0;
}

// A literal held twice would put the cover twice in one list.
bool holdsRepeatedLiteral(const Cover& c) {
    const MemVector<int32_t>& members = c.GetMemberIndices();
    // Equal indices have to stand next to each other for this scan, since the inner loop stops at
    // the first different index. A variable present both positive and complemented passes, as
    // those are two literals in two lists.
    for (int32_t i = 0; i < c.GetNumMembers(); ++i)
        for (int32_t k = i + 1; k < c.GetNumMembers() && members[k] == members[i]; ++k)
            if (c.IsPositive(k) == c.IsPositive(i)) return true;
    return false;
}

}  // namespace

// Finds a stored cover by its literals alone and returns its slot, or -1; capacities are left to
// the caller. Passing -1 as except rules out no slot, while a cover being filed anew passes its
// own slot so that it cannot match itself.
int32_t CoverGraph::findSlot(uint64_t key, const int32_t* members, const uint32_t* bits, int32_t count,
                             int32_t except) const {
    int32_t found = -1;
    keyIndex_.ForEach(key, [&](int32_t slot) {
        if (slot == except) return false;
        const Cover* stored = covers_[slot];
        if (!stored || stored->key_ != key) ThrowInternalError();
        // Different literal sequences can share a key, so a key match is only a candidate and the
        // search goes on to the next slot under it.
        if (!sameLiterals(members, bits, count, *stored)) return false;
        found = slot;
        return true;
    });
    return found;
}

// Puts the slot into the tight and violated sets as its present counts demand. It only adds, so
// entries under an old key must be erased by the caller, as refileRewritten does. The slot in the
// entry keeps covers with colliding keys apart.
void CoverGraph::enterStatus(int32_t slot) {
    const Cover& c = *covers_[slot];
    const CoverKey entry{c.key_, slot};
    if (c.IsTight()) AddTight(entry);
    if (c.IsViolated()) AddViolated(entry);
}

bool CoverGraph::IsDuplicate(const Cover& c) const {
    const int32_t slot = findSlot(c.key_, c.members_.data(), c.positive_.data(), c.numMembers_, -1);
    // A stored capacity of 2 makes the same literals with capacity 3 a duplicate, but not with
    // capacity 1, which is the stronger limit.
    return slot >= 0 && covers_[slot]->capacity_ <= c.capacity_;
}

Cover* CoverGraph::FindEqual(const Cover& c) const {
    const int32_t slot = findSlot(c.key_, c.members_.data(), c.positive_.data(), c.numMembers_, -1);
    return slot >= 0 ? covers_[slot] : nullptr;
}

// A stored cover dominates c when it holds all of c's literals and its capacity is no larger: at
// most 2 of {a, b, d, e} already implies at most 2 of {a, b, d}. The test is not const because it
// sorts lists and stamps marks.
bool CoverGraph::IsDominated(const Cover& c) {
    return Guarded([&] {
        const int32_t n = c.numMembers_;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = c.members_[i];
            checkVariable(v);
            // A literal in no stored cover settles the answer at once, since a dominating cover
            // would have to be in that list.
            if (listOf(v, c.IsPositive(i)).empty()) return false;
            sortList(v, c.IsPositive(i));
        }
        if (env_->GetMemory()->GetDimension(PoolRowsAndColumns) < static_cast<uint64_t>(n) || n < 2) return false;

        // A dominating cover is in every literal's list, so the shortest list
        // holds it: each of its covers of capacity not larger than c's is
        // checked for all of c's literals, marked beforehand.
        if (literalMarks_.size() < 2 * static_cast<size_t>(numVariables_))
            literalMarks_.assign(2 * static_cast<size_t>(numVariables_), 0);
        // A new stamp invalidates all earlier marks without clearing the array. Zero is the value
        // of an unused mark, so when the counter wraps to 0 the marks are wiped and stamping
        // restarts at 1.
        if (++markStamp_ == 0) {
            std::fill(literalMarks_.begin(), literalMarks_.end(), 0);
            markStamp_ = 1;
        }
        const auto literalOf = [](int32_t v, bool positive) { return 2 * static_cast<size_t>(v) + (positive ? 1 : 0); };
        int32_t distinct = 0;
        const CoverList* shortest = nullptr;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t& mark = literalMarks_[literalOf(c.members_[i], c.IsPositive(i))];
            // A literal repeated in c is counted once, as it can be matched by only one literal of
            // a stored cover, which holds no repeats.
            if (mark != markStamp_) ++distinct;
            mark = markStamp_;
            const CoverList& list = listOf(c.members_[i], c.IsPositive(i));
            if (!shortest || list.size() < shortest->size()) shortest = &list;
        }
        for (const Cover* u : *shortest) {
            // A cover with fewer members than c has distinct literals cannot contain them all, so
            // the member walk is spared.
            if (u->numMembers_ < distinct || c.capacity_ < u->capacity_) continue;
            int32_t held = 0;
            for (int32_t k = 0; k < u->numMembers_; ++k)
                if (literalMarks_[literalOf(u->members_[k], u->IsPositive(k))] == markStamp_) ++held;
            if (held == distinct) return true;
        }
        return false;
    });
}

// Returns true when c is stored or tightens an equal stored cover, and false when it has fewer
// than two members, is a duplicate or is dominated. The caller keeps c; the graph holds its own
// copy.
bool CoverGraph::AddCover(const Cover& c) {
    if (c.numMembers_ <= 1) return false;
    for (const int32_t v : c.members_) checkVariable(v);
    if (holdsRepeatedLiteral(c)) ThrowInternalError();
    const bool result = Guarded([&] {
        // An equal stored cover of no larger capacity makes c a duplicate.
        const int32_t equal = findSlot(c.key_, c.members_.data(), c.positive_.data(), c.numMembers_, -1);
        if (equal >= 0 && covers_[equal]->capacity_ <= c.capacity_) return false;
        if (IsDominated(c)) return false;

        if (equal >= 0) {
            // The duplicate test has made sure that the stored capacity is larger.
            Cover* b = covers_[equal];
            // The source registration follows the row that supplies the smaller capacity, so the
            // slot moves from the old row to the new one before sourceRow_ is overwritten.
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
        // Until push_back succeeds nothing else refers to the new cover, so a failure in either
        // step has to destroy it here.
        try {
            stored->Assign(c);
            covers_.push_back(stored);
        } catch (...) {
            destroy(stored);
            throw;
        }
        // The serial doubles as the index into covers_: the elimination and RemoveCover look a
        // cover up by it. Removed slots are set to null rather than closed up, which keeps the
        // later serials valid.
        stored->serial_ = nextSerial_;
        stored->sourceRow_ = c.sourceRow_;
        stored->capacity_ = c.capacity_;
        ++numCovers_;
        ++nextSerial_;
        keyIndex_.Insert(stored->key_, slot);
        RegisterSource(stored->sourceRow_, static_cast<uint64_t>(slot));
        enterStatus(slot);
        variablesClear_ = false;
        // The new cover has the largest serial, so a sorted list stays sorted.
        for (int32_t i = 0; i < stored->numMembers_; ++i)
            listOf(stored->members_[i], stored->IsPositive(i)).push_back(stored);
        // Runs after the new cover is filed. It cannot remove the new cover itself, because only
        // strictly shorter prefixes are looked up.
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
        // The key is folded literal by literal, index before sign, so one pass yields the key of
        // every prefix. The folding must also happen for the short prefixes skipped below, since
        // later keys build on it. For five literals, the prefixes of three and four are looked up.
        h = FoldCoverKey(h, static_cast<uint64_t>(static_cast<int64_t>(added.members_[i])));
        h = FoldCoverKey(h, added.IsPositive(i) ? 1U : 0U);
        if (i < 2) continue;
        // h is the key of the first i + 1 literals.
        const int32_t slot = findSlot(h, added.members_.data(), added.positive_.data(), i + 1, -1);
        if (slot >= 0) removeSlot(slot, -1, false, false, true);
    }
}

Cover* CoverGraph::FindCover(const CoverKey& entry) const {
    // An entry whose cover has gone or changed its key yields null. This test comes before the
    // slot is used as an index.
    if (!keyIndex_.Contains(entry.key, entry.slot)) return nullptr;
    Cover* c = covers_[entry.slot];
    if (!c || c->key_ != entry.key) ThrowInternalError();
    return c;
}

void CoverGraph::RemoveCover(Cover* c, int32_t j, bool eraseKey, int32_t slot) {
    if (!c) ThrowInternalError();
    Guarded([&] {
        if (slot < 0) {
            // The stored cover itself, else the stored cover of equal literals.
            const int64_t own = c->serial_;
            // The serial alone is no proof, since c may be a caller's own cover; the pointer in
            // the slot has to be c itself.
            if (own >= 0 && own < static_cast<int64_t>(covers_.size()) && covers_[own] == c &&
                keyIndex_.Contains(c->key_, static_cast<int32_t>(own)))
                slot = static_cast<int32_t>(own);
            else
                slot = findSlot(c->key_, c->members_.data(), c->positive_.data(), c->numMembers_, -1);
            // Nothing stored matches, so the call leaves the graph as it was.
            if (slot < 0) return;
        } else if (static_cast<size_t>(slot) >= covers_.size() || !covers_[slot] || covers_[slot]->key_ != c->key_) {
            ThrowInternalError();
        }
        // A slot named by the caller is erased from the key index like a
        // found one: a stale entry would name an emptied slot.
        removeSlot(slot, j, true, true, eraseKey);
    });
    selfCheck();
}

// Takes a cover out of the status sets, its source row, its literals' lists and, if asked, the key
// index, then destroys it. The skip flags spare the lists of j that a caller is still walking;
// such a caller clears them itself. refileRewritten passes eraseKey as false because it has
// already erased the old key.
void CoverGraph::removeSlot(int32_t slot, int32_t j, bool skipComplemented, bool skipPositive, bool eraseKey) {
    Cover* s = covers_[slot];
    tightKeys_.erase({s->key_, slot});
    violatedKeys_.erase({s->key_, slot});
    UnregisterSource(s->sourceRow_, static_cast<uint64_t>(slot));
    for (int32_t i = 0; i < s->numMembers_; ++i) {
        const int32_t v = s->members_[i];
        const bool positive = s->IsPositive(i);
        // Filling the gap with the last entry breaks the serial order, so the list is marked
        // unsorted. AddCover's push_back, in contrast, keeps it.
        sortedFlagOf(v, positive) = 0;
        if (v == j && (positive ? skipPositive : skipComplemented)) continue;
        CoverList& list = listOf(v, positive);
        const auto it = std::find(list.begin(), list.end(), s);
        if (it == list.end()) continue;
        *it = list.back();
        list.pop_back();
    }
    if (eraseKey) keyIndex_.Erase(s->key_, slot);
    --numCovers_;
    // The slot is emptied, not reused, so the slots of other covers stay put. The destruction
    // comes last because the key and members are read until then.
    covers_[slot] = nullptr;
    destroy(s);
}

}  // namespace mipsolver
