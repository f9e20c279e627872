#pragma once

#include <cstdint>
#include <utility>

#include "model/Env.h"
#include "vector/MarkArray.h"

namespace mipsolver {

// A randomised walk over the entries [base, limit) of an array (the entries
// of a sparse vector, or a list of int indices): the
// entries are cut into at most K contiguous chunks (the last one takes the
// remainder), the chunks are shuffled with the environment's generator, and
// each chunk is walked in storage order (Forward) or in reverse (Backward).
// The user sets env, n, base and limit, calls Forward or Backward, then walks
// with Next until it returns null (or leaves early). Every setup draws exactly
// 2 x count numbers, so a seed fixes the walk.
template <int K, class E = IdxPair<double>>
struct ChunkOrder {
    using Elem = E;

    Env* env = nullptr;
    int32_t n = 0;
    int32_t count = 0;
    int32_t current = 0;
    Elem* begin[K] = {};
    Elem* end[K] = {};  // exclusive, in the direction of the walk
    Elem* base = nullptr;
    Elem* limit = nullptr;
    Elem* cursor = nullptr;
    bool backward = false;

    // trunc(n / K), the chunk size; trunc(n * 0.25) for four chunks.
    int32_t ChunkSize() const { return K == 4 ? static_cast<int32_t>(n * 0.25) : n / K; }

    void Forward() {
        backward = false;
        const int32_t c = ChunkSize();
        if (c > 0) {
            begin[0] = base;
            count = 0;
            for (int32_t i = 0;; ++i) {
                if (i > 0) begin[i] = end[i - 1];
                end[i] = begin[i] + c;
                count = i + 1;
                if (end[i] >= limit || count == K) break;
            }
            end[count - 1] = limit;
        } else {
            count = n;
            for (int32_t i = 0; i < n; ++i) {
                begin[i] = base + i;
                end[i] = base + i + 1;
            }
        }
        shuffle();
    }

    void Backward() {
        backward = true;
        const int32_t c = ChunkSize();
        Elem* const last = limit - 1;
        if (c > 0) {
            begin[0] = last;
            count = 0;
            for (int32_t i = 0;; ++i) {
                if (i > 0) begin[i] = end[i - 1];
                end[i] = begin[i] - c;
                count = i + 1;
                if (end[i] < base || count == K) break;
            }
            end[count - 1] = base - 1;
        } else {
            count = n;
            for (int32_t i = 0; i < n; ++i) {
                begin[i] = last - i;
                end[i] = last - i - 1;
            }
        }
        shuffle();
    }

    // The next element of the walk, or null at its end.
    Elem* Next() {
        while (count > 0 && (backward ? cursor <= end[current] : cursor >= end[current])) {
            if (current == count - 1) return nullptr;
            cursor = begin[++current];
        }
        if (count == 0) return nullptr;
        return backward ? cursor-- : cursor++;
    }

private:
    void shuffle() {
        for (int32_t k = 0; k < count; ++k) {
            const int32_t a = env->RandomInt(count);
            const int32_t b = env->RandomInt(count);
            std::swap(begin[a], begin[b]);
            std::swap(end[a], end[b]);
        }
        cursor = count > 0 ? begin[0] : nullptr;
        current = 0;
    }
};

// The order in which probing visits the rows of a column: at most 50 chunks
// of a list of row indices.
using RandomChunkOrder = ChunkOrder<50, int32_t>;

}  // namespace mipsolver
