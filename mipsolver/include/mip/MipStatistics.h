#pragma once

#include <cfloat>
#include <cstdint>

namespace mipsolver {

// The counters, bounds and times of a MIP solve, in the layout shared by the
// MIP solve object and its branch-and-cut run: 253 64-bit slots.
//   0-99     integer statistics of this solve (own)
//   100-199  previous integer statistics: counts carried in from outside
//   200-212  double statistics 0-12
//   213-231  activity times 0-18 of this solve
//   232-250  previous activity times 0-18
//   251, 252 previous MIP run time, previous branch-and-cut run time
// The total of an integer statistic is own + previous.
class MipStatistics {
public:
    static constexpr int32_t kIntCount = 100;
    static constexpr int32_t kDbCount = 13;
    static constexpr int32_t kActivityCount = 19;

    // Integer statistics the MIP solve itself interprets.
    static constexpr int32_t kIntRestarts = 1;
    static constexpr int32_t kIntSolutionsFound = 75;
    static constexpr int32_t kIntPoolSize = 76;  // never stored: read as the primal pool size
    static constexpr int32_t kIntSubMipLevel = 98;
    static constexpr int32_t kIntNodes = 65;
    // Double statistics: bounds and values in branch-and-cut units.
    static constexpr int32_t kDbBestBound = 0;
    static constexpr int32_t kDbIncumbent = 1;
    static constexpr int32_t kDbRootInitialBound = 2;
    static constexpr int32_t kDbRootFinalBound = 3;
    static constexpr int32_t kDbRootInitialSumInf = 6;
    static constexpr int32_t kDbRootFinalSumInf = 7;
    static constexpr int32_t kDbGapAbs = 8;
    static constexpr int32_t kDbGapRel = 9;
    static constexpr int32_t kDbCutOff = 10;
    static constexpr int32_t kDbObjectiveFactor = 12;

    MipStatistics() { Reset(0); }

    // All zero but the best bound -DBL_MAX, the incumbent +DBL_MAX, the
    // objective factor 1.0 and the sub-MIP level.
    void Reset(int32_t subMipLevel) {
        for (int64_t& v : ints_) v = 0;
        for (double& v : dbls_) v = 0.0;
        Db(kDbBestBound) = -DBL_MAX;
        Db(kDbIncumbent) = DBL_MAX;
        Db(kDbObjectiveFactor) = 1.0;
        Int(kIntSubMipLevel) = subMipLevel;
    }

    int64_t& Int(int32_t i) { return ints_[i]; }
    int64_t Int(int32_t i) const { return ints_[i]; }
    int64_t& PrevInt(int32_t i) { return ints_[kIntCount + i]; }
    int64_t PrevInt(int32_t i) const { return ints_[kIntCount + i]; }
    int64_t TotalInt(int32_t i) const { return ints_[i] + ints_[kIntCount + i]; }
    double& Db(int32_t k) { return dbls_[k]; }
    double Db(int32_t k) const { return dbls_[k]; }
    double& ActivityTime(int32_t k) { return dbls_[kDbCount + k]; }
    double ActivityTime(int32_t k) const { return dbls_[kDbCount + k]; }
    double& PrevActivityTime(int32_t k) { return dbls_[kDbCount + kActivityCount + k]; }
    double PrevActivityTime(int32_t k) const { return dbls_[kDbCount + kActivityCount + k]; }
    double& PrevMipTime() { return dbls_[kDbCount + 2 * kActivityCount]; }
    double PrevMipTime() const { return dbls_[kDbCount + 2 * kActivityCount]; }
    double& PrevBranchCutTime() { return dbls_[kDbCount + 2 * kActivityCount + 1]; }
    double PrevBranchCutTime() const { return dbls_[kDbCount + 2 * kActivityCount + 1]; }

private:
    int64_t ints_[2 * kIntCount];
    double dbls_[kDbCount + 2 * kActivityCount + 2];
};

static_assert(sizeof(MipStatistics) == 253 * 8, "the statistics record is 253 slots of 64 bits");

}  // namespace mipsolver
