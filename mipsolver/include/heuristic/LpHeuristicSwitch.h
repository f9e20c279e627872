#pragma once

#include <atomic>

namespace mipsolver {

// Measurement switch of the LP-solution step (lock rounding, shift-and-repair,
// greedy rounding with repair) and of the pair-shift improvement of new
// incumbents, for the whole process. These heuristics have no parameter of
// their own: they run whenever a node LP is solved with a positive heuristic
// effort. Tests and benchmarks turn them off to measure a search without them
// (the root incumbents, the nodes to optimality) through the ordinary solver
// entry points. On by default; a relaxed atomic, read once per call.
inline std::atomic<bool>& LpHeuristicSwitch() {
    static std::atomic<bool> on{true};
    return on;
}

inline bool LpHeuristicsEnabled() { return LpHeuristicSwitch().load(std::memory_order_relaxed); }

// Sets the switch and gives back its previous value.
inline bool SetLpHeuristicsEnabled(bool on) { return LpHeuristicSwitch().exchange(on, std::memory_order_relaxed); }

// Turns the heuristics off (or on) for one scope and puts the old value back.
class LpHeuristicsScope {
public:
    explicit LpHeuristicsScope(bool on) : old_(SetLpHeuristicsEnabled(on)) {}
    ~LpHeuristicsScope() { SetLpHeuristicsEnabled(old_); }
    LpHeuristicsScope(const LpHeuristicsScope&) = delete;
    LpHeuristicsScope& operator=(const LpHeuristicsScope&) = delete;

private:
    bool old_;
};

}  // namespace mipsolver
