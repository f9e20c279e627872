#pragma once

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace tarvek::testing {

// The threads of this process, as the system lists them.
inline size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Runs `body` in a forked child under an address-space cap (as `ulimit -v`
// sets it) of what the child already uses plus `margin` bytes, with thread
// stacks of `stack` bytes and a single malloc arena: what runs out first is
// then the room for threads' stacks, after as many threads on a loaded
// machine as on an idle one, and the cap never reaches the test runner.
// Returns "" when body returned "" and the child exited normally; otherwise
// what body returned, or how the child ended (a crash, an abort).
inline std::string runCappedChild(uint64_t margin, size_t stack, const std::function<std::string()>& body) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(report[0]);
        std::string failure;
        ::mallopt(M_ARENA_MAX, 1);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stack);
        pthread_setattr_default_np(&attributes);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const uint64_t used = static_cast<uint64_t>(pages) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        const rlimit cap{used + margin, used + margin};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) {
            failure = "no address-space cap";
        } else {
            failure = body();
        }
        if (!failure.empty() && ::write(report[1], failure.data(), failure.size()) < 0) ::_exit(2);
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status)) + " " + text;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return text.empty() ? "the child ended with " + std::to_string(WEXITSTATUS(status)) : text;
    }
    return "";
}

}  // namespace tarvek::testing
