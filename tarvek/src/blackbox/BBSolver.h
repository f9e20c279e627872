#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/qzbbapi.h"
#include "blackbox/BBModel.h"
#include "blackbox/BlackboxException.h"
#include "kernel/Logger.h"

namespace tarvekblackbox {

class BBCallBack;
class BlackBoxSolver;
class SubSolver;

// The object behind the handle of the black-box flat interface: the model,
// the solution record (one 64-bit slot per expression), the parameters, the
// state and, once the model is closed, the callback and the optimiser.
//
// A solve runs the optimiser on a thread of its own while the calling thread
// polls it once a second (time limit, progress line), then waits for it and
// copies the best point back. The state, the stop request, the error flag and
// the optimiser's read-outs are atomic; the recorded error is guarded by a
// mutex, so stop and interrupt may come from any thread, the native function
// included.
class BBSolver {
public:
    static constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

    BBSolver();
    ~BBSolver();
    BBSolver(const BBSolver&) = delete;
    BBSolver& operator=(const BBSolver&) = delete;

    BBModel& model() { return model_; }
    const BBModel& model() const { return model_; }

    QzBBState state() const { return state_.load(); }
    // From the first call of solve until it returns (whatever the state says
    // meanwhile): the solve thread and the driver still use the solver.
    bool isSolving() const { return solving_.load(); }

    // After the model has passed its checks: builds the solution record, the
    // callback and the optimiser, sets the closed flag; the state becomes STOPPED.
    void close();
    // Runs the whole solve and returns when it has ended and the solve thread
    // has been joined; an error recorded meanwhile is thrown then.
    void solve();
    // Once closed: STOPPED, and the optimiser stops at its next iteration.
    void stop();
    // Once closed: records SOLVER with the message and stops.
    void interrupt(const std::string& message);

    int32_t seed() const { return seed_; }
    void setSeed(int32_t seed);
    int32_t timeLimit() const { return timeLimit_; }
    void setTimeLimit(int32_t seconds) { timeLimit_ = seconds; }
    int32_t evaluationLimit() const { return evaluationLimit_; }
    void setEvaluationLimit(int32_t limit);
    void setObjectiveBound(double bound);

    // The optimiser and the callback; null before the close.
    BlackBoxSolver* optimiser() const { return optimiser_.get(); }
    BBCallBack* callback() const { return callback_.get(); }

    // The solution record: empty before the close; a slot holds an int64
    // (bool and int decisions) or the bits of a double (float decisions, the call).
    bool hasSolution() const { return !solution_.empty(); }
    uint64_t slot(uint32_t expr) const { return solution_[expr]; }

    // "[  5 sec,    37 calls] : obj =      12.3456\n".
    std::string progressLine() const;

private:
    void setState(QzBBState state);
    // The body of the solve thread.
    void runSolveThread();
    // Records the error (SOLVER), stops the optimiser, then STOPPED: the error
    // is in place before the driver can see the state.
    void recordError(const std::string& message);
    void copyBestSolution();
    int64_t elapsedSeconds() const;

    BBModel model_;
    std::vector<uint64_t> solution_;
    int32_t seed_ = 0;
    int32_t timeLimit_ = kNoLimit;
    int32_t evaluationLimit_ = kNoLimit;
    std::atomic<QzBBState> state_{QZBB_STATE_MODELING};
    std::atomic<bool> solving_{false};
    int64_t startTime_ = 0;
    std::unique_ptr<SubSolver> subSolver_;
    std::unique_ptr<BBCallBack> callback_;
    std::unique_ptr<BlackBoxSolver> optimiser_;
    tarvek::Logger logger_;
    // Guards the recorded error; the driver waits on the condition between
    // polls and is woken when the state leaves RUNNING.
    mutable std::mutex mutex_;
    std::condition_variable stateChanged_;
    BlackboxException recordedError_{QZBB_ERROR_INTERNAL, ""};
    std::atomic<bool> errorFlag_{false};
};

}  // namespace tarvekblackbox
