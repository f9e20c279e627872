#pragma once

// A small MIP in plain form, solved through MipModel (with chosen double
// parameters) for the branch-and-cut tests and benchmark.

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
    void Set(int32_t i, int32_t j, double a) { entries.push_back({i, j, a}); }
};

// What a solve ended with.
struct MipOutcome {
    int32_t code = 0;
    int32_t status = -1;
    double objective = 0.0;
    std::vector<double> x;
    int64_t nodes = 0;
    std::string log;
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
    std::vector<std::pair<int32_t, int32_t>> ints;
    std::vector<std::pair<int32_t, double>> dbls;
    MipCallback callback = nullptr;
    void* callbackUser = nullptr;
    // Called with the model just before Optimize (another thread may be
    // started here).
    std::function<void(MipModel&)> beforeSolve;
};

inline MipOutcome SolveMip(const MipProblem& p, const MipSettings& settings = {}) {
    RootEnv root;
    MipModel source(&root);
    source.GetEnv().SetConsoleOutput(false);
    source.AddRows(p.m);
    source.AddColumns(p.n);
    for (const MipProblem::Entry& e : p.entries) source.SetCoefficient(e.row, e.col, e.a);
    source.SetColumnTypes(p.colType.data());
    source.SetColumnBoundKeys(p.colKey.data());
    source.SetColumnLowerBounds(p.colLo.data());
    source.SetColumnUpperBounds(p.colUp.data());
    source.SetColumnCosts(p.cost.data());
    source.SetRowBoundKeys(p.rowKey.data());
    source.SetRowLowerBounds(p.rowLo.data());
    source.SetRowUpperBounds(p.rowUp.data());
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
    if (solutions > 0 && p.n > 0) model.GetPrimalValues(out.x.data());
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
    out.nodes = out.InfoInt(VnlInfoIntMipNodesSolved);
    return out;
}

}  // namespace mipsolver::test
