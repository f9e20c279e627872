// A file written whole or not at all: the new file beside the target, the
// rename, what a failure or a signal leaves, the modes and links kept.
#include "write/FileReplacement.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../../support/ConfinedWrites.h"

namespace mipsolver::test {
namespace {

namespace fs = std::filesystem;
using tarvek::confined::folderNames;
using tarvek::confined::inChild;
using tarvek::confined::readBytes;
using tarvek::confined::writeBytes;

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("mip_replace_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST_F(FileReplacementTest, TheTargetChangesOnlyAtTheCommit) {
    writeBytes(path("m.lp"), "precious\n");
    {
        FileReplacement file(path("m.lp"));
        ASSERT_TRUE(file.IsOpen()) << std::strerror(file.Error());
        ASSERT_TRUE(file.Write("new ", 4));
        ASSERT_TRUE(file.Write("content\n", 8));
        // Written so far: beside the target, which is as it was, and
        // without a name where the file system allows it.
        EXPECT_EQ(readBytes(path("m.lp")), "precious\n");
        EXPECT_EQ(folderNames(dir_).size(), tarvek::confined::takesUnnamedFiles(dir_) ? 1u : 2u);
        ASSERT_TRUE(file.Commit()) << std::strerror(file.Error());
        EXPECT_EQ(file.Error(), 0);
    }
    EXPECT_EQ(readBytes(path("m.lp")), "new content\n");
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"m.lp"});
}

TEST_F(FileReplacementTest, AReplacementNotCommittedLeavesNothingBehind) {
    writeBytes(path("m.lp"), "precious\n");
    {
        FileReplacement file(path("m.lp"));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("half", 4));
    }
    EXPECT_EQ(readBytes(path("m.lp")), "precious\n");
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"m.lp"});
    {
        FileReplacement file(path("new.lp"));
        ASSERT_TRUE(file.Write("half", 4));
    }
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"m.lp"});
}

// Without /proc no unnamed file can be named: the new file has a name from
// the start, beside the target, and the rest is the same.
TEST_F(FileReplacementTest, WithoutUnnamedFilesTheNewFileIsNamedBesideTheTarget) {
    if (!tarvek::confined::canMountTmpfs()) GTEST_SKIP() << "/proc cannot be hidden here";
    writeBytes(path("m.lp"), "precious\n");
    const tarvek::confined::ChildResult result = inChild([&] {
        const std::string hidden = tarvek::confined::hideProc();
        if (!hidden.empty()) return hidden;
        std::string seen;
        {
            FileReplacement abandoned(path("m.lp"));
            abandoned.Write("half", 4);
            seen += std::to_string(folderNames(dir_).size()) + " ";
        }
        seen += std::to_string(folderNames(dir_).size()) + " " + readBytes(path("m.lp"));
        FileReplacement file(path("m.lp"));
        file.Write("whole\n", 6);
        seen += std::to_string(folderNames(dir_).size()) + " ";
        seen += file.Commit() ? "committed " : "refused ";
        return seen + std::to_string(folderNames(dir_).size()) + " " + readBytes(path("m.lp"));
    });
    ASSERT_TRUE(result.returned) << result.text;
    EXPECT_EQ(result.text, "2 1 precious\n2 committed 1 whole\n");
}

// Threads replacing one file at once: each writes its own new file, and
// the file is at every moment one of the versions whole, never a mix.
TEST_F(FileReplacementTest, ThreadsReplacingOneFileLeaveOneVersionWhole) {
    const std::string target = path("shared.lp");
    writeBytes(target, "precious\n");
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::vector<std::string> versions;
    for (int t = 0; t < kThreads; ++t) versions.push_back(std::string(20000 + 997 * t, static_cast<char>('a' + t)));
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string seen = readBytes(target);
            if (seen != "precious\n" && std::find(versions.begin(), versions.end(), seen) == versions.end()) ++mixed;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                FileReplacement file(target);
                if (!file.Write(versions[t].data(), versions[t].size()) || !file.Commit()) ++failures;
            }
        });
    }
    for (std::thread& w : writers) w.join();
    done.store(true);
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_NE(std::find(versions.begin(), versions.end(), readBytes(target)), versions.end());
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"shared.lp"});
}

