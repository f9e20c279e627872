// The worker's counters, double statistics, activity clocks, per-separator
// and per-heuristic tables, and their exchange with the driver between
// node-loop runs.
#include <algorithm>
#include <cfloat>

#include "mip/BranchCut.h"
#include "model/Exc.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// A heuristic slot's stamps start far in the past.
constexpr int64_t kNoStamp = -10000;

// Slots 0, 4, 6 and 8 are left out because they are plain counts, the same four that AddHeurStat
// accepts.
bool isStampSlot(int32_t s) { return s == 1 || s == 2 || s == 3 || s == 5 || s == 7 || s == 9; }

// The driver's time slot of worker clock c (slot 13 receives nothing).
int32_t timeSlotOf(int32_t c) {
    // Clocks 3 and 4 trade places, and from clock 13 on the slot is one higher: clock 12 goes to
    // slot 12, clock 13 to slot 14.
    if (c == 3) return 4;
    if (c == 4) return 3;
    return c >= 13 ? c + 1 : c;
}

void initHeuristicRow(int64_t* stats, double* statsDb) {
    for (int32_t s = 0; s < TreeWorker::kNumHeurStats; ++s) {
        stats[s] = isStampSlot(s) ? kNoStamp : 0;
        // UpdateHeurStatDb keeps a minimum in slot 0, so it starts at DBL_MAX and the first value
        // given replaces it. The other slots are running means and start at zero.
        statsDb[s] = s == 0 ? DBL_MAX : 0.0;
    }
}

}  // namespace

void TreeWorker::initStatistics() {
    std::fill(std::begin(counters), std::end(counters), 0);
    std::fill(std::begin(baseCounters), std::end(baseCounters), 0);
    std::fill(std::begin(dbStats), std::end(dbStats), 0.0);
    std::fill(std::begin(clockSeconds), std::end(clockSeconds), 0.0);
    std::fill(std::begin(driverDbStats), std::end(driverDbStats), 0.0);
    driverTime = driverTimeWithBase = 0.0;
    for (Timer& clock : clocks) clock.Restart();
    for (auto& row : cutStats) std::fill(std::begin(row), std::end(row), 0);
    for (auto& row : cutStatsDb) std::fill(std::begin(row), std::end(row), 0.0);
    for (auto& s : separators) s.reset();
    for (int32_t h = 0; h < kNumHeuristics; ++h) {
        initHeuristicRow(heurStats[h], heurStatsDb[h]);
        for (int32_t level = 0; level < kNumHeurLevels; ++level)
            initHeuristicRow(heurLevelStats[h][level], heurLevelStatsDb[h][level]);
        heuristics[h].reset();
    }
}

// Clears the part of the tables that belongs to one node. Cut slots 0 and 2 keep their values, and
// of a heuristic's slots just stamp 1 goes back to the far past, on the total row and on the level
// rows alike.
void TreeWorker::ResetNodeStatistics() {
    for (auto& row : cutStats) {
        row[1] = 0;
        for (int32_t s = 3; s <= 7; ++s) row[s] = 0;
    }
    for (int32_t h = 0; h < kNumHeuristics; ++h) {
        heurStats[h][1] = kNoStamp;
        for (int32_t level = 0; level < kNumHeurLevels; ++level) heurLevelStats[h][level][1] = kNoStamp;
    }
}

// The base part comes from the driver in ReceiveDriverStatistics and is kept apart, so a caller
// chooses between the plain count and the sum of both.
int64_t TreeWorker::GetCounter(int32_t i, bool withBase) const {
    if (i < 0 || i >= kNumCounters) ThrowInternalError();
    return counters[i] + (withBase ? baseCounters[i] : 0);
}

void TreeWorker::SetCounter(int32_t i, int64_t v) {
    if (i < 0 || i >= kNumCounters) ThrowInternalError();
    counters[i] = v;
}

// Reads without the base: storing a sum that includes it would count the base again at the next
// read with withBase. Both calls check the index.
void TreeWorker::AddCounter(int32_t i, int64_t a) { SetCounter(i, GetCounter(i, false) + a); }

