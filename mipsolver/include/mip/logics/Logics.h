#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/ImplicationTable.h"
#include "mip/logics/VariableBoundsTable.h"

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class RowColData;

// What the MIP solver knows about the logical relations between the variables
// of one problem of m rows and n columns (variables 0 .. m-1 are the rows'
// slacks, m .. m+n-1 the columns): implications between binaries (forward
// tables filed under the implying variable, backward tables under the
// implied one), variable bounds x >= a*y + b and x <= a*y + b (forward under
// x, backward under y), cliques and covers over binary literals. Side 0 is a
// lower bound, side 1 an upper bound throughout.
//
// Presolve, the MIP driver, the branch-and-cut driver and every tree worker
// own stores; content moves between stores only by Merge. A store keeps its
// backward entries in step with the forward ones, takes a fixed or removed
// variable out of every table through the backward lists (never by a scan),
// and is used by one thread at a time.
class Logics {
public:
    Logics(Env* env, int32_t numRows, int32_t numColumns);
    Logics(const Logics&) = delete;
    Logics& operator=(const Logics&) = delete;

    Env* GetEnv() const { return env_; }
    int32_t GetNumVariables() const { return numVariables_; }
    int32_t GetNumRows() const { return numRows_; }
    int32_t GetNumColumns() const { return numColumns_; }

    // Every table and both graphs emptied; the dimensions stay.
    void Clear();

    CliqueGraph& GetCliqueGraph() { return cliqueGraph_; }
    const CliqueGraph& GetCliqueGraph() const { return cliqueGraph_; }
    CoverGraph& GetCoverGraph() { return coverGraph_; }
    const CoverGraph& GetCoverGraph() const { return coverGraph_; }
    // The implication tables of an implying value (0 or 1): forward (list of
    // a holds what x_a = v implies) and backward (list of b holds the a).
    const ImplicationTable& GetImplications(int32_t value) const {
        return value == 0 ? implicationsAtZero_ : implicationsAtOne_;
    }
    const ImplicationTable& GetBackwardImplications(int32_t value) const {
        return value == 0 ? backwardImplicationsAtZero_ : backwardImplicationsAtOne_;
    }
    // The variable-bound tables of a side: forward (list of x holds (y, a, b))
    // and backward (list of y holds (x, a, b)).
    const VariableBoundsTable& GetVariableBounds(int32_t side) const {
        return side == 0 ? lowerVariableBounds_ : upperVariableBounds_;
    }
    const VariableBoundsTable& GetBackwardVariableBounds(int32_t side) const {
        return side == 0 ? backwardLowerVariableBounds_ : backwardUpperVariableBounds_;
    }

    // ---- Recording ---------------------------------------------------------

    // Records that x_a = 0 (AddImplication) or x_a = 1 (AddImplication2)
    // implies x_b >= w (side 0) or x_b <= w (side 1), given b's type, bound
    // key and bounds. For a binary b the value is rounded within 1e-5 to 0 or
    // 1 (Exc 33 otherwise), a trivial implication is dropped, and the rest is
    // stored as a two-member clique (asClique) or in the implication tables
    // (an implication offered again there becomes a clique). For another b it
    // becomes a variable bound of b on x_a, unless b lacks the bound of that
    // side or the implied value is within 1e-5 of it. Returns 1 when
    // something new was stored. Exc 33 for a = b.
    uint8_t AddImplication(int32_t a, int32_t side, int32_t b, uint8_t type, uint8_t key, double lower,
                           double upper, double w, bool asClique);
    uint8_t AddImplication2(int32_t a, int32_t side, int32_t b, uint8_t type, uint8_t key, double lower,
                            double upper, double w, bool asClique);
    // Records x >= a*y + b (side 0) or x <= a*y + b (side 1); returns 1 when
    // stored (forward and backward).
    uint8_t AddVariableBound(int32_t x, int32_t side, int32_t y, double a, double b);

    // ---- Keeping current -------------------------------------------------------

