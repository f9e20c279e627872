#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"

namespace tarvek {

class BasicMoveStructure;

// The k-flips over the decisions relevant at the optimised level: k of them
// drawn at random, or k - 1 after one chosen by the targeting search, each
// given a new value. The subclasses differ in the decisions they draw from
// and in the value they give.
class MoveSimpleKFlip : public Move {
public:
    // Flips k boolean decisions.
    MoveSimpleKFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    uint32_t k;
    uint32_t targetingPercent;
    std::vector<uint32_t> indices;
    BasicMoveStructure* structure;

protected:
    MoveSimpleKFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure,
                    const char* baseName);
    // Number of candidate decisions at the optimised level.
    virtual uint32_t candidateCount();
    // The candidate at a drawn position.
    virtual uint32_t candidate(uint32_t position);
    // The targeted decision and its value, when the targeting search finds one.
    virtual bool pickTarget(uint32_t& decision, int64_t& value);
    // Give the targeted (a drawn) decision its new value; true when a change
    // was issued.
    virtual bool applyTarget(uint32_t decision, int64_t value);
    virtual bool applyDrawn(uint32_t decision);
    // What perform reports once the decisions are set.
    virtual bool result(bool issued);
};

// k integer decisions, each given a random value of its domain.
class MoveIntSimpleKFlip : public MoveSimpleKFlip {
public:
    MoveIntSimpleKFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);

protected:
    uint32_t candidateCount() override;
    uint32_t candidate(uint32_t position) override;
    bool pickTarget(uint32_t& decision, int64_t& value) override;
    bool applyTarget(uint32_t decision, int64_t value) override;
    bool applyDrawn(uint32_t decision) override;
    bool result(bool issued) override;
};

// k scalar decisions (boolean, integer or double), each given a random value.
class MoveFloatSimpleKFlip : public MoveIntSimpleKFlip {
public:
    MoveFloatSimpleKFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);

protected:
    uint32_t candidateCount() override;
    uint32_t candidate(uint32_t position) override;
    bool applyTarget(uint32_t decision, int64_t value) override;
};

// k double decisions, each moved by a normal step around its value.
class MoveFloatNormalKFlip : public MoveIntSimpleKFlip {
public:
    MoveFloatNormalKFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);

protected:
    uint32_t candidateCount() override;
    uint32_t candidate(uint32_t position) override;
    bool applyDrawn(uint32_t decision) override;
};

// k integer decisions, each moved one step (up from its lower bound, down
// from its upper bound, a coin's way inside).
class MoveIntSmallFlip : public Move {
public:
    MoveIntSmallFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    uint32_t k;
    uint32_t targetingPercent;  // kept, never read
    int64_t step = 1;
    std::vector<uint32_t> indices;
    BasicMoveStructure* structure;
};

// One integer decision sent to the opposite bound (a coin's bound from inside).
class MoveIntFlipToBound : public Move {
public:
    explicit MoveIntFlipToBound(BasicMoveStructure* structure);
    bool perform() override;

    uint32_t k = 1;
    uint32_t targetingPercent = 100;  // kept, never read
    std::vector<uint32_t> indices;
    BasicMoveStructure* structure;
};

}  // namespace tarvek
