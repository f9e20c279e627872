// The stock moves over hand-built stock graphs (preprocessing does not find
// stocks yet), for integer and double stocks: the kernel's stock list, the
// flow shifts with their random and targeted starts, the change of one or
// two periods, and the moves over the terms of weighted periods.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/StockNodeList.h"
#include "moves/MoveStock.h"
#include "moves/StockMoveStructure.h"
#include "search/Random.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

// Stocks over periods that are weighted sums of decisions.
template <typename T>
struct Stocks {
    static constexpr bool kInt = std::is_same_v<T, long long>;
    static T noLower() {
        if constexpr (kInt) return kIntUndefined;
        else return -std::numeric_limits<double>::infinity();
    }
    static T noUpper() {
        if constexpr (kInt) return kIntPlusInfinity;
        else return std::numeric_limits<double>::infinity();
    }

    SearchState s;
    std::vector<std::vector<uint32_t>> terms;
    std::vector<uint32_t> periods;
    std::vector<uint32_t> stocks;
    StockNodeList<T> list;
    std::unique_ptr<StockMoveStructure<T>> structure;

    explicit Stocks(uint32_t seed) : s(seed) {}

    uint32_t decision(double lo, double hi) { return kInt ? s.b.intDecision(static_cast<int64_t>(lo), static_cast<int64_t>(hi)) : s.b.floatDecision(lo, hi); }

    // A weighted period over the given terms.
    uint32_t period(const std::vector<uint32_t>& operands, const std::vector<T>& coefficients) {
        std::vector<int64_t> words;
        for (T c : coefficients) words.push_back(kInt ? static_cast<int64_t>(c) : doubleToWord(static_cast<double>(c)));
        words.push_back(kInt ? 0 : doubleToWord(0.0));
        periods.push_back(s.b.node(kInt ? kindScalarSum : kindDoubleScalarSum, operands, words));
        terms.push_back(operands);
        return periods.back();
    }

    // A stock over the periods with bounds on every level.
    uint32_t stock(const std::vector<uint32_t>& over, std::vector<T> lower, std::vector<T> upper) {
        auto* st = new NodeStockStructure<T>();
        st->lowerBounds = std::move(lower);
        st->upperBounds = std::move(upper);
        st->shapeTree(static_cast<uint32_t>(over.size()));
        std::vector<int64_t> coefficients;
        s.b.graph().addStructure(st, coefficients);
        const uint32_t node = s.b.node(kInt ? kindStock : kindDoubleStock, over, coefficients);
        const uint32_t total = s.b.node(kInt ? kindStockInt : kindStockDouble, {node});
        st->valueNode = static_cast<int32_t>(total);
        s.b.constraint(node);
        stocks.push_back(total);
        return node;
    }

    // n periods of one term each (coefficient c, decisions in [lo, hi]).
    uint32_t simpleStock(uint32_t n, T c, double lo, double hi, std::vector<T> lower, std::vector<T> upper) {
        std::vector<uint32_t> over;
        for (uint32_t i = 0; i < n; ++i) over.push_back(period({decision(lo, hi)}, {c}));
        return stock(over, std::move(lower), std::move(upper));
    }

    void build() {
        s.b.objective(stocks.size() == 1 ? stocks[0] : s.b.node(kInt ? kindSum : kindDoubleSum, stocks, {kInt ? 0 : doubleToWord(0.0)}));
        s.build();
        list.build(s.dag->graph(), &s.shapes->decisionTerms);
        structure = std::make_unique<StockMoveStructure<T>>(s.dag.get(), &list, s.targeting.get(), &s.seed);
    }
    int64_t word(T v) const { return kInt ? static_cast<int64_t>(v) : doubleToWord(static_cast<double>(v)); }
    // Every listed decision at the same value, committed.
    void setAll(T v) {
        std::vector<uint32_t> all;
        for (const auto& row : terms) all.insert(all.end(), row.begin(), row.end());
        s.commitAll(all, std::vector<int64_t>(all.size(), word(v)));
    }
    double value(uint32_t node) const { return s.dag->doubleValue(node); }
    double tValue(uint32_t node) const { return s.dag->doubleTValue(node); }
    ~Stocks() { structure.reset(); }
};

template <typename T>
class MoveStockTest : public ::testing::Test {};
using StockTypes = ::testing::Types<long long, double>;
TYPED_TEST_SUITE(MoveStockTest, StockTypes);