// A new file gets what a plain create gives under the umask; a replaced one
// keeps its mode, read-only for others or private to its owner.
TEST_F(FileReplacementTest, ModesAreThoseOfAPlainCreateOrOfTheOldFile) {
    const mode_t mask = ::umask(022);
    {
        FileReplacement file(path("new.lp"));
        ASSERT_TRUE(file.Write("x", 1));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(modeOf(path("new.lp")), 0644u);
    for (const mode_t mode : {0600u, 0640u, 0664u, 0755u}) {
        writeBytes(path("old.lp"), "precious\n");
        ::chmod(path("old.lp").c_str(), mode);
        FileReplacement file(path("old.lp"));
        ASSERT_TRUE(file.Write("x", 1));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(modeOf(path("old.lp")), mode) << std::oct << mode;
        EXPECT_EQ(readBytes(path("old.lp")), "x");
    }
    ::umask(mask);
}

// Through a link the file it names is replaced, and the link stays; a link
// to a device, and a pipe, are written in place.
TEST_F(FileReplacementTest, LinksAreFollowedAndDevicesWrittenInPlace) {
    fs::create_directories(dir_ / "real");
    writeBytes(dir_ / "real" / "m.lp", "precious\n");
    fs::create_symlink("real/m.lp", dir_ / "link.lp");
    {
        FileReplacement file(path("link.lp"));
        ASSERT_TRUE(file.Write("new\n", 4));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.lp"));
    EXPECT_EQ(readBytes(dir_ / "real" / "m.lp"), "new\n");
    EXPECT_EQ(folderNames(dir_ / "real"), std::vector<std::string>{"m.lp"});
    // A link to nothing yet creates the file it names.
    fs::create_symlink("real/later.lp", dir_ / "dangling.lp");
    {
        FileReplacement file(path("dangling.lp"));
        ASSERT_TRUE(file.Write("later\n", 6));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.lp"));
    EXPECT_EQ(readBytes(dir_ / "real" / "later.lp"), "later\n");
    fs::create_symlink("/dev/null", dir_ / "null.lp");
    {
        FileReplacement file(path("null.lp"));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("gone\n", 5));
        EXPECT_TRUE(file.Commit()) << std::strerror(file.Error());
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "null.lp"));
    // A pipe named as /dev/stdout names it, through /proc.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        FileReplacement file("/proc/self/fd/" + std::to_string(ends[1]));
        ASSERT_TRUE(file.IsOpen()) << std::strerror(file.Error());
        ASSERT_TRUE(file.Write("piped\n", 6));
        EXPECT_TRUE(file.Commit()) << std::strerror(file.Error());
    }
    ::close(ends[1]);
    char piped[16] = {};
    EXPECT_EQ(::read(ends[0], piped, sizeof piped), 6);
    EXPECT_STREQ(piped, "piped\n");
    ::close(ends[0]);
}

// Each refusal says the system's reason, and nothing is created.
TEST_F(FileReplacementTest, TargetsThatCannotBeWrittenSayWhy) {
    writeBytes(path("file"), "precious\n");
    fs::create_directories(dir_ / "folder");
    fs::create_symlink("loop.lp", dir_ / "loop.lp");
    struct Case {
        std::string target;
        int error;
    };
    const std::vector<Case> cases = {
        {path("missing/m.lp"), ENOENT},
        {path("file/m.lp"), ENOTDIR},
        {path("folder"), EISDIR},
        {path("folder/"), EISDIR},
        {path("loop.lp"), ELOOP},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        FileReplacement file(c.target);
        EXPECT_FALSE(file.IsOpen()) << c.target;
        EXPECT_EQ(file.Error(), c.error) << c.target << ": " << std::strerror(file.Error());
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(folderNames(dir_), (std::vector<std::string>{"file", "folder", "loop.lp"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    EXPECT_EQ(readBytes(path("file")), "precious\n");
}

// Permissions hold for every process but root, which they do not stop.
TEST_F(FileReplacementTest, AFileOrFolderThatMayNotBeWrittenIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes whatever the permissions";
    writeBytes(path("locked.lp"), "precious\n");
    ::chmod(path("locked.lp").c_str(), 0444);
    {
        FileReplacement file(path("locked.lp"));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Error(), EACCES);
    }
    ::chmod(path("locked.lp").c_str(), 0644);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    {
        FileReplacement file(path("locked.lp"));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Error(), EACCES);
    }
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(readBytes(path("locked.lp")), "precious\n");
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"locked.lp"});
}

