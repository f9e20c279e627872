// Text model files (".qzm"), also through gzip; a model that closes is also
// exported as a QZP program (ModelFileFuzz.h).

#include "ModelFileFuzz.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ModelFormat kText{&readTextModel, &writeTextModel, "fuzz-input.qzm.gz"};
    fuzz::SolverHandle solver;
    if (fuzz::load(kText, solver.s, std::string_view(reinterpret_cast<const char*>(data), size))) {
        fuzz::checkRoundTrip(kText, solver.s);
        fuzz::checkQzpExport(solver.s);
    }
    return 0;
}
