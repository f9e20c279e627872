#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "memmanager/MemStl.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "model/OptimizeDriver.h"
#include "model/PrmTables.h"
#include "simplex/FlagHistory.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

class Mip;
class TreeWorker;

// The description of a restricted problem that a neighbourhood heuristic
// narrows and a sub-MIP is built from: per row type, key, bounds and branch
// weight, per column type, cost, key, bounds and branch weight. Filled from
// the worker's global problem or from its node LP (cut rows included).
struct SubMipArrays {
    std::vector<int8_t> rowTypes;
    std::vector<int8_t> rowKeys;
    std::vector<double> rowLowers;
    std::vector<double> rowUppers;
    std::vector<double> rowWeights;
    std::vector<int8_t> colTypes;
    std::vector<double> colCosts;
    std::vector<int8_t> colKeys;
    std::vector<double> colLowers;
    std::vector<double> colUppers;
    std::vector<double> colWeights;

    void ExportProblem(TreeWorker& worker);
    void ExportLp(TreeWorker& worker);
};

// A 64-bit limit written into a 32-bit parameter: clamped to the parameter's
// range, so that a budget past 2^31 becomes the largest limit instead of a
// wrapped negative or tiny one.
void SetSaturatedParameter(PrmIntTable& table, int32_t parameter, int64_t value);

// What stands between a neighbourhood heuristic and its nested solve: builds
// the restricted problem from the arrays (free rows dropped, fixed columns
// folded into row offsets and the objective constant, the rest in a random
// order), constructs the nested Mip on an environment of its own, maps the
// nested solutions back and returns the nested solve's work and branching
// statistics to the worker. One object per heuristic run, on the worker's
// thread. The RINS form works in the worker's problem indexing, the RENS form
// in node-LP indexing.
class SubMipBase {
public:
    SubMipBase(const SubMipBase&) = delete;
    SubMipBase& operator=(const SubMipBase&) = delete;
    virtual ~SubMipBase();

    // Builds the restricted problem and the Mip; Exc 33 when an array has the
    // wrong length.
    void Build(const SubMipArrays& arrays);
    // Null before Build.
    Mip* GetMip() const { return mip_.get(); }
    // A sub-MIP solution in the worker's (RINS) or node-LP (RENS) indexing,
    // status integer feasible.
    MipSolution MapSolutionBack(const MipSolution& s);
    // The nested solve's work into the worker's counters and, per flag, its
    // branching tables into the worker's.
    void CopyBranchingStats(bool inferences, bool branchLogs, bool pseudoCosts);

    // The index maps and offsets, for inspection.
    const MemVector<int32_t>& GetRowOfPos() const { return rowOfPos_; }
    const MemVector<int32_t>& GetColOfPos() const { return colOfPos_; }
    const MemVector<int32_t>& GetPosOfRow() const { return posOfRow_; }
    const MemVector<int32_t>& GetPosOfCol() const { return posOfCol_; }
    const MemVector<double>& GetRowOffsets() const { return rowOffsets_; }
    double GetObjectiveOffset() const { return objOffset_; }
    MipSolutionPool& GetPrimalPool() { return primalPool_; }
    Env& GetEnv() { return env_; }

protected:
    SubMipBase(Env& workerEnv, TreeWorker& worker, MipCallback callback, bool lpIndexed);

private:
    int32_t problemRows() const;
    int32_t problemCols() const;
    void buildRensBasis(MipSolution& h);

    bool lpIndexed_;
    Env env_;
    TreeWorker* worker_;
    FlagHistory<30> history_;
    MipSolution startSolution_;
    MipSolution mapped_;
    MipSolutionPool primalPool_;
    MipSolutionPool secondPool_;
    MipSolutionPool thirdPool_;
    InfoIntTable intInfo_;
    InfoDbTable dbInfo_;
    OptimizeCallbackContext context_;
    MipCallback callback_;
    std::unique_ptr<Mip> mip_;
    double objOffset_ = 0.0;
    MemVector<double> rowOffsets_;
    MemVector<int32_t> posOfRow_;
    MemVector<int32_t> posOfCol_;
    MemVector<int32_t> rowOfPos_;
    MemVector<int32_t> colOfPos_;
};

// The sub-MIP of RINS: the worker's problem rows and columns, its global
// bounds, its problem matrix and objective constant.
class RinsSubMip : public SubMipBase {
public:
    RinsSubMip(Env& workerEnv, TreeWorker& worker, MipCallback callback)
        : SubMipBase(workerEnv, worker, callback, false) {}
};

// The sub-MIP of RENS: the node LP's rows (cut rows included) and columns,
// its bounds, matrix and objective constant.
class RensSubMip : public SubMipBase {
public:
    RensSubMip(Env& workerEnv, TreeWorker& worker, MipCallback callback)
        : SubMipBase(workerEnv, worker, callback, true) {}
};

}  // namespace mipsolver
