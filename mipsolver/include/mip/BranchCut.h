#pragma once

#include <cstdint>
#include <vector>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "mip/MipStatistics.h"
#include "mip/logics/Logics.h"

namespace mipsolver {

class Env;

// The branch-and-cut run of a MIP solve over the presolved problem. It keeps
// the master history tables and logical structures of the run and a
// statistics record of the MIP solve's layout. The node search is not built
// yet: Run hands the tables back as they came and ends with VnlRetUnSupport,
// which the MIP solve reports after its completion.
class BranchCut {
public:
    BranchCut(Env* env, int32_t rows, int32_t cols, int32_t subMipLevel);
    BranchCut(const BranchCut&) = delete;
    BranchCut& operator=(const BranchCut&) = delete;

    void SetRestartCount(int32_t count) { restartCount_ = count; }
    int32_t GetRestartCount() const { return restartCount_; }

    PseudoCost& GetPseudoCost() { return pseudoCost_; }
    Inference& GetInference() { return inference_; }
    BranchLog& GetBranchLog() { return branchLog_; }
    Logics& GetLogics() { return logics_; }
    // Adds the given store's contents to the master store.
    void MergeLogics(const Logics& from) { logics_.Merge(from, nullptr, nullptr); }

    MipStatistics& GetStatistics() { return stats_; }
    // Double statistic k (0 to 12).
    void SetDbStat(int32_t k, double value) { stats_.Db(k) = value; }
    double GetDbStat(int32_t k) const { return stats_.Db(k); }

    // The statistic k, its base value and adding to it; the time slot s
    // with its base; the two time values the workers receive.
    int64_t GetStat(int32_t k) const { return stats_.Int(k); }
    int64_t GetStatBase(int32_t k) const { return stats_.PrevInt(k); }
    void AddStat(int32_t k, int64_t v) { stats_.Int(k) += v; }
    void SetStat(int32_t k, int64_t v) { stats_.Int(k) = v; }
    double GetTimeWithBase(int32_t s) const { return stats_.ActivityTime(s) + stats_.PrevActivityTime(s); }
    void AddTime(int32_t s, double seconds) { stats_.ActivityTime(s) += seconds; }
    double GetRunTime() const { return runTime_; }
    double GetRunTimeWithBase() const { return runTimeWithBase_; }
    void SetRunTimes(double time, double timeWithBase) {
        runTime_ = time;
        runTimeWithBase_ = timeWithBase;
    }
    int32_t GetNumRows() const { return rows_; }
    int32_t GetNumCols() const { return cols_; }

    // Keeps a copy of root edge weights that cover every row and column;
    // anything else is ignored.
    void StoreRootEdgeWeights(const double* weights, int64_t count) {
        if (count != static_cast<int64_t>(rows_) + cols_) return;
        rootEdgeWeights_.assign(weights, weights + count);
        hasRootEdgeWeights_ = true;
    }
    bool HasRootEdgeWeights() const { return hasRootEdgeWeights_; }
    // Branching weights for the workers, one per row and then per column;
    // any other count is ignored.
    void SetVariableWeights(const double* weights, int64_t count) {
        if (count != static_cast<int64_t>(rows_) + cols_) return;
        variableWeights_.assign(weights, weights + count);
    }
    bool HasVariableWeights() const { return !variableWeights_.empty(); }
    const std::vector<double>& GetVariableWeights() const { return variableWeights_; }
    const std::vector<double>& GetRootEdgeWeights() const { return rootEdgeWeights_; }

    void Run();
    int32_t GetReturnCode() const { return returnCode_; }
    bool IsRestartRequested() const { return false; }

private:
    Env* env_;
    int32_t rows_;
    int32_t cols_;
    double runTime_ = 0.0;
    double runTimeWithBase_ = 0.0;
    bool hasRootEdgeWeights_ = false;
    std::vector<double> rootEdgeWeights_;
    std::vector<double> variableWeights_;
    int32_t returnCode_ = 0;
    int32_t restartCount_ = 0;
    PseudoCost pseudoCost_;
    Inference inference_;
    BranchLog branchLog_;
    Logics logics_;
    MipStatistics stats_;
};

}  // namespace mipsolver
