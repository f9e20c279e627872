// Text model files (".qzm"), also through gzip.

#include "ModelFileFuzz.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ModelFormat kText{&readTextModel, &writeTextModel, "fuzz-input.qzm.gz"};
    fuzz::SolverHandle solver;
    if (fuzz::load(kText, solver.s, std::string_view(reinterpret_cast<const char*>(data), size))) {
        fuzz::checkRoundTrip(kText, solver.s);
    }
    return 0;
}
