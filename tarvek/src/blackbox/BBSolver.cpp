/*
 * Carries a closed model through a solve, with the calling thread supervising and a second thread
 * optimising. close() has to come first, because the parameter setters and solve() use the
 * optimiser it builds without testing for null. The two threads meet through the state: once it
 * leaves RUNNING, for a finished run, a stop, the time limit or an error, the supervising loop
 * ends and joins the other thread. Only after that join is the best point translated into solution
 * slots, or a recorded error thrown instead.
 */
#include "blackbox/BBSolver.h"

#include <bit>
#include <chrono>
#include <iomanip>
#include <sstream>
#include <thread>

#include "api/Version.h"
#include "blackbox/BBCallBack.h"
#include "blackbox/BlackBoxSolver.h"
#include "blackbox/CoreSubSolver.h"
#include "search/SearchClock.h"

namespace tarvekblackbox {

namespace {

// The driver wakes this often to enforce the time limit and print progress.
constexpr std::chrono::milliseconds kPollPeriod{1000};

// Adjacent literals are joined at compile time, so both macros must expand to string literals.
const char* const kBanner =
    "Tarvek black-box solver 7.0 (" TARVEK_PLATFORM_NAME ", build 20170728)\n" TARVEK_COPYRIGHT_NOTICE;

}  // namespace

BBSolver::BBSolver() : model_(*this) {}

// Members go in reverse order: the optimiser before the callback and the
// sub-solver it refers to.
BBSolver::~BBSolver() = default;

void BBSolver::setState(QzBBState state) {
    {
        // The store is atomic already; the lock keeps it from falling between the driver's test of
        // the state and its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex_);
        state_.store(state);
    }
    stateChanged_.notify_all();
}

void BBSolver::close() {
    auto subSolver = std::make_unique<CoreSubSolver>();
    auto callback = std::make_unique<BBCallBack>(model_, model_.objective());
    auto optimiser = std::make_unique<BlackBoxSolver>(*callback, model_.objectiveDirection() != 0 ? 1 : 0, *subSolver);
    std::vector<uint64_t> solution(model_.expressionCount(), 0);
    // The old optimiser refers to the old callback and sub-solver, so it goes before they are
    // replaced. Everything that allocates was built in locals above, so an exception there leaves
    // the members as they were.
    optimiser_.reset();
    callback_ = std::move(callback);
    subSolver_ = std::move(subSolver);
    optimiser_ = std::move(optimiser);
    solution_ = std::move(solution);
    model_.setClosed();
    setState(QZBB_STATE_STOPPED);
}

void BBSolver::setSeed(int32_t seed) {
    // Kept signed for reading back, passed on as unsigned: -1 reaches the optimiser as 4294967295.
    seed_ = seed;
    optimiser_->setSeed(static_cast<uint32_t>(seed));
}

void BBSolver::setEvaluationLimit(int32_t limit) {
    evaluationLimit_ = limit;
    optimiser_->setEvaluationLimit(static_cast<uint32_t>(limit));
}

void BBSolver::setObjectiveBound(double bound) { optimiser_->setObjectiveBound(bound); }

void BBSolver::stop() {
    if (!optimiser_) return;
    setState(QZBB_STATE_STOPPED);
    optimiser_->requestStop();
}

void BBSolver::interrupt(const std::string& message) {
    if (optimiser_) recordError(message);
}

void BBSolver::recordError(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        // A later error replaces an earlier one. This scope must close before setState, which
        // locks the same non-recursive mutex.
        recordedError_ = BlackboxException(QZBB_ERROR_SOLVER, message);
        errorFlag_.store(true);
    }
    optimiser_->requestStop();
    setState(QZBB_STATE_STOPPED);
}

// Whole seconds, rounded down: a difference of 1999 gives 1.
int64_t BBSolver::elapsedSeconds() const { return (tarvek::searchNow() - startTime_) / 1000; }

std::string BBSolver::progressLine() const {
    std::ostringstream line;
    line << "[" << std::setw(3) << elapsedSeconds() << " sec, " << std::setw(5) << optimiser_->evaluationCount()
         << " calls] : " << "obj = " << std::setw(12) << optimiser_->bestValue() << "\n";
    return line.str();
}

