#pragma once

#include <cstdint>

#include "mip/logics/CoverGraph.h"

namespace mipsolver {

class Matrix;
class RowColData;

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

    // Stores one clique per set-packing row: after scaling by the first
    // usable binary coefficient, every binary entry of magnitude 1 is a
    // member, every other entry moves into the row's sides by its worst case,
    // and a side leaves room for exactly one literal (the lower side wins
    // when both do). Free rows are skipped. Returns the number of cliques
    // the graph stored or tightened.
    static int64_t FindCliquesFromRows(Env* env, CliqueGraph& graph, int32_t m, int32_t n, const RowColData& rows,
                                       const RowColData& columns, const Matrix& columnMatrix,
                                       const Matrix& rowMatrix, double tol);
    // Reads each row's binary entries as knapsack items of weight |a| (the
    // literal that takes the weight is x for a positive coefficient, 1 - x for
    // a negative one, complemented again on the lower side) and stores the
    // cliques of items no two of which fit together: the whole row when the
    // lightest item fills the capacity, otherwise a chain around the heaviest
    // items (two weights conflict when they exceed the capacity by more than
    // ftol). The item array comes from env's pools (Exc 33 when its column
    // dimension is below n). Returns the number of cliques stored or
    // tightened.
    static int64_t ExtendCliquesFromRows(Env* env, CliqueGraph& graph, int32_t m, int32_t n,
                                         const RowColData& rows, const RowColData& columns,
                                         const Matrix& columnMatrix, const Matrix& rowMatrix, double tol,
                                         double ftol);

private:
    // The collectors' walk: j's list of the literal made 1, partners of the
    // given sign, reported with the value.
    void collect(int32_t j, bool jPositive, bool partnerPositive, double value, MemVector<int32_t>& indices,
                 MemVector<double>& values) const;
};

}  // namespace mipsolver
