#pragma once

#include <algorithm>
#include <cstdint>

#include "memmanager/MemStl.h"
#include "numeric/Numeric.h"

namespace mipsolver {

class Env;

// The storage and update rule shared by the inference and branch-log
// histories: for every variable (rows first, then columns) and branching
// direction an accumulated observation weight and four smoothed values, a
// list of the observed variables and the sums of their values, from which the
// four global averages come in constant time. Inference and BranchLog differ
// only in their reads and in what Merge carries. One thread at a time.
class ValueHistory {
public:
    // Weight of a new observation in the exponential smoothing, and of the
    // running mean against the smoothed value.
    static constexpr double kSmoothingWeight = 0.3;
    static constexpr double kMixingWeight = 0.7;

    ValueHistory(const ValueHistory&) = delete;
    ValueHistory& operator=(const ValueHistory&) = delete;

    int32_t GetNumRows() const { return numRows_; }
    int32_t GetNumColumns() const { return numColumns_; }
    int32_t GetTotal() const { return total_; }
    // Changes with every update, clear and merge, and differs between
    // tables (as PseudoCost::GetRevision).
    uint64_t GetRevision() const { return revision_; }

    // n observations of variable j with the four values, damped by the weight.
    void UpdateDown(int32_t j, int32_t n, int32_t x1, int32_t x2, int32_t x3, int32_t x4, double weight) {
        update(down_, j, n, x1, x2, x3, x4, weight);
    }
    void UpdateUp(int32_t j, int32_t n, int32_t x1, int32_t x2, int32_t x3, int32_t x4, double weight) {
        update(up_, j, n, x1, x2, x3, x4, weight);
    }

    // The four averages over the observed variables; 1.0 each while none is.
    void GetAverageDown(double& a1, double& a2, double& a3, double& a4) const { average(down_, a1, a2, a3, a4); }
    void GetAverageUp(double& a1, double& a2, double& a3, double& a4) const { average(up_, a1, a2, a3, a4); }

    // Forgets every observation of both directions.
    void Clear();

protected:
    struct Direction {
        explicit Direction(const MemStl<int32_t>& alloc);
        MemVector<double> count;
        MemVector<double> value[4];
        int64_t observedCount = 0;
        MemVector<int32_t> observed;
        double valueTotal[4] = {};
    };

    ValueHistory(Env* env, int32_t numRows, int32_t numColumns);
    ~ValueHistory() = default;

    void update(Direction& d, int32_t j, int32_t n, int32_t x1, int32_t x2, int32_t x3, int32_t x4, double w);
    // Inline with read: the branch-weight blend reads every LP column in
    // both directions at each node.
    static void average(const Direction& d, double& a1, double& a2, double& a3, double& a4) {
        if (d.observedCount == 0) {
            a1 = a2 = a3 = a4 = 1.0;
            return;
        }
        const auto m = static_cast<double>(d.observedCount);
        a1 = d.valueTotal[0] / m;
        a2 = d.valueTotal[1] / m;
        a3 = d.valueTotal[2] / m;
        a4 = d.valueTotal[3] / m;
    }
    // The variable's values, or the averages with the observed count when
    // its count c is below the threshold.
    static void read(const Direction& d, int32_t j, int64_t c, int64_t threshold, int64_t& count, double& v1,
                     double& v2, double& v3, double& v4) {
        if (c < threshold) {
            average(d, v1, v2, v3, v4);
            count = d.observedCount;
            return;
        }
        v1 = d.value[0][j];
        v2 = d.value[1][j];
        v3 = d.value[2][j];
        v4 = d.value[3][j];
        count = c;
    }
    // Adds other's history: each observed variable as n observations of its
    // values truncated to whole numbers, n the whole part of its count (of at
    // least 1 with atLeastOne, else skipped below 1).
    void merge(const ValueHistory& other, const int32_t* map, bool atLeastOne);

    Env* env_;
    int32_t total_;
    int32_t numRows_;
    int32_t numColumns_;
    uint64_t revision_;
    Direction down_;
    Direction up_;

private:
    void clear(Direction& d);
    void mergeDirection(Direction& d, const Direction& o, const ValueHistory& other, const int32_t* map,
                        bool atLeastOne);
};

// How far a bound propagation went after branchings on a variable, per
// direction: four whole numbers per observation that the caller derives,
// kept as smoothed averages. Reads fall back to the global averages below a
// reliability threshold.
class Inference : public ValueHistory {
public:
    Inference(Env* env, int32_t numRows, int32_t numColumns) : ValueHistory(env, numRows, numColumns) {}

    // count is max(count, 1) truncated; below the threshold the four averages
    // come back with the number of observed variables as the count.
    void GetDown(int32_t j, int64_t& count, double& v1, double& v2, double& v3, double& v4, int32_t threshold) const {
        read(down_, j, saturateToInt32(std::max(down_.count[j], 1.0)), threshold, count, v1, v2, v3, v4);
    }
    void GetUp(int32_t j, int64_t& count, double& v1, double& v2, double& v3, double& v4, int32_t threshold) const {
        read(up_, j, saturateToInt32(std::max(up_.count[j], 1.0)), threshold, count, v1, v2, v3, v4);
    }

    // Adds the history of other (map as for PseudoCost::Merge); every observed
    // variable is carried, with at least one observation.
    void Merge(const Inference& other, const int32_t* map) { merge(other, map, true); }
    void Merge(const Inference& other, const MemVector<int32_t>& map) {
        merge(other, map.empty() ? nullptr : map.data(), true);
    }
};

// The outcomes of the branchings on a variable, per direction, kept by the
// rule of Inference; reads fall back to the averages until a variable has one
// whole observation.
class BranchLog : public ValueHistory {
public:
    BranchLog(Env* env, int32_t numRows, int32_t numColumns) : ValueHistory(env, numRows, numColumns) {}

    void GetDown(int32_t j, int64_t& count, double& v1, double& v2, double& v3, double& v4) const {
        read(down_, j, saturateToInt64(down_.count[j]), 1, count, v1, v2, v3, v4);
    }
    void GetUp(int32_t j, int64_t& count, double& v1, double& v2, double& v3, double& v4) const {
        read(up_, j, saturateToInt64(up_.count[j]), 1, count, v1, v2, v3, v4);
    }

    // Adds the history of other; variables with less than one whole
    // observation are not carried.
    void Merge(const BranchLog& other, const int32_t* map) { merge(other, map, false); }
    void Merge(const BranchLog& other, const MemVector<int32_t>& map) {
        merge(other, map.empty() ? nullptr : map.data(), false);
    }
};

}  // namespace mipsolver
