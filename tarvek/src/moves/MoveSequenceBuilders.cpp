// The three builders of the portfolio's move sequences: which sub-moves may
// open a sequence and which may follow, with fixed rates by size.

#include <array>
#include <memory>

#include "moves/MoveChain.h"
#include "moves/MoveFloatKPath.h"
#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveAssignmentBlocks.h"
#include "moves/MoveSequence.h"
#include "moves/MoveSimpleKFlip.h"
#include "moves/MoveStock.h"
#include "moves/PathBuilder.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

// Rates by size k (index k, 1 to 8; index 0 unused); 0 keeps a move in its
// pool without tickets.
using RateTable = std::array<uint32_t, 9>;
// The builders index these tables with the loop size d, which runs to 4 in the boolean sequence
// and to 8 in the other two, hence nine entries. A loop that went past 8 would read beyond the
// tables.
constexpr RateTable kFlipRates = {0, 8, 8, 2, 1, 1, 1, 1, 1};
// Read for the boolean paths, which start at size 2. The integer and float paths take their rates
// from kCycleRates instead.
constexpr RateTable kPathRates = {0, 0, 6, 6, 8, 8, 4, 2, 1};
// Shared by the boolean, integer and float cycles and by the integer and float paths. Those paths
// start at size 1, where the rate is 0, so a path of size 1 enters the pool with no tickets.
constexpr RateTable kCycleRates = {0, 0, 2, 4, 8, 8, 4, 2, 1};
// Balance and swap moves fade out after size 4. The integer and float builders still add sizes 5
// to 8 when the model is large enough, at rate 0.
constexpr RateTable kBalanceRates = {0, 4, 2, 1, 1, 0, 0, 0, 0};
constexpr RateTable kSwapRates = {0, 4, 2, 1, 1, 0, 0, 0, 0};
// The four fork tables are nonzero at size 3 alone, where they add up to 2 + 1 + 1 + 1 = 5
// tickets. Larger forks are still built, at rate 0.
constexpr RateTable kForkCycle2Rates = {0, 0, 0, 2, 0, 0, 0, 0, 0};
constexpr RateTable kForkCycle3Rates = {0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr RateTable kForkPath2Rates = {0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr RateTable kForkPath3Rates = {0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr RateTable kMirrorRates = {0, 0, 8, 8, 8, 8, 8, 8, 8};

// The stock sub-moves of the float sequences take more tickets than they do
// in the portfolio.
constexpr uint32_t kStockRate = 10;

// The model quantities the builders test, counted over the whole model.
struct Availability {
    // References into the structure and its Dag, not copies: an Availability must not outlive
    // them. Each builder keeps one on its stack for the length of the call.
    const BasicMoveFixedFields& fields;
    const DagFixedFields& graph;

    explicit Availability(const BasicMoveStructure& s) : fields(*s.fixedFields), graph(s.dag->graph()) {}

    uint32_t boolSums() const { return static_cast<uint32_t>(fields.boolSums.count(-1)); }
    uint32_t nonEqualitySums() const { return static_cast<uint32_t>(fields.nonEqualitySums.count(-1)); }
    // Size of the class up to the last priority, so decisions and sums of all objective levels
    // count, not just those of the level being optimised.
    uint32_t classSize(const NodeClass& c) const { return static_cast<uint32_t>(c.size(graph.lastPriority)); }
    // Without the test on k, a size of 0 would pass even in a model that has no balance node. The
    // cast keeps the comparison between signed numbers.
    bool balanceNodes(uint32_t k) const { return k > 0 && fields.balanceNodes.count(-1) >= static_cast<int32_t>(k); }
    bool decisions(uint32_t k) const { return k > 0 && graph.decisionClasses.count(-1) >= static_cast<int32_t>(k); }
};

// Steps 1 to 5 of the boolean sequence for size d: balance, swap, flip,
// path, cycle and the fork moves, each when the model allows it.
void addBooleanFirstMoves(MoveSequence& sequence, uint32_t d, uint32_t percent, BasicMoveStructure* s,
                          const Availability& a) {
    // The rate tables are read at d without a check, so d must stay between 1 and 8. Each test
    // below compares the size with what the model offers, so that a move too large for the model
    // does not enter the pool.
    if (a.balanceNodes(d)) sequence.addFirstMove(std::make_unique<MoveKBalance>(d, kBalanceRates[d], s));
    // A swap of size d asks for twice as many decisions as a flip of size d: with d = 3, six
    // decisions that lie in few equality sums.
    if (a.fields.boolsInFewEqualitySums.size() >= 2 * d)
        sequence.addFirstMove(std::make_unique<MoveKSwap>(d, kSwapRates[d], percent, s));
    if (a.fields.boolsOutsideEqualitySums.size() >= d)
        sequence.addFirstMove(std::make_unique<MoveKFlip>(d, kFlipRates[d], percent, s));
    // Paths and cycles begin at size 2. Both need d boolean sums, and a path also needs at least
    // one sum that is not an equality.
    if (d >= 2) {
        if (a.boolSums() >= d && a.nonEqualitySums() >= 1)
            sequence.addFirstMove(std::make_unique<MoveKPath>(d, kPathRates[d], percent, s));
        if (a.boolSums() >= d) sequence.addFirstMove(std::make_unique<MoveKCycle>(d, kCycleRates[d], percent, s));
    }
    // The second constructor argument, 2 or 3, picks the fork variant and goes with the matching
    // rate table. As for plain paths and cycles, the path forks have the extra condition of a
    // non-equality sum.
    if (d >= 3 && a.boolSums() >= d) {
        sequence.addFirstMove(std::make_unique<MoveKLForkCycle>(d, 2, kForkCycle2Rates[d], percent, s));
        sequence.addFirstMove(std::make_unique<MoveKLForkCycle>(d, 3, kForkCycle3Rates[d], percent, s));
        if (a.nonEqualitySums() >= 1) {
            sequence.addFirstMove(std::make_unique<MoveKLForkPath>(d, 2, kForkPath2Rates[d], percent, s));
            sequence.addFirstMove(std::make_unique<MoveKLForkPath>(d, 3, kForkPath3Rates[d], percent, s));
        }
    }
}

// The boolean moves that may follow in every sequence.
void addBooleanNextMoves(MoveSequence& sequence, BasicMoveStructure* s, const Availability& a) {
    // Following moves are single flips at rate 8 with a targeting percentage of 100, whatever
    // percentage the sequence itself was given. A model without boolean decisions adds neither of
    // them from here.
    if (!a.fields.boolsOutsideEqualitySums.empty()) sequence.addNextMove(std::make_unique<MoveKFlip>(1, 8, 100, s));
    if (a.classSize(a.graph.booleanDecisions) >= 1)
        sequence.addNextMove(std::make_unique<MoveSimpleKFlip>(1, 8, 100, s));
}

// The five flow moves over the double stocks.
template <typename Add>
void addStockMoves(StockMoveStructure<double>* stocks, uint32_t percent, Add add) {
    // The callback decides which pool receives the moves. Each call builds five new objects,
    // because a pool takes ownership of its moves and the two pools can't share them.
    add(std::make_unique<MoveFloatStockMoveLeft<double>>(percent, stocks, kStockRate));
    add(std::make_unique<MoveFloatStockMoveRight<double>>(percent, stocks, kStockRate));
    add(std::make_unique<MoveFloatStockConsecutiveMoveLeft<double>>(percent, stocks, kStockRate));
    add(std::make_unique<MoveFloatStockConsecutiveMoveRight<double>>(percent, stocks, kStockRate));
    add(std::make_unique<MoveFloatStockChange<double>>(percent, stocks, kStockRate));
}

}  // namespace

// Boolean sequence: openings of sizes 1 to 4, then the common boolean followers. The sequence
// draws from the Dag and the seed of the structure, the same ones its sub-moves use.
std::unique_ptr<MoveSequence> buildBoolSequence(uint32_t k, uint32_t tolerance, uint32_t percent,
                                                BasicMoveStructure* s) {
    auto sequence = std::make_unique<MoveSequence>("MoveBoolSequence", k, tolerance, percent, s->dag, s->seed);
    const Availability a(*s);
    for (uint32_t d = 1; d <= 4; ++d) {
        addBooleanFirstMoves(*sequence, d, percent, s, a);
        // Added without a test on the model: MoveSimpleKFlip::perform returns false when there are
        // fewer candidates than d.
        sequence->addFirstMove(std::make_unique<MoveSimpleKFlip>(d, kFlipRates[d], percent, s));
    }
    addBooleanNextMoves(*sequence, s, a);
    // Has to come after the last add, since it rebuilds the draw lists from the moves the pools
    // hold at that moment.
    sequence->resetPools();
    return sequence;
}

// Integer sequence: openings up to size 8 over integer decisions and integer sums, together with
// the boolean openings, so that a mixed model can start from either kind.
std::unique_ptr<MoveSequence> buildIntSequence(uint32_t k, uint32_t tolerance, uint32_t percent,
                                               BasicMoveStructure* s, PathBuilder* intPaths) {
    auto sequence = std::make_unique<MoveSequence>("MoveIntSequence", k, tolerance, percent, s->dag, s->seed);
    const Availability a(*s);
    const uint32_t integers = a.classSize(a.graph.integerDecisions);
    // Cycles and paths are limited by the number of constrained integer sums, not by the number of
    // decisions. With 3 such sums the pool gets cycles of sizes 2 and 3 at rates 2 and 4, and
    // paths of sizes 1 to 3 at rates 0, 2 and 4.
    const uint32_t sums = a.classSize(a.fields.constrainedIntSums);
    for (uint32_t d = 1; d <= 8; ++d) {
        if (integers >= d) sequence->addFirstMove(std::make_unique<MoveIntSimpleKFlip>(d, 1, percent, s));
        if (d >= 2 && sums >= d)
            sequence->addFirstMove(std::make_unique<MoveIntKCycle>(d, kCycleRates[d], percent, intPaths));
        if (sums >= d) sequence->addFirstMove(std::make_unique<MoveIntKPath>(d, kCycleRates[d], percent, intPaths));
        // Both size arguments of the mirror are d, and the model must hold at least d assignment
        // sums.
        if (d >= 2 && a.classSize(a.fields.assignmentSums) >= d)
            sequence->addFirstMove(std::make_unique<MoveKMirror>(d, d, kMirrorRates[d], percent, s));
        addBooleanFirstMoves(*sequence, d, percent, s, a);
    }
    if (integers >= 1) sequence->addFirstMove(std::make_unique<MoveIntFlipToBound>(s));
    if (integers >= 1) sequence->addNextMove(std::make_unique<MoveIntSimpleKFlip>(1, 8, 100, s));
    // As a follower the flip to a bound asks for two integer decisions, while as an opening it
    // asks for one. With exactly one integer decision the move can open a sequence but not follow.
    if (integers >= 2) sequence->addNextMove(std::make_unique<MoveIntFlipToBound>(s));
    addBooleanNextMoves(*sequence, s, a);
    sequence->resetPools();
    return sequence;
}

// Float sequence: same layout as the integer one, with float sums and the float path builder, plus
// the stock and tight moves when the model has stocks or double comparisons.
std::unique_ptr<MoveSequence> buildFloatSequence(uint32_t k, uint32_t tolerance, uint32_t percent,
                                                 BasicMoveStructure* s, PathBuilder* floatPaths,
                                                 StockMoveStructure<double>* stocks) {
    auto sequence = std::make_unique<MoveSequence>("MoveFloatSequence", k, tolerance, percent, s->dag, s->seed);
    const Availability a(*s);
    const uint32_t sums = a.classSize(a.fields.constrainedFloatSums);
    const bool comparisons = a.classSize(a.fields.doubleComparisons) >= 1;
    // The stocks pointer may be null. Both uses below depend on this flag, so the pointer is not
    // handed on in that case.
    const bool hasStocks = stocks != nullptr && !stocks->empty();
    for (uint32_t d = 1; d <= 8; ++d) {
        // Counts decisions over all the decision classes, not doubles alone, as
        // MoveFloatSimpleKFlip draws from the scalar decisions of several types.
        if (a.decisions(d)) sequence->addFirstMove(std::make_unique<MoveFloatSimpleKFlip>(d, 1, percent, s));
        if (d >= 2 && sums >= d)
            sequence->addFirstMove(std::make_unique<MoveFloatKCycle>(d, kCycleRates[d], percent, floatPaths));
        if (sums >= d)
            sequence->addFirstMove(std::make_unique<MoveFloatKPath>(d, kCycleRates[d], percent, floatPaths));
        if (d >= 2 && a.classSize(a.fields.assignmentSums) >= d)
            sequence->addFirstMove(std::make_unique<MoveKMirror>(d, d, kMirrorRates[d], percent, s));
        addBooleanFirstMoves(*sequence, d, percent, s, a);
    }
    if (hasStocks) addStockMoves(stocks, percent, [&](auto move) { sequence->addFirstMove(std::move(move)); });
    if (comparisons) sequence->addFirstMove(std::make_unique<MoveFloatTight>(percent, s));
    if (a.decisions(1)) sequence->addNextMove(std::make_unique<MoveFloatSimpleKFlip>(1, 8, 100, s));
    // As a follower the tight move is targeted at 100 percent. The stock followers keep the
    // percentage of the sequence.
    if (comparisons) sequence->addNextMove(std::make_unique<MoveFloatTight>(100, s));
    addBooleanNextMoves(*sequence, s, a);
    if (hasStocks) addStockMoves(stocks, percent, [&](auto move) { sequence->addNextMove(std::move(move)); });
    sequence->resetPools();
    return sequence;
}

}  // namespace tarvek
