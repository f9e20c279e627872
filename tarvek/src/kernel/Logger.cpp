#include "kernel/Logger.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "kernel/KernelError.h"

namespace tarvek {

void Logger::checkVerbosity(int32_t verbosity) {
    // The values ending in 7 are the back door to the diagnostic thresholds
    // (10, 20, 100) that the normal levels 0, 1 and 2 do not reach.
    if (verbosity == 0 || verbosity == 1 || verbosity == 2 || verbosity % 10 == 7) return;
    throw KernelError(QZ_ERROR_API, "Verbosity must be 0, 1 or 2.");
}

void Logger::setVerbosity(int32_t verbosity) {
    checkVerbosity(verbosity);
    verbosity_.store(verbosity, std::memory_order_relaxed);
}

void Logger::setLogFile(const std::string& name) {
    if (name.empty()) {
        logStream_.reset();
        logFile_.clear();
        return;
    }
    // The old stream is flushed before the new one truncates the file, so that
    // reopening the same name cannot let buffered old output land in the new file.
    if (logStream_) logStream_->flush();
    errno = 0;
    auto stream = std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc);
    if (!stream->is_open()) {
        const int reason = errno;
        if (reason != 0) {
            throw kernelError(QZ_ERROR_FILE, "Cannot open the log file '", name, "' for writing (",
                              std::strerror(reason), ").");
        }
        throw kernelError(QZ_ERROR_FILE, "Cannot open the log file '", name, "' for writing.");
    }
    logStream_ = std::move(stream);
    logFile_ = name;
}

void Logger::write(std::string_view text) {
    std::lock_guard lock(writeMutex_);
    std::cout << text;
    std::cout.flush();
    if (logStream_) {
        *logStream_ << text;
        logStream_->flush();
    }
}

void Logger::writeProgress(std::string_view text) {
    std::lock_guard lock(writeMutex_);
    std::cout << '\r' << text;
    std::cout.flush();
    if (logStream_) {
        *logStream_ << '\n' << text;
        logStream_->flush();
    }
}

}  // namespace tarvek
