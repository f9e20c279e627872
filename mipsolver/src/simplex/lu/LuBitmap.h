#pragma once

#include <cstdint>

namespace mipsolver {

// The two-level position bitmap of the SemiSparse solves over the factor's
// zero-filled words: one bit per bit number in the words of level 1, one
// summary bit per level-1 word in the words of level 0 that follow them. A
// drain visits the set bits in increasing bit number, clearing each as it
// goes; bits set during a visit ahead of the cursor are found too (the
// triangular stages only ever set bits ahead), so 64 empty bits cost one word
// test and every word is zero again when the drain ends.
class LuBitmap {
public:
    LuBitmap(uint64_t* words, int32_t n)
        : level1_(words), level0_(words + (static_cast<int64_t>(n) + 63) / 64) {}

    // A word with a bit set always has its summary bit set (a drain clears
    // the summary bit only once the word is empty), so the summary word is
    // written only when the word was empty: consecutive settings then do not
    // all queue on the one summary word of 4,096 positions.
    void Set(int32_t p) {
        uint64_t& word = level1_[p >> 6];
        if (!word) level0_[p >> 12] |= uint64_t{1} << ((p >> 6) & 63);
        word |= uint64_t{1} << (p & 63);
    }

    // Visits every set bit from bit number `from` upward (none below it may
    // be set).
    template <class Visit>
    void Drain(int32_t from, int32_t n, Visit&& visit) {
        const int32_t groups = (n + 4095) >> 12;
        for (int32_t g = from >> 12; g < groups; ++g) {
            while (level0_[g]) {
                const int32_t b = __builtin_ctzll(level0_[g]);
                const int32_t w = (g << 6) + b;
                while (level1_[w]) {
                    const int32_t bit = __builtin_ctzll(level1_[w]);
                    level1_[w] &= level1_[w] - 1;
                    visit((w << 6) + bit);
                }
                level0_[g] &= ~(uint64_t{1} << b);
            }
        }
    }

private:
    uint64_t* level1_;
    uint64_t* level0_;
};

}  // namespace mipsolver
