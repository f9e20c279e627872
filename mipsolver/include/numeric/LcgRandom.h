#pragma once

#include <cstdint>

namespace mipsolver {

// The random generator of the LP/MIP solver: a 32-bit linear congruential
// generator x * 1664525 + 1013904223 (mod 2^32). Every environment owns one,
// so every random choice is reproducible from the environment's seed.
class LcgRandom {
public:
    LcgRandom() = default;
    explicit LcgRandom(uint32_t seed) : state_(seed) {}

    void SetSeed(uint32_t seed) { state_ = seed; }
    uint32_t State() const { return state_; }

    // One step; bit 31 of the new state.
    bool NextBit() { return (step() >> 31) != 0; }

    // One step; ((x * 2147483647) >> 32) / 2147483647 of the new state x, which
    // lies in [0, 1) and is never 1.
    double NextDouble() {
        const uint64_t scaled = (static_cast<uint64_t>(step()) * 2147483647u) >> 32;
        return static_cast<double>(scaled) / 2147483647.0;
    }

private:
    uint32_t step() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }

    uint32_t state_ = 1;
};

}  // namespace mipsolver
