#pragma once

#include <cstdint>

#include "mip/logics/CoverGraph.h"

namespace mipsolver {

// The cliques of one problem: covers of capacity 1 (taking a variable fixed at
// a literal of 1 out of a clique can leave capacity 0), stored like every
// cover. A literal at 1 forces every other literal of each clique holding it
// to 0, which the queries below report; they do not read the capacity.
class CliqueGraph : public CoverGraph {
public:
    using CoverGraph::CoverGraph;

    // Stores a built clique as CoverGraph::AddCover does.
    bool AddClique(const Cover& clique) { return AddCover(clique); }

    // The bound of x_k implied by x_j = a through a clique holding both
    // literals: 0 for the upper bound when a clique holds x_k, 1 for the lower
    // bound when one holds 1 - x_k; otherwise +DBL_MAX (upper) or -DBL_MAX
    // (lower). Sorts the two lists it merges.
    double GetImpliedBound(int32_t j, bool a, bool upper, int32_t k);

    // Append (k, value) once per variable k that the fixing of x_j forces
    // (k != j, variables already in the outputs not looked at): x_j = 0 or
    // x_j = 1 forcing x_k to 0 (a positive partner) or to 1 (a complemented
    // one). The lists are read in their current order.
    void CollectZeroImpliesZero(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const;
    void CollectZeroImpliesOne(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const;
    void CollectOneImpliesZero(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const;
    void CollectOneImpliesOne(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values) const;

private:
    // The collectors' walk: j's list of the literal made 1, partners of the
    // given sign, reported with the value.
    void collect(int32_t j, bool jPositive, bool partnerPositive, double value, MemVector<int32_t>& indices,
                 MemVector<double>& values) const;
};

}  // namespace mipsolver
