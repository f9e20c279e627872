/*
 * Derives, from the bounds on count, at and indexOf, which values each list decision must or
 * cannot hold and how long it may be. The facts are gathered once into records, then each list is
 * examined alone through a position table rebuilt for it, which narrows its length range or
 * exposes a contradiction. Disjoint and partition groups follow, because they compare the narrowed
 * lengths and the values of several lists. The count expressions receive the final ranges at the
 * end, unless the store has recorded an emptied expression, which is checked after each list and
 * each group and ends the pass.
 */
#include "preprocess/ListInference.h"

#include <algorithm>

#include "kernel/BModel.h"
#include "preprocess/BoundStore.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

ListInference::ListInference(Preprocessor& preprocessor)
    : model_(preprocessor.model), store_(preprocessor.boundStore) {}

// boundCounts comes last so that the counts also gain from the group tightening. collect appends
// to records_, disjoints_ and partitions_ without clearing them, so each run needs a fresh object.
void ListInference::run() {
    collect();
    for (ListRecord& list : records_) {
        computePositions(list);
        tightenLengths(list);
        if (!positionsDistinct()) conflict(list);
        tightenByLastPosition(list);
        if (!store_.emptied.empty()) return;
    }
    for (const std::vector<uint32_t>* groups : {&disjoints_, &partitions_}) {
        for (uint32_t g : *groups) {
            checkGroup(g);
            if (!store_.emptied.empty()) return;
        }
    }
    boundCounts();
}

// ---- Facts ----

void ListInference::collect() {
    const uint32_t count = model_.expressionCount();
    recordIndex_.assign(count, -1);
    // One record per list decision, in index order.
    for (uint32_t d : model_.decisions()) {
        if (model_.record(d).op != QZ_OP_LIST) continue;
        const uint32_t size = model_.operand(d, 0);
        // The table is indexed by value, so its size must be a known integer. A list skipped here
        // has no record, and recordOf gives null for it.
        if (!store_.isFixed(size) || store_.isDoubleStored(size)) continue;
        recordIndex_[d] = static_cast<int32_t>(records_.size());
        records_.push_back({d, std::max<int64_t>(store_.lower(size), 0), 0, 0, {}});
        records_.back().maxLength = records_.back().domain;
    }
    // Starts only once records_ is complete: recordOf returns pointers into that vector, and they
    // would dangle if it grew afterwards.
    for (uint32_t e = 0; e < count; ++e) {
        const ExpressionRecord& record = model_.record(e);
        if (record.isInFunction()) continue;
        switch (record.op) {
            case QZ_OP_COUNT:
                if (ListRecord* list = recordOf(model_.operand(e, 0))) list->users.push_back(e);
                break;
            case QZ_OP_INDEXOF:
            case QZ_OP_AT:
                // Only a fact about a known value or a known position counts.
                if (ListRecord* list = recordOf(model_.operand(e, 0)); list != nullptr && store_.isFixed(model_.operand(e, 1)))
                    list->users.push_back(e);
                break;
            case QZ_OP_DISJOINT: disjoints_.push_back(e); break;
            case QZ_OP_PARTITION: partitions_.push_back(e); break;
            default: break;
        }
    }
}

ListInference::ListRecord* ListInference::recordOf(uint32_t e) {
    const int32_t k = recordIndex_[e];
    return k < 0 ? nullptr : &records_[static_cast<size_t>(k)];
}

// positions_ is shared, so it describes only the list passed last. Repeating the call for a list
// is allowed, since its length range can only narrow through max and min.
void ListInference::computePositions(ListRecord& list) {
    positions_.assign(static_cast<size_t>(list.domain), kUnknown);
    for (uint32_t u : list.users) {
        switch (model_.record(u).op) {
            case QZ_OP_COUNT:
                if (store_.isUndefined(u)) break;
                list.minLength = std::max(list.minLength, store_.lower(u));
                list.maxLength = std::min(list.maxLength, store_.upper(u));
                break;
            case QZ_OP_AT: applyAt(list, u); break;
            default: applyIndexOf(list, u); break;
        }
    }
}

