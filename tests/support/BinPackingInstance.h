#pragma once

// A generated bin packing with a known feasible packing, for the solve test
// and the benchmark of the constraint-guided moves: every bin's capacity is
// cut into pieces at random points, the pieces become the items and are
// shrunk to a fill of 90 %, so that putting each item back into the bin it
// was cut from fits. The model through the flat interface: one boolean per
// item and bin, every item in exactly one bin, every bin within capacity.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "api/qzapi.h"

namespace tarvek::testing {

struct BinPackingInstance {
    int bins = 0;
    long long capacity = 0;
    std::vector<long long> weights;
    // The bin each item was cut from.
    std::vector<int> origin;

    static BinPackingInstance generate(uint32_t seed, int bins = 40, long long capacity = 100, int piecesPerBin = 3,
                                       double fill = 0.9) {
        BinPackingInstance p;
        p.bins = bins;
        p.capacity = capacity;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int b = 0; b < bins; ++b) {
            std::vector<long long> cuts = {0, capacity};
            while (static_cast<int>(cuts.size()) < piecesPerBin + 1) {
                const long long c = 1 + static_cast<long long>(next() % static_cast<uint32_t>(capacity - 1));
                if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
            }
            std::sort(cuts.begin(), cuts.end());
            for (int k = 0; k < piecesPerBin; ++k) {
                const auto shrunk = static_cast<long long>(fill * static_cast<double>(cuts[k + 1] - cuts[k]));
                p.weights.push_back(std::max<long long>(1, shrunk));
                p.origin.push_back(b);
            }
        }
        return p;
    }

    int items() const { return static_cast<int>(weights.size()); }

    // Builds the model in an open solver and returns x[item][bin]; the
    // objective keeps item 0 out of bin 0 (reached by any feasible packing
    // that does, so a solve ends at the first such packing).
    std::vector<std::vector<int>> build(BSolver* s) const {
        auto make = [s](QzOperator op) { return qz_create_expression(s, op); };
        std::vector<std::vector<int>> x(static_cast<size_t>(items()), std::vector<int>(static_cast<size_t>(bins)));
        std::vector<int> load(static_cast<size_t>(bins));
        for (int b = 0; b < bins; ++b) load[b] = make(QZ_OP_SUM);
        for (int i = 0; i < items(); ++i) {
            const int once = make(QZ_OP_SUM);
            for (int b = 0; b < bins; ++b) {
                x[i][b] = make(QZ_OP_BOOL);
                qz_expr_add_operand(s, once, x[i][b]);
                const int term = make(QZ_OP_PROD);
                qz_expr_add_operand(s, term, qz_create_int_constant(s, weights[i]));
                qz_expr_add_operand(s, term, x[i][b]);
                qz_expr_add_operand(s, load[b], term);
            }
            const int eq = make(QZ_OP_EQ);
            qz_expr_add_operand(s, eq, once);
            qz_expr_add_operand(s, eq, qz_create_int_constant(s, 1));
            qz_add_constraint(s, eq);
        }
        for (int b = 0; b < bins; ++b) {
            const int leq = make(QZ_OP_LEQ);
            qz_expr_add_operand(s, leq, load[b]);
            qz_expr_add_operand(s, leq, qz_create_int_constant(s, capacity));
            qz_add_constraint(s, leq);
        }
        qz_add_objective(s, x[0][0], QZ_OBJECTIVE_MINIMIZE);
        return x;
    }
};

}  // namespace tarvek::testing
