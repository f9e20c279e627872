#pragma once

#include <cstdint>


namespace mipsolver {

class DomainProp;
class Env;
class Matrix;
class MipSolution;
class PrmDbTable;
class RowColData;

// The user callback: (event, context, user data); nonzero asks for a stop.
using HeuristicCallback = int32_t (*)(int32_t where, void* data, void* user);

// What the LP-solution heuristics read of their tree worker: the node LP in
// node-LP indexing (its rows are the problem rows in the LP, then the cut
// rows), the maps back to the problem, the propagator that counts locks and
// the user callback they poll. Everything is borrowed; only the work copy of
// the LP solution is written.
struct LpRoundingData {
    Env* env = nullptr;
    const PrmDbTable* dbParams = nullptr;
    // Problem rows: an LP row whose problem row is this or more is a cut row.
    int32_t numRows = 0;
    // LP rows (cut rows included) and LP columns.
    int32_t numLpRows = 0;
    int32_t numLpCols = 0;
    const int32_t* lpToRow = nullptr;
    const int32_t* lpToCol = nullptr;
    const RowColData* lpRows = nullptr;
    const RowColData* lpCols = nullptr;
    const Matrix* lpColMatrix = nullptr;
    const Matrix* lpRowMatrix = nullptr;
    // Counts the locks of the problem rows over the node's bounds.
    const DomainProp* domainProp = nullptr;
    // Entries per problem column in the propagator's matrix: an LP column of
    // another length has cut-row entries.
    const int32_t* problemColLengths = nullptr;
    HeuristicCallback callback = nullptr;
    void* callbackContext = nullptr;
    void* callbackUserData = nullptr;
};

// Results of the LP-solution heuristics.
enum : int32_t {
    RoundNothing = 0,
    RoundAllSameObjective = 1,
    RoundPartSameObjective = 2,
    RoundPartChanged = 3,
    RoundCandidate = 4,
    RoundStopped = 9,
};

// True when the user callback (tick event) or the environment's interrupt
// asks for a stop.
bool LpRoundingStopRequested(const LpRoundingData& data);

// The locks of the cut rows on LP column c, added to up and down: a cut row
// counts on every side it has a bound on, without an activity test.
void CountCutRowLocks(int32_t numRows, int32_t c, const int32_t* lpToRow, const uint8_t* lpRowKeys,
                      const Matrix& lpColMatrix, int32_t& up, int32_t& down);

// The up- and down-locks of LP column c: the propagator's count over the
// problem rows, plus the cut rows when the column has some.
void CountLpColumnLocks(const LpRoundingData& data, int32_t c, int32_t& up, int32_t& down);

// Rounds each listed fractional basic column of w (basis positions in
// ascending order) in a direction no row locks, up first. Returns 0 (nothing
// rounded, w unchanged), 1 (all rounded, no row status changed, objective
// not raised by 1e-12), 2 (some rounded, no status change, objective
// unchanged), 3 (some, otherwise), 4 (all, otherwise) or 9 (stopped).
int32_t LockRounding(const LpRoundingData& data, int32_t count, const int32_t* positions, MipSolution& w);

// Rounds the listed fractional basic columns of w one at a time, hardest
// first, each toward its side of more locks, repairing every row a rounding
// violates by rounding one of the row's still fractional columns next.
// Returns 4 when every listed column is integral, no row is violated and the
// running objective from z0 stayed below cutoff; 0 otherwise (w then partly
// changed).
int32_t GreedyRepairRounding(const LpRoundingData& data, int32_t count, const int32_t* positions, MipSolution& w,
                             double z0, double cutoff);

// Rounds every integer column of w and repairs the rows that breaks by
// shifting single columns; 4 when no row is left violated (w then holds the
// values and fitting statuses), 0 when some is, 9 when stopped (w unchanged
// in both cases).
int32_t RunShiftRepair(const LpRoundingData& data, MipSolution& w);
// The same with a cutoff: 4 only for a point whose LP objective (with the
// constant offset) lies below cutoff, objective then holding it; w is left
// unchanged otherwise.
int32_t RunShiftRepair(const LpRoundingData& data, MipSolution& w, double offset, double cutoff, double& objective);

}  // namespace mipsolver
