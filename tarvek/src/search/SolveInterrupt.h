#pragma once

#include <atomic>
#include <cstdint>

#include "model/MipSolver.h"

namespace tarvek {

class Heuristic;

// Hears the LP/MIP solver while a move solves its LP on the search thread and
// interrupts the solve when the search must stop (a stop request, the time
// limit, the run control's due time), so that a long solve cannot hold a
// thread past its limits.
//
// The solver calls back at every presolve check and every simplex pass, some
// thousands of times in the solve of a move's few-column LP: a clock read at
// each would cost more than the LP's own simplex. The alert counter, which a
// stop or an error raised by another thread moves, is looked at on every
// call; the clock, and with it the search's time checks, only when a
// countdown of calls runs out. The countdown is paced by the clock as the
// turn's own is: it doubles while reads come less than a millisecond tick
// apart, up to kMaxStride calls, and shrinks by the gap when they come
// further apart, down to a read per call, so that a deadline is missed by
// about a millisecond, or by kMaxStride calls where a solve turns from short
// calls to long ones. Each solve starts the countdown anew from one call, so
// that the calls of one solve (a move's presolve ticks) say nothing of
// another's (a sub-MIP's nodes): its first call always reads the clock.
class SolveInterrupt final : public mipsolver::MipSolverCallback {
public:
    static constexpr uint32_t kMaxStride = 64;

    // The search whose checks are run from the next call on; null: none
    // (nothing is interrupted).
    void listen(Heuristic* heuristic);
    Heuristic* heuristic() const { return heuristic_; }

    void Callback(mipsolver::MipSolver* solver, int32_t) override {
        if (heuristic_ == nullptr) return;
        const uint32_t alert = alert_->load(std::memory_order_relaxed);
        if (--countdown_ > 0 && alert == heardAlert_) return;
        check(solver, alert);
    }
    // The optimizer calls the interrupt straight, without the solver's
    // dispatch, while it is the solver's only receiver.
    Poll DirectPoll(mipsolver::MipSolver* solver) override {
        solver_ = solver;
        return &SolveInterrupt::poll;
    }

private:
    // The checks of a call whose countdown ran out or that hears a new alert;
    // out of line, so that the other calls save no registers for them.
    [[gnu::noinline]] void check(mipsolver::MipSolver* solver, uint32_t alert);
    // Sets the next countdown from the clock read at the end of the current one.
    void pace(int64_t now);

    static int32_t poll(int32_t where, void* data, void* user);

    Heuristic* heuristic_ = nullptr;
    // The solver of the run that polls directly.
    mipsolver::MipSolver* solver_ = nullptr;
    // The search's alert counter and the value this solve last heard: each
    // change of the counter runs the checks once (the turn's own check after
    // the iteration hears it again), not at every call after it.
    const std::atomic<uint32_t>* alert_ = nullptr;
    uint32_t heardAlert_ = 0;
    // Calls left before the next clock read, and calls between reads.
    uint32_t countdown_ = 1;
    uint32_t stride_ = 1;
    int64_t lastRead_ = 0;
    // No read since listen: the gap from the previous solve's last read
    // says nothing of this solve's calls.
    bool fresh_ = true;
};

}  // namespace tarvek
