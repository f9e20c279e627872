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
    // "Cannot open file [path]" with the system's reason when zlib cannot
    // open it.
    void open(const std::string& path, std::ios_base::openmode mode);
    // Opens for output a copy of the descriptor (the caller keeps and closes
    // its own); the path serves messages. A descriptor that cannot be copied
    // throws "Cannot open file [path] for writing: " and the reason.
    void openOutput(int descriptor, const std::string& path);
    // Writes pending output and closes; a failure throws KernelError FILE
    // "Error while closing file [path]", with the system's reason when there
    // is one. Nothing when not open.
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // The errno of the first write or close that failed, 0 while none did
    // (EIO when zlib failed without one).
    int error() const { return error_; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Writes the pending output area; false on a short write.
    bool flushOutput();
    // Keeps the reason of the first failure of zlib.
    void recordFailure();

    gzFile file_ = nullptr;
    std::ios_base::openmode mode_{};
    std::string path_;
    int error_ = 0;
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
    // Writes through a copy of the descriptor; the path serves messages.
    OutputGzipStream(int descriptor, const std::string& path);
    void close() { buffer_.close(); }
    int error() const { return buffer_.error(); }

private:
    GzipStreamBuf buffer_;
};

}  // namespace tarvek
