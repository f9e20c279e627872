/*
 * Each condition keeps one threshold, in iterations or on the search clock: reset computes the
 * first one when the solve starts, and fire acts through the Parallelizer, then moves it one
 * period on. The step counts from the old threshold, not from the moment of firing, so a late
 * round does not shift the later ones.
 */
#include "search/PauseCondition.h"

#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "search/Heuristic.h"
#include "search/Parallelizer.h"
#include "search/SearchClock.h"

namespace tarvek {

bool ThresholdCondition::countReached(const Heuristic& thread) const {
    return thread.nbIterations >= static_cast<uint64_t>(next);
}

bool ThresholdCondition::allThreadsReached() const {
    // One thread below next holds the condition back: with next at 1000 and counts of 1000 and
    // 998, it is not due.
    for (uint32_t i = 0; i < parallelizer->threadCount(); ++i) {
        if (!countReached(parallelizer->heuristic(i))) return false;
    }
    return true;
}

bool ThresholdCondition::hasCallbackOfType(int type) const {
    for (size_t i = 0; i < solver->callbackCount(); ++i) {
        if (solver->callbackType(i) == type) return true;
    }
    return false;
}

void SynchronizationCondition::reset() {
    period = solver->param().getLongAdvancedParam("syncIterations");
    next = period;
    // A period of 0 turns the condition off; otherwise next would stay 0 and be reached at once.
    enabled = period != 0;
}

void SynchronizationCondition::fire() {
    parallelizer->synchronizeSolutions();
    next += period;
}

bool DisplayCondition::isDue() const { return enabled && searchNow() >= next; }

void DisplayCondition::reset() {
    enabled = hasCallbackOfType(QZ_CALLBACK_DISPLAY);
    // Seconds to milliseconds: 2 gives 2000, widened first so that the product is 64-bit.
    period = int64_t{solver->param().timeBetweenDisplays()} * 1000;
    next = searchNow() + period;
}

void DisplayCondition::fire() {
    parallelizer->callCallbacks(QZ_CALLBACK_DISPLAY);
    next += period;
}

bool TimeTickCondition::isDue() const { return enabled && searchNow() >= next; }

void TimeTickCondition::reset() {
    enabled = hasCallbackOfType(QZ_CALLBACK_TIME_TICKED);
    period = int64_t{solver->param().timeBetweenTicks()} * 1000;
    next = searchNow() + period;
}

void TimeTickCondition::fire() {
    parallelizer->callCallbacks(QZ_CALLBACK_TIME_TICKED);
    next += period;
}

void IterationTickCondition::reset() {
    enabled = hasCallbackOfType(QZ_CALLBACK_ITERATION_TICKED);
    period = solver->param().iterationBetweenTicks();
    next = period;
}

void IterationTickCondition::fire() {
    parallelizer->callCallbacks(QZ_CALLBACK_ITERATION_TICKED);
    next += period;
}

}  // namespace tarvek
