// A compiled QZP module whose functions `input` and `main` run under an
// instruction budget. Only a QZP exception or a KernelError may leave them.

#include "FuzzSupport.h"
#include "kernel/KernelError.h"
#include "modeler/VException.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    qzp::VirtualMachine vm;
    qzp::ModuleRegistry& rt = vm.registry();
    try {
        fuzz::compile(rt, source, size, "fuzz.qzp");
    } catch (const KernelError&) {
        return 0;
    }
    vm.setInstructionBudget(20000);
    for (const char* name : {"input", "main"}) {
        try {
            fuzz::callIfDefined(vm, rt.mainModule(), name);
        } catch (const qzp::UncaughtException&) {
        } catch (const qzp::ThrownValue&) {
        } catch (const KernelError&) {
        }
    }
    return 0;
}
