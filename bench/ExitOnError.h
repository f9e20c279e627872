// The exception callback of the benchmark programs that build models
// through the flat interface: prints the error and ends the program.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "api/qzapi.h"

namespace bench {

inline void exitOnError(tarvek::QzErrorCode code, const char* message, const char*, const char* function, int,
                        void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    std::exit(1);
}

}  // namespace bench
