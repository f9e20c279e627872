// The statistics of a solve, as a value class over the flat interface. Each
// query takes a phase index, or -1 for all phases together.
#ifndef TARVEK_API_QZSTATISTICS_H
#define TARVEK_API_QZSTATISTICS_H

#include <string>

#include "qzapi.h"

namespace tarvek {

// Asks the solver for each figure at the time of the call and caches nothing, so two queries in a
// row are separate reads and not one snapshot. The phase argument goes on to the flat function
// unchecked. The two text methods first ask for a length and then for the characters.
class QzStatistics {
public:
    QzStatistics() = default;
    explicit QzStatistics(BSolver* solver) : solver_(solver) {}

    int getRunningTime(int phase = -1) const { return qz_stats_get_running_time(solver_, phase); }
    long long getNbIterations(int phase = -1) const { return qz_stats_get_nb_iterations(solver_, phase); }
    long long getNbMoves(int phase = -1) const { return qz_stats_get_nb_moves(solver_, phase); }
    long long getNbAcceptedMoves(int phase = -1) const { return qz_stats_get_nb_accepted_moves(solver_, phase); }
    long long getNbImprovingMoves(int phase = -1) const { return qz_stats_get_nb_improving_moves(solver_, phase); }
    long long getNbRejectedMoves(int phase = -1) const { return qz_stats_get_nb_rejected_moves(solver_, phase); }
    long long getNbInfeasibleMoves(int phase = -1) const { return qz_stats_get_nb_infeasible_moves(solver_, phase); }
    std::string toString(int phase = -1) const {
        const int n = qz_stats_to_string(solver_, phase, nullptr, 0);
        if (n <= 0) return {};
        // The same n sizes this string and is given as the limit of the second call, so the two
        // must stay equal.
        std::string text(static_cast<size_t>(n), '\0');
        qz_stats_to_string(solver_, phase, text.data(), n);
        return text;
    }
    // Both steps must use qz_stats_info: a length taken from qz_stats_to_string need not fit this
    // text.
    std::string getInfo(int phase = -1) const {
        const int n = qz_stats_info(solver_, phase, nullptr, 0);
        if (n <= 0) return {};
        std::string text(static_cast<size_t>(n), '\0');
        qz_stats_info(solver_, phase, text.data(), n);
        return text;
    }

private:
    BSolver* solver_ = nullptr;
};

}  // namespace tarvek

#endif