// All 13 kinds of one value type in the portfolio's order.
template <typename T>
std::vector<std::unique_ptr<Move>> allKinds(StockMoveStructure<T>* st, uint32_t percent) {
    std::vector<std::unique_ptr<Move>> moves;
    moves.push_back(std::make_unique<MoveFloatStockMoveLeft<T>>(percent, st));
    moves.push_back(std::make_unique<MoveFloatStockMoveRight<T>>(percent, st));
    moves.push_back(std::make_unique<MoveFloatStockChange<T>>(percent, st));
    moves.push_back(std::make_unique<MoveFloatStockConsecutiveChange<T>>(percent, st));
    moves.push_back(std::make_unique<MoveFloatStockConsecutiveMoveRight<T>>(percent, st));
    moves.push_back(std::make_unique<MoveFloatStockConsecutiveMoveLeft<T>>(percent, st));
    for (uint32_t k : {1u, 2u, 3u}) moves.push_back(std::make_unique<MoveFloatStockZeroSumSwap<T>>(percent, k, st));
    for (uint32_t k : {2u, 10u}) moves.push_back(std::make_unique<MoveFloatStockPath<T>>(percent, k, st));
    moves.push_back(std::make_unique<MoveFloatStockMirror<T>>(percent, st));
    moves.push_back(std::make_unique<MoveFloatStockLeftShift<T>>(percent, st));
    moves.push_back(std::make_unique<MoveFloatStockRightShift<T>>(percent, st));
    for (uint32_t k : {1u, 2u, 3u}) moves.push_back(std::make_unique<MoveFloatStockConsecutiveSwap<T>>(percent, k, st));
    moves.push_back(std::make_unique<MoveFloatStockConsecutiveTransfert<T>>(percent, st));
    return moves;
}

TYPED_TEST(MoveStockTest, TheListTheNamesAndTheRates) {
    using T = TypeParam;
    Stocks<T> f(1);
    const uint32_t a = f.decision(0, 9), b = f.decision(0, 9), c = f.decision(0, 9);
    const uint32_t p0 = f.period({a, b}, {1, 2});
    const uint32_t p1 = f.period({b, c}, {1, 1});
    const uint32_t first = f.stock({p0, p1}, {f.noLower(), f.noLower()}, {f.noUpper(), f.noUpper()});
    const uint32_t p2 = f.period({c, a}, {3, 1});
    const uint32_t second = f.stock({p2, p1}, {f.noLower(), f.noLower()}, {f.noUpper(), f.noUpper()});
    f.build();
    ASSERT_EQ(f.list.size(), 2u);
    EXPECT_EQ(f.list.entries[0].node, first);
    EXPECT_EQ(f.list.entries[1].node, second);
    EXPECT_TRUE(f.list.isWeightedPeriod(p0));
    EXPECT_FALSE(f.list.isWeightedPeriod(first));
    // c is a term of p1 in both stocks and of p2: three places.
    const auto places = f.list.occurrencesOf(c);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].stock, first);
    EXPECT_EQ(places[0].period, 1u);
    EXPECT_EQ(places[0].term, 1u);
    EXPECT_TRUE(f.list.occurrencesOf(first).empty());

    const auto moves = allKinds<T>(f.structure.get(), 50);
    const std::vector<std::string> names = {
        "MoveStockMoveLeft",        "MoveStockMoveRight",         "MoveStockChange",
        "MoveStockConsChange",      "MoveStockConsMoveRight",     "MoveStockConsMoveLeft",
        "1-MoveStockZeroSumSwap",   "2-MoveStockZeroSumSwap",     "3-MoveStockZeroSumSwap",
        "2-MoveStockPath",          "10-MoveStockPath",           "MoveStockMirror",
        "MoveStockLeftShift",       "MoveStockRightShift",        "1-MoveStockConsecutiveSwap",
        "2-MoveStockConsecutiveSwap", "3-MoveStockConsecutiveSwap", "MoveStockConsTransfert"};
    ASSERT_EQ(moves.size(), names.size());
    for (size_t k = 0; k < moves.size(); ++k) {
        EXPECT_EQ(moves[k]->name(), names[k]);
        EXPECT_EQ(moves[k]->rate, 1u);
    }
    // Inside the float sequences the flow moves take ten tickets.
    EXPECT_EQ(MoveFloatStockChange<T>(50, f.structure.get(), 10).rate, 10u);
}

