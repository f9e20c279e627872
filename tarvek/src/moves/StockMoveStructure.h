#pragma once

#include <cstdint>
#include <vector>

#include "kernel/Bitset.h"
#include "kernel/StockNodeList.h"

namespace tarvek {

class Dag;
class Move;
class TargetingContext;

// The per-thread working state of the stock moves of one value type T (long
// long or double): the kernel's stock list, the targeting context through
// which every change is made, the random state, and the scratch of the path
// of terms that MoveFloatStockPath builds across periods and stocks.
//
// Values are read as T: integers in the extended encoding for T = long long
// (a double node truncated toward zero), doubles for T = double. A period
// level bound at the lowest (highest) value of T, or an infinity, is no bound.
template <typename T>
class StockMoveStructure {
public:
    using Entry = typename StockNodeList<T>::Entry;

    StockMoveStructure(Dag* dag, const StockNodeList<T>* stocks, TargetingContext* targeting, uint32_t* seed);

    bool empty() const { return stocks->empty(); }
    // A stock drawn uniformly (no draw for a single one).
    const Entry& randomStock();
    uint32_t periodCount(uint32_t stock) const;
    uint32_t period(uint32_t stock, uint32_t i) const;

    // --- Values as T ---
    T tValue(uint32_t node) const;
    T value(uint32_t node) const;
    T lower(uint32_t node) const;
    T upper(uint32_t node) const;
    // The coefficient of term t of a weighted period.
    T coefficient(uint32_t period, uint32_t term) const;
    static bool hasLowerBound(T bound);
    static bool hasUpperBound(T bound);

    // --- Changes, each through the targeting context; true when the node's
    // tentative value then differs from its committed one ---
    // Node to x (converted to its type); an undefined x sets nothing, and a
    // boolean is only flipped when x asks for the other value.
    bool setValue(Move& move, uint32_t node, T x, bool excludeCurrent);
    // The same from a double (truncated toward zero for integer nodes).
    bool setDouble(Move& move, uint32_t node, double x, bool excludeCurrent);
    // The same from a word of the node's own type (a targeting result).
    bool setWord(Move& move, uint32_t node, int64_t word, bool excludeCurrent);
    // A decision (or settable compound node) under the period and the
    // factor by which the period moves per unit of it, that brings the
    // period to x.
    bool findTarget(uint32_t period, T x, uint32_t& decision, double& weight);
    bool findTarget(uint32_t period, T x, uint32_t& decision, int64_t& word, double& weight);

    // --- Periods and terms ---
    // Whether the node is a weighted period (all terms settable).
    bool isWeightedPeriod(uint32_t node) const { return stocks->isWeightedPeriod(node); }
    bool isWeightedSum(uint32_t node) const;
    // A decision or a settable compound node.
    bool isSettable(uint32_t node) const;
    // The smallest term count of periods a .. b of the stock, 0 for a period
    // that is not a weighted period; the largest count for an empty range.
    uint32_t minTermCount(uint32_t stock, uint32_t a, uint32_t b) const;
    // Exchanges the tentative values of nodes a and b; the number of changes reported.
    uint32_t swapValues(Move& move, uint32_t a, uint32_t b);
    // swapValues over terms 0 .. m-1 of the two periods.
    uint32_t swapPeriodTerms(Move& move, uint32_t p, uint32_t q, uint32_t m);
    // Keeps the values of terms 0 .. m-1 of a period.
    void saveTerms(uint32_t period, uint32_t m);
    // Term t of `to` takes the value of term t of `from`, t < m.
    uint32_t copyTerms(Move& move, uint32_t from, uint32_t to, uint32_t m);
    // Terms 0 .. m-1 of the period take the saved values.
    uint32_t restoreTerms(Move& move, uint32_t period, uint32_t m);

    // --- The path of terms ---
    void clearPath();
    // A path of at most 1 + 2k terms from a random term of a random period,
    // the first moving in the given direction (+1 or -1), each next term
    // compensating the previous one in a period, alternately in another
    // period of the same term position and in the same period, jumping to
    // another stock through a shared term.
    void buildPath(int32_t direction, uint32_t k);
    // The largest step every path term can take by its multiplier; 0 or
    // less, or no bound at all, is no step.
    T maxPathStep() const;
    // Every path term moves by step times its multiplier; the number of
    // changes reported.
    uint32_t applyPathStep(Move& move, T step);

    Dag* dag;
    const StockNodeList<T>* stocks;
    TargetingContext* targeting;
    uint32_t* seed;
    Bitset pathMarks;
    std::vector<uint32_t> pathNodes;
    std::vector<T> pathMultipliers;
    T multiplier{};
    uint32_t stock = 0;
    uint32_t currentPeriod = 0;
    uint32_t term = 0;
    std::vector<T> saved;

private:
    // Whether term position `t` of the period is an unmarked settable node
    // that can move by m per unit (up for m > 0, down for m < 0).
    bool termCanMove(uint32_t periodNode, uint32_t t, T m) const;
    void pushPathNode(uint32_t node);
    bool startPath(int32_t direction);
    bool pickTerm();
    bool otherPeriodSameTerm();
    bool otherTermSamePeriod();
    bool jumpToOtherStock();
    uint32_t termCount(uint32_t period) const;
    // A word of the node's type read as T.
    T fromWord(uint32_t node, int64_t word) const;
    // A boolean node already at the wanted value is left alone (setting a
    // boolean flips it); changed tells whether it differs from its committed value.
    bool keepsBoolean(uint32_t node, bool wanted, bool& changed) const;
};

extern template class StockMoveStructure<long long>;
extern template class StockMoveStructure<double>;

}  // namespace tarvek
