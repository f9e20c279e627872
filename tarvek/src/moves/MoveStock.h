#pragma once

#include <cstdint>

#include "moves/Move.h"
#include "moves/StockMoveStructure.h"

namespace tarvek {

// The moves over stocks: chains of cumulative bounds over the flows of
// their periods (level i = flow 0 + ... + flow i, kept within per-period
// bounds). They change the decisions that feed the periods so that the
// levels move in a controlled way. Each kind exists over integer stocks
// (T = long long) and double stocks (T = double); every change goes through
// the targeting context, so a period may be any expression over decisions.
// A move works on one stock drawn at random.
template <typename T>
class MoveStock : public Move {
public:
    MoveStock(StockMoveStructure<T>* structure, uint32_t targetingPercent, uint32_t rate, const char* name);

    StockMoveStructure<T>* structure;
    uint32_t targetingPercent;

protected:
    // Which bound a targeted move looks at: levels below their lower bound
    // (a deficit) or above their upper bound (an excess).
    enum class Scan { Deficit, Excess };
    // Where a flow shift starts: the stock, its number of periods, the start
    // period c, the cap of the amount and whether the stock is violated.
    struct Start {
        uint32_t stock = 0;
        int64_t n = 0;
        int64_t c = 0;
        double cap = 0.0;
        bool violated = false;
    };
    // A random stock and the start of a shift in it: targeted (the stock is
    // violated and the targeting draw says so) from the first period whose
    // level is out of its bound, capped by the largest such gap; else random
    // and uncapped. False when there is no stock or a targeted scan finds no
    // period out of bound.
    bool chooseStart(Scan scan, Start& start);
    // Two distinct indices below n (n >= 2), in increasing order.
    void drawSortedPair(uint32_t n, uint32_t& i, uint32_t& j);
    // The first later period of a shift from c: c + 1 and a draw below span.
    int64_t laterStart(int64_t c, int64_t span);
    // A random stock and two distinct periods i < j of it, with the smallest
    // term count m of the periods from i to j; false when the stock has fewer
    // than two periods or m is below minTerms.
    bool chooseRange(uint32_t minTerms, uint32_t& stock, uint32_t& i, uint32_t& j, uint32_t& m);
    // A fraction in [0, 1) in single precision.
    double fraction();
    // The decision's tentative value moved by change (whole units for an
    // integer decision, truncated toward zero).
    double stepped(uint32_t decision, double change) const;
    // Shifts flow from period c or before to a later one (left: the earlier
    // period rises) by the largest amount the decisions allow.
    bool shiftFlow(bool left);
    // The same on a pair of consecutive periods to a later pair.
    bool shiftPairs(bool left);
};

// Raises the flow of an earlier period and lowers a later one by one amount.
template <typename T>
class MoveFloatStockMoveLeft final : public MoveStock<T> {
public:
    MoveFloatStockMoveLeft(uint32_t targetingPercent, StockMoveStructure<T>* structure, uint32_t rate = 1);
    bool perform() override { return this->shiftFlow(true); }
};

// Lowers the flow of an earlier period and raises a later one.
template <typename T>
class MoveFloatStockMoveRight final : public MoveStock<T> {
public:
    MoveFloatStockMoveRight(uint32_t targetingPercent, StockMoveStructure<T>* structure, uint32_t rate = 1);
    bool perform() override { return this->shiftFlow(false); }
};

// Changes one period by a fraction of the slack of the later levels.
template <typename T>
class MoveFloatStockChange final : public MoveStock<T> {
public:
    MoveFloatStockChange(uint32_t targetingPercent, StockMoveStructure<T>* structure, uint32_t rate = 1);
    bool perform() override;
};

// Sets the decisions of two consecutive periods to one common new value
// within the full slack of the later levels.
template <typename T>
class MoveFloatStockConsecutiveChange final : public MoveStock<T> {
public:
    MoveFloatStockConsecutiveChange(uint32_t targetingPercent, StockMoveStructure<T>* structure, uint32_t rate = 1);
    bool perform() override;
};

// Lowers a pair of consecutive periods and raises a later pair.
template <typename T>
class MoveFloatStockConsecutiveMoveRight final : public MoveStock<T> {
public:
    MoveFloatStockConsecutiveMoveRight(uint32_t targetingPercent, StockMoveStructure<T>* structure,
                                       uint32_t rate = 1);
    bool perform() override { return this->shiftPairs(false); }
};

// Raises a pair of consecutive periods and lowers a later pair.
template <typename T>
class MoveFloatStockConsecutiveMoveLeft final : public MoveStock<T> {
public:
    MoveFloatStockConsecutiveMoveLeft(uint32_t targetingPercent, StockMoveStructure<T>* structure,
                                      uint32_t rate = 1);
    bool perform() override { return this->shiftPairs(true); }
};

// In k consecutive periods, one term absorbs the whole of another.
template <typename T>
class MoveFloatStockZeroSumSwap final : public MoveStock<T> {
public:
    MoveFloatStockZeroSumSwap(uint32_t targetingPercent, uint32_t k, StockMoveStructure<T>* structure);
    bool perform() override;