// Not const, because reading DbCutoff derives it afresh from the incumbent and its limit and
// stores the result. Slots 5 and 6 are refused here and in SetDbCounter.
double TreeWorker::GetDbCounter(int32_t i) {
    if (i < 0 || i >= kNumDbStats || i == 5 || i == 6) ThrowInternalError();
    if (i == DbCutoff) {
        // On an integral objective the propagation's cutoff holds both
        // limits on the objective's grid; the owner's limit taken as it is
        // would cut off a solution at that limit.
        double cutoff = std::min(dbStats[DbIncumbent], dbStats[DbIncumbentLimit]);
        if (domainProp->AllObjectiveIntegral())
            cutoff = std::min(dbStats[DbIncumbent], domainProp->GetObjectiveCutoff());
        dbStats[DbCutoff] = cutoff;
    }
    return dbStats[i];
}

// DbCutoff is derived on reading, so it cannot be set. The incumbent and its limit are also passed
// to the propagation; code that writes dbStats directly has to do that itself, as
// ProbeCutoffBounds does.
void TreeWorker::SetDbCounter(int32_t i, double x) {
    if (i < 0 || i >= kNumDbStats || i == 5 || i == 6 || i == DbCutoff) ThrowInternalError();
    dbStats[i] = x;
    if (i == DbIncumbent) domainProp->SetObjectiveLimit(x);
    if (i == DbIncumbentLimit) domainProp->SetIncumbentLimit(x);
}

void TreeWorker::StartClock(int32_t c) {
    if (timing) clocks[c].Restart();
}

void TreeWorker::StopClock(int32_t c) {
    // With timing off StartClock did not restart the clock, so a lap would measure an unrelated
    // stretch of time.
    if (!timing) return;
    clockSeconds[c] += clocks[c].Lap();
}

void TreeWorker::AddHeurStat(int32_t h, int32_t s, int64_t n) {
    if (s != 0 && s != 4 && s != 6 && s != 8) ThrowInternalError();
    heurStats[h][s] += n;
}

void TreeWorker::UpdateHeurStatDb(int32_t h, int32_t s, double x) {
    if (s < 0 || s >= kNumHeurStats) ThrowInternalError();
    double& v = heurStatsDb[h][s];
    if (s == 0) {
        v = std::min(v, x);
        return;
    }
    // k is the number of values already in the mean, so the matching count must be raised after
    // this call, not before. With k = 3, v = 2 and x = 6 the mean becomes (6 + 6) / 4 = 3; with k
    // = 0 it becomes x.
    const double k = static_cast<double>(heurStats[h][s == 1 ? 6 : 4]);
    v = (x + k * v) / (k + 1.0);
}

// SendStatistics adds counters to the driver's totals, so a counter not cleared between two sends
// is added twice. Counter 114 lies between the two cleared ranges and keeps its value: it is
// loaded from the driver.
void TreeWorker::ResetRunCounters(bool keepTransferred) {
    for (int32_t i = 125; i <= 136; ++i) counters[i] = 0;
    if (keepTransferred) return;
    for (int32_t i = 80; i <= 113; ++i) counters[i] = 0;
    for (int32_t i = 115; i <= 121; ++i) counters[i] = 0;
}

