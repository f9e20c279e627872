// What every fuzz target does once before its first input.

#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::silenceStandardOutput();
    return 0;
}
