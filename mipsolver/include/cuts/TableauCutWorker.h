#pragma once

#include <cstdint>
#include <memory>

#include "cuts/CutContext.h"
#include "model/PrmTables.h"

namespace mipsolver {

class Matrix;

// Cut families of the tableau separators, as the worker's per-family tables
// number them.
enum TableauCutMethod : int32_t {
    TableauCutGomory = 3,
    TableauCutGfc = 4,
    TableauCutMir = 5,
};

// A separator's state kept by the tree worker between calls; the worker owns
// and deletes it.
class SeparatorState {
public:
    virtual ~SeparatorState() = default;
};

// What the Gomory and MIR separators ask of their tree worker beyond the
// derivation's context: parameters, the per-family settings and statistics,
// the node LP's basis and fractional candidates, and cut delivery.
class TableauCutWorker : public CutContext {
public:
    // ---- Parameters, node and clocks -------------------------------------------
    virtual int32_t GetIntParameter(VnlPrmInt parameter) const = 0;
    virtual bool IsAtRoot() const = 0;
    // Activity clock 5, cut separation.
    virtual void StartCutClock() = 0;
    virtual void StopCutClock() = 0;
    // Positions of the worker: row capacity plus columns, rows first.
    virtual int32_t GetNumPositions() const = 0;

    // ---- Per-family tables ----------------------------------------------------
    virtual int64_t GetSepIntSetting(int32_t method, int32_t item) const = 0;
    virtual double GetSepDbSetting(int32_t method, int32_t item) const = 0;
    // Statistic 1: the calls of the family that passed its gates since the
    // node loop last started.
    virtual int64_t GetSepRounds(int32_t method) const = 0;
    virtual void AddSepRound(int32_t method) = 0;
    virtual SeparatorState* GetSeparator(int32_t method) = 0;
    virtual void SetSeparator(int32_t method, std::unique_ptr<SeparatorState> state) = 0;

    // ---- Node LP ------------------------------------------------------------------
    virtual bool IsDualStartValid() const = 0;
    // Solves the node LP again from the worker's hot start.
    virtual void SolveNodeLp() = 0;
    // Refills the fractional candidates from the node LP solution, visiting
    // the LP variables in random order.
    virtual void CollectFractionals() = 0;
    // The fractional integer candidates of the node LP solution (counter 101).
    virtual int64_t GetFractionalCount() const = 0;
    // The candidate lists: positions (rows first, then m + column), positions
    // in the LP basis, fractional parts and scores.
    virtual int32_t GetFracCount() const = 0;
    virtual const int32_t* GetFracVars() const = 0;
    virtual const int32_t* GetFracLpPositions() const = 0;
    virtual const double* GetFracParts() const = 0;
    virtual const double* GetFracScores() const = 0;
    // Rank of the position in a random permutation drawn with the worker.
    virtual int32_t GetRandomRank(int32_t position) const = 0;
    // Row of the node LP's basis inverse for the basis position, over the LP
    // rows (internal error without a valid factorisation).
    virtual void ComputeBasisInverseRow(int32_t basisPosition, SparseVector<double>& row) = 0;
    // The dual steepest-edge weights per basis position.
    virtual double* GetEdgeWeights() = 0;
    // The node LP stored by columns (MIR).
    virtual const Matrix& GetLpColMatrix() const = 0;
    // Current length of a problem row as the worker's propagation counts it.
    virtual int32_t GetRowCount(int32_t row) const = 0;

    // ---- Cut delivery -------------------------------------------------------------
    // Post-processes a cut over problem columns and hands it to the pools: 2
    // when a cut was stored, 1 when a one-variable cut tightened a bound, 0
    // otherwise; count grows by the bounds the post-processing changed.
    virtual int32_t OfferCut(int32_t method, const SparseVector<double>& row, uint8_t sense, double lower,
                             double upper, bool localAllowed, bool isLocal, int32_t& count) = 0;
};

// The Gomory (mixed-integer and rounding) and Gomory-fractional separator:
// cuts from rows of the basis inverse of the node LP. Adds the cuts to
// cutsFound and the bound changes to otherProgress; returns 2 when a cut was
// added, 1 when only bounds changed, 0 otherwise.
int32_t SeparateGomoryCuts(TableauCutWorker& worker, int32_t round, int32_t effort, int32_t budget,
                           int32_t& cutsFound, int32_t& otherProgress);

// The mixed-integer rounding separator: cuts from aggregations of a few node
// LP rows that eliminate continuous columns. Returns as SeparateGomoryCuts;
// its cuts are not added to the round's count, and the budget is not read.
int32_t SeparateMirCuts(TableauCutWorker& worker, int32_t round, int32_t effort, int32_t budget);

}  // namespace mipsolver
