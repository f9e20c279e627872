#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "modeler/VString.h"
#include "modules/CharsetCoders.h"

namespace tarvek::qzp {

// A source of bytes under a text reader.
class VInputStream : public Reference {
public:
    using Reference::Reference;
    // Fills the window from its position up to its limit and moves the
    // position past what was read; returns that count, 0 at the end of input.
    virtual int64_t readBytes(CoderBuffer& window) = 0;
    virtual void close() = 0;
    // Where the bytes come from, for the messages of a reader: "file 'name'",
    // "standard input", or "input stream" for one of neither kind.
    virtual std::string origin() const { return "input stream"; }
};

// A sink of bytes under a text writer.
class VOutputStream : public Reference {
public:
    using Reference::Reference;
    // Takes bytes of the window from its position and moves the position past
    // what was taken; returns that count.
    virtual int64_t writeBytes(CoderBuffer& window) = 0;
    virtual void close() = 0;
};

// Standard input through the C runtime's buffered stream; close leaves it open.
class VConsoleInputStream final : public VInputStream {
public:
    VConsoleInputStream(Type* type, std::FILE* stream) : VInputStream(type), stream_(stream) {}
    int64_t readBytes(CoderBuffer& window) override;
    void close() override {}
    std::string origin() const override { return "standard input"; }

private:
    std::FILE* stream_;
};

// Standard output or standard error; close leaves the stream open.
class VConsoleOutputStream final : public VOutputStream {
public:
    VConsoleOutputStream(Type* type, std::FILE* stream) : VOutputStream(type), stream_(stream) {}
    int64_t writeBytes(CoderBuffer& window) override;
    void close() override {}

private:
    std::FILE* stream_;
};

// A file opened read-only at construction (its UTF-8 name passed unchanged).
class VFileInputStream final : public VInputStream {
public:
    VFileInputStream(Type* type, VString* fileName);
    ~VFileInputStream() override;
    // "file-input-stream on file: <name>".
    VString* toString() override;
    int64_t readBytes(CoderBuffer& window) override;
    void close() override;
    std::string origin() const override { return "file '" + std::string(fileName_->view()) + "'"; }

private:
    AutoRef<VString> fileName_;
    int descriptor_ = -1;
};

// A file opened for writing at construction: mode "w" empties it, mode "a"
// appends; a missing file is created with read and write permission.
class VFileOutputStream final : public VOutputStream {
public:
    VFileOutputStream(Type* type, VString* fileName, const char* mode);
    ~VFileOutputStream() override;
    // "file-output-stream on file: <name>".
    VString* toString() override;
    int64_t writeBytes(CoderBuffer& window) override;
    void close() override;

private:
    AutoRef<VString> fileName_;
    int descriptor_ = -1;
};

// "<what> with " and the text of the byte stream, or "<what> (closed)" when
// there is none: the text forms of readers and writers.
VString* describeStream(ModuleRegistry& runtime, const char* what, Reference* stream);

// Raises "Error with I/O operation: " and the C runtime's text for errno,
// then " (file '<name>')" when the stream is a file.
[[noreturn]] void throwIoError(const VString* fileName = nullptr);

}  // namespace tarvek::qzp
