// The small size of the benchmark programs. Every program accepts --small
// among its arguments: it then runs the same measurements on instances small
// enough to finish in a few seconds with assertions on, so that the test
// build can run each of them (CTest label "bench") and none breaks unseen.
// The figures of a small run only show that the program works.
#pragma once

#include <cstring>

namespace bench {

// True when --small is among the arguments; removes it, so that the
// program reads its other arguments as before.
inline bool takeSmall(int& argc, char** argv) {
    bool small = false;
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--small") == 0) small = true;
        else argv[kept++] = argv[k];
    }
    argc = kept;
    argv[argc] = nullptr;
    return small;
}

}  // namespace bench