    // Variable j's bounds became equal at x. A binary leaves both graphs
    // (wasCounted: the graphs already count this fixing) and, unless
    // graphsOnly, the implication tables; unless keepVariableBounds every
    // variable bound naming j goes.
    void FixVariable(int32_t j, double x, bool isBinary, bool wasCounted, bool graphsOnly, bool keepVariableBounds);
    // Between these two calls the binaries fixed with FixVariable leave the
    // two graphs together at the end (CoverGraph::FixAndRemoveVariables),
    // so that a pass fixing many variables (reduced-cost fixing) rewrites
    // each cover once; in between the graphs still hold them and counting
    // or uncounting a fixing of one of them does nothing, as it would once
    // it has left. The implication tables and variable bounds follow each
    // call at once. Batches do not nest.
    void BeginFixingBatch();
    void EndFixingBatch();
    // Opens a batch for its lifetime; Finish ends it, and a batch still open
    // at destruction (an error on the way) is ended there, its own errors
    // dropped.
    class FixingBatch {
    public:
        explicit FixingBatch(Logics& logics) : logics_(&logics) { logics.BeginFixingBatch(); }
        ~FixingBatch();
        FixingBatch(const FixingBatch&) = delete;
        FixingBatch& operator=(const FixingBatch&) = delete;
        void Finish();

    private:
        Logics* logics_;
    };
    // The facts about j no longer hold: a binary leaves the implication
    // tables and the graphs (its covers lose j under keepCovers, else go);
    // every variable bound naming j goes.
    void RemoveVariable(int32_t j, bool isBinary, bool keepCovers);
    // Counts (undoes) the fixing x_j = x in both graphs, for a binary.
    void FixBinary(int32_t j, double x, bool isBinary);
    void UnfixBinary(int32_t j, double x, bool isBinary);
    // The covers and cliques of row r stop being attributed to it.
    void ClearSourceRow(int32_t r);
    // Recounts the fixed binary columns (key Fx) in both graphs after every
    // cover's fixed counts are reset: with removeFromGraphs they leave the
    // graphs, otherwise their fixings are counted again. Exc 33 when the
    // column data does not hold n entries.
    void RemoveFixedColumns(const RowColData& columns, bool removeFromGraphs);

    // Adds everything of other. A store of the same dimensions merges member
    // by member, through the maps when given (both or neither; variable i of
    // other becomes variableMap[i], a cover's source row r becomes
    // rowMap[r]); otherwise every index is translated: through the variable
    // map, or the rows both have stay and the columns shift; anything that
    // lands at m + n or beyond is dropped.
    void Merge(const Logics& other, const int32_t* variableMap, const int32_t* rowMap);

    // Implications (each counted once) and variable bounds held.
    int64_t NumImplications() const { return implicationsAtZero_.GetTotal() + implicationsAtOne_.GetTotal(); }
    int64_t NumVariableBounds() const {
        return lowerVariableBounds_.GetTotal() + upperVariableBounds_.GetTotal();
    }

    // Checks every fact against a known solution; the first violated one is
    // reported and raises Exc 33.
    void CheckDebugSolution(const MipSolution& solution) const;

    // Rechecks the tables from scratch: lists sorted (at most one entry per
    // implied variable, at most two per variable-bound partner, the
    // nonnegative coefficient first), totals equal to the list sizes, every
    // variable-bound entry mirrored in the other direction and every
    // backward implication backed by its forward one; then both graphs'
    // checks. Raises Exc 33 on the first broken one.
    void CheckConsistency() const;

    // ---- Detection from the rows -----------------------------------------------
    // Each checks that the problem described has the store's dimensions (Exc
    // 33 otherwise, nothing added) and runs its builder; the callers run them
    // in this order. Returns the builder's count of structures stored.

    int64_t FindVariableBounds(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                               const Matrix& columnMatrix, const Matrix& rowMatrix, double tol);
    int64_t FindImplications(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                             const Matrix& columnMatrix, const Matrix& rowMatrix, double tol);
    int64_t FindCliques(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                        const Matrix& columnMatrix, const Matrix& rowMatrix, double tol);
    int64_t ExtendCliques(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                          const Matrix& columnMatrix, const Matrix& rowMatrix, double tol, double primalTol);
    int64_t FindCovers(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                       const Matrix& columnMatrix, const Matrix& rowMatrix, double tol);
    int64_t ExtendCovers(Env* env, int32_t m, int32_t n, const RowColData& rows, const RowColData& columns,
                         const Matrix& columnMatrix, const Matrix& rowMatrix, double tol, double primalTol);

    // ---- Queries ------------------------------------------------------------------

