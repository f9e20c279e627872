#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

// All randomness of the local search comes from one linear congruential
// generator per thread: a 32-bit state advanced by x * 1664525 + 1013904223
// (mod 2^32). Every helper takes the caller's state by reference and advances
// it once per draw; choices among fewer than two entries draw nothing.

// Advances the state and returns the new value.
inline uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

// An index below c drawn from the next state: (c * x) >> 32. Draws even when
// c < 2; callers that must not draw test c first (see randomChoice).
inline uint32_t randomBelow(uint32_t& state, uint32_t c) {
    return static_cast<uint32_t>((static_cast<uint64_t>(c) * nextRandom(state)) >> 32);
}

// An index below c, without a draw when c <= 1 (the answer is then 0).
inline uint32_t randomChoice(uint32_t& state, uint32_t c) { return c <= 1 ? 0 : randomBelow(state, c); }

// A coin: the top bit of the next state.
inline bool randomCoin(uint32_t& state) { return (nextRandom(state) >> 31) != 0; }

// A uniform number in [0, 1): ((x * 2147483647) >> 32) / 2147483647.
inline double randomUnit(uint32_t& state) {
    uint64_t scaled = (static_cast<uint64_t>(nextRandom(state)) * 2147483647u) >> 32;
    return static_cast<double>(scaled) / 2147483647.0;
}

// A standard normal draw (Box-Muller), rounded to single precision.
float randomGaussian(uint32_t& state);

// An integer of [lo, hi]; lo without a draw when lo >= hi or when the width,
// taken modulo 2^32, is at most 1.
int64_t randomInRange(uint32_t& state, int64_t lo, int64_t hi);

// Scratch table of randomSample: the displaced entries of the virtual array
// being shuffled. Reuse one per thread so that drawing allocates only while
// the table grows to its largest count.
struct SampleTable {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> values;
};

// Writes count distinct values of 0 .. n-1 into out[0 .. count-1] by a partial
// Fisher-Yates shuffle of the virtual array a[k] = k. Requires count <= n.
void randomSample(uint32_t& state, uint32_t n, uint32_t count, uint32_t* out, SampleTable& table);

// The same with a table private to the calling thread.
void randomSample(uint32_t& state, uint32_t n, uint32_t count, uint32_t* out);

}  // namespace tarvek
