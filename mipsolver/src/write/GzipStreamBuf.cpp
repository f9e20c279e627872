/*
 * Stream buffer over one gzip file, read or written through zlib but never both at once. One array
 * serves as put area or as get area. Written characters gather there until overflow or sync passes
 * them to flushPending, the one place that calls gzwrite; underflow refills the array behind a
 * short put-back zone. The first write failure stays in error_, and close throws on failure, which
 * OutputGzipStream::Close turns into false.
 */
#include "write/GzipStreamBuf.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/Exc.h"

namespace mipsolver {

GzipStreamBuf::GzipStreamBuf() {
    setp(buffer_, buffer_ + kBufferSize - 1);
    // An empty get area, so the first read goes to underflow.
    setg(buffer_ + kPutBack, buffer_ + kPutBack, buffer_ + kPutBack);
}

// Results are dropped here; a caller that must know whether the data arrived closes explicitly
// first.
GzipStreamBuf::~GzipStreamBuf() {
    if (!opened_) return;
    sync();
    gzclose(file_);
}

void GzipStreamBuf::open(const char* name, std::ios_base::openmode mode) {
    if (opened_) close();
    mode_ = mode;
    name_ = name;
    const bool in = (mode & std::ios_base::in) != 0;
    const bool out = (mode & std::ios_base::out) != 0;
    if ((mode & (std::ios_base::ate | std::ios_base::app)) || (in && out)) ThrowInternalError();
    const char* zmode = in ? "rb" : out ? "wb6" : "";
    file_ = gzopen(name, zmode);
    if (!file_) ThrowInternalError();
    opened_ = true;
    setp(buffer_, buffer_ + kBufferSize - 1);
    setg(buffer_ + kPutBack, buffer_ + kPutBack, buffer_ + kPutBack);
}

void GzipStreamBuf::openOutput(int descriptor, const char* name) {
    if (opened_) close();
    mode_ = std::ios_base::out | std::ios_base::binary;
    name_ = name;
    error_ = 0;
    // zlib closes what it was given: a copy, so that the caller can still
    // sync and close its own.
    const int copy = ::dup(descriptor);
    file_ = copy >= 0 ? gzdopen(copy, "wb6") : nullptr;
    if (!file_) {
        // A failed gzdopen has not taken over the copy.
        if (copy >= 0) ::close(copy);
        ThrowInternalError();
    }
    opened_ = true;
    setp(buffer_, buffer_ + kBufferSize - 1);
}

// Keeps the first failure only. errno is saved before zlib is called again and counts only when
// zlib blames the system; otherwise the error is EIO.
void GzipStreamBuf::recordFailure() {
    if (error_ != 0) return;
    const int system = errno;
    int code = Z_OK;
    gzerror(file_, &code);
    error_ = code == Z_ERRNO && system != 0 ? system : EIO;
}

void GzipStreamBuf::close() {
    if (!opened_) return;
    // Must come before opened_ is cleared, as sync does nothing on a closed buffer.
    const int synced = sync();
    // Cleared before the throw below, so that the destructor cannot close the file twice.
    opened_ = false;
    errno = 0;
    // Can fail even after a good sync: zlib still writes its remaining compressed data and the
    // trailer.
    const int closed = gzclose(file_);
    file_ = nullptr;
    if (closed != Z_OK && error_ == 0) error_ = closed == Z_ERRNO && errno != 0 ? errno : EIO;
    if (synced != 0 || closed != Z_OK) ThrowInternalError();
}

bool GzipStreamBuf::flushPending() {
    const std::ptrdiff_t len = pptr() - pbase();
    if (len <= 0) return true;
    // Keeps a stale errno from being recorded as the cause.
    errno = 0;
    const int written = gzwrite(file_, pbase(), static_cast<unsigned>(len));
    // Emptied whatever happens: the overflow character of the next call must
    // find its byte beyond the put area.
    setp(buffer_, buffer_ + kBufferSize - 1);
    if (written == len) return true;
    recordFailure();
    return false;
}

// Hands the characters to zlib without a gzflush, so they may stay in its memory until close.
int GzipStreamBuf::sync() {
    if (!opened_ || !(mode_ & std::ios_base::out)) return 0;
    return flushPending() ? 0 : -1;
}

GzipStreamBuf::int_type GzipStreamBuf::overflow(int_type c) {
    if (!opened_ || !(mode_ & std::ios_base::out)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        // The put area stops one character short of the buffer: room for c.
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    // With eof as argument this is a plain flush, and not_eof keeps success from looking like
    // failure.
    if (!flushPending()) return traits_type::eof();
    return traits_type::not_eof(c);
}

GzipStreamBuf::int_type GzipStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!(mode_ & std::ios_base::in) || !opened_) return traits_type::eof();
    // The last characters read, at most kPutBack, move in front of the new block, so unget works
    // across a refill.
    const size_t kept = std::min<size_t>(static_cast<size_t>(gptr() - eback()), kPutBack);
    std::memmove(buffer_ + kPutBack - kept, gptr() - kept, kept);
    const int n = gzread(file_, buffer_ + kPutBack, static_cast<unsigned>(kBufferSize - kPutBack));
    if (n <= 0) return traits_type::eof();
    setg(buffer_ + kPutBack - kept, buffer_ + kPutBack, buffer_ + kPutBack + n);
    return traits_type::to_int_type(*gptr());
}

// The base is built before buffer_, hence the null buffer first; rdbuf then attaches the real one
// and clears the error state.
OutputGzipStream::OutputGzipStream(const char* name) : std::ostream(nullptr) {
    rdbuf(&buffer_);
    buffer_.open(name, std::ios_base::out | std::ios_base::binary);
}

OutputGzipStream::OutputGzipStream(int descriptor, const char* name) : std::ostream(nullptr) {
    rdbuf(&buffer_);
    buffer_.openOutput(descriptor, name);
}

bool OutputGzipStream::Close() {
    flush();
    // Taken before closing, which happens even after a failed flush so that the file is released.
    const bool flushed = good();
    try {
        buffer_.close();
    } catch (const Exc&) {
        return false;
    }
    return flushed;
}

}  // namespace mipsolver
