#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class BModel;
class BoundStore;
class Preprocessor;

// Gathers what the model states about each list decision (values at fixed
// positions from `at`, positions of fixed values from `indexOf`, lengths from
// `count`), checks the facts against each other and against the `partition`
// and `disjoint` expressions over the lists, narrows the length bounds and
// bounds every count by them. A contradiction makes the expressions
// concerned undefined, or records them as emptied when they must be
// defined, which proves the model inconsistent. Changes bounds only.
class ListInference {
public:
    explicit ListInference(Preprocessor& preprocessor);

    // The whole pass.
    void run();

private:
    // What is known of one list decision. Its values are 0 .. domain - 1.
    struct ListRecord {
        uint32_t list;
        int64_t domain;
        int64_t minLength;
        int64_t maxLength;
        std::vector<uint32_t> users;  // at, indexOf and count, in index order
    };

    // Entries of the position table, one per value of the list's domain.
    enum : int64_t { kAbsent = -1, kUnknown = -2, kPresent = -3 };

    void collect();
    ListRecord* recordOf(uint32_t e);
    // Rebuilds the position table of the list from its facts.
    void computePositions(ListRecord& list);
    void applyAt(ListRecord& list, uint32_t at);
    void applyIndexOf(ListRecord& list, uint32_t indexOf);
    void tightenLengths(ListRecord& list);
    bool positionsDistinct();
    void tightenByLastPosition(ListRecord& list);
    void conflict(ListRecord& list);
    void invalidateCounts(const ListRecord& list);
    void invalidateAccesses(const ListRecord& list);

    // The group check of one partition or disjoint expression.
    void checkGroup(uint32_t group);
    // The sums of the group's minimum and maximum lengths.
    void sumLengths(int64_t& minimum, int64_t& maximum) const;
    bool lengthsFeasible(bool partition);
    bool valuesFeasible(bool partition);
    void tightenGroupLengths(bool partition);
    void boundCounts();

    const BModel& model_;
    BoundStore& store_;
    // Position table of the list being examined.
    std::vector<int64_t> positions_;
    // Scratch of positionsDistinct and of the group check.
    std::vector<int64_t> known_;
    std::vector<uint32_t> present_;
    std::vector<uint8_t> absentEverywhere_;
    std::vector<uint8_t> mentioned_;
    // Index into records_ per model expression; -1 for no list.
    std::vector<int32_t> recordIndex_;
    std::vector<ListRecord> records_;
    std::vector<uint32_t> disjoints_;
    std::vector<uint32_t> partitions_;
    // The group's lists, in operand order.
    std::vector<ListRecord*> group_;
};

}  // namespace tarvek