    uint32_t k;
};

// One step along a path of terms across periods and stocks that keeps every
// period but the path's ends.
template <typename T>
class MoveFloatStockPath final : public MoveStock<T> {
public:
    MoveFloatStockPath(uint32_t targetingPercent, uint32_t k, StockMoveStructure<T>* structure);
    bool perform() override;

    uint32_t k;
};

// Reverses the order of the terms of a range of periods.
template <typename T>
class MoveFloatStockMirror final : public MoveStock<T> {
public:
    MoveFloatStockMirror(uint32_t targetingPercent, StockMoveStructure<T>* structure);
    bool perform() override;
};

// Rotates the terms of a range of periods one period to the left.
template <typename T>
class MoveFloatStockLeftShift final : public MoveStock<T> {
public:
    MoveFloatStockLeftShift(uint32_t targetingPercent, StockMoveStructure<T>* structure);
    bool perform() override;
};

// Rotates the terms of a range of periods one period to the right.
template <typename T>
class MoveFloatStockRightShift final : public MoveStock<T> {
public:
    MoveFloatStockRightShift(uint32_t targetingPercent, StockMoveStructure<T>* structure);
    bool perform() override;
};

// Exchanges the terms of two blocks of k consecutive periods.
template <typename T>
class MoveFloatStockConsecutiveSwap final : public MoveStock<T> {
public:
    MoveFloatStockConsecutiveSwap(uint32_t targetingPercent, uint32_t k, StockMoveStructure<T>* structure);
    bool perform() override;

    uint32_t k;
};

// Steps one term by one unit in two consecutive periods on each side of a range.
template <typename T>
class MoveFloatStockConsecutiveTransfert final : public MoveStock<T> {
public:
    MoveFloatStockConsecutiveTransfert(uint32_t targetingPercent, StockMoveStructure<T>* structure);
    bool perform() override;
};

#define TARVEK_STOCK_MOVES(X)                  \
    X(MoveStock)                               \
    X(MoveFloatStockMoveLeft)                  \
    X(MoveFloatStockMoveRight)                 \
    X(MoveFloatStockChange)                    \
    X(MoveFloatStockConsecutiveChange)         \
    X(MoveFloatStockConsecutiveMoveRight)      \
    X(MoveFloatStockConsecutiveMoveLeft)       \
    X(MoveFloatStockZeroSumSwap)               \
    X(MoveFloatStockPath)                      \
    X(MoveFloatStockMirror)                    \
    X(MoveFloatStockLeftShift)                 \
    X(MoveFloatStockRightShift)                \
    X(MoveFloatStockConsecutiveSwap)           \
    X(MoveFloatStockConsecutiveTransfert)

#define TARVEK_DECLARE_STOCK_MOVE(Name)     \
    extern template class Name<long long>;  \
    extern template class Name<double>;
TARVEK_STOCK_MOVES(TARVEK_DECLARE_STOCK_MOVE)
#undef TARVEK_DECLARE_STOCK_MOVE

}  // namespace tarvek
