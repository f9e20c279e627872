#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvek {

// The output of one solver: verbosity and log file. Everything a solver prints
// goes through write(), to standard output and to the log file when one is open.
class Logger {
public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Throws KernelError API "Verbosity must be 0, 1 or 2." unless the value is
    // 0, 1, 2 or has 7 as its last decimal digit (7, 17, 27, ...).
    static void checkVerbosity(int32_t verbosity);

    // Read by the search threads and the LP/MIP task while a callback of a
    // paused solve may set it: an atomic, whose relaxed order is enough for a
    // value that only decides what is printed.
    int32_t verbosity() const { return verbosity_.load(std::memory_order_relaxed); }
    // Checked by checkVerbosity; a refused value leaves the verbosity unchanged.
    void setVerbosity(int32_t verbosity);

    const std::string& logFile() const { return logFile_; }
    // Replaces the log file: an empty name closes it, any other name opens that
    // file for writing and truncates it. A file that cannot be opened throws
    // KernelError FILE naming it, and the previous log file stays in use.
    void setLogFile(const std::string& name);

    // Writes the text to standard output and to the log file. Search threads
    // write trace lines concurrently: each call is written whole.
    void write(std::string_view text);
    // A progress line of a long step: on standard output it starts with a
    // carriage return, so that the next one overwrites it; in the log file it
    // stands on a line of its own.
    void writeProgress(std::string_view text);

private:
    std::string logFile_;
    std::unique_ptr<std::ofstream> logStream_;
    std::atomic<int32_t> verbosity_{1};
    std::mutex writeMutex_;
};

}  // namespace tarvek
