#include "search/SolveInterrupt.h"

#include <algorithm>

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

void SolveInterrupt::Callback(mipsolver::MipSolver* solver, int32_t) {
    if (heuristic_ == nullptr) return;
    const uint32_t alert = alert_->load(std::memory_order_relaxed);
    if (--countdown_ > 0 && alert == heardAlert_) return;
    heardAlert_ = alert;
    const bool due = heuristic_->interruptDue();
    pace(heuristic_->turnClock());
    if (due) solver->Interrupt();
}

void SolveInterrupt::pace(int64_t now) {
    if (!fresh_) {
        const int64_t gap = now - lastRead_;
        if (gap <= 0) {
            stride_ = std::min(stride_ * 2, kMaxStride);
        } else if (gap > 1) {
            stride_ = static_cast<uint32_t>(std::max<int64_t>(stride_ / gap, 1));
        }
    }
    fresh_ = false;
    lastRead_ = now;
    countdown_ = stride_;
}

}  // namespace tarvek
