#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/SearchClock.h"

namespace tarvek {

class Dag;
class IncrementalSolution;
class Logger;

// What the run control hears from a task during its turn, in call order:
// before the turn, after every iteration, after the turn. A callback may stop
// the task from any of them.
class TaskCallback {
public:
    virtual void beforeRun() = 0;
    virtual void afterRun() = 0;
    virtual void afterIteration() = 0;

protected:
    ~TaskCallback() = default;
};

// A unit of search work that a pool worker runs for one turn of a round: the
// local search of one thread (Heuristic) or the LP/MIP task. Everything it
// points to belongs to its thread. Its counters change at every iteration:
// the object starts on a cache line of its own.
class alignas(64) Task {
public:
    Task(Dag* dag, uint32_t* seed, IncrementalSolution* bestSolution)
        : dag(dag), seed(seed), bestSolution(bestSolution), startTime(searchNow()), bestTime(startTime) {}
    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // One turn.
    virtual void run() = 0;
    // Ends the current turn after the iteration under way.
    virtual void stop() = 0;
    // Readies the task for a new phase.
    virtual void prepare() = 0;
    // The best solution has just changed.
    virtual void onBestSolutionChanged() {}

    void addCallback(TaskCallback* callback) { callbacks.push_back(callback); }
    // Removes the first occurrence; the others keep their order.
    void removeCallback(TaskCallback* callback) {
        auto it = std::find(callbacks.begin(), callbacks.end(), callback);
        if (it != callbacks.end()) callbacks.erase(it);
    }

    // Milliseconds since the phase started, on the search clock.
    int64_t elapsed() const { return searchNow() - startTime; }

    Dag* dag;
    uint32_t* seed;
    IncrementalSolution* bestSolution;
    Logger* logger = nullptr;
    int64_t startTime;
    // Iteration counts are 64-bit everywhere: a long run passes 2^32.
    uint64_t nbIterations = 0;
    int64_t bestTime;
    uint64_t bestIteration = 0;
    std::vector<TaskCallback*> callbacks;
};

}  // namespace tarvek
