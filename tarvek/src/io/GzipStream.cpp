/*
 * Puts zlib's gzip calls behind the standard stream buffer protocol, so that ordinary istream and
 * ostream code handles compressed files. One array serves either as get area, refilled by
 * underflow, or as put area, emptied through flushOutput by overflow, sync and close. A failed
 * write is remembered in error_ and makes the stream operation or close fail, so a writer has to
 * call close to learn of the last failures.
 */
#include "io/GzipStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel/KernelError.h"

namespace tarvek {

namespace {

// ": " and the system's text for the errno, nothing for 0.
std::string systemReason(int error) { return error != 0 ? ": " + std::string(std::strerror(error)) : std::string(); }

}  // namespace

// Does not go through close(), which throws: an exception leaving a destructor ends the program.
GzipStreamBuf::~GzipStreamBuf() {
    if (file_ == nullptr) return;
    if ((mode_ & std::ios_base::out) != 0) flushOutput();
    gzclose(file_);
}

void GzipStreamBuf::open(const std::string& path, std::ios_base::openmode mode) {
    // Comes before the mode check: even a refused mode leaves the previous file closed, and a
    // failure to close it throws before the new one is opened.
    if (file_ != nullptr) close();
    const bool in = (mode & std::ios_base::in) != 0;
    const bool out = (mode & std::ios_base::out) != 0;
    if (in == out || (mode & (std::ios_base::app | std::ios_base::ate)) != 0) {
        throw KernelError(QZ_ERROR_FILE, "This mode is not supported.");
    }
    errno = 0;
    file_ = gzopen(path.c_str(), in ? "rb" : "wb6");
    if (file_ == nullptr) throw KernelError(QZ_ERROR_FILE, "Cannot open file [" + path + "]" + systemReason(errno));
    mode_ = mode;
    path_ = path;
    error_ = 0;
    if (in) {
        // An empty get area makes the first read call underflow, with nothing to put back yet.
        setg(buffer_ + kPutBack, buffer_ + kPutBack, buffer_ + kPutBack);
    } else {
        // One byte beyond the put area holds the character that overflows it.
        setp(buffer_, buffer_ + kBufferSize - 1);
    }
}

void GzipStreamBuf::openOutput(int descriptor, const std::string& path) {
    if (file_ != nullptr) close();
    // zlib closes what it is given: a copy, so that the caller can still
    // sync and close its own.
    const int copy = ::dup(descriptor);
    file_ = copy >= 0 ? gzdopen(copy, "wb6") : nullptr;
    if (file_ == nullptr) {
        const int reason = copy >= 0 ? ENOMEM : errno;
        // gzdopen leaves the descriptor open when it fails, so the copy is closed here.
        if (copy >= 0) ::close(copy);
        throw KernelError(QZ_ERROR_FILE, "Cannot open file [" + path + "] for writing" + systemReason(reason));
    }
    mode_ = std::ios_base::out | std::ios_base::binary;
    path_ = path;
    error_ = 0;
    setp(buffer_, buffer_ + kBufferSize - 1);
}

// Callers clear errno before the zlib call, so that an older value is not taken for its reason.
void GzipStreamBuf::recordFailure() {
    if (error_ != 0) return;
    const int system = errno;
    int code = Z_OK;
    gzerror(file_, &code);
    error_ = code == Z_ERRNO && system != 0 ? system : EIO;
}

void GzipStreamBuf::close() {
    if (file_ == nullptr) return;
    const bool flushed = (mode_ & std::ios_base::out) == 0 || flushOutput();
    errno = 0;
    const int result = gzclose(file_);
    if (result != Z_OK && error_ == 0) error_ = result == Z_ERRNO && errno != 0 ? errno : EIO;
    // Reset before the throw: after a failed close the object counts as closed, and a second close
    // does nothing.
    file_ = nullptr;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    if (!flushed || result != Z_OK) {
        throw KernelError(QZ_ERROR_FILE, "Error while closing file [" + path_ + "]" + systemReason(error_));
    }
}

GzipStreamBuf::int_type GzipStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (file_ == nullptr || (mode_ & std::ios_base::in) == 0) return traits_type::eof();
    // Keep up to the last kPutBack characters read in front of the new data.
    size_t putBack = static_cast<size_t>(gptr() - eback());
    if (putBack > kPutBack) putBack = kPutBack;
    // Has to precede gzread, which overwrites the block. After a first block of 3 characters,
    // putBack is 3 and they move from offset 4 to offset 1, right before the new data. Source and
    // target can overlap, hence memmove.
    std::memmove(buffer_ + kPutBack - putBack, gptr() - putBack, putBack);
    const int got = gzread(file_, buffer_ + kPutBack, static_cast<unsigned>(kBufferSize - kPutBack));
    if (got <= 0) return traits_type::eof();
    setg(buffer_ + kPutBack - putBack, buffer_ + kPutBack, buffer_ + kPutBack + got);
    return traits_type::to_int_type(*gptr());
}

bool GzipStreamBuf::flushOutput() {
    const auto pending = static_cast<int>(pptr() - pbase());
    if (pending == 0) return true;
    errno = 0;
    const int written = gzwrite(file_, pbase(), static_cast<unsigned>(pending));
    // Reset after a failure too, so that overflow has room again; characters zlib did not take are
    // dropped, not retried.
    setp(buffer_, buffer_ + kBufferSize - 1);
    if (written == pending) return true;
    recordFailure();
    return false;
}

GzipStreamBuf::int_type GzipStreamBuf::overflow(int_type c) {
    if (file_ == nullptr || (mode_ & std::ios_base::out) == 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    if (!flushOutput()) return traits_type::eof();
    return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c) : c;
}

// Hands the characters to zlib, which may hold them back until close.
int GzipStreamBuf::sync() {
    if (file_ == nullptr || (mode_ & std::ios_base::out) == 0) return 0;
    return flushOutput() ? 0 : -1;
}

// The base is constructed before buffer_, so it starts with no buffer; rdbuf attaches the opened
// one and clears the bad state that null left.
InputGzipStream::InputGzipStream(const std::string& path) : std::istream(nullptr) {
    buffer_.open(path, std::ios_base::in | std::ios_base::binary);
    rdbuf(&buffer_);
}

OutputGzipStream::OutputGzipStream(const std::string& path) : std::ostream(nullptr) {
    buffer_.open(path, std::ios_base::out | std::ios_base::binary);
    rdbuf(&buffer_);
}

OutputGzipStream::OutputGzipStream(int descriptor, const std::string& path) : std::ostream(nullptr) {
    buffer_.openOutput(descriptor, path);
    rdbuf(&buffer_);
}

}  // namespace tarvek
