#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

// A fixed-size set of bits stored in 32-bit words: bit i lives in word i / 32
// at position i % 32. Bits past the count in the last word stay zero, so the
// words can be copied or compared as they are.
class Bitset {
public:
    Bitset() = default;
    explicit Bitset(uint32_t count, bool value = false) { assign(count, value); }

    // Resizes to count bits, every bit set to value.
    void assign(uint32_t count, bool value) {
        count_ = count;
        words_.assign((count + 31) / 32, value ? ~0u : 0u);
        if (value && (count % 32) != 0) words_.back() = (1u << (count % 32)) - 1;
    }
    void clear() {
        count_ = 0;
        words_.clear();
    }

    uint32_t size() const { return count_; }
    bool test(uint32_t i) const { return (words_[i >> 5] >> (i & 31)) & 1u; }
    void set(uint32_t i) { words_[i >> 5] |= 1u << (i & 31); }
    void reset(uint32_t i) { words_[i >> 5] &= ~(1u << (i & 31)); }
    void set(uint32_t i, bool value) { value ? set(i) : reset(i); }

    const std::vector<uint32_t>& words() const { return words_; }

private:
    std::vector<uint32_t> words_;
    uint32_t count_ = 0;
};

}  // namespace tarvek
