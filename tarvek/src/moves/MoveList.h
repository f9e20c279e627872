#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "moves/ListMoveStructure.h"
#include "moves/Move.h"

namespace tarvek {

// Base of the moves that change one list decision: the targeting draw, the
// selection, the repairs that come before any other change, then the
// class's own work on the first selected list.
class MoveListBase : public Move {
public:
    MoveListBase(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure);
    bool perform() override;

    uint32_t targetingRate;
    ListMoveStructure* structure;

protected:
    // Selects the list(s) to work on.
    virtual bool select(bool targeted) = 0;
    // Changes list L tentatively; false when no move could be built.
    virtual bool work(NodeListVar* list) = 0;
};

// Adds one element that is neither forbidden nor present, at the head, the
// tail or a random position.
class MoveListAdd final : public MoveListBase {
public:
    enum InsertAt : uint32_t { kHead = 0, kTail = 1, kRandom = 2 };
    MoveListAdd(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure,
                uint32_t insertAt);

    uint32_t insertAt;
    std::array<uint32_t, 1> elements{};

protected:
    bool select(bool targeted) override { return structure->selectAddRemoveList(targeted); }
    bool work(NodeListVar* list) override;
};

// Removes the elements of a segment that are not required.
class MoveListRemove final : public MoveListBase {
public:
    MoveListRemove(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure,
                   const SegmentSpec& spec);

    SegmentSpec spec;

protected:
    bool select(bool targeted) override { return structure->selectAddRemoveList(targeted); }
    bool work(NodeListVar* list) override;
};

// Replaces the elements of a segment that are not required by as many
// elements drawn among those neither forbidden nor present; the move only
// runs while at least newElementsNeeded elements are absent.
class MoveListReplace : public MoveListBase {
public:
    MoveListReplace(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure,
                    const SegmentSpec& spec, uint32_t newElementsNeeded);

    SegmentSpec spec;
    uint32_t newElementsNeeded;
    std::vector<uint32_t> values;

protected:
    bool select(bool targeted) override { return structure->selectReplaceList(targeted); }
    bool work(NodeListVar* list) override;
};

// The replacement on one member of a group (a disjoint family).
class MoveListDisjointReplace final : public MoveListReplace {
public:
    using MoveListReplace::MoveListReplace;

protected:
    bool select(bool targeted) override { return structure->selectGroupLists(1, targeted); }
};

// Moves every element of a segment to another place of the segment.
class MoveListShuffle final : public MoveListBase {
public:
    MoveListShuffle(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure,
                    const SegmentSpec& spec);

    SegmentSpec spec;

protected:
    bool select(bool targeted) override { return structure->selectAnyList(targeted); }
    bool work(NodeListVar* list) override;
};

// Reverses a segment; with learnt neighbours, half the time one whose
// reversal links an element to a neighbour (2-opt).
class MoveListReverse final : public MoveListBase {
public:
    MoveListReverse(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure,
                    const SegmentSpec& spec);

    SegmentSpec spec;

protected:
    bool select(bool targeted) override { return structure->selectAnyList(targeted); }
    bool work(NodeListVar* list) override;
};

// Swaps two segments of one list, each mirrored or not; a segment of
// length 0 makes it a move of the other segment to an insertion point
// (or-opt). With learnt neighbours, half the time the second segment is
// placed next to a neighbour of the first.
class MoveListSwap final : public MoveListBase {
public:
    MoveListSwap(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure,
                 const SegmentSpec& first, const SegmentSpec& second, bool sameLength);

    std::array<SegmentSpec, 2> specs;
    bool sameLength;

protected:
    bool select(bool targeted) override { return structure->selectAnyList(targeted); }
    bool work(NodeListVar* list) override;
};

}  // namespace tarvek
