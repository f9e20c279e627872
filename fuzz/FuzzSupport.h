#pragma once

// What the fuzz targets share: fuzz input handed to the QZP front end as a
// source stream, lifecycle functions called by name, and the check that ends
// the run when a property fails.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "modeler/ModuleRegistry.h"
#include "modeler/ParseContext.h"
#include "modeler/VFunction.h"
#include "modeler/VirtualMachine.h"
#include "modules/ByteStreams.h"
#include "modules/CharsetCoders.h"

namespace tarvek::fuzz {

// Ends the run with the failed property: libFuzzer records the input.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "property failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void require(bool condition, const std::string& what) {
    if (!condition) fail(what);
}

// What programs print goes nowhere: libFuzzer reports on standard error.
inline void silenceStandardOutput() {
    int fd = ::open("/dev/null", O_WRONLY);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::close(fd);
    }
}

// Source bytes handed out at most `chunk` bytes per read, as a slow file would.
class BytesInputStream final : public qzp::VInputStream {
public:
    BytesInputStream(qzp::Type* type, std::string_view bytes, size_t chunk)
        : VInputStream(type), bytes_(bytes), chunk_(std::max<size_t>(chunk, 1)) {}
    int64_t readBytes(qzp::CoderBuffer& window) override {
        size_t n = std::min({chunk_, bytes_.size() - read_, window.remaining()});
        if (n) std::memcpy(window.position, bytes_.data() + read_, n);
        window.position += n;
        read_ += n;
        return static_cast<int64_t>(n);
    }
    void close() override {}

private:
    std::string_view bytes_;
    size_t chunk_;
    size_t read_ = 0;
};

// Compiles the source into the main module as the file of that path, read
// `chunk` bytes at a time; a compile error is a KernelError.
inline void compile(qzp::ModuleRegistry& rt, std::string_view source, size_t chunk, const char* path) {
    qzp::AutoRef<qzp::VInputStream> stream(new BytesInputStream(rt.rootType(), source, chunk));
    qzp::ParseContext context(*rt.mainModule(), stream.get(), rt.intern(path));
    context.parseModule();
}

// Calls the module's global function of that name without arguments, when
// there is one.
inline void callIfDefined(qzp::VirtualMachine& vm, qzp::VModule* module, const char* name) {
    qzp::ModuleRegistry& rt = vm.registry();
    std::optional<uint32_t> index = module->findGlobal(rt.intern(name));
    if (!index || module->globalValue(*index).callKind() != qzp::kUserCall) return;
    qzp::Value receiver = qzp::Value::object(module);
    qzp::Value result;
    vm.callUserFunction(result, module->globalValue(*index).as<qzp::VUserFunction>(), &receiver + 1, 0);
    result.release();
}

}  // namespace tarvek::fuzz
