#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "nodes/ViolationCounter.h"
#include "search/CostBudget.h"

namespace tarvek {

class Dag;
class Heuristic;
class ImprovementRecord;
class Solution;

// Outcome of one attempt, from the acceptance strategies to recordOutcome.
enum class MoveOutcome : uint32_t {
    Rejected = 0,
    Infeasible = 1,
    Accepted = 2,
    Improved = 3,
};

// "k-base": the display name of a move of size k (3-Flip).
std::string formatMoveName(uint32_t k, const std::string& base);

// Base of every local-search move. A move belongs to one thread: it changes
// decisions of that thread's Dag through the Dag's propagation, draws from the
// thread's single random state and is driven by the thread's heuristic:
// perform builds the change; the strategies call propagate and the comparisons
// (all against the move's own reference state); recordOutcome commits or rolls
// everything back and counts the attempt. Between two attempts a move holds no
// tentative change.
class Move {
public:
    Move(uint32_t rate, Dag* dag, uint32_t* seed);
    virtual ~Move() = default;
    Move(const Move&) = delete;
    Move& operator=(const Move&) = delete;

    // Sets tentative decision values; false when no move could be built (the
    // heuristic then records Infeasible without evaluating anything).
    virtual bool perform() = 0;
    // The implication rules, then the propagation up to the priority level;
    // false when the propagation stopped at a constraint that became violated.
    virtual bool propagate(uint32_t level);
    // The same up to the last level.
    virtual bool propagateAll();
    // Counts the attempt, then commits (Accepted, Improved) or rolls back
    // (Rejected, Infeasible); any other value is only counted.
    virtual void recordOutcome(MoveOutcome outcome);
    // The value of objective i the move is judged against: the committed one.
    virtual int64_t referenceObjectiveValue(uint32_t i);
    // The violation record the move is judged against: the committed one.
    virtual ViolationCounter referenceState();
    // "Move :" and the name, then the five counters, one per line.
    virtual void printStatistics(std::ostream& out);
    virtual bool isWorse();
    virtual bool isBetter();
    virtual bool isObjectiveWorse(uint32_t i);
    virtual bool isObjectiveBetter(uint32_t i);
    // Weight of the move's scores in the move filter; below 0.99 the filter
    // puts the move in its second group.
    virtual double weight();
    // Whether the heuristic may decide on this move with inexact double sums.
    virtual bool allowsApproximateEvaluation();
    // Hands the decisions changed by the move to the amplifier's record.
    virtual void collectChanges(ImprovementRecord& record);

    // --- Helpers of the subclasses ---

    // Decision i takes v (a word of its type): a boolean flips whatever v is,
    // an integer or double is clamped into its bounds.
    void setValue(uint32_t i, int64_t v);
    // Decision i takes x: a boolean flips, an integer takes x truncated toward zero.
    void setDoubleDecision(uint32_t i, double x);
    // Decision i takes n: a boolean flips, a double takes n as a double.
    void setIntDecision(uint32_t i, int64_t n);
    // A random value in the decision's domain (a normal step for an unbounded
    // double); nothing for a decision above the optimised level.
    void setRandomValue(uint32_t i);
    // A normal step around the committed value of a double decision, clamped
    // into its bounds.
    void setNormalValue(uint32_t i);
    // Flips boolean decision i.
    void flip(uint32_t i);
    // Whether decision i may change at the optimised level.
    bool isRelevant(uint32_t i) const;
    // The level the search optimises: the propagation's limit when it is
    // restricted, the last level otherwise.
    uint32_t optimisedLevel() const;

    // The percentage test of the targeting moves: one draw x, then
    // (100 * x) >> 32 < percent.
    bool drawTargeting(uint32_t percent);
    // count distinct indices below n (count <= n) into out, in draw order.
    void drawIndices(uint32_t n, uint32_t count, std::vector<uint32_t>& out);

    // "infeas : ..." for an infeasible reference state, else "obj = (...)".
    std::string describeState();
    // Whether the move's state is worse than the solution's, objectives 0 to
    // k compared after the constraints; used by move sequences.
    bool isWorseThanSolution(const Solution& solution, uint32_t k);

    const std::string& name() const { return name_; }
    Dag& dag() const { return *dag_; }
    uint32_t& seed() const { return *seed_; }

    std::string name_;
    Dag* dag_;
    Heuristic* heuristic = nullptr;
    uint32_t* seed_;
    uint32_t initialRate;
    uint32_t rate;
    // Outcome counts of the phase: 64-bit like the totals they are summed
    // into, since a fast move passes 2^32 attempts within an hour.
    uint64_t nbAttempted = 0;
    uint64_t nbAccepted = 0;
    uint64_t nbRejected = 0;
    uint64_t nbImprovements = 0;
    uint64_t nbInfeasibles = 0;
    bool amplifiable = true;
    // Moves that solve an LP or a MIP at each attempt cost as much as tens to
    // thousands of the others: they are costly, the heuristic budgets their
    // attempts by what they cost (budget), and each attempt reports in
    // lastCost what it cost, in attempts of an ordinary move, from counts
    // of the work done (never the clock, so that a seeded search under an
    // iteration limit stays the same from run to run). The heuristic sets
    // lastCost to 1 before each attempt; totalCost sums it over the phase.
    bool costly = false;
    // Costly moves of one kind (the same non-zero group) share one part of
    // the budget's idle share.
    uint32_t costGroup = 0;
    double lastCost = 1.0;
    double totalCost = 0.0;
    CostBudget budget;
};

}  // namespace tarvek
