// Binary model and environment files (".qzb"), also through gzip. A file that
// loads into a model that closes is also exported as a QZP program, which
// must compile and whose function `model` must run without error (a model
// that fails its close, such as a float decision without bounds, may give a
// program that fails the same way).

#include "ModelFileFuzz.h"
#include "io/QzpExporter.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "modeler/VException.h"

using namespace tarvek;

namespace {

void checkQzpExport(BSolver* s) {
    std::ostringstream out;
    try {
        if (!s->model().isClosed()) s->model().close();
        exportQzp(s, out);
    } catch (const KernelError&) {
        return;  // a model that fails its close, or has functions or cycles
    }
    std::string program = out.str();
    qzp::VirtualMachine vm;
    qzp::ModuleRegistry& rt = vm.registry();
    try {
        fuzz::compile(rt, program, program.size(), "exported.qzp");
        fuzz::callIfDefined(vm, rt.mainModule(), "model");
    } catch (const KernelError& e) {
        fuzz::fail("the exported program fails: " + e.message() + "\n" + program);
    } catch (const qzp::UncaughtException& e) {
        fuzz::fail(std::string("the exported program fails: ") + e.what() + "\n" + program);
    } catch (const qzp::ThrownValue& e) {
        fuzz::fail(std::string("the exported program fails: ") + e.what() + "\n" + program);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ModelFormat kBinary{&readBinaryModel, &writeBinaryModel, "fuzz-input.qzb.gz"};
    fuzz::SolverHandle solver;
    if (fuzz::load(kBinary, solver.s, std::string_view(reinterpret_cast<const char*>(data), size))) {
        fuzz::checkRoundTrip(kBinary, solver.s);
        checkQzpExport(solver.s);
    }
    return 0;
}