// A write that fails (the file-size limit) stops there and says why; the
// buffer over it never writes past its end, however often it is called
// after the failure, and the commit removes what was written.
TEST_F(FileReplacementTest, AFailedWriteIsTheFirstAndTheLast) {
    writeBytes(path("m.lp"), "precious\n");
    const tarvek::confined::ChildResult result = inChild([&] {
        if (!tarvek::confined::limitFileSize(4096)) return std::string("no limit");
        FileReplacement file(path("m.lp"));
        FileReplacementBuf buffer(file);
        std::ostream out(&buffer);
        const std::string line(100, 'a');
        int lines = 0;
        for (; lines < 1000 && out; ++lines) out << line << '\n';
        // Writes straight to the buffer after the failure, as a careless
        // writer would make them.
        for (int k = 0; k < 100000; ++k) buffer.sputc('b');
        for (int k = 0; k < 100; ++k) buffer.sputn(line.data(), static_cast<std::streamsize>(line.size()));
        const bool committed = file.Commit();
        return std::string(committed ? "committed" : "refused") + "|" + std::strerror(file.Error()) + "|" +
               (lines < 1000 ? "stopped" : "went on");
    });
    ASSERT_TRUE(result.returned) << result.text;
    EXPECT_EQ(result.text, std::string("refused|") + std::strerror(EFBIG) + "|stopped");
    EXPECT_EQ(readBytes(path("m.lp")), "precious\n");
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"m.lp"});
}

// A full device (a small tmpfs) fails the write or the sync: the old file
// stays whole and nothing is left beside it.
TEST_F(FileReplacementTest, AFullDeviceLeavesTheOldFile) {
    if (!tarvek::confined::canMountTmpfs()) GTEST_SKIP() << "no tmpfs may be mounted here";
    const tarvek::confined::ChildResult result = inChild([&] {
        const std::string mounted = tarvek::confined::mountSmallTmpfs(dir_.string(), 8192);
        if (!mounted.empty()) return mounted;
        writeBytes(path("m.lp"), "precious\n");
        FileReplacement file(path("m.lp"));
        const std::string block(4096, 'a');
        bool written = true;
        for (int k = 0; k < 8 && written; ++k) written = file.Write(block.data(), block.size());
        // A commit after a failure refuses and removes the new file.
        const bool committed = file.Commit();
        const std::string left = readBytes(path("m.lp"));
        const size_t names = folderNames(dir_).size();
        return std::string(committed ? "committed" : std::strerror(file.Error())) + "|" + left + "|" +
               std::to_string(names);
    });
    ASSERT_TRUE(result.returned) << result.text;
    EXPECT_EQ(result.text, std::string(std::strerror(ENOSPC)) + "|precious\n|1");
}

// A process killed while it writes (SIGKILL: no handler, no unwinding)
// leaves the old file, and nothing beside it where the new file had no name.
TEST_F(FileReplacementTest, AProcessKilledWhileItWritesLeavesTheOldFile) {
    writeBytes(path("a.lp"), "precious a\n");
    const tarvek::confined::ChildResult result = inChild([&] {
        FileReplacement a(path("a.lp"));
        FileReplacement b(path("b.lp"));
        a.Write("new a", 5);
        b.Write("new b", 5);
        ::raise(SIGKILL);
        return std::string("went on");
    });
    EXPECT_FALSE(result.returned);
    EXPECT_EQ(result.text, " (ended by signal " + std::to_string(SIGKILL) + ")");
    EXPECT_EQ(readBytes(path("a.lp")), "precious a\n");
    if (!tarvek::confined::takesUnnamedFiles(dir_)) GTEST_SKIP() << "the new files had names here";
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{"a.lp"});
}

}  // namespace
}  // namespace mipsolver::test
