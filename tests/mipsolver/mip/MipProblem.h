/*
 * Holds a MIP as parallel column and row arrays with a list of entries, can restate it with
 * activity columns, and solves it into a plain record of results. A problem is filled by AddCol,
 * AddRow and Set, optionally passed through ActivityForm, which leaves its input alone, and handed
 * to SolveMip. SolveMip loads it into one model, builds a second from that one's data and
 * parameters, optimizes the second and copies the results out. The outcome therefore stays usable
 * after both models are gone.
 */
#pragma once

// A small MIP in plain form, solved through MipModel (with chosen double
// parameters) for the branch-and-cut tests and benchmark.

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {

// The column arrays hold n values and the row arrays m; AddCol and AddRow keep them in step, and
// code that fills them by hand has to do the same. Indices are zero-based.
struct MipProblem {
    struct Entry {
        int32_t row, col;
        double a;
    };
    int32_t m = 0, n = 0;
    std::vector<int32_t> colType, colKey, rowKey;
    std::vector<double> colLo, colUp, cost, rowLo, rowUp;
    std::vector<Entry> entries;
    double objConstant = 0.0;
    bool maximise = false;

    int32_t AddCol(int32_t type, int32_t key, double lo, double up, double c) {
        colType.push_back(type);
        colKey.push_back(key);
        colLo.push_back(lo);
        colUp.push_back(up);
        cost.push_back(c);
        return n++;
    }
    int32_t AddRow(int32_t key, double lo, double up) {
        rowKey.push_back(key);
        rowLo.push_back(lo);
        rowUp.push_back(up);
        return m++;
    }
    // Appends without checking the indices or looking for an earlier entry at the same place.
    void Set(int32_t i, int32_t j, double a) { entries.push_back({i, j, a}); }
};

// The problem as a linear relaxation builder states it: row i becomes the
// equation a_i x - s_i = 0, with s_i a continuous column of no cost bounded
// by the row's sides within the row's activity range, and the objective a
// column z of cost 1 (its sense kept), bounded by the objective's range, in
// the equation c x - z = -shift of one more row, so that z carries the
// objective plus shift (a builder's sub-model carries its fixed part so);
// the constant stays. The columns of p keep their places, the activity
// columns follow them, then z. Bounds at or beyond 1e30 in magnitude count
// as none.
inline MipProblem ActivityForm(const MipProblem& p, double shift = 0.0) {
    constexpr double kInf = 1e30;
    MipProblem q = p;
    // Activity ranges start at [0, 0], which is also the range of a row without entries.
    std::vector<double> lo(static_cast<size_t>(p.m), 0.0), up(static_cast<size_t>(p.m), 0.0);
    double objLo = 0.0, objUp = 0.0;
    // Adds the range of a * x_j to [l, u]. A negative a swaps the ends: a = -2 with x_j in [1, 3]
    // adds -6 to l and -2 to u.
    const auto widen = [&](double& l, double& u, double a, int32_t j) {
        const double cl = p.colLo[static_cast<size_t>(j)], cu = p.colUp[static_cast<size_t>(j)];
        const int32_t key = p.colKey[static_cast<size_t>(j)];
        const double low = HasLowerBound(static_cast<uint8_t>(key)) && cl > -kInf ? cl : -kInf;
        // A fixed column takes its lower bound for both ends, so its colUp is not read.
        const double high = key == VnlBndFx ? low : HasUpperBound(static_cast<uint8_t>(key)) && cu < kInf ? cu : kInf;
        const double ends[2] = {a > 0 ? low : high, a > 0 ? high : low};
        // An open end sets the sentinel instead of being multiplied: 0.5 * -1e30 is -5e29, which
        // would pass for a real bound. Once open, a side stays open.
        l = ends[0] <= -kInf || ends[0] >= kInf || l <= -kInf ? -kInf : l + a * ends[0];
        u = ends[1] <= -kInf || ends[1] >= kInf || u >= kInf ? kInf : u + a * ends[1];
    };
    // Zero entries are skipped because one on an unbounded column would open the row's range while
    // adding nothing to it.
    for (const MipProblem::Entry& e : p.entries)
        if (e.a != 0.0) widen(lo[static_cast<size_t>(e.row)], up[static_cast<size_t>(e.row)], e.a, e.col);
    for (int32_t j = 0; j < p.n; ++j)
        if (p.cost[static_cast<size_t>(j)] != 0.0) widen(objLo, objUp, p.cost[static_cast<size_t>(j)], j);
    // The open sides are tested before l == u. Sides that cross, as when a row asks for at least 6
    // of an activity of at most 4, go out as a range with l above u, so the conflict stays in the
    // model.
    const auto addColumn = [&](double l, double u, double cost) {
        const int32_t key = l <= -kInf && u >= kInf ? VnlBndFr
                            : l <= -kInf           ? VnlBndUp
                            : u >= kInf            ? VnlBndLo
                            : l == u               ? VnlBndFx
                                                   : VnlBndRa;
        return q.AddCol(VnlVarTypeCont, key, l, u, cost);
    };
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<size_t>(i);
        const auto key = static_cast<uint8_t>(p.rowKey[k]);
        // The row's sides cut the activity range: 2x <= 5 with x in [0, 3] has activity [0, 6] and
        // gives s in [0, 5].
        double l = lo[k], u = up[k];
        if (HasLowerBound(key)) l = std::max(l, p.rowLo[k]);
        if (HasUpperBound(key)) u = std::min(u, key == VnlBndFx ? p.rowLo[k] : p.rowUp[k]);
        q.rowKey[k] = VnlBndFx;
        q.rowLo[k] = q.rowUp[k] = 0.0;
        // Columns are added in row order, so the activity column of row i is p.n + i, and z ends
        // up at p.n + p.m.
        q.Set(i, addColumn(l, u, 0.0), -1.0);
    }
    // With c x in [2, 9] and a shift of 2.5, z = c x + 2.5 lies in [4.5, 11.5].
    const int32_t objective = q.AddRow(VnlBndFx, -shift, -shift);
    if (objLo > -kInf) objLo += shift;
    if (objUp < kInf) objUp += shift;
    for (int32_t j = 0; j < p.n; ++j) {
        const auto k = static_cast<size_t>(j);
        if (p.cost[k] != 0.0) q.Set(objective, j, p.cost[k]);
        // Cleared so that the objective counts through z alone and not twice.
        q.cost[k] = 0.0;
    }
    q.Set(objective, addColumn(objLo, objUp, 1.0), -1.0);
    return q;
}

