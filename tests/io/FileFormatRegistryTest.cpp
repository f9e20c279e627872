// The file-format registry: formats chosen by extension, compression, the
// switch for advanced formats, and the refusals with their messages.
#include "io/FileFormatRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "kernel/BModel.h"

namespace tarvek {
namespace {

using iotest::errorOf;
using iotest::readFile;
using iotest::Solver;
using iotest::TempDir;

// The content of a gzip file, read with zlib directly.
std::string gunzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return "(cannot open)";
    std::string content;
    char block[4096];
    int got = 0;
    while ((got = gzread(file, block, sizeof block)) > 0) content.append(block, static_cast<size_t>(got));
    gzclose(file);
    return content;
}

bool isGzip(const std::string& path) {
    const std::string bytes = readFile(path);
    return bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0x1f && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

TEST(FileFormatRegistryTest, TheTableOfFormats) {
    const FileFormatRegistry registry;
    EXPECT_FALSE(registry.advancedFormatsAllowed());
    std::vector<std::string> rows;
    for (const FileFormat& f : registry.formats()) {
        rows.push_back(f.displayName + "|" + f.extension + "|" + (f.reader ? "r" : "-") + (f.writer ? "w" : "-") + "|" +
                       std::to_string(f.flags));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Tarvek Text Model|qzm|rw|0", "Tarvek Binary Model|qzb|rw|0",
                                              "Tarvek Solution file|sol|-w|0", "Tarvek Program|qzp|-w|0",
                                              "Linear Program|lp|r-|1", "Linear Program|mps|r-|1",
                                              "DOT (Graphviz)|dot|-w|2"}));
}

TEST(FileFormatRegistryTest, ExtensionsChooseTheFormatWhateverTheirCase) {
    TempDir dir;
    Solver s;
    iotest::buildRichModel(s);
    FileFormatRegistry registry;
    registry.write(s, dir / "m.QZM");
    EXPECT_EQ(readFile(dir / "m.QZM").substr(0, 8), "<QZM01>\n");
    registry.write(s, dir / "m.qzb.GZ");
    EXPECT_TRUE(isGzip(dir / "m.qzb.GZ"));
    EXPECT_EQ(gunzip(dir / "m.qzb.GZ").substr(0, 7), "<QZB01>");
    registry.write(s, dir / "m.Qzm.gz");
    EXPECT_EQ(gunzip(dir / "m.Qzm.gz"), readFile(dir / "m.QZM"));
    registry.write(s, dir / "m.sol");
    EXPECT_EQ(readFile(dir / "m.sol").substr(0, 7), "status\n");
    registry.write(s, dir / "m.qzp.gz");
    EXPECT_EQ(gunzip(dir / "m.qzp.gz").substr(0, 28), "use qz;\n\nfunction model() {\n");
    for (const std::string name : {"m.QZM", "m.qzb.GZ", "m.Qzm.gz"}) {
        Solver loaded;
        registry.read(loaded, dir / name);
        EXPECT_EQ(qz_nb_expressions(loaded), 10) << name;
        EXPECT_EQ(qz_nb_phases(loaded), 2) << name;
    }
}

TEST(FileFormatRegistryTest, NamesWithoutAKnownExtensionAreRefused) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "a.d");
    Solver s;
    iotest::buildRichModel(s);
    const FileFormatRegistry registry;
    for (const std::string name : {"a.d/file", "noextension", "m.gz", "m.txt", "m.lp", "m.mps", "m.dot"}) {
        const std::string path = dir / name;
        EXPECT_EQ(errorOf([&] { registry.write(s, path); }), "The output file format is not recognized for [" + path + "]");
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
    iotest::writeFile(dir / "m.sol", "status\n");
    for (const std::string name : {"a.d/file", "m.gz", "m.sol", "m.qzp", "m.dot"}) {
        Solver target;
        const std::string path = dir / name;
        EXPECT_EQ(errorOf([&] { registry.read(target, path); }), "The input file format is not recognized for [" + path + "]");
    }
}

TEST(FileFormatRegistryTest, LpAndMpsInputNeedsTheAdvancedFormats) {
    TempDir dir;
    iotest::writeFile(dir / "m.lp", "minimize\n x\nst\n c: x >= 1\nend\n");
    iotest::writeFile(dir / "m.mps", "ROWS\n N obj\n G c\nCOLUMNS\n x obj 1 c 1\nRHS\n r c 1\nENDATA\n");
    FileFormatRegistry registry;
    Solver refused;
    EXPECT_EQ(errorOf([&] { registry.read(refused, dir / "m.lp"); }),
              "LP files are not supported anymore: please use Tarvek formalism for a better experience. "
              "(advanced parameter 'useAdvancedFormats' reads the file)");
    EXPECT_EQ(errorOf([&] { registry.read(refused, dir / "m.MPS.gz"); }),
              "MPS files are not supported anymore: please use Tarvek formalism for a better experience. "
              "(advanced parameter 'useAdvancedFormats' reads the file)");
    EXPECT_EQ(qz_nb_expressions(refused), 0);
    registry.setAdvancedFormatsAllowed(true);
    for (const std::string name : {"m.lp", "m.mps"}) {
        Solver s;
        registry.read(s, dir / name);
        EXPECT_TRUE(qz_is_closed(s)) << name;
        EXPECT_EQ(qz_nb_constraints(s), 1) << name;
        EXPECT_EQ(qz_nb_decisions(s), 1) << name;
    }
}