// One stock of n periods, one term each: the flow moves need periods on both
// sides of a start c >= 1; with three periods or fewer there is none. A
// single stock is chosen without a draw.
TYPED_TEST(MoveStockTest, ShortStocksGiveTheFlowShiftsNoRoom) {
    using T = TypeParam;
    for (uint32_t n : {2u, 3u}) {
        Stocks<T> f(n);
        f.simpleStock(n, 1, 0, 10, std::vector<T>(n, 2), std::vector<T>(n, 3));  // violated at 0
        f.build();
        uint32_t before = f.s.seed;
        f.structure->randomStock();
        EXPECT_EQ(f.s.seed, before);
        for (uint32_t percent : {0u, 100u}) {
            std::vector<std::unique_ptr<Move>> moves;
            moves.push_back(std::make_unique<MoveFloatStockMoveLeft<T>>(percent, f.structure.get()));
            moves.push_back(std::make_unique<MoveFloatStockMoveRight<T>>(percent, f.structure.get()));
            moves.push_back(std::make_unique<MoveFloatStockConsecutiveMoveLeft<T>>(percent, f.structure.get()));
            moves.push_back(std::make_unique<MoveFloatStockConsecutiveMoveRight<T>>(percent, f.structure.get()));
            for (auto& move : moves) {
                for (int attempt = 0; attempt < 20; ++attempt) {
                    EXPECT_FALSE(move->perform()) << move->name() << " n " << n;
                    move->recordOutcome(MoveOutcome::Infeasible);
                }
            }
        }
        EXPECT_TRUE(f.s.consistent("short"));
    }
}

// Six periods of one decision each (decisions in [0, 10] at 4): a random
// shift on a violated stock (no fraction) moves the largest amount the two
// decisions allow: 4 = min(raise 6, lower 4).
TYPED_TEST(MoveStockTest, RandomShiftsAreLimitedOnlyByTheBoundsAndTheWeights) {
    using T = TypeParam;
    for (int left = 0; left < 2; ++left) {
        Stocks<T> f(11 + left);
        std::vector<T> lower(6, f.noLower());
        lower[5] = 100;  // the last level can never be reached: violated
        f.simpleStock(6, 1, 0, 10, lower, std::vector<T>(6, f.noUpper()));
        f.build();
        f.setAll(4);
        std::unique_ptr<Move> move;
        if (left) move = std::make_unique<MoveFloatStockMoveLeft<T>>(0, f.structure.get());
        else move = std::make_unique<MoveFloatStockMoveRight<T>>(0, f.structure.get());
        uint32_t built = 0;
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (move->perform()) {
                ++built;
                std::vector<uint32_t> changed = f.s.dag->propagation().changedDecisions();
                ASSERT_EQ(changed.size(), 2u);
                // changed[0] is the earlier period's decision.
                EXPECT_LT(changed[0], changed[1]);
                EXPECT_DOUBLE_EQ(f.tValue(changed[0]), left ? 8.0 : 0.0) << move->name();
                EXPECT_DOUBLE_EQ(f.tValue(changed[1]), left ? 0.0 : 8.0) << move->name();
            }
            move->recordOutcome(MoveOutcome::Rejected);
        }
        EXPECT_GT(built, 10u) << move->name();
        EXPECT_TRUE(f.s.consistent(move->name()));
    }
}

// Decisions at 5 in [0, 10], coefficient 1: levels 5, 10, 15, ... A targeted
// MoveRight (level 1 above its bound 7 by 3) starts after that period and
// moves exactly the excess; a targeted MoveLeft likewise moves the deficit.
TYPED_TEST(MoveStockTest, TargetedShiftsStartAtTheFirstLevelOutOfItsBoundAndMoveTheLargestGap) {
    using T = TypeParam;
    for (int left = 0; left < 2; ++left) {
        Stocks<T> f(21 + left);
        std::vector<T> lower(6, f.noLower()), upper(6, f.noUpper());
        if (left) lower[1] = 13;
        else upper[1] = 7;
        f.simpleStock(6, 1, 0, 10, lower, upper);
        f.build();
        f.setAll(5);
        ASSERT_TRUE(f.s.dag->isTViolated(f.s.dag->graph().constraints[0]));
        std::unique_ptr<Move> move;
        if (left) move = std::make_unique<MoveFloatStockMoveLeft<T>>(100, f.structure.get());
        else move = std::make_unique<MoveFloatStockMoveRight<T>>(100, f.structure.get());
        // The later period is drawn after the start; the last period is
        // never one, so a draw that lands there fails.
        uint32_t built = 0;
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (move->perform()) {
                ++built;
                const std::vector<uint32_t> changed = f.s.dag->propagation().changedDecisions();
                ASSERT_EQ(changed.size(), 2u);
                // The start: the period after level 1, its decision f.terms[2][0].
                EXPECT_EQ(changed[0], f.terms[2][0]);
                EXPECT_DOUBLE_EQ(f.tValue(changed[0]), left ? 8.0 : 2.0);
                EXPECT_DOUBLE_EQ(f.tValue(changed[1]), left ? 2.0 : 8.0);
            }
            move->recordOutcome(MoveOutcome::Rejected);
        }
        EXPECT_GT(built, 10u) << move->name();
        EXPECT_TRUE(f.s.consistent(move->name()));
    }
}