void BBSolver::runSolveThread() {
    // An exception leaving a thread's function would terminate the process, so each one is turned
    // into a recorded error. Only a BlackboxException keeps its message.
    try {
        optimiser_->run();
    } catch (const BlackboxException& e) {
        recordError(e.what());
    } catch (...) {
        recordError("internal error");
    }
    setState(QZBB_STATE_STOPPED);
}

void BBSolver::solve() {
    solving_.store(true);
    // Declared before the joiner, hence destroyed after it: the flag stays true until the solve
    // thread has ended, also when an exception leaves solve().
    struct Solving {
        std::atomic<bool>& flag;
        ~Solving() { flag.store(false); }
    } solving{solving_};
    // Launched before the thread starts: a stop requested from now on is kept.
    optimiser_->markLaunched();
    // Set before the thread exists; otherwise a very short run could report STOPPED first and have
    // it overwritten by RUNNING.
    setState(QZBB_STATE_RUNNING);
    startTime_ = tarvek::searchNow();
    std::thread thread;
    try {
        thread = std::thread(&BBSolver::runSolveThread, this);
    } catch (...) {
        setState(QZBB_STATE_STOPPED);
        throw;
    }
    // The solve thread uses the solver until it ends: it is joined on every
    // path out of here, an error of the driver's own included.
    struct Joiner {
        std::thread& thread;
        BlackBoxSolver& optimiser;
        ~Joiner() {
            if (!thread.joinable()) return;
            // Without this request, the join would last as long as the rest of the optimisation.
            optimiser.requestStop();
            thread.join();
        }
    } joiner{thread, *optimiser_};

    const bool show = logger_.verbosity() >= 1;
    if (show) {
        logger_.write(std::string(kBanner) + "\n");
        logger_.write(progressLine());
    }
    while (state() == QZBB_STATE_RUNNING) {
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wake-ups and a state that changed before the wait
            // began.
            stateChanged_.wait_for(lock, kPollPeriod, [this] { return state() != QZBB_STATE_RUNNING; });
        }
        if (elapsedSeconds() >= timeLimit_) {
            setState(QZBB_STATE_STOPPED);
            optimiser_->requestStop();
        }
        if (show) logger_.write(progressLine());
    }
    // The state left RUNNING: whatever made it, the optimiser stops at its
    // next iteration, so the wait below ends once the evaluation under way does.
    optimiser_->requestStop();
    if (errorFlag_.load()) {
        thread.join();
        const BlackboxException error = [this] {
            std::lock_guard lock(mutex_);
            return recordedError_;
        }();
        throw error;
    }
    if (show) logger_.write("Waiting for the last evaluation to terminate...\n");
    thread.join();
    if (show) logger_.write(progressLine());
    setState(QZBB_STATE_STOPPED);
    copyBestSolution();
}

void BBSolver::copyBestSolution() {
    const Evaluation* best = optimiser_->bestEvaluation();
    // Without a finite evaluation, the solution record keeps its previous contents, zeros after
    // close().
    if (best == nullptr) return;
    solution_[model_.objective()] = std::bit_cast<uint64_t>(optimiser_->bestValue());
    for (uint32_t d : model_.decisions()) {
        // Every decision first gets a default, its first operand or 0; the loops below then
        // overwrite those that the callback has slots for.
        switch (model_.op(d)) {
            case QZBB_OP_INT:
                solution_[d] = static_cast<uint64_t>(model_.constantIntValue(model_.operand(d, 0)));
                break;
            case QZBB_OP_FLOAT:
                solution_[d] = std::bit_cast<uint64_t>(model_.constantDoubleValue(model_.operand(d, 0)));
                break;
            default:
                solution_[d] = 0;
                break;
        }
    }
    const BBCallBack& callback = *callback_;
    const uint32_t nd = callback.getNbDoubles();
    for (uint32_t k = 0; k < nd; ++k) {
        solution_[callback.slotDecision(callback.doubleSlot(k))] = std::bit_cast<uint64_t>(best->point[k]);
    }
    for (uint32_t k = 0; k < callback.getNbInts(); ++k) {
        // Integers follow the doubles in a point: with nd = 2, integer 1 is point[3]. The
        // conversion is the one used before evaluating, so the slot holds the value the function
        // was given.
        const int64_t v = callback.intCoordinate(k, best->point[nd + k]);
        solution_[callback.slotDecision(callback.intSlot(k))] = static_cast<uint64_t>(v);
    }
}

}  // namespace tarvekblackbox
