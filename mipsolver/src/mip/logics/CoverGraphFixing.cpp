// The cover graph's fixings: counting and uncounting a binary's fixing, the
// feasibility test of a planned fixing, and the elimination of a variable.
#include "mip/logics/CoverGraph.h"

#include <algorithm>
#include <cassert>

namespace mipsolver {

template <bool Unfix>
void CoverGraph::updateFixing(int32_t j, double x) {
    checkVariable(j);
    Guarded([&] {
        // Complemented literals first, then positive ones; a value that is
        // not exactly 0 or 1 sets the literal to 0.
        for (const bool positive : {false, true}) {
            const bool atOne = Cover::LiteralIsOne(positive, x);
            for (Cover* c : listOf(j, positive)) {
                if (!c) ThrowInternalError();
                const bool wasTight = c->IsTight();
                const bool wasViolated = c->IsViolated();
                if constexpr (Unfix)
                    c->UncountFixing(atOne);
                else
                    c->CountFixing(atOne);
                assert(c->numFixedZero_ >= 0 && c->numFixedOne_ >= 0);
                // Only a change of status touches the sets, so an entry that
                // propagation has taken out stays out while the status holds.
                const bool nowTight = c->IsTight();
                if (wasTight != nowTight) {
                    if (nowTight)
                        AddTight(EntryOf(*c));
                    else
                        RemoveTight(EntryOf(*c));
                }
                const bool nowViolated = c->IsViolated();
                if (wasViolated != nowViolated) {
                    if (nowViolated)
                        AddViolated(EntryOf(*c));
                    else
                        RemoveViolated(EntryOf(*c));
                }
            }
        }
    });
}

void CoverGraph::FixVariable(int32_t j, double x) { updateFixing<false>(j, x); }

void CoverGraph::UnfixVariable(int32_t j, double x) { updateFixing<true>(j, x); }

bool CoverGraph::IsFixingFeasible(int32_t j, double x, Cover** violated) {
    checkVariable(j);
    if (violated) *violated = nullptr;
    for (const bool positive : {false, true}) {
        const bool atOne = positive ? x == 1.0 : x == 0.0;
        for (Cover* c : listOf(j, positive)) {
            if (!c) ThrowInternalError();
            // The count with this fixing added, without touching the cover.
            if (c->numFixedOne_ + (atOne ? 1 : 0) > c->capacity_) {
                if (violated) *violated = c;
                return false;
            }
        }
    }
    return true;
}

void CoverGraph::FixAndRemoveVariable(int32_t j, double x, bool wasCounted, bool relaxOnly) {
    checkVariable(j);
    Guarded([&] {
        const bool counted = wasCounted && !relaxOnly;
        eliminateFrom(j, false, x == 0.0 && !relaxOnly, counted);
        eliminateFrom(j, true, x == 1.0 && !relaxOnly, counted);
    });
    selfCheck();
}

void CoverGraph::eliminateFrom(int32_t j, bool positive, bool atOne, bool counted) {
    CoverList& list = listOf(j, positive);
    // The walk leaves this list alone until it is done: removals skip it.
    for (size_t k = 0; k < list.size(); ++k) {
        Cover* c = list[k];
        if (!c || c->serial_ == Cover::kNoSerial) ThrowInternalError();
        const int32_t s = static_cast<int32_t>(c->serial_);
        const uint64_t oldKey = c->key_;
        if (s < 0 || static_cast<size_t>(s) >= covers_.size() || covers_[s] != c) ThrowInternalError();
        if (!keyIndex_.Contains(oldKey, s)) ThrowInternalError();

        const bool trivial = c->RemoveMember(j, counted, atOne, positive ? 1 : 0);
        refileRewritten(s, oldKey, trivial, j, !positive, positive);
    }
    sortedFlagOf(j, positive) = 0;
    list.clear();
}

void CoverGraph::refileRewritten(int32_t s, uint64_t oldKey, bool trivial, int32_t j, bool skipComplemented,
                                 bool skipPositive) {
    Cover* c = covers_[s];
    // The cover is removed, merged or filed anew under its new key: its old
    // entries go in every case, even when the new key happens to equal the
    // old one, since its literals changed.
    keyIndex_.Erase(oldKey, s);
    tightKeys_.erase({oldKey, s});
    violatedKeys_.erase({oldKey, s});
    if (trivial) {
        if (c->IsViolated()) infeasible_ = true;
        removeSlot(s, j, skipComplemented, skipPositive, false);
        return;
    }
    const int32_t t = findSlot(c->key_, c->members_.data(), c->positive_.data(), c->numMembers_, s);
    if (t < 0) {
        keyIndex_.Insert(c->key_, s);
        enterStatus(s);
        return;
    }
    // An equal cover is stored: it keeps the smaller capacity of the two.
    const int32_t capacity = c->capacity_;
    const int32_t row = c->sourceRow_;
    removeSlot(s, j, skipComplemented, skipPositive, false);
    Cover* b = covers_[t];
    if (capacity < b->capacity_) {
        if (row != b->sourceRow_) {
            UnregisterSource(b->sourceRow_, static_cast<uint64_t>(t));
            RegisterSource(row, static_cast<uint64_t>(t));
        }
        b->capacity_ = capacity;
        b->sourceRow_ = row;
    }
    enterStatus(t);
}

void CoverGraph::FixAndRemoveVariables(const VariableFixing* fixings, size_t count) {
    if (count == 0) return;
    Guarded([&] {
        if (fixingMarks_.size() < static_cast<size_t>(numVariables_)) {
            fixingMarks_.assign(static_cast<size_t>(numVariables_), 0);
            fixingValues_.assign(static_cast<size_t>(numVariables_), 0.0);
            fixingCounted_.assign(static_cast<size_t>(numVariables_), 0);
        }
        if (slotMarks_.size() < covers_.size()) slotMarks_.resize(covers_.size(), 0);
        if (++fixingStamp_ == 0) {
            std::fill(fixingMarks_.begin(), fixingMarks_.end(), 0);
            std::fill(slotMarks_.begin(), slotMarks_.end(), 0);
            fixingStamp_ = 1;
        }
        const uint32_t stamp = fixingStamp_;
        touchedSlots_.clear();
        for (size_t f = 0; f < count; ++f) {
            const int32_t j = fixings[f].variable;
            checkVariable(j);
            if (fixingMarks_[j] == stamp) ThrowInternalError();
            fixingMarks_[j] = stamp;
            fixingValues_[j] = fixings[f].value;
            fixingCounted_[j] = fixings[f].counted ? 1 : 0;
            for (const bool positive : {false, true}) {
                for (Cover* c : listOf(j, positive)) {
                    if (!c || c->serial_ == Cover::kNoSerial) ThrowInternalError();
                    const auto s = static_cast<size_t>(c->serial_);
                    if (s >= covers_.size() || covers_[s] != c) ThrowInternalError();
                    if (slotMarks_[s] == stamp) continue;
                    slotMarks_[s] = stamp;
                    touchedSlots_.push_back(static_cast<int32_t>(s));
                }
            }
        }
        // Each cover loses its fixed members at once, then is removed, merged
        // or filed anew under its new key as one removal leaves it. A merge
        // only meets a cover already rewritten or one holding none of the
        // variables: one still holding some has another key and literals.
        for (const int32_t s : touchedSlots_) {
            Cover* c = covers_[s];
            if (!c) ThrowInternalError();
            const uint64_t oldKey = c->key_;
            if (!keyIndex_.Contains(oldKey, s)) ThrowInternalError();
            const bool trivial =
                c->RemoveFixedMembers(fixingMarks_.data(), stamp, fixingValues_.data(), fixingCounted_.data());
            refileRewritten(s, oldKey, trivial, -1, false, false);
        }
        // The removed covers have left the fixed variables' lists with them.
        for (size_t f = 0; f < count; ++f) {
            for (const bool positive : {false, true}) {
                sortedFlagOf(fixings[f].variable, positive) = 0;
                listOf(fixings[f].variable, positive).clear();
            }
        }
    });
    selfCheck();
}

void CoverGraph::RemoveVariable(int32_t j, bool keepCovers) {
    if (keepCovers) {
        FixAndRemoveVariable(j, 0.0, false, true);
        return;
    }
    checkVariable(j);
    Guarded([&] {
        for (const bool positive : {false, true}) {
            CoverList& list = listOf(j, positive);
            for (size_t k = 0; k < list.size(); ++k) {
                Cover* c = list[k];
                if (!c) ThrowInternalError();
                const int32_t s = static_cast<int32_t>(c->serial_);
                if (c->serial_ == Cover::kNoSerial || static_cast<size_t>(s) >= covers_.size() || covers_[s] != c)
                    ThrowInternalError();
                removeSlot(s, j, !positive, positive, true);
            }
            sortedFlagOf(j, positive) = 0;
            list.clear();
        }
    });
    selfCheck();
}

}  // namespace mipsolver