// The same stock in bounds: the amount is scaled by a fraction in [0, 1).
TYPED_TEST(MoveStockTest, ShiftsOfAStockInItsBoundsTakeAFraction) {
    using T = TypeParam;
    Stocks<T> f(31);
    f.simpleStock(6, 1, 0, 10, std::vector<T>(6, f.noLower()), std::vector<T>(6, f.noUpper()));
    f.build();
    f.setAll(5);
    MoveFloatStockMoveLeft<T> move(0, f.structure.get());
    uint32_t partial = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (move.perform()) {
            const auto& changed = f.s.dag->propagation().changedDecisions();
            const double raised = f.tValue(changed[0]) - 5.0;
            EXPECT_GE(raised, 0.0);
            EXPECT_LE(raised, 5.0);
            partial += raised < 5.0 ? 1 : 0;
        }
        move.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_GT(partial, 20u);
}

// One period, its level between -(2^24 + 1) and 2^24 + 1: the change is a
// fraction of that slack, taken in single precision for integer stocks.
TYPED_TEST(MoveStockTest, ChangeTakesAFractionOfTheSlack) {
    using T = TypeParam;
    const T slack = 16777217;
    Stocks<T> f(41);
    f.simpleStock(1, 1, -1e12, 1e12, {-slack}, {slack});
    f.build();
    MoveFloatStockChange<T> move(0, f.structure.get());
    for (int attempt = 0; attempt < 30; ++attempt) {
        uint32_t replica = f.s.seed;
        const bool up = randomCoin(replica);
        const double u = static_cast<float>(randomUnit(replica));
        double expected;
        if constexpr (std::is_same_v<T, long long>) {
            expected = std::trunc(static_cast<float>(u) * static_cast<float>(slack));
        } else {
            expected = u * static_cast<double>(slack);
        }
        if (!up) expected = -expected;
        const bool changed = move.perform();
        EXPECT_EQ(changed, expected != 0.0);
        // Double values lose their noise bits when set.
        EXPECT_NEAR(f.tValue(f.terms[0][0]), changed ? expected : 0.0, 1e-9 * std::fabs(expected));
        move.recordOutcome(MoveOutcome::Rejected);
    }
}

// Periods of two terms: one term absorbs the other (the period keeps its
// value); a zero coefficient on the receiving term fails the period.
TYPED_TEST(MoveStockTest, ZeroSumSwapKeepsThePeriodsAndRefusesAZeroReceivingCoefficient) {
    using T = TypeParam;
    Stocks<T> f(51);
    std::vector<uint32_t> over;
    for (int i = 0; i < 4; ++i) over.push_back(f.period({f.decision(0, 20), f.decision(0, 20)}, {1, 1}));
    f.stock(over, std::vector<T>(4, f.noLower()), std::vector<T>(4, f.noUpper()));
    Stocks<T>& g = f;
    std::vector<uint32_t> zero;
    for (int i = 0; i < 2; ++i) zero.push_back(g.period({g.decision(0, 20), g.decision(0, 20)}, {0, 0}));
    g.stock(zero, std::vector<T>(2, g.noLower()), std::vector<T>(2, g.noUpper()));
    f.build();
    f.setAll(3);
    uint32_t built = 0;
    for (uint32_t k : {1u, 2u, 3u}) {
        MoveFloatStockZeroSumSwap<T> move(0, k, f.structure.get());
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (move.perform()) {
                ++built;
                ASSERT_TRUE(move.propagateAll());
                for (uint32_t p : over) EXPECT_DOUBLE_EQ(f.tValue(p), 6.0);
                // Only the first stock's periods can change.
                for (uint32_t p : zero) EXPECT_DOUBLE_EQ(f.tValue(p), 0.0);
                EXPECT_EQ(f.s.dag->propagation().changedDecisions().size(), 2 * k);
            }
            move.recordOutcome(MoveOutcome::Rejected);
        }
    }
    EXPECT_GT(built, 20u);
    EXPECT_TRUE(f.s.consistent("zero-sum swap"));
}

