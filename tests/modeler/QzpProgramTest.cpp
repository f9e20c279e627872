#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/QzpSourceSupport.h"

// Runs the corpus of small QZP programs under tests/qzp/<feature>/: each
// <case>.qzp that has a <case>.out beside it is compiled into "__main__" (from
// its own folder, so that `use` finds the modules next to it) and its function
// main is called; what it prints, a compile error or an uncaught exception
// must equal the .out file. Files without .out are modules the cases use.

namespace tarvek::qzp {
namespace {

namespace fs = std::filesystem;

fs::path corpusRoot() { return fs::path(TARVEK_SOURCE_DIR) / "tests" / "qzp"; }

std::vector<std::string> corpusCases() {
    std::vector<std::string> cases;
    for (const auto& entry : fs::recursive_directory_iterator(corpusRoot())) {
        fs::path p = entry.path();
        if (p.extension() == ".qzp" && fs::exists(fs::path(p).replace_extension(".out"))) {
            cases.push_back(fs::relative(p, corpusRoot()).string());
        }
    }
    std::sort(cases.begin(), cases.end());
    return cases;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The output of one program: compiled from its folder into the main module of
// a fresh machine, then main() called.
std::string runProgram(const fs::path& file) {
    struct WorkingDirectory {
        fs::path saved = fs::current_path();
        ~WorkingDirectory() { fs::current_path(saved); }
    } restore;
    fs::current_path(file.parent_path());
    VirtualMachine vm;
    ModuleRegistry& rt = vm.registry();
    return testing::captureStdout([&] {
        try {
            rt.loadFileInto(rt.mainModule(), rt.intern(file.filename().string()));
        } catch (const KernelError& e) {
            std::printf("compile error: %s\n", e.message().c_str());
            return;
        }
        std::optional<uint32_t> main = rt.mainModule()->findGlobal(rt.intern("main"));
        if (!main) return;
        try {
            Value receiver;
            Value result;
            vm.callFunction(result, rt.mainModule()->globalValue(*main), &receiver + 1, 0);
            result.release();
        } catch (const UncaughtException& e) {
            std::printf("uncaught: %s\n", e.what());
        }
    });
}

class QzpProgramTest : public ::testing::TestWithParam<std::string> {};

TEST_P(QzpProgramTest, PrintsItsExpectedOutput) {
    fs::path file = corpusRoot() / GetParam();
    std::string expected = readFile(fs::path(file).replace_extension(".out"));
    EXPECT_EQ(runProgram(file), expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, QzpProgramTest, ::testing::ValuesIn(corpusCases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace tarvek::qzp
