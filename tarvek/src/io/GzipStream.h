#pragma once

#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include <zlib.h>

namespace tarvek {

// A stream buffer over a gzip file (zlib), for reading or for writing (at
// compression level 6), never both. Reading keeps a put-back area of 4
// characters in front of each block read.
class GzipStreamBuf : public std::streambuf {
public:
    static constexpr size_t kBufferSize = 130048;
    static constexpr size_t kPutBack = 4;

    GzipStreamBuf() = default;
    // Flushes and closes the file, ignoring errors.
    ~GzipStreamBuf() override;
    GzipStreamBuf(const GzipStreamBuf&) = delete;
    GzipStreamBuf& operator=(const GzipStreamBuf&) = delete;

    // Opens the file for input or output (closing a file already open first).
    // Throws KernelError FILE "This mode is not supported." for a mode asking
    // for both directions, appending or positioning at the end, and
    // "Cannot open file [path]" when zlib cannot open it.
    void open(const std::string& path, std::ios_base::openmode mode);
    // Writes pending output and closes; a failure of zlib's close throws
    // KernelError FILE "Error while closing file [path]". Nothing when not open.
    void close();
    bool isOpen() const { return file_ != nullptr; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes the pending output area; false on a short write.
    bool flushOutput();

    gzFile file_ = nullptr;
    std::ios_base::openmode mode_{};
    std::string path_;
    char buffer_[kBufferSize];
};

// An input stream reading a gzip file; it owns its buffer and opens it at
// construction (throwing as GzipStreamBuf::open does).
class InputGzipStream : public std::istream {
public:
    explicit InputGzipStream(const std::string& path);
    void close() { buffer_.close(); }

private:
    GzipStreamBuf buffer_;
};

// An output stream writing a gzip file at compression level 6.
class OutputGzipStream : public std::ostream {
public:
    explicit OutputGzipStream(const std::string& path);
    void close() { buffer_.close(); }

private:
    GzipStreamBuf buffer_;
};

}  // namespace tarvek
