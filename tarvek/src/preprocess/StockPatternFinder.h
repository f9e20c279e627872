#pragma once

#include <cstdint>
#include <vector>

#include "kernel/Bitset.h"

namespace tarvek {

class BModel;
class Preprocessor;

// Finds stock chains: nested sums (or differences) each of which is the
// previous level plus flows, used by nothing but the next level and by
// bound constraints. A chain with at least two bounded levels below its
// top becomes a stock pattern on the top; the bound constraints of its
// levels leave the graph, the stock node enforces them.
class StockPatternFinder {
public:
    explicit StockPatternFinder(Preprocessor& preprocessor);

    // The whole step; returns the number of patterns registered.
    uint32_t run();

    void countUses();
    void scanExpressions();
    void computeDepths();
    uint32_t createPatterns();
    void removeBoundConstraints();

    // The smallest chain depth (edges below the top) that makes a pattern.
    const int32_t minimumDepth = 2;

private:
    // A constraint nothing uses, LEQ or GEQ, with a constant (not NaN) side.
    bool isBoundConstraint(uint32_t e) const;
    // The constant operand's value (NaN when the operand is no constant).
    double constantOf(uint32_t e) const;
    void fold(uint32_t c);
    void takeAsSumOperand(uint32_t parent, uint32_t operand);
    bool isChainNode(uint32_t e) const;
    bool usableRoot(uint32_t r) const;

    const BModel& model_;
    Preprocessor& preprocessor_;
    std::vector<int32_t> useCount_;
    std::vector<int32_t> sumParent_;
    std::vector<int32_t> chainChildren_;
    std::vector<double> lowerBound_;
    std::vector<double> upperBound_;
    std::vector<int32_t> depth_;
    std::vector<int32_t> deepestChild_;
    std::vector<uint32_t> roots_;
    Bitset covered_;
    Bitset candidate_;
};

}  // namespace tarvek