// Two stocks sharing terms: a path holds at most 1 + 2k nodes, all distinct,
// and changes more than two of them; a stock whose periods are no weighted
// sums gives no path.
TYPED_TEST(MoveStockTest, PathsStayWithinTheirLengthAndNeedWeightedPeriods) {
    using T = TypeParam;
    Stocks<T> f(61);
    std::vector<uint32_t> shared;
    for (int t = 0; t < 6; ++t) shared.push_back(f.decision(0, 30));
    std::vector<uint32_t> a, b;
    for (int i = 0; i < 5; ++i) a.push_back(f.period({shared[i % 6], shared[(i + 1) % 6], shared[(i + 2) % 6]}, {1, 1, 1}));
    for (int i = 0; i < 5; ++i) b.push_back(f.period({shared[(i + 3) % 6], shared[(i + 5) % 6]}, {1, 1}));
    f.stock(a, std::vector<T>(5, f.noLower()), std::vector<T>(5, f.noUpper()));
    f.stock(b, std::vector<T>(5, f.noLower()), std::vector<T>(5, f.noUpper()));
    f.build();
    f.setAll(10);
    for (uint32_t k : {2u, 10u}) {
        MoveFloatStockPath<T> path(0, k, f.structure.get());
        uint32_t built = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const bool ok = path.perform();
            const auto& nodes = f.structure->pathNodes;
            EXPECT_LE(nodes.size(), 1 + 2 * k);
            EXPECT_EQ(std::set<uint32_t>(nodes.begin(), nodes.end()).size(), nodes.size());
            if (ok) {
                ++built;
                EXPECT_GT(nodes.size(), 2u);
                EXPECT_GT(f.s.dag->propagation().changedDecisions().size(), 2u);
            }
            path.recordOutcome(ok && attempt % 2 == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
            ASSERT_TRUE(f.s.consistent(path.name()));
        }
        EXPECT_GT(built, 10u) << path.name();
    }
    // Periods that are plain decisions: no path.
    Stocks<T> plain(62);
    std::vector<uint32_t> flows;
    for (int i = 0; i < 4; ++i) flows.push_back(plain.decision(0, 9));
    plain.stock(flows, std::vector<T>(4, plain.noLower()), std::vector<T>(4, plain.noUpper()));
    plain.build();
    MoveFloatStockPath<T> none(0, 2, plain.structure.get());
    for (int attempt = 0; attempt < 20; ++attempt) {
        EXPECT_FALSE(none.perform());
        EXPECT_LE(plain.structure->pathNodes.size(), 1u);
        none.recordOutcome(MoveOutcome::Infeasible);
    }
}

