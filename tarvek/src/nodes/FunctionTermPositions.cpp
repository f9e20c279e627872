/*
 * Stores one row of read positions per argument value, chains the entries that read the same
 * position, and cuts the rows into runs when asked. reset comes first, because it sizes the chain
 * heads by list domain. record then adds rows: it makes room through cover, links the new entries
 * and marks the runs stale. runs() has to be called after the last record before runOf can find
 * those values.
 */
#include "nodes/FunctionTermPositions.h"

#include <algorithm>
#include <cassert>

namespace tarvek {

// Every number in listOfSlot must be below the size of domainOfList, since link and record index
// by it unchecked. The span limit survives a reset.
void FunctionTermPositions::reset(std::span<const uint32_t> listOfSlot, std::span<const uint32_t> domainOfList) {
    width_ = static_cast<uint32_t>(listOfSlot.size());
    listOfSlot_.assign(listOfSlot.begin(), listOfSlot.end());
    domains_.assign(domainOfList.begin(), domainOfList.end());
    heads_.assign(domains_.size(), {});
    for (size_t l = 0; l < domains_.size(); ++l) heads_[l].assign(domains_[l], kNone);
    base_ = 0;
    rowCount_ = 0;
    rows_.clear();
    recorded_.clear();
    next_.clear();
    runs_.clear();
    runsStale_ = false;
}

void FunctionTermPositions::clear() { reset({}, {}); }

// v must be recorded: row does no range check, and a covered but unrecorded row is filled with
// kNone, so it would answer true.
bool FunctionTermPositions::readsNone(int64_t v) const {
    const uint32_t* r = row(v);
    for (uint32_t j = 0; j < width_; ++j)
        if (r[j] == kNone) return true;
    return false;
}

bool FunctionTermPositions::cover(int64_t v) {
    if (rowCount_ == 0) {
        base_ = v;
    } else if (v >= base_ && v < base_ + rowCount_) {
        return true;
    }
    const int64_t lo = std::min(base_, v);
    const int64_t hi = std::max(base_ + rowCount_, v + 1);
    if (hi - lo > spanLimit_) return false;
    // Grow on the side of v, at least doubling, within the limit.
    int64_t newBase = lo;
    // With rows 10 .. 13, v = 8 needs 6 rows (8 .. 13) and gets 8, so the base drops to 6; v = 15
    // keeps base 10 and covers 10 .. 17.
    int64_t newCount = hi - lo;
    const int64_t doubled = std::min(2 * rowCount_, spanLimit_);
    if (newCount < doubled) {
        if (v < base_) newBase = hi - doubled;
        newCount = doubled;
    }
    const size_t w = width_;
    const auto shift = static_cast<size_t>(base_ - newBase);
    const auto count = static_cast<size_t>(newCount);
    // With the base unchanged every entry keeps its number, so heads and chains stay valid and
    // only new space is added. Otherwise each entry number grows by shift * w, and the chains must
    // be rebuilt.
    if (shift == 0) {
        rows_.resize(count * w, kNone);
        recorded_.resize(count, 0);
        next_.resize(count * w, kNone);
        rowCount_ = newCount;
        return true;
    }
    std::vector<uint32_t> rows(count * w, kNone);
    std::vector<uint8_t> recorded(count, 0);
    std::copy(rows_.begin(), rows_.end(), rows.begin() + static_cast<ptrdiff_t>(shift * w));
    std::copy(recorded_.begin(), recorded_.end(), recorded.begin() + static_cast<ptrdiff_t>(shift));
    rows_.swap(rows);
    recorded_.swap(recorded);
    base_ = newBase;
    rowCount_ = newCount;
    relink();
    runsStale_ = true;
    return true;
}

// Puts each entry at the head of its position's chain. With width 2, slot 1 of row 3 is entry 7,
// which findReader turns back into 7 / 2 = 3 and 7 % 2 = 1. Linking a row twice would close a
// chain into a loop.
void FunctionTermPositions::link(size_t r) {
    for (uint32_t j = 0; j < width_; ++j) {
        const size_t e = r * width_ + j;
        const uint32_t p = rows_[e];
        if (p == kNone) continue;
        std::vector<uint32_t>& heads = heads_[listOfSlot_[j]];
        next_[e] = heads[p];
        heads[p] = static_cast<uint32_t>(e);
    }
}

void FunctionTermPositions::relink() {
    for (std::vector<uint32_t>& heads : heads_) std::fill(heads.begin(), heads.end(), kNone);
    next_.assign(rows_.size(), kNone);
    for (size_t r = 0; r < recorded_.size(); ++r)
        if (recorded_[r]) link(r);
}

bool FunctionTermPositions::record(int64_t v, const uint32_t* positions) {
    if (has(v)) {
        const uint32_t* r = row(v);
        for (uint32_t j = 0; j < width_; ++j)
            if (r[j] != positions[j]) return false;
        return true;
    }
    if (!cover(v)) return false;
    const auto r = static_cast<size_t>(v - base_);
    for (uint32_t j = 0; j < width_; ++j) {
        const uint32_t p = positions[j];
        // link uses the stored position as an index into the heads, so one outside the domain has
        // to become kNone first.
        rows_[r * width_ + j] = p != kNone && p < domains_[listOfSlot_[j]] ? p : kNone;
    }
    recorded_[r] = 1;
    link(r);
    runsStale_ = true;
    return true;
}

const std::vector<FunctionTermPositions::Run>& FunctionTermPositions::runs() {
    if (!runsStale_) return runs_;
    runsStale_ = false;
    runs_.clear();
    // The step from row r to row r + 1: -1 or +1 when every read moves by
    // it, 0 when neither reads a position, 2 when they do not line up.
    auto stepBetween = [this](size_t r) {
        const uint32_t* a = rows_.data() + r * width_;
        const uint32_t* b = a + width_;
        int64_t step = 0;
        bool any = false;
        for (uint32_t j = 0; j < width_; ++j) {
            if ((a[j] == kNone) != (b[j] == kNone)) return int64_t{2};
            if (a[j] == kNone) continue;
            // Widened before subtracting, so that going from position 4 to 3 gives -1 instead of a
            // wrapped unsigned value.
            const int64_t d = int64_t{b[j]} - a[j];
            if (d != 1 && d != -1) return int64_t{2};
            if (any && d != step) return int64_t{2};
            step = d;
            any = true;
        }
        return step;
    };
    const auto rows = static_cast<size_t>(rowCount_);
    for (size_t r = 0; r < rows;) {
        if (!recorded_[r]) {
            ++r;
            continue;
        }
        const size_t start = r;
        int64_t step = 0;
        // The first pair of rows sets the step and later pairs must repeat it. Positions 1, 2, 3,
        // 0 in rows 0 .. 3 give a run 0 .. 2 with step 1 and a run 3 .. 3 with step 0. The row
        // that breaks a run starts the next one, so runs never overlap.
        while (r + 1 < rows && recorded_[r + 1]) {
            const int64_t d = stepBetween(r);
            if (d == 2 || (r > start && d != step)) break;
            step = d;
            ++r;
        }
        runs_.push_back({base_ + static_cast<int64_t>(start), base_ + static_cast<int64_t>(r), static_cast<int32_t>(step)});
        ++r;
    }
    return runs_;
}

const FunctionTermPositions::Run& FunctionTermPositions::runOf(int64_t v) const {
    // Rows recorded since the runs were cut lie in no run; the others keep
    // theirs.
    size_t lo = 0, hi = runs_.size();
    // Keeps lo at a run that starts at or before v, which works because runs are stored in
    // ascending value order.
    while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        if (runs_[mid].first <= v) lo = mid;
        else hi = mid;
    }
    assert(!runs_.empty() && runs_[lo].first <= v && v <= runs_[lo].last);
    return runs_[lo];
}

}  // namespace tarvek
