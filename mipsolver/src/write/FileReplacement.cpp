#include "write/FileReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mipsolver {
namespace {

// Links followed before the target counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;
// The new file's name is the target's, cut to this many bytes, then a unique
// tail: it stays within the 255 bytes a name may have.
constexpr size_t kMaxStem = 200;
// Names tried before giving up on finding one that does not exist yet.
constexpr int kMaxAttempts = 100;

std::atomic<unsigned> nextNameNumber{0};

std::string nextName(const std::string& stem) {
    return stem + std::to_string(nextNameNumber.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

// The folder part of a path with its final slash, "" for the current folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with its symbolic links followed, so that the file a link names
// is replaced and the link stays; a link that names nothing yet gives the
// path where it points.
std::string followLinks(std::string path) {
    char link[PATH_MAX];
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) break;
        std::string next(link, static_cast<size_t>(n));
        path = next[0] == '/' ? std::move(next) : folderOf(path) + next;
    }
    return path;
}

// Makes the rename durable; a folder that cannot be synced leaves the file
// written all the same.
void syncFolder(const std::string& path) {
    const std::string folder = folderOf(path);
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& target) {
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error_ = errno;
        return;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        error_ = EISDIR;
        return;
    }
    // Opened as named, so that /dev/stdout and its kind reach what they
    // stand for.
    if (exists && !S_ISREG(info.st_mode)) {
        inPlace_ = true;
        target_ = target;
        descriptor_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor_ < 0) error_ = errno;
        return;
    }
    target_ = followLinks(target);
    const std::string folder = folderOf(target_);
    const std::string name = target_.substr(folder.size());
    if (name.empty()) {
        error_ = target_.empty() ? ENOENT : EISDIR;
        return;
    }
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        error_ = errno;
        return;
    }
    stem_ = folder + name.substr(0, kMaxStem) + "." + std::to_string(::getpid()) + "-";
    // An unnamed file is named at the commit through /proc; a file system
    // without unnamed files, or a process without /proc, gets a named one,
    // whose open also says why a folder cannot take a new file.
    if (::access("/proc/self/fd", X_OK) == 0) {
        descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    }
    if (descriptor_ < 0) createNamed();
    if (descriptor_ < 0 || !exists) return;
    // Best effort: a process that may not give the file away keeps it its
    // own, and the mode follows the old file either way.
    if (::fchown(descriptor_, info.st_uid, info.st_gid) != 0) errno = 0;
    ::fchmod(descriptor_, info.st_mode & 07777);
}

FileReplacement::~FileReplacement() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!committed_) removeNew();
}

void FileReplacement::createNamed() {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        temporary_ = nextName(stem_);
        descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) return;
        if (errno != EEXIST) break;
    }
    error_ = errno;
    temporary_.clear();
}

void FileReplacement::linkUnnamed() {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor_);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const std::string name = nextName(stem_);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
}

void FileReplacement::removeNew() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool FileReplacement::Write(const char* data, size_t size) {
    if (error_ != 0) return false;
    if (descriptor_ < 0) {
        error_ = EBADF;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(descriptor_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileReplacement::Commit() {
    if (descriptor_ < 0) {
        if (error_ == 0) error_ = EBADF;
        removeNew();
        return false;
    }
    // A device or a pipe written in place may not sync; that is no failure.
    if (error_ == 0 && ::fsync(descriptor_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS))) error_ = errno;
    if (error_ == 0 && !inPlace_ && temporary_.empty()) linkUnnamed();
    if (::close(descriptor_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    descriptor_ = -1;
    if (error_ == 0 && !inPlace_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) {
        removeNew();
        return false;
    }
    committed_ = true;
    if (!inPlace_) syncFolder(target_);
    return true;
}

FileReplacementBuf::FileReplacementBuf(FileReplacement& file) : file_(file), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FileReplacementBuf::flushBuffer() {
    const auto pending = static_cast<size_t>(pptr() - pbase());
    // Emptied whatever happens: after a failure the bytes are lost anyway,
    // and a full area must never be written past.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (pending == 0) return file_.Error() == 0;
    return file_.Write(buffer_.data(), pending);
}

FileReplacementBuf::int_type FileReplacementBuf::overflow(int_type c) {
    if (!flushBuffer()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FileReplacementBuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    const auto size = static_cast<size_t>(n);
    if (size > static_cast<size_t>(epptr() - pptr())) {
        if (!flushBuffer()) return 0;
        // A block as large as the buffer goes straight to the file.
        if (size >= buffer_.size()) return file_.Write(s, size) ? n : 0;
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
}

int FileReplacementBuf::sync() { return flushBuffer() ? 0 : -1; }

}  // namespace mipsolver
