#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvek {

// The list positions that the terms f(v) of an aggregate over a range read,
// one row per argument value v and one column (slot) per distinct index of
// the positional reads, recorded when a term is evaluated. The indices depend
// on v and constants alone, so a row never changes once recorded; it is
// inverted (position -> the terms that read it) so that a move that changes
// a few positions finds the few terms to evaluate again, whatever the index
// (i + 1, (i + 1) % n, n - 1 - i, a conditional, a constant array).
//
// The recorded rows are also cut into runs of consecutive values whose
// positions all move by the same step of +1 or -1 from one value to the
// next (a read of a slot that reaches no position stays so through a run):
// the terms of a run that read a span of positions then form an interval of
// values, and a block of the list moved whole carries the committed terms of
// a run to consecutive terms.
//
// Building grows the tables (rows, chains, runs) as new values are recorded;
// the look-ups allocate nothing.
class FunctionTermPositions {
public:
    // A read that reaches no position of its list: an undefined or negative
    // index, or one at or beyond the list's domain size (no list holds that
    // many elements). Its element never changes.
    static constexpr uint32_t kNone = UINT32_MAX;

    // Rows first .. last; slot j of row v reads positionOf(first, j) + step *
    // (v - first). step is 0 for a run of one row or rows that read nothing.
    struct Run {
        int64_t first = 0;
        int64_t last = 0;
        int32_t step = 0;
    };

    // Empties the tables for slots that read the lists given per slot
    // (numbers 0 .. lists - 1), each list with the domain size given.
    void reset(std::span<const uint32_t> listOfSlot, std::span<const uint32_t> domainOfList);
    void clear();

    uint32_t width() const { return width_; }
    uint32_t listOfSlot(uint32_t slot) const { return listOfSlot_[slot]; }
    uint32_t domainOfList(uint32_t list) const { return domains_[list]; }
    bool has(int64_t v) const {
        const int64_t r = v - base_;
        return r >= 0 && r < rowCount_ && recorded_[static_cast<size_t>(r)] != 0;
    }
    // The row of a recorded value.
    const uint32_t* row(int64_t v) const { return rows_.data() + static_cast<size_t>(v - base_) * width_; }
    // True when the row of v has a read that reaches no position.
    bool readsNone(int64_t v) const;

    // Records the row of v (positions kNone or below their list's domain
    // size); false, and nothing stored, when v's row was recorded with other
    // positions or when the tables would span more values than the limit.
    bool record(int64_t v, const uint32_t* positions);
    // The most values the tables may span (rows are kept for every value
    // between the smallest and the largest recorded).
    void setSpanLimit(int64_t values) { spanLimit_ = values; }

    // Calls f(value, slot) for the recorded (value, slot) pairs whose read
    // is position p of list l, until f answers true; true when it did.
    template <typename F>
    bool findReader(uint32_t l, uint32_t p, F&& f) const {
        if (p >= domains_[l]) return false;
        for (uint32_t e = heads_[l][p]; e != kNone; e = next_[e])
            if (f(base_ + static_cast<int64_t>(e / width_), e % width_)) return true;
        return false;
    }

    // The runs, after the rows recorded since the last call are cut.
    const std::vector<Run>& runs();
    size_t runCount() { return runs().size(); }
    // The run of a value recorded before the last call of runs().
    const Run& runOf(int64_t v) const;
    // The position slot j reads in the run's first row.
    uint32_t positionAtStart(const Run& r, uint32_t j) const { return row(r.first)[j]; }

    // Of the values in [vLo, vHi) recorded before the last call of runs(),
    // those that read a position in [pLo, pHi) through some slot, as
    // ascending disjoint intervals [from, to) handed to emit. False when a
    // run has more slots than the merge handles (the caller then walks the
    // positions).
    template <typename Emit>
    bool readersOfSpan(uint32_t pLo, uint32_t pHi, int64_t vLo, int64_t vHi, Emit&& emit) const;

private:
    static constexpr uint32_t kMostMergedSlots = 8;

    // Makes room for value v; false beyond the span limit.
    bool cover(int64_t v);
    void relink();
    void link(size_t r);

    uint32_t width_ = 0;
    std::vector<uint32_t> listOfSlot_;
    std::vector<uint32_t> domains_;
    // Rows of the values base_ .. base_ + rowCount_ - 1.
    int64_t base_ = 0;
    int64_t rowCount_ = 0;
    std::vector<uint32_t> rows_;
    std::vector<uint8_t> recorded_;
    // Per list, per position: the first entry (row * width + slot) that
    // reads it; next_ chains the entries of one position.
    std::vector<std::vector<uint32_t>> heads_;
    std::vector<uint32_t> next_;
    std::vector<Run> runs_;
    bool runsStale_ = false;
    int64_t spanLimit_ = int64_t{1} << 20;
};

template <typename Emit>
bool FunctionTermPositions::readersOfSpan(uint32_t pLo, uint32_t pHi, int64_t vLo, int64_t vHi, Emit&& emit) const {
    if (pLo >= pHi) return true;
    int64_t from[kMostMergedSlots];
    int64_t to[kMostMergedSlots];
    // The runs lie in value order; the first one that may hold vLo.
    size_t k = 0;
    {
        size_t lo = 0, hi = runs_.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (runs_[mid].last < vLo) lo = mid + 1;
            else hi = mid;
        }
        k = lo;
    }
    for (; k < runs_.size() && runs_[k].first < vHi; ++k) {
        const Run& r = runs_[k];
        const int64_t a = std::max(r.first, vLo);
        const int64_t b = std::min(r.last + 1, vHi);
        if (a >= b) continue;
        const uint32_t* first = row(r.first);
        uint32_t count = 0;
        for (uint32_t j = 0; j < width_; ++j) {
            const uint32_t p = first[j];
            if (p == kNone) continue;
            if (count == kMostMergedSlots) return false;
            int64_t lo, hi;
            if (r.step > 0) {
                lo = r.first + int64_t{pLo} - p;
                hi = r.first + int64_t{pHi} - p;
            } else if (r.step < 0) {
                lo = r.first + int64_t{p} - pHi + 1;
                hi = r.first + int64_t{p} - pLo + 1;
            } else {
                // One row, or rows that all read p.
                const bool inside = p >= pLo && p < pHi;
                lo = inside ? r.first : 0;
                hi = inside ? r.last + 1 : 0;
            }
            lo = std::max(lo, a);
            hi = std::min(hi, b);
            if (lo >= hi) continue;
            // Insertion by start keeps the intervals sorted for the merge.
            uint32_t at = count++;
            while (at > 0 && from[at - 1] > lo) {
                from[at] = from[at - 1];
                to[at] = to[at - 1];
                --at;
            }
            from[at] = lo;
            to[at] = hi;
        }
        for (uint32_t j = 0; j < count;) {
            int64_t lo = from[j], hi = to[j];
            for (++j; j < count && from[j] <= hi; ++j) hi = std::max(hi, to[j]);
            emit(lo, hi);
        }
    }
    return true;
}

}  // namespace tarvek