    // The bounds that x_j = v implies on other variables, from the cliques,
    // the implication tables and (withVariableBounds) the variable bounds in
    // which j is the partner: lower bounds (0: v = 0, 2: v = 1) or upper
    // bounds (1: v = 0, 3: v = 1). Entry i: value[i] bounds variable
    // index[i]; the lists are emptied first; a variable may appear once per
    // source.
    void CollectImplications0(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                              bool withVariableBounds) const;
    void CollectImplications1(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                              bool withVariableBounds) const;
    void CollectImplications2(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                              bool withVariableBounds) const;
    void CollectImplications3(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                              bool withVariableBounds) const;
    // The bound on x_k of side s that the implication table of value v holds
    // for x_j = v; -DBL_MAX (s = 0) or +DBL_MAX (s = 1) when none.
    double GetImpliedBound(int32_t j, int32_t v, int32_t s, int32_t k) const;
    // The bound on x_k that a clique shared with x_j implies for x_j = v.
    double GetCliqueImpliedBound(int32_t j, int32_t v, int32_t s, int32_t k);

    // Picks a lower (upper) variable bound of x at a point (slack values of
    // rows, then column values): the one whose value at the point is closest
    // to target, or the largest (smallest) value with ties within 1e-5 going
    // to the partner farthest from integrality. Entries are skipped when
    // onlyHigherPartners and y <= x, when zeroConstant and b != 0, and, with
    // column data, when y is a row or not binary. best stays at -DBL_MAX
    // (+DBL_MAX) and the other outputs untouched when nothing is taken.
    void ClosestLowerVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient,
                                   double* constant, double target, const MipSolution& point,
                                   bool onlyHigherPartners, bool zeroConstant, const RowColData* columns) const;
    void ClosestUpperVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient,
                                   double* constant, double target, const MipSolution& point,
                                   bool onlyHigherPartners, bool zeroConstant, const RowColData* columns) const;
    void BestLowerVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient, double* constant,
                                const MipSolution& point, bool onlyHigherPartners, bool zeroConstant,
                                const RowColData* columns) const;
    void BestUpperVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient, double* constant,
                                const MipSolution& point, bool onlyHigherPartners, bool zeroConstant,
                                const RowColData* columns) const;

private:
    // AddImplication (v = 0) and AddImplication2 (v = 1).
    uint8_t addImplication(int32_t v, int32_t a, int32_t side, int32_t b, uint8_t type, uint8_t key, double lower,
                           double upper, double w, bool asClique);
    // Takes binary j out of the four implication tables.
    void removeFromImplications(int32_t j);
    // Takes j out of the four variable-bound tables.
    void removeFromVariableBounds(int32_t j);
    // The four checks of every detection entry point.
    void checkDimensions(int32_t m, int32_t n, const RowColData& rows, const RowColData& columns) const;
    // CollectImplications0 .. 3.
    void collect(int32_t j, int32_t v, int32_t s, MemVector<int32_t>& indices, MemVector<double>& values,
                 bool withVariableBounds) const;
    // Counts a change and, in checked builds, rechecks the store every so
    // many changes.
    void selfCheck();
    // The closest (best: false) or best (true) variable bound of a side.
    void chooseVariableBound(int32_t side, bool best, int32_t x, double* bestValue, int32_t* partner,
                             double* coefficient, double* constant, double target, const MipSolution& point,
                             bool onlyHigherPartners, bool zeroConstant, const RowColData* columns) const;

    Env* env_;
    int32_t numVariables_;
    int32_t numRows_;
    int32_t numColumns_;
    ImplicationTable implicationsAtZero_;
    ImplicationTable implicationsAtOne_;
    ImplicationTable backwardImplicationsAtZero_;
    ImplicationTable backwardImplicationsAtOne_;
    CliqueGraph cliqueGraph_;
    CoverGraph coverGraph_;
    VariableBoundsTable lowerVariableBounds_;
    VariableBoundsTable upperVariableBounds_;
    VariableBoundsTable backwardLowerVariableBounds_;
    VariableBoundsTable backwardUpperVariableBounds_;
    // The two-member clique of an implication, refilled for every one.
    Clique scratchClique_;
    // Changes since the last self-check (checked builds only).
    int64_t changesSinceCheck_ = 0;
    // The open fixing batch: its binaries in order, each marked once.
    bool batchOpen_ = false;
    MemVector<VariableFixing> batchFixings_;
    MemVector<uint8_t> batchMarks_;
};

}  // namespace mipsolver