// at(L, p) is the value at position p, or -1 when p lies outside the list
// (past its end, or below 0).
void ListInference::applyAt(ListRecord& list, uint32_t at) {
    const uint32_t index = model_.operand(at, 1);
    if (store_.isUndefined(at) || store_.isUndefined(index)) return;
    const int64_t v = store_.lower(at);
    if (v != store_.upper(at)) return;
    const int64_t p = store_.lower(index);
    // With domain 5, no list can show the value 5 or -2, and a value such as 2 at a negative
    // position contradicts the -1 expected there.
    if (v < -1 || v >= list.domain || (p < 0 && v != -1)) return conflict(list);
    if (p < 0) return;  // -1 before the start says nothing
    if (v == -1) {
        // at(L, 3) = -1 puts position 3 past the end, so the length is at most 3.
        list.maxLength = std::min(list.maxLength, p);
        return;
    }
    int64_t& entry = positions_[static_cast<size_t>(v)];
    // An exact position refines kPresent. A value has one position at most, so a different one, or
    // kAbsent, is a contradiction.
    if (entry == kUnknown || entry == kPresent) entry = p;
    else if (entry != p) conflict(list);
}

// indexOf(L, v) is the position of v, or -1 when v is not in the list; a
// value outside the domain is never in it.
void ListInference::applyIndexOf(ListRecord& list, uint32_t indexOf) {
    const uint32_t value = model_.operand(indexOf, 1);
    if (store_.isUndefined(indexOf) || store_.isUndefined(value)) return;
    const int64_t a = store_.lower(indexOf);
    const int64_t b = store_.upper(indexOf);
    const int64_t v = store_.lower(value);
    const bool inDomain = v >= 0 && v < list.domain;
    if (a == b) {
        if (a < -1 || (!inDomain && a >= 0)) return conflict(list);
        if (!inDomain) return;
        int64_t& entry = positions_[static_cast<size_t>(v)];
        // The answer is stored as it comes, -1 included, so kAbsent has to keep the value -1.
        if (entry == kUnknown || entry == kPresent) entry = a;
        else if (entry != a) conflict(list);
        return;
    }
    // A range such as [-1, 4] leaves open whether the value is in the list; [0, 4] does not.
    if (a < 0) return;
    // The value is certainly in the list, at a position not known.
    if (!inDomain) return conflict(list);
    int64_t& entry = positions_[static_cast<size_t>(v)];
    if (entry == kUnknown) entry = kPresent;
    else if (entry == kAbsent) conflict(list);
}

void ListInference::tightenLengths(ListRecord& list) {
    int64_t absent = 0;
    int64_t open = 0;
    for (int64_t entry : positions_) {
        absent += entry == kAbsent;
        open += entry == kUnknown;
    }
    // With domain 5, one absent value and two unknown ones, the list holds at most 4 values and at
    // least 2.
    const int64_t possible = list.domain - absent;
    const int64_t certain = possible - open;
    if (possible < list.minLength) {
        store_.setUndefined(list.list);
        invalidateCounts(list);
    } else if (certain > list.minLength) {
        list.minLength = certain;
    }
    if (list.maxLength < certain) {
        store_.setUndefined(list.list);
        invalidateCounts(list);
    } else if (possible < list.maxLength) {
        list.maxLength = possible;
    }
}

// The apply methods compare a value only with its own earlier position. Two values claiming one
// position, say 1 and 4 both at 2, show up here as equal neighbours after the sort. The negative
// markers may repeat and are left out.
bool ListInference::positionsDistinct() {
    known_.clear();
    for (int64_t entry : positions_)
        if (entry >= 0) known_.push_back(entry);
    std::sort(known_.begin(), known_.end());
    return std::adjacent_find(known_.begin(), known_.end()) == known_.end();
}

void ListInference::tightenByLastPosition(ListRecord& list) {
    // A domain of 0 gives an empty table, whose max_element is the end iterator and must not be
    // read.
    if (positions_.empty()) return;
    // The markers are negative, so a result below 0 means that no position is known. A value at
    // position 3 needs a length of 4 or more and contradicts a maximum of 3.
    const int64_t last = *std::max_element(positions_.begin(), positions_.end());
    if (last < 0) return;
    if (last >= list.minLength) list.minLength = last + 1;
    if (last >= list.maxLength) {
        store_.setUndefined(list.list);
        invalidateCounts(list);
    }
}

