/*
 * Checks that a model written to disk has the text its LP or MPS writer gives in memory, and that
 * refused names and failed writes raise the expected codes. The expected text comes from writing
 * the same model to a string stream, so these cases pin the file handling and not the formats
 * themselves. Failures are provoked through the file system: a missing folder, a link to a full
 * device and a file-size limit set in a child. The last two tests drive GzipStreamBuf directly,
 * beneath the writer.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "../../support/ConfinedWrites.h"
#include "ExcCapture.h"
#include "LogCapture.h"
#include "WriterFixture.h"
#include "write/GzipStreamBuf.h"

namespace mipsolver::test {
namespace {

// Returns an empty string when the file cannot be opened, and the text read so far when a read
// fails. zlib hands back a file without a gzip header unchanged, so a match here does not prove
// that the file was compressed.
std::string gunzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    std::string text;
    char buffer[65536];
    int n;
    while (file && (n = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (file) gzclose(file);
    return text;
}

TEST(ProblemWriterTest, ExtensionChoosesFormatAndCompression) {
    TestModel t;
    BuildPeerFixture(t, false);
    for (const char* ext : {".lp", ".mps", ".lp.gz", ".mps.gz"}) {
        const std::string path = TempPath(std::string("-dispatch") + ext);
        t.model->WriteProblem(path.c_str());
        const bool compressed = std::string(ext).find(".gz") != std::string::npos;
        const std::string text = compressed ? gunzip(path) : ReadFile(path);
        // "lp" occurs in ".lp" and ".lp.gz" but in neither MPS ending, so one search settles the
        // format with or without compression.
        const std::string expected = std::string(ext).find("lp") != std::string::npos ? LpText(*t.model) : MpsText(*t.model);
        EXPECT_EQ(text, expected) << ext;
        if (compressed) {
            // Needed because gunzip would also accept plain text under a .gz name.
            EXPECT_NE(ReadFile(path), expected);
        }
        std::remove(path.c_str());
    }
}

TEST(ProblemWriterTest, UnsupportedExtensionsAreRefused) {
    struct Case {
        const char* tail;
        const char* logged;
    };
    // Matching is case-sensitive, a bare .gz names no format, and an unknown ending before .gz is
    // reported together with it.
    for (const Case& c : {Case{".LP", "Unsupported problem file extension : .LP"},
                          Case{".txt", "Unsupported problem file extension : .txt"},
                          Case{"x.gz", "Unsupported problem file extension : .gz"},
                          Case{".lps.gz", "Unsupported problem file extension : .lps.gz"}}) {
        TestModel t;
        BuildPeerFixture(t, false);
        LogCapture log(t.model->GetEnv());
        const std::string path = TempPath(c.tail);
        EXPECT_EQ(CodeOf([&] { t.model->WriteProblem(path.c_str()); }), VnlRetExtFile) << c.tail;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        // TempPath leaves no file behind, so a file found here could come only from the refused
        // write.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(t.model->NumRows(), 4);
    }
}

TEST(ProblemWriterTest, FailedOpenWriteOrCloseIsAnError) {
    TestModel t;
    BuildPeerFixture(t, false);
    EXPECT_EQ(CodeOf([&] { t.model->WriteProblem("/nonexistent-folder/m.lp"); }), VnlRetOpenFile);
    // The same missing folder gives another code when the name asks for compression.
    EXPECT_EQ(CodeOf([&] { t.model->WriteProblem("/nonexistent-folder/m.mps.gz"); }), VnlRetPosBug);
    // Skipping this late keeps the two missing-folder checks running where the device does not
    // exist.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A file whose writes fail: a link to /dev/full.
    for (const char* ext : {".lp", ".mps", ".lp.gz", ".mps.gz"}) {
        TestModel u;
        BuildPeerFixture(u, false);
        const std::string path = TempPath(std::string("-full") + ext);
        std::filesystem::create_symlink("/dev/full", path);
        const int32_t expected = std::string(ext).find("lp") != std::string::npos ? VnlRetWriteLpFile : VnlRetWriteMpsFile;
        EXPECT_EQ(CodeOf([&] { u.model->WriteProblem(path.c_str()); }), expected) << ext;
        // Removes the link itself; the device it points to is untouched.
        std::filesystem::remove(path);
    }
}

// A write that fails part way (the file-size limit, a full device) leaves
// an existing file as it was and nothing beside it, raises the format's
// code with the errno and logs the system's reason; a write that succeeds
// replaces the file whole.
TEST(ProblemWriterTest, AFailedWriteLeavesTheOldFile) {
    for (const char* ext : {".lp", ".mps", ".lp.gz", ".mps.gz"}) {
        SCOPED_TRACE(ext);
        // A folder for each ending lets the entry counts below reveal a leftover file beside the
        // target.
        const std::filesystem::path folder = TempPath("-fsize");
        std::filesystem::create_directories(folder);
        const std::string path = (folder / (std::string("m") + ext)).string();
        tarvek::confined::writeBytes(path, "precious\n");
        const tarvek::confined::ChildResult result = tarvek::confined::inChild([&] {
            // The limit must be below the smallest of the four outputs, compressed ones included,
            // or the write would succeed and the child would report code 0.
            if (!tarvek::confined::limitFileSize(64)) return std::string("no limit");
            TestModel t;
            BuildPeerFixture(t, false);
            LogCapture log(t.model->GetEnv());
            int32_t systemError = 0;
            int32_t code = 0;
            try {
                t.model->WriteProblem(path.c_str());
            } catch (const Exc& error) {
                code = error.code;
                systemError = error.systemError;
            }
            const bool logged = log.Text().find("MIPSolver could not write the file : " + path + ": " +
                                                std::strerror(EFBIG)) != std::string::npos;
            // The outcome travels back as one string for the parent to compare. Had nothing been
            // thrown or logged, it would start with "0 " and end in " not logged".
            return std::to_string(code) + " " + std::strerror(systemError) + (logged ? " logged" : " not logged");
        });
        ASSERT_TRUE(result.returned) << result.text;
        const bool lp = std::string(ext).find("lp") != std::string::npos;
        EXPECT_EQ(result.text, std::to_string(lp ? VnlRetWriteLpFile : VnlRetWriteMpsFile) + " " +
                                   std::strerror(EFBIG) + " logged");
        EXPECT_EQ(tarvek::confined::readBytes(path), "precious\n");
        EXPECT_EQ(tarvek::confined::folderNames(folder).size(), 1u);
        TestModel t;
        BuildPeerFixture(t, false);
        t.model->WriteProblem(path.c_str());
        const std::string text = std::string(ext).find(".gz") != std::string::npos ? gunzip(path) : ReadFile(path);
        EXPECT_EQ(text, lp ? LpText(*t.model) : MpsText(*t.model));
        EXPECT_EQ(tarvek::confined::folderNames(folder).size(), 1u);
        std::filesystem::remove_all(folder);
    }
}

TEST(GzipStreamBufTest, LongLinesAreWrittenWhole) {
    const std::string path = TempPath("-long.gz");
    // Three full buffers and 17 characters more: the line crosses several flushes, and its end,
    // the newline and "tail" still have to come out on closing.
    const std::string line(3 * GzipStreamBuf::kBufferSize + 17, 'a');
    {
        OutputGzipStream out(path.c_str());
        out << line << '\n' << "tail";
        // Close gives a result that can be asserted, which a destructor cannot, and the file must
        // be finished before it is read back.
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(gunzip(path), line + "\ntail");
    // Read back through the buffer itself.
    GzipStreamBuf in;
    in.open(path.c_str(), std::ios_base::in);
    std::istream stream(&in);
    std::string first, second;
    std::getline(stream, first);
    std::getline(stream, second);
    EXPECT_EQ(first, line);
    EXPECT_EQ(second, "tail");
    in.close();
    std::remove(path.c_str());
}

TEST(GzipStreamBufTest, ForbiddenModesAreInternalErrors) {
    const std::string path = TempPath("-mode.gz");
    // Both directions at once, appending, starting at the end, and a mode that names no direction.
    for (const std::ios_base::openmode mode :
         {std::ios_base::in | std::ios_base::out, std::ios_base::out | std::ios_base::app,
          std::ios_base::out | std::ios_base::ate, std::ios_base::binary}) {
        GzipStreamBuf buffer;
        EXPECT_EQ(CodeOf([&] { buffer.open(path.c_str(), mode); }), VnlRetPosBug);
        EXPECT_FALSE(buffer.is_open());
    }
    GzipStreamBuf buffer;
    // Syncing a buffer that was never opened succeeds with nothing to do.
    EXPECT_EQ(buffer.pubsync(), 0);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace mipsolver::test
