// LP files read into a model through the model builder. Only a KernelError may
// leave the reader; a parse error names its line.

#include <limits>

#include "ModelFileFuzz.h"
#include "io/LpReader.h"
#include "io/LpTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the "lp" format reads them: a general integer without upper bound is unbounded.
    tarvek::fuzz::readProblem(data, size, std::numeric_limits<double>::infinity(),
                              [](tarvek::LpCreator& builder, std::istream& in) {
                                  tarvek::LpTokenizer tokenizer(in);
                                  tarvek::LpReader(builder, tokenizer).run();
                              });
    return 0;
}
