#pragma once

#include <cstdint>
#include <vector>

#include "search/HeuristicStrategy.h"

namespace tarvek {

class Heuristic;
class Move;

// Adapts the weights the heuristic draws its moves with to how well each move
// did in the phase: every period iterations it scores the moves from their
// counters, turns the scores into target weights that keep the total, and
// moves single units of weight from moves above their target to moves below.
// Light moves (weight factor below 0.99) keep to a share of the total. With
// exploration, a move at weight 0 may get one unit back at random. It never
// decides a move: it acts in refresh.
class GenericMoveFilterStrategy : public HeuristicStrategy {
public:
    explicit GenericMoveFilterStrategy(Heuristic* heuristic) : heuristic(heuristic) {}
    virtual ~GenericMoveFilterStrategy() = default;

    void reset() override;
    void refresh() override;
    bool decide(MoveOutcome&, Move&) override { return false; }
    void notify(Move&, MoveOutcome) override {}
    void print(std::ostream& out) const override;
    virtual void refilter() = 0;

    bool exploration = true;
    uint32_t period = 1000;
    Heuristic* heuristic;
    std::vector<double> scores;
    std::vector<Move*> normalReceivers;
    std::vector<Move*> normalDonors;
    std::vector<Move*> lightReceivers;
    std::vector<Move*> lightDonors;
    double maxInfeasibleRatio = 0.99;
    double minNormalShare = 0.6;
    // 64-bit like the iteration counter it is compared with.
    uint64_t lastFilterIteration = 0;

protected:
    void explore();
};

class MoveFilterStrategy final : public GenericMoveFilterStrategy {
public:
    using GenericMoveFilterStrategy::GenericMoveFilterStrategy;
    void refilter() override;

private:
    void transfer(int64_t budget);
};

}  // namespace tarvek
