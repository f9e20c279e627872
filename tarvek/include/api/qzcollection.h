// The value of a collection expression (a list decision or a list
// expression) in the solver's current solution, as a value class over the
// flat interface: it holds no copy of the values, so it always shows the
// current solution, and changes made through it change that solution.
#ifndef TARVEK_API_QZCOLLECTION_H
#define TARVEK_API_QZCOLLECTION_H

#include <string>

#include "qzapi.h"

namespace tarvek {

class QzCollection {
public:
    QzCollection() = default;
    // Checks that the solver is paused or stopped and that the expression exists.
    QzCollection(BSolver* solver, int expr) : solver_(solver), expr_(expr) {
        qz_check_paused_or_stopped(solver);
        qz_expr_check_index(solver, expr);
    }

    BSolver* solver() const { return solver_; }
    int expression() const { return expr_; }
    bool operator==(const QzCollection& other) const { return solver_ == other.solver_ && expr_ == other.expr_; }

    long long count() const { return qz_collection_count(solver_, expr_); }
    long long get(int position) const { return qz_collection_get(solver_, expr_, position); }
    // Add and clear need the solver stopped.
    void add(long long value) { qz_collection_add(solver_, expr_, value); }
    void clear() { qz_collection_clear(solver_, expr_); }
    std::string toString() const {
        const int n = qz_collection_to_string(solver_, expr_, nullptr, 0);
        if (n <= 0) return {};
        std::string text(static_cast<size_t>(n), '\0');
        qz_collection_to_string(solver_, expr_, text.data(), n);
        return text;
    }

private:
    BSolver* solver_ = nullptr;
    int expr_ = -1;
};

}  // namespace tarvek

#endif
