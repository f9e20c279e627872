// A phase of the solve, as a value class over the flat interface.
#ifndef TARVEK_API_QZPHASE_H
#define TARVEK_API_QZPHASE_H

#include <string>

#include "qzapi.h"

namespace tarvek {

// Names one phase by solver handle and index and passes both with every call, so the limits, the
// objective and the enabled flag live in the solver and copies of the object address the same
// phase.
class QzPhase {
public:
    // Stands for no phase: a null solver with index -1, and without the existence check of the
    // other constructor.
    QzPhase() = default;
    // Checks that the phase exists.
    QzPhase(BSolver* solver, int index) : solver_(solver), index_(index) { qz_phase_check_index(solver, index); }

    int index() const { return index_; }
    void setOptimizedObjective(int objective) { qz_phase_set_optimized_objective(solver_, index_, objective); }
    int getOptimizedObjective() const { return qz_phase_get_optimized_objective(solver_, index_); }
    void setTimeLimit(int seconds) { qz_phase_set_time_limit(solver_, index_, seconds); }
    int getTimeLimit() const { return qz_phase_get_time_limit(solver_, index_); }
    void setIterationLimit(long long limit) { qz_phase_set_iteration_limit(solver_, index_, limit); }
    long long getIterationLimit() const { return qz_phase_get_iteration_limit(solver_, index_); }
    void setEnabled(bool enabled) { qz_phase_set_enabled(solver_, index_, enabled); }
    bool isEnabled() const { return qz_phase_is_enabled(solver_, index_); }
    std::string toString() const {
        const int n = qz_phase_to_string(solver_, index_, nullptr, 0);
        if (n <= 0) return {};
        // Sized without room for a terminator: a length of 12 gives 12 characters, and std::string
        // keeps its own null after them.
        std::string text(static_cast<size_t>(n), '\0');
        qz_phase_to_string(solver_, index_, text.data(), n);
        return text;
    }

private:
    BSolver* solver_ = nullptr;
    int index_ = -1;
};

}  // namespace tarvek

#endif
