// Clique detection from the rows: set-packing rows and knapsack rows.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "UnitRowScan.h"
#include "memmanager/MemPools.h"
#include "mip/logics/CliqueGraph.h"
#include "model/Env.h"
#include "numeric/Numeric.h"
#include "smartptr/SmartPtr.h"
#include "vector/StableSort.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/cliquegraph";
// Rounding slack when a bound is rounded to the integral capacity of a row
// with integral weights.
constexpr double kRoundingSlack = 1e-6;

template <class T>
MemVector<T> workVector(Env* env) {
    return MemVector<T>(MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers));
}

}  // namespace

int64_t CliqueGraph::FindCliquesFromRows(Env* env, CliqueGraph& graph, int32_t m, int32_t /*n*/,
                                         const RowColData& rows, const RowColData& columns,
                                         const Matrix& /*columnMatrix*/, const Matrix& rowMatrix, double tol) {
    return Guarded([&] {
        Clique clique(env, graph.GetNumVariables());
        MemVector<int32_t> members = workVector<int32_t>(env);
        MemVector<int32_t> flags = workVector<int32_t>(env);
        detail::UnitRow row;
        int64_t stored = 0;
        for (int32_t i = 0; i < m; ++i) {
            if (!detail::ScanUnitRow(i, m, rows, columns, rowMatrix, tol, members, flags, row)) continue;
            const auto t = static_cast<int32_t>(members.size());
            if (t <= 1) continue;
            // The literals (complemented for a negative coefficient) number at
            // most neg + floor(U) on the upper side; the lower side is the
            // same on the row times -1.
            const bool lowerQualifies =
                row.hasLower && std::fabs(row.positives + std::floor(kRoundingSlack - row.lower) - 1.0) < tol;
            const bool upperQualifies =
                row.hasUpper && std::fabs(row.negatives + std::floor(row.upper + kRoundingSlack) - 1.0) < tol;
            if (lowerQualifies)
                detail::InvertFlags(flags);
            else if (!upperQualifies)
                continue;
            clique.Clear();
            clique.SetMembers(t, members.data(), flags.data(), i);
            if (graph.AddClique(clique)) ++stored;
        }
        return stored;
    });
}