// For contradictions about positions: at and indexOf lose their value while the counts are spared.
// Contradictions about lengths go through invalidateCounts instead.
void ListInference::conflict(ListRecord& list) {
    store_.setUndefined(list.list);
    invalidateAccesses(list);
}

void ListInference::invalidateCounts(const ListRecord& list) {
    for (uint32_t u : list.users)
        if (model_.record(u).op == QZ_OP_COUNT) store_.setUndefined(u);
}

void ListInference::invalidateAccesses(const ListRecord& list) {
    for (uint32_t u : list.users)
        if (model_.record(u).op != QZ_OP_COUNT) store_.setUndefined(u);
}

// ---- Groups ----

// The lists of the group must share one domain: the sums below count the
// values of that domain. A group over other operands is left alone.
void ListInference::checkGroup(uint32_t group) {
    group_.clear();
    for (uint32_t k = 0; k < model_.operandCount(group); ++k) {
        ListRecord* list = recordOf(model_.operand(group, k));
        if (list == nullptr || (!group_.empty() && list->domain != group_.front()->domain)) return;
        group_.push_back(list);
    }
    if (group_.empty()) return;
    const bool partition = model_.record(group).op == QZ_OP_PARTITION;
    if (lengthsFeasible(partition) && valuesFeasible(partition)) {
        tightenGroupLengths(partition);
    } else if (store_.lower(group) == 1) {
        // The group is required to hold, so failing is a contradiction; otherwise it merely
        // becomes false.
        store_.setUndefined(group);
    } else {
        store_.intersectInt(group, 0, 0);
    }
}

void ListInference::sumLengths(int64_t& minimum, int64_t& maximum) const {
    minimum = 0;
    maximum = 0;
    for (const ListRecord* list : group_) {
        minimum += list->minLength;
        maximum += list->maxLength;
    }
}

bool ListInference::lengthsFeasible(bool partition) {
    const int64_t n = group_.front()->domain;
    int64_t minimum = 0;
    int64_t maximum = 0;
    sumLengths(minimum, maximum);
    // With n = 5, minima 3 and 3 need six values, which no disjoint lists have; maxima 2 and 2
    // leave a value out of a partition.
    return minimum <= n && !(partition && maximum < n);
}

// One position table per list, read value by value: a value certainly in
// two lists, or certainly in none of a partition's, cannot be placed.
bool ListInference::valuesFeasible(bool partition) {
    const auto n = static_cast<size_t>(group_.front()->domain);
    present_.assign(n, 0);
    absentEverywhere_.assign(n, 1);
    mentioned_.assign(n, 0);
    for (ListRecord* list : group_) {
        computePositions(*list);
        for (size_t i = 0; i < n; ++i) {
            const int64_t entry = positions_[i];
            mentioned_[i] |= entry != kUnknown;
            // kPresent is negative, so it needs a test of its own beside the known positions.
            present_[i] += entry >= 0 || entry == kPresent;
            // Stays 1 only while each list read so far excludes the value; one list that leaves it
            // unknown could still take it.
            absentEverywhere_[i] &= entry == kAbsent;
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (mentioned_[i] && (present_[i] > 1 || (partition && absentEverywhere_[i]))) return false;
    return true;
}

void ListInference::tightenGroupLengths(bool partition) {
    const int64_t n = group_.front()->domain;
    int64_t minimum = 0;
    int64_t maximum = 0;
    // Taken once, before the loop changes any length.
    sumLengths(minimum, maximum);
    for (ListRecord* list : group_) {
        // A partition covers all n values. With n = 10 and maxima 6 and 5, the other list takes at
        // most 5, so the first needs 6 + 10 - 11 = 5.
        if (partition) list->minLength = std::max(list->minLength, list->maxLength + n - maximum);
        // The minima of the other lists are reserved. In a disjoint group with n = 10 and minima 3
        // and 4, the first list gets at most 10 - (7 - 3) = 6.
        list->maxLength = std::min(list->maxLength, n - (minimum - list->minLength));
    }
}

void ListInference::boundCounts() {
    for (const ListRecord& list : records_)
        for (uint32_t u : list.users)
            if (model_.record(u).op == QZ_OP_COUNT) store_.intersectInt(u, list.minLength, list.maxLength);
}

}  // namespace tarvek
