#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/Bitset.h"
#include "preprocess/DefiningPattern.h"

namespace tarvek {

class BModel;
class BoundStore;
class Preprocessor;

// A decision that the objectives want larger (smaller) and that only bound
// constraints limit, defined as the minimum (maximum) of its bounds and its
// own upper (lower) bound: the largest (smallest) value the constraints let
// it take. Boolean bounds give an `and` (`or`).
class DirectionPattern : public DefiningPattern {
public:
    DirectionPattern(uint32_t decision, int32_t direction) : decision(decision), direction(direction) {}

    void buildReplacement(RewritingContext& context, uint32_t expression) override;
    void transferBounds(Preprocessor&, uint32_t) override {}

    uint32_t decision;
    // The bounding expressions, one per recognised bound constraint.
    std::vector<uint32_t> bounds;
    // 1: wanted larger, `bounds` are upper bounds; 0: wanted smaller.
    int32_t direction;
    // The bound constraints the pattern stands for.
    std::vector<uint32_t> constraints;
};

// Finds the direction patterns: marks which way the objectives push every
// expression, recognises the bound constraints (decision <= expression,
// not(b) or c, u - v <= 0) and blocks everything used anywhere else, then
// defines each decision pushed one way whose only limits are recognised
// constraints. The constraints a pattern stands for are fixed to true.
class DirectionPatternFinder {
public:
    explicit DirectionPatternFinder(Preprocessor& preprocessor);

    // The whole pass.
    void run();

    // The two sides of a bound constraint c (smaller <= larger).
    bool boundSides(uint32_t c, uint32_t& smaller, uint32_t& larger) const;

    uint32_t count = 0;

private:
    void propagateDirections();
    void recognizeConstraints();
    void propagateBlocking();
    void createPatterns();
    void registerPatterns();

    void markUp(uint32_t e);
    void markDown(uint32_t e);
    void markBoth(uint32_t e);
    // Passes direction up (1) or down (0) to e.
    void mark(uint32_t e, bool up);
    void markOperandsBoth(uint32_t e);
    // Directions of two factors of a product, each by the other's sign.
    void factorRule(uint32_t a, uint32_t b, bool up);
    void directFactor(uint32_t target, uint32_t other, bool up);
    bool nonNegative(uint32_t e) const;
    bool nonPositive(uint32_t e) const;
    bool fixedToZero(uint32_t e) const;
    void block(uint32_t e);
    void blockOperands(uint32_t e);

    bool differenceSides(uint32_t o, uint32_t& u, uint32_t& v) const;
    // The value of a CONST expression as a double; NaN for anything else.
    double constantValue(uint32_t e) const;
    // Of a pair of factors, the one that is not a constant equal to k.
    bool otherFactorOf(double k, uint32_t x, uint32_t y, uint32_t& other) const;
    bool wantedLarger(uint32_t e) const { return up_.test(e) && !down_.test(e); }
    bool wantedSmaller(uint32_t e) const { return down_.test(e) && !up_.test(e); }
    bool isScalarDecision(uint32_t e) const;
    DirectionPattern* patternFor(uint32_t x, int32_t direction);
    // The pattern keeps the decision within its own domain: every bound stays
    // on the near side of the decision's other bound and has a value.
    bool staysInDomain(const DirectionPattern& pattern);
    void rejectCycles();

    const BModel& model_;
    Preprocessor& preprocessor_;
    BoundStore& store_;
    // The patterns created by this pass in creation order (null once
    // dropped), and the position there of each decision's pattern (-1: none).
    std::vector<std::unique_ptr<DirectionPattern>> created_;
    std::vector<int32_t> patternIndex_;
    Bitset up_;
    Bitset down_;
    Bitset blocked_;
    // First-in first-out queues of marked expressions, read from the front.
    std::vector<uint32_t> single_;
    std::vector<uint32_t> both_;
    std::vector<uint32_t> blockQueue_;
    std::vector<uint32_t> recognized_;
    std::vector<uint32_t> smallerSides_;
    std::vector<uint32_t> largerSides_;
};

}  // namespace tarvek
