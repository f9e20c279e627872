// The file-format registry: formats chosen by extension, compression, the
// switch for advanced formats, and the refusals with their messages.
#include "io/FileFormatRegistry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <zlib.h>

#include "../support/ConfinedWrites.h"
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
    // zlib hands over a file without a gzip header unchanged, so this function does not show that
    // a file was compressed. isGzip checks that on the raw bytes.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return "(cannot open)";
    std::string content;
    char block[4096];
    // gzread returns 0 at the end and a negative number on an error. Both end the loop, so a
    // damaged file yields whatever was decoded before the error.
    int got = 0;
    while ((got = gzread(file, block, sizeof block)) > 0) content.append(block, static_cast<size_t>(got));
    gzclose(file);
    return content;
}

bool isGzip(const std::string& path) {
    const std::string bytes = readFile(path);
    // The size is tested first, so that the two bytes exist. Without the casts, 0x8b would be
    // negative where char is signed and would never match.
    return bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0x1f && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

TEST(FileFormatRegistryTest, TheTableOfFormats) {
    const FileFormatRegistry registry;
    EXPECT_FALSE(registry.advancedFormatsAllowed());
    std::vector<std::string> rows;
    for (const FileFormat& f : registry.formats()) {
        // Each format becomes one row, with r and w telling whether it has a reader and a writer.
        // The rows are compared as a list, so the order of the table counts too.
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
    // Both names carry the same format in different letter case, so the unpacked text must equal
    // the plain file: compression changes nothing in what the writer produces.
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
    // The dot in this folder's name must not count as the start of an extension for the file
    // "a.d/file".
    std::filesystem::create_directories(dir.path() / "a.d");
    Solver s;
    iotest::buildRichModel(s);
    const FileFormatRegistry registry;
    // The names fail for different reasons: "m.gz" has no extension left once the compression is
    // set aside, lp and mps have no writer, and dot has one that the switch for advanced formats
    // still holds back.
    for (const std::string name : {"a.d/file", "noextension", "m.gz", "m.txt", "m.lp", "m.mps", "m.dot"}) {
        const std::string path = dir / name;
        EXPECT_EQ(errorOf([&] { registry.write(s, path); }), "The output file format is not recognized for [" + path + "]");
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
    // This file exists, so its refusal below can only come from the format, which has no reader.
    // The other names have no file behind them and get the same message, so the format is looked
    // up before anything is opened.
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
    // No file of this name exists. The message about MPS still comes, so the name alone decides,
    // with ".gz" set aside and the case ignored.
    EXPECT_EQ(errorOf([&] { registry.read(refused, dir / "m.MPS.gz"); }),
              "MPS files are not supported anymore: please use Tarvek formalism for a better experience. "
              "(advanced parameter 'useAdvancedFormats' reads the file)");
    EXPECT_EQ(qz_nb_expressions(refused), 0);
    registry.setAdvancedFormatsAllowed(true);
    for (const std::string name : {"m.lp", "m.mps"}) {
        Solver s;
        registry.read(s, dir / name);
        // Reading either format leaves the model closed. Both files state the same small problem,
        // with one variable x and one constraint c.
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
    // While the switch is off, the message is the one an unknown extension gets.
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
    // The last name has no known format and yet gets the message about native functions, so that
    // check runs before the format is looked up.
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
    // The model is built through the kernel, and both bounds of the float are +inf, so the
    // decision has no other value to take.
    const uint32_t x = m.createExpression(QZ_OP_FLOAT);
    m.addOperand(x, m.doubleConstant(std::numeric_limits<double>::infinity()));
    m.addOperand(x, m.doubleConstant(std::numeric_limits<double>::infinity()));
    const FileFormatRegistry registry;
    for (const std::string name : {"m.qzp", "m.qzp.gz"}) {
        const std::string refusal = errorOf([&] { registry.checkWritable(s, dir / name); });
        EXPECT_EQ(refusal.rfind("Cannot export expression #0 (type = float) to QZP format: it is held at an infinity", 0),
                  0u)
            << refusal;
        // Writing must fail with the very message that checkWritable gave, so a caller can ask
        // beforehand and learn what the write would say.
        EXPECT_EQ(errorOf([&] { registry.write(s, dir / name); }), refusal);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // "m.unknown" passes here although no format matches it: checkWritable does not report an
    // unknown extension, which is left to the write itself.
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
    // The stream comes in by reference. The pointer returned by openInput is a temporary that
    // lives until the end of the full expression, so the stream stays open while it is read.
    const auto text = [](std::istream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); };
    EXPECT_EQ(text(*FileFormatRegistry::openInput(dir / "m.qzp.GZ")), program);
    EXPECT_EQ(text(*FileFormatRegistry::openInput(dir / "m.qzp")), program);
    for (const std::string name : {"none.qzp", "none.qzp.gz"}) {
        const std::string path = dir / name;
        EXPECT_EQ(errorOf([&] { FileFormatRegistry::openInput(path); }),
                  "Cannot open file [" + path + "]: " + std::strerror(ENOENT));
    }
}

TEST(FileFormatRegistryTest, FilesThatCannotBeOpened) {
    TempDir dir;
    Solver s;
    iotest::buildRichModel(s);
    const FileFormatRegistry registry;
    // The folder "missing" does not exist, so the plain and the compressed path both fail on
    // opening, and must do so with the same text.
    for (const std::string name : {"missing/m.qzm", "missing/m.qzb.gz"}) {
        const std::string path = dir / name;
        EXPECT_EQ(errorOf([&] { registry.write(s, path); }),
                  "Cannot open file [" + path + "] for writing: No such file or directory");
        Solver target;
        EXPECT_EQ(errorOf([&] { registry.read(target, path); }), "Cannot open file [" + path + "]: No such file or directory");
    }
}

TEST(FileFormatRegistryTest, AWriteThatFailsIsNotASavedFile) {
    // On Linux, each write to /dev/full fails for lack of space. The links give the device names
    // whose extensions select a format.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.qzm");
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.qzb.gz");
    Solver s;
    iotest::buildRichModel(s);
    const FileFormatRegistry registry;
    EXPECT_EQ(errorOf([&] { registry.write(s, dir / "full.qzm"); }),
              "Error while writing file [" + (dir / "full.qzm") + "]: No space left on device");
    // Only the error code is compared for the compressed file, so its message may differ from the
    // plain one.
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
    // Guards the premise of the test: if the text became shorter, the comparison below could pass
    // without a second block ever being used.
    ASSERT_GT(readFile(dir / "big.qzm").size(), 300000u);
    EXPECT_EQ(gunzip(dir / "big.qzm.gz"), readFile(dir / "big.qzm"));
    Solver loaded;
    registry.read(loaded, dir / "big.qzm.gz");
    EXPECT_EQ(qz_nb_expressions(loaded), 20001);
    EXPECT_EQ(qz_expr_nb_operands(loaded, 0), 20000);
    // The sum was created first and is expression 0, so decision i is expression i + 1 and the
    // last one, "decision_19999", is number 20000.
    EXPECT_EQ(loaded->model().getName(20000), "decision_19999");
}

// ---- Failed writes leave the old file; successful ones write it whole ----

// Every name a writer takes: each format, plain and compressed.
const std::vector<std::string> kWrittenNames = {"m.qzm",    "m.qzb",    "m.sol",    "m.qzp",    "m.dot",
                                                "m.qzm.gz", "m.qzb.gz", "m.sol.gz", "m.qzp.gz", "m.dot.gz"};

bool endsWith(const std::string& text, const std::string& end) {
    // The size test must come first: for a text shorter than the end, the subtraction would wrap
    // around and compare would throw. An empty end matches every text, so callers have to treat
    // that case apart.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isCompressed(const std::string& name) { return endsWith(name, ".gz"); }

// A closed model of 5000 named booleans, maximising their sum: some 100 KB
// in every format, more than the small devices below hold.
void buildLargeModel(BSolver* s) {
    const int sum = qz_create_expression(s, QZ_OP_SUM);
    for (int i = 0; i < 5000; ++i) {
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        // The numbers are scattered but distinct, as 100003 is prime: i = 1 gives 7919, and i = 13
        // gives 102947 - 100003 = 2944. Neighbouring names share few digits, which helps the
        // compressed files to outgrow the small devices as well. The largest product, 4999 * 7919,
        // fits an int.
        qz_expr_set_name(s, x, ("decision_" + std::to_string(i * 7919 % 100003)).c_str());
        qz_expr_add_operand(s, sum, x);
    }
    qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
}

// ceil(1 / (x - x)) <= 0 over a float x of [0, 1], minimising x: it closes,
// but the ceiling of +inf has no integer, so that every format that writes
// the solution's status fails on it, part way through.
void buildCeilOutOfRange(BSolver* s) {
    using iotest::expression;
    const int x = expression(s, QZ_OP_FLOAT, {qz_create_double_constant(s, 0.0), qz_create_double_constant(s, 1.0)});
    // Both operands are the same x, so the gap is 0 whatever value x takes, and the division
    // cannot leave infinity.
    const int gap = expression(s, QZ_OP_SUB, {x, x});
    const int ceil = expression(s, QZ_OP_CEIL, {expression(s, QZ_OP_DIV, {qz_create_double_constant(s, 1.0), gap})});
    qz_add_constraint(s, expression(s, QZ_OP_LEQ, {ceil, qz_create_int_constant(s, 0)}));
    qz_add_objective(s, x, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
}

// A model with a function, which the QZP export refuses.
void buildWithFunction(BSolver* s) {
    // No other expression uses the function; that it is in the model is enough for the refusal.
    qz_create_expression(s, QZ_OP_FUNCTION);
    qz_add_objective(s, qz_create_expression(s, QZ_OP_BOOL), QZ_OBJECTIVE_MAXIMIZE);
}

// Where the write goes: a plain folder, one whose files may grow to 64
// bytes, a full tmpfs of two pages (one taken by the old file), a read-only
// tmpfs, a folder the process may not write.
enum class Place { kFolder, kSizeLimit, kFullDevice, kReadOnlyDevice, kLockedFolder };

struct WriteCase {
    std::string name;
    // The builder is kept as a pointer and not as a finished model, so that the solver is created
    // inside the child process.
    void (*build)(BSolver*);
    Place place;
    // The error's end; "" when the write must succeed.
    std::string errorEnd;
};

// Writes "precious" under the name, then saves the model over it in its
// place, in a child process: "error|content|names" of what is left.
std::string attemptWrite(const WriteCase& c, const std::filesystem::path& folder) {
    // The file-size limit applies to a whole process, so it is set in a child and does not reach
    // the cases that follow. Setup problems come back as a text without a bar, which the caller's
    // search for '|' then reports.
    const confined::ChildResult result = confined::inChild([&]() -> std::string {
        if (c.place == Place::kFullDevice || c.place == Place::kReadOnlyDevice) {
            // Mounting has to come before the old file is written, because a mount hides what the
            // folder held until then.
            const std::string mounted = confined::mountSmallTmpfs(folder.string(), 8192);
            if (!mounted.empty()) return mounted;
        }
        // The old file must be in place before the device turns read-only or the folder is locked,
        // as either would refuse it.
        confined::writeBytes(folder / c.name, "precious\n");
        if (c.place == Place::kReadOnlyDevice) {
            const std::string remounted = confined::remountReadOnly(folder.string());
            if (!remounted.empty()) return remounted;
        }
        if (c.place == Place::kLockedFolder) {
            // Without the write permission no name can be added to the folder or replaced in it,
            // while the old file can still be read and the folder listed for the result.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        }
        Solver s;
        c.build(s);
        // The limit is set just before the write, so that building the model does not run under
        // it.
        if (c.place == Place::kSizeLimit && !confined::limitFileSize(64)) return "no size limit";
        FileFormatRegistry registry;
        registry.setAdvancedFormatsAllowed(true);
        const std::string error = errorOf([&] { registry.write(s, (folder / c.name).string()); });
        std::string names;
        // Every name left in the folder is listed, followed by a space, so a temporary file that
        // was left behind shows up as a second name.
        for (const std::string& n : confined::folderNames(folder)) names += n + " ";
        return error + "|" + (confined::readBytes(folder / c.name) == "precious\n" ? "old" : "new") + "|" + names;
    });
    // Gives a locked folder its write permission back, without which the file in it could not be
    // deleted.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return result.returned ? result.text : "child failed: " + result.text;
}

TEST(FileFormatRegistryTest, AFailedWriteLeavesTheOldFileAsItWas) {
    const bool mounts = confined::canMountTmpfs();
    int ceil = -1;
    {
        Solver s;
        buildCeilOutOfRange(s);
        // The error message contains the expression's number. The model is built once here to find
        // it, and the child builds it in the same order, so the number is the same there.
        for (int e = 0; e < qz_nb_expressions(s); ++e) {
            if (qz_expr_get_operator(s, e) == QZ_OP_CEIL) ceil = e;
        }
    }
    const std::string ceilError =
        "Invalid ceil operation (out of bounds) in expression #" + std::to_string(ceil) + " (type = ceil)";
    std::vector<WriteCase> cases;
    for (const std::string& name : kWrittenNames) {
        // True for the qzm, qzb and sol names. The ceil model makes these fail part way, while qzp
        // and dot are written whole.
        const bool statusWritten = name.find(".qzp") == std::string::npos && name.find(".dot") == std::string::npos;
        // A model the format refuses part way: the solution's status cannot
        // be computed; the exports do not compute it and succeed.
        cases.push_back({name, &buildCeilOutOfRange, Place::kFolder, statusWritten ? ceilError : ""});
        // Even the short DOT text breaks the limit of 64 bytes: the first two lines of its header
        // alone take 72.
        cases.push_back({name, &buildLargeModel, Place::kSizeLimit, ": " + std::string(std::strerror(EFBIG))});
        if (mounts) {
            // The DOT export draws classes of expressions: a few lines, which
            // the device's free page holds.
            const std::string full = name.find(".dot") == std::string::npos ? ": " + std::string(std::strerror(ENOSPC)) : "";
            cases.push_back({name, &buildLargeModel, Place::kFullDevice, full});
            cases.push_back({name, &buildLargeModel, Place::kReadOnlyDevice,
                             " for writing: " + std::string(std::strerror(EROFS))});
        }
        // Root may write to a folder whatever its permissions say, so the locked folder would not
        // refuse it and the case is left out.
        if (::geteuid() != 0) {
            cases.push_back({name, &buildLargeModel, Place::kLockedFolder,
                             " for writing: " + std::string(std::strerror(EACCES))});
        }
    }
    for (const std::string name : {"m.qzp", "m.qzp.gz"}) {
        cases.push_back({name, &buildWithFunction, Place::kFolder,
                         "Please use QZM or QZB export format instead."});
    }
    TempDir dir;
    int index = 0;
    for (const WriteCase& c : cases) {
        // Each case has a folder of its own, so nothing left by one case can show up in the names
        // of the next.
        const std::filesystem::path folder = dir.path() / std::to_string(index++);
        std::filesystem::create_directories(folder);
        const std::string outcome = attemptWrite(c, folder);
        // The trace is set before the first check, so that a failure shows the full outcome. The
        // index has already moved on, hence the 1 taken off.
        SCOPED_TRACE(c.name + " (case " + std::to_string(index - 1) + "): " + outcome);
        const size_t bar = outcome.find('|');
        ASSERT_NE(bar, std::string::npos);
        const std::string error = outcome.substr(0, bar);
        if (c.errorEnd.empty()) {
            // An empty errorEnd asks for no error at all. endsWith would accept any error here, so
            // this case needs an exact comparison.
            EXPECT_EQ(error, "");
            EXPECT_EQ(outcome.substr(bar), "|new|" + c.name + " ");
        } else {
            EXPECT_TRUE(endsWith(error, c.errorEnd)) << "expected the end " << c.errorEnd;
            // Content and names are compared together: "|old|m.qzm " means that the old bytes are
            // intact and that no other file lies beside them.
            EXPECT_EQ(outcome.substr(bar), "|old|" + c.name + " ");
        }
    }
}

// A write that succeeds replaces the old file with the very bytes a write to
// a new file gives, and leaves nothing beside it.
TEST(FileFormatRegistryTest, ASuccessfulWriteReplacesTheOldFileWhole) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "fresh");
    std::filesystem::create_directories(dir.path() / "over");
    for (void (*build)(BSolver*) : {&iotest::buildRichModel, &buildLargeModel}) {
        Solver s;
        build(s);
        FileFormatRegistry registry;
        registry.setAdvancedFormatsAllowed(true);
        for (const std::string& name : kWrittenNames) {
            SCOPED_TRACE(name);
            const std::string fresh = dir / ("fresh/" + name);
            const std::string over = dir / ("over/" + name);
            // On the second model the file of the first is still there. Without removing it, this
            // write would be a replacement too and no longer the measure for one.
            std::filesystem::remove(fresh);
            iotest::writeFile(over, "precious\n");
            registry.write(s, fresh);
            registry.write(s, over);
            // Compressed files are compared by their unpacked content, so differences in the gzip
            // bytes themselves do not matter.
            const std::string written = isCompressed(name) ? gunzip(over) : readFile(over);
            EXPECT_EQ(written, isCompressed(name) ? gunzip(fresh) : readFile(fresh));
            // Keeps two equal but useless results from passing: the old content has 9 bytes and
            // the text for a failed open 13.
            EXPECT_GT(written.size(), 50u);
        }
        // There are ten names and so ten files, even after both models; a leftover from any of the
        // writes would raise the count.
        EXPECT_EQ(confined::folderNames(dir.path() / "over").size(), kWrittenNames.size());
        for (const std::string name : {"m.qzm", "m.qzb.gz"}) {
            Solver loaded;
            registry.read(loaded, dir / ("over/" + name));
            EXPECT_EQ(qz_nb_expressions(loaded), qz_nb_expressions(s)) << name;
        }
    }
}

// A stream buffer that takes `room` bytes, then refuses every call and
// counts the calls it refused.
class RefusingBuf : public std::streambuf {
public:
    // No put area is ever set, so each character or block written reaches overflow or xsputn at
    // once, and a refusal is seen at the very write that causes it.
    explicit RefusingBuf(size_t room) : room_(room) {}
    int refusals = 0;

protected:
    int_type overflow(int_type c) override {
        // An eof argument carries no character, so it succeeds without using up room or counting
        // as a refusal.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return take(1) == 1 ? c : traits_type::eof();
    }
    // The characters themselves are dropped, since only their number matters.
    std::streamsize xsputn(const char*, std::streamsize n) override { return take(n); }
    // After a refusal, flushing fails as well but is not counted, so a flush cannot raise the
    // number of refusals that the test compares with 1.
    int sync() override { return refusals == 0 ? 0 : -1; }

private:
    std::streamsize take(std::streamsize n) {
        // A block may be taken in part: with room for 5, a write of 8 returns 5, leaves no room
        // and counts one refusal. From then on each write of at least one byte is refused.
        const auto taken = std::min(n, static_cast<std::streamsize>(room_));
        room_ -= static_cast<size_t>(taken);
        if (taken < n) ++refusals;
        return taken;
    }
    size_t room_;
};

// Every writer stops at the first byte its stream refuses, with a FILE
// error: it asks nothing more of the stream. A file stream of the standard
// library asked again after a failed write writes past its buffer; on
// /dev/full that used to corrupt the heap.
TEST(FileFormatRegistryTest, EveryWriterStopsAtTheFirstRefusal) {
    Solver s;
    buildLargeModel(s);
    FileFormatRegistry registry;
    registry.setAdvancedFormatsAllowed(true);
    for (const FileFormat& format : registry.formats()) {
        // The formats that can only be read, lp and mps, have nothing to test here.
        if (format.writer == nullptr) continue;
        SCOPED_TRACE(format.extension);
        std::ostringstream whole;
        // A first run measures the output, since the rooms below depend on its size. This relies
        // on the writer giving the same number of bytes each time for an unchanged model.
        format.writer(s, whole);
        const size_t size = whole.str().size();
        ASSERT_GT(size, 10u);
        // The rooms cover a refusal at the first byte, near the start, in the middle, and at the
        // last byte alone. The last one demands that a writer also notices a failure of its final
        // write.
        for (const size_t room : {size_t{0}, size_t{5}, size / 2, size - 1}) {
            RefusingBuf buffer(room);
            std::ostream out(&buffer);
            EXPECT_EQ(iotest::codeOf([&] { format.writer(s, out); }), QZ_ERROR_FILE) << room;
            EXPECT_EQ(buffer.refusals, 1) << room;
        }
        if (!std::filesystem::exists("/dev/full")) continue;
        // A file stream collects bytes before it passes them on. The DOT text is only a few lines
        // and may fit in that buffer, so its failure shows only if the writer flushes before it
        // returns.
        std::ofstream full("/dev/full", std::ios::binary);
        EXPECT_EQ(iotest::codeOf([&] { format.writer(s, full); }), QZ_ERROR_FILE);
    }
}

}  // namespace
}  // namespace tarvek
