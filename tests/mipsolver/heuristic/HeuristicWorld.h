#pragma once

// A tree worker at the root of a problem, with what the LP-solution
// heuristics read of it, and the independent check of a candidate: its
// values mapped back to the problem and every row, bound and integrality
// recomputed from the problem as written.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../tree/TreeWorkerWorld.h"
#include "heuristic/LpRounding.h"
#include "model/BoundKey.h"

namespace mipsolver::test {

struct HeuristicWorld {
    explicit HeuristicWorld(const WorkerProblem& problem) : world(problem), w(world.AddWorker()) {
        // No incumbent and no cutoff yet, as the driver starts a search.
        world.driver.SetDbStat(1, DBL_MAX);
        world.driver.SetDbStat(10, DBL_MAX);
        world.driver.SetDbStat(12, 1.0);
        w.ReceiveDriverStatistics(world.driver);
        w.InstallNode(world.tree->GetRoot(), true);
        w.BuildNodeLp();
    }

    int32_t Solve() {
        TreeWorker::NodeLpResult r;
        TreeWorker::NodeLpRequest q;
        q.usePrimalStart = w.IsPrimalStartValid();
        q.useDualStart = w.IsDualStartValid();
        q.useLuStart = w.IsLuStartValid();
        const int32_t code = w.SolveNodeLp(q, r);
        objective = r.objective;
        return code;
    }

    LpRoundingData Data(HeuristicCallback callback = nullptr, void* user = nullptr) {
        LpRoundingData d;
        d.env = w.GetEnv();
        d.dbParams = &w.GetDbParams();
        d.numRows = w.GetNumRows();
        d.numLpRows = w.GetNumLpRowsWithCuts();
        d.numLpCols = w.GetNumLpCols();
        d.lpToRow = w.GetLpToRowMap().data();
        d.lpToCol = w.GetLpToColMap().data();
        d.lpRows = &w.GetLpRowBounds();
        d.lpCols = &w.GetLpColBounds();
        d.lpColMatrix = &w.GetLpColMatrix();
        d.lpRowMatrix = &w.GetLpRowMatrix();
        d.domainProp = &w.GetDomainProp();
        d.problemColLengths = w.GetColMatrix().GetLengths();
        d.callback = callback;
        d.callbackUserData = user;
        return d;
    }

    // The LP column of problem column j.
    int32_t LpCol(int32_t j) const { return w.GetColToLpMap()[static_cast<size_t>(j)]; }

    TreeWorkerWorld world;
    TreeWorker& w;
    double objective = 0.0;
};

// A point of the problem: column values, and what is wrong with it.
struct PointCheck {
    std::vector<double> x;
    double worstRow = 0.0;
    double worstBound = 0.0;
    double worstIntegrality = 0.0;
    double objective = 0.0;

    bool Feasible(double tolPrim, double tolInt) const {
        return worstRow <= tolPrim && worstBound <= tolPrim && worstIntegrality <= tolInt;
    }
    std::string Describe() const {
        return "row " + std::to_string(worstRow) + ", bound " + std::to_string(worstBound) + ", integrality " +
               std::to_string(worstIntegrality);
    }
};

inline PointCheck CheckPoint(const WorkerProblem& p, const std::vector<double>& x) {
    PointCheck c;
    c.x = x;
    std::vector<double> act(static_cast<size_t>(p.m), 0.0);
    for (const WorkerProblem::Entry& e : p.entries)
        act[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t i = 0; i < p.m; ++i) {
        const double a = act[static_cast<size_t>(i)];
        if (HasLowerBound(p.rowKey[i])) c.worstRow = std::max(c.worstRow, p.rowLo[i] - a);
        if (HasUpperBound(p.rowKey[i])) c.worstRow = std::max(c.worstRow, a - p.rowUp[i]);
    }
    for (int32_t j = 0; j < p.n; ++j) {
        const double v = x[static_cast<size_t>(j)];
        if (HasLowerBound(p.colKey[j])) c.worstBound = std::max(c.worstBound, p.colLo[j] - v);
        if (HasUpperBound(p.colKey[j])) c.worstBound = std::max(c.worstBound, v - p.colUp[j]);
        if (IsIntegerType(p.colType[j]))
            c.worstIntegrality = std::max(c.worstIntegrality, std::fabs(v - std::round(v)));
        c.objective += p.colCost[j] * v;
    }
    c.objective += p.objConstant;
    return c;
}

// A node-LP solution of the worker mapped back to the problem: LP columns
// from the solution, every other column at its (fixed) local value.
inline PointCheck CheckLpPoint(HeuristicWorld& h, const MipSolution& lp) {
    const WorkerProblem& p = h.world.p;
    std::vector<double> x(static_cast<size_t>(p.n), 0.0);
    for (int32_t j = 0; j < p.n; ++j) x[static_cast<size_t>(j)] = h.w.GetLocalColBounds().GetLowerBounds()[j];
    for (int32_t q = 0; q < h.w.GetNumLpCols(); ++q)
        x[static_cast<size_t>(h.w.GetLpToColMap()[static_cast<size_t>(q)])] = lp.GetXxConst()[q];
    return CheckPoint(p, x);
}

}  // namespace mipsolver::test
