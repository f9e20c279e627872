#pragma once

#include <zlib.h>

#include <cstddef>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string>

namespace mipsolver {

// A stream buffer over a gzip file, for reading or for writing (never both).
// The text is UTF-8 already, so bytes pass through unconverted. Writing fills
// a put area of 130047 characters; a full area, a flush or the close hands it
// to zlib whole, so lines of any length are written complete.
class GzipStreamBuf : public std::streambuf {
public:
    static constexpr size_t kBufferSize = 130048;
    static constexpr size_t kPutBack = 4;

    GzipStreamBuf();
    // Closes an open file, ignoring failures.
    ~GzipStreamBuf() override;
    GzipStreamBuf(const GzipStreamBuf&) = delete;
    GzipStreamBuf& operator=(const GzipStreamBuf&) = delete;

    // Opens the named file: "rb" with in, "wb6" (compression level 6) with
    // out. An open file is closed first. ate, app, in and out together, or a
    // file zlib cannot open raise VnlRetPosBug.
    void open(const char* name, std::ios_base::openmode mode);
    // Opens for writing a copy of the descriptor (the caller keeps its own);
    // the name serves messages. A descriptor zlib cannot take raises
    // VnlRetPosBug.
    void openOutput(int descriptor, const char* name);
    // Writes what is pending and closes the file; nothing when none is open.
    // A failed close raises VnlRetPosBug.
    void close();
    bool is_open() const { return opened_; }
    const std::string& name() const { return name_; }
    // The errno of the first write or close that failed, 0 while none did
    // (EIO when zlib failed without one).
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    // 0, or -1 when pending output could not be written whole.
    int sync() override;

private:
    // Hands the pending characters to zlib and empties the put area; false
    // when fewer were written.
    bool flushPending();
    // Keeps the reason of the first failure of zlib.
    void recordFailure();

    gzFile file_ = nullptr;
    bool opened_ = false;
    std::ios_base::openmode mode_{};
    std::string name_;
    int error_ = 0;
    char buffer_[kBufferSize];
};

// A gzip-compressed output file: a stream over its own GzipStreamBuf, opened
// for writing in binary mode.
class OutputGzipStream : public std::ostream {
public:
    explicit OutputGzipStream(const char* name);
    // Writes through a copy of the descriptor; the name serves messages.
    OutputGzipStream(int descriptor, const char* name);
    ~OutputGzipStream() override = default;

    // Flushes and closes the file; false when anything written was lost.
    bool Close();
    // The errno of the first failure, 0 while none (GzipStreamBuf::error).
    int Error() const { return buffer_.error(); }

private:
    GzipStreamBuf buffer_;
};

}  // namespace mipsolver
