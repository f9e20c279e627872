#pragma once

#include <chrono>
#include <cstdint>

namespace mipsolver {

// A start time of the steady clock, which does not follow changes of the
// system time. A copy measures from the same start.
class Timer {
public:
    Timer() : start_(now()) {}

    void Restart() { start_ = now(); }

    // Seconds since the start time.
    double Elapsed() const { return static_cast<double>(now() - start_) / 1e9; }

    // Seconds since the start time, which moves to now: one reading of the
    // clock serves both.
    double Lap() {
        const int64_t t = now();
        const double seconds = static_cast<double>(t - start_) / 1e9;
        start_ = t;
        return seconds;
    }

private:
    static int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int64_t start_;
};

}  // namespace mipsolver
