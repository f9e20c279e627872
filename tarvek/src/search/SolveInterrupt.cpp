/*
 * Runs the search's stop and time checks from inside an LP/MIP solve, interrupts the solver when
 * one is due, and spaces the checks by the measured gap between clock reads.
 */
#include "search/SolveInterrupt.h"

#include "search/Heuristic.h"

namespace tarvek {

void SolveInterrupt::listen(Heuristic* heuristic) {
    heuristic_ = heuristic;
    alert_ = heuristic != nullptr ? &heuristic->alert() : nullptr;
    heardAlert_ = heuristic != nullptr ? heuristic->seenAlert() : 0;
    countdown_ = 1;
    stride_ = 1;
    fresh_ = true;
}

int32_t SolveInterrupt::poll(int32_t where, void*, void* user) {
    auto* self = static_cast<SolveInterrupt*>(user);
    self->Callback(self->solver_, where);
    return 0;
}

void SolveInterrupt::check(mipsolver::MipSolver* solver, uint32_t alert) {
    // Stored before the checks run, so that an alert raised during them still differs from
    // heardAlert_ and is heard at the next call.
    heardAlert_ = alert;
    const bool due = heuristic_->interruptDue();
    pace(heuristic_->turnClock());
    if (due) solver->Interrupt();
}

void SolveInterrupt::pace(int64_t now) {
    if (!fresh_) stride_ = static_cast<uint32_t>(pacedStride(stride_, now - lastRead_, kMaxStride));
    fresh_ = false;
    lastRead_ = now;
    countdown_ = stride_;
}

}  // namespace tarvek
