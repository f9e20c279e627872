// MPS files read into a model through the model builder. Only a KernelError
// may leave the reader; a parse error names its line.

#include "ModelFileFuzz.h"
#include "io/MpsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvek::fuzz::readProblem(data, size, 1.0, [](tarvek::LpCreator& builder, std::istream& in) {
        tarvek::MpsReader(builder, in).run();
    });
    return 0;
}
