// The inconsistency core of a model, as a value class over the flat
// interface: the expressions that together make the model infeasible.
#ifndef TARVEK_API_QZINCONSISTENCY_H
#define TARVEK_API_QZINCONSISTENCY_H

#include <string>

#include "qzapi.h"
#include "qzexpression.h"

namespace tarvek {

// Reads the core that the last computation left in the solver; it holds no
// values of its own. Errors arrive through the exception callback.
class QzInconsistency {
public:
    QzInconsistency() = default;
    // Checks that the solver is not running.
    explicit QzInconsistency(BSolver* solver) : solver_(solver) { qz_check_not_running(solver); }

    // Computes a new core of the closed model (state Stopped) and returns its view.
    static QzInconsistency compute(BSolver* solver) {
        qz_compute_inconsistency(solver);
        return QzInconsistency(solver);
    }

    int getNbCauses() const { return qz_nb_causes(solver_); }
    QzExpression getCause(int position) const { return QzExpression(solver_, qz_cause(solver_, position)); }
    std::string toString() const {
        const int n = qz_inconsistency_to_string(solver_, nullptr, 0);
        if (n <= 0) return {};
        std::string text(static_cast<size_t>(n), '\0');
        qz_inconsistency_to_string(solver_, text.data(), n);
        return text;
    }

private:
    BSolver* solver_ = nullptr;
};

}  // namespace tarvek

#endif
