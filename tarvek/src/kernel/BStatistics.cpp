/*
 * Answers every query on the search counters by reading the phases at the moment of the call;
 * nothing is cached, so queries may come in any order. The raw counts go through one helper that
 * reads a single phase or adds up all of them. The rejected count and the percentages are derived
 * from those getters, and the two text methods are built on top of both. A phase index is used
 * unchecked as a subscript.
 */
#include "kernel/BStatistics.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace tarvek {

namespace {

double percent(int64_t count, int64_t moves) {
    // Before the first move the division would be 0 / 0 and the text would show NaN.
    if (moves == 0) return 0.0;
    return static_cast<double>(count) * 100.0 / static_cast<double>(moves);
}

// Rounds up to one decimal, so that any share above 0 shows as at least 0.1.
double ceilToTenth(double value) {
    // For example 12.34 becomes ceil(123.4) / 10 = 12.4, and 0 stays 0.
    return std::ceil(value * 10.0) / 10.0;
}

}  // namespace

int64_t BStatistics::sum(int32_t phase, int64_t BPhase::*counter) const {
    if (phase != kAllPhases) return (*phases_[phase]).*counter;
    // Added as unsigned, because overflow of a signed sum is undefined behaviour while an unsigned
    // one wraps.
    uint64_t total = 0;
    for (const auto& p : phases_) total += static_cast<uint64_t>((*p).*counter);
    return static_cast<int64_t>(total);
}

int32_t BStatistics::getRunningTime(int32_t phase) const {
    if (phase != kAllPhases) return phases_[phase]->runningTime;
    uint32_t total = 0;
    for (const auto& p : phases_) total += static_cast<uint32_t>(p->runningTime);
    return static_cast<int32_t>(total);
}

int64_t BStatistics::getNbIterations(int32_t phase) const {
    return sum(phase, &BPhase::nbIterations);
}

int64_t BStatistics::getNbMoves(int32_t phase) const {
    return sum(phase, &BPhase::nbMoves);
}

int64_t BStatistics::getNbAcceptedMoves(int32_t phase) const {
    return sum(phase, &BPhase::nbAcceptedMoves);
}

int64_t BStatistics::getNbImprovingMoves(int32_t phase) const {
    return sum(phase, &BPhase::nbImprovingMoves);
}

int64_t BStatistics::getNbRejectedMoves(int32_t phase) const {
    // With 10 moves of which 4 were accepted this gives 6. The subtraction is unsigned so that
    // totals that have wrapped still give the right difference modulo 2^64.
    return static_cast<int64_t>(static_cast<uint64_t>(getNbMoves(phase)) -
                                static_cast<uint64_t>(getNbAcceptedMoves(phase)));
}

int64_t BStatistics::getNbInfeasibleMoves(int32_t phase) const {
    return sum(phase, &BPhase::nbInfeasibleMoves);
}

double BStatistics::getPercentAcceptedMoves(int32_t phase) const {
    return percent(getNbAcceptedMoves(phase), getNbMoves(phase));
}

double BStatistics::getPercentImprovingMoves(int32_t phase) const {
    return percent(getNbImprovingMoves(phase), getNbMoves(phase));
}

double BStatistics::getPercentRejectedMoves(int32_t phase) const {
    return percent(getNbRejectedMoves(phase), getNbMoves(phase));
}

double BStatistics::getPercentInfeasibleMoves(int32_t phase) const {
    return percent(getNbInfeasibleMoves(phase), getNbMoves(phase));
}

std::string BStatistics::toString(int32_t phase) const {
    std::ostringstream out;
    out << "running time = " << getRunningTime(phase) << " sec"
        << ", nb iterations = " << getNbIterations(phase)
        << ", nb moves = " << getNbMoves(phase) << '\n';
    out << "accepted = " << getNbAcceptedMoves(phase) << " (" << getPercentAcceptedMoves(phase) << "%)"
        << ", improving = " << getNbImprovingMoves(phase) << " (" << getPercentImprovingMoves(phase)
        << "%)" << '\n';
    out << "rejected = " << getNbRejectedMoves(phase) << " (" << getPercentRejectedMoves(phase) << "%)"
        << ", infeasible = " << getNbInfeasibleMoves(phase) << " ("
        << getPercentInfeasibleMoves(phase) << "%)" << '\n';
    return out.str();
}

std::string BStatistics::getInfo(int32_t phase) const {
    const double accepted = ceilToTenth(getPercentAcceptedMoves(phase));
    const double infeasible = ceilToTenth(getPercentInfeasibleMoves(phase));
    std::ostringstream out;
    out << "mov = " << std::setw(7) << getNbMoves(phase) << ", ";
    // Set only now, but the move count already written is an integer and would not change.
    out << std::fixed << std::setprecision(1);
    // After rounding up, the smallest share above 0 is exactly 0.1, so 0%, 0.04% and 0.1% all take
    // the "<" text, while 0.11% prints as 0.2%.
    if (infeasible > 0.1) {
        out << "inf = " << std::setw(5) << infeasible << "%, ";
    } else {
        out << "inf  <  0.1%, ";
    }
    if (accepted > 0.1) {
        out << "acc = " << std::setw(5) << accepted << "%, ";
    } else {
        out << "acc  <  0.1%, ";
    }
    out << "imp = " << std::setw(6) << getNbImprovingMoves(phase);
    return out.str();
}

}  // namespace tarvek
