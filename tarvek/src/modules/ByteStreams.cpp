/*
 * Moves bytes between a caller's CoderBuffer window and either a C stdio stream or a POSIX
 * descriptor. Each transfer starts at the window's position and advances it by the count returned,
 * so repeated calls continue where the last one stopped. File streams open in their constructors
 * and hold -1 once closed. Failed system calls end in throwIoError, which turns errno into a
 * KernelError.
 */
#include "modules/ByteStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"

namespace tarvek::qzp {

namespace {

// A signal can interrupt open before it completes, hence the retry on EINTR. The 0666 mode matters
// only with O_CREAT and is narrowed by the process umask.
int openFile(VString* fileName, int flags) {
    int fd;
    do {
        fd = ::open(fileName->c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throwIoError(fileName);
    return fd;
}

void closeDescriptor(int& descriptor, const VString* fileName) {
    if (descriptor == -1) return;
    int fd = descriptor;
    // Cleared before close so that, if the error below throws, the destructor won't close the same
    // number again. A second close returns early.
    descriptor = -1;
    if (::close(fd) != 0 && errno != EINTR) throwIoError(fileName);
}

VString* describe(VString* fileName, const char* what) {
    std::string text = what;
    text += fileName->view();
    return VString::make(fileName->runtime(), text);
}

}  // namespace

VString* describeStream(ModuleRegistry& runtime, const char* what, Reference* stream) {
    std::string text = what;
    if (!stream) return VString::make(runtime, text + " (closed)");
    AutoRef<VString> inner(stream->toString());
    text += " with ";
    text += inner->view();
    return VString::make(runtime, text);
}

// Reads errno, so call it straight after the failing call, before anything else can change it.
void throwIoError(const VString* fileName) {
    // The system's text whole, then the file it is about.
    std::string message = std::string("Error with I/O operation: ") + std::strerror(errno);
    if (fileName) message += " (file '" + std::string(fileName->view()) + "')";
    throw KernelError(QZ_ERROR_MODELER, message);
}

int64_t VConsoleInputStream::readBytes(CoderBuffer& window) {
    size_t n = std::fread(window.position, 1, window.remaining(), stream_);
    // A short count alone may just mean end of input; only ferror makes it a failure.
    if (n < window.remaining() && std::ferror(stream_)) throwIoError();
    window.position += n;
    return static_cast<int64_t>(n);
}

int64_t VConsoleOutputStream::writeBytes(CoderBuffer& window) {
    size_t want = window.remaining();
    size_t n = std::fwrite(window.position, 1, want, stream_);
    if (n < want) throwIoError();
    window.position += n;
    return static_cast<int64_t>(n);
}

VFileInputStream::VFileInputStream(Type* type, VString* fileName)
    : VInputStream(type), fileName_(fileName), descriptor_(openFile(fileName, O_RDONLY)) {}

// Ignores the result of close, since a destructor must not throw; call close() to learn of an
// error.
VFileInputStream::~VFileInputStream() {
    if (descriptor_ != -1) ::close(descriptor_);
}

VString* VFileInputStream::toString() { return describe(fileName_.get(), "file-input-stream on file: "); }

int64_t VFileInputStream::readBytes(CoderBuffer& window) {
    if (descriptor_ == -1) throw KernelError(QZ_ERROR_MODELER, "Input stream is closed");
    ssize_t n;
    do {
        n = ::read(descriptor_, window.position, window.remaining());
    } while (n < 0 && errno == EINTR);
    if (n < 0) throwIoError(fileName_.get());
    window.position += n;
    return n;
}

void VFileInputStream::close() { closeDescriptor(descriptor_, fileName_.get()); }

// Only the first character of mode counts: 'a' appends, anything else truncates.
VFileOutputStream::VFileOutputStream(Type* type, VString* fileName, const char* mode)
    : VOutputStream(type),
      fileName_(fileName),
      descriptor_(openFile(fileName, O_WRONLY | O_CREAT | (mode[0] == 'a' ? O_APPEND : O_TRUNC))) {}

VFileOutputStream::~VFileOutputStream() {
    if (descriptor_ != -1) ::close(descriptor_);
}

VString* VFileOutputStream::toString() { return describe(fileName_.get(), "file-output-stream on file: "); }

int64_t VFileOutputStream::writeBytes(CoderBuffer& window) {
    if (descriptor_ == -1) throw KernelError(QZ_ERROR_MODELER, "Output stream is closed");
    ssize_t n;
    do {
        // May take fewer bytes than offered: if 60 of 100 are written, 40 remain for the caller's
        // next call.
        n = ::write(descriptor_, window.position, window.remaining());
    } while (n < 0 && errno == EINTR);
    if (n < 0) throwIoError(fileName_.get());
    window.position += n;
    return n;
}

void VFileOutputStream::close() { closeDescriptor(descriptor_, fileName_.get()); }

}  // namespace tarvek::qzp
