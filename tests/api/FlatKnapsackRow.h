#pragma once

// A random knapsack row (RandomKnapsackRow.h) built through the flat
// interface, closed, and solved on one thread under an iteration limit.

#include <cmath>
#include <initializer_list>
#include <vector>

#include "RandomKnapsackRow.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"

namespace tarvek::test {

// The model of a row through the flat interface: per item its decisions
// (the quantity, and the switch of a product) and its amount expression.
struct FlatKnapsackRow {
    BSolver* s = qz_create_solver();
    std::vector<int> quantity;
    std::vector<int> switchOf;
    std::vector<int> amount;
    int objective = -1;

    explicit FlatKnapsackRow(const RandomKnapsackRow& r) {
        qz_set_verbosity(s, 0);
        const auto ic = [&](long long v) { return qz_create_int_constant(s, v); };
        const auto make = [&](QzOperator op, std::initializer_list<int> operands) {
            const int e = qz_create_expression(s, op);
            for (int o : operands) qz_expr_add_operand(s, e, o);
            return e;
        };
        const int load = make(QZ_OP_SUM, {});
        objective = make(QZ_OP_SUM, {});
        for (const RandomKnapsackRow::Item& it : r.items) {
            int q = -1;
            int b = -1;
            int a = -1;
            if (it.kind == RandomKnapsackRow::Kind::Bool) {
                a = q = make(QZ_OP_BOOL, {});
            } else {
                q = make(QZ_OP_INT, {ic(it.lo), ic(it.hi)});
                a = q;
                if (it.kind == RandomKnapsackRow::Kind::Product) {
                    b = make(QZ_OP_BOOL, {});
                    a = make(QZ_OP_PROD, {b, q});
                }
            }
            quantity.push_back(q);
            switchOf.push_back(b);
            amount.push_back(a);
            const int w = r.doubleWeights ? qz_create_double_constant(s, it.weight)
                                          : ic(static_cast<long long>(it.weight));
            qz_expr_add_operand(s, load, make(QZ_OP_PROD, {w, a}));
            qz_expr_add_operand(s, objective, make(QZ_OP_PROD, {ic(it.value), a}));
        }
        if (r.sense == RandomKnapsackRow::Sense::Eq) {
            qz_add_constraint(s, make(QZ_OP_EQ, {load, qz_create_double_constant(s, r.lower)}));
        } else {
            if (std::isfinite(r.upper)) qz_add_constraint(s, make(QZ_OP_LEQ, {load, qz_create_double_constant(s, r.upper)}));
            if (std::isfinite(r.lower)) qz_add_constraint(s, make(QZ_OP_GEQ, {load, qz_create_double_constant(s, r.lower)}));
        }
        qz_add_objective(s, objective, r.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
    }
    ~FlatKnapsackRow() { qz_delete_solver(s); }
    FlatKnapsackRow(const FlatKnapsackRow&) = delete;
    FlatKnapsackRow& operator=(const FlatKnapsackRow&) = delete;

    bool isKnapsack() const {
        const TransformedModel& k = *s->model().transformedModel();
        return k.intKnapsacks.size() + k.doubleKnapsacks.size() == 1;
    }
    // Gives the decisions the values of the amounts a.
    void start(const std::vector<long long>& a) {
        for (size_t i = 0; i < a.size(); ++i) {
            if (switchOf[i] == -1) {
                qz_expr_set_int_value(s, quantity[i], a[i]);
                continue;
            }
            qz_expr_set_int_value(s, switchOf[i], a[i] != 0 ? 1 : 0);
            if (a[i] != 0) qz_expr_set_int_value(s, quantity[i], a[i]);
        }
    }
    // The amounts of the solution the solve returned.
    std::vector<long long> amounts() {
        std::vector<long long> a;
        for (int e : amount) a.push_back(qz_expr_get_int_value(s, e));
        return a;
    }
    // One thread, a fixed seed, an iteration limit; with "global" the MIP
    // task's proof ends the phase long before the limit, and the time limit
    // only guards against a hang.
    void solve(bool global, long long iterations, int seed) {
        qz_set_advanced_param(s, "global", global ? 1 : 0);
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, seed);
        if (qz_nb_phases(s) == 0) qz_add_phase(s);
        qz_phase_set_iteration_limit(s, 0, iterations);
        qz_phase_set_time_limit(s, 0, 60);
        qz_solve(s);
    }
};

}  // namespace tarvek::test
