#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "numeric/Numeric.h"

namespace mipsolver {

class Env;

// The pseudocost history of a MIP solve: for every variable (rows first, then
// columns) and branching direction, the objective gain per unit of distance
// observed when the variable was branched on, a secondary measure, how many
// observations came from strong branching and the stamp of the latest one.
// Running totals over the observed variables answer the global averages in
// constant time; Clear and Merge walk only the observed lists, so worker
// tables over large index spaces stay cheap to reset and combine. Sized once;
// a table of another size is filled by Merge with an index map. No internal
// synchronisation: one thread at a time.
class PseudoCost {
public:
    // Weight of a new observation in the smoothed gain.
    static constexpr double kSmoothingWeight = 0.3;

    PseudoCost(Env* env, int32_t numRows, int32_t numColumns);
    PseudoCost(const PseudoCost&) = delete;
    PseudoCost& operator=(const PseudoCost&) = delete;

    int32_t GetNumRows() const { return numRows_; }
    int32_t GetNumColumns() const { return numColumns_; }
    int32_t GetTotal() const { return total_; }
    // Changes with every update, clear and merge, and differs between
    // tables: equal revisions mean equal contents, so derived scores can be
    // kept while it stays.
    uint64_t GetRevision() const { return revision_; }

    // One observation of variable j with the given weight in (0, 1]; a
    // negative stamp keeps the last one.
    void UpdateDown(int32_t j, double gain, double secondary, int64_t stamp, bool strong, double weight) {
        update(down_, j, gain, secondary, stamp, strong, weight);
    }
    void UpdateUp(int32_t j, double gain, double secondary, int64_t stamp, bool strong, double weight) {
        update(up_, j, gain, secondary, stamp, strong, weight);
    }

    // The variable's count (truncated), strong count, mean gain, mean
    // secondary measure and stamp; below the threshold the means are the
    // direction's averages and the stamp -1.
    void GetDown(int32_t j, int64_t& count, int64_t& strongCount, double& gainMean, double& secondaryMean,
                 int64_t& stamp, int32_t threshold) const {
        get(down_, j, count, strongCount, gainMean, secondaryMean, stamp, threshold);
    }
    void GetUp(int32_t j, int64_t& count, int64_t& strongCount, double& gainMean, double& secondaryMean,
               int64_t& stamp, int32_t threshold) const {
        get(up_, j, count, strongCount, gainMean, secondaryMean, stamp, threshold);
    }

    // The reads of n variables in one call; any output may be null. Counts are
    // at least 1 and saturated to 32 bits; stamps are never replaced.
    void GetDownBatch(int32_t n, const int32_t* indices, int64_t* counts, int64_t* strongCounts, double* gainMeans,
                      double* secondaryMeans, int64_t* stamps, int32_t threshold) const {
        getBatch(down_, n, indices, counts, strongCounts, gainMeans, secondaryMeans, stamps, threshold);
    }
    void GetUpBatch(int32_t n, const int32_t* indices, int64_t* counts, int64_t* strongCounts, double* gainMeans,
                    double* secondaryMeans, int64_t* stamps, int32_t threshold) const {
        getBatch(up_, n, indices, counts, strongCounts, gainMeans, secondaryMeans, stamps, threshold);
    }

    double GetPeakDown(int32_t j) const { return down_.peakGain[j]; }
    double GetPeakUp(int32_t j) const { return up_.peakGain[j]; }
    double GetSmoothedDown(int32_t j) const { return down_.smoothedGain[j]; }
    double GetSmoothedUp(int32_t j) const { return up_.smoothedGain[j]; }

    // Averages over the observed variables of their mean gain, mean secondary
    // measure and strong count; 1.0 while none is observed.
    double GetAverageDown() const { return average(down_.meanGainTotal, down_); }
    double GetAverageUp() const { return average(up_.meanGainTotal, up_); }
    double GetAverageSecondaryDown() const { return average(down_.meanSecondaryTotal, down_); }
    double GetAverageSecondaryUp() const { return average(up_.meanSecondaryTotal, up_); }
    double GetAverageStrongDown() const { return average(static_cast<double>(down_.strongTotal), down_); }
    double GetAverageStrongUp() const { return average(static_cast<double>(up_.strongTotal), up_); }

    // Forgets every observation of both directions.
    void Clear();
    // Adds the history of other: map[i] is the index here that receives its
    // index i (null or empty: same index space, or columns shifted by the
    // difference of the row counts); targets outside [0, total) are dropped.
    void Merge(const PseudoCost& other, const int32_t* map);
    void Merge(const PseudoCost& other, const MemVector<int32_t>& map) {
        Merge(other, map.empty() ? nullptr : map.data());
    }

private:
    struct Direction {
        explicit Direction(const MemStl<int32_t>& alloc);
        MemVector<double> count;
        MemVector<int64_t> strongCount;
        MemVector<double> gainSum;
        MemVector<double> smoothedGain;
        MemVector<double> peakGain;
        MemVector<double> secondarySum;
        MemVector<int64_t> lastStamp;
        int32_t observedCount = 0;
        MemVector<int32_t> observed;
        double meanGainTotal = 0.0;
        double meanSecondaryTotal = 0.0;
        int64_t strongTotal = 0;
    };

    void update(Direction& d, int32_t j, double gain, double secondary, int64_t stamp, bool strong, double weight);
    // Inline: the branch-weight blend reads every LP column in both
    // directions at each node.
    void get(const Direction& d, int32_t j, int64_t& count, int64_t& strongCount, double& gainMean,
             double& secondaryMean, int64_t& stamp, int32_t threshold) const {
        const double c = d.count[j];
        count = saturateToInt64(c);
        strongCount = d.strongCount[j];
        if (c < threshold) {
            gainMean = average(d.meanGainTotal, d);
            secondaryMean = average(d.meanSecondaryTotal, d);
            stamp = -1;
        } else {
            gainMean = d.gainSum[j] / c;
            secondaryMean = d.secondarySum[j] / c;
            stamp = d.lastStamp[j];
        }
    }
    void getBatch(const Direction& d, int32_t n, const int32_t* indices, int64_t* counts, int64_t* strongCounts,
                  double* gainMeans, double* secondaryMeans, int64_t* stamps, int32_t threshold) const;
    static double average(double total, const Direction& d) {
        return d.observedCount == 0 ? 1.0 : total / d.observedCount;
    }
    void clear(Direction& d);
    void merge(Direction& d, const Direction& o, const PseudoCost& other, const int32_t* map);

    Env* env_;
    int32_t total_;
    int32_t numRows_;
    int32_t numColumns_;
    uint64_t revision_;
    Direction down_;
    Direction up_;
};

// A revision base no other history table of the process starts from.
uint64_t NewHistoryRevisionBase();

// Where index i of a table of otherRows rows lands in a table of rows rows and
// total indices when Merge has no map: the same index for equal index spaces,
// otherwise rows stay (those beyond rows are dropped) and columns shift by the
// difference of the row counts. -1 when it has no target.
int32_t HistoryMergeTarget(int32_t i, const int32_t* map, int32_t rows, int32_t columns, int32_t total,
                           int32_t otherRows, int32_t otherColumns);

}  // namespace mipsolver