// Six periods of two terms with distinct values 10 p + t: a mirror reverses
// the terms of a range, shifts rotate them, consecutive swaps exchange two
// blocks; with equal values nothing is reported and they fail.
TYPED_TEST(MoveStockTest, MirrorsShiftsAndSwapsRearrangeWholePeriods) {
    using T = TypeParam;
    for (bool distinct : {true, false}) {
        Stocks<T> f(71 + distinct);
        std::vector<uint32_t> over;
        for (int i = 0; i < 6; ++i) over.push_back(f.period({f.decision(0, 99), f.decision(0, 99)}, {1, 2}));
        f.stock(over, std::vector<T>(6, f.noLower()), std::vector<T>(6, f.noUpper()));
        f.build();
        std::vector<uint32_t> all;
        std::vector<int64_t> words;
        for (int i = 0; i < 6; ++i) {
            for (int t = 0; t < 2; ++t) {
                all.push_back(f.terms[i][t]);
                words.push_back(f.word(static_cast<T>(distinct ? 10 * i + t : 7)));
            }
        }
        f.s.commitAll(all, words);
        std::vector<std::unique_ptr<Move>> moves;
        moves.push_back(std::make_unique<MoveFloatStockMirror<T>>(0, f.structure.get()));
        moves.push_back(std::make_unique<MoveFloatStockLeftShift<T>>(0, f.structure.get()));
        moves.push_back(std::make_unique<MoveFloatStockRightShift<T>>(0, f.structure.get()));
        moves.push_back(std::make_unique<MoveFloatStockConsecutiveSwap<T>>(0, 2, f.structure.get()));
        for (size_t kind = 0; kind < moves.size(); ++kind) {
            Move& move = *moves[kind];
            for (int attempt = 0; attempt < 30; ++attempt) {
                const bool ok = move.perform();
                EXPECT_EQ(ok, distinct) << move.name();
                if (ok) {
                    // The period of each term now: its value's tens digit.
                    std::vector<int> from(6);
                    for (int i = 0; i < 6; ++i) {
                        const int a = static_cast<int>(f.tValue(f.terms[i][0]));
                        EXPECT_EQ(static_cast<int>(f.tValue(f.terms[i][1])), a + 1) << move.name();
                        from[i] = a / 10;
                    }
                    std::vector<int> moved;
                    for (int i = 0; i < 6; ++i)
                        if (from[i] != i) moved.push_back(i);
                    ASSERT_GE(moved.size(), 2u) << move.name();
                    const int lo = moved.front(), hi = moved.back();
                    for (int i = lo; i <= hi; ++i) {
                        const int expected = kind == 0   ? lo + hi - i
                                             : kind == 1 ? (i == hi ? lo : i + 1)
                                             : kind == 2 ? (i == lo ? hi : i - 1)
                                                         : from[i];
                        EXPECT_EQ(from[i], expected) << move.name();
                    }
                    // Two blocks of two: the second starts at least two after the first.
                    if (kind == 3) {
                        EXPECT_EQ(moved.size(), 4u);
                        EXPECT_EQ(from[moved[0]], moved[2]);
                        EXPECT_EQ(from[moved[1]], moved[3]);
                    }
                }
                move.recordOutcome(MoveOutcome::Rejected);
            }
        }
        EXPECT_TRUE(f.s.consistent("rearrangements"));
    }
}

// Two terms per period: one term steps by one unit in two consecutive
// periods on one side of a range, the other term on the other side.
TYPED_TEST(MoveStockTest, ConsecutiveTransfertStepsFourTermsByOneUnit) {
    using T = TypeParam;
    Stocks<T> f(81);
    std::vector<uint32_t> over;
    for (int i = 0; i < 5; ++i) over.push_back(f.period({f.decision(0, 9), f.decision(0, 9)}, {1, -1}));
    f.stock(over, std::vector<T>(5, f.noLower()), std::vector<T>(5, f.noUpper()));
    f.build();
    f.setAll(4);
    MoveFloatStockConsecutiveTransfert<T> move(0, f.structure.get());
    uint32_t built = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (move.perform()) {
            ++built;
            const auto& changed = f.s.dag->propagation().changedDecisions();
            EXPECT_GE(changed.size(), 3u);
            EXPECT_LE(changed.size(), 4u);
            for (uint32_t d : changed) EXPECT_DOUBLE_EQ(std::fabs(f.tValue(d) - 4.0), 1.0);
        }
        move.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_GT(built, 10u);
}

// Every kind with random outcomes and targeting over two stocks whose
// periods mix weighted sums and plain decisions.
TYPED_TEST(MoveStockTest, WalksKeepTheStateConsistent) {
    using T = TypeParam;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Stocks<T> f(seed * 977u);
        std::vector<uint32_t> shared;
        for (int t = 0; t < 5; ++t) shared.push_back(f.decision(-5, 15));
        std::vector<uint32_t> a, b;
        for (int i = 0; i < 7; ++i) {
            if (i == 3) a.push_back(f.decision(-5, 5));
            else a.push_back(f.period({shared[i % 5], shared[(i + 2) % 5]}, {1, static_cast<T>(i % 3 == 0 ? -1 : 2)}));
        }
        for (int i = 0; i < 5; ++i) b.push_back(f.period({shared[(i + 1) % 5], shared[(i + 4) % 5]}, {2, 1}));
        std::vector<T> lo(7), hi(7);
        for (int i = 0; i < 7; ++i) {
            lo[i] = static_cast<T>(-10 + i);
            hi[i] = static_cast<T>(20 + 3 * i);
        }
        f.stock(a, lo, hi);
        f.stock(b, std::vector<T>(5, 0), std::vector<T>(5, 40));
        f.build();
        const auto moves = allKinds<T>(f.structure.get(), 60);
        const std::vector<uint32_t> performed = f.s.walk(moves, seed, 800, "seed " + std::to_string(seed));
        uint32_t kinds = 0;
        for (uint32_t p : performed) kinds += p > 0 ? 1 : 0;
        EXPECT_GE(kinds, 12u);
    }
}

}  // namespace
}  // namespace tarvek
