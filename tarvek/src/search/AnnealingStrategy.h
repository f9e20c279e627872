#pragma once

#include <cstdint>
#include <vector>

#include "search/HeuristicStrategy.h"

namespace tarvek {

class Heuristic;

// The last link of the decision chain: accepts a move that makes the phase's
// objective worse with a probability that falls exponentially with the loss,
// measured against the recent improvements of that objective (a window of its
// values at the last improvements). Degradation is allowed only while the
// search still improves: a full window and a recent improvement.
class AnnealingStrategy final : public HeuristicStrategy {
public:
    explicit AnnealingStrategy(Heuristic* heuristic);

    void setWindowSize(uint32_t n);
    void reset() override;
    void refresh() override;
    bool decide(MoveOutcome& out, Move& move) override;
    // A move re-evaluated exactly was already judged: accepted without a draw.
    bool redecide(MoveOutcome& out, Move& move) override;
    void notify(Move& move, MoveOutcome outcome) override;
    void print(std::ostream& out) const override;

    Heuristic* heuristic;
    uint64_t plateauLength = 1000000;
    uint32_t windowSize = 2;
    // 64-bit: a wrap would empty the window and switch the annealing off.
    uint64_t nbImprovements = 0;
    std::vector<std::vector<double>> windows;
    // 64-bit like the plateau length it is compared with.
    uint64_t plateau = 0;
    uint64_t nbDegradingMoves = 0;
    std::vector<double> sums;
    bool active = false;
    uint32_t objectiveIndex = 0;
    double lastProbability = 0;

private:
    void clear();
    void recordWindow();
    // The objective's value as a double (integers through the extended conversion).
    double objectiveValue(uint32_t i, bool tentative) const;
    bool isAboveLevelLimit(uint32_t i) const;
};

}  // namespace tarvek
