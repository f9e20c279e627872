#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/qzapi.h"

// Runs the tarvek program as a child process and collects what it writes.
namespace tarvek::program {

struct ProgramRun {
    int exitCode = -1;  // 128 + the signal for a process ended by a signal
    std::string out;
    std::string err;
    long maxResidentKilobytes = 0;  // the program's peak resident memory
};

// A signal sent to the program once `when` holds for the standard output
// read so far (and after the signals before it in the list).
struct Interrupt {
    std::function<bool(const std::string&)> when;
    int signal = SIGINT;
};

// Runs `tarvek args...` in the directory `cwd` with standard input empty,
// sending the interrupts in order; with an address-space limit (bytes, 0 for
// none) the program runs under it, as under `ulimit -v`.
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::string& cwd,
                             const std::vector<Interrupt>& interrupts, uint64_t addressSpaceLimit = 0) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        if (addressSpaceLimit > 0) {
            const rlimit limit{addressSpaceLimit, addressSpaceLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
        }
        std::vector<char*> argv;
        std::string program = TARVEK_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    size_t sent = 0;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            } else {
                sinks[k]->append(buffer, static_cast<size_t>(n));
            }
        }
        while (sent < interrupts.size() && interrupts[sent].when(run.out)) {
            ::kill(pid, interrupts[sent].signal);
            ++sent;
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.maxResidentKilobytes = usage.ru_maxrss;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Runs `tarvek args...` in the directory `cwd` with standard input empty;
// when `interruptWhen` is given, SIGINT is sent once it holds.
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::string& cwd,
                             const std::function<bool(const std::string&)>& interruptWhen = {}) {
    std::vector<Interrupt> interrupts;
    if (interruptWhen) interrupts.push_back({interruptWhen, SIGINT});
    return runProgram(args, cwd, interrupts);
}

// The program's output made comparable: "\r\n" read as "\n", the lines of
// the solver's progress display (those holding a carriage return) left out,
// and the information text of the flat interface written "{banner}".
inline std::string normalized(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    std::string out;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        bool ended = end != std::string::npos;
        std::string line = lines.substr(start, (ended ? end : lines.size()) - start);
        start = ended ? end + 1 : lines.size();
        if (line.find('\r') != std::string::npos) continue;
        out += line;
        if (ended) out += '\n';
    }
    int length = qz_info(nullptr, 0);
    std::string banner(static_cast<size_t>(length), '\0');
    qz_info(banner.data(), length);
    if (out.rfind(banner, 0) == 0) out = "{banner}" + out.substr(banner.size());
    return out;
}

}  // namespace tarvek::program
