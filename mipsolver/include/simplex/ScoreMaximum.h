#pragma once

#include <cstdint>
#include <limits>

namespace mipsolver {

class Env;

// The largest score among the leaving-row candidates of a dual pricing, kept
// lazily. The maximum is followed as scores change: a score strictly above it
// takes its place, a change of the maximum's own score that keeps it on top
// keeps it there, so that among equal scores the one on top stays on top.
// Only when the maximum falls or leaves is a new one sought, at the next read,
// from the maxima of blocks of 64 positions (each followed the same way; only
// a block whose own maximum fell or left is re-read); the fallen maximum
// stays on top if it still ties the largest score, else the lowest position
// of the largest score takes it. Setting or removing a score thus costs a
// few compares, and a read O(64 k + m / 64) at worst after k changes, in
// place of k heap updates of O(log m) each. The four arrays are work arrays of one category of the
// environment's pools (at least m long). Used by one thread at a time.
class ScoreMaximum {
public:
    ScoreMaximum(Env& env, int32_t category) : env_(&env), category_(category) {}
    ~ScoreMaximum() { Release(); }
    ScoreMaximum(const ScoreMaximum&) = delete;
    ScoreMaximum& operator=(const ScoreMaximum&) = delete;

    // Takes the arrays for positions 0 .. m-1 from the pools, every position
    // absent. A second call gives the first arrays back first.
    void Allocate(int32_t m);
    // Gives the arrays back; the object is empty and takes no memory.
    void Release();

    int32_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    bool Contains(int32_t i) const { return scores_[i] != kAbsent; }
    // The score of a present position.
    double KeyOf(int32_t i) const { return scores_[i]; }

    // Stores score s for position i, present or not.
    void Set(int32_t i, double s) {
        if (scores_[i] == kAbsent) ++count_;
        scores_[i] = s;
        raise(i >> kShift, i, s);
        if (!topValid_) return;
        if (i == topId_) {
            if (s >= topKey_) {
                topKey_ = s;
            } else {
                topValid_ = false;
                fallen_ = i;
            }
        } else if (topId_ < 0 || s > topKey_) {
            topId_ = i;
            topKey_ = s;
        }
    }
    // Removes position i when present.
    void Remove(int32_t i) {
        if (scores_[i] == kAbsent) return;
        --count_;
        scores_[i] = kAbsent;
        if (blockArg_[i >> kShift] == i) mark(i >> kShift);
        if (topValid_ && i == topId_) {
            topValid_ = false;
            fallen_ = -1;
        } else if (i == fallen_) {
            fallen_ = -1;
        }
    }
    // Removes every position.
    void Clear();

    // The position of the largest score (of equal ones, as said above), -1
    // when empty; and that score (0 when empty).
    int32_t TopId() {
        settle();
        return topId_;
    }
    double TopKey() {
        settle();
        return topId_ >= 0 ? topKey_ : 0.0;
    }

    // Moves the score of every position i to map[i]; map sends the present
    // positions to distinct positions below m.
    void Renumber(const int32_t* map);

private:
    static constexpr int32_t kShift = 6;
    static constexpr int32_t kBlock = 1 << kShift;
    static constexpr int32_t kDirty = -2;
    static constexpr double kAbsent = -std::numeric_limits<double>::infinity();

    // Block c after position i took score s: its maximum follows while it
    // only rises; a maximum that falls marks the block to be re-read.
    void raise(int32_t c, int32_t i, double s) {
        const int32_t a = blockArg_[c];
        if (a == kDirty) return;
        if (a == i) {
            if (s >= blockValue_[c])
                blockValue_[c] = s;
            else
                mark(c);
        } else if (a < 0 || s > blockValue_[c] || (s == blockValue_[c] && i < a)) {
            blockValue_[c] = s;
            blockArg_[c] = i;
        }
    }
    void mark(int32_t c) {
        if (blockArg_[c] == kDirty) return;
        blockArg_[c] = kDirty;
        dirty_[dirtyCount_++] = c;
    }
    void recompute(int32_t c);
    void settle();
    void scanBlocks();

    Env* env_;
    int32_t category_;
    int32_t m_ = 0;
    int32_t blocks_ = 0;
    int32_t count_ = 0;
    double* scores_ = nullptr;      // per position, kAbsent when absent
    double* blockValue_ = nullptr;  // per block, its largest score
    int32_t* blockArg_ = nullptr;   // per block, its maximum (-1 empty, kDirty to be re-read)
    int32_t* dirty_ = nullptr;      // the blocks marked since they were last read
    int32_t dirtyCount_ = 0;
    int32_t topId_ = -1;
    double topKey_ = 0.0;
    bool topValid_ = true;  // false: the maximum fell or left, to be sought
    int32_t fallen_ = -1;   // the maximum that fell (still present), or -1
};

}  // namespace mipsolver
