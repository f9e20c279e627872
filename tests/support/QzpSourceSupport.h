#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "QzpTestSupport.h"
#include "modeler/ParseContext.h"
#include "modules/ByteStreams.h"
#include "modules/DisModule.h"

namespace tarvek::qzp::testing {

// Source bytes handed out at most `chunk` bytes per read, as a slow file would.
class StringInputStream final : public VInputStream {
public:
    StringInputStream(Type* type, std::string bytes, size_t chunk)
        : VInputStream(type), bytes_(std::move(bytes)), chunk_(chunk) {}
    int64_t readBytes(CoderBuffer& window) override {
        size_t n = std::min({chunk_, bytes_.size() - read_, window.remaining()});
        std::memcpy(window.position, bytes_.data() + read_, n);
        window.position += n;
        read_ += n;
        return static_cast<int64_t>(n);
    }
    void close() override {}

private:
    std::string bytes_;
    size_t chunk_;
    size_t read_ = 0;
};

// Runs f() with standard output sent to a file; returns what was written
// (line ends "\r\n" turned into "\n").
template <class F>
std::string captureStdout(F&& f) {
    std::fflush(stdout);
    std::string path = ::testing::TempDir() + "qzp_stdout_" + std::to_string(::getpid());
    {
        struct Redirect {
            std::FILE* file;
            int saved;
            ~Redirect() {
                std::fflush(stdout);
                ::dup2(saved, 1);
                ::close(saved);
                std::fclose(file);
            }
        } redirect{std::fopen(path.c_str(), "w"), ::dup(1)};
        ::dup2(::fileno(redirect.file), 1);
        f();
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    std::remove(path.c_str());
    return out;
}

// Compiles QZP source text into modules, runs functions and reads what they
// printed on standard output.
class QzpSourceTest : public QzpTest {
protected:
    // Compiles source into the module (the main module by default) as if read
    // from a file of that path.
    void compile(const std::string& source, VModule* module = nullptr, const char* path = "test.qzp",
                 size_t chunk = 1 << 20) {
        AutoRef<VInputStream> stream(new StringInputStream(rt().rootType(), source, chunk));
        ParseContext context(module ? *module : mainModule(), stream.get(), rt().intern(path));
        context.parseModule();
    }
    // The error message of compiling the source, or "<no error>".
    std::string compileError(const std::string& source, VModule* module = nullptr) {
        return errorOf([&] { compile(source, module ? module : freshModule()); });
    }
    // A new module named m1, m2, ... (so that each compilation starts clean).
    VModule* freshModule() { return rt().createModule(rt().intern("m" + std::to_string(++modules_))); }

    VUserFunction* function(const char* name, VModule* module = nullptr) {
        VModule& m = module ? *module : mainModule();
        auto index = m.findGlobal(rt().intern(name));
        if (!index || m.globalValue(*index).callKind() != kUserCall) return nullptr;
        return m.globalValue(*index).as<VUserFunction>();
    }
    const CodeBlock& code(const char* name, VModule* module = nullptr) { return *function(name, module)->code(); }

    // The words of a code block in the disassembler's form, without the line
    // column: "OP_PUSH_INT value:1", ...
    std::vector<std::string> words(const CodeBlock& block, VModule* module = nullptr) {
        std::vector<std::string> out;
        for (uint32_t n = 0; n < block.instructions.size();) {
            std::string line = DisModule::instructionLine(block, module ? *module : mainModule(), n);
            line = line.substr(line.find(": ") + 2);
            line = line.substr(0, line.find_last_not_of(' ', line.find("; line=") - 1) + 1);
            out.push_back(line);
            uint32_t op = block.instructions[n] & 0xFF;
            n += op < kOpcodeCount ? kOpcodeInfo[op].words : 1;
        }
        return out;
    }

    // Calls a function of the main module without arguments; its output,
    // followed by "uncaught: <text>" when an exception escaped.
    std::string runFunction(const char* name, VModule* module = nullptr) {
        return captureStdout([&] {
            try {
                callGlobal(module ? *module : mainModule(), name);
            } catch (const UncaughtException& e) {
                std::printf("uncaught: %s\n", e.what());
            }
        });
    }

private:
    int modules_ = 0;
};

}  // namespace tarvek::qzp::testing
