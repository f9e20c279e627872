#pragma once

// Writes that fail on purpose: a piece of a test run in a child process whose
// files meet a full device, either a file-size limit (RLIMIT_FSIZE, which
// every process may lower) or, where the process may mount one, a small
// tmpfs in a mount namespace of its own (root, or a user namespace).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarvek::confined {

// What a child reported: the text its function returned, or how it ended
// when it did not return (a crash, an abort).
struct ChildResult {
    bool returned = false;
    std::string text;
};

// Runs f (returning a std::string) in a forked child and hands back its
// text. The child's failures never reach the test process; what the test
// must check comes back as text.
template <typename F>
ChildResult inChild(F&& f) {
    int ends[2];
    if (::pipe(ends) != 0) return {false, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid < 0) return {false, "fork failed"};
    if (pid == 0) {
        ::close(ends[0]);
        std::string text;
        try {
            text = f();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        }
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(ends[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) result.text.append(buffer, static_cast<size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.returned) {
        result.text += WIFSIGNALED(status) ? " (ended by signal " + std::to_string(WTERMSIG(status)) + ")"
                                           : " (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return result;
}

// In a child: files can grow to `bytes` at most, and a write beyond fails
// with EFBIG instead of raising SIGXFSZ.
inline bool limitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// In a child: a tmpfs of `bytes` (whole pages) mounted on `folder`, in a
// mount namespace of the child's own, so that nothing of it outlives the
// child. "" when mounted, else why not (the test then skips the case).
inline std::string mountSmallTmpfs(const std::string& folder, size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("private mounts: ") + std::strerror(errno);
    }
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("mount: ") + std::strerror(errno);
    }
    return {};
}

// In a child with a tmpfs mounted by mountSmallTmpfs: the mount made read-only.
inline std::string remountReadOnly(const std::string& folder) {
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return std::string("remount: ") + std::strerror(errno);
    }
    return {};
}

// In a child: /proc hidden under an empty tmpfs, in a mount namespace of
// the child's own, so that no file can be named through /proc/self/fd. ""
// when hidden, else why not.
inline std::string hideProc() {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("private mounts: ") + std::strerror(errno);
    }
    if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=4096") != 0) return std::string("mount: ") + std::strerror(errno);
    return {};
}

// Whether a child may mount a tmpfs here: the cases that need one skip
// where it may not (an unprivileged CI runner).
inline bool canMountTmpfs() {
    static const bool can = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tarvek_mount_probe_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const ChildResult probe = inChild([&] { return mountSmallTmpfs(folder.string(), 8192); });
        std::filesystem::remove_all(folder);
        return probe.returned && probe.text.empty();
    }();
    return can;
}

// Whether files written in the folder have no name until they are whole
// (O_TMPFILE): a process killed while it writes then leaves nothing there.
inline bool takesUnnamedFiles(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return ::access("/proc/self/fd", X_OK) == 0;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The names in a folder, sorted: a failed write must leave nothing beside
// the file it was to replace.
inline std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tarvek::confined
