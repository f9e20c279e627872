#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tarvek {

class BModel;
class BSolution;
class BSolver;
class TransformedModel;

// A point that a solve held but whose search could not take it: the
// solution it started from, or the LP/MIP task's incumbent, when a knapsack
// node could not hold its items' amounts. A knapsack node keeps its items
// in a greedy order with a few explicit amounts (a pinned row with several
// switched quantities needs more), so such a point reaches the search's
// state only approximately, and the search's best may be worse. The point
// is kept here as the values of the model's decisions, and the end of the
// solve returns it instead of the search's best when it meets every
// constraint and ranks better.
class HeldPoint {
public:
    // The decisions' values of a solution.
    void capture(BSolution& solution, const BModel& model);
    // The decisions' values of a solution, those that the nodes of the
    // graph carry (decisions, knapsack items and their private switches)
    // replaced by the nodes' values: values of the LP/MIP task's columns,
    // rounded for boolean and integer decisions and held within the
    // declared bounds.
    void capture(BSolution& solution, const TransformedModel& kernel,
                 const std::vector<std::pair<uint32_t, double>>& nodeValues);
    bool empty() const { return words_.empty(); }
    // Gives the solution this point when it meets every constraint and is
    // lexicographically better on the objectives than what the solution
    // holds (any point that meets the constraints is better than one that
    // does not); the solution's status is then derived from its values.
    // True when the point was kept.
    bool keepIfBetter(BSolver& solver, BModel& model, BSolution& solution) const;

private:
    void applyTo(BSolution& solution, const BModel& model) const;

    // One entry per model decision, in the model's order: the value word,
    // and the elements of a list decision.
    std::vector<uint64_t> words_;
    std::vector<std::vector<int64_t>> elements_;
};

}  // namespace tarvek
