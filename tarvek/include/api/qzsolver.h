// A solver owned by a C++ object: created with it, deleted with it, and the
// entry to the other classes of the interface.
#ifndef TARVEK_API_QZSOLVER_H
#define TARVEK_API_QZSOLVER_H

#include <string>

#include "qzapi.h"
#include "qzexception.h"
#include "qzinconsistency.h"
#include "qzmodel.h"
#include "qzparam.h"
#include "qzphase.h"
#include "qzsolution.h"
#include "qzstatistics.h"

namespace tarvek {

class QzSolver {
public:
    QzSolver() : solver_(qz_create_solver()) {}
    ~QzSolver() { qz_delete_solver(solver_); }
    QzSolver(const QzSolver&) = delete;
    QzSolver& operator=(const QzSolver&) = delete;

    BSolver* handle() const { return solver_; }
    QzModel getModel() const { return QzModel(solver_); }
    QzParam getParam() const { return QzParam(solver_); }
    QzStatistics getStatistics() const { return QzStatistics(solver_); }
    // The current solution: the solver must be paused or stopped.
    QzSolution getSolution() const { return QzSolution(solver_); }
    QzPhase createPhase() { return QzPhase(solver_, qz_add_phase(solver_)); }
    QzPhase getPhase(int index) const { return QzPhase(solver_, index); }
    int getNbPhases() const { return qz_nb_phases(solver_); }
    QzState getState() const { return qz_get_state(solver_); }
    // The status of the current solution (Paused or Stopped). A solver that
    // has none throws instead, also when the exception callback returns: the
    // flat function's answer on refusal, 0, would read INCONSISTENT.
    QzSolutionStatus getSolutionStatus() const {
        const QzSolutionStatus status = qz_get_solution_status(solver_);
        if (status == QZ_STATUS_INCONSISTENT && !qz_check_paused_or_stopped(solver_)) {
            throw QzException(QZ_ERROR_API, __FILE__, __LINE__, "tarvek::QzSolver::getSolutionStatus",
                              "This method is only allowed in states Paused or Stopped (the model must be closed "
                              "and the solver must be paused or stopped).");
        }
        return status;
    }

    void solve() { qz_solve(solver_); }
    // Computes an inconsistency core of the closed model.
    QzInconsistency computeInconsistency() { return QzInconsistency::compute(solver_); }
    QzInconsistency getInconsistency() const { return QzInconsistency(solver_); }
    // From any thread, also from a callback.
    void stop() { qz_stop(solver_); }
    void addCallback(QzCallbackType type, QzSolverCallback callback, void* userData) {
        qz_add_callback(solver_, type, callback, userData);
    }
    bool removeCallback(QzCallbackType type, QzSolverCallback callback, void* userData) {
        return qz_remove_callback_2(solver_, type, callback, userData);
    }
    std::string toString() const {
        const int n = qz_solver_to_string(solver_, nullptr, 0);
        if (n <= 0) return {};
        std::string text(static_cast<size_t>(n), '\0');
        qz_solver_to_string(solver_, text.data(), n);
        return text;
    }

private:
    BSolver* solver_;
};

}  // namespace tarvek

#endif
