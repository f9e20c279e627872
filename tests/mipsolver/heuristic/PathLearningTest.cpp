// What a dive's path teaches the worker's branching tables: the records of
// the path's roundings are raised where an outcome exceeds them, newest first
// with weights 0.05/3, 0.05/6, ... until the divisor passes 1e12, in both the
// worker's own and its shared tables; records that already exceed the
// outcome, a switch that is off, and VnlPrmIntMipAdvancedPseudoCost 0 leave
// every table as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "HeuristicWorld.h"

namespace mipsolver::test {
namespace {

// More roundings than the weights reach: 3 x 2^k stays within 1e12 for
// k = 0 .. 38, so the 39 newest entries learn and the rest do not.
constexpr int32_t kColumns = 45;
constexpr int32_t kReached = 39;

WorkerProblem Knapsack() {
    WorkerProblem p;
    p.AddRow(VnlBndUp, -1e30, 100.0);
    for (int32_t j = 0; j < kColumns; ++j) {
        p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 100.0, 1.0);
        p.entries.push_back({0, j, 1.0});
    }
    return p;
}

struct Path {
    std::vector<int32_t> positions, directions;
    std::vector<double> values;
};

// Column j rounded at value j + 0.25, down for even j and up for odd j; the
// newest rounding is the last column.
Path MakePath(int32_t m) {
    Path path;
    for (int32_t j = 0; j < kColumns; ++j) {
        path.positions.push_back(m + j);
        path.values.push_back(j + 0.25);
        path.directions.push_back(j % 2 == 0 ? -1 : 1);
    }
    return path;
}

// The weight of the path's entry j (counted from the oldest), or 0 beyond
// the reach of the weights.
double WeightOf(int32_t j) {
    const int32_t k = kColumns - 1 - j;
    return k < kReached ? 0.05 / (3.0 * std::pow(2.0, k)) : 0.0;
}

struct PseudoRecord {
    double gain, secondary;
};

PseudoRecord ReadPseudo(const PseudoCost& t, int32_t p, bool down) {
    int64_t count, strong, stamp;
    PseudoRecord r{};
    if (down)
        t.GetDown(p, count, strong, r.gain, r.secondary, stamp, 1);
    else
        t.GetUp(p, count, strong, r.gain, r.secondary, stamp, 1);
    return r;
}

TEST(PathLearning, PseudoCostsAreRaisedWithTheWeightsOfThePath) {
    HeuristicWorld h(Knapsack());
    TreeWorker& w = h.w;
    const int32_t m = w.GetNumRows();
    const Path path = MakePath(m);
    // One observation of weight 1 for every rounding: gain 1, secondary 0;
    // column 42 (down) already holds more than the outcome gives.
    for (PseudoCost* t : {&w.GetOwnPseudoCosts(), &w.GetPseudoCosts()})
        for (int32_t j = 0; j < kColumns; ++j) {
            const bool down = path.directions[j] < 0;
            const double g = j == 42 ? 100.0 : 1.0, s = j == 42 ? 100.0 : 0.0;
            if (down)
                t->UpdateDown(m + j, g, s, 0, false, 1.0);
            else
                t->UpdateUp(m + j, g, s, 0, false, 1.0);
        }
    const double gain = 2.0, change = 0.5;
    w.LearnPseudoCostsFromPath(gain, change, kColumns, path.positions.data(), path.values.data(),
                               path.directions.data());
    for (PseudoCost* t : {&w.GetOwnPseudoCosts(), &w.GetPseudoCosts()})
        for (int32_t j = 0; j < kColumns; ++j) {
            SCOPED_TRACE(j);
            const bool down = path.directions[j] < 0;
            const PseudoRecord r = ReadPseudo(*t, m + j, down);
            if (j == 42) {
                EXPECT_DOUBLE_EQ(r.gain, 100.0);
                EXPECT_DOUBLE_EQ(r.secondary, 100.0);
                continue;
            }
            // Distances 0.25 down and 0.75 up: the raised record is the
            // outcome per unit of distance, entered with the entry's weight.
            const double d = down ? 0.25 : 0.75;
            const double wt = WeightOf(j);
            EXPECT_NEAR(r.gain, (1.0 + wt * gain / d) / (1.0 + wt), 1e-15);
            EXPECT_NEAR(r.secondary, wt * (change / d) / (1.0 + wt), 1e-15);
            if (wt == 0.0) {
                EXPECT_EQ(r.gain, 1.0);
            }
        }
    // The other direction of each column was never touched.
    for (int32_t j = 0; j < kColumns; ++j) {
        int64_t count, strong, stamp;
        double g, s;
        if (path.directions[j] < 0)
            w.GetPseudoCosts().GetUp(m + j, count, strong, g, s, stamp, 0);
        else
            w.GetPseudoCosts().GetDown(m + j, count, strong, g, s, stamp, 0);
        EXPECT_EQ(count, 0) << j;
    }
}

// Reads all three tables of the path's directions (shared and own).
std::vector<double> Snapshot(TreeWorker& w, const Path& path) {
    std::vector<double> out;
    for (int32_t j = 0; j < kColumns; ++j) {
        const int32_t p = path.positions[j];
        const bool down = path.directions[j] < 0;
        for (PseudoCost* t : {&w.GetOwnPseudoCosts(), &w.GetPseudoCosts()}) {
            const PseudoRecord r = ReadPseudo(*t, p, down);
            out.insert(out.end(), {r.gain, r.secondary});
        }
        for (Inference* t : {&w.GetOwnInferences(), &w.GetInferences()}) {
            int64_t count;
            double v[4];
            if (down)
                t->GetDown(p, count, v[0], v[1], v[2], v[3], 1);
            else
                t->GetUp(p, count, v[0], v[1], v[2], v[3], 1);
            out.insert(out.end(), v, v + 4);
        }
        for (BranchLog* t : {&w.GetOwnBranchLogs(), &w.GetBranchLogs()}) {
            int64_t count;
            double v[4];
            if (down)
                t->GetDown(p, count, v[0], v[1], v[2], v[3]);
            else
                t->GetUp(p, count, v[0], v[1], v[2], v[3]);
            out.insert(out.end(), v, v + 4);
        }
    }
    return out;
}

void Seed(TreeWorker& w, const Path& path) {
    for (int32_t j = 0; j < kColumns; ++j) {
        const int32_t p = path.positions[j];
        const bool down = path.directions[j] < 0;
        for (PseudoCost* t : {&w.GetOwnPseudoCosts(), &w.GetPseudoCosts()}) {
            if (down)
                t->UpdateDown(p, 1.0, 0.0, 0, false, 1.0);
            else
                t->UpdateUp(p, 1.0, 0.0, 0, false, 1.0);
        }
        for (ValueHistory* t : std::initializer_list<ValueHistory*>{&w.GetOwnInferences(), &w.GetInferences(),
                                                                    &w.GetOwnBranchLogs(), &w.GetBranchLogs()}) {
            if (down)
                t->UpdateDown(p, 1, 1, 1, 1, 1, 1.0);
            else
                t->UpdateUp(p, 1, 1, 1, 1, 1, 1.0);
        }
    }
}

void LearnAll(TreeWorker& w, const Path& path, bool on) {
    w.LearnPseudoCostsFromPath(2.0, 0.5, kColumns, path.positions.data(), path.values.data(),
                               path.directions.data(), on);
    w.LearnInferencesFromPath(7, 0, 0, 0, kColumns, path.positions.data(), path.values.data(),
                              path.directions.data(), on);
    w.LearnBranchLogsFromPath(1, 1, 0, 0, 30, kColumns, path.positions.data(), path.values.data(),
                              path.directions.data(), on);
}

TEST(PathLearning, SwitchOffOrPlainPseudoCostsChangeNoTable) {
    for (const bool viaParameter : {false, true}) {
        SCOPED_TRACE(viaParameter ? "parameter 0" : "switch off");
        HeuristicWorld h(Knapsack());
        TreeWorker& w = h.w;
        const Path path = MakePath(w.GetNumRows());
        Seed(w, path);
        if (viaParameter) w.GetIntParams().Entry(VnlPrmIntMipAdvancedPseudoCost).value = 0;
        const std::vector<double> before = Snapshot(w, path);
        LearnAll(w, path, viaParameter);
        const std::vector<double> after = Snapshot(w, path);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "entry " << i;
        // An empty path changes nothing either.
        w.GetIntParams().Entry(VnlPrmIntMipAdvancedPseudoCost).value = 1;
        w.LearnInferencesFromPath(7, 7, 7, 7, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(Snapshot(w, path), before);
    }
}

// Inferences and branch logs: the values an outcome exceeds rise, newer
// entries more than older ones, and entries beyond the reach stay.
TEST(PathLearning, InferencesAndBranchLogsRiseNewestMost) {
    HeuristicWorld h(Knapsack());
    TreeWorker& w = h.w;
    const Path path = MakePath(w.GetNumRows());
    Seed(w, path);
    w.LearnInferencesFromPath(7, 0, 0, 0, kColumns, path.positions.data(), path.values.data(),
                              path.directions.data());
    w.LearnBranchLogsFromPath(1, 1, 0, 0, 30, kColumns, path.positions.data(), path.values.data(),
                              path.directions.data());
    const auto readInference = [&](const Inference& t, int32_t j, int32_t item) {
        int64_t count;
        double v[4];
        const int32_t p = path.positions[j];
        if (path.directions[j] < 0)
            t.GetDown(p, count, v[0], v[1], v[2], v[3], 1);
        else
            t.GetUp(p, count, v[0], v[1], v[2], v[3], 1);
        return v[item];
    };
    const auto readLog = [&](const BranchLog& t, int32_t j, int32_t item) {
        int64_t count;
        double v[4];
        const int32_t p = path.positions[j];
        if (path.directions[j] < 0)
            t.GetDown(p, count, v[0], v[1], v[2], v[3]);
        else
            t.GetUp(p, count, v[0], v[1], v[2], v[3]);
        return v[item];
    };
    for (const Inference* t : {&w.GetOwnInferences(), &w.GetInferences()}) {
        double previous = 1.0;
        for (int32_t j = 0; j < kColumns; ++j) {
            SCOPED_TRACE(j);
            const double first = readInference(*t, j, 0);
            if (WeightOf(j) == 0.0) {
                EXPECT_DOUBLE_EQ(first, 1.0);
            } else {
                EXPECT_GT(first, 1.0);
                EXPECT_LT(first, 7.0);
                EXPECT_GE(first, previous);
                previous = first;
            }
            // The values the outcome does not exceed keep their record.
            for (int32_t item = 1; item < 4; ++item) EXPECT_DOUBLE_EQ(readInference(*t, j, item), 1.0);
        }
    }
    for (const BranchLog* t : {&w.GetOwnBranchLogs(), &w.GetBranchLogs()}) {
        double previous = 1.0;
        for (int32_t j = 0; j < kColumns; ++j) {
            SCOPED_TRACE(j);
            const double iterations = readLog(*t, j, 3);
            if (WeightOf(j) == 0.0) {
                EXPECT_DOUBLE_EQ(iterations, 1.0);
            } else {
                EXPECT_GT(iterations, 1.0);
                EXPECT_GE(iterations, previous);
                previous = iterations;
            }
            for (int32_t item = 0; item < 3; ++item) EXPECT_DOUBLE_EQ(readLog(*t, j, item), 1.0);
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
