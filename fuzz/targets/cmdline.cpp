// "name=value" argument lists (one argument per line) turned into globals of
// the main module. A bad argument is a KernelError.

#include <vector>

#include "FuzzSupport.h"
#include "kernel/KernelError.h"
#include "modeler/CmdLineModule.h"
#include "modeler/VMap.h"

using namespace tarvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        size_t end = std::min(rest.find('\n'), rest.size());
        arguments.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    qzp::VirtualMachine vm;
    qzp::CmdLineModule* cmdline = vm.registry().cmdlineModule();
    try {
        qzp::AutoRef<qzp::VMap> globals(cmdline->parseArguments(arguments));
        cmdline->setGlobals(vm.registry().mainModule(), globals.get());
    } catch (const KernelError&) {
    }
    return 0;
}
