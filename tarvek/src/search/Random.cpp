#include "search/Random.h"

#include <cmath>
#include <numbers>

namespace tarvek {

float randomGaussian(uint32_t& state) {
    float u1;
    float u2;
    do {
        u1 = static_cast<float>(randomUnit(state));
        u2 = static_cast<float>(randomUnit(state));
    } while (u1 == 0.0f);
    double r = std::sqrt(-2.0 * std::log(static_cast<double>(u1)));
    return static_cast<float>(r * std::cos(2.0 * std::numbers::pi * static_cast<double>(u2)));
}

int64_t randomInRange(uint32_t& state, int64_t lo, int64_t hi) {
    if (lo >= hi) return lo;
    // The width is taken modulo 2^32 on purpose: callers keep ranges whose
    // width fits in 32 bits, wider ones wrap.
    uint32_t width = static_cast<uint32_t>(static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1u);
    if (width <= 1) return lo;
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + randomBelow(state, width));
}

namespace {

// Linear search: the table holds at most count entries and count is small in
// every caller (a few decisions per move).
int32_t findKey(const SampleTable& table, uint32_t key) {
    for (size_t e = 0; e < table.keys.size(); ++e) {
        if (table.keys[e] == key) return static_cast<int32_t>(e);
    }
    return -1;
}

void eraseEntry(SampleTable& table, int32_t e) {
    table.keys[e] = table.keys.back();
    table.values[e] = table.values.back();
    table.keys.pop_back();
    table.values.pop_back();
}

}  // namespace

void randomSample(uint32_t& state, uint32_t n, uint32_t count, uint32_t* out, SampleTable& table) {
    table.keys.clear();
    table.values.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t d = 0;
        if (n > 1) d = randomBelow(state, n);
        --n;  // n now names the last element of the virtual array
        int32_t de = findKey(table, d);
        out[i] = de >= 0 ? table.values[de] : d;
        // a[d] := a[n], and element n leaves the array.
        int32_t ne = findKey(table, n);
        if (d == n) {
            if (ne >= 0) eraseEntry(table, ne);
        } else if (de >= 0 && ne >= 0) {
            table.values[de] = table.values[ne];
            eraseEntry(table, ne);
        } else if (ne >= 0) {
            table.keys[ne] = d;
        } else if (de >= 0) {
            table.values[de] = n;
        } else {
            table.keys.push_back(d);
            table.values.push_back(n);
        }
    }
}

void randomSample(uint32_t& state, uint32_t n, uint32_t count, uint32_t* out) {
    thread_local SampleTable table;
    randomSample(state, n, count, out, table);
}

}  // namespace tarvek