int64_t CliqueGraph::ExtendCliquesFromRows(Env* env, CliqueGraph& graph, int32_t m, int32_t n,
                                           const RowColData& rows, const RowColData& columns,
                                           const Matrix& /*columnMatrix*/, const Matrix& rowMatrix, double tol,
                                           double ftol) {
    if (env->GetMemory()->GetDimension(PoolColumns) < static_cast<uint64_t>(n)) ThrowInternalError();
    return Guarded([&] {
        const uint8_t* rowKeys = rows.GetBoundKeys();
        const double* rowLowers = rows.GetLowerBounds();
        const double* rowUppers = rows.GetUpperBounds();
        const uint8_t* types = columns.GetTypes();
        const uint8_t* keys = columns.GetBoundKeys();
        const double* lowers = columns.GetLowerBounds();
        const double* uppers = columns.GetUpperBounds();
        const uint64_t dimension = env->GetMemory()->GetDimension(PoolColumns);
        // Items: encoded index j + 1 (the literal x_j takes the weight) or
        // -(j + 1) (1 - x_j does), and the weight |a|.
        SmartPtr<IdxPair<double>> itemArray(*env, PoolColumns, kFile, __LINE__);
        SmartPtr<IdxPair<double>> sortArray(*env, PoolColumns, kFile, __LINE__);
        SmartPtr<int32_t> memberArray(*env, PoolColumns, kFile, __LINE__);
        SmartPtr<int32_t> flagArray(*env, PoolColumns, kFile, __LINE__);
        IdxPair<double>* items = itemArray.Get();
        int32_t* members = memberArray.Get();
        int32_t* flags = flagArray.Get();
        Clique clique(env, graph.GetNumVariables());
        int64_t stored = 0;

        // Stores the clique of items [from, to) plus the item extra (-1: none).
        const auto store = [&](int32_t from, int32_t to, int32_t extra, int32_t row) {
            int32_t count = 0;
            const auto add = [&](const IdxPair<double>& item) {
                members[count] = m + std::abs(item.index) - 1;
                flags[count] = item.index > 0 ? 1 : -1;
                ++count;
            };
            if (extra >= 0) add(items[extra]);
            for (int32_t k = from; k < to; ++k) add(items[k]);
            clique.Clear();
            clique.SetMembers(count, members, flags, row);
            if (graph.AddClique(clique)) ++stored;
        };

        // The cliques of one side: the items (literals as encoded) and the
        // capacity C of the knapsack they form.
        const auto side = [&](int32_t k, double capacity, double lightest, int32_t row) {
            if (capacity - tol <= lightest) {
                // No two items fit together.
                store(0, k, -1, row);
                return;
            }
            // By weight, lightest first; equal weights keep their order.
            StableSortByValue(items, k, sortArray.Get());
            const double limit = capacity + ftol;
            int32_t pos = -1;
            for (int32_t b = 0; b + 1 < k; ++b) {
                if (items[b].value + items[k - 1].value > limit) {
                    pos = b;
                    break;
                }
            }
            if (pos < 0) return;
            int32_t second = pos + 1;
            while (items[second].value + items[pos].value <= limit) ++second;
            // The base, items second .. k - 1, conflict with each other and
            // with item p; each further clique swaps in the next light item
            // and grows the base by the items that conflict with it.
            for (int32_t p = pos;;) {
                store(second, k, p, row);
                if (++p == second) break;
                while (second > p + 1 && items[p].value + items[second - 1].value > limit) --second;
            }
        };

        for (int32_t i = 0; i < m; ++i) {
            const uint8_t rowKey = rowKeys[i];
            const int64_t start = rowMatrix.GetBegins()[i];
            const int32_t length = rowMatrix.GetLengths()[i];
            if (length <= 1 || rowKey == VnlBndFr) continue;
            if (static_cast<uint64_t>(length) > dimension) ThrowInternalError();
            const int32_t* index = rowMatrix.GetIndices() + start;
            const double* value = rowMatrix.GetValues() + start;
            bool hasLower = HasLowerBound(rowKey);
            bool hasUpper = HasUpperBound(rowKey);
            double lower = hasLower ? rowLowers[i] : 0;
            double upper = hasUpper ? rowUppers[i] : 0;
            double fixed = 0, positiveSum = 0, negativeSum = 0, lightest = DBL_MAX;
            bool integral = true;
            int32_t k = 0;
            for (int32_t e = 0; e < length; ++e) {
                const int32_t c = index[e];
                const double a = value[e];
                const uint8_t key = keys[c];
                if (key == VnlBndFx) {
                    fixed += a * lowers[c];
                    continue;
                }
                const double w = std::fabs(a);
                if (w <= tol) continue;
                if (types[c] == VnlVarTypeBin) {
                    items[k++] = {a > 0 ? c + 1 : -(c + 1), w};
                    if (a > 0)
                        positiveSum += a;
                    else
                        negativeSum += w;
                    integral = integral && isIntegral(w, tol);
                    lightest = std::min(lightest, w);
                    continue;
                }
                const bool finiteLower = HasLowerBound(key);
                const bool finiteUpper = HasUpperBound(key);
                if (a > 0) {
                    if (hasUpper) {
                        if (finiteLower)
                            upper -= a * lowers[c];
                        else
                            hasUpper = false;
                    }
                    if (hasLower) {
                        if (finiteUpper)
                            lower -= a * uppers[c];
                        else
                            hasLower = false;
                    }
                } else {
                    if (hasLower) {
                        if (finiteLower)
                            lower -= a * lowers[c];
                        else
                            hasLower = false;
                    }
                    if (hasUpper) {
                        if (finiteUpper)
                            upper -= a * uppers[c];
                        else
                            hasUpper = false;
                    }
                }
            }
            if (k < 2 || (!hasLower && !hasUpper)) continue;
            // The fixed part is taken off the side before an integral row's
            // bound is rounded: rounding first and subtracting a fractional
            // fixed part after would leave a capacity too small.
            if (hasUpper) {
                const double room = upper - fixed;
                const double capacity = (integral ? std::floor(room + kRoundingSlack) : room) + negativeSum;
                side(k, capacity, lightest, i);
            }
            if (hasLower) {
                // The row times -1: every literal complemented.
                for (int32_t e = 0; e < k; ++e) items[e].index = -items[e].index;
                const double need = lower - fixed;
                const double capacity = positiveSum - (integral ? std::ceil(need - kRoundingSlack) : need);
                side(k, capacity, lightest, i);
            }
        }
        return stored;
    });
}

}  // namespace mipsolver