// What a solve ended with.
struct MipOutcome {
    // Stays 0 unless Optimize threw an Exc.
    int32_t code = 0;
    int32_t status = -1;
    // Worked out from x, the costs and the constant, not read from the solver.
    double objective = 0.0;
    // All zeros when the solve gave no solution, so check status before relying on x or objective.
    std::vector<double> x;
    // Every solution of the model's pool after the solve, best first.
    std::vector<std::vector<double>> pool;
    int64_t nodes = 0;
    std::string log;
    // Finds the items SolveMip lists; another item gives 0.0, which looks like a true zero. Add an
    // item to that list before testing it.
    double Info(int32_t item) const {
        for (const auto& p : dbItems)
            if (p.first == item) return p.second;
        return 0.0;
    }
    int64_t InfoInt(int32_t item) const {
        for (const auto& p : intItems)
            if (p.first == item) return p.second;
        return 0;
    }
    std::vector<std::pair<int32_t, double>> dbItems;
    std::vector<std::pair<int32_t, int64_t>> intItems;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// Settings of a solve: integer and double parameters, the model's callback.
struct MipSettings {
    // Pairs of parameter and value, applied in order, so a later pair for the same parameter wins.
    std::vector<std::pair<int32_t, int32_t>> ints;
    std::vector<std::pair<int32_t, double>> dbls;
    MipCallback callback = nullptr;
    void* callbackUser = nullptr;
    // Called with the model just before Optimize (another thread may be
    // started here).
    std::function<void(MipModel&)> beforeSolve;
};

inline MipOutcome SolveMip(const MipProblem& p, const MipSettings& settings = {}) {
    // Declared ahead of the models that get its address, so that it is destroyed after them.
    RootEnv root;
    MipModel source(&root);
    source.GetEnv().SetConsoleOutput(false);
    source.AddRows(p.m);
    source.AddColumns(p.n);
    for (const MipProblem::Entry& e : p.entries) source.SetCoefficient(e.row, e.col, e.a);
    // These setters get bare pointers without a length, so the arrays must really hold n, or m,
    // values.
    source.SetColumnTypes(p.colType.data());
    source.SetColumnBoundKeys(p.colKey.data());
    source.SetColumnLowerBounds(p.colLo.data());
    source.SetColumnUpperBounds(p.colUp.data());
    source.SetColumnCosts(p.cost.data());
    source.SetRowBoundKeys(p.rowKey.data());
    source.SetRowLowerBounds(p.rowLo.data());
    source.SetRowUpperBounds(p.rowUp.data());
    // Settings reach the solved model through its constructor below, so they must be in the tables
    // before it runs.
    PrmIntTable prmInt = source.GetPrmIntTable();
    PrmDbTable prmDb = source.GetPrmDbTable();
    prmInt.Entry(VnlPrmIntObjSense).value = p.maximise ? VnlObjSenseMax : VnlObjSenseMin;
    for (const auto& s : settings.ints) prmInt.Entry(s.first).value = s.second;
    for (const auto& s : settings.dbls) prmDb.Entry(s.first).value = s.second;
    Matrix& matrix = source.GetRowMatrix();
    matrix.FlushPending();
    MipModel model(&root, source.GetEnv(), p.m, p.n, source.GetRowData(), source.GetColumnData(), p.objConstant, matrix,
                   prmInt, prmDb);
    model.GetEnv().SetConsoleOutput(false);
    LogCapture log(model.GetEnv());
    if (settings.callback) model.SetCallback(settings.callback, settings.callbackUser);
    if (settings.beforeSolve) settings.beforeSolve(model);
    MipOutcome out;
    // A failed solve is recorded rather than rethrown, so the log and status are still collected.
    // Exceptions of other types pass through.
    try {
        model.Optimize();
    } catch (const Exc& e) {
        out.code = e.code;
    }
    out.log = log.Text();
    model.GetSolutionStatus(&out.status);
    out.x.assign(static_cast<size_t>(p.n), 0.0);
    int32_t solutions = 0;
    model.GetNumSolutions(&solutions);
    // An LP's optimum is the model's solution, outside the MIP's pool.
    int32_t type = VnlProTypeMip;
    model.GetProblemType(&type);
    const bool lpOptimum = type == VnlProTypeLp && out.status == VnlSolStatOpt;
    if ((solutions > 0 || lpOptimum) && p.n > 0) model.GetPrimalValues(out.x.data());
    const MipSolutionPool& pool = model.GetSolutionPool();
    // Copied out because the pool belongs to the model, which ends with this function.
    for (int32_t k = 0; k < pool.GetNumSolutions(); ++k) {
        const double* x = pool.GetSolution(k)->GetXxConst();
        out.pool.emplace_back(x, x + p.n);
    }
    // For a constant of 100 and a cost of 2 at x = 3 this gives 106. An infinite cost at x = 0
    // makes it NaN.
    out.objective = p.objConstant;
    for (int32_t j = 0; j < p.n; ++j) out.objective += p.cost[static_cast<size_t>(j)] * out.x[static_cast<size_t>(j)];
    for (int32_t item : {VnlInfoDbMipGapRel, VnlInfoDbMipBoundInt, VnlInfoDbMipBoundLP, VnlInfoDbMipTime,
                         VnlInfoDbMipBranchCutTime, VnlInfoDbMipTreeMoveTime, VnlInfoDbMipSelectNodeTime,
                         VnlInfoDbMipUpdateWorkerTime, VnlInfoDbMipRootInitialBound, VnlInfoDbMipRootFinalBound,
                         VnlInfoDbMipHeuristicDivingTime})
        out.dbItems.emplace_back(item, model.GetInfoDb().entries[item].value);
    for (int32_t item : {VnlInfoIntMipNodesSolved, VnlInfoIntMipNodes, VnlInfoIntMipNodesNumerical,
                         VnlInfoIntMipNumSol, VnlInfoIntMipSimIter,
                         VnlInfoIntMipNodesOpt, VnlInfoIntMipNodesInf, VnlInfoIntMipNodesCutOff,
                         VnlInfoIntMipTreeMaxDepth, VnlInfoIntMipSolSta, VnlInfoIntMipNumStrongBranch,
                         VnlInfoIntMipNumRootRCFixes, VnlInfoIntMipNumSolInPool, VnlInfoIntMipIntBestFound,
                         VnlInfoIntMipIntFoundHeuristic, VnlInfoIntMipIntFoundBranch,
                         VnlInfoIntMipIntFoundStrongBranch, VnlInfoIntMipNumStrongFixes,
                         VnlInfoIntMipNumStrongNewBnd, VnlInfoIntMipNumStrongTightBnd, VnlInfoIntMipRootNumCuts,
                         VnlInfoIntMipRootCutGomory, VnlInfoIntMipRootCutGomoryFractional, VnlInfoIntMipRootCutMir,
                         VnlInfoIntMipRootCutTwoMir, VnlInfoIntMipRootCutImpliedBound, VnlInfoIntMipRootCutTightCoeff,
                         VnlInfoIntMipRootCutFlowCover, VnlInfoIntMipRootCutKnapsackCoverCuts,
                         VnlInfoIntMipRootCutDantzig, VnlInfoIntMipNodeNumCuts, VnlInfoIntMipNodeCutUser,
                         VnlInfoIntMipNodeCutImpliedBound, VnlInfoIntMipNodeCutImpliedSlackBound,
                         VnlInfoIntMipNodeCutGomory, VnlInfoIntMipNodeCutGomoryFractional, VnlInfoIntMipNodeCutMir,
                         VnlInfoIntMipNodeCutTwoMir, VnlInfoIntMipNodeCutTightCoeff,
                         VnlInfoIntMipNodeCutKnapsackCoverCuts, VnlInfoIntMipNodeCutClique,
                         VnlInfoIntMipNodeCutFlowCover, VnlInfoIntMipNodeCutZeroHalf, VnlInfoIntMipNodeCutDantzig,
                         VnlInfoIntMipHeurDivingSimIter})
        out.intItems.emplace_back(item, model.GetInfoInt().entries[item].value);
    // Has to follow the loop above: InfoInt searches intItems and would return 0 while the list is
    // empty.
    out.nodes = out.InfoInt(VnlInfoIntMipNodesSolved);
    return out;
}

}  // namespace mipsolver::test
