/*
 * Answers what fixing one binary variable implies for others, using the cliques stored per
 * literal. One query tests a single pair by looking for a clique common to both literals' lists;
 * the other walks the cliques of one literal and gathers its partners. The four collecting methods
 * are that walk with the literal, the partner's sign and the forced value chosen.
 */
#include "mip/logics/CliqueGraph.h"

#include <cfloat>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "vector/SparseVector.h"

namespace mipsolver {

double CliqueGraph::GetImpliedBound(int32_t j, bool a, bool upper, int32_t k) {
    checkVariable(j);
    checkVariable(k);
    return Guarded([&] {
        // x_j = 0 makes 1 - x_j one; a clique shared with x_k forces x_k to 0,
        // one shared with 1 - x_k forces x_k to 1.
        const CoverList& first = listOf(j, a);
        const CoverList& second = listOf(k, upper);
        bool shared = false;
        if (!first.empty() && !second.empty()) {
            sortList(j, a);
            sortList(k, upper);
            size_t p = 0;
            size_t q = 0;
            // Both lists ascend by serial, so one merge pass finds a common cover: serials {2, 5,
            // 9} and {3, 5} step past 2 and 3 and meet at 5.
            while (p < first.size() && q < second.size()) {
                if (first[p] == second[q]) {
                    shared = true;
                    break;
                }
                if (first[p]->GetSerial() < second[q]->GetSerial())
                    ++p;
                else
                    ++q;
            }
        }
        if (shared) return upper ? 0.0 : 1.0;
        return upper ? DBL_MAX : -DBL_MAX;
    });
}

// Appends to both vectors without clearing them, so the caller's earlier entries stay.
void CliqueGraph::collect(int32_t j, bool jPositive, bool partnerPositive, double value,
                          MemVector<int32_t>& indices, MemVector<double>& values) const {
    if (j < 0 || j >= GetNumVariables()) ThrowInternalError();
    Guarded([&] {
        const CoverList& list = jPositive ? GetPositiveList(j) : complementedList(j);
        if (list.empty()) return;
        // Two variables may meet in several cliques; this list lets each partner be reported once.
        IntIndexList reported(*GetEnv(), GetNumVariables(), PoolRowsAndColumns, true);
        for (const Cover* c : list) {
            if (!c) ThrowInternalError();
            const MemVector<int32_t>& members = c->GetMemberIndices();
            for (int32_t i = 0; i < c->GetNumMembers(); ++i) {
                const int32_t k = members[i];
                if (k == j || c->IsPositive(i) != partnerPositive || reported.PositionOf(k) >= 0) continue;
                indices.push_back(k);
                values.push_back(value);
                reported.Add(k);
            }
        }
        reported.Free();
    });
}

void CliqueGraph::CollectZeroImpliesZero(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const {
    collect(j, false, true, 0.0, indices, values);
}

void CliqueGraph::CollectZeroImpliesOne(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const {
    // With x_j = 0 the literal 1 - x_j is one, so a partner 1 - x_k must be 0 and x_k is 1.
    collect(j, false, false, 1.0, indices, values);
}

void CliqueGraph::CollectOneImpliesZero(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const {
    collect(j, true, true, 0.0, indices, values);
}

void CliqueGraph::CollectOneImpliesOne(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const {
    collect(j, true, false, 1.0, indices, values);
}

}  // namespace mipsolver
