// Cover detection from the rows: cardinality rows.
#include <cmath>

#include "UnitRowScan.h"
#include "memmanager/MemPools.h"
#include "mip/logics/CoverGraph.h"
#include "model/Env.h"

namespace mipsolver {

namespace {

// Rounding slack when a side is rounded to an integral capacity.
constexpr double kRoundingSlack = 1e-6;

template <class T>
MemVector<T> workVector(Env* env) {
    return MemVector<T>(MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers));
}

}  // namespace

int64_t CoverGraph::FindCoversFromRows(Env* env, CoverGraph& graph, int32_t m, int32_t /*n*/,
                                       const RowColData& rows, const RowColData& columns,
                                       const Matrix& /*columnMatrix*/, const Matrix& rowMatrix, double tol,
                                       const MipSolution* /*debugSolution*/) {
    return Guarded([&] {
        Cover cover(env, graph.GetNumVariables());
        MemVector<int32_t> members = workVector<int32_t>(env);
        MemVector<int32_t> flags = workVector<int32_t>(env);
        detail::UnitRow row;
        int64_t stored = 0;
        for (int32_t i = 0; i < m; ++i) {
            if (!detail::ScanUnitRow(i, m, rows, columns, rowMatrix, tol, members, flags, row)) continue;
            const auto t = static_cast<int32_t>(members.size());
            if (t <= 1) continue;
            // A capacity of 1 is a clique's (left to clique detection); one of
            // t or more says nothing.
            const auto store = [&](double k) {
                if (std::fabs(k - 1.0) < tol || !(k >= 2.0 && k < t)) return;
                cover.Clear();
                cover.SetMembers(t, members.data(), flags.data(), static_cast<int32_t>(k), i);
                if (graph.AddCover(cover)) ++stored;
            };
            // The positive-coefficient literals plus the complemented
            // negative ones number at most neg + floor(U); the lower side is
            // the same on the row times -1.
            if (row.hasUpper) store(row.negatives + std::floor(row.upper + kRoundingSlack));
            if (row.hasLower) {
                detail::InvertFlags(flags);
                store(row.positives + std::floor(kRoundingSlack - row.lower));
            }
        }
        return stored;
    });
}

int32_t CoverGraph::ExtendCoversFromRows(Env* /*env*/, CoverGraph& /*graph*/, int32_t /*m*/, int32_t /*n*/,
                                         const RowColData& /*rows*/, const RowColData& /*columns*/,
                                         const Matrix& /*columnMatrix*/, const Matrix& /*rowMatrix*/,
                                         double /*tol*/, double /*primalTol*/,
                                         const MipSolution* /*debugSolution*/) {
    // The knapsack rows' minimal covers of three to five items are not asked
    // for, so the step stores nothing. Should the request be enabled, each
    // side's capacity must take the fixed part F off before rounding, as the
    // clique extension does: C = floor(U - F + 1e-6) + N on the upper side,
    // P - ceil(L - F - 1e-6) on the lower one.
    return 0;
}

}  // namespace mipsolver