TEST(FileFormatRegistryTest, DotOutputNeedsTheAdvancedFormats) {
    TempDir dir;
    Solver s;
    iotest::buildRichModel(s);
    FileFormatRegistry registry;
    EXPECT_EQ(errorOf([&] { registry.write(s, dir / "m.dot"); }),
              "The output file format is not recognized for [" + (dir / "m.dot") + "]");
    registry.setAdvancedFormatsAllowed(true);
    registry.write(s, dir / "m.dot");
    EXPECT_EQ(readFile(dir / "m.dot").substr(0, 10), "digraph {\n");
}

double half(BSolver*, ExternalBuffer*, void*) { return 0.5; }

TEST(FileFormatRegistryTest, NativeFunctionsAreRefusedBeforeAnyFileIsCreated) {
    TempDir dir;
    Solver s;
    qz_create_native_function(s, &half, nullptr);
    FileFormatRegistry registry;
    registry.setAdvancedFormatsAllowed(true);
    for (const std::string name : {"m.qzm", "m.qzb.gz", "m.sol", "m.qzp", "m.dot", "m.unknown"}) {
        EXPECT_EQ(errorOf([&] { registry.write(s, dir / name); }), "The output file format cannot handle native functions");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileFormatRegistryTest, AModelAProgramCannotStateIsRefusedBeforeTheProgramFileIsCreated) {
    // A float decision held at +inf: every other format saves it.
    TempDir dir;
    Solver s;
    BModel& m = s->model();
    const uint32_t x = m.createExpression(QZ_OP_FLOAT);
    m.addOperand(x, m.doubleConstant(std::numeric_limits<double>::infinity()));
    m.addOperand(x, m.doubleConstant(std::numeric_limits<double>::infinity()));
    const FileFormatRegistry registry;
    for (const std::string name : {"m.qzp", "m.qzp.gz"}) {
        const std::string refusal = errorOf([&] { registry.checkWritable(s, dir / name); });
        EXPECT_EQ(refusal.rfind("Cannot export expression #0 (type = float) to QZP format: it is held at an infinity", 0),
                  0u)
            << refusal;
        EXPECT_EQ(errorOf([&] { registry.write(s, dir / name); }), refusal);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    for (const std::string name : {"m.qzm", "m.qzb.gz", "m.sol", "m.unknown"}) {
        EXPECT_EQ(errorOf([&] { registry.checkWritable(s, dir / name); }), "") << name;
    }
    registry.write(s, dir / "m.qzb");
    EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
}

TEST(FileFormatRegistryTest, InputsOpenThroughGzipWhenTheirNameEndsInGz) {
    TempDir dir;
    Solver s;
    iotest::buildRichModel(s);
    const FileFormatRegistry registry;
    registry.write(s, dir / "m.qzp.GZ");
    registry.write(s, dir / "m.qzp");
    const std::string program = readFile(dir / "m.qzp");
    const auto text = [](std::istream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); };
    EXPECT_EQ(text(*FileFormatRegistry::openInput(dir / "m.qzp.GZ")), program);
    EXPECT_EQ(text(*FileFormatRegistry::openInput(dir / "m.qzp")), program);
    for (const std::string name : {"none.qzp", "none.qzp.gz"}) {
        const std::string path = dir / name;
        EXPECT_EQ(errorOf([&] { FileFormatRegistry::openInput(path); }), "Cannot open file [" + path + "]");
    }
}

TEST(FileFormatRegistryTest, FilesThatCannotBeOpened) {
    TempDir dir;
    Solver s;
    iotest::buildRichModel(s);
    const FileFormatRegistry registry;
    for (const std::string name : {"missing/m.qzm", "missing/m.qzb.gz"}) {
        const std::string path = dir / name;
        EXPECT_EQ(errorOf([&] { registry.write(s, path); }), "Cannot open file [" + path + "]");
        Solver target;
        EXPECT_EQ(errorOf([&] { registry.read(target, path); }), "Cannot open file [" + path + "]");
    }
}

TEST(FileFormatRegistryTest, AWriteThatFailsIsNotASavedFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.qzm");
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.qzb.gz");
    Solver s;
    iotest::buildRichModel(s);
    const FileFormatRegistry registry;
    EXPECT_EQ(errorOf([&] { registry.write(s, dir / "full.qzm"); }), "Error while writing file [" + (dir / "full.qzm") + "]");
    EXPECT_EQ(iotest::codeOf([&] { registry.write(s, dir / "full.qzb.gz"); }), QZ_ERROR_FILE);
}

TEST(FileFormatRegistryTest, ACompressedFileLargerThanOneBlockReadsBackWhole) {
    TempDir dir;
    Solver s;
    // Some 300 KB of text: well beyond one 130,044-byte block.
    int sum = qz_create_expression(s, QZ_OP_SUM);
    for (int i = 0; i < 20000; ++i) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        const std::string name = "decision_" + std::to_string(i);
        qz_expr_set_name(s, x, name.c_str());
        qz_expr_add_operand(s, sum, x);
    }
    qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    const FileFormatRegistry registry;
    registry.write(s, dir / "big.qzm.gz");
    registry.write(s, dir / "big.qzm");
    ASSERT_GT(readFile(dir / "big.qzm").size(), 300000u);
    EXPECT_EQ(gunzip(dir / "big.qzm.gz"), readFile(dir / "big.qzm"));
    Solver loaded;
    registry.read(loaded, dir / "big.qzm.gz");
    EXPECT_EQ(qz_nb_expressions(loaded), 20001);
    EXPECT_EQ(qz_expr_nb_operands(loaded, 0), 20000);
    EXPECT_EQ(loaded->model().getName(20000), "decision_19999");
}

}  // namespace
}  // namespace tarvek
