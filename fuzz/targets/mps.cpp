// MPS files read into a model through the model builder. Only a KernelError may
// leave the reader.

#include "ModelFileFuzz.h"
#include "io/MpsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvek::fuzz::readProblem(&tarvek::readMpsFile, data, size);
    return 0;
}
