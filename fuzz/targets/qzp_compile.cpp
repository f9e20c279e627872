// Bytes compiled as a QZP module (byte-order marks and coding lines
// included), read in chunks of 1 to 16 bytes or at once. A compile error is a
// KernelError that names its line (except an unknown charset in a coding
// line, found before any line is read); nothing else may leave the compiler.

#include "FuzzSupport.h"
#include "kernel/KernelError.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    qzp::VirtualMachine vm;
    try {
        fuzz::compile(vm.registry(), source, size % 3 == 0 ? 1 + size % 16 : size, "fuzz.qzp");
    } catch (const KernelError& e) {
        const std::string& m = e.message();
        fuzz::require(m.rfind("At line ", 0) == 0 || m.rfind("Cannot find charset with name '", 0) == 0,
                      "a compile error without its line: " + m);
    }
    return 0;
}
