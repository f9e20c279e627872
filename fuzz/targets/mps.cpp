// MPS files read into a model through the model builder. Only a KernelError may
// leave the reader.

#include <sstream>

#include "ModelFileFuzz.h"
#include "io/MpsReader.h"

using namespace tarvek;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SolverHandle solver;
    std::istringstream in{std::string(reinterpret_cast<const char*>(data), size)};
    try {
        readMpsFile(solver.s, in);
    } catch (const KernelError&) {
    }
    return 0;
}
