#include "io/GzipStream.h"

#include <cstring>

#include "kernel/KernelError.h"

namespace tarvek {

GzipStreamBuf::~GzipStreamBuf() {
    if (file_ == nullptr) return;
    if ((mode_ & std::ios_base::out) != 0) flushOutput();
    gzclose(file_);
}

void GzipStreamBuf::open(const std::string& path, std::ios_base::openmode mode) {
    if (file_ != nullptr) close();
    const bool in = (mode & std::ios_base::in) != 0;
    const bool out = (mode & std::ios_base::out) != 0;
    if (in == out || (mode & (std::ios_base::app | std::ios_base::ate)) != 0) {
        throw KernelError(QZ_ERROR_FILE, "This mode is not supported.");
    }
    file_ = gzopen(path.c_str(), in ? "rb" : "wb6");
    if (file_ == nullptr) throw KernelError(QZ_ERROR_FILE, "Cannot open file [" + path + "]");
    mode_ = mode;
    path_ = path;
    if (in) {
        setg(buffer_ + kPutBack, buffer_ + kPutBack, buffer_ + kPutBack);
    } else {
        // One byte beyond the put area holds the character that overflows it.
        setp(buffer_, buffer_ + kBufferSize - 1);
    }
}

void GzipStreamBuf::close() {
    if (file_ == nullptr) return;
    const bool flushed = (mode_ & std::ios_base::out) == 0 || flushOutput();
    const int result = gzclose(file_);
    file_ = nullptr;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    if (!flushed || result != Z_OK) throw KernelError(QZ_ERROR_FILE, "Error while closing file [" + path_ + "]");
}

GzipStreamBuf::int_type GzipStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (file_ == nullptr || (mode_ & std::ios_base::in) == 0) return traits_type::eof();
    // Keep up to the last kPutBack characters read in front of the new data.
    size_t putBack = static_cast<size_t>(gptr() - eback());
    if (putBack > kPutBack) putBack = kPutBack;
    std::memmove(buffer_ + kPutBack - putBack, gptr() - putBack, putBack);
    const int got = gzread(file_, buffer_ + kPutBack, static_cast<unsigned>(kBufferSize - kPutBack));
    if (got <= 0) return traits_type::eof();
    setg(buffer_ + kPutBack - putBack, buffer_ + kPutBack, buffer_ + kPutBack + got);
    return traits_type::to_int_type(*gptr());
}

bool GzipStreamBuf::flushOutput() {
    const auto pending = static_cast<int>(pptr() - pbase());
    if (pending == 0) return true;
    const int written = gzwrite(file_, pbase(), static_cast<unsigned>(pending));
    setp(buffer_, buffer_ + kBufferSize - 1);
    return written == pending;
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

int GzipStreamBuf::sync() {
    if (file_ == nullptr || (mode_ & std::ios_base::out) == 0) return 0;
    return flushOutput() ? 0 : -1;
}

InputGzipStream::InputGzipStream(const std::string& path) : std::istream(nullptr) {
    buffer_.open(path, std::ios_base::in | std::ios_base::binary);
    rdbuf(&buffer_);
}

OutputGzipStream::OutputGzipStream(const std::string& path) : std::ostream(nullptr) {
    buffer_.open(path, std::ios_base::out | std::ios_base::binary);
    rdbuf(&buffer_);
}

}  // namespace tarvek
