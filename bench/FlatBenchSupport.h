// What the benchmark programs that work through the flat interface share: an
// exception callback that stops the program, and the generator of their
// pseudo-random models.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "api/qzapi.h"

namespace bench {

inline void exitOnError(tarvek::QzErrorCode code, const char* message, const char*, const char* function, int, void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    std::exit(1);
}

inline uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace bench
