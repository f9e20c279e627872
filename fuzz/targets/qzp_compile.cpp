// Bytes compiled as a QZP module (byte-order marks and coding lines
// included), read in chunks of 1 to 16 bytes or at once. A compile error is a
// KernelError that names its line (except an unknown charset in a coding
// line, found before any line is read); nothing else may leave the compiler.

#include <memory>

#include "FuzzSupport.h"
#include "kernel/KernelError.h"
#include "modeler/ParseContext.h"

using namespace tarvek;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    size_t chunk = size % 3 == 0 ? 1 + size % 16 : size;
    qzp::VirtualMachine vm;
    qzp::ModuleRegistry& rt = vm.registry();
    qzp::AutoRef<qzp::VInputStream> stream(new fuzz::BytesInputStream(rt.rootType(), source, chunk));
    std::unique_ptr<qzp::ParseContext> context;
    try {
        // An unknown charset in a coding line fails here, without a line.
        context = std::make_unique<qzp::ParseContext>(*rt.mainModule(), stream.get(), rt.intern("fuzz.qzp"));
    } catch (const KernelError&) {
        return 0;
    }
    try {
        context->parseModule();
    } catch (const KernelError& e) {
        fuzz::require(e.message().rfind("At line ", 0) == 0, "a compile error without its line: " + e.message());
    }
    return 0;
}