void TreeWorker::SendStatistics(BranchCut& driver, bool skipRoot) {
    struct Pair {
        int32_t counter, statistic;
    };
    const auto add = [&](std::initializer_list<Pair> pairs) {
        for (const Pair& p : pairs) driver.AddStat(p.statistic, counters[p.counter]);
    };
    const auto addRange = [&](int32_t firstCounter, int32_t lastCounter, int32_t firstStatistic) {
        // The offset is carried over: addRange(105, 113, 88) adds counter 105 to statistic 88 and
        // counter 113 to statistic 96.
        for (int32_t c = firstCounter; c <= lastCounter; ++c) driver.AddStat(firstStatistic + c - firstCounter, counters[c]);
    };
    // The root has statistics of its own. Counters such as 94 to 96 and 105 to 113 are sent here
    // and once more below to the totals, so the root's share is contained in both.
    if (!skipRoot && IsAtRoot()) {
        add({{95, 2}, {96, 3}, {94, 4}, {98, 5}, {99, 6}, {100, 7}, {101, 8}, {125, 10}});
        add({{10, 11}, {12, 12}, {11, 13}, {13, 14}, {18, 19}, {14, 15}, {15, 16}, {16, 17}, {17, 18}, {19, 20},
             {20, 21}, {21, 22}, {22, 23}, {23, 24}});
        addRange(105, 113, 88);
        add({{126, 9}});
        driver.SetDbStat(2, GetDbCounter(11));
        driver.SetDbStat(3, GetDbCounter(12));
        driver.SetDbStat(4, dbStats[13]);
        driver.SetDbStat(5, dbStats[13]);
        driver.SetDbStat(6, dbStats[14]);
        driver.SetDbStat(7, dbStats[15]);
    }
    add({{80, 25}, {82, 26}, {81, 27}, {83, 28}, {88, 33}, {84, 29}, {85, 30}, {86, 31}, {87, 32}, {89, 34},
         {90, 35}, {91, 36}, {92, 37}, {93, 38}});
    add({{95, 41}, {96, 42}, {97, 43}, {94, 44}, {104, 45}, {98, 46}, {99, 47}, {102, 52}, {103, 53}});
    addRange(105, 113, 79);
    add({{115, 97}});
    addRange(116, 120, 54);
    add({{126, 59}, {125, 60}, {127, 61}, {128, 75}, {129, 77}});
    // Counters 45 and 46 were loaded from these same two statistics, so adding them would count
    // the loaded part twice. The maximum also makes a repeated send harmless.
    driver.SetStat(39, std::max(driver.GetStat(39), counters[45]));
    driver.SetStat(40, std::max(driver.GetStat(40), counters[46]));
}

void TreeWorker::ReceiveDriverStatistics(const BranchCut& driver) {
    driverTime = driver.GetRunTime();
    driverTimeWithBase = driver.GetRunTimeWithBase();
    for (int32_t c = 0; c < kNumClocks; ++c) driverDbStats[c] = driver.GetTimeWithBase(timeSlotOf(c));
    struct Span {
        int32_t counter, statistic, count;
    };
    static constexpr Span kSpans[] = {
        {0, 0, 1},   {1, 4, 1},   {2, 2, 1},   {3, 3, 1},   {4, 5, 1},   {6, 7, 4},   {10, 11, 1}, {11, 13, 1},
        {12, 12, 1}, {13, 14, 1}, {14, 15, 4}, {18, 19, 1}, {19, 20, 5}, {24, 25, 1}, {25, 27, 1}, {26, 26, 1},
        {27, 28, 1}, {28, 29, 4}, {32, 33, 1}, {33, 34, 5}, {38, 44, 1}, {39, 41, 3}, {42, 46, 1}, {45, 39, 1},
        {46, 40, 1}, {47, 79, 9}, {56, 54, 5}, {61, 61, 1}, {62, 52, 1}, {63, 53, 1}, {64, 59, 1}, {65, 60, 1},
        {66, 65, 7}, {73, 74, 1}, {74, 75, 4}, {78, 73, 1}, {79, 45, 1}, {114, 97, 1}, {121, 98, 1},
    };
    // A span copies count neighbours: {6, 7, 4} loads counters 6 to 9 from statistics 7 to 10,
    // with the base values beside them.
    for (const Span& span : kSpans)
        for (int32_t k = 0; k < span.count; ++k) {
            const int32_t j = span.counter + k;
            const int32_t statistic = span.statistic + k;
            if (j == 46)
                SetCounter(j, driver.GetStat(statistic));
            else
                counters[j] = driver.GetStat(statistic);
            baseCounters[j] = driver.GetStatBase(statistic);
        }
    // The incumbent last, so that propagation learns both limits.
    static constexpr int32_t kDb[][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 6}, {4, 7}, {7, 0}, {9, 10}, {16, 12}, {8, 1}};
    for (const auto& pair : kDb) SetDbCounter(pair[0], driver.GetDbStat(pair[1]));
}

void TreeWorker::SendClockTimes(BranchCut& driver) {
    for (int32_t c = 0; c < kNumClocks; ++c) {
        const int32_t slot = timeSlotOf(c);
        if (slot != 13) driver.AddTime(slot, clockSeconds[c]);
        // AddTime adds to the driver's slot, so the seconds are cleared once handed over and the
        // next send carries just the new time.
        clockSeconds[c] = 0.0;
    }
}

}  // namespace mipsolver
